// The built-in controls (button, edit, static, list box, combo box; the
// scroll bar lives in scroll.cpp) as state
// without drawing, the dialog manager (dialogs from templates, modal loops,
// dialog items) and the message-box service.
//
// Controls keep their state in the window record and answer the platform's
// messages (BM_*, LB_*, CB_*, WM_SETTEXT...); a user's action is simulated
// through window::input and produces the platform's notifications. Sorted
// lists order case-blind. A modal loop runs until EndDialog; when its queue
// is empty it sends WM_ENTERIDLE to the owner and runs the modal script.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

#include "internal.h"
#include "window/resources.h"

using namespace window::detail;

namespace {

// State of a button kept between messages. The check value is whatever BM_SETCHECK stored or a
// click computed; pushed is independent of it and is set by BM_SETSTATE.
struct ButtonState : ControlState {
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;
};

// State shared by list boxes and combo boxes. The selection cur is an index into items, or -1 for
// no selection, so code that inserts or erases items has to adjust it.
struct ListState : ControlState {
  struct Item {
    std::string text;
    LPARAM data;
  };
  std::vector<Item> items;
  int cur = -1;
};

// Finds the control state in the window record and creates it on first use; a dead handle gives
// null. The cast is unchecked, so a window must be asked for the same T throughout its life. The
// lock covers just the lookup: the pointer is used after it is released and belongs to the record,
// so fetch it again after sending messages that could destroy the window.
template <class T>
T* StateOf(HWND h) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(h);
  if (!w) return nullptr;
  if (!w->control) w->control = std::make_unique<T>();
  return static_cast<T*>(w->control.get());
}

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)); }

// Packs the control id into the low word and the notification code into the high word, with the
// control's handle as LPARAM. The send is synchronous, so the parent's handler has run by the time
// this returns.
void NotifyParent(HWND h, WORD code) {
  HWND parent = GetParent(h);
  if (parent)
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(h)), code), reinterpret_cast<LPARAM>(h));
}

bool IsRadio(DWORD style) {
  DWORD t = style & BS_TYPEMASK;
  return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

LRESULT CALLBACK_Button(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case BM_GETCHECK: {
      auto* s = StateOf<ButtonState>(h);
      return s ? static_cast<LRESULT>(s->check) : 0;
    }
    case BM_SETCHECK: {
      if (auto* s = StateOf<ButtonState>(h)) s->check = w;
      return 0;
    }
    // The check value sits in the low bits and 0x4 is added while pushed, so a checked (1) and
    // pushed button answers 5.
    case BM_GETSTATE: {
      auto* s = StateOf<ButtonState>(h);
      return s ? static_cast<LRESULT>(s->check | (s->pushed ? 0x4 : 0)) : 0;
    }
    case BM_SETSTATE: {
      if (auto* s = StateOf<ButtonState>(h)) s->pushed = w != 0;
      return 0;
    }
    case BM_CLICK:
    case WM_LBUTTONUP: {
      // A disabled button ignores the click entirely: no state change and no notification.
      if (!IsWindowEnabled(h)) return 0;
      DWORD style = StyleOf(h);
      DWORD type = style & BS_TYPEMASK;
      auto* s = StateOf<ButtonState>(h);
      if (!s) return 0;
      // A checkbox in the third state becomes checked, since whatever is not BST_CHECKED turns
      // into it.
      if (type == BS_AUTOCHECKBOX) s->check = s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
      if (type == BS_AUTO3STATE) s->check = (s->check + 1) % 3;
      if (type == BS_AUTORADIOBUTTON) {
        // The walk wraps round the group and stops on reaching h again, or at null if h is not
        // among the parent's children. A lone radio button is its own successor, so the loop body
        // is skipped.
        HWND parent = GetParent(h);
        // Unchecks the other radio buttons of the group.
        for (HWND g = GetNextDlgGroupItem(parent, h, FALSE); g && g != h; g = GetNextDlgGroupItem(parent, g, FALSE))
          if (IsRadio(StyleOf(g))) SendMessageA(g, BM_SETCHECK, BST_UNCHECKED, 0);
        // The state is looked up again because the messages sent above run other window
        // procedures, which could have destroyed this window.
        if (auto* again = StateOf<ButtonState>(h)) again->check = BST_CHECKED;
      }
      // Sent after the check state is final, so a parent that queries the button from its handler
      // reads the new value.
      NotifyParent(h, BN_CLICKED);
      return 0;
    }
    case WM_GETDLGCODE: {
      DWORD type = StyleOf(h) & BS_TYPEMASK;
      if (IsRadio(StyleOf(h))) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      return DLGC_BUTTON;
    }
  }
  return DefWindowProcA(h, m, w, l);
}

