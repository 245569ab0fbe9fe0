// Splitter windows for the viewer. PrCSplitterWnd is a splitter window with
// static and dynamic splitting, split bars and borders drawn in the
// three-dimensional look, tracking of a bar with the mouse or the keyboard
// (an inverted tracker shows where the bar will go), shared scroll bars and
// synchronised scrolling; it takes its colours, brushes, scroll-bar sizes
// and cursor from a copy made once when the library loads, and it has no
// active pane (panes are never activated through it). PrSplitterWnd is a
// static two-pane splitter built over two windows that already exist.
//
// Geometry: the inside rectangle is the client area less the border (2
// pixels each side); each row and column gets its current size in order,
// the last one the rest, and neighbours are 7 pixels apart: the gap holds
// the panes' two borders and the 3-pixel bar between them. Pane control ids
// are 59648 + 16 x row + column.
#pragma once

#include <vector>

#include "classlib/view.h"
#include "classlib_gdi/afxgdi.h"

class PrCSplitterWnd : public CWnd {
  DECLARE_DYNAMIC(PrCSplitterWnd)
 public:
  static constexpr UINT kFirstPaneId = 59648;
  // Hit-test answers.
  enum HitTestValue {
    noHit = 0,
    vSplitterBox = 1,
    hSplitterBox = 2,
    bothSplitterBox = 3,
    vSplitterBar1 = 101,  // the bar below row 0 (up to 115)
    hSplitterBar1 = 201,  // the bar right of column 0 (up to 215)
    splitterIntersection1 = 301,
  };
  // What OnDrawSplitter draws.
  enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };
  struct CRowColInfo {
    int nMinSize = 0;
    int nIdealSize = 0;
    int nCurSize = 0;
  };

  PrCSplitterWnd();
  ~PrCSplitterWnd() override;

  // A dynamic splitter: the first pane is a view of the context's class.
  BOOL Create(CWnd* parent, int maxRows, int maxCols, SIZE minPane, CCreateContext* context,
              DWORD style = WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, UINT id = kFirstPaneId);
  BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = kFirstPaneId);

  int GetRowCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nCols; }
  int IdFromRowCol(int row, int col) const { return static_cast<int>(kFirstPaneId) + 16 * row + col; }
  void GetRowInfo(int row, int& cur, int& min) const;
  void SetRowInfo(int row, int ideal, int min);
  void GetColumnInfo(int col, int& cur, int& min) const;
  void SetColumnInfo(int col, int ideal, int min);
  DWORD GetScrollStyle() const { return m_dwScrollStyle; }
  void SetScrollStyle(DWORD style);

  // In slot order after the window class's.
  virtual BOOL CreateView(int row, int col, CRuntimeClass* viewClass, SIZE initial, CCreateContext* context);
  virtual CWnd* GetPane(int row, int col) const;
  virtual BOOL IsChildPane(CWnd* wnd, int* row, int* col);
  virtual void RecalcLayout();
  virtual void OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect);
  virtual void OnInvertTracker(const CRect& rect);
  virtual BOOL CreateScrollBarCtrl(DWORD style, UINT id);
  virtual void DeleteView(int row, int col);
  virtual BOOL SplitRow(int cyBefore);
  virtual BOOL SplitColumn(int cxBefore);
  virtual void DeleteRow(int row);
  virtual void DeleteColumn(int col);
  virtual CWnd* GetActivePane(int* row = nullptr, int* col = nullptr);
  virtual void SetActivePane(int row, int col, CWnd* wnd = nullptr);
  virtual BOOL CanActivateNext(BOOL prev = FALSE);
  virtual void ActivateNext(BOOL prev = FALSE);
  virtual BOOL DoKeyboardSplit();
  virtual BOOL DoScroll(CView* view, UINT scrollCode, BOOL doScroll = TRUE);
  virtual BOOL DoScrollBy(CView* view, CSize size, BOOL doScroll = TRUE);
  virtual int HitTest(CPoint point) const;
  virtual void GetInsideRect(CRect& rect) const;
  virtual void GetHitRect(int ht, CRect& rect);
  virtual void TrackRowSize(int y, int row);
  virtual void TrackColumnSize(int x, int col);
  virtual void DrawAllSplitBars(CDC* dc, int cxInside, int cyInside);
  virtual void SetSplitCursor(int ht);
  virtual void StartTracking(int ht);
  virtual void StopTracking(BOOL accept);

  bool IsTracking() const { return m_bTracking; }
  const CRect& TrackerRect() const { return m_rectTracker; }
  // The pane's cell (its window's rectangle) in client coordinates.
  CRect PaneRect(int row, int col) const;
  // Where a dynamic splitter's box for a new split sits (vSplitterBox at
  // the top of the vertical scroll bar for a new row, hSplitterBox at the
  // left of the horizontal one for a new column); empty when there is none.
  CRect SplitBoxRect(int ht) const;

  // The copy of the system settings, made when the library loads.
  struct Settings {
    COLORREF face, shadow, highlight, text, frame;
    HBRUSH faceBrush, frameBrush;
    int cxVScroll, cyHScroll;
    HCURSOR arrow;
    bool win4;
    int cxBorder, cyBorder;
  };
  static const Settings& Frozen();

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  void OnMouseMove(UINT flags, CPoint point);
  void OnPaint();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnSize(UINT type, int cx, int cy);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  LRESULT OnNcCreate(WPARAM, LPARAM);
  LRESULT OnSysCommand(WPARAM, LPARAM);
  LRESULT OnCancelMode(WPARAM, LPARAM);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  LRESULT OnDisplayChange(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

  void LayoutRowCol(std::vector<CRowColInfo>& info, int count, int inside, int gap) const;
  BOOL CreateCommon(CWnd* parent, SIZE minPane, DWORD style, UINT id);
  void ScrollAll(UINT message, UINT code, CView* view);

  CRuntimeClass* m_pDynamicViewClass = nullptr;
  int m_nMaxRows = 0, m_nMaxCols = 0;
  int m_nRows = 0, m_nCols = 0;
  int m_cxSplitter = 0, m_cySplitter = 0;
  int m_cxBorderShare = 0, m_cyBorderShare = 0;
  int m_cxSplitterGap = 0, m_cySplitterGap = 0;
  int m_cxBorder = 0, m_cyBorder = 0;
  std::vector<CRowColInfo> m_pRowInfo, m_pColInfo;
  DWORD m_dwScrollStyle = 0;
  bool m_bHasHScroll = false, m_bHasVScroll = false;
  bool m_bTracking = false, m_bTracking2 = false;
  CPoint m_ptTrackOffset;
  CRect m_rectLimit, m_rectTracker, m_rectTracker2;
  int m_htTrack = noHit;
  CCreateContext* m_pContext = nullptr;
};

class PrSplitterWnd : public PrCSplitterWnd {
 public:
  static constexpr UINT kSplitterId = 0xE901;
  // Layout 0: `first` left of `second`; 1: `first` above `second`. The
  // sizes are the panes' ideal widths (layout 0) or heights (layout 1).
  PrSplitterWnd(HWND parent, CWnd* first, int firstSize, CWnd* second, int secondSize, int layout);
  PrSplitterWnd() = default;
  ~PrSplitterWnd() override = default;
  void StopTracking(BOOL accept) override { PrCSplitterWnd::StopTracking(accept); }

 protected:
  BOOL SetView(int row, int col, int size, CWnd* wnd, int layout);
};
