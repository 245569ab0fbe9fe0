// Window records: classes, creation and destruction, relations, window longs,
// text and properties, geometry on the virtual screen, and invalidation.
//
// Destruction follows the platform's order: owned windows go first, then
// WM_DESTROY reaches the window and its descendants parent first, then
// WM_NCDESTROY reaches them children first; the handle dies after its
// WM_NCDESTROY. Costs: lookups are hash-table finds; relation walks are linear
// in the number of siblings.
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <cstring>
#include <type_traits>

#include "internal.h"
#include "window/resources.h"

namespace window::detail {

// The function-local static makes the first call build the state exactly once, even when several
// threads arrive together.
State& S() {
  static State* state = [] {
    auto* s = new State;  // lives to process exit; windows may outlive static destructors
    return s;
  }();
  return *state;
}

// The caller must hold the state mutex. A miss sets the last error, so callers can just return
// their failure value. The shared pointer keeps the record allocated even if the window is
// destroyed after the mutex is released.
std::shared_ptr<Wnd> FindLocked(HWND h) {
  auto& s = S();
  auto it = s.wnds.find(ToId(h));
  if (h == nullptr || it == s.wnds.end()) {
    window::SetLastError(kErrorInvalidWindowHandle);
    return nullptr;
  }
  return it->second;
}

std::shared_ptr<Wnd> Find(HWND h) {
  std::lock_guard lock(S().mu);
  return FindLocked(h);
}

// Adds up the rectangle corners from the window to its top level, because each rectangle is
// relative to the parent. A child at (10, 20) in a top-level window at (100, 50) has its origin at
// (110, 70). No frame is taken into account: window and client area share one corner. The caller
// must hold the mutex.
POINT ClientOrigin(const std::shared_ptr<Wnd>& w) {
  POINT p{0, 0};
  auto cur = w;
  while (cur) {
    p.x += cur->rect.left;
    p.y += cur->rect.top;
    if (cur->parent == 0) break;
    auto it = S().wnds.find(cur->parent);
    cur = it == S().wnds.end() ? nullptr : it->second;
  }
  return p;
}

namespace {

// Kept per thread, so a hook set on one thread cannot catch a window that another thread creates.
thread_local std::function<void(HWND, CREATESTRUCTA*)> tNextCreateHook;

// Removes the window from its parent's child list but leaves w.parent as it was; the caller must
// then overwrite that field or erase the record. A parent that is already gone is accepted.
void Unlink(Wnd& w) {
  auto& s = S();
  if (w.parent) {
    auto it = s.wnds.find(w.parent);
    if (it != s.wnds.end()) std::erase(it->second->children, w.handle);
  }
}

// A style with both WS_CHILD and WS_POPUP counts as a popup, not as a child.
bool IsChildStyle(DWORD style) { return (style & (WS_CHILD | WS_POPUP)) == WS_CHILD; }

// The flag is set under the lock before anything is called, so a second pass over the same window
// stops here and WM_DESTROY is not sent twice. The child list is copied and the lock dropped
// because the window procedure may call back into these functions and change the list.
void SendDestroy(HWND h) {
  std::vector<DWORD> children;
  {
    std::lock_guard lock(S().mu);
    auto w = FindLocked(h);
    if (!w || w->destroying) return;
    w->destroying = true;
    children = w->children;
  }
  ForgetInput(h);
  KillWindowTimers(h);
  CallProc(h, WM_DESTROY, 0, 0);
  for (DWORD c : children) SendDestroy(ToHwnd(c));
}

// Recurses before sending, so that the children hear WM_NCDESTROY first. The handle is still valid
// while its own message is handled and leaves the table only afterwards. A child from the copied
// list that has gone in the meantime ends its call at the lookup.
void SendNcDestroy(HWND h) {
  std::vector<DWORD> children;
  {
    std::lock_guard lock(S().mu);
    auto w = FindLocked(h);
    if (!w) return;
    children = w->children;
  }
  for (DWORD c : children) SendNcDestroy(ToHwnd(c));
  CallProc(h, WM_NCDESTROY, 0, 0);
  std::shared_ptr<Wnd> dead;
  {
    std::lock_guard lock(S().mu);
    // Looked up again because the handler ran without the lock and the record may already be gone.
    // The pointer in dead keeps the record readable after the erase, for the menu check made
    // outside the lock.
    auto it = S().wnds.find(ToId(h));
    if (it == S().wnds.end()) return;
    dead = it->second;
    Unlink(*dead);
    S().wnds.erase(it);
  }
  // Menus attached to a window die with it.
  if (dead->menu && !IsChildStyle(dead->style)) DestroyMenu(dead->menu);
}

}  // namespace

}  // namespace window::detail

using namespace window::detail;

void window::SetNextCreateHook(std::function<void(HWND, CREATESTRUCTA*)> hook) { tNextCreateHook = std::move(hook); }

