// CWnd: the handle maps, the shared window procedure, message dispatch by
// signature kind, command, notification and owner-draw routing with
// reflection, and the window operations.
#include "classlib/wnd.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "classlib/dialog.h"
#include "classlib/menu.h"
#include "classlib/module.h"
#include "classlib/olectl.h"
#include "oleaut/com_error.h"
#include "classlib/view.h"
#include "controls/commctrl.h"

// Binds window handles to CWnd objects and turns window messages into calls on them. Creation and
// subclassing enter the object in the permanent map and make AfxWndProc the window's procedure;
// other handles get temporary objects that last until the thread's idle time. AfxWndProc finds the
// object and calls WindowProc, which tries OnWndMsg and falls back to the previous procedure.
// Commands, notifications and owner-draw requests are offered to the child control first, then
// handled as the parent's. WM_NCDESTROY breaks the bond and is the point where an object may
// delete itself.
void AfxReleaseControlSite(CWnd* wnd);                               // olectl.cpp
void AfxControlSiteMessage(CWnd* wnd, UINT message, LPARAM lParam);  // olectl.cpp

namespace {

// Temporaries are kept per thread and freed at that thread's idle time
// (AfxDeleteTempMaps), so one thread's idle never frees an object another
// thread is still using.
struct HandleMaps {
  std::mutex mu;
  std::unordered_map<HWND, CWnd*> permanent;
  std::unordered_map<std::thread::id, std::unordered_map<HWND, CWnd*>> temporary;
  bool idleHooked = false;
};
HandleMaps& Maps() {
  // Never freed, so windows that go away during static destruction can still look up their
  // objects.
  static auto* m = new HandleMaps;
  return *m;
}

AfxDcFactory gDcFactory = nullptr;

BOOL ReflectTo(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Only permanent objects are asked, as a temporary one is a plain CWnd with no handlers of its
  // own.
  CWnd* c = CWnd::FromHandlePermanent(child);
  if (!c) return FALSE;
  LRESULT local = 0;
  return c->OnChildNotify(message, wParam, lParam, result ? result : &local);
}

// The control an owner-draw request is about: every item structure opens
// with the control's type and id (a menu's item has no control), so the
// child is found by id among the parent's children.
HWND OwnerDrawChild(HWND parent, UINT message, LPARAM lParam) {
  if (!lParam) return nullptr;
  if (message != WM_DRAWITEM && message != WM_MEASUREITEM && message != WM_COMPAREITEM && message != WM_DELETEITEM)
    return nullptr;
  constexpr UINT kMenuItem = 1;
  UINT head[2];  // control type, control id
  // Copying just the two leading fields lets one piece of code read all four item structures
  // without casting to each type.
  std::memcpy(head, reinterpret_cast<const void*>(lParam), sizeof head);
  if (head[0] == kMenuItem) return nullptr;
  return ::GetDlgItem(parent, static_cast<int>(head[1]));
}

// The pumps offer each message to the window objects from its window up to
// its top level (CWnd::PreTranslateMessage) before dispatching it.
bool PreTranslate(MSG* msg) {
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    CWnd* w = CWnd::FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(msg)) return true;
    // The first window that is not a plain child has already had its turn here, so the walk ends
    // there and does not go on to an owner.
    if ((static_cast<DWORD>(::GetWindowLongPtrA(h, GWL_STYLE)) & (WS_CHILD | WS_POPUP)) != WS_CHILD) break;
  }
  return false;
}
// The comma expression installs the filter during static initialization; the constant exists only
// to make that happen.
const bool gPreTranslateInstalled = (window::SetMessageFilter(&PreTranslate), true);

}  // namespace

AFX_THREAD_STATE* AfxGetThreadState() {
  // One per thread, so messages handled on different threads do not overwrite each other's current
  // message.
  thread_local AFX_THREAD_STATE state;
  return &state;
}

const MSG* AfxGetCurrentMessage() { return &AfxGetThreadState()->m_lastSentMsg; }

