// The table presentation: grid hosting, columns, rows, sorts, the column
// layout and the presentation interfaces.
#include "maltrove/presentations/table_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bramwick/bramwick.h"
#include "brevik/windows.h"
#include "classlib/menu.h"
#include "classlib/module.h"
#include "classlib/services.h"
#include "com/runtime.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/datasource.h"
#include "maltrove/module.h"
#include "maltrove/presentations/column_names.h"
#include "maltrove/themes/theme.h"
#include "oleaut/com_error.h"
#include "oleaut/safearray.h"
#include "oleaut/smart.h"
#include "oledb/reader.h"
#include "os/debug.h"
#include "rowset_columns/rowset_columns.h"
#include "sheetmill/report_folder.h"
#include "velmora/interfaces.h"

// Declares a local object that makes this module's MFC state current until the enclosing block
// ends, so resource loads look in this module. It has to stand inside the block whose calls need
// it.
#define PR_LIST_STATE AFX_MANAGE_STATE(maltrove::ModuleState())

// Grid calls report failure through their HRESULT alone. This passes the result to ComCheck with
// the grid's interface id, and a failure travels on as the ComError that GuardedPart turns back
// into an HRESULT.
void GridCheck(HRESULT hr) { oleaut::ComCheck(hr, IID_IGridControl); }

namespace {

// FillRows and RefillColumnValues compare the first column of the first row with this text. A
// match means the rowset carries no data, and neither of them writes a cell.
inline constexpr const char* kNoDataSentinel = "???????";
// The scale the layout dialog's "Divide by 1000" sets: the single-precision
// 0.001, widened; an unscale compares with the same value.
inline const double kThousandth = static_cast<double>(0.001f);

// Sets the type tag directly so that it is exactly VT_I4. Code that reads column and row data back
// tests for that type before it uses lVal, and a tag of another integer type would be passed over.
CComVariant I4(LONG value) {
  CComVariant v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// An interface part answers a grid failure's HRESULT to its caller.
template <class F>
HRESULT GuardedPart(F body) {
  // Only ComError is translated here. Other exceptions pass through, which is why GetLegendRows
  // has a handler of its own for std::exception.
  try {
    return body();
  } catch (const oleaut::ComError& e) {
    return e.Error();
  }
}

// The strings are resources of this module, so the module state is switched for the load. The
// returned CString is built before the state is switched back.
CString Load(UINT id) {
  PR_LIST_STATE;
  return AfxLoadString(id);
}

// The column's title as the grid holds it.
CString GridTitle(IGridControl* grid, LONG column) {
  // The wrapper owns the string the grid hands out and frees it on return, also when the check
  // throws. A null title becomes an empty string.
  CComBSTR title;
  GridCheck(grid->GetColumnTitle(column, &title.m_str));
  return CString(title.m_str ? title.m_str : u"");
}

// Serves the grid's counters and other LONG properties through one checked call, with the getter
// passed as a member pointer. The value starts at 0.
LONG GridLong(IGridControl* grid, HRESULT (IGridControl::*get)(LONG*)) {
  LONG value = 0;
  GridCheck((grid->*get)(&value));
  return value;
}

}  // namespace

// Reads rows of a rowset with the fill's rules; the settings a fill follows
// are read once for all its rows, and so is where each listed column's
// value lies in the reader's row and which computed columns a row gives.
class RowWriter {
 public:
  // Status, Value and Wide refer to the row the reader stands on. Text cells built from it point
  // into the reader's memory, so a row has to reach the grid before Next is called.
  pelorin::oledb::RowsetReader reader;
  // Set this before the first WriteRow, because the plan is built once from it. It must agree with
  // the setting AddComputedColumns used, or the grid columns in the list would be paired with the
  // wrong computed columns.
  bool percentages = false;

  // A listed rowset column: its grid column, the reader's column (-1 none),
  // that column's type and its ordinal.
  struct Source {
    LONG column;
    int at;
    DBTYPE type;
    DBORDINAL ordinal;
  };
  std::vector<Source> sources;
  // A listed computed column: its place in the theme's rowset view and its
  // grid column.
  struct Computed {
    int index;
    LONG column;
  };
  std::vector<Computed> computed;
  // Stays null when the theme has no computed rowset view; the plan then contains rowset columns
  // alone.
  Rowset* view = nullptr;
  bool planned = false;
  // One row's cells on their way to the grid, and their grid columns.
  std::vector<hosted::GridCell> cells;
  // Runs parallel to cells: entry i names the grid column of cell i. Both are sized for the
  // fullest possible row, and just the first n entries count for the row at hand.
  std::vector<LONG> columns;

  // The cell of a source in the current row, as the packing's column
  // reader gives it: numbers and texts straight from the row, texts as
  // characters the grid copies. A null value is an empty cell, whatever an
  // earlier row left in the reader's buffer. False when the column gives
  // none (not in the rowset, or its value could not be read).
  bool Read(const Source& s, hosted::GridCell* cell) const {
    *cell = hosted::GridCell{VARIANT{}, nullptr, 0};  // an empty value
    if (s.at < 0) return false;
    const auto at = static_cast<std::size_t>(s.at);
    const DBSTATUS status = reader.Status(at);
    if (status == DBSTATUS_S_ISNULL) return true;
    // A truncated value is still shown as far as it was read. With any other failing status the
    // cell is reported as not given, and the caller leaves it out of the row.
    if (status != DBSTATUS_S_OK && status != DBSTATUS_S_TRUNCATED) return false;
    switch (s.type) {
      case DBTYPE_R8:
        cell->value.vt = VT_R8;
        // The reader's buffer is raw bytes, so the number is copied out instead of being read
        // through a double pointer that might be misaligned.
        std::memcpy(&cell->value.dblVal, reader.Value(at), sizeof(double));
        return true;
      case DBTYPE_I4:
      case DBTYPE_UI4:
        // The 32 bits are carried over unchanged under an unsigned tag, so a DBTYPE_I4 value of -1
        // reaches the grid as 4294967295.
        cell->value.vt = VT_UI4;  // the signed type too
        std::memcpy(&cell->value.ulVal, reader.Value(at), sizeof(ULONG));
        return true;
      case DBTYPE_WSTR:
      case DBTYPE_BSTR: {
        const std::u16string_view text = reader.Wide(at);
        // An empty view may have a null data pointer, while a null text pointer is what the
        // numeric cells carry. The literal keeps an empty text a text cell of length 0.
        cell->text = text.data() ? text.data() : u"";
        cell->length = static_cast<ULONG>(text.size());
        return true;
      }
      // Types without a shortcut go through the general conversion, addressed by ordinal and not
      // by the reader's index. The resulting VARIANT may own memory, which WriteRow clears if the
      // grid has not taken it.
      default: return maltrove::GetColumnValue(reader, s.ordinal, cell->value, 0);
    }
  }
};

// Gives the class runtime information for creation by name and for GetRuntimeClass, which the view
// uses to find its own entry in the theme's configuration and its context menu.
IMPLEMENT_DYNCREATE(PrList, CView)

BEGIN_MESSAGE_MAP(PrList, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_SETFOCUS()
ON_WM_CONTEXTMENU()
ON_COMMAND(kCmdColumnLayout, OnColumnLayout)
ON_MESSAGE(kMsgColumnLayoutApply, OnColumnLayoutApply)
END_MESSAGE_MAP()

BEGIN_INTERFACE_MAP(PrList, CView)
INTERFACE_PART(PrList, IID_ISAMPresentation, Presentation)
INTERFACE_PART(PrList, IID_ISAMHeaderSubject, HeaderSubject)
INTERFACE_PART(PrList, IID_ISAMLegendSubject, LegendSubject)
INTERFACE_PART(PrList, IID_IPrDataView, DataView)
END_INTERFACE_MAP()

BEGIN_EVENTSINK_MAP(PrList, CView)
ON_EVENT(PrList, kGridControlId, hosted::kGridDoubleClick, OnGridDoubleClick, VTS_NONE)
ON_EVENT(PrList, kGridControlId, 2, OnGridNothing, VTS_NONE)
ON_EVENT(PrList, kGridControlId, hosted::kGridSelectionChanged, OnGridSelectionChanged, VTS_NONE)
ON_EVENT(PrList, kGridControlId, hosted::kGridDrop, OnGridDrop, VTS_UNKNOWN)
ON_EVENT(PrList, kGridControlId, hosted::kGridMouseDown, OnGridMouse, VTS_I2 VTS_I2 VTS_R4 VTS_R4)
ON_EVENT(PrList, kGridControlId, hosted::kGridMouseUp, OnGridMouse, VTS_I2 VTS_I2 VTS_R4 VTS_R4)
ON_EVENT(PrList, kGridControlId, hosted::kGridSorted, OnGridSorted, VTS_I4 VTS_I4 VTS_I2)
ON_EVENT(PrList, kGridControlId, hosted::kGridKey, OnGridKey, VTS_PI2 VTS_I2 VTS_I2)
ON_EVENT(PrList, kGridControlId, hosted::kGridSorting, OnGridSorting, VTS_I4 VTS_I4 VTS_I2)
ON_EVENT(PrList, kGridControlId, hosted::kGridDropTest, OnGridDropTest, VTS_UNKNOWN VTS_PBOOL)
END_EVENTSINK_MAP()

PrList::PrList() = default;

PrList::~PrList() = default;

// Tells the theme that this view is the one being worked in. User actions call it before they call
// the theme. theme_ is null until the init notification reaches OnNotify, and again after
// OnDestroy, so the test is needed.
void PrList::SetLastActiveView() {
  if (theme_) theme_->SetLastActiveView(this);
}

// The grid reports its window as a LONG. Going through LONG_PTR widens it to pointer size, which
// works on 64-bit Windows because window handles have just 32 significant bits.
void PrList::FocusGrid() {
  if (!grid_) return;
  LONG hwnd = 0;
  GridCheck(grid_->GetWindow(&hwnd));
  ::SetFocus(reinterpret_cast<HWND>(static_cast<LONG_PTR>(hwnd)));
}

// The grid is made with the window, whichever road makes it: the framework
// creates presentations without the virtual Create.
int PrList::OnCreate(LPCREATESTRUCT cs) {
  // Returning -1 makes the framework abandon the window. A grid control that cannot be created is
  // treated differently: the view is still created, grid_ stays null, and the methods below test
  // for that.
  if (CView::OnCreate(cs) == -1) return -1;
  if (!grid_ &&
      gridHost_.CreateControl(CLSID_GridControl, "", WS_VISIBLE, CRect(0, 0, 300, 300), this, kGridControlId)) {
    // GetControlUnknown lends its pointer without adding a reference, so it is not released here.
    // The reference that QueryInterface adds belongs to grid_.
    if (IUnknown* control = gridHost_.GetControlUnknown())
      control->QueryInterface(IID_IGridControl, reinterpret_cast<void**>(&grid_.p));
    if (grid_) GridCheck(grid_->Initialize());
    // The grid fills the view from the start; OnSize keeps it so.
    CRect client;
    GetClientRect(&client);
    if (grid_) gridHost_.MoveWindow(client);
  }
  return 0;
}

// The grid's appearance is set first because InitGrid also clears the grid; done after Refill, it
// would remove the columns and rows just loaded. The theme hears of the selection last, when there
// are rows to select.
void PrList::OnInitialUpdate() {
  CView::OnInitialUpdate();
  InitGrid();
  Refill();
  SetLastActiveView();
  if (theme_) theme_->OnChangeSelection();
  FocusGrid();
}

// The view paints nothing itself and passes the paint on to the grid's window.
void PrList::OnDraw(CDC*) {
  if (gridHost_.GetSafeHwnd()) gridHost_.SendMessage(WM_PAINT);
}

// Commands go to the view first and then to the theme, so the theme's commands work while this
// view has the focus. Without a theme an unhandled command is reported as not handled.
BOOL PrList::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return theme_ ? theme_->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}

BOOL PrList::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  SFGenericCWnd* hidden = SFGenericCWnd::Instance();
  // Only the framework's hidden window names itself in these.
  if (header && hidden && header->hwndFrom && header->hwndFrom == hidden->GetHandle() &&
      header->idFrom == hidden->GetCtrlID()) {
    // The header is followed by one pointer-sized word. In the init notification the word brings
    // the theme in; in the item count request it takes the answer out. The layout has to match the
    // sender's.
    struct Payload {
      NMHDR hdr;
      LPARAM word;
    };
    auto* payload = reinterpret_cast<Payload*>(lParam);
    if (header->code == SFTheme::m_nPrViewInitNotify) {
      // The word is read as an SFTheme pointer, and dynamic_cast then checks the real type. A
      // theme that is not a PrSamTheme leaves theme_ null, and the view goes on without one.
      theme_ = dynamic_cast<PrSamTheme*>(reinterpret_cast<SFTheme*>(payload->word));
      *result = 0;
      return TRUE;
    }
    if (header->code == kSamnGetItemCount) {
      // rowCount_ is one more than the number of rows shown. With 5 rows it is 6 and the answer is
      // 5; an empty fill (1) and no fill at all (0) both answer 0.
      payload->word = rowCount_ > 0 ? rowCount_ - 1 : 0;
      *result = 1;
      return TRUE;
    }
  }
  return CView::OnNotify(wParam, lParam, result);
}

