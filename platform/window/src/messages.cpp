// Messages: window procedures and subclass chains, SendMessage within and
// across threads, per-thread posted queues, GetMessage/PeekMessage in the
// platform's order (sent, posted, paint, timers), timers on the injectable
// clock, the default window procedure and the test pump.
//
// A cross-thread SendMessage parks a record on the owner thread's queue and
// waits; while it waits it serves messages sent to its own thread, so two
// threads sending to each other never deadlock. The owner serves sent
// messages inside GetMessage, PeekMessage and its own outgoing sends. A
// thread that ends fails the sends still waiting on it (answer 0) and takes
// its windows with it, without messages.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_set>

#include "internal.h"
#include "os/error.h"
#include "os/sync.h"

namespace window::detail {
// Carries a message from its caller to a window procedure, either straight through CallProc or by
// way of the owner thread's ThreadQueue. Window state sits in the table behind S().mu, while each
// queue has a mutex and condition variable of its own; window procedures run with neither lock
// held, because they call back into these functions. A queue is created by its thread's first
// MyQueue call and ends in the QueueOwner destructor, which clears `alive`. WM_PAINT is derived in
// Retrieve from window state and WM_TIMER from due times, so neither needs a stored message.
LRESULT DefaultText(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
}

using namespace window::detail;

namespace {

thread_local DWORD tLastError = 0;
// Depth of CallProc calls on this thread, not a flag, because a procedure may send again before it
// returns.
thread_local int tInSend = 0;
// The last message taken off the queue, kept for GetMessageTime and GetMessagePos; a peek without
// PM_REMOVE leaves it alone.
thread_local MSG tLastMsg{};

// One frame of a subclass chain being walked: DefSubclassProc continues it.
struct SubclassFrame {
  HWND hwnd;
  std::vector<Subclass> chain;  // a snapshot, newest first
  // Index of the entry to run next; entries before it have already been entered.
  std::size_t next;
};
// Works as a stack: the pointers refer to locals of CallProc calls still in progress, innermost
// last.
thread_local std::vector<SubclassFrame*> tFrames;

class RealClock : public window::Clock {
 public:
  ULONGLONG NowMs() override {
    using namespace std::chrono;
    // The steady clock does not jump when the wall time is changed, so timer due times stay
    // comparable.
    return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void SleepMs(DWORD ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// Creates the real clock on first use. The shared pointer keeps the clock alive for the caller
// once the lock is released, even if SetClock replaces it meanwhile.
std::shared_ptr<window::Clock> CurrentClock() {
  std::lock_guard lock(S().mu);
  if (!S().clock) S().clock = std::make_shared<RealClock>();
  return S().clock;
}

// Ends a thread's queue: waiting senders are released with answer 0.
struct QueueOwner {
  std::shared_ptr<ThreadQueue> q;
  // Runs at thread exit. Clearing `alive` and taking the waiting sends under one lock leaves no
  // gap: a sender either got its record in before and is answered here, or sees `alive` false and
  // fails.
  ~QueueOwner() {
    if (!q) return;
    std::deque<SentMessage*> orphans;
    {
      std::lock_guard lock(q->mu);
      q->alive = false;
      orphans.swap(q->sent);
    }
    for (auto* m : orphans) {
      // A notify record has no waiter and lives on the heap, so it is freed here. Other records
      // live on their sender's stack and must not be deleted.
      if (m->notify) {
        delete m;
        continue;
      }
      auto sq = QueueOf(m->sender);
      if (!sq) continue;
      // The sender tests `done` under its own queue's mutex, so the answer is written under that
      // same mutex; otherwise the wake-up could be missed. Once it is released, `m` may be gone.
      std::lock_guard lock(sq->mu);
      m->result = 0;
      m->done = true;
      sq->cv.notify_all();
    }
    EndThreadWindows(q->thread);
  }

  // The thread's windows end with it, as on the platform: their procedures
  // can no longer run, so no message is sent; their handles stop being valid
  // (a later thread given the same id inherits nothing) and what they hold is
  // freed. Windows of other threads parented or owned by them go as well.
  static void EndThreadWindows(DWORD thread) {
    std::vector<std::shared_ptr<Wnd>> dead;
    {
      std::lock_guard lock(S().mu);
      auto& s = S();
      s.queues.erase(thread);
      std::unordered_set<DWORD> gone;
      for (auto& [id, w] : s.wnds)
        if (w->thread == thread) gone.insert(id);
      // Repeats until a pass adds nothing, since parents and owners can be visited in any order.
      // If window 3 is a child of 7 and 7 is owned by 9 on the ending thread, a pass that meets 3
      // before 7 adds just 7, and the next pass adds 3.
      for (bool grew = !gone.empty(); grew;) {
        grew = false;
        for (auto& [id, w] : s.wnds)
          if (!gone.count(id) && (gone.count(w->parent) || gone.count(w->owner))) grew = gone.insert(id).second;
      }
      for (DWORD id : gone) {
        auto it = s.wnds.find(id);
        // Holding the window here keeps it alive past the erase, so its timers and menu can be
        // dealt with after the table lock is released.
        dead.push_back(it->second);
        s.wnds.erase(it);
      }
      // Runs after the erasures, so a parent that is still found is a survivor whose child list
      // would otherwise keep a dead handle.
      for (auto& w : dead) {
        auto parent = s.wnds.find(w->parent);
        if (parent != s.wnds.end()) std::erase(parent->second->children, w->handle);
      }
      for (HWND* record : {&s.focus, &s.active, &s.capture, &s.tracking})
        if (*record && gone.count(ToId(*record))) *record = nullptr;
    }
    for (auto& w : dead) {
      // Timers of the ending thread's own windows go with its queue; those of other threads'
      // windows sit in queues that live on and must be taken out.
      if (w->thread != thread) {
        if (auto q = QueueOf(w->thread)) {
          std::lock_guard lock(q->mu);
          std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == ToHwnd(w->handle); });
        }
      }
      // A plain child, WS_CHILD without WS_POPUP, is passed over: on the platform that slot holds
      // a control id, not a menu.
      if (w->menu && (w->style & (WS_CHILD | WS_POPUP)) != WS_CHILD) DestroyMenu(w->menu);
    }
  }
};
thread_local QueueOwner tQueue;

// Runs the next entry of the chain, or the window's own procedure once the entries are used up.
// `next` moves before the call, so a DefSubclassProc made inside it continues with the following
// entry instead of calling the same one again.
LRESULT RunChain(SubclassFrame& f, UINT message, WPARAM wParam, LPARAM lParam) {
  if (f.next < f.chain.size()) {
    // A copy, because the procedure may remove subclasses and so shift the vector under a
    // reference.
    const Subclass sc = f.chain[f.next++];
    return sc.proc(f.hwnd, message, wParam, lParam, sc.id, sc.ref);
  }
  // Looked up again rather than remembered, since a subclass earlier in the chain may have
  // destroyed the window.
  auto w = Find(f.hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(f.hwnd, message, wParam, lParam);
}

}  // namespace

// The cases are generated from messages.def, so two entries with the same value would not compile.
// An unknown message gives an empty view.
std::string_view window::MessageName(UINT message) {
  switch (message) {
#define WINDOW_MESSAGE(name, value) \
  case value:                       \
    return #name;
#include "window/messages.def"
#undef WINDOW_MESSAGE
  }
  return {};
}

DWORD window::LastError() { return tLastError; }
void window::SetLastError(DWORD code) {
  tLastError = code;
  ::SetLastError(code);  // callers written against the platform read GetLastError
}

DWORD window::ThreadId() {
  thread_local DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}

window::ManualClock::ManualClock(ULONGLONG startMs) : now_(startMs) {}
ULONGLONG window::ManualClock::NowMs() { return now_.load(); }
// Sleeping moves the time forward and returns at once, without blocking the thread.
void window::ManualClock::SleepMs(DWORD ms) { Advance(ms); }
void window::ManualClock::Advance(ULONGLONG ms) {
  now_ += ms;
  // Threads waiting in GetMessageA read the clock again after this, so timers that just fell due
  // are delivered without waiting out the bounded wait.
  WakeAll();
}

// A null clock brings back real time: the sleep handler is cleared and CurrentClock makes a new
// RealClock when next asked.
void window::SetClock(std::shared_ptr<Clock> clock) {
  // The platform's Sleep follows the injected clock, so code that sleeps
  // between steps runs at the test's pace.
  pelorin::os::SetSleepHandler(clock ? +[](DWORD ms) { window::SleepFor(ms); } : nullptr);
  {
    std::lock_guard lock(S().mu);
    S().clock = std::move(clock);
  }
  WakeAll();
}
ULONGLONG window::NowMs() { return CurrentClock()->NowMs(); }
void window::SleepFor(DWORD ms) { CurrentClock()->SleepMs(ms); }

namespace window::detail {

// Gives null for a thread that has ended or has not yet made a queue. The result can outlive its
// thread, so callers check `alive` under the queue's lock before adding to it.
std::shared_ptr<ThreadQueue> QueueOf(DWORD thread) {
  std::lock_guard lock(S().mu);
  auto it = S().queues.find(thread);
  return it == S().queues.end() ? nullptr : it->second;
}

// Creates and registers the calling thread's queue on first use; until then other threads cannot
// find it through QueueOf.
std::shared_ptr<ThreadQueue> MyQueue() {
  if (!tQueue.q) {
    auto q = std::make_shared<ThreadQueue>();
    q->thread = window::ThreadId();
    std::lock_guard lock(S().mu);
    S().queues[q->thread] = q;
    tQueue.q = q;
  }
  return tQueue.q;
}

void WakeAll() {
  // The queues are gathered first and locked after S().mu is released. GetMessageA reads the
  // clock, which takes S().mu, while holding its queue's lock, so nesting the two the other way
  // round here could deadlock.
  std::vector<std::shared_ptr<ThreadQueue>> qs;
  {
    std::lock_guard lock(S().mu);
    for (auto& [t, q] : S().queues) qs.push_back(q);
  }
  for (auto& q : qs) {
    std::lock_guard lock(q->mu);
    q->cv.notify_all();
  }
}

// Takes the chain and procedure under the lock, then runs them without it. Subclasses are stored
// oldest first and copied in reverse, so the newest sees the message first. Subclasses added
// during the call take effect with the next message. An unknown window answers 0.
LRESULT CallProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  std::vector<Subclass> chain;
  WNDPROC proc;
  {
    std::lock_guard lock(S().mu);
    auto w = FindLocked(h);
    if (!w) return 0;
    chain.assign(w->subclasses.rbegin(), w->subclasses.rend());
    proc = w->proc;
  }
  ++tInSend;
  LRESULT r = 0;
  if (chain.empty()) {
    if (proc) r = proc(h, message, wParam, lParam);
  } else {
    SubclassFrame f{h, std::move(chain), 0};
    // The frame must be on the stack before the chain starts, because DefSubclassProc finds its
    // place through it.
    tFrames.push_back(&f);
    r = RunChain(f, message, wParam, lParam);
    tFrames.pop_back();
  }
  --tInSend;
  return r;
}

// Runs the sent messages one at a time with the lock free during each procedure. A procedure that
// sends to another thread can therefore re-enter this function and serve the rest. Returns whether
// anything was served.
bool ServeSent(ThreadQueue& q) {
  bool any = false;
  for (;;) {
    SentMessage* m;
    {
      std::lock_guard lock(q.mu);
      if (q.sent.empty()) return any;
      m = q.sent.front();
      q.sent.pop_front();
    }
    any = true;
    // The window may have been destroyed while the message waited; the sender still gets its
    // answer, 0.
    LRESULT r = IsWindow(m->hwnd) ? CallProc(m->hwnd, m->message, m->wParam, m->lParam) : 0;
    if (m->notify) {
      delete m;
      continue;
    }
    auto sq = QueueOf(m->sender);
    if (sq) {
      std::lock_guard lock(sq->mu);
      // Result and flag change together under the sender's lock. The sender may return as soon as
      // it sees `done`, which ends the record's life, so nothing touches `m` afterwards.
      m->result = r;
      m->done = true;
      sq->cv.notify_all();
    }
  }
}

void KillWindowTimers(HWND h) {
  auto w = Find(h);
  if (!w) return;
  auto q = QueueOf(w->thread);
  if (!q) return;
  std::lock_guard lock(q->mu);
  std::erase_if(q->timers, [h](const Timer& t) { return t.hwnd == h; });
}

}  // namespace window::detail

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto w = Find(hwnd);
  if (!w) return 0;
  DWORD me = window::ThreadId();
  if (w->thread == me) return CallProc(hwnd, message, wParam, lParam);
  auto target = QueueOf(w->thread);
  // The queue must exist before the record is handed over, because the receiver answers through
  // QueueOf(m->sender). Without it the answer would be dropped and the wait below would not end.
  auto mine = MyQueue();
  if (!target) {  // its thread ended meanwhile
    window::SetLastError(window::kErrorInvalidWindowHandle);
    return 0;
  }
  // Lives on this stack with its address in another thread's queue, so after the push the function
  // may not return until `done` is set.
  SentMessage m{hwnd, message, wParam, lParam, 0, false, me};
  {
    std::lock_guard lock(target->mu);
    if (!target->alive) {
      window::SetLastError(window::kErrorInvalidWindowHandle);
      return 0;
    }
    target->sent.push_back(&m);
    target->cv.notify_all();
  }
  for (;;) {
    {
      std::unique_lock lock(mine->mu);
      // Also wakes for incoming sends. If this thread sends to B and B's procedure sends back, the
      // loop serves B's message, B can finish, and the next wake-up finds `done`.
      mine->cv.wait(lock, [&] { return m.done || !mine->sent.empty(); });
      if (m.done) return m.result;
    }
    ServeSent(*mine);
  }
}

BOOL SendNotifyMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto w = Find(hwnd);
  if (!w) return FALSE;
  if (w->thread == window::ThreadId()) {
    CallProc(hwnd, message, wParam, lParam);
    return TRUE;
  }
  auto target = QueueOf(w->thread);
  if (!target) {
    window::SetLastError(window::kErrorInvalidWindowHandle);
    return FALSE;
  }
  // On the heap, because this call returns before the message is handled; ServeSent or the ending
  // thread's QueueOwner deletes it. Sender 0 and `notify` mean nobody waits for the result.
  auto* m = new SentMessage{hwnd, message, wParam, lParam, 0, false, 0, true};
  std::lock_guard lock(target->mu);
  if (!target->alive) {
    delete m;
    window::SetLastError(window::kErrorInvalidWindowHandle);
    return FALSE;
  }
  target->sent.push_back(m);
  target->cv.notify_all();
  return TRUE;
}

