// A worker thread animating a bar through synchronous notifications while
// the user-interface thread pumps, on the manual clock (no real sleeping).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "classlib/thread.h"
#include "classlib/wnd.h"
#include "window/system.h"

namespace {

constexpr UINT kStep = 57262;

class Bar : public CWnd {
 public:
  std::vector<int> widths;
  int width = 20;
  DWORD uiThread = 0;
  bool allOnUiThread = true;
  // The LONG read through hdr + 1 is the answer field that Expand places directly after its NMHDR;
  // any other sender of kStep must lay out its note the same way.
  void OnStep(NMHDR* hdr, LRESULT* result) {
    allOnUiThread = allOnUiThread && window::ThreadId() == uiThread;
    auto* answer = reinterpret_cast<LONG*>(hdr + 1);
    if (width >= 240) {
      *answer = 0;
    } else {
      // Widths run 20, 80, 140, 200, then 260 cut to 240; the fifth request finds 240 and answers
      // 0, so 240 is recorded once.
      width = width == 20 ? 80 : width + 60;
      if (width > 240) width = 240;
      widths.push_back(width);
      *answer = 1;
    }
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Bar, CWnd)
ON_NOTIFY(kStep, 0, OnStep)
END_MESSAGE_MAP()

struct Block {
  HWND bar;
  // Atomic because the worker sets it while the pump loop reads it; slept is plain and is read
  // after m_bFinished.
  std::atomic<bool> done{false};
  ULONGLONG slept = 0;
};

UINT Expand(LPVOID p) {
  auto* b = static_cast<Block*>(p);
  for (;;) {
    struct {
      NMHDR hdr;
      LONG answer;
    } note{{nullptr, 0, kStep}, 0};
    // The call returns after the handler has run on the window's thread, so the note can live on
    // this stack and its answer is ready to test.
    SendMessageA(b->bar, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
    if (note.answer == 0) break;
    ULONGLONG before = window::NowMs();
    window::SleepFor(38);
    b->slept += window::NowMs() - before;
  }
  b->done = true;
  // Wakes GetMessageA, which could otherwise block with done already set.
  PostMessageA(b->bar, WM_NULL, 0, 0);
  return 7;
}

TEST(WorkerThread, AnimatesThroughSynchronousNotificationsServedByThePump) {
  auto clock = std::make_shared<window::ManualClock>();
  window::SetClock(clock);
  Bar bar;
  bar.uiThread = window::ThreadId();
  ASSERT_TRUE(bar.CreateEx(0, nullptr, "bar", WS_OVERLAPPED, 0, 0, 20, 100, nullptr, nullptr));
  Block block;
  block.bar = bar.m_hWnd;
  CWinThread* t = AfxBeginThread(Expand, &block, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  // Keeps the object alive after the thread ends, so m_bFinished and m_nExitCode can still be read
  // before the delete below.
  t->m_bAutoDelete = FALSE;
  EXPECT_EQ(t->ResumeThread(), 1u);
  EXPECT_EQ(t->ResumeThread(), 0xFFFFFFFFu);
  MSG msg;
  while (!block.done && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  while (!t->m_bFinished) std::this_thread::yield();
  EXPECT_EQ(bar.widths, (std::vector<int>{80, 140, 200, 240}));
  EXPECT_TRUE(bar.allOnUiThread) << "handlers run on the window's thread";
  EXPECT_EQ(block.slept, 4u * 38u) << "four steps, 38 ms apart on the clock";
  EXPECT_EQ(t->m_nExitCode, 7u);
  delete t;
  EXPECT_EQ(AfxBeginThread(nullptr, nullptr), nullptr);
  bar.DestroyWindow();
  window::SetClock(nullptr);
}

}  // namespace
