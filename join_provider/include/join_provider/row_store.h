// Post-join row store: every output row of a join in one contiguous buffer, an
// order array of row numbers, sort keys, filters and snapshots of the order.
//
// Rows are appended; the capacity grows 100, 200, 400, ... (doubling), so
// appending n rows moves O(n) bytes. Sorting, filtering and snapshots move only
// 4-byte row numbers. The view is either the order array or, when filtered,
// the positions of the order array that passed the filters. Sort is an in-place
// median-of-three quicksort, O(n log n) on average, with bounded scans.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "join_provider/compare.h"
#include "join_provider/string_pool.h"

namespace lattisk {

struct SortKey {
  std::uint32_t offset = 0;
  std::uint32_t width = 0;
  CompareKind kind = CompareKind::None;
  bool ascending = true;
};

// The condition and Boolean operator numbers of a filter.
enum FilterOperator : std::int32_t {
#define FILTER_OPERATOR(name, value) name = value,
#include "join_provider/filter_operators.def"
#undef FILTER_OPERATOR
};
enum FilterBoolOperator : std::int32_t {
#define FILTER_BOOL_OPERATOR(name, value) name = value,
#include "join_provider/filter_operators.def"
#undef FILTER_BOOL_OPERATOR
};

// A pattern engine for OP_REG_EXP: answers nonzero when the text matches.
class PatternMatcher {
 public:
  virtual ~PatternMatcher() = default;
  virtual int Match(std::u16string_view text) = 0;
};

// The reference value of a filter, already checked against the column's type.
struct FilterValue {
  enum class Kind { Empty, Int, Uint, Real, Text, TextList } kind = Kind::Empty;
  std::int64_t integer = 0;
  double real = 0;
  std::u16string text{};
  std::vector<std::u16string> list{};
};

struct PostJoinFilter {
  std::int32_t condition = 0;
  std::int32_t bool_operator = OP_NOOP;
  bool negate = false;
  std::uint32_t offset = 0;
  std::uint32_t width = 0;
  DBTYPE type = DBTYPE_EMPTY;
  FilterValue ref;
  std::string narrow_ref;
  std::unique_ptr<PatternMatcher> matcher;
  std::vector<std::u16string> members;  // sorted, for OP_MEMBER

  int Compare(const unsigned char* row) const;
  bool Passes(const unsigned char* row) const;
};

class PostJoinRowStore {
 public:
  void SetRowWidth(std::uint32_t width) { width_ = width; }
  std::uint32_t RowWidth() const { return width_; }

  // False when memory runs out; the row is then not added.
  bool Append(const unsigned char* row);
  std::uint32_t RowCount() const { return count_; }
  std::uint32_t Capacity() const { return capacity_; }
  unsigned char* Row(std::uint32_t number) { return data_.data() + std::size_t(number) * width_; }
  const unsigned char* Row(std::uint32_t number) const { return data_.data() + std::size_t(number) * width_; }

  std::uint32_t ViewCount() const { return filtered_ ? std::uint32_t(positions_.size()) : count_; }
  std::uint32_t ViewRowNumber(std::uint32_t i) const { return order_[filtered_ ? positions_[i] : i]; }
  const unsigned char* ViewRow(std::uint32_t i) const { return Row(ViewRowNumber(i)); }

  void SetSortKeys(std::vector<SortKey> keys) { keys_ = std::move(keys); }
  const std::vector<SortKey>& SortKeys() const { return keys_; }
  void Sort();
  int CompareRows(std::uint32_t a, std::uint32_t b) const;

  void AddFilter(PostJoinFilter f) { filters_.push_back(std::move(f)); }
  void SetCountFilter(PostJoinFilter f) { count_filter_ = std::move(f); }
  bool HasFilters() const { return !filters_.empty() || count_filter_.has_value(); }
  void ClearFilters();
  // E_FAIL when the count filter's value is not a count; the view is then unfiltered.
  HRESULT ApplyFilters();
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool on) { filtered_ = on; }

  std::int32_t TakeSnapshot();
  bool RestoreSnapshot(std::int32_t cookie);
  std::size_t SnapshotCount() const { return snapshots_.size(); }

  StringPool& Strings() { return strings_; }
  bool join_finished = false;

 private:
  std::uint32_t width_ = 0, count_ = 0, capacity_ = 0;
  std::vector<unsigned char> data_;
  std::vector<std::uint32_t> order_;
  std::vector<SortKey> keys_;
  std::vector<PostJoinFilter> filters_;
  std::optional<PostJoinFilter> count_filter_;
  bool filtered_ = false;
  std::vector<std::uint32_t> positions_;
  std::vector<std::vector<std::uint32_t>> snapshots_;
  StringPool strings_;
};

}  // namespace lattisk
