// Messages across threads, timers on the manual clock, and subclass chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "os/sync.h"
#include "window/system.h"
#include "window/winuser.h"
#include "test_class.h"

namespace {

// Exercises message delivery in the window layer: sends and notifications between threads, queue
// filtering, timers, subclass chains and window enumeration. Most tests create a window whose
// procedure is RecorderProc, which logs WM_APP parameters here and WM_APP + 2 calls in gTrace, and
// then compare the log with the expected order. The logs are shared by the tests, so each test
// clears the one it is about to compare. Threads are coordinated by atomics, by WM_NULL posts that
// wake a blocked GetMessageA, and by joins. The timer tests replace the clock, so time there moves
// only when a test advances it or sleeps through the window layer.
std::vector<WPARAM> gServed;
std::vector<std::string> gTrace;

// The answers differ by message so that a test can tell who replied: WM_APP returns twice its
// wParam, and WM_APP + 2 returns 100 from the end of a subclass chain.
LRESULT RecorderProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP) {
    gServed.push_back(w);
    return static_cast<LRESULT>(w * 2);
  }
  if (m == WM_APP + 2) {
    gTrace.push_back("base");
    return 100;
  }
  return DefWindowProcA(h, m, w, l);
}

HWND MakeRecorder() {
  // This is EXPECT and not ASSERT because a googletest ASSERT can only be used in a function
  // returning void.
  EXPECT_TRUE(EnsureTestClass("Recorder", RecorderProc));
  return CreateWindowExA(0, "Recorder", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST(CrossThreadSend, TwentySynchronousSendsAreServedInOrderWhileTheOwnerPumps) {
  gServed.clear();
  HWND ui = MakeRecorder();
  std::atomic<bool> done{false};
  std::vector<LRESULT> answers;
  std::thread worker([&] {
    for (WPARAM i = 0; i < 20; ++i) answers.push_back(SendMessageA(ui, WM_APP, i, 0));
    // The flag must be set before the post. In the other order the owner could take the WM_NULL,
    // still read false, and block in GetMessageA with nothing left to wake it.
    done = true;
    PostMessageA(ui, WM_NULL, 0, 0);  // wakes the pump
  });
  MSG msg;
  while (!done && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  // The worker writes answers without a lock, so the join has to come before the checks below read
  // it.
  worker.join();
  ASSERT_EQ(gServed.size(), 20u);
  for (WPARAM i = 0; i < 20; ++i) {
    EXPECT_EQ(gServed[i], i);
    EXPECT_EQ(answers[i], static_cast<LRESULT>(i * 2)) << "the sender gets the owner's answer";
  }
  DestroyWindow(ui);
}

// A worker's window whose handler sends back to the user-interface thread:
// each side serves the other while waiting, so neither deadlocks.
HWND gUiWindow = nullptr;
LRESULT BounceProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // For w = 21 the recorder answers 42 and this adds 1, so the first sender gets 43. The result
  // shows that both nested sends completed.
  if (m == WM_APP + 5) return SendMessageA(gUiWindow, WM_APP, w, 0) + 1;
  return DefWindowProcA(h, m, w, l);
}

TEST(CrossThreadSend, SendsInBothDirectionsDoNotDeadlock) {
  gServed.clear();
  // Set before the worker starts, because BounceProc reads it on the worker's thread.
  gUiWindow = MakeRecorder();
  ASSERT_TRUE(EnsureTestClass("Bounce", BounceProc));
  // Publishes the handle to this thread, which spins until it is no longer null before sending.
  std::atomic<HWND> workerWindow{nullptr};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    workerWindow = CreateWindowExA(0, "Bounce", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    while (!stop && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    DestroyWindow(workerWindow);
  });
  while (!workerWindow) std::this_thread::yield();
  // The UI thread sends to the worker, whose handler sends back to the UI.
  EXPECT_EQ(SendMessageA(workerWindow, WM_APP + 5, 21, 0), 43);
  EXPECT_EQ(gServed, std::vector<WPARAM>{21});
  // As in the test above, the flag comes first and the WM_NULL then wakes the worker's
  // GetMessageA. The worker must leave its loop itself, since it has to destroy its own window.
  stop = true;
  PostMessageA(workerWindow, WM_NULL, 0, 0);
  worker.join();
  EXPECT_FALSE(IsWindow(workerWindow));
  EXPECT_EQ(SendMessageA(workerWindow, WM_APP + 5, 1, 0), 0) << "a send to a window gone with its thread fails";
  DestroyWindow(gUiWindow);
}

TEST(CrossThreadSend, OnlyTheOwnerThreadDestroysAWindow) {
  HWND ui = MakeRecorder();
  // Starts as TRUE so that the FALSE expected below can only come from the call.
  BOOL result = TRUE;
  DWORD error = 0;
  std::thread([&] {
    result = DestroyWindow(ui);
    // Read on the thread that made the failing call, straight after it.
    error = window::LastError();
  }).join();
  EXPECT_FALSE(result);
  EXPECT_EQ(error, window::kErrorAccessDenied);
  EXPECT_TRUE(IsWindow(ui));
  DestroyWindow(ui);
}

TEST(CrossThreadSend, WindowsOfAThreadThatEndedAreGoneAndRefuseMessages) {
  HWND top = nullptr, child = nullptr;
  // Stage 1 means the worker's windows exist, and stage 2 lets the worker end. Storing 1 also
  // makes the plain handles top and child visible to this thread.
  std::atomic<int> stage{0};
  std::thread worker([&] {
    top = MakeRecorder();
    child = CreateWindowExA(0, "Recorder", "", WS_CHILD, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
    // Gives the focus to a window that will vanish with its thread, which the GetFocus check after
    // the join relies on.
    SetFocus(child);
    stage = 1;
    MSG msg;
    while (stage.load() != 2) PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);  // serves the parent notification
  });
  while (stage.load() != 1) std::this_thread::yield();
  ASSERT_NE(top, nullptr);
  ASSERT_NE(child, nullptr);
  // A window of this thread parented by the worker's window goes with it.
  HWND mine = CreateWindowExA(0, "Recorder", "", WS_CHILD, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
  // A control: it belongs to this thread and has no tie to the worker's windows, so it must
  // survive and still answer.
  HWND unrelated = MakeRecorder();
  stage = 2;
  worker.join();
  ASSERT_NE(mine, nullptr);

  // The ended thread takes its windows with it once its last window-layer
  // state goes; the worker has been joined, so that has happened.
  for (HWND h : {top, child, mine}) {
    EXPECT_FALSE(IsWindow(h));
    // Cleared before each call so that the error checked afterwards comes from that call and not
    // from an earlier one.
    window::SetLastError(0);
    EXPECT_EQ(SendMessageA(h, WM_APP, 3, 0), 0);
    EXPECT_EQ(window::LastError(), window::kErrorInvalidWindowHandle);
    window::SetLastError(0);
    EXPECT_FALSE(PostMessageA(h, WM_APP, 3, 0));
    EXPECT_EQ(window::LastError(), window::kErrorInvalidWindowHandle);
  }
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(IsWindow(unrelated));
  gServed.clear();
  EXPECT_EQ(SendMessageA(unrelated, WM_APP, 4, 0), 8);
  DestroyWindow(unrelated);
}

// Installs a manual clock before each test body and takes it out afterwards, so later tests run on
// real time again. The start value of 1000 is arbitrary, as the tests work with differences.
struct TimerFixture : ::testing::Test {
  void SetUp() override {
    clock = std::make_shared<window::ManualClock>(1000);
    window::SetClock(clock);
  }
  void TearDown() override { window::SetClock(nullptr); }
  std::shared_ptr<window::ManualClock> clock;
};

std::vector<std::pair<HWND, UINT_PTR>> gTicks;
// Logs the window and timer id of each tick; the tests compare the number of entries with the time
// advanced.
void TickProc(HWND h, UINT, UINT_PTR id, DWORD) { gTicks.emplace_back(h, id); }

TEST_F(TimerFixture, TimersFireWhenTheClockIsAdvancedAndStopWhenKilled) {
  gTicks.clear();
  HWND w = MakeRecorder();
  // Armed at 1000 with a period of 100, so the first tick is due at 1100: the clock at 1099 gives
  // nothing and at 1100 gives one.
  ASSERT_EQ(SetTimer(w, 13, 100, TickProc), 13u);
  window::PumpUntilIdle();
  EXPECT_TRUE(gTicks.empty()) << "nothing before the period has passed";
  clock->Advance(99);
  window::PumpUntilIdle();
  EXPECT_TRUE(gTicks.empty());
  clock->Advance(1);
  window::PumpUntilIdle();
  ASSERT_EQ(gTicks.size(), 1u);
  EXPECT_EQ(gTicks[0], std::make_pair(w, UINT_PTR{13}));
  // Moves the clock from 1100 to 1450, past the due times 1200, 1300 and 1400, yet only one more
  // tick arrives.
  clock->Advance(350);
  window::PumpUntilIdle();
  EXPECT_EQ(gTicks.size(), 2u) << "missed periods coalesce into one message";
  // Re-arming restarts the period.
  SetTimer(w, 13, 300, TickProc);
  // The same window and id replace the old timer instead of adding one. The 300 count from 1450,
  // so 1749 is too early and 1750 fires; the old period of 100 would have ticked by now.
  clock->Advance(299);
  window::PumpUntilIdle();
  EXPECT_EQ(gTicks.size(), 2u);
  clock->Advance(1);
  window::PumpUntilIdle();
  EXPECT_EQ(gTicks.size(), 3u);
  EXPECT_TRUE(KillTimer(w, 13));
  EXPECT_FALSE(KillTimer(w, 13));
  clock->Advance(1000);
  window::PumpUntilIdle();
  EXPECT_EQ(gTicks.size(), 3u);
  // A window's timers die with it.
  SetTimer(w, 14, 10, TickProc);
  DestroyWindow(w);
  clock->Advance(100);
  window::PumpUntilIdle();
  EXPECT_EQ(gTicks.size(), 3u);
}

TEST_F(TimerFixture, SleepAdvancesTheManualClockWithoutBlocking) {
  // Differences are compared exactly, 10 * 38 = 380 and then 4 * 38 = 152 more, which works
  // because a sleep moves the manual clock by precisely its argument.
  ULONGLONG before = window::NowMs();
  for (int i = 0; i < 10; ++i) window::SleepFor(38);
  EXPECT_EQ(window::NowMs() - before, 380u);
  // The platform's Sleep, as code written against it calls it, moves the same clock.
  for (int i = 0; i < 4; ++i) ::Sleep(38);
  EXPECT_EQ(window::NowMs() - before, 380u + 152u);
}

TEST(Clock, PlatformSleepLeavesARemovedManualClockAlone) {
  // The test keeps its own reference, so the clock can still be read after SetClock(nullptr) has
  // removed it.
  auto clock = std::make_shared<window::ManualClock>(1000);
  window::SetClock(clock);
  ::Sleep(5);
  EXPECT_EQ(clock->NowMs(), 1005u);
  window::SetClock(nullptr);
  ::Sleep(1);  // real again: the manual clock no longer moves
  EXPECT_EQ(clock->NowMs(), 1005u);
}

// Logs its letter and passes the message on. DefSubclassProc calls the next procedure in the
// chain, and returning its result is what lets the base's 100 reach the sender.
LRESULT HookA(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
  if (m == WM_APP + 2) gTrace.push_back("A");
  return DefSubclassProc(h, m, w, l);
}
LRESULT HookB(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
  if (m == WM_APP + 2) gTrace.push_back("B");
  return DefSubclassProc(h, m, w, l);
}

// The fields first and second give the order of removal, not of installation; afterFirst is the
// trace expected once only one hook is left.
struct RemovalCase {
  const char* name;
  SUBCLASSPROC first;
  SUBCLASSPROC second;
  std::vector<std::string> afterFirst;
};

TEST(SubclassChain, NewestSeesFirstAndRemovalInEitherOrderKeepsTheRestWorking) {
  const RemovalCase cases[] = {
      {"older removed first", HookA, HookB, {"B", "base"}},
      {"newer removed first", HookB, HookA, {"A", "base"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = MakeRecorder();
    ASSERT_TRUE(SetWindowSubclass(w, HookA, 1, 0));
    // Installed last, so it is called first and the full trace is B, A, base.
    ASSERT_TRUE(SetWindowSubclass(w, HookB, 2, 0));
    gTrace.clear();
    EXPECT_EQ(SendMessageA(w, WM_APP + 2, 0, 0), 100);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"B", "A", "base"}));
    // A subclass is identified by its procedure and id together, so the id must be the one used at
    // installation: 1 for HookA, 2 for HookB.
    EXPECT_TRUE(RemoveWindowSubclass(w, c.first, c.first == HookA ? 1 : 2));
    gTrace.clear();
    SendMessageA(w, WM_APP + 2, 0, 0);
    EXPECT_EQ(gTrace, c.afterFirst);
    EXPECT_TRUE(RemoveWindowSubclass(w, c.second, c.second == HookA ? 1 : 2));
    EXPECT_FALSE(RemoveWindowSubclass(w, c.second, c.second == HookA ? 1 : 2));
    gTrace.clear();
    SendMessageA(w, WM_APP + 2, 0, 0);
    EXPECT_EQ(gTrace, std::vector<std::string>{"base"});
    DestroyWindow(w);
  }
}

// Replacing the window procedure (the classic subclassing) chains through
// CallWindowProc.
WNDPROC gOld = nullptr;
// Forwards to the procedure it replaced, so gOld must hold that procedure before the window gets
// its next message.
LRESULT Replacement(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP + 2) gTrace.push_back("replacement");
  return CallWindowProcA(gOld, h, m, w, l);
}

TEST(SubclassChain, WindowProcedureReplacementChains) {
  HWND w = MakeRecorder();
  // SetWindowLongPtrA returns the previous value, here the procedure that Replacement has to call.
  gOld = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Replacement)));
  EXPECT_EQ(gOld, RecorderProc);
  gTrace.clear();
  EXPECT_EQ(SendMessageA(w, WM_APP + 2, 0, 0), 100);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"replacement", "base"}));
  DestroyWindow(w);
}

