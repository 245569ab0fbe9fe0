// Focus, activation, capture, keyboard state, the cursor, mouse tracking and
// the input simulation that tests and the command line drive.
//
// Invariants: a focus message is never sent to a window that already has the
// focus; WM_KILLFOCUS reaches the old window before WM_SETFOCUS reaches the
// new one; activating a top-level window moves the focus into it (through
// the default handling of WM_ACTIVATE). Input messages are posted, as the
// platform's input thread posts them, and arrive when the owner pumps.
#include <algorithm>

#include "internal.h"

using namespace window::detail;

namespace window::detail {

// Works in two steps: the lookups run under the lock and only record what has to change, then
// capture and focus are given up after it is released, because ReleaseCapture and SetFocus take
// the same non-recursive mutex and send messages.
void ForgetInput(HWND h) {
  HWND parentForFocus = nullptr;
  bool hadFocus = false;
  bool hadCapture = false;
  {
    std::lock_guard lock(S().mu);
    auto& s = S();
    // True for h itself and for anything below it, found by climbing the parent chain, so focus in
    // a grandchild of h counts as well. The climb stops at a top-level window or at a parent whose
    // record is gone.
    auto inside = [&](HWND x) {
      if (!x) return false;
      if (x == h) return true;
      auto it = s.wnds.find(ToId(x));
      for (auto c = it == s.wnds.end() ? nullptr : it->second; c && c->parent;
           c = s.wnds.count(c->parent) ? s.wnds.at(c->parent) : nullptr)
        if (c->parent == ToId(h)) return true;
      return false;
    };
    if (inside(s.focus)) {
      hadFocus = true;
      auto w = FindLocked(h);
      // The parent inherits the focus unless it is being destroyed too. In that case, and for a
      // top-level window, the focus becomes null.
      if (w && w->parent && !s.wnds.at(w->parent)->destroying) parentForFocus = ToHwnd(w->parent);
    }
    if (inside(s.capture)) hadCapture = true;
    // Activation and tracking are dropped silently, while capture and focus go through the calls
    // below that notify the window.
    if (inside(s.active)) s.active = nullptr;
    if (inside(s.tracking)) s.tracking = nullptr;
  }
  if (hadCapture) ReleaseCapture();
  if (hadFocus) SetFocus(parentForFocus);
}

}  // namespace window::detail

// Returns the previous focus holder, or null when hwnd is unknown or already being destroyed.
// Passing null takes the focus away from everyone.
HWND SetFocus(HWND hwnd) {
  HWND old;
  {
    std::lock_guard lock(S().mu);
    old = S().focus;
    if (hwnd) {
      auto w = FindLocked(hwnd);
      if (!w || w->destroying) return nullptr;
    }
    if (hwnd == old) return old;
  }
  if (hwnd) {
    HWND top = GetAncestor(hwnd, GA_ROOT);
    // Activation comes first because handling WM_ACTIVATE can itself move the focus, which has to
    // settle before the focus is assigned here.
    if (top && GetActiveWindow() != top) {
      SetActiveWindow(top);
      // Activation already put the focus on hwnd, messages included, so the holder from before
      // activation is reported.
      if (GetFocus() == hwnd) return old;
    }
  }
  {
    std::lock_guard lock(S().mu);
    // Read again because activation may have moved the focus. If it went from A to top-level B and
    // the request is for B's child C, it is B, not A, that must now get WM_KILLFOCUS.
    old = S().focus;
    if (hwnd == old) return old;
    // Stored before any message goes out, so a WM_KILLFOCUS handler that calls GetFocus sees the
    // new window.
    S().focus = hwnd;
  }
  if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The window may have been destroyed or moved the focus on in the meantime.
  if (hwnd && GetFocus() == hwnd && IsWindow(hwnd)) SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  std::lock_guard lock(S().mu);
  return S().focus;
}

