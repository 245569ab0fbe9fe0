// The splitter windows.
#include "maltrove/presentations/splitter.h"

#include <algorithm>

#include "classlib/ctrls.h"
#include "classlib/module.h"
#include "maltrove/module.h"

namespace {

// Lays out child windows in a grid of rows and columns, paints the bars and borders between them
// and lets the user drag the bars. Each pane is found by its control id, which encodes its row and
// column. Callers and drags write the wanted sizes, and RecalcLayout turns them into the current
// sizes that painting, hit testing and pane placement read, so a changed wanted size shows only
// after that call. Create makes a splitter that starts with one view and can be split up to two by
// two; CreateStatic fixes the grid at once and leaves the panes to the caller.
constexpr int kKeyStep = 8;          // pixels an arrow key moves the tracker
constexpr int kTrackerWidth = 3;     // the bar itself, between the two borders
constexpr UINT kHScrollId = 0xEA00;  // the shared scroll bars
constexpr UINT kVScrollId = 0xEA10;
constexpr int kKeyboardSplit = 0xE135;    // the window menu's split command
constexpr DWORD kScrollHorizontal = 0x0;  // scroll-bar control styles
constexpr DWORD kScrollVertical = 0x1;
constexpr UINT kHitClient = 1;
constexpr DWORD kMinimized = 0x20000000;

// Whether tracking `ht` moves sideways (a bar between columns, or the box
// that splits columns) rather than up and down.
bool MovesSideways(int ht) {
  // Sixteen columns, the most CreateStatic accepts, have fifteen bars between them, so the codes
  // run from hSplitterBar1 to hSplitterBar1 + 14.
  return (ht >= PrCSplitterWnd::hSplitterBar1 && ht < PrCSplitterWnd::hSplitterBar1 + 15) ||
         ht == PrCSplitterWnd::hSplitterBox;
}

// Reads the colours and metrics in one go, so that layout, painting and hit testing work from the
// same numbers.
PrCSplitterWnd::Settings Capture() {
  PrCSplitterWnd::Settings s{};
  s.face = GetSysColor(COLOR_BTNFACE);
  s.shadow = GetSysColor(COLOR_BTNSHADOW);
  s.highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  s.text = GetSysColor(COLOR_BTNTEXT);
  s.frame = GetSysColor(COLOR_WINDOWFRAME);
  s.faceBrush = CreateSolidBrush(s.face);
  s.frameBrush = CreateSolidBrush(s.frame);
  s.cxVScroll = GetSystemMetrics(SM_CXVSCROLL);
  s.cyHScroll = GetSystemMetrics(SM_CYHSCROLL);
  s.arrow = LoadCursorA(nullptr, IDC_ARROW);
  s.win4 = true;
  s.cxBorder = 2;
  s.cyBorder = 2;
  return s;
}

// Taken when the library loads and never refreshed.
const PrCSplitterWnd::Settings gFrozen = Capture();

}  // namespace

// Scroll-bar sizes in the layout come from here too, so a later change of the system metrics does
// not alter them while the library stays loaded.
const PrCSplitterWnd::Settings& PrCSplitterWnd::Frozen() { return gFrozen; }

