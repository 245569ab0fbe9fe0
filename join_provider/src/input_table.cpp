// Join input tables: key set-up and checks, output placement, and the copy,
// compare and aggregate operations on the current row.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/hresult.h"
#include "base/text.h"
#include "join_provider/join.h"

namespace lattisk {
namespace {

// Turns the current row of one input table into bytes of a joined output row. Prepare checks the
// keys and gives each source column one entry in mappings_, with offset -1 when the column is not
// output; cells_ and slot_state_ use the same column index. Fetch loads a row, the compare methods
// order it against another table or an output row, and CopyInto, CopyKeysIntoTable0 and AddInto
// write it. slot_state_ ties copying to adding, as it tells AddInto what a slot already holds.
// Wide text is written as a pointer into the join's string pool.
bool IsNumeric(DBTYPE t) { return t == DBTYPE_I4 || t == DBTYPE_UI4 || t == DBTYPE_R8; }

// The value of a numeric cell as the aggregation reads it (0 unless OK).
double CellReal(const Cell& c, DBTYPE t) {
  if (c.status != DBSTATUS_S_OK) return 0.0;
  switch (t) {
    case DBTYPE_I4: return c.I4();
    case DBTYPE_UI4: return c.UI4();
    case DBTYPE_R8: return c.R8();
    default: return 0.0;
  }
}

}  // namespace

// The keys are checked before the join is changed, but the last check comes after columns were
// added to it, so Join::AddTable has to roll those back on failure. For any table but the first,
// join.tables_[0] must already exist.
HRESULT JoinInputTable::Prepare(Join& join, const std::vector<std::uint32_t>& keys) {
  join_ = &join;
  const auto& cols = source_->Columns();
  const bool objects = source_->HasColumnObjects();
  const JoinSettings& s = join.settings_;
  const bool cpu = s.type == std::uint32_t(JoinType::CPU);
  const bool outer = s.type == std::uint32_t(JoinType::Outer);
  const bool ar_merge = outer && s.ar_merge;

  // Keys: every key must be a column of a comparable type, and of the same
  // comparison as table 0's key at that position, or rows would be read as
  // values of another type.
  if (keys.empty()) return E_INVALIDARG;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] >= cols.size()) return E_INVALIDARG;
    const CompareKind kind = CompareKindOf(cols[keys[i]].type);
    // The type of a VARIANT can differ from row to row, so it gives no single comparison to match
    // rows by.
    if (kind == CompareKind::None || kind == CompareKind::Variant) return E_INVALIDARG;
    key_columns_.push_back(keys[i]);
    key_kinds_.push_back(kind);
  }
  if (number_ > 0) {
    const JoinInputTable& t0 = *join.tables_[0];
    // Whole lists are compared, so the number of keys must agree as well: (Int, WideText) is
    // refused when table 0 has only (Int).
    if (t0.key_kinds_ != key_kinds_) return E_INVALIDARG;
  }
  auto is_key = [&](std::uint32_t c) { return std::find(keys.begin(), keys.end(), c) != keys.end(); };

  const std::size_t n = cols.size();
  mappings_.clear();
  text_to_bstr_.assign(n, 0);
  convert_.assign(n, 0);
  // PlaceString reads a null entry as nothing placed yet for that column.
  string_cache_.assign(n, nullptr);
  const TableSelection* selection = nullptr;
  if (join.selection_.present) {
    // A table without an entry in the selection shows its columns as if no selection had been
    // made.
    auto it = join.selection_.tables.find(number_);
    if (it != join.selection_.tables.end()) selection = &it->second;
  }

  // Each path through this loop pushes exactly one mapping, for hidden and folded columns too, so
  // mappings_[c] belongs to source column c. A path without a push would shift all the columns
  // after it.
  for (std::uint32_t c = 0; c < n; ++c) {
    const SourceColumn& col = cols[c];
    convert_[c] = s.convert.count({number_, c}) ? 1 : 0;
    std::uint32_t width = col.size;
    DBTYPE out_type = col.type;
    switch (col.type) {
      case DBTYPE_I4:
      case DBTYPE_UI4: width = kIntSlotWidth; break;
      case DBTYPE_R8: width = kRealSlotWidth; break;
      // The extra byte is for the terminating zero: a column of size 8 gets a 9-byte slot, of
      // which WriteSlot fills at most 8 with text.
      case DBTYPE_STR: width = col.size + 1; break;
      case DBTYPE_WSTR:
      case DBTYPE_BSTR:
        // Input strings are copied into the pool, so the output never points
        // into memory the input rowset owns.
        out_type = DBTYPE_BSTR;
        width = kBstrSlotWidth;
        text_to_bstr_[c] = 1;
        break;
      case DBTYPE_VARIANT:
        // A VARIANT of the input owns what it points to; the output keeps a
        // value copy in a slot of its own layout.
        width = kVariantSlotWidth;
        break;
      default:
        // A type with no fixed width keeps the size its column reports.
        if (std::uint32_t fixed = pelorin::oledb::FixedWidth(col.type)) width = fixed;
    }
    // Runs after the switch because it overrides the choice made there: an I4 column marked for
    // conversion gets a VARIANT slot, and the IsNumeric test below then strips its aggregate
    // flags.
    if (convert_[c]) {
      width = kVariantSlotWidth;
      out_type = DBTYPE_VARIANT;
      text_to_bstr_[c] = 0;
    }
    const bool key = is_key(c);
    // In a matched row a later table's key equals table 0's, so it gets no slot of its own. If
    // table 1 has columns 0, 1 and 2 with key 0, it outputs 1 and 2.
    bool output = !(number_ > 0 && key);
    std::uint32_t flags = objects ? col.flags : 0;
    // Recorded before the column can be hidden, because CopyKeysIntoTable0 pairs the two shared_
    // lists by position and a hidden column must still hold its place.
    if (objects && (flags & kFlagShared)) shared_.push_back(c);
    if (output && selection && !selection->Selects(c)) output = false;
    if (output && cpu && c == s.processor_column) output = false;
    // The writers pass over a negative offset. running_offset_ does not move, so a hidden column
    // leaves no gap in the row.
    if (!output) {
      mappings_.push_back({-1, width, 0, out_type, 0});
      continue;
    }
    if (!objects) flags = IsNumeric(out_type) ? kPlainNumericFlags : 0;
    // Key values are what rows are matched on; adding them up would make a
    // key that matches nothing (or the wrong thing).
    if (key) flags &= ~(kFlagSum | kFlagCountNonzero | kFlagMax | kFlagMin | kEventFlags);
    // Only numbers can be added up; a text slot holds a pointer.
    if (!IsNumeric(out_type)) flags &= ~(kFlagSum | kFlagCountNonzero | kFlagMax | kFlagMin | kEventFlags);
    const std::uint32_t event_flags = flags & kEventFlags;

    // Names are shared only while the source id stays the same: a second "Name" under id 4 can use
    // the first one's slot, whereas a column with id 5 empties the list and starts again. Event
    // columns are kept out, so each keeps its own value.
    if (ar_merge && objects && !event_flags) {
      if (!join.have_source_id_ || join.last_source_id_ != col.source_id) {
        join.shared_names_.clear();
        join.have_source_id_ = true;
        join.last_source_id_ = col.source_id;
      } else if (auto it = join.shared_names_.find(col.name); it != join.shared_names_.end()) {
        // Fold into the earlier column only when the slot has the same shape;
        // otherwise the value would overrun or be misread, so it keeps a column.
        const OutputColumn& earlier = join.columns_[it->second];
        if (earlier.type == out_type && earlier.width == width) {
          // Both mappings now point at the same bytes, so whichever table is copied last decides
          // the value. The row does not grow.
          mappings_.push_back({std::int32_t(earlier.offset), width, flags, out_type, event_flags});
          continue;
        }
      }
    }
    OutputColumn oc;
    oc.name = col.name;
    oc.type = out_type;
    oc.width = width;
    oc.offset = base_offset_ + running_offset_;
    oc.flags = flags;
    oc.table = std::int32_t(number_);
    oc.source_column = std::int32_t(c);
    oc.from_object = objects;
    const std::uint32_t index = join.AddOutputColumn(oc);
    if (ar_merge && objects && !event_flags) join.shared_names_.emplace(col.name, index);
    mappings_.push_back({std::int32_t(oc.offset), width, flags, out_type, event_flags});
    running_offset_ += width;
    // The recorded source column is also the index into mappings_, which is how the join finds the
    // slot again for merging, ratios and the all-zero test.
    if (objects && (flags & kFlagEvent)) {
      join.events_.push_back({number_, c});
      if (cpu) {
        // These columns follow their event directly, so one event with three processor names makes
        // four output columns. They get no mapping, and their source_column holds the position in
        // processor_names instead of an input column.
        for (std::size_t p = 0; p < s.processor_names.size(); ++p) {
          OutputColumn pc;
          pc.name = s.processor_names[p];
          pc.type = DBTYPE_R8;
          pc.width = kProcessorSlotWidth;
          pc.offset = base_offset_ + running_offset_;
          pc.flags = (flags & ~kFlagEvent) | kFlagPerProcessor;
          pc.kind = OutputKind::Processor;
          pc.table = std::int32_t(number_);
          pc.source_column = std::int32_t(p);
          pc.from_object = true;
          join.AddOutputColumn(pc);
          running_offset_ += kProcessorSlotWidth;
        }
      }
    }
  }
  slot_state_.assign(mappings_.size(), kUntouched);

  // Joins that read table 0's key values back out of the output row need
  // those slots, in their own type.
  if (number_ == 0 && (cpu || (outer && s.merge_on_keys))) {
    // CompareWithRow adds the offset to the row pointer without testing it and reads the slot by
    // the key's kind, so a hidden key or one stored as a VARIANT has to be refused here.
    for (std::uint32_t k : key_columns_)
      if (mappings_[k].offset < 0 || convert_[k]) return E_INVALIDARG;
  }
  cells_.resize(n);
  return S_OK;
}