void AfxSetDcFactory(AfxDcFactory factory) { gDcFactory = factory; }
CDC* AfxDcFromHandle(HDC dc) { return (gDcFactory && dc) ? gDcFactory(dc) : nullptr; }

LPCTSTR AfxDefaultWndClass() { return AfxRegisterWndClass(CS_DBLCLKS); }

LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::mutex mu;
  static std::unordered_map<std::string, std::string>* names = new std::unordered_map<std::string, std::string>;
  char name[96];
  // The name encodes all the arguments, so equal requests share one class. With %p at most 18
  // characters, the longest name is 11 + 8 + 3 * 19 = 76 characters and fits the buffer.
  std::snprintf(name, sizeof name, "PelorinWnd:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                static_cast<void*>(background), static_cast<void*>(icon));
  std::lock_guard lock(mu);
  auto it = names->find(name);
  if (it != names->end()) return it->second.c_str();
  WNDCLASSA wc{};
  wc.style = classStyle;
  // AfxWndProc is not the class procedure. The creation hook puts it on each window, and
  // DefWindowProcA then becomes that window's m_pfnSuper.
  wc.lpfnWndProc = DefWindowProcA;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name;
  WNDCLASSA existing;
  if (!GetClassInfoA(nullptr, name, &existing)) RegisterClassA(&wc);
  // The map is never freed and its elements stay put when it grows, so the returned pointer
  // remains valid for later callers.
  auto& stored = (*names)[name] = name;
  return stored.c_str();
}

void AfxDeleteTempMaps() {
  std::unordered_map<HWND, CWnd*> temps;
  {
    std::lock_guard lock(Maps().mu);
    auto it = Maps().temporary.find(std::this_thread::get_id());
    if (it != Maps().temporary.end()) {
      // The objects are taken out under the lock but deleted after it is released, since CWnd code
      // locks the same non-recursive mutex. A pointer from FromHandle must not be kept past this
      // moment.
      temps.swap(it->second);
      Maps().temporary.erase(it);
    }
  }
  for (auto& [h, w] : temps) {
    w->m_hWnd = nullptr;  // a temporary object never owns its window
    delete w;
  }
  CMenu::DeleteTempMap();
}

void AfxHookWindowCreate(CWnd* wnd) {
  // The object is joined to the handle while CreateWindowExA is still running. Messages sent
  // before that call returns, WM_CREATE among them, therefore already reach the object.
  window::SetNextCreateHook([wnd](HWND h, CREATESTRUCTA*) { wnd->AttachPermanent(h, true); });
}

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd) return DefWindowProcA(hwnd, message, wParam, lParam);
  AFX_THREAD_STATE* ts = AfxGetThreadState();
  // Handling one message often sends another. The outer one is put back at the end, so a handler
  // that calls Default after a nested send still passes on its own message.
  MSG saved = ts->m_lastSentMsg;
  ts->m_lastSentMsg = MSG{hwnd, message, wParam, lParam, 0, {}};
  LRESULT r = 0;
  try {
    r = wnd->WindowProc(message, wParam, lParam);
  } catch (const oleaut::ComError& error) {
    classlib::RecordCaughtComError({error.Error(), error.Interface(), error.what(), message, 0});
    r = wnd->DefWindowProc(message, wParam, lParam);
  } catch (const std::exception& error) {
    classlib::RecordCaughtComError({E_UNEXPECTED, IID_NULL, error.what(), message, 0});
    r = wnd->DefWindowProc(message, wParam, lParam);
  }
  if (message == WM_SIZE || message == WM_SETFOCUS || message == WM_DESTROY)
    AfxControlSiteMessage(wnd, message, lParam);
  // The map is asked again because a handler may have detached the object meanwhile. After
  // PostNcDestroy the object may be deleted, so only the thread state is used from there on.
  if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == wnd) {
    // The window is gone: the object lets go of it (and of a hosted
    // control), then may delete itself.
    AfxReleaseControlSite(wnd);
    wnd->Detach();
    wnd->PostNcDestroy();
  }
  ts->m_lastSentMsg = saved;
  return r;
}

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd() {
  AfxReleaseControlSite(this);
  // True only for the object registered for the window, so deleting a temporary or a borrowed
  // wrapper leaves the window alone.
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    // The window dies with its object; during destruction only this class's
    // handling runs.
    HWND h = m_hWnd;
    if (::IsWindow(h)) ::DestroyWindow(h);
    // Still registered if the window was joined by Attach: its messages bypass AfxWndProc, so
    // WM_NCDESTROY did not detach it.
    if (FromHandlePermanent(h) == this) Detach();
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard lock(Maps().mu);
  auto it = Maps().permanent.find(hwnd);
  return it == Maps().permanent.end() ? nullptr : it->second;
}

