// The static splitter: a grid of rows x columns of panes separated by split
// bars 7 pixels wide. Panes are the children whose ids follow
// kSplitterFirstPane (16 a row); the splitter sizes them on WM_SIZE and after
// a bar moves. Rows and columns have ideal sizes; the last one takes what is
// left. A bar is dragged with the mouse (capture held, an inverted halftone
// tracker drawn with PATINVERT while it moves, Escape or WM_CANCELMODE puts
// it back). WM_COMMAND and WM_NOTIFY from the panes go on to the parent.
// Dynamic splitting, shared scroll bars and keyboard splitting are not part
// of this control.
#include <algorithm>
#include <numeric>

#include "base/text.h"
#include "common.h"

namespace controls::detail {
namespace {

// Layout, hit testing, the tracker and painting all use this one width, so a bar is grabbed
// exactly where it is drawn.
constexpr int kBar = 7;
constexpr UINT kWmCancelMode = 0x001F;

SplitterModel& M(HWND h) { return Ensure<SplitterModel>(h); }

// Pixel extents of each row or column: ideal sizes, the last one stretched.
std::vector<std::pair<int, int>> Spans(const std::vector<int>& sizes, int total) {
  // The stored size of the last entry is ignored. With sizes {100, 50} and a total of 200 the
  // spans are 0..100 and 107..200, so the second gets 93 pixels.
  std::vector<std::pair<int, int>> out;
  int at = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    bool last = i + 1 == sizes.size();
    // Clamping to the space left keeps every length at zero or more. With sizes {300, 50} and a
    // total of 200 the first span is cut to 0..200 and the second is the empty 207..207.
    int len = last ? std::max(0, total - at) : std::clamp(sizes[i], 0, std::max(0, total - at));
    out.push_back({at, at + len});
    at += len + kBar;
  }
  return out;
}

// Works from the current client size and the stored sizes each time, so it can be called after
// either changes. A cell without a child window is skipped. The pane in row 1, column 2 has the id
// kSplitterFirstPane + 18.
void Layout(HWND h) {
  auto& m = M(h);
  RECT c;
  GetClientRect(h, &c);
  auto rows = Spans(m.rowSizes, c.bottom), cols = Spans(m.columnSizes, c.right);
  for (int r = 0; r < m.rows; ++r)
    for (int k = 0; k < m.columns; ++k)
      if (HWND pane = GetDlgItem(h, kSplitterFirstPane + 16 * r + k))
        MoveWindow(pane, cols[static_cast<std::size_t>(k)].first, rows[static_cast<std::size_t>(r)].first,
                   cols[static_cast<std::size_t>(k)].second - cols[static_cast<std::size_t>(k)].first,
                   rows[static_cast<std::size_t>(r)].second - rows[static_cast<std::size_t>(r)].first, TRUE);
  // The bars are painted by the splitter itself, so it must repaint once the panes have moved.
  InvalidateRect(h, nullptr, TRUE);
}

// The bar under a point: row bars first (0..rows-2), then column bars.
int BarAt(HWND h, POINT p) {
  // Gives one number to both kinds of bar: with 3 rows and 2 columns, 0 and 1 are row bars and 2
  // is the column bar. Where bars cross, the row bar wins because it is tested first. The result
  // is -1 over a pane.
  auto& m = M(h);
  RECT c;
  GetClientRect(h, &c);
  auto rows = Spans(m.rowSizes, c.bottom), cols = Spans(m.columnSizes, c.right);
  for (int r = 0; r + 1 < m.rows; ++r) {
    int y = rows[static_cast<std::size_t>(r)].second;
    if (p.y >= y && p.y < y + kBar) return r;
  }
  for (int k = 0; k + 1 < m.columns; ++k) {
    int x = cols[static_cast<std::size_t>(k)].second;
    if (p.x >= x && p.x < x + kBar) return m.rows - 1 + k;
  }
  return -1;
}

// Only meaningful for a real bar: -1 would also pass as a row bar, so callers rule out negative
// numbers first.
bool IsRowBar(const SplitterModel& m, int bar) { return bar < m.rows - 1; }

// trackAt is the top or left edge of the tracker in client coordinates, and the tracker runs
// across the whole client area.
RECT TrackerRect(HWND h, const SplitterModel& m) {
  RECT c;
  GetClientRect(h, &c);
  return IsRowBar(m, m.tracking) ? RECT{0, m.trackAt, c.right, m.trackAt + kBar}
                                 : RECT{m.trackAt, 0, m.trackAt + kBar, c.bottom};
}

// Made on the first call and then shared by all splitters, so callers must not delete it. The
// alternating row patterns give a one pixel checkerboard. The bitmap can go at once because the
// pattern brush does not depend on it afterwards.
HBRUSH Halftone() {
  static HBRUSH brush = [] {
    WORD bits[8];
    for (int i = 0; i < 8; ++i) bits[i] = (i & 1) ? 0xAAAA : 0x5555;
    HBITMAP bm = CreateBitmap(8, 8, 1, 1, bits);
    HBRUSH b = CreatePatternBrush(bm);
    DeleteObject(bm);
    return b;
  }();
  return brush;
}

// Inverting twice at the same place restores the pixels, so this both draws and erases the
// tracker. It reads tracking and trackAt, so erase before changing either of them.
void InvertTracker(HWND h) {
  auto& m = M(h);
  if (m.tracking < 0) return;
  RECT r = TrackerRect(h, m);
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, Halftone());
  PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATINVERT);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
}

