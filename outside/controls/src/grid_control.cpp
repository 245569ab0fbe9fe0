// The grid control object: its operations by slot over the model, its
// window (painting, mouse, keys, scrolling), in-place editing, the drop
// target and the events.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "classlib/droptarget.h"
#include "classlib/wnd.h"
#include "classlib_gdi/picture.h"
#include "com/connection.h"
#include "com/factory.h"
#include "com/object.h"
#include "controls/commctrl.h"
#include "controls_internal.h"
#include "ctlhost/control_base.h"
#include "grid_model.h"
#include "oleaut/bstr.h"
#include "oleaut/no_typeinfo.h"
#include "oleaut/safearray.h"
#include "own_control.h"
#include "window/system.h"

namespace hosted {

namespace {

using grid::Model;

// Runs a grid as a COM control with its own window. Interface methods check their arguments and
// change the model; those that alter the look end in Changed(), which keeps the scroll position in
// range and asks for a repaint. Cell writes only set stale flags, which Settle() works off before
// a read or a paint. Window messages enter through OnMessage, where HitTest or the list of shown
// rows turns a point or a key into a row, and the container hears of it by events. Rows and
// columns count from 1, with 0 for none, while the shown list holds row numbers less one.
constexpr int kHeaderH = kGridHeaderHeight;
constexpr int kRowH = kGridRowHeight;
constexpr int kScrollW = kGridScrollWidth;
constexpr int kBoxW = 14;        // the expand box of a group row
constexpr int kScrollStep = 20;  // pixels the columns move by an arrow
// A cell's text: one line, "&" as it is, tabs expanded to the next tab stop
// (every eight characters), as a cell's width is measured too.
constexpr UINT kCellTextFormat = DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS;
constexpr const char* kClassName = "PelorinGridControl";
constexpr std::size_t kFitSample = 500;  // rows measured to fit a column

// GetKeyState is negative while a key is down, so both keys held give 1 + 2 = 3. The mouse and key
// events carry these bits, and ClickRow and OnKey test them.
SHORT ShiftState() {
  SHORT s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= 1;
  if (GetKeyState(VK_CONTROL) < 0) s |= 2;
  return s;
}

class GridControl;

// The drop target of a grid's window: asks the grid's owner by event 22 and
// hands a drop over by event 4.
class GridDropTarget : public COleDropTarget {
 public:
  // The pointer is not counted: the target is a member of the grid it points to, so the two live
  // equally long.
  explicit GridDropTarget(GridControl* owner) : owner_(owner) {}
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override;
  DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint) override;
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override;
  void OnDragLeave(CWnd*) override {}

