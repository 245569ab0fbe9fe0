// The join: set-up of merge key, ratios and sort keys; the run loop; emission
// with the all-zero rule, merge by column and ratios; post-join operations.
#include "join_provider/join.h"

#include <algorithm>
#include <cstring>

#include "base/hresult.h"
#include "base/text.h"
#include "join_evaluator.h"

namespace lattisk {

// Lays out the output row, runs the join once and keeps the result for later sorting and
// filtering. Tables come first; merge key, ratios and sort keys are then worked out from settings_
// and the tables' mappings, and Run fixes the row width. Rows enter through Emit, which merges or
// completes them before StoreRow appends them. events_ names the slots that are summed, tested for
// zero and fed to the ratios. After the run, SetSortInfo and AddSimpleFilter record requests, and
// RebuildRowset carries them out on snapshots of the store.
Join::Join(JoinSettings settings, ColumnSelection selection)
    : settings_(std::move(settings)), selection_(std::move(selection)) {}
Join::~Join() = default;

std::uint32_t Join::AddOutputColumn(OutputColumn column) {
  // The offset already says where the column starts, so the row ends at the largest offset plus
  // width: an 8-byte column at offset 24 makes a row of at least 32 bytes.
  width_ = std::max(width_, column.offset + column.width);
  columns_.push_back(std::move(column));
  return std::uint32_t(columns_.size() - 1);
}

// Tables are refused once Run has been called, because the store's row width is set there. The
// table number is the index the table will have in tables_, which it joins only after Prepare
// succeeds.
HRESULT Join::AddTable(std::unique_ptr<RowSource> source, const std::vector<std::uint32_t>& keys) {
  if (ran_ || !source) return E_UNEXPECTED;
  const auto number = std::uint32_t(tables_.size());
  // width_ is the end of all slots placed so far, so columns starting there cannot overlap those
  // of earlier tables.
  auto table = std::make_unique<JoinInputTable>(std::move(source), number, width_);
  // Placement is only kept when the table is accepted: a refused table must
  // leave the columns of the tables before it exactly as they were.
  const auto columns_before = columns_.size();
  const auto width_before = width_;
  const auto events_before = events_.size();
  const HRESULT hr = table->Prepare(*this, keys);
  if (FAILED(hr)) {
    columns_.resize(columns_before);
    width_ = width_before;
    events_.resize(events_before);
    return hr;
  }
  tables_.push_back(std::move(table));
  return S_OK;
}

// This is the numbering that sorting and filtering use: shown columns table by table, then the
// ratios. It comes from the mappings and not from columns_, so a folded column is counted again at
// the same offset and processor columns have no number.
std::vector<NumberedColumn> Join::NumberedColumns() const {
  std::vector<NumberedColumn> out;
  for (const auto& t : tables_)
    for (const ColumnMapping& m : t->Mappings())
      if (m.offset >= 0) out.push_back({std::uint32_t(m.offset), m.width, m.type});
  for (std::size_t r = 0; r < ratio_count_; ++r)
    out.push_back({ratio_base_ + std::uint32_t(r) * kVariantSlotWidth, kVariantSlotWidth, DBTYPE_VARIANT});
  return out;
}

// The merge column is a position among shown columns, not a source column: if table 0 shows three
// columns, number 3 is the first shown column of table 1. A negative number means no merging.
// merge_ is set last, so a refused key does not switch merging on.
HRESULT Join::SetupMergeKey() {
  if (settings_.merge_column < 0) return S_OK;
  std::vector<NumberedColumn> numbered;
  for (const auto& t : tables_)
    for (const ColumnMapping& m : t->Mappings())
      if (m.offset >= 0) numbered.push_back({std::uint32_t(m.offset), m.width, m.type});
  if (std::size_t(settings_.merge_column) >= numbered.size()) return E_INVALIDARG;
  merge_key_ = numbered[std::size_t(settings_.merge_column)];
  if (CompareKindOf(merge_key_.type) == CompareKind::None) return E_INVALIDARG;
  // Merged rows add their event columns; only numbers can be added.
  for (const EventEntry& e : events_) {
    const DBTYPE t = tables_[e.table]->Mappings()[e.mapping].type;
    if (t != DBTYPE_I4 && t != DBTYPE_UI4 && t != DBTYPE_R8) return E_INVALIDARG;
  }
  merge_ = true;
  return S_OK;
}

// Has to come after the tables and before Run, as it adds slots at the end of the row. A missing
// hook, no events or a hook that gives no names leaves ratios off and still counts as success.
HRESULT Join::SetupRatios(RatioHook* hook) {
  if (!settings_.calculate_ratios || !hook || events_.empty()) return S_OK;
  // These pointers into columns_ are used only up to the Create call, since adding the ratio
  // columns below may move the vector. They follow the order of events_, the order in which
  // FillRatios passes the values.
  std::vector<const OutputColumn*> events;
  for (const EventEntry& e : events_) {
    const auto offset = std::uint32_t(tables_[e.table]->Mappings()[e.mapping].offset);
    for (const OutputColumn& c : columns_)
      if (c.kind == OutputKind::Input && c.table == std::int32_t(e.table) &&
          c.source_column == std::int32_t(e.mapping) && c.offset == offset) {
        events.push_back(&c);
        break;
      }
  }
  std::vector<std::string> names;
  if (!hook->Create(events, names) || names.empty()) return S_OK;  // ratios stay off
  ratios_ = hook;
  ratio_count_ = names.size();
  // Taken before the loop, because each added column raises width_. Ratio r sits at ratio_base_ +
  // r * kVariantSlotWidth, and FillRatios and NumberedColumns repeat that formula.
  ratio_base_ = width_;
  for (std::size_t i = 0; i < names.size(); ++i) {
    OutputColumn c;
    c.name = names[i];
    c.type = DBTYPE_VARIANT;
    c.width = kVariantSlotWidth;
    c.offset = ratio_base_ + std::uint32_t(i) * kVariantSlotWidth;
    c.kind = OutputKind::Ratio;
    c.source_column = std::int32_t(i);
    AddOutputColumn(c);
  }
  ratio_in_.resize(events_.size());
  ratio_out_.resize(ratio_count_);
  return S_OK;
}

// A key that names an unknown table, a hidden column or a type without a comparison is skipped, so
// the list can end up shorter or empty. SetSortInfo differs in refusing a bad column number.
HRESULT Join::SetupSortKeys() {
  std::vector<SortKey> keys;
  for (const DescriptionSortKey& k : settings_.sort_keys) {
    if (k.table >= tables_.size()) continue;
    const auto& maps = tables_[k.table]->Mappings();
    if (k.column >= maps.size() || maps[k.column].offset < 0) continue;
    const ColumnMapping& m = maps[k.column];
    const CompareKind kind = CompareKindOf(m.type);
    if (kind == CompareKind::None) continue;
    keys.push_back({std::uint32_t(m.offset), m.width, kind, k.ascending});
  }
  store_.SetSortKeys(std::move(keys));
  return S_OK;
}

void Join::FillRatios(unsigned char* row) {
  if (!ratios_ || !ratio_count_) return;
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const ColumnMapping& m = tables_[events_[i].table]->Mappings()[events_[i].mapping];
    const unsigned char* slot = row + m.offset;
    if (m.type == DBTYPE_I4)
      ratio_in_[i] = LoadSlot<std::int32_t>(slot);
    else if (m.type == DBTYPE_UI4)
      ratio_in_[i] = LoadSlot<std::uint32_t>(slot);
    else if (m.type == DBTYPE_R8)
      ratio_in_[i] = LoadSlot<double>(slot);
    else
      return;  // the row keeps its ratio slots
  }
  // Reset for each row, so a ratio the hook leaves unset does not carry over from the row before.
  // If Evaluate answers false, the row's ratio slots are not written.
  std::fill(ratio_out_.begin(), ratio_out_.end(), VariantSlot{});
  if (!ratios_->Evaluate(ratio_in_, ratio_out_)) return;
  for (std::size_t r = 0; r < ratio_count_; ++r) StoreSlot(row + ratio_base_ + r * kVariantSlotWidth, ratio_out_[r]);
}

