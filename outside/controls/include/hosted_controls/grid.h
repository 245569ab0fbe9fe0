// The hosted grid control (GridControl): a table of cells with a header row,
// multi-selection, user sorting, group rows, in-place editing, tick-box and
// picture cells, and a drop target, in one child window that paints only
// the rows in view.
//
// Addressing: row 0 is the header row; data rows are 1..RowCount in display
// order, group rows included (a group row's children are the rows right
// after it, whether it is expanded or not). Columns are 1..LastColumn by id,
// the order they were inserted in; each has a display position 1..n, and
// the header and the cells show columns in position order, hidden ones left
// out. Every row carries a row-data VARIANT and every column a column-data
// VARIANT, given by the caller and answered back unchanged.
//
// Slot N of IGridControl is operation N (IDispatch holds slots 0 to 6);
// slots no caller uses are kept as ReservedN and answer E_NOTIMPL. What each
// slot means, who calls it, and the choices made where the callers leave the
// meaning open:
//
//   7  ColumnCount(out n)           the index of the next column to insert: the highest column id + 1, as
//                                   column 0 is the header column of the rows (table views, legend, summary)
//   8  Clear()                      removes every row and column, the selection, the sort and the grouping
//   9  FindColumnByData(v, out c)   first column whose column data equals v (VarCmp); 0 when none
//  11  SetElementColor(kind, rgb)   1 back colour of odd data rows, 2 of even data rows, 3 grid lines,
//                                   4 the area beyond the cells, 5 selected rows, 6 header face
//                                   (defaults: white, white, 0xC0C0C0, white, the highlight colour, button face)
//  12  Initialize()                 the state of a new grid: no rows or columns, default colours and modes;
//                                   the creators call it once right after creation
//  15  NextSelectedRow(io cursor)   from the row after *cursor (start at 0) to the next selected row;
//                                   0 and S_FALSE past the last
//  16  GetHitInfo(out row, out column, out onCell)   the cell under the mouse at the last button event;
//                                   onCell 0 when the point was on no cell (row and column then 0)
//  17  RowCount(out n)              data rows (group rows included)
//  18  LastColumn(out c)            the highest column id
//  19  SelectedCount(out n)
//  20  SelectRows(first, last, flag)   flag 1 adds rows first..last to the selection, 0 takes them out;
//                                   the cursor moves to `first`; rows out of range are cut to the data rows
//  21  NextHiddenColumn(io cursor)  the next hidden column id after *cursor; 0 when none
//  22  InsertColumn(index, title)   a new column with id = index; an index past ColumnCount makes the ids
//                                   between as untitled columns; below 1 is DISP_E_BADINDEX; the column
//                                   takes the last display position
//  23  GetColumnTitle(c, out t)
//  24/25 Set/GetValueKind(c, k)     0 text, 1 whole number, 2 hexadecimal ("0x" and upper-case digits),
//                                   3 real number, 5 tick box (a 2-byte integer, ticked above 0),
//                                   7 picture (an IPictureDisp, drawn 16 x 16)
//  26/27 Set/GetHidden(c, flag)
//  28/29 Set/GetColumnData(c, v)
//  32/33 Set/GetRowData(r, v)       a row past the last is appended (as are the rows between)
//  34  SetCell(r, c, v)             the same for rows past the last
//  35  GetCell(r, c, out v)         the value as stored (a group row: its aggregate or group value)
//  36  GetDisplayPosition(c, out p)
//  37  MoveColumn(c, p)             the column goes to position p; the columns between shift by one
//  38  SetResortMode(m)             1: the current sort is applied again when set, and when redraw comes
//                                   back on (88) after cells changed; 0: rows keep their order until sorted
//  39  Sort(c, order, flag)         order 0 ascending, 1 descending; flag 1 sorts from the rows' order of
//                                   arrival, 0 from the current order (so an earlier sort breaks ties);
//                                   no events (the user's header click raises 19 before and 14 after)
//  40  SetGroupColumn(c, on, rgb, 0)   rows with equal values in c are grouped under a group row whose
//                                   back colour is rgb; grouping is made by the next Sort or ArrangeGroups
//  46  SetSelectionStyle(s)         1 cells, 2 whole rows in the selection colour, 3 no selection colour
//  48  GetWindow(out hwnd)          the control's window handle
//  56  RemoveAllRows()              the columns stay
//  61  FindRowByData(v, out r)      first row whose row data equals v; 0 when none
//  65  SetMultiSelect(flag)         0: a click or a key selects one row only
//  67  GetCellText(r, c, out t)     the text as shown (format, scale, kind); r = -1 and c = 0: the selected
//                                   rows, cells joined by tabs and rows by line ends (a copy's text)
//  72  SetValueColumn(c, flag)      1: a value column (right-aligned; a header click sorts it descending first)
//  76  SetEditable(c, flag)         a double click or F2 on a cell of the column edits it in place
//  78  GetChildCount(r, out n)      a group row's children; 0 for a data row
//  86  EnsureRowVisible(r)          scrolls the least that shows row r (expanding its group)
//  88  SetRedraw(flag)              0: no painting until 1
//  91  FindValue(v, io row, io column, matchCase, wholeCell)   the first cell after (*row, *column) in row
//                                   order whose shown text matches v's text; -1, -1 starts before the first;
//                                   0, 0 when none
//  92  SetRangeBackColor(r1, r2, c1, c2, rgb)   back colour of those cells (rows and columns cut to the grid)
//  98  Refresh(flags)               ends a batch of changes: widths of automatic columns fitted, repainted
//  99  SetCellText(r, c, text)      the cell holds the text (a BSTR)
// 100  GetCellValueText(r, c, out t)   the stored value as text, with no format, scale or kind
// 101  ColumnAtPosition(p, out c)   0 when p is out of range
// 102  SetLastColumnWidth(w)        width of the column inserted last; 0 fits it to its title and cells
// 116  SetNumberFormat(c, text)     "#,###" whole with thousands commas; "#,###.##" the same with up to two
//                                   decimals; "#.##" up to two decimals; one "#" or "0" per decimal, "0" keeps
//                                   trailing zeros; no point is left dangling; value kinds 1 and 3
// 119  ApplyHidden()                lays the columns out again after hidden flags changed, and repaints
// 121  SetAutoFit(flag)             1: automatic column widths follow the cells as they are written
// 128/129 Set/GetScale(c, factor)   shown and sorted numbers are value x factor
// 132  GetNumberFormat(c, out t)
// 140  AttachColumnObject(c, obj)   a counted reference the column keeps (null detaches)
// 141  SetFrozen(columns, rows)     kept for the caller (this grid has no horizontal scrolling); -999 none
// 143  SetAggregate(c, flag)        1: a group row shows the sum of its children's values in c
// 145  ArrangeGroups()              makes the group rows now from the group column (no-op without one)
// 151  SelectRowsByData(array)      the selection becomes the rows whose row data are in the VARIANT array
//                                   (VT_ARRAY|VT_VARIANT); the cursor goes to the first of them
// 153  SetEvaluator(word, events, formats)   word: a pointer-sized data word holding an ICustomEvaluator
//                                   (an IUnknown, counted while held; 0 removes it); events and formats:
//                                   VT_ARRAY|VT_VARIANT of column ids. A group row's cells in the format
//                                   columns are the evaluator's results for the group's summed event values
//
// Operations of our own, past the ones above:
// 154  SetRow(r, count, columns, cells, data)   the table views' fill (PrList::FillRows): row r's cells at
//                                   once, cells[i] into column columns[i] (a row past the last is appended,
//                                   as by 34), each moved in: its value is left VT_EMPTY, a text given as
//                                   characters (GridCell::text) is copied; data, when not null, is moved in
//                                   as the row data (32). A column out of range or a row below 1 answers
//                                   DISP_E_BADINDEX with nothing written
//
// Events (dispatch interface DIID_GridControlEvents, dispids):
//   1  double click on a cell that is not editable          ()
//   3  the selection changed by mouse or keys               ()
//   4  a data object was dropped                            (IUnknown object)
//   7  button pressed on a cell that is no tick box or picture   (short button, short shift, float x, float y)
//   9  button released over the data area                   (short button, short shift, float x, float y)
//  10  an in-place edit ended (committed or cancelled)      (long row, long column)
//  14  after a user sort                                    (long column, long order, short 1)
//  16  a key was pressed                                    (short* key code, short shift, short 0);
//                                   a handler that sets the code to 0 keeps the grid from acting on it
//  19  before a user sort                                   (long column, long order, short 1)
//  20  an in-place edit begins                              (long row, long column)
//  22  a data object is dragged over the grid: may it drop? (IUnknown object, VARIANT_BOOL* accept)
// button: 1 left, 2 right; shift: 1 Shift, 2 Ctrl. A click on a tick box or a picture cell raises only 9
// (the cell's owner sets its value); Sort (39) raises nothing.
//
// Failures: an index out of range answers DISP_E_BADINDEX, a null out
// pointer E_POINTER, a value of the wrong type DISP_E_TYPEMISMATCH.
// Costs: a paint visits only the rows in view; cells are kept by column
// (numbers unboxed, texts packed), so a sort reads its keys straight from
// one column: numbers by a radix sort, O(n), texts O(n log n) over packed
// ordering keys; grouping O(n log n).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/guid.h"
#include "gdi/wingdi.h"
#include "oleaut/dispatch.h"
#include "oleaut/smart.h"

