// The selection summary pane.
#include "maltrove/presentations/summary_pane.h"

#include "brevik/windows.h"
#include "classlib/module.h"
#include "com/runtime.h"
#include "maltrove/data/iterators.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/module.h"
#include "maltrove/themes/theme.h"
#include "oleaut/com_error.h"
#include "oleaut/smart.h"
#include "oledb/reader.h"
#include "rowset_columns/rowset_columns.h"
#include "side_grid.h"

namespace {

// Shows one line per column of the theme's data with the sum of that column over the selected
// rows, in a two-column grid below a caption. The theme arrives by notification and is the source
// of the selection and the data; without it the grid stays empty. OnInitialUpdate makes the
// columns and then calls Refresh, which clears the grid and has Fill rebuild it, and a view update
// with the auxiliary hint refreshes again. OnDestroy detaches the pane from the theme.
constexpr UINT kEventsTitle = 1042;
constexpr UINT kTotalTitle = 1043;
constexpr UINT kCaptionText = 1044;
constexpr UINT kActivityFormat = 61481;  // "%s(%d)"
constexpr DWORD kCaptionStyle = 0x56000044;

HRESULT Check(HRESULT hr) { return oleaut::ComCheck(hr, IID_IGridControl); }

CString Load(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

CString WithActivity(const CString& label, long activity) {
  // An activity of -1 means there is none, and the label stays bare; activity 7 would turn "Load"
  // into "Load(7)".
  if (activity == -1) return label;
  CString out;
  out.Format(Load(kActivityFormat), label.GetString(), static_cast<int>(activity));
  return out;
}

// The number a cell holds; the plain numeric kinds read directly, any other
// converted.
double AsDouble(const VARIANT& v) {
  switch (v.vt) {
    case VT_R8: return v.dblVal;
    case VT_R4: return v.fltVal;
    case VT_I4: return v.lVal;
    case VT_UI4: return v.ulVal;
    case VT_I2: return v.iVal;
    case VT_UI1: return v.bVal;
    case VT_I8: return static_cast<double>(v.llVal);
    case VT_UI8: return static_cast<double>(v.ullVal);
    default: break;
  }
  CComVariant d;
  // A value that can't be converted counts as zero, so it leaves the sum unchanged.
  return SUCCEEDED(VariantChangeType(&d, &v, 0, VT_R8)) ? d.dblVal : 0.0;
}

}  // namespace

IMPLEMENT_DYNCREATE(SummaryPane, CView)

BEGIN_INTERFACE_MAP(SummaryPane, CView)
INTERFACE_PART(SummaryPane, IID_ISAMPresentation, Presentation)
END_INTERFACE_MAP()

BEGIN_MESSAGE_MAP(SummaryPane, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(SummaryPane, CView)
ON_EVENT(SummaryPane, SummaryPane::kGridId, hosted::kGridMouseUp, OnGridMouseUp, VTS_I2 VTS_I2 VTS_R4 VTS_R4)
ON_EVENT(SummaryPane, SummaryPane::kGridId, hosted::kGridSorted, OnGridSorted, VTS_I4 VTS_I4 VTS_I2)
END_EVENTSINK_MAP()

SummaryPane::SummaryPane() = default;

SummaryPane::~SummaryPane() {
  // The body runs before the members are destroyed, so the grid interface is let go while its
  // hosting site still exists.
  columnIds_.clear();
  grid_.Release();
}

BOOL SummaryPane::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  // Commands the view does not handle are offered to the theme, once there is one.
  return theme_ ? theme_->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}

BOOL SummaryPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  SFGenericCWnd* hidden = SFGenericCWnd::Instance();
  // The theme comes only with the framework's hidden window as sender.
  if (header && header->code == SFTheme::m_nPrViewInitNotify && header->hwndFrom &&
      header->hwndFrom == hidden->GetHandle() && header->idFrom == hidden->GetCtrlID()) {
    // The notification is a header followed by one pointer-sized word that holds the theme's
    // address.
    struct Payload {
      NMHDR hdr;
      LPARAM word;
    };
    // The word must hold exactly an SFTheme pointer, as the reinterpretation adjusts nothing. The
    // dynamic cast then gives null for a theme of another kind, and the pane behaves as if it had
    // none.
    theme_ = dynamic_cast<PrSamTheme*>(reinterpret_cast<SFTheme*>(reinterpret_cast<Payload*>(lParam)->word));
    *result = 0;
    return TRUE;
  }
  return CView::OnNotify(wParam, lParam, result);
}