// Integers are tested by their bits, which works for signed and unsigned alike. An event of a
// non-numeric type counts as not zero, and with no events the answer is true.
bool Join::AllEventsZero(const unsigned char* row) const {
  for (const EventEntry& e : events_) {
    const ColumnMapping& m = tables_[e.table]->Mappings()[e.mapping];
    const unsigned char* slot = row + m.offset;
    if (m.type == DBTYPE_I4 || m.type == DBTYPE_UI4) {
      if (LoadSlot<std::uint32_t>(slot) != 0) return false;
    } else if (m.type == DBTYPE_R8) {
      if (LoadSlot<double>(slot) != 0.0) return false;
    } else {
      return false;
    }
  }
  return true;
}

// False means either that the all-zero rule dropped the row or that the append failed; only the
// second calls Fail.
bool Join::StoreRow(const unsigned char* row) {
  if (!settings_.show_all_zero && AllEventsZero(row)) return false;
  if (!store_.Append(row)) {
    Fail(E_OUTOFMEMORY);
    return false;
  }
  return true;
}

// When merging, only neighbouring rows with equal keys are combined: keys 7, 7, 9, 7 give three
// rows, so the order of arrival matters. Columns outside events_ keep the values of the first row
// in their group.
HRESULT Join::Emit(const unsigned char* row) {
  if (!merge_) {
    // The ratios are written into the row and the caller's row is const, so a copy is needed.
    // pending_ can serve as the buffer because no row is waiting when merging is off.
    std::vector<unsigned char>& scratch = pending_;
    scratch.assign(row, row + width_);
    FillRatios(scratch.data());
    return StoreRow(scratch.data()) ? S_OK : S_FALSE;
  }
  if (!have_pending_) {
    pending_.assign(row, row + width_);
    have_pending_ = true;
    return S_OK;
  }
  const CompareKind kind = CompareKindOf(merge_key_.type);
  if (CompareSlots(kind, row + merge_key_.offset, pending_.data() + merge_key_.offset, merge_key_.width) == 0) {
    for (const EventEntry& e : events_) {
      const ColumnMapping& m = tables_[e.table]->Mappings()[e.mapping];
      unsigned char* dst = pending_.data() + m.offset;
      const unsigned char* src = row + m.offset;
      if (m.type == DBTYPE_R8)
        StoreSlot(dst, LoadSlot<double>(dst) + LoadSlot<double>(src));
      else
        StoreSlot(dst, LoadSlot<std::uint32_t>(dst) + LoadSlot<std::uint32_t>(src));
    }
    return S_OK;
  }
  // The waiting row has to be stored before pending_ is overwritten. The result returned concerns
  // that earlier row, not the one passed in.
  HRESULT hr = FlushPending();
  pending_.assign(row, row + width_);
  have_pending_ = true;
  return hr;
}