// Edit control whose content is the window text itself, with no separate state. Typing is turned
// into a whole-text replacement, so typed and programmatic changes share the WM_SETTEXT path and
// its notification.
LRESULT CALLBACK_Edit(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(h, m, w, l);
      // The text is stored first, so a parent reading the control on EN_CHANGE gets the new
      // content.
      NotifyParent(h, EN_CHANGE);
      return r;
    }
    case WM_CHAR: {
      if (StyleOf(h) & ES_READONLY) return 0;
      int n = GetWindowTextLengthA(h);
      // One extra character leaves room for the terminator GetWindowTextA writes; the resize below
      // drops it again.
      std::string t(static_cast<std::size_t>(n) + 1, '\0');
      GetWindowTextA(h, t.data(), n + 1);
      t.resize(static_cast<std::size_t>(n));
      // Editing happens at the end of the text, as no caret is kept: backspace removes the last
      // character and has nothing to remove from an empty text. Printable characters are appended,
      // and ES_NUMBER rejects non-digits before the text is touched.
      if (w == VK_BACK) {
        if (!t.empty()) t.pop_back();
      } else if (w >= 0x20) {
        if ((StyleOf(h) & ES_NUMBER) && !(w >= '0' && w <= '9')) return 0;
        t += static_cast<char>(w);
      }
      SetWindowTextA(h, t.c_str());
      return 0;
    }
    case WM_SETFOCUS: NotifyParent(h, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(h, EN_KILLFOCUS); return 0;
    case EM_LIMITTEXT:
    case EM_SETREADONLY:
      if (m == EM_SETREADONLY) {
        DWORD s = StyleOf(h);
        // Read-only is kept as a style bit, which the WM_CHAR branch tests on each character.
        SetWindowLongPtrA(h, GWL_STYLE, w ? (s | ES_READONLY) : (s & ~ES_READONLY));
      }
      return TRUE;
    case WM_GETDLGCODE: return DLGC_HASSETSEL;
  }
  return DefWindowProcA(h, m, w, l);
}

// Messages shared by list and combo boxes; `combo` picks the CB_ numbers.
struct ListCodes {
  UINT add, insert, del, reset, setcur, getcur, gettext, gettextlen, count, find, findexact, select, getdata, setdata;
  DWORD sortStyle;
};
constexpr ListCodes kListBox{LB_ADDSTRING,       LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_SETCURSEL,
                             LB_GETCURSEL,       LB_GETTEXT,      LB_GETTEXTLEN,   LB_GETCOUNT,     LB_FINDSTRING,
                             LB_FINDSTRINGEXACT, LB_SELECTSTRING, LB_GETITEMDATA,  LB_SETITEMDATA,  LBS_SORT};
constexpr ListCodes kComboBox{CB_ADDSTRING,       CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_SETCURSEL,
                              CB_GETCURSEL,       CB_GETLBTEXT,    CB_GETLBTEXTLEN, CB_GETCOUNT,     CB_FINDSTRING,
                              CB_FINDSTRINGEXACT, CB_SELECTSTRING, CB_GETITEMDATA,  CB_SETITEMDATA,  CBS_SORT};

// Index of the first item after `start` (wrapping) that begins with, or
// equals, the text, ignoring case.
int FindItem(const ListState& s, WPARAM start, const char* text, bool exact) {
  // Start -1 or an index out of range begins at item 0. With 3 items and start 2, the order tried
  // is 0, 1, 2, so the start item itself comes last. An empty list skips the loop and with it the
  // modulo by zero. An empty text matches as a prefix of whatever item comes first.
  if (!text) return -1;
  std::string_view t(text);
  int n = static_cast<int>(s.items.size());
  int from = static_cast<int>(static_cast<INT_PTR>(start));
  if (from < -1 || from >= n) from = -1;
  for (int k = 1; k <= n; ++k) {
    int i = (from + k) % n;
    std::string_view item = s.items[i].text;
    bool hit = exact ? EqualsNoCase(item, t) : (item.size() >= t.size() && EqualsNoCase(item.substr(0, t.size()), t));
    if (hit) return i;
  }
  return -1;
}

