// The in-memory rowset provider: typed columns and rows of plain values, for
// fixtures and for any caller that needs a small rowset of its own. O(1) per
// value read. The cells of all rows lie one after another in one array, the
// texts of each kind packed in one buffer, so reading the rows in order reads
// memory in order.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "com/ptr.h"
#include "oledb/rowset_base.h"

namespace pelorin::oledb {

using MemoryCell = std::variant<std::monostate, std::int32_t, std::uint32_t, double, std::string, std::u16string>;

class MemoryRowsetImpl : public RowsetBase {
 public:
  using Interfaces =
      com::InterfaceTable<MemoryRowsetImpl, IRowset, IAccessor, IColumnsInfo, IConvertType, IRowsetIdentity>;

  void SetColumns(std::vector<ColumnDesc> columns) { columns_ = std::move(columns); }
  void AddRow(const std::vector<MemoryCell>& row);
  // Room for `rows` more rows of `cells` cells in all.
  void Reserve(std::size_t rows, std::size_t cells) {
    row_starts_.reserve(row_starts_.size() + rows);
    cells_.reserve(cells_.size() + cells);
  }
  // Another object the rowset hands out for one more interface (such as its
  // column metadata).
  void SetCompanion(const IID& iid, IUnknown* object) {
    companion_iid_ = iid;
    companion_ = object;
  }
  IUnknown* PassThrough(REFIID riid) { return companion_ && riid == companion_iid_ ? companion_.p : nullptr; }

 protected:
  const std::vector<ColumnDesc>& Columns() override { return columns_; }
  DBCOUNTITEM ViewCount() override { return row_starts_.size() - 1; }
  ULONG_PTR RowIdAt(DBCOUNTITEM position) override { return position; }
  SourceValue Value(ULONG_PTR row_id, DBORDINAL column) override;

 private:
  std::vector<ColumnDesc> columns_;
  // A cell as stored: its kind (the alternative of MemoryCell) and its
  // number, or where its text lies in the buffer of its kind.
  struct Cell {
    std::uint8_t kind = 0;
    std::uint32_t length = 0;
    union {
      std::int32_t i;
      std::uint32_t u;
      double d;
      std::size_t at;
    };
  };
  std::vector<Cell> cells_;
  std::vector<std::size_t> row_starts_{0};  // row r's cells: [row_starts_[r], row_starts_[r + 1])
  std::string narrow_;
  std::u16string wide_;
  IID companion_iid_{};
  CComPtr<IUnknown> companion_;
};

// A new in-memory rowset (one reference, as IRowset), or null when out of memory.
IRowset* CreateMemoryRowset(std::vector<ColumnDesc> columns, std::vector<std::vector<MemoryCell>> rows,
                            const IID* companion_iid = nullptr, IUnknown* companion = nullptr);

}  // namespace pelorin::oledb