void PrList::OnSize(UINT type, int cx, int cy) {
  SetLastActiveView();
  CView::OnSize(type, cx, cy);
  // Size messages can arrive while the window is still being created, before OnCreate has made the
  // grid, so both the interface and its window are tested.
  if (grid_ && gridHost_.GetSafeHwnd()) {
    CRect client;
    GetClientRect(&client);
    gridHost_.MoveWindow(client);
    FocusGrid();
  }
}

// The column order and hidden columns are saved first, while the grid still exists and theme_ can
// still name the settings file and section. The theme then drops the view, and clearing theme_
// turns later calls to it into no-ops.
void PrList::OnDestroy() {
  rowImages_.DeleteImageList();
  SerializeColumnOrder(true);
  SerializeHiddenColumns(true);
  CView::OnDestroy();
  if (theme_) theme_->RemoveView(this);
  theme_ = nullptr;
}

// The view does not keep the keyboard focus for itself: whatever brings the focus here, the grid
// receives it.
void PrList::OnSetFocus(CWnd*) { FocusGrid(); }

void PrList::OnContextMenu(CWnd*, CPoint) {
  SetLastActiveView();
  CMenu menu;
  if (!theme_ || !theme_->GetContextMenu(&menu, GetRuntimeClass())) return;
  CPoint cursor;
  ::GetCursorPos(&cursor);
  CRect client;
  GetClientRect(&client);
  // GetCursorPos answers in screen coordinates, so the client rectangle is converted before the
  // two are compared.
  ClientToScreen(&client);
  // The menu can be asked for from the keyboard while the mouse is elsewhere. With the cursor
  // outside the view, the menu opens at the view's top left corner.
  const CPoint at = client.PtInRect(cursor) ? cursor : client.TopLeft();
  if (CMenu* popup = menu.GetSubMenu(0)) popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, this);
  menu.DestroyMenu();
}

// ---------------------------------------------------------------- the grid

void PrList::InitGrid() { InitGridAppearance(true); }

void PrList::InitGridAppearance(bool autoFitOffFirst) {
  // The method can run again on a live view, so the old image list goes before a new one is
  // created from the theme's row icon.
  rowImages_.DeleteImageList();
  if (theme_) {
    // The icon strip is a bitmap resource of this module. The state is switched for this block
    // alone, and the grid calls below run without it.
    PR_LIST_STATE;
    rowImages_.Create(static_cast<UINT>(theme_->GetRowIcon()), 16, 0, RGB(255, 255, 255));
  }
  if (!grid_) return;
  GridCheck(grid_->Clear());
  GridCheck(grid_->SetMultiSelect(theme_ && theme_->IsSupportMultipleSelection() ? 1 : 0));
  GridCheck(grid_->SetResortMode(0));
  GridCheck(grid_->SetElementColor(1, kRowShade));
  GridCheck(grid_->SetElementColor(2, kRowShade));
  GridCheck(grid_->SetElementColor(4, 0xFFFFFF));
  GridCheck(grid_->SetSelectionStyle(2));
  // Auto-fit ends up on either way; the flag decides whether it is first switched off.
  if (autoFitOffFirst) GridCheck(grid_->SetAutoFit(0));
  GridCheck(grid_->SetAutoFit(1));
}

// No column of this presentation can be edited. BuildColumns passes the answer on to the grid for
// each rowset column.
bool PrList::IsEditableColumn(const CString&) { return false; }

// Answers null when there is no rowset or when it does not offer the columns interface. The
// iterators are handed that null as it is, while code that calls Item tests for it first.
CComPtr<IUnknown> PrList::RowsetColumns(IRowset* rowset) {
  CComPtr<IUnknown> columns;
  if (rowset) rowset->QueryInterface(IID_IPrRowsetColumns, reinterpret_cast<void**>(&columns.p));
  return columns;
}

// The order matters: the iterators are set to the new rowset's columns, BuildColumns walks them
// and records each grid column in the list, and FillRows uses that list to place the values.
void PrList::Refill() {
  CComPtr<IRowset> rowset = theme_ ? theme_->GetThemeRowset() : CComPtr<IRowset>();
  CComPtr<IUnknown> columns = RowsetColumns(rowset);
  visibleColumns_.SetFor(columns);
  valueColumns_.SetFor(columns);
  std::vector<LONG> list;
  BuildColumns(list);
  FillRows(rowset, list);
  if (theme_) theme_->NotifyAddinUpdateStatusBar();
  FocusGrid();
}

bool PrList::DisplayPercentages() { return theme_ && theme_->IsDisplayEventsPercentageValue(); }

