// The in-memory rowset provider.
#include "oledb/memory_rowset.h"

#include <type_traits>

namespace pelorin::oledb {

// A stored cell's kind is its value's alternative.
static_assert(std::is_same_v<std::variant_alternative_t<1, MemoryCell>, std::int32_t> &&
              std::is_same_v<std::variant_alternative_t<2, MemoryCell>, std::uint32_t> &&
              std::is_same_v<std::variant_alternative_t<3, MemoryCell>, double> &&
              std::is_same_v<std::variant_alternative_t<4, MemoryCell>, std::string> &&
              std::is_same_v<std::variant_alternative_t<5, MemoryCell>, std::u16string>);

// Stores rows as one flat run of tagged cells and answers each read with a view into that storage.
// AddRow appends the cells, puts text into shared narrow and wide pools, and closes the row by
// noting where its cells end; Value uses those notes to turn a row id and column back into a cell.
// CreateMemoryRowset sets the columns and reserves room before it adds the rows. What Value
// returns points into the cells and pools, so adding a row can invalidate it.
void MemoryRowsetImpl::AddRow(const std::vector<MemoryCell>& row) {
  for (const MemoryCell& value : row) {
    Cell cell;
    cell.kind = static_cast<std::uint8_t>(value.index());
    cell.at = 0;
    if (auto* i = std::get_if<std::int32_t>(&value)) {
      cell.i = *i;
    } else if (auto* u = std::get_if<std::uint32_t>(&value)) {
      cell.u = *u;
    } else if (auto* d = std::get_if<double>(&value)) {
      cell.d = *d;
    } else if (auto* s = std::get_if<std::string>(&value)) {
      // Text is kept as an offset because appending may move the pool: "ab" then "cde" give
      // offsets 0 and 2, lengths 2 and 3.
      cell.at = narrow_.size();
      cell.length = static_cast<std::uint32_t>(s->size());
      narrow_ += *s;
    } else if (auto* w = std::get_if<std::u16string>(&value)) {
      cell.at = wide_.size();
      cell.length = static_cast<std::uint32_t>(w->size());
      wide_ += *w;
    }
    cells_.push_back(cell);
  }
  row_starts_.push_back(cells_.size());
}

SourceValue MemoryRowsetImpl::Value(ULONG_PTR row_id, DBORDINAL column) {
  SourceValue v;
  v.type = columns_[column].type;
  if (row_id + 1 >= row_starts_.size()) return v;
  const std::size_t at = row_starts_[row_id] + column;
  // Rows of 3 and 2 cells give the starts 0, 3 and 5. Column 2 of the second row lands on 5, its
  // end, and stops here.
  if (at >= row_starts_[row_id + 1]) return v;
  const Cell& cell = cells_[at];
  v.status = DBSTATUS_S_OK;
  switch (cell.kind) {
    case 1: v.data = &cell.i; break;
    case 2: v.data = &cell.u; break;
    case 3: v.data = &cell.d; break;
    case 4: v.narrow = std::string_view(narrow_).substr(cell.at, cell.length); break;
    case 5: v.wide = std::u16string_view(wide_).substr(cell.at, cell.length); break;
    // Kind 0 matches none of AddRow's branches and reads as null.
    default: v.status = DBSTATUS_S_ISNULL;
  }
  return v;
}

IRowset* CreateMemoryRowset(std::vector<ColumnDesc> columns, std::vector<std::vector<MemoryCell>> rows,
                            const IID* companion_iid, IUnknown* companion) {
  auto* object = RowsetObject<MemoryRowsetImpl>::Create();
  if (!object) return nullptr;
  object->SetColumns(std::move(columns));
  std::size_t cells = 0;
  for (const auto& r : rows) cells += r.size();
  object->Reserve(rows.size(), cells);
  for (const auto& r : rows) object->AddRow(r);
  if (companion_iid && companion) object->SetCompanion(*companion_iid, companion);
  return static_cast<IRowset*>(object);
}

}  // namespace pelorin::oledb
