// Row store: growth, quicksort, filters and snapshots.
#include "join_provider/row_store.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/hresult.h"

namespace lattisk {

// Stores fixed-width rows in the order they arrive and gives sorted and filtered access through
// row numbers. Row bytes keep their index; Sort permutes order_, and ApplyFilters records in
// positions_ the places in order_ that pass. Filter results therefore belong to the order in force
// when they were computed and have to be applied again after a sort or a restored snapshot.
// Snapshots copy order_ and leave the row data out.
bool PostJoinRowStore::Append(const unsigned char* row) {
  if (count_ == capacity_) {
    const std::uint32_t next = capacity_ == 0 ? 100 : capacity_ * 2;
    try {
      data_.resize(std::size_t(next) * width_);
      order_.resize(next);
    } catch (const std::bad_alloc&) {
      return false;
    }
    // Raised after both resizes have succeeded, so a failed allocation leaves the old capacity in
    // force and the next Append tries to grow again. Sizes run 0, 100, 200, 400.
    capacity_ = next;
  }
  if (width_) std::memcpy(Row(count_), row, width_);
  order_[count_] = count_;
  ++count_;
  return true;
}

int PostJoinRowStore::CompareRows(std::uint32_t a, std::uint32_t b) const {
  const unsigned char* ra = Row(a);
  const unsigned char* rb = Row(b);
  for (const SortKey& k : keys_) {
    int c = CompareSlots(k.kind, ra + k.offset, rb + k.offset, k.width);
    if (!k.ascending) c = -c;
    if (c) return c;
  }
  return 0;
}

// Quicksort over row numbers, not stable: rows equal in every key may change places.
void PostJoinRowStore::Sort() {
  if (keys_.empty() || count_ < 2) return;
  // Explicit stack: recurse into the smaller part, loop on the larger one.
  std::vector<std::pair<std::int64_t, std::int64_t>> work;
  work.emplace_back(0, std::int64_t(count_) - 1);
  auto less = [&](std::uint32_t x, std::uint32_t y) { return CompareRows(x, y) < 0; };
  while (!work.empty()) {
    auto [lo, hi] = work.back();
    work.pop_back();
    while (hi > lo) {
      std::uint32_t* e = order_.data();
      const std::int64_t n = hi - lo + 1;
      if (n < 3) {
        if (less(e[hi], e[lo])) std::swap(e[lo], e[hi]);
        break;
      }
      // Median of three: afterwards e[lo] <= e[mid] <= e[hi], so a part of three is finished and
      // the scans can start one step inside both ends.
      const std::int64_t mid = lo + (n - 1) / 2;
      if (less(e[mid], e[lo])) std::swap(e[mid], e[lo]);
      if (less(e[hi], e[lo])) std::swap(e[hi], e[lo]);
      if (less(e[hi], e[mid])) std::swap(e[hi], e[mid]);
      if (n == 3) break;
      // Held by value, because the swaps below may move the row number away from e[mid].
      const std::uint32_t pivot = e[mid];
      std::int64_t i = lo + 1, j = hi - 1;
      // The scans are bounded by the part itself, so a comparison that is not
      // a strict order can never carry them out of the array.
      while (i <= j) {
        while (i <= hi && less(e[i], pivot)) ++i;
        while (j >= lo && less(pivot, e[j])) --j;
        // Meeting on one element means it equals the pivot and belongs to neither part. For 1 2 3
        // 4 5 both scans stop at index 2, leaving parts 0..1 and 3..4.
        if (j <= i) {
          if (i == j) ++i, --j;
          break;
        }
        std::swap(e[i], e[j]);
        ++i, --j;
      }
      const std::int64_t left = j - lo, right = hi - i;
      // The larger side is pushed and the loop goes on with the smaller, so the current part at
      // least halves with each push and the stack stays within about log2 of the row count.
      if (left < right) {
        if (i < hi) work.emplace_back(i, hi);
        hi = j;
      } else {
        if (lo < j) work.emplace_back(lo, j);
        lo = i;
      }
    }
  }
}

void PostJoinRowStore::ClearFilters() {
  filters_.clear();
  count_filter_.reset();
  filtered_ = false;
  positions_.clear();
}

HRESULT PostJoinRowStore::ApplyFilters() {
  filtered_ = false;
  positions_.clear();
  std::uint64_t limit = UINT64_MAX, skip = 0;
  if (count_filter_) {
    const FilterValue& v = count_filter_->ref;
    std::int64_t n;
    if (v.kind == FilterValue::Kind::Int || v.kind == FilterValue::Kind::Uint)
      n = v.integer;
    else if (v.kind == FilterValue::Kind::Real)
      n = static_cast<std::int64_t>(v.real + 0.5);
    else
      return E_FAIL;
    // The count has to fit a row number. filtered_ is still false here, so a refused count leaves
    // the store unfiltered.
    if (n < 0 || n > UINT32_MAX) return E_FAIL;
    // With five passing rows and a count of 2, the plain form keeps the first two and the negated
    // form the last three.
    if (count_filter_->negate)
      skip = std::uint64_t(n);
    else
      limit = std::uint64_t(n);
  }
  for (std::uint32_t p = 0; p < count_ && positions_.size() < limit; ++p) {
    const unsigned char* row = Row(order_[p]);
    bool result = true;
    for (std::size_t f = 0; f < filters_.size(); ++f) {
      const PostJoinFilter& filter = filters_[f];
      // Filters combine strictly left to right without precedence: A, OR B, AND C means (A or B)
      // and C. OP_NOOP discards the result so far and starts again.
      if (f == 0 || filter.bool_operator == OP_NOOP)
        result = filter.Passes(row);
      else if (filter.bool_operator == OP_AND)
        result = result && filter.Passes(row);
      else if (filter.bool_operator == OP_OR)
        result = result || filter.Passes(row);
    }
    if (!result) continue;
    if (skip) {
      --skip;
      continue;
    }
    positions_.push_back(p);
  }
  filtered_ = true;
  return S_OK;
}

std::int32_t PostJoinRowStore::TakeSnapshot() {
  snapshots_.emplace_back(order_.begin(), order_.begin() + count_);
  return static_cast<std::int32_t>(snapshots_.size() - 1);
}

bool PostJoinRowStore::RestoreSnapshot(std::int32_t cookie) {
  if (cookie < 0 || std::size_t(cookie) >= snapshots_.size()) return false;
  const auto& s = snapshots_[std::size_t(cookie)];
  std::copy(s.begin(), s.end(), order_.begin());
  return true;
}

int PostJoinFilter::Compare(const unsigned char* row) const {
  const unsigned char* slot = row + offset;
  if (condition == OP_MEMBER) {
    // binary_search needs members sorted by code unit. A null text counts as not found, even if
    // the list holds an empty string.
    const auto* text = LoadSlot<const char16_t*>(slot);
    if (!text) return 1;
    return std::binary_search(members.begin(), members.end(), std::u16string(BstrView(text))) ? 0 : 1;
  }
  if (condition == OP_REG_EXP) {
    std::u16string_view text;
    if (type == DBTYPE_BSTR) text = BstrView(LoadSlot<const char16_t*>(slot));
    // Zero fails the r > 0 test in Passes, so empty text does not match unless the filter is
    // negated.
    if (text.empty() || !matcher) return 0;
    return matcher->Match(text);
  }
  switch (type) {
    case DBTYPE_I4: return Sign3(std::int64_t(LoadSlot<std::int32_t>(slot)), ref.integer);
    // Widened to 64 bits so that 0x80000000 compares above 1 instead of as a negative number.
    case DBTYPE_UI4: return Sign3(std::int64_t(LoadSlot<std::uint32_t>(slot)), ref.integer);
    case DBTYPE_R8: return Sign3(LoadSlot<double>(slot), ref.real);
    case DBTYPE_BSTR: {
      const auto* text = LoadSlot<const char16_t*>(slot);
      const auto v = BstrView(text);
      return CompareWide(v.data(), v.size(), text == nullptr, ref.text.data(), ref.text.size(), false);
    }
    case DBTYPE_STR: {
      const auto* s = reinterpret_cast<const char*>(slot);
      return CompareNarrow({s, strnlen(s, width)}, false, narrow_ref, false);
    }
    case DBTYPE_VARIANT: {
      const auto v = LoadSlot<VariantSlot>(slot);
      // Such a slot passes OP_LT, OP_LE and OP_NE and fails OP_EQ, OP_GT and OP_GE.
      if (v.vt != kVtR8) return -1;  // non-real values order before every real
      return Sign3(v.dblVal, ref.real);
    }
    default: return 0;
  }
}

bool PostJoinFilter::Passes(const unsigned char* row) const {
  const int r = Compare(row);
  bool pass;
  switch (condition) {
    case OP_EQ:
    case OP_MEMBER: pass = r == 0; break;
    case OP_NE: pass = r != 0; break;
    case OP_LT: pass = r < 0; break;
    case OP_LE: pass = r <= 0; break;
    case OP_GT:
    case OP_REG_EXP: pass = r > 0; break;
    case OP_GE: pass = r >= 0; break;
    default: pass = true;
  }
  return negate ? !pass : pass;
}

}  // namespace lattisk
