// Menus as a model: a table of menu handles, each an ordered list of items
// (command, popup or separator) with check, grey and default state; menus
// built from module resources; and TrackPopupMenu, whose choice comes from
// the popup chooser (a test or the command line) instead of a person.
//
// Destroying a menu destroys its popups. Lookups by command search popups
// depth first, as the platform does. Handles are never reused.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "internal.h"
#include "window/resources.h"

namespace {

// A popup is held by handle, not by pointer, so a submenu destroyed on its own leaves an entry
// whose lookup fails cleanly in FindMenu. The handle counts only when MF_POPUP is set.
struct MenuItem {
  UINT flags;  // MF_* state bits without MF_BYPOSITION
  UINT id;
  HMENU popup;
  std::string text;
};

struct Menu {
  bool popup;
  std::vector<MenuItem> items;
  UINT defaultItem = static_cast<UINT>(-1);
};

// Has its own mutex, separate from the window state. It isn't recursive, so the helpers below
// expect it to be held and the exported functions take it once.
struct MenuTable {
  std::mutex mu;
  std::unordered_map<UINT_PTR, Menu> menus;
  UINT_PTR next = 0x100;
  window::PopupChooser chooser;
};

MenuTable& T() {
  // Allocated on first use and not deleted, so the table stays valid for code that runs during
  // process exit.
  static auto* t = new MenuTable;
  return *t;
}

// The pointer survives insertions of other menus, because unordered_map doesn't move its elements,
// but it dies when this menu is erased.
Menu* FindMenu(HMENU h) {
  auto it = T().menus.find(reinterpret_cast<UINT_PTR>(h));
  if (it == T().menus.end()) {
    window::SetLastError(window::kErrorInvalidMenuHandle);
    return nullptr;
  }
  return &it->second;
}

HMENU NewMenu(bool popup) {
  auto h = T().next++;
  T().menus[h] = Menu{popup, {}};
  return reinterpret_cast<HMENU>(h);
}

// The item named by position or by command (searching popups); the menu
// that holds it is returned through `owner`.
MenuItem* Locate(HMENU h, UINT item, UINT flags, Menu** owner = nullptr) {
  Menu* m = FindMenu(h);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) {
    // A position refers to this menu alone; popups are searched only by command.
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    return &m->items[item];
  }
  for (auto& it : m->items) {
    // Popups and separators don't match by command even if their id equals the number asked for.
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
      if (owner) *owner = m;
      return &it;
    }
    // Descends as soon as a popup is met, so a match inside an earlier popup wins over a later
    // item of this menu. The result points into an item vector and is valid only until that vector
    // changes.
    if (it.flags & MF_POPUP)
      if (auto* found = Locate(it.popup, item, flags, owner)) return found;
  }
  return nullptr;
}

void DestroyLocked(HMENU h) {
  auto it = T().menus.find(reinterpret_cast<UINT_PTR>(h));
  if (it == T().menus.end()) return;
  // The items are taken out and the entry erased before recursing, so a menu reachable from itself
  // ends the recursion: the second visit finds no entry. Unknown handles are ignored without
  // setting an error.
  auto items = std::move(it->second.items);
  T().menus.erase(it);
  for (auto& i : items)
    if (i.flags & MF_POPUP) DestroyLocked(i.popup);
}

MenuItem MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  // MF_BYPOSITION says how the caller addressed an item and isn't part of its state, so it is
  // removed before the flags are stored.
  MenuItem i{flags & ~MF_BYPOSITION, 0, nullptr, {}};
  if (flags & MF_POPUP)
    i.popup = reinterpret_cast<HMENU>(idOrPopup);
  else
    i.id = static_cast<UINT>(idOrPopup);
  // The text is copied, so the caller's buffer may go away afterwards. Separators keep none.
  if (!(flags & MF_SEPARATOR) && text) i.text = text;
  return i;
}

HMENU Build(const std::vector<window::MenuTemplateItem>& items, bool popup) {
  HMENU h = NewMenu(popup);
  for (auto& t : items) {
    MenuItem i{t.flags, t.id, nullptr, t.text};
    // The submenu is built completely before its item is added, and each nesting level gets a
    // handle of its own.
    if (t.flags & MF_POPUP) i.popup = Build(t.children, true);
    FindMenu(h)->items.push_back(std::move(i));
  }
  return h;
}

}  // namespace

