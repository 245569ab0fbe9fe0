// The horizontal bar-chart presentations: PrBarChartList (processes and
// threads), HotSpotBarChartList (with the "Group by:" bar) and
// ModuleBarChart, and their header PrHeaderCtrl.
//
// The view keeps a header (id 9008) over two columns: the row labels, which
// it paints itself into a cached off-screen bitmap, and the hosted
// BarListControl (id 888), which draws the bars. It stands on the chart's
// contract only: the chart lends its paint context in event 19 before it
// draws its bars (the view paints the plot white and the selection bands in
// halftone there), keeps a 27-pixel axis strip at the bottom, places point p
// at data coordinate p + 1 with display index 0 at the bottom of a page, and
// reports its visible range and row positions packed in 16 bits or, past
// 65,535 rows, by its wide queries, which the view then uses. Bar values are
// pushed only for the rows in view, each time the visible range changes;
// labels are drawn at the positions the chart reports, so they line up with
// their bars.
//
// Departures from the behaviour this view was described with, each for a
// fault: without a chart (its class not registered) chart calls are skipped,
// so the view shows its header and labels without bars; rowset rows are full
// integers; sorts put NaN after every number; value texts never convert
// values outside the 64-bit range; a series whose group's first series is
// hidden still takes its slot; the label column's width is saved as
// "IndexColWidth" when the user ends a divider drag; the painting flag is
// cleared in fit-in-view mode too; and the legend click, the view-init and
// the item-count notifications are taken only when their header names the
// framework's hidden notification window.
//
// Everything runs on the user-interface thread.
#pragma once

#include <memory>
#include <vector>

#include "classlib/droptarget.h"
#include "classlib/menu.h"
#include "classlib/olectl.h"
#include "classlib/view.h"
#include "classlib_gdi/afxcmn.h"
#include "classlib_gdi/afxgdi.h"
#include "brevik/presentation.h"
#include "com/ptr.h"
#include "hosted_controls/bar_list.h"
#include "maltrove/presentations/bar_chart_model.h"
#include "maltrove/presentations/data_view.h"
#include "maltrove/presentations/subjects.h"

class PrSamTheme;
class PrSamSDBInfo;
namespace pelorin::oledb {
class RowsetReader;
}

// Control ids, commands and resources of the bar charts.
inline constexpr UINT kChartHeaderId = 9008;
inline constexpr UINT kChartControlId = 888;
inline constexpr UINT kGroupByBarId = 0xE901;
inline constexpr UINT kCmdToggleLogScale = 32799;
inline constexpr UINT kCmdToggleFitInView = 32798;
inline constexpr UINT kSelectedRowIcon = 1027;
inline constexpr UINT kSortUpIcon = 1054, kSortDownIcon = 1055, kSortBlankIcon = 1056;
inline constexpr UINT kStrUnknown = 1062, kStrLogScale = 1063, kStrFitInView = 1064;
inline constexpr UINT kSamnLegendClick = 57268;
inline constexpr UINT kChartGetItemCount = 57253;
inline constexpr int kGroupByBarHeight = 29;

// What a theme may tell the chart instead of what the sampling themes
// answer: a result INI file of its own (for a theme without a data source)
// and a grouping. The view finds it on its theme by a cast; without it the
// INI file is the theme's, and the grouping the hotspot theme's when the
// theme is one.
class PrChartThemeLink {
 public:
  // The result INI file; empty to take the theme's.
  virtual CString GetARININame() = 0;
  // The hotspot theme's grouping: false when the theme is not one.
  virtual bool IsHotspotTheme() = 0;
  virtual int GetGroupByMode() = 0;
  virtual CString GetGroupByTitle() = 0;
  virtual bool IsSymbolAvailable() = 0;
  virtual bool IsSourceSymbolAvailable() = 0;
  virtual bool IsClassSymbolAvailable() = 0;

 protected:
  ~PrChartThemeLink() = default;
};

// The header control of the bar charts: the class library's header with a
// run-time class of its own.
class PrHeaderCtrl : public CHeaderCtrl {
  DECLARE_DYNCREATE(PrHeaderCtrl)
 public:
  DECLARE_MESSAGE_MAP()
};

class PrBarChartList : public CView, public PrDataViewImpl {
  DECLARE_DYNCREATE(PrBarChartList)
 public:
  PrBarChartList();
  ~PrBarChartList() override;