IMPLEMENT_DYNAMIC(PrCSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(PrCSplitterWnd, CWnd)
ON_WM_SETCURSOR()
ON_WM_MOUSEMOVE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_WM_KEYDOWN()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_MESSAGE(WM_NCCREATE, OnNcCreate)
ON_MESSAGE(WM_SYSCOMMAND, OnSysCommand)
ON_MESSAGE(WM_CANCELMODE, OnCancelMode)
ON_WM_MOUSEWHEEL()
ON_MESSAGE(WM_DISPLAYCHANGE, OnDisplayChange)
ON_MESSAGE(WM_SETTINGCHANGE, OnDisplayChange)
END_MESSAGE_MAP()

PrCSplitterWnd::PrCSplitterWnd() {
  // Seven pixels: the bar of 3 and, on each side of it, the 2-pixel border of the neighbouring
  // pane. The gap has to hold both borders because PaneRect gives a pane's rectangle without its
  // border.
  m_cxSplitter = m_cySplitter = 3 + 2 + 2;
  m_cxSplitterGap = m_cySplitterGap = 3 + 2 + 2;
  m_cxBorderShare = m_cyBorderShare = 0;
  m_cxBorder = m_cyBorder = 2;
}

PrCSplitterWnd::~PrCSplitterWnd() = default;

// The row and column tables must already have their final length, since the minimum sizes are
// written into the entries that exist.
BOOL PrCSplitterWnd::CreateCommon(CWnd* parent, SIZE minPane, DWORD style, UINT id) {
  for (auto& r : m_pRowInfo) r.nMinSize = minPane.cy;
  for (auto& c : m_pColInfo) c.nMinSize = minPane.cx;
  // The scroll bits are taken out of the window style because the shared scroll bars are child
  // controls made by SetScrollStyle, not the window's own non-client bars.
  m_dwScrollStyle = style & (WS_HSCROLL | WS_VSCROLL);
  // WS_CLIPCHILDREN keeps OnPaint, which fills the whole client area, from painting over the
  // panes.
  const DWORD windowStyle = (style & ~(WS_HSCROLL | WS_VSCROLL)) | WS_CHILD | WS_CLIPCHILDREN;
  CRect rect;
  if (parent) parent->GetClientRect(&rect);
  // CS_DBLCLKS is what makes Windows send the double clicks that OnLButtonDblClk uses to remove a
  // split.
  return CWnd::Create(AfxRegisterWndClass(CS_DBLCLKS, Frozen().arrow, nullptr), "", windowStyle, rect, parent, id);
}

BOOL PrCSplitterWnd::Create(CWnd* parent, int maxRows, int maxCols, SIZE minPane, CCreateContext* context, DWORD style,
                            UINT id) {
  // A dynamic splitter needs a view class, since later splits create further views from it.
  if (!context || !context->m_pNewViewClass || maxRows < 1 || maxCols < 1 || maxRows > 2 || maxCols > 2) return FALSE;
  m_nMaxRows = maxRows;
  m_nMaxCols = maxCols;
  m_nRows = m_nCols = 1;
  // The tables get the maximum length at once, so SplitRow and SplitColumn can fill the next entry
  // without resizing them.
  m_pRowInfo.assign(static_cast<std::size_t>(maxRows), CRowColInfo{});
  m_pColInfo.assign(static_cast<std::size_t>(maxCols), CRowColInfo{});
  m_pDynamicViewClass = context->m_pNewViewClass;
  m_pContext = context;
  if (!CreateCommon(parent, minPane, style, id)) return FALSE;
  SetScrollStyle(m_dwScrollStyle);
  // The first view is made with no size; RecalcLayout below gives it the whole inside. If it can't
  // be made, the window is destroyed again so that FALSE leaves no empty splitter behind.
  if (!CreateView(0, 0, m_pDynamicViewClass, CSize(0, 0), context)) {
    DestroyWindow();
    return FALSE;
  }
  // Zero is harmless here: LayoutRowCol gives the last entry all the remaining space whatever its
  // wanted size, and with one row and one column the first entry is the last.
  m_pColInfo[0].nIdealSize = m_pRowInfo[0].nIdealSize = 0;
  RecalcLayout();
  return TRUE;
}

BOOL PrCSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id) {
  // The limit of 16 comes from the pane ids, which keep the column in the low four bits; a
  // seventeenth column would share its id with the first column of the next row.
  if (rows < 1 || cols < 1 || rows > 16 || cols > 16) return FALSE;
  m_nMaxRows = m_nRows = rows;
  m_nMaxCols = m_nCols = cols;
  m_pRowInfo.assign(static_cast<std::size_t>(rows), CRowColInfo{});
  m_pColInfo.assign(static_cast<std::size_t>(cols), CRowColInfo{});
  // No view class is set here, and without one there are no split boxes and a double click removes
  // nothing. The minimum sizes start at zero, and the caller must supply the panes and then call
  // RecalcLayout.
  return CreateCommon(parent, CSize(0, 0), style, id);
}

void PrCSplitterWnd::GetRowInfo(int row, int& cur, int& min) const {
  // at() throws std::out_of_range for a row outside the table. The current size is the one from
  // the last layout, not the wanted one.
  const auto& r = m_pRowInfo.at(static_cast<std::size_t>(row));
  cur = r.nCurSize;
  min = r.nMinSize;
}

// Only stores the numbers; the panes move at the next RecalcLayout.
void PrCSplitterWnd::SetRowInfo(int row, int ideal, int min) {
  auto& r = m_pRowInfo.at(static_cast<std::size_t>(row));
  r.nIdealSize = ideal;
  r.nMinSize = min;
}

void PrCSplitterWnd::GetColumnInfo(int col, int& cur, int& min) const {
  const auto& c = m_pColInfo.at(static_cast<std::size_t>(col));
  cur = c.nCurSize;
  min = c.nMinSize;
}

void PrCSplitterWnd::SetColumnInfo(int col, int ideal, int min) {
  auto& c = m_pColInfo.at(static_cast<std::size_t>(col));
  c.nIdealSize = ideal;
  c.nMinSize = min;
}

void PrCSplitterWnd::SetScrollStyle(DWORD style) {
  m_dwScrollStyle = style & (WS_HSCROLL | WS_VSCROLL);
  // Before the window exists the style is only remembered.
  if (!m_hWnd) return;
  if ((m_dwScrollStyle & WS_HSCROLL) && !GetDlgItem(kHScrollId)) CreateScrollBarCtrl(kScrollHorizontal, kHScrollId);
  if ((m_dwScrollStyle & WS_VSCROLL) && !GetDlgItem(kVScrollId)) CreateScrollBarCtrl(kScrollVertical, kVScrollId);
  // The flags are read back from the child windows rather than from the style, so GetInsideRect
  // gives up space only for a bar that was really made.
  m_bHasHScroll = GetDlgItem(kHScrollId) != nullptr;
  m_bHasVScroll = GetDlgItem(kVScrollId) != nullptr;
}

// The bar starts at one pixel by one; RecalcLayout puts it in place.
BOOL PrCSplitterWnd::CreateScrollBarCtrl(DWORD style, UINT id) {
  return ::CreateWindowExA(0, "ScrollBar", "", style | WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, m_hWnd,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr) != nullptr;
}