inline constexpr CLSID CLSID_GridControl = MakeGuid("{19CF02DA-1C49-11D4-AFE2-006094EB321B}");
inline constexpr IID DIID_GridControlEvents = MakeGuid("{5E3C7A81-2B6D-4F0E-9C41-7D2A90B1E3F4}");

namespace hosted {

// One cell handed over by SetRow (154): a value, or (text not null) a text
// of `length` characters.
struct GridCell {
  VARIANT value;
  const char16_t* text;
  ULONG length;
};

}  // namespace hosted

#define HOSTED_RESERVED(n) \
  virtual HRESULT Reserved##n() { return E_NOTIMPL; }

struct IGridControl : IDispatch {
  virtual HRESULT ColumnCount(LONG* count) = 0;                      // 7
  virtual HRESULT Clear() = 0;                                       // 8
  virtual HRESULT FindColumnByData(VARIANT data, LONG* column) = 0;  // 9

  // clang-format off
  HOSTED_RESERVED(10)
  // clang-format on
  virtual HRESULT SetElementColor(LONG kind, LONG color) = 0;  // 11
  virtual HRESULT Initialize() = 0;                            // 12

  // clang-format off
  HOSTED_RESERVED(13) HOSTED_RESERVED(14)
      // clang-format on
      virtual HRESULT NextSelectedRow(LONG* cursor) = 0;                  // 15
  virtual HRESULT GetHitInfo(LONG* row, LONG* column, LONG* onCell) = 0;  // 16
  virtual HRESULT RowCount(LONG* count) = 0;                              // 17
  virtual HRESULT LastColumn(LONG* column) = 0;                           // 18
  virtual HRESULT SelectedCount(LONG* count) = 0;                         // 19
  virtual HRESULT SelectRows(LONG first, LONG last, LONG flag) = 0;       // 20
  virtual HRESULT NextHiddenColumn(LONG* cursor) = 0;                     // 21
  virtual HRESULT InsertColumn(LONG index, BSTR title) = 0;               // 22
  virtual HRESULT GetColumnTitle(LONG column, BSTR* title) = 0;           // 23
  virtual HRESULT SetValueKind(LONG column, LONG kind) = 0;               // 24
  virtual HRESULT GetValueKind(LONG column, LONG* kind) = 0;              // 25
  virtual HRESULT SetHidden(LONG column, LONG hidden) = 0;                // 26
  virtual HRESULT GetHidden(LONG column, LONG* hidden) = 0;               // 27
  virtual HRESULT SetColumnData(LONG column, VARIANT data) = 0;           // 28
  virtual HRESULT GetColumnData(LONG column, VARIANT* data) = 0;          // 29