 private:
  GridControl* owner_;
};

// Leads from an in-place editor to its grid, since a window procedure is given only the window's
// handle. BeginEdit adds the entry and EndEdit removes it. The map is not deleted, so it outlasts
// the destruction of statics at process end.
std::unordered_map<HWND, GridControl*>& Editors() {
  static auto* m = new std::unordered_map<HWND, GridControl*>;
  return *m;
}

// The object can work without its window: while hwnd_ is null the operations still change the
// model, and the geometry counts with an empty client area. CreateControlWindow and
// DestroyControlWindow may thus come and go around a model that stays.
class GridControl : public com::ObjectRoot,
                    public oleaut::NoTypeInfo<IGridControl>,
                    public ctlhost::WindowControl,
                    public com::ConnectionPointContainer {
 public:
  using Interfaces =
      com::InterfaceTable<GridControl, IGridControl, com::Via<IDispatch, IGridControl>, CTLHOST_WINDOW_CONTROL_ENTRIES,
                          IConnectionPointContainer, com::AnswerAs<&kOwnGrid, IGridControl>>;

  GridControl() : point_(static_cast<IGridControl*>(this), this, DIID_GridControlEvents), drop_(this) {
    AddConnectionPoint(&point_);
    ResetLook();
  }
  // The sinks are let go before the window, because DestroyControlWindow ends an open edit and
  // EndEdit fires an event. The font goes last, once no window can paint with it.
  void FinalRelease() {
    point_.UnadviseAll();
    DestroyControlWindow();
    if (font_) DeleteObject(font_);
  }

  // The window
  HWND ControlWindow() const override { return hwnd_; }
  bool CreateControlWindow(HWND parent, const RECT& r) override {
    InitCommonControls();  // the in-place editor paints through the controls layer
    // The static makes the registration run once, for the first window. Its result is not tested
    // here: without the class, CreateWindowExA below fails and the method returns false.
    static const bool registered = RegisterControlClass(kClassName, &ControlWindowProcedure<GridControl>);
    (void)registered;
    // `this` travels as the creation parameter, and AttachWindow sets hwnd_ at WM_NCCREATE, so
    // messages sent before this call returns already find the handle.
    hwnd_ = CreateWindowExA(0, kClassName, "", WS_CHILD | WS_TABSTOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                            parent, nullptr, nullptr, this);
    if (!hwnd_) return false;
    drop_.Register(CWnd::FromHandle(hwnd_));
    return true;
  }
  void DestroyControlWindow() override {
    // The edit is dropped while the editor's parent still exists, and the drop target is revoked
    // while the handle is still valid.
    EndEdit(false);
    drop_.Revoke();
    if (hwnd_) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }

  // IGridControl
  HRESULT ColumnCount(LONG* count) override { return Out(count, model_.LastColumn() + 1); }
  HRESULT Clear() override {
    // The edit ends without a commit, so its text does not go into a cell that is about to vanish.
    // Colours and flags outlive Clear(); Initialize() resets those too.
    EndEdit(false);
    model_.Clear();
    topRow_ = 0;
    leftX_ = 0;
    cursor_ = anchor_ = 0;
    lastInserted_ = 0;
    return Changed();
  }
  HRESULT FindColumnByData(VARIANT data, LONG* column) override {
    if (!column) return E_POINTER;
    *column = 0;
    for (int c = 1; c <= model_.LastColumn(); ++c) {
      const VARIANT& d = model_.ColumnAt(c).data;
      // Empty data matches nothing, not even an empty argument. The lowest matching column number
      // wins, and 0 with S_OK means none.
      if (d.vt == VT_EMPTY || data.vt == VT_EMPTY) continue;
      if (VarCmp(const_cast<VARIANT*>(&d), &data, 0, 0) == VARCMP_EQ) {
        *column = c;
        break;
      }
    }
    return S_OK;
  }
  // Kinds run from 1 to 6 and index colors_ from 0, so kind 5 sets colors_[4], the back colour of
  // selected rows. The mask drops the top byte, as red, green and blue lie in the lower three.
  HRESULT SetElementColor(LONG kind, LONG color) override {
    if (kind < 1 || kind > 6) return DISP_E_BADINDEX;
    colors_[static_cast<std::size_t>(kind - 1)] = static_cast<COLORREF>(color) & 0xFFFFFF;
    return Changed();
  }
  HRESULT Initialize() override {
    Clear();
    ResetLook();
    return Changed();
  }
  // The caller passes 0 to begin and hands each answer back: with rows 2 and 5 selected the cursor
  // goes 0, 2, 5, 0, the last with S_FALSE. A negative cursor counts as 0.
  HRESULT NextSelectedRow(LONG* cursor) override {
    if (!cursor) return E_POINTER;
    *cursor = model_.NextSelected(std::max<LONG>(*cursor, 0) + 1);
    return *cursor ? S_OK : S_FALSE;
  }
  // Answers from the last press, release or double click that HitTest placed in the rows area, so
  // a handler of the mouse events can ask which cell was meant. Row and column are 0 if the point
  // was on no cell.
  HRESULT GetHitInfo(LONG* row, LONG* column, LONG* onCell) override {
    if (!row || !column || !onCell) return E_POINTER;
    *row = hit_.row;
    *column = hit_.column;
    *onCell = hit_.onCell ? 1 : 0;
    return S_OK;
  }
  HRESULT RowCount(LONG* count) override { return Out(count, model_.RowCount()); }
  HRESULT LastColumn(LONG* column) override { return Out(column, model_.LastColumn()); }
  HRESULT SelectedCount(LONG* count) override { return Out(count, model_.SelectedCount()); }
  // The ends may come in either order and are cut to the rows that exist: 8 and 3 in a grid of 5
  // rows give 3 to 5. When no row is left the cursor stays. No selection event is fired, as that
  // one reports the user's clicks and keys.
  HRESULT SelectRows(LONG first, LONG last, LONG flag) override {
    if (first > last) std::swap(first, last);
    first = std::max<LONG>(first, 1);
    last = std::min<LONG>(last, model_.RowCount());
    model_.SelectRange(first, last, flag != 0);
    if (first <= last) cursor_ = anchor_ = first;
    return Changed();
  }
  // Walks like NextSelectedRow, but the end is 0 with S_OK and not S_FALSE.
  HRESULT NextHiddenColumn(LONG* cursor) override {
    if (!cursor) return E_POINTER;
    for (LONG c = std::max<LONG>(*cursor, 0) + 1; c <= model_.LastColumn(); ++c)
      if (model_.ColumnAt(c).hidden) {
        *cursor = c;
        return S_OK;
      }
    *cursor = 0;
    return S_OK;
  }
  HRESULT InsertColumn(LONG index, BSTR title) override {
    // A column is only taken past the last one: with three columns, index 3 is refused and 4
    // accepted. lastInserted_ keeps the index for SetLastColumnWidth, which names no column
    // itself.
    if (index < 1 || index <= model_.LastColumn()) return DISP_E_BADINDEX;
    model_.InsertColumn(index, std::u16string(oleaut::BstrView(title)));
    lastInserted_ = index;
    FitColumn(index);
    return Changed();
  }
  HRESULT GetColumnTitle(LONG column, BSTR* title) override {
    return GetColumnText(column, title, &grid::Column::title);
  }
  HRESULT SetValueKind(LONG column, LONG kind) override {
    return SetColumnField(column, &grid::Column::kind, kind, Then::kFit);
  }
  HRESULT GetValueKind(LONG column, LONG* kind) override { return GetColumnField(column, kind, &grid::Column::kind); }
  HRESULT SetHidden(LONG column, LONG hidden) override {
    return SetColumnField(column, &grid::Column::hidden, hidden != 0, Then::kRepaint);
  }
  HRESULT GetHidden(LONG column, LONG* hidden) override {
    return GetColumnField(column, hidden, &grid::Column::hidden);
  }
  HRESULT SetColumnData(LONG column, VARIANT data) override {
    return SetColumnField(column, &grid::Column::data, data, Then::kNothing);
  }
  HRESULT GetColumnData(LONG column, VARIANT* data) override {
    if (!data) return E_POINTER;
    // Initialized before the check, so the caller can clear the output after a failure too.
    // Whatever it held before is not freed.
    VariantInit(data);
    if (!model_.ValidColumn(column)) return DISP_E_BADINDEX;
    return VariantCopy(data, &model_.ColumnAt(column).data);
  }
  HRESULT SetRowData(LONG row, VARIANT data) override {
    // Only the lower bound is checked, here and in SetCell, so a row past the last goes on to the
    // model.
    if (row < 1) return DISP_E_BADINDEX;
    model_.SetRowData(row, data);
    return S_OK;
  }
  HRESULT GetRowData(LONG row, VARIANT* data) override {
    if (!data) return E_POINTER;
    VariantInit(data);
    if (!model_.ValidRow(row)) return DISP_E_BADINDEX;
    return VariantCopy(data, &model_.RowAt(row).data);
  }
  HRESULT SetCell(LONG row, LONG column, VARIANT value) override {
    if (row < 1 || !model_.ValidColumn(column)) return DISP_E_BADINDEX;
    model_.SetCell(row, column, value);
    // Called after the write, because it reads the row, which may not have existed before. Sorting
    // and totals are left for later, so a fill of many cells does not pay for them each time.
    CellsChanged(row);
    return S_OK;
  }
  HRESULT GetCell(LONG row, LONG column, VARIANT* value) override {
    if (!value) return E_POINTER;
    VariantInit(value);
    if (!model_.ValidRow(row) || !model_.ValidColumn(column)) return DISP_E_BADINDEX;
    // A group row's total may be out of date until this runs. The variant read next still belongs
    // to the model, and VariantCopy makes the caller's own.
    Settle();
    const VARIANT v = model_.Cell(row, column);
    return VariantCopy(value, &v);
  }
  HRESULT GetDisplayPosition(LONG column, LONG* position) override {
    if (!position) return E_POINTER;
    if (!model_.ValidColumn(column)) return DISP_E_BADINDEX;
    *position = model_.PositionOf(column);
    return S_OK;
  }
  HRESULT MoveColumn(LONG column, LONG position) override {
    if (!model_.ValidColumn(column) || position < 1 || position > model_.LastColumn()) return DISP_E_BADINDEX;
    model_.MoveColumn(column, position);
    return Changed();
  }
  HRESULT SetResortMode(LONG mode) override {
    // Turning the mode on sorts at once. Later cell writes only set cellsChanged_, and the rows
    // are sorted again when SetRedraw turns painting on.
    resort_ = mode != 0;
    if (resort_) model_.Resort();
    return Changed();
  }
  HRESULT Sort(LONG column, LONG order, LONG flag) override {
    if (!model_.ValidColumn(column)) return DISP_E_BADINDEX;
    model_.Sort(column, order ? 1 : 0, flag != 0);
    // The rows have just been put in order, so SetRedraw need not sort them again.
    cellsChanged_ = false;
    return Changed();
  }
  HRESULT SetGroupColumn(LONG column, LONG on, LONG color, LONG) override {
    if (!model_.ValidColumn(column)) return DISP_E_BADINDEX;
    // Column 0 stands for no grouping. Switching off a column that is not the group column changes
    // nothing in the model, and the group colour is passed along unchanged when grouping ends.
    if (on)
      model_.SetGroupColumn(column, static_cast<COLORREF>(color) & 0xFFFFFF);
    else if (model_.GroupColumn() == column)
      model_.SetGroupColumn(0, model_.GroupColor());
    return Changed();
  }
  HRESULT SetSelectionStyle(LONG style) override {
    // Style 2 colours each selected row, style 1 only the selected row that has the cursor, and
    // style 3 none. The selection in the model is the same for all three.
    if (style < 1 || style > 3) return E_INVALIDARG;
    selectionStyle_ = style;
    return Changed();
  }
  // Window handles carry 32 significant bits, so the cut to LONG loses nothing in a 64-bit
  // process.
  HRESULT GetWindow(LONG* hwnd) override { return Out(hwnd, static_cast<LONG>(reinterpret_cast<LONG_PTR>(hwnd_))); }
  HRESULT RemoveAllRows() override {
    // As in Clear(), the open edit must not write into a row that is going. lastInserted_ is left
    // alone here, since the columns stay.
    EndEdit(false);
    model_.RemoveAllRows();
    topRow_ = 0;
    leftX_ = 0;
    cursor_ = anchor_ = 0;
    return Changed();
  }
  HRESULT FindRowByData(VARIANT data, LONG* row) override { return Out(row, model_.FindRowByData(data)); }
  HRESULT SetMultiSelect(LONG flag) override {
    multi_ = flag != 0;
    return S_OK;
  }
  HRESULT GetCellText(LONG row, LONG column, BSTR* text) override {
    if (!text) return E_POINTER;
    *text = nullptr;
    Settle();
    // Row -1 with column 0 asks for the selection as text: the shown columns with tabs between
    // them, each row closed by a line break. Two selected rows of two columns give "a", tab, "b",
    // CR LF, "c", tab, "d", CR LF.
    if (row == -1 && column == 0) {
      std::u16string all;
      std::vector<int> shown = model_.ShownColumns();
      for (LONG r = model_.NextSelected(1); r; r = model_.NextSelected(r + 1)) {
        for (std::size_t i = 0; i < shown.size(); ++i) {
          if (i) all += u'\t';
          all += model_.ShownText(r, shown[i]);
        }
        all += u"\r\n";
      }
      *text = oleaut::AllocBstr(all);
      return S_OK;
    }
    // Row 0 is the header, so this answers the column's title.
    if (row == 0 && model_.ValidColumn(column)) {
      *text = oleaut::AllocBstr(model_.ColumnAt(column).title);
      return S_OK;
    }
    if (!model_.ValidRow(row) || !model_.ValidColumn(column)) return DISP_E_BADINDEX;
    *text = oleaut::AllocBstr(model_.ShownText(row, column));
    return S_OK;
  }
  HRESULT SetValueColumn(LONG column, LONG flag) override {
    return SetColumnField(column, &grid::Column::valueColumn, flag != 0, Then::kRepaint);
  }
  HRESULT SetEditable(LONG column, LONG flag) override {
    return SetColumnField(column, &grid::Column::editable, flag != 0, Then::kNothing);
  }
  HRESULT GetChildCount(LONG row, LONG* count) override {
    if (!count) return E_POINTER;
    if (!model_.ValidRow(row)) return DISP_E_BADINDEX;
    *count = model_.RowAt(row).group ? model_.RowAt(row).children : 0;
    return S_OK;
  }
  HRESULT EnsureRowVisible(LONG row) override {
    if (!model_.ValidRow(row)) return DISP_E_BADINDEX;
    // ScrollToRow finds only shown rows, so the group around the row is opened first; a 0 from
    // GroupOf means there is none to open.
    if (int g = model_.GroupOf(row)) model_.SetExpanded(g, true);
    ScrollToRow(row);
    return Changed();
  }
  HRESULT SetRedraw(LONG flag) override {
    // While painting is off, WM_PAINT draws nothing and cell writes ask for no repaint. Turning it
    // on sorts once for the writes made meanwhile, if the resort mode is on, and Changed() then
    // repaints the grid.
    redraw_ = flag != 0;
    if (redraw_ && resort_ && cellsChanged_) {
      model_.Resort();
      cellsChanged_ = false;
    }
    return Changed();
  }
  HRESULT FindValue(VARIANT value, LONG* row, LONG* column, LONG matchCase, LONG wholeCell) override {
    if (!row || !column) return E_POINTER;
    std::u16string want = Model::ValueText(value);
    // Fold lowers ASCII letters only; other letters still have to match in case.
    if (!matchCase) want = Fold(want);
    std::vector<int> shown = model_.ShownColumns();
    // The search goes on after the cell passed in. From row 3 and a column at position 2 it looks
    // at row 3 from position 3, then at row 4 from position 1; a row below 1 starts at the top.
    // The start is read before both outputs become 0, which is also the answer for no match.
    LONG startRow = *row < 1 ? 1 : *row;
    int startPos = *row < 1 ? 0 : model_.PositionOf(*column);
    *row = *column = 0;
    if (want.empty()) return S_OK;
    for (LONG r = startRow; r <= model_.RowCount(); ++r) {
      for (int c : shown) {
        if (r == startRow && model_.PositionOf(c) <= startPos) continue;
        std::u16string text = model_.ShownText(r, c);
        if (!matchCase) text = Fold(text);
        bool found = wholeCell ? text == want : text.find(want) != std::u16string::npos;
        if (found) {
          *row = r;
          *column = c;
          return S_OK;
        }
      }
    }
    return S_OK;
  }
  HRESULT SetRangeBackColor(LONG firstRow, LONG lastRow, LONG firstColumn, LONG lastColumn, LONG color) override {
    firstRow = std::max<LONG>(firstRow, 1);
    lastRow = std::min<LONG>(lastRow, model_.RowCount());
    firstColumn = std::max<LONG>(firstColumn, 1);
    lastColumn = std::min<LONG>(lastColumn, model_.LastColumn());
    model_.SetBack(firstRow, lastRow, firstColumn, lastColumn, static_cast<COLORREF>(color) & 0xFFFFFF);
    return Changed();
  }
  HRESULT Refresh(LONG) override {
    // Measures the columns even with auto fit off: that flag only stops the measuring that follows
    // cell writes.
    for (int c = 1; c <= model_.LastColumn(); ++c) FitColumn(c);
    return Changed();
  }
  HRESULT SetCellText(LONG row, LONG column, BSTR text) override {
    CComVariant v(std::u16string_view(oleaut::BstrView(text)));
    return SetCell(row, column, v);
  }
  HRESULT GetCellValueText(LONG row, LONG column, BSTR* text) override {
    if (!text) return E_POINTER;
    *text = nullptr;
    if (!model_.ValidRow(row) || !model_.ValidColumn(column)) return DISP_E_BADINDEX;
    Settle();
    *text = oleaut::AllocBstr(Model::ValueText(model_.Cell(row, column)));
    return S_OK;
  }
  HRESULT ColumnAtPosition(LONG position, LONG* column) override {
    if (!column) return E_POINTER;
    const auto& order = model_.Order();
    *column = position >= 1 && position <= static_cast<LONG>(order.size())
                  ? order[static_cast<std::size_t>(position - 1)]
                  : 0;
    return S_OK;
  }
  HRESULT SetLastColumnWidth(LONG width) override {
    if (!model_.ValidColumn(lastInserted_)) return DISP_E_BADINDEX;
    // A width of 0 or less is stored as 0, and Width() then falls back to the fitted width, which
    // the next line brings up to date.
    model_.ColumnAt(lastInserted_).width = std::max<LONG>(width, 0);
    FitColumn(lastInserted_);
    return Changed();
  }
  HRESULT SetNumberFormat(LONG column, BSTR format) override {
    return SetColumnField(column, &grid::Column::format, std::u16string(oleaut::BstrView(format)), Then::kFit);
  }
  HRESULT ApplyHidden() override {
    Clamp();
    return Changed();
  }
  HRESULT SetAutoFit(LONG flag) override {
    autoFit_ = flag != 0;
    return S_OK;
  }
  HRESULT SetScale(LONG column, DOUBLE factor) override {
    return SetColumnField(column, &grid::Column::scale, factor, Then::kFit);
  }
  HRESULT GetScale(LONG column, DOUBLE* factor) override {
    return GetColumnField(column, factor, &grid::Column::scale);
  }
  HRESULT GetNumberFormat(LONG column, BSTR* format) override {
    return GetColumnText(column, format, &grid::Column::format);
  }
  HRESULT AttachColumnObject(LONG column, IUnknown* object) override {
    return SetColumnField(column, &grid::Column::object, object, Then::kNothing);
  }
  HRESULT SetFrozen(LONG columns, LONG rows) override {
    frozen_ = {columns, rows};
    return S_OK;
  }
  HRESULT SetAggregate(LONG column, LONG flag) override {
    const HRESULT hr = SetColumnField(column, &grid::Column::aggregate, flag != 0, Then::kNothing);
    if (FAILED(hr)) return hr;
    // The totals are not run here: Changed() asks for a paint, and Settle() brings them up to date
    // before it.
    groupsStale_ = true;
    return Changed();
  }
  HRESULT ArrangeGroups() override {
    model_.ArrangeGroups();
    // With the flag cleared, the next Settle() does not run Aggregate() again.
    groupsStale_ = false;
    return Changed();
  }
  HRESULT SelectRowsByData(VARIANT rowData) override {
    if (rowData.vt != (VT_ARRAY | VT_VARIANT) || !rowData.parray) return DISP_E_TYPEMISMATCH;
    // The bounds are read from the array, since it need not begin at 0. With upper starting below
    // lower, an empty array or a failed read only clears the selection and the cursor.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(rowData.parray, 1, &lower);
    SafeArrayGetUBound(rowData.parray, 1, &upper);
    model_.ClearSelection();
    cursor_ = anchor_ = 0;
    // Each value selects the first row that carries it; whole numbers (the
    // rowset positions the views give) are found in one pass over the rows,
    // so that a large selection costs no more than the rows.
    std::unordered_map<LONG, LONG> wanted;  // value -> its index in the array
    std::unordered_set<LONG> values;
    // The cursor goes to the row of the earliest array value found, whatever order the rows turn
    // up in. Take values 70 and 50 at indexes 0 and 1, found in rows 9 and 2: if row 2 comes up
    // first it sets first to 1 and takes the cursor, then row 9 with index 0 takes it over.
    LONG first = upper + 1;  // the index of the value the cursor goes to
    std::vector<int> found;
    for (LONG i = lower; i <= upper; ++i) {
      VARIANT v;
      VariantInit(&v);
      if (FAILED(SafeArrayGetElement(rowData.parray, &i, &v))) continue;
      if (v.vt == VT_I4) {
        // emplace keeps the first index of a value that appears twice.
        wanted.emplace(v.lVal, i);
        values.insert(v.lVal);
      } else if (int r = model_.FindRowByData(v)) {
        found.push_back(r);
        if (i < first) first = i, cursor_ = r;
      }
      VariantClear(&v);
    }
    for (const auto& [r, value] : model_.FindRowsByWholeData(values)) {
      found.push_back(r);
      if (const LONG index = wanted[value]; index < first) first = index, cursor_ = r;
    }
    for (int r : found) model_.Select(r, true);
    anchor_ = cursor_;
    return Changed();
  }
  HRESULT SetEvaluator(LONG_PTR evaluator, VARIANT eventColumns, VARIANT formatColumns) override {
    auto ids = [](const VARIANT& v, std::vector<LONG>* out) {
      if (v.vt != (VT_ARRAY | VT_VARIANT) || !v.parray) return false;
      LONG lower = 0, upper = -1;
      SafeArrayGetLBound(v.parray, 1, &lower);
      SafeArrayGetUBound(v.parray, 1, &upper);
      for (LONG i = lower; i <= upper; ++i) {
        VARIANT e;
        VariantInit(&e);
        SafeArrayGetElement(v.parray, &i, &e);
        VARIANT n;
        VariantInit(&n);
        // An element that cannot be read or converted becomes 0 rather than being left out, so the
        // later ones keep their places in the list. n ends as a VT_I4 or unfilled and needs no
        // clearing.
        out->push_back(SUCCEEDED(VariantChangeType(&n, &e, 0, VT_I4)) ? n.lVal : 0);
        VariantClear(&e);
      }
      return true;
    };
    std::vector<LONG> events, formats;
    // Without an evaluator the arrays are not looked at, so a null one may come with any arguments
    // and two empty lists go to the model.
    if (evaluator && (!ids(eventColumns, &events) || !ids(formatColumns, &formats))) return DISP_E_TYPEMISMATCH;
    model_.SetEvaluator(reinterpret_cast<IUnknown*>(evaluator), std::move(events), std::move(formats));
    return Changed();
  }

  HRESULT SetRow(LONG row, LONG count, const LONG* columns, GridCell* cells, VARIANT* data) override {
    if (count < 0) return E_INVALIDARG;
    if (count && (!columns || !cells)) return E_POINTER;
    if (row < 1) return DISP_E_BADINDEX;
    // The columns are checked before TakeRow runs, so a refused call leaves the grid unchanged.
    for (LONG i = 0; i < count; ++i)
      if (!model_.ValidColumn(columns[i])) return DISP_E_BADINDEX;
    model_.TakeRow(row, count, columns, cells, data);
    // With a count of 0 no cell was written, and nothing goes stale.
    if (count) CellsChanged(row);
    return S_OK;
  }

  // What tests read.
  void Read(GridView* v) {
    // Widths and group totals must be current before they are copied out.
    Settle();
    v->columns.clear();
    for (int c = 1; c <= model_.LastColumn(); ++c) {
      const grid::Column& col = model_.ColumnAt(c);
      v->columns.push_back(
          {col.title, col.kind, col.hidden, col.format, col.scale, col.editable, model_.PositionOf(c), Width(c)});
    }
    v->order = model_.Order();
    v->selected.clear();
    v->groupRow.clear();
    v->expanded.clear();
    for (LONG r = 1; r <= model_.RowCount(); ++r) {
      v->selected.push_back(model_.Selected(r));
      v->groupRow.push_back(model_.RowAt(r).group);
      v->expanded.push_back(model_.RowAt(r).expanded);
    }
    v->cursor = cursor_;
    v->topRow = TopRowNumber();
    v->leftPixel = leftX_;
    v->sortColumn = model_.SortColumn();
    v->sortOrder = model_.SortOrder();
    v->editing = editor_ != nullptr;
    v->elementColors.assign(colors_.begin(), colors_.end());
    v->paintedRows = paintedRows_;
  }
  COLORREF BackOf(LONG row, LONG column) {
    Settle();
    if (!model_.ValidRow(row) || !model_.ValidColumn(column)) return CLR_INVALID;
    return CellBack(row, column);
  }
  RECT CellRectOf(LONG row, LONG column) {
    Settle();
    RECT none{0, 0, 0, 0};
    if (!model_.ValidRow(row) || !model_.ValidColumn(column) || model_.ColumnAt(column).hidden) return none;
    const auto& shown = model_.Shown();
    auto it = std::find(shown.begin() + std::min<std::size_t>(static_cast<std::size_t>(topRow_), shown.size()),
                        shown.end(), static_cast<int>(row - 1));
    if (it == shown.end()) return none;
    int line = static_cast<int>(it - shown.begin()) - topRow_;
    // PageRows() counts whole rows; the line after them may show in part and still gets its
    // rectangle.
    if (line >= PageRows() + 1) return none;
    RECT h = HeaderRectOf(column);
    return RECT{h.left, kHeaderH + line * kRowH, h.right, kHeaderH + (line + 1) * kRowH};
  }
  RECT HeaderRectOf(LONG column) {
    RECT none{0, 0, 0, 0};
    if (!model_.ValidColumn(column) || model_.ColumnAt(column).hidden) return none;
    // The first column starts left of the window by the pixels scrolled: with leftX_ at 30 and
    // widths of 100 and 80, the second column runs from 70 to 150.
    int x = -leftX_;
    for (int c : model_.ShownColumns()) {
      int w = Width(c);
      if (c == column) return RECT{x, 0, x + w, kHeaderH};
      x += w;
    }
    return none;
  }

  void AttachWindow(HWND hwnd) { hwnd_ = hwnd; }

  // Window messages
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even with painting off: they validate the window, and
        // without them WM_PAINT would keep coming.
        HDC dc = BeginPaint(hwnd_, &ps);
        if (redraw_) Paint(dc);
        EndPaint(hwnd_, &ps);
        return 0;
      }
      case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(wParam)); return 0;
      // Paint() fills the whole client area itself, so erasing it first would only add flicker.
      case WM_ERASEBKGND: return 1;
      case WM_SIZE:
        // A larger window shows more at once, which lowers the furthest position the grid may be
        // scrolled to.
        Clamp();
        InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
      // In a dialog the arrows, Tab, Enter and Escape would otherwise go to the dialog's own
      // keyboard handling.
      case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        OnButtonDown(message == WM_LBUTTONDOWN ? 1 : 2, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
      case WM_LBUTTONUP: OnButtonUp(1, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
      case WM_RBUTTONUP:
        // The default handling asks for the context menu, which goes up to
        // the window hosting the grid.
        OnButtonUp(2, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return DefWindowProcA(hwnd_, message, wParam, lParam);
      // The class is registered with CS_DBLCLKS, so the second press of a double click comes here
      // and not to OnButtonDown.
      case WM_LBUTTONDBLCLK: OnDoubleClick(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
      case WM_MOUSEMOVE:
        if (dragThumb_) DragThumb(GET_Y_LPARAM(lParam));
        if (dragHThumb_) DragHThumb(GET_X_LPARAM(lParam));
        return 0;
      // One wheel message moves three rows whatever the size of its delta, upward for a positive
      // one.
      case WM_MOUSEWHEEL: ScrollBy(GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -3 : 3); return 0;
      case WM_KEYDOWN: OnKey(static_cast<int>(wParam)); return 0;
      // The focus frame on the cursor's row is drawn only while the grid has the focus, so both
      // changes need a repaint.
      case WM_SETFOCUS:
      case WM_KILLFOCUS: InvalidateRect(hwnd_, nullptr, FALSE); return 0;
      default: return DefWindowProcA(hwnd_, message, wParam, lParam);
    }
  }

  // The in-place editor's keys and focus.
  LRESULT OnEditorMessage(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC base = editorProc_;
    // Enter commits the text and Escape drops it. EndEdit destroys the editor, so the message must
    // not go on to its old procedure.
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
      EndEdit(wParam == VK_RETURN);
      return 0;
    }
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
    if (message == WM_KILLFOCUS) {
      // The edit control finishes its own focus handling first, because EndEdit destroys it.
      // Leaving the editor commits, as Enter does.
      LRESULT r = CallWindowProcA(base, edit, message, wParam, lParam);
      EndEdit(true);
      return r;
    }
    return CallWindowProcA(base, edit, message, wParam, lParam);
  }

  // Drop target
  DROPEFFECT DropTest(COleDataObject* data) {
    IDataObject* object = data ? data->GetIDataObject(FALSE) : nullptr;
    if (!object) return DROPEFFECT_NONE;
    // The handler answers through the reference; if nobody sets it, the drop is refused.
    // OnDragEnter and OnDragOver both come here, so the event is fired again and again during one
    // drag.
    VARIANT_BOOL accept = VARIANT_FALSE;
    Fire(kGridDropTest, {ArgUnknown(object), ArgRefBool(&accept)});
    return accept ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  BOOL Drop(COleDataObject* data) {
    IDataObject* object = data ? data->GetIDataObject(FALSE) : nullptr;
    if (!object) return FALSE;
    Fire(kGridDrop, {ArgUnknown(object)});
    return TRUE;
  }

 private:
  // Row and column stay 0 for a point on no cell; over a header only the column is set.
  struct Hit {
    LONG row = 0, column = 0;
    bool onCell = false;
  };
  // The arrow areas scroll by a step, the track areas by a page, and the thumbs start a drag.
  // kBelow is a point in the body that lies on no cell, which includes the space to the right of
  // the last column.
  enum class Area {
    kNone,
    kHeader,
    kCell,
    kBelow,
    kScrollUp,
    kScrollDown,
    kTrackAbove,
    kTrackBelow,
    kThumb,
    kScrollLeft,
    kScrollRight,
    kTrackLeft,
    kTrackRight,
    kHThumb
  };

  static LRESULT EditorProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto it = Editors().find(hwnd);
    // Covers a message that arrives while the editor has no entry in the map.
    if (it == Editors().end()) return DefWindowProcA(hwnd, message, wParam, lParam);
    return it->second->OnEditorMessage(hwnd, message, wParam, lParam);
  }

  template <class T>
  static HRESULT Out(T* out, T value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  static std::u16string Fold(std::u16string s) {
    for (char16_t& c : s) c = AsciiToLower(c);
    return s;
  }

  void Fire(DISPID id, std::initializer_list<VARIANT> args) {
    oleaut::FireEvent(point_, id, std::span<const VARIANT>(args.begin(), args.size()));
  }

  void ResetLook() {
    // By index: the back of odd rows, the back of even rows, the grid lines, the area beyond the
    // cells, the selected rows and the header buttons. SetElementColor counts the same list from
    // 1.
    colors_ = {RGB(255, 255, 255), RGB(255, 255, 255),           RGB(0xC0, 0xC0, 0xC0),
               RGB(255, 255, 255), GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_BTNFACE)};
    selectionStyle_ = 2;
    multi_ = true;
    resort_ = false;
    redraw_ = true;
    autoFit_ = true;
  }

  // The common end of operations that alter the look. Clamp runs first, since fewer rows or
  // narrower columns can leave the scroll position past the end. The result is S_OK so that
  // callers can return it directly.
  HRESULT Changed() {
    Clamp();
    if (hwnd_ && redraw_) InvalidateRect(hwnd_, nullptr, FALSE);
    return S_OK;
  }
  // A column's property written, then its automatic width fitted again and
  // the grid repainted, only repainted, or nothing more; and read back.
  enum class Then { kFit, kRepaint, kNothing };
  // One body for the column setters: the member pointer names the field to write, and `then` picks
  // what follows. kFit is meant for fields that change the texts or their widths, and includes the
  // repaint.
  template <class Field, class Value>
  HRESULT SetColumnField(LONG column, Field grid::Column::*field, Value&& value, Then then) {
    if (!model_.ValidColumn(column)) return DISP_E_BADINDEX;
    model_.ColumnAt(column).*field = std::forward<Value>(value);
    if (then == Then::kNothing) return S_OK;
    if (then == Then::kFit) FitColumn(column);
    return Changed();
  }
  // The cast lets a bool field answer a LONG, as in GetHidden, where true becomes 1. For a bad
  // column the output is left untouched.
  template <class Out, class Field>
  HRESULT GetColumnField(LONG column, Out* out, Field grid::Column::*field) {
    if (!out) return E_POINTER;
    if (!model_.ValidColumn(column)) return DISP_E_BADINDEX;
    *out = static_cast<Out>(model_.ColumnAt(column).*field);
    return S_OK;
  }
  // The output is null for a bad column; otherwise it is a new BSTR that the caller frees.
  HRESULT GetColumnText(LONG column, BSTR* out, std::u16string grid::Column::*field) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!model_.ValidColumn(column)) return DISP_E_BADINDEX;
    *out = oleaut::AllocBstr(model_.ColumnAt(column).*field);
    return S_OK;
  }
  // Only notes what has gone stale, so a fill of thousands of cells costs one Settle(). The row
  // must exist. Totals are concerned when the row is a group or a group column is set. Widths are
  // concerned only up to kFitSample, because FitColumn measures no further: row 500 counts, row
  // 501 does not.
  void CellsChanged(LONG row) {
    cellsChanged_ = true;
    if (model_.RowAt(row).group || model_.GroupColumn()) groupsStale_ = true;
    if (autoFit_ && static_cast<std::size_t>(row) <= kFitSample) fitStale_ = true;
    if (hwnd_ && redraw_) InvalidateRect(hwnd_, nullptr, FALSE);
  }
  // Brings derived state up to date before it is read or painted.
  void Settle() {
    // Totals come before widths, because FitColumn measures the texts of group rows too.
    if (groupsStale_) {
      model_.Aggregate();
      groupsStale_ = false;
    }
    if (fitStale_) {
      fitStale_ = false;
      for (int c = 1; c <= model_.LastColumn(); ++c) FitColumn(c);
    }
  }

  // Geometry
  HFONT Font() {
    // Made on first use and kept until FinalRelease. The negative height asks for characters 12
    // units high rather than for a cell of that height.
    if (!font_)
      font_ = CreateFontA(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                          CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH, "MS Sans Serif");
    return font_;
  }
  int Width(int c) const {
    const grid::Column& col = model_.ColumnAt(c);
    // A width set by the caller wins, even over a longer text; 0 means the fitted one.
    return col.width > 0 ? col.width : col.fitted;
  }
  void FitColumn(int c) {
    if (!model_.ValidColumn(c)) return;
    grid::Column& col = model_.ColumnAt(c);
    // The screen's device context is used, so a column can be fitted before the grid has a window.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font());
    auto measure = [&](const std::u16string& t) {
      std::string u = Utf16ToUtf8(t);
      if (u.find('\t') != std::string::npos) {
        // Tabs take the width they expand to when painted.
        RECT r{0, 0, 0, 0};
        DrawTextA(dc, u.c_str(), static_cast<int>(u.size()), &r, kCellTextFormat | DT_CALCRECT);
        return static_cast<int>(r.right - r.left);
      }
      SIZE s{0, 0};
      GetTextExtentPoint32A(dc, u.c_str(), static_cast<int>(u.size()), &s);
      return static_cast<int>(s.cx);
    };
    int w = measure(col.title) + 28;  // room for the sort arrow
    if (col.kind == kTickBox || col.kind == kPicture) w = std::max(w, 28);
    const LONG rows = std::min<LONG>(model_.RowCount(), static_cast<LONG>(kFitSample));
    for (LONG r = 1; r <= rows; ++r) {
      int extra = (model_.RowAt(r).group && c == model_.GroupColumn()) ? kBoxW + 4 : 0;
      // With a title 50 pixels wide and a widest cell of 90, the column gets max(50 + 28, 90 + 12)
      // = 102. A group row's text in the group column counts 14 + 4 = 18 more for the expand box.
      w = std::max(w, measure(model_.ShownText(r, c)) + 12 + extra);
    }
    // A text that would need more than 400 pixels is cut with an ellipsis when painted.
    col.fitted = std::clamp(w, 24, 400);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
  }
  RECT Client() const {
    RECT r{0, 0, 0, 0};
    if (hwnd_) GetClientRect(hwnd_, &r);
    return r;
  }
  // The shown columns side by side, in pixels.
  int TotalWidth() const {
    int w = 0;
    for (int c : model_.ShownColumns()) w += Width(c);
    return w;
  }
  // The scroll bars that show: the vertical one when the rows pass the
  // page, the horizontal one when the columns pass the width beside it
  // (each bar takes room from the other's page).
  struct Bars {
    bool vertical = false, horizontal = false;
  };
  Bars ScrollBars() {
    const RECT c = Client();
    const int rows = static_cast<int>(model_.Shown().size()), total = TotalWidth();
    Bars b;
    // The first pass takes the horizontal bar as absent and the second corrects for it. Say ten
    // rows just fit and the columns are too wide: pass one finds the horizontal bar only, and pass
    // two, with less height, has room for fewer than ten rows and adds the vertical one. A third
    // pass would change nothing, since a bar once found stays.
    for (int pass = 0; pass < 2; ++pass) {
      const int height = static_cast<int>(c.bottom) - kHeaderH - (b.horizontal ? kScrollW : 0);
      b.vertical = rows > std::max(1, height / kRowH);
      b.horizontal = total > static_cast<int>(c.right) - (b.vertical ? kScrollW : 0);
    }
    return b;
  }
  int PageRows() {
    RECT c = Client();
    const int bar = ScrollBars().horizontal ? kScrollW : 0;
    // Counts whole rows, and at least 1, so that paging still moves in a window too low for a
    // single row.
    return std::max(1, static_cast<int>((c.bottom - kHeaderH - bar) / kRowH));
  }
  // The width the cells have, beside the vertical scroll bar.
  int CellsWidth() {
    const RECT c = Client();
    return static_cast<int>(c.right) - (ScrollBars().vertical ? kScrollW : 0);
  }
  bool NeedsScroll() { return ScrollBars().vertical; }
  void Clamp() {
    // The last page stays full: 100 rows with 20 to a page let topRow_ go up to 80. When the rows
    // fit in one page it is held at 0.
    int maxTop = std::max(0, static_cast<int>(model_.Shown().size()) - PageRows());
    topRow_ = std::clamp(topRow_, 0, maxTop);
    leftX_ = std::clamp(leftX_, 0, std::max(0, TotalWidth() - CellsWidth()));
  }
  int TopRowNumber() {
    const auto& shown = model_.Shown();
    // Turns a place in the shown list into a row number, or 0 when no row is shown.
    return topRow_ < static_cast<int>(shown.size()) ? shown[static_cast<std::size_t>(topRow_)] + 1 : 0;
  }
  void ScrollBy(int lines) {
    topRow_ += lines;
    Clamp();
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
  }
  void ScrollXBy(int pixels) {
    leftX_ += pixels;
    Clamp();
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
  }
  // Scrolls the least that brings row r (shown) into the page.
  void ScrollToRow(LONG r) {
    const auto& shown = model_.Shown();
    // The binary search rests on the shown list being in ascending order. A row that is not in it
    // leaves the view as it is.
    auto it = std::lower_bound(shown.begin(), shown.end(), static_cast<int>(r - 1));
    if (it == shown.end() || *it != r - 1) return;
    int index = static_cast<int>(it - shown.begin());
    // With topRow_ at 10 and 20 rows to a page, places 10 to 29 are in view. Place 4 becomes the
    // first line, and place 35 gives topRow_ = 35 - 20 + 1 = 16, which makes it the last.
    if (index < topRow_)
      topRow_ = index;
    else if (index >= topRow_ + PageRows())
      topRow_ = index - PageRows() + 1;
    Clamp();
  }
  RECT ScrollRect() {
    RECT c = Client();
    // Begins under the header and ends above the horizontal bar, so the corner where the bars meet
    // belongs to neither.
    return RECT{c.right - kScrollW, kHeaderH, c.right, c.bottom - (ScrollBars().horizontal ? kScrollW : 0)};
  }
  RECT HScrollRect() {
    RECT c = Client();
    return RECT{0, c.bottom - kScrollW, c.left + CellsWidth(), c.bottom};
  }
  // The thumb of the horizontal scroll bar: its left and width in the track.
  std::pair<int, int> HThumb() {
    RECT s = HScrollRect();
    int track = std::max(0, static_cast<int>(s.right - s.left) - 2 * kScrollW);
    int total = std::max(1, TotalWidth()), page = CellsWidth();
    // The thumb is to the track as the page is to the columns: a track of 200, a page of 400 and
    // 800 pixels of columns give a width of 100. It is at least 10 wide, unless the track itself
    // is shorter.
    int w = std::min(track, std::max(10, static_cast<int>(static_cast<long long>(track) * page / total)));
    int range = std::max(1, total - page);
    // With a thumb of 100 in a track of 200 and leftX_ at 200 of a range of 400, it stands 100 *
    // 200 / 400 = 50 into the track. The product is taken in 64 bits so that very wide grids do
    // not overflow it.
    int left =
        static_cast<int>(s.left) + kScrollW + static_cast<int>((static_cast<long long>(track - w) * leftX_) / range);
    return {left, w};
  }
  // The thumb of the scroll bar: its top and height within the track.
  std::pair<int, int> Thumb() {
    RECT s = ScrollRect();
    int track = std::max(0, static_cast<int>(s.bottom - s.top) - 2 * kScrollW);
    int total = static_cast<int>(model_.Shown().size());
    int page = PageRows();
    // A track of 300 with 100 rows, 20 to a page, gives a height of 60. At topRow_ 40 of a range
    // of 80 the thumb stands 240 * 40 / 80 = 120 into the track, and at 80 it touches the end.
    int h = total ? std::max(10, track * page / std::max(total, 1)) : track;
    h = std::min(h, track);
    int range = std::max(1, total - page);
    int top =
        static_cast<int>(s.top) + kScrollW + static_cast<int>((static_cast<long long>(track - h) * topRow_) / range);
    return {top, h};
  }

  // Sorts a client point into an area and fills in the row and column where there is one. The bars
  // are tested before the cells because they lie over them, and the horizontal one first because
  // it runs along the very bottom.
  Area HitTest(POINT p, Hit* hit) {
    *hit = Hit{};
    RECT c = Client();
    if (p.x < 0 || p.y < 0 || p.x >= c.right || p.y >= c.bottom) return Area::kNone;
    const Bars bars = ScrollBars();
    if (bars.horizontal && p.y >= c.bottom - kScrollW) {
      RECT s = HScrollRect();
      if (p.x >= s.right) return Area::kNone;  // the corner between the bars
      auto [left, w] = HThumb();
      if (p.x < s.left + kScrollW) return Area::kScrollLeft;
      if (p.x >= s.right - kScrollW) return Area::kScrollRight;
      if (p.x < left) return Area::kTrackLeft;
      if (p.x >= left + w) return Area::kTrackRight;
      return Area::kHThumb;
    }
    if (p.y >= kHeaderH && bars.vertical && p.x >= c.right - kScrollW) {
      RECT s = ScrollRect();
      auto [top, h] = Thumb();
      if (p.y < s.top + kScrollW) return Area::kScrollUp;
      if (p.y >= s.bottom - kScrollW) return Area::kScrollDown;
      if (p.y < top) return Area::kTrackAbove;
      if (p.y >= top + h) return Area::kTrackBelow;
      return Area::kThumb;
    }
    int x = -leftX_;
    LONG column = 0;
    for (int col : model_.ShownColumns()) {
      int w = Width(col);
      if (p.x >= x && p.x < x + w) {
        column = col;
        break;
      }
      x += w;
    }
    if (p.y < kHeaderH) {
      hit->column = column;
      return column ? Area::kHeader : Area::kNone;
    }
    int line = (p.y - kHeaderH) / kRowH;
    const auto& shown = model_.Shown();
    std::size_t index = static_cast<std::size_t>(topRow_ + line);
    if (index >= shown.size() || !column) return Area::kBelow;
    hit->row = shown[index] + 1;
    hit->column = column;
    hit->onCell = true;
    return Area::kCell;
  }

  // The back colour of a row's cells that carry no range colour.
  COLORREF RowBack(LONG row, const grid::Row& r) const {
    // The same rules as CellBack without the range colour. PaintCell fills a cell again only when
    // the two differ, so one fill of the row serves the cells that have no colour of their own.
    if (model_.Selected(row) && (selectionStyle_ == 2 || (selectionStyle_ == 1 && row == cursor_))) return colors_[4];
    if (r.group) return model_.GroupColor();
    // The stripes follow the row's number and not its line on the screen, so a row keeps its
    // colour while the grid scrolls.
    return colors_[row % 2 ? 0 : 1];
  }
  COLORREF CellBack(LONG row, LONG column) const {
    const grid::Row& r = model_.RowAt(row);
    bool selected = model_.Selected(row) && (selectionStyle_ == 2 || (selectionStyle_ == 1 && row == cursor_));
    if (selected) return colors_[4];
    // A range colour gives way to the selection but covers the group and stripe colours.
    if (const COLORREF own = model_.Back(row, column); own != CLR_INVALID) return own;
    if (r.group) return model_.GroupColor();
    return colors_[row % 2 ? 0 : 1];
  }

  // Painting: the header, the rows in view and the scroll bar.
  void Paint(HDC dc) {
    // Runs before anything is measured, as it may change the column widths.
    Settle();
    RECT c = Client();
    const auto& shown = model_.Shown();
    const std::vector<int> columns = model_.ShownColumns();
    const Bars bars = ScrollBars();
    const int right = static_cast<int>(c.right) - (bars.vertical ? kScrollW : 0);
    // The whole client area gets this colour first, and what the header, rows and bars do not
    // cover keeps it.
    HBRUSH beyond = CreateSolidBrush(colors_[3]);
    FillRect(dc, &c, beyond);
    DeleteObject(beyond);
    HGDIOBJ oldFont = SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);

    // Header buttons, from the columns scrolled by.
    int x = -leftX_;
    for (int col : columns) {
      int w = Width(col);
      if (x >= right) break;
      // A column scrolled out to the left is not drawn but still moves x on.
      if (x + w <= 0) {
        x += w;
        continue;
      }
      RECT h{x, 0, std::min(x + w, right), kHeaderH};
      HBRUSH face = CreateSolidBrush(colors_[5]);
      FillRect(dc, &h, face);
      DeleteObject(face);
      RECT edge{x, 0, x + w, kHeaderH};
      DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
      const grid::Column& cd = model_.ColumnAt(col);
      // The sorted column's title stops 16 pixels before the edge, which leaves room for the arrow
      // that starts 13 pixels before it and is 8 wide.
      RECT t{x + 4, 1, x + w - (col == model_.SortColumn() ? 16 : 4), kHeaderH - 1};
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
      std::string title = Utf16ToUtf8(cd.title);
      DrawTextA(dc, title.c_str(), static_cast<int>(title.size()), &t,
                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | (cd.valueColumn ? DT_RIGHT : DT_LEFT));
      if (col == model_.SortColumn()) DrawSortArrow(dc, x + w - 13, model_.SortOrder() != 0);
      x += w;
    }
    // Where the cells end: at the last column, or at the page's right edge when the columns reach
    // that far.
    const int cellsRight = std::min(x, right);

    // Rows in view: each row's back colour in one fill, the cells of
    // another colour (ranges) over it, the grid lines as one-pixel fills.
    const int page = PageRows() + 1;
    int painted = 0;
    Brushes brushes;
    HBRUSH lines = brushes.Of(colors_[2]);
    for (int line = 0; line < page; ++line) {
      std::size_t index = static_cast<std::size_t>(topRow_ + line);
      if (index >= shown.size()) break;
      LONG row = shown[index] + 1;
      const grid::Row& rd = model_.RowAt(row);
      int y = kHeaderH + line * kRowH;
      const COLORREF rowBack = RowBack(row, rd);
      // The last pixel to the right and at the bottom is left for the grid lines.
      RECT band{0, y, cellsRight - 1, y + kRowH - 1};
      FillRect(dc, &band, brushes.Of(rowBack));
      int cx = -leftX_;
      for (int col : columns) {
        int w = Width(col);
        if (cx >= right) break;
        if (cx + w > 0) {
          RECT cell{cx, y, std::min(cx + w, right), y + kRowH};
          PaintCell(dc, row, col, rd, cell, brushes, rowBack);
        }
        cx += w;
      }
      // Grid line below the row, and the cursor's focus frame.
      RECT below{0, y + kRowH - 1, cellsRight, y + kRowH};
      FillRect(dc, &below, lines);
      if (row == cursor_ && GetFocus() == hwnd_) {
        RECT f{0, y, cellsRight, y + kRowH - 1};
        DrawFocusRect(dc, &f);
      }
      ++painted;
    }
    paintedRows_ = painted;
    // Grid lines between the columns, down the rows painted.
    const int bottom = kHeaderH + painted * kRowH;
    int lx = -leftX_;
    for (int col : columns) {
      lx += Width(col);
      if (lx > right) break;
      if (lx <= 0) continue;
      // The line takes the last pixel of its column, which the cell fills leave out.
      RECT down{lx - 1, kHeaderH, lx, bottom};
      FillRect(dc, &down, lines);
    }
    if (bars.vertical) PaintScrollBar(dc);
    if (bars.horizontal) PaintHScrollBar(dc);
    if (bars.vertical && bars.horizontal) {
      RECT corner{right, c.bottom - kScrollW, c.right, c.bottom};
      FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
    SelectObject(dc, oldFont);
  }

  // Solid brushes of one paint, one per colour.
  struct Brushes {
    std::vector<std::pair<COLORREF, HBRUSH>> made;
    HBRUSH Of(COLORREF c) {
      for (auto& [color, brush] : made)
        if (color == c) return brush;
      made.emplace_back(c, CreateSolidBrush(c));
      return made.back().second;
    }
    ~Brushes() {
      for (auto& entry : made) DeleteObject(entry.second);
    }
  };

  // `rowBack` is already painted under the row's cells.
  void PaintCell(HDC dc, LONG row, int col, const grid::Row& rd, const RECT& cell, Brushes& brushes, COLORREF rowBack) {
    COLORREF back = CellBack(row, col);
    if (back != rowBack) {
      RECT fill{cell.left, cell.top, cell.right - 1, cell.bottom - 1};
      FillRect(dc, &fill, brushes.Of(back));
    }
    const grid::Column& cd = model_.ColumnAt(col);
    // The highlight's text colour is used only where the selection's back colour was really
    // chosen, so a selected row that the selection style leaves uncoloured keeps the normal text
    // colour.
    const bool selected = back == colors_[4] && model_.Selected(row);
    RECT content{cell.left + 4, cell.top, cell.right - 5, cell.bottom - 1};
    if (rd.group && col == model_.GroupColumn()) {
      // A box of 9 by 9 pixels with a minus for an open group; the second stroke turns it into a
      // plus for a closed one.
      RECT box{cell.left + 3, cell.top + 4, cell.left + 3 + 9, cell.top + 4 + 9};
      HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      FillRect(dc, &box, white);
      FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
      HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
      HGDIOBJ old = SelectObject(dc, black);
      MoveToEx(dc, box.left + 2, box.top + 4, nullptr);
      LineTo(dc, box.right - 2, box.top + 4);
      if (!rd.expanded) {
        MoveToEx(dc, box.left + 4, box.top + 2, nullptr);
        LineTo(dc, box.left + 4, box.bottom - 2);
      }
      SelectObject(dc, old);
      DeleteObject(black);
      content.left += kBoxW;
    } else if (!rd.group && model_.GroupColumn() == col) {
      content.left += kBoxW;  // children sit under their group's name
    }
    // The variant belongs to the model, so it is not cleared on the ways out of this method.
    VARIANT v = model_.Cell(row, col);
    if (cd.kind == kTickBox) {
      if (rd.group) return;
      double value = 0;
      if (v.vt != VT_EMPTY) {
        VARIANT d;
        VariantInit(&d);
        // A value that does not convert counts as 0, and only a value above 0 gets the tick.
        if (SUCCEEDED(VariantChangeType(&d, &v, 0, VT_R8))) value = d.dblVal;
      }
      int bx = (cell.left + cell.right) / 2 - 6, by = (cell.top + cell.bottom) / 2 - 7;
      RECT box{bx, by, bx + 13, by + 13};
      FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      if (value > 0) {
        HPEN tick = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, tick);
        MoveToEx(dc, bx + 3, by + 6, nullptr);
        LineTo(dc, bx + 5, by + 9);
        LineTo(dc, bx + 10, by + 3);
        SelectObject(dc, old);
        DeleteObject(tick);
      }
      return;
    }
    if (cd.kind == kPicture) {
      if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) {
        SHORT type = 0;
        HANDLE h = PictureHandle(v.punkVal, &type);
        int px = (cell.left + cell.right) / 2 - 8, py = (cell.top + cell.bottom) / 2 - 8;
        // Only icons are drawn, 16 by 16 in the middle of the cell; a picture of another type
        // leaves the cell blank.
        if (h && type == PICTYPE_ICON) DrawIconEx(dc, px, py, static_cast<HICON>(h), 16, 16, 0, nullptr, DI_NORMAL);
      }
      return;
    }
    std::u16string text = model_.ShownText(row, col);
    if (text.empty()) return;
    std::string utf8 = Utf16ToUtf8(text);
    SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
    bool right = cd.valueColumn || cd.kind == kWhole || cd.kind == kReal;
    DrawTextA(dc, utf8.c_str(), static_cast<int>(utf8.size()), &content,
              kCellTextFormat | DT_VCENTER | DT_END_ELLIPSIS | (right ? DT_RIGHT : DT_LEFT));
  }

  // The pen has the fill's colour because Polygon draws the outline with the pen. The old objects
  // go back in before the deletes, as a brush or pen should not be deleted while it is selected
  // into a context.
  static void DrawTriangle(HDC dc, POINT a, POINT b, POINT c, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
    POINT pts[3] = {a, b, c};
    Polygon(dc, pts, 3);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(brush);
    DeleteObject(pen);
  }
  // Points down for a nonzero sort order and up for 0, 8 pixels wide and 4 high either way.
  static void DrawSortArrow(HDC dc, int x, bool descending) {
    COLORREF ink = GetSysColor(COLOR_BTNSHADOW);
    if (descending)
      DrawTriangle(dc, {x, 8}, {x + 8, 8}, {x + 4, 12}, ink);
    else
      DrawTriangle(dc, {x, 12}, {x + 8, 12}, {x + 4, 8}, ink);
  }

  void PaintScrollBar(HDC dc) {
    RECT s = ScrollRect();
    HBRUSH track = CreateSolidBrush(RGB(0xE8, 0xE8, 0xE8));
    FillRect(dc, &s, track);
    DeleteObject(track);
    // A system colour brush belongs to the system, so unlike `track` it is not deleted.
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    RECT up{s.left, s.top, s.right, s.top + kScrollW};
    RECT down{s.left, s.bottom - kScrollW, s.right, s.bottom};
    for (RECT* r : {&up, &down}) {
      FillRect(dc, r, face);
      DrawEdge(dc, r, EDGE_RAISED, BF_RECT);
    }
    int mx = static_cast<int>(s.left) + kScrollW / 2;
    DrawTriangle(dc, {mx - 4, static_cast<int>(up.top) + 10}, {mx + 4, static_cast<int>(up.top) + 10},
                 {mx, static_cast<int>(up.top) + 6}, ink);
    DrawTriangle(dc, {mx - 4, static_cast<int>(down.top) + 6}, {mx + 4, static_cast<int>(down.top) + 6},
                 {mx, static_cast<int>(down.top) + 10}, ink);
    auto [top, h] = Thumb();
    RECT thumb{s.left, top, s.right, top + h};
    FillRect(dc, &thumb, face);
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
  }

  void PaintHScrollBar(HDC dc) {
    RECT s = HScrollRect();
    HBRUSH track = CreateSolidBrush(RGB(0xE8, 0xE8, 0xE8));
    FillRect(dc, &s, track);
    DeleteObject(track);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    RECT left{s.left, s.top, s.left + kScrollW, s.bottom};
    RECT right{s.right - kScrollW, s.top, s.right, s.bottom};
    for (RECT* r : {&left, &right}) {
      FillRect(dc, r, face);
      DrawEdge(dc, r, EDGE_RAISED, BF_RECT);
    }
    int my = static_cast<int>(s.top) + kScrollW / 2;
    DrawTriangle(dc, {static_cast<int>(left.left) + 10, my - 4}, {static_cast<int>(left.left) + 10, my + 4},
                 {static_cast<int>(left.left) + 6, my}, ink);
    DrawTriangle(dc, {static_cast<int>(right.left) + 6, my - 4}, {static_cast<int>(right.left) + 6, my + 4},
                 {static_cast<int>(right.left) + 10, my}, ink);
    // HitTest uses the same calculation, so the thumb drawn is the thumb that can be grabbed; the
    // vertical bar shares Thumb() in the same way.
    auto [at, w] = HThumb();
    RECT thumb{at, s.top, at + w, s.bottom};
    FillRect(dc, &thumb, face);
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
  }

  // Mouse
  void OnButtonDown(SHORT button, POINT p) {
    // The commit comes before the hit test, so the click is judged against the grid as the edit
    // leaves it.
    if (editor_) EndEdit(true);
    if (hwnd_ && GetFocus() != hwnd_) SetFocus(hwnd_);
    Hit hit;
    Area area = HitTest(p, &hit);
    pressedHeader_ = 0;
    switch (area) {
      case Area::kScrollUp: ScrollBy(-1); return;
      case Area::kScrollDown: ScrollBy(1); return;
      case Area::kTrackAbove: ScrollBy(-PageRows()); return;
      case Area::kTrackBelow: ScrollBy(PageRows()); return;
      case Area::kThumb:
        // The drag is measured from the pressed point and the scroll position of that moment. The
        // capture keeps mouse messages coming when the pointer leaves the window.
        dragThumb_ = true;
        dragFrom_ = p.y;
        dragTop_ = topRow_;
        SetCapture(hwnd_);
        return;
      case Area::kScrollLeft: ScrollXBy(-kScrollStep); return;
      case Area::kScrollRight: ScrollXBy(kScrollStep); return;
      case Area::kTrackLeft: ScrollXBy(-CellsWidth()); return;
      case Area::kTrackRight: ScrollXBy(CellsWidth()); return;
      case Area::kHThumb:
        dragHThumb_ = true;
        dragFromX_ = p.x;
        dragLeft_ = leftX_;
        SetCapture(hwnd_);
        return;
      case Area::kHeader:
        // Nothing is sorted yet: OnButtonUp sorts if the left button is let go over the same
        // header, so sliding off the header cancels the click.
        if (button == 1) pressedHeader_ = hit.column;
        return;
      case Area::kNone: return;
      default: break;
    }
    // Kept before the event goes out, so that its handler can call GetHitInfo. A press below the
    // rows sets it to zeros and ends here without an event.
    hit_ = hit;
    if (area != Area::kCell) return;
    const LONG kind = model_.ColumnAt(hit.column).kind;
    if (kind == kTickBox || kind == kPicture) return;  // the cell's owner answers the button-up
    Fire(kGridMouseDown,
         {ArgI2(button), ArgI2(ShiftState()), ArgR4(static_cast<float>(p.x)), ArgR4(static_cast<float>(p.y))});
    const grid::Row& rd = model_.RowAt(hit.row);
    if (rd.group && hit.column == model_.GroupColumn()) {
      RECT cell = CellRectOf(hit.row, hit.column);
      // Only the strip with the expand box opens or closes the group; a press further right goes
      // on to select the row.
      if (p.x < cell.left + kBoxW + 2) {
        model_.SetExpanded(hit.row, !rd.expanded);
        Changed();
        return;
      }
    }
    // A right press on a selected row leaves the selection alone, so a context menu can act on
    // several rows at once.
    if (button == 1 || !model_.Selected(hit.row)) ClickRow(hit.row, ShiftState());
  }
  void OnButtonUp(SHORT button, POINT p) {
    // Letting go of a button after a thumb drag only ends the drag: no event is fired and no
    // column sorted.
    if (dragThumb_ || dragHThumb_) {
      dragThumb_ = dragHThumb_ = false;
      ReleaseCapture();
      return;
    }
    Hit hit;
    Area area = HitTest(p, &hit);
    if (area == Area::kHeader && pressedHeader_ && hit.column == pressedHeader_ && button == 1) {
      UserSort(pressedHeader_);
      pressedHeader_ = 0;
      return;
    }
    pressedHeader_ = 0;
    if (area == Area::kCell || area == Area::kBelow) {
      // Fired below the rows too, and for tick box and picture cells, whose button-down fires
      // nothing.
      hit_ = hit;
      Fire(kGridMouseUp,
           {ArgI2(button), ArgI2(ShiftState()), ArgR4(static_cast<float>(p.x)), ArgR4(static_cast<float>(p.y))});
    }
  }
  void OnDoubleClick(POINT p) {
    Hit hit;
    if (HitTest(p, &hit) != Area::kCell) return;
    hit_ = hit;
    const grid::Column& col = model_.ColumnAt(hit.column);
    if (col.kind == kTickBox || col.kind == kPicture) return;
    // A group row is not edited even in an editable column; it fires the double click event
    // instead.
    if (col.editable && !model_.RowAt(hit.row).group) {
      BeginEdit(hit.row, hit.column);
      return;
    }
    Fire(kGridDoubleClick, {});
  }
  void DragHThumb(int x) {
    RECT s = HScrollRect();
    int track = std::max(1, static_cast<int>(s.right - s.left) - 2 * kScrollW - HThumb().second);
    int range = std::max(1, TotalWidth() - CellsWidth());
    // The thumb's free way stands for the whole range: with 100 pixels of free track and a range
    // of 400, a move of 25 pixels scrolls by 100. Counting from the start of the drag and not from
    // the last move keeps rounding errors from adding up.
    leftX_ = dragLeft_ + static_cast<int>((static_cast<long long>(x - dragFromX_) * range) / track);
    Clamp();
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
  void DragThumb(int y) {
    RECT s = ScrollRect();
    int track = std::max(1, static_cast<int>(s.bottom - s.top) - 2 * kScrollW - Thumb().second);
    int range = std::max(1, static_cast<int>(model_.Shown().size()) - PageRows());
    // The same in rows: with 240 pixels of free track and a range of 80 rows, a move of 30 pixels
    // scrolls by 10.
    topRow_ = dragTop_ + static_cast<int>((static_cast<long long>(y - dragFrom_) * range) / track);
    Clamp();
    InvalidateRect(hwnd_, nullptr, FALSE);
  }

  // Selection by a click (shift: 1 Shift, 2 Ctrl).
  void ClickRow(LONG row, SHORT shift) {
    // Shift selects from the anchor to the row and keeps the anchor, so the next Shift click
    // starts from the same row; with Ctrl held as well, the old selection stays. Ctrl alone flips
    // the one row and makes it the anchor. Without multi_ both keys are ignored and the click
    // selects just its row.
    if (multi_ && (shift & 1) && anchor_) {
      if (!(shift & 2)) model_.ClearSelection();
      SelectRange(anchor_, row);
    } else if (multi_ && (shift & 2)) {
      model_.Select(row, !model_.Selected(row));
      anchor_ = row;
    } else {
      model_.ClearSelection();
      model_.Select(row, true);
      anchor_ = row;
    }
    cursor_ = row;
    Changed();
    Fire(kGridSelectionChanged, {});
  }
  // Selects the shown rows from a to b (either order).
  void SelectRange(LONG a, LONG b) {
    // Both ends count: 7 and 4 select 4, 5, 6 and 7.
    if (a > b) std::swap(a, b);
    for (LONG r = a; r <= b; ++r) model_.Select(r, true);
  }

  void UserSort(LONG column) {
    const grid::Column& col = model_.ColumnAt(column);
    LONG order;
    // A second click on the sorted column's header turns its order round. Another column starts
    // with order 1 if it is a value column and with 0 otherwise.
    if (model_.SortColumn() == column)
      order = model_.SortOrder() ? 0 : 1;
    else
      order = col.valueColumn ? 1 : 0;
    // The two events stand around the sort and carry the same column and order. A sort asked for
    // through the interface fires neither.
    Fire(kGridSorting, {ArgI4(column), ArgI4(order), ArgI2(1)});
    if (!model_.ValidColumn(column)) return;  // the columns changed under the handler
    model_.Sort(column, order, false);
    // After a sort the old row numbers mean other rows, so the cursor and the anchor go to the
    // first selected row, or to 0 if there is none.
    ResolveCursor();
    Changed();
    Fire(kGridSorted, {ArgI4(column), ArgI4(order), ArgI2(1)});
  }
  // After rows moved: the cursor and anchor stay on a selected row.
  void ResolveCursor() { cursor_ = anchor_ = model_.NextSelected(1); }

  // Keys
  void OnKey(int key) {
    SHORT code = static_cast<SHORT>(key);
    const SHORT shift = ShiftState();
    // The handler gets the key by reference: it can put another in its place, which the switch
    // below then acts on, or set 0 to swallow the key.
    Fire(kGridKey, {ArgRefI2(&code), ArgI2(shift), ArgI2(0)});
    if (code == 0) return;
    const auto& shown = model_.Shown();
    if (shown.empty()) return;
    int index = 0;
    if (cursor_) {
      // A cursor row inside a closed group is not in the list; lower_bound then gives the next
      // shown row, and past the end the first row is used.
      auto it = std::lower_bound(shown.begin(), shown.end(), static_cast<int>(cursor_ - 1));
      index = it == shown.end() ? 0 : static_cast<int>(it - shown.begin());
    }
    int to = index;
    switch (code) {
      case VK_UP: to = index - 1; break;
      case VK_DOWN: to = index + 1; break;
      case VK_PRIOR: to = index - PageRows(); break;
      case VK_NEXT: to = index + PageRows(); break;
      case VK_HOME: to = 0; break;
      case VK_END: to = static_cast<int>(shown.size()) - 1; break;
      case VK_LEFT:
      case VK_RIGHT:
        // On a group row Right opens and Left closes it; elsewhere the two keys scroll the columns
        // by kScrollStep.
        if (cursor_ && model_.RowAt(cursor_).group) {
          model_.SetExpanded(cursor_, code == VK_RIGHT);
          Changed();
        } else {
          ScrollXBy(code == VK_RIGHT ? kScrollStep : -kScrollStep);
        }
        return;
      case VK_F2: {
        if (!cursor_ || model_.RowAt(cursor_).group) return;
        // With no column named by the key, the first editable one among the shown columns is
        // edited.
        for (int c : model_.ShownColumns())
          if (model_.ColumnAt(c).editable) {
            BeginEdit(cursor_, c);
            return;
          }
        return;
      }
      case 'A':
        if ((shift & 2) && multi_) {
          // The cursor and the anchor stay where they were, so a later Shift selection still
          // starts from the old anchor.
          model_.SelectRange(1, model_.RowCount(), true);
          Changed();
          Fire(kGridSelectionChanged, {});
        }
        return;
      default: return;
    }
    // A step past either end stops at the first or the last shown row.
    to = std::clamp(to, 0, static_cast<int>(shown.size()) - 1);
    LONG row = shown[static_cast<std::size_t>(to)] + 1;
    if (multi_ && (shift & 1) && anchor_) {
      // The old range goes before the new one is set, so moving back toward the anchor shrinks the
      // selection: from anchor 4, Shift with Down twice and Up once leaves rows 4 and 5.
      model_.ClearSelection();
      SelectRange(anchor_, row);
      cursor_ = row;
    } else {
      model_.ClearSelection();
      model_.Select(row, true);
      cursor_ = anchor_ = row;
    }
    ScrollToRow(row);
    Changed();
    Fire(kGridSelectionChanged, {});
  }

  // In-place editing
  void BeginEdit(LONG row, LONG column) {
    // There is one editor at a time, so an edit still open is committed first.
    EndEdit(true);
    Fire(kGridEditBegins, {ArgI4(row), ArgI4(column)});
    // The handler of the event may have removed the row or the column.
    if (!model_.ValidRow(row) || !model_.ValidColumn(column)) return;
    // CellRectOf gives an empty rectangle for a row out of view, so the row is scrolled in before
    // it is asked.
    ScrollToRow(row);
    RECT r = CellRectOf(row, column);
    // The editor starts with the cell's ValueText, not with the ShownText that is painted.
    std::string text = Utf16ToUtf8(Model::ValueText(model_.Cell(row, column)));
    editor_ = CreateWindowExA(0, "Edit", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r.left,
                              r.top, r.right - r.left, r.bottom - r.top, hwnd_, nullptr, nullptr, nullptr);
    if (!editor_) return;
    editRow_ = row;
    editColumn_ = column;
    SendMessageA(editor_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), 0);
    // The control's own procedure is kept for the messages that OnEditorMessage passes on, and
    // EndEdit puts it back.
    editorProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(editor_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditorProcedure)));
    // Entered before the focus arrives, so that EditorProcedure can find the grid from the first
    // key on.
    Editors()[editor_] = this;
    SetFocus(editor_);
  }
  // Ends an open edit: the text goes into the cell when committed; event 10
  // follows either way.
  void EndEdit(bool commit) {
    // Does nothing without an open edit, and ending_ turns away a call that arrives while this one
    // is still running.
    if (!editor_ || ending_) return;
    ending_ = true;
    HWND edit = editor_;
    char buf[1024];
    int n = GetWindowTextA(edit, buf, sizeof buf);
    std::string text(buf, static_cast<std::size_t>(std::max(n, 0)));
    // The editor is unhooked before it is destroyed: DestroyWindow takes the focus from it, and
    // through the hook that WM_KILLFOCUS would come back to EndEdit as a commit.
    Editors().erase(edit);
    SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editorProc_));
    editor_ = nullptr;
    DestroyWindow(edit);
    LONG row = editRow_, column = editColumn_;
    // Checked again, since the row or the column may have gone while the editor was open.
    if (commit && model_.ValidRow(row) && model_.ValidColumn(column)) {
      // The cell receives the text as a string, whatever type it held before.
      CComVariant v(text.c_str());
      model_.SetCell(row, column, v);
      CellsChanged(row);
    }
    ending_ = false;
    // Destroying the focused editor leaves the thread without a focus window, and the grid takes
    // the focus back. If the user has moved on to another window of the thread, that one keeps it.
    if (hwnd_ && IsWindow(hwnd_) && GetFocus() == nullptr) SetFocus(hwnd_);
    // Comes last, with the cell written and ending_ cleared, so a handler can read the new value
    // or start the next edit.
    Fire(kGridEditEnded, {ArgI4(row), ArgI4(column)});
  }

  Model model_;
  com::ConnectionPoint point_;
  GridDropTarget drop_;
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  std::array<COLORREF, 6> colors_{};
  int selectionStyle_ = 2;
  bool multi_ = true;
  bool resort_ = false;
  bool redraw_ = true;
  bool autoFit_ = true;
  // Set by cell writes and worked off by SetRedraw in the resort mode, or cleared by Sort().
  bool cellsChanged_ = false;
  bool groupsStale_ = false;
  bool fitStale_ = false;
  std::pair<LONG, LONG> frozen_{-999, 0};
  int topRow_ = 0;  // index into the shown rows
  // Row numbers, 0 for none: the row with the focus frame, and the row from which a Shift
  // selection is counted.
  LONG cursor_ = 0, anchor_ = 0;
  LONG lastInserted_ = 0;
  // The column whose header took the left press, or 0; OnButtonUp compares it with the header
  // under the pointer.
  LONG pressedHeader_ = 0;
  bool dragThumb_ = false;
  // The pointer's y and topRow_ when the drag began; dragFromX_ and dragLeft_ are the same for the
  // horizontal thumb.
  int dragFrom_ = 0, dragTop_ = 0;
  int leftX_ = 0;  // the columns scrolled by, in pixels
  bool dragHThumb_ = false;
  int dragFromX_ = 0, dragLeft_ = 0;
  Hit hit_;
  // Rows drawn by the last paint, including one cut off at the bottom.
  int paintedRows_ = 0;
  HWND editor_ = nullptr;
  WNDPROC editorProc_ = nullptr;
  LONG editRow_ = 0, editColumn_ = 0;
  bool ending_ = false;
};