// Carries out one list message using the numbers in c. It clears handled for a message it does not
// know, and the caller then passes that on to DefWindowProcA. A result of -1 with handled set is a
// real answer: the platform's error value.
LRESULT ListMessage(const ListCodes& c, bool combo, HWND h, UINT m, WPARAM w, LPARAM l, bool& handled) {
  handled = true;
  auto* s = StateOf<ListState>(h);
  if (!s) return -1;
  int n = static_cast<int>(s->items.size());
  // The cast to a signed type makes an index passed as -1 negative instead of huge. The count n
  // was taken before the message changed anything, so valid must be asked before inserting or
  // erasing.
  auto valid = [&](WPARAM i) { return static_cast<INT_PTR>(i) >= 0 && static_cast<INT_PTR>(i) < n; };
  // Makes a combo box's window text follow its selection, empty when nothing is selected. It goes
  // straight to DefWindowProcA and sends the parent no notification. For a list box it does
  // nothing.
  auto syncText = [&] {
    if (combo)
      DefWindowProcA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s->cur >= 0 ? s->items[s->cur].text.c_str() : ""));
  };
  if (m == c.add || m == c.insert) {
    const char* text = reinterpret_cast<const char*>(l);
    ListState::Item item{text ? text : "", 0};
    int at;
    // Sorting applies to the add message alone; an insert puts the item where it is told, even in
    // a sorted list. upper_bound places an item after those that compare equal, so "a" added to a
    // list holding "A" lands behind it.
    if (m == c.add && (StyleOf(h) & c.sortStyle)) {
      auto it = std::upper_bound(s->items.begin(), s->items.end(), item,
                                 [](const auto& a, const auto& b) { return CompareNoCase(a.text, b.text) < 0; });
      at = static_cast<int>(it - s->items.begin());
    } else if (m == c.add || static_cast<INT_PTR>(w) < 0 || static_cast<INT_PTR>(w) > n) {
      if (m == c.insert && static_cast<INT_PTR>(w) > n) return -1;
      at = n;
    } else {
      at = static_cast<int>(w);
    }
    s->items.insert(s->items.begin() + at, std::move(item));
    // Keeps the selection on the same item: with cur 2, an insert at 1 moves cur to 3. No
    // selection (-1) is below every position and stays as it is.
    if (s->cur >= at) ++s->cur;
    return at;
  }
  if (m == c.del) {
    if (!valid(w)) return -1;
    int i = static_cast<int>(w);
    s->items.erase(s->items.begin() + i);
    // Deleting the selected item leaves no selection; deleting one before it shifts the index down
    // to stay on the same item.
    if (s->cur == i)
      s->cur = -1;
    else if (s->cur > i)
      --s->cur;
    return static_cast<LRESULT>(s->items.size());
  }
  if (m == c.reset) {
    s->items.clear();
    s->cur = -1;
    syncText();
    return 0;
  }
  if (m == c.setcur) {
    // An invalid index, including a deliberate -1, clears the selection and answers -1, so the
    // caller cannot tell the two apart by the result.
    if (!valid(w)) {
      s->cur = -1;
      syncText();
      return -1;
    }
    s->cur = static_cast<int>(w);
    syncText();
    return s->cur;
  }
  if (m == c.getcur) return s->cur;
  if (m == c.count) return n;
  if (m == c.gettextlen) return valid(w) ? static_cast<LRESULT>(s->items[w].text.size()) : -1;
  if (m == c.gettext) {
    // The buffer size is not known here. The caller must supply room for the length reported by
    // the length message plus one for the terminator.
    if (!valid(w) || !l) return -1;
    auto& t = s->items[w].text;
    std::memcpy(reinterpret_cast<char*>(l), t.c_str(), t.size() + 1);
    return static_cast<LRESULT>(t.size());
  }
  if (m == c.find || m == c.findexact) return FindItem(*s, w, reinterpret_cast<const char*>(l), m == c.findexact);
  if (m == c.select) {
    // Selects by prefix, searching after index w. When nothing matches, the current selection is
    // left alone and -1 is returned.
    int i = FindItem(*s, w, reinterpret_cast<const char*>(l), false);
    if (i >= 0) {
      s->cur = i;
      syncText();
    }
    return i;
  }
  if (m == c.getdata) return valid(w) ? s->items[w].data : -1;
  if (m == c.setdata) {
    if (!valid(w)) return -1;
    s->items[w].data = l;
    return 0;
  }
  handled = false;
  return 0;
}

