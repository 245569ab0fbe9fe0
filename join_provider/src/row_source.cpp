// Cell readers and the in-memory input table.
#include "join_provider/row_source.h"

#include <cstring>

#include "base/hresult.h"

namespace lattisk {

// Reads typed values out of a cell and replays rows held in memory as the input of a join. The
// readers copy with memcpy because the raw bytes need not be aligned for the type. Next fills one
// reusable cell per column and moves on by one row per successful call.
std::int32_t Cell::I4() const {
  std::int32_t v;
  std::memcpy(&v, Raw(), 4);
  return v;
}
std::uint32_t Cell::UI4() const {
  std::uint32_t v;
  std::memcpy(&v, Raw(), 4);
  return v;
}
double Cell::R8() const {
  double v;
  std::memcpy(&v, Raw(), 8);
  return v;
}

HRESULT MemoryRowSource::Next(std::vector<Cell>& cells) {
  // Tested before the end check, so a failure placed at the row count replaces the end-of-rowset
  // result. next_ stays put, so repeated calls fail again.
  if (fail_at_ && *fail_at_ == next_) return fail_code_;
  if (next_ >= rows_.size()) return DB_S_ENDOFROWSET;
  const auto& row = rows_[next_++];
  cells.resize(columns_.size());
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    Cell& cell = cells[c];
    const SourceColumn& col = columns_[c];
    cell.text_null = false;
    cell.status = DBSTATUS_S_OK;
    cell.fixed.fill(0);
    const MemoryValue& v = c < row.size() ? row[c] : MemoryValue{};
    if (std::holds_alternative<std::monostate>(v)) {
      cell.status = DBSTATUS_S_ISNULL;
      cell.narrow.clear();
      cell.wide.clear();
      continue;
    }
    if (auto* i = std::get_if<std::int32_t>(&v))
      std::memcpy(cell.fixed.data(), i, 4);
    else if (auto* u = std::get_if<std::uint32_t>(&v))
      std::memcpy(cell.fixed.data(), u, 4);
    else if (auto* d = std::get_if<double>(&v))
      std::memcpy(cell.fixed.data(), d, 8);
    else if (auto* s = std::get_if<std::string>(&v))
      cell.narrow.assign(*s, 0, std::min<std::size_t>(s->size(), col.size));
    else if (auto* w = std::get_if<std::u16string>(&v))
      cell.wide = *w;
    else if (auto* b = std::get_if<std::vector<unsigned char>>(&v)) {
      // An empty byte vector in a wide text column stands for a null text pointer: the status
      // stays OK, unlike a missing value.
      if (b->empty() && (col.type == DBTYPE_BSTR || col.type == DBTYPE_WSTR)) {
        cell.text_null = true;
        cell.wide.clear();
      } else if (b->size() > cell.fixed.size()) {
        cell.bytes = *b;
      } else {
        std::memcpy(cell.fixed.data(), b->data(), b->size());
      }
    }
  }
  return S_OK;
}

}  // namespace lattisk
