// Painting for the window system's built-in controls (button, edit, static,
// list box, combo box), which keep their state there: this layer wraps each
// class's procedure, paints from what the control answers (check state,
// text, items, selection) and passes every other message on.
//
// The combo box also gets its drop-down here: CB_SHOWDROPDOWN and a click
// open the list below the selection field (CBN_DROPDOWN first, CBN_CLOSEUP
// after), a click on an item picks it (CBN_SELCHANGE, CBN_SELENDOK), and the
// dropped width, extended interface and item heights are kept. The dropped
// list is a window of its own on top of the combo's top-level window, so a
// parent only as tall as the field does not clip it. Owner-drawn
// combo and list boxes ask their parent with WM_MEASUREITEM when created and
// WM_DRAWITEM for the selection field (ODS_COMBOBOXEDIT) and each item.
// A combo box is as tall as its selection field; its dropped list is as tall
// as its items.
#include <algorithm>

#include "base/text.h"
#include "common.h"
#include "window/system.h"

namespace controls::detail {
namespace {

// Filled in by WrapBuiltins and null until then. Each procedure below hands the messages it does
// not answer itself to the matching one of these through CallWindowProcA.
WNDPROC gButton, gEdit, gStatic, gListBox, gComboBox;

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

// The buffer has one byte more than the text because GetWindowTextA also writes a terminator: for
// "Apply", n is 5, six bytes are passed, and the resize back to 5 drops the null from the string.
std::string WindowText(HWND h) {
  int n = GetWindowTextLengthA(h);
  std::string t(static_cast<std::size_t>(n) + 1, '\0');
  GetWindowTextA(h, t.data(), n + 1);
  t.resize(static_cast<std::size_t>(n));
  return t;
}

// Serves both kinds of list, with combo choosing the message family. The length is asked for first
// because the text messages take no buffer size and write as much as the item holds. A negative
// length is the error answer, for example for an index out of range, and gives an empty string.
std::string ItemText(HWND h, bool combo, int i) {
  LRESULT n = SendMessageA(h, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  if (n < 0) return {};
  std::string t(static_cast<std::size_t>(n) + 1, '\0');
  SendMessageA(h, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
  t.resize(static_cast<std::size_t>(n));
  return t;
}

// Hands the drawing of one item to the parent as WM_DRAWITEM. h is the control the item belongs
// to, while dc may belong to another window: the dropped list passes its own dc together with the
// combo's handle.
void DrawItem(HWND h, HDC dc, UINT type, int item, UINT action, UINT state, RECT r, bool combo) {
  HWND parent = GetParent(h);
  if (!parent) return;
  DRAWITEMSTRUCT di{};
  di.CtlType = type;
  di.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  di.itemID = static_cast<UINT>(item);
  di.itemAction = action;
  di.itemState = state;
  di.hwndItem = h;
  di.hDC = dc;
  di.rcItem = r;
  // A combo box without a selection passes -1. The parent then gets an itemID of all one bits and
  // itemData 0, not the error value that a query for item -1 would return.
  if (item >= 0)
    di.itemData =
        static_cast<ULONG_PTR>(SendMessageA(h, combo ? CB_GETITEMDATA : LB_GETITEMDATA, static_cast<WPARAM>(item), 0));
  // The parent may change the font, colours or clipping of the dc. Saving and restoring around the
  // call keeps those changes from reaching the next item or the rest of the painting.
  int saved = SaveDC(dc);
  SendMessageA(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
  RestoreDC(dc, saved);
}

UINT Measure(HWND h, UINT type, int item) {
  HWND parent = GetParent(h);
  // The height is filled in before the parent is asked, so a parent that leaves the structure
  // alone, or no parent at all, gives the line height plus 2: 15 for a line of 13.
  MEASUREITEMSTRUCT mi{type, static_cast<UINT>(GetDlgCtrlID(h)),   static_cast<UINT>(item),
                       0,    static_cast<UINT>(LineHeight(h) + 2), 0};
  if (parent) SendMessageA(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
  return mi.itemHeight;
}

// Buttons.

void PaintButton(HWND h) {
  Paint p(h);
  DWORD style = StyleOf(h), type = style & BS_TYPEMASK;
  LRESULT st = SendMessageA(h, BM_GETSTATE, 0, 0);
  // The low two bits hold the check state and bit 2 the pushed state, so an answer of 5 is a
  // checked button that is held down. The check state has to be compared under the mask 3, since
  // the pushed bit can be set along with it.
  bool checked = (st & 3) == BST_CHECKED, pushed = st & 0x4;
  bool enabled = IsWindowEnabled(h);
  std::string text = WindowText(h);
  SetBkMode(p.dc, TRANSPARENT);
  SetTextColor(p.dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  // Returns before the background is filled: the parent has the whole client area to paint, and
  // the background is its job too.
  if (type == BS_OWNERDRAW) {
    DrawItem(h, p.dc, ODT_BUTTON, 0, ODA_DRAWENTIRE,
             (pushed ? ODS_SELECTED : 0) | (enabled ? 0 : ODS_DISABLED) | (GetFocus() == h ? ODS_FOCUS : 0), p.client,
             false);
    return;
  }
  if (type == BS_GROUPBOX) {
    // Only the frame and the caption: the controls the box groups are its
    // siblings, and filling the inside would paint over them.
    int lh = LineHeight(h);
    // The frame starts half a line down so that its top edge runs through the middle of the
    // caption: with a line of 16 it is drawn at y 8.
    RECT frame{0, lh / 2, p.client.right, p.client.bottom};
    DrawEdge(p.dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      // DT_CALCRECT only measures, setting the right edge to the end of the text. For a caption 40
      // wide, right becomes 48 and then 52, the gap in the frame is filled from 6 to 52, and the
      // text is drawn from 10 to 50, leaving a little space on each side.
      RECT t{8, 0, 8, lh};
      DrawTextA(p.dc, text.c_str(), -1, &t, DT_CALCRECT | DT_SINGLELINE);
      t.right += 4;
      FillSolid(p.dc, RECT{6, 0, t.right, lh}, GetSysColor(COLOR_BTNFACE));
      OffsetRect(&t, 2, 0);
      DrawTextA(p.dc, text.c_str(), -1, &t, DT_SINGLELINE);
    }
    return;
  }
  FillSolid(p.dc, p.client, GetSysColor(COLOR_BTNFACE));
  bool box = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
  bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  if ((box || radio) && !(style & BS_PUSHLIKE)) {
    // Centres the 13 pixel mark in the height of the control: a client height of 21 gives y 4.
    int y = (p.client.bottom - 13) / 2;
    if (box) {
      RECT b{0, y, 13, y + 13};
      FillSolid(p.dc, b, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
      RECT e = b;
      DrawEdge(p.dc, &e, EDGE_SUNKEN, BF_RECT);
      if (checked || (st & 3) == BST_INDETERMINATE) {
        HPEN pen =
            CreatePen(PS_SOLID, 1, GetSysColor((st & 3) == BST_INDETERMINATE ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
        HGDIOBJ old = SelectObject(p.dc, pen);
        // The same tick is drawn three times, each one pixel lower, which makes a one pixel pen
        // give a stroke three pixels high.
        for (int k = 0; k < 3; ++k) {
          MoveToEx(p.dc, 3, y + 5 + k, nullptr);
          LineTo(p.dc, 5, y + 7 + k);
          LineTo(p.dc, 10, y + 2 + k);
        }
        // The pen must be out of the dc before it is deleted, as GDI does not delete an object
        // that is still selected.
        SelectObject(p.dc, old);
        DeleteObject(pen);
      }
    } else {
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
      HGDIOBJ op = SelectObject(p.dc, pen), ob = SelectObject(p.dc, GetSysColorBrush(COLOR_WINDOW));
      Ellipse(p.dc, 0, y, 13, y + 13);
      if (checked) {
        // The dot is filled without an outline. What these two calls return is not needed, because
        // op and ob still hold what the dc had before the ring was drawn.
        SelectObject(p.dc, GetSysColorBrush(COLOR_WINDOWTEXT));
        SelectObject(p.dc, GetStockObject(NULL_PEN));
        Ellipse(p.dc, 4, y + 4, 9, y + 9);
      }
      SelectObject(p.dc, op);
      SelectObject(p.dc, ob);
      DeleteObject(pen);
    }
    // The caption starts 4 pixels to the right of the 13 pixel mark.
    RECT t{17, 0, p.client.right, p.client.bottom};
    DrawTextA(p.dc, text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER);
    return;
  }
  // Push buttons (and push-like boxes).
  RECT e = p.client;
  // The dark frame of the default button takes the outermost pixel, so the rectangle shrinks by
  // one on each side and the raised edge is drawn inside it.
  if (type == BS_DEFPUSHBUTTON) {
    FrameRect(p.dc, &e, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&e, -1, -1);
  }
  DrawEdge(p.dc, &e, (pushed || checked) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  RECT t = p.client;
  // Moving the caption one pixel right and down makes it follow the sunken edge.
  if (pushed) OffsetRect(&t, 1, 1);
  DrawTextA(p.dc, text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  if (GetFocus() == h) {
    RECT f = p.client;
    InflateRect(&f, -4, -4);
    DrawFocusRect(p.dc, &f);
  }
}

// CommonMessage sees each message first, and when it takes one, r is the answer. Of the rest,
// painting is done here and everything else goes to the wrapped procedure.
LRESULT ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  LRESULT r;
  if (CommonMessage(h, m, w, l, &r)) return r;
  if (m == WM_PAINT) {
    PaintButton(h);
    return 0;
  }
  LRESULT out = CallWindowProcA(gButton, h, m, w, l);
  // The repaint is asked for after the wrapped procedure has run, so that it shows the new state.
  // A click can make the parent destroy the button, hence the check that the window still exists.
  if (m == BM_SETCHECK || m == BM_SETSTATE || m == WM_SETTEXT || m == WM_ENABLE || m == BM_CLICK || m == WM_LBUTTONUP)
    if (IsWindow(h)) InvalidateRect(h, nullptr, TRUE);
  return out;
}

// Edits.

std::size_t CodePoints(const std::string& s) {
  // Counts the characters of UTF-8 text by skipping continuation bytes, those of the form
  // 10xxxxxx. The two bytes C3 A9 count as one, because A9 masked with C0 is 80.
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

struct EditExtra {
  char password = 0;  // 0: the style decides
};

LRESULT EditProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  LRESULT r;
  if (CommonMessage(h, m, w, l, &r)) return r;
  switch (m) {
    // The mask character is kept and answered in this layer, and neither message reaches the
    // wrapped procedure. A character set here wins over the style; setting 0 goes back to the
    // style, which gives '*' with ES_PASSWORD and no mask without it.
    case EM_SETPASSWORDCHAR:
      Ensure<EditExtra>(h).password = static_cast<char>(w);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case EM_GETPASSWORDCHAR: {
      auto* x = Find<EditExtra>(h);
      if (x && x->password) return x->password;
      return (StyleOf(h) & ES_PASSWORD) ? '*' : 0;
    }
    case WM_PAINT: {
      Paint p(h);
      DWORD style = StyleOf(h);
      bool readOnly = style & ES_READONLY;
      bool enabled = IsWindowEnabled(h);
      FillSolid(p.dc, p.client, GetSysColor(readOnly || !enabled ? COLOR_BTNFACE : COLOR_WINDOW));
      SetBkMode(p.dc, TRANSPARENT);
      SetTextColor(p.dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      std::string text = WindowText(h);
      // Asking by message leaves the choice between a set character and the style in one place,
      // the EM_GETPASSWORDCHAR case above.
      char mask = static_cast<char>(SendMessageA(h, EM_GETPASSWORDCHAR, 0, 0));
      // One mask character stands for each code point, not each byte, so an accented letter of two
      // bytes shows as one. Multiline edits are painted unmasked.
      if (mask && !(style & ES_MULTILINE)) text.assign(CodePoints(text), mask);
      RECT t{2, 1, p.client.right - 2, p.client.bottom - 1};
      UINT align = (style & ES_RIGHT) ? DT_RIGHT : (style & ES_CENTER) ? DT_CENTER : DT_LEFT;
      UINT flags = (style & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
      // DT_NOPREFIX makes an ampersand in the typed text show as itself instead of underlining the
      // next character.
      DrawTextA(p.dc, text.c_str(), -1, &t, align | flags | DT_NOPREFIX);
      return 0;
    }
  }
  LRESULT out = CallWindowProcA(gEdit, h, m, w, l);
  if ((m == WM_SETTEXT || m == WM_CHAR || m == EM_SETREADONLY || m == WM_ENABLE) && IsWindow(h))
    InvalidateRect(h, nullptr, TRUE);
  return out;
}

// Statics.

LRESULT StaticProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  LRESULT r;
  if (CommonMessage(h, m, w, l, &r)) return r;
  if (m == WM_PAINT) {
    Paint p(h);
    DWORD style = StyleOf(h), type = style & SS_TYPEMASK;
    // Leaves before the background fill: only a strip two pixels high at the top is drawn, and the
    // rest of the client area stays as it is.
    if (type == SS_ETCHEDHORZ) {
      RECT e{0, 0, p.client.right, 2};
      DrawEdge(p.dc, &e, EDGE_ETCHED, BF_TOP);
      return 0;
    }
    FillSolid(p.dc, p.client, GetSysColor(COLOR_BTNFACE));
    if (type == SS_ETCHEDFRAME) {
      DrawEdge(p.dc, &p.client, EDGE_ETCHED, BF_RECT);
      return 0;
    }
    if (type == SS_BLACKFRAME) {
      FrameRect(p.dc, &p.client, GetSysColorBrush(COLOR_WINDOWFRAME));
      return 0;
    }
    SetBkMode(p.dc, TRANSPARENT);
    SetTextColor(p.dc, GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    std::string text = WindowText(h);
    UINT align = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    // DT_VCENTER works only together with DT_SINGLELINE, so a text with SS_CENTERIMAGE is centred
    // on one line while other texts wrap at the width of the control.
    UINT flags = (style & SS_CENTERIMAGE) ? DT_SINGLELINE | DT_VCENTER : DT_WORDBREAK;
    DrawTextA(p.dc, text.c_str(), -1, &p.client, align | flags | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0));
    return 0;
  }
  LRESULT out = CallWindowProcA(gStatic, h, m, w, l);
  if (m == WM_SETTEXT && IsWindow(h)) InvalidateRect(h, nullptr, TRUE);
  return out;
}

// List boxes.

void PaintItems(HWND h, HDC dc, bool combo, RECT area, int itemHeight, bool ownerDraw) {
  // Items and selection are asked from h, which for a dropped list is the combo box and not the
  // window being painted.
  int count = static_cast<int>(SendMessageA(h, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
  int cur = static_cast<int>(SendMessageA(h, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < count; ++i) {
    // Item i starts at area.top + i * itemHeight. The click handlers of the list box and the
    // dropped list turn this formula round to find the item, so a change here must be made there
    // as well.
    RECT r{area.left, area.top + i * itemHeight, area.right, area.top + (i + 1) * itemHeight};
    // Stops at the first row that starts below the area; a row that is partly inside is still
    // painted.
    if (r.top >= area.bottom) break;
    if (ownerDraw) {
      DrawItem(h, dc, combo ? ODT_COMBOBOX : ODT_LISTBOX, i, ODA_DRAWENTIRE, i == cur ? ODS_SELECTED : 0, r, combo);
      continue;
    }
    bool sel = i == cur;
    if (sel) FillSolid(dc, r, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT t{r.left + 2, r.top, r.right, r.bottom};
    std::string text = ItemText(h, combo, i);
    DrawTextA(dc, text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
}

// The height is set in WM_CREATE. While it is 0, painting and clicks both fall back to the line
// height, so that they agree on where the rows are.
struct ListExtra {
  int itemHeight = 0;
};

LRESULT ListBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  LRESULT r;
  if (CommonMessage(h, m, w, l, &r)) return r;
  bool ownerDraw = StyleOf(h) & LBS_OWNERDRAWFIXED;
  switch (m) {
    case WM_CREATE: {
      LRESULT out = CallWindowProcA(gListBox, h, m, w, l);
      // Runs after the wrapped procedure has handled the creation. An owner-drawn list asks its
      // parent once, for item 0, and uses that height for all rows; a plain one takes the line
      // height.
      Ensure<ListExtra>(h).itemHeight = ownerDraw ? static_cast<int>(Measure(h, ODT_LISTBOX, 0)) : LineHeight(h);
      return out;
    }
    case WM_PAINT: {
      Paint p(h);
      FillSolid(p.dc, p.client, GetSysColor(COLOR_WINDOW));
      int ih = Ensure<ListExtra>(h).itemHeight;
      PaintItems(h, p.dc, false, p.client, ih > 0 ? ih : LineHeight(h), ownerDraw);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      int ih = Ensure<ListExtra>(h).itemHeight;
      // Turns the click position into a row, the reverse of PaintItems: y 40 with rows of 16 gives
      // item 2. The lower bound of 1 prevents a division by zero, and the test against count below
      // drops clicks under the last item.
      int i = GET_Y_LPARAM(l) / std::max(1, ih > 0 ? ih : LineHeight(h));
      int count = static_cast<int>(SendMessageA(h, LB_GETCOUNT, 0, 0));
      if (i >= 0 && i < count && i != SendMessageA(h, LB_GETCURSEL, 0, 0)) {
        // LB_SETCURSEL does not notify the parent by itself, so LBN_SELCHANGE is sent here, and
        // just for lists with LBS_NOTIFY. A click on the item already selected sends nothing.
        SendMessageA(h, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        if (StyleOf(h) & LBS_NOTIFY) Command(h, LBN_SELCHANGE);
      }
      SetFocus(h);
      return 0;
    }
  }
  LRESULT out = CallWindowProcA(gListBox, h, m, w, l);
  if (m >= LB_ADDSTRING && m <= LB_FINDSTRINGEXACT && IsWindow(h)) InvalidateRect(h, nullptr, TRUE);
  return out;
}

// Combo boxes.

bool OwnerDrawn(HWND h) { return StyleOf(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE); }

constexpr char kDroppedListClass[] = "ComboLBox";

// The field is the edit height plus 3 pixels above and below, cut to the client area if that is
// shorter. The same sum of editHeight + 6 sizes the window in WM_CREATE and places the list in
// OpenList, so the three must change together.
RECT FieldRect(HWND h, const ComboModel& m) {
  RECT c;
  GetClientRect(h, &c);
  return RECT{0, 0, c.right, std::min<LONG>(c.bottom, m.editHeight + 6)};
}

// The combo box a dropped list belongs to.
HWND ComboOfList(HWND list) { return reinterpret_cast<HWND>(GetWindowLongPtrA(list, GWLP_USERDATA)); }

// The dropped list is a window of its own, right below the selection field
// and on top of every other child of the combo's top-level window, so that
// no window between (a bar only as tall as the field) clips it.
HWND OpenList(HWND h, const ComboModel& m) {
  // A combo box that is itself the top-level window has no window to hold the list, so there is
  // none. Drop still marks the combo as dropped then, with a null list.
  HWND top = GetAncestor(h, GA_ROOT);
  if (!top || top == h) return nullptr;
  RECT wr;
  GetWindowRect(h, &wr);
  // The place is worked out in screen coordinates and then converted, because a child is
  // positioned in its parent's client area. With the combo at screen y 200 and an edit height of
  // 15, the list starts at screen y 221.
  POINT at{wr.left, wr.top + m.editHeight + 6};
  ScreenToClient(top, &at);
  const int count = static_cast<int>(SendMessageA(h, CB_GETCOUNT, 0, 0));
  const int width = std::max<int>(wr.right - wr.left, m.droppedWidth);
  // An empty list still gets the height of one row. The 2 extra pixels are the frame's top and
  // bottom lines, so three items of 15 make a window 47 high.
  const int height = std::max(1, count) * m.itemHeight + 2;
  // A new child is the first of its parent's, on top of its siblings.
  HWND list = CreateWindowExA(0, kDroppedListClass, "", WS_CHILD | WS_VISIBLE, at.x, at.y, width, height, top, nullptr,
                              nullptr, nullptr);
  if (!list) return nullptr;
  // The link back to the combo exists only from here on. Messages sent while the window is being
  // created find no combo, which is why DroppedListProc must cope with a null one.
  SetWindowLongPtrA(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(h));
  SetFontOf(list, FontOf(h));
  return list;
}

void Drop(HWND h, bool open) {
  // Opens or closes the list, and does nothing if it is already in the wanted state, so callers
  // need not check first.
  auto& m = Ensure<ComboModel>(h);
  if (m.dropped == open) return;
  // Sent before the list is made, so that a parent which fills the combo on CBN_DROPDOWN has its
  // items counted in the height OpenList works out.
  if (open) Command(h, CBN_DROPDOWN);
  // The parent's handler may have destroyed the combo, or opened the list itself, so the model is
  // looked up again and its state tested a second time instead of relying on m.
  auto* mm = Find<ComboModel>(h);
  if (!mm || mm->dropped == open) return;
  mm->dropped = open;
  if (open) {
    mm->list = OpenList(h, *mm);
  } else {
    // Both dropped and list are cleared before the window goes and CBN_CLOSEUP is sent. A handler
    // that closes the combo again then finds it closed, and the window is not destroyed twice.
    HWND list = std::exchange(mm->list, nullptr);
    if (list && IsWindow(list)) DestroyWindow(list);
    Command(h, CBN_CLOSEUP);
  }
  InvalidateRect(h, nullptr, TRUE);
}

void PaintCombo(HWND h) {
  Paint p(h);
  auto& m = Ensure<ComboModel>(h);
  RECT field = FieldRect(h, m);
  FillSolid(p.dc, field, GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOW : COLOR_BTNFACE));
  RECT e = field;
  DrawEdge(p.dc, &e, EDGE_SUNKEN, BF_RECT);
  int bw = GetSystemMetrics(SM_CXVSCROLL);
  // The button is as wide as a vertical scroll bar and lies inside the 2 pixel edge. In a field
  // 100 wide with a bar of 16 it spans 82 to 98, and the inner area ends at 81.
  RECT button{field.right - 2 - bw, 2, field.right - 2, field.bottom - 2};
  FillSolid(p.dc, button, GetSysColor(COLOR_BTNFACE));
  RECT be = button;
  DrawEdge(p.dc, &be, m.dropped ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  Arrow(p.dc, (button.left + button.right) / 2, (button.top + button.bottom) / 2, false, GetSysColor(COLOR_BTNTEXT));
  RECT inner{3, 3, button.left - 1, field.bottom - 3};
  int cur = static_cast<int>(SendMessageA(h, CB_GETCURSEL, 0, 0));
  bool focus = GetFocus() == h;
  if (OwnerDrawn(h)) {
    // cur is -1 when nothing is selected; the parent still gets a WM_DRAWITEM for the field. The
    // field is marked selected only while the list is closed, since an open list shows the
    // selection itself.
    DrawItem(h, p.dc, ODT_COMBOBOX, cur, ODA_DRAWENTIRE,
             ODS_COMBOBOXEDIT | (focus && !m.dropped ? ODS_SELECTED | ODS_FOCUS : 0), inner, true);
  } else {
    if (focus && !m.dropped) FillSolid(p.dc, inner, GetSysColor(COLOR_HIGHLIGHT));
    SetBkMode(p.dc, TRANSPARENT);
    SetTextColor(p.dc, GetSysColor(focus && !m.dropped ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // Without a selected item the field shows the window's own text.
    std::string text = cur >= 0 ? ItemText(h, true, cur) : WindowText(h);
    RECT t{inner.left + 1, inner.top, inner.right, inner.bottom};
    DrawTextA(p.dc, text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
}

// Holds the messages that change the items or the selection; CB_SELECTSTRING is among them because
// it selects what it finds. Queries must stay out: painting the dropped list sends them, and would
// invalidate the list again each time.
bool ChangesItems(UINT msg) {
  return msg == CB_ADDSTRING || msg == CB_DELETESTRING || msg == CB_INSERTSTRING || msg == CB_RESETCONTENT ||
         msg == CB_SELECTSTRING || msg == CB_SETCURSEL || msg == CB_SETITEMDATA;
}

// CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent here. The message goes through
// ComboBoxProc, which also has the field and an open list repainted. Picking the current item does
// nothing.
void Pick(HWND h, int i) {
  if (i != SendMessageA(h, CB_GETCURSEL, 0, 0)) {
    SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    Command(h, CBN_SELCHANGE);
  }
}

// The dropped list: the items painted as the combo's (owner-drawn ones by
// its parent, with the combo as the item's window); a click picks one and
// closes the list. It never takes the focus: the combo keeps it.
LRESULT DroppedListProc(HWND list, UINT msg, WPARAM w, LPARAM l) {
  LRESULT r;
  if (CommonMessage(list, msg, w, l, &r)) return r;
  HWND h = ComboOfList(list);
  // m is null while the list has no combo yet or the combo's model is gone; the list then paints
  // just its background and frame and ignores clicks.
  const ComboModel* m = h ? Find<ComboModel>(h) : nullptr;
  switch (msg) {
    case WM_PAINT: {
      Paint p(list);
      FillSolid(p.dc, p.client, GetSysColor(COLOR_WINDOW));
      FrameRect(p.dc, &p.client, GetSysColorBrush(COLOR_WINDOWFRAME));
      if (!m) return 0;
      RECT items{1, 1, p.client.right - 1, p.client.bottom - 1};
      PaintItems(h, p.dc, true, items, m->itemHeight, OwnerDrawn(h));
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (!m) return 0;
      // The 1 taken off is the frame's top line, matching the inset used for painting. With rows
      // of 15, y 15 gives item 0 and y 16 gives item 1; y 0, on the frame itself, rounds towards
      // zero and counts as item 0.
      const int i = (GET_Y_LPARAM(l) - 1) / std::max(1, m->itemHeight);
      const int count = static_cast<int>(SendMessageA(h, CB_GETCOUNT, 0, 0));
      if (i >= 0 && i < count) {
        // The parent hears CBN_SELCHANGE (if the item is a new one), then CBN_SELENDOK, then
        // CBN_CLOSEUP from Drop. Closing comes last because it destroys the window this procedure
        // is running for.
        Pick(h, i);
        Command(h, CBN_SELENDOK);
      }
      Drop(h, false);  // destroys this window
      return 0;
    }
  }
  return DefWindowProcA(list, msg, w, l);
}

LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  LRESULT r;
  if (CommonMessage(h, msg, w, l, &r)) return r;
  switch (msg) {
    case WM_CREATE: {
      LRESULT out = CallWindowProcA(gComboBox, h, msg, w, l);
      auto& m = Ensure<ComboModel>(h);
      if (OwnerDrawn(h)) {
        // An item number of -1 asks the parent for the height of the selection field, and 0 for
        // the height of the list's items.
        m.editHeight = static_cast<int>(Measure(h, ODT_COMBOBOX, -1));
        m.itemHeight = static_cast<int>(Measure(h, ODT_COMBOBOX, 0));
      } else {
        m.editHeight = m.itemHeight = LineHeight(h) + 2;
      }
      // The width asked for is kept, but the height is replaced by that of the field: a plain
      // combo created as 120 by 200 with a line of 13 becomes 120 by 21.
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(l);
      if (cs)
        SetWindowPos(h, nullptr, 0, 0, cs->cx, Ensure<ComboModel>(h).editHeight + 6,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return out;
    }
    // The list is a child of the top-level window, not of the combo, so it would outlive the combo
    // if it were not closed here.
    case WM_DESTROY: Drop(h, false); break;
    case CB_SHOWDROPDOWN: Drop(h, w != 0); return TRUE;
    case CB_GETDROPPEDSTATE: return Ensure<ComboModel>(h).dropped;
    case CB_SETDROPPEDWIDTH: {
      auto& m = Ensure<ComboModel>(h);
      // The width is stored as given, but the answer, like the list OpenList makes, is at least as
      // wide as the combo: 80 on a combo 120 wide answers 120.
      m.droppedWidth = static_cast<int>(w);
      RECT wr;
      GetWindowRect(h, &wr);
      return std::max<int>(m.droppedWidth, wr.right - wr.left);
    }
    case CB_GETDROPPEDWIDTH: {
      RECT wr;
      GetWindowRect(h, &wr);
      return std::max<int>(Ensure<ComboModel>(h).droppedWidth, wr.right - wr.left);
    }
    case CB_SETEXTENDEDUI: Ensure<ComboModel>(h).extendedUi = w != 0; return 0;
    case CB_GETEXTENDEDUI: return Ensure<ComboModel>(h).extendedUi;
    case CB_SETITEMHEIGHT: {
      // A w of -1 means the selection field. Any other value sets the one height that all items
      // share, whatever index was given.
      auto& m = Ensure<ComboModel>(h);
      (static_cast<INT_PTR>(w) == -1 ? m.editHeight : m.itemHeight) = static_cast<int>(l);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case CB_GETITEMHEIGHT: {
      auto& m = Ensure<ComboModel>(h);
      return static_cast<INT_PTR>(w) == -1 ? m.editHeight : m.itemHeight;
    }
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      Drop(h, !Ensure<ComboModel>(h).dropped);
      return 0;
    }
    case WM_KEYDOWN: {
      auto& m = Ensure<ComboModel>(h);
      int cur = static_cast<int>(SendMessageA(h, CB_GETCURSEL, 0, 0));
      int count = static_cast<int>(SendMessageA(h, CB_GETCOUNT, 0, 0));
      // VK_F1 + 3 is F4, which opens and closes the list. With the extended interface, Down opens
      // a closed list instead of moving the selection.
      if (w == VK_F1 + 3 || ((w == VK_DOWN) && m.extendedUi && !m.dropped)) {
        Drop(h, !m.dropped);
      } else if (w == VK_DOWN && cur + 1 < count) {
        // With nothing selected cur is -1, so Down picks item 0. At the last item cur + 1 equals
        // count and the key does nothing.
        Pick(h, cur + 1);
      } else if (w == VK_UP && cur > 0) {
        Pick(h, cur - 1);
      } else if ((w == VK_RETURN || w == VK_ESCAPE) && m.dropped) {
        if (w == VK_RETURN) Command(h, CBN_SELENDOK);
        Drop(h, false);
      }
      return 0;
    }
    case WM_KILLFOCUS:
      // Losing the focus closes the list. This is why the dropped list must not take the focus on
      // a click: it would be closed before the click had picked an item.
      Drop(h, false);
      InvalidateRect(h, nullptr, TRUE);
      break;
    case WM_SETFOCUS: InvalidateRect(h, nullptr, TRUE); break;
    case WM_PAINT: PaintCombo(h); return 0;
  }
  LRESULT out = CallWindowProcA(gComboBox, h, msg, w, l);
  if (msg >= CB_ADDSTRING && msg <= CB_FINDSTRINGEXACT && IsWindow(h)) {
    InvalidateRect(h, nullptr, TRUE);
    // The dropped list shows what the items and the choice are; the painting
    // of either window only asks, so that they never redraw each other.
    if (const ComboModel* m = Find<ComboModel>(h); m && m->list && ChangesItems(msg))
      InvalidateRect(m->list, nullptr, TRUE);
  }
  return out;
}

}  // namespace

// Must run before windows of these classes are used, since the procedures pass messages on to what
// is stored here. The list's class is registered along with them because OpenList cannot create
// its window without it.
void WrapBuiltins() {
  gButton = window::WrapSystemClass("Button", ButtonProc);
  gEdit = window::WrapSystemClass("Edit", EditProc);
  gStatic = window::WrapSystemClass("Static", StaticProc);
  gListBox = window::WrapSystemClass("ListBox", ListBoxProc);
  gComboBox = window::WrapSystemClass("ComboBox", ComboBoxProc);
  RegisterControlClass(kDroppedListClass, DroppedListProc);
}

}  // namespace controls::detail

const controls::ComboModel* controls::ComboOf(HWND hwnd) { return detail::ModelOf<ComboModel>(hwnd, "ComboBox"); }
