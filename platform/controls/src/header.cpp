// The header control: items with text, image, format and width in a display
// order; layout, hit test and item rectangles; a click on an item
// (HDN_ITEMCLICK), divider tracking (HDN_BEGINTRACK refusable, HDN_TRACK,
// HDN_ENDTRACK, then HDN_ITEMCHANGING refusable and HDN_ITEMCHANGED) and item
// dragging (HDN_BEGINDRAG and HDN_ENDDRAG, each refused by a non-zero
// answer). Items paint as buttons with text, the image left or right, and the
// sort arrow.
#include <algorithm>

#include "base/text.h"
#include "common.h"

namespace controls::detail {
namespace {

// Keeps one HeaderModel per window and turns HDM_ messages and mouse input into changes to it.
// Items sit in index order, while `order` lists those indexes from left to right and must stay a
// permutation of 0 to n - 1. Positions are not stored: ItemRect and HitTest walk `order` and add
// up widths, and PaintHeader draws from the same rectangles. A press sets `tracking` or `pressed`,
// moves act on whichever is set, and the release commits. The parent can alter the control while
// it answers a notification, so later writes go through a fresh Find.
constexpr int kDividerSlop = 4;  // pixels either side of a divider that grab it

// Creates the model on first use. After a notification the code calls Find instead, which gives
// null when the model is gone and does not make a new one.
HeaderModel& M(HWND h) { return Ensure<HeaderModel>(h); }

// Rectangle of the item at display position `pos` (left to right).
RECT ItemRect(HWND h, const HeaderModel& m, int index) {
  // `index` is an item index, not a display slot: with widths 50, 80, 30 and order {2, 0, 1}, item
  // 0 spans x = 30 to 80. An index not in `order` gives an empty rectangle.
  RECT c;
  GetClientRect(h, &c);
  int x = 0;
  for (int i : m.order) {
    int w = m.items[static_cast<std::size_t>(i)].width;
    if (i == index) return RECT{x, 0, x + w, c.bottom};
    x += w;
  }
  return RECT{};
}

// Returns an item index, not a slot, or -1; `flags` must not be null, as it is written on every
// path.
int HitTest(HWND h, const HeaderModel& m, POINT p, UINT* flags) {
  RECT c;
  GetClientRect(h, &c);
  *flags = HHT_NOWHERE;
  if (p.y < 0 || p.y >= c.bottom) return -1;
  int x = 0;
  // Dividers first: the right edge of each item, from the right so a
  // zero-width item stays reachable.
  std::vector<std::pair<int, int>> edges;
  for (int i : m.order) {
    x += m.items[static_cast<std::size_t>(i)].width;
    edges.push_back({x, i});
  }
  // With widths 50, 0, 30 the edges are 50, 50, 80. At x = 48 the walk from the right meets the
  // zero-width item first, so it can be dragged open again. The last divider can also be grabbed
  // up to 3 pixels past its edge.
  for (auto it = edges.rbegin(); it != edges.rend(); ++it)
    if (p.x >= it->first - kDividerSlop && p.x < it->first + kDividerSlop) {
      *flags = HHT_ONDIVIDER;
      return it->second;
    }
  x = 0;
  for (int i : m.order) {
    int w = m.items[static_cast<std::size_t>(i)].width;
    if (p.x >= x && p.x < x + w) {
      *flags = HHT_ONHEADER;
      return i;
    }
    x += w;
  }
  return -1;
}

// `data` goes to the parent by pointer, so a width or order the parent edits there is what the
// caller then uses. A non-zero result means refusal for the notifications that can be refused.
LRESULT NotifyItem(HWND h, UINT code, int item, HDITEMA* data = nullptr) {
  NMHEADERA nm{};
  nm.iItem = item;
  nm.iButton = 0;
  nm.pitem = data;
  return Notify(h, code, &nm.hdr);
}

// The caller's mask picks the fields; the others are left untouched. Text is cut to cchTextMax.
void Fill(const HeaderItem& it, HDITEMA* out, int order) {
  if (out->mask & HDI_WIDTH) out->cxy = it.width;
  if (out->mask & HDI_FORMAT) out->fmt = it.fmt;
  if (out->mask & HDI_IMAGE) out->iImage = it.image;
  if (out->mask & HDI_LPARAM) out->lParam = it.lParam;
  if (out->mask & HDI_ORDER) out->iOrder = order;
  if ((out->mask & HDI_TEXT) && out->pszText) CopyOut(it.text, out->pszText, out->cchTextMax);
}

// HDI_ORDER is not handled here because the display order belongs to the model, not the item;
// insert and set deal with it. LPSTR_TEXTCALLBACKA is a marker, not a readable string, so the old
// text stays.
void Apply(HeaderItem& it, const HDITEMA& in) {
  if (in.mask & HDI_WIDTH) it.width = std::max(0, in.cxy);
  if (in.mask & HDI_FORMAT) it.fmt = in.fmt;
  if (in.mask & HDI_IMAGE) it.image = in.iImage;
  if (in.mask & HDI_LPARAM) it.lParam = in.lParam;
  if ((in.mask & HDI_TEXT) && in.pszText && in.pszText != LPSTR_TEXTCALLBACKA) it.text = in.pszText;
}

// The inverse of `order[slot]`: for {2, 0, 1}, item 0 is in slot 1.
int OrderOf(const HeaderModel& m, int index) {
  auto it = std::find(m.order.begin(), m.order.end(), index);
  return it == m.order.end() ? -1 : static_cast<int>(it - m.order.begin());
}

void PaintHeader(HWND h) {
  Paint p(h);
  auto& m = M(h);
  DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
  FillSolid(p.dc, p.client, GetSysColor(COLOR_BTNFACE));
  SetBkMode(p.dc, TRANSPARENT);
  SetTextColor(p.dc, GetSysColor(COLOR_BTNTEXT));
  for (int i : m.order) {
    const HeaderItem& it = m.items[static_cast<std::size_t>(i)];
    RECT r = ItemRect(h, m, i);
    RECT e = r;
    if (i == m.pressed)
      DrawEdge(p.dc, &e, (style & HDS_FLAT) ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
    else
      DrawEdge(p.dc, &e, (style & HDS_FLAT) ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
    RECT inner{r.left + 6, r.top + 1, r.right - 6, r.bottom - 1};
    int cx = 0, cy = 0;
    // ImageList_GetIconSize comes last because it also fills cx and cy, which the drawing below
    // needs.
    bool image = (it.fmt & HDF_IMAGE) && m.images && it.image >= 0 && ImageList_GetIconSize(m.images, &cx, &cy);
    if (image) {
      int y = r.top + (r.bottom - r.top - cy) / 2;
      // Each part drawn shrinks `inner`, so what follows does not overlap it. For an item from 0
      // to 100 with a 16-pixel image on the right, the image starts at 78, the sort arrow is
      // centred at 71 and the text ends at 63.
      if (it.fmt & HDF_BITMAP_ON_RIGHT) {
        ImageList_Draw(m.images, it.image, p.dc, inner.right - cx, y, ILD_TRANSPARENT);
        inner.right -= cx + 3;
      } else {
        ImageList_Draw(m.images, it.image, p.dc, inner.left, y, ILD_TRANSPARENT);
        inner.left += cx + 3;
      }
    }
    if (it.fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
      Arrow(p.dc, inner.right - 4, (r.top + r.bottom) / 2, (it.fmt & HDF_SORTUP) != 0, GetSysColor(COLOR_BTNSHADOW));
      inner.right -= 12;
    }
    // An item with no content flag at all still shows its text; one marked only as image or bitmap
    // does not.
    if ((it.fmt & HDF_STRING) || !(it.fmt & (HDF_IMAGE | HDF_BITMAP))) {
      // Justification is a small field rather than separate bits, so it is masked and compared.
      UINT align = (it.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                   : (it.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                              : DT_LEFT;
      DrawTextA(p.dc, it.text.c_str(), -1, &inner, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
  }
}

LRESULT HeaderProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  LRESULT r;
  if (CommonMessage(h, msg, w, l, &r)) return r;
  auto& m = M(h);
  // The count before this message changes anything; for an insert, index n is therefore valid and
  // means append.
  int n = static_cast<int>(m.items.size());
  switch (msg) {
    case HDM_GETITEMCOUNT: return n;
    case HDM_INSERTITEMA: {
      auto* in = reinterpret_cast<const HDITEMA*>(l);
      if (!in) return -1;
      int at = std::clamp(static_cast<int>(w), 0, n);
      HeaderItem it;
      Apply(it, *in);
      m.items.insert(m.items.begin() + at, it);
      // Existing indexes move up before the new one goes in, or two entries would name the same
      // item. Inserting at 1 into order {1, 0} gives {2, 0}, then {2, 0, 1}.
      for (int& o : m.order)
        if (o >= at) ++o;
      // Without HDI_ORDER the new item is displayed last, whatever its index.
      int order = (in->mask & HDI_ORDER) ? std::clamp(in->iOrder, 0, n) : static_cast<int>(m.order.size());
      m.order.insert(m.order.begin() + std::min<int>(order, static_cast<int>(m.order.size())), at);
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case HDM_DELETEITEM: {
      int i = static_cast<int>(w);
      if (i < 0 || i >= n) return FALSE;
      m.items.erase(m.items.begin() + i);
      m.order.erase(std::find(m.order.begin(), m.order.end(), i));
      // Closes the gap in the indexes: deleting item 0 from {2, 0, 1} leaves {2, 1}, which becomes
      // {1, 0}.
      for (int& o : m.order)
        if (o > i) --o;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case HDM_GETITEMA: {
      int i = static_cast<int>(w);
      auto* out = reinterpret_cast<HDITEMA*>(l);
      if (i < 0 || i >= n || !out) return FALSE;
      Fill(m.items[static_cast<std::size_t>(i)], out, OrderOf(m, i));
      return TRUE;
    }
    case HDM_SETITEMA: {
      int i = static_cast<int>(w);
      auto* in = reinterpret_cast<const HDITEMA*>(l);
      if (i < 0 || i >= n || !in) return FALSE;
      Apply(m.items[static_cast<std::size_t>(i)], *in);
      // An order out of range is ignored while the other fields still apply. The item is removed
      // first, so iOrder is its final slot: item 0 of {0, 1, 2} sent to 2 gives {1, 2, 0}.
      if ((in->mask & HDI_ORDER) && in->iOrder >= 0 && in->iOrder < n) {
        m.order.erase(std::find(m.order.begin(), m.order.end(), i));
        m.order.insert(m.order.begin() + in->iOrder, i);
      }
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case HDM_GETITEMRECT: {
      int i = static_cast<int>(w);
      auto* out = reinterpret_cast<RECT*>(l);
      if (i < 0 || i >= n || !out) return FALSE;
      *out = ItemRect(h, m, i);
      return TRUE;
    }
    case HDM_LAYOUT: {
      auto* lay = reinterpret_cast<HDLAYOUT*>(l);
      if (!lay || !lay->prc || !lay->pwpos) return FALSE;
      // Nothing is moved here; the caller gets the proposed position and the rectangle left below
      // it. A text height of 13 gives 19, 16 gives 22, and a hidden header takes no space.
      int height = (GetWindowLongA(h, GWL_STYLE) & HDS_HIDDEN) ? 0 : std::max(19, LineHeight(h) + 6);
      *lay->pwpos = WINDOWPOS{h, nullptr, lay->prc->left, lay->prc->top, lay->prc->right - lay->prc->left, height, 0};
      lay->prc->top += height;
      return TRUE;
    }
    case HDM_HITTEST: {
      auto* info = reinterpret_cast<HDHITTESTINFO*>(l);
      if (!info) return -1;
      info->iItem = HitTest(h, m, info->pt, &info->flags);
      return info->iItem;
    }
    // Hands back the previous list without destroying it, so the caller decides its fate.
    case HDM_SETIMAGELIST: return reinterpret_cast<LRESULT>(std::exchange(m.images, reinterpret_cast<HIMAGELIST>(l)));
    case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(m.images);
    case HDM_ORDERTOINDEX:
      return static_cast<INT_PTR>(w) >= 0 && static_cast<int>(w) < n ? m.order[w] : static_cast<LRESULT>(w);
    case HDM_GETORDERARRAY: {
      auto* out = reinterpret_cast<int*>(l);
      if (!out || static_cast<int>(w) != n) return FALSE;
      std::copy(m.order.begin(), m.order.end(), out);
      return TRUE;
    }
    case HDM_SETORDERARRAY: {
      auto* in = reinterpret_cast<const int*>(l);
      if (!in || static_cast<int>(w) != n) return FALSE;
      // Only a full permutation is accepted. {0, 0, 2} fails because the sorted copy has 0 at
      // position 1, and the model is left unchanged.
      std::vector<int> order(in, in + n), sorted = order;
      std::sort(sorted.begin(), sorted.end());
      for (int i = 0; i < n; ++i)
        if (sorted[static_cast<std::size_t>(i)] != i) return FALSE;
      m.order = order;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case WM_LBUTTONDOWN: {
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      UINT flags;
      int i = HitTest(h, m, p, &flags);
      if (i < 0) return 0;
      if (flags == HHT_ONDIVIDER) {
        HDITEMA data{};
        data.mask = HDI_WIDTH;
        data.cxy = m.items[static_cast<std::size_t>(i)].width;
        // Asked before any state is set, so a refusal leaves nothing to undo.
        if (NotifyItem(h, HDN_BEGINTRACKA, i, &data)) return 0;  // refused
        if (auto* again = Find<HeaderModel>(h)) {
          again->tracking = i;
          // Kept so that a refused change at release can restore the width.
          again->trackStartWidth = again->items[static_cast<std::size_t>(i)].width;
        }
        SetCapture(h);
        return 0;
      }
      DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
      // Without HDS_BUTTONS `pressed` is not set here, so such a press leads to neither a click
      // nor a drag.
      if (style & HDS_BUTTONS) {
        m.pressed = i;
        m.dragging = false;
        SetCapture(h);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      if (m.tracking >= 0) {
        RECT ir = ItemRect(h, m, m.tracking);
        HDITEMA data{};
        data.mask = HDI_WIDTH;
        // With the item's left edge at 50, a pointer at 130 means width 80, and one at 40 means 0.
        // Coordinates are signed, since capture delivers points outside the window.
        data.cxy = std::max<int>(0, p.x - ir.left);
        if (NotifyItem(h, HDN_TRACKA, m.tracking, &data)) return 0;
        auto* again = Find<HeaderModel>(h);
        // Without HDS_FULLDRAG the stored width stays as it was until the release. `tracking` is
        // read again because the parent may have ended it while answering.
        if (again && again->tracking >= 0 && (GetWindowLongA(h, GWL_STYLE) & HDS_FULLDRAG)) {
          again->items[static_cast<std::size_t>(again->tracking)].width = data.cxy;
          InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
      }
      if (m.pressed >= 0 && !m.dragging && (GetWindowLongA(h, GWL_STYLE) & HDS_DRAGDROP)) {
        RECT ir = ItemRect(h, m, m.pressed);
        // Only horizontal travel counts. For an item from 100 to 180 and a threshold of 4, the
        // drag begins below 96 or from 184 on.
        if (p.x < ir.left - GetSystemMetrics(SM_CXDRAG) || p.x >= ir.right + GetSystemMetrics(SM_CXDRAG)) {
          int item = m.pressed;
          if (NotifyItem(h, HDN_BEGINDRAG, item)) {
            // Refused: the press is over, nothing moves.
            if (auto* again = Find<HeaderModel>(h)) again->pressed = -1;
            ReleaseCapture();
            InvalidateRect(h, nullptr, TRUE);
          } else if (auto* again = Find<HeaderModel>(h)) {
            again->dragging = true;
          }
        }
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      if (m.tracking >= 0) {
        // Saved first, because ReleaseCapture sends WM_CAPTURECHANGED, whose handler resets
        // `tracking`.
        int item = m.tracking;
        m.tracking = -1;
        ReleaseCapture();
        RECT ir = ItemRect(h, m, item);
        HDITEMA data{};
        data.mask = HDI_WIDTH;
        data.cxy = std::max<int>(0, p.x - ir.left);
        NotifyItem(h, HDN_ENDTRACKA, item, &data);
        // The end-track answer is ignored; this one decides whether the width is kept.
        if (!NotifyItem(h, HDN_ITEMCHANGINGA, item, &data)) {
          if (auto* again = Find<HeaderModel>(h); again && item < static_cast<int>(again->items.size()))
            again->items[static_cast<std::size_t>(item)].width = data.cxy;
          NotifyItem(h, HDN_ITEMCHANGEDA, item, &data);
        } else if (auto* again = Find<HeaderModel>(h); again && item < static_cast<int>(again->items.size())) {
          // Refused: the width shown while tracking goes back.
          again->items[static_cast<std::size_t>(item)].width = again->trackStartWidth;
        }
        InvalidateRect(h, nullptr, TRUE);
        return 0;
      }
      if (m.pressed >= 0) {
        int item = m.pressed;
        bool dragged = m.dragging;
        m.pressed = -1;
        m.dragging = false;
        ReleaseCapture();
        InvalidateRect(h, nullptr, TRUE);
        if (dragged) {
          // The drop position: the display slot under the pointer.
          UINT flags;
          // A fixed y of 1 keeps the test inside the header even when the pointer has drifted
          // above or below it. Releasing left of the header means slot 0, and past the last item
          // the last slot.
          int target = HitTest(h, m, POINT{p.x, 1}, &flags);
          int order = target >= 0 ? OrderOf(m, target) : (p.x < 0 ? 0 : static_cast<int>(m.order.size()) - 1);
          HDITEMA data{};
          data.mask = HDI_ORDER;
          data.iOrder = order;
          if (!NotifyItem(h, HDN_ENDDRAG, item, &data)) {
            if (auto* again = Find<HeaderModel>(h)) {
              auto& o = again->order;
              o.erase(std::find(o.begin(), o.end(), item));
              // The parent may have changed iOrder, so it is clamped. With the item already
              // removed, size() is the last valid slot and appends.
              o.insert(o.begin() + std::clamp(data.iOrder, 0, static_cast<int>(o.size())), item);
            }
          }
          return 0;
        }
        UINT flags;
        // A click counts only if the button comes up on the body of the item it went down on;
        // ending on a divider sends nothing.
        if (HitTest(h, m, p, &flags) == item && flags == HHT_ONHEADER) NotifyItem(h, HDN_ITEMCLICKA, item);
      }
      return 0;
    }
    case WM_CAPTURECHANGED: m.tracking = -1; return 0;
    case WM_PAINT: PaintHeader(h); return 0;
  }
  return DefWindowProcA(h, msg, w, l);
}

}  // namespace

void RegisterHeader() { RegisterControlClass(WC_HEADER, HeaderProc); }

}  // namespace controls::detail

// Read-only view that does not create a model: null for a window of another class or one with no
// model yet.
const controls::HeaderModel* controls::HeaderOf(HWND hwnd) { return detail::ModelOf<HeaderModel>(hwnd, WC_HEADER); }