BOOL InSendMessage() { return tInSend > 0; }

static BOOL PostTo(const std::shared_ptr<ThreadQueue>& q, const MSG& msg) {
  std::lock_guard lock(q->mu);
  if (!q->alive) return FALSE;
  q->posted.push_back(msg);
  q->cv.notify_all();
  return TRUE;
}

// Takes S().mu for the cursor and for the clock, so callers build the message before PostTo locks
// the queue.
static MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{hwnd, message, wParam, lParam, static_cast<DWORD>(window::NowMs()), {}};
  std::lock_guard lock(S().mu);
  m.pt = S().cursor;
  return m;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Without a window the message goes to the calling thread's own queue, and DispatchMessageA
  // later drops it unless it is a timer with a callback.
  if (!hwnd) return PostTo(MyQueue(), MakeMsg(nullptr, message, wParam, lParam));
  auto w = Find(hwnd);
  if (!w) return FALSE;
  auto q = w->thread == window::ThreadId() ? MyQueue() : QueueOf(w->thread);
  if (!q || !PostTo(q, MakeMsg(hwnd, message, wParam, lParam))) {  // its thread ended meanwhile
    window::SetLastError(window::kErrorInvalidWindowHandle);
    return FALSE;
  }
  return TRUE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // A thread's own queue is created on demand, but another thread must already have one, or the
  // post fails.
  auto q = threadId == window::ThreadId() ? MyQueue() : QueueOf(threadId);
  if (!q) {
    window::SetLastError(window::kErrorInvalidParameter);
    return FALSE;
  }
  return PostTo(q, MakeMsg(nullptr, message, wParam, lParam));
}

