// The face's rowset: reading a statement's rows and typing its columns.
#include "rowset.h"

#include <algorithm>
#include <bit>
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

// Characters of a text block; a text longer than a quarter of it gets a
// block of its own.
constexpr std::size_t kTextBlockChars = 32768;

// Fifteen significant digits keep a stored 0.1 as "0.1" where seventeen would show
// 0.10000000000000001. A whole real loses its point, so 3.0 becomes "3".
std::u16string RealText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return Utf8ToUtf16(buf);
}

}  // namespace

// Cells are only ever appended, so when Load adds them row by row the cell of row r and column c
// has index r * width + c, which Settle and Value rely on. A new block is made when the old ones
// are exactly full: cell 4096 opens the second. Growing the outer vector moves only block
// pointers, so references to cells stay good.
JetRowset::Cell& JetRowset::NewCell() {
  if (cell_count_ == cell_blocks_.size() * kCellsPerBlock)
    cell_blocks_.push_back(std::make_unique<Cell[]>(kCellsPerBlock));
  return CellAt(cell_count_++);  // as made: null
}

// The copy has no terminator, so the caller must store the length beside the pointer. An empty
// text takes no room and gives null. The pointer holds until Clear.
const char16_t* JetRowset::KeepText(std::u16string_view text) {
  if (text.empty()) return nullptr;
  char16_t* at = nullptr;
  // A text of 8193 characters or more gets a block of exactly its size; text_free_ and text_room_
  // are left alone, so the block being filled goes on being used afterwards.
  if (text.size() > kTextBlockChars / 4) {
    text_blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(text.size()));
    at = text_blocks_.back().get();
  } else {
    // What is left of the old block is given up, at most 8191 characters, because a text that
    // comes here has no more than 8192.
    if (text.size() > text_room_) {
      text_blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(kTextBlockChars));
      text_free_ = text_blocks_.back().get();
      text_room_ = kTextBlockChars;
    }
    at = text_free_;
    text_free_ += text.size();
    text_room_ -= text.size();
  }
  text.copy(at, text.size());
  return at;
}

// Checks and widens in one pass over the bytes. On false, Load falls back to Text16 and KeepText,
// which may write over the characters left here: "café" in UTF-8 puts down c, a, f and stops at
// byte 0xC3.
bool JetRowset::KeepAscii(std::string_view text, const char16_t** kept) {
  if (text.size() > kTextBlockChars / 4) return false;
  if (text.size() > text_room_) {
    text_blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(kTextBlockChars));
    text_free_ = text_blocks_.back().get();
    text_room_ = kTextBlockChars;
  }
  char16_t* at = text_free_;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed; without the cast 0xC3 would be negative and pass the test below as
    // ASCII.
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) return false;  // nothing taken: the characters written stay free
    at[i] = b;
  }
  text_free_ += text.size();
  text_room_ -= text.size();
  *kept = text.empty() ? nullptr : at;
  return true;
}

// Cells point into the text blocks, so both go together. With no room left on record, the next
// text that is not empty starts a new block. The column descriptions stay.
void JetRowset::Clear() {
  cell_blocks_.clear();
  cell_count_ = 0;
  text_blocks_.clear();
  text_free_ = nullptr;
  text_room_ = 0;
  rows_ = 0;
}