int SummaryPane::OnCreate(LPCREATESTRUCT cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  AFX_MANAGE_STATE(maltrove::ModuleState());
  if (!caption_.Create(kCaptionStyle, CRect(0, 0, 1, 1), this, kCaptionId)) return -1;
  // A grid that can't be created does not fail the window: grid_ stays null, and the methods that
  // fill it return early.
  if (!grid_ && gridSite_.CreateControl(CLSID_GridControl, "", WS_VISIBLE, CRect(0, 0, 300, 300), this, kGridId)) {
    if (IUnknown* control = gridSite_.GetControlUnknown())
      control->QueryInterface(IID_IGridControl, reinterpret_cast<void**>(&grid_));
    if (grid_) Check(grid_->Initialize());
  }
  caption_.SetClient(&gridSite_, true);
  caption_.m_bTrackFocus = false;
  return 0;
}

void SummaryPane::OnSize(UINT type, int cx, int cy) {
  caption_.MoveWindow(0, 0, cx, kCaptionBarHeight);
  caption_.ShowWindow(SW_SHOW);
  // The grid takes the height below the caption, never less than zero when the pane is shorter
  // than the caption.
  if (gridSite_.m_hWnd) gridSite_.MoveWindow(0, kCaptionBarHeight, cx, std::max(0, cy - kCaptionBarHeight));
  CView::OnSize(type, cx, cy);
}

void SummaryPane::OnDestroy() {
  CView::OnDestroy();
  if (!theme_) return;
  AFX_MANAGE_STATE(maltrove::ModuleState());
  // The theme is still needed for the file name, the section and the pane's state, so the view is
  // removed from it only after these have been used.
  theme_->SetLastActiveView(this);
  const CString file = theme_->GetARININame(), section = theme_->GetINISection();
  bool active = theme_->IsSummaryPaneActive();
  SerializeShowSummaryPanelState(&file, &section, active, true);
  theme_->RemoveView(this);
  // From here on Refresh and UpdateView find no theme and leave the data alone.
  theme_ = nullptr;
}

void SummaryPane::OnInitialUpdate() {
  CView::OnInitialUpdate();
  AFX_MANAGE_STATE(maltrove::ModuleState());
  // The columns must exist before Refresh, because Fill gives up when fewer than two column ids
  // are stored.
  CreateColumns();
  caption_.SetCaption(Load(kCaptionText));
  caption_.SetImage(kSummaryPicture);
  Refresh();
}

void SummaryPane::CreateColumns() {
  if (!grid_) return;
  maltrove::presentations::PrepareSideGrid(grid_);
  // PrepareSideGrid has emptied the grid, so the ids from an earlier call no longer apply.
  columnIds_.clear();
  for (UINT title : {kEventsTitle, kTotalTitle}) {
    LONG index = 0;
    // The current count serves as the position, which appends the column behind the ones already
    // there.
    Check(grid_->ColumnCount(&index));
    Check(grid_->InsertColumn(index, CComBSTR(Load(title).GetString())));
    columnIds_.push_back(index);
  }
  // The second id is the total column because the loop above inserts the events title first.
  const LONG total = columnIds_[1];
  Check(grid_->SetValueColumn(total, 1));
  Check(grid_->SetValueKind(total, hosted::kReal));
  Check(grid_->SetNumberFormat(total, CComBSTR("#,###.##")));
}