// A child handle is replaced by its top-level ancestor, so only top-level windows become active.
// Null deactivates without a successor, and an unknown handle changes nothing.
HWND SetActiveWindow(HWND hwnd) {
  HWND old;
  {
    std::lock_guard lock(S().mu);
    if (hwnd) {
      auto w = FindLocked(hwnd);
      if (!w) return nullptr;
      while (w->parent) w = S().wnds.at(w->parent);
      hwnd = ToHwnd(w->handle);
    }
    old = S().active;
    if (old == hwnd) return old;
    // Set before the messages, so a SetFocus made while WM_ACTIVATE is handled finds its top level
    // already active and doesn't activate it again.
    S().active = hwnd;
  }
  // The old window hears first, and each message names the other window in lParam. Liveness is
  // tested before each send because the first handler may destroy the second window.
  if (old && IsWindow(old)) SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
  if (hwnd && IsWindow(hwnd)) SendMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
  return old;
}

HWND GetActiveWindow() {
  std::lock_guard lock(S().mu);
  return S().active;
}

BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) != hwnd || GetActiveWindow() == hwnd; }
HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND hwnd) {
  HWND old;
  {
    std::lock_guard lock(S().mu);
    if (hwnd && !FindLocked(hwnd)) return nullptr;
    old = S().capture;
    S().capture = hwnd;
  }
  // Only a real change of owner is announced; capturing again with the same window sends nothing.
  if (old && old != hwnd && IsWindow(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

// Succeeds even when nothing is captured. The field is cleared before the message, so the handler
// already sees no capture.
BOOL ReleaseCapture() {
  HWND old;
  {
    std::lock_guard lock(S().mu);
    old = S().capture;
    S().capture = nullptr;
  }
  if (old && IsWindow(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard lock(S().mu);
  return S().capture;
}

SHORT GetKeyState(int vk) {
  std::lock_guard lock(S().mu);
  // Reports only whether the key is down, not a toggle state. The cast makes the result negative
  // for a held key, so tests for less than zero work.
  return (S().keys[vk & 0xFF] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}
SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard lock(S().mu);
  *point = S().cursor;
  return TRUE;
}

// Moves the stored position without posting anything; input::MouseMove is what produces messages.
BOOL SetCursorPos(int x, int y) {
  std::lock_guard lock(S().mu);
  S().cursor = POINT{x, y};
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard lock(S().mu);
  HCURSOR old = S().cursorShape;
  S().cursorShape = cursor;
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard lock(S().mu);
  return S().cursorShape;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
  // Cursors are their resource ids; nothing is drawn.
  return IS_INTRESOURCE(name) ? reinterpret_cast<HCURSOR>(const_cast<char*>(name)) : nullptr;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    window::SetLastError(window::kErrorInvalidParameter);
    return FALSE;
  }
  std::lock_guard lock(S().mu);
  // Handled before the window check, so a query needs no valid hwndTrack. The answer is written
  // back into the caller's structure.
  if (track->dwFlags & TME_QUERY) {
    track->dwFlags = S().tracking ? TME_LEAVE : 0;
    track->hwndTrack = S().tracking;
    return TRUE;
  }
  if (!FindLocked(track->hwndTrack)) return FALSE;
  if (track->dwFlags & TME_CANCEL) {
    if (S().tracking == track->hwndTrack) S().tracking = nullptr;
  } else if (track->dwFlags & TME_LEAVE) {
    // One window is tracked at a time, so a new request replaces the earlier one.
    S().tracking = track->hwndTrack;
  }
  return TRUE;
}

namespace {

// The caller must hold S().mu, since the key table is read here without locking.
WPARAM MouseKeys() {
  auto& k = S().keys;
  WPARAM w = 0;
  if (k[VK_LBUTTON] & 0x80) w |= MK_LBUTTON;
  if (k[VK_RBUTTON] & 0x80) w |= MK_RBUTTON;
  if (k[VK_MBUTTON] & 0x80) w |= MK_MBUTTON;
  if (k[VK_SHIFT] & 0x80) w |= MK_SHIFT;
  if (k[VK_CONTROL] & 0x80) w |= MK_CONTROL;
  return w;
}

// Where mouse input at a screen point goes: the capture window, else the
// window under the point.
HWND MouseTarget(POINT screen) {
  HWND cap = GetCapture();
  return cap ? cap : WindowFromPoint(screen);
}

void PostMouse(HWND target, UINT message, POINT screen) {
  POINT p = screen;
  ScreenToClient(target, &p);
  WPARAM keys;
  {
    std::lock_guard lock(S().mu);
    keys = MouseKeys();
  }
  // Coordinates are client-relative and can be negative when a capture window gets a point outside
  // itself: x = -5 is packed as 0xFFFB, which reads back as -5 through a signed 16-bit cast.
  PostMessageA(target, message, keys, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

}  // namespace

void window::input::SetKeyDown(int vk, bool down) {
  std::lock_guard lock(S().mu);
  if (down)
    S().keys[vk & 0xFF] |= 0x80;
  else
    S().keys[vk & 0xFF] &= static_cast<BYTE>(~0x80);
}

// The key table changes even when no window has the focus; only the message is skipped.
void window::input::KeyDown(int vk) {
  SetKeyDown(vk, true);
  if (HWND f = GetFocus()) PostMessageA(f, WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
}

void window::input::KeyUp(int vk) {
  SetKeyDown(vk, false);
  if (HWND f = GetFocus()) PostMessageA(f, WM_KEYUP, static_cast<WPARAM>(vk), static_cast<LPARAM>(0xC0000001u));
}

void window::input::Char(char c) {
  // Going through BYTE prevents sign extension, so character 0xE9 arrives as 0xE9 rather than with
  // its upper bits set.
  if (HWND f = GetFocus()) PostMessageA(f, WM_CHAR, static_cast<BYTE>(c), 1);
}

void window::input::MouseMove(POINT screen) {
  SetCursorPos(screen.x, screen.y);
  HWND target = MouseTarget(screen);
  HWND left = nullptr;
  {
    std::lock_guard lock(S().mu);
    // While a window holds the capture it is the target, so a different tracked window is told the
    // mouse left even if the pointer is over it.
    if (S().tracking && S().tracking != target) {
      left = S().tracking;
      // Tracking is one-shot: the window must call TrackMouseEvent again to hear of the next
      // leave.
      S().tracking = nullptr;
    }
  }
  if (left) PostMessageA(left, WM_MOUSELEAVE, 0, 0);
  if (target) PostMouse(target, WM_MOUSEMOVE, screen);
}

void window::input::MouseButton(UINT message, POINT screen) {
  SetCursorPos(screen.x, screen.y);
  int vk = 0;
  bool down = false;
  switch (message) {
    case WM_LBUTTONDOWN:
      vk = VK_LBUTTON;
      down = true;
      break;
    // The second press of a double click arrives as this message instead of WM_LBUTTONDOWN, so it
    // counts as a press.
    case WM_LBUTTONDBLCLK:
      vk = VK_LBUTTON;
      down = true;
      break;
    case WM_LBUTTONUP: vk = VK_LBUTTON; break;
    case WM_RBUTTONDOWN:
      vk = VK_RBUTTON;
      down = true;
      break;
    case WM_RBUTTONDBLCLK:
      vk = VK_RBUTTON;
      down = true;
      break;
    case WM_RBUTTONUP: vk = VK_RBUTTON; break;
    case WM_MBUTTONDOWN:
      vk = VK_MBUTTON;
      down = true;
      break;
    case WM_MBUTTONUP: vk = VK_MBUTTON; break;
    default: window::SetLastError(window::kErrorInvalidParameter); return;
  }
  HWND target = MouseTarget(screen);
  if (!target) return;
  if (down) {
    // A click activates the window's top level, as the platform does.
    HWND top = GetAncestor(target, GA_ROOT);
    // WM_ACTIVATE is sent, not posted, so its handlers have run before the press enters the queue.
    if (top && GetActiveWindow() != top) SetActiveWindow(top);
  }
  if (!down) SetKeyDown(vk, false);
  PostMouse(target, message, screen);
  if (down) SetKeyDown(vk, true);
}

void window::input::MouseWheel(int delta, POINT screen) {
  SetCursorPos(screen.x, screen.y);
  // The wheel follows the focus, not the pointer or the capture; the window under the point is
  // only a fallback.
  HWND target = GetFocus();
  if (!target) target = WindowFromPoint(screen);
  if (!target) return;
  WPARAM keys;
  {
    std::lock_guard lock(S().mu);
    keys = MouseKeys();
  }
  // Unlike the other mouse messages, the position stays in screen coordinates. The delta fills the
  // high word as a signed 16-bit value, so -120 becomes 0xFF88 there.
  PostMessageA(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(static_cast<SHORT>(delta))),
               MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
}