// The permanent object wins; otherwise this thread's temporary is reused or made. Repeated calls
// on one thread give the same object until idle time. Null or a dead handle gives null.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* p = FromHandlePermanent(hwnd)) return p;
  if (!::IsWindow(hwnd)) return nullptr;
  // Taken only now because FromHandlePermanent locks the same mutex and has to be finished with it
  // first.
  std::lock_guard lock(Maps().mu);
  auto& temps = Maps().temporary[std::this_thread::get_id()];
  auto it = temps.find(hwnd);
  if (it != temps.end()) return it->second;
  auto* w = new CWnd;
  w->m_hWnd = hwnd;
  temps[hwnd] = w;
  if (!Maps().idleHooked) {
    // The handler is registered once for the process, when the first temporary is made; each run
    // frees the calling thread's objects only.
    Maps().idleHooked = true;
    window::AddIdleHandler(AfxDeleteTempMaps);
  }
  return w;
}

void CWnd::AttachPermanent(HWND hwnd, bool subclass) {
  {
    std::lock_guard lock(Maps().mu);
    Maps().permanent[hwnd] = this;
    for (auto& [thread, temps] : Maps().temporary) {
      auto t = temps.find(hwnd);
      if (t != temps.end()) t->second->m_hWnd = nullptr;  // the temporary stops speaking for it
    }
  }
  m_hWnd = hwnd;
  if (subclass) {
    auto old =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // Storing AfxWndProc as its own predecessor would make DefWindowProc call back into it without
    // end.
    if (old != &AfxWndProc) m_pfnSuper = old;
  }
}

BOOL CWnd::Attach(HWND hwnd) {
  // Both sides must be free: this object has no window yet, and the window has no permanent
  // object. Attach leaves the window procedure as it is, so the window's messages do not come to
  // this object; SubclassWindow is the variant that receives them.
  if (!hwnd || m_hWnd || FromHandlePermanent(hwnd) || !::IsWindow(hwnd)) return FALSE;
  AttachPermanent(hwnd, false);
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    std::lock_guard lock(Maps().mu);
    auto it = Maps().permanent.find(h);
    // The entry is removed only if it is this object's own, so detaching a temporary does not
    // unregister the permanent object for the same window.
    if (it != Maps().permanent.end() && it->second == this) Maps().permanent.erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!hwnd || m_hWnd || FromHandlePermanent(hwnd) || !::IsWindow(hwnd)) return FALSE;
  AttachPermanent(hwnd, true);
  // Called once the handle is attached, so an override can already use m_hWnd.
  PreSubclassWindow();
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND c = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
  return c ? SubclassWindow(c) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  if (!m_hWnd) return nullptr;
  // The earlier procedure is put back before Detach, while the handle is still known. The window
  // lives on and the caller gets its handle.
  if (m_pfnSuper) ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  if (m_hWnd) return FALSE;  // one window per object
  CREATESTRUCT cs{param, AfxGetInstanceHandle(),   idOrMenu,   parent,    height, width, y,
                  x,     static_cast<LONG>(style), windowName, className, exStyle};
  // An override may change any field, such as the class or style, or refuse the window by
  // returning FALSE. The values used below therefore come from cs and not from the arguments.
  if (!PreCreateWindow(cs)) return FALSE;
  if (!cs.lpszClass) cs.lpszClass = AfxDefaultWndClass();
  // The window may be, or may hold, a common or built-in control.
  InitCommonControls();
  AfxHookWindowCreate(this);
  HWND h = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx,
                             cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // Drops a hook left over when creation failed before using it, so the next window created on its
  // own is not attached to this object.
  window::SetNextCreateHook(nullptr);
  // On failure the object may already have deleted itself (PostNcDestroy),
  // so it is not touched again.
  return h ? TRUE : FALSE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context) {
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

BOOL CWnd::DestroyWindow() {
  // Copied because handling WM_NCDESTROY clears m_hWnd and may delete this object. Afterwards only
  // the local handle and the pointer's value are used, unless the map shows the object is still
  // registered.
  HWND h = m_hWnd;
  if (!h) return FALSE;
  BOOL r = ::DestroyWindow(h);
  // A window joined by Attach gets no WM_NCDESTROY through this object.
  if (FromHandlePermanent(h) == this && !::IsWindow(h)) Detach();
  return r;
}

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

CWnd* CWnd::SetParent(CWnd* newParent) {
  return FromHandle(::SetParent(m_hWnd, newParent ? newParent->m_hWnd : nullptr));
}

// An explicitly set owner takes precedence; without one the parent serves as owner.
CWnd* CWnd::GetOwner() const { return m_hWndOwner ? FromHandle(m_hWndOwner) : GetParent(); }

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }

void CWnd::CenterWindow(CWnd* over) {
  HWND ref = over ? over->m_hWnd : ::GetParent(m_hWnd);
  CRect r, area;
  ::GetWindowRect(m_hWnd, &r);
  if (ref)
    ::GetWindowRect(ref, &area);
  else
    area = CRect(0, 0, 1024, 768);  // the virtual screen's nominal size
  // Half of the spare room goes before the window on each axis. A 400 by 300 window in the 1024 by
  // 768 area lands at (1024 - 400) / 2 = 312 and (768 - 300) / 2 = 234. A window larger than the
  // area gets a negative offset.
  POINT at{area.left + (area.Width() - r.Width()) / 2, area.top + (area.Height() - r.Height()) / 2};
  // SetWindowPos places a child relative to its parent's client area, so the screen position has
  // to be converted first.
  if ((GetStyle() & (WS_CHILD | WS_POPUP)) == WS_CHILD) {
    HWND parent = ::GetParent(m_hWnd);
    ::ScreenToClient(parent, &at);
  }
  ::SetWindowPos(m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Searches all direct children before going deeper, so a near match beats one nested further down.
// With onlyPermanent, a matching window without a permanent object is passed over and the search
// goes on.
CWnd* CWnd::GetDescendantWindow(int id, BOOL onlyPermanent) const {
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(c) == id) {
      CWnd* w = onlyPermanent ? FromHandlePermanent(c) : FromHandle(c);
      if (w) return w;
    }
  }
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    CWnd tmp;
    // The wrapper only borrows the handle for the recursive call and gives it up before its
    // destructor runs.
    tmp.m_hWnd = c;
    CWnd* found = tmp.GetDescendantWindow(id, onlyPermanent);
    tmp.m_hWnd = nullptr;
    if (found) return found;
  }
  return nullptr;
}

CWnd* CWnd::GetTopLevelParent() const {
  HWND top = ::GetAncestor(m_hWnd, GA_ROOT);
  return FromHandle(top);
}

