// The join engine: input tables (JoinInputTable), the output row layout, the
// join evaluator with its Step algorithms, emission into the row store, the
// merge by an output column, ratio columns and the post-join operations.
//
// A Join is filled in this order: AddTable for each input (its columns are
// placed after those of the tables before it), SetupMergeKey, SetupRatios,
// SetupSortKeys, then Run once. Every input is read once, forward; the whole
// result lives in the row store. Inputs must be sorted ascending by their keys.
//
// Invariants kept for any input: every key of every table has a supported type
// and the same type as table 0's key at that position; slots are written only
// inside the row; a table that ran out keeps its last row readable; a read
// error ends the run with that error instead of a short result.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "join_provider/command_text.h"
#include "join_provider/row_source.h"
#include "join_provider/row_store.h"

namespace lattisk {

enum class JoinType : std::uint32_t {
  Inner = 1,
  Outer = 2,
  Left = 3,
  Distribute = 4,
  RBA = 5,
  CPU = 6,
  LeftAggregate = 7
};
inline constexpr std::uint32_t kNoColumn = 255;

struct DescriptionSortKey {
  std::uint32_t table = 0, column = 0;
  bool ascending = true;
};

// What the execute step reads from the join description.
struct JoinSettings {
  std::uint32_t type = 1;
  bool merge_on_keys = false;
  bool ar_merge = false;
  bool show_all_zero = true;
  std::int32_t merge_column = -1;
  bool calculate_ratios = false;
  std::uint32_t range_column = kNoColumn;
  std::uint32_t map_key_column = kNoColumn;
  std::uint32_t distribute_column = kNoColumn;
  std::uint32_t processor_column = 0;
  std::vector<std::string> processor_names;
  std::set<std::pair<std::uint32_t, std::uint32_t>> convert;  // (table, column)
  bool need_sorting = false;
  std::vector<DescriptionSortKey> sort_keys;
};

struct ColumnMapping {
  std::int32_t offset = -1;  // -1: not in the output
  std::uint32_t width = 0;
  std::uint32_t flags = 0;
  DBTYPE type = DBTYPE_EMPTY;
  std::uint32_t event_flags = 0;
};

enum class OutputKind : std::uint8_t { Input, Processor, Ratio };

// One column of the joined rowset, in ordinal order.
struct OutputColumn {
  std::string name;
  DBTYPE type = DBTYPE_EMPTY;
  std::uint32_t width = 0;
  std::uint32_t offset = 0;
  std::uint32_t flags = 0;
  OutputKind kind = OutputKind::Input;
  std::int32_t table = -1;
  std::int32_t source_column = -1;  // column of the table; for Processor, the processor number
  bool from_object = false;         // the table had column objects
};

// A column as post-join operations and the merge key number them.
struct NumberedColumn {
  std::uint32_t offset, width;
  DBTYPE type;
};

// The outside ratio definitions: given the event columns, the ratio names; per
// row, the event values in, one VARIANT slot per ratio out.
class RatioHook {
 public:
  virtual ~RatioHook() = default;
  virtual bool Create(std::span<const OutputColumn* const> events, std::vector<std::string>& names) = 0;
  virtual bool Evaluate(std::span<const double> values, std::span<VariantSlot> results) = 0;
};

class Join;

class JoinInputTable {
 public:
  JoinInputTable(std::unique_ptr<RowSource> source, std::uint32_t number, std::uint32_t base_offset)
      : source_(std::move(source)), number_(number), base_offset_(base_offset) {}

  HRESULT Prepare(Join& join, const std::vector<std::uint32_t>& keys);
  // S_OK with a row; otherwise the table is at end (DB_S_ENDOFROWSET) or failed.
  HRESULT Fetch();
  bool AtEnd() const { return at_end_; }

  int CompareKeys(const JoinInputTable& other) const;
  int CompareWithRow(const unsigned char* row, const JoinInputTable& table0) const;
  void CopyInto(unsigned char* row, bool descriptive_only);
  void CopyKeysIntoTable0(unsigned char* row, JoinInputTable& table0);
  void AddInto(unsigned char* row);
  // Forget what was written where, for a freshly zeroed work row.
  void ResetSlots() { std::fill(slot_state_.begin(), slot_state_.end(), kUntouched); }
  void MarkAggregated() { std::fill(slot_state_.begin(), slot_state_.end(), kAggregated); }

  const Cell& At(std::uint32_t column) const { return cells_[column]; }
  const std::vector<SourceColumn>& Columns() const { return source_->Columns(); }
  const std::vector<ColumnMapping>& Mappings() const { return mappings_; }
  const std::vector<std::uint32_t>& KeyColumns() const { return key_columns_; }
  const std::vector<CompareKind>& KeyKinds() const { return key_kinds_; }
  std::uint32_t Number() const { return number_; }
  bool passed_first_row = false;