// Once the source has ended or failed it is not asked again: a failure code is returned once, and
// later calls answer DB_S_ENDOFROWSET.
HRESULT JoinInputTable::Fetch() {
  if (at_end_) return DB_S_ENDOFROWSET;
  const HRESULT hr = source_->Next(cells_);
  if (hr == S_OK) {
    // The other methods index cells_ by column number without a range check, so its size has to
    // match the column list whatever the source left there.
    if (cells_.size() != source_->Columns().size()) cells_.resize(source_->Columns().size());
    return S_OK;
  }
  at_end_ = true;  // the last row stays in the cells, readable
  return hr == S_FALSE ? DB_S_ENDOFROWSET : hr;
}

// The key position picks the comparison, not the cells. A null number compares as 0 and so matches
// a real 0, while for text the null state is passed on to the compare function.
int JoinInputTable::CompareCell(std::size_t key, const Cell& a, const Cell& b) const {
  const bool an = a.status != DBSTATUS_S_OK, bn = b.status != DBSTATUS_S_OK;
  switch (key_kinds_[key]) {
    case CompareKind::Int: return Sign3(an ? 0 : a.I4(), bn ? 0 : b.I4());
    case CompareKind::Uint: return Sign3(an ? 0u : a.UI4(), bn ? 0u : b.UI4());
    case CompareKind::Real: return Sign3(an ? 0.0 : a.R8(), bn ? 0.0 : b.R8());
    case CompareKind::WideText:
      return CompareWide(a.wide.data(), a.wide.size(), an || a.text_null, b.wide.data(), b.wide.size(),
                         bn || b.text_null);
    case CompareKind::NarrowText: return CompareNarrow(a.narrow, an, b.narrow, bn);
    default: return 0;
  }
}