void PostQuitMessage(int exitCode) {
  auto q = MyQueue();
  std::lock_guard lock(q->mu);
  // A flag instead of a queued message, so posts already waiting, and later ones, are retrieved
  // before WM_QUIT. A second call just replaces the exit code.
  q->quit = true;
  q->quitCode = exitCode;
  q->cv.notify_all();
}

namespace {

// The window filter also lets through messages for its children. A range of 0 to 0 means no range;
// otherwise both ends are included.
bool Matches(const MSG& m, HWND filter, UINT first, UINT last) {
  if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd)) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

// A window of this thread that waits for WM_PAINT.
HWND FindPaint(HWND filter) {
  std::lock_guard lock(S().mu);
  DWORD me = window::ThreadId();
  DWORD best = 0;
  for (auto& [id, w] : S().wnds) {
    if (w->thread != me || !w->needsPaint || w->destroying) continue;
    // Compares ids exactly, so unlike Matches a filter does not take in child windows here.
    if (filter && id != ToId(filter)) continue;
    bool visible = true;
    // Walks up to the top window; one hidden ancestor is enough to hold the paint back. `at`
    // throws for a missing parent, so a parent must not leave the table before its children.
    for (auto c = w; c; c = c->parent ? S().wnds.at(c->parent) : nullptr)
      if (!(c->style & WS_VISIBLE)) visible = false;
    // The lowest id wins, which makes the paint order independent of the table's order.
    if (visible && (best == 0 || id < best)) best = id;
  }
  return best ? ToHwnd(best) : nullptr;
}