// Creates one pane from its runtime class. A cell that already has a pane is refused, as two
// children with one id could not be told apart by GetDlgItem.
BOOL PrCSplitterWnd::CreateView(int row, int col, CRuntimeClass* viewClass, SIZE initial, CCreateContext* context) {
  if (GetDlgItem(IdFromRowCol(row, col)) || !viewClass) return FALSE;
  CWnd* wnd = DYNAMIC_DOWNCAST(CWnd, viewClass->CreateObject());
  if (!wnd) return FALSE;
  // A stand-by context for callers that pass none; it lives only until this call returns.
  CCreateContext own;
  if (!context) {
    own.m_pNewViewClass = viewClass;
    context = &own;
  }
  if (!wnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(CPoint(0, 0), initial), this,
                   static_cast<UINT>(IdFromRowCol(row, col)), context)) {
    delete wnd;  // a window that was never made does not delete itself
    return FALSE;
  }
  // The initial size becomes the wanted size of the entire column and row, replacing what was
  // there. A caller adding a pane to an existing column must therefore pass that column's present
  // wanted width, as SplitRow does.
  m_pColInfo[static_cast<std::size_t>(col)].nIdealSize = initial.cx;
  m_pRowInfo[static_cast<std::size_t>(row)].nIdealSize = initial.cy;
  return TRUE;
}

CWnd* PrCSplitterWnd::GetPane(int row, int col) const {
  return CWnd::FromHandle(::GetDlgItem(m_hWnd, IdFromRowCol(row, col)));
}

BOOL PrCSplitterWnd::IsChildPane(CWnd* wnd, int* row, int* col) {
  if (!wnd || ::GetParent(wnd->m_hWnd) != m_hWnd) return FALSE;
  // Undoes the id scheme: the offset from kFirstPaneId is 16 times the row plus the column, so an
  // offset of 17 means row 1, column 1. The scroll bars and other children are turned away by the
  // range test below.
  const int id = ::GetDlgCtrlID(wnd->m_hWnd) - static_cast<int>(kFirstPaneId);
  const int r = id / 16, c = id % 16;
  if (id < 0 || r >= m_nRows || c >= m_nCols) return FALSE;
  if (row) *row = r;
  if (col) *col = c;
  return TRUE;
}

// The area left for panes and gaps: the client area without the scroll bars, then without the
// strip in which the outermost pane borders are drawn.
void PrCSplitterWnd::GetInsideRect(CRect& rect) const {
  GetClientRect(&rect);
  if (m_bHasVScroll) rect.right -= Frozen().cxVScroll;
  if (m_bHasHScroll) rect.bottom -= Frozen().cyHScroll;
  rect.DeflateRect(m_cxBorder, m_cyBorder);
}

// Shares a length out among the entries in order. With 300 pixels, a gap of 7 and a first wanted
// size of 100, the first entry gets 100 and the second the remaining 193. Wanted sizes are left
// untouched, so a pane squeezed out by a small window returns when the window grows.
void PrCSplitterWnd::LayoutRowCol(std::vector<CRowColInfo>& info, int count, int inside, int gap) const {
  int left = inside;
  for (int i = 0; i < count; ++i) {
    CRowColInfo& r = info[static_cast<std::size_t>(i)];
    // The last entry ignores both its wanted size and its minimum and takes what is left, so the
    // inside is filled without a remainder.
    if (i == count - 1) {
      r.nCurSize = std::max(0, left);
      break;
    }
    // The inner max keeps the upper bound at zero or more once the space has run out; std::clamp
    // requires that it not lie below the lower bound.
    r.nCurSize = std::clamp(r.nIdealSize, 0, std::max(0, left));
    // A pane below its minimum is given none.
    if (r.nCurSize < r.nMinSize) r.nCurSize = 0;
    // The gap is charged even for a pane of size zero, so its bar stays visible and can be dragged
    // open again.
    left -= r.nCurSize + gap;
  }
}

// Adds up the current sizes and gaps before the cell, so the layout must have run. With an inside
// starting at 2, a first column of 100 and a gap of 7, column 1 starts at 109.
CRect PrCSplitterWnd::PaneRect(int row, int col) const {
  CRect inside;
  GetInsideRect(inside);
  int x = inside.left, y = inside.top;
  for (int c = 0; c < col; ++c) x += m_pColInfo[static_cast<std::size_t>(c)].nCurSize + m_cxSplitterGap;
  for (int r = 0; r < row; ++r) y += m_pRowInfo[static_cast<std::size_t>(r)].nCurSize + m_cySplitterGap;
  return CRect(x, y, x + m_pColInfo[static_cast<std::size_t>(col)].nCurSize,
               y + m_pRowInfo[static_cast<std::size_t>(row)].nCurSize);
}

void PrCSplitterWnd::RecalcLayout() {
  if (!m_hWnd || m_nRows == 0 || m_nCols == 0) return;
  CRect inside;
  GetInsideRect(inside);
  // Both tables must be done before the loop below, because PaneRect reads the current sizes they
  // produce.
  LayoutRowCol(m_pColInfo, m_nCols, inside.Width(), m_cxSplitterGap);
  LayoutRowCol(m_pRowInfo, m_nRows, inside.Height(), m_cySplitterGap);
  for (int r = 0; r < m_nRows; ++r)
    for (int c = 0; c < m_nCols; ++c) {
      HWND pane = ::GetDlgItem(m_hWnd, IdFromRowCol(r, c));
      // In a static splitter a cell may still be without a pane.
      if (!pane) continue;
      const CRect cell = PaneRect(r, c);
      ::MoveWindow(pane, cell.left, cell.top, cell.Width(), cell.Height(), TRUE);
    }
  CRect client;
  GetClientRect(&client);
  // The shared scroll bars give way to the split boxes at their ends.
  const int hBox = SplitBoxRect(hSplitterBox).Width(), vBox = SplitBoxRect(vSplitterBox).Height();
  // The horizontal bar starts after its split box and stops short of the vertical bar's column,
  // leaving the corner free.
  if (CWnd* h = GetDlgItem(kHScrollId))
    h->MoveWindow(hBox, client.bottom - Frozen().cyHScroll,
                  client.Width() - hBox - (m_bHasVScroll ? Frozen().cxVScroll : 0), Frozen().cyHScroll);
  if (CWnd* v = GetDlgItem(kVScrollId))
    v->MoveWindow(client.right - Frozen().cxVScroll, vBox, Frozen().cxVScroll,
                  client.Height() - vBox - (m_bHasHScroll ? Frozen().cyHScroll : 0));
  // The bars and borders belong to the splitter's own painting, so moving the panes alone would
  // leave the old ones on the screen.
  InvalidateRect(nullptr, TRUE);
}