void EndTrack(HWND h, bool accept) {
  auto& m = M(h);
  if (m.tracking < 0) return;
  // The tracker has to be erased while tracking and trackAt still describe it. Once tracking is -1
  // a further call does nothing.
  InvertTracker(h);
  int bar = m.tracking;
  m.tracking = -1;
  if (accept) {
    // The pane before the bar gets everything up to the tracker.
    RECT c;
    GetClientRect(h, &c);
    if (IsRowBar(m, bar)) {
      // before is where the row starts. With sizes {100, 80, 60}, bar 1 and the tracker at 150,
      // before is 107 and row 1 becomes 43 pixels high.
      int before = 0;
      for (int r = 0; r < bar; ++r) before += m.rowSizes[static_cast<std::size_t>(r)] + kBar;
      m.rowSizes[static_cast<std::size_t>(bar)] = std::max(0, m.trackAt - before);
    } else {
      int k = bar - (m.rows - 1);
      int before = 0;
      for (int i = 0; i < k; ++i) before += m.columnSizes[static_cast<std::size_t>(i)] + kBar;
      m.columnSizes[static_cast<std::size_t>(k)] = std::max(0, m.trackAt - before);
    }
  }
  // The capture may already have gone to another window, which must keep it.
  if (GetCapture() == h) ReleaseCapture();
  // A cancelled drag needs no layout, since the sizes are not touched while the tracker moves.
  if (accept) Layout(h);
}