// One step of retrieval. Answers true with `out` filled, false when nothing
// is ready; `nextDue` is the clock time of the next timer (0 when none).
bool Retrieve(ThreadQueue& q, MSG* out, HWND filter, UINT first, UINT last, bool remove, ULONGLONG& nextDue) {
  // Comes before the lock below, since ServeSent takes q.mu itself and the procedures it runs may
  // post to this queue.
  ServeSent(q);
  nextDue = 0;
  {
    std::lock_guard lock(q.mu);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (!Matches(*it, filter, first, last)) continue;
      *out = *it;
      if (remove) q.posted.erase(it);
      return true;
    }
    // WM_QUIT is held back while a message range is given; a window filter alone does not stop it.
    if (q.quit && (first == 0 && last == 0)) {
      *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, 0, {}};
      if (remove) q.quit = false;
      return true;
    }
  }
  if ((first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last)) {
    // Nothing is taken off a queue, even with `remove`: the same WM_PAINT comes back until the
    // window no longer needs painting.
    if (HWND p = FindPaint(filter)) {
      *out = MakeMsg(p, WM_PAINT, 0, 0);
      return true;
    }
  }
  if ((first == 0 && last == 0) || (WM_TIMER >= first && WM_TIMER <= last)) {
    // Read before q.mu is taken, as the clock lookup needs S().mu.
    ULONGLONG now = window::NowMs();
    std::lock_guard lock(q.mu);
    for (auto& t : q.timers) {
      if (filter && t.hwnd != filter) continue;
      if (t.due <= now) {
        *out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now), {}};
        // Counts from now rather than from the missed due time, so late periods merge into one
        // message. With period 100 and due 1000, retrieval at 1350 gives one WM_TIMER and the next
        // due at 1450.
        if (remove) t.due = now + t.period;
        return true;
      }
      if (nextDue == 0 || t.due < nextDue) nextDue = t.due;
    }
  }
  return false;
}

}  // namespace

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT flags) {
  if (!msg) return FALSE;
  auto q = MyQueue();
  ULONGLONG due;
  if (!Retrieve(*q, msg, hwnd, first, last, (flags & PM_REMOVE) != 0, due)) return FALSE;
  if (flags & PM_REMOVE) tLastMsg = *msg;
  return TRUE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last) {
  if (!msg) return -1;
  auto q = MyQueue();
  for (;;) {
    ULONGLONG due;
    if (Retrieve(*q, msg, hwnd, first, last, true, due)) {
      tLastMsg = *msg;
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    std::unique_lock lock(q->mu);
    // Posted messages the filter passes over stay queued: waiting on them
    // must not spin. New posts and sends wake the wait.
    if (!q->sent.empty() || (q->quit && first == 0 && last == 0)) continue;
    // Bounded wait: a timer may fall due on the clock, or a paint request
    // may have been made under the table lock without a wake-up.
    ULONGLONG now = window::NowMs();
    auto wait = std::chrono::milliseconds(20);
    // With no timer pending `due` is 0 and the wait stays at 20 ms; with `due` 1005 at time 1000
    // it shrinks to 5 ms.
    if (due > now) wait = std::min(wait, std::chrono::milliseconds(due - now));
    q->cv.wait_for(lock, wait);
  }
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) {
    if (msg && msg->message == WM_TIMER && msg->lParam)
      reinterpret_cast<TIMERPROC>(msg->lParam)(nullptr, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  // The window may have been destroyed between retrieval and dispatch.
  if (!IsWindow(msg->hwnd)) return 0;
  // A timer with a callback bypasses the window procedure. The callback's last argument is the
  // message time, not lParam.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  LRESULT r = CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT) {
    // A procedure that did not paint must not be asked forever.
    ValidateRect(msg->hwnd, nullptr);
  }
  return r;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }
DWORD GetMessageTime() { return tLastMsg.time; }
DWORD GetMessagePos() { return MAKELONG(static_cast<WORD>(tLastMsg.pt.x), static_cast<WORD>(tLastMsg.pt.y)); }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    auto w = Find(hwnd);
    if (!w) return 0;
    // Timers live in the calling thread's queue, so a window's timer can be set just by the thread
    // that owns the window.
    if (w->thread != window::ThreadId()) {
      window::SetLastError(window::kErrorAccessDenied);
      return 0;
    }
  }
  q = MyQueue();
  // An interval of 0 becomes 1 ms, so a timer does not fall due again at the same instant it was
  // delivered.
  ULONGLONG due = window::NowMs() + std::max<UINT>(elapseMs, 1);
  std::lock_guard lock(q->mu);
  if (!hwnd) {
    // A thread timer gets an id of its own unless it re-arms one it owns.
    bool known = std::any_of(q->timers.begin(), q->timers.end(),
                             [&](const Timer& t) { return !t.hwnd && t.id == id && id != 0; });
    if (!known) {
      static std::atomic<UINT_PTR> next{0x7F00};
      id = ++next;
    }
  }
  // The same window and id re-arm the existing timer: period, callback and countdown are replaced
  // and no second entry is made.
  for (auto& t : q->timers)
    if (t.hwnd == hwnd && t.id == id) {
      t.period = std::max<UINT>(elapseMs, 1);
      t.proc = proc;
      t.due = due;
      return hwnd ? (id ? id : 1) : id;
    }
  q->timers.push_back(Timer{hwnd, id, std::max<UINT>(elapseMs, 1), proc, due});
  q->cv.notify_all();
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto q = MyQueue();
  bool found = false;
  {
    std::lock_guard lock(q->mu);
    auto n = std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    found = n > 0;
    // A WM_TIMER already queued for it must not arrive after the kill.
    std::erase_if(q->posted, [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id; });
  }
  if (!found) window::SetLastError(window::kErrorInvalidParameter);
  return found ? TRUE : FALSE;
}

BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR refData) {
  if (!proc) return FALSE;
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w || w->thread != window::ThreadId()) return FALSE;
  // Setting the same procedure and id again updates the data and keeps its place in the chain.
  for (auto& sc : w->subclasses)
    if (sc.proc == proc && sc.id == id) {
      sc.ref = refData;
      return TRUE;
    }
  w->subclasses.push_back(Subclass{proc, id, refData});
  return TRUE;
}

BOOL GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* refData) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return FALSE;
  for (auto& sc : w->subclasses)
    if (sc.proc == proc && sc.id == id) {
      if (refData) *refData = sc.ref;
      return TRUE;
    }
  return FALSE;
}

// Frames are corrected from `next` onwards; earlier entries have already been entered, so dropping
// them would shift the index for nothing.
BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return FALSE;
  auto n = std::erase_if(w->subclasses, [&](const Subclass& sc) { return sc.proc == proc && sc.id == id; });
  // A chain being walked right now skips the removed entry too.
  for (auto* f : tFrames)
    if (f->hwnd == hwnd)
      for (std::size_t i = f->next; i < f->chain.size(); ++i)
        if (f->chain[i].proc == proc && f->chain[i].id == id) f->chain.erase(f->chain.begin() + i--);
  return n ? TRUE : FALSE;
}

