// What the theme-window tests share: writing a window's picture beside the
// test programs and probing it with the independent PNG reader, running
// python3 as an independent peer, and laying a view into the frame it is
// shown in.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "classlib/olectl.h"
#include "classlib/wnd.h"
#include "gdi/render.h"
#include "hosted_controls/grid.h"
#include "testkit/testkit.h"
#include "window/system.h"

namespace windows_test {

// Writes the picture as <program folder>/../<name>.png and answers the path.
inline std::string SavePicture(const gdi::Image& image, const std::string& name) {
  const char* bin = std::getenv("PELORIN_BIN");
  EXPECT_NE(bin, nullptr);
  if (!bin) return {};
  const std::string path = std::string(bin) + "/../" + name + ".png";
  std::string error;
  EXPECT_TRUE(gdi::WritePng(image, path, &error)) << error;
  return path;
}

// The colours the independent reader finds at the points ("x,y" each), as
// "r g b a" lines after the "width height" line; empty without python3.
inline std::string ProbePicture(const std::string& path, const std::vector<std::string>& points) {
  std::string output;
  for (const std::string& line : testkit::ProbePng(path, points)) output.append(line).append("\n");
  return output;
}

// Lays `view` over the client area of `frame`, lets the work that queues run
// and fails the test for each error a message or event handler stopped on
// the way.
inline void FitView(CWnd* view, CWnd& frame) {
  CRect client;
  frame.GetClientRect(&client);
  view->MoveWindow(client);
  window::PumpUntilIdle(false);
  for (const classlib::CaughtComError& e : classlib::TakeCaughtComErrors())
    ADD_FAILURE() << "caught: " << e.what << " message " << e.message;
}

// Destroys the view a test showed, when it is still a window, and lets its
// closing run; the pointer is cleared.
template <class View>
void CloseShownView(View*& view) {
  if (view && ::IsWindow(view->GetSafeHwnd())) view->DestroyWindow();
  view = nullptr;
  window::PumpUntilIdle(false);
}

// What python3 prints for a program given these arguments (sys.argv[1:]):
// its standard output without the last line's end; empty when it cannot run.
inline std::string Python(const std::string& program, const std::vector<std::string>& args = {}) {
  std::string out = testkit::RunPython(program, args).output;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

inline std::string Rgb(COLORREF c) { return testkit::Rgba(c) + "\n"; }

// Pixels of the rectangle within `tolerance` of `color` on every channel.
inline int CountColour(const gdi::Image& image, RECT r, COLORREF color, int tolerance = 0) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const COLORREF c = image.At(x, y);
      n += std::abs(GetRValue(c) - GetRValue(color)) <= tolerance &&
           std::abs(GetGValue(c) - GetGValue(color)) <= tolerance &&
           std::abs(GetBValue(c) - GetBValue(color)) <= tolerance;
    }
  return n;
}

// Where a window's client point lands in a picture of the top-level frame
// `frame` (the picture shows the frame's title bar above its rectangle).
inline POINT InFrame(HWND frame, HWND window, POINT client) {
  POINT p = client;
  ClientToScreen(window, &p);
  RECT f;
  GetWindowRect(frame, &f);
  return POINT{p.x - f.left, GetSystemMetrics(SM_CYCAPTION) + p.y - f.top};
}

// A left click in the middle of a rectangle of the grid's window (a cell's
// or a header's, from hosted::GridCellRect or GridHeaderRect), then the pump.
inline void ClickInGrid(IGridControl* grid, RECT r) {
  ASSERT_LT(r.left, r.right) << "the place is in view";
  LONG handle = 0;
  grid->GetWindow(&handle);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(reinterpret_cast<HWND>(static_cast<LONG_PTR>(handle)), &p);
  window::input::MouseButton(WM_LBUTTONDOWN, p);
  window::input::MouseButton(WM_LBUTTONUP, p);
  window::PumpUntilIdle(false);
}

// A change of the system colours for the length of a test, as a user's
// choice of another scheme makes it: the colours given are set at
// construction (the windows are told and repainted) and the earlier ones
// come back at destruction.
class SystemColours {
 public:
  SystemColours(std::vector<std::pair<INT, COLORREF>> colours) {
    for (const auto& [index, colour] : colours) {
      indices_.push_back(index);
      before_.push_back(GetSysColor(index));
      after_.push_back(colour);
    }
    changed_ = SetSysColors(static_cast<int>(indices_.size()), indices_.data(), after_.data()) != FALSE;
  }
  ~SystemColours() {
    if (changed_) SetSysColors(static_cast<int>(indices_.size()), indices_.data(), before_.data());
  }
  bool Changed() const { return changed_; }

 private:
  std::vector<INT> indices_;
  std::vector<COLORREF> before_, after_;
  bool changed_ = false;
};

}  // namespace windows_test