// The ratios of a merged row are computed from its summed events.
HRESULT Join::FlushPending() {
  if (!have_pending_) return S_OK;
  have_pending_ = false;
  FillRatios(pending_.data());
  return StoreRow(pending_.data()) ? S_OK : S_FALSE;
}

// A join runs once. ran_ is set before the other checks, so a failed run cannot be repeated and
// AddTable refuses further tables after it.
HRESULT Join::Run() {
  if (ran_) return E_UNEXPECTED;
  ran_ = true;
  if (tables_.empty()) return E_UNEXPECTED;
  // Comes after all slots, ratios included, have been placed and before the evaluator produces
  // rows.
  store_.SetRowWidth(width_);
  auto evaluator = JoinEvaluator::Create(*this);
  if (!evaluator) return E_INVALIDARG;
  HRESULT hr = evaluator->Check();
  if (FAILED(hr)) return hr;
  evaluator_ = std::move(evaluator);
  hr = evaluator_->Run();
  if (FAILED(hr)) return hr;
  // Emit reports a failed append only as S_FALSE, the same as a dropped row, so the evaluator can
  // end successfully although rows are lost; the recorded error is what shows it.
  if (error_) return error_;
  // No later row with another key arrives to push out the last group, so it is stored here. The
  // result can be ignored: a dropped row is no error, and a failed append is caught by the test
  // that follows.
  if (merge_) {
    merge_ = false;
    FlushPending();
  }
  if (error_) return error_;
  store_.join_finished = true;
  mismatch_ = evaluator_->Mismatch();
  if (settings_.need_sorting) store_.Sort();
  return store_.RowCount() ? S_OK : S_FALSE;
}

// ---- post-join operations ----

HRESULT Join::SetSortInfo(std::span<const std::int32_t> columns, std::span<const std::int32_t> ascending) {
  if (columns.size() != ascending.size()) return E_INVALIDARG;
  const auto numbered = NumberedColumns();
  // Collected separately and handed over at the end, so a bad number leaves the previous sort keys
  // in force.
  std::vector<SortKey> keys;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] < 0 || std::size_t(columns[i]) >= numbered.size()) return E_INVALIDARG;
    const NumberedColumn& c = numbered[std::size_t(columns[i])];
    const CompareKind kind = CompareKindOf(c.type);
    if (kind == CompareKind::None) continue;
    keys.push_back({c.offset, c.width, kind, ascending[i] != 0});
  }
  store_.SetSortKeys(std::move(keys));
  // The sorted snapshot belongs to the old keys; -1 makes RebuildRowset sort again from the rows
  // saved before sorting.
  filter_snapshot_ = -1;
  sort_info_set_ = true;
  return S_OK;
}

HRESULT Join::GotoSnapshot(std::int32_t cookie) { return store_.RestoreSnapshot(cookie) ? S_OK : E_INVALIDARG; }