std::function<void(HWND, CREATESTRUCTA*)> window::TakeNextCreateHook() {
  auto h = std::move(tNextCreateHook);
  // A moved-from std::function has an unspecified value, so the slot is cleared explicitly; the
  // hook must not be taken twice.
  tNextCreateHook = nullptr;
  return h;
}

std::vector<HWND> window::ThreadWindows() {
  std::lock_guard lock(S().mu);
  std::vector<DWORD> ids;
  DWORD me = ThreadId();
  for (auto& [id, w] : S().wnds)
    if (w->thread == me) ids.push_back(id);
  // The table has no useful order. Handles are given out counting upwards, so sorting them lists
  // the thread's windows from oldest to newest.
  std::sort(ids.begin(), ids.end());
  std::vector<HWND> out;
  for (DWORD id : ids) out.push_back(ToHwnd(id));
  return out;
}

std::size_t window::LiveWindowCount() {
  std::lock_guard lock(S().mu);
  return S().wnds.size();
}

// Shared by application and system classes. Integer names are refused because classes are found by
// their text alone, and a name already in the table is an error, not a replacement.
static ATOM RegisterCommon(const WNDCLASSEXA& wc, bool system) {
  if (!wc.lpszClassName || !wc.lpfnWndProc || IS_INTRESOURCE(wc.lpszClassName)) {
    window::SetLastError(window::kErrorInvalidParameter);
    return 0;
  }
  std::lock_guard lock(S().mu);
  auto& classes = S().classes;
  std::string name = wc.lpszClassName;
  auto it = classes.find(name);
  if (it != classes.end()) {
    window::SetLastError(window::kErrorClassAlreadyExists);
    return 0;
  }
  auto c = std::make_shared<WndClass>();
  c->name = name;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  // A negative extra size counts as 0, which leaves the class no valid extra index in
  // GetWindowLongPtrA and SetWindowLongPtrA.
  c->wndExtra = std::max(0, wc.cbWndExtra);
  c->instance = wc.hInstance;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  c->system = system;
  classes[name] = c;
  // The first class gives 0xC001. The value tells success from 0 but cannot stand for the class
  // name later, since CreateWindowExA refuses integer names.
  return static_cast<ATOM>(0xC000 + classes.size());
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc) return 0;
  // Called before RegisterCommon, which takes the mutex and checks the new name against the
  // classes already in the table.
  RegisterSystemClasses();
  return RegisterCommon(*wc, false);
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) return 0;
  WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                 wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExA(&ex);
}

namespace window::detail {
ATOM RegisterSystemClass(const char* name, WNDPROC proc, int extra) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = extra;
  wc.lpszClassName = name;
  wc.style = CS_GLOBALCLASS;
  // Goes straight to RegisterCommon, not through RegisterClassExA, which would call
  // RegisterSystemClasses again. The system mark shields the class from UnregisterClassA and opens
  // it to WrapSystemClass.
  return RegisterCommon(wc, true);
}
}  // namespace window::detail

// Puts a new procedure on a system class and returns the previous one, so that the new one can
// pass messages on to it. Windows copy the procedure when they are created, so those that already
// exist keep the old one.
WNDPROC window::WrapSystemClass(const char* name, WNDPROC proc) {
  RegisterSystemClasses();
  if (!name || !proc) return nullptr;
  std::lock_guard lock(S().mu);
  auto it = S().classes.find(name);
  if (it == S().classes.end() || !it->second->system) return nullptr;
  return std::exchange(it->second->proc, proc);
}

BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
  if (!name || IS_INTRESOURCE(name)) return FALSE;
  std::lock_guard lock(S().mu);
  auto it = S().classes.find(name);
  // A system class is reported as not found, just like an unknown name.
  if (it == S().classes.end() || it->second->system) {
    window::SetLastError(window::kErrorCannotFindWndClass);
    return FALSE;
  }
  // Compares the class records themselves, not names. This refusal sets no last error, unlike the
  // one above.
  for (auto& [id, w] : S().wnds)
    if (w->cls == it->second) return FALSE;  // still in use
  S().classes.erase(it);
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR name, WNDCLASSA* out) {
  RegisterSystemClasses();
  if (!name || !out || IS_INTRESOURCE(name)) return FALSE;
  std::lock_guard lock(S().mu);
  auto it = S().classes.find(name);
  if (it == S().classes.end()) {
    window::SetLastError(window::kErrorCannotFindWndClass);
    return FALSE;
  }
  // The name handed out points at the table's own key, so it is valid only while the class stays
  // registered. The fields that are not kept in the record come back as 0 or null.
  auto& c = *it->second;
  *out = WNDCLASSA{c.style,  c.proc,       0,       c.wndExtra,       c.instance, nullptr,
                   c.cursor, c.background, nullptr, it->first.c_str()};
  return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
  auto w = Find(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  // One byte is reserved for the terminator: a class named "Button" read into 4 bytes gives "But"
  // and returns 3.
  int n = std::min<int>(size - 1, static_cast<int>(w->cls->name.size()));
  std::memcpy(buffer, w->cls->name.data(), n);
  buffer[n] = 0;
  return n;
}

// Builds and links the record under one lock, then releases it and sends the creation messages.
// Each handler may destroy the window, so IsWindow is asked again between the steps, and a window
// that is gone gives null. The local shared pointer keeps the record readable throughout.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
  RegisterSystemClasses();
  if (!className || IS_INTRESOURCE(className)) {
    window::SetLastError(window::kErrorCannotFindWndClass);
    return nullptr;
  }
  // The creating thread owns the window: its queue must exist before any
  // other thread can send to the window.
  MyQueue();
  bool child = IsChildStyle(style);
  auto w = std::make_shared<Wnd>();
  HWND h;
  {
    std::lock_guard lock(S().mu);
    auto& s = S();
    auto cit = s.classes.find(className);
    if (cit == s.classes.end()) {
      window::SetLastError(window::kErrorCannotFindWndClass);
      return nullptr;
    }
    std::shared_ptr<Wnd> p;
    // HWND_MESSAGE is treated like no parent at all: the window becomes top-level and has no
    // owner.
    if (parent && parent != HWND_MESSAGE) {
      p = FindLocked(parent);
      if (!p) return nullptr;
    }
    // A default x also discards the y that was passed, and a default width discards the height.
    // This must come before the rectangle is computed from these values.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
    w->cls = cit->second;
    w->proc = cit->second->proc;
    w->style = style;
    w->exStyle = exStyle;
    w->instance = instance;
    w->text = windowName ? windowName : "";
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    w->thread = window::ThreadId();
    // The same argument is a control id for a child with a parent and a menu in other cases. A
    // window gets either a parent or an owner here, not both.
    if (child && p) {
      w->parent = p->handle;
      w->id = reinterpret_cast<UINT_PTR>(menuOrId);
    } else {
      w->menu = menuOrId;
      if (p) {
        // The owner of a top-level window is the top level of the one named.
        auto top = p;
        while (top->parent) top = s.wnds.at(top->parent);
        w->owner = top->handle;
      }
    }
    // Handles count upwards, and the top-level z-order relies on it: ListWindows, SiblingsLocked
    // and WindowFromPoint sort by handle to put the newest window first.
    w->handle = s.nextHandle++;
    // From here on the window can be found by other threads, although it has not yet received a
    // message.
    s.wnds[w->handle] = w;
    if (w->parent) {
      // A new child goes to the top of its siblings' z-order.
      auto& kids = p->children;
      kids.insert(kids.begin(), w->handle);
    }
    h = ToHwnd(w->handle);
  }
  CREATESTRUCTA cs{param,      instance,  menuOrId, parent, height, width, y, x, static_cast<LONG>(style),
                   windowName, className, exStyle};
  // The hook is moved out and the slot cleared before it runs, so a window created inside the hook
  // does not trigger it again. It sees the handle before any creation message is sent.
  if (auto hook = std::move(tNextCreateHook)) {
    tNextCreateHook = nullptr;
    hook(h, &cs);
  }
  if (!CallProc(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    // Never fully created: it hears only WM_NCDESTROY.
    {
      std::lock_guard lock(S().mu);
      // Marked as dying so that a DestroyWindow call from the WM_NCDESTROY handler returns at once
      // instead of starting a second teardown.
      if (auto dying = FindLocked(h)) dying->destroying = true;
    }
    SendNcDestroy(h);
    return nullptr;
  }
  if (!IsWindow(h)) return nullptr;
  // By now WM_NCCREATE has succeeded, so a refusal with -1 goes through the full DestroyWindow and
  // the window hears WM_DESTROY as well as WM_NCDESTROY.
  if (CallProc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!IsWindow(h)) return nullptr;
  // The size is packed into one value: 300 by 200 has 300 in the low word and 200 in the high
  // word. Negative sizes become 0, as they do in the stored rectangle.
  CallProc(h, WM_SIZE, SIZE_RESTORED,
           MAKELPARAM(static_cast<WORD>(std::max(0, width)), static_cast<WORD>(std::max(0, height))));
  CallProc(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  if (child && parent && !(exStyle & WS_EX_NOPARENTNOTIFY))
    SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(w->id)), reinterpret_cast<LPARAM>(h));
  if (!IsWindow(h)) return nullptr;
  if (style & WS_VISIBLE) {
    {
      std::lock_guard lock(S().mu);
      // ShowWindow acts on a change of visibility. Without clearing the bit first it would find
      // the window already visible and would neither send WM_SHOWWINDOW nor mark the window for
      // painting.
      w->style &= ~WS_VISIBLE;
    }
    ShowWindow(h, SW_SHOW);
  }
  return IsWindow(h) ? h : nullptr;
}