  // clang-format off
  HOSTED_RESERVED(30) HOSTED_RESERVED(31)
      // clang-format on
      virtual HRESULT SetRowData(LONG row, VARIANT data) = 0;                           // 32
  virtual HRESULT GetRowData(LONG row, VARIANT* data) = 0;                              // 33
  virtual HRESULT SetCell(LONG row, LONG column, VARIANT value) = 0;                    // 34
  virtual HRESULT GetCell(LONG row, LONG column, VARIANT* value) = 0;                   // 35
  virtual HRESULT GetDisplayPosition(LONG column, LONG* position) = 0;                  // 36
  virtual HRESULT MoveColumn(LONG column, LONG position) = 0;                           // 37
  virtual HRESULT SetResortMode(LONG mode) = 0;                                         // 38
  virtual HRESULT Sort(LONG column, LONG order, LONG flag) = 0;                         // 39
  virtual HRESULT SetGroupColumn(LONG column, LONG on, LONG color, LONG reserved) = 0;  // 40

  // clang-format off
  HOSTED_RESERVED(41) HOSTED_RESERVED(42) HOSTED_RESERVED(43) HOSTED_RESERVED(44) HOSTED_RESERVED(45)
      // clang-format on
      virtual HRESULT SetSelectionStyle(LONG style) = 0;  // 46

  // clang-format off
  HOSTED_RESERVED(47)
  // clang-format on
  virtual HRESULT GetWindow(LONG* hwnd) = 0;  // 48

  // clang-format off
  HOSTED_RESERVED(49) HOSTED_RESERVED(50) HOSTED_RESERVED(51) HOSTED_RESERVED(52) HOSTED_RESERVED(53)
  HOSTED_RESERVED(54) HOSTED_RESERVED(55)
      // clang-format on
      virtual HRESULT RemoveAllRows() = 0;  // 56

