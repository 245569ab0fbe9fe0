// The Step algorithms of every join type and the run loop.
#include "join_evaluator.h"

#include <cmath>
#include <cstring>

#include "base/hresult.h"

namespace lattisk {

JoinEvaluator::JoinEvaluator(Join& join) : join_(join) {}

// A table that runs out or fails is marked dead, so later calls answer without fetching. S_OK is
// 0, so callers test the result as a truth value; a failure also goes to Fail, where Run finds it
// even when a Step ignores the result.
HRESULT JoinEvaluator::Advance(std::size_t k) {
  if (!alive_[k]) return DB_S_ENDOFROWSET;
  const HRESULT hr = T(k).Fetch();
  if (hr == S_OK) return S_OK;
  alive_[k] = 0;
  --live_;
  if (FAILED(hr)) Fail(hr);
  return hr;
}

// All Steps share this one work row. Each call wipes it and resets the tables' slot state, so a
// row has to be emitted before the next call.
unsigned char* JoinEvaluator::ZeroWork() {
  work_.assign(join_.width_, 0);
  for (std::size_t k = 0; k < Count(); ++k) T(k).ResetSlots();
  return work_.data();
}

HRESULT JoinEvaluator::Run() {
  alive_.assign(Count(), 0);
  live_ = 0;
  for (std::size_t k = 0; k < Count(); ++k) {
    const HRESULT hr = T(k).Fetch();
    if (hr == S_OK) {
      alive_[k] = 1;
      ++live_;
      T(k).passed_first_row = false;
    } else if (FAILED(hr)) {
      return Fail(hr);
    }
  }
  if (Store().join_finished) return S_OK;
  while (Step() == 0 && !Failed()) {
  }
  // Step's nonzero answer only ends the loop. Whether the run finished or failed is told by
  // join_.error_ alone.
  return join_.error_ ? join_.error_ : S_OK;
}

bool JoinEvaluator::IsLengthType(DBTYPE t) {
  return t == DBTYPE_I4 || t == DBTYPE_UI4 || t == DBTYPE_R8 || t == DBTYPE_I2 || t == DBTYPE_UI2 || t == DBTYPE_I8 ||
         t == DBTYPE_UI8;
}

// Null, NaN and values below 1 give 0; too large ones give 0xFFFFFFFF, which InRange takes as a
// range without an end. R8 2.7 gives 2 and I2 -1 gives 0, but I4 -1 keeps its bits and gives
// 0xFFFFFFFF.
std::uint32_t JoinEvaluator::ReadLength(std::size_t k, std::uint32_t column) {
  const Cell& c = T(k).At(column);
  if (c.status != DBSTATUS_S_OK) return 0;
  const unsigned char* p = c.Raw();
  auto clamp = [](auto v) -> std::uint32_t {
    if (v <= 0) return 0;
    if (v >= 0xFFFFFFFFll) return 0xFFFFFFFFu;
    return std::uint32_t(v);
  };
  switch (T(k).Columns()[column].type) {
    case DBTYPE_I4: return LoadSlot<std::uint32_t>(p);  // a 32-bit length, as stored
    case DBTYPE_UI4: return LoadSlot<std::uint32_t>(p);
    case DBTYPE_R8: {
      const double d = LoadSlot<double>(p);
      // NaN has to be caught before clamp, where both comparisons would be false and the
      // conversion undefined.
      return std::isnan(d) ? 0 : clamp(static_cast<long double>(std::floor(d)));
    }
    case DBTYPE_I2: return clamp(std::int64_t(LoadSlot<std::int16_t>(p)));
    case DBTYPE_UI2: return LoadSlot<std::uint16_t>(p);
    case DBTYPE_I8: return clamp(LoadSlot<std::int64_t>(p));
    case DBTYPE_UI8: {
      const auto v = LoadSlot<std::uint64_t>(p);
      return v >= 0xFFFFFFFFull ? 0xFFFFFFFFu : std::uint32_t(v);
    }
    default: return 0;
  }
}

// The keys before the last must be equal; the last is tested against the half-open range from b's
// key to that key plus len. With start 100 and len 50, 149 is in and 150 is out. The start itself
// belongs even when len is 0. Table b needs at least one key column, and its key kinds decide how
// both sides are read.
bool JoinEvaluator::InRange(std::size_t a, std::size_t b, std::uint32_t len) {
  JoinInputTable& ta = T(a);
  JoinInputTable& tb = T(b);
  const std::size_t n = tb.KeyColumns().size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Compare one key position: build a one-key comparison through the kinds.
    const Cell& x = tb.At(tb.KeyColumns()[i]);
    const Cell& y = ta.At(ta.KeyColumns()[i]);
    int d = 0;
    switch (tb.KeyKinds()[i]) {
      case CompareKind::Int: d = Sign3(x.I4(), y.I4()); break;
      case CompareKind::Uint: d = Sign3(x.UI4(), y.UI4()); break;
      case CompareKind::Real: d = Sign3(x.R8(), y.R8()); break;
      case CompareKind::WideText:
        d = CompareWide(x.wide.data(), x.wide.size(), x.text_null, y.wide.data(), y.wide.size(), y.text_null);
        break;
      case CompareKind::NarrowText: d = CompareNarrow(x.narrow, false, y.narrow, false); break;
      default: break;
    }
    if (d) return false;
  }
  const std::size_t last = n - 1;
  const Cell& start = tb.At(tb.KeyColumns()[last]);
  const Cell& value = ta.At(ta.KeyColumns()[last]);
  switch (tb.KeyKinds()[last]) {
    case CompareKind::Int:
    case CompareKind::Uint: {
      const bool s = tb.KeyKinds()[last] == CompareKind::Int;
      const std::int64_t x = s ? std::int64_t(start.I4()) : std::int64_t(start.UI4());
      const std::int64_t y = s ? std::int64_t(value.I4()) : std::int64_t(value.UI4());
      if (y < x) return false;
      return len == 0xFFFFFFFFu || y == x || std::uint64_t(y - x) < len;
    }
    case CompareKind::Real: {
      const double x = start.R8(), y = value.R8();
      if (y < x) return false;
      return len == 0xFFFFFFFFu || y == x || (y - x) < double(len);
    }
    case CompareKind::WideText: {
      // A length cannot be added to text, so a text key matches only its equal, or anything later
      // when the range has no end.
      const int d = CompareWide(value.wide.data(), value.wide.size(), value.text_null, start.wide.data(),
                                start.wide.size(), start.text_null);
      return d == 0 || (d > 0 && len == 0xFFFFFFFFu);
    }
    case CompareKind::NarrowText: {
      const int d = CompareNarrow(value.narrow, false, start.narrow, false);
      return d == 0 || (d > 0 && len == 0xFFFFFFFFu);
    }
    default: return false;
  }
}