// Only the thread that created the window may destroy it. The owned windows are collected under
// the lock but destroyed after it is released, because their handlers run during the destruction.
BOOL DestroyWindow(HWND hwnd) {
  std::vector<DWORD> owned;
  {
    std::lock_guard lock(S().mu);
    auto w = FindLocked(hwnd);
    if (!w) return FALSE;
    if (w->thread != window::ThreadId()) {
      window::SetLastError(window::kErrorAccessDenied);
      return FALSE;
    }
    if (w->destroying) return TRUE;  // already on its way out (a handler destroying its own window)
    for (auto& [id, o] : S().wnds)
      if (o->owner == w->handle) owned.push_back(id);
  }
  for (DWORD o : owned) DestroyWindow(ToHwnd(o));
  // Handlers of the owned windows may have destroyed this one too; that counts as success.
  if (!IsWindow(hwnd)) return TRUE;
  // Hiding comes first, so a visible window hears WM_SHOWWINDOW while its record and children are
  // still complete.
  ShowWindow(hwnd, SW_HIDE);
  SendDestroy(hwnd);
  SendNcDestroy(hwnd);
  return TRUE;
}

// Looks in the table directly instead of through FindLocked, so asking about a dead handle leaves
// the last error alone.
BOOL IsWindow(HWND hwnd) {
  std::lock_guard lock(S().mu);
  return S().wnds.count(ToId(hwnd)) && hwnd != nullptr;
}

HWND GetDesktopWindow() { return ToHwnd(0x10); }

HWND GetParent(HWND hwnd) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return nullptr;
  // A child gives its parent and a popup its owner. A plain overlapped window gives null even when
  // it has an owner; GetWindow with GW_OWNER reports that one.
  if (IsChildStyle(w->style) || w->parent) return ToHwnd(w->parent);
  if (w->style & WS_POPUP) return ToHwnd(w->owner);
  return nullptr;
}

// GA_PARENT takes one step and answers the desktop for a top-level window. Other kinds climb to
// the top level, and GA_ROOTOWNER goes on along the owners. The owner is checked against the table
// at each step because that field can hold a handle with no record behind it.
HWND GetAncestor(HWND hwnd, UINT kind) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return nullptr;
  if (kind == GA_PARENT) return w->parent ? ToHwnd(w->parent) : GetDesktopWindow();
  while (w->parent) w = S().wnds.at(w->parent);
  if (kind == GA_ROOTOWNER)
    while (w->owner && S().wnds.count(w->owner)) w = S().wnds.at(w->owner);
  return ToHwnd(w->handle);
}

// Returns the previous parent, or the desktop if there was none; null means failure. The rectangle
// is not converted, so the same numbers now count from the new parent's corner. Style bits stay as
// they were.
HWND SetParent(HWND child, HWND newParent) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(child);
  if (!w) return nullptr;
  std::shared_ptr<Wnd> p;
  if (newParent) {
    p = FindLocked(newParent);
    if (!p) return nullptr;
    // A window cannot become its own descendant.
    for (auto q = p; q; q = q->parent ? S().wnds.at(q->parent) : nullptr)
      if (q == w) {
        window::SetLastError(window::kErrorInvalidParameter);
        return nullptr;
      }
  }
  HWND old = w->parent ? ToHwnd(w->parent) : GetDesktopWindow();
  // Must run before the parent field is overwritten, since Unlink uses that field to find the list
  // to leave.
  Unlink(*w);
  w->parent = p ? p->handle : 0;
  if (p) p->children.insert(p->children.begin(), w->handle);
  return old;
}

// Returns either the parent's own child list or the caller's vector, filled with the top-level
// windows. The result is therefore valid only while the mutex is held and that vector exists.
static const std::vector<DWORD>* SiblingsLocked(const std::shared_ptr<Wnd>& w, std::vector<DWORD>& topLevel) {
  if (w->parent) return &S().wnds.at(w->parent)->children;
  for (auto& [id, o] : S().wnds)
    if (o->parent == 0) topLevel.push_back(id);
  std::sort(topLevel.begin(), topLevel.end(), std::greater<>());
  return &topLevel;
}