LRESULT CALLBACK_ListBox(HWND h, UINT m, WPARAM w, LPARAM l) {
  bool handled;
  LRESULT r = ListMessage(kListBox, false, h, m, w, l, handled);
  return handled ? r : DefWindowProcA(h, m, w, l);
}

LRESULT CALLBACK_ComboBox(HWND h, UINT m, WPARAM w, LPARAM l) {
  bool handled;
  LRESULT r = ListMessage(kComboBox, true, h, m, w, l, handled);
  return handled ? r : DefWindowProcA(h, m, w, l);
}

LRESULT CALLBACK_Static(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Dialog records live in the dialog window's extra slots; this is the rest.
struct DialogState : ControlState {
  bool ended = false;
  INT_PTR result = 0;
  HWND ownerDisabled = nullptr;
  SIZE baseUnits{};  // from the template's font; zero until the dialog is made from one
};

LRESULT DialogWndProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefDlgProcA(h, m, w, l); }

// Process-wide settings and logs for dialogs and message boxes, guarded by mu. That mutex is not
// recursive, so callbacks taken from here are copied out and called after it is released.
struct Services {
  std::mutex mu;
  std::deque<int> answers;
  std::vector<window::MessageBoxRecord> records;
  window::ModalScript modal;
  std::shared_ptr<window::DialogFontMeasurer> measurer;
};
Services& Svc() {
  // Allocated once and not deleted, so it stays usable while other static objects are being
  // destroyed at exit.
  static auto* s = new Services;
  return *s;
}

}  // namespace

namespace window::detail {
ATOM RegisterSystemClass(const char* name, WNDPROC proc, int extra);
LRESULT ScrollBarProc(HWND h, UINT m, WPARAM w, LPARAM l);

// May be called repeatedly and from several threads: the first call registers, and concurrent
// callers wait until it is done. The dialog class asks for DLGWINDOWEXTRA bytes, which hold the
// DWLP_ slots used by DefDlgProcA.
void RegisterSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterSystemClass("Button", CALLBACK_Button, 0);
    RegisterSystemClass("Edit", CALLBACK_Edit, 0);
    RegisterSystemClass("Static", CALLBACK_Static, 0);
    RegisterSystemClass("ListBox", CALLBACK_ListBox, 0);
    RegisterSystemClass("ComboBox", CALLBACK_ComboBox, 0);
    RegisterSystemClass("ScrollBar", ScrollBarProc, 0);
    RegisterSystemClass("#32770", DialogWndProc, DLGWINDOWEXTRA);
  });
}
}  // namespace window::detail

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  // The group of a control runs from the nearest WS_GROUP at or before it to
  // the next WS_GROUP, in z-order, which for a dialog is the tab order.
  std::vector<HWND> kids;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
  auto it = std::find(kids.begin(), kids.end(), control);
  // Only direct children of the dialog are searched, so a null or nested control gives null.
  if (it == kids.end()) return nullptr;
  std::size_t i = static_cast<std::size_t>(it - kids.begin());
  std::size_t start = i;
  while (start > 0 && !(StyleOf(kids[start]) & WS_GROUP)) --start;
  std::size_t end = i + 1;
  while (end < kids.size() && !(StyleOf(kids[end]) & WS_GROUP)) ++end;
  std::size_t count = end - start;
  std::size_t pos = i - start;
  // Wraps inside the group. With children A (WS_GROUP), B, C, D (WS_GROUP) and control C, start is
  // 0, count 3 and pos 2, so next is 0, which is A; going back from A gives (0 + 3 - 1) % 3 = 2,
  // which is C. Adding count first keeps the unsigned subtraction from going below zero.
  std::size_t next = previous ? (pos + count - 1) % count : (pos + 1) % count;
  return kids[start + next];
}

// Collects the enabled direct children with WS_TABSTOP in z-order and steps through them, wrapping
// at both ends.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> tabs;
  std::vector<HWND> kids;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
  for (HWND c : kids)
    if ((StyleOf(c) & WS_TABSTOP) && IsWindowEnabled(c)) tabs.push_back(c);
  if (tabs.empty()) return nullptr;
  auto it = std::find(tabs.begin(), tabs.end(), control);
  // A control that is not a tab stop, or null, starts from the outside: the first stop going
  // forward, the last going back. Dialog creation passes null to get the initial focus candidate.
  if (it == tabs.end()) return previous ? tabs.back() : tabs.front();
  std::size_t i = static_cast<std::size_t>(it - tabs.begin());
  return tabs[previous ? (i + tabs.size() - 1) % tabs.size() : (i + 1) % tabs.size()];
}