// Reads all rows first and settles types last, because one late value can change the type of a
// whole column. When a step fails or binary data turns up, no rows are kept.
jet::Status JetRowset::Load(jet::Statement& statement) {
  statement.Reset();
  const int count = statement.ColumnCount();
  columns_.assign(static_cast<std::size_t>(count), ColumnDesc{});
  std::vector<ColumnStats> stats(static_cast<std::size_t>(count));
  Clear();
  jet::Status s;
  // Step answers false both at the end of the rows and on an error; s tells the two apart after
  // the loop.
  while (statement.Step(&s)) {
    for (int c = 0; c < count; ++c) {
      Cell& cell = NewCell();
      ColumnStats& st = stats[static_cast<std::size_t>(c)];
      cell.kind = statement.Kind(c);
      switch (cell.kind) {
        case jet::ValueKind::kInteger:
          cell.integer = statement.Integer(c);
          // The first integer sets both bounds. Starting from the zeros in ColumnStats would give
          // a column of 5 and 9 a low of 0.
          st.low = st.any_integer ? std::min(st.low, cell.integer) : cell.integer;
          st.high = st.any_integer ? std::max(st.high, cell.integer) : cell.integer;
          st.any_integer = true;
          break;
        case jet::ValueKind::kReal:
          cell.real = statement.Real(c);
          st.any_real = true;
          break;
        case jet::ValueKind::kText: {
          // ASCII texts are widened here; SQLite converts the others.
          const std::string_view utf8 = statement.Text8(c);
          // Right only for ASCII, where a byte is a character. "café" has 5 bytes but 4 UTF-16
          // units, so the fallback takes its size from the converted text.
          std::size_t size = utf8.size();
          if (!KeepAscii(utf8, &cell.text)) {
            const std::u16string_view text = statement.Text16(c);
            cell.text = KeepText(text);
            size = text.size();
          }
          cell.text_size = static_cast<std::uint32_t>(size);
          st.any_text = true;
          st.longest = std::max(st.longest, size);
          break;
        }
        case jet::ValueKind::kBlob:
          statement.Reset();
          Clear();
          return {jet::Code::kFailed, "the column \"" + statement.ColumnName(c) + "\" holds binary data"};
        case jet::ValueKind::kNull: break;
      }
    }
    ++rows_;
  }
  // Done before the error check, so the statement is reset on failure too. Settle needs only its
  // column names and declared types, not a current row.
  statement.Reset();
  if (!s.ok()) {
    Clear();
    return s;
  }
  for (int c = 0; c < count; ++c) Settle(static_cast<std::size_t>(c), stats[static_cast<std::size_t>(c)], statement);
  return jet::Status::Ok();
}

