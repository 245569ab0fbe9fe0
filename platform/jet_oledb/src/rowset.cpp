// The face's rowset: reading a statement's rows and typing its columns.
#include "rowset.h"

#include <cstdio>
#include <limits>

#include "base/text.h"

namespace jet_oledb {

using pelorin::oledb::ColumnDesc;
using pelorin::oledb::SourceValue;

namespace {

// Column flags with the platform's numbers.
constexpr DBCOLUMNFLAGS kFixedLength = 0x10;
constexpr DBCOLUMNFLAGS kMayBeNull = 0x40;
constexpr DBCOLUMNFLAGS kLong = 0x80;

std::u16string RealText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return Utf8ToUtf16(buf);
}

}  // namespace

jet::Status JetRowset::Load(jet::Statement& statement) {
  statement.Reset();
  const int count = statement.ColumnCount();
  columns_.assign(static_cast<std::size_t>(count), ColumnDesc{});
  cells_.clear();
  texts_.clear();
  rows_ = 0;
  jet::Status s;
  while (statement.Step(&s)) {
    for (int c = 0; c < count; ++c) {
      Cell cell;
      cell.kind = statement.Kind(c);
      switch (cell.kind) {
        case jet::ValueKind::kInteger: cell.integer = statement.Integer(c); break;
        case jet::ValueKind::kReal: cell.real = statement.Real(c); break;
        case jet::ValueKind::kText: {
          const std::u16string_view text = statement.Text16(c);
          cell.text_at = texts_.size();
          cell.text_size = text.size();
          texts_.append(text);
          break;
        }
        case jet::ValueKind::kBlob:
          statement.Reset();
          return {jet::Code::kFailed, "the column \"" + statement.ColumnName(c) + "\" holds binary data"};
        case jet::ValueKind::kNull: break;
      }
      cells_.push_back(cell);
    }
    ++rows_;
  }
  statement.Reset();
  if (!s.ok()) {
    cells_.clear();
    texts_.clear();
    rows_ = 0;
    return s;
  }
  for (int c = 0; c < count; ++c) Settle(static_cast<std::size_t>(c), statement);
  return jet::Status::Ok();
}

// Chooses the column's type and turns its cells into values of that type.
void JetRowset::Settle(std::size_t column, const jet::Statement& statement) {
  const std::size_t width = columns_.size();
  bool any_real = false, any_text = false, any_integer = false;
  std::int64_t low = 0, high = 0;
  std::size_t longest = 0;
  for (DBCOUNTITEM r = 0; r < rows_; ++r) {
    const Cell& cell = cells_[r * width + column];
    switch (cell.kind) {
      case jet::ValueKind::kInteger:
        low = any_integer ? std::min(low, cell.integer) : cell.integer;
        high = any_integer ? std::max(high, cell.integer) : cell.integer;
        any_integer = true;
        break;
      case jet::ValueKind::kReal: any_real = true; break;
      case jet::ValueKind::kText: any_text = true, longest = std::max(longest, cell.text_size); break;
      default: break;
    }
  }
  ColumnDesc& desc = columns_[column];
  desc.name = Utf8ToUtf16(statement.ColumnName(static_cast<int>(column)));
  desc.flags = kMayBeNull;
  const auto declared = statement.DeclaredType(static_cast<int>(column));
  const bool text_column = (declared && declared->is_text()) || any_text;
  if (text_column) {
    desc.type = DBTYPE_WSTR;
    for (DBCOUNTITEM r = 0; r < rows_; ++r) {
      Cell& cell = cells_[r * width + column];
      if (cell.kind != jet::ValueKind::kInteger && cell.kind != jet::ValueKind::kReal) continue;
      const std::u16string text =
          cell.kind == jet::ValueKind::kInteger ? Utf8ToUtf16(std::to_string(cell.integer)) : RealText(cell.real);
      cell.text_at = texts_.size();
      cell.text_size = text.size();
      texts_ += text;
      longest = std::max(longest, text.size());
    }
    std::size_t size = declared && declared->kind == jet::ColumnKind::kText ? declared->size : 0;
    desc.size = std::max<std::size_t>({size, longest, 1});
    if (!declared || declared->kind != jet::ColumnKind::kText) desc.flags |= kLong;
    return;
  }
  desc.flags |= kFixedLength;
  const jet::ColumnKind kind = declared ? declared->kind : jet::ColumnKind::kInteger;
  if (kind == jet::ColumnKind::kDateTime || any_real) {
    desc.type = kind == jet::ColumnKind::kDateTime ? DBTYPE_DATE : DBTYPE_R8;
    for (DBCOUNTITEM r = 0; r < rows_; ++r) {
      Cell& cell = cells_[r * width + column];
      if (cell.kind == jet::ValueKind::kInteger) cell.real = static_cast<double>(cell.integer);
    }
  } else if (kind == jet::ColumnKind::kBit) {
    desc.type = DBTYPE_BOOL;
    for (DBCOUNTITEM r = 0; r < rows_; ++r) {
      Cell& cell = cells_[r * width + column];
      if (cell.kind == jet::ValueKind::kInteger) cell.boolean = cell.integer ? -1 : 0;
    }
  } else if (!any_integer || (low >= std::numeric_limits<std::int32_t>::min() &&
                              high <= std::numeric_limits<std::int32_t>::max())) {
    desc.type = DBTYPE_I4;
    for (DBCOUNTITEM r = 0; r < rows_; ++r) {
      Cell& cell = cells_[r * width + column];
      if (cell.kind == jet::ValueKind::kInteger) cell.i4 = static_cast<std::int32_t>(cell.integer);
    }
  } else if (low >= 0 && high <= std::numeric_limits<std::uint32_t>::max()) {
    desc.type = DBTYPE_UI4;
    for (DBCOUNTITEM r = 0; r < rows_; ++r) {
      Cell& cell = cells_[r * width + column];
      if (cell.kind == jet::ValueKind::kInteger) cell.ui4 = static_cast<std::uint32_t>(cell.integer);
    }
  } else {
    desc.type = DBTYPE_R8;
    for (DBCOUNTITEM r = 0; r < rows_; ++r) {
      Cell& cell = cells_[r * width + column];
      if (cell.kind == jet::ValueKind::kInteger) cell.real = static_cast<double>(cell.integer);
    }
  }
  desc.size = pelorin::oledb::FixedWidth(desc.type);
}

SourceValue JetRowset::Value(ULONG_PTR row_id, DBORDINAL column) {
  SourceValue v;
  v.type = columns_[column].type;
  if (row_id >= rows_) return v;
  const Cell& cell = cells_[row_id * columns_.size() + column];
  if (cell.kind == jet::ValueKind::kNull) return v;
  v.status = DBSTATUS_S_OK;
  if (v.type == DBTYPE_WSTR) v.wide = std::u16string_view(texts_).substr(cell.text_at, cell.text_size);
  else v.data = &cell.integer;  // every fixed-size member starts at the union's address
  return v;
}

}  // namespace jet_oledb
