// The bar-chart view: its fill from the theme's rowset, the binding to the
// hosted chart, the label column, sorting, the legend subject, selection,
// tooltips, menus, drag and drop, and the header (see bar_chart.h).
#include "maltrove/presentations/bar_chart.h"

#include <algorithm>
#include <cinttypes>

#include "brevik/windows.h"
#include "classlib/module.h"
#include "com/runtime.h"
#include "classlib/services.h"
#include "classlib/oledata.h"
#include "maltrove/data/iterators.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/queries.h"
#include "maltrove/data/settings.h"
#include "maltrove/datasource.h"
#include "maltrove/module.h"
#include "maltrove/themes/hotspot_theme.h"
#include "maltrove/themes/theme.h"
#include "oleaut/bstr.h"
#include "oleaut/smart.h"
#include "oledb/reader.h"
#include "rowset_columns/rowset_columns.h"
#include "window/system.h"

namespace {

// UpdateView tests the two hints as single bits of one word and looks at the full update first, so
// a hint carrying both bits rebuilds the view. The cast is needed because 0x80000000 lies outside
// the positive range of a signed 32-bit LONG.
constexpr LONG kHintFullUpdate = static_cast<LONG>(0x80000000u);
constexpr LONG kHintSelection = 0x20000000;
// The WM_SIZE type a pop-up window gets when another window is maximised over it. OnSize skips it
// together with the minimised state, because neither brings a client area worth laying out.
constexpr UINT kSizeMaxHide = 4;
constexpr int kAxisStrip = hosted::kBarAxisStrip;
// The label face is a raster face whose smallest cell is 13 pixels high: a
// request for 7 is given that size, so the view asks for the size it gets.
constexpr int kLabelFontHeight = 13;
// The button face, read once when the library loads.
const COLORREF gButtonFace = GetSysColor(COLOR_BTNFACE);

// A string id that is absent from the resources loads as an empty text, and the fallback then
// keeps series names and menu items readable.
CString LoadText(UINT id, const char* fallback) {
  CString text = AfxLoadString(id);
  return text.IsEmpty() ? CString(fallback) : text;
}

// Builds the by-value argument of the chart's Query calls. An integer VARIANT holds nothing that
// must be freed, so the temporary may go without VariantClear.
VARIANT I4(LONG v) {
  VARIANT out;
  VariantInit(&out);
  out.vt = VT_I4;
  out.lVal = v;
  return out;
}
// The 64-bit form, used for the wide row query once there are more than 65535 rows.
VARIANT I8(LONGLONG v) {
  VARIANT out;
  VariantInit(&out);
  out.vt = VT_I8;
  out.llVal = v;
  return out;
}

// The window handle and the control id must both match. OnNotify reads the memory behind the
// header as raw words, one of them a theme pointer, so a notification from another window that
// happened to carry the same code would be misread without this test.
bool SenderIsHiddenWindow(const NMHDR* hdr) {
  SFGenericCWnd* hidden = SFGenericCWnd::Instance();
  return hidden && hdr->hwndFrom == hidden->GetHandle() && hdr->idFrom == hidden->GetCtrlID();
}

}  // namespace

IMPLEMENT_DYNCREATE(PrHeaderCtrl, CWnd)  // the header control class has no run-time class
BEGIN_MESSAGE_MAP(PrHeaderCtrl, CHeaderCtrl)
END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(PrBarChartList, CView)

BEGIN_MESSAGE_MAP(PrBarChartList, CView)
ON_WM_MOUSEWHEEL()
ON_WM_CREATE()
ON_WM_SETFOCUS()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONUP()
ON_WM_CONTEXTMENU()
ON_COMMAND(kCmdToggleLogScale, OnToggleLogScale)
ON_COMMAND(kCmdToggleFitInView, OnToggleFitInView)
END_MESSAGE_MAP()

BEGIN_INTERFACE_MAP(PrBarChartList, CView)
INTERFACE_PART(PrBarChartList, IID_ISAMPresentation, Presentation)
INTERFACE_PART(PrBarChartList, IID_ISAMHeaderSubject, HeaderSubject)
INTERFACE_PART(PrBarChartList, IID_ISAMLegendSubject, LegendSubject)
INTERFACE_PART(PrBarChartList, IID_IPrDataView, DataView)
END_INTERFACE_MAP()

BEGIN_EVENTSINK_MAP(PrBarChartList, CView)
ON_EVENT(PrBarChartList, kChartControlId, 1, OnChartDoubleClick, VTS_I2 VTS_I2 VTS_I2 VTS_I4 VTS_PI2)
ON_EVENT(PrBarChartList, kChartControlId, 19, OnChartPaint, VTS_I2 VTS_I2 VTS_I4 VTS_PI2)
ON_EVENT(PrBarChartList, kChartControlId, 20, OnChartViewChanged,
         VTS_I2 VTS_I2 VTS_I4)  // the chart raises it without a flag
ON_EVENT(PrBarChartList, kChartControlId, 21, OnChartIgnored21, VTS_I2 VTS_I2 VTS_I4 VTS_I2 VTS_I4 VTS_PI2)
ON_EVENT(PrBarChartList, kChartControlId, 22, OnChartIgnored3, VTS_I2 VTS_I2 VTS_PI2)
ON_EVENT(PrBarChartList, kChartControlId, 23, OnChartButtonUp, VTS_I2 VTS_I2 VTS_PI2)
ON_EVENT(PrBarChartList, kChartControlId, 24, OnChartRightClick, VTS_I2 VTS_I2 VTS_PI2)
ON_EVENT(PrBarChartList, kChartControlId, 25, OnChartIgnored3, VTS_I2 VTS_I2 VTS_PI2)
ON_EVENT(PrBarChartList, kChartControlId, 31, OnChartTooltipEvent, VTS_I2 VTS_I2 VTS_I4 VTS_PI2)
END_EVENTSINK_MAP()

PrBarChartList::PrBarChartList() = default;

// The host window is destroyed before the view gives up its own reference to the control inside
// it. When the view's window has already taken its children down, GetSafeHwnd is null and the call
// is skipped.
PrBarChartList::~PrBarChartList() {
  if (m_pChartHost && m_pChartHost->GetSafeHwnd()) m_pChartHost->DestroyWindow();
  m_pChartHost.reset();
  m_pChart.Release();
  m_pBuffer.reset();
  if (m_hSelectedMark) DestroyIcon(m_hSelectedMark);
}

// Null when there is no theme, because dynamic_cast of a null pointer gives null, and also when
// the theme does not implement the link interface. Callers test the result before use.
PrChartThemeLink* PrBarChartList::Link() const { return dynamic_cast<PrChartThemeLink*>(m_pTheme); }

// Reads the grouping from the link interface when the theme has one, otherwise from the function
// theme. A link that says it is no hotspot theme ends the search with the default answer, so its
// mode and title are not read. SortRows uses the result to choose how labels are compared.
PrBarChartList::Grouping PrBarChartList::GetGrouping() const {
  Grouping g;
  if (PrChartThemeLink* link = Link()) {
    g.hotspot = link->IsHotspotTheme();
    if (!g.hotspot) return g;
    g.mode = link->GetGroupByMode();
    g.title = link->GetGroupByTitle();
    g.symbols = link->IsSymbolAvailable();
    g.sourceFiles = link->IsSourceSymbolAvailable();
    g.classes = link->IsClassSymbolAvailable();
  } else if (auto* hotspots = dynamic_cast<PrSamFunctionTheme*>(m_pTheme)) {
    g.hotspot = true;
    g.mode = hotspots->GetGroupByMode();
    g.title = hotspots->GetGroupByTitle();
    g.symbols = hotspots->IsSymbolAvailable();
    g.sourceFiles = hotspots->IsSourceSymbolAvailable();
    g.classes = hotspots->IsClassSymbolAvailable();
  }
  return g;
}

void PrBarChartList::SetLastActive() {
  if (m_pTheme) m_pTheme->SetLastActiveView(this);
}

void PrBarChartList::ThemeChangeSelection() {
  if (m_pTheme) m_pTheme->OnChangeSelection();
}

// The link's file name wins; an empty one falls back to the theme's own. Loading, saving and
// GetINIInfo go through here, so they agree on the file.
CString PrBarChartList::ResultINIFile() {
  if (!m_pTheme) return CString();
  CString file;
  if (PrChartThemeLink* link = Link()) file = link->GetARININame();
  return file.IsEmpty() ? m_pTheme->GetARININame() : file;
}

// ---------------------------------------------------------------------------
// Creation, layout and the header.

int PrBarChartList::OnCreate(LPCREATESTRUCT cs) {
  // A result of -1 makes the system abandon the window, so nothing is set up before the base class
  // has succeeded.
  if (CView::OnCreate(cs) == -1) return -1;
  m_DropTarget.Register(this);
  m_LabelFont.CreateFont(kLabelFontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS, 0, PROOF_QUALITY,
                         0, "MS Sans Serif");
  HINSTANCE module = maltrove::ModuleState()->m_hCurrentResourceHandle;
  m_hSelectedMark = LoadIconA(module, MAKEINTRESOURCEA(kSelectedRowIcon));
  m_WhitePen.CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  m_BlackPen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  m_HeaderImages.Create(16, 16, ILC_MASK, 3, 3);
  // The order of the ids fixes the image indexes: 0 is the blank picture, 1 the up arrow and 2 the
  // down arrow. SetSortIndicator and SetHeaderImage use these numbers directly, so a new picture
  // belongs at the end.
  for (UINT id : {kSortBlankIcon, kSortUpIcon, kSortDownIcon}) {
    HICON icon = LoadIconA(module, MAKEINTRESOURCEA(id));
    m_HeaderImages.Add(icon);
    if (icon) DestroyIcon(icon);
  }
  return 0;
}

// The order matters. The header and its columns come first because the chart is placed in the bar
// column's rectangle. Rebuild resets the sort and both toggles, so the saved settings are read
// after it, and they need its rows and chart. The first row is selected once the sort is in place,
// and LayoutChart comes last because the restored fit mode changes the column widths.
void PrBarChartList::OnInitialUpdate() {
  CView::OnInitialUpdate();
  m_pHeader.reset(static_cast<PrHeaderCtrl*>(RUNTIME_CLASS(PrHeaderCtrl)->CreateObject()));
  if (m_pHeader && m_pHeader->Create(0x500002C3, CRect(0, 0, 1000, 19), this, kChartHeaderId)) {
    m_pHeader->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_LabelFont)), TRUE);
    m_pHeader->SetImageList(&m_HeaderImages);
  }
  InitHeaderColumns();
  CreateChartControl(GetColumnRect(m_nBarColumn));
  Rebuild();
  ConfigureChart();
  SerializeSettings(false);
  SetLastActive();
  SelectFirstRow();
  ThemeChangeSelection();
  LayoutChart();
  // Tooltips come from the framework's agent (TTN_NEEDTEXTA with id 0).
  if (m_pChartHost && m_pChartHost->GetSafeHwnd()) m_pChartHost->SetFocus();
}

// Replaces the chart window and its interface pointer. On failure both stay null and the view
// works without bars. If the control is created but lacks the interface, the host remains while
// m_pChart is null, so code must test m_pChart before using the chart; a non-null m_pChart does
// imply a host.
bool PrBarChartList::CreateChartControl(const CRect& rect) {
  if (m_pChartHost) {
    if (m_pChartHost->GetSafeHwnd()) m_pChartHost->DestroyWindow();
    m_pChartHost.reset();
  }
  m_pChart.Release();
  auto host = std::make_unique<CWnd>();
  if (!host->CreateControl(CLSID_BarListControl, "", WS_VISIBLE, rect, this, kChartControlId)) {
    // No chart: the view keeps its header, rows and labels without bars.
    return false;
  }
  m_pChart = CComQIPtr<IBarListControl>(host->GetControlUnknown());
  m_pChartHost = std::move(host);
  // A new control has not yet reported which rows it shows; the flag makes the first chart paint
  // ask for them.
  m_bRangeStale = true;
  return m_pChart != nullptr;
}

void PrBarChartList::GetChartRect(CRect& out) { GetClientRect(&out); }

// Gives the area below header item c in view coordinates, and the whole client area when the
// header is missing or c is out of range, as it is while the column numbers are -1. With a client
// 400 high and a header item from 0 to 19, the result runs from 19 down to 400.
CRect PrBarChartList::GetColumnRect(int c) {
  CRect chart;
  GetChartRect(chart);
  if (!m_pHeader || !m_pHeader->GetSafeHwnd() || c < 0 || c >= m_pHeader->GetItemCount()) {
    return CRect(chart.left, chart.top, chart.right, chart.bottom);
  }
  CRect item;
  m_pHeader->GetItemRect(c, &item);
  ::MapWindowPoints(m_pHeader->m_hWnd, m_hWnd, reinterpret_cast<POINT*>(&item), 2);
  return CRect(item.left, item.bottom, item.right, item.top - chart.top + chart.bottom);
}