// Affects later measurements; a dialog created from a template keeps the units stored at its
// creation. A null measurer brings back the built-in fallback.
void window::SetDialogFontMeasurer(std::shared_ptr<DialogFontMeasurer> measurer) {
  std::lock_guard lock(Svc().mu);
  Svc().measurer = std::move(measurer);
}

namespace {
// Four horizontal units make one base width and eight vertical units one base height. With base
// units 6 by 13, x = 50 becomes 75 and y = 14 becomes 182 / 8 = 22, as the division truncates.
void MapWithUnits(RECT* r, SIZE u) {
  r->left = r->left * u.cx / 4;
  r->right = r->right * u.cx / 4;
  r->top = r->top * u.cy / 8;
  r->bottom = r->bottom * u.cy / 8;
}

SIZE MeasureBaseUnits(WORD pointSize, const std::string& face) {
  std::shared_ptr<window::DialogFontMeasurer> measurer;
  {
    std::lock_guard lock(Svc().mu);
    // Copying the shared pointer keeps the measurer alive if it is replaced meanwhile, and lets it
    // run without the lock held.
    measurer = Svc().measurer;
  }
  SIZE units = measurer ? measurer->BaseUnits(pointSize, face) : SIZE{};
  // Covers both a missing measurer and one that reports a useless size, so callers get positive
  // units.
  if (units.cx <= 0 || units.cy <= 0) units = SIZE{6, 13};
  return units;
}

// The base units MapDialogRect uses for `dialog`: its own, else the default's.
SIZE BaseUnitsFor(HWND dialog) {
  {
    std::lock_guard lock(S().mu);
    auto w = FindLocked(dialog);
    // The class name is checked before the cast because other windows keep a different state type
    // in the same field.
    if (w && w->cls->name == "#32770" && w->control) {
      const SIZE own = static_cast<DialogState*>(w->control.get())->baseUnits;
      if (own.cx > 0) return own;
    }
  }
  return MeasureBaseUnits(0, {});
}
}  // namespace

SIZE window::DialogBaseUnitsOf(const DialogTemplate& t) {
  // Without a face name the template's point size is ignored and the default units are used.
  return t.faceName.empty() ? MeasureBaseUnits(0, {}) : MeasureBaseUnits(t.pointSize, t.faceName);
}

LONG GetDialogBaseUnits() {
  const SIZE u = MeasureBaseUnits(0, {});
  // Width goes in the low word and height in the high word, so 6 by 13 gives 0x000D0006.
  return static_cast<LONG>(MAKELONG(u.cx, u.cy));
}

BOOL MapDialogRect(HWND dialog, LPRECT r) {
  if (!r) return FALSE;
  MapWithUnits(r, BaseUnitsFor(dialog));
  return TRUE;
}

