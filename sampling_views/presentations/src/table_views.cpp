// The thread, module and hotspot table presentations.
#include "maltrove/presentations/table_views.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "classlib/services.h"
#include "join_provider/lattisk.h"
#include "maltrove/data/column_keys.h"
#include "maltrove/data/settings.h"
#include "maltrove/themes/module_theme.h"
#include "oleaut/safearray.h"
#include "oleaut/smart.h"
#include "oledb/rowset.h"

namespace {

CComVariant I4(LONG value) {
  CComVariant v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// A row whose data isn't VT_I4 yields -1. Pass isInteger when that case must be told apart from a
// row that really stores -1.
LONG RowDataOf(IGridControl* grid, LONG row, bool* isInteger = nullptr) {
  CComVariant data;
  GridCheck(grid->GetRowData(row, &data));
  if (isInteger) *isInteger = data.vt == VT_I4;
  return data.vt == VT_I4 ? data.lVal : -1;
}

bool EmptyRowData(IGridControl* grid, LONG row) {
  CComVariant data;
  GridCheck(grid->GetRowData(row, &data));
  return data.vt == VT_EMPTY;
}

}  // namespace

// Modes 3 to 6 map to named toolbar entries; any other mode is taken as the entry number itself,
// so mode 1 gives entry 1.
int GroupByEntryOfMode(int mode) {
  switch (mode) {
    case 3: return kEntryAddress;
    case 4: return kEntryFunction;
    case 5: return kEntryClass;
    case 6: return kEntrySource;
    default: return mode;
  }
}

// ------------------------------------------------------------ PrThreadList

IMPLEMENT_DYNCREATE(PrThreadList, PrList)

BEGIN_EVENTSINK_MAP(PrThreadList, PrList)
ON_EVENT(PrThreadList, kGridControlId, hosted::kGridEditBegins, OnThreadNameEditBegin, VTS_I4 VTS_I4)
ON_EVENT(PrThreadList, kGridControlId, hosted::kGridEditEnded, OnThreadNameEdited, VTS_I4 VTS_I4)
END_EVENTSINK_MAP()

PrThreadList::PrThreadList() = default;

// kept_ is an owned BSTR. SysFreeString accepts null, so a list in which no edit ever began needs
// no test.
PrThreadList::~PrThreadList() { SysFreeString(kept_); }

// Without a key no column is editable; otherwise a column with an empty title would match it.
bool PrThreadList::IsEditableColumn(const CString& title) {
  CString key;
  PrSamColumnKeys::Instance()->GetKey(4, key);
  return !key.IsEmpty() && title.CompareNoCase(key) == 0;
}

BOOL PrThreadList::OnThreadNameEditBegin(LONG row, LONG column) {
  BSTR text = nullptr;
  GridCheck(grid_->GetCellValueText(row, column, &text));
  // The text of the previous edit is released only after the new one has been read, and kept_ then
  // takes over the new string without copying it.
  SysFreeString(kept_);
  kept_ = text;
  return TRUE;
}

// Renames the thread only if the cell converts to text, the row carries an integer position, and
// the text is neither empty nor equal to what OnThreadNameEditBegin kept. In every other case, a
// failed rename included, control falls through to the end, where the kept text is written back.
BOOL PrThreadList::OnThreadNameEdited(LONG row, LONG column) {
  CComVariant value;
  GridCheck(grid_->GetCell(row, column, &value));
  // On failure the variant may hold something other than a string, so bstrVal is read only when
  // converted is true.
  const bool converted = SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BSTR));
  bool isInteger = false;
  const LONG position = RowDataOf(grid_, row, &isInteger);
  const CString typed = converted && value.bstrVal ? CString(value.bstrVal) : CString();
  const CString kept = kept_ ? CString(kept_) : CString();
  if (converted && isInteger && !typed.IsEmpty() && typed.str() != kept.str() && theme_) {
    CWaitCursor wait;
    CString name = typed;
    if (theme_->UpdateThreadName(static_cast<unsigned long>(position), &name)) {
      theme_->DoRefresh();
      return TRUE;
    }
  }
  // Nothing renamed: the cell shows the stored name again.
  CComBSTR text(kept_ ? kept_ : u"");
  GridCheck(grid_->SetCellText(row, column, text));
  return TRUE;
}

// ---------------------------------------------------------- ModuleGridView

IMPLEMENT_DYNCREATE(ModuleGridView, PrList)

void ModuleGridView::InitGrid() { InitGridAppearance(false); }

// The state is read per presentation section; on starts as true, which stands if the call leaves
// it untouched.
bool ModuleGridView::Hierarchical() {
  bool on = true;
  const CString section = GetPresentationSection();
  SerializeModuleHierGridState(nullptr, &section, on, false);
  return on;
}