// Starts at the top of the client area, so the header strip is included. The maximum keeps the
// width at zero, not negative, when the bar column begins at or left of the client edge.
CRect PrBarChartList::LabelArea() {
  CRect client;
  GetClientRect(&client);
  const CRect bars = GetColumnRect(m_nBarColumn);
  return CRect(client.left, client.top, std::max(client.left, bars.left), client.bottom);
}

// The header control works out its own place and height for the given rectangle and returns them
// in pos. It also shrinks the rectangle it was given, which is a local copy, so GetChartRect still
// answers the full client area afterwards.
void PrBarChartList::LayoutHeader() {
  if (!m_pHeader || !m_pHeader->GetSafeHwnd()) return;
  CRect chart;
  GetChartRect(chart);
  WINDOWPOS pos{};
  HDLAYOUT layout{&chart, &pos};
  m_pHeader->Layout(&layout);
  m_pHeader->SetWindowPos(nullptr, pos.x, pos.y, pos.cx, pos.cy, SWP_NOZORDER | SWP_SHOWWINDOW);
}

// Works from the outside in: the header gets its position, then its column widths, and only then
// does GetColumnRect give the right place for the chart window. The label bitmap is marked dirty
// because rows and columns may have moved; without that the old picture would be copied back.
void PrBarChartList::LayoutChart() {
  if (!m_pHeader) return;
  LayoutHeader();
  CRect chart;
  GetChartRect(chart);
  AdjustHeaderWidths(m_bFitInView, chart.Width());
  if (m_pChartHost && m_pChartHost->GetSafeHwnd()) {
    m_pChartHost->MoveWindow(GetColumnRect(m_nBarColumn), FALSE);
    m_pChartHost->SetFocus();
  }
  m_bDirty = true;
  Invalidate(FALSE);
}

void PrBarChartList::OnSize(UINT type, int cx, int cy) {
  Default();
  (void)cx;
  (void)cy;
  if (type == SIZE_MINIMIZED || type == kSizeMaxHide) return;
  SetLastActive();
  LayoutChart();
  // Comes after LayoutChart because the page size is computed from the chart window's new height.
  UpdatePageSize();
  if (m_pChartHost && m_pChartHost->GetSafeHwnd()) m_pChartHost->SetFocus();
}

// The view passes the focus on, so that keyboard input reaches the chart control.
void PrBarChartList::OnSetFocus(CWnd* old) {
  (void)old;
  if (m_pChartHost && m_pChartHost->GetSafeHwnd()) m_pChartHost->SetFocus();
}

// Settings are saved first, while the theme is still set; SerializeSettings does nothing without
// one. The theme is told to drop the view before the pointer is cleared, and calls arriving later
// find a null theme and take their no-theme path.
void PrBarChartList::OnDestroy() {
  SerializeSettings(true);
  m_HeaderImages.DeleteImageList();
  CView::OnDestroy();  // the header object goes with the view, after its window
  if (m_pTheme) m_pTheme->RemoveView(this);
  m_pTheme = nullptr;
}

// Column 0 holds the labels and column 1 the bars. The label width starts at 140, is offered to
// the settings reader by reference and then passes through LabelColumnWidth. The ascending mark on
// column 0 is also the sort state a rebuild starts from; SerializeSettings depends on it.
bool PrBarChartList::InitHeaderColumns() {
  m_nLabelColumn = 0;
  m_nBarColumn = 1;
  int width = 140;
  if (m_pTheme) {
    const CString file = ResultINIFile();
    const CString section = GetPresentationSection();
    SerializeIndexColWidth(&file, &section, width, false);
  }
  width = barchart::LabelColumnWidth(width);
  InsertHeaderColumn("", width);
  InsertHeaderColumn("", 140);
  SetSortIndicator(m_nLabelColumn, false);
  return true;
}

void PrBarChartList::InsertHeaderColumn(const CString& title, int width) {
  if (!m_pHeader || !m_pHeader->GetSafeHwnd()) return;
  HDITEM item{};
  item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
  // A width of -1 asks for the 20-pixel default. The cast on the next line is needed because the
  // item structure takes a non-const pointer; the control copies the text when the item is
  // inserted.
  item.cxy = width == -1 ? 20 : width;
  item.pszText = const_cast<LPSTR>(title.GetString());
  item.fmt = HDF_STRING;
  m_pHeader->InsertItem(m_pHeader->GetItemCount(), &item);
}

void PrBarChartList::RemoveAllHeaderColumns() {
  if (!m_pHeader || !m_pHeader->GetSafeHwnd()) return;
  // Deleting from the last item down keeps the remaining indexes valid.
  for (int i = m_pHeader->GetItemCount() - 1; i >= 0; --i) m_pHeader->DeleteItem(i);
}

void PrBarChartList::SetHeaderText(int column, const CString& title) {
  if (!m_pHeader || !m_pHeader->GetSafeHwnd() || column < 0) return;
  HDITEM item{};
  item.mask = HDI_TEXT | HDI_FORMAT;
  item.pszText = const_cast<LPSTR>(title.GetString());
  // Setting the format replaces all its bits at once, so the present format and image are read
  // first and the image bit is carried over.
  HDITEM old{};
  old.mask = HDI_FORMAT | HDI_IMAGE;
  m_pHeader->GetItem(column, &old);
  // A column showing the sort arrow keeps it.
  item.fmt = HDF_STRING | HDF_BITMAP_ON_RIGHT | (old.fmt & HDF_IMAGE);
  if (old.fmt & HDF_IMAGE) {
    item.mask |= HDI_IMAGE;
    item.iImage = old.iImage;
  }
  m_pHeader->SetItem(column, &item);
}

// An image of -1 means the blank picture, index 0. A negative column is ignored, which
// SetSortIndicator needs: after ClearChart its previous column is -1.
void PrBarChartList::SetHeaderImage(int column, int image) {
  if (!m_pHeader || !m_pHeader->GetSafeHwnd() || column < 0) return;
  HDITEM item{};
  item.mask = HDI_FORMAT | HDI_IMAGE;
  item.fmt = HDF_STRING | HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
  item.iImage = image == -1 ? 0 : image;
  m_pHeader->SetItem(column, &item);
}

void PrBarChartList::SetSortIndicator(int column, bool descending) {
  if (column == m_nSortColumn && descending == m_bSortDescending) return;
  const int previous = m_nSortColumn;
  m_nSortColumn = column;
  m_bSortDescending = descending;
  // The old column is blanked before the new one gets its arrow. When just the direction changes
  // both are the same column, and the reverse order would wipe the arrow that had been set.
  SetHeaderImage(previous, 0);
  SetHeaderImage(column, descending ? 2 : 1);
}

// Reads the widths into a vector, lets barchart::AdjustHeaderWidths change them there, and writes
// them all back. The computation itself therefore needs no window.
void PrBarChartList::AdjustHeaderWidths(bool fit, int width) {
  if (!m_pHeader || !m_pHeader->GetSafeHwnd()) return;
  const int n = m_pHeader->GetItemCount();
  std::vector<int> widths(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    HDITEM item{};
    item.mask = HDI_WIDTH;
    m_pHeader->GetItem(i, &item);
    widths[static_cast<std::size_t>(i)] = item.cxy;
  }
  barchart::AdjustHeaderWidths(widths, fit, width, m_nBarColumn);
  for (int i = 0; i < n; ++i) {
    HDITEM item{};
    item.mask = HDI_WIDTH;
    item.cxy = widths[static_cast<std::size_t>(i)];
    m_pHeader->SetItem(i, &item);
  }
}

// Used on leaving fit mode, whose widths were made for the window, to put both columns back to 140
// before the next layout.
void PrBarChartList::ResetHeaderWidths() {
  if (!m_pHeader || !m_pHeader->GetSafeHwnd()) return;
  for (int i = 0; i < 2 && i < m_pHeader->GetItemCount(); ++i) {
    HDITEM item{};
    item.mask = HDI_WIDTH;
    item.cxy = 140;
    m_pHeader->SetItem(i, &item);
  }
}

// ---------------------------------------------------------------------------
// Rebuilding and settings.

void PrBarChartList::ClearChart() {
  // Returns the view to its state before the first fill. Column numbers of -1 mean there are no
  // columns, so InitHeaderColumns has to follow before the columns are used again. The log-scale
  // and fit flags are lost here too, which is why a rebuild is followed by
  // SerializeSettings(false).
  RemoveAllHeaderColumns();
  m_Model.Clear();
  m_nLabelColumn = m_nBarColumn = m_nSortColumn = -1;
  m_nRowCount = 0;
  m_bRangeStale = true;
  m_bSortDescending = true;
  m_nSortSeries = 0;
  m_bLogScale = m_bFitInView = false;
  if (m_pChart) {
    m_pChart->ClearData(0x0FFFFFFF);
    m_pChart->ClearData(0x08000000);
  }
}

// Starts over with fresh header columns and a fresh chart control, then fills the model from the
// rowset, sizes the chart for it and configures the control. ConfigureChart must run each time
// because the new control has none of the earlier settings. Callers restore the saved sort and
// toggles themselves afterwards.
void PrBarChartList::Rebuild() {
  ClearChart();
  InitHeaderColumns();
  CreateChartControl(GetColumnRect(m_nBarColumn));
  LayoutHeader();
  if (m_pTheme) {
    if (m_pTheme->IsDisplayProcessorInfo())
      FillFromRowsetByProcessor();
    else
      FillFromRowset();
  }
  m_bDirty = true;
  LoadChartData();
  ConfigureChart();
  if (m_pTheme) SetHeaderText(m_nLabelColumn, m_pTheme->GetFocusColName());
  SetHeaderText(m_nBarColumn, m_Model.m_Series.empty() ? "Event" : "Events");
}

// Builds the section name once from the theme's title and the title of this view's entry in the
// theme's configuration, then keeps it. Without a theme the answer is empty and nothing is kept,
// so a later call can still build it. A missing configuration leaves the two titles empty.
CString PrBarChartList::GetPresentationSection() {
  if (m_strPresentationSection.IsEmpty() && m_pTheme) {
    CString theme, presentation;
    SFThemeConfig* config = m_pTheme->GetSFThemeConfig();
    if (config) {
      theme = AfxLoadString(config->m_nThemeResourceID);
      const int index = m_pTheme->FindPresentationID(GetRuntimeClass());
      if (index >= 0 && index < static_cast<int>(config->m_ViewConfigs.size())) {
        presentation = AfxLoadString(config->m_ViewConfigs[static_cast<std::size_t>(index)].GetResourceID());
      }
    }
    GetINIPresentationSection(m_strPresentationSection, theme, presentation, CString());
  }
  return m_strPresentationSection;
}

// One routine for both directions; the last argument of the helpers selects saving or loading.
// Loading also passes the scale and scrolling states on to the chart, because ConfigureChart ran
// while both flags were still reset. Without a theme there is no file, so nothing is read or
// written.
void PrBarChartList::SerializeSettings(bool save) {
  if (!m_pTheme) return;
  const CString file = ResultINIFile();
  const CString section = GetPresentationSection();
  if (save) {
    SerializeBCFitToWindowState(&file, &section, m_bFitInView, true);
    SerializeBCLogScaleState(&file, &section, m_bLogScale, true);
    // The helpers take their value by reference in both directions, so copies are passed and the
    // direction is turned into 0 or 1.
    int column = m_nSortColumn, series = m_nSortSeries, order = m_bSortDescending ? 1 : 0;
    SerializeLastSortCol(&file, &section, column, true);
    SerializeLastSortSeries(&file, &section, series, true);
    SerializeLastSortOrder(&file, &section, order, true);
    return;
  }
  SerializeBCFitToWindowState(&file, &section, m_bFitInView, false);
  SerializeBCLogScaleState(&file, &section, m_bLogScale, false);
  int column = 0, series = 0, order = 0;
  SerializeLastSortCol(&file, &section, column, false);
  SerializeLastSortSeries(&file, &section, series, false);
  SerializeLastSortOrder(&file, &section, order, false);
  if (m_pChart) {
    m_pChart->SetScrolling(m_bFitInView ? VARIANT_FALSE : VARIANT_TRUE);
    if (CComPtr<IChartAxis> axis = Axis(0)) axis->put_LogBase(m_bLogScale ? 10.0 : 0.0);
  }
  // A theme that reports its own data sort keeps its row order. If the three values stay at 0,
  // they equal the state InitHeaderColumns and ClearChart left (column 0, series 0, ascending),
  // and SortRows returns at once with the rows in rowset order. A label sort made by a header
  // click has series -1, so it does not match and is applied.
  if (!m_pTheme->IsDataSortApplied()) SortRows(column, series, order == 1);
}