void PrCSplitterWnd::OnDrawSplitter(CDC* dc, ESplitType type, const CRect& area) {
  const Settings& s = Frozen();
  // Without a device context the call means that the area should be repainted later.
  if (!dc) {
    InvalidateRect(&area, TRUE);
    return;
  }
  CRect rect = area;
  switch (type) {
    case splitBorder:
      // Dark on the upper left and light on the lower right makes the pane look sunken. This case
      // returns early because a fill would cover the cell inside the border.
      dc->Draw3dRect(&rect, s.shadow, s.highlight);
      rect.DeflateRect(1, 1);
      dc->Draw3dRect(&rect, s.frame, s.face);
      return;
    case splitIntersection:
    case splitBox:
      dc->Draw3dRect(&rect, s.face, s.frame);
      rect.DeflateRect(1, 1);
      dc->Draw3dRect(&rect, s.highlight, s.shadow);
      rect.DeflateRect(1, 1);
      break;
    case splitBar: break;
  }
  dc->FillSolidRect(&rect, s.face);
}

// Gives an empty rectangle when the box does not exist, which callers use as the test for it. A
// box needs a dynamic splitter, the scroll bar at whose end it sits and room for one more row or
// column; it disappears when the limit is reached.
CRect PrCSplitterWnd::SplitBoxRect(int ht) const {
  CRect client;
  if (!m_hWnd || !m_pDynamicViewClass) return CRect();
  GetClientRect(&client);
  if (ht == vSplitterBox && m_bHasVScroll && m_nRows < m_nMaxRows)
    return CRect(client.right - Frozen().cxVScroll, client.top, client.right, client.top + m_cySplitter);
  if (ht == hSplitterBox && m_bHasHScroll && m_nCols < m_nMaxCols)
    return CRect(client.left, client.bottom - Frozen().cyHScroll, client.left + m_cxSplitter, client.bottom);
  return CRect();
}

void PrCSplitterWnd::DrawAllSplitBars(CDC* dc, int cxInside, int cyInside) {
  CRect inside;
  GetInsideRect(inside);
  for (int box : {vSplitterBox, hSplitterBox})
    if (const CRect r = SplitBoxRect(box); !r.IsRectEmpty()) OnDrawSplitter(dc, splitBox, r);
  // The bars between the columns and between the rows.
  int x = inside.left;
  // The bars go before the pane borders. Each is filled over the full gap of 7, and the borders
  // then cover 2 pixels on either side, which leaves the visible 3.
  for (int c = 0; c < m_nCols - 1; ++c) {
    x += m_pColInfo[static_cast<std::size_t>(c)].nCurSize;
    OnDrawSplitter(dc, splitBar,
                   CRect(x, inside.top - m_cyBorder, x + m_cxSplitterGap, inside.top + cyInside + m_cyBorder));
    x += m_cxSplitterGap;
  }
  int y = inside.top;
  for (int r = 0; r < m_nRows - 1; ++r) {
    y += m_pRowInfo[static_cast<std::size_t>(r)].nCurSize;
    OnDrawSplitter(dc, splitBar,
                   CRect(inside.left - m_cxBorder, y, inside.left + cxInside + m_cxBorder, y + m_cySplitterGap));
    y += m_cySplitterGap;
  }
  // The sunken border of every pane.
  for (int r = 0; r < m_nRows; ++r)
    for (int c = 0; c < m_nCols; ++c) {
      CRect cell = PaneRect(r, c);
      // PaneRect excludes the border, so the rectangle grows by the border width to surround the
      // pane.
      cell.InflateRect(m_cxBorder, m_cyBorder);
      OnDrawSplitter(dc, splitBorder, cell);
    }
}

void PrCSplitterWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, Frozen().face);
  CRect inside;
  GetInsideRect(inside);
  DrawAllSplitBars(&dc, inside.Width(), inside.Height());
}

