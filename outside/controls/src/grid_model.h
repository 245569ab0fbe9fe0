// The grid's data: columns, rows in display order, selection, sort and
// group rows, apart from its window. Everything here is plain data and runs
// without a window.
//
// Invariants: rows_ holds data rows and group rows in the order they were
// made, and they stay where they are; display_ lists them (indices into
// rows_) in display order, so a sort moves indices, not rows. In display
// order a group row is followed by its `children` data rows. shown_
// (rebuilt when stale) lists the display positions a paint may show: every
// row except the children of collapsed groups. The selection is kept by
// stored row, so it moves with the rows when they are sorted.
//
// Cells are kept by column: each column holds the cells of the data rows
// in one store, indexed by the row's cell index (the order data rows were
// made in; equal to the stored row while there are no group rows). Numbers
// of one type are kept unboxed, texts packed one after another in one
// buffer, anything else as variants. Group rows keep their few cells with
// the row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "com/ptr.h"
#include "grid_cells.h"
#include "gdi/wingdi.h"
#include "hosted_controls/grid.h"
#include "oleaut/smart.h"

namespace hosted::grid {

struct SortKeys;

// Buffers a sort reuses, so that a large one touches no fresh pages.
struct SortScratch {
  struct Entry {
    std::uint64_t key;
    std::uint32_t id;
  };
  std::vector<Entry> entries, entriesOut;
  std::vector<std::uint64_t> packed, packedOut;  // keys, then with their ids in the low bits
  std::vector<std::uint32_t> counts;
};

struct Column {
  std::u16string title;
  LONG kind = kText;
  bool hidden = false;
  CComVariant data;
  std::u16string format;
  double scale = 1.0;
  bool editable = false;
  bool valueColumn = false;  // right-aligned, sorted descending first
  bool aggregate = false;    // summed into group rows
  int width = 0;             // set by the caller; 0 automatic
  int fitted = 64;           // the automatic width last fitted
  CComPtr<IUnknown> object;  // the column object attached to it
  // The cells' own back colours, by stored row; CLR_INVALID none. Past its
  // end, the rows stored below backOfAllRows have backOfAll (the colour the
  // whole column was given at once), the rest none.
  std::vector<COLORREF> back;
  COLORREF backOfAll = CLR_INVALID;
  std::size_t backOfAllRows = 0;
  CellColumn cells;  // the data rows' cells, by cell index
};

struct Row {
  CComVariant data;
  std::uint32_t arrival = 0;  // order of arrival, for sorts from scratch
  // A data row: its cell index in the columns; a group row: its cells' index
  // in the model's group cells.
  std::uint32_t cells = 0;
  int children = 0;
  bool group = false;
  bool expanded = false;
};

class Model {
 public:
  // Columns
  int LastColumn() const { return static_cast<int>(columns_.size()); }
  bool ValidColumn(LONG c) const { return c >= 1 && c <= LastColumn(); }
  Column& ColumnAt(LONG c) { return columns_[static_cast<std::size_t>(c - 1)]; }
  const Column& ColumnAt(LONG c) const { return columns_[static_cast<std::size_t>(c - 1)]; }
  void InsertColumn(LONG index, std::u16string title);
  int PositionOf(LONG c) const;  // 1-based
  void MoveColumn(LONG c, int position);
  const std::vector<int>& Order() const { return order_; }
  // Visible columns in display order.
  std::vector<int> ShownColumns() const;

  // Rows
  int RowCount() const { return static_cast<int>(display_.size()); }
  bool ValidRow(LONG r) const { return r >= 1 && r <= RowCount(); }
  Row& RowAt(LONG r) { return rows_[display_[static_cast<std::size_t>(r - 1)]]; }
  const Row& RowAt(LONG r) const { return rows_[display_[static_cast<std::size_t>(r - 1)]]; }
  // Appends rows up to r (r past the end).
  void EnsureRow(LONG r);
  void SetCell(LONG r, LONG c, const VARIANT& v);
  // Row r's data (a row past the last is appended).
  void SetRowData(LONG r, const VARIANT& data);
  // Row r's cells moved in at once, cells[i] into column columns[i] (valid
  // ids), and its data when not null.
  void TakeRow(LONG r, LONG count, const LONG* columns, GridCell* cells, VARIANT* data);
  // The cell, borrowed (valid until the cell's column is next written);
  // VT_EMPTY for none.
  VARIANT Cell(LONG r, LONG c) const;
  void RemoveAllRows();
  void Clear();