// Fills the grid through the base class, then applies evaluator, sorting, selection and grouping
// in that order. The columns must exist by then, because the evaluator arrays hold grid column
// numbers.
void ModuleGridView::Refill() {
  columns_.SetFor(RowsetColumns(theme_ ? theme_->GetThemeRowset() : CComPtr<IRowset>()));
  PrList::Refill();
  if (Hierarchical() && grid_) {
    AttachCustomEvaluator();
    GridCheck(grid_->SetResortMode(theme_ && theme_->IsDataSortApplied() ? 0 : 1));
  }
  // 1 and 1 are the defaults that remain if no sort was saved.
  int position = 1, order = 1;
  SerializeLastSort(position, order, false);
  if (!grid_) return;
  GridCheck(grid_->Sort(1, 0, 1));
  // When the theme has already sorted the data, the saved column sort is left out so that it can't
  // override that order.
  if (theme_ && !theme_->IsDataSortApplied()) {
    // A position saved while more columns were shown is not applied.
    LONG column = 0;
    if (position >= 1) GridCheck(grid_->ColumnAtPosition(position, &column));
    if (column > 0) GridCheck(grid_->Sort(column, order, 0));
  }
  GridCheck(grid_->SelectRows(1, 1, 1));
  GridCheck(grid_->ArrangeGroups());
}

int ModuleGridView::BuildColumns(std::vector<LONG>& list) {
  // The base class must build the columns first, since ArrangeHierarchy looks them up, moves them
  // and groups by them. The base count is returned unchanged.
  const int computed = PrList::BuildColumns(list);
  ArrangeHierarchy(list);
  return computed;
}

void ModuleGridView::ArrangeHierarchy(const std::vector<LONG>& list) {
  if (!Hierarchical()) return;
  if (grid_) GridCheck(grid_->SetResortMode(theme_ && theme_->IsDataSortApplied() ? 0 : 1));
  auto* moduleTheme = dynamic_cast<PrSamModuleTheme*>(theme_);
  CComPtr<IRowset> rowset = theme_ ? theme_->GetThemeRowset() : CComPtr<IRowset>();
  // With exactly one process selected the grid stays flat: no column is moved, grouped or
  // aggregated.
  if (!rowset || !grid_ || list.empty() || !moduleTheme || moduleTheme->GetNSelectedProcesses() == 1) return;
  DataColumnIterator data;
  data.SetFor(RowsetColumns(rowset));
  CString moduleKey;
  PrSamColumnKeys::Instance()->GetKey(7, moduleKey);
  const int n = theme_->FindColNamePosition(moduleKey);
  const int s = theme_->FindColNamePosition("SectionName");
  // Name positions are one higher than the numbers stored as column data: a position of 3 is
  // looked up as 2. The module column goes to place 1 before the section column goes to place 2,
  // so the two end up side by side.
  if (const LONG c = FindColumn(n - 1); c > 0) GridCheck(grid_->MoveColumn(c, 1));
  if (const LONG c = FindColumn(s - 1); c > 0) GridCheck(grid_->MoveColumn(c, 2));
  for (LONG column : list) {
    CComVariant d;
    GridCheck(grid_->GetColumnData(column, &d));
    if (d.vt != VT_I4) continue;
    if (d.lVal == n - 1) {
      GridCheck(grid_->SetGroupColumn(column, 1, 0xB7B7FF, 0));
      GridCheck(grid_->Sort(1, 0, 1));
    } else {
      // Column data of 1000 or more gets aggregate 1, as does the column whose data equals the
      // included offset; the rest get 0. Data 1002 therefore gives 1.
      const bool value = d.lVal >= 1000 || (data.GetIncluded() == static_cast<int>(d.lVal));
      GridCheck(grid_->SetAggregate(column, value ? 1 : 0));
    }
  }
}