// Rebuilds the grid's columns from the theme's rowset and returns how many computed columns were
// added. The list receives the grid columns in a fixed order, visible rowset columns first and
// computed ones after them, and WriteRow relies on exactly that order.
int PrList::BuildColumns(std::vector<LONG>& list) {
  list.clear();
  if (!grid_) return 0;
  GridCheck(grid_->Clear());
  CComPtr<IRowset> rowset = theme_ ? theme_->GetThemeRowset() : CComPtr<IRowset>();
  if (!rowset) return 0;
  CComPtr<IUnknown> columnsObject = RowsetColumns(rowset);
  CComQIPtr<IPrRowsetColumns> columns(columnsObject.p);
  EventColumnIterator events;
  events.SetFor(columnsObject);
  ProcessorColumnIterator processors;
  processors.SetFor(columnsObject);
  const bool totalSamples = theme_->IsDisplayTotalSamples();
  pelorin::oledb::RowsetReader reader;
  const bool haveNames = SUCCEEDED(reader.Open(rowset));
  const CString samplesFormat = Load(kStrSamplesTitle), activityFormat = Load(kStrActivityTitle);

  for (visibleColumns_.First(); !visibleColumns_.IsDone(); visibleColumns_.Next()) {
    // A zero-based place in the rowset. Item and the reader's column list take it as it is, while
    // the OLE DB ordinal is one more.
    const int p = visibleColumns_.GetOffset();
    CComPtr<IUnknown> item;
    CString name;
    if (columns && SUCCEEDED(columns->Item(static_cast<ULONG>(p), &item.p)) && item) {
      CComQIPtr<IPrRowsetColumn> column(item.p);
      CComBSTR text;
      if (column && SUCCEEDED(column->GetName(&text.m_str)) && text.m_str) name = CString(text.m_str);
    }
    CString title;
    if (haveNames && static_cast<size_t>(p) < reader.Columns().size()) title = reader.Columns()[p].name.c_str();
    const bool editable = IsEditableColumn(title);
    const bool isEvent = events.GetIncluded() == p;
    if (isEvent) {
      // Event columns are titled from the column object's own name, not from the reader's title.
      // Processor columns below get the form "name - title" instead.
      title.Format(samplesFormat, name.GetString());
    } else if (processors.GetIncluded() == p) {
      CString processorName, processorTitle;
      processors.GetColumn(p, processorName, processorTitle, nullptr);
      title.Format("%s - %s", processorName.GetString(), processorTitle.GetString());
    }
    const long activity = theme_->GetActivityID(p);
    if (activity != -1) {
      // A copy is needed because Format writes into title while it reads its arguments, so title
      // cannot also be one of them.
      CString plain = title;
      title.Format(activityFormat, plain.GetString(), static_cast<int>(activity));
    }
    // The count taken before the insertion serves as the new column's index, so the column is
    // appended. The same number goes into the list.
    const LONG index = GridLong(grid_, &IGridControl::ColumnCount);
    CComBSTR gridTitle(title.GetString());
    GridCheck(grid_->InsertColumn(index, gridTitle));
    list.push_back(index);
    // The offset stays with the column as its data, and later lookups go by it because columns can
    // be moved and titles can repeat. Offset 2 is stored as 2, while the computed column with
    // index 3 is stored as 1003, so the two ranges stay apart as long as offsets are below 1000.
    GridCheck(grid_->SetColumnData(index, I4(p)));
    GridCheck(grid_->SetEditable(index, editable ? 1 : 0));
    GridCheck(grid_->AttachColumnObject(index, item));
    GridCheck(grid_->SetLastColumnWidth(0));
    // An event column is hidden when total samples are switched off, not left out. It keeps its
    // entry in the list, which must stay in step with the visible columns for WriteRow.
    if (!totalSamples && isEvent) GridCheck(grid_->SetHidden(index, 1));
  }
  const int computed = AddComputedColumns(list);
  // The saved layout is matched by title over the whole grid, so the computed columns have to
  // exist before the order and the hidden state are applied.
  SerializeColumnOrder(false);
  SerializeHiddenColumns(false);
  ApplyColumnFormats();
  return computed;
}

int PrList::AddComputedColumns(std::vector<LONG>& list) {
  Rowset* view = theme_ ? theme_->GetThemeVRS() : nullptr;
  if (!grid_ || !view) return 0;
  CComQIPtr<IPrRowsetColumns> columns(RowsetColumns(theme_->GetThemeRowset()).p);
  const bool percentages = DisplayPercentages();
  const CString activityFormat = Load(kStrActivityTitle);
  int added = 0;
  for (int i = 0; i < view->GetColumnCount(); ++i) {
    const VirtualColumn column = view->GetColumnAt(i);
    // WriteRow applies the same test when it pairs computed columns with the list. The two must
    // change together, or every computed value after the first skipped column would land in the
    // wrong place.
    if (column.m_nKind == 2 && !percentages) continue;
    CString title = column.m_strTitle;
    if (column.m_nActivityID != -1)
      title.Format(activityFormat, column.m_strTitle.GetString(), static_cast<int>(column.m_nActivityID));
    const LONG index = GridLong(grid_, &IGridControl::ColumnCount);
    CComBSTR gridTitle(title.GetString());
    GridCheck(grid_->InsertColumn(index, gridTitle));
    // The index in the view is stored, not the number of columns added so far. If index 1 is
    // skipped, index 2 is still stored as 1002 and finds its own values.
    GridCheck(grid_->SetColumnData(index, I4(1000 + i)));
    GridCheck(grid_->SetEditable(index, 0));
    CComPtr<IUnknown> source;
    // Finds the zero-based rowset column this one is computed from. Two neighbouring ids share a
    // source: 1006 and 1007 both give 3 after the division and so position 2. Ids 1000 and 1001
    // give -1, and no source is attached.
    const long position = (column.m_nColumnID - 1000) / 2 - 1;
    if (columns && position >= 0 && SUCCEEDED(columns->Item(static_cast<ULONG>(position), &source.p)) && source)
      GridCheck(grid_->AttachColumnObject(index, source));
    GridCheck(grid_->SetLastColumnWidth(0));
    list.push_back(index);
    ++added;
  }
  return added;
}

// Turns the stored column data into a grid column. Callers treat 0 or less as not found, which
// happens for a column that was never added, such as a percentage column while percentages are
// off.
LONG PrList::FindColumn(LONG data) {
  LONG column = 0;
  GridCheck(grid_->FindColumnByData(I4(data), &column));
  return column;
}

CString PrList::ColumnTitle(LONG column) { return GridTitle(grid_, column); }

void PrList::ApplyColumnFormats() {
  MarkValueColumns();
  SetColumnFormats();
}

// Marks the rowset's value columns and the computed columns as value columns. Columns missing from
// the grid are passed over.
void PrList::MarkValueColumns() {
  if (!grid_ || !theme_) return;
  ValueColumnIterator values;
  values.SetFor(RowsetColumns(theme_->GetThemeRowset()));
  for (values.First(); !values.IsDone(); values.Next())
    if (const LONG c = FindColumn(values.GetOffset()); c > 0) GridCheck(grid_->SetValueColumn(c, 1));
  if (Rowset* view = theme_->GetThemeVRS())
    for (int i = 0; i < view->GetColumnCount(); ++i)
      if (const LONG c = FindColumn(1000 + i); c > 0) GridCheck(grid_->SetValueColumn(c, 1));
}

void PrList::SetColumnFormats() {
  if (!grid_ || !theme_) return;
  CComPtr<IUnknown> columns = RowsetColumns(theme_->GetThemeRowset());
  // A null text changes the kind and leaves the column's number format as it was.
  auto format = [this](LONG column, LONG kind, const char* text) {
    GridCheck(grid_->SetValueKind(column, kind));
    if (text) {
      CComBSTR b(text);
      GridCheck(grid_->SetNumberFormat(column, b));
    }
  };
  // The passes run from hexadecimal through the formatted columns to the event columns. A column
  // that belongs to more than one group ends with the format of the last pass that reaches it.
  for (visibleColumns_.First(); !visibleColumns_.IsDone(); visibleColumns_.Next()) {
    const int p = visibleColumns_.GetOffset();
    if (theme_->GetDataFormatAt(p) == 1)
      if (const LONG c = FindColumn(p); c > 0) format(c, hosted::kHex, nullptr);
  }
  FormattedColumnIterator formatted;
  formatted.SetFor(columns);
  for (formatted.First(); !formatted.IsDone(); formatted.Next()) {
    CString text;
    formatted.GetCurrentFormat(text);
    if (const LONG c = FindColumn(formatted.GetOffset()); c > 0) format(c, hosted::kReal, text.GetString());
  }
  EventColumnIterator events;
  events.SetFor(columns);
  for (events.First(); !events.IsDone(); events.Next())
    if (const LONG c = FindColumn(events.GetOffset()); c > 0) format(c, hosted::kWhole, "#,###");
  if (Rowset* view = theme_->GetThemeVRS())
    for (int i = 0; i < view->GetColumnCount(); ++i) {
      const LONG c = FindColumn(1000 + i);
      if (c <= 0) continue;
      // Percentages show two decimals, while the other computed columns show whole numbers.
      if (view->GetColumnAt(i).m_nPercentage)
        format(c, hosted::kReal, "#,###.##");
      else
        format(c, hosted::kWhole, "#,###");
    }
}

