// The in-memory rowset provider: typed columns and rows of plain values, for
// fixtures and for any caller that needs a small rowset of its own. O(1) per
// value read.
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
  void AddRow(std::vector<MemoryCell> row) { rows_.push_back(std::move(row)); }
  // Another object the rowset hands out for one more interface (such as its
  // column metadata).
  void SetCompanion(const IID& iid, IUnknown* object) {
    companion_iid_ = iid;
    companion_ = object;
  }
  IUnknown* PassThrough(REFIID riid) { return companion_ && riid == companion_iid_ ? companion_.p : nullptr; }

 protected:
  const std::vector<ColumnDesc>& Columns() override { return columns_; }
  DBCOUNTITEM ViewCount() override { return rows_.size(); }
  ULONG_PTR RowIdAt(DBCOUNTITEM position) override { return position; }
  SourceValue Value(ULONG_PTR row_id, DBORDINAL column) override;

 private:
  std::vector<ColumnDesc> columns_;
  std::vector<std::vector<MemoryCell>> rows_;
  IID companion_iid_{};
  CComPtr<IUnknown> companion_;
};

// A new in-memory rowset (one reference, as IRowset), or null when out of memory.
IRowset* CreateMemoryRowset(std::vector<ColumnDesc> columns, std::vector<std::vector<MemoryCell>> rows,
                            const IID* companion_iid = nullptr, IUnknown* companion = nullptr);

}  // namespace pelorin::oledb
