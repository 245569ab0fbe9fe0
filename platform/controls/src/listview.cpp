// The list view, drawn as a report whatever its view style: columns shown by
// a header child (dragging a divider there resizes the column), rows of
// items with an image from the small-icon list and sub-item texts, item
// states (selected, focused) and the selection rules (single or many; a
// plain click selects only the clicked item, Ctrl adds or removes one).
// Every state change is asked with LVN_ITEMCHANGING (refusable) and told
// with LVN_ITEMCHANGED; a click then sends NM_CLICK and a double click
// NM_DBLCLK, both with the item under the pointer (-1 for none). Image lists
// are destroyed with the control unless LVS_SHAREIMAGELISTS is set.
#include <algorithm>

#include "base/text.h"
#include "common.h"

namespace controls::detail {
namespace {

constexpr int kHeaderId = 0;

ListViewModel& M(HWND h) { return Ensure<ListViewModel>(h); }
DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

// The height is a difference of two screen coordinates, so it holds wherever the window stands.
// Without a header it is 0 and the rows start at the client area's top edge.
int HeaderHeight(HWND, const ListViewModel& m) {
  if (!m.header) return 0;
  RECT r;
  GetWindowRect(m.header, &r);
  return r.bottom - r.top;
}

int ItemCount(const ListViewModel& m) { return static_cast<int>(m.items.size()); }
bool ValidItem(const ListViewModel& m, int i) { return i >= 0 && i < ItemCount(m); }

// Rows are placed relative to m.top, the first item shown. With a 19 pixel header, 17 pixel rows
// and top = 2, item 5 gets y = 19 + (5 - 2) * 17 = 70 and ends at 87. An item before m.top gets a
// rectangle above the first row, so callers must not take the result as visible.
RECT RowRect(HWND h, const ListViewModel& m, int i) {
  RECT c;
  GetClientRect(h, &c);
  int y = HeaderHeight(h, m) + (i - m.top) * m.rowHeight;
  return RECT{0, y, c.right, y + m.rowHeight};
}

// The space the icon takes in the first column: a 16 pixel wide image gives 18, and no small list
// gives 0. Painting, hit testing and item rectangles share this value, which keeps clicks and
// drawing in step.
int IconWidth(const ListViewModel& m) {
  int cx = 0, cy = 0;
  return m.small && ImageList_GetIconSize(m.small, &cx, &cy) ? cx + 2 : 0;
}

// Turns a client point into an item index, or -1 with LVHT_NOWHERE for the header, the space below
// the last item and points outside the client area. Both outputs are set before the first return,
// so callers can read them after a miss too.
int HitTest(HWND h, const ListViewModel& m, POINT p, UINT* flags, int* sub) {
  *flags = LVHT_NOWHERE;
  *sub = 0;
  RECT c;
  GetClientRect(h, &c);
  int top = HeaderHeight(h, m);
  if (p.y < top || p.x < 0 || p.x >= c.right || p.y >= c.bottom) return -1;
  // The test above has already ruled out points over the header, so the division never sees a
  // negative distance. With a 19 pixel header, 17 pixel rows and top = 2, y = 60 gives 2 + 41 / 17
  // = item 4.
  int i = m.top + (p.y - top) / m.rowHeight;
  if (!ValidItem(m, i)) return -1;
  int x = 0;
  // Walks the columns' right edges from left to right. With widths 100 and 50, x = 120 fails
  // against 100 and passes against 150, so the sub-item is 1. A point right of the last column
  // keeps sub-item 0.
  for (std::size_t k = 0; k < m.columns.size(); ++k) {
    if (p.x < x + m.columns[k].width) {
      *sub = static_cast<int>(k);
      break;
    }
    x += m.columns[k].width;
  }
  int width0 = m.columns.empty() ? c.right : m.columns[0].width;
  if (p.x < IconWidth(m))
    *flags = LVHT_ONITEMICON;
  else if (p.x < width0)
    *flags = LVHT_ONITEMLABEL;
  else
    *flags = LVHT_ONITEMLABEL;  // in report view a row answers on its sub-items too
  return i;
}

// Changes an item's state under `mask`, asking and telling the parent.
bool SetState(HWND h, int i, UINT state, UINT mask) {
  auto& m = M(h);
  if (!ValidItem(m, i)) return false;
  UINT old = m.items[static_cast<std::size_t>(i)].state;
  // Bits outside the mask keep their old value. An item both focused (1) and selected (2), changed
  // with state 0 and mask 2, goes from 3 to 1 and stays focused.
  UINT now = (old & ~mask) | (state & mask);
  // An unchanged state counts as success and sends nothing, so the parent hears only of real
  // changes.
  if (now == old) return true;
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.uOldState = old;
  nm.uNewState = now;
  nm.uChanged = LVIF_STATE;
  nm.lParam = m.items[static_cast<std::size_t>(i)].lParam;
  if (Notify(h, LVN_ITEMCHANGING, &nm.hdr)) return false;
  // The parent's handler ran inside Notify and may have removed items or destroyed the control.
  // The model is therefore looked up again and the index checked once more before the write; `m`
  // must not be used from here on.
  auto* again = Find<ListViewModel>(h);
  if (!again || !ValidItem(*again, i)) return false;
  again->items[static_cast<std::size_t>(i)].state = now;
  Notify(h, LVN_ITEMCHANGED, &nm.hdr);
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

// Rebuilds the header child from m.columns, which is the master copy. Deleting all header items
// and inserting them again keeps header index and column index equal, which the WM_NOTIFY handling
// relies on. Call it after changing the columns from this side.
void SyncHeader(HWND h) {
  auto& m = M(h);
  if (!m.header) return;
  while (SendMessageA(m.header, HDM_GETITEMCOUNT, 0, 0) > 0) SendMessageA(m.header, HDM_DELETEITEM, 0, 0);
  for (std::size_t k = 0; k < m.columns.size(); ++k) {
    HDITEMA it{};
    it.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    it.pszText = const_cast<char*>(m.columns[k].text.c_str());
    it.cxy = m.columns[k].width;
    // The low two bits hold the justification, with the same values for list columns and header
    // items (left 0, right 1, center 2), so they can be passed on directly. Other format bits are
    // dropped.
    it.fmt = HDF_STRING | (m.columns[k].fmt & 3);
    SendMessageA(m.header, HDM_INSERTITEMA, k, reinterpret_cast<LPARAM>(&it));
  }
}

// Stretches the header across the client width. Its height follows the font but never falls below
// 19: a line height of 13 gives 19, one of 16 gives 22. Row positions come from the header's real
// height, so they follow without further work.
void Layout(HWND h) {
  auto& m = M(h);
  if (!m.header) return;
  RECT c;
  GetClientRect(h, &c);
  MoveWindow(m.header, 0, 0, c.right, std::max(19, LineHeight(h) + 6), TRUE);
}

// Fills only the fields the caller's mask asks for and leaves the rest of the structure alone. A
// negative sub-item is read as 0, and a sub-item without a stored text gives an empty string.
void FillItem(const ListViewItem& it, LVITEMA& out) {
  std::size_t sub = static_cast<std::size_t>(std::max(0, out.iSubItem));
  if (out.mask & LVIF_TEXT) CopyOut(sub < it.texts.size() ? it.texts[sub] : std::string(), out.pszText, out.cchTextMax);
  if (out.mask & LVIF_IMAGE) out.iImage = it.image;
  if (out.mask & LVIF_PARAM) out.lParam = it.lParam;
  if (out.mask & LVIF_STATE) out.state = it.state & out.stateMask;
}

// The texts vector grows only when needed, so it can be shorter than the column list and readers
// must check its size. Setting sub-item 3 on an item with one text resizes it to 4 and leaves 1
// and 2 empty.
void SetText(ListViewItem& it, int sub, LPCSTR text) {
  if (sub < 0) return;
  if (it.texts.size() <= static_cast<std::size_t>(sub)) it.texts.resize(static_cast<std::size_t>(sub) + 1);
  // LPSTR_TEXTCALLBACKA is a marker value, not the address of a string, so it has to be ruled out
  // before the pointer is read. It is stored as an empty text, as null is.
  it.texts[static_cast<std::size_t>(sub)] = text && text != LPSTR_TEXTCALLBACKA ? text : "";
}

void PaintList(HWND h) {
  Paint p(h);
  auto& m = M(h);
  FillSolid(p.dc, p.client, GetSysColor(COLOR_WINDOW));
  SetBkMode(p.dc, TRANSPARENT);
  bool focused = GetFocus() == h;
  for (int i = m.top; i < ItemCount(m); ++i) {
    RECT row = RowRect(h, m, i);
    // Rows only go downwards from m.top, so the first one that starts at or below the client's
    // bottom edge ends the work. A partly visible last row is still drawn.
    if (row.top >= p.client.bottom) break;
    const auto& it = m.items[static_cast<std::size_t>(i)];
    bool selected = it.state & LVIS_SELECTED;
    // Without the focus a selection is drawn only under LVS_SHOWSELALWAYS, and then in the button
    // face color instead of the highlight color.
    bool show = selected && (focused || (StyleOf(h) & LVS_SHOWSELALWAYS));
    int x = 0;
    // Runs at least once, so a list without columns still shows its items' first text across the
    // whole client width.
    for (std::size_t k = 0; k < std::max<std::size_t>(1, m.columns.size()); ++k) {
      int w = m.columns.empty() ? p.client.right : m.columns[k].width;
      RECT cell{x, row.top, x + w, row.bottom};
      if (k == 0 && m.small && it.image >= 0) {
        // The vertical offset centers an image 16 pixels high: a 20 pixel row leaves 2 pixels
        // above it.
        ImageList_Draw(m.small, it.image, p.dc, x + 1, row.top + (m.rowHeight - 16) / 2, ILD_TRANSPARENT);
        // Moving the cell's left edge keeps both the selection fill and the text clear of the
        // icon.
        cell.left += IconWidth(m);
      }
      if (show && k == 0) FillSolid(p.dc, cell, GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
      SetTextColor(p.dc, GetSysColor(show && k == 0 && focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      RECT t{cell.left + 2, cell.top, cell.right - 2, cell.bottom};
      // When the text is missing the expression yields a temporary string; binding it to a const
      // reference keeps it alive until the end of this loop pass, so c_str() below stays valid.
      const std::string& text = k < it.texts.size() ? it.texts[k] : std::string();
      int fmt = m.columns.empty() ? LVCFMT_LEFT : m.columns[k].fmt & 3;
      UINT align = fmt == LVCFMT_RIGHT ? DT_RIGHT : fmt == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
      // DT_NOPREFIX keeps an ampersand in an item's text as a plain character instead of
      // underlining the next one.
      DrawTextA(p.dc, text.c_str(), -1, &t, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      x += w;
    }
    // Drawn after the cells because DrawFocusRect inverts what is already there; a later fill
    // would wipe out the part it covers.
    if (focused && (it.state & LVIS_FOCUSED)) {
      RECT f{0, row.top, m.columns.empty() ? p.client.right : m.columns[0].width, row.bottom};
      DrawFocusRect(p.dc, &f);
    }
  }
}

LRESULT Activate(HWND h, UINT code, int item, int sub, POINT p) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.ptAction = p;
  return Notify(h, code, &nm.hdr);
}

// CommonMessage sees each message first, and what it handles ends here with its result. WM_SETFONT
// alone gets extra work after that: the row height is recomputed, the font is passed to the
// header, and Layout fits the header's height to it.
LRESULT ListViewProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  LRESULT res;
  if (CommonMessage(h, msg, w, l, &res)) {
    if (msg == WM_SETFONT)
      if (auto* m = Find<ListViewModel>(h)) {
        m->rowHeight = std::max(17, LineHeight(h) + 3);
        if (m->header) SendMessageA(m->header, WM_SETFONT, w, l);
        Layout(h);
      }
    return res;
  }
  auto& m = M(h);
  int n = ItemCount(m);
  switch (msg) {
    case WM_CREATE:
      m.rowHeight = std::max(17, LineHeight(h) + 3);
      // With LVS_NOCOLUMNHEADER m.header stays null, which HeaderHeight, SyncHeader and Layout all
      // accept. Otherwise the child is created with no size and Layout gives it its place.
      if (!(StyleOf(h) & LVS_NOCOLUMNHEADER)) {
        HWND header = CreateWindowExA(0, WC_HEADER, "", WS_CHILD | WS_VISIBLE | HDS_BUTTONS | HDS_FULLDRAG, 0, 0, 0, 0,
                                      h, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kHeaderId)), nullptr, nullptr);
        // The model is fetched afresh because creating a child window can send messages back to
        // this procedure before the call returns.
        M(h).header = header;
        Layout(h);
      }
      return 0;
    case WM_SIZE: Layout(h); return 0;
    case WM_DESTROY:
      if (!(StyleOf(h) & LVS_SHAREIMAGELISTS)) {
        if (m.small) ImageList_Destroy(m.small);
        // One list may have been set in both slots; the comparison keeps it from being destroyed
        // twice.
        if (m.normal && m.normal != m.small) ImageList_Destroy(m.normal);
      }
      return 0;
    case WM_NOTIFY: {
      // The header's divider drags are the columns' widths.
      auto* hdr = reinterpret_cast<NMHDR*>(l);
      if (hdr && hdr->hwndFrom == m.header) {
        auto* nh = reinterpret_cast<NMHEADERA*>(l);
        // The width is taken both while the divider moves and when the change is done, so the rows
        // follow the drag. The index is checked against m.columns before the write. SyncHeader is
        // not called here, since the header already has the new width.
        if ((hdr->code == HDN_ITEMCHANGEDA || hdr->code == HDN_TRACKA) && nh->pitem && (nh->pitem->mask & HDI_WIDTH) &&
            nh->iItem >= 0 && nh->iItem < static_cast<int>(m.columns.size())) {
          m.columns[static_cast<std::size_t>(nh->iItem)].width = nh->pitem->cxy;
          InvalidateRect(h, nullptr, TRUE);
        }
        if (hdr->code == HDN_ITEMCLICKA) {
          // The column index travels in iSubItem, and iItem is -1 because a header click belongs
          // to no row.
          NMLISTVIEW nm{};
          nm.iItem = -1;
          nm.iSubItem = nh->iItem;
          return Notify(h, LVN_COLUMNCLICK, &nm.hdr);
        }
      }
      return 0;
    }
    case LVM_SETIMAGELIST: {
      auto list = reinterpret_cast<HIMAGELIST>(l);
      // Swaps the new list in and hands the previous one back without destroying it, so the old
      // list becomes the caller's to free. An unknown kind in wParam changes nothing and returns
      // null.
      HIMAGELIST old = w == LVSIL_NORMAL  ? std::exchange(m.normal, list)
                       : w == LVSIL_SMALL ? std::exchange(m.small, list)
                                          : nullptr;
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(w == LVSIL_NORMAL ? m.normal : w == LVSIL_SMALL ? m.small : nullptr);
    case LVM_GETITEMCOUNT: return n;
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(m.header);
    case LVM_INSERTCOLUMNA:
    case LVM_SETCOLUMNA: {
      auto* in = reinterpret_cast<const LVCOLUMNA*>(l);
      int cols = static_cast<int>(m.columns.size());
      // The two messages fail differently: an insert returns the new index, where 0 is valid, so
      // it needs -1, while a set returns FALSE.
      if (!in || (msg == LVM_SETCOLUMNA && (static_cast<int>(w) < 0 || static_cast<int>(w) >= cols)))
        return msg == LVM_SETCOLUMNA ? FALSE : -1;
      // A set starts from a copy of the existing column, so fields missing from the mask keep
      // their values; an insert starts from the defaults.
      ListViewModel::Column col = msg == LVM_SETCOLUMNA ? m.columns[w] : ListViewModel::Column{};
      if (in->mask & LVCF_FMT) col.fmt = in->fmt;
      if (in->mask & LVCF_WIDTH) col.width = std::max(0, in->cx);
      if ((in->mask & LVCF_TEXT) && in->pszText) col.text = in->pszText;
      int at = static_cast<int>(w);
      if (msg == LVM_SETCOLUMNA) {
        m.columns[w] = col;
      } else {
        // An index beyond the end appends: with 3 columns, 10 becomes 3. The clamped value is what
        // the caller gets back.
        at = std::clamp(at, 0, cols);
        m.columns.insert(m.columns.begin() + at, col);
        // Sub-item texts follow their column.
        if (at > 0)
          for (auto& it : m.items)
            if (it.texts.size() > static_cast<std::size_t>(at)) it.texts.insert(it.texts.begin() + at, std::string());
      }
      SyncHeader(h);
      InvalidateRect(h, nullptr, TRUE);
      return msg == LVM_SETCOLUMNA ? TRUE : at;
    }
    case LVM_GETCOLUMNA: {
      auto* out = reinterpret_cast<LVCOLUMNA*>(l);
      if (!out || w >= m.columns.size()) return FALSE;
      const auto& col = m.columns[w];
      if (out->mask & LVCF_FMT) out->fmt = col.fmt;
      if (out->mask & LVCF_WIDTH) out->cx = col.width;
      if (out->mask & LVCF_TEXT) CopyOut(col.text, out->pszText, out->cchTextMax);
      if (out->mask & LVCF_SUBITEM) out->iSubItem = static_cast<int>(w);
      return TRUE;
    }
    case LVM_DELETECOLUMN:
      if (w >= m.columns.size()) return FALSE;
      m.columns.erase(m.columns.begin() + static_cast<std::ptrdiff_t>(w));
      // Each item's text at the deleted index goes too, so later texts stay under their columns:
      // deleting column 1 turns {a, b, c} into {a, c}. Items with fewer texts have nothing to
      // remove.
      for (auto& it : m.items)
        if (it.texts.size() > w) it.texts.erase(it.texts.begin() + static_cast<std::ptrdiff_t>(w));
      SyncHeader(h);
      return TRUE;
    case LVM_GETCOLUMNWIDTH: return w < m.columns.size() ? m.columns[w].width : 0;
    case LVM_SETCOLUMNWIDTH:
      if (w >= m.columns.size()) return FALSE;
      // The width is the low word of lParam read as a signed 16 bit number, and a negative one
      // becomes 0.
      m.columns[w].width = std::max(0, static_cast<int>(static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(l)))));
      SyncHeader(h);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_INSERTITEMA: {
      auto* in = reinterpret_cast<const LVITEMA*>(l);
      // A new row always starts as a main item; its sub-item texts are set afterwards with
      // LVM_SETITEMA or LVM_SETITEMTEXTA.
      if (!in || in->iSubItem != 0) return -1;
      ListViewItem it;
      if (in->mask & LVIF_TEXT) SetText(it, 0, in->pszText);
      if (in->mask & LVIF_IMAGE) it.image = in->iImage;
      if (in->mask & LVIF_PARAM) it.lParam = in->lParam;
      if (in->mask & LVIF_STATE) it.state = in->state & in->stateMask;
      // With 2 items, a position of 1000 becomes 2 and appends, while a negative one inserts at
      // the front. Callers should use the returned index, not the one they asked for.
      int at = std::clamp(in->iItem, 0, n);
      m.items.insert(m.items.begin() + at, std::move(it));
      NMLISTVIEW nm{};
      nm.iItem = at;
      Notify(h, LVN_INSERTITEM, &nm.hdr);
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case LVM_DELETEITEM: {
      int i = static_cast<int>(w);
      if (!ValidItem(m, i)) return FALSE;
      NMLISTVIEW nm{};
      nm.iItem = i;
      nm.lParam = m.items[w].lParam;
      // Told before the erase, so the parent can still read the item and release what its lParam
      // refers to. The handler may itself change the list, hence the fresh model and the second
      // index check below.
      Notify(h, LVN_DELETEITEM, &nm.hdr);
      auto& mm = M(h);
      if (ValidItem(mm, i)) mm.items.erase(mm.items.begin() + i);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_DELETEALLITEMS: {
      NMLISTVIEW nm{};
      nm.iItem = -1;
      // One notification stands for the whole list, with -1 as its item; LVN_DELETEITEM is not
      // sent for the single items. The scroll position is reset along with them, as the old top
      // would point past the end of a refilled, shorter list.
      Notify(h, LVN_DELETEALLITEMS, &nm.hdr);
      auto& mm = M(h);
      mm.items.clear();
      mm.top = 0;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMA: {
      auto* io = reinterpret_cast<LVITEMA*>(l);
      if (!io || !ValidItem(m, io->iItem)) return FALSE;
      FillItem(m.items[static_cast<std::size_t>(io->iItem)], *io);
      return TRUE;
    }
    case LVM_SETITEMA: {
      auto* in = reinterpret_cast<const LVITEMA*>(l);
      if (!in || !ValidItem(m, in->iItem)) return FALSE;
      auto& it = m.items[static_cast<std::size_t>(in->iItem)];
      if (in->mask & LVIF_TEXT) SetText(it, in->iSubItem, in->pszText);
      // Image, lParam and state belong to the whole row, so they are taken only through sub-item
      // 0. State goes last and through SetState: if the parent refuses it the result is FALSE,
      // though the other fields are already stored.
      if (in->iSubItem == 0) {
        if (in->mask & LVIF_IMAGE) it.image = in->iImage;
        if (in->mask & LVIF_PARAM) it.lParam = in->lParam;
        if (in->mask & LVIF_STATE) return SetState(h, in->iItem, in->state, in->stateMask) ? TRUE : FALSE;
      }
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMTEXTA: {
      auto* io = reinterpret_cast<LVITEMA*>(l);
      if (!io || !ValidItem(m, static_cast<int>(w))) return 0;
      const auto& texts = m.items[w].texts;
      std::size_t sub = static_cast<std::size_t>(std::max(0, io->iSubItem));
      std::string t = sub < texts.size() ? texts[sub] : std::string();
      CopyOut(t, io->pszText, io->cchTextMax);
      // Returns the length that fits beside the terminating null: "Samples" has 7 characters, but
      // a buffer of 5 gives 4.
      return io->cchTextMax > 0
                 ? static_cast<LRESULT>(std::min<std::size_t>(t.size(), static_cast<std::size_t>(io->cchTextMax - 1)))
                 : 0;
    }
    case LVM_SETITEMTEXTA: {
      auto* in = reinterpret_cast<const LVITEMA*>(l);
      if (!in || !ValidItem(m, static_cast<int>(w))) return FALSE;
      SetText(m.items[w], in->iSubItem, in->pszText);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_SETITEMSTATE: {
      auto* in = reinterpret_cast<const LVITEMA*>(l);
      if (!in) return FALSE;
      // An index of -1 addresses all items. SetState stands first in the && so that one refusal
      // does not stop the remaining items from being tried; the result is true only if each call
      // succeeded.
      if (static_cast<INT_PTR>(w) == -1) {
        bool ok = true;
        for (int i = 0; i < n; ++i) ok = SetState(h, i, in->state, in->stateMask) && ok;
        return ok;
      }
      return SetState(h, static_cast<int>(w), in->state, in->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE:
      return ValidItem(m, static_cast<int>(w)) ? static_cast<LRESULT>(m.items[w].state & static_cast<UINT>(l)) : 0;
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(m.items.begin(), m.items.end(),
                           [](const ListViewItem& it) { return (it.state & LVIS_SELECTED) != 0; });
    case LVM_GETNEXTITEM: {
      UINT want = static_cast<UINT>(l & (LVNI_SELECTED | LVNI_FOCUSED));
      // The search starts after the given item, so -1 begins at item 0. An item must have all the
      // wanted bits, and with neither flag given the next item matches at once.
      for (int i = static_cast<int>(static_cast<INT_PTR>(w)) + 1; i < n; ++i)
        if ((m.items[static_cast<std::size_t>(i)].state & want) == want) return i;
      return -1;
    }
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(l);
      if (!r || !ValidItem(m, static_cast<int>(w))) return FALSE;
      RECT row = RowRect(h, m, static_cast<int>(w));
      int width0 = m.columns.empty() ? row.right : m.columns[0].width;
      // On input the rectangle's left field carries the part being asked for, so it has to be read
      // before the rectangle is overwritten.
      int code = r->left;
      if (code == LVIR_ICON)
        *r = RECT{0, row.top, IconWidth(m), row.bottom};
      else if (code == LVIR_LABEL)
        *r = RECT{IconWidth(m), row.top, width0, row.bottom};
      else
        *r = row;
      return TRUE;
    }
    case LVM_HITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(l);
      if (!info) return -1;
      info->iItem = HitTest(h, m, info->pt, &info->flags, &info->iSubItem);
      return info->iItem;
    }
    case LVM_ENSUREVISIBLE: {
      int i = static_cast<int>(w);
      if (!ValidItem(m, i)) return FALSE;
      RECT c;
      GetClientRect(h, &c);
      // Counts whole rows only, and at least one so that a tiny window still scrolls. With 100
      // pixels of height, a 19 pixel header and 17 pixel rows, 81 / 17 gives 4; from top = 0, item
      // 6 then moves top to 3 and becomes the last full row.
      int rows = std::max(1, static_cast<int>(c.bottom - HeaderHeight(h, m)) / m.rowHeight);
      if (i < m.top)
        m.top = i;
      else if (i >= m.top + rows)
        m.top = i - rows + 1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      // A mask of 0 means that all bits are replaced. Otherwise only masked bits change: old 0x21
      // with mask 0x20 and value 0 becomes 0x01. The previous style is returned.
      DWORD mask = w ? static_cast<DWORD>(w) : 0xFFFFFFFF;
      DWORD old = m.extendedStyle;
      m.extendedStyle = (old & ~mask) | (static_cast<DWORD>(l) & mask);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return m.extendedStyle;
    case LVM_SETBKCOLOR: return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      UINT flags;
      int sub;
      int i = HitTest(h, m, p, &flags, &sub);
      if (GetFocus() != h) SetFocus(h);
      // A double click reports the item and leaves the states alone, as the first click of the
      // pair has already set the selection.
      if (msg == WM_LBUTTONDBLCLK) {
        Activate(h, NM_DBLCLK, i, sub, p);
        return 0;
      }
      // Under LVS_SINGLESEL Ctrl is ignored, so the click takes the branch that clears the other
      // items and can never leave two selected.
      bool ctrl = (w & MK_CONTROL) && !(StyleOf(h) & LVS_SINGLESEL);
      if (i >= 0 && ctrl) {
        SetState(h, i, M(h).items[static_cast<std::size_t>(i)].state ^ LVIS_SELECTED, LVIS_SELECTED);
      } else {
        // The others are cleared before the clicked item is set, so the parent sees the old
        // selection go first. The count is read again on each pass because handlers may change the
        // list. A click on empty space clears the selection but leaves the focused item marked,
        // since LVIS_FOCUSED is then not in the mask.
        for (int k = 0; k < ItemCount(M(h)); ++k)
          if (k != i) SetState(h, k, 0, LVIS_SELECTED | (i >= 0 ? LVIS_FOCUSED : 0));
        if (i >= 0) SetState(h, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      }
      // Sent after the state changes, so a handler that asks for the selection gets the new one.
      Activate(h, NM_CLICK, i, sub, p);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      NMHDR hdr{};
      Notify(h, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &hdr);
      // The highlight color and the focus rectangle both depend on the focus, so the rows must be
      // redrawn when it comes or goes.
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_PAINT: PaintList(h); return 0;
  }
  return DefWindowProcA(h, msg, w, l);
}

}  // namespace

void RegisterListView() { RegisterControlClass(WC_LISTVIEW, ListViewProc); }

}  // namespace controls::detail

const controls::ListViewModel* controls::ListViewOf(HWND hwnd) {
  return detail::ModelOf<ListViewModel>(hwnd, WC_LISTVIEW);
}