// Searches from the innermost frame, because sends can nest and the same window may have several
// walks open. Outside a walk it goes straight to the window's own procedure.
LRESULT DefSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  for (auto it = tFrames.rbegin(); it != tFrames.rend(); ++it)
    if ((*it)->hwnd == hwnd) return RunChain(**it, message, wParam, lParam);
  auto w = Find(hwnd);
  return (w && w->proc) ? w->proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return DefaultText(hwnd, message, wParam, lParam);
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        HWND f = GetFocus();
        // Focus already on the window or inside it is kept, so activation does not pull it away
        // from a child control.
        if (f != hwnd && !IsChild(hwnd, f)) SetFocus(hwnd);
      }
      return 0;
    // WM_MOVE and WM_SIZE come from here, so a procedure that handles this message without passing
    // it on gets neither from this path.
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!pos) return 0;
      if (!(pos->flags & SWP_NOMOVE))
        SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(pos->x), static_cast<WORD>(pos->y)));
      if (!(pos->flags & SWP_NOSIZE))
        SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(pos->cx), static_cast<WORD>(pos->cy)));
      return 0;
    }
    case WM_RBUTTONUP: {
      // WM_RBUTTONUP carries client coordinates and WM_CONTEXTMENU screen ones. The cast to WORD
      // keeps negatives in 16 bits: -5 becomes 0xFFFB, which GET_X_LPARAM reads back as -5.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &p);
      SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                   MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      return 0;
    }
    case WM_CONTEXTMENU:
    case WM_HELP:
    case WM_MOUSEWHEEL: {
      // Passed up to the parent of a child window.
      auto w = Find(hwnd);
      // Climbs one level per call; the parent's procedure may handle the message or let its own
      // default pass it further up.
      if (w && (w->style & (WS_CHILD | WS_POPUP)) == WS_CHILD && w->parent)
        return SendMessageA(ToHwnd(w->parent), message, wParam, lParam);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_F1) {
        HELPINFO hi{sizeof(HELPINFO), HELPINFO_WINDOW, GetDlgCtrlID(hwnd), hwnd, 0, {}};
        GetCursorPos(&hi.MousePos);
        // `hi` is on this stack, which works because SendMessageA returns after the handler is
        // done; a post would leave a dangling pointer.
        SendMessageA(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
      }
      return 0;
    case WM_SETCURSOR: return FALSE;
    case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
    case WM_QUERYNEWPALETTE: return FALSE;
  }
  return 0;
}