void PrBarChartList::UpdateView(CWnd* sender, LONG hint, CObject* object) {
  (void)sender;
  CWaitCursor wait;
  // The full update repeats the data steps of OnInitialUpdate in the same order: rebuild, saved
  // settings, first row, theme, layout. The selection hint is acted on only when the object sent
  // along is this view; a selection made elsewhere is ignored.
  if (hint & kHintFullUpdate) {
    Rebuild();
    SetLastActive();
    SerializeSettings(false);
    SetLastActive();
    SelectFirstRow();
    ThemeChangeSelection();
    LayoutChart();
  } else if ((hint & kHintSelection) && object == this) {
    SetLastActive();
    ThemeChangeSelection();
  }
}

// ---------------------------------------------------------------------------
// Rows and series from the rowset.

void PrBarChartList::GetRowContextText(const pelorin::oledb::RowsetReader& reader, CString& out) {
  (void)reader;
  out.Empty();
}

bool PrBarChartList::FillFromRowset() { return Fill(false); }
bool PrBarChartList::FillFromRowsetByProcessor() { return Fill(true); }

// Adds one series to the model per column the iterator yields, in the iterator's order. Fill walks
// an iterator of the same kind again to pair series k with its column, so the two loops must step
// alike. The result is false only when the theme has no rowset; a rowset without such columns
// still succeeds.
bool PrBarChartList::AddBuiltSeries(bool processor) {
  CComPtr<IRowset> rowset = m_pTheme->GetThemeRowset();
  if (!rowset) return false;
  CComQIPtr<IPrRowsetColumns> columns(rowset.p);
  EventProcessorColumnIterator byProcessor;
  DataColumnIterator plain;
  ColumnIterator& it = processor ? static_cast<ColumnIterator&>(byProcessor) : plain;
  if (processor) byProcessor.SetTheme(m_pTheme);
  // The iterator works on the rowset's columns object when there is one, otherwise on the rowset
  // itself.
  it.SetFor(columns ? static_cast<IUnknown*>(columns.p) : rowset.p);
  for (it.First(); !it.IsDone(); it.Next()) {
    CComPtr<IUnknown> item;
    CComQIPtr<IPrRowsetColumn> column;
    if (columns && SUCCEEDED(columns->Item(static_cast<ULONG>(it.GetOffset()), &item.p))) column = item.p;
    CComPtr<IPrDataSource1> source;
    // A failed lookup leaves the source null. The series then takes its names for the colour key
    // and the legend from the activity result instead.
    if (column && !m_pTheme->GetIDataSourceFromICol(column, &source.p)) source.Release();
    CComPtr<IUnknown> result;
    if (column) column->GetActivityResult(&result.p);
    CString name, title;
    int processorNumber = -1;
    it.GetCurrentColumn(name, title, &processorNumber);
    if (name.IsEmpty()) name = LoadText(kStrUnknown, "Unknown");
    const int index = processor ? m_Model.AddProcessorSeries(name, result, source, title, processorNumber)
                                : m_Model.AddSeries(name, result, source);
    BarSeries& s = m_Model.m_Series[static_cast<std::size_t>(index)];
    // The processor number, or -1 in the plain layout. GetLegendRows passes it on when it sums
    // samples.
    s.m_nColumnID = processor ? processorNumber : -1;
    // The broker's colour for the series' key; the key names the result, so
    // the same event of another result gets another colour.
    PrSamSDBInfo summary;
    // The key joins the event, with its sub-name in the processor layout, the result's name, and
    // the start time or, when that is empty, the result number. Event A of result R with no start
    // time and number 3 gives "AR3". GetLegendRows builds its first cell the same way, so both
    // must change together. A result that is not found gives an empty key.
    const CString key = [&] {
      CString base = processor ? name + title : name;
      bool found = false;
      if (s.m_pDataSource) {
        found = m_pTheme->FindARInfoByDataSource(s.m_pDataSource, &summary, s.m_pActivityResult);
      } else {
        GetActivityResultInfo(s.m_pActivityResult, &summary.m_strActivityResultName,
                              &summary.m_strActivityResultNumber);
        found = true;
      }
      if (!found) return CString();
      CString k;
      k.Format(
          "%s%s%s", base.GetString(), summary.m_strActivityResultName.GetString(),
          (summary.m_strStartTime.IsEmpty() ? summary.m_strActivityResultNumber : summary.m_strStartTime).GetString());
      return k;
    }();
    sfColor::SFColorBroker::Instance()->GetColor(key, s.m_Color);
  }
  return true;
}

// Fills the model in two passes: first the series, then one model row per rowset row. It returns
// false with the series added but no rows when the rowset cannot be opened, has no first row, or
// its first column cannot be read. Rebuild ignores the result and shows whatever the model holds.
bool PrBarChartList::Fill(bool processor) {
  if (!m_pTheme) return false;
  if (!AddBuiltSeries(processor)) {
    CRect chart;
    GetChartRect(chart);
    InvalidateRect(chart, FALSE);
    return false;
  }
  CComPtr<IRowset> rowset = m_pTheme->GetThemeRowset();
  pelorin::oledb::RowsetReader reader;
  if (FAILED(reader.Open(rowset))) return false;
  CString focus = m_pTheme->GetFocusColName();
  std::vector<long> positions;
  // Column ordinals count from 1, while iterator offsets count from 0; hence the + 1 wherever an
  // offset becomes an ordinal. For the second label column 0 means there is none.
  DBORDINAL labelColumn = 1;
  if (m_pTheme->FindColNamePositions(&focus, positions)) {
    labelColumn = positions.front();
  } else {
    // No column of that name: the first column a user sees, so an identifier
    // the engine keeps hidden in front never becomes the label.
    CComQIPtr<IPrRowsetColumns> columns(rowset.p);
    LabelColumnIterator shown;
    shown.SetFor(columns ? static_cast<IUnknown*>(columns.p) : rowset.p);
    shown.First();
    if (!shown.IsDone()) labelColumn = static_cast<DBORDINAL>(shown.GetOffset() + 1);
  }
  DBORDINAL secondColumn = 0;
  CString subFocus = m_pTheme->GetSubFocusColName();
  if (!subFocus.IsEmpty() && m_pTheme->FindColNamePositions(&subFocus, positions)) secondColumn = positions.front();

  reader.Restart();  // from the first row, wherever an earlier reader left the rowset
  const HRESULT firstMove = reader.Next();
  if (firstMove != S_OK) return false;
  CComVariant first;
  if (!maltrove::GetColumnValue(reader, 1, first, 0)) return false;
  // In the plain layout, a first cell whose text begins with a question mark ends the fill before
  // any row is added.
  if (!processor && first.vt == VT_BSTR && first.bstrVal && first.bstrVal[0] == u'?') return false;

  // The series' rowset positions and their event-count columns, once.
  std::vector<int> positionsOf;
  std::vector<int> countColumns;
  Rowset* vrs = m_pTheme->GetThemeVRS();
  {
    CComQIPtr<IPrRowsetColumns> columns(rowset.p);
    EventProcessorColumnIterator byProcessor;
    DataColumnIterator plain;
    ColumnIterator& it = processor ? static_cast<ColumnIterator&>(byProcessor) : plain;
    if (processor) byProcessor.SetTheme(m_pTheme);
    it.SetFor(columns ? static_cast<IUnknown*>(columns.p) : rowset.p);
    it.First();
    for (std::size_t k = 0; k < m_Model.m_Series.size(); ++k) {
      const int p = it.IsDone() ? -1 : it.GetOffset();
      positionsOf.push_back(p);
      // Column ids come in pairs per rowset position p: 1001 + 2 x (p + 1) is read here and 1000 +
      // 2 x (p + 1) in FormatPercentText. Position 3 gives 1009 here and 1008 there. Looking the
      // columns up once, before the row loop, spares a search per cell.
      countColumns.push_back(vrs ? vrs->FindColumnByID(1001 + 2 * (p + 1)) : -1);
      if (!it.IsDone()) it.Next();
    }
  }
  const CString unknown = LoadText(kStrUnknown, "Unknown");
  const int n = static_cast<int>(m_Model.m_Series.size());
  std::vector<double> values(static_cast<std::size_t>(n)), samples(static_cast<std::size_t>(n));
  HRESULT hr = S_OK;
  // The reader already stands on the first row, so the body runs before each Next. The counter r
  // follows the reader and is also the row number used on the other rowset object, which is why
  // the walk has to begin with Restart.
  for (int r = 0; hr == S_OK; ++r) {
    for (int k = 0; k < n; ++k) {
      const int p = positionsOf[static_cast<std::size_t>(k)];
      CComVariant cell;
      double sample = 0.0;
      if (p >= 0 && maltrove::GetColumnValue(reader, static_cast<DBORDINAL>(p + 1), cell, 0)) {
        sample = barchart::SampleValue(cell);
      }
      // The value starts as the sample, so a series without an event-count column carries the same
      // number in both. BuildViewTooltip then shows one number instead of a product.
      double value = sample;
      const int c = countColumns[static_cast<std::size_t>(k)];
      if (c >= 0 && vrs) vrs->GetCellAsDouble(r, c, value);
      samples[static_cast<std::size_t>(k)] = sample;
      values[static_cast<std::size_t>(k)] = value;
    }
    CComVariant label, second;
    maltrove::GetColumnValue(reader, labelColumn, label, 0);
    if (secondColumn) maltrove::GetColumnValue(reader, secondColumn, second, 0);
    CString text = barchart::FormatRowLabel(label, secondColumn ? &second : nullptr, unknown);
    CString context;
    GetRowContextText(reader, context);
    // The rowset row r is stored with the model row. Sorting changes the display order, and
    // FormatPercentText still needs the original row to find its cell.
    m_Model.AddRow(std::move(text), std::move(context), n, values.data(), samples.data(), r);
    hr = reader.Next();  // the end of the rowset or any failure ends the walk
  }
  // The scaling steps run once, after the last row has been added, in this order: the automatic
  // setting first, then the scales.
  bool autoScaling = true;
  SerializeBarChartAutoScaling(autoScaling, false);
  m_Model.ApplyAutoScaling(autoScaling);
  m_Model.ApplyScales();
  return true;
}

// ---------------------------------------------------------------------------
// The chart binding.

namespace {
// Item i of one of the chart's collections (empty when there is none).
template <class Item, class Collection>
CComPtr<Item> CollectionItem(IBarListControl* chart, HRESULT (IBarListControl::*get)(Collection**), int index) {
  // The member pointer chooses which collection to ask for. No chart, a failed call or a missing
  // item gives a null pointer, so callers test the result and one function serves both axes and
  // series.
  CComPtr<Item> item;
  CComPtr<Collection> all;
  if (chart && SUCCEEDED((chart->*get)(&all.p)) && all) all->Item(index, &item.p);
  return item;
}
}  // namespace

// Index 0 is the value axis and index 2 the category axis, along which the rows lie;
// ConfigureChart names them so.
CComPtr<IChartAxis> PrBarChartList::Axis(int index) {
  return CollectionItem<IChartAxis>(m_pChart, &IBarListControl::GetAxisCollection, index);
}

CComPtr<IChartSeries> PrBarChartList::ChartSeries(int index) {
  return CollectionItem<IChartSeries>(m_pChart, &IBarListControl::GetSeriesCollection, index);
}

// Sizes the chart for the whole model but sends no values. They follow for the rows in view only:
// the chart's paint event finds the range stale, ReadVisibleRange asks for it and
// PushVisibleValues writes that part. This keeps loading cheap for long rowsets.
void PrBarChartList::LoadChartData() {
  m_nRowCount = static_cast<int>(m_Model.m_Rows.size());
  const int n = static_cast<int>(m_Model.m_Series.size());
  if (m_pChart) {
    LONG out = 0;
    m_pChart->ClearData(0x0FFFFFFF);
    m_pChart->DataLayout(1, n, m_nRowCount, &out);  // every value starts at 0.0
    m_pChart->Redraw(1);
    ApplySeriesAppearance();
    for (int s = 0; s < n; ++s) {
      if (CComPtr<IChartSeries> series = ChartSeries(s)) series->put_Width(90);
    }
  }
  UpdatePageSize();
  m_bDirty = true;
}