// Builds a dialog in a fixed order: hidden window, items, WM_INITDIALOG, then focus and display.
// It returns null if the template is missing, if the window or an item cannot be created, or if
// the dialog is destroyed during initialisation.
HWND CreateDialogIndirectParamA(HINSTANCE instance, const window::DialogTemplate* t, HWND owner, DLGPROC proc,
                                LPARAM param) {
  if (!t) {
    window::SetLastError(window::kErrorResourceNameNotFound);
    return nullptr;
  }
  window::detail::RegisterSystemClasses();
  // The template's font sets the scale of everything in it.
  const SIZE units = window::DialogBaseUnitsOf(*t);
  RECT r{t->x, t->y, t->x + t->cx, t->y + t->cy};
  MapWithUnits(&r, units);
  // The window is created hidden so that its items and WM_INITDIALOG come first; the template's
  // own style decides at the end whether it is shown.
  DWORD style = t->style & ~WS_VISIBLE;
  bool child = (style & (WS_CHILD | WS_POPUP)) == WS_CHILD;
  if (child && owner) {
    // A child dialog sits at its position inside the parent.
  } else if (owner) {
    // A popup's template position is relative to the owner's client area. If that area starts at
    // screen (100, 50), a mapped position of (15, 26) becomes (115, 76), and the whole rectangle
    // moves by the same offset.
    POINT o{r.left, r.top};
    ClientToScreen(owner, &o);
    OffsetRect(&r, o.x - r.left, o.y - r.top);
  }
  // The dialog procedure is in place before WM_CREATE, so it sees everything.
  // A hook the caller armed (the class library joining its object) runs too.
  window::SetNextCreateHook([proc, units, outer = window::TakeNextCreateHook()](HWND h, CREATESTRUCTA* cs) {
    SetWindowLongPtrA(h, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (auto* state = StateOf<DialogState>(h)) state->baseUnits = units;
    if (outer) outer(h, cs);
  });
  HWND dlg = CreateWindowExA(t->exStyle, "#32770", t->caption.c_str(), style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, owner, nullptr, instance, nullptr);
  if (!dlg) return nullptr;
  for (const auto& item : t->items) {
    RECT ir{item.x, item.y, item.x + item.cx, item.y + item.cy};
    MapWithUnits(&ir, units);
    DWORD is = item.style | WS_CHILD;
    HWND c = CreateWindowExA(item.exStyle, item.className.c_str(), item.text.c_str(), is, ir.left, ir.top,
                             ir.right - ir.left, ir.bottom - ir.top, dlg,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), instance, nullptr);
    if (!c) {
      std::fprintf(stderr, "dialog %u: control %u of class \"%s\" could not be created\n", t->id, item.id,
                   item.className.c_str());
      // One failed item cancels the whole dialog; destroying the window takes the items already
      // created with it.
      DestroyWindow(dlg);
      return nullptr;
    }
    // Items go behind the earlier ones, so the z-order is the tab order.
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  LRESULT focus = SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // The handler may have destroyed the dialog, in which case the handle must not be used or
  // returned.
  if (!IsWindow(dlg)) return nullptr;
  if (focus && first && (t->style & WS_VISIBLE)) SetFocus(first);
  if (t->style & WS_VISIBLE) ShowWindow(dlg, child ? SW_SHOWNA : SW_SHOW);
  return dlg;
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  return CreateDialogIndirectParamA(instance, window::FindDialogTemplate(instance, name), owner, proc, param);
}

namespace {
// Like StateOf, but it checks the class first, so a non-dialog or dead handle gives null. The
// modal loop relies on this to notice that its dialog is gone.
DialogState* DlgState(HWND h) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(h);
  if (!w || w->cls->name != "#32770") return nullptr;
  if (!w->control) w->control = std::make_unique<DialogState>();
  return static_cast<DialogState*>(w->control.get());
}
}  // namespace

// Runs a dialog modally and returns the value given to EndDialog, IDCANCEL if the dialog went away
// or a quit arrived first, or -1 if it could not be created.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const window::DialogTemplate* t, HWND owner, DLGPROC proc,
                                LPARAM param) {
  if (!t) {
    window::SetLastError(window::kErrorResourceNameNotFound);
    return -1;
  }
  // Works on a copy because the caller's template is const; a modal dialog is forced to be a
  // visible popup whatever its template says.
  window::DialogTemplate visible = *t;
  visible.style |= WS_VISIBLE;
  visible.style &= ~WS_CHILD;
  visible.style |= WS_POPUP;
  HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  bool disabled = false;
  // Remembers whether this call did the disabling. A nested modal dialog whose owner is already
  // disabled therefore leaves it disabled when it closes.
  if (top && IsWindowEnabled(top)) {
    EnableWindow(top, FALSE);
    disabled = true;
  }
  HWND dlg = CreateDialogIndirectParamA(instance, &visible, top, proc, param);
  INT_PTR result = -1;
  if (dlg) {
    int idleScriptRuns = 0;
    for (;;) {
      // The state is fetched afresh on each pass, since any handler or script run in the previous
      // one may have ended or destroyed the dialog.
      DialogState* s = DlgState(dlg);
      if (!s || s->ended) break;
      MSG msg;
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          // The quit message is put back so that the loop outside this one sees it and ends too.
          PostQuitMessage(static_cast<int>(msg.wParam));
          break;
        }
        // The message filter has first refusal, then dialog keys, then plain dispatch.
        // IsDialogMessageA dispatches what it accepts, so a second dispatch would deliver the
        // message twice.
        if (!window::FilterMessage(&msg) && !IsDialogMessageA(dlg, &msg)) DispatchMessageA(&msg);
        idleScriptRuns = 0;
        continue;
      }
      if (top) SendMessageA(top, WM_ENTERIDLE, 0 /* MSGF_DIALOGBOX */, reinterpret_cast<LPARAM>(dlg));
      window::ModalScript script;
      {
        std::lock_guard lock(Svc().mu);
        // The script is copied under the lock and called without it, because a script that opens a
        // message box or sets another script takes the same mutex.
        script = Svc().modal;
      }
      // Checked again because the owner's WM_ENTERIDLE handler may already have ended the dialog.
      s = DlgState(dlg);
      if (!s || s->ended) break;
      // The count restarts whenever a message is processed, so the limit concerns consecutive idle
      // passes: after 1000 script runs with an empty queue, the next pass cancels.
      if (script) {
        // A script that neither acts nor ends the dialog would spin forever.
        if (++idleScriptRuns > 1000) {
          std::fprintf(stderr, "dialog %u: the modal script left it running; cancelled\n", t->id);
          EndDialog(dlg, IDCANCEL);
          continue;
        }
        script(dlg);
        continue;
      }
      // Nobody drives the dialog: wait for input from elsewhere.
      if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (!window::FilterMessage(&msg) && !IsDialogMessageA(dlg, &msg)) DispatchMessageA(&msg);
    }
    // The result is read before DestroyWindow, as the state belongs to the window. A loop left by
    // a quit finds ended still false and reports IDCANCEL.
    if (DialogState* s = DlgState(dlg))
      result = s->ended ? s->result : IDCANCEL;
    else
      result = IDCANCEL;  // destroyed under the loop
    if (IsWindow(dlg)) DestroyWindow(dlg);
  }
  // The owner may have been destroyed while the dialog ran, so it is checked before being enabled
  // and activated again.
  if (disabled && IsWindow(top)) {
    EnableWindow(top, TRUE);
    SetActiveWindow(top);
  }
  return result;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  return DialogBoxIndirectParamA(instance, window::FindDialogTemplate(instance, name), owner, proc, param);
}