// Chooses the column's type and turns its cells into values of that type.
void JetRowset::Settle(std::size_t column, const ColumnStats& stats, const jet::Statement& statement) {
  const std::size_t width = columns_.size();
  // Calls change(cell) for every cell of the column read as kind.
  auto each = [&](jet::ValueKind kind, auto change) {
    for (DBCOUNTITEM r = 0; r < rows_; ++r) {
      Cell& cell = CellAt(r * width + column);
      // The test is on the kind as read, which conversion leaves unchanged. Afterwards kind no
      // longer says which union member is valid; Value takes that from the column's type and asks
      // kind only about null.
      if (cell.kind == kind) change(cell);
    }
  };
  ColumnDesc& desc = columns_[column];
  desc.name = Utf8ToUtf16(statement.ColumnName(static_cast<int>(column)));
  desc.flags = kMayBeNull;
  const auto declared = statement.DeclaredType(static_cast<int>(column));
  // Text wins over every other type: a single text in an INT column turns the column into text,
  // and its integer 5 becomes "5".
  const bool text_column = (declared && declared->is_text()) || stats.any_text;
  if (text_column) {
    desc.type = DBTYPE_WSTR;
    std::size_t longest = stats.longest;
    auto as_text = [&](Cell& cell, const std::u16string& text) {
      cell.text = KeepText(text);
      cell.text_size = static_cast<std::uint32_t>(text.size());
      longest = std::max(longest, text.size());
    };
    if (stats.any_integer)
      each(jet::ValueKind::kInteger, [&](Cell& cell) { as_text(cell, Utf8ToUtf16(std::to_string(cell.integer))); });
    if (stats.any_real) each(jet::ValueKind::kReal, [&](Cell& cell) { as_text(cell, RealText(cell.real)); });
    // Only a kText declaration supplies a size. CHAR(20) holding "café" reports 20, and 25 if a
    // text of 25 characters is stored there. The 1 keeps the size above zero when there are only
    // nulls or empty texts.
    std::size_t size = declared && declared->kind == jet::ColumnKind::kText ? declared->size : 0;
    desc.size = std::max<std::size_t>({size, longest, 1});
    if (!declared || declared->kind != jet::ColumnKind::kText) desc.flags |= kLong;
    return;
  }
  desc.flags |= kFixedLength;
  // An expression has no declaration and is treated as integer, so the values alone choose among
  // the types below.
  const jet::ColumnKind kind = declared ? declared->kind : jet::ColumnKind::kInteger;
  const std::int64_t low = stats.low, high = stats.high;
  // Integers read as 64-bit values; the 32-bit forms are their low halves,
  // which is where they already sit on a little-endian machine.
  constexpr bool kLowHalfFirst = std::endian::native == std::endian::little;
  // Tested before BIT and the integer ranges, so one real in a BIT or INT column makes it R8. Both
  // types here are doubles: reals are already in place and only integers need converting.
  if (kind == jet::ColumnKind::kDateTime || stats.any_real) {
    desc.type = kind == jet::ColumnKind::kDateTime ? DBTYPE_DATE : DBTYPE_R8;
    if (stats.any_integer)
      each(jet::ValueKind::kInteger, [](Cell& cell) { cell.real = static_cast<double>(cell.integer); });
  } else if (kind == jet::ColumnKind::kBit) {
    desc.type = DBTYPE_BOOL;
    // Any integer other than 0 counts as true: 1 and 2 both become -1, the platform's
    // VARIANT_TRUE.
    each(jet::ValueKind::kInteger, [](Cell& cell) { cell.boolean = cell.integer ? -1 : 0; });
  } else if (!stats.any_integer ||
             (low >= std::numeric_limits<std::int32_t>::min() && high <= std::numeric_limits<std::int32_t>::max())) {
    // Also the type of an expression whose values are all null. No cell is touched on a
    // little-endian machine: the low half of a 64-bit -5 is 0xFFFFFFFB, which is -5 in 32 bits.
    desc.type = DBTYPE_I4;
    if (!kLowHalfFirst)
      each(jet::ValueKind::kInteger, [](Cell& cell) { cell.i4 = static_cast<std::int32_t>(cell.integer); });
  } else if (low >= 0 && high <= std::numeric_limits<std::uint32_t>::max()) {
    // Reached when high is above 2147483647, as with 3000000000. If the same column also holds -1,
    // neither 32-bit type fits and it becomes R8.
    desc.type = DBTYPE_UI4;
    if (!kLowHalfFirst)
      each(jet::ValueKind::kInteger, [](Cell& cell) { cell.ui4 = static_cast<std::uint32_t>(cell.integer); });
  } else {
    desc.type = DBTYPE_R8;
    each(jet::ValueKind::kInteger, [](Cell& cell) { cell.real = static_cast<double>(cell.integer); });
  }
  desc.size = pelorin::oledb::FixedWidth(desc.type);
}

// The row id is the row's position, as RowIdAt hands it out. A row past the end and a null cell
// both return with only the type filled in. Otherwise the result points into the rowset's own
// blocks and is good until the next Load or the rowset's end.
SourceValue JetRowset::Value(ULONG_PTR row_id, DBORDINAL column) {
  SourceValue v;
  v.type = columns_[column].type;
  if (row_id >= rows_) return v;
  const Cell& cell = CellAt(row_id * columns_.size() + column);
  if (cell.kind == jet::ValueKind::kNull) return v;
  v.status = DBSTATUS_S_OK;
  if (v.type == DBTYPE_WSTR)
    v.wide = std::u16string_view(cell.text, cell.text_size);
  else
    v.data = &cell.integer;  // every fixed-size member starts at the union's address
  return v;
}

}  // namespace jet_oledb