void SummaryPane::Refresh() {
  if (!grid_) return;
  AFX_MANAGE_STATE(maltrove::ModuleState());
  // The old rows go even when there is no theme or no selection, so no outdated sums stay on show.
  Check(grid_->RemoveAllRows());
  if (!theme_) return;
  int count = 0;
  ULONG* rows = nullptr;
  if (theme_->GetSelectedRows(count, rows) && count > 0) Fill(count, rows);
  // The row array handed out by GetSelectedRows belongs to this method; deleting null is harmless
  // when none was given.
  delete[] rows;
}

// Builds labels and sums as two parallel lists, the rowset's event columns first and the theme's
// computed columns after them, and writes to the grid only when both are complete.
void SummaryPane::Fill(int count, const ULONG* rows) {
  CComPtr<IRowset> rowset = theme_->GetThemeRowset();
  if (!rowset || columnIds_.size() < 2) return;
  CComPtr<IUnknown> columns;
  rowset->QueryInterface(IID_IPrRowsetColumns, reinterpret_cast<void**>(&columns.p));
  EventColumnIterator events;
  events.SetFor(columns);
  ProcessorColumnIterator processors;
  processors.SetFor(columns);
  pelorin::oledb::RowsetReader reader;
  const bool open = SUCCEEDED(reader.Open(rowset));

  // 1. Labels.
  std::vector<CString> labels;
  std::vector<int> positions;
  for (events.First(); !events.IsDone(); events.Next()) {
    const int p = events.GetOffset();
    CString label;
    // The column that the processor iterator reports as included is labelled with its name and
    // title, as in "name - title"; the others use the rowset's column name.
    if (processors.GetIncluded() == p) {
      CString name, title;
      processors.GetColumn(p, name, title, nullptr);
      label.Format("%s - %s", name.GetString(), title.GetString());
    } else if (open && static_cast<std::size_t>(p) < reader.Columns().size()) {
      label = CString(reader.Columns()[static_cast<std::size_t>(p)].name.c_str());
    }
    labels.push_back(WithActivity(label, theme_->GetActivityID(p)));
    positions.push_back(p);
  }
  Rowset* view = theme_->GetThemeVRS();
  // A missing view counts as zero computed columns, so the loops below never touch the null
  // pointer.
  const int computed = view ? view->GetColumnCount() : 0;
  for (int i = 0; i < computed; ++i) {
    const auto column = view->GetColumnAt(i);
    labels.push_back(WithActivity(column.m_strTitle, column.m_nActivityID));
  }

  // 2. Sums: each selected row reached by a restart and a skip.
  std::vector<double> sums(positions.size() + static_cast<std::size_t>(computed), 0.0);
  // Without a readable rowset nothing is written, and the grid remains empty.
  if (!open) return;
  CComVariant value;
  for (int k = 0; k < count; ++k) {
    const ULONG r = rows[k];
    // Row numbers count from the start of the rowset, so each fetch restarts and skips r rows:
    // number 0 reads the first row. A failure returns before anything is written, so partial sums
    // are not shown.
    if (FAILED(reader.Restart()) || reader.Next(static_cast<DBROWOFFSET>(r)) != S_OK) return;
    for (std::size_t i = 0; i < positions.size(); ++i) {
      // Positions start at 0 and the reader's ordinals at 1, so position 0 is read as ordinal 1. A
      // value that can't be fetched is left out of the sum.
      if (maltrove::GetColumnValue(reader, static_cast<DBORDINAL>(positions[i] + 1), value, 0))
        sums[i] += AsDouble(value);
    }
  }
  for (int k = 0; k < count; ++k)
    for (int i = 0; i < computed; ++i) {
      double cell = 0.0;
      // The same row numbers index the theme's view; a cell without a number adds nothing.
      if (view->GetCellAsDouble(static_cast<int>(rows[k]), i, cell))
        sums[positions.size() + static_cast<std::size_t>(i)] += cell;
    }

  // 3. Rows.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    LONG n = 0;
    // The count is read once per line, so the label and its sum land in the same new row; on an
    // empty grid that is row 1.
    Check(grid_->RowCount(&n));
    Check(grid_->SetCell(n + 1, columnIds_[0], CComVariant(labels[i].GetString())));
    Check(grid_->SetCell(n + 1, columnIds_[1], CComVariant(sums[i])));
  }
  // 4. The user's sort.
  if (sortColumn_ != -1) Check(grid_->Sort(sortColumn_, sortOrder_, 1));
}