// The first key that differs decides: (5, 2) against (5, 7) ties on the first and is settled by
// the second. This table's kinds serve for both sides because Prepare made every later table agree
// with table 0.
int JoinInputTable::CompareKeys(const JoinInputTable& other) const {
  for (std::size_t i = 0; i < key_columns_.size() && i < other.key_columns_.size(); ++i) {
    const int c = CompareCell(i, cells_[key_columns_[i]], other.cells_[other.key_columns_[i]]);
    if (c) return c;
  }
  return 0;
}

// Reads table 0's keys from the output row and not from its cells, so table 0 may already stand on
// another row. A null key is compared as 0 or null text, which agrees with the zeroed slot
// WriteSlot leaves for a null.
int JoinInputTable::CompareWithRow(const unsigned char* row, const JoinInputTable& t0) const {
  for (std::size_t i = 0; i < key_columns_.size() && i < t0.key_columns_.size(); ++i) {
    const Cell& mine = cells_[key_columns_[i]];
    const ColumnMapping& m = t0.mappings_[t0.key_columns_[i]];
    const unsigned char* slot = row + m.offset;
    const bool null = mine.status != DBSTATUS_S_OK;
    int c = 0;
    switch (key_kinds_[i]) {
      case CompareKind::Int: c = Sign3(null ? 0 : mine.I4(), LoadSlot<std::int32_t>(slot)); break;
      case CompareKind::Uint: c = Sign3(null ? 0u : mine.UI4(), LoadSlot<std::uint32_t>(slot)); break;
      case CompareKind::Real: c = Sign3(null ? 0.0 : mine.R8(), LoadSlot<double>(slot)); break;
      case CompareKind::WideText: {
        const auto* text = LoadSlot<const char16_t*>(slot);
        const auto v = BstrView(text);
        c = CompareWide(mine.wide.data(), mine.wide.size(), null || mine.text_null, v.data(), v.size(),
                        text == nullptr);
        break;
      }
      case CompareKind::NarrowText: {
        const auto* s = reinterpret_cast<const char*>(slot);
        // The length is bounded by the slot width, so the scan cannot run into the next column.
        // Null and empty text are the same here, since both leave a slot of zeros.
        const std::string_view v(s, strnlen(s, m.width));
        c = CompareNarrow(null ? std::string_view{} : std::string_view(mine.narrow), false, v, false);
        break;
      }
      default: break;
    }
    if (c) return c;
  }
  return 0;
}