TEST(Queue, PeekFiltersAndQuitEndsTheLoop) {
  HWND w = MakeRecorder();
  PostMessageA(w, WM_APP + 7, 1, 0);
  PostMessageA(w, WM_APP + 8, 2, 0);
  MSG msg;
  // The range is a single message number, so this takes the second post and leaves the earlier
  // WM_APP + 7 queued.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_APP + 8, WM_APP + 8, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  // PM_NOREMOVE only looks, which is why the next peek still finds the same message and the one
  // after it finds none.
  ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_APP + 7);
  ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessageA(&msg, w, WM_APP, WM_APP + 100, PM_REMOVE));
  PostQuitMessage(3);
  EXPECT_EQ(window::RunMessageLoop(), 3);
  DestroyWindow(w);
}

}  // namespace

namespace {

TEST(Queue, GetMessageForOneWindowWaitsPastOthersMessagesWithoutLosingThem) {
  HWND a = MakeRecorder();
  HWND b = MakeRecorder();
  PostMessageA(a, WM_APP + 20, 1, 0);
  std::thread poster([&] {
    // Gives GetMessageA time to block while a's message is already waiting. The checks hold even
    // if the post comes earlier.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostMessageA(b, WM_APP + 21, 2, 0);
  });
  MSG msg;
  ASSERT_GT(GetMessageA(&msg, b, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_APP + 21) << "the message for b, though a's came first";
  poster.join();
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a) << "a's message is still queued";
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(CrossThreadSend, ANotifyMessageIsServedByTheOwnerWithoutTheSenderWaiting) {
  gServed.clear();
  HWND ui = MakeRecorder();
  EXPECT_TRUE(SendNotifyMessageA(ui, WM_APP, 1, 0));
  EXPECT_EQ(gServed, std::vector<WPARAM>{1}) << "a window of the sender's thread is sent to at once";
  // The worker's notifications return while this thread does not pump.
  BOOL sent = FALSE;
  // The join returns only because the notifications do not wait; a plain SendMessageA here would
  // block the worker, as this thread is not pumping.
  std::thread([&] { sent = SendNotifyMessageA(ui, WM_APP, 2, 0) && SendNotifyMessageA(ui, WM_APP, 3, 0); }).join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(gServed.size(), 1u);
  PostMessageA(ui, WM_APP, 9, 0);
  window::PumpUntilIdle(false);
  EXPECT_EQ(gServed, (std::vector<WPARAM>{1, 2, 3, 9})) << "sent ones first, in order, then the posted one";
  DestroyWindow(ui);
  window::SetLastError(0);
  EXPECT_FALSE(SendNotifyMessageA(ui, WM_APP, 4, 0));
  EXPECT_EQ(window::LastError(), window::kErrorInvalidWindowHandle);

  // One still waiting when its thread ends is dropped with the thread's
  // queue (the leak checker of the sanitizer build sees it freed).
  std::atomic<HWND> workerWindow{nullptr};
  std::atomic<bool> stop{false};
  // The worker never pumps, so the notification sent to its window stays pending until the thread
  // ends. The log therefore keeps its four entries.
  std::thread worker([&] {
    workerWindow = MakeRecorder();
    while (!stop) std::this_thread::yield();
  });
  while (!workerWindow) std::this_thread::yield();
  EXPECT_TRUE(SendNotifyMessageA(workerWindow, WM_APP, 5, 0));
  stop = true;
  worker.join();
  EXPECT_FALSE(IsWindow(workerWindow));
  EXPECT_EQ(gServed.size(), 4u);
}

// Records which windows an enumeration visits; stops after `limit`.
struct Visits {
  std::vector<HWND> seen;
  std::size_t limit = 1000;
};
// The LPARAM carries a pointer to the caller's Visits. Returning FALSE stops the enumeration: with
// a limit of 2 the first call compares 1 < 2 and goes on, the second 2 < 2 and stops.
BOOL Visit(HWND h, LPARAM l) {
  auto* v = reinterpret_cast<Visits*>(l);
  v->seen.push_back(h);
  return v->seen.size() < v->limit;
}

TEST(Enumeration, TopLevelWindowsTopmostFirstAndDescendantsDepthFirst) {
  HWND first = MakeRecorder(), second = MakeRecorder();
  auto child = [](HWND parent) {
    return CreateWindowExA(0, "Recorder", "", WS_CHILD, 0, 0, 5, 5, parent, nullptr, nullptr, nullptr);
  };
  HWND a = child(first), b = child(first);  // b is above a
  HWND a1 = child(a), b1 = child(b);
  Visits top;
  EXPECT_TRUE(EnumWindows(Visit, reinterpret_cast<LPARAM>(&top)));
  // Gives the position in the visiting order, or top.seen.size() for a window that was not
  // visited, which is how the absence of children is checked below.
  auto at = [&](HWND h) { return std::find(top.seen.begin(), top.seen.end(), h) - top.seen.begin(); };
  ASSERT_LT(at(second), static_cast<std::ptrdiff_t>(top.seen.size()));
  EXPECT_LT(at(second), at(first)) << "the newer window is on top";
  for (HWND h : {a, b, a1, b1}) EXPECT_EQ(at(h), static_cast<std::ptrdiff_t>(top.seen.size())) << "no children";
  Visits inside;
  EXPECT_TRUE(EnumChildWindows(first, Visit, reinterpret_cast<LPARAM>(&inside)));
  // Each child is followed by its own descendants before the next sibling, and b comes before a
  // because it was created later.
  EXPECT_EQ(inside.seen, (std::vector<HWND>{b, b1, a, a1}));
  Visits two;
  two.limit = 2;
  EXPECT_FALSE(EnumChildWindows(first, Visit, reinterpret_cast<LPARAM>(&two))) << "the callback stopped it";
  EXPECT_EQ(two.seen.size(), 2u);
  DestroyWindow(second);
  // EnumChildWindows also answers FALSE when the callback stops it, so the error code and the
  // empty list tell a dead parent apart from that case.
  Visits none;
  EXPECT_FALSE(EnumChildWindows(second, Visit, reinterpret_cast<LPARAM>(&none)));
  EXPECT_EQ(window::LastError(), window::kErrorInvalidWindowHandle);
  EXPECT_TRUE(none.seen.empty());
  DestroyWindow(first);
}

}  // namespace