namespace {

constexpr HRESULT kFinished = 1;

// Table 0 leads and the others catch up to its key, which needs inputs in ascending key order.
// After a match only table 0 moves, so its repeated keys meet the same partner rows again: keys 1,
// 3, 3 against 2, 3, 3 give two rows, both with the first 3 of table 1.
class InnerJoin final : public JoinEvaluator {
 public:
  using JoinEvaluator::JoinEvaluator;
  HRESULT Step() override {
    unsigned char* row = ZeroWork();
    for (;;) {
      // Any table that has no row left can match nothing more.
      if (live_ != Count()) return kFinished;
      bool matched = true;
      for (std::size_t k = 1; k < Count(); ++k) {
        while (Cmp(0, k) > 0)
          if (Advance(k)) return kFinished;
        if (Cmp(0, k) < 0) matched = false;
      }
      if (matched) {
        for (std::size_t k = 0; k < Count(); ++k) Copy(k, row);
        Emit(row);
      }
      if (Advance(0)) return kFinished;
      if (matched) return 0;
      row = ZeroWork();
    }
  }
};

// Each Step emits one row for the smallest current key. Without on_keys_ it takes at most one row
// per table, so keys 1, 1 against 1 give two rows, the second without a partner. With on_keys_ all
// rows of the key fold into one: the first of each table is copied, the rest are added.
class OuterJoin : public JoinEvaluator {
 public:
  OuterJoin(Join& join, bool on_keys) : JoinEvaluator(join), on_keys_(on_keys) {}
  HRESULT Step() override {
    unsigned char* row = ZeroWork();
    if (live_ == 0) return kFinished;
    std::size_t m = 0;
    while (!alive_[m]) ++m;
    // The strict test keeps the lowest table on a tie, so live tables before m have larger keys
    // and the loop below can start after m.
    for (std::size_t k = m + 1; k < Count(); ++k)
      if (alive_[k] && Cmp(k, m) < 0) m = k;
    Copy(m, row);
    // When another table leads, its key must go into table 0's slots, because CompareWithRow below
    // looks the key up through T(0).
    if (m != 0) T(m).CopyKeysIntoTable0(row, T(0));
    for (std::size_t k = m + 1; k < Count(); ++k) {
      if (!alive_[k]) continue;
      if (!on_keys_) {
        if (Cmp(k, m) == 0) {
          Copy(k, row);
          Advance(k);
        }
        continue;
      }
      TakeRows(k, row, true, [&] { return Cmp(k, m) == 0; });
    }
    if (on_keys_) {
      // Table m may move only now: the loop above compares the other tables with its current row.
      Advance(m);
      while (alive_[m] && T(m).CompareWithRow(row, T(0)) == 0) {
        Add(m, row);
        Advance(m);
      }
    }
    Emit(row);
    if (!on_keys_) Advance(m);
    return 0;
  }