// Remembers the last string placed for each column and returns the same pointer while the value
// repeats: A, A, B, A calls Place three times, because only the latest string is remembered. A
// null result means null text or a failed placement, and only the failure is reported through
// Fail.
const char16_t* JoinInputTable::PlaceString(std::uint32_t column, const Cell& cell,
                                            std::vector<const char16_t*>& cache) {
  if (cell.text_null) return nullptr;
  // Declared at function level because text may view it until the string has been placed.
  std::u16string converted;
  if (Columns()[column].type == DBTYPE_STR) converted = Utf8ToUtf16(cell.narrow);
  const std::u16string_view text = Columns()[column].type == DBTYPE_STR ? converted : cell.wide;
  const char16_t* last = cache[column];
  if (last && BstrView(last) == text) return last;
  const char16_t* placed = join_->store_.Strings().Place(text);
  if (!placed) {
    join_->Fail(E_OUTOFMEMORY);
    return nullptr;
  }
  cache[column] = placed;
  return placed;
}

// A VARIANT cell holds its value as a VariantSlot, text in the cell's wide
// text (placed in the pool here).
VariantSlot JoinInputTable::VariantOf(std::uint32_t column, const Cell& cell) {
  VariantSlot v;
  // A cell too short to hold a slot gives a default VariantSlot, so nothing is read past its end.
  if (cell.bytes.size() < sizeof v) return v;
  std::memcpy(&v, cell.bytes.data(), sizeof v);
  // The string pointer in the copied bytes is replaced by one from the pool. Types other than the
  // four named here become a default slot, so no pointer from the input reaches the output row.
  if (v.vt == kVtBstr)
    v.bstrVal = PlaceString(column, cell, string_cache_);
  else if (v.vt != kVtI4 && v.vt != kVtUi4 && v.vt != kVtR8)
    v = VariantSlot{};
  return v;
}

