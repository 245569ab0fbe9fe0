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
#pragma once

#include <cstdint>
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
    jet::ValueKind kind = jet::ValueKind::kNull;  // as read; kNull reads as DBSTATUS_S_ISNULL
    union {
      std::int64_t integer;
      double real;
      std::int32_t i4;
      std::uint32_t ui4;
      std::int16_t boolean;  // VARIANT_TRUE or VARIANT_FALSE
    };
    std::size_t text_at = 0;  // a text's characters in texts_
    std::size_t text_size = 0;
    Cell() : integer(0) {}
  };
  void Settle(std::size_t column, const jet::Statement& statement);

  std::vector<pelorin::oledb::ColumnDesc> columns_;
  std::vector<Cell> cells_;  // row after row, columns_.size() cells each
  std::u16string texts_;     // every text of every cell, one after another
  DBCOUNTITEM rows_ = 0;
};

}  // namespace jet_oledb