 private:
  bool on_keys_;
};

// Each row of table 0 is emitted once, with or without partners. A matching row of another table
// is used up, so rows pair one to one: keys 5, 5 against a single 5 leave the second row without a
// partner.
class LeftJoin final : public JoinEvaluator {
 public:
  using JoinEvaluator::JoinEvaluator;
  HRESULT Step() override {
    unsigned char* row = ZeroWork();
    if (!alive_[0]) return kFinished;
    Copy(0, row);
    for (std::size_t k = 1; k < Count(); ++k) {
      while (alive_[k] && Cmp(0, k) > 0) {
        // Rows skipped during the first Step do not count as a mismatch. Later ones do, and
        // JoinedRowset::Execute passes the flag to the join description.
        if (first_row_emitted_) mismatch_ = true;
        Advance(k);
      }
      if (alive_[k] && Cmp(0, k) == 0) {
        Copy(k, row);
        Advance(k);
      }
    }
    Emit(row);
    first_row_emitted_ = true;
    return Advance(0) ? kFinished : 0;
  }
};

// Rows that fall between two keys of table 0 are added to the later one. With table 0 at 10, 20
// and table 1 at 5, 10, 15, 20, the 5 is dropped, 10 is copied, and 15 and 20 both add into row
// 20.
class LeftAggregateJoin final : public JoinEvaluator {
 public:
  using JoinEvaluator::JoinEvaluator;
  HRESULT Step() override {
    unsigned char* row = ZeroWork();
    if (!alive_[0]) return kFinished;
    Copy(0, row);
    for (std::size_t k = 1; k < Count(); ++k) {
      if (!alive_[k]) continue;
      bool aggregated = false;
      while (alive_[k] && Cmp(k, 0) < 0) {
        if (T(k).passed_first_row) {
          Add(k, row);
          aggregated = true;
          mismatch_ = true;
        }
        Advance(k);
      }
      T(k).passed_first_row = true;
      if (alive_[k] && Cmp(k, 0) == 0) {
        // A full copy would replace the sums gathered above, so only the descriptive columns are
        // copied and the events are added.
        if (aggregated) {
          CopyDescriptive(k, row);
          Add(k, row);
        } else {
          Copy(k, row);
        }
        Advance(k);
      }
    }
    Advance(0);
    Emit(row);
    return 0;
  }
};

// Rows of table 1 are ranges, with the key as start and distribute_column as length. A range row
// stays current after a hit so it can serve many rows of table 0: start 100 and length 50 serve
// 100 and 120, while 160 moves table 1 on. A row outside the ranges is emitted alone.
class DistributeJoin final : public JoinEvaluator {
 public:
  using JoinEvaluator::JoinEvaluator;
  HRESULT Check() override {
    if (Count() < 2) return E_INVALIDARG;
    const auto& cols = T(1).Columns();
    const std::uint32_t c = join_.Settings().distribute_column;
    if (c >= cols.size() || !IsLengthType(cols[c].type)) return E_INVALIDARG;
    return S_OK;
  }
  HRESULT Step() override {
    unsigned char* row = ZeroWork();
    if (!alive_[0]) return kFinished;
    Copy(0, row);
    if (!alive_[1] || Cmp(0, 1) < 0) {
      Emit(row);
      return Advance(0) ? kFinished : 0;
    }
    const std::uint32_t column = join_.Settings().distribute_column;
    for (;;) {
      if (InRange(0, 1, ReadLength(1, column))) {
        Copy(1, row);
        Emit(row);
        return Advance(0) ? kFinished : 0;
      }
      Advance(1);
      if (!alive_[1]) {
        Emit(row);
        while (Advance(0) == S_OK) {
          row = ZeroWork();
          Copy(0, row);
          Emit(row);
        }
        return kFinished;
      }
      if (Cmp(0, 1) < 0) {
        Emit(row);
        return Advance(0) ? kFinished : 0;
      }
    }
  }
};

// Plain RBA and RBA with map key share the range gathering.
class RbaJoin final : public JoinEvaluator {
 public:
  RbaJoin(Join& join, bool map_key) : JoinEvaluator(join), map_key_(map_key) {}
  HRESULT Check() override {
    const auto& cols = T(0).Columns();
    const JoinSettings& s = join_.Settings();
    if (s.range_column >= cols.size() || !IsLengthType(cols[s.range_column].type)) return E_INVALIDARG;
    if (map_key_) {
      if (s.map_key_column >= cols.size()) return E_INVALIDARG;
      const DBTYPE t = cols[s.map_key_column].type;
      if (t != DBTYPE_I4 && t != DBTYPE_UI4 && t != DBTYPE_BSTR && t != DBTYPE_WSTR) return E_INVALIDARG;
    }
    return S_OK;
  }