// Walks the same positions as DrawAllSplitBars; change one and the other must follow. Columns are
// tried first, so where a column bar and a row bar cross, the column bar wins.
int PrCSplitterWnd::HitTest(CPoint point) const {
  for (int box : {vSplitterBox, hSplitterBox})
    if (SplitBoxRect(box).PtInRect(point)) return box;
  CRect inside;
  GetInsideRect(inside);
  int x = inside.left;
  for (int c = 0; c < m_nCols - 1; ++c) {
    x += m_pColInfo[static_cast<std::size_t>(c)].nCurSize;
    if (point.x >= x && point.x < x + m_cxSplitterGap && point.y >= inside.top - m_cyBorder &&
        point.y < inside.bottom + m_cyBorder)
      return hSplitterBar1 + c;
    x += m_cxSplitterGap;
  }
  int y = inside.top;
  for (int r = 0; r < m_nRows - 1; ++r) {
    y += m_pRowInfo[static_cast<std::size_t>(r)].nCurSize;
    if (point.y >= y && point.y < y + m_cySplitterGap && point.x >= inside.left - m_cxBorder &&
        point.x < inside.right + m_cxBorder)
      return vSplitterBar1 + r;
    y += m_cySplitterGap;
  }
  return noHit;
}

// Yields the full gap of a bar, or the place where a split box would start one. The rectangle
// stays empty for any other code, and StartTracking takes that as nothing to track.
void PrCSplitterWnd::GetHitRect(int ht, CRect& rect) {
  CRect inside;
  GetInsideRect(inside);
  rect.SetRectEmpty();
  // A split box starts a new bar at the inside's first edge.
  if (ht == vSplitterBox && !SplitBoxRect(ht).IsRectEmpty()) {
    rect = CRect(inside.left, inside.top - m_cyBorder, inside.right, inside.top - m_cyBorder + m_cySplitterGap);
  } else if (ht == hSplitterBox && !SplitBoxRect(ht).IsRectEmpty()) {
    rect = CRect(inside.left - m_cxBorder, inside.top, inside.left - m_cxBorder + m_cxSplitterGap, inside.bottom);
  } else if (ht >= hSplitterBar1 && ht < hSplitterBar1 + 15) {
    const int col = ht - hSplitterBar1;
    int x = inside.left;
    // Gaps are added only for the columns before this one, which leaves x at the bar's own left
    // edge. With an inside from 2, columns of 100 and 80 and a gap of 7, bar 1 starts at 2 + 107 +
    // 80 = 189.
    for (int c = 0; c <= col; ++c)
      x += m_pColInfo[static_cast<std::size_t>(c)].nCurSize + (c < col ? m_cxSplitterGap : 0);
    rect = CRect(x, inside.top, x + m_cxSplitterGap, inside.bottom);
  } else if (ht >= vSplitterBar1 && ht < vSplitterBar1 + 15) {
    const int row = ht - vSplitterBar1;
    int y = inside.top;
    for (int r = 0; r <= row; ++r)
      y += m_pRowInfo[static_cast<std::size_t>(r)].nCurSize + (r < row ? m_cySplitterGap : 0);
    rect = CRect(inside.left, y, inside.right, y + m_cySplitterGap);
  }
}

void PrCSplitterWnd::SetSplitCursor(int ht) {
  LPCSTR shape = IDC_ARROW;
  if (ht != noHit) shape = MovesSideways(ht) ? IDC_SIZEWE : IDC_SIZENS;
  ::SetCursor(shape == IDC_ARROW ? Frozen().arrow : LoadCursorA(nullptr, shape));
}

BOOL PrCSplitterWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  // Only the splitter's own client area counts: over a pane the window passed in is the pane, and
  // during a drag the cursor is left to the base class.
  if (wnd == this && hitTest == kHitClient && !m_bTracking) {
    POINT p;
    ::GetCursorPos(&p);
    ::ScreenToClient(m_hWnd, &p);
    SetSplitCursor(HitTest(CPoint(p)));
    return TRUE;
  }
  return CWnd::OnSetCursor(wnd, hitTest, message);
}

void PrCSplitterWnd::OnInvertTracker(const CRect& rect) {
  if (rect.IsRectEmpty()) return;
  CClientDC dc(this);
  CBrush* old = dc.SelectObject(CDC::GetHalftoneBrush());
  // PATINVERT is an exclusive or, so drawing the same rectangle twice restores the pixels. Every
  // call that shows the tracker therefore needs a second one with the same rectangle before the
  // tracker moves or the drag ends.
  dc.PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATINVERT);
  dc.SelectObject(old);
}

// May return without starting, so callers look at m_bTracking afterwards.
void PrCSplitterWnd::StartTracking(int ht) {
  if (ht == noHit || m_bTracking) return;
  GetHitRect(ht, m_rectTracker);
  if (m_rectTracker.IsRectEmpty()) return;
  // The tracker is the bar between the two borders.
  if (MovesSideways(ht)) {
    m_rectTracker.left += m_cxBorder;
    m_rectTracker.right = m_rectTracker.left + kTrackerWidth;
  } else {
    m_rectTracker.top += m_cyBorder;
    m_rectTracker.bottom = m_rectTracker.top + kTrackerWidth;
  }
  GetInsideRect(m_rectLimit);
  m_htTrack = ht;
  m_bTracking = true;
  // The capture brings mouse moves and the button release even from outside the window, and the
  // focus brings the arrow, Enter and Escape keys to OnKeyDown.
  SetCapture();
  SetFocus();
  OnInvertTracker(m_rectTracker);
}