// The top-level windows, topmost first (null parent), or every descendant
// of the parent, depth first in z-order.
static std::vector<HWND> ListWindows(HWND parent) {
  std::vector<HWND> out;
  std::lock_guard lock(S().mu);
  std::vector<DWORD> level;
  if (!parent) {
    for (auto& [id, o] : S().wnds)
      if (o->parent == 0) level.push_back(id);
    std::sort(level.begin(), level.end(), std::greater<>());
    for (DWORD id : level) out.push_back(ToHwnd(id));
    return out;
  }
  auto w = FindLocked(parent);
  if (!w) return out;
  // Children are pushed in reverse so that the front one is popped first. With children A and B,
  // where A has a child A1, the stack starts as B, A; popping A pushes A1, and the result is A,
  // A1, B.
  std::vector<DWORD> stack(w->children.rbegin(), w->children.rend());
  while (!stack.empty()) {
    const DWORD id = stack.back();
    stack.pop_back();
    out.push_back(ToHwnd(id));
    const auto& children = S().wnds.at(id)->children;
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return out;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) { return EnumChildWindows(nullptr, proc, lParam); }

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc || (parent && !IsWindow(parent))) {
    window::SetLastError(proc ? window::kErrorInvalidWindowHandle : window::kErrorInvalidParameter);
    return FALSE;
  }
  // Walks a copied list without holding the lock, so the callback may create or destroy windows.
  // Those destroyed on the way are skipped and new ones are not visited. A zero from the callback
  // ends the walk and makes the result FALSE.
  for (HWND h : ListWindows(parent))
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : ToHwnd(w->children.front());
  if (relation == GW_OWNER) return ToHwnd(w->owner);
  // Must outlive sib, which refers to this vector when the window is top-level.
  std::vector<DWORD> top;
  const auto& sib = *SiblingsLocked(w, top);
  auto it = std::find(sib.begin(), sib.end(), w->handle);
  switch (relation) {
    case GW_HWNDFIRST: return sib.empty() ? nullptr : ToHwnd(sib.front());
    case GW_HWNDLAST: return sib.empty() ? nullptr : ToHwnd(sib.back());
    // Next means further down in z-order, since the lists run from topmost to bottommost. Either
    // end of the list gives null.
    case GW_HWNDNEXT: return (it == sib.end() || it + 1 == sib.end()) ? nullptr : ToHwnd(*(it + 1));
    case GW_HWNDPREV: return (it == sib.end() || it == sib.begin()) ? nullptr : ToHwnd(*(it - 1));
  }
  window::SetLastError(window::kErrorInvalidParameter);
  return nullptr;
}

HWND GetTopWindow(HWND hwnd) { return hwnd ? GetWindow(hwnd, GW_CHILD) : nullptr; }

BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard lock(S().mu);
  auto w = S().wnds.find(ToId(hwnd));
  if (!parent || w == S().wnds.end()) return FALSE;
  auto cur = w->second;
  // Climbs from hwnd, so a descendant at any depth counts, but a window is not its own child.
  // Owners are not followed.
  while (cur->parent) {
    if (cur->parent == ToId(parent)) return TRUE;
    cur = S().wnds.at(cur->parent);
  }
  return FALSE;
}

HWND GetDlgItem(HWND dialog, int id) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(dialog);
  if (!w) return nullptr;
  // Looks at direct children only, in z-order, so with duplicate ids the topmost child wins.
  for (DWORD c : w->children)
    if (static_cast<int>(S().wnds.at(c)->id) == id) return ToHwnd(c);
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  return w ? static_cast<int>(w->id) : 0;
}

int SetDlgCtrlID(HWND hwnd, int id) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return 0;
  int old = static_cast<int>(w->id);
  // Going through UINT keeps a negative id from filling the upper half of the wider field: -1 is
  // stored as 0xFFFFFFFF and still reads back as -1.
  w->id = static_cast<UINT_PTR>(static_cast<UINT>(id));
  return old;
}

// The table holds windows of this process alone, so the process id is our own for a valid window
// and 0 otherwise. The result is the creating thread.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  auto w = Find(hwnd);
  if (processId) *processId = w ? static_cast<DWORD>(::getpid()) : 0;
  return w ? w->thread : 0;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return static_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    // The cast through LONG sign-extends the 32-bit word, so a style with WS_POPUP, the top bit,
    // comes back negative. Swap returns old styles in the same way.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA: return w->userData;
  }
  // Extra values live in a map keyed by index, not in a block of bytes. An index in range that was
  // not written reads as 0, and a value stored at 0 does not show through at 4.
  if (index >= 0 && index < w->cls->wndExtra) {
    auto it = w->extra.find(index);
    return it == w->extra.end() ? 0 : it->second;
  }
  window::SetLastError(window::kErrorInvalidParameter);
  return 0;
}

namespace {
// Stores `value` in a field and answers the field's old value as a window long.
template <class Field>
LONG_PTR Swap(Field& field, LONG_PTR value) {
  // The field's type picks the conversion at compile time: pointers are reinterpreted, 4-byte
  // fields keep the low 32 bits of the value, and other fields are cast directly.
  LONG_PTR old;
  if constexpr (std::is_pointer_v<Field>) {
    old = reinterpret_cast<LONG_PTR>(field);
    field = reinterpret_cast<Field>(value);
  } else if constexpr (sizeof(Field) == 4) {
    old = static_cast<LONG>(field);  // 32-bit words come back sign-extended
    field = static_cast<Field>(value);
  } else {
    old = static_cast<LONG_PTR>(field);
    field = static_cast<Field>(value);
  }
  return old;
}
}  // namespace

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      // A null procedure is refused: the window keeps its own.
      return value ? Swap(w->proc, value) : reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return Swap(w->instance, value);
    case GWLP_ID: return Swap(w->id, value);
    // Just replaces the word: no message is sent and nothing is marked for painting, even if
    // WS_VISIBLE changes. ShowWindow does that work.
    case GWL_STYLE: return Swap(w->style, value);
    case GWL_EXSTYLE: return Swap(w->exStyle, value);
    case GWLP_USERDATA: return Swap(w->userData, value);
    case GWLP_HWNDPARENT: return Swap(w->owner, value);
  }
  // The map creates a zero entry on first use, so the first write to an index returns 0.
  if (index >= 0 && index < w->cls->wndExtra) return Swap(w->extra[index], value);
  window::SetLastError(window::kErrorInvalidParameter);
  return 0;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  // A window counts as visible only if it and all its ancestors have WS_VISIBLE; one hidden parent
  // hides the whole subtree.
  while (w) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!w->parent) return TRUE;
    w = S().wnds.at(w->parent);
  }
  return FALSE;
}