// Writes cell `column` of this table into a slot laid out by mapping m.
void JoinInputTable::WriteSlot(unsigned char* row, std::uint32_t column, const ColumnMapping& m) {
  unsigned char* slot = row + m.offset;
  const Cell& cell = cells_[column];
  const DBTYPE in_type = Columns()[column].type;
  // A zeroed slot reads as 0 for a number and as a null pointer for a BSTR. The full width is
  // cleared so that nothing written there earlier shows through.
  if (cell.status != DBSTATUS_S_OK) {
    std::memset(slot, 0, m.width);
    return;
  }
  if (m.type == DBTYPE_VARIANT) {
    VariantSlot v;
    if (in_type == DBTYPE_I4 || in_type == DBTYPE_UI4)
      v.vt = kVtI4, v.lVal = cell.I4();
    else if (in_type == DBTYPE_R8)
      v.vt = kVtR8, v.dblVal = cell.R8();
    else if (in_type == DBTYPE_VARIANT)
      v = VariantOf(column, cell);
    StoreSlot(slot, v);
    return;
  }
  if (m.type == DBTYPE_BSTR) {
    StoreSlot(slot, PlaceString(column, cell, string_cache_));
    return;
  }
  if (m.type == DBTYPE_STR) {
    // Clearing first supplies both padding and terminator: in a 9-byte slot a 12-byte text keeps 8
    // bytes and the ninth stays 0, while a 3-byte text is followed by six zeros.
    std::memset(slot, 0, m.width);
    std::memcpy(slot, cell.narrow.data(), std::min<std::size_t>(cell.narrow.size(), m.width - 1));
    return;
  }
  const std::size_t avail = cell.bytes.empty() ? cell.fixed.size() : cell.bytes.size();
  const std::size_t n = std::min<std::size_t>(avail, m.width);
  std::memcpy(slot, cell.Raw(), n);
  // A value shorter than its slot is padded, since the rest of the slot may hold old bytes.
  if (n < m.width) std::memset(slot + n, 0, m.width - n);
}

// With descriptive_only set, event columns are neither written nor marked as copied, so an
// untouched one can still start its aggregate from the first value AddInto sees.
void JoinInputTable::CopyInto(unsigned char* row, bool descriptive_only) {
  for (std::uint32_t c = 0; c < mappings_.size(); ++c) {
    const ColumnMapping& m = mappings_[c];
    if (m.offset < 0 || (descriptive_only && m.event_flags)) continue;
    WriteSlot(row, c, m);
    slot_state_[c] = kCopied;
  }
}

// Fills table 0's key and shared columns from this table's row, taking the slot from table 0's
// mapping and the value from this table's cells. Prepare compared the kinds of the keys but not
// those of shared columns, so types are tested here and a slot that does not fit the value is left
// alone.
void JoinInputTable::CopyKeysIntoTable0(unsigned char* row, JoinInputTable& t0) {
  auto write = [&](std::uint32_t mine, std::uint32_t theirs) {
    const ColumnMapping& m = t0.mappings_[theirs];
    if (m.offset < 0) return;  // table 0 does not show that column
    const Cell& cell = cells_[mine];
    unsigned char* slot = row + m.offset;
    if (cell.status != DBSTATUS_S_OK) {
      std::memset(slot, 0, m.width);
      return;
    }
    const DBTYPE in_type = Columns()[mine].type;
    const DBTYPE t0_type = t0.Columns()[theirs].type;
    if (m.type == DBTYPE_BSTR) {
      if (CompareKindOf(in_type) != CompareKind::WideText) return;
      StoreSlot(slot, PlaceString(mine, cell, string_cache_));
    } else if (m.type == DBTYPE_VARIANT) {
      VariantSlot v;
      if (in_type == DBTYPE_I4 || in_type == DBTYPE_UI4)
        v.vt = kVtI4, v.lVal = cell.I4();
      else if (in_type == DBTYPE_R8)
        v.vt = kVtR8, v.dblVal = cell.R8();
      StoreSlot(slot, v);
    } else if (m.type == DBTYPE_STR) {
      if (in_type != DBTYPE_STR) return;
      std::memset(slot, 0, m.width);
      std::memcpy(slot, cell.narrow.data(), std::min<std::size_t>(cell.narrow.size(), m.width - 1));
    } else if (in_type == t0_type) {
      const std::size_t avail = cell.bytes.empty() ? cell.fixed.size() : cell.bytes.size();
      const std::size_t n = std::min<std::size_t>(avail, m.width);
      std::memcpy(slot, cell.Raw(), n);
      if (n < m.width) std::memset(slot + n, 0, m.width - n);
    }
  };
  // Pairing is by position in both lists, and entries beyond the shorter list are ignored.
  for (std::size_t i = 0; i < key_columns_.size() && i < t0.key_columns_.size(); ++i)
    write(key_columns_[i], t0.key_columns_[i]);
  for (std::size_t i = 0; i < shared_.size() && i < t0.shared_.size(); ++i) write(shared_[i], t0.shared_[i]);
}