// Defined down here because the bodies call into GridControl, which is only declared where
// GridDropTarget stands.
DROPEFFECT GridDropTarget::OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) { return owner_->DropTest(data); }
DROPEFFECT GridDropTarget::OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint) { return owner_->DropTest(data); }
BOOL GridDropTarget::OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) { return owner_->Drop(data); }

// A null result stands for an object that is not a grid of this library; the functions below turn
// it into CLR_INVALID, an empty rectangle or no action.
GridControl* GridOf(IUnknown* object) { return OwnControlOf<GridControl, IGridControl>(object, kOwnGrid); }

}  // namespace

const com::ServerClass& GridServerClass() {
  // Built on the first call; later calls get the same object.
  static const com::ServerClass cls =
      com::MakeServerClass<GridControl>({&CLSID_GridControl, "GridControl Class", "Hosted.GridControl.1",
                                         "Hosted.GridControl", "Apartment", nullptr, false});
  return cls;
}

bool ReadGrid(IUnknown* control, GridView* view) {
  return ReadOwnControl<GridControl, IGridControl>(control, kOwnGrid, view);
}

COLORREF GridCellBackColor(IUnknown* control, LONG row, LONG column) {
  GridControl* g = GridOf(control);
  // CLR_INVALID also comes from BackOf for a row or column that does not exist.
  return g ? g->BackOf(row, column) : CLR_INVALID;
}

RECT GridCellRect(IUnknown* control, LONG row, LONG column) {
  GridControl* g = GridOf(control);
  // In the client coordinates of the grid's window. The rectangle is empty as well for a cell that
  // is hidden or out of view.
  return g ? g->CellRectOf(row, column) : RECT{0, 0, 0, 0};
}

RECT GridHeaderRect(IUnknown* control, LONG column) {
  GridControl* g = GridOf(control);
  return g ? g->HeaderRectOf(column) : RECT{0, 0, 0, 0};
}

void ClickGridHeader(IUnknown* control, LONG column) {
  GridControl* g = GridOf(control);
  if (!g || !g->ControlWindow()) return;
  const RECT header = g->HeaderRectOf(column);
  // The middle of the header, turned into screen coordinates below. The press and release then go
  // in as mouse input, so OnButtonDown notes the header and OnButtonUp sorts by it and fires the
  // events, as for a user's click.
  POINT at{(header.left + header.right) / 2, (header.top + header.bottom) / 2};
  ::ClientToScreen(g->ControlWindow(), &at);
  window::input::MouseButton(WM_LBUTTONDOWN, at);
  window::input::MouseButton(WM_LBUTTONUP, at);
}

}  // namespace hosted