// Returns whether the window was visible before, not whether the call succeeded.
BOOL ShowWindow(HWND hwnd, int command) {
  bool was, show = command != SW_HIDE;
  bool topLevel;
  {
    std::lock_guard lock(S().mu);
    auto w = FindLocked(hwnd);
    if (!w) return FALSE;
    was = (w->style & WS_VISIBLE) != 0;
    topLevel = w->parent == 0;
  }
  if (was != show) {
    // Sent without the lock and before the style bit changes, so the handler still sees the old
    // state. It may also destroy the window, hence the second lookup.
    SendMessageA(hwnd, WM_SHOWWINDOW, show, 0);
    std::lock_guard lock(S().mu);
    auto w = FindLocked(hwnd);
    if (!w) return was;
    if (show) {
      w->style |= WS_VISIBLE;
      // A window that becomes visible is repainted in full, so the update area is replaced by the
      // whole client area instead of being joined to it.
      w->needsPaint = true;
      w->erase = true;
      w->update = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    } else {
      w->style &= ~WS_VISIBLE;
    }
  }
  // Not tied to a change of visibility: showing a top-level window that is already visible still
  // activates it, unless the command is one of the two that forbid it.
  if (show && topLevel && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && IsWindow(hwnd)) SetActiveWindow(hwnd);
  return was;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  {
    std::lock_guard lock(S().mu);
    auto w = FindLocked(hwnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // Nothing to do when the state already matches: enabling an enabled window compares false with
    // false and returns without sending WM_ENABLE.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
  }
  // Done after the disabled bit is set and the lock released. Only focus on this very window is
  // dropped; a focused child keeps it.
  if (!enable && GetFocus() == hwnd) SetFocus(nullptr);
  SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto w = Find(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) return FALSE;
  // The text goes through the window's procedure, so a control can react to it or store it in its
  // own way. DefaultText is the handling that writes it to the record.
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Emptied first, so the caller has a terminated string even when the handle is bad.
  buffer[0] = 0;
  if (!IsWindow(hwnd)) return 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
  if (!IsWindow(hwnd)) return 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

namespace window::detail {
// The default handling of the text messages: the text lives in the record.
LRESULT DefaultText(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_SETTEXT: w->text = lParam ? reinterpret_cast<const char*>(lParam) : ""; return TRUE;
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<char*>(lParam);
      int size = static_cast<int>(wParam);
      if (!buf || size <= 0) return 0;
      // Copies what fits and always terminates: "Hello" into 4 bytes gives "Hel" and returns 3,
      // while WM_GETTEXTLENGTH still answers 5.
      int n = std::min<int>(size - 1, static_cast<int>(w->text.size()));
      std::memcpy(buf, w->text.data(), n);
      buf[n] = 0;
      return n;
    }
  }
  return 0;
}
}  // namespace window::detail

BOOL SetPropA(HWND hwnd, LPCSTR name, void* data) {
  if (!name || IS_INTRESOURCE(name)) return FALSE;
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return FALSE;
  // Replaces an earlier value of the same name. Only the pointer is kept; the data behind it is
  // not freed when the property or the window goes away.
  w->props[name] = data;
  return TRUE;
}

void* GetPropA(HWND hwnd, LPCSTR name) {
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return nullptr;
  auto it = w->props.find(name);
  // A property stored as null looks the same as a missing one.
  return it == w->props.end() ? nullptr : it->second;
}

void* RemovePropA(HWND hwnd, LPCSTR name) {
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return nullptr;
  auto it = w->props.find(name);
  if (it == w->props.end()) return nullptr;
  // The value is handed back so that the caller can release what it points to.
  void* v = it->second;
  w->props.erase(it);
  return v;
}