// Writes the reader's current row into grid row `row`, which counts from 1 and corresponds to
// rowset position row - 1. The first call also builds the writer's plan, so one writer must keep
// the same list for all its rows.
void PrList::WriteRow(RowWriter& writer, LONG row, const std::vector<LONG>& list, bool onlyListed) {
  (void)onlyListed;
  if (!writer.planned) {
    writer.planned = true;
    const auto& columns = writer.reader.Columns();
    size_t next = 0;
    // Walks the visible columns and the list side by side. This pairs them correctly because
    // BuildColumns filled the list in the same walk; visibleColumns_ must not be set to another
    // rowset in between.
    for (visibleColumns_.First(); !visibleColumns_.IsDone() && next < list.size(); visibleColumns_.Next(), ++next) {
      const auto ordinal = static_cast<DBORDINAL>(visibleColumns_.GetOffset() + 1);
      int at = -1;
      for (std::size_t c = 0; c < columns.size() && at < 0; ++c)
        if (columns[c].ordinal == ordinal) at = static_cast<int>(c);
      // A column the reader does not have is kept in the plan with index -1. Read then answers
      // false for it, and its grid cell is not written.
      writer.sources.push_back({list[next], at, at < 0 ? DBTYPE{DBTYPE_EMPTY} : columns[at].type, ordinal});
    }
    writer.view = theme_->GetThemeVRS();
    for (int i = 0; writer.view && i < writer.view->GetColumnCount() && next < list.size(); ++i) {
      if (writer.view->GetColumnAt(i).m_nKind == 2 && !writer.percentages) continue;
      writer.computed.push_back({i, list[next++]});
    }
    // Sized once for a row in which every source gives a value, so the row loop never allocates
    // here and n stays within bounds.
    writer.cells.resize(writer.sources.size() + writer.computed.size());
    writer.columns.resize(writer.cells.size());
  }
  // The row's cells handed to the grid at once, moved in.
  std::size_t n = 0;
  // n moves on only when a cell was given, so the cells stay packed without gaps. The slot of a
  // failed read is reset and used again by the next source.
  for (const RowWriter::Source& s : writer.sources)
    if (writer.Read(s, &writer.cells[n])) writer.columns[n++] = s.column;
  for (const RowWriter::Computed& k : writer.computed) {
    hosted::GridCell& cell = writer.cells[n];
    cell = hosted::GridCell{VARIANT{}, nullptr, 0};
    if (writer.view->GetCellValue(static_cast<int>(row - 1), k.index, cell.value)) writer.columns[n++] = k.column;
  }
  VARIANT data;  // the row's rowset position, moved in
  VariantInit(&data);
  data.vt = VT_I4;
  data.lVal = row - 1;
  const HRESULT hr = grid_->SetRow(row, static_cast<LONG>(n), writer.columns.data(), writer.cells.data(), &data);
  // The grid takes over the values it moves in and leaves them empty. What remains is freed here,
  // before GridCheck can throw, so a refused row does not leak its strings.
  for (std::size_t i = 0; i < n; ++i)
    if (writer.cells[i].value.vt != VT_EMPTY) VariantClear(&writer.cells[i].value);  // not taken
  GridCheck(hr);
}

// Fills the grid from the first row and sets rowCount_ to the number of rows plus one. True means
// the rowset was read to its end or there was nothing to fill; false means it could not be read or
// holds the sentinel.
bool PrList::FillRows(IRowset* rowsetIn, const std::vector<LONG>& list) {
  CComPtr<IRowset> rowset(rowsetIn);
  rowCount_ = 0;
  if (!rowset || !grid_ || !theme_) return true;
  // The columns have just been rebuilt, so the column number of an earlier sort must not be used
  // to remove its shade.
  sortedColumn_ = 0;
  RowWriter writer;
  writer.percentages = DisplayPercentages();
  // From the first row, wherever others left the rowset.
  if (FAILED(writer.reader.Open(rowset)) || FAILED(writer.reader.Restart())) return false;
  HRESULT hr = writer.reader.Next();
  // An empty rowset is a successful fill: rowCount_ becomes 1, which stands for no rows, and the
  // last sort is still applied. Any other result is a failure and leaves rowCount_ at 0.
  if (hr != S_OK) return hr == DB_S_ENDOFROWSET ? (rowCount_ = 1, ApplyLastSort(), true) : false;
  CComVariant first;
  // The sentinel check looks at the row the reader already stands on without moving it. The loop
  // below therefore starts by writing that same row and calls Next afterwards.
  if (!maltrove::GetColumnValue(writer.reader, 1, first, 0)) return false;
  if (first.vt == VT_BSTR && first.bstrVal && CString(first.bstrVal) == kNoDataSentinel) return false;
  // Redrawing is held back while the rows go in, so the grid does not repaint for each one.
  GridCheck(grid_->SetRedraw(0));
  LONG r = 1;
  for (; hr == S_OK; hr = writer.reader.Next(), ++r) {
    WriteRow(writer, r, list, false);  // and the row data: its rowset position
  }
  GridCheck(grid_->SetRedraw(1));
  // r has already moved past the last row written. After 3 rows it is 4, and that is the count the
  // rest of the class expects.
  rowCount_ = static_cast<int>(r);
  if (hr == DB_S_ENDOFROWSET) {
    ApplyLastSort();
    return true;
  }
  // The rows read stay, and the count tells them.
  char text[96];
  std::snprintf(text, sizeof text, "PrList: the rowset failed after %d rows (0x%08X)\n", static_cast<int>(r - 1),
                static_cast<unsigned>(hr));
  OutputDebugString(text);
  return false;
}

// Writes the values of some columns again from the rowset without rebuilding the grid. The rows
// stay where a sort has put them, so each rowset position first has to be traced to its present
// grid row.
void PrList::RefillColumnValues(IRowset* rowset, const std::vector<LONG>& columns) {
  if (!rowset || !grid_ || !theme_ || columns.empty()) return;
  RowWriter writer;
  // The reader starts again from the first row, so that the position counter below, which starts
  // at 0, names the row being read.
  if (FAILED(writer.reader.Open(rowset)) || FAILED(writer.reader.Restart()) || writer.reader.Next() != S_OK) return;
  CComVariant first;
  if (!maltrove::GetColumnValue(writer.reader, 1, first, 0)) return;
  if (first.vt == VT_BSTR && first.bstrVal && CString(first.bstrVal) == kNoDataSentinel) return;
  // Each wanted grid column by its source: a rowset ordinal or a computed column.
  struct Target {
    LONG column;
    LONG data;
  };
  std::vector<Target> targets;
  for (LONG c : columns) {
    CComVariant data;
    GridCheck(grid_->GetColumnData(c, &data));
    if (data.vt == VT_I4) targets.push_back({c, data.lVal});
  }
  // The first row of each rowset position, found in one pass over the rows.
  const LONG rows = GridLong(grid_, &IGridControl::RowCount);
  // Maps a rowset position to its grid row, with 0 for none. If a sort moved position 4 to the
  // top, rowOf[4] is 1. The loop runs upwards from the last row, so when a position occurs twice
  // the smaller row number is the one kept.
  std::vector<LONG> rowOf(static_cast<std::size_t>(rows), 0);
  for (LONG r = rows; r >= 1; --r) {
    CComVariant data;
    GridCheck(grid_->GetRowData(r, &data));
    if (data.vt == VT_I4 && data.lVal >= 0 && data.lVal < rows) rowOf[static_cast<std::size_t>(data.lVal)] = r;
  }
  Rowset* view = theme_->GetThemeVRS();
  LONG position = 0;
  HRESULT hr = S_OK;
  for (; hr == S_OK; hr = writer.reader.Next(), ++position) {
    LONG row = position < rows ? rowOf[static_cast<std::size_t>(position)] : 0;
    // Positions beyond the map are looked up in the grid itself. A position that no row carries is
    // skipped below.
    if (position >= rows) GridCheck(grid_->FindRowByData(I4(position), &row));
    if (row <= 0) continue;
    // Data of 1000 or more selects a computed column of the view, so 1003 reads index 3. Smaller
    // data is a rowset offset, so 2 reads ordinal 3. A value that cannot be read leaves the old
    // cell in place.
    for (const Target& t : targets) {
      CComVariant value;
      const bool read =
          t.data >= 1000
              ? (view && view->GetCellValue(static_cast<int>(position), static_cast<int>(t.data - 1000), value))
              : maltrove::GetColumnValue(writer.reader, static_cast<DBORDINAL>(t.data + 1), value, 0);
      if (read) GridCheck(grid_->SetCell(row, t.column, value));
    }
  }
}

// A full update wins when both hints are set. The selection hint counts only when the object
// passed is this view itself, so a selection made in another view does not trigger it.
void PrList::UpdateView(CWnd*, LONG hint, CObject* object) {
  if (hint & kHintFullUpdate) {
    CWaitCursor wait;
    Refill();
  } else if ((hint & kHintSelection) && object == static_cast<CObject*>(this)) {
    CWaitCursor wait;
    SetLastActiveView();
    if (theme_) theme_->OnChangeSelection();
  }
}

// Repeats the remembered sort on freshly loaded rows and then selects the first row. What is
// remembered is a display position, so the saved column order must already be restored, as
// BuildColumns does before the rows are filled.
void PrList::ApplyLastSort() {
  if (!grid_) return;
  int position = 1, order = 1;
  SerializeLastSort(position, order, false);
  // Display positions run 1..last: the last one is restored too.
  if (position >= 1 && position <= GridLong(grid_, &IGridControl::LastColumn) && theme_ &&
      !theme_->IsDataSortApplied()) {
    LONG column = 0;
    GridCheck(grid_->ColumnAtPosition(position, &column));
    if (column > 0) {
      GridCheck(grid_->Sort(column, order, 1));
      // rowCount_ - 1 is the last row. The test keeps an empty grid from being given the range 1
      // to 0.
      if (rowCount_ > 1) GridCheck(grid_->SetRangeBackColor(1, rowCount_ - 1, column, column, kSortShade));
      sortedColumn_ = column;
    }
  }
  GridCheck(grid_->SelectRows(1, 1, 1));
}

// Runs before the grid sorts. It keeps the rowset positions of the selected rows, not their row
// numbers, because the sort changes the numbers while the positions travel with the rows.
// RestoreAfterSort uses them and then clears them.
void PrList::RememberSelection(LONG, LONG, SHORT) {
  savedSelection_.clear();
  if (!grid_) return;
  LONG cursor = 0;
  const LONG selected = GridLong(grid_, &IGridControl::SelectedCount);
  // The cursor starts at 0 and the grid moves it to each next selected row. A result of 0 or less
  // ends the walk, even if fewer rows were found than the count promised.
  for (LONG i = 0; i < selected; ++i) {
    if (GridCheck(grid_->NextSelectedRow(&cursor)), cursor <= 0) break;
    CComVariant data;
    GridCheck(grid_->GetRowData(cursor, &data));
    if (data.vt == VT_I4) savedSelection_.push_back(data.lVal);
  }
}