  // The cell's text as shown, and its value as text.
  std::u16string ShownText(LONG r, LONG c) const;
  static std::u16string ValueText(const VARIANT& v);
  // The number a cell stands for (scale applied); nullopt for a text.
  std::optional<double> Number(LONG r, LONG c) const;

  // Selection
  int SelectedCount() const { return selectedCount_; }
  bool Selected(LONG r) const { return selected_[display_[static_cast<std::size_t>(r - 1)]] != 0; }
  // The first selected row at or after display position r (0 for none).
  LONG NextSelected(LONG r) const;
  void Select(LONG r, bool on);
  void SelectRange(LONG first, LONG last, bool on);
  void ClearSelection();
  int FindRowByData(const VARIANT& v) const;
  // For each whole number of `wanted` that rows carry as their data, the
  // first such row (1-based display position) with that number, in display
  // order: one pass over the rows as stored, one over the display order.
  std::vector<std::pair<int, LONG>> FindRowsByWholeData(const std::unordered_set<LONG>& wanted) const;

  // Back colours of cells (rows and columns 1-based, ranges clipped).
  void SetBack(LONG firstRow, LONG lastRow, LONG firstColumn, LONG lastColumn, COLORREF color);
  COLORREF Back(LONG r, LONG c) const;

  // Sorting and grouping
  void Sort(LONG column, LONG order, bool fromArrival);
  void SetGroupColumn(LONG column, COLORREF color) {
    groupColumn_ = column;
    groupColor_ = color;
  }
  LONG GroupColumn() const { return groupColumn_; }
  COLORREF GroupColor() const { return groupColor_; }
  // Makes the group rows from the group column, keeping expansion by group.
  void ArrangeGroups(bool byArrival = false);
  void SetExpanded(LONG r, bool on);
  // Sums (and the evaluator's results) of every group row, made anew.
  void Aggregate();
  void SetEvaluator(IUnknown* evaluator, std::vector<LONG> events, std::vector<LONG> formats);
  int SortColumn() const { return sortColumn_; }
  int SortOrder() const { return sortOrder_; }
  // The sort last made, applied again (nothing without one).
  void Resort();

  // Rows a paint shows, in order (index into rows, 0-based).
  const std::vector<int>& Shown();
  void MarkShownStale() { shownStale_ = true; }
  // The group row a data row belongs to (1-based), 0 for none.
  int GroupOf(LONG r) const;

 private:
  void ClearGroupRows();
  void CountSelection();
  // The cells of a stored row in column c, borrowed.
  VARIANT StoredCell(std::size_t id, LONG c) const;
  // A column's back colours written out for every row stored.
  void SpellOutBack(Column& col) const;
  // Each stored row's display index (0-based), made anew when asked for
  // after the display order changed.
  const std::vector<std::uint32_t>& Positions() const;
  // The sort keys of column c, by stored row (`everyKey`: `keys` filled
  // even when all are numbers).
  SortKeys KeysOf(LONG column, bool everyKey) const;

  std::vector<Column> columns_;
  // Cell storage of the columns last cleared away, emptied, for the next
  // columns made (a refill writes as many cells again); the last is the
  // first column's.
  std::vector<CellColumn> spareCells_;
  std::vector<int> order_;  // column ids by position
  std::vector<Row> rows_;
  std::vector<std::uint8_t> selected_;  // by stored row
  // Each stored row's data when a whole number (VT_I4), else kNoWhole: the
  // selection by row data reads these 8 bytes a row.
  static constexpr std::int64_t kNoWhole = INT64_MIN;
  std::vector<std::int64_t> whole_;
  std::uint32_t nextCell_ = 0;  // the cell index of the next data row
  // The cells of group rows, by column id - 1 (shorter: the rest empty).
  std::vector<std::vector<CComVariant>> groupCells_;
  SortScratch scratch_;
  std::vector<std::uint32_t> display_;
  // Up to this many rows selected, the next selected row is found by the
  // rows' display indices, not by walking the display order.
  static constexpr int kFewSelected = 8;
  mutable std::vector<std::uint32_t> positions_;
  mutable bool positionsStale_ = true;
  int groupRows_ = 0;
  std::vector<int> shown_;
  bool shownStale_ = true;
  int selectedCount_ = 0;
  std::uint32_t nextArrival_ = 0;
  LONG groupColumn_ = 0;
  COLORREF groupColor_ = RGB(0xFF, 0xB7, 0xB7);
  LONG sortColumn_ = 0;
  LONG sortOrder_ = 0;
  CComPtr<IUnknown> evaluator_;
  std::vector<LONG> eventColumns_, formatColumns_;
};

}  // namespace hosted::grid