// Works in two locked steps with WM_WINDOWPOSCHANGING between them. That message carries a pointer
// to pos, so the handler can still adjust position and size before the second step applies them.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  WINDOWPOS pos{hwnd, insertAfter, x, y, width, height, flags};
  RECT before;
  {
    std::lock_guard lock(S().mu);
    auto w = FindLocked(hwnd);
    if (!w) return FALSE;
    before = w->rect;
    // With SWP_NOMOVE or SWP_NOSIZE the current values replace the arguments, so pos describes a
    // complete rectangle for the handler and for the code that applies it.
    if (flags & SWP_NOMOVE) {
      pos.x = before.left;
      pos.y = before.top;
    }
    if (flags & SWP_NOSIZE) {
      pos.cx = before.right - before.left;
      pos.cy = before.bottom - before.top;
    }
  }
  SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  {
    std::lock_guard lock(S().mu);
    auto w = FindLocked(hwnd);
    if (!w) return FALSE;
    w->rect = RECT{pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
    // Only windows with a parent have a stored order; a top-level window's place follows from its
    // handle.
    if (!(flags & SWP_NOZORDER) && w->parent) {
      auto& kids = S().wnds.at(w->parent)->children;
      // Taken out first, so that the new place is found in a list without the window itself.
      std::erase(kids, w->handle);
      if (insertAfter == HWND_BOTTOM) {
        kids.push_back(w->handle);
      } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        kids.insert(kids.begin(), w->handle);
      } else {
        // Lands directly below the named sibling. With siblings A and B, inserting C after A gives
        // A, C, B; a handle that is not a sibling sends the window to the top.
        auto it = std::find(kids.begin(), kids.end(), ToId(insertAfter));
        kids.insert(it == kids.end() ? kids.begin() : it + 1, w->handle);
      }
    }
    // Compares the old rectangle with what was applied, so the flags in WM_WINDOWPOSCHANGED tell
    // what really changed. A pure move from (0, 0) to (5, 0) adds SWP_NOSIZE only.
    // SWP_FRAMECHANGED keeps SWP_NOSIZE from being added.
    bool sized = (before.right - before.left) != pos.cx || (before.bottom - before.top) != pos.cy;
    bool moved = before.left != pos.x || before.top != pos.y;
    if (!sized && !moved && !(flags & SWP_FRAMECHANGED)) pos.flags |= SWP_NOSIZE | SWP_NOMOVE;
    if (!sized && !(flags & SWP_FRAMECHANGED)) pos.flags |= SWP_NOSIZE;
    if (!moved) pos.flags |= SWP_NOMOVE;
    if ((sized || moved) && !(flags & SWP_NOREDRAW)) {
      w->needsPaint = true;
      w->erase = true;
      w->update = RECT{0, 0, pos.cx, pos.cy};
    }
  }
  // Shown or hidden after the new rectangle is stored, so ShowWindow marks an area of the new size
  // for painting.
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return FALSE;
  // Only the corner needs the walk up the parents; the size comes from the window's own rectangle.
  POINT o = ClientOrigin(w);
  *rect = RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return FALSE;
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

// Moves a point by the window's client origin (sign +1 to the screen, -1 back).
static BOOL ShiftByOrigin(HWND hwnd, LPPOINT point, int sign) {
  // The point is left untouched when the handle is bad.
  if (!point) return FALSE;
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return FALSE;
  POINT o = ClientOrigin(w);
  point->x += sign * o.x;
  point->y += sign * o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) { return ShiftByOrigin(hwnd, point, 1); }
BOOL ScreenToClient(HWND hwnd, LPPOINT point) { return ShiftByOrigin(hwnd, point, -1); }

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  std::lock_guard lock(S().mu);
  POINT a{0, 0}, b{0, 0};
  if (from) {
    auto w = FindLocked(from);
    if (!w) return 0;
    a = ClientOrigin(w);
  }
  if (to) {
    auto w = FindLocked(to);
    if (!w) return 0;
    b = ClientOrigin(w);
  }
  // Both origins are on the screen, and a null window stands for the screen at (0, 0). From a
  // window at (100, 50) to one at (30, 20) the shift is (70, 30), so (5, 5) becomes (75, 35).
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Packs the shift, x in the low word. A result of 0 may mean a failed lookup or simply two equal
  // origins.
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

namespace {
// The deepest visible, enabled-or-not window whose rectangle holds the point.
HWND HitLocked(const std::shared_ptr<Wnd>& w, POINT screen) {
  for (DWORD c : w->children) {
    auto& k = S().wnds.at(c);
    if (!(k->style & WS_VISIBLE)) continue;
    POINT o = ClientOrigin(k);
    RECT r{o.x, o.y, o.x + (k->rect.right - k->rect.left), o.y + (k->rect.bottom - k->rect.top)};
    // The first child in z-order that holds the point decides; siblings below it are not tried.
    // Since the search goes down only through windows that hold the point, the part of a child
    // outside its parent is not hit.
    if (PtInRect(&r, screen)) return HitLocked(k, screen);
  }
  return ToHwnd(w->handle);
}
}  // namespace

HWND WindowFromPoint(POINT screen) {
  std::lock_guard lock(S().mu);
  // Top-level windows: the most recently created is on top.
  std::vector<DWORD> top;
  for (auto& [id, w] : S().wnds)
    if (w->parent == 0 && (w->style & WS_VISIBLE)) top.push_back(id);
  std::sort(top.begin(), top.end(), std::greater<>());
  for (DWORD id : top) {
    auto& w = S().wnds.at(id);
    // A top-level rectangle is already in screen coordinates, so it can be tested without
    // ClientOrigin.
    if (PtInRect(&w->rect, screen)) return HitLocked(w, screen);
  }
  return nullptr;
}