// Runs after the grid has sorted. It saves the sort, moves the shading to the new column and
// selects the remembered rows again. The display position is saved, which is what ApplyLastSort
// reads back.
void PrList::RestoreAfterSort(LONG column, LONG order, SHORT) {
  if (!grid_) return;
  LONG position = 0;
  GridCheck(grid_->GetDisplayPosition(column, &position));
  int savedPosition = static_cast<int>(position), savedOrder = static_cast<int>(order);
  SerializeLastSort(savedPosition, savedOrder, true);
  if (rowCount_ > 1) {
    // The previous sort column gets the ordinary shade before the new one is marked. When the same
    // column is sorted again, the second call puts the sort shade back.
    if (sortedColumn_ > 0)
      GridCheck(grid_->SetRangeBackColor(1, rowCount_ - 1, sortedColumn_, sortedColumn_, kRowShade));
    GridCheck(grid_->SetRangeBackColor(1, rowCount_ - 1, column, column, kSortShade));
  }
  sortedColumn_ = column;
  if (!savedSelection_.empty()) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(savedSelection_.size()));
    if (!array) GridCheck(E_OUTOFMEMORY);
    for (LONG i = 0; i < static_cast<LONG>(savedSelection_.size()); ++i) {
      CComVariant v = I4(savedSelection_[static_cast<size_t>(i)]);
      SafeArrayPutElement(array, &i, &v);
    }
    // This variant owns the array from here on and destroys it on leaving the block, also when the
    // grid refuses the selection. Each element was copied in, so the local v may go.
    CComVariant rows;
    rows.vt = VT_ARRAY | VT_VARIANT;
    rows.parray = array;
    GridCheck(grid_->SelectRowsByData(rows));
    savedSelection_.clear();
  } else {
    GridCheck(grid_->SelectRows(1, 1, 1));
  }
}

bool PrList::GetNumberOfSelectedRows(LONG* count) {
  *count = grid_ ? GridLong(grid_, &IGridControl::SelectedCount) : 0;
  return true;
}

// Answers the rowset positions of the selected rows, not their grid row numbers. The outputs are
// cleared first, so the early returns leave a count of 0 and a null array.
bool PrList::GetSelectedRows(LONG* count, LONG** rows) {
  *count = 0;
  *rows = nullptr;
  if (!grid_) return true;
  const LONG selected = GridLong(grid_, &IGridControl::SelectedCount);
  if (selected <= 0) return true;
  std::vector<LONG> values;
  LONG cursor = 0;
  for (LONG i = 0; i < selected; ++i) {
    GridCheck(grid_->NextSelectedRow(&cursor));
    if (cursor <= 0) break;
    CComVariant data;
    GridCheck(grid_->GetRowData(cursor, &data));
    // One row without an integer position drops the whole answer; the outputs are still 0 and null
    // at this point.
    if (data.vt != VT_I4) return true;
    values.push_back(data.lVal);
  }
  *rows = NewCallerArray(values);
  *count = *rows ? static_cast<LONG>(values.size()) : 0;
  return true;
}

// ------------------------------------------------------- settings and layout

CString PrList::GetINIFile() { return theme_ ? theme_->GetARININame() : CString(); }

CString PrList::GetThemeSection() { return theme_ ? theme_->GetINISection() : CString(); }

// The section name is built once and then kept in section_. As long as there is no theme or
// configuration it stays empty, and a later call tries again. An index outside the configured
// views leaves the presentation part of the name empty.
CString PrList::GetPresentationSection() {
  if (!section_.IsEmpty() || !theme_) return section_;
  SFThemeConfig* config = theme_->GetSFThemeConfig();
  if (!config) return section_;
  const int index = theme_->FindPresentationID(GetRuntimeClass());
  CString presentation;
  if (index >= 0 && index < static_cast<int>(config->m_ViewConfigs.size()))
    presentation = Load(config->m_ViewConfigs[static_cast<size_t>(index)].GetResourceID());
  GetINIPresentationSection(section_, Load(config->m_nThemeResourceID), presentation, CString());
  return section_;
}

void PrList::SerializeLastSort(int& position, int& order, bool save) {
  const CString file = GetINIFile(), section = GetPresentationSection();
  SerializeLastSortCol(&file, &section, position, save);
  SerializeLastSortOrder(&file, &section, order, save);
}

// Saves or restores the order of the columns by title, in display order, since column numbers are
// assigned anew with each rebuild. Loading returns early when there is no saved list and leaves
// the order as built.
void PrList::SerializeColumnOrder(bool save) {
  if (!grid_) return;
  ColumnNameList list;
  const LONG last = GridLong(grid_, &IGridControl::LastColumn);
  if (save) {
    for (LONG position = 1; position <= last; ++position) {
      LONG column = 0;
      GridCheck(grid_->ColumnAtPosition(position, &column));
      if (column <= 0) continue;
      // Titles are saved without their suffix, so columns that differ only in the suffix share one
      // entry.
      const CString title = TitleWithoutSuffix(ColumnTitle(column));
      if (!list.Contains(title)) list.Add(title);
    }
    SerializeColumnNameList(GetINIFile(), GetPresentationSection(), kColumnOrderKey, list, true);
    return;
  }
  if (!SerializeColumnNameList(GetINIFile(), GetPresentationSection(), kColumnOrderKey, list, false)) return;
  std::vector<ColumnOrderRecord> records;
  for (LONG position = 1; position <= last; ++position) {
    ColumnOrderRecord r;
    LONG column = 0;
    GridCheck(grid_->ColumnAtPosition(position, &column));
    if (column <= 0) continue;
    r.column = column;
    // On loading, the full title is kept, because ColumnOrderMoves is also given the percent and
    // samples marks to work with. The moves it answers are applied one after another in the order
    // given.
    r.title = ColumnTitle(r.column);
    CComVariant data;
    GridCheck(grid_->GetColumnData(r.column, &data));
    r.data = data.vt == VT_I4 ? data.lVal : 0;
    records.push_back(r);
  }
  for (const auto& [column, position] : ColumnOrderMoves(records, list, Load(kStrPercentMark), Load(kStrSamplesMark)))
    GridCheck(grid_->MoveColumn(column, position));
}

// Saves the titles of the hidden columns or hides the columns whose titles were saved. Loading
// only ever hides: a column already hidden by BuildColumns stays so even if it is not in the list.
void PrList::SerializeHiddenColumns(bool save) {
  if (!grid_) return;
  ColumnNameList list;
  if (save) {
    LONG cursor = 0;
    // The grid returns the cursor to 0 when no hidden column is left, which is the one way out of
    // this loop.
    for (;;) {
      GridCheck(grid_->NextHiddenColumn(&cursor));
      if (cursor == 0) break;
      LONG hidden = 0;
      GridCheck(grid_->GetHidden(cursor, &hidden));
      const CString title = TitleWithoutSuffix(ColumnTitle(cursor));
      if (hidden && !list.Contains(title)) list.Add(title);
    }
    SerializeColumnNameList(GetINIFile(), GetPresentationSection(), kHiddenColumnsKey, list, true);
    return;
  }
  if (!SerializeColumnNameList(GetINIFile(), GetPresentationSection(), kHiddenColumnsKey, list, false) ||
      list.GetCount() == 0)
    return;
  const LONG last = GridLong(grid_, &IGridControl::LastColumn);
  std::vector<CString> titles;
  // All titles are gathered before any is judged, because IsSavedHidden compares a title with the
  // whole set. Column c has its title at index c - 1.
  for (LONG c = 1; c <= last; ++c) titles.push_back(ColumnTitle(c));
  GridCheck(grid_->SetRedraw(0));
  for (LONG c = 1; c <= last; ++c)
    if (IsSavedHidden(titles[static_cast<size_t>(c - 1)], list, titles)) GridCheck(grid_->SetHidden(c, 1));
  GridCheck(grid_->SetRedraw(1));
  // The hidden marks are set column by column and put into effect together by this call.
  GridCheck(grid_->ApplyHidden());
}

namespace {

// Word 2 of a column record from the grid's value kind.
std::int32_t FormatCode(LONG kind) {
  // OnColumnLayoutApply acts on the codes 1, 2 and 4; a column with another code keeps its kind
  // and number format. Kinds without a case give 0 up to 9 and 32 from 10 on.
  switch (kind) {
    case 0: return 32;
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 16;
    case 7: return 64;
    default: return kind > 9 ? 32 : 0;
  }
}

}  // namespace