HMENU CreateMenu() {
  std::lock_guard lock(T().mu);
  return NewMenu(false);
}

HMENU CreatePopupMenu() {
  std::lock_guard lock(T().mu);
  return NewMenu(true);
}

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard lock(T().mu);
  // This check supplies the error for a bad handle, since DestroyLocked reports none.
  if (!FindMenu(menu)) return FALSE;
  DestroyLocked(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard lock(T().mu);
  // Asks the table directly instead of FindMenu, so testing an unknown handle leaves the last
  // error alone.
  return T().menus.count(reinterpret_cast<UINT_PTR>(menu)) ? TRUE : FALSE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  std::lock_guard lock(T().mu);
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  // A popup must exist before it can be attached. From then on, destroying this menu destroys it
  // too.
  if ((flags & MF_POPUP) && !FindMenu(reinterpret_cast<HMENU>(idOrPopup))) return FALSE;
  m->items.push_back(MakeItem(flags, idOrPopup, text));
  return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  std::lock_guard lock(T().mu);
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  if ((flags & MF_POPUP) && !FindMenu(reinterpret_cast<HMENU>(idOrPopup))) return FALSE;
  auto item = MakeItem(flags, idOrPopup, text);
  if (flags & MF_BYPOSITION) {
    // A position past the end (including -1) appends.
    std::size_t at = std::min<std::size_t>(position, m->items.size());
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return TRUE;
  }
  Menu* owner = nullptr;
  // By command, the new item goes in front of the match, in whichever menu holds it, which may be
  // a nested popup. Without a match it is appended to the menu passed in.
  MenuItem* before = Locate(menu, position, flags, &owner);
  if (!before) {
    m->items.push_back(std::move(item));
    return TRUE;
  }
  // The index is taken before inserting, because growing the vector would invalidate the pointer.
  auto at = before - owner->items.data();
  owner->items.insert(owner->items.begin() + at, std::move(item));
  return TRUE;
}

// Replaces the whole item, so earlier check and grey bits survive only if the caller passes them
// again in flags.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  std::lock_guard lock(T().mu);
  MenuItem* i = Locate(menu, position, flags);
  if (!i) return FALSE;
  *i = MakeItem(flags, idOrPopup, text);
  return TRUE;
}

static BOOL RemoveItem(HMENU menu, UINT position, UINT flags, bool destroy) {
  std::lock_guard lock(T().mu);
  Menu* owner = nullptr;
  MenuItem* i = Locate(menu, position, flags, &owner);
  if (!i) return FALSE;
  // Saved before the erase, which invalidates the item pointer.
  HMENU popup = (i->flags & MF_POPUP) ? i->popup : nullptr;
  owner->items.erase(owner->items.begin() + (i - owner->items.data()));
  if (destroy && popup) DestroyLocked(popup);
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, true); }
// The detached popup stays in the table, and the caller must destroy it or attach it elsewhere.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, false); }

