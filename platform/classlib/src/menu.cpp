// CMenu over the window system's menu model.
#include "classlib/menu.h"

#include <mutex>
#include <thread>
#include <unordered_map>

#include "classlib/module.h"
#include "classlib/wnd.h"
#include "window/system.h"

// Wraps menu handles in objects of two kinds. An object filled through Attach owns its menu and
// destroys it, while one made by FromHandle only refers to it. The latter are kept per thread and
// deleted at idle time, so a pointer from FromHandle must not be kept beyond the current message.
IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace {
// One map per thread, freed at that thread's idle time.
struct TempMenus {
  std::mutex mu;
  std::unordered_map<std::thread::id, std::unordered_map<HMENU, CMenu*>> map;
  bool idleHooked = false;
};
TempMenus& Temps() {
  static auto* t = new TempMenus;
  return *t;
}
}  // namespace

CMenu::~CMenu() {
  if (m_hMenu && !temporary_) ::DestroyMenu(m_hMenu);
}

CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu || !::IsMenu(menu)) return nullptr;
  std::lock_guard lock(Temps().mu);
  auto& m = Temps().map[std::this_thread::get_id()];
  // Only temporary objects are in the map, so a menu owned by another CMenu still gets a separate
  // one here.
  auto it = m.find(menu);
  if (it != m.end()) return it->second;
  auto* c = new CMenu;
  c->m_hMenu = menu;
  c->temporary_ = true;
  m[menu] = c;
  if (!Temps().idleHooked) {
    // Temporaries go at the next idle time, as temporary windows do.
    Temps().idleHooked = true;
    window::AddIdleHandler(&CMenu::DeleteTempMap);
  }
  return c;
}

void CMenu::DeleteTempMap() {
  std::unordered_map<HMENU, CMenu*> old;
  {
    std::lock_guard lock(Temps().mu);
    auto it = Temps().map.find(std::this_thread::get_id());
    if (it == Temps().map.end()) return;
    old.swap(it->second);
    Temps().map.erase(it);
  }
  // Deleted after the lock is released; the menus themselves stay, as these objects are marked
  // temporary.
  for (auto& [h, c] : old) delete c;
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }

BOOL CMenu::LoadMenu(UINT id) {
  HINSTANCE h = AfxFindResourceHandle(id, AfxResourceKind::Menu);
  return h ? Attach(::LoadMenuA(h, MAKEINTRESOURCEA(id))) : FALSE;
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Detaching first keeps the destructor from destroying the menu a second time.
  BOOL r = ::DestroyMenu(Detach());
  return r;
}

BOOL CMenu::Attach(HMENU menu) {
  // A null handle is refused, which is how a failed create or load comes back as FALSE.
  if (!menu || m_hMenu) return FALSE;
  m_hMenu = menu;
  temporary_ = false;
  return TRUE;
}

// The caller now has to destroy the menu.
HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  return h;
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  // The first call only asks for the length, without the terminating zero; the second copies the
  // text.
  int n = ::GetMenuStringA(m_hMenu, item, nullptr, 0, flags);
  int got = ::GetMenuStringA(m_hMenu, item, text.GetBuffer(n), n + 1, flags);
  text.ReleaseBuffer(got);
  return got;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->GetSafeHwnd() : nullptr, rect);
}
