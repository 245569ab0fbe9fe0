// Private state of the window system: window records, the handle table, the
// per-thread queues and the input state. One mutex guards the table and the
// input state; no window procedure is ever called while it is held.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "window/system.h"
#include "window/winuser.h"

namespace window::detail {

struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return CompareNoCase(a, b) < 0; }
};

struct WndClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool system = false;  // built-in control classes
};

struct Subclass {
  SUBCLASSPROC proc;
  UINT_PTR id;
  DWORD_PTR ref;
};

// State of a built-in control, freed with its window.
struct ControlState {
  virtual ~ControlState() = default;
};

struct ScrollState {
  int min = 0, max = 0, pos = 0, track = 0;
  UINT page = 0;
  bool shown = false;
};

struct Wnd {
  DWORD handle = 0;
  std::shared_ptr<WndClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  UINT_PTR id = 0;
  HINSTANCE instance = nullptr;
  DWORD parent = 0;  // 0: top level
  DWORD owner = 0;
  std::vector<DWORD> children;  // z-order, topmost first
  RECT rect{};                  // in the parent's client coordinates (screen for top level)
  std::string text;
  std::map<std::string, void*, NoCaseLess> props;
  LONG_PTR userData = 0;
  std::map<int, LONG_PTR> extra;  // window-extra slots by byte offset
  DWORD thread = 0;
  bool destroying = false;  // WM_DESTROY sent
  HMENU menu = nullptr;
  std::vector<Subclass> subclasses;  // oldest first
  bool needsPaint = false;
  bool erase = false;
  RECT update{};
  std::unique_ptr<ControlState> control;
  ScrollState scroll[2];  // horizontal (also a scroll-bar control's own), vertical
};

struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  DWORD sender;
  // SendNotifyMessage: nobody waits; the serving thread deletes it.
  bool notify = false;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period;
  TIMERPROC proc;
  ULONGLONG due;
};

struct ThreadQueue {
  DWORD thread = 0;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<SentMessage*> sent;  // waiting to be served here
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  bool alive = true;
};

struct State {
  std::mutex mu;
  std::unordered_map<DWORD, std::shared_ptr<Wnd>> wnds;
  DWORD nextHandle = 0x20;
  std::map<std::string, std::shared_ptr<WndClass>, NoCaseLess> classes;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND tracking = nullptr;  // TrackMouseEvent(TME_LEAVE)
  POINT cursor{};
  HCURSOR cursorShape = nullptr;
  BYTE keys[256] = {};
  std::shared_ptr<Clock> clock;
  std::shared_ptr<PaintDeviceProvider> painter;
  std::vector<std::function<void()>> idleHandlers;
};

State& S();

inline DWORD ToId(HWND h) { return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(h)); }
inline HWND ToHwnd(DWORD id) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(id)); }

// The record of a live window, or null (LastError set). Takes the lock.
std::shared_ptr<Wnd> Find(HWND h);
// Same, with the lock already held.
std::shared_ptr<Wnd> FindLocked(HWND h);

std::shared_ptr<ThreadQueue> QueueOf(DWORD thread);
std::shared_ptr<ThreadQueue> MyQueue();
void WakeAll();

// Calls the window's procedure (through its subclass chain) on this thread.
LRESULT CallProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam);
// Serves every message sent to this thread from elsewhere; answers whether any.
bool ServeSent(ThreadQueue& q);
void KillWindowTimers(HWND h);
// Drops focus, capture, activation and tracking that point into a dying window.
void ForgetInput(HWND h);

void RegisterSystemClasses();
// Screen origin of a window's client area.
POINT ClientOrigin(const std::shared_ptr<Wnd>& w);

}  // namespace window::detail