int GetMenuItemCount(HMENU menu) {
  std::lock_guard lock(T().mu);
  Menu* m = FindMenu(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard lock(T().mu);
  Menu* m = FindMenu(menu);
  // The same -1 answers for a bad menu, a position out of range and a popup item; a separator
  // gives 0.
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return static_cast<UINT>(-1);
  auto& i = m->items[position];
  if (i.flags & MF_POPUP) return static_cast<UINT>(-1);
  return (i.flags & MF_SEPARATOR) ? 0 : i.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard lock(T().mu);
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  auto& i = m->items[position];
  return (i.flags & MF_POPUP) ? i.popup : nullptr;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(T().mu);
  MenuItem* i = Locate(menu, item, flags);
  if (!i) return static_cast<UINT>(-1);
  if (i->flags & MF_POPUP) {
    Menu* sub = FindMenu(i->popup);
    // For a popup the item count sits above the low flag byte: three items contribute 0x300. A
    // popup whose menu is gone counts as empty.
    return (static_cast<UINT>(sub ? sub->items.size() : 0) << 8) | (i->flags & 0xFF);
  }
  return i->flags;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  std::lock_guard lock(T().mu);
  MenuItem* i = Locate(menu, item, flags);
  if (!i) return 0;
  // Without a usable buffer the full length is returned, so a caller can size one first.
  if (!buffer || size <= 0) return static_cast<int>(i->text.size());
  // One byte is kept for the terminator: "Open" with size 3 is stored as "Op" and returns 2.
  int n = std::min<int>(size - 1, static_cast<int>(i->text.size()));
  std::memcpy(buffer, i->text.data(), n);
  buffer[n] = 0;
  return n;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  std::lock_guard lock(T().mu);
  // The one argument carries both the lookup mode and the new check state. The result is the
  // previous check bit, so 0 means unchecked and -1 means not found.
  MenuItem* i = Locate(menu, item, check);
  if (!i) return static_cast<DWORD>(-1);
  DWORD old = i->flags & MF_CHECKED;
  i->flags = (i->flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard lock(T().mu);
  MenuItem* i = Locate(menu, item, enable);
  if (!i) return -1;
  BOOL old = static_cast<BOOL>(i->flags & (MF_GRAYED | MF_DISABLED));
  // Passing neither bit enables the item. Other state, such as a check mark, is kept.
  i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  std::lock_guard lock(T().mu);
  bool found = false;
  for (UINT x = first; x <= last; ++x) {
    MenuItem* i = Locate(menu, x, flags);
    // Gaps in the range are skipped. With first 10, last 12 and check 11, items 10 and 12 are
    // cleared and 11 is checked; the result is TRUE only if 11 exists.
    if (!i) continue;
    if (x == check) {
      i->flags |= MF_CHECKED;
      found = true;
    } else {
      i->flags &= ~MF_CHECKED;
    }
  }
  return found ? TRUE : FALSE;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT) {
  std::lock_guard lock(T().mu);
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  m->defaultItem = item;
  return TRUE;
}

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) {
    window::SetLastError(window::kErrorResourceNameNotFound);
    return nullptr;
  }
  const auto* res = window::ModuleResourcesOf(instance);
  UINT id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
  if (!res || !res->menus.count(id)) {
    window::SetLastError(window::kErrorResourceNameNotFound);
    return nullptr;
  }
  std::lock_guard lock(T().mu);
  // Each load builds new menus from the template, so changing or destroying one loaded copy
  // doesn't affect another.
  return Build(res->menus.at(id), false);
}

HMENU GetMenu(HWND hwnd) {
  auto w = window::detail::Find(hwnd);
  return w ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  // The window's menu field is guarded by the window state's mutex, not by the menu table's. The
  // handle is stored as given, and a menu set earlier is not destroyed.
  std::lock_guard lock(window::detail::S().mu);
  auto w = window::detail::FindLocked(hwnd);
  if (!w) return FALSE;
  w->menu = menu;
  return TRUE;
}

void window::SetPopupChooser(PopupChooser chooser) {
  std::lock_guard lock(T().mu);
  T().chooser = std::move(chooser);
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, void*) {
  window::PopupChooser chooser;
  {
    std::lock_guard lock(T().mu);
    if (!FindMenu(menu)) return FALSE;
    // Copied so that it runs without the lock. The chooser and the WM_INITMENUPOPUP handler may
    // call menu functions, which would otherwise deadlock.
    chooser = T().chooser;
  }
  if (!IsWindow(owner)) return FALSE;
  // Sent before the choice, so the owner can still check, grey or add items.
  if (!(flags & TPM_NONOTIFY)) SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  UINT choice = chooser ? chooser(menu, POINT{x, y}, owner) : 0;
  if (choice) {
    // Only an enabled command of this menu can be chosen.
    std::lock_guard lock(T().mu);
    // Looked up only now, because the handler or the chooser may have changed the menu in the
    // meantime.
    MenuItem* i = Locate(menu, choice, MF_BYCOMMAND);
    if (!i || (i->flags & (MF_GRAYED | MF_DISABLED))) choice = 0;
  }
  // The caller gets the command itself, 0 for none, and no WM_COMMAND is posted. Otherwise the
  // result is TRUE even when nothing was chosen.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(choice);
  if (choice) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(choice), 0), 0);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, LPCRECT) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}