void PrCSplitterWnd::StopTracking(BOOL accept) {
  if (!m_bTracking) return;
  // The second inversion wipes the tracker, whether the drag is accepted or not.
  OnInvertTracker(m_rectTracker);
  // The flag is cleared before the capture is released, so a message caused by ReleaseCapture
  // finds no drag in progress.
  m_bTracking = false;
  if (::GetCapture() == m_hWnd) ReleaseCapture();
  if (!accept) return;
  CRect inside;
  GetInsideRect(inside);
  // From a split box: a new row or column when both sides keep their
  // minimum size.
  if (m_htTrack == vSplitterBox || m_htTrack == hSplitterBox) {
    const bool rows = m_htTrack == vSplitterBox;
    const int before =
        rows ? m_rectTracker.top - m_cyBorder - inside.top : m_rectTracker.left - m_cxBorder - inside.left;
    // With an inside height of 300 and a gap of 7, a first part of 100 leaves 193 for the second.
    // A box released where it started gives a first part of -2, which fails the test below, so no
    // split is made.
    const int after = (rows ? inside.Height() - m_cySplitterGap : inside.Width() - m_cxSplitterGap) - before;
    const int min = (rows ? m_pRowInfo : m_pColInfo)[0].nMinSize;
    if (before >= std::max(min, 1) && after >= std::max(min, 1)) rows ? SplitRow(before) : SplitColumn(before);
    return;
  }
  if (m_htTrack >= hSplitterBar1 && m_htTrack < hSplitterBar1 + 15)
    TrackColumnSize(m_rectTracker.left - m_cxBorder, m_htTrack - hSplitterBar1);
  else if (m_htTrack >= vSplitterBar1 && m_htTrack < vSplitterBar1 + 15)
    TrackRowSize(m_rectTracker.top - m_cyBorder, m_htTrack - vSplitterBar1);
  RecalcLayout();
}

// Takes the bar's left edge in client coordinates and stores its distance from the column's start
// as the wanted width. The caller runs the layout.
void PrCSplitterWnd::TrackColumnSize(int x, int col) {
  CRect inside;
  GetInsideRect(inside);
  int left = inside.left;
  for (int c = 0; c < col; ++c) left += m_pColInfo[static_cast<std::size_t>(c)].nCurSize + m_cxSplitterGap;
  auto& info = m_pColInfo[static_cast<std::size_t>(col)];
  info.nIdealSize = std::max(0, x - left);
  // A bar dropped closer than the minimum collapses the column instead of springing back to the
  // minimum.
  if (info.nIdealSize < info.nMinSize) info.nIdealSize = 0;
}

void PrCSplitterWnd::TrackRowSize(int y, int row) {
  CRect inside;
  GetInsideRect(inside);
  int top = inside.top;
  for (int r = 0; r < row; ++r) top += m_pRowInfo[static_cast<std::size_t>(r)].nCurSize + m_cySplitterGap;
  auto& info = m_pRowInfo[static_cast<std::size_t>(row)];
  info.nIdealSize = std::max(0, y - top);
  if (info.nIdealSize < info.nMinSize) info.nIdealSize = 0;
}

void PrCSplitterWnd::OnLButtonDown(UINT flags, CPoint point) {
  CWnd::OnLButtonDown(flags, point);
  if (m_bTracking) return;
  const int ht = HitTest(point);
  StartTracking(ht);
  // Remembers where on the tracker the button went down, so the bar does not jump to the pointer
  // at the first move.
  if (m_bTracking) m_ptTrackOffset = CPoint(point.x - m_rectTracker.left, point.y - m_rectTracker.top);
}

void PrCSplitterWnd::OnMouseMove(UINT flags, CPoint point) {
  if (!m_bTracking) {
    SetSplitCursor(HitTest(point));
    CWnd::OnMouseMove(flags, point);
    return;
  }
  CRect next = m_rectTracker;
  if (MovesSideways(m_htTrack)) {
    // The tracker's left edge may go from the inside's left edge to its right edge less the
    // tracker width: with limits 2 and 302, from 2 to 299.
    const int x = std::clamp(static_cast<int>(point.x - m_ptTrackOffset.x), static_cast<int>(m_rectLimit.left),
                             static_cast<int>(m_rectLimit.right) - kTrackerWidth);
    next.OffsetRect(x - next.left, 0);
  } else {
    const int y = std::clamp(static_cast<int>(point.y - m_ptTrackOffset.y), static_cast<int>(m_rectLimit.top),
                             static_cast<int>(m_rectLimit.bottom) - kTrackerWidth);
    next.OffsetRect(0, y - next.top);
  }
  // Inverting twice at an unchanged place would only flicker.
  if (next == m_rectTracker) return;
  // The old place is restored before the new one is drawn, since the inversion has to be undone
  // with the same rectangle.
  OnInvertTracker(m_rectTracker);
  m_rectTracker = next;
  OnInvertTracker(m_rectTracker);
}

void PrCSplitterWnd::OnLButtonUp(UINT flags, CPoint point) {
  if (m_bTracking)
    StopTracking(TRUE);
  else
    CWnd::OnLButtonUp(flags, point);
}

void PrCSplitterWnd::OnLButtonDblClk(UINT flags, CPoint point) {
  // A double click on a bar of a dynamic splitter removes that split.
  const int ht = HitTest(point);
  // The last row goes whichever bar was hit; a dynamic splitter has at most two rows, so there is
  // only one such bar.
  if (m_pDynamicViewClass && ht >= vSplitterBar1 && ht < vSplitterBar1 + 15)
    DeleteRow(m_nRows - 1);
  else if (m_pDynamicViewClass && ht >= hSplitterBar1 && ht < hSplitterBar1 + 15)
    DeleteColumn(m_nCols - 1);
  else
    CWnd::OnLButtonDblClk(flags, point);
}

