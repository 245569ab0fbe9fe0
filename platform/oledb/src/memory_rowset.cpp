// The in-memory rowset provider.
#include "oledb/memory_rowset.h"

namespace pelorin::oledb {

SourceValue MemoryRowsetImpl::Value(ULONG_PTR row_id, DBORDINAL column) {
  SourceValue v;
  v.type = columns_[column].type;
  if (row_id >= rows_.size() || column >= rows_[row_id].size()) return v;
  const MemoryCell& cell = rows_[row_id][column];
  v.status = DBSTATUS_S_OK;
  if (auto* i = std::get_if<std::int32_t>(&cell))
    v.data = i;
  else if (auto* u = std::get_if<std::uint32_t>(&cell))
    v.data = u;
  else if (auto* d = std::get_if<double>(&cell))
    v.data = d;
  else if (auto* s = std::get_if<std::string>(&cell))
    v.narrow = *s;
  else if (auto* w = std::get_if<std::u16string>(&cell))
    v.wide = *w;
  else
    v.status = DBSTATUS_S_ISNULL;
  return v;
}

IRowset* CreateMemoryRowset(std::vector<ColumnDesc> columns, std::vector<std::vector<MemoryCell>> rows,
                            const IID* companion_iid, IUnknown* companion) {
  auto* object = RowsetObject<MemoryRowsetImpl>::Create();
  if (!object) return nullptr;
  object->SetColumns(std::move(columns));
  for (auto& r : rows) object->AddRow(std::move(r));
  if (companion_iid && companion) object->SetCompanion(*companion_iid, companion);
  return static_cast<IRowset*>(object);
}

}  // namespace pelorin::oledb