  HRESULT Step() override {
    if (!alive_[0]) return kFinished;
    if (!map_key_) {
      unsigned char* row = ZeroWork();
      Copy(0, row);
      const HRESULT hr = Gather(row);
      Emit(row);
      return hr;
    }
    // Ranges with the same map value add into the row made by the first one.
    const MapKey key = ReadMapKey();
    auto found = groups_.find(key);
    unsigned char* target;
    if (found != groups_.end()) {
      // The map keeps row numbers, and the pointer is looked up again for each range.
      target = Store().Row(found->second);
      for (std::size_t k = 0; k < Count(); ++k) T(k).MarkAggregated();
    } else {
      target = ZeroWork();
      Copy(0, target);
    }
    const bool fresh = found == groups_.end();
    const HRESULT hr = Gather(target, fresh);
    if (fresh) {
      const std::uint32_t before = Store().RowCount();
      Emit(target);
      // Emit may store no row. The key then stays out of the map, and the next range with it
      // starts a new row.
      if (Store().RowCount() > before) groups_.emplace(key, Store().RowCount() - 1);
    } else {
      // The stored row changed: its ratios follow its new event totals.
      RefillRatios(target);
    }
    return hr;
  }

 private:
  using MapKey = std::variant<std::int32_t, std::u16string>;

  MapKey ReadMapKey() {
    const std::uint32_t c = join_.Settings().map_key_column;
    const Cell& cell = T(0).At(c);
    const DBTYPE t = T(0).Columns()[c].type;
    // A null number falls into the group of 0, and null text into that of empty text.
    if (t == DBTYPE_I4 || t == DBTYPE_UI4) return cell.status == DBSTATUS_S_OK ? cell.I4() : 0;
    if (cell.status != DBSTATUS_S_OK || cell.text_null) return std::u16string();
    return cell.wide;
  }

  // Gathers into `row` the rows of tables 1.. that fall into T0's current
  // range, then moves T0 on; answers 0 while T0 has rows, else finished.
  // `copy_first`: each table's first gathered row is copied, later ones added.
  HRESULT Gather(unsigned char* row, bool copy_first = true) {
    std::uint32_t len = ReadLength(0, join_.Settings().range_column);
    // Length 0 means the range ends where T0's next row starts. With starts 100 and 200, T0 moves
    // to 200 first, and the rows from 100 to below 200 are then taken by comparing with that new
    // key.
    if (len == 0) {
      for (std::size_t k = 1; k < Count(); ++k)
        while (alive_[k] && Cmp(0, k) > 0) Advance(k);
      if (Advance(0) == S_OK) {
        for (std::size_t k = 1; k < Count(); ++k) TakeRows(k, row, copy_first, [&] { return Cmp(0, k) > 0; });
        return 0;
      }
      len = 0xFFFFFFFFu;  // the last range runs to the end; T0's last row stays readable
    }
    // Rows before the start are dropped: after a range of 100 with length 50, a row at 160 goes
    // this way when the next range starts at 200. A row taken here cannot serve a later
    // overlapping range.
    for (std::size_t k = 1; k < Count(); ++k) {
      while (alive_[k] && Cmp(0, k) > 0) Advance(k);
      TakeRows(k, row, copy_first, [&] { return InRange(k, 0, len); });
    }
    if (alive_[0]) Advance(0);
    return alive_[0] ? 0 : kFinished;
  }