void ModuleGridView::AttachCustomEvaluator() {
  CComPtr<IRowset> rowset = theme_ ? theme_->GetThemeRowset() : CComPtr<IRowset>();
  if (!rowset || !grid_) return;
  CComPtr<IUnknown> columns = RowsetColumns(rowset);
  // Builds a variant array with one grid column number per column the iterator visits, in its
  // order. The returned variant owns the array and frees it when destroyed.
  auto arrayOf = [&](ColumnIterator& it) {
    it.SetFor(columns);
    std::vector<LONG> ids;
    for (it.First(); !it.IsDone(); it.Next()) ids.push_back(FindColumn(it.GetOffset()));
    CComVariant v;
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(ids.size()));
    if (!array) GridCheck(E_OUTOFMEMORY);
    for (LONG i = 0; i < static_cast<LONG>(ids.size()); ++i) {
      CComVariant e = I4(ids[static_cast<size_t>(i)]);
      // SafeArrayPutElement stores a copy, so e may go out of scope on each pass.
      SafeArrayPutElement(array, &i, &e);
    }
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = array;
    return v;
  };
  EventColumnIterator events;
  FormattedColumnIterator formats;
  CComVariant eventArray = arrayOf(events), formatArray = arrayOf(formats);
  CComPtr<IPrNamedValues> named;
  // A rowset without named values, or without this entry, is a normal case: the grid's evaluator
  // is then not touched.
  if (FAILED(rowset->QueryInterface(IID_IPrNamedValues, reinterpret_cast<void**>(&named.p))) || !named) return;
  CComBSTR name(u"CustomEvaluator");
  CComVariant evaluator;
  if (FAILED(named->GetValue(name, &evaluator)) || evaluator.vt == VT_EMPTY) return;
  // The value's data word: the evaluator object it holds.
  const auto word = reinterpret_cast<LONG_PTR>(
      evaluator.vt == VT_UNKNOWN || evaluator.vt == VT_DISPATCH ? static_cast<void*>(evaluator.punkVal) : nullptr);
  GridCheck(grid_->SetEvaluator(word, eventArray, formatArray));
}

// True only for the innermost group level: the row has no data, has children, and the next row
// does carry data. An outer group followed by another group row fails the last test. The row <
// rows check must come before reading row + 1, which doesn't exist for the last row.
bool ModuleGridView::IsGroupRow(LONG row) {
  LONG children = 0, rows = 0;
  GridCheck(grid_->GetChildCount(row, &children));
  GridCheck(grid_->RowCount(&rows));
  return EmptyRowData(grid_, row) && children >= 1 && row < rows && !EmptyRowData(grid_, row + 1);
}

// Turns the selection into data positions with a level: 0 for the first child of a selected group,
// 1 for its other children, 2 for a row selected by itself. A group at row 5 with three children
// gives rows 6, 7 and 8 the levels 0, 1 and 1. The caller must release rows with delete[]; it is
// null when count is 0.
bool ModuleGridView::GetSelectedRowsWithLevels(int& count, ViewInfo*& rows) {
  count = 0;
  rows = nullptr;
  if (!grid_) return true;
  std::vector<ViewInfo> pairs;
  std::unordered_set<LONG> seen;
  auto add = [&](LONG position, LONG level) {
    // The first level recorded for a position wins, so a child selected along with its group is
    // listed once. The -1 of rows without integer data is dropped here.
    if (position >= 0 && seen.insert(position).second) pairs.push_back(ViewInfo{position, level});
  };
  LONG selected = 0, cursor = 0;
  GridCheck(grid_->SelectedCount(&selected));
  for (LONG i = 0; i < selected; ++i) {
    GridCheck(grid_->NextSelectedRow(&cursor));
    if (cursor <= 0) break;
    if (IsGroupRow(cursor)) {
      LONG children = 0;
      GridCheck(grid_->GetChildCount(cursor, &children));
      for (LONG c = 1; c <= children; ++c) add(RowDataOf(grid_, cursor + c), c == 1 ? 0 : 1);
    } else {
      bool isInteger = false;
      const LONG position = RowDataOf(grid_, cursor, &isInteger);
      if (isInteger) add(position, 2);
    }
  }
  count = static_cast<int>(pairs.size());
  if (count > 0) {
    rows = new ViewInfo[pairs.size()];
    std::copy(pairs.begin(), pairs.end(), rows);
  }
  return true;
}

bool ModuleGridView::GetSelectedRows(LONG* count, LONG** rows) {
  *count = 0;
  *rows = nullptr;
  int n = 0;
  ViewInfo* pairs = nullptr;
  // The levels are discarded; the temporary pairs are freed before the positions go into the
  // caller's array. If that array is null, the count is reported as 0.
  GetSelectedRowsWithLevels(n, pairs);
  std::vector<LONG> positions;
  for (int i = 0; i < n; ++i) positions.push_back(pairs[i].m_nRow);
  delete[] pairs;
  *rows = NewCallerArray(positions);
  *count = *rows ? static_cast<LONG>(positions.size()) : 0;
  return true;
}