// Describes the grid's columns to the layout dialog in display order and runs it. The dialog is
// given this view's window, and its changes are made in OnColumnLayoutApply; here the resulting
// layout is only saved.
void PrList::OnColumnLayout() {
  SetLastActiveView();
  if (!theme_ || !theme_->GetThemeRowset() || !grid_) return;
  CComPtr<IUnknown> columnsObject = RowsetColumns(theme_->GetThemeRowset());
  CComQIPtr<IPrRowsetColumns> columns(columnsObject.p);
  CBramwick dialog(m_hWnd);
  const LONG last = GridLong(grid_, &IGridControl::LastColumn);
  for (LONG position = 1; position <= last; ++position) {
    LONG column = 0;
    GridCheck(grid_->ColumnAtPosition(position, &column));
    if (column <= 0) continue;
    LONG kind = 0, hidden = 0;
    double scale = 1.0;
    GridCheck(grid_->GetValueKind(column, &kind));
    GridCheck(grid_->GetHidden(column, &hidden));
    GridCheck(grid_->GetScale(column, &scale));
    CComBSTR format;
    GridCheck(grid_->GetNumberFormat(column, &format.m_str));
    const CString formatText(format.m_str ? format.m_str : u"");
    CComVariant data;
    GridCheck(grid_->GetColumnData(column, &data));
    const LONG d = data.vt == VT_I4 ? data.lVal : -1;
    // Computed columns are value columns by their data alone. For a rowset column the event flag
    // of its column object decides, and a column without integer data gets -1 and counts as
    // neither.
    bool value = d >= 1000;
    if (!value && d >= 0 && columns) {
      CComPtr<IUnknown> item;
      ULONG flags = 0;
      if (SUCCEEDED(columns->Item(static_cast<ULONG>(d), &item.p)) && item)
        if (CComQIPtr<IPrRowsetColumn> c(item.p); c && SUCCEEDED(c->GetFlags(&flags))) value = flags & kColumnEvent;
    }
    tagBRAMWICK record{};
    record.title = bramwick::RegisterTitle(ColumnTitle(column).view());
    record.formatCode = FormatCode(kind);
    // The decimals are the characters after the point. "#,###.##" has length 8 and its point at 5,
    // so 8 - 5 - 1 gives 2. Without a point the whole length is taken, 5 for "#,###", and an empty
    // format gives 3.
    const int point = formatText.Find('.');
    record.decimals =
        formatText.IsEmpty() ? 3 : (point < 0 ? formatText.GetLength() : formatText.GetLength() - point - 1);
    record.hidden = hidden ? 1 : 0;
    record.secondFormat = (kind == 1 || kind == 2) ? 3 : record.formatCode;
    record.position = static_cast<std::int32_t>(position);
    record.scaled = scale != 1.0 ? 1 : 0;
    record.columnId = static_cast<std::int32_t>(column);
    record.valueColumn = value ? 1 : 0;
    dialog.SetColumn(record);
  }
  dialog.SortByID();
  if (dialog.Run() == 1) {
    SerializeColumnOrder(true);
    SerializeHiddenColumns(true);
  }
  FocusGrid();
}

// Carries the dialog's records over to the grid. The dialog itself arrives as wParam and is only
// read. Records are taken in the dialog's order, so record 0 goes to position 1, and columnId ties
// each one to its grid column.
LRESULT PrList::OnColumnLayoutApply(WPARAM wParam, LPARAM) {
  const auto* dialog = reinterpret_cast<const CBramwick*>(wParam);
  if (!dialog || !grid_) return 1;
  std::vector<LONG> unscaled;
  for (int i = 0; i < dialog->GetColumnsCount(); ++i) {
    tagBRAMWICK r{};
    if (!dialog->GetColumn(i, &r)) continue;
    const LONG column = r.columnId;
    GridCheck(grid_->MoveColumn(column, i + 1));
    LONG hidden = 0;
    GridCheck(grid_->GetHidden(column, &hidden));
    if ((hidden != 0) != (r.hidden != 0)) GridCheck(grid_->SetHidden(column, r.hidden ? 1 : 0));
    double scale = 1.0;
    GridCheck(grid_->GetScale(column, &scale));
    // Removing the scale touches only columns that carry exactly the dialog's own factor. The
    // exact comparison holds because the same constant was used to set it, and a scale of any
    // other value is left alone.
    if (r.scaled) {
      GridCheck(grid_->SetScale(column, kThousandth));
    } else if (scale == kThousandth) {
      GridCheck(grid_->SetScale(column, 1.0));
      unscaled.push_back(column);
    }
    if (r.formatCode == 1) {
      GridCheck(grid_->SetValueKind(column, hosted::kWhole));
      CComBSTR f("#,###");
      GridCheck(grid_->SetNumberFormat(column, f));
    } else if (r.formatCode == 2) {
      GridCheck(grid_->SetValueKind(column, hosted::kHex));
    } else if (r.formatCode == 4 && r.decimals >= 1 && r.decimals <= 9) {
      GridCheck(grid_->SetValueKind(column, hosted::kReal));
      // Three decimals give "#.###". The range test above keeps a record with fewer than 1 or more
      // than 9 decimals from changing the format at all.
      CComBSTR f((std::string("#.") + std::string(static_cast<size_t>(r.decimals), '#')).c_str());
      GridCheck(grid_->SetNumberFormat(column, f));
    }
  }
  GridCheck(grid_->ApplyHidden());
  if (!unscaled.empty()) {
    // Columns whose scale went back to 1 have their cells written again from the rowset. Without a
    // theme the rowset is null and the call returns at once.
    RefillColumnValues(theme_ ? theme_->GetThemeRowset() : CComPtr<IRowset>(), unscaled);
    GridCheck(grid_->SetResortMode(1));
  }
  return 1;
}

// ------------------------------------------------------------- grid events

BOOL PrList::OnGridDoubleClick() {
  SetLastActiveView();
  LONG row = 0, column = 0, onCell = 0;
  GridCheck(grid_->GetHitInfo(&row, &column, &onCell));
  // Data rows count from 1, so a double click that hits row 0 does not drill down.
  if (row != 0)
    if (theme_) theme_->OnDrillDown(1, CPoint(0, 0));
  return TRUE;
}

BOOL PrList::OnGridSelectionChanged() {
  if (theme_) {
    SetLastActiveView();
    // theme_ is tested again because the call before went into the theme, and the view may have
    // lost it by then. OnGridDrop does the same.
    if (theme_) theme_->OnChangeSelection();
  }
  return TRUE;
}

BOOL PrList::OnGridDrop(IUnknown* object) {
  CWaitCursor wait;
  SetLastActiveView();
  if (theme_) theme_->OnCompareActivityResult(object);
  if (theme_) {
    theme_->NotifyAddinUpdateUIInfo();
    theme_->NotifyAddinUpdateStatusBar();
    theme_->MakeLegendTblVisible();
  }
  FocusGrid();
  return TRUE;
}

// Follows OnGridSorting for the same sort: that handler remembers the selection before the rows
// move, and this one restores it afterwards.
BOOL PrList::OnGridSorted(LONG column, LONG order, SHORT flag) {
  RestoreAfterSort(column, order, flag);
  return TRUE;
}

BOOL PrList::OnGridSorting(LONG column, LONG order, SHORT flag) {
  RememberSelection(column, order, flag);
  return TRUE;
}

BOOL PrList::OnGridKey(SHORT* key, SHORT shift, SHORT) {
  SetLastActiveView();
  // 13 is the Enter key. Without a modifier it drills down just as a double click on a row does.
  if (key && *key == 13 && shift == 0)
    if (theme_) theme_->OnDrillDown(1, CPoint(0, 0));
  return TRUE;
}

// The answer travels in accept, which starts as false and changes only when the object offers the
// data interface and the request component answers for it. A component that cannot be created
// therefore means no drop. The handler itself returns FALSE in all cases.
BOOL PrList::OnGridDropTest(IUnknown* object, VARIANT_BOOL* accept) {
  if (!accept) return FALSE;
  *accept = VARIANT_FALSE;
  CComPtr<IPrDataObject> data;
  if (!object || FAILED(object->QueryInterface(IID_IPrDataObject, reinterpret_cast<void**>(&data.p))) || !data)
    return FALSE;
  CComPtr<IPrVelmoraRequest2> request;
  if (SUCCEEDED(CoCreateInstance(CLSID_PrVelmoraRequest, nullptr, CLSCTX_ALL, IID_IPrVelmoraRequest2,
                                 reinterpret_cast<void**>(&request.p))) &&
      request) {
    VARIANT_BOOL answer = VARIANT_FALSE;
    if (SUCCEEDED(request->AcceptsDataObject(data, &answer))) *accept = answer;
  }
  return FALSE;
}

// ---------------------------------------------------- status, select, legend

bool PrList::GetStatusText(CString& text) {
  text.Empty();
  if (!grid_) return true;
  const LONG selected = GridLong(grid_, &IGridControl::SelectedCount);
  // Turns rowCount_ back into the number of rows. With no rows and no selection the event count is
  // shown as 0 too, whatever the columns would give.
  const int items = rowCount_ > 0 ? rowCount_ - 1 : 0;
  int events = valueColumns_.GetNumOfElement();
  if (events < 0 || (items <= 0 && selected <= 0)) events = 0;
  if (selected > 0)
    text.Format(Load(kStrStatusSelected), items, events, static_cast<int>(selected));
  else
    text.Format(Load(kStrStatus), items, events);
  return true;
}

void PrList::SelectAll() {
  if (!grid_) return;
  GridCheck(grid_->SelectRows(1, GridLong(grid_, &IGridControl::RowCount), 1));
  // The selection handler is called directly, so the theme learns of the new selection without
  // depending on an event from the grid.
  OnGridSelectionChanged();
}

void PrList::LegendColumns(std::vector<CString>& titles) {
  titles.clear();
  bool path = false;
  SerializeDisplayTBxNameState(path, false);
  // Fifteen titles in consecutive string ids, of which the fourteenth appears only when the path
  // setting is on. GetLegendRows builds its cells in this order under the same setting, so the two
  // have to be changed together.
  for (UINT id = kStrLegendFirst; id <= kStrLegendFirst + 14; ++id)
    if (id != kStrLegendFirst + 13 || path) titles.push_back(Load(id));
}

// -------------------------------------------------------- PrDataViewImpl

HRESULT PrList::GetColumnsInfo(LONG_PTR, IUnknown** columns) {
  if (!columns) return E_POINTER;
  *columns = nullptr;
  std::vector<ColumnInfo> records;
  // The records are collected first, so a failure leaves the caller with a null collection.
  // Records that cannot be wrapped are reported as out of memory.
  const HRESULT hr = BuildColumnRecords(records);
  if (FAILED(hr)) return hr;
  *columns = CreateColumnInfoCollection(records);
  return *columns ? S_OK : E_OUTOFMEMORY;
}

