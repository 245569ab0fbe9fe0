// The status bar (parts by right edge, -1 running to the end; texts with
// their border kind; a simple mode with one text; it keeps itself along the
// bottom of its parent unless told not to) and the tab control (items with
// text and image; a click asks TCN_SELCHANGING, refusable, then moves the
// selection and tells TCN_SELCHANGE; the display area through
// TCM_ADJUSTRECT).
#include <algorithm>

#include "base/text.h"
#include "common.h"

namespace controls::detail {
namespace {

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

// Seven pixels more than a line of text but at least 20: a line height of 16 gives 23, one of 10
// gives 20.
int StatusHeight(HWND h) { return std::max(20, LineHeight(h) + 7); }

// Keeps the bar along the bottom of the parent, full width.
void Dock(HWND h) {
  // Does nothing without a parent or when either style forbids aligning or resizing. The height
  // always comes from the font, not from the size the bar had before.
  DWORD style = StyleOf(h);
  HWND parent = GetParent(h);
  if (!parent || (style & (CCS_NOPARENTALIGN | CCS_NORESIZE))) return;
  RECT c;
  GetClientRect(parent, &c);
  int height = StatusHeight(h);
  // CCS_BOTTOM includes the CCS_TOP bit, so the masked value has to be compared whole; testing the
  // CCS_TOP bit alone would match bottom bars too. With neither style set the bar goes to the
  // bottom.
  bool top = (style & CCS_BOTTOM) == CCS_TOP;
  SetWindowPos(h, nullptr, 0, top ? 0 : c.bottom - height, c.right, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Turns right edges into rectangles with a gap of 2 pixels between parts. In a client 300 wide,
// {100, -1} gives 0..100 and 102..300. Edges beyond the client are cut to it.
std::vector<RECT> PartRects(HWND h, const StatusModel& m) {
  RECT c;
  GetClientRect(h, &c);
  std::vector<RECT> out;
  int left = 0;
  for (int right : m.rights) {
    int r = right < 0 ? c.right : std::min<int>(right, c.right);
    // A right edge lying before the part's left edge gives an empty rectangle, not an inverted
    // one.
    out.push_back(RECT{left, 2, std::max(left, r), c.bottom});
    left = r + 2;
  }
  return out;
}

LRESULT StatusProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  LRESULT res;
  if (CommonMessage(h, msg, w, l, &res)) return res;
  auto& m = Ensure<StatusModel>(h);
  // rights, texts and kinds run in parallel and must keep the same length. An empty list means a
  // new model, because SB_SETPARTS refuses a count below 1; it starts as one part over the full
  // width.
  if (m.rights.empty()) {
    m.rights = {-1};
    m.texts = {""};
    m.kinds = {0};
  }
  switch (msg) {
    case WM_CREATE: Dock(h); return 0;
    case WM_SIZE: {
      // The parent passes its own WM_SIZE on; docking moves the bar, which
      // sends another one, so the inner one is ignored.
      static thread_local bool docking = false;
      if (!docking) {
        // SetWindowPos delivers the inner WM_SIZE before Dock returns, so holding the flag around
        // the call is enough.
        docking = true;
        Dock(h);
        docking = false;
      }
      return 0;
    }
    case SB_SETPARTS: {
      auto* rights = reinterpret_cast<const int*>(l);
      int n = static_cast<int>(w);
      if (!rights || n < 1 || n > 256) return FALSE;
      m.rights.assign(rights, rights + n);
      // Parts that remain keep their text and border kind; added ones start empty with kind 0.
      m.texts.resize(static_cast<std::size_t>(n));
      m.kinds.resize(static_cast<std::size_t>(n));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETPARTS: {
      auto* out = reinterpret_cast<int*>(l);
      int n = static_cast<int>(m.rights.size());
      // Copies no more than the w entries the caller has room for, but returns the full count, so
      // a null pointer just asks for the number.
      if (out)
        for (int i = 0; i < std::min(n, static_cast<int>(w)); ++i) out[i] = m.rights[static_cast<std::size_t>(i)];
      return n;
    }
    case SB_SETTEXTA: {
      // The low byte is the part and the next byte the border kind: 0x0201 sets part 1 with kind
      // 0x0200, which is SBT_POPOUT.
      WPARAM part = w & 0xFF;
      const char* text = reinterpret_cast<const char*>(l);
      // The simple text is stored apart from the parts, so switching the mode loses neither.
      if (part == SB_SIMPLEID) {
        m.simpleText = text ? text : "";
      } else {
        if (part >= m.texts.size()) return FALSE;
        m.texts[part] = text ? text : "";
        // Kept unshifted so that painting can test it directly against the SBT_ flags.
        m.kinds[part] = w & 0xFF00;
      }
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETTEXTA:
    case SB_GETTEXTLENGTHA: {
      WPARAM part = w & 0xFF;
      if (part >= m.texts.size()) return 0;
      const std::string& t = m.texts[part];
      // No buffer size comes with this message: the caller must have room for the text and its
      // terminator, and can ask for the length with SB_GETTEXTLENGTHA first.
      if (msg == SB_GETTEXTA && l) CopyOut(t, reinterpret_cast<LPSTR>(l), static_cast<int>(t.size()) + 1);
      // Length in the low word, kind in the high word: five characters with SBT_NOBORDERS (0x0100)
      // give 0x01000005.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(t.size()), static_cast<WORD>(m.kinds[part])));
    }
    case SB_GETRECT: {
      auto rects = PartRects(h, m);
      if (w >= rects.size() || !l) return FALSE;
      *reinterpret_cast<RECT*>(l) = rects[w];
      return TRUE;
    }
    case SB_SIMPLE:
      m.simple = w != 0;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case SB_ISSIMPLE: return m.simple;
    case SB_SETMINHEIGHT: return 0;
    case WM_PAINT: {
      Paint p(h);
      auto& mm = Ensure<StatusModel>(h);
      FillSolid(p.dc, p.client, GetSysColor(COLOR_BTNFACE));
      SetBkMode(p.dc, TRANSPARENT);
      SetTextColor(p.dc, GetSysColor(COLOR_BTNTEXT));
      // Simple mode paints one sunken part over the full width and leaves the stored parts alone.
      std::vector<RECT> rects =
          mm.simple ? std::vector<RECT>{RECT{0, 2, p.client.right, p.client.bottom}} : PartRects(h, mm);
      for (std::size_t i = 0; i < rects.size(); ++i) {
        RECT r = rects[i];
        WPARAM kind = mm.simple ? 0 : mm.kinds[i];
        if (!(kind & SBT_NOBORDERS)) {
          RECT e = r;
          DrawEdge(p.dc, &e, (kind & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        }
        RECT t{r.left + 3, r.top, r.right - 3, r.bottom};
        const std::string& text = mm.simple ? mm.simpleText : mm.texts[i];
        // DT_NOPREFIX shows an ampersand as it is instead of underlining the next character.
        DrawTextA(p.dc, text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      }
      return 0;
    }
  }
  return DefWindowProcA(h, msg, w, l);
}

// Tabs.

std::vector<RECT> TabRects(HWND h, const TabModel& m) {
  // Measures in a memory DC, so it also works outside WM_PAINT. All tabs lie in one row without
  // wrapping or scrolling. A text 40 wide gives a tab of 52, or 70 with an image. Painting, clicks
  // and TCM_GETITEMRECT share these rectangles.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontOf(h));
  std::vector<RECT> out;
  int x = 2, height = LineHeight(h) + 6;
  for (const auto& it : m.items) {
    int w = TextWidth(dc, it.text) + 12 + (m.images && it.image >= 0 ? 18 : 0);
    out.push_back(RECT{x, 2, x + w, 2 + height});
    x += w;
  }
  // The font must be selected out before the DC is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

LRESULT TabProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  LRESULT res;
  if (CommonMessage(h, msg, w, l, &res)) return res;
  auto& m = Ensure<TabModel>(h);
  int n = static_cast<int>(m.items.size());
  switch (msg) {
    case TCM_GETITEMCOUNT: return n;
    case TCM_INSERTITEMA: {
      auto* in = reinterpret_cast<const TCITEMA*>(l);
      if (!in) return -1;
      TabModel::Item it;
      if ((in->mask & TCIF_TEXT) && in->pszText) it.text = in->pszText;
      if (in->mask & TCIF_IMAGE) it.image = in->iImage;
      if (in->mask & TCIF_PARAM) it.lParam = in->lParam;
      // An index past the end appends.
      int at = std::clamp(static_cast<int>(w), 0, n);
      m.items.insert(m.items.begin() + at, it);
      // The first tab becomes current by itself. A tab inserted at or before the current one moves
      // the index up, so the same tab stays selected: current 1 becomes 2 after an insert at 0.
      if (m.current < 0)
        m.current = 0;
      else if (m.current >= at && n > 0)
        ++m.current;
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case TCM_SETITEMA:
    case TCM_GETITEMA: {
      auto* io = reinterpret_cast<TCITEMA*>(l);
      if (static_cast<int>(w) < 0 || static_cast<int>(w) >= n || !io) return FALSE;
      auto& it = m.items[w];
      if (msg == TCM_SETITEMA) {
        // Fields not named in the mask stay as they are, and a null text leaves the old one.
        if ((io->mask & TCIF_TEXT) && io->pszText) it.text = io->pszText;
        if (io->mask & TCIF_IMAGE) it.image = io->iImage;
        if (io->mask & TCIF_PARAM) it.lParam = io->lParam;
        InvalidateRect(h, nullptr, TRUE);
      } else {
        if (io->mask & TCIF_TEXT) CopyOut(it.text, io->pszText, io->cchTextMax);
        if (io->mask & TCIF_IMAGE) io->iImage = it.image;
        if (io->mask & TCIF_PARAM) io->lParam = it.lParam;
      }
      return TRUE;
    }
    case TCM_DELETEITEM:
      if (static_cast<int>(w) < 0 || static_cast<int>(w) >= n) return FALSE;
      m.items.erase(m.items.begin() + static_cast<std::ptrdiff_t>(w));
      // Keeps the index in range: with three tabs and the last one current, a deletion makes it 1.
      // Deleting the only tab gives -1, which means no selection.
      if (m.current >= static_cast<int>(m.items.size())) m.current = static_cast<int>(m.items.size()) - 1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TCM_DELETEALLITEMS:
      m.items.clear();
      m.current = -1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TCM_GETCURSEL: return m.current;
    // Returns the previous index and sends no notifications; only a click does. An invalid index
    // changes nothing.
    case TCM_SETCURSEL: {
      int old = m.current;
      if (static_cast<int>(w) < 0 || static_cast<int>(w) >= n) return -1;
      m.current = static_cast<int>(w);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    // The former list is handed back to the caller and not destroyed here.
    case TCM_SETIMAGELIST: return reinterpret_cast<LRESULT>(std::exchange(m.images, reinterpret_cast<HIMAGELIST>(l)));
    case TCM_GETITEMRECT: {
      auto rects = TabRects(h, m);
      if (static_cast<int>(w) < 0 || static_cast<int>(w) >= n || !l) return FALSE;
      *reinterpret_cast<RECT*>(l) = rects[w];
      return TRUE;
    }
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(l);
      if (!r) return 0;
      // Equals the bottom of the tab row in TabRects: a top of 2 plus a height of LineHeight + 6.
      int tabs = LineHeight(h) + 8;
      // A nonzero w turns a display area into the window around it, zero does the reverse. With a
      // line height of 16, (0, 0, 300, 200) shrinks to (4, 28, 296, 196), and the other direction
      // gives it back.
      if (w) {
        r->top -= tabs;
        InflateRect(r, 4, 4);
      } else {
        r->top += tabs;
        InflateRect(r, -4, -4);
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      auto rects = TabRects(h, m);
      for (int i = 0; i < n; ++i) {
        // A click on the current tab notifies nobody.
        if (!PtInRect(&rects[static_cast<std::size_t>(i)], p) || i == m.current) continue;
        NMHDR hdr{};
        if (Notify(h, TCN_SELCHANGING, &hdr)) return 0;
        // The handler of TCN_SELCHANGING can run any code, so the model is looked up again and may
        // be gone. The index is set before TCN_SELCHANGE so that its handler reads the new
        // selection.
        if (auto* again = Find<TabModel>(h)) again->current = i;
        InvalidateRect(h, nullptr, TRUE);
        NMHDR done{};
        Notify(h, TCN_SELCHANGE, &done);
        return 0;
      }
      return 0;
    }
    case WM_PAINT: {
      Paint p(h);
      auto& mm = Ensure<TabModel>(h);
      FillSolid(p.dc, p.client, GetSysColor(COLOR_BTNFACE));
      auto rects = TabRects(h, mm);
      // Without tabs the page still starts where it would below a row of them.
      int bottom = rects.empty() ? LineHeight(h) + 8 : rects[0].bottom;
      RECT page{0, bottom, p.client.right, p.client.bottom};
      DrawEdge(p.dc, &page, EDGE_RAISED, BF_RECT);
      SetBkMode(p.dc, TRANSPARENT);
      SetTextColor(p.dc, GetSysColor(COLOR_BTNTEXT));
      for (std::size_t i = 0; i < rects.size(); ++i) {
        RECT r = rects[i];
        if (static_cast<int>(i) == mm.current) {
          // The current tab grows by 2 pixels on each side but only 1 at the bottom. Its fill then
          // covers the first line of the page's top edge, and with no bottom edge drawn the tab
          // opens into the page.
          InflateRect(&r, 2, 2);
          r.bottom -= 1;
        }
        FillSolid(p.dc, r, GetSysColor(COLOR_BTNFACE));
        RECT e = r;
        DrawEdge(p.dc, &e, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
        RECT t = r;
        if (mm.images && mm.items[i].image >= 0) {
          ImageList_Draw(mm.images, mm.items[i].image, p.dc, r.left + 4, r.top + 2, ILD_TRANSPARENT);
          // The same 18 pixels that TabRects adds for an image.
          t.left += 18;
        }
        DrawTextA(p.dc, mm.items[i].text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
      }
      return 0;
    }
  }
  return DefWindowProcA(h, msg, w, l);
}

}  // namespace

void RegisterStatusAndTab() {
  RegisterControlClass(STATUSCLASSNAME, StatusProc);
  RegisterControlClass(WC_TABCONTROL, TabProc);
}

}  // namespace controls::detail

// Read-only view of the model; changes go through the SB_ messages.
const controls::StatusModel* controls::StatusOf(HWND hwnd) {
  return detail::ModelOf<StatusModel>(hwnd, STATUSCLASSNAME);
}
const controls::TabModel* controls::TabOf(HWND hwnd) { return detail::ModelOf<TabModel>(hwnd, WC_TABCONTROL); }