void PrBarChartList::ApplySeriesAppearance() {
  if (!m_pChart) return;
  LONG out = 0;
  const int n = static_cast<int>(m_Model.m_Series.size());
  m_pChart->DataLayout(3, n, 0, &out);
  // The chart continues a flagged series' bar where the series before it
  // ended, so the flag goes on every series of a group but its first: each
  // group then takes one slot, as the page size counts them. Once a series
  // without a group has come, no series is flagged.
  bool ungroupedBefore = false;
  for (int s = 0; s < n; ++s) {
    const BarSeries& model = m_Model.m_Series[static_cast<std::size_t>(s)];
    CComPtr<IChartSeries> series = ChartSeries(s);
    // Tested before the missing-series check, so an ungrouped series counts even when the chart
    // has no object for it.
    if (model.m_nGroup == -2) ungroupedBefore = true;
    if (!series) continue;
    series->put_FillColor(static_cast<LONG>(model.m_Color.GetRGB() & 0xFFFFFF));
    series->put_LineColor(static_cast<LONG>(model.m_Color.GetRGB() & 0xFFFFFF));
    // Groups 0, 0, 1, 1 give the flags 0, 1, 0, 1. Groups 0, 0, -2, 1, 1 give 0, 1, 0, 0, 0, since
    // the -2 in third place switches the flag off for the rest.
    const bool continues =
        s > 0 && model.m_nGroup != -2 && model.m_nGroup == m_Model.m_Series[static_cast<std::size_t>(s - 1)].m_nGroup;
    series->put_Grouped(!ungroupedBefore && continues ? 1 : 0);
  }
  m_pChart->Redraw(3);
}

void PrBarChartList::ApplySeriesVisibility() {
  for (std::size_t s = 0; s < m_Model.m_Series.size(); ++s) {
    if (CComPtr<IChartSeries> series = ChartSeries(static_cast<int>(s))) {
      series->put_Visible(m_Model.m_Series[s].m_bVisible ? VARIANT_TRUE : VARIANT_FALSE);
    }
  }
}

// Sets the fixed look of the control and can be repeated without harm. During a rebuild the
// log-scale and fit flags have just been reset, so the saved states reach the chart through
// SerializeSettings, not from here.
void PrBarChartList::ConfigureChart() {
  if (!m_pChart) return;
  bool autoScaling = true;
  SerializeBarChartAutoScaling(autoScaling, false);
  CComPtr<IChartAxis> value = Axis(0), category = Axis(2);
  IBarListControl* c = m_pChart;
  c->put_Gap(20);
  c->put_Title(0);
  c->put_Legend(0);
  c->put_BarScale(100);
  if (value) {
    value->put_ShowLabels(1);
    // With automatic scaling the value axis is given a top of 100; without it the maximum is left
    // to the chart.
    if (autoScaling) value->put_Maximum(100.0);
  }
  c->put_BarStyle(2);
  c->put_ValueLabels(0);
  c->put_Stacked(0);
  c->put_DataTable(0);
  c->put_Horizontal(1);
  c->put_SeriesNames(0);
  c->SetPadding(2, 0);
  // Four texts with the same interface are hidden through pointers to their getters; one that
  // cannot be fetched is skipped.
  for (auto get : {&IBarListControl::GetFootnote, &IBarListControl::GetValueAxisTitle,
                   &IBarListControl::GetCategoryAxisTitle, &IBarListControl::GetTitle}) {
    CComPtr<IChartText> text;
    if (SUCCEEDED((c->*get)(&text.p)) && text) text->put_Visible(0);
  }
  c->put_AxisFontHeight(13);
  c->put_LabelDecimals(3);
  c->put_Depth(0);
  c->put_Divisions(5);
  c->put_Frame(3);
  c->put_TickLength(2);
  c->put_GridLines(0);
  c->SetScrolling(m_bFitInView ? VARIANT_FALSE : VARIANT_TRUE);
  c->put_TooltipDelay(35);
  if (category) category->put_MinimumBand(21.0);
  c->put_BackColor(0x40000000);
  if (m_bLogScale && value) value->put_LogBase(10.0);
}

// Writes the bars of the rows in view and notes in each such row its display index. The chart test
// sits inside the inner loop so that the indexes are set even without a chart. SetValue counts
// rows from 0, whereas DataToPixel puts display row 0 at point 1. The labels are marked dirty
// because they follow the same range.
void PrBarChartList::PushVisibleValues() {
  LONG out = 0;
  if (m_pChart) m_pChart->DataLayout(1, 0, 0, &out);
  const int last = m_Model.LastVisibleRow();
  for (int d = m_Model.m_nFirstVisible; d <= last && d < static_cast<int>(m_Model.m_Rows.size()); ++d) {
    BarRow& row = m_Model.m_Rows[static_cast<std::size_t>(d)];
    row.m_nDisplayIndex = d;
    for (int k = 0; m_pChart && k < row.m_nValueCount; ++k) m_pChart->SetValue(k, d, m_Model.BarValueOf(row, k));
  }
  m_bDirty = true;
  if (!m_pChart) return;
  m_pChart->Redraw(1);
  ApplySeriesVisibility();
}

// Without a chart host UpdatePageSize returns before setting m_nRowHeight, so the height is then
// worked out from the model's bar slots.
int PrBarChartList::FallbackPitch() const {
  return m_nRowHeight > 0 ? m_nRowHeight : barchart::RowHeightForSlots(m_Model.CountBarSlots());
}

// The row height depends on how many bar slots the visible series take, so this has to run again
// after a series is shown or hidden, a resize or a reload. In fit mode the chart spreads the rows
// itself and the axis range is left alone.
void PrBarChartList::UpdatePageSize() {
  if (!m_pChartHost || !m_pChartHost->GetSafeHwnd() || m_bFitInView) return;
  m_nRowHeight = barchart::RowHeightForSlots(m_Model.CountBarSlots());
  CRect client;
  m_pChartHost->GetClientRect(&client);
  const int rows = barchart::RowsPerPage(client.Height(), m_nRowHeight);
  if (CComPtr<IChartAxis> category = Axis(2)) category->SetRange(0.0, rows);
}

// Asks the chart which rows it shows. Up to 65535 rows the answer is packed in 32 bits, beyond
// that in 64. A failed query keeps the previous range.
void PrBarChartList::ReadVisibleRange() {
  int first = 0, count = m_nRowCount;
  CComVariant out;
  if (m_nRowCount > 65535) {
    // Past 16 bits the packed range cannot be told apart: the wide query.
    if (FAILED(m_pChart->Query(hosted::kVisibleRangeWide, I4(2), &out)) || out.vt != VT_I8) return;
    barchart::DecodeVisibleRangeWide(static_cast<uint64_t>(out.llVal), m_nRowCount, &first, &count);
  } else {
    if (FAILED(m_pChart->Query(hosted::kVisibleRange, I4(2), &out))) return;
    if (out.vt != VT_I4 && FAILED(VariantChangeType(&out, &out, 0, VT_I4))) return;
    barchart::DecodeVisibleRange(static_cast<uint32_t>(out.lVal), m_nRowCount, &first, &count);
  }
  // Values are pushed only when the range has changed. PushVisibleValues ends with a redraw, and
  // this runs from the chart's paint event, so pushing unconditionally would make each such paint
  // ask for another.
  if (first != m_Model.m_nFirstVisible || count != m_Model.m_nVisibleCount) {
    m_Model.m_nFirstVisible = first;
    m_Model.m_nVisibleCount = count;
    PushVisibleValues();
  }
}