  // clang-format off
  HOSTED_RESERVED(57) HOSTED_RESERVED(58) HOSTED_RESERVED(59) HOSTED_RESERVED(60)
      // clang-format on
      virtual HRESULT FindRowByData(VARIANT data, LONG* row) = 0;  // 61

  // clang-format off
  HOSTED_RESERVED(62) HOSTED_RESERVED(63) HOSTED_RESERVED(64)
      // clang-format on
      virtual HRESULT SetMultiSelect(LONG flag) = 0;  // 65

  // clang-format off
  HOSTED_RESERVED(66)
  // clang-format on
  virtual HRESULT GetCellText(LONG row, LONG column, BSTR* text) = 0;  // 67

  // clang-format off
  HOSTED_RESERVED(68) HOSTED_RESERVED(69) HOSTED_RESERVED(70) HOSTED_RESERVED(71)
      // clang-format on
      virtual HRESULT SetValueColumn(LONG column, LONG flag) = 0;  // 72

  // clang-format off
  HOSTED_RESERVED(73) HOSTED_RESERVED(74) HOSTED_RESERVED(75)
      // clang-format on
      virtual HRESULT SetEditable(LONG column, LONG flag) = 0;  // 76

  // clang-format off
  HOSTED_RESERVED(77)
  // clang-format on
  virtual HRESULT GetChildCount(LONG row, LONG* count) = 0;  // 78

  // clang-format off
  HOSTED_RESERVED(79) HOSTED_RESERVED(80) HOSTED_RESERVED(81) HOSTED_RESERVED(82) HOSTED_RESERVED(83)
  HOSTED_RESERVED(84) HOSTED_RESERVED(85)
      // clang-format on
      virtual HRESULT EnsureRowVisible(LONG row) = 0;  // 86

  // clang-format off
  HOSTED_RESERVED(87)
  // clang-format on
  virtual HRESULT SetRedraw(LONG flag) = 0;  // 88

  // clang-format off
  HOSTED_RESERVED(89) HOSTED_RESERVED(90)
      // clang-format on
      virtual HRESULT FindValue(VARIANT value, LONG* row, LONG* column, LONG matchCase, LONG wholeCell) = 0;  // 91
  virtual HRESULT SetRangeBackColor(LONG firstRow, LONG lastRow, LONG firstColumn, LONG lastColumn,
                                    LONG color) = 0;  // 92

  // clang-format off
  HOSTED_RESERVED(93) HOSTED_RESERVED(94) HOSTED_RESERVED(95) HOSTED_RESERVED(96) HOSTED_RESERVED(97)
      // clang-format on
      virtual HRESULT Refresh(LONG flags) = 0;                              // 98
  virtual HRESULT SetCellText(LONG row, LONG column, BSTR text) = 0;        // 99
  virtual HRESULT GetCellValueText(LONG row, LONG column, BSTR* text) = 0;  // 100
  virtual HRESULT ColumnAtPosition(LONG position, LONG* column) = 0;        // 101
  virtual HRESULT SetLastColumnWidth(LONG width) = 0;                       // 102

  // clang-format off
  HOSTED_RESERVED(103) HOSTED_RESERVED(104) HOSTED_RESERVED(105) HOSTED_RESERVED(106) HOSTED_RESERVED(107)
  HOSTED_RESERVED(108) HOSTED_RESERVED(109) HOSTED_RESERVED(110) HOSTED_RESERVED(111) HOSTED_RESERVED(112)
  HOSTED_RESERVED(113) HOSTED_RESERVED(114) HOSTED_RESERVED(115)
      // clang-format on
      virtual HRESULT SetNumberFormat(LONG column, BSTR format) = 0;  // 116

  // clang-format off
  HOSTED_RESERVED(117) HOSTED_RESERVED(118)
      // clang-format on
      virtual HRESULT ApplyHidden() = 0;  // 119

  // clang-format off
  HOSTED_RESERVED(120)
  // clang-format on
  virtual HRESULT SetAutoFit(LONG flag) = 0;  // 121

  // clang-format off
  HOSTED_RESERVED(122) HOSTED_RESERVED(123) HOSTED_RESERVED(124) HOSTED_RESERVED(125) HOSTED_RESERVED(126)
  HOSTED_RESERVED(127)
      // clang-format on
      virtual HRESULT SetScale(LONG column, DOUBLE factor) = 0;  // 128
  virtual HRESULT GetScale(LONG column, DOUBLE* factor) = 0;     // 129