namespace {
std::atomic<window::MessageFilter> gFilter{nullptr};
}

void window::SetMessageFilter(MessageFilter filter) { gFilter = filter; }

bool window::FilterMessage(MSG* msg) {
  MessageFilter f = gFilter.load();
  return f && msg && f(msg);
}

// Returns the number of messages taken, including those the filter consumed. With two messages
// queued and idle work that posts none, round 0 handles both and runs the idle step, and round 1
// finds nothing and returns 2.
int window::PumpUntilIdle(bool idleUpdate) {
  int dispatched = 0;
  // Bounded: an idle handler that always posts more work cannot hold the
  // test forever.
  for (int round = 0; round < 64; ++round) {
    MSG msg;
    bool any = false;
    // Looks before removing, so a WM_QUIT stays pending for the caller's own loop.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (msg.message == WM_QUIT) return dispatched;
      PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
      ++dispatched;
      any = true;
      if (FilterMessage(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (!idleUpdate) return dispatched;
    // Round 0 goes on to the idle step even when no message was waiting.
    if (!any && round > 0) return dispatched;
    for (HWND h : ThreadWindows())
      if (IsWindow(h)) SendMessageA(h, WM_IDLEUPDATECMDUI, TRUE, 0);
    std::vector<std::function<void()>> handlers;
    {
      std::lock_guard lock(S().mu);
      // Copied so that a handler may call AddIdleHandler, which takes the same lock; handlers
      // added that way run from the next round.
      handlers = S().idleHandlers;
    }
    for (auto& h : handlers) h();
  }
  return dispatched;
}

int window::RunMessageLoop() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (FilterMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // The loop ends on WM_QUIT, whose wParam carries the code given to PostQuitMessage.
  return static_cast<int>(msg.wParam);
}

void window::AddIdleHandler(std::function<void()> handler) {
  std::lock_guard lock(S().mu);
  S().idleHandlers.push_back(std::move(handler));
}