// Only columns with both an event flag and an aggregate flag are handled. If several aggregate
// flags are set, the first in the order sum, count, maximum, minimum wins. A null cell counts as
// 0, also for the maximum and minimum.
void JoinInputTable::AddInto(unsigned char* row) {
  for (std::uint32_t c = 0; c < mappings_.size(); ++c) {
    const ColumnMapping& m = mappings_[c];
    if (m.offset < 0 || !m.event_flags) continue;
    const std::uint32_t agg = m.flags & (kFlagSum | kFlagCountNonzero | kFlagMax | kFlagMin);
    if (!agg) continue;
    unsigned char* slot = row + m.offset;
    const Cell& cell = cells_[c];
    // Read before it is overwritten, as the arithmetic below depends on whether the slot held
    // nothing, a copied cell or a running aggregate.
    const SlotState state = slot_state_[c];
    slot_state_[c] = kAggregated;
    if (m.type == DBTYPE_R8) {
      const double v = CellReal(cell, DBTYPE_R8);
      // The bytes of an untouched slot have no meaning yet, so they are not loaded.
      double cur = state == kUntouched ? 0.0 : LoadSlot<double>(slot);
      // A copied value must first become 0 or 1 before it can be counted on: a copied 7 followed
      // by 3 gives 1 + 1 = 2. A further 5 gives 3, because the slot then already holds a count.
      if (m.flags & kFlagSum)
        cur += v;
      else if (m.flags & kFlagCountNonzero)
        cur = (state == kCopied ? (cur != 0.0) : cur) + (v != 0.0);
      else if (m.flags & kFlagMax)
        cur = state == kUntouched ? v : std::max(cur, v);
      else
        cur = state == kUntouched ? v : std::min(cur, v);
      StoreSlot(slot, cur);
      continue;
    }
    // 32-bit integers: signed for DBTYPE_I4, unsigned for DBTYPE_UI4; sums wrap.
    const bool is_signed = m.type == DBTYPE_I4;
    const std::uint32_t raw = cell.status == DBSTATUS_S_OK ? cell.UI4() : 0u;
    std::uint32_t cur = state == kUntouched ? 0u : LoadSlot<std::uint32_t>(slot);
    // The same bits order differently by type: 0xFFFFFFFF is -1 as I4 and lies below 1, but as UI4
    // it is 4294967295 and lies above it.
    auto less = [&](std::uint32_t a, std::uint32_t b) { return is_signed ? std::int32_t(a) < std::int32_t(b) : a < b; };
    if (m.flags & kFlagSum)
      cur += raw;
    else if (m.flags & kFlagCountNonzero)
      cur = (state == kCopied ? (cur != 0) : cur) + (raw != 0);
    else if (m.flags & kFlagMax)
      cur = state == kUntouched || less(cur, raw) ? raw : cur;
    else
      cur = state == kUntouched || less(raw, cur) ? raw : cur;
    StoreSlot(slot, cur);
  }
}

}  // namespace lattisk