// Tests direct children only and, unlike WindowFromPoint, includes hidden ones. A point outside
// the client area gives null; one that no child covers gives the parent itself.
HWND ChildWindowFromPoint(HWND parent, POINT client) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(parent);
  if (!w) return nullptr;
  RECT all{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  if (!PtInRect(&all, client)) return nullptr;
  for (DWORD c : w->children)
    if (PtInRect(&S().wnds.at(c)->rect, client)) return ToHwnd(c);
  return parent;
}

BOOL InvalidateRect(HWND hwnd, LPCRECT rect, BOOL erase) {
  {
    std::lock_guard lock(S().mu);
    auto w = FindLocked(hwnd);
    if (!w) return FALSE;
    RECT all{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    RECT r = rect ? *rect : all;
    // The old area counts only while painting is pending. BeginPaint clears the flag but leaves
    // the rectangle, so joining without this test would bring back an area already painted.
    if (w->needsPaint)
      UnionRect(&w->update, &w->update, &r);
    else
      w->update = r;
    w->needsPaint = true;
    // An erase request stays in force until painting or validation, even if later calls pass
    // FALSE.
    w->erase = w->erase || erase;
  }
  // Called after the block has released the mutex, with the paint request already recorded.
  window::detail::WakeAll();
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, LPCRECT) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return FALSE;
  // The rectangle argument is ignored: any call validates the whole window.
  w->needsPaint = false;
  w->erase = false;
  SetRectEmpty(&w->update);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = w->needsPaint ? w->update : RECT{};
  return w->needsPaint ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  auto w = Find(hwnd);
  if (!w) return FALSE;
  // Sends WM_PAINT directly and waits for it, but only if painting is pending and no ancestor is
  // hidden. In other cases the call still returns TRUE.
  if (w->needsPaint && IsWindowVisible(hwnd)) SendMessageA(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

// Takes over the pending area and clears the flags before any outside code runs, so an
// InvalidateRect made during painting starts a new request instead of being lost.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (!paint) return nullptr;
  *paint = PAINTSTRUCT{};
  bool erase;
  std::shared_ptr<window::PaintDeviceProvider> painter;
  {
    std::lock_guard lock(S().mu);
    auto w = FindLocked(hwnd);
    if (!w) return nullptr;
    paint->rcPaint = w->needsPaint ? w->update : RECT{};
    erase = w->erase;
    w->needsPaint = false;
    w->erase = false;
    // Copied under the lock and used outside it; the shared pointer keeps the provider alive if
    // SetPaintDeviceProvider replaces it meanwhile. Without a provider the device handle stays
    // null.
    painter = S().painter;
  }
  if (painter) paint->hdc = painter->Acquire(hwnd, paint->rcPaint);
  // A zero answer to WM_ERASEBKGND means the background was not erased, so fErase becomes TRUE and
  // leaves that to the painting code.
  if (erase) paint->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE : TRUE;
  return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  std::shared_ptr<window::PaintDeviceProvider> painter;
  {
    std::lock_guard lock(S().mu);
    painter = S().painter;
  }
  if (painter && paint && paint->hdc) painter->Release(hwnd, paint->hdc);
  return TRUE;
}

void window::SetPaintDeviceProvider(std::shared_ptr<PaintDeviceProvider> provider) {
  std::lock_guard lock(S().mu);
  S().painter = std::move(provider);
}

BOOL SetRect(LPRECT r, int l, int t, int rt, int b) {
  if (!r) return FALSE;
  *r = RECT{l, t, rt, b};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
// Null, zero-sized and inverted rectangles all count as empty.
BOOL IsRectEmpty(LPCRECT r) { return !r || r->right <= r->left || r->bottom <= r->top; }
// The right and bottom edges are outside: a rectangle from 0 to 10 holds 9 but not 10, so adjacent
// windows do not both claim a point.
BOOL PtInRect(LPCRECT r, POINT p) { return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom; }
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
// Moves each edge outward, so the width grows by twice dx; negative values shrink the rectangle.
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
BOOL IntersectRect(LPRECT out, LPCRECT a, LPCRECT b) {
  if (!out || !a || !b) return FALSE;
  // Built in a local, so out may be the same object as a or b. From 0 to 10 and from 5 to 20 gives
  // 5 to 10 on an axis; rectangles that only touch give an empty result, stored as all zeros.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(out);
    return FALSE;
  }
  *out = r;
  return TRUE;
}
BOOL UnionRect(LPRECT out, LPCRECT a, LPCRECT b) {
  if (!out || !a || !b) return FALSE;
  // An empty rectangle is left out so that its coordinates do not stretch the result. The union is
  // the smallest rectangle around both, so it can cover points that neither holds. InvalidateRect
  // passes the same object as out and a.
  if (IsRectEmpty(a)) {
    *out = *b;
  } else if (IsRectEmpty(b)) {
    *out = *a;
  } else {
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(out);
}
BOOL EqualRect(LPCRECT a, LPCRECT b) {
  // A null pointer makes the result false, even when both are null.
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
BOOL CopyRect(LPRECT out, LPCRECT in) {
  if (!out || !in) return FALSE;
  *out = *in;
  return TRUE;
}