// Runs while the chart paints and draws what lies beneath the bars: a white ground and the
// selection bands. The visible range is brought up to date first, because the bands are taken from
// it.
BOOL PrBarChartList::OnChartPaint(SHORT width, SHORT height, LONG first, SHORT* handled) {
  (void)width;
  (void)height;
  (void)first;
  (void)handled;
  if (!m_pChart) return TRUE;
  if (m_bRangeStale && !m_Model.m_Rows.empty()) ReadVisibleRange();
  m_bRangeStale = false;
  const CRect bars = GetColumnRect(m_nBarColumn);
  CComVariant lent;
  // The chart lends its device context as a 32-bit number; Windows handles have no more than 32
  // significant bits, so widening it restores the handle. From here on the path must reach the
  // kReturnDc query below, so do not add an early return in between.
  if (FAILED(m_pChart->Query(hosted::kLendDc, I4(0), &lent)) || lent.vt != VT_I4) return TRUE;
  HDC dc = reinterpret_cast<HDC>(static_cast<LONG_PTR>(lent.lVal));
  RECT plot{0, 0, bars.Width(), bars.Height() - kAxisStrip};
  ::FillRect(dc, &plot, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  // Selection bands under the bars.
  const std::vector<int> shown = m_Model.SelectedDisplayIndexes(m_Model.m_nFirstVisible, m_Model.LastVisibleRow());
  // A band is a row high; where the chart packs its rows tighter (fit in
  // view), no higher than the chart's row pitch.
  int h = m_nRowHeight > 0 ? m_nRowHeight : 30;
  {
    LONG x = 0, y1 = 0, y2 = 0;
    // Points 1 and 2 are neighbouring rows, and the second lies higher, so y1 - y2 is the pitch.
    // With y1 = 200 and y2 = 179 the pitch is 21, and a row height of 30 is cut to 21; otherwise
    // bands of neighbouring rows would overlap.
    if (SUCCEEDED(m_pChart->DataToPixel(1.0, 0.0, &x, &y1)) && SUCCEEDED(m_pChart->DataToPixel(2.0, 0.0, &x, &y2)) &&
        y1 - y2 > 0 && y1 - y2 < h) {
      h = y1 - y2;
    }
  }
  // Each pair is filled in one piece. With h = 30, the top row centred at 100 and the bottom row
  // at 160, the band runs from 100 - 15 + 2 = 87 to 160 - 15 + 2 + 30 = 177, which is 90 pixels or
  // three rows. A band whose position cannot be read is skipped, and the loop goes on so that the
  // device context is still returned.
  for (const auto& [low, high] : barchart::MergeBands(shown)) {
    LONG x = 0, yLow = 0, yHigh = 0;
    if (FAILED(m_pChart->DataToPixel(low + 1, 0.0, &x, &yLow)) ||
        FAILED(m_pChart->DataToPixel(high + 1, 0.0, &x, &yHigh))) {
      continue;
    }
    // Rows grow upward: the higher index is the top of the band.
    FillHalftone(dc, RECT{5, yHigh - h / 2 + 2, bars.Width(), yLow - h / 2 + 2 + h});
  }
  m_pChart->Query(hosted::kReturnDc, I4(lent.lVal), &lent);
  return TRUE;
}

void PrBarChartList::FillHalftone(HDC dc, const RECT& band) {
  const int w = band.right - band.left, h = band.bottom - band.top;
  CBrush* halftone = CDC::GetHalftoneBrush();
  if (w <= 0 || h <= 0 || !halftone) return;
  // The pattern is filled once into a kept bitmap, in the colours the
  // context gives a monochrome pattern, and copied from there at the phase
  // the brush would have at the band: what a fill with the brush gives.
  const COLORREF text = ::GetTextColor(dc), back = ::GetBkColor(dc);
  CDC memory;
  memory.CreateCompatibleDC(CDC::FromHandle(dc));
  // The bitmap is made anew when it is too small or the colours differ. The 8 extra pixels leave
  // room for a phase of up to 7 in both directions. The size only grows, so bands of varying
  // height do not cause repeated rebuilding.
  if (!m_pHalftone || w + 8 > m_HalftoneSize.cx || h + 8 > m_HalftoneSize.cy || text != m_HalftoneColors.first ||
      back != m_HalftoneColors.second) {
    m_HalftoneSize = CSize(std::max<int>(m_HalftoneSize.cx, w + 8), std::max<int>(m_HalftoneSize.cy, h + 8));
    m_HalftoneColors = {text, back};
    m_pHalftone = std::make_unique<CBitmap>();
    m_pHalftone->CreateCompatibleBitmap(CDC::FromHandle(dc), m_HalftoneSize.cx, m_HalftoneSize.cy);
    CBitmap* old = memory.SelectObject(m_pHalftone.get());
    memory.SetTextColor(text);
    memory.SetBkColor(back);
    RECT all{0, 0, m_HalftoneSize.cx, m_HalftoneSize.cy};
    ::FillRect(memory.GetSafeHdc(), &all, static_cast<HBRUSH>(*halftone));
    memory.SelectObject(old);
  }
  // SetBrushOrgEx returns the origin it replaces: the first call reads it by setting 0, 0 and the
  // second puts it back.
  POINT origin{0, 0};
  ::SetBrushOrgEx(dc, 0, 0, &origin);
  ::SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
  // The second + 8 and % 8 keep the phase between 0 and 7 for negative coordinates as well, where
  // % alone gives a negative remainder: -3 becomes 5.
  const auto phase = [](int v) { return ((v % 8) + 8) % 8; };
  CBitmap* old = memory.SelectObject(m_pHalftone.get());
  ::BitBlt(dc, band.left, band.top, w, h, memory.GetSafeHdc(), phase(band.left - origin.x), phase(band.top - origin.y),
           SRCCOPY);
  // The bitmap outlives this memory context, and a bitmap can be selected into only one context at
  // a time, so it has to be released here.
  memory.SelectObject(old);
}

BOOL PrBarChartList::OnChartViewChanged(SHORT reason, SHORT zero, LONG first) {
  (void)reason;
  (void)zero;
  (void)first;
  // While OnDraw runs, the labels are being painted already, and invalidating them again would
  // queue another paint. The range is marked stale in either case, and the chart's next paint
  // reads it.
  if (!m_bPainting) {
    const CRect area = LabelArea();
    InvalidateRect(area, FALSE);
  }
  m_bRangeStale = true;
  return TRUE;
}

BOOL PrBarChartList::OnChartIgnored21(SHORT, SHORT, LONG, SHORT, LONG, SHORT*) { return TRUE; }
BOOL PrBarChartList::OnChartIgnored3(SHORT, SHORT, SHORT*) { return TRUE; }

bool PrBarChartList::DataToPixel(double point, double value, CPoint* out) {
  LONG x = 9999, y = 9999;
  if (!m_pChart) {
    // No chart: the rows are placed as the chart would place them, a row
    // pitch apart upward from the bottom of the plot above the axis strip.
    const CRect bars = GetColumnRect(m_nBarColumn);
    // The half step puts a row's centre in the middle of its band. With a pitch of 30 and first
    // row 0, point 1 lies 15 pixels above the bottom of the plot and point 2 lies 45.
    const int first = m_Model.m_nFirstVisible == barchart::kNoFirstRow ? 0 : m_Model.m_nFirstVisible;
    *out = CPoint(bars.left, static_cast<int>(bars.bottom - kAxisStrip - (point - first - 0.5) * FallbackPitch()));
    (void)value;
    return true;
  }
  // The chart answers in its own client coordinates, which are then mapped to the view's. On
  // failure *out keeps what the caller had in it.
  if (FAILED(m_pChart->DataToPixel(point, value, &x, &y))) return false;
  POINT p{x, y};
  ::MapWindowPoints(m_pChartHost->m_hWnd, m_hWnd, &p, 1);
  *out = CPoint(p.x, p.y);
  return true;
}

// Takes a display row counted from 0, unlike DataToPixel, whose points start at 1. The chart's
// answer is not mapped to view coordinates; DrawLabelColumn uses only the difference between two
// rows, where the offset cancels out.
bool PrBarChartList::ChartPosition(int row, CPoint* out) {
  *out = CPoint(9999, 9999);
  if (!m_pChart) return DataToPixel(row + 1, 0.0, out);
  CComVariant v;
  LONG x = 9999, y = 9999;
  if (m_nRowCount > 65535) {
    if (FAILED(m_pChart->Query(hosted::kRowPositionWide, I8(row), &v)) || v.vt != VT_I8) return false;
    x = static_cast<LONG>(static_cast<int32_t>(v.llVal & 0xFFFFFFFF));
    y = static_cast<LONG>(v.llVal >> 32);
  } else {
    // The row goes into the high 16 bits and 0xFFFF into the low ones, so row 2 is sent as
    // 0x0002FFFF.
    if (FAILED(m_pChart->Query(hosted::kRowPosition, I4(static_cast<LONG>((static_cast<uint32_t>(row) << 16) | 0xFFFF)),
                               &v)) ||
        v.vt != VT_I4) {
      return false;
    }
    // The casts to int16_t keep the sign of positions outside the window: an answer of 0xFFF60005
    // means x = 5 and y = -10.
    x = static_cast<int16_t>(v.lVal & 0xFFFF);
    y = static_cast<int16_t>((static_cast<uint32_t>(v.lVal) >> 16) & 0xFFFF);
  }
  *out = CPoint(x, y);
  return true;
}

// ---------------------------------------------------------------------------
// Painting the label column.

void PrBarChartList::OnDraw(CDC* dc) {
  // Set for the length of the paint so that OnChartViewChanged does not invalidate the labels that
  // are being drawn.
  m_bPainting = true;
  const CRect bars = GetColumnRect(m_nBarColumn);
  if (!m_pChart && !m_Model.m_Rows.empty() && m_Model.m_nFirstVisible == barchart::kNoFirstRow) {
    // Without a chart nobody reports the rows in view: a page from the first.
    const int page = std::max(1, (bars.Height() - kAxisStrip) / FallbackPitch());
    m_Model.m_nFirstVisible = 0;
    m_Model.m_nVisibleCount = std::min(page, static_cast<int>(m_Model.m_Rows.size()));
    PushVisibleValues();
  }
  if (!m_bFitInView) {
    // The bar area belongs to the chart window, so it is taken out of the view's update region and
    // only the label side is drawn here.
    ValidateRect(m_hWnd, bars);
    CRect client;
    GetClientRect(&client);
    if (m_Model.m_nFirstVisible == barchart::kNoFirstRow) {
      CRect chart;
      GetChartRect(chart);
      dc->FillSolidRect(chart, gButtonFace);
    } else {
      PaintBuffered(dc, client, CRect(client.left, client.top, bars.left, client.bottom));
    }
  }
  m_bPainting = false;  // in fit-in-view mode too, so event 20 repaints the labels again
}

// Keeps a bitmap of the client area between paints and draws the labels again only when m_bDirty
// is set or the bitmap is new; otherwise the old picture is copied. Code that changes labels,
// order, selection or position must therefore set m_bDirty, or the screen keeps the old labels.
void PrBarChartList::PaintBuffered(CDC* dc, const CRect& client, const CRect& target) {
  bool fresh = false;
  if (!m_pBuffer || client != m_BufferRect) {
    // The bitmap is made compatible with the screen, not with the new memory context, which starts
    // with a monochrome bitmap and would yield a monochrome one.
    CClientDC screen(nullptr);
    m_pBuffer = std::make_unique<CBitmap>();
    m_pBuffer->CreateCompatibleBitmap(&screen, client.Width(), client.Height());
    m_BufferRect = client;
    fresh = true;
  }
  CDC memory;
  memory.CreateCompatibleDC(dc);
  CBitmap* old = memory.SelectObject(m_pBuffer.get());
  if (m_bDirty || fresh) {
    CRect chart;
    GetChartRect(chart);
    memory.FillSolidRect(chart, gButtonFace);
    DrawLabelColumn(&memory);
    m_bDirty = false;
  }
  dc->BitBlt(target.left, target.top, target.Width(), target.Height(), &memory, target.left - client.left,
             target.top - client.top, SRCCOPY);
  memory.SelectObject(old);
}

void PrBarChartList::DrawLabelColumn(CDC* dc) {
  if (!m_pHeader || m_nBarColumn <= 0) return;
  const int last = m_Model.LastVisibleRow();
  int rowHeight = 0;
  if (last > 0) {
    CPoint below, above;
    ChartPosition(last - 1, &below);
    ChartPosition(last, &above);
    // Rows grow upward, so the row before the last has the larger y and the difference is
    // positive. With a pitch of 8 pixels or less the text is left out and the area stays in the
    // button colour.
    rowHeight = below.y - above.y;
  } else if (m_pChartHost) {
    CRect r;
    m_pChartHost->GetClientRect(&r);
    rowHeight = r.Height();
  }
  if (last > 0 && rowHeight <= 8) return;  // too tight for text
  CFont* oldFont = dc->SelectObject(&m_LabelFont);
  CPen* oldPen = dc->SelectObject(&m_WhitePen);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  CRect firstRect;
  int half = 0;
  const std::vector<int> selected = m_Model.SelectedDisplayIndexes(m_Model.m_nFirstVisible, last);
  // The selection is walked alongside the rows instead of being searched per row. This relies on
  // SelectedDisplayIndexes giving ascending indexes within the visible range.
  auto nextSelected = selected.begin();
  for (int r = m_Model.m_nFirstVisible; r <= last && r < static_cast<int>(m_Model.m_Rows.size()); ++r) {
    if (r == m_Model.m_nFirstVisible) {
      CPoint a, b;
      // Half the distance between two neighbouring points, taken once and used for every row: y
      // values of 230 and 200 give 15.
      if (DataToPixel(r, 0.0, &a) && DataToPixel(r + 1, 0.0, &b)) half = (a.y - b.y) / 2;
    }
    const bool isSelected = nextSelected != selected.end() && *nextSelected == r;
    if (isSelected) ++nextSelected;
    DrawLabelRow(dc, r, half, isSelected, r == m_Model.m_nFirstVisible ? &firstRect : nullptr);
  }
  // A raised edge round the label columns, down to the bottom of the lowest row.
  CRect header;
  m_pHeader->GetWindowRect(&header);
  ScreenToClient(&header);
  CPoint bottom;
  if (m_Model.m_nFirstVisible != barchart::kNoFirstRow && DataToPixel(m_Model.m_nFirstVisible, 0.0, &bottom)) {
    CRect labels = GetColumnRect(0);
    CRect edge(labels.left, header.bottom, firstRect.IsRectEmpty() ? labels.right : firstRect.right, bottom.y);
    dc->DrawEdge(&edge, EDGE_RAISED, BF_RECT);
  }
  dc->SelectObject(oldPen);
  dc->SelectObject(oldFont);
}

void PrBarChartList::DrawLabelRow(CDC* dc, int r, int half, bool selected, CRect* firstRect) {
  CPoint at;
  if (!DataToPixel(r + 1, 0.0, &at)) return;
  // The text box is 14 pixels high round the row's centre and the separating line lies half a
  // pitch above it. With y = 200 and half = 15 the box runs from 193 to 207 and the line is at
  // 185, drawn with the white pen that DrawLabelColumn has selected.
  const int y = at.y;
  const BarRow& row = m_Model.m_Rows[static_cast<std::size_t>(r)];
  CRect rect;
  for (int c = 0; c < m_nBarColumn; ++c) {
    const CRect column = GetColumnRect(c);
    rect = CRect(column.left + 5, y - 7, column.right, y + 7);
    DrawLabelCell(dc, m_Model.LabelOf(row, c), rect, selected);
  }
  if (firstRect) *firstRect = rect;
  dc->MoveTo(0, y - half);
  dc->LineTo(rect.right - 1, y - half);
}

void PrBarChartList::DrawLabelCell(CDC* dc, const CString& text, CRect rect, bool selected) {
  // An empty label draws nothing, not even the selection mark.
  if (text.IsEmpty()) return;
  if (selected && m_hSelectedMark) {
    ::DrawIconEx(dc->GetSafeHdc(), rect.left, rect.top, m_hSelectedMark, 16, 16, 0, nullptr, DI_NORMAL);
  }
  // The text is moved 18 pixels to the right whether or not the row is selected. This clears the
  // 16-pixel mark, and labels do not jump when the selection changes.
  rect.OffsetRect(18, 3);
  dc->DrawText(text, &rect, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

// ---------------------------------------------------------------------------
// Toggles and the wheel.

void PrBarChartList::OnToggleLogScale() {
  // A base of 10 gives the logarithmic axis and 0 turns it off. The new state is written to the
  // settings when the window is destroyed.
  m_bLogScale = !m_bLogScale;
  if (CComPtr<IChartAxis> value = Axis(0)) value->put_LogBase(m_bLogScale ? 10.0 : 0.0);
  if (m_pChart) m_pChart->RefreshAxes();
}

// Leaving fit mode also restores the default widths, since fit mode had adjusted them to the
// window. UpdatePageSize comes last: it returns at once in fit mode, and after leaving it sets the
// axis back to one page of rows for the chart's new height.
void PrBarChartList::OnToggleFitInView() {
  if (m_bFitInView) {
    if (m_pChart) m_pChart->SetScrolling(VARIANT_TRUE);
    m_bFitInView = false;
    ResetHeaderWidths();
  } else {
    if (m_pChart) m_pChart->SetScrolling(VARIANT_FALSE);
    m_bFitInView = true;
  }
  m_bRangeStale = true;
  LayoutChart();
  UpdatePageSize();
}

BOOL PrBarChartList::OnMouseWheel(UINT flags, short delta, CPoint point) {
  (void)flags;
  (void)point;
  // In fit mode there is nothing to scroll. The message still counts as handled.
  if (m_bFitInView || !m_pChart) return TRUE;
  m_pChart->ScrollStep(delta <= 0 ? 1 : 0);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Sorting.

void PrBarChartList::SortRows(int column, int series, bool descending) {
  // The early return keeps a repeated request from sorting and redrawing again. It compares with
  // the present state, so that state must be reset when the rows are replaced, as ClearChart does.
  if (column == m_nSortColumn && series == m_nSortSeries && descending == m_bSortDescending) return;
  SetSortIndicator(column, descending);
  m_nSortSeries = series;
  bool lengthFirst = false;
  const Grouping grouping = GetGrouping();
  // Length-first comparison is asked for only when a hotspot theme groups by kGroupByRVA, and it
  // applies to the label sort alone; the bar sort passes false.
  lengthFirst = grouping.hotspot && grouping.mode == kGroupByRVA;
  if (column == m_nBarColumn)
    m_Model.Sort(-1, series, descending, false);
  else
    m_Model.Sort(column < 0 ? 0 : column, -1, descending, lengthFirst);
  m_bDirty = true;
  PushVisibleValues();
  if (m_pTheme) {
    // Column 2 of the legend is the sort mark, the third cell that GetLegendRows puts into a row.
    // It is refreshed because a header click changes the sort without the legend's knowledge.
    m_pTheme->UpdateLegendCol(2);
    m_pTheme->MakeLegendItemVisible(m_nSortSeries);
  }
}

void PrBarChartList::ChartRedraw() {
  if (!m_pChart) return;
  LONG out = 0;
  m_pChart->DataLayout(1, 0, 0, &out);
  m_pChart->Redraw(1);
}

BOOL PrBarChartList::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  NMHDR* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr && hdr->idFrom == kChartHeaderId && m_pHeader && hdr->hwndFrom == m_pHeader->m_hWnd) {
    const NMHEADER* header = reinterpret_cast<const NMHEADER*>(hdr);
    switch (hdr->code) {
      // Answering 1 stops columns from being dragged to another place. The view addresses labels
      // and bars by fixed column numbers, so their order must not change.
      case HDN_BEGINDRAG:
      case HDN_ENDDRAG: *result = 1; return TRUE;
      // Here 1 refuses the resize. Only the divider right of the last label column can be dragged,
      // and not in fit mode, where the widths are computed.
      case HDN_BEGINTRACK: *result = (m_bFitInView || header->iItem != m_nBarColumn - 1) ? 1 : 0; return TRUE;
      case HDN_ENDTRACK: {
        // The dragged label width is kept for the rebuilds and the next open.
        if (header->iItem == m_nBarColumn - 1 && header->pitem && (header->pitem->mask & HDI_WIDTH) && m_pTheme) {
          const CString file = ResultINIFile();
          const CString section = GetPresentationSection();
          int width = header->pitem->cxy;
          SerializeIndexColWidth(&file, &section, width, true);
        }
        CRect client;
        GetClientRect(&client);
        // Posted, not sent, so that the new layout runs after the header has finished with this
        // notification.
        PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
        break;
      }
      case HDN_ITEMCLICK: {
        const int c = header->iItem;
        int series = m_nSortSeries;
        bool descending = true;
        // Repeated clicks on the bar header step through the visible series, each descending and
        // then ascending. With series 0 and 1 visible the order is 0 down, 0 up, 1 down, 1 up, and
        // 0 down again. NextVisibleSeries(-1) gives the first one, and an answer of -1 means the
        // end was reached.
        if (c == m_nBarColumn) {
          if (m_nSortSeries == -1 || m_nSortColumn != m_nBarColumn) {
            series = m_Model.NextVisibleSeries(-1);
          } else if (!m_bSortDescending) {
            series = m_Model.NextVisibleSeries(m_nSortSeries);
            if (series == -1) series = m_Model.NextVisibleSeries(-1);
          } else {
            descending = false;
          }
        } else {
          // Series -1 stands for a label sort. The first click after a sort by series sorts
          // descending; further clicks reverse the direction.
          series = -1;
          descending = m_nSortSeries == -1 ? !m_bSortDescending : true;
        }
        SortRows(c, series, descending);
        ChartRedraw();
        break;
      }
      default: break;
    }
    return CView::OnNotify(wParam, lParam, result);
  }
  // The view's own tooltip, asked for by the framework's tooltip agent.
  if (hdr && hdr->code == TTN_NEEDTEXTA && hdr->idFrom == 0) {
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(hdr);
    m_strTooltip.Empty();
    if (m_pChartHost && m_pChartHost->GetSafeHwnd()) {
      POINT cursor{};
      ::GetCursorPos(&cursor);
      ::ScreenToClient(m_pChartHost->m_hWnd, &cursor);
      const int d = HitTest(cursor.x, cursor.y);
      if (d >= 0 && m_Model.RowAtDisplay(d)) m_strTooltip = BuildViewTooltip(d);
    }
    info->lpszText = const_cast<LPSTR>(m_strTooltip.GetString());  // the member outlives the request
    *result = TRUE;
    return TRUE;
  }
  // The framework's notifications, only from its hidden window.
  if (hdr && SenderIsHiddenWindow(hdr)) {
    const LPARAM* words = reinterpret_cast<const LPARAM*>(hdr + 1);
    // Here the view gets its theme. It has to happen before OnInitialUpdate, whose rebuild would
    // otherwise find no theme and show no rows. A theme of another class gives a null pointer, and
    // the view stays empty.
    if (hdr->code == SFTheme::m_nPrViewInitNotify) {
      m_pTheme = dynamic_cast<PrSamTheme*>(reinterpret_cast<SFTheme*>(words[0]));
      *result = 0;
      return TRUE;
    }
    // The answer is written back over the first word behind the header; the result 1 tells the
    // sender that it was filled in.
    if (hdr->code == kChartGetItemCount) {
      *reinterpret_cast<LPARAM*>(hdr + 1) = static_cast<LPARAM>(m_Model.m_Rows.size());
      *result = 1;
      return TRUE;
    }
    if (hdr->code == kSamnLegendClick) {
      *result = OnLegendClick(static_cast<LONG>(words[0]), static_cast<LONG>(words[1]), static_cast<LONG>(words[2]));
      return TRUE;
    }
  }
  return CView::OnNotify(wParam, lParam, result);
}

BOOL PrBarChartList::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  // The view's own commands, such as the two toggles, are tried first; what it does not handle
  // goes on to the theme.
  if (CView::OnCmdMsg(id, code, extra, info)) return TRUE;
  return m_pTheme ? m_pTheme->OnCmdMsg(id, code, extra, info) : FALSE;
}

// ---------------------------------------------------------------------------
// The legend subject.

bool PrBarChartList::GetLegendColumns(std::vector<CString>* titles) {
  // The titles depend on two settings, the processor layout and the path display. GetLegendRows
  // adds its optional cells under the same two conditions, so the two must be kept in step or
  // cells land under the wrong title.
  bool showPath = false;
  SerializeDisplayTBxNameState(showPath, false);
  *titles = barchart::LegendColumns(m_pTheme && m_pTheme->IsDisplayProcessorInfo(), showPath);
  return true;
}

bool PrBarChartList::GetLegendRows(std::vector<LegendRow>* rows, std::vector<LONG>* keys) {
  rows->clear();
  keys->clear();
  const bool processor = m_pTheme && m_pTheme->IsDisplayProcessorInfo();
  bool showPath = false;
  SerializeDisplayTBxNameState(showPath, false);
  for (std::size_t i = 0; i < m_Model.m_Series.size(); ++i) {
    BarSeries& s = m_Model.m_Series[i];
    PrSamSDBInfo summary;
    bool found = false;
    if (s.m_pDataSource) {
      found = m_pTheme && m_pTheme->FindARInfoByDataSource(s.m_pDataSource, &summary, s.m_pActivityResult);
    } else {
      GetActivityResultInfo(s.m_pActivityResult, &summary.m_strActivityResultName, &summary.m_strActivityResultNumber);
      found = true;
    }
    CString key;
    if (found) {
      key.Format(
          "%s%s%s", (processor ? s.m_strName + s.m_strSubName : s.m_strName).GetString(),
          summary.m_strActivityResultName.GetString(),
          (summary.m_strStartTime.IsEmpty() ? summary.m_strActivityResultNumber : summary.m_strStartTime).GetString());
    } else {
      summary.Reset();
    }
    PrSamEventInfo event;
    // GetEventInfo takes a pointer to a name it may write to, so it is given a copy and the series
    // keeps its own.
    CString name = s.m_strName;
    if (!m_pTheme || !m_pTheme->GetEventInfo(s.m_pDataSource, &name, &event)) event.Reset();
    const auto number = [](long long v) {
      CString t;
      t.Format("%lld", v);
      return t;
    };
    const auto privilege = [&](LONG level) {
      return static_cast<long long>(
          SumPrivilegeLevelSamples(summary.m_EventPrivilegeLevels, &s.m_strName, level, s.m_nColumnID));
    };
    LegendRow row;
    row.push_back(key);
    row.emplace_back(s.m_bVisible ? "1 " : "0 ");
    const bool sorted = m_nSortColumn == m_nBarColumn && static_cast<int>(i) == m_nSortSeries;
    // The sort cell reads "1 " for descending and "2 " for ascending on the series that sorts the
    // bars, and "0 " on the others. A label sort leaves the whole column at "0 ".
    row.emplace_back(sorted ? (m_bSortDescending ? "1 " : "2 ") : "0 ");
    row.push_back(s.m_strName);
    if (processor) row.push_back(s.m_strSubName);
    CString scale;
    scale.Format("%12.11fx", s.m_dScale);
    row.push_back(scale);
    // An event with no positive sample rate shows dashes here and in the next cell, which tells a
    // missing value from a real zero.
    const bool rated = event.m_nSampleRate > 0;
    row.push_back(rated ? number(event.m_nSampleRate) : CString("---"));
    row.push_back(rated ? number(privilege(-1)) : CString("---"));
    row.push_back(summary.m_strDuration);
    row.push_back(number(privilege(0)));
    row.push_back(number(privilege(3)));
    row.push_back(summary.m_strStartTime);
    row.push_back(summary.m_strHostName);
    row.push_back(summary.m_strProcessorDescription);
    row.push_back(summary.m_strProcessorSpeed);
    row.push_back(summary.m_strArchitecture);
    row.push_back(summary.m_strMemory);
    row.push_back(summary.m_strPlatform);
    if (showPath) row.push_back(summary.m_strDatabaseFile);
    row.push_back(summary.m_strActivityResultNumber);
    row.push_back(summary.m_strActivityResultName);
    row.push_back(summary.m_strComment);
    rows->push_back(std::move(row));
    // The key is the series index, and the legend hands it back to OnLegendClick.
    keys->push_back(static_cast<LONG>(i));
  }
  return true;
}

// The column is recognised by its title, not its number, so optional columns do not disturb the
// test. A key or column out of range is ignored.
LRESULT PrBarChartList::OnLegendClick(LONG key, LONG column, LONG state) {
  std::vector<CString> titles;
  GetLegendColumns(&titles);
  if (column < 0 || column >= static_cast<LONG>(titles.size())) return 0;
  if (key < 0 || key >= static_cast<LONG>(m_Model.m_Series.size())) return 0;
  const CString& title = titles[static_cast<std::size_t>(column)];
  if (title == barchart::kCheckBoxFormat) {
    // Hiding or showing a series changes the number of bar slots, so the page size has to follow
    // the visibility.
    m_Model.m_Series[static_cast<std::size_t>(key)].m_bVisible = state == 1;
    ApplySeriesVisibility();
    ApplySeriesAppearance();
    UpdatePageSize();
  } else if (title == barchart::kSortIndFormat) {
    const bool descending = (key == m_nSortSeries && m_nSortColumn == m_nBarColumn) ? !m_bSortDescending : true;
    SortRows(m_nBarColumn, key, descending);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Selection, pointer and tooltips.

int PrBarChartList::HitTest(int x, int y) {
  // Takes chart coordinates and returns a display index; a negative answer is a miss, which
  // callers test for. When the chart names no row, the row is estimated from the height: with last
  // visible row 9, a row height of 30 and y = 65 the answer is 9 - 2 = 7. A row height of 0 counts
  // as 1 to avoid dividing by zero.
  if (m_pChart) {
    LONG part = 0, point = -1, third = 0;
    if (SUCCEEDED(m_pChart->HitTest(x, y, &part, &point, &third)) && point >= 0) return point;
  }
  const int h = m_nRowHeight == 0 ? 1 : m_nRowHeight;
  return m_Model.LastVisibleRow() - y / h;
}

void PrBarChartList::ClickRow(int d) {
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  SetLastActive();
  if (!m_Model.ClickRow(d, shift, control)) return;
  // The selection shows in two places: the marks live in the buffered label bitmap, so it must be
  // dirty and the view invalidated, and the bands are drawn in the chart's paint, so the chart
  // must redraw as well.
  m_bDirty = true;
  ThemeChangeSelection();
  ChartRedraw();
  Invalidate(FALSE);
}

void PrBarChartList::SelectAllRows() {
  m_Model.SelectAllRows();
  m_bDirty = true;
  ThemeChangeSelection();
  ChartRedraw();
  Invalidate(FALSE);
}

// Changes the model only. Both callers go on to tell the theme and to lay out the view, which
// repaints it.
void PrBarChartList::SelectFirstRow() { m_Model.SelectFirstRow(); }

BOOL PrBarChartList::OnChartButtonUp(SHORT x, SHORT y, SHORT* handled) {
  (void)handled;
  const int d = HitTest(x, y);
  if (d >= 0) ClickRow(d);
  return d >= 0;
}

void PrBarChartList::OnLButtonUp(UINT flags, CPoint point) {
  (void)flags;
  const CRect labels = GetColumnRect(0);
  // A click on a label is passed on as a click in the chart at the same height, so both sides
  // share one selection path. The strip level with the chart's axis is left out because no row
  // lies there.
  if (m_nBarColumn > 0 && m_pChartHost && labels.PtInRect(point) && point.y < labels.bottom - kAxisStrip) {
    const CRect bars = GetColumnRect(m_nBarColumn);
    POINT p{bars.left + kAxisStrip, point.y};
    ::MapWindowPoints(m_hWnd, m_pChartHost->m_hWnd, &p, 1);
    SHORT handled = 0;
    OnChartButtonUp(static_cast<SHORT>(p.x), static_cast<SHORT>(p.y), &handled);
  }
  Default();
}

BOOL PrBarChartList::OnChartDoubleClick(SHORT, SHORT, SHORT, LONG, SHORT*) {
  SetLastActive();
  if (m_pTheme) m_pTheme->OnDrillDown(1, CPoint(0, 0));
  return TRUE;
}

void PrBarChartList::OnLButtonDblClk(UINT flags, CPoint point) {
  (void)flags;
  (void)point;
  // Default handling comes first, and then the label side drills down exactly as the chart does;
  // the zeros are fine because that handler ignores its arguments.
  Default();
  SHORT handled = 0;
  OnChartDoubleClick(0, 0, 0, 0, &handled);
}

void PrBarChartList::OnMouseMove(UINT flags, CPoint point) {
  (void)flags;
  Default();
  // The message goes to the framework's tooltip agent only while the pointer is over a row. The
  // agent then asks for the text with TTN_NEEDTEXTA, which OnNotify answers.
  if (HitTest(point.x, point.y) >= 0) {
    if (SFToolTipAgent* agent = SFToolTipAgent::Instance()) {
      MSG msg = AfxGetCurrentMessage() ? *AfxGetCurrentMessage() : MSG{};
      agent->RelayEvent(m_hWnd, &msg);
    }
  }
}

void PrBarChartList::ShowContextMenu(CPoint screen) {
  SetLastActive();
  CMenu menu;
  // The theme supplies the menu for this view's class; without a theme there is none. The popup is
  // the first submenu and is destroyed together with the menu that holds it.
  if (!m_pTheme || !m_pTheme->GetContextMenu(&menu, GetRuntimeClass())) return;
  if (CMenu* popup = menu.GetSubMenu(0)) popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
  menu.DestroyMenu();
}

BOOL PrBarChartList::OnChartRightClick(SHORT, SHORT, SHORT*) {
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ShowContextMenu(cursor);
  return TRUE;
}

void PrBarChartList::OnRButtonUp(UINT flags, CPoint point) {
  (void)flags;
  (void)point;
  // Default is not called here: the system's default handling of this message sends
  // WM_CONTEXTMENU, which would open a second menu.
  SHORT handled = 0;
  OnChartRightClick(0, 0, &handled);
}

void PrBarChartList::OnContextMenu(CWnd* wnd, CPoint point) {
  (void)wnd;
  (void)point;
  POINT cursor{};
  ::GetCursorPos(&cursor);
  CRect client;
  GetClientRect(&client);
  ClientToScreen(&client);
  // A menu asked for from the keyboard may find the pointer outside the view; it then opens at the
  // view's top left corner.
  ShowContextMenu(client.PtInRect(cursor) ? CPoint(cursor) : client.TopLeft());
}

HRESULT PrBarChartList::ExpandContextMenu(CMenu* menu) {
  static const CString logScale = LoadText(kStrLogScale, "Log Scale");
  static const CString fitInView = LoadText(kStrFitInView, "Fit in View");
  if (!menu) return E_POINTER;
  const int count = static_cast<int>(menu->GetMenuItemCount());
  // The three entries go in at the same position, so they end up in reverse order of insertion. A
  // menu A B C D E becomes A B C, separator, Fit in View, Log Scale, D E. With fewer than two
  // entries the position is 0.
  const UINT position = static_cast<UINT>(std::max(0, count - 2));
  menu->InsertMenu(position, MF_BYPOSITION | MF_STRING | (m_bLogScale ? MF_CHECKED : 0), kCmdToggleLogScale, logScale);
  menu->InsertMenu(position, MF_BYPOSITION | MF_STRING | (m_bFitInView ? MF_CHECKED : 0), kCmdToggleFitInView,
                   fitInView);
  menu->InsertMenu(position, MF_BYPOSITION | MF_SEPARATOR);
  return S_OK;
}

// Needs the row's position in the rowset, not its place on the screen, because sorting moves rows.
// Without the column the text is empty and the tooltip line simply ends earlier.
CString PrBarChartList::FormatPercentText(int position, int rowsetRow) {
  Rowset* vrs = m_pTheme ? m_pTheme->GetThemeVRS() : nullptr;
  const int column = vrs ? vrs->FindColumnByID(1000 + 2 * (position + 1)) : -1;
  if (column < 0) return CString();
  double value = 0.0;
  vrs->GetCellAsDouble(rowsetRow, column, value);
  return "(" + barchart::FormatBarValue(value) + "%)";
}

CString PrBarChartList::BuildViewTooltip(int d) {
  BarRow* row = m_Model.RowAtDisplay(d);
  if (!row) return CString();
  const int labelColumn = std::max(0, m_nBarColumn - 1);
  CString text = m_Model.LabelOf(*row, labelColumn) + "    " + m_Model.ContextOf(*row) + "\n";
  DataColumnIterator it;
  if (m_pTheme) {
    CComPtr<IRowset> rowset = m_pTheme->GetThemeRowset();
    CComQIPtr<IPrRowsetColumns> columns(rowset.p);
    if (columns) it.SetFor(columns);
  }
  it.First();
  for (std::size_t i = 0; i < m_Model.m_Series.size(); ++i) {
    const BarSeries& s = m_Model.m_Series[i];
    const double value = m_Model.ValueOf(*row, static_cast<int>(i));
    const double sample = m_Model.SampleOf(*row, static_cast<int>(i));
    CString valueText;
    // When value and sample differ the line shows the product: a sample of 4 and a value of 12
    // read as 4 x 3 = 12, in the format of FormatBarValue. A sample of -1 shows the value alone.
    if (value == sample || sample == -1.0) {
      valueText = barchart::FormatBarValue(value);
    } else {
      valueText.Format("%s x %s = %s", barchart::FormatBarValue(sample).GetString(),
                       barchart::FormatBarValue(value / sample).GetString(),
                       barchart::FormatBarValue(value).GetString());
    }
    const int position = it.IsDone() ? -1 : it.GetOffset();
    CString line;
    line.Format("%s    %s    %s", s.DisplayName().GetString(), valueText.GetString(),
                FormatPercentText(position, row->m_nRowsetRow).GetString());
    text += "\n" + line;
    if (!it.IsDone()) it.Next();
  }
  return text;
}

// Supplies the chart's own tooltip, for bars and bands only. Elsewhere the text is emptied and the
// flag set, so no tooltip appears. A point or series outside the model returns without touching
// text or flag.
void PrBarChartList::OnChartTooltip(SHORT part, SHORT series, LONG point, SHORT* handled) {
  if (!m_pChart) return;
  if (part != hosted::kPartBar && part != hosted::kPartBand) {
    CComBSTR empty(u"");
    m_pChart->SetTooltipText(empty);
    if (handled) *handled = 1;
    return;
  }
  BarRow* row = m_Model.RowAtDisplay(point);
  if (!row || series < 0 || series >= static_cast<SHORT>(m_Model.m_Series.size())) return;
  const BarSeries& s = m_Model.m_Series[static_cast<std::size_t>(series)];
  const double value = m_Model.ValueOf(*row, series);
  const int labelColumn = std::max(0, m_nBarColumn - 1);
  const CString& label = m_Model.LabelOf(*row, labelColumn);
  m_strTooltip = barchart::ChartTooltipText(label, s.DisplayName(), barchart::FormatBarValue(value));
  CComBSTR text;
  // Attach takes over the allocated string, so it is freed when the local variable goes.
  text.Attach(oleaut::AllocBstrUtf8(m_strTooltip.GetString()));
  m_pChart->SetTooltipText(text);
  // The flag stays 0 here: the chart reads a set flag as "show no tooltip".
}

BOOL PrBarChartList::OnChartTooltipEvent(SHORT part, SHORT series, LONG point, SHORT* handled) {
  OnChartTooltip(part, series, point, handled);
  return TRUE;
}

CString PrBarChartList::GetStatusText() const {
  CString text;
  const int s = static_cast<int>(m_Model.m_Selection.size());
  if (s > 0) {
    text.Format("%d items, %d events, %d item(s) selected.", static_cast<int>(m_Model.m_Rows.size()),
                static_cast<int>(m_Model.m_Series.size()), s);
  } else {
    text.Format("%d items, %d events.", static_cast<int>(m_Model.m_Rows.size()),
                static_cast<int>(m_Model.m_Series.size()));
  }
  return text;
}

// ---------------------------------------------------------------------------
// Drag and drop of another result, to compare.

bool PrBarChartList::AcceptsDrop(COleDataObject* data) {
  if (!data) return false;
  // FALSE asks for the pointer without an added reference, so it must not be released here; the
  // smart pointer below holds a reference of its own.
  IDataObject* raw = data->GetIDataObject(FALSE);
  CComQIPtr<IPrDataObject> dataObject(raw);
  if (!dataObject) return false;
  CComPtr<IPrVelmoraRequest2> request;
  if (FAILED(CoCreateInstance(CLSID_PrVelmoraRequest, nullptr, CLSCTX_ALL, IID_IPrVelmoraRequest2,
                              reinterpret_cast<void**>(&request.p))) ||
      !request) {
    return false;
  }
  VARIANT_BOOL accepts = VARIANT_FALSE;
  // The request object decides. A failed call counts as a refusal.
  return SUCCEEDED(request->AcceptsDataObject(dataObject, &accepts)) && accepts == VARIANT_TRUE;
}

DWORD PrBarChartList::OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) {
  (void)keyState;
  (void)point;
  return AcceptsDrop(data) ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
}

DWORD PrBarChartList::OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) {
  return OnDragEnter(data, keyState, point);
}

// The view is made the active one before the theme compares the results. The tool bar, the status
// bar and the legend are refreshed afterwards because the comparison may have changed them. Data
// without the expected interface is dropped silently, and the answer is still TRUE.
BOOL PrBarChartList::OnDrop(COleDataObject* data, DWORD effect, CPoint point) {
  (void)effect;
  (void)point;
  CWaitCursor wait;
  CComQIPtr<IPrDataObject> dataObject(data ? data->GetIDataObject(FALSE) : nullptr);
  if (dataObject && m_pTheme) {
    SetLastActive();
    m_pTheme->OnCompareActivityResult(dataObject);
    m_pTheme->NotifyAddinUpdateUIInfo();
    m_pTheme->NotifyAddinUpdateStatusBar();
    m_pTheme->MakeLegendTblVisible();
  }
  return TRUE;
}

// ---------------------------------------------------------------------------
// The interfaces.

#define BAR_CHART_PART(localClass)            \
  METHOD_PROLOGUE(PrBarChartList, localClass) \
  AFX_MANAGE_STATE(maltrove::ModuleState());

IMPLEMENT_INTERFACE_PART_UNKNOWN(PrBarChartList, Presentation)
IMPLEMENT_INTERFACE_PART_UNKNOWN(PrBarChartList, HeaderSubject)
IMPLEMENT_INTERFACE_PART_UNKNOWN(PrBarChartList, LegendSubject)

HRESULT PrBarChartList::XPresentation::GetCaption(BSTR* caption) {
  // The prologue macro finds the view that contains this interface part and names it pThis. It
  // also switches to this library's module state for the length of the call, so resources are
  // loaded from the right module when the caller belongs to another one.
  BAR_CHART_PART(Presentation)
  if (!caption) return E_POINTER;
  *caption = nullptr;
  if (!pThis->m_pTheme) return E_FAIL;
  *caption = oleaut::AllocBstrUtf8(pThis->m_pTheme->GetCaption().GetString());
  return S_OK;
}
HRESULT PrBarChartList::XPresentation::Activate() {
  BAR_CHART_PART(Presentation)
  pThis->SetLastActive();
  if (pThis->GetSafeHwnd()) pThis->SetFocus();
  return S_OK;
}
HRESULT PrBarChartList::XPresentation::GetNumberOfSelectedRows(LONG* count) {
  BAR_CHART_PART(Presentation)
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(pThis->m_Model.m_Selection.size());
  return S_OK;
}
HRESULT PrBarChartList::XPresentation::GetSelectedRows(LONG* count, LONG** rows) {
  BAR_CHART_PART(Presentation)
  if (!count || !rows) return E_POINTER;
  // The selection is copied into contiguous LONGs first; the caller receives an array of its own,
  // which later clicks do not change.
  std::vector<LONG> values(pThis->m_Model.m_Selection.begin(), pThis->m_Model.m_Selection.end());
  *count = static_cast<LONG>(values.size());
  *rows = NewCallerArray(values);
  return S_OK;
}
HRESULT PrBarChartList::XPresentation::Slot7(void*) { return E_NOTIMPL; }
HRESULT PrBarChartList::XPresentation::UpdateView(CWnd* sender, LONG hint, CObject* object) {
  BAR_CHART_PART(Presentation)
  pThis->UpdateView(sender, hint, object);
  return S_OK;
}
HRESULT PrBarChartList::XPresentation::GetParentWindow(CWnd** parent) {
  BAR_CHART_PART(Presentation)
  if (!parent) return E_POINTER;
  *parent = pThis->GetParent();
  return S_OK;
}
HRESULT PrBarChartList::XPresentation::NotifyActivated() {
  BAR_CHART_PART(Presentation)
  CWnd* parent = pThis->GetParent();
  if (!parent) return E_FAIL;
  // The code is the same number as kSamnViewActivated in the table views. SendMessage returns only
  // after the parent has handled it, so the header may live on the stack.
  NMHDR hdr{pThis->m_hWnd, static_cast<UINT_PTR>(pThis->GetDlgCtrlID()), 57290};
  parent->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
  return S_OK;
}
HRESULT PrBarChartList::XPresentation::ExpandContextMenu(CMenu* menu) {
  BAR_CHART_PART(Presentation)
  return pThis->ExpandContextMenu(menu);
}
HRESULT PrBarChartList::XPresentation::GetGridWindow(HWND* grid) {
  if (grid) *grid = nullptr;
  return E_NOTIMPL;
}
HRESULT PrBarChartList::XPresentation::GetINIInfo(BSTR* file, BSTR* themeSection, BSTR* presSection) {
  BAR_CHART_PART(Presentation)
  if (!file || !themeSection || !presSection) return E_POINTER;
  // Without a theme the call still succeeds and returns empty strings. The three pointers are
  // checked before the first allocation, so a refused call leaves nothing to free. The caller owns
  // the strings.
  CString f, t;
  if (pThis->m_pTheme) {
    f = pThis->ResultINIFile();
    t = pThis->m_pTheme->GetINISection();
  }
  *file = oleaut::AllocBstrUtf8(f.GetString());
  *themeSection = oleaut::AllocBstrUtf8(t.GetString());
  *presSection = oleaut::AllocBstrUtf8(pThis->GetPresentationSection().GetString());
  return S_OK;
}
HRESULT PrBarChartList::XPresentation::SelectAll() {
  BAR_CHART_PART(Presentation)
  pThis->SelectAllRows();
  return S_OK;
}
HRESULT PrBarChartList::XPresentation::GetAllColumnsInfo(LONG kind, IUnknown** info) {
  BAR_CHART_PART(Presentation)
  if (!info) return E_POINTER;
  *info = nullptr;
  return pThis->m_pTheme && pThis->m_pTheme->GetAllColumnsInfo(kind, info) ? S_OK : E_FAIL;
}
HRESULT PrBarChartList::XPresentation::SetIFilters(LONG kind, IUnknown* filters) {
  BAR_CHART_PART(Presentation)
  return pThis->m_pTheme && pThis->m_pTheme->SetIFilters(kind, filters) ? S_OK : E_FAIL;
}
HRESULT PrBarChartList::XPresentation::GetIFilters(LONG kind, IUnknown** filters) {
  BAR_CHART_PART(Presentation)
  if (!filters) return E_POINTER;
  *filters = nullptr;
  return pThis->m_pTheme && pThis->m_pTheme->GetIFilters(kind, filters) ? S_OK : E_FAIL;
}
HRESULT PrBarChartList::XPresentation::GetHwnd(HWND* hwnd) {
  BAR_CHART_PART(Presentation)
  if (!hwnd) return E_POINTER;
  *hwnd = pThis->m_hWnd;
  return S_OK;
}

HRESULT PrBarChartList::XHeaderSubject::GetHelpInfo(BSTR* helpFile, LONG* helpId) {
  BAR_CHART_PART(HeaderSubject)
  if (!helpFile || !helpId) return E_POINTER;
  *helpFile = nullptr;
  *helpId = 0;
  if (!pThis->m_pTheme) return E_FAIL;
  pThis->m_pTheme->GetThemeF1CHM(helpFile);
  long id = 0;
  pThis->m_pTheme->GetThemeF1HelpID(&id);
  *helpId = id;
  return S_OK;
}
HRESULT PrBarChartList::XHeaderSubject::UpdateCommandUI(CCmdUI* state) {
  BAR_CHART_PART(HeaderSubject)
  if (!state) return E_POINTER;
  UpdateToolBarCommandUI(pThis->m_pTheme, state);
  return S_OK;
}
HRESULT PrBarChartList::XHeaderSubject::ExecuteCommand(UINT id) {
  BAR_CHART_PART(HeaderSubject)
  ExecuteToolBarCommand(pThis, pThis->m_pTheme, id);
  return S_OK;
}
HRESULT PrBarChartList::XHeaderSubject::GetStatusText(BSTR* text) {
  BAR_CHART_PART(HeaderSubject)
  if (!text) return E_POINTER;
  *text = oleaut::AllocBstrUtf8(pThis->GetStatusText().GetString());
  return S_OK;
}
HRESULT PrBarChartList::XHeaderSubject::GetNumOfSelectedItems(LONG* first, LONG* second, LONG* third) {
  BAR_CHART_PART(HeaderSubject)
  if (!first || !second || !third) return E_POINTER;
  *first = *second = *third = -1;
  if (!pThis->m_pTheme) return E_FAIL;
  // The theme writes to local variables that start at -1, so counts it leaves untouched reach the
  // caller as -1, even though the call then fails.
  long a = -1, b = -1, c = -1;
  const bool ok = pThis->m_pTheme->GetNumOfSelectedItems(&a, &b, &c);
  *first = a;
  *second = b;
  *third = c;
  return ok ? S_OK : E_FAIL;
}

HRESULT PrBarChartList::XLegendSubject::GetLegendColumns(std::vector<CString>* titles, std::vector<CString>*) {
  BAR_CHART_PART(LegendSubject)
  if (!titles) return E_POINTER;
  return pThis->GetLegendColumns(titles) ? S_OK : E_FAIL;
}
HRESULT PrBarChartList::XLegendSubject::GetLegendRows(std::vector<LegendRow>* rows, std::vector<LONG>* keys,
                                                      std::vector<LONG>*) {
  BAR_CHART_PART(LegendSubject)
  if (!rows || !keys) return E_POINTER;
  return pThis->GetLegendRows(rows, keys) ? S_OK : E_FAIL;
}
HRESULT PrBarChartList::XLegendSubject::Slot5(LONG_PTR) { return E_NOTIMPL; }
HRESULT PrBarChartList::XLegendSubject::Slot6(LONG_PTR) { return E_NOTIMPL; }

// PrDataViewImpl: the chart has no columns, cells or item names of its own.
HRESULT PrBarChartList::GetColumnsInfo(LONG_PTR, IUnknown** columns) {
  if (columns) *columns = nullptr;
  return E_NOTIMPL;
}
HRESULT PrBarChartList::SetFilters(LONG_PTR kind, IUnknown* filters) {
  // The kind arrives as wide as a pointer and is narrowed to the long the theme expects; larger
  // values would lose their upper half.
  return m_pTheme && m_pTheme->SetIFilters(static_cast<long>(kind), filters) ? S_OK : E_FAIL;
}
HRESULT PrBarChartList::GetFilters(LONG_PTR kind, IUnknown** filters) {
  if (!filters) return E_POINTER;
  *filters = nullptr;
  return m_pTheme && m_pTheme->GetIFilters(static_cast<long>(kind), filters) ? S_OK : E_FAIL;
}
HRESULT PrBarChartList::HasMultipleSelection(LONG_PTR, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT PrBarChartList::SetSorter(LONG_PTR kind, IPrSorter* sorter) {
  return m_pTheme && m_pTheme->SetISorter(static_cast<long>(kind), sorter) ? S_OK : E_FAIL;
}
HRESULT PrBarChartList::GetSorter(LONG_PTR kind, IPrSorter** sorter) {
  if (!sorter) return E_POINTER;
  *sorter = nullptr;
  return m_pTheme && m_pTheme->GetISorter(static_cast<long>(kind), sorter) ? S_OK : E_FAIL;
}
HRESULT PrBarChartList::GetViewNames(VARIANT* names) {
  // GetItemNames gives an empty list for this view, so the caller gets what MakeNameArray builds
  // from no names.
  std::vector<CString> items;
  GetItemNames(items);
  return MakeNameArray(items, names);
}
HRESULT PrBarChartList::IsViewKind(LONG, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT PrBarChartList::Method8(LONG_PTR, LONG_PTR) { return E_NOTIMPL; }
HRESULT PrBarChartList::GetViewKind(LONG code, VARIANT* answer) {
  if (!answer) return E_POINTER;
  VariantInit(answer);
  answer->vt = VT_BOOL;
  // This view answers true for the codes 1 and 2 and false for others.
  answer->boolVal = (code == 1 || code == 2) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT PrBarChartList::GetGridHandle(LONG_PTR, SHORT, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG* grid) {
  if (grid) *grid = 0;
  return E_NOTIMPL;
}
HRESULT PrBarChartList::CanCopy(LONG_PTR, VARIANT_BOOL* answer) {
  if (!answer) return E_POINTER;
  *answer = VARIANT_FALSE;
  return S_OK;
}
HRESULT PrBarChartList::GetCellText(LONG_PTR, LONG, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, BSTR* text) {
  if (text) *text = nullptr;
  return E_NOTIMPL;
}
HRESULT PrBarChartList::Method13(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) {
  return E_NOTIMPL;
}
HRESULT PrBarChartList::Method14() { return E_NOTIMPL; }
HRESULT PrBarChartList::GetHeaderText(LONG_PTR) { return E_NOTIMPL; }
HRESULT PrBarChartList::Method16(LONG_PTR) { return E_NOTIMPL; }
HRESULT PrBarChartList::Method17(LONG_PTR, LONG_PTR) { return E_NOTIMPL; }
HRESULT PrBarChartList::Method18(LONG_PTR, LONG_PTR) { return E_NOTIMPL; }
HRESULT PrBarChartList::Method19(LONG_PTR, LONG_PTR) { return E_NOTIMPL; }
HRESULT PrBarChartList::Method20(LONG_PTR, LONG_PTR) { return E_NOTIMPL; }
HRESULT PrBarChartList::Method21(LONG_PTR) { return E_NOTIMPL; }
HRESULT PrBarChartList::FindText(LONG_PTR, SHORT, SHORT, SHORT, const OLECHAR*) { return E_NOTIMPL; }
HRESULT PrBarChartList::Method23() { return E_NOTIMPL; }
HRESULT PrBarChartList::BuildColumnRecords(std::vector<ColumnInfo>&) { return E_NOTIMPL; }
HRESULT PrBarChartList::GetItemNames(std::vector<CString>& names) {
  // The list is emptied so that the caller does not keep stale entries. Names succeed with an
  // empty list, while GetItemNumbers empties its list and still reports that it is not
  // implemented.
  names.clear();
  return S_OK;
}
HRESULT PrBarChartList::GetItemNumbers(std::vector<LONG>& numbers) {
  numbers.clear();
  return E_NOTIMPL;
}