// Starts a drag without the mouse. An existing bar comes before a split box, and a column bar
// before a row bar.
BOOL PrCSplitterWnd::DoKeyboardSplit() {
  if (m_bTracking) return FALSE;
  int ht = noHit;
  if (m_nCols > 1)
    ht = hSplitterBar1;
  else if (m_nRows > 1)
    ht = vSplitterBar1;
  else if (!SplitBoxRect(vSplitterBox).IsRectEmpty())
    ht = vSplitterBox;
  else if (!SplitBoxRect(hSplitterBox).IsRectEmpty())
    ht = hSplitterBox;
  if (ht == noHit) return FALSE;
  StartTracking(ht);
  // The positions fed to OnMouseMove from here on are the tracker's own corner, so nothing may be
  // subtracted from them.
  m_ptTrackOffset = CPoint(0, 0);
  // A new split starts in the middle.
  if (m_bTracking && (ht == vSplitterBox || ht == hSplitterBox))
    OnMouseMove(0, ht == vSplitterBox ? CPoint(m_rectTracker.left, m_rectLimit.CenterPoint().y)
                                      : CPoint(m_rectLimit.CenterPoint().x, m_rectTracker.top));
  return m_bTracking;
}

void PrCSplitterWnd::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (!m_bTracking) {
    CWnd::OnKeyDown(key, repeat, flags);
    return;
  }
  const bool across = MovesSideways(m_htTrack);
  int dx = 0, dy = 0;
  switch (key) {
    case VK_RETURN: StopTracking(TRUE); return;
    case VK_ESCAPE: StopTracking(FALSE); return;
    case VK_LEFT: dx = -kKeyStep; break;
    case VK_RIGHT: dx = kKeyStep; break;
    case VK_UP: dy = -kKeyStep; break;
    case VK_DOWN: dy = kKeyStep; break;
    default: return;
  }
  // An arrow across the bar's direction of travel leaves the position as it is. The ends need no
  // check here because OnMouseMove clamps the position.
  const CPoint at =
      across ? CPoint(m_rectTracker.left + dx, m_rectTracker.top) : CPoint(m_rectTracker.left, m_rectTracker.top + dy);
  OnMouseMove(0, at);
}

// Adds a row below, one view per column. The row is counted only after its views exist, so the
// layout never sees a half-made one.
BOOL PrCSplitterWnd::SplitRow(int cyBefore) {
  if (!m_pDynamicViewClass || m_nRows >= m_nMaxRows) return FALSE;
  // Each new view keeps its column's width; the rows above keep theirs.
  for (int c = 0; c < m_nCols; ++c) {
    const int width = m_pColInfo[static_cast<std::size_t>(c)].nIdealSize;
    if (!CreateView(m_nRows, c, m_pDynamicViewClass, CSize(width, 0), m_pContext)) return FALSE;
  }
  // CreateView left the new row with a wanted height of zero, but as the last row it receives
  // everything below the first.
  m_pRowInfo[0].nIdealSize = std::max(0, cyBefore);
  ++m_nRows;
  RecalcLayout();
  return TRUE;
}

BOOL PrCSplitterWnd::SplitColumn(int cxBefore) {
  if (!m_pDynamicViewClass || m_nCols >= m_nMaxCols) return FALSE;
  for (int r = 0; r < m_nRows; ++r) {
    const int height = m_pRowInfo[static_cast<std::size_t>(r)].nIdealSize;
    if (!CreateView(r, m_nCols, m_pDynamicViewClass, CSize(0, height), m_pContext)) return FALSE;
  }
  m_pColInfo[0].nIdealSize = std::max(0, cxBefore);
  ++m_nCols;
  RecalcLayout();
  return TRUE;
}

void PrCSplitterWnd::DeleteView(int row, int col) {
  if (CWnd* pane = GetPane(row, col)) pane->DestroyWindow();
}

void PrCSplitterWnd::DeleteRow(int row) {
  // Only the last row can go, and one must remain. Pane ids encode positions, so removing from the
  // end leaves the other ids valid.
  if (m_nRows <= 1 || row != m_nRows - 1) return;
  for (int c = 0; c < m_nCols; ++c) DeleteView(row, c);
  --m_nRows;
  RecalcLayout();
}

void PrCSplitterWnd::DeleteColumn(int col) {
  if (m_nCols <= 1 || col != m_nCols - 1) return;
  for (int r = 0; r < m_nRows; ++r) DeleteView(r, col);
  --m_nCols;
  RecalcLayout();
}

// No active pane: nothing is ever activated through the splitter.
CWnd* PrCSplitterWnd::GetActivePane(int*, int*) { return nullptr; }
void PrCSplitterWnd::SetActivePane(int, int, CWnd*) {}
BOOL PrCSplitterWnd::CanActivateNext(BOOL) { return FALSE; }
void PrCSplitterWnd::ActivateNext(BOOL) {}

// Passes a scroll message to the panes that scroll together with the given view, or to all panes
// when the view is null or not one of them.
void PrCSplitterWnd::ScrollAll(UINT message, UINT code, CView* view) {
  int row = 0, col = 0;
  const bool known = view && IsChildPane(view, &row, &col);
  for (int r = 0; r < m_nRows; ++r)
    for (int c = 0; c < m_nCols; ++c) {
      // Horizontal scrolling is shared by a column, vertical by a row.
      if (known && (message == WM_HSCROLL ? c != col : r != row)) continue;
      if (HWND pane = ::GetDlgItem(m_hWnd, IdFromRowCol(r, c))) ::SendMessageA(pane, message, code, 0);
    }
}