CFrameWnd* CWnd::GetParentFrame() const {
  // The walk starts at the parent, so a frame does not find itself. Only permanent frame objects
  // match, as a temporary is a plain CWnd.
  for (CWnd* p = GetParent(); p; p = p->GetParent())
    if (p->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(p);
  return nullptr;
}

namespace {
// Changes one style word; false when nothing changed. With swpFlags the
// frame is told (SetWindowPos without moving, sizing or reordering).
BOOL ModifyStyleWord(HWND hwnd, int index, DWORD remove, DWORD add, UINT swpFlags) {
  DWORD style = static_cast<DWORD>(::GetWindowLongPtrA(hwnd, index));
  // Bits are removed before others are added, so a bit named in both ends up set. Style 0x5 with
  // 0x1 removed and 0x2 added becomes 0x6.
  DWORD next = (style & ~remove) | add;
  if (style == next) return FALSE;
  ::SetWindowLongPtrA(hwnd, index, static_cast<LONG>(next));
  if (swpFlags)
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
  return TRUE;
}
}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) {
  return ModifyStyleWord(m_hWnd, GWL_STYLE, remove, add, swpFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags) {
  return ModifyStyleWord(m_hWnd, GWL_EXSTYLE, remove, add, swpFlags);
}

void CWnd::GetWindowText(CString& text) const {
  // The length leaves out the terminating null, hence n + 1 as the size given to the platform.
  int n = ::GetWindowTextLengthA(m_hWnd);
  ::GetWindowTextA(m_hWnd, text.GetBuffer(n), n + 1);
  text.ReleaseBuffer();
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // A null insertAfter means the top of the Z order, so callers that only move or size pass
  // SWP_NOZORDER.
  return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

void CWnd::ClientToScreen(LPRECT r) const {
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ::ClientToScreen(m_hWnd, &a);
  ::ClientToScreen(m_hWnd, &b);
  *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(LPRECT r) const {
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ::ScreenToClient(m_hWnd, &a);
  ::ScreenToClient(m_hWnd, &b);
  *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep) {
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c;) {
    // Fetched before sending, because the receiver may destroy its own window. For the same reason
    // the recursion first checks that the window still exists.
    HWND next = ::GetWindow(c, GW_HWNDNEXT);
    ::SendMessageA(c, message, wParam, lParam);
    if (deep && ::IsWindow(c)) {
      CWnd tmp;
      tmp.m_hWnd = c;
      tmp.SendMessageToDescendants(message, wParam, lParam, TRUE);
      tmp.m_hWnd = nullptr;
    }
    c = next;
  }
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  return ::MessageBoxA(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const CUserException&) {
    return FALSE;
  }
  return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (!OnWndMsg(message, wParam, lParam, &r)) r = DefWindowProc(message, wParam, lParam);
  return r;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A subclassed window falls back on the procedure it had before, which keeps a built-in
  // control's own behaviour.
  if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  // Uses the message as it arrived, so changes a handler made to its own arguments have no effect
  // on default processing.
  const MSG& m = AfxGetThreadState()->m_lastSentMsg;
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

// Handlers are cast back from the stored member-pointer type by signature
// kind, the type each was stored from (AfxPmsg), so every call matches it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT r = 0;
  if (message == WM_COMMAND) {
    // Commands and notifications are routed by id and code through OnCmdMsg; the ordinary message
    // lookup below does not see them.
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    if (!lParam || !OnNotify(wParam, lParam, &r)) return FALSE;
    *result = r;
    return TRUE;
  }
  if (HWND child = OwnerDrawChild(m_hWnd, message, lParam); child && ReflectTo(child, message, wParam, lParam, &r)) {
    *result = r;  // the control drew, measured, compared or deleted its own item
    return TRUE;
  }
  const AFX_MSGMAP_ENTRY* e = AfxFindMessageEntry(GetMessageMap(), message, 0, 0);
  if (!e) {
    // A top-level window passes a change of the system colours on to every
    // window inside it, which the platform tells only the top-level ones.
    if (message == WM_SYSCOLORCHANGE && !(GetStyle() & WS_CHILD)) SendMessageToDescendants(message, wParam, lParam);
    // FALSE sends the message on to DefWindowProc in WindowProc.
    return FALSE;
  }
  AFX_PMSG pfn = e->pfn;
  auto* self = this;
  auto pt = CPoint(lParam);
  // The signature kind tells how to unpack wParam and lParam for the handler. An entry whose kind
  // does not match its function's real type would be called with the wrong arguments. Void
  // handlers leave the result at 0.
  switch (e->nSig) {
    case AfxSig_vv: (self->*pfn)(); break;
    case AfxSig_bv: r = (self->*reinterpret_cast<BOOL (CCmdTarget::*)()>(pfn))(); break;
    case AfxSig_lwl: r = (self->*reinterpret_cast<LRESULT (CCmdTarget::*)(WPARAM, LPARAM)>(pfn))(wParam, lParam); break;
    case AfxSig_is:
      r = (self->*reinterpret_cast<int (CCmdTarget::*)(LPCREATESTRUCT)>(pfn))(reinterpret_cast<LPCREATESTRUCT>(lParam));
      break;
    // The two halves of lParam become the numbers: for WM_SIZE, 0x012C0190 gives a width of 0x190
    // = 400 and a height of 0x12C = 300.
    case AfxSig_vwii:
      (self->*reinterpret_cast<void (CCmdTarget::*)(UINT, int, int)>(pfn))(static_cast<UINT>(wParam), LOWORD(lParam),
                                                                           HIWORD(lParam));
      break;
    case AfxSig_vwp:
      (self->*reinterpret_cast<void (CCmdTarget::*)(UINT, CPoint)>(pfn))(static_cast<UINT>(wParam), pt);
      break;
    // The high word is signed: a wheel turn of 0xFF88 has to arrive as -120, not as 65416.
    case AfxSig_bwsp:
      r = (self->*reinterpret_cast<BOOL (CCmdTarget::*)(UINT, short, CPoint)>(pfn))(
          LOWORD(wParam), static_cast<short>(HIWORD(wParam)), pt);
      break;
    case AfxSig_vWp:
      (self->*reinterpret_cast<void (CCmdTarget::*)(CWnd*, CPoint)>(pfn))(FromHandle(reinterpret_cast<HWND>(wParam)),
                                                                          pt);
      break;
    case AfxSig_vW:
      (self->*reinterpret_cast<void (CCmdTarget::*)(CWnd*)>(pfn))(FromHandle(reinterpret_cast<HWND>(wParam)));
      break;
    case AfxSig_vwWb:
      (self->*reinterpret_cast<void (CCmdTarget::*)(UINT, CWnd*, BOOL)>(pfn))(
          LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam) != 0);
      break;
    case AfxSig_bD:
      r = (self->*reinterpret_cast<BOOL (CCmdTarget::*)(CDC*)>(pfn))(AfxDcFromHandle(reinterpret_cast<HDC>(wParam)));
      break;
    case AfxSig_vt: (self->*reinterpret_cast<void (CCmdTarget::*)(UINT_PTR)>(pfn))(wParam); break;
    case AfxSig_vwww:
      (self->*reinterpret_cast<void (CCmdTarget::*)(UINT, UINT, UINT)>(pfn))(static_cast<UINT>(wParam), LOWORD(lParam),
                                                                             HIWORD(lParam));
      break;
    case AfxSig_bHELPINFO:
      r = (self->*reinterpret_cast<BOOL (CCmdTarget::*)(HELPINFO*)>(pfn))(reinterpret_cast<HELPINFO*>(lParam));
      break;
    case AfxSig_bWww:
      r = (self->*reinterpret_cast<BOOL (CCmdTarget::*)(CWnd*, UINT, UINT)>(pfn))(
          FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
      break;
    case AfxSig_iWww:
      r = (self->*reinterpret_cast<int (CCmdTarget::*)(CWnd*, UINT, UINT)>(pfn))(
          FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
      break;
    case AfxSig_vbw:
      (self->*reinterpret_cast<void (CCmdTarget::*)(BOOL, UINT)>(pfn))(wParam != 0, static_cast<UINT>(lParam));
      break;
    case AfxSig_vb: (self->*reinterpret_cast<void (CCmdTarget::*)(BOOL)>(pfn))(wParam != 0); break;
    case AfxSig_vPOS:
      (self->*reinterpret_cast<void (CCmdTarget::*)(WINDOWPOS*)>(pfn))(reinterpret_cast<WINDOWPOS*>(lParam));
      break;
    case AfxSig_vMwb:
      (self->*reinterpret_cast<void (CCmdTarget::*)(CMenu*, UINT, BOOL)>(pfn))(
          CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(lParam), HIWORD(lParam) != 0);
      break;
    case AfxSig_vww:
      (self->*reinterpret_cast<void (CCmdTarget::*)(UINT, UINT)>(pfn))(static_cast<UINT>(wParam),
                                                                       static_cast<UINT>(lParam));
      break;
    case AfxSig_vwwS:
      // A scroll-bar control's object, or null for the window's own bars.
      (self->*reinterpret_cast<void (CCmdTarget::*)(UINT, UINT, CScrollBar*)>(pfn))(
          LOWORD(wParam), HIWORD(wParam),
          reinterpret_cast<CScrollBar*>(lParam ? FromHandle(reinterpret_cast<HWND>(lParam)) : nullptr));
      break;
    // An unknown kind counts as unhandled, so the message still gets default processing.
    default: return FALSE;
  }
  *result = r;
  return TRUE;
}
#pragma GCC diagnostic pop

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  HWND ctrl = reinterpret_cast<HWND>(lParam);
  int code = HIWORD(wParam);
  if (!ctrl) {
    // An accelerator puts 1 and a menu 0 in the high word. Both are replaced by CN_COMMAND, so one
    // map entry serves either source.
    code = static_cast<int>(CN_COMMAND);  // a menu or accelerator command
  } else if (ReflectTo(ctrl, WM_COMMAND, wParam, lParam, nullptr)) {
    return TRUE;  // the control handled its own notification
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr->hwndFrom && ReflectTo(hdr->hwndFrom, WM_NOTIFY, hdr->idFrom, lParam, result)) return TRUE;
  AFX_NOTIFY notify{result, hdr};
  // WM_NOTIFY in the high word keeps notification codes apart from WM_COMMAND codes, which leave
  // it zero. NM_CLICK, -2, becomes 0x004EFFFE. The handler writes its answer through the result
  // pointer in notify.
  return OnCmdMsg(static_cast<UINT>(hdr->idFrom), static_cast<int>(MAKELONG(static_cast<WORD>(hdr->code), WM_NOTIFY)),
                  &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND) {
    // The reflected code carries the control's own code in the low word and the reflected message
    // in the high word. The id is 0, since the control is handling its own message and needs no id
    // to tell children apart.
    int code = static_cast<int>(MAKELONG(HIWORD(wParam), static_cast<WORD>(WM_REFLECT_BASE + WM_COMMAND)));
    // The qualified call skips OnCmdMsg overrides, so a reflected message is looked up for this
    // object and not routed on to a document, frame or application.
    if (CCmdTarget::OnCmdMsg(0, code, nullptr, nullptr)) {
      if (result) *result = 1;
      return TRUE;
    }
    return FALSE;
  }
  if (message == WM_NOTIFY && lParam) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    LRESULT local = 0;
    AFX_NOTIFY notify{result ? result : &local, hdr};
    int code = static_cast<int>(MAKELONG(static_cast<WORD>(hdr->code), static_cast<WORD>(WM_REFLECT_BASE + WM_NOTIFY)));
    return CCmdTarget::OnCmdMsg(0, code, &notify, nullptr);
  }
  // Owner-draw messages have no default reflection; a control that draws its own items handles
  // them by overriding OnChildNotify.
  return FALSE;
}

BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
  // Offers the message now being handled to the child, so it is meaningful only inside a handler.
  const MSG& m = AfxGetThreadState()->m_lastSentMsg;
  return ReflectTo(child, m.message, m.wParam, m.lParam, result);
}

// The base handlers below ignore their parameters and run Default on the current message. A
// derived handler that calls its base version thus gets the previous procedure's behaviour, and
// must do so while its own message is still current.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
// Handlers that return a value pass the default's result back, and OnWndMsg makes it the message's
// result. The void ones drop it, and the sender gets 0.
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
BOOL CWnd::OnQueryNewPalette() { return static_cast<BOOL>(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
