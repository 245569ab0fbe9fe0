// The face's rowset: every row of a statement, read when it ran, typed per
// column from the table's declaration or, for expressions, from the values.
//
// Column types: INT as DBTYPE_I4, CHAR(n) and MEMO as DBTYPE_WSTR, BIT as
// DBTYPE_BOOL, DATETIME as DBTYPE_DATE. An expression is I4 when its values
// are integers of that range, UI4 when they are unsigned 32-bit ones, else
// R8; any text makes it WSTR. A value a declaration cannot hold (a real in an
// INT column, text in a number column: files written by other programs)
// widens the column the same way, so a value is never cut. Binary values are
// refused. Text columns report the longest value (at least their declared
// size) as their size.
//
// Costs: reading is one pass over the rows, with each column's type
// gathered on the way; cells and texts go into blocks that never move, so
// the rows are never copied while they grow. Settling a column passes over
// its cells again only when some must change form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet/store.h"
#include "oledb/rowset_base.h"

namespace jet_oledb {

class JetRowset : public pelorin::oledb::RowsetBase {
 public:
  using Interfaces = com::InterfaceTable<JetRowset, IRowset, IAccessor, IColumnsInfo, IConvertType, IRowsetIdentity>;

  // Reads every row of `statement` from its start; the statement is reset
  // afterwards, with its bindings kept.
  jet::Status Load(jet::Statement& statement);

 protected:
  const std::vector<pelorin::oledb::ColumnDesc>& Columns() override { return columns_; }
  DBCOUNTITEM ViewCount() override { return rows_; }
  ULONG_PTR RowIdAt(DBCOUNTITEM position) override { return position; }
  pelorin::oledb::SourceValue Value(ULONG_PTR row_id, DBORDINAL column) override;

 private:
  struct Cell {
    union {
      std::int64_t integer;
      double real;
      std::int32_t i4;
      std::uint32_t ui4;
      std::int16_t boolean;  // VARIANT_TRUE or VARIANT_FALSE
    };
    const char16_t* text = nullptr;  // a text's characters, in a block of texts_
    std::uint32_t text_size = 0;
    jet::ValueKind kind = jet::ValueKind::kNull;  // as read; kNull reads as DBSTATUS_S_ISNULL
    Cell() : integer(0) {}
  };
  // What the rows of one column hold, gathered while they are read.
  struct ColumnStats {
    bool any_real = false, any_text = false, any_integer = false;
    std::int64_t low = 0, high = 0;
    std::size_t longest = 0;
  };
  // Cells in blocks of kCellsPerBlock that never move once made, so reading
  // grows the rowset without copying what it holds.
  static constexpr std::size_t kCellsPerBlock = 4096;
  Cell& CellAt(std::size_t index) { return cell_blocks_[index / kCellsPerBlock][index % kCellsPerBlock]; }
  Cell& NewCell();
  // A copy of `text` in the text blocks, which never move either.
  const char16_t* KeepText(std::u16string_view text);
  // The same for a text that is all ASCII and not long; false, keeping
  // nothing, for any other.
  bool KeepAscii(std::string_view text, const char16_t** kept);
  void Settle(std::size_t column, const ColumnStats& stats, const jet::Statement& statement);
  void Clear();

  std::vector<pelorin::oledb::ColumnDesc> columns_;
  std::vector<std::unique_ptr<Cell[]>> cell_blocks_;  // row after row, columns_.size() cells each
  std::size_t cell_count_ = 0;
  std::vector<std::unique_ptr<char16_t[]>> text_blocks_;
  char16_t* text_free_ = nullptr;  // where the block being filled is free
  std::size_t text_room_ = 0;      // characters free there
  DBCOUNTITEM rows_ = 0;
};

}  // namespace jet_oledb