// Only marks and hides the dialog; the modal loop destroys it after leaving. Calling it again
// before then replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogState* s = DlgState(dialog);
  if (!s) return FALSE;
  s->ended = true;
  s->result = result;
  ShowWindow(dialog, SW_HIDE);
  PostMessageA(dialog, WM_NULL, 0, 0);  // wakes a loop waiting in GetMessage
  return TRUE;
}

// TRUE means the message has been dealt with, including ordinary ones dispatched here, so the
// caller must not dispatch it again. Messages for windows outside the dialog are refused.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
  if (!msg || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    if (msg->wParam == VK_ESCAPE) {
      // The command is sent even if the dialog has no such button; LPARAM is then null.
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      return TRUE;
    }
    if (msg->wParam == VK_RETURN) {
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
      return TRUE;
    }
    if (msg->wParam == VK_TAB) {
      bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), back ? TRUE : FALSE)) SetFocus(next);
      return TRUE;
    }
  }
  DispatchMessageA(msg);
  return TRUE;
}

// Offers the message to the dialog procedure first and falls back to default handling when it
// returns zero.
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
  if (proc) {
    // Cleared beforehand so that a procedure that handles the message without storing a result
    // answers 0, not the value left by an earlier message.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
    INT_PTR handled = proc(dialog, message, wParam, lParam);
    if (handled) {
      // These messages answer the procedure's own value, the rest the
      // message result it stored.
      if (message == WM_INITDIALOG || message == WM_CTLCOLOREDIT || message == WM_QUERYNEWPALETTE) return handled;
      // If the procedure stored 7 and returned TRUE, the sender receives 7. Once the window is
      // gone its slots can no longer be read, so the answer is 0.
      return IsWindow(dialog) ? GetWindowLongPtrA(dialog, DWLP_MSGRESULT) : 0;
    }
  }
  if (!IsWindow(dialog)) return 0;
  switch (message) {
    case WM_INITDIALOG: return TRUE;
    // Closing is translated into the cancel command; whether the dialog then ends is up to its
    // procedure.
    case WM_CLOSE:
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      return 0;
    case WM_ERASEBKGND: return 1;
  }
  return DefWindowProcA(dialog, message, wParam, lParam);
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageA(c, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // Leaves the caller with an empty string, not an unset buffer, when the control does not
    // exist.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(c, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // Large enough for the longest values, "-2147483648" and "4294967295", with the terminator.
  char buf[16];
  if (isSigned)
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
  else
    std::snprintf(buf, sizeof buf, "%u", value);
  return SetDlgItemTextA(dialog, id, buf);
}

