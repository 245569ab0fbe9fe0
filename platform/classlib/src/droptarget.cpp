// Drop targets by window, and the played drag.
#include "classlib/droptarget.h"

#include <mutex>
#include <unordered_map>

#include "classlib/view.h"

namespace {
// Maps a window to its target without owning either; the mutex guards the map for all threads.
struct Targets {
  std::mutex mu;
  std::unordered_map<HWND, COleDropTarget*> map;
};
Targets& T() {
  // Never destroyed, so targets that are themselves static can still revoke during program exit.
  static auto* t = new Targets;
  return *t;
}
CView* ViewOf(CWnd* wnd) { return DYNAMIC_DOWNCAST(CView, wnd); }
}  // namespace

COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd* wnd) {
  // A target serves one window at a time, and a window keeps its first target until that one is
  // revoked.
  if (!wnd || !::IsWindow(wnd->GetSafeHwnd()) || hwnd_) return FALSE;
  std::lock_guard lock(T().mu);
  if (T().map.count(wnd->m_hWnd)) return FALSE;
  hwnd_ = wnd->m_hWnd;
  T().map[hwnd_] = this;
  return TRUE;
}

void COleDropTarget::Revoke() {
  if (!hwnd_) return;
  std::lock_guard lock(T().mu);
  auto it = T().map.find(hwnd_);
  // The entry may have been dropped and the handle registered again by another target, so only an
  // entry of this object is erased.
  if (it != T().map.end() && it->second == this) T().map.erase(it);
  hwnd_ = nullptr;
}

COleDropTarget* COleDropTarget::FindFor(HWND hwnd, HWND* registered) {
  // Climbs from the window to its parents until one is registered. The lock is taken anew for each
  // step.
  for (HWND h = hwnd; h; h = ::GetParent(h)) {
    std::lock_guard lock(T().mu);
    auto it = T().map.find(h);
    if (it == T().map.end()) continue;
    if (!::IsWindow(h)) {  // the window died without revoking
      T().map.erase(it);
      return nullptr;
    }
    if (registered) *registered = h;
    return it->second;
  }
  return nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
  CView* v = ViewOf(wnd);
  return v ? v->OnDragEnter(data, keyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
  CView* v = ViewOf(wnd);
  return v ? v->OnDragOver(data, keyState, point) : DROPEFFECT_NONE;
}

BOOL COleDropTarget::OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) {
  CView* v = ViewOf(wnd);
  return v ? v->OnDrop(data, effect, point) : FALSE;
}

void COleDropTarget::OnDragLeave(CWnd* wnd) {
  if (CView* v = ViewOf(wnd)) v->OnDragLeave();
}

// Plays a drag in one call: enter, over, then either drop or leave. The answer of OnDragOver
// replaces that of OnDragEnter.
DROPEFFECT classlib::DragOverWindow(IDataObject* data, POINT screen, DWORD keyState, bool drop, HWND target) {
  HWND under = target ? target : ::WindowFromPoint(screen);
  HWND reg = nullptr;
  COleDropTarget* t = under ? COleDropTarget::FindFor(under, &reg) : nullptr;
  if (!t || !data) return DROPEFFECT_NONE;
  CWnd* wnd = CWnd::FromHandle(reg);
  CPoint client(screen);
  ::ScreenToClient(reg, &client);
  COleDataObject wrapped;
  // FALSE leaves the reference with the caller; the wrapper does not release it.
  wrapped.Attach(data, FALSE);
  DROPEFFECT effect = t->OnDragEnter(wnd, &wrapped, keyState, client);
  effect = t->OnDragOver(wnd, &wrapped, keyState, client);
  // The scroll bit alone is no offer to drop. Copy combined with scroll is dropped as plain copy.
  if (drop && (effect & ~DROPEFFECT_SCROLL) != DROPEFFECT_NONE) {
    if (t->OnDrop(wnd, &wrapped, effect & ~DROPEFFECT_SCROLL, client)) return effect & ~DROPEFFECT_SCROLL;
    return DROPEFFECT_NONE;
  }
  t->OnDragLeave(wnd);
  return DROPEFFECT_NONE;
}