  bool map_key_;
  std::map<MapKey, std::uint32_t> groups_;
};

// Folds the rows of table 0 that share a key into one row with event totals and one value per
// processor. Values 5 and 7 of processors 0 and 1 give the total 12 and the processor slots 5 and
// 7.
class CpuJoin final : public JoinEvaluator {
 public:
  using JoinEvaluator::JoinEvaluator;
  HRESULT Check() override {
    const auto& cols = T(0).Columns();
    const std::uint32_t c = join_.Settings().processor_column;
    if (c >= cols.size()) return E_INVALIDARG;
    const DBTYPE t = cols[c].type;
    if (t != DBTYPE_I4 && t != DBTYPE_UI4 && t != DBTYPE_I2 && t != DBTYPE_UI2) return E_INVALIDARG;
    for (const auto& e : Events()) {
      const DBTYPE et = T(e.table).Mappings()[e.mapping].type;
      if (et != DBTYPE_I4 && et != DBTYPE_UI4 && et != DBTYPE_R8) return E_INVALIDARG;
    }
    return S_OK;
  }
  HRESULT Step() override {
    if (!alive_[0]) return kFinished;
    unsigned char* row = ZeroWork();
    Copy(0, row);
    const std::uint32_t pcol = join_.Settings().processor_column;
    const std::size_t processors = join_.Settings().processor_names.size();
    bool first = true;
    while (alive_[0] && T(0).CompareWithRow(row, T(0)) == 0) {
      const Cell& pc = T(0).At(pcol);
      std::int64_t p = 0;
      if (pc.status == DBSTATUS_S_OK) {
        const DBTYPE t = T(0).Columns()[pcol].type;
        p = t == DBTYPE_I4    ? pc.I4()
            : t == DBTYPE_UI4 ? std::int64_t(pc.UI4())
            : t == DBTYPE_I2  ? LoadSlot<std::int16_t>(pc.Raw())
                              : LoadSlot<std::uint16_t>(pc.Raw());
      }
      // A processor without a named column has no slot to receive its value.
      if (p < 0 || std::size_t(p) >= processors) return Fail(E_INVALIDARG);
      for (const auto& e : Events()) {
        if (e.table != 0) continue;
        const ColumnMapping& m = T(0).Mappings()[e.mapping];
        const Cell& c = T(0).At(e.mapping);
        double v = 0.0;
        if (c.status == DBSTATUS_S_OK)
          v = m.type == DBTYPE_R8 ? c.R8() : m.type == DBTYPE_I4 ? double(c.I4()) : double(c.UI4());
        unsigned char* slot = row + m.offset;
        // Copy already put the first row's values into the totals, so only later rows are added.
        if (!first) {
          if (m.type == DBTYPE_R8)
            StoreSlot(slot, LoadSlot<double>(slot) + v);
          else
            StoreSlot(slot, LoadSlot<std::uint32_t>(slot) + c.UI4());
        }
        // The processor slots lie directly behind the event's own slot and hold doubles, whatever
        // the event's type.
        StoreSlot(slot + m.width + kProcessorSlotWidth * std::size_t(p), v);
      }
      Advance(0);
      first = false;
    }
    Emit(row);
    return alive_[0] ? 0 : kFinished;
  }
};

}  // namespace

// Answers nullptr for an unlisted type and for RBA without a range column. Column numbers are
// tested later by Check, which needs the tables' columns.
std::unique_ptr<JoinEvaluator> JoinEvaluator::Create(Join& join) {
  const JoinSettings& s = join.Settings();
  switch (JoinType(s.type)) {
    case JoinType::Inner: return std::make_unique<InnerJoin>(join);
    case JoinType::Outer: return std::make_unique<OuterJoin>(join, s.merge_on_keys);
    case JoinType::Left: return std::make_unique<LeftJoin>(join);
    case JoinType::Distribute: return std::make_unique<DistributeJoin>(join);
    case JoinType::RBA:
      if (s.range_column == kNoColumn) return nullptr;
      return std::make_unique<RbaJoin>(join, s.map_key_column != kNoColumn);
    case JoinType::CPU: return std::make_unique<CpuJoin>(join);
    case JoinType::LeftAggregate: return std::make_unique<LeftAggregateJoin>(join);
  }
  return nullptr;
}

}  // namespace lattisk