  // Own virtual operations, in slot order.
  virtual void UpdateView(CWnd* sender, LONG hint, CObject* object);                         // 68
  virtual bool InitHeaderColumns();                                                          // 69
  virtual void GetRowContextText(const pelorin::oledb::RowsetReader& reader, CString& out);  // 70
  virtual bool FillFromRowset();                                                             // 71
  virtual bool FillFromRowsetByProcessor();                                                  // 72
  virtual void GetChartRect(CRect& out);                                                     // 73
  virtual CString GetPresentationSection();                                                  // 74

  void Rebuild();
  void ClearChart();
  void SerializeSettings(bool save);
  void SortRows(int column, int series, bool descending);
  void SetSortIndicator(int column, bool descending);
  void ClickRow(int d);
  void SelectAllRows();
  void SelectFirstRow();
  int HitTest(int x, int y);
  CString FormatPercentText(int position, int rowsetRow);
  CString GetStatusText() const;
  CString BuildViewTooltip(int d);
  void OnChartTooltip(SHORT part, SHORT series, LONG point, SHORT* handled);
  HRESULT ExpandContextMenu(CMenu* menu);
  bool GetLegendColumns(std::vector<CString>* titles);
  bool GetLegendRows(std::vector<LegendRow>* rows, std::vector<LONG>* keys);
  LRESULT OnLegendClick(LONG key, LONG column, LONG state);
  void OnToggleLogScale();
  void OnToggleFitInView();
  void LayoutChart();
  void UpdatePageSize();
  bool CreateChartControl(const CRect& rect);

  // State for the tests and the derived views.
  BarChartModel& Model() { return m_Model; }
  IBarListControl* GetChart() const { return m_pChart.p; }
  PrHeaderCtrl* GetHeader() const { return m_pHeader.get(); }
  CWnd* GetChartHost() const { return m_pChartHost.get(); }
  PrSamTheme* GetTheme() const { return m_pTheme; }
  void SetTheme(PrSamTheme* theme) { m_pTheme = theme; }
  int GetRowHeight() const { return m_nRowHeight; }
  int GetSortColumn() const { return m_nSortColumn; }
  int GetSortSeries() const { return m_nSortSeries; }
  bool IsSortDescending() const { return m_bSortDescending; }
  bool IsFitInView() const { return m_bFitInView; }
  bool IsLogScale() const { return m_bLogScale; }
  bool IsPainting() const { return m_bPainting; }
  int GetBarColumn() const { return m_nBarColumn; }
  const CString& GetTooltipText() const { return m_strTooltip; }
  // The rectangle under header column c, in view coordinates.
  CRect GetColumnRect(int c);

  // The four interfaces.
  BEGIN_INTERFACE_PART(Presentation, ISAMPresentation)
  HRESULT GetCaption(BSTR* caption) override;
  HRESULT Activate() override;
  HRESULT GetNumberOfSelectedRows(LONG* count) override;
  HRESULT GetSelectedRows(LONG* count, LONG** rows) override;
  HRESULT Slot7(void* reserved) override;
  HRESULT UpdateView(CWnd* sender, LONG hint, CObject* object) override;
  HRESULT GetParentWindow(CWnd** parent) override;
  HRESULT NotifyActivated() override;
  HRESULT ExpandContextMenu(CMenu* menu) override;
  HRESULT GetGridWindow(HWND* grid) override;
  HRESULT GetINIInfo(BSTR* file, BSTR* themeSection, BSTR* presSection) override;
  HRESULT SelectAll() override;
  HRESULT GetAllColumnsInfo(LONG kind, IUnknown** info) override;
  HRESULT SetIFilters(LONG kind, IUnknown* filters) override;
  HRESULT GetIFilters(LONG kind, IUnknown** filters) override;
  HRESULT GetHwnd(HWND* hwnd) override;
  END_INTERFACE_PART(Presentation)
  BEGIN_INTERFACE_PART(HeaderSubject, ISAMHeaderSubject)
  HRESULT GetHelpInfo(BSTR* helpFile, LONG* helpId) override;
  HRESULT UpdateCommandUI(CCmdUI* state) override;
  HRESULT ExecuteCommand(UINT id) override;
  HRESULT GetStatusText(BSTR* text) override;
  HRESULT GetNumOfSelectedItems(LONG* first, LONG* second, LONG* third) override;
  END_INTERFACE_PART(HeaderSubject)
  BEGIN_INTERFACE_PART(LegendSubject, ISAMLegendSubject)
  HRESULT GetLegendColumns(std::vector<CString>* titles, std::vector<CString>* second) override;
  HRESULT GetLegendRows(std::vector<LegendRow>* rows, std::vector<LONG>* keys, std::vector<LONG>* third) override;
  HRESULT Slot5(LONG_PTR word) override;
  HRESULT Slot6(LONG_PTR word) override;
  END_INTERFACE_PART(LegendSubject)
  PrDataViewPart m_xDataView{this, this};