  // clang-format off
  HOSTED_RESERVED(130) HOSTED_RESERVED(131)
      // clang-format on
      virtual HRESULT GetNumberFormat(LONG column, BSTR* format) = 0;  // 132

  // clang-format off
  HOSTED_RESERVED(133) HOSTED_RESERVED(134) HOSTED_RESERVED(135) HOSTED_RESERVED(136) HOSTED_RESERVED(137)
  HOSTED_RESERVED(138) HOSTED_RESERVED(139)
      // clang-format on
      virtual HRESULT AttachColumnObject(LONG column, IUnknown* object) = 0;  // 140
  virtual HRESULT SetFrozen(LONG columns, LONG rows) = 0;                     // 141

  // clang-format off
  HOSTED_RESERVED(142)
  // clang-format on
  virtual HRESULT SetAggregate(LONG column, LONG flag) = 0;  // 143

  // clang-format off
  HOSTED_RESERVED(144)
  // clang-format on
  virtual HRESULT ArrangeGroups() = 0;  // 145

  // clang-format off
  HOSTED_RESERVED(146) HOSTED_RESERVED(147) HOSTED_RESERVED(148) HOSTED_RESERVED(149) HOSTED_RESERVED(150)
      // clang-format on
      virtual HRESULT SelectRowsByData(VARIANT rowData) = 0;  // 151

  // clang-format off
  HOSTED_RESERVED(152)
  // clang-format on
  virtual HRESULT SetEvaluator(LONG_PTR evaluator, VARIANT eventColumns, VARIANT formatColumns) = 0;  // 153
  virtual HRESULT SetRow(LONG row, LONG count, const LONG* columns, hosted::GridCell* cells,
                         VARIANT* data) = 0;  // 154
};
PELORIN_INTERFACE_ID(IGridControl, "{19CF02D9-1C49-11D4-AFE2-006094EB321B}");

namespace hosted {

// Event ids of the grid.
enum GridEvent : DISPID {
  kGridDoubleClick = 1,
  kGridSelectionChanged = 3,
  kGridDrop = 4,
  kGridMouseDown = 7,
  kGridMouseUp = 9,
  kGridEditEnded = 10,
  kGridSorted = 14,
  kGridKey = 16,
  kGridSorting = 19,
  kGridEditBegins = 20,
  kGridDropTest = 22,
};

// Value kinds (operations 24 and 25).
enum GridValueKind : LONG { kText = 0, kWhole = 1, kHex = 2, kReal = 3, kTickBox = 5, kPicture = 7 };

// Fixed sizes of the grid's picture, in pixels.
inline constexpr int kGridHeaderHeight = 20;
inline constexpr int kGridRowHeight = 18;
inline constexpr int kGridScrollWidth = 16;

// The texts of a number in a value kind and number format (operation 116).
std::u16string FormatGridNumber(double value, LONG kind, std::u16string_view format);

// What a test reads of a grid made by this library.
struct GridColumnView {
  std::u16string title;
  LONG kind;
  bool hidden;
  std::u16string format;
  double scale;
  bool editable;
  int position;  // 1-based display position
  int width;     // pixels
};
struct GridView {
  std::vector<GridColumnView> columns;  // by id (element 0 is column 1)
  std::vector<int> order;               // column ids by display position
  std::vector<bool> selected;           // by row (element 0 is row 1)
  std::vector<bool> groupRow;           // by row
  std::vector<bool> expanded;           // by row (group rows)
  int cursor;                           // the row the keys move from (0 none)
  int topRow;                           // the first row in view
  int leftPixel;                        // the columns scrolled by, in pixels (0: the first at the left)
  int sortColumn;                       // 0 none
  int sortOrder;
  bool editing;                         // an in-place edit is open
  std::vector<COLORREF> elementColors;  // kinds 1..6
  int paintedRows;                      // rows drawn by the last paint
};
// A snapshot of the control's state; false for an object that is no grid of this library.
bool ReadGrid(IUnknown* control, GridView* view);
// The cell's back colour as painted (range colour, group colour or element colour).
COLORREF GridCellBackColor(IUnknown* control, LONG row, LONG column);
// The rectangle of a cell in the control's client coordinates (empty when not in view).
RECT GridCellRect(IUnknown* control, LONG row, LONG column);
// The rectangle of a column's header button (empty when hidden).
RECT GridHeaderRect(IUnknown* control, LONG column);
// The user's click on the header of a column: the left button pressed and
// let go at the header's centre, at its screen point as the mouse gives it.
// The messages are posted; the caller has them handled.
void ClickGridHeader(IUnknown* control, LONG column);

}  // namespace hosted