// Saves the sort and reselects the rows that were selected before it. savedSelection_ holds row
// data rather than row numbers, since sorting changes the numbers.
void ModuleGridView::RestoreAfterSort(LONG column, LONG order, SHORT) {
  if (!grid_) return;
  LONG position = 0;
  // The display position is stored, not the column number; Refill converts it back with
  // ColumnAtPosition.
  GridCheck(grid_->GetDisplayPosition(column, &position));
  int savedPosition = static_cast<int>(position), savedOrder = static_cast<int>(order);
  SerializeLastSort(savedPosition, savedOrder, true);
  sortedColumn_ = column;
  if (savedSelection_.empty()) {
    GridCheck(grid_->SelectRows(1, 1, 1));
    return;
  }
  // The rows of the saved positions found in one pass (the first row of
  // each), so that a large selection costs no more than the rows; then
  // selected again in the order they were saved.
  std::unordered_map<LONG, LONG> rowOf;
  // 0 marks a value not found yet, which works because grid rows start at 1. With 7 and 3 saved,
  // and now at rows 4 and 1, row 4 is selected first, then row 1. Values that no longer occur keep
  // 0 and are skipped.
  for (LONG data : savedSelection_) rowOf.emplace(data, 0);
  LONG rows = 0;
  GridCheck(grid_->RowCount(&rows));
  for (LONG r = 1; r <= rows; ++r) {
    bool isInteger = false;
    const LONG data = RowDataOf(grid_, r, &isInteger);
    if (const auto it = rowOf.find(data); isInteger && it != rowOf.end() && it->second == 0) it->second = r;
  }
  for (LONG data : savedSelection_)
    if (const LONG row = rowOf[data]; row > 0) GridCheck(grid_->SelectRows(row, row, 1));
  // Cleared so that a later sort doesn't bring back this selection.
  savedSelection_.clear();
}

// --------------------------------------------------------- HotSpotGridView

IMPLEMENT_DYNCREATE(HotSpotGridView, PrList)

BEGIN_MESSAGE_MAP(HotSpotGridView, PrList)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

bool HotSpotGridView::ReadGroupBy(GroupByState& state) {
  auto* hotspots = dynamic_cast<PrSamFunctionTheme*>(theme_);
  // A theme of another type, or none, leaves state untouched, so callers must test the result
  // before using it.
  if (!hotspots) return false;
  state.mode = hotspots->GetGroupByMode();
  state.title = hotspots->GetGroupByTitle();
  state.symbols = hotspots->IsSymbolAvailable();
  state.sources = hotspots->IsSourceSymbolAvailable();
  state.classes = hotspots->IsClassSymbolAvailable();
  return true;
}

int HotSpotGridView::OnCreate(LPCREATESTRUCT cs) {
  if (PrList::OnCreate(cs) == -1) return -1;
  // The bar starts with zero width; the Layout call below gives it the client width. If creation
  // fails, the view still opens and Layout returns early.
  if (bar_.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, HotSpotToolBar::GetHeight()), this, 0xE901))
    bar_.SetNotifyWnd(this);
  CRect client;
  GetClientRect(&client);
  Layout(client.Width(), client.Height());
  return 0;
}

void HotSpotGridView::SetAvailability(const GroupByState& state) {
  bar_.EnableSymbolModes(state.symbols);
  bar_.EnableSourceFileMode(state.sources);
  bar_.EnableClassMode(state.classes);
}

void HotSpotGridView::OnInitialUpdate() {
  GroupByState state;
  if (ReadGroupBy(state)) {
    bar_.SelectEntry(GroupByEntryOfMode(state.mode));
    SetAvailability(state);
  }
  PrList::OnInitialUpdate();
}

// Hints without the full update bit are ignored. The mode is selected before the base update,
// while availability is read again afterwards, so the buttons reflect what the theme reports once
// the update is done.
void HotSpotGridView::UpdateView(CWnd* sender, LONG hint, CObject* object) {
  if (!(hint & kHintFullUpdate)) return;
  if (!sender) bar_.ResetSelection();
  GroupByState state;
  if (ReadGroupBy(state)) bar_.SelectEntry(GroupByEntryOfMode(state.mode));
  PrList::UpdateView(sender, hint, object);
  if (ReadGroupBy(state)) SetAvailability(state);
}

CString HotSpotGridView::GetPresentationSection() {
  CString section = PrList::GetPresentationSection();
  GroupByState state;
  // Each group-by title gets its own section: base name X with title Y gives X-Y.
  if (ReadGroupBy(state)) section += "-" + state.title;
  return section;
}

void HotSpotGridView::OnSize(UINT type, int cx, int cy) {
  // Calls CView directly, bypassing PrList, because Layout places the grid below the bar. Size
  // messages that arrive before the bar has a window stop at the next test.
  CView::OnSize(type, cx, cy);
  if (!bar_.GetSafeHwnd()) return;
  SetLastActiveView();
  Layout(cx, cy);
}

void HotSpotGridView::Layout(int cx, int cy) {
  if (!bar_.GetSafeHwnd()) return;
  const int bar = HotSpotToolBar::GetHeight();
  bar_.MoveWindow(0, 0, cx, bar);
  // The height is held at 0 or more: a bar of 24 in a view 10 high would otherwise give the grid
  // -14.
  if (grid_ && gridHost_.GetSafeHwnd()) gridHost_.MoveWindow(0, bar, cx, std::max(cy - bar, 0));
}