  // PrDataViewImpl.
  HRESULT GetColumnsInfo(LONG_PTR kind, IUnknown** columns) override;
  HRESULT SetFilters(LONG_PTR kind, IUnknown* filters) override;
  HRESULT GetFilters(LONG_PTR kind, IUnknown** filters) override;
  HRESULT HasMultipleSelection(LONG_PTR kind, VARIANT_BOOL* multiple) override;
  HRESULT SetSorter(LONG_PTR kind, IPrSorter* sorter) override;
  HRESULT GetSorter(LONG_PTR kind, IPrSorter** sorter) override;
  HRESULT GetViewNames(VARIANT* names) override;
  HRESULT IsViewKind(LONG code, VARIANT_BOOL* answer) override;
  HRESULT Method8(LONG_PTR a, LONG_PTR b) override;
  HRESULT GetViewKind(LONG code, VARIANT* answer) override;
  HRESULT GetGridHandle(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG* grid) override;
  HRESULT CanCopy(LONG_PTR kind, VARIANT_BOOL* answer) override;
  HRESULT GetCellText(LONG_PTR a, LONG row, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, BSTR* text) override;
  HRESULT Method13(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG_PTR g) override;
  HRESULT Method14() override;
  HRESULT GetHeaderText(LONG_PTR out) override;
  HRESULT Method16(LONG_PTR a) override;
  HRESULT Method17(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method18(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method19(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method20(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method21(LONG_PTR a) override;
  HRESULT FindText(LONG_PTR a, SHORT b, SHORT c, SHORT d, const OLECHAR* text) override;
  HRESULT Method23() override;
  HRESULT BuildColumnRecords(std::vector<ColumnInfo>& records) override;
  HRESULT GetItemNames(std::vector<CString>& names) override;
  HRESULT GetItemNumbers(std::vector<LONG>& numbers) override;

  // Window and view handlers.
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override;
  DWORD OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) override;
  DWORD OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
  BOOL OnDrop(COleDataObject* data, DWORD effect, CPoint point) override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  void OnDestroy();
  void OnSetFocus(CWnd* old);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnRButtonUp(UINT flags, CPoint point);
  void OnContextMenu(CWnd* wnd, CPoint point);

  // Chart events.
  BOOL OnChartDoubleClick(SHORT x, SHORT y, SHORT part, LONG point, SHORT* handled);
  BOOL OnChartPaint(SHORT width, SHORT height, LONG first, SHORT* handled);
  BOOL OnChartViewChanged(SHORT reason, SHORT zero, LONG first);
  BOOL OnChartIgnored21(SHORT x, SHORT y, LONG point, SHORT part, LONG series, SHORT* handled);
  BOOL OnChartIgnored3(SHORT a, SHORT b, SHORT* handled);
  BOOL OnChartButtonUp(SHORT x, SHORT y, SHORT* handled);
  BOOL OnChartRightClick(SHORT x, SHORT y, SHORT* handled);
  BOOL OnChartTooltipEvent(SHORT part, SHORT series, LONG point, SHORT* handled);

  DECLARE_MESSAGE_MAP()
  DECLARE_INTERFACE_MAP()
  DECLARE_EVENTSINK_MAP()

 protected:
  PrChartThemeLink* Link() const;
  CString ResultINIFile();
  // The grouping of the theme: whether it is the hotspot theme, its mode
  // and title, and which groupings its symbols allow.
  struct Grouping {
    bool hotspot = false;
    int mode = 0;
    CString title;
    bool symbols = false, sourceFiles = false, classes = false;
  };
  Grouping GetGrouping() const;
  void ThemeChangeSelection();
  void SetLastActive();
  void LoadChartData();
  void ApplySeriesAppearance();
  void ApplySeriesVisibility();
  void ConfigureChart();
  void PushVisibleValues();
  void LayoutHeader();
  void AdjustHeaderWidths(bool fit, int width);
  void ResetHeaderWidths();
  void InsertHeaderColumn(const CString& title, int width);
  void RemoveAllHeaderColumns();
  void SetHeaderText(int column, const CString& title);
  void SetHeaderImage(int column, int image);
  void PaintBuffered(CDC* dc, const CRect& client, const CRect& target);
  // The halftone of a selection band, as a fill with the halftone brush.
  void FillHalftone(HDC dc, const RECT& band);
  void DrawLabelColumn(CDC* dc);
  void DrawLabelRow(CDC* dc, int r, int half, bool selected, CRect* firstRect);
  void DrawLabelCell(CDC* dc, const CString& text, CRect rect, bool selected);
  bool ChartPosition(int row, CPoint* out);
  bool DataToPixel(double point, double value, CPoint* out);
  int FallbackPitch() const;
  CRect LabelArea();
  void ChartRedraw();
  void ShowContextMenu(CPoint screen);
  bool AcceptsDrop(COleDataObject* data);
  void ReadVisibleRange();
  bool AddBuiltSeries(bool processor);
  bool Fill(bool processor);

  CComPtr<IChartAxis> Axis(int index);
  CComPtr<IChartSeries> ChartSeries(int index);

  std::unique_ptr<PrHeaderCtrl> m_pHeader;  // its window goes with the view's
  CComQIPtr<IBarListControl> m_pChart;
  std::unique_ptr<CWnd> m_pChartHost;
  CImageList m_HeaderImages;
  PrSamTheme* m_pTheme = nullptr;
  int m_nBarColumn = -1;
  int m_nLabelColumn = -1;
  int m_nRowHeight = -1;
  CFont m_LabelFont;
  HICON m_hSelectedMark = nullptr;
  CPen m_WhitePen, m_BlackPen;
  int m_nSortColumn = -1;
  int m_nSortSeries = 0;
  bool m_bSortDescending = true;
  bool m_bFitInView = false;
  bool m_bLogScale = false;
  CString m_strPresentationSection;
  CString m_strTooltip;
  BarChartModel m_Model;
  bool m_bPainting = false;
  CRect m_BufferRect;
  std::unique_ptr<CBitmap> m_pBuffer;
  std::unique_ptr<CBitmap> m_pHalftone;  // the halftone pattern, filled once
  CSize m_HalftoneSize{0, 0};
  std::pair<COLORREF, COLORREF> m_HalftoneColors{CLR_INVALID, CLR_INVALID};
  bool m_bDirty = false;
  bool m_bRangeStale = true;
  int m_nRowCount = 0;
  COleDropTarget m_DropTarget;
};

class HotSpotToolBar;

// The hotspot chart: the "Group by:" bar (the hotspot views' HotSpotToolBar,
// id 0xE901) above the chart and one settings section per grouping. The
// bar's choice comes to the view from the framework's hidden window and
// goes on to the theme.
class HotSpotBarChartList : public PrBarChartList {
  DECLARE_DYNCREATE(HotSpotBarChartList)
 public:
  HotSpotBarChartList();
  ~HotSpotBarChartList() override;
  void UpdateView(CWnd* sender, LONG hint, CObject* object) override;
  void GetChartRect(CRect& out) override;
  CString GetPresentationSection() override;
  void OnInitialUpdate() override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  // The bar entry of a group-by mode: 3 -> 1, 4 -> 0, 5 -> 3, 6 -> 2, else the mode.
  static int EntryOfMode(int mode);
  HotSpotToolBar* GetGroupByBar() const;
  int GetSelectedEntry() const;

  DECLARE_MESSAGE_MAP()

 private:
  void ApplyAvailability();
  std::unique_ptr<HotSpotToolBar> m_pBar;
};

// The module chart: each row's context text is its process path followed
// directly by its process name (the engine's paths end in their separator).
class ModuleBarChart : public PrBarChartList {
  DECLARE_DYNCREATE(ModuleBarChart)
 public:
  void GetRowContextText(const pelorin::oledb::RowsetReader& reader, CString& out) override;
};