// Zero is both a valid value and the failure answer; translated tells them apart. A negative
// number comes back as its unsigned bit pattern, to be cast to int by the caller.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  char buf[64];
  if (translated) *translated = FALSE;
  if (!GetDlgItemTextA(dialog, id, buf, sizeof buf)) return 0;
  char* end = nullptr;
  const char* p = buf;
  while (*p == ' ') ++p;
  long long v = std::strtoll(p, &end, 10);
  while (end && *end == ' ') ++end;
  // Requires at least one digit and nothing but spaces after the number: " 12 " gives 12, while
  // "12x" and a blank text fail.
  if (!end || end == p || *end) return 0;
  // An overflowing number fails here too, since strtoll clamps it to the limits of long long, far
  // outside both ranges.
  if (isSigned ? (v < INT32_MIN || v > INT32_MAX) : (v < 0 || v > UINT32_MAX)) return 0;
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

// Sets the buttons with ids from first to last inclusive, skipping missing ids. A check outside
// that range clears the whole run.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  bool any = false;
  for (int id = first; id <= last; ++id) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) continue;
    any = true;
    SendMessageA(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return any ? TRUE : FALSE;
}

// Modal loops read the script at each idle pass, so a change reaches a dialog already running. An
// empty script makes them wait for real input.
void window::SetModalScript(ModalScript script) {
  std::lock_guard lock(Svc().mu);
  Svc().modal = std::move(script);
}

// Replaces answers still queued from an earlier call; message boxes then use them up from the
// front.
void window::ScriptMessageBoxAnswers(std::vector<int> answers) {
  std::lock_guard lock(Svc().mu);
  Svc().answers.assign(answers.begin(), answers.end());
}

std::vector<window::MessageBoxRecord> window::TakeMessageBoxRecords() {
  std::lock_guard lock(Svc().mu);
  auto out = std::move(Svc().records);
  // A moved-from vector has unspecified content, so clearing it guarantees that the next records
  // start from empty.
  Svc().records.clear();
  return out;
}

namespace {
// The answer of the default button of a button set.
int DefaultAnswer(UINT type) {
  static constexpr int kButtons[][3] = {
      {IDOK, 0, 0},     {IDOK, IDCANCEL, 0},   {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0}};
  UINT set = type & MB_TYPEMASK;
  // An unknown button set is treated as a plain OK box.
  if (set > 5) set = 0;
  int def = static_cast<int>((type >> 8) & 0x3);
  int a = kButtons[set][def];
  // Zero marks a button the set does not have, and the first button then answers. MB_YESNO with
  // the second button as default gives IDNO, while MB_OK with the second as default gives IDOK.
  return a ? a : kButtons[set][0];
}
}  // namespace

// Answers at once without showing a window, from the scripted queue if it has an entry and
// otherwise with the default button. A scripted answer is returned as it is, without being matched
// against the button set. Both kinds are recorded.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  window::MessageBoxRecord rec{owner, text ? text : "", caption ? caption : "Error", type, 0};
  bool scripted = false;
  {
    std::lock_guard lock(Svc().mu);
    if (!Svc().answers.empty()) {
      rec.answer = Svc().answers.front();
      Svc().answers.pop_front();
      scripted = true;
    }
  }
  if (!scripted) {
    rec.answer = DefaultAnswer(type);
    std::fprintf(stderr, "[message box] %s: %s\n", rec.caption.c_str(), rec.text.c_str());
  }
  std::lock_guard lock(Svc().mu);
  Svc().records.push_back(rec);
  return rec.answer;
}

BOOL MessageBeep(UINT) { return TRUE; }

// Takes the same path as a mouse release on the button, so check state, group handling and
// BN_CLICKED follow as for a user.
void window::input::ClickButton(HWND button) {
  if (IsWindow(button)) SendMessageA(button, BM_CLICK, 0, 0);
}

void window::input::ChooseListItem(HWND box, int index) {
  char cls[32];
  if (!GetClassNameA(box, cls, sizeof cls)) return;
  bool combo = EqualsNoCase(cls, "ComboBox");
  if (!combo && !EqualsNoCase(cls, "ListBox")) return;
  // The selection message does not notify the parent, so a user's choice is completed by the
  // notification below. A rejected index gives a negative result and no notification.
  if (SendMessageA(box, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0) < 0) return;
  NotifyParent(box, combo ? CBN_SELCHANGE : LBN_SELCHANGE);
}
