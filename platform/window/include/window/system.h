// The window system's own controls, beyond the platform functions of
// winuser.h: the injectable clock, the test pump, input simulation, and the
// services a test or the command line answers (message boxes, popup-menu
// choices, modal-dialog scripts), plus the hook points the class library and
// the drawing layer plug into.
//
// Clock: timers, window::SleepFor and the platform Sleep (while a clock is
// set) run on one process-wide clock. The real
// clock is the default; a ManualClock advances only when told to, so a test
// fires a 300 ms timer with Advance(300) and never sleeps. A timer that is due
// yields one WM_TIMER and is re-armed one period after the moment it was
// handed out (several missed periods coalesce into one message).
//
// Pump: PumpUntilIdle serves sent messages, posted messages, paint and timers
// of the calling thread until none is left, then sends WM_IDLEUPDATECMDUI to
// every window of the thread and runs the idle handlers.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "window/winuser.h"

namespace window {

// Error codes this layer reports through LastError().
inline constexpr DWORD kErrorAccessDenied = 5;
inline constexpr DWORD kErrorInvalidParameter = 87;
inline constexpr DWORD kErrorInvalidWindowHandle = 1400;
inline constexpr DWORD kErrorInvalidMenuHandle = 1401;
inline constexpr DWORD kErrorCannotFindWndClass = 1407;
inline constexpr DWORD kErrorClassAlreadyExists = 1410;
inline constexpr DWORD kErrorResourceNameNotFound = 1814;
// The last failure of a window-system call on this thread (0 after none).
DWORD LastError();
void SetLastError(DWORD code);

// "WM_NOTIFY" for 0x004E; empty for a number the message list does not hold.
std::string_view MessageName(UINT message);

// The identifier of the calling thread, as window ownership records it.
DWORD ThreadId();

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ULONGLONG NowMs() = 0;
  virtual void SleepMs(DWORD ms) = 0;
};
// A clock that moves only through Advance (and SleepMs, which advances it
// instead of blocking). Safe to use from several threads.
class ManualClock : public Clock {
 public:
  explicit ManualClock(ULONGLONG startMs = 0);
  ULONGLONG NowMs() override;
  void SleepMs(DWORD ms) override;
  void Advance(ULONGLONG ms);

 private:
  std::atomic<ULONGLONG> now_;
};
// Replaces the process clock (null restores the real one).
void SetClock(std::shared_ptr<Clock> clock);
ULONGLONG NowMs();
void SleepFor(DWORD ms);

// Serves the calling thread's queue until it is empty; answers the number of
// messages dispatched. A WM_QUIT found on the way is left in the queue.
int PumpUntilIdle(bool idleUpdate = true);
// GetMessage/Dispatch until WM_QUIT; answers its exit code.
int RunMessageLoop();
// Called on the pumping thread after the idle update (the class library
// frees its temporary window objects here).
void AddIdleHandler(std::function<void()> handler);

// Runs before each message the pumps (PumpUntilIdle, RunMessageLoop and the
// modal loops) dispatch; answering true means the message was handled there
// and is not dispatched. The class library installs its pre-translation here.
using MessageFilter = bool (*)(MSG* msg);
void SetMessageFilter(MessageFilter filter);
// Runs the filter on a retrieved message; true when it took the message.
bool FilterMessage(MSG* msg);

// Every live window handle owned by the calling thread, in creation order.
std::vector<HWND> ThreadWindows();
// Number of live windows in the process.
std::size_t LiveWindowCount();

// Called once on the creating thread after the handle is issued and before
// WM_NCCREATE, for the next CreateWindowEx of this thread only; the class
// library attaches its window object here.
void SetNextCreateHook(std::function<void(HWND, CREATESTRUCTA*)> hook);
// Takes the pending hook away (null when none), so a caller can run it
// together with its own.
std::function<void(HWND, CREATESTRUCTA*)> TakeNextCreateHook();

// The drawing layer supplies device contexts for BeginPaint/EndPaint; without
// one BeginPaint answers a null context and painting only validates.
class PaintDeviceProvider {
 public:
  virtual ~PaintDeviceProvider() = default;
  virtual HDC Acquire(HWND hwnd, const RECT& paintRect) = 0;
  virtual void Release(HWND hwnd, HDC dc) = 0;
};
void SetPaintDeviceProvider(std::shared_ptr<PaintDeviceProvider> provider);

// The drawing layer measures the font a dialog template names, as the
// platform derives a dialog's base units from it: the average width of the
// letters A to Z and a to z, rounded to whole pixels, and the font's height.
// A point size of 0 asks for the default font (the one controls draw with
// when no font was given them), which is also what GetDialogBaseUnits
// answers. Without a drawing layer dialogs use 6 x 13, the units of the
// 8-point face the templates were laid out for.
class DialogFontMeasurer {
 public:
  virtual ~DialogFontMeasurer() = default;
  virtual SIZE BaseUnits(WORD pointSize, const std::string& face) = 0;
};
void SetDialogFontMeasurer(std::shared_ptr<DialogFontMeasurer> measurer);

// A controls layer gives a built-in control class (Button, Edit, Static,
// ListBox, ComboBox) its painting: windows of the class created afterwards
// run `proc`, which passes what it does not handle to the answered procedure.
// Null for a class that is not built in.
WNDPROC WrapSystemClass(const char* name, WNDPROC proc);

// Input simulation: messages are posted to the queue of the window under the
// point (or the capture window), the keyboard ones to the focus window, as
// the platform's input thread would; pump to deliver them.
namespace input {
void SetKeyDown(int virtualKey, bool down);
void KeyDown(int virtualKey);
void KeyUp(int virtualKey);
void Char(char c);
void MouseMove(POINT screen);
// WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
// WM_RBUTTONUP, WM_MBUTTONDOWN or WM_MBUTTONUP at a screen point.
void MouseButton(UINT message, POINT screen);
void MouseWheel(int delta, POINT screen);
// Clicks a push button, check box or radio button as the user would.
void ClickButton(HWND button);
// Picks an item of a list or combo box as the user would (with the
// selection-change notification).
void ChooseListItem(HWND listOrCombo, int index);
}  // namespace input

// Message boxes: every box is recorded; scripted answers are used in order;
// without a script the box is printed to standard error and answers its
// default button.
struct MessageBoxRecord {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
  int answer;
};
void ScriptMessageBoxAnswers(std::vector<int> answers);
std::vector<MessageBoxRecord> TakeMessageBoxRecords();

// Popup menus: the chooser answers the command the "user" picks (0 cancels).
// Without a chooser every popup is cancelled.
using PopupChooser = std::function<UINT(HMENU menu, POINT screen, HWND owner)>;
void SetPopupChooser(PopupChooser chooser);

// Modal dialogs: the script runs each time a modal loop has nothing left to
// do, with the dialog's handle; it drives the dialog (set texts, click
// buttons) and ends it. The owner also gets WM_ENTERIDLE as the platform
// sends it.
using ModalScript = std::function<void(HWND dialog)>;
void SetModalScript(ModalScript script);

}  // namespace window
