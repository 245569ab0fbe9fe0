// Changing the system colours: what GetSysColor and the system brushes
// answer afterwards, who is told (the top-level windows, those of another
// thread without waiting for it) and that every window is repainted; a call
// with an index the table lacks changes nothing.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "gdi/wingdi.h"
#include "window/system.h"
#include "window/winuser.h"

namespace {

std::mutex gMu;
struct Heard {
  HWND window;
  DWORD thread;
  COLORREF face;  // what GetSysColor answered inside the handler
};
std::vector<Heard> gHeard;

LRESULT ListenerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SYSCOLORCHANGE) {
    std::lock_guard lock(gMu);
    gHeard.push_back({h, window::ThreadId(), GetSysColor(COLOR_BTNFACE)});
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

HWND MakeListener(HWND parent = nullptr, DWORD style = WS_VISIBLE) {
  WNDCLASSA existing;
  if (!GetClassInfoA(nullptr, "ColourListener", &existing)) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ListenerProc;
    wc.lpszClassName = "ColourListener";
    EXPECT_NE(RegisterClassA(&wc), 0);
  }
  return CreateWindowExA(0, "ColourListener", "", parent ? WS_CHILD | style : style, 0, 0, 50, 40, parent, nullptr,
                         nullptr, nullptr);
}

std::vector<Heard> HeardBy(HWND h) {
  std::lock_guard lock(gMu);
  std::vector<Heard> out;
  for (const Heard& e : gHeard)
    if (e.window == h) out.push_back(e);
  return out;
}

// Puts the colours a test changes back as they were.
class ColoursRestored {
 public:
  explicit ColoursRestored(std::vector<INT> indices) : indices_(std::move(indices)) {
    for (INT i : indices_) colours_.push_back(GetSysColor(i));
  }
  ~ColoursRestored() { SetSysColors(static_cast<int>(indices_.size()), indices_.data(), colours_.data()); }

 private:
  std::vector<INT> indices_;
  std::vector<COLORREF> colours_;
};

TEST(SystemColours, NewColoursBrushesAndTheTopLevelWindowsTold) {
  const ColoursRestored restore({COLOR_BTNFACE, COLOR_HIGHLIGHT});
  gHeard.clear();
  const HBRUSH faceBrush = GetSysColorBrush(COLOR_BTNFACE);
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  HWND top = MakeListener(), child = MakeListener(top);
  ASSERT_TRUE(top && child);
  ValidateRect(top, nullptr);
  ValidateRect(child, nullptr);
  // A top-level window of a thread that does not pump until told to.
  std::atomic<HWND> other{nullptr};
  std::atomic<bool> pump{false}, stop{false};
  std::thread worker([&] {
    other = MakeListener(nullptr, 0);  // hidden: nothing to activate
    while (!pump) std::this_thread::yield();
    while (!stop) {
      window::PumpUntilIdle(false);
      std::this_thread::yield();
    }
    DestroyWindow(other);
  });
  while (!other) window::PumpUntilIdle(false);

  const std::array<INT, 2> indices{COLOR_BTNFACE, COLOR_HIGHLIGHT};
  const std::array<COLORREF, 2> colours{RGB(10, 120, 200) | 0xFF000000u, RGB(200, 30, 40)};
  ASSERT_TRUE(SetSysColors(2, indices.data(), colours.data())) << "returns while the other thread waits";
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(10, 120, 200)) << "the top byte is not a colour";
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(200, 30, 40));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), window) << "the others stay";
  // The brush keeps its handle and paints in the new colour.
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), faceBrush);
  LOGBRUSH lb{};
  ASSERT_EQ(GetObjectA(faceBrush, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(10, 120, 200));
  HDC dc = CreateCompatibleDC(nullptr);
  HDC screen = GetDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(screen, 8, 8);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bm);
  RECT r{0, 0, 8, 8};
  FillRect(dc, &r, faceBrush);
  EXPECT_EQ(GetPixel(dc, 4, 4), RGB(10, 120, 200));
  FillRect(dc, &r, reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_HIGHLIGHT + 1)));
  EXPECT_EQ(GetPixel(dc, 4, 4), RGB(200, 30, 40)) << "a class brush given as colour index + 1";
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);

  // This thread's top-level window was told before the call returned, with
  // the new colours already in place; its child was not (the platform tells
  // top-level windows only); both are repainted.
  const auto heard = HeardBy(top);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].face, RGB(10, 120, 200));
  EXPECT_TRUE(HeardBy(child).empty());
  RECT update;
  EXPECT_TRUE(GetUpdateRect(top, &update, FALSE));
  EXPECT_TRUE(GetUpdateRect(child, &update, FALSE));
  EXPECT_EQ(update.right, 50);
  // The other thread's window hears of it when its thread serves messages.
  EXPECT_TRUE(HeardBy(other).empty());
  pump = true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (HeardBy(other).empty() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  stop = true;
  worker.join();
  const auto otherHeard = HeardBy(other);
  ASSERT_EQ(otherHeard.size(), 1u);
  EXPECT_NE(otherHeard[0].thread, window::ThreadId()) << "on its own thread";
  DestroyWindow(top);
}

TEST(SystemColours, AnIndexOutsideTheTableRefusesTheWholeCall) {
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  for (INT bad : {25, 32, -1}) {
    SCOPED_TRACE(bad);
    const std::array<INT, 2> indices{COLOR_WINDOW, bad};
    const std::array<COLORREF, 2> colours{RGB(1, 2, 3), RGB(4, 5, 6)};
    window::SetLastError(0);
    EXPECT_FALSE(SetSysColors(2, indices.data(), colours.data()));
    EXPECT_EQ(window::LastError(), window::kErrorInvalidParameter);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), window) << "nothing changed";
  }
  EXPECT_FALSE(SetSysColors(1, nullptr, nullptr));
  EXPECT_TRUE(SetSysColors(0, nullptr, nullptr)) << "nothing to change";
}

}  // namespace