HRESULT PrList::SetFilters(LONG_PTR, IUnknown* filters) {
  // Holds a reference for the length of the call, so the filters object outlives any release the
  // theme makes while it takes them over.
  CComPtr<IUnknown> held(filters);
  return theme_ && theme_->SetIFilters(-1, filters) ? S_OK : E_FAIL;
}
HRESULT PrList::GetFilters(LONG_PTR, IUnknown** filters) {
  return theme_ && theme_->GetIFilters(-1, filters) ? S_OK : E_FAIL;
}
HRESULT PrList::SetSorter(LONG_PTR, IPrSorter* sorter) {
  return theme_ && theme_->SetISorter(-1, sorter) ? S_OK : E_FAIL;
}
HRESULT PrList::GetSorter(LONG_PTR, IPrSorter** sorter) {
  return theme_ && theme_->GetISorter(-1, sorter) ? S_OK : E_FAIL;
}

HRESULT PrList::HasMultipleSelection(LONG_PTR, VARIANT_BOOL* multiple) {
  if (!multiple) return E_POINTER;
  LONG count = 0;
  GetNumberOfSelectedRows(&count);
  *multiple = count >= 2 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// GetItemNames always succeeds with an empty list here, so the caller gets whatever MakeNameArray
// makes of no names.
HRESULT PrList::GetViewNames(VARIANT* names) {
  std::vector<CString> list;
  const HRESULT hr = GetItemNames(list);
  return FAILED(hr) ? hr : MakeNameArray(list, names);
}

HRESULT PrList::IsViewKind(LONG code, VARIANT_BOOL* answer) {
  if (!answer) return E_POINTER;
  *answer = code == 3 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT PrList::GetViewKind(LONG code, VARIANT* answer) {
  if (!answer) return E_POINTER;
  // Frees the old content first, so the caller must pass an initialised VARIANT. Codes 0 to 5 then
  // answer true.
  VariantClear(answer);
  answer->vt = VT_BOOL;
  answer->boolVal = code >= 0 && code <= 5 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The handle stays 0 when there is no grid or no grid window, and the call still succeeds; callers
// have to test the handle.
HRESULT PrList::GetGridHandle(LONG_PTR, SHORT, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG* grid) {
  if (!grid) return E_POINTER;
  *grid = 0;
  if (grid_ && gridHost_.GetSafeHwnd()) GridCheck(grid_->GetWindow(grid));
  return S_OK;
}

HRESULT PrList::CanCopy(LONG_PTR, VARIANT_BOOL* answer) {
  if (!answer) return E_POINTER;
  *answer = VARIANT_TRUE;
  return S_OK;
}

HRESULT PrList::GetCellText(LONG_PTR, LONG row, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  // Column 1 is read whatever the caller asks for, since the remaining arguments are ignored.
  if (grid_) GridCheck(grid_->GetCellText(row, 1, text));
  return S_OK;
}

// The out argument is a BSTR pointer passed as an integer. The grid's HRESULT goes back directly
// instead of being raised through GridCheck.
HRESULT PrList::GetHeaderText(LONG_PTR out) {
  if (!out) return E_POINTER;
  if (!grid_) return E_FAIL;
  return grid_->GetCellText(-1, 0, reinterpret_cast<BSTR*>(out));
}

// Looks for a text in the grid and selects the row found in place of the earlier selection. The
// row and column go in as -1, and a 0 in either afterwards means no match, answered with S_FALSE
// and the selection unchanged.
HRESULT PrList::FindText(LONG_PTR, SHORT, SHORT c, SHORT d, const OLECHAR* text) {
  if (!grid_) return S_FALSE;
  CComVariant value;
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(text ? text : u"");
  LONG row = -1, column = -1;
  GridCheck(grid_->FindValue(value, &row, &column, c, d));
  if (row == 0 || column == 0) return S_FALSE;
  // The last argument 0 takes the selection off all rows, so that the row found is then the only
  // one selected.
  GridCheck(grid_->SelectRows(1, GridLong(grid_, &IGridControl::RowCount), 0));
  GridCheck(grid_->SelectRows(row, row, 1));
  return S_OK;
}

// Describes the grid's columns in display order. Both kinds of column report their source as a
// one-based number: offset 2 gives 3, and so does a computed column with id 1007.
HRESULT PrList::BuildColumnRecords(std::vector<ColumnInfo>& records) {
  records.clear();
  if (!grid_ || !theme_) return S_OK;
  CComQIPtr<IPrRowsetColumns> columns(RowsetColumns(theme_->GetThemeRowset()).p);
  Rowset* view = theme_->GetThemeVRS();
  const LONG last = GridLong(grid_, &IGridControl::LastColumn);
  for (LONG position = 1; position <= last; ++position) {
    LONG column = 0;
    GridCheck(grid_->ColumnAtPosition(position, &column));
    if (column <= 0) continue;
    CComVariant data;
    GridCheck(grid_->GetColumnData(column, &data));
    if (data.vt != VT_I4) continue;
    const LONG d = data.lVal;
    // Takes a zero-based offset and leaves name and type untouched when the column cannot be
    // reached, so the caller's empty name and type 0 stand.
    auto sourceOf = [&](LONG p, CString* name, USHORT* type) {
      CComPtr<IUnknown> item;
      if (!columns || p < 0 || FAILED(columns->Item(static_cast<ULONG>(p), &item.p)) || !item) return;
      CComQIPtr<IPrRowsetColumn> c(item.p);
      if (!c) return;
      CComBSTR text;
      if (name && SUCCEEDED(c->GetName(&text.m_str)) && text.m_str) *name = CString(text.m_str);
      if (type) c->GetType(type);
    };
    if (d >= 1000) {
      if (!view || d - 1000 >= view->GetColumnCount()) continue;
      const VirtualColumn vc = view->GetColumnAt(static_cast<int>(d - 1000));
      const LONG source = (vc.m_nColumnID - 1000) / 2;
      USHORT type = 0;
      sourceOf(source - 1, nullptr, &type);
      // The factor turns samples into a percentage of the total: with 400 samples in all it is
      // 0.25, so 40 samples make 10 percent. A total of 0 gives 0 instead of a division by zero.
      // Other computed columns use the sample rate.
      const double scale = vc.m_nPercentage ? (vc.m_dTotalSamples != 0 ? 100.0 / vc.m_dTotalSamples : 0.0)
                                            : static_cast<double>(vc.m_nSampleRate);
      records.emplace_back(vc.m_strTitle, vc.m_strTitle, "Table", 0, type, source, false, vc.m_nActivityID, -1, scale);
    } else {
      CString name;
      USHORT type = 0;
      sourceOf(d, &name, &type);
      records.emplace_back(name, name, "Table", 0, type, d + 1, false, theme_->GetActivityID(static_cast<int>(d)), -1,
                           1.0);
    }
  }
  return S_OK;
}

HRESULT PrList::GetItemNames(std::vector<CString>& names) {
  names.clear();
  return S_OK;
}

HRESULT PrList::GetItemNumbers(std::vector<LONG>& numbers) {
  numbers.clear();
  return S_OK;
}

// ------------------------------------------------------- ISAMPresentation

IMPLEMENT_INTERFACE_PART_UNKNOWN(PrList, Presentation)

HRESULT PrList::XPresentation::GetCaption(BSTR* caption) {
  // Recovers the view from the address of the interface part embedded in it and declares pThis, so
  // it has to come first. The module state and GuardedPart follow in nearly all the methods of
  // these parts, the latter so that a grid failure leaves as an HRESULT.
  METHOD_PROLOGUE(PrList, Presentation)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    if (!caption) return E_POINTER;
    // The string handed out below is a fresh copy that the caller has to free. Without a theme the
    // output is null and the call fails.
    if (!pThis->theme_) {
      *caption = nullptr;
      return E_FAIL;
    }
    *caption = SysAllocString(CComBSTR(pThis->theme_->GetCaption().GetString()).m_str);
    return S_OK;
  });
}

HRESULT PrList::XPresentation::Activate() {
  METHOD_PROLOGUE(PrList, Presentation)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    pThis->SetLastActiveView();
    return S_OK;
  });
}

HRESULT PrList::XPresentation::GetNumberOfSelectedRows(LONG* count) {
  METHOD_PROLOGUE(PrList, Presentation)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    // The view's method writes through the pointer without testing it, so the test is made here.
    if (!count) return E_POINTER;
    pThis->GetNumberOfSelectedRows(count);
    return S_OK;
  });
}

HRESULT PrList::XPresentation::GetSelectedRows(LONG* count, LONG** rows) {
  METHOD_PROLOGUE(PrList, Presentation)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    if (!count || !rows) return E_POINTER;
    pThis->GetSelectedRows(count, rows);
    return S_OK;
  });
}

HRESULT PrList::XPresentation::Slot7(void*) { return E_FAIL; }

HRESULT PrList::XPresentation::UpdateView(CWnd* sender, LONG hint, CObject* object) {
  METHOD_PROLOGUE(PrList, Presentation)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    pThis->UpdateView(sender, hint, object);
    return S_OK;
  });
}

HRESULT PrList::XPresentation::GetParentWindow(CWnd** parent) {
  METHOD_PROLOGUE(PrList, Presentation)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    if (!parent) return E_POINTER;
    *parent = pThis->GetParent();
    return S_OK;
  });
}