LRESULT SplitterProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  LRESULT res;
  if (CommonMessage(h, msg, w, l, &res)) return res;
  auto& m = M(h);
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(l);
      auto* sc = cs ? static_cast<const SPLITTERCREATE*>(cs->lpCreateParams) : nullptr;
      // At least one row avoids a division by zero below, and at most 16 columns keeps pane ids of
      // different rows apart.
      m.rows = sc ? std::clamp(sc->rows, 1, 16) : 1;
      m.columns = sc ? std::clamp(sc->columns, 1, 16) : 1;
      int width = cs ? cs->cx : 0, height = cs ? cs->cy : 0;
      // Equal shares after taking off the bars. A height of 207 with 3 rows gives (207 - 14) / 3 =
      // 64 each, and Spans leaves the odd pixel to the last row.
      m.rowSizes.assign(static_cast<std::size_t>(m.rows), std::max(0, (height - kBar * (m.rows - 1)) / m.rows));
      m.columnSizes.assign(static_cast<std::size_t>(m.columns),
                           std::max(0, (width - kBar * (m.columns - 1)) / m.columns));
      return 0;
    }
    case SPM_SETROWINFO:
    case SPM_SETCOLUMNINFO: {
      auto& sizes = msg == SPM_SETROWINFO ? m.rowSizes : m.columnSizes;
      if (w >= sizes.size()) return FALSE;
      // Only stores the ideal size; the panes move at the next Layout, for instance through
      // SPM_RECALCLAYOUT.
      sizes[w] = std::max(0, static_cast<int>(l));
      return TRUE;
    }
    case SPM_GETROWINFO:
    case SPM_GETCOLUMNINFO: {
      RECT c;
      GetClientRect(h, &c);
      bool rows = msg == SPM_GETROWINFO;
      // Reports the extent in use, not the stored ideal size, so the last row or column answers
      // with the space it was left.
      auto spans = Spans(rows ? m.rowSizes : m.columnSizes, rows ? c.bottom : c.right);
      if (w >= spans.size()) return -1;
      return spans[w].second - spans[w].first;
    }
    case SPM_RECALCLAYOUT: Layout(h); return 0;
    case SPM_GETPANE:
      if (static_cast<int>(w) >= m.rows || l >= m.columns) return 0;
      return reinterpret_cast<LRESULT>(
          GetDlgItem(h, kSplitterFirstPane + 16 * static_cast<int>(w) + static_cast<int>(l)));
    case WM_SIZE: Layout(h); return 0;
    case WM_SETCURSOR: {
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(h, &p);
      int bar = BarAt(h, p);
      // Off the bars the default procedure chooses the cursor.
      if (bar < 0) break;
      SetCursor(LoadCursor(nullptr, IsRowBar(m, bar) ? IDC_SIZENS : IDC_SIZEWE));
      return TRUE;
    }
    case WM_LBUTTONDOWN: {
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      int bar = BarAt(h, p);
      if (bar < 0) return 0;
      m.tracking = bar;
      RECT c;
      GetClientRect(h, &c);
      auto spans = IsRowBar(m, bar) ? Spans(m.rowSizes, c.bottom) : Spans(m.columnSizes, c.right);
      // Turns a column bar's number back into a column index and starts the tracker exactly on the
      // bar.
      m.trackAt = spans[static_cast<std::size_t>(IsRowBar(m, bar) ? bar : bar - (m.rows - 1))].second;
      SetCapture(h);
      InvertTracker(h);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (m.tracking < 0) return 0;
      RECT c;
      GetClientRect(h, &c);
      bool row = IsRowBar(m, m.tracking);
      // Centres the bar on the pointer: y = 50 puts it at 47. Under capture the pointer can be
      // outside the window, even at negative coordinates, hence the clamp.
      int at = row ? GET_Y_LPARAM(l) - kBar / 2 : GET_X_LPARAM(l) - kBar / 2;
      at = std::clamp(at, 0, std::max(0, static_cast<int>(row ? c.bottom : c.right) - kBar));
      if (at == m.trackAt) return 0;
      // Erase at the old position, move, then draw at the new one; any other order leaves inverted
      // stripes behind.
      InvertTracker(h);
      M(h).trackAt = at;
      InvertTracker(h);
      return 0;
    }
    case WM_LBUTTONUP: EndTrack(h, true); return 0;
    case WM_KEYDOWN:
      if (w == VK_ESCAPE)
        EndTrack(h, false);
      else if (w == VK_RETURN)
        EndTrack(h, true);
      return 0;
    case kWmCancelMode: EndTrack(h, false); return 0;
    case WM_COMMAND:
    case WM_NOTIFY:
      // The parent's answer goes back to the pane, which may depend on it.
      if (HWND parent = GetParent(h)) return SendMessageA(parent, msg, w, l);
      return 0;
    case WM_PAINT: {
      Paint p(h);
      auto& mm = M(h);
      auto rows = Spans(mm.rowSizes, p.client.bottom), cols = Spans(mm.columnSizes, p.client.right);
      auto bar = [&](RECT r) {
        FillSolid(p.dc, r, GetSysColor(COLOR_BTNFACE));
        RECT e = r;
        DrawEdge(p.dc, &e, EDGE_RAISED, BF_RECT);
      };
      for (int r = 0; r + 1 < mm.rows; ++r) {
        int y = rows[static_cast<std::size_t>(r)].second;
        bar(RECT{0, y, p.client.right, y + kBar});
      }
      for (int k = 0; k + 1 < mm.columns; ++k) {
        int x = cols[static_cast<std::size_t>(k)].second;
        bar(RECT{x, 0, x + kBar, p.client.bottom});
      }
      return 0;
    }
  }
  return DefWindowProcA(h, msg, w, l);
}

}  // namespace

void RegisterSplitter() { RegisterControlClass(WC_SPLITTER, SplitterProc); }

}  // namespace controls::detail

// Read-only view of the model; changes go through the SPM_ messages.
const controls::SplitterModel* controls::SplitterOf(HWND hwnd) {
  return detail::ModelOf<SplitterModel>(hwnd, WC_SPLITTER);
}