BOOL PrCSplitterWnd::DoScroll(CView* view, UINT scrollCode, BOOL doScroll) {
  if (!doScroll) return TRUE;
  // One value carries both directions: the horizontal code in the low byte and the vertical one in
  // the high byte, with 0xFF for none. 0xFF01 thus scrolls by horizontal code 1 and leaves the
  // vertical position alone.
  const UINT horizontal = LOBYTE(scrollCode), vertical = HIBYTE(scrollCode);
  if (horizontal != 0xFF) ScrollAll(WM_HSCROLL, horizontal, view);
  if (vertical != 0xFF) ScrollAll(WM_VSCROLL, vertical, view);
  return TRUE;
}

// Only the sign of each distance counts; a call moves by one line however large the number is.
BOOL PrCSplitterWnd::DoScrollBy(CView* view, CSize size, BOOL doScroll) {
  if (!doScroll || (size.cx == 0 && size.cy == 0)) return FALSE;
  if (size.cx) ScrollAll(WM_HSCROLL, size.cx < 0 ? SB_LINELEFT : SB_LINERIGHT, view);
  if (size.cy) ScrollAll(WM_VSCROLL, size.cy < 0 ? SB_LINEUP : SB_LINEDOWN, view);
  return TRUE;
}

void PrCSplitterWnd::OnHScroll(UINT code, UINT, CScrollBar*) { DoScroll(nullptr, MAKEWORD(code, 0xFF)); }
void PrCSplitterWnd::OnVScroll(UINT code, UINT, CScrollBar*) { DoScroll(nullptr, MAKEWORD(0xFF, code)); }

BOOL PrCSplitterWnd::OnMouseWheel(UINT, short delta, CPoint) {
  return DoScrollBy(nullptr, CSize(0, delta > 0 ? -1 : 1));
}

void PrCSplitterWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // A minimized or empty window keeps its last layout instead of collapsing every pane to nothing.
  if (type != SIZE_MINIMIZED && cx > 0 && cy > 0) RecalcLayout();
}

LRESULT PrCSplitterWnd::OnNcCreate(WPARAM wParam, LPARAM lParam) {
  // The border is drawn inside: no frame style of its own.
  auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
  if (cs) cs->style &= ~WS_BORDER;
  return DefWindowProc(WM_NCCREATE, wParam, lParam);
}

LRESULT PrCSplitterWnd::OnSysCommand(WPARAM wParam, LPARAM lParam) {
  if ((wParam & 0xFFF0) == static_cast<WPARAM>(kKeyboardSplit) && DoKeyboardSplit()) return 0;
  return DefWindowProc(WM_SYSCOMMAND, wParam, lParam);
}

LRESULT PrCSplitterWnd::OnCancelMode(WPARAM, LPARAM) {
  // Drops the drag without applying it, as Escape does.
  StopTracking(FALSE);
  return 0;
}

LRESULT PrCSplitterWnd::OnDisplayChange(WPARAM, LPARAM) {
  if (IsWindowVisible() && !(GetStyle() & kMinimized)) RecalcLayout();
  return 0;
}

BOOL PrCSplitterWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The base class gets the first chance; only what it leaves unhandled travels on.
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  // A pane's command goes on to the splitter's parent.
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return FALSE;
  ::SendMessageA(parent, WM_COMMAND, wParam, lParam);
  // Reported as handled whatever the parent answered.
  return TRUE;
}

BOOL PrCSplitterWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return FALSE;
  *result = ::SendMessageA(parent, WM_NOTIFY, wParam, lParam);
  // The parent's answer reaches the sender through the result, so a pane behaves as if it were the
  // parent's direct child.
  return TRUE;
}

// The two-pane splitter.

PrSplitterWnd::PrSplitterWnd(HWND parent, CWnd* first, int firstSize, CWnd* second, int secondSize, int layout) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  // Layout 1 puts the panes one above the other; any other value puts them side by side.
  const int rows = layout == 1 ? 2 : 1, cols = layout == 1 ? 1 : 2;
  // A constructor can't return failure, so a splitter that could not be made is left without a
  // window and without its panes.
  if (!CreateStatic(CWnd::FromHandle(parent), rows, cols, WS_CHILD | WS_VISIBLE, kSplitterId)) return;
  SetView(0, 0, firstSize, first, layout);
  SetView(layout == 1 ? 1 : 0, layout == 1 ? 0 : 1, secondSize, second, layout);
  RecalcLayout();
}

// Records the size in the split direction only; the other direction has a single entry, which
// fills the inside anyway. The second pane's size has little effect either, because the last entry
// takes the rest.
BOOL PrSplitterWnd::SetView(int row, int col, int size, CWnd* wnd, int layout) {
  if (layout == 1)
    m_pRowInfo.at(static_cast<std::size_t>(row)).nIdealSize = size;
  else
    m_pColInfo.at(static_cast<std::size_t>(col)).nIdealSize = size;
  if (wnd && wnd->m_hWnd) {
    // An existing window is adopted: it becomes a child of the splitter and gets the id of its
    // cell, without which RecalcLayout would not find it.
    wnd->SetParent(this);
    ::SetWindowLongA(wnd->m_hWnd, GWL_ID, IdFromRowCol(row, col));
  }
  return TRUE;
}
