// Window contexts and pictures of window trees: children drawn at their
// place and clipped by their parents, hidden windows left out, paint confined
// to the update rectangle, borders from the style, and the PNG read back by
// an independent reader (tests/png_probe.py under python3).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "gdi/render.h"
#include "gdi/wingdi.h"
#include "testkit/testkit.h"
#include "window/system.h"

namespace {

// A window that paints its client in the colour kept in its user data.
LRESULT PanelProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // The colour is read again at each paint, so a test can change the user data and see the new
    // colour only where a repaint reaches.
    HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtr(h, GWLP_USERDATA)));
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

const char* PanelClass() {
  // The static's initialiser runs on the first call only, so later panels reuse the class instead
  // of registering the same name again.
  static bool once = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PanelProc;
    wc.lpszClassName = "GdiTestPanel";
    return RegisterClassA(&wc) != 0;
  }();
  (void)once;
  return "GdiTestPanel";
}

HWND Panel(HWND parent, int x, int y, int w, int h, COLORREF c, DWORD style = WS_VISIBLE) {
  // A parent makes the panel a child, placed relative to that parent; without one it is a popup at
  // screen coordinates.
  HWND hwnd = CreateWindowExA(0, PanelClass(), "", (parent ? WS_CHILD : WS_POPUP) | style, x, y, w, h, parent, nullptr,
                              nullptr, nullptr);
  SetWindowLongPtr(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(c));
  return hwnd;
}

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0), kGrey = RGB(100, 100, 100);

TEST(Render, TreeInZOrderClippedByParents) {
  HWND top = Panel(nullptr, 300, 200, 100, 80, kGrey);
  HWND child = Panel(top, 10, 10, 30, 20, kBlue);
  // Its origin in the top window is (10+20, 10+10) = (30, 20). The blue parent ends at (40, 30),
  // so only x 30 to 39 and y 20 to 29 can show red.
  Panel(child, 20, 10, 40, 40, kRed);     // runs past its parent: clipped
  Panel(top, 50, 50, 20, 20, kGreen, 0);  // hidden
  HWND bordered = Panel(top, 60, 5, 20, 20, kBlue, WS_VISIBLE | WS_BORDER);
  (void)bordered;
  gdi::Image img = gdi::RenderWindow(top);
  ASSERT_EQ(img.width, 100);
  ASSERT_EQ(img.height, 80);
  struct Probe {
    int x, y;
    COLORREF want;
  };
  // Points sit on both sides of each edge: (39, 29) is the last red pixel and (40, 30) is past the
  // parent. (55, 55) lies where the hidden panel would be, and (60, 5) and (79, 24) are opposite
  // corners of the border.
  const Probe probes[] = {
      {0, 0, kGrey},   {10, 10, kBlue},
      {39, 29, kRed},  {29, 19, kBlue},
      {30, 20, kRed},  {40, 30, kGrey},
      {55, 55, kGrey}, {60, 5, GetSysColor(COLOR_WINDOWFRAME)},
      {65, 10, kBlue}, {79, 24, GetSysColor(COLOR_WINDOWFRAME)},
  };
  for (const auto& p : probes) EXPECT_EQ(img.At(p.x, p.y), p.want) << p.x << "," << p.y;
  DestroyWindow(top);
  EXPECT_TRUE(gdi::RenderWindow(top).pixels.empty());
}

TEST(Render, OversizedWindowIsDrawnClipped) {
  HWND top = Panel(nullptr, 0, 0, 100000, 3, kRed);
  gdi::Image img = gdi::RenderWindow(top);
  // The width stops at 16384 while the height stays 3, and the last column kept is still painted.
  EXPECT_EQ(img.width, 16384);
  EXPECT_EQ(img.height, 3);
  EXPECT_EQ(img.At(16383, 2), kRed);
  DestroyWindow(top);
}

TEST(Render, PaintIsConfinedToTheUpdateRectangle) {
  HWND top = Panel(nullptr, 0, 0, 40, 40, kGrey);
  // Paints everything grey and uses up the initial update region; left pending, it would let the
  // later paint turn the whole window red.
  gdi::RenderWindow(top);
  SetWindowLongPtr(top, GWLP_USERDATA, static_cast<LONG_PTR>(kRed));
  // Right and bottom are exclusive: pixels 5 to 9 turn red and (10, 10) stays grey.
  RECT part{5, 5, 10, 10};
  InvalidateRect(top, &part, FALSE);
  UpdateWindow(top);
  HDC dc = GetDC(top);
  EXPECT_EQ(GetPixel(dc, 5, 5), kRed);
  EXPECT_EQ(GetPixel(dc, 9, 9), kRed);
  EXPECT_EQ(GetPixel(dc, 10, 10), kGrey);
  EXPECT_EQ(GetPixel(dc, 0, 0), kGrey);
  ReleaseDC(top, dc);
  DestroyWindow(top);
}

TEST(Render, ChildContextDrawsAtTheChildsPlace) {
  HWND top = Panel(nullptr, 0, 0, 50, 50, kGrey);
  HWND child = Panel(top, 20, 30, 10, 10, kGrey);
  // Both panels are painted grey first, so any green found later comes from SetPixel.
  gdi::RenderWindow(top);
  HDC dc = GetDC(child);
  EXPECT_EQ(WindowFromDC(dc), child);
  SetPixel(dc, 0, 0, kGreen);
  // Unclipped, this would land at (20+15, 30) = (35, 30) in the top window, which is checked
  // below.
  SetPixel(dc, 15, 0, kGreen);  // outside the child: refused
  ReleaseDC(child, dc);
  HDC whole = GetDC(top);
  EXPECT_EQ(GetPixel(whole, 20, 30), kGreen);
  EXPECT_EQ(GetPixel(whole, 35, 30), kGrey);
  ReleaseDC(top, whole);
  DestroyWindow(top);
}

TEST(Render, PngReadByAnIndependentReader) {
  // Importing zlib tests for the interpreter and that module together; a failure skips the test.
  if (testkit::RunPython("import zlib", {}, testkit::StandardError::kDropped).status != 0)
    GTEST_SKIP() << "python3 is not installed";
  HWND top = Panel(nullptr, 0, 0, 64, 48, kGrey);
  Panel(top, 8, 4, 16, 16, kBlue);
  std::string dir = std::getenv("PELORIN_HOME") ? std::getenv("PELORIN_HOME") : "/tmp";
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << made.message();
  std::string path = dir + "/tree.png", error;
  ASSERT_TRUE(gdi::SnapshotWindow(top, path, &error)) << error;
  // The reader answers with the size, then one line per point. The blue child spans (8, 4) to
  // (8+15, 4+15) = (23, 19), so (24, 20) is grey again.
  auto lines = testkit::ProbePng(path, {"0,0", "8,4", "23,19", "24,20"});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "64 48");
  EXPECT_EQ(lines[1], "100 100 100 255");
  EXPECT_EQ(lines[2], "0 0 255 255");
  EXPECT_EQ(lines[3], "0 0 255 255");
  EXPECT_EQ(lines[4], "100 100 100 255");
  DestroyWindow(top);
  EXPECT_FALSE(gdi::SnapshotWindow(top, path, &error));
}

}  // namespace