// Records a condition for RebuildRowset to apply. A column number out of range answers E_FAIL, a
// reference value of the wrong kind E_INVALIDARG.
HRESULT Join::AddSimpleFilter(std::int32_t column, std::int32_t condition, const FilterValue& ref, bool negate,
                              std::int32_t bool_operator) {
  const auto numbered = NumberedColumns();
  if (column < 0 || std::size_t(column) >= numbered.size()) return E_FAIL;
  const NumberedColumn& c = numbered[std::size_t(column)];
  refilter_needed_ = true;
  PostJoinFilter f;
  f.condition = condition;
  f.bool_operator = bool_operator;
  f.negate = negate;
  f.offset = c.offset;
  f.width = c.width;
  f.type = c.type;
  f.ref = ref;
  using K = FilterValue::Kind;
  // Both are done by sorting so that the wanted rows come first: descending for OP_TOP, ascending
  // for OP_BOTTOM. This replaces any sort keys set earlier.
  if (condition == OP_TOP || condition == OP_BOTTOM) {
    const std::int32_t col[] = {column};
    const std::int32_t asc[] = {condition == OP_BOTTOM};
    SetSortInfo(col, asc);
    store_.SetCountFilter(std::move(f));
    store_.SetFiltered(true);
    sort_info_set_ = true;
    return S_OK;
  }
  // The reference value must be of the column's own kind; a value of another
  // kind would be read as something it is not.
  const bool number = ref.kind == K::Int || ref.kind == K::Uint;
  if (condition == OP_MEMBER) {
    if (c.type != DBTYPE_BSTR || ref.kind != K::TextList) return E_INVALIDARG;
    f.members = ref.list;
    std::sort(f.members.begin(), f.members.end());
  } else if (condition == OP_REG_EXP) {
    if (c.type != DBTYPE_BSTR || ref.kind != K::Text) return E_INVALIDARG;
    if (!make_matcher) return E_FAIL;
    f.matcher = make_matcher(ref.text);
    if (!f.matcher) return E_FAIL;
  } else {
    // Integer columns take a signed or unsigned reference, but real and VARIANT columns take only
    // a Real, so an integer 5 is refused for an R8 column.
    switch (c.type) {
      case DBTYPE_I4:
      case DBTYPE_UI4:
        if (!number) return E_INVALIDARG;
        break;
      case DBTYPE_R8:
      case DBTYPE_VARIANT:
        if (ref.kind != K::Real) return E_INVALIDARG;
        break;
      case DBTYPE_BSTR:
        if (ref.kind != K::Text) return E_INVALIDARG;
        break;
      case DBTYPE_STR:
        if (ref.kind != K::Text) return E_INVALIDARG;
        f.narrow_ref = Utf16ToUtf8(ref.text);
        break;
      default: return E_INVALIDARG;
    }
  }
  store_.AddFilter(std::move(f));
  store_.SetFiltered(true);
  // RebuildRowset does nothing while this flag is off, so a filter has to set it even when no sort
  // was asked for.
  sort_info_set_ = true;
  return S_OK;
}

// Works from two saved states: sort_snapshot_ holds the rows before sorting, filter_snapshot_ the
// sorted rows before filtering. Starting from one of them brings back rows that an earlier filter
// removed.
HRESULT Join::RebuildRowset() {
  if (!sort_info_set_) return S_FALSE;
  auto take_or_restore_sort = [&] {
    if (sort_snapshot_ < 0)
      sort_snapshot_ = store_.TakeSnapshot();
    else
      store_.RestoreSnapshot(sort_snapshot_);
  };
  if (store_.SortKeys().empty()) {
    take_or_restore_sort();
  } else {
    // After SetSortInfo the snapshot number is -1, so the unsorted rows are brought back, sorted
    // and saved. If only a filter is added later, the saved sorted rows are restored and the sort
    // is skipped.
    if (filter_snapshot_ < 0) {
      take_or_restore_sort();
      refilter_needed_ = false;
      store_.Sort();
      filter_snapshot_ = store_.TakeSnapshot();
    } else {
      store_.RestoreSnapshot(filter_snapshot_);
    }
    // Both paths above end with unfiltered rows, so existing filters must run again even if none
    // was added since the last rebuild.
    if (store_.HasFilters()) refilter_needed_ = true;
  }
  if (refilter_needed_) {
    refilter_needed_ = false;
    store_.ApplyFilters();
  }
  return S_OK;
}

// Goes back to the rows saved before sorting and makes RebuildRowset answer S_FALSE until a new
// sort or filter is set. filter_snapshot_ is kept, so a later rebuild with unchanged keys can
// reuse the sorted rows.
void Join::ResetFilters() {
  store_.ClearFilters();
  if (sort_snapshot_ >= 0) store_.RestoreSnapshot(sort_snapshot_);
  sort_info_set_ = false;
}

}  // namespace lattisk