HRESULT PrList::XPresentation::NotifyActivated() {
  METHOD_PROLOGUE(PrList, Presentation)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    if (!pThis->theme_) return S_OK;
    CWnd* parent = nullptr;
    GetParentWindow(&parent);
    SFGenericCWnd* hidden = SFGenericCWnd::Instance();
    if (parent && hidden) {
      // Sent in the name of the framework's hidden window, the same identity that OnNotify checks
      // before it accepts such a message. The header lives on the stack, which is enough because
      // SendMessage returns after the message is handled.
      NMHDR header{hidden->GetHandle(), hidden->GetCtrlID(), kSamnViewActivated};
      parent->SendMessage(WM_NOTIFY, hidden->GetCtrlID(), reinterpret_cast<LPARAM>(&header));
    }
    return S_OK;
  });
}

HRESULT PrList::XPresentation::ExpandContextMenu(CMenu* menu) {
  METHOD_PROLOGUE(PrList, Presentation)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    if (!menu) return E_POINTER;
    const int n = static_cast<int>(menu->GetMenuItemCount());
    // Inserts before the last two items: with 6 items at is 4. The separator goes in second at the
    // same place and so ends up above the command. A menu with fewer than two items takes both at
    // the top.
    const UINT at = static_cast<UINT>(std::max(n - 2, 0));
    menu->InsertMenu(at, MF_BYPOSITION | MF_STRING, kCmdColumnLayout, Load(kStrColumnLayout));
    menu->InsertMenu(at, MF_BYPOSITION | MF_SEPARATOR);
    return S_OK;
  });
}

HRESULT PrList::XPresentation::GetGridWindow(HWND* grid) {
  METHOD_PROLOGUE(PrList, Presentation)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    if (!grid) return E_POINTER;
    LONG handle = 0;
    pThis->GetGridHandle(0, 0, 0, 0, 0, 0, &handle);
    *grid = reinterpret_cast<HWND>(static_cast<LONG_PTR>(handle));
    return S_OK;
  });
}

HRESULT PrList::XPresentation::GetINIInfo(BSTR* file, BSTR* themeSection, BSTR* presSection) {
  METHOD_PROLOGUE(PrList, Presentation)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    // All three outputs are required, and the strings are separate copies for the caller to free.
    // Names that are not known, as without a theme, are handed out as empty strings.
    if (!file || !themeSection || !presSection) return E_POINTER;
    pThis->SetLastActiveView();
    *file = SysAllocString(CComBSTR(pThis->GetINIFile().GetString()).m_str);
    *themeSection = SysAllocString(CComBSTR(pThis->GetThemeSection().GetString()).m_str);
    *presSection = SysAllocString(CComBSTR(pThis->GetPresentationSection().GetString()).m_str);
    return S_OK;
  });
}

HRESULT PrList::XPresentation::SelectAll() {
  METHOD_PROLOGUE(PrList, Presentation)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    pThis->SelectAll();
    return S_OK;
  });
}

HRESULT PrList::XPresentation::GetAllColumnsInfo(LONG kind, IUnknown** info) {
  METHOD_PROLOGUE(PrList, Presentation)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    // A view without a theme answers E_POINTER here, the same as for a missing output. The two
    // filter methods below do likewise, while GetCaption answers E_FAIL.
    if (!info || !pThis->theme_) return E_POINTER;
    return pThis->theme_->GetAllColumnsInfo(kind, info) ? S_OK : E_FAIL;
  });
}

HRESULT PrList::XPresentation::SetIFilters(LONG kind, IUnknown* filters) {
  METHOD_PROLOGUE(PrList, Presentation)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    if (!filters || !pThis->theme_) return E_POINTER;
    return pThis->theme_->SetIFilters(kind, filters) ? S_OK : E_FAIL;
  });
}

HRESULT PrList::XPresentation::GetIFilters(LONG kind, IUnknown** filters) {
  METHOD_PROLOGUE(PrList, Presentation)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    if (!filters || !pThis->theme_) return E_POINTER;
    return pThis->theme_->GetIFilters(kind, filters) ? S_OK : E_FAIL;
  });
}

HRESULT PrList::XPresentation::GetHwnd(HWND* hwnd) {
  METHOD_PROLOGUE(PrList, Presentation)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    if (!hwnd) return E_POINTER;
    *hwnd = pThis->m_hWnd;
    return S_OK;
  });
}

// ------------------------------------------------------ ISAMHeaderSubject

IMPLEMENT_INTERFACE_PART_UNKNOWN(PrList, HeaderSubject)

HRESULT PrList::XHeaderSubject::GetHelpInfo(BSTR* helpFile, LONG* helpId) {
  METHOD_PROLOGUE(PrList, HeaderSubject)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    if (!helpFile || !helpId) return E_POINTER;
    *helpFile = nullptr;
    *helpId = 0;
    // The outputs are already cleared at this point, so a view without a theme fails with a null
    // file and id 0.
    if (!pThis->theme_) return E_FAIL;
    pThis->theme_->GetThemeF1CHM(helpFile);
    long id = 0;
    pThis->theme_->GetThemeF1HelpID(&id);
    *helpId = id;
    return S_OK;
  });
}

HRESULT PrList::XHeaderSubject::UpdateCommandUI(CCmdUI* state) {
  METHOD_PROLOGUE(PrList, HeaderSubject)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    if (!state) return E_POINTER;
    UpdateToolBarCommandUI(pThis->theme_, state);
    return S_OK;
  });
}

HRESULT PrList::XHeaderSubject::ExecuteCommand(UINT id) {
  METHOD_PROLOGUE(PrList, HeaderSubject)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    ExecuteToolBarCommand(pThis, pThis->theme_, id);
    return S_OK;
  });
}

HRESULT PrList::XHeaderSubject::GetStatusText(BSTR* text) {
  METHOD_PROLOGUE(PrList, HeaderSubject)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    if (!text) return E_POINTER;
    CString status;
    const bool ok = pThis->GetStatusText(status);
    *text = SysAllocString(CComBSTR(status.GetString()).m_str);
    return ok ? S_OK : E_FAIL;
  });
}

HRESULT PrList::XHeaderSubject::GetNumOfSelectedItems(LONG* first, LONG* second, LONG* third) {
  METHOD_PROLOGUE(PrList, HeaderSubject)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    if (!first || !second || !third) return E_POINTER;
    *first = *second = *third = -1;
    if (!pThis->theme_) return E_FAIL;
    // The theme fills locals that start at -1, so a number it does not set reaches the caller as
    // -1.
    long a = -1, b = -1, c = -1;
    pThis->theme_->GetNumOfSelectedItems(&a, &b, &c);
    *first = a;
    *second = b;
    *third = c;
    return S_OK;
  });
}

// ------------------------------------------------------ ISAMLegendSubject

IMPLEMENT_INTERFACE_PART_UNKNOWN(PrList, LegendSubject)

HRESULT PrList::XLegendSubject::GetLegendColumns(std::vector<CString>* titles, std::vector<CString>*) {
  // No METHOD_PROLOGUE is needed: the titles come from resources and a setting, not from a
  // particular view.
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    if (!titles) return E_POINTER;
    LegendColumns(*titles);
    return S_OK;
  });
}

// Builds one legend row for each of the theme's data sources. The cells follow the order of
// LegendColumns: 13 fixed ones, the database file if the path setting is on, and the comment last,
// which makes 14 or 15.
HRESULT PrList::XLegendSubject::GetLegendRows(std::vector<LegendRow>* rows, std::vector<LONG>*, std::vector<LONG>*) {
  METHOD_PROLOGUE(PrList, LegendSubject)
  PR_LIST_STATE;
  return GuardedPart([&]() -> HRESULT {
    if (!rows) return E_POINTER;
    rows->clear();
    PrSamTheme* theme = pThis->theme_;
    CComPtr<IPrDataSourceCollection1> sources;
    if (!theme || !theme->GetVelmoraDataSrc(&sources.p) || !sources) return E_FAIL;
    bool path = false;
    SerializeDisplayTBxNameState(path, false);
    // A standard exception on the way, such as running out of memory, empties the rows and fails
    // the call, so the caller never gets a partly filled legend.
    try {
      LONG count = 0;
      sources->Count(&count);
      for (LONG i = 0; i < count; ++i) {
        CComPtr<IPrDataSource1> source;
        if (FAILED(sources->Item(i, &source.p)) || !source) continue;
        CComPtr<IUnknown> resultObject;
        source->GetActivityResult(&resultObject.p);
        CComQIPtr<IPrActivityResult> result(resultObject.p);
        PrSamSDBInfo info;
        PrSamDataSource* data = theme->GetDataSource();
        // A source without known details still gets its row, built from the reset record, and the
        // legend keeps a row for every source that could be reached.
        if (!data || !data->FindARInfoByDataSource(source, &info, result)) info.Reset();
        // The list of levels can be shorter than the two places read from it below. A missing
        // level becomes an empty cell and the later cells keep their columns.
        auto level = [&](size_t k) {
          return k < info.m_PrivilegeLevels.size() ? info.m_PrivilegeLevels[k] : CString();
        };
        LegendRow row = {info.m_strActivityResultNumber,
                         info.m_strActivityResultName,
                         info.m_strTotalSamples,
                         info.m_strDuration,
                         info.m_strHostName,
                         info.m_strProcessorDescription,
                         info.m_strProcessorSpeed,
                         info.m_strArchitecture,
                         info.m_strMemory,
                         info.m_strPlatform,
                         info.m_strStartTime,
                         level(0),
                         level(3)};
        if (path) row.push_back(info.m_strDatabaseFile);
        row.push_back(info.m_strComment);
        rows->push_back(std::move(row));
      }
    } catch (const std::exception&) {
      rows->clear();
      return E_FAIL;
    }
    return S_OK;
  });
}