 private:
  enum SlotState : std::uint8_t { kUntouched, kCopied, kAggregated };
  const char16_t* PlaceString(std::uint32_t column, const Cell& cell, std::vector<const char16_t*>& cache);
  void WriteSlot(unsigned char* row, std::uint32_t column, const ColumnMapping& m);
  VariantSlot VariantOf(std::uint32_t column, const Cell& cell);
  int CompareCell(std::size_t key, const Cell& mine, const Cell& theirs) const;

  std::unique_ptr<RowSource> source_;
  std::uint32_t number_;
  std::uint32_t base_offset_;
  std::uint32_t running_offset_ = 0;
  Join* join_ = nullptr;
  std::vector<Cell> cells_;
  std::vector<std::uint32_t> key_columns_;
  std::vector<CompareKind> key_kinds_;
  std::vector<ColumnMapping> mappings_;
  std::vector<std::uint32_t> shared_;
  std::vector<std::uint8_t> text_to_bstr_;
  std::vector<std::uint8_t> convert_;
  std::vector<const char16_t*> string_cache_;
  std::vector<SlotState> slot_state_;
  bool at_end_ = false;
};

class JoinEvaluator;

class Join {
 public:
  Join(JoinSettings settings, ColumnSelection selection);
  ~Join();

  HRESULT AddTable(std::unique_ptr<RowSource> source, const std::vector<std::uint32_t>& keys);
  HRESULT SetupMergeKey();
  HRESULT SetupRatios(RatioHook* hook);
  HRESULT SetupSortKeys();
  // Runs the join to the end; S_OK, S_FALSE for an empty result, or the error
  // that stopped it (a failed read, a processor number without a slot).
  HRESULT Run();

  PostJoinRowStore& Store() { return store_; }
  const PostJoinRowStore& Store() const { return store_; }
  const std::vector<OutputColumn>& Columns() const { return columns_; }
  std::uint32_t RowWidth() const { return width_; }
  bool Mismatch() const { return mismatch_; }
  const JoinSettings& Settings() const { return settings_; }
  std::size_t TableCount() const { return tables_.size(); }
  std::size_t RatioCount() const { return ratio_count_; }

  // Output columns as the merge key, sort and filter operations number them:
  // each table's mapped columns in order, then the ratio columns.
  std::vector<NumberedColumn> NumberedColumns() const;

  // Post-join operations.
  HRESULT SetSortInfo(std::span<const std::int32_t> columns, std::span<const std::int32_t> ascending);
  std::int32_t TakeSnapshot() { return store_.TakeSnapshot(); }
  HRESULT GotoSnapshot(std::int32_t cookie);
  HRESULT AddSimpleFilter(std::int32_t column, std::int32_t condition, const FilterValue& ref, bool negate,
                          std::int32_t bool_operator);
  HRESULT RebuildRowset();
  void ResetFilters();
  // Creates the pattern engine of OP_REG_EXP filters; null answers E_FAIL.
  std::function<std::unique_ptr<PatternMatcher>(std::u16string_view pattern)> make_matcher;

 private:
  friend class JoinInputTable;
  friend class JoinEvaluator;
  struct EventEntry {
    std::uint32_t table, mapping;
  };
  std::uint32_t AddOutputColumn(OutputColumn column);
  void FillRatios(unsigned char* row);
  bool AllEventsZero(const unsigned char* row) const;
  bool StoreRow(const unsigned char* row);
  HRESULT Emit(const unsigned char* row);
  HRESULT FlushPending();
  HRESULT Fail(HRESULT hr) {
    if (!error_) error_ = hr;
    return hr;
  }

  JoinSettings settings_;
  ColumnSelection selection_;
  std::vector<std::unique_ptr<JoinInputTable>> tables_;
  std::vector<OutputColumn> columns_;
  std::uint32_t width_ = 0;
  std::vector<EventEntry> events_;
  std::map<std::string, std::uint32_t> shared_names_;  // activity-result merge
  std::uint32_t last_source_id_ = 0;
  bool have_source_id_ = false;
  PostJoinRowStore store_;
  std::unique_ptr<JoinEvaluator> evaluator_;
  // Merge by an output column.
  bool merge_ = false;
  NumberedColumn merge_key_{0, 0, DBTYPE_EMPTY};
  std::vector<unsigned char> pending_;
  bool have_pending_ = false;
  // Ratio columns.
  RatioHook* ratios_ = nullptr;
  std::size_t ratio_count_ = 0;
  std::uint32_t ratio_base_ = 0;
  std::vector<double> ratio_in_;
  std::vector<VariantSlot> ratio_out_;
  bool mismatch_ = false;
  HRESULT error_ = 0;
  bool ran_ = false;
  // Post-join state.
  std::int32_t sort_snapshot_ = -1, filter_snapshot_ = -1;
  bool sort_info_set_ = false, refilter_needed_ = false;
};

}  // namespace lattisk