BOOL SummaryPane::OnGridMouseUp(short, short, float, float) {
  caption_.SetActive(true);
  return TRUE;
}

BOOL SummaryPane::OnGridSorted(LONG column, LONG order, SHORT) {
  // Remembered because Refresh removes all rows; Fill applies this sort again to the new ones.
  sortColumn_ = column;
  sortOrder_ = order;
  return TRUE;
}

// ISAMPresentation.

IMPLEMENT_INTERFACE_PART_UNKNOWN(SummaryPane, Presentation)

HRESULT SummaryPane::XPresentation::GetCaption(BSTR* caption) {
  METHOD_PROLOGUE(SummaryPane, Presentation)
  AFX_MANAGE_STATE(maltrove::ModuleState());
  // On success the caller receives a newly allocated string and has to free it. Without a theme
  // the result is null and the call fails.
  if (!caption) return E_POINTER;
  if (!pThis->theme_) {
    *caption = nullptr;
    return E_FAIL;
  }
  *caption = SysAllocString(CComBSTR(pThis->theme_->GetCaption().GetString()).m_str);
  return S_OK;
}
HRESULT SummaryPane::XPresentation::Activate() { return E_NOTIMPL; }
HRESULT SummaryPane::XPresentation::GetNumberOfSelectedRows(LONG* count) {
  // The count is set even though the method is not implemented, so a caller that ignores the
  // result reads zero.
  if (count) *count = 0;
  return E_NOTIMPL;
}
HRESULT SummaryPane::XPresentation::GetSelectedRows(LONG*, LONG**) { return E_NOTIMPL; }
HRESULT SummaryPane::XPresentation::Slot7(void*) { return E_FAIL; }
HRESULT SummaryPane::XPresentation::UpdateView(CWnd*, LONG hint, CObject*) {
  METHOD_PROLOGUE(SummaryPane, Presentation)
  AFX_MANAGE_STATE(maltrove::ModuleState());
  // Other hints are ignored and still answered with success.
  if (pThis->theme_ && (hint & kAuxiliaryHint)) pThis->Refresh();
  return S_OK;
}
HRESULT SummaryPane::XPresentation::GetParentWindow(CWnd**) { return E_NOTIMPL; }
HRESULT SummaryPane::XPresentation::NotifyActivated() { return E_NOTIMPL; }
HRESULT SummaryPane::XPresentation::ExpandContextMenu(CMenu*) { return S_OK; }
HRESULT SummaryPane::XPresentation::GetGridWindow(HWND*) { return E_FAIL; }
HRESULT SummaryPane::XPresentation::GetINIInfo(BSTR*, BSTR*, BSTR*) { return E_FAIL; }
HRESULT SummaryPane::XPresentation::SelectAll() { return E_NOTIMPL; }
HRESULT SummaryPane::XPresentation::GetAllColumnsInfo(LONG, IUnknown**) { return E_NOTIMPL; }
HRESULT SummaryPane::XPresentation::SetIFilters(LONG, IUnknown*) { return E_NOTIMPL; }
HRESULT SummaryPane::XPresentation::GetIFilters(LONG, IUnknown**) { return E_NOTIMPL; }
HRESULT SummaryPane::XPresentation::GetHwnd(HWND* hwnd) {
  if (hwnd) *hwnd = nullptr;
  return E_NOTIMPL;
}
