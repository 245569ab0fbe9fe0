// The grid's data: columns, rows, selection, sort and group rows.
#include "grid_model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <unordered_map>

#include "base/text.h"
#include "event_ratio/event_ratio.h"
#include "oleaut/bstr.h"
#include "oleaut/safearray.h"
#include "oleaut/variant.h"

namespace hosted::grid {

namespace {

std::optional<double> AsDouble(const VARIANT& v) {
  switch (v.vt) {
    case VT_R8: return v.dblVal;
    case VT_I4: return v.lVal;
    case VT_UI4: return v.ulVal;
    case VT_I2: return v.iVal;
    case VT_UI1: return v.bVal;
    case VT_R4: return v.fltVal;
    default: break;
  }
  if (!IsNumberType(v.vt)) return std::nullopt;
  VARIANT d;
  VariantInit(&d);
  if (FAILED(VariantChangeType(&d, &v, 0, VT_R8))) return std::nullopt;
  return d.dblVal;
}

bool Equal(const VARIANT& a, const VARIANT& b) {
  if (a.vt == VT_EMPTY || b.vt == VT_EMPTY) return a.vt == b.vt;
  if (a.vt == VT_I4 && b.vt == VT_I4) return a.lVal == b.lVal;
  return VarCmp(const_cast<VARIANT*>(&a), const_cast<VARIANT*>(&b), 0, 0) == VARCMP_EQ;
}

}  // namespace

void Model::InsertColumn(LONG index, std::u16string title) {
  while (LastColumn() < index - 1) {
    columns_.emplace_back();
    order_.push_back(LastColumn());
  }
  Column c;
  c.title = std::move(title);
  if (!spareCells_.empty()) {
    // The storage a column cleared away had, for as many cells again.
    c.cells = std::move(spareCells_.back());
    spareCells_.pop_back();
  }
  columns_.push_back(std::move(c));
  order_.push_back(LastColumn());
}

int Model::PositionOf(LONG c) const {
  auto it = std::find(order_.begin(), order_.end(), c);
  return it == order_.end() ? 0 : static_cast<int>(it - order_.begin()) + 1;
}

void Model::MoveColumn(LONG c, int position) {
  int from = PositionOf(c);
  if (!from) return;
  position = std::clamp(position, 1, static_cast<int>(order_.size()));
  order_.erase(order_.begin() + (from - 1));
  order_.insert(order_.begin() + (position - 1), static_cast<int>(c));
}

std::vector<int> Model::ShownColumns() const {
  std::vector<int> out;
  for (int c : order_)
    if (!ColumnAt(c).hidden) out.push_back(c);
  return out;
}

void Model::EnsureRow(LONG r) {
  if (RowCount() >= r) return;
  const auto n = static_cast<std::size_t>(r);
  while (display_.size() < n) {
    Row row;
    row.arrival = nextArrival_++;
    row.cells = nextCell_++;
    display_.push_back(static_cast<std::uint32_t>(rows_.size()));
    rows_.push_back(std::move(row));
    selected_.push_back(0);
    whole_.push_back(kNoWhole);
  }
  shownStale_ = positionsStale_ = true;
}

void Model::SetCell(LONG r, LONG c, const VARIANT& v) {
  EnsureRow(r);
  const Row& row = RowAt(r);
  if (!row.group) return ColumnAt(c).cells.Set(row.cells, v);
  std::vector<CComVariant>& cells = groupCells_[row.cells];
  if (cells.size() < static_cast<std::size_t>(c))
    cells.resize(std::max<std::size_t>(static_cast<std::size_t>(c), columns_.size()));
  cells[static_cast<std::size_t>(c - 1)] = v;
}

void Model::TakeRow(LONG r, LONG count, const LONG* columns, GridCell* cells, VARIANT* data) {
  EnsureRow(r);
  Row& row = RowAt(r);
  for (LONG i = 0; i < count; ++i) {
    GridCell& cell = cells[i];
    if (row.group) {
      if (cell.text) {
        SetCell(r, columns[i], CComVariant(std::u16string_view(cell.text, cell.length)));
      } else {
        SetCell(r, columns[i], cell.value);
        VariantClear(&cell.value);
      }
    } else if (cell.text) {
      ColumnAt(columns[i]).cells.SetText(row.cells, std::u16string_view(cell.text, cell.length));
    } else {
      ColumnAt(columns[i]).cells.Take(row.cells, &cell.value);
    }
  }
  if (!data) return;
  if (row.data.vt != VT_EMPTY) row.data.Clear();
  std::memcpy(static_cast<VARIANT*>(&row.data), data, sizeof *data);
  VariantInit(data);
  whole_[display_[static_cast<std::size_t>(r - 1)]] = row.data.vt == VT_I4 ? row.data.lVal : kNoWhole;
}

void Model::SetRowData(LONG r, const VARIANT& data) {
  EnsureRow(r);
  Row& row = RowAt(r);
  row.data = data;
  whole_[display_[static_cast<std::size_t>(r - 1)]] = row.data.vt == VT_I4 ? row.data.lVal : kNoWhole;
}

VARIANT Model::StoredCell(std::size_t id, LONG c) const {
  const Row& row = rows_[id];
  if (!row.group) return ColumnAt(c).cells.Get(row.cells);
  VARIANT v;
  VariantInit(&v);
  const std::vector<CComVariant>& cells = groupCells_[row.cells];
  if (cells.size() >= static_cast<std::size_t>(c)) std::memcpy(&v, &cells[static_cast<std::size_t>(c - 1)], sizeof v);
  return v;
}

VARIANT Model::Cell(LONG r, LONG c) const {
  if (!ValidRow(r) || !ValidColumn(c)) {
    VARIANT v;
    VariantInit(&v);
    return v;
  }
  return StoredCell(display_[static_cast<std::size_t>(r - 1)], c);
}

void Model::RemoveAllRows() {
  rows_.clear();
  display_.clear();
  selected_.clear();
  whole_.clear();
  groupCells_.clear();
  nextCell_ = 0;
  scratch_ = SortScratch();
  for (Column& c : columns_) {
    c.back.clear();
    c.backOfAllRows = 0;
    c.cells.Clear();
  }
  groupRows_ = 0;
  shown_.clear();
  shownStale_ = positionsStale_ = true;
  selectedCount_ = 0;
}

void Model::Clear() {
  RemoveAllRows();
  // The columns' emptied storage, for the columns made next in the same
  // order (the first column's on top); at most as many as a grid had.
  if (!columns_.empty()) {
    spareCells_.clear();
    for (auto c = columns_.rbegin(); c != columns_.rend(); ++c) spareCells_.push_back(std::move(c->cells));
  }
  columns_.clear();
  order_.clear();
  groupColumn_ = 0;
  sortColumn_ = 0;
  sortOrder_ = 0;
  evaluator_.Release();
  eventColumns_.clear();
  formatColumns_.clear();
}

std::u16string Model::ValueText(const VARIANT& v) {
  if (v.vt == VT_BSTR) return std::u16string(oleaut::BstrView(v.bstrVal));
  if (v.vt == VT_EMPTY || v.vt == VT_NULL || v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH) return u"";
  VARIANT t;
  VariantInit(&t);
  if (FAILED(VariantChangeType(&t, &v, 0, VT_BSTR))) return u"";
  std::u16string out(oleaut::BstrView(t.bstrVal));
  VariantClear(&t);
  return out;
}

std::optional<double> Model::Number(LONG r, LONG c) const {
  auto d = AsDouble(Cell(r, c));
  if (!d) return std::nullopt;
  return *d * ColumnAt(c).scale;
}

std::u16string Model::ShownText(LONG r, LONG c) const {
  if (!ValidRow(r) || !ValidColumn(c)) return u"";
  const VARIANT v = Cell(r, c);
  const Column& col = ColumnAt(c);
  if (col.kind == kTickBox || col.kind == kPicture) return u"";
  if (col.kind == kWhole || col.kind == kHex || col.kind == kReal || !col.format.empty()) {
    if (auto d = AsDouble(v)) return FormatGridNumber(*d * col.scale, col.kind, col.format);
  }
  return ValueText(v);
}

void Model::Select(LONG r, bool on) {
  std::uint8_t& s = selected_[display_[static_cast<std::size_t>(r - 1)]];
  if ((s != 0) == on) return;
  s = on ? 1 : 0;
  selectedCount_ += on ? 1 : -1;
}

void Model::SelectRange(LONG first, LONG last, bool on) {
  if (first <= 1 && last >= RowCount()) {
    // Every row: in the order they are stored.
    std::fill(selected_.begin(), selected_.end(), on ? 1 : 0);
    selectedCount_ = on ? RowCount() : 0;
    return;
  }
  for (LONG r = std::max<LONG>(first, 1); r <= std::min<LONG>(last, RowCount()); ++r) Select(r, on);
}

void Model::ClearSelection() {
  std::fill(selected_.begin(), selected_.end(), 0);
  selectedCount_ = 0;
}

LONG Model::NextSelected(LONG r) const {
  if (!selectedCount_) return 0;
  r = std::max<LONG>(r, 1);
  if (selectedCount_ <= kFewSelected) {
    // A few rows selected: found where they are stored, in one read of the
    // flags, and the first of them at or after r by its display index.
    const std::vector<std::uint32_t>& at = Positions();
    const auto from = static_cast<std::uint32_t>(r - 1);
    std::uint32_t best = UINT32_MAX;
    const std::uint8_t* const flags = selected_.data();
    const std::uint8_t* const end = flags + selected_.size();
    for (const std::uint8_t* f = flags; f < end; ++f) {
      f = static_cast<const std::uint8_t*>(std::memchr(f, 1, static_cast<std::size_t>(end - f)));
      if (!f) break;
      const std::uint32_t index = at[static_cast<std::size_t>(f - flags)];
      if (index >= from && index < best) best = index;
    }
    return best == UINT32_MAX ? 0 : static_cast<LONG>(best) + 1;
  }
  for (; r <= RowCount(); ++r)
    if (selected_[display_[static_cast<std::size_t>(r - 1)]]) return r;
  return 0;
}

const std::vector<std::uint32_t>& Model::Positions() const {
  if (!positionsStale_) return positions_;
  positions_.resize(rows_.size());
  for (std::size_t i = 0; i < display_.size(); ++i) positions_[display_[i]] = static_cast<std::uint32_t>(i);
  positionsStale_ = false;
  return positions_;
}

void Model::CountSelection() { selectedCount_ = static_cast<int>(std::count(selected_.begin(), selected_.end(), 1)); }

int Model::FindRowByData(const VARIANT& v) const {
  for (int r = 1; r <= RowCount(); ++r)
    if (Equal(RowAt(r).data, v)) return r;
  return 0;
}

std::vector<std::pair<int, LONG>> Model::FindRowsByWholeData(const std::unordered_set<LONG>& wanted) const {
  std::vector<std::pair<int, LONG>> found;
  if (wanted.empty()) return found;
  // Numbers outside the range of those wanted are passed over unhashed.
  const auto [low, high] = std::minmax_element(wanted.begin(), wanted.end());
  const LONG least = *low, most = *high;
  // Each number's least display index among the rows that carry it.
  const std::vector<std::uint32_t>& at = Positions();
  std::unordered_map<LONG, std::uint32_t> first;
  const std::int64_t* const whole = whole_.data();
  const std::size_t n = whole_.size();
  const auto span = static_cast<std::uint64_t>(std::int64_t{most} - least);
  for (std::size_t i = 0; i < n; ++i) {
    // In the range, as one unsigned compare (kNoWhole lies below every LONG).
    if (static_cast<std::uint64_t>(whole[i]) - static_cast<std::uint64_t>(std::int64_t{least}) > span) continue;
    const auto d = static_cast<LONG>(whole[i]);
    if (!wanted.count(d)) continue;
    auto [it, fresh] = first.emplace(d, at[i]);
    if (!fresh) it->second = std::min(it->second, at[i]);
  }
  found.reserve(first.size());
  for (const auto& [value, index] : first) found.emplace_back(static_cast<int>(index) + 1, value);
  std::sort(found.begin(), found.end());
  return found;
}

void Model::SetBack(LONG firstRow, LONG lastRow, LONG firstColumn, LONG lastColumn, COLORREF color) {
  firstRow = std::max<LONG>(firstRow, 1);
  lastRow = std::min<LONG>(lastRow, RowCount());
  firstColumn = std::max<LONG>(firstColumn, 1);
  lastColumn = std::min<LONG>(lastColumn, LastColumn());
  if (firstRow > lastRow) return;
  for (LONG c = firstColumn; c <= lastColumn; ++c) {
    Column& col = ColumnAt(c);
    if (firstRow == 1 && lastRow == RowCount()) {
      // Every row: one colour for the rows there are, no colour a row.
      col.back.clear();
      col.backOfAll = color;
      col.backOfAllRows = rows_.size();
      continue;
    }
    SpellOutBack(col);
    for (LONG r = firstRow; r <= lastRow; ++r) col.back[display_[static_cast<std::size_t>(r - 1)]] = color;
  }
}

void Model::SpellOutBack(Column& col) const {
  const std::size_t from = col.back.size();
  if (from >= rows_.size()) return;
  col.back.resize(rows_.size());
  for (std::size_t id = from; id < rows_.size(); ++id)
    col.back[id] = id < col.backOfAllRows ? col.backOfAll : CLR_INVALID;
  col.backOfAllRows = 0;
}

COLORREF Model::Back(LONG r, LONG c) const {
  const Column& col = ColumnAt(c);
  const std::uint32_t id = display_[static_cast<std::size_t>(r - 1)];
  if (id < col.back.size()) return col.back[id];
  return id < col.backOfAllRows ? col.backOfAll : CLR_INVALID;
}

void Model::ClearGroupRows() {
  shownStale_ = true;
  if (!groupRows_) return CountSelection();
  for (Column& c : columns_) SpellOutBack(c);  // over the rows as they are stored now
  // The data rows stay in the order they are stored, each then stored at
  // its cell index.
  constexpr std::uint32_t kDropped = UINT32_MAX;
  std::vector<std::uint32_t> moved(rows_.size(), kDropped);
  std::vector<Row> kept;
  std::vector<std::uint8_t> selected;
  std::vector<std::int64_t> whole;
  kept.reserve(rows_.size());
  selected.reserve(rows_.size());
  whole.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].group) continue;
    moved[i] = static_cast<std::uint32_t>(kept.size());
    kept.push_back(std::move(rows_[i]));
    selected.push_back(selected_[i]);
    whole.push_back(whole_[i]);
  }
  std::vector<std::uint32_t> order;
  order.reserve(kept.size());
  for (std::uint32_t id : display_)
    if (moved[id] != kDropped) order.push_back(moved[id]);
  rows_ = std::move(kept);
  selected_ = std::move(selected);
  whole_ = std::move(whole);
  display_ = std::move(order);
  positionsStale_ = true;
  groupCells_.clear();
  groupRows_ = 0;
  shownStale_ = true;
  CountSelection();
  for (Column& c : columns_) {
    std::vector<COLORREF> back;
    for (std::size_t i = 0; i < c.back.size(); ++i)
      if (moved[i] != kDropped) {
        if (back.size() <= moved[i]) back.resize(moved[i] + 1, CLR_INVALID);
        back[moved[i]] = c.back[i];
      }
    c.back = std::move(back);
  }
}

// One sort key: a number, or a text (texts sort after numbers); empty
// cells and NaN sort first ascending, a total order either way.
struct Key {
  int rank;  // 0 empty or NaN, 1 number, 2 text
  double number;
  std::u16string_view text;
};

// The keys of a sort by stored row, with the numbers apart when every key
// is one (then `keys` may be left empty): a gather in display order then
// reads 8 bytes a row. A column of doubles only is read where it lies
// (`doubles`, each times `scale`), not copied.
struct SortKeys {
  std::vector<Key> keys;
  std::vector<double> numbers;
  const std::uint64_t* doubles = nullptr;
  double scale = 1;
  bool allNumbers = true;
};

namespace {

// Texts sort as a reader looks them up: letter case aside (A to Z read as
// a to z), then by character code; texts that differ only in case keep
// their order.
bool TextLess(std::u16string_view a, std::u16string_view b) { return CompareNoCase(a, b) < 0; }

bool Less(const Key& a, const Key& b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  if (a.rank == 1) return a.number < b.number;
  if (a.rank == 2) return TextLess(a.text, b.text);
  return false;
}

Key KeyOf(const VARIANT* v, double scale) {
  if (!v || v->vt == VT_EMPTY || v->vt == VT_NULL) return {0, 0, {}};
  if (v->vt == VT_BSTR) return {2, 0, oleaut::BstrView(v->bstrVal)};
  if (auto d = AsDouble(*v)) {
    if (std::isnan(*d)) return {0, 0, {}};
    return {1, *d * scale, {}};
  }
  return {0, 0, {}};
}

// Texts sorted through ordering keys: the first eight letters (case folded)
// after the prefix all the texts share, packed so that comparing two keys as
// numbers orders them as TextLess does; texts whose keys tie are compared in
// full. Stable.
void SortTexts(const std::vector<Key>& keys, std::uint32_t* ids, std::size_t n, bool descending) {
  std::u16string_view first = keys[ids[0]].text;
  std::size_t shared = first.size();
  for (std::size_t i = 1; i < n && shared; ++i) {
    const std::u16string_view t = keys[ids[i]].text;
    std::size_t j = 0;
    const std::size_t end = std::min(shared, t.size());
    while (j < end && AsciiToLower(t[j]) == AsciiToLower(first[j])) ++j;
    shared = j;
  }
  struct Entry {
    std::uint64_t high, low;
    std::uint32_t id;
    std::uint32_t size;  // the text's length, when the key holds all of it; else past any length
  };
  std::vector<Entry> entries(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::u16string_view t = keys[ids[i]].text;
    std::uint64_t part[2] = {0, 0};
    for (std::size_t j = 0; j < 8; ++j) {
      const std::size_t at = shared + j;
      const std::uint64_t c = at < t.size() ? AsciiToLower(t[at]) : 0;
      part[j / 4] |= c << (16 * (3 - j % 4));
    }
    const bool whole = t.size() <= shared + 8;
    entries[i] = {part[0], part[1], ids[i], whole ? static_cast<std::uint32_t>(t.size()) : UINT32_MAX};
  }
  auto less = [&](const Entry& a, const Entry& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    // Keys that hold their whole texts: the texts are equal but for
    // characters of code 0 at the end, and the shorter comes first.
    if (a.size != UINT32_MAX && b.size != UINT32_MAX) return a.size < b.size;
    return TextLess(keys[a.id].text, keys[b.id].text);
  };
  if (descending)
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) { return less(b, a); });
  else
    std::stable_sort(entries.begin(), entries.end(), less);
  for (std::size_t i = 0; i < n; ++i) ids[i] = entries[i].id;
}

// The bits of a number, made to order as the numbers do (-0 as 0); NaN
// below every number.
std::uint64_t OrderedBits(double d) {
  if (std::isnan(d)) return 0;
  if (d == 0) d = 0;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
  return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Sorts from[0..n) stably by fullKey(e) (its low `width` bits) into
// to[0..n): one counting pass by the key's top bits, about as many buckets
// as entries (a large sort's time goes in moving the entries through
// memory, so they move once), then each run of entries that share those
// bits by the rest of the key: by insertion (the runs are short), or a long
// one the same way over its keys' remaining bits.
template <class T, class Key>
void SortByTopDigit(const T* from, T* to, std::size_t n, unsigned width, Key fullKey,
                    std::vector<std::uint32_t>& counts) {
  const unsigned digits = std::min(width, std::clamp(static_cast<unsigned>(std::bit_width(n)), 8u, 18u));
  const std::uint64_t mask = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
  auto key = [&](const T& e) { return fullKey(e) & mask; };
  const unsigned shift = width - digits;
  const std::size_t buckets = std::size_t{1} << digits;
  counts.assign(buckets + 1, 0);
  std::uint32_t* count = counts.data() + 1;
  for (std::size_t i = 0; i < n; ++i) ++count[key(from[i]) >> shift];
  count = counts.data();
  for (std::size_t b = 1; b <= buckets; ++b) count[b] += count[b - 1];
  // count[b]: where bucket b starts; moved on as the bucket fills.
  for (std::size_t i = 0; i < n; ++i) to[count[key(from[i]) >> shift]++] = from[i];
  if (!shift) return;
  // count[b] now ends bucket b.
  std::size_t begin = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    const std::size_t end = count[b];
    if (end - begin < 2) {
      begin = end;
      continue;
    }
    T* run = to + begin;
    const std::size_t size = end - begin;
    if (size <= 32) {
      for (std::size_t i = 1; i < size; ++i) {
        const T e = run[i];
        std::size_t j = i;
        for (; j > 0 && key(e) < key(run[j - 1]); --j) run[j] = run[j - 1];
        run[j] = e;
      }
    } else {
      // A long run (many rows with numbers close together): its keys'
      // remaining bits sorted the same way, through a copy.
      const std::vector<T> copy(run, run + size);
      std::vector<std::uint32_t> runCounts;
      SortByTopDigit(copy.data(), run, size, shift, fullKey, runCounts);
    }
    begin = end;
  }
}

// Sorts ids[0..n) stably by number(id) (ahead(id) asks for a row's number
// before it is read); NaN sorts first ascending, last descending. Short
// ranges by comparison; long ones by keys that order as the numbers do: the
// whole numbers' distances from the least (or to the greatest, descending)
// when every number is whole, else their bits over the span in which they
// differ; a key that leaves room for the ids is packed with its id in 8
// bytes. The numbers are read in display order, from rows that lie apart,
// in a loop of their own that asks for them ahead.
template <class Number, class Ahead>
void SortByNumbers(Number number, Ahead ahead, std::uint32_t* ids, std::size_t n, bool descending,
                   SortScratch& scratch) {
  if (n < 512) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
    pairs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t bits = OrderedBits(number(ids[i]));
      pairs.emplace_back(descending ? ~bits : bits, ids[i]);
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < n; ++i) ids[i] = pairs[i].second;
    return;
  }
  scratch.packed.resize(n);
  std::uint64_t* keys = scratch.packed.data();
  // The gather alone, a few rows ahead asked for: the rows lie apart.
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) ahead(ids[i + kAhead]);
    keys[i] = std::bit_cast<std::uint64_t>(number(ids[i]));
  }
  // Whether every number is whole (within 2^53, where each is exact), and
  // their range.
  constexpr double kWholeLimit = 9007199254740992.0;
  bool whole = true;
  double least = INFINITY, most = -INFINITY;
  std::uint32_t maxId = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = std::bit_cast<double>(keys[i]);
    const bool exact = std::fabs(d) <= kWholeLimit;  // false for NaN and the infinities
    whole = whole && exact && d == static_cast<double>(static_cast<std::int64_t>(exact ? d : 0));
    least = std::min(least, d);
    most = std::max(most, d);
    maxId = std::max(maxId, ids[i]);
  }
  std::uint64_t differ = 0;  // whole: the range; else the bits in which some key differs from the first
  if (whole) {
    const auto low = static_cast<std::int64_t>(least), high = static_cast<std::int64_t>(most);
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = static_cast<std::int64_t>(std::bit_cast<double>(keys[i]));
      keys[i] = descending ? static_cast<std::uint64_t>(high - v) : static_cast<std::uint64_t>(v - low);
    }
    differ = static_cast<std::uint64_t>(high - low);
  } else {
    const std::uint64_t first = OrderedBits(std::bit_cast<double>(keys[0])) ^ (descending ? ~std::uint64_t{0} : 0);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t bits = OrderedBits(std::bit_cast<double>(keys[i]));
      keys[i] = descending ? ~bits : bits;
      differ |= keys[i] ^ first;
    }
  }
  if (!differ) return;  // all equal: the order stays
  const unsigned low = whole ? 0 : static_cast<unsigned>(std::countr_zero(differ));
  const unsigned width = 64 - low - static_cast<unsigned>(std::countl_zero(differ));
  const std::uint64_t keyMask = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
  const unsigned idBits = static_cast<unsigned>(std::bit_width(std::uint64_t{maxId} | 1));
  if (width + idBits <= 64) {
    for (std::size_t i = 0; i < n; ++i) keys[i] = (((keys[i] >> low) & keyMask) << idBits) | ids[i];
    scratch.packedOut.resize(n);
    std::uint64_t* sorted = scratch.packedOut.data();
    SortByTopDigit(
        keys, sorted, n, width, [idBits](std::uint64_t e) { return e >> idBits; }, scratch.counts);
    const std::uint64_t idMask = (std::uint64_t{1} << idBits) - 1;
    for (std::size_t i = 0; i < n; ++i) ids[i] = static_cast<std::uint32_t>(sorted[i] & idMask);
    return;
  }
  scratch.entries.resize(n);
  scratch.entriesOut.resize(n);
  SortScratch::Entry* entries = scratch.entries.data();
  for (std::size_t i = 0; i < n; ++i) entries[i] = {(keys[i] >> low) & keyMask, ids[i]};
  SortScratch::Entry* sorted = scratch.entriesOut.data();
  SortByTopDigit(
      entries, sorted, n, width, [](const SortScratch::Entry& e) { return e.key; }, scratch.counts);
  for (std::size_t i = 0; i < n; ++i) ids[i] = sorted[i].id;
}

// Sorts ids[0..n) stably by their keys: a range of numbers only or of texts
// only is sorted on those alone, a mixed one by the full order. The keys
// are copied beside their ids first, so the sort reads no rows.
void StableSortIds(const SortKeys& k, std::uint32_t* ids, std::size_t n, bool descending, SortScratch& scratch) {
  if (n < 2) return;
  auto sort = [&](auto key, auto less) {
    std::vector<std::pair<decltype(key(0u)), std::uint32_t>> pairs;
    pairs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) pairs.emplace_back(key(ids[i]), ids[i]);
    if (descending)
      std::stable_sort(pairs.begin(), pairs.end(),
                       [&](const auto& a, const auto& b) { return less(b.first, a.first); });
    else
      std::stable_sort(pairs.begin(), pairs.end(),
                       [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    for (std::size_t i = 0; i < n; ++i) ids[i] = pairs[i].second;
  };
  if (k.doubles)
    return SortByNumbers([&](std::uint32_t id) { return std::bit_cast<double>(k.doubles[id]) * k.scale; },
                         [&](std::uint32_t id) { __builtin_prefetch(k.doubles + id); }, ids, n, descending, scratch);
  if (k.allNumbers)
    return SortByNumbers([&](std::uint32_t id) { return k.numbers[id]; },
                         [&](std::uint32_t id) { __builtin_prefetch(k.numbers.data() + id); }, ids, n, descending,
                         scratch);
  bool numbers = true, texts = true;
  for (std::size_t i = 0; i < n; ++i) {
    const int rank = k.keys[ids[i]].rank;
    numbers = numbers && rank == 1;
    texts = texts && rank == 2;
  }
  if (numbers)
    SortByNumbers([&](std::uint32_t id) { return k.keys[id].number; },
                  [&](std::uint32_t id) { __builtin_prefetch(&k.keys[id]); }, ids, n, descending, scratch);
  else if (texts)
    SortTexts(k.keys, ids, n, descending);
  else
    sort([&](std::uint32_t id) { return k.keys[id]; }, Less);
}

}  // namespace

void Model::Sort(LONG column, LONG order, bool fromArrival) {
  sortColumn_ = column;
  sortOrder_ = order;
  auto byArrival = [this](std::uint32_t a, std::uint32_t b) { return rows_[a].arrival < rows_[b].arrival; };
  if (groupColumn_) {
    ArrangeGroups(fromArrival);
  } else {
    if (groupRows_) ClearGroupRows();
    if (fromArrival && !std::is_sorted(display_.begin(), display_.end(), byArrival))
      std::stable_sort(display_.begin(), display_.end(), byArrival);
  }
  // The keys of the rows as they are stored, read from the column's cells
  // in the order they lie in memory.
  SortKeys keys = KeysOf(column, groupColumn_ != 0);
  const bool descending = order != 0;
  if (!groupColumn_) {
    StableSortIds(keys, display_.data(), display_.size(), descending, scratch_);
  } else {
    // Groups by their group rows, then each group's children among themselves.
    struct Block {
      std::size_t first, count;
    };
    std::vector<Block> blocks;
    std::vector<std::uint32_t> heads;
    for (std::size_t i = 0; i < display_.size();) {
      const Row& row = rows_[display_[i]];
      const std::size_t n = row.group ? 1 + static_cast<std::size_t>(row.children) : 1;
      heads.push_back(static_cast<std::uint32_t>(blocks.size()));
      blocks.push_back({i, n});
      i += n;
    }
    SortKeys headKeys;
    headKeys.keys.reserve(blocks.size());
    for (const Block& b : blocks) headKeys.keys.push_back(keys.keys[display_[b.first]]);
    headKeys.allNumbers = false;  // the ranks are read per range
    StableSortIds(headKeys, heads.data(), heads.size(), descending, scratch_);
    std::vector<std::uint32_t> out;
    out.reserve(display_.size());
    for (std::uint32_t b : heads)
      for (std::size_t i = 0; i < blocks[b].count; ++i) out.push_back(display_[blocks[b].first + i]);
    display_ = std::move(out);
    for (std::size_t i = 0; i < display_.size(); ++i) {
      const Row& row = rows_[display_[i]];
      if (row.group)
        StableSortIds(keys, display_.data() + i + 1, static_cast<std::size_t>(row.children), descending, scratch_);
    }
  }
  // Display indices moved; the rows shown stay every index but under groups.
  positionsStale_ = true;
  if (groupColumn_) shownStale_ = true;
}

SortKeys Model::KeysOf(LONG column, bool everyKey) const {
  const Column& col = ColumnAt(column);
  const CellColumn& cells = col.cells;
  SortKeys keys;
  const std::size_t n = rows_.size();
  if (!everyKey && !groupRows_ && cells.Kind() == CellColumn::Store::kNumbers && cells.Size() == n) {
    // Every row a number of one type: no variant is looked at (NaN sorts
    // as an empty cell does, first ascending).
    if (cells.NumberType() == VT_R8) {
      keys.doubles = cells.Numbers();
      keys.scale = col.scale;
      return keys;
    }
    keys.numbers.resize(n);
    for (std::size_t i = 0; i < n; ++i) keys.numbers[i] = AsDouble(cells.Get(i)).value_or(0) * col.scale;
    return keys;
  }
  keys.allNumbers = true;
  keys.keys.reserve(n);
  for (std::size_t id = 0; id < n; ++id) {
    // With no group rows a row is stored at its cell index.
    const VARIANT v = groupRows_ ? StoredCell(id, column) : cells.Get(id);
    keys.keys.push_back(KeyOf(&v, col.scale));
    keys.allNumbers = keys.allNumbers && keys.keys.back().rank == 1;
  }
  if (keys.allNumbers) {
    keys.numbers.reserve(n);
    for (const Key& key : keys.keys) keys.numbers.push_back(key.number);
  }
  return keys;
}

void Model::Resort() {
  if (sortColumn_ && ValidColumn(sortColumn_)) Sort(sortColumn_, sortOrder_, false);
}

void Model::ArrangeGroups(bool byArrival) {
  if (!groupColumn_ || !ValidColumn(groupColumn_)) return;
  const auto at = static_cast<std::size_t>(groupColumn_);
  auto keyOf = [this](std::size_t id) { return ValueText(StoredCell(id, groupColumn_)); };
  std::map<std::u16string, bool> expandedByKey, selectedByKey;
  for (std::size_t id = 0; id < rows_.size(); ++id)
    if (rows_[id].group) {
      std::u16string key = keyOf(id);
      expandedByKey[key] = rows_[id].expanded;
      selectedByKey[key] = selected_[id] != 0;
    }
  ClearGroupRows();
  if (byArrival)
    std::stable_sort(display_.begin(), display_.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return rows_[a].arrival < rows_[b].arrival; });
  // Groups in order of their first row; rows keep their order within a group.
  std::map<std::u16string, std::size_t> index;
  std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>> groups;
  for (std::uint32_t id : display_) {
    std::u16string key = keyOf(id);
    auto [it, fresh] = index.emplace(key, groups.size());
    if (fresh) groups.push_back({std::move(key), {}});
    groups[it->second].second.push_back(id);
  }
  std::vector<std::uint32_t> order;
  order.reserve(display_.size() + groups.size());
  rows_.reserve(rows_.size() + groups.size());
  groupCells_.reserve(groups.size());
  for (auto& [key, children] : groups) {
    Row g;
    g.group = true;
    g.children = static_cast<int>(children.size());
    g.arrival = rows_[children.front()].arrival;
    g.expanded = expandedByKey.count(key) ? expandedByKey[key] : false;
    g.cells = static_cast<std::uint32_t>(groupCells_.size());
    std::vector<CComVariant> cells(static_cast<std::size_t>(LastColumn()));
    cells[at - 1] = StoredCell(children.front(), groupColumn_);  // a copy
    groupCells_.push_back(std::move(cells));
    order.push_back(static_cast<std::uint32_t>(rows_.size()));
    rows_.push_back(std::move(g));
    selected_.push_back(selectedByKey.count(key) && selectedByKey[key] ? 1 : 0);
    whole_.push_back(kNoWhole);
    ++groupRows_;
    order.insert(order.end(), children.begin(), children.end());
  }
  display_ = std::move(order);
  CountSelection();
  shownStale_ = positionsStale_ = true;
  Aggregate();
}

void Model::SetExpanded(LONG r, bool on) {
  Row& row = RowAt(r);
  if (!row.group || row.expanded == on) return;
  row.expanded = on;
  shownStale_ = true;
}

void Model::SetEvaluator(IUnknown* evaluator, std::vector<LONG> events, std::vector<LONG> formats) {
  evaluator_ = evaluator;
  eventColumns_ = std::move(events);
  formatColumns_ = std::move(formats);
  Aggregate();
}

void Model::Aggregate() {
  CComQIPtr<ICustomEvaluator> evaluator(evaluator_.get());
  for (std::size_t i = 0; i < display_.size(); ++i) {
    const Row& g = rows_[display_[i]];
    if (!g.group) continue;
    std::vector<CComVariant>& cells = groupCells_[g.cells];
    cells.resize(std::max(cells.size(), static_cast<std::size_t>(LastColumn())));
    for (int c = 1; c <= LastColumn(); ++c) {
      if (!ColumnAt(c).aggregate || c == groupColumn_) continue;
      double sum = 0;
      bool any = false;
      for (int k = 1; k <= g.children; ++k)
        if (auto d = AsDouble(StoredCell(display_[i + static_cast<std::size_t>(k)], c))) sum += *d, any = true;
      cells[static_cast<std::size_t>(c - 1)] = any ? CComVariant(sum) : CComVariant();
    }
    if (!evaluator || eventColumns_.empty() || formatColumns_.empty()) continue;
    // The ratio cells of a group row: the evaluator over the group's sums.
    SAFEARRAY* values = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(eventColumns_.size()));
    if (!values) continue;
    for (LONG e = 0; e < static_cast<LONG>(eventColumns_.size()); ++e) {
      LONG c = eventColumns_[static_cast<std::size_t>(e)];
      double sum = 0;
      for (int k = 1; k <= g.children && ValidColumn(c); ++k)
        if (auto d = AsDouble(StoredCell(display_[i + static_cast<std::size_t>(k)], c))) sum += *d;
      SafeArrayPutElement(values, &e, &sum);
    }
    VARIANT in;
    VariantInit(&in);
    in.vt = VT_ARRAY | VT_R8;
    in.parray = values;
    VARIANT results;
    VariantInit(&results);
    if (SUCCEEDED(evaluator->Evaluate(in, &results)) && results.vt == (VT_ARRAY | VT_VARIANT)) {
      LONG upper = -1;
      SafeArrayGetUBound(results.parray, 1, &upper);
      for (LONG f = 0; f < static_cast<LONG>(formatColumns_.size()) && f <= upper; ++f) {
        LONG c = formatColumns_[static_cast<std::size_t>(f)];
        if (!ValidColumn(c)) continue;
        VARIANT r;
        VariantInit(&r);
        if (SUCCEEDED(SafeArrayGetElement(results.parray, &f, &r))) cells[static_cast<std::size_t>(c - 1)] = r;
        VariantClear(&r);
      }
    }
    VariantClear(&results);
    VariantClear(&in);
  }
}

const std::vector<int>& Model::Shown() {
  if (!shownStale_) return shown_;
  shown_.clear();
  if (!groupRows_) {
    shown_.resize(display_.size());
    std::iota(shown_.begin(), shown_.end(), 0);
  } else {
    shown_.reserve(display_.size());
    for (std::size_t i = 0; i < display_.size(); ++i) {
      shown_.push_back(static_cast<int>(i));
      const Row& row = rows_[display_[i]];
      if (row.group && !row.expanded) i += static_cast<std::size_t>(row.children);
    }
  }
  shownStale_ = false;
  return shown_;
}

int Model::GroupOf(LONG r) const {
  if (!groupRows_) return 0;  // no walk back over every row before r
  for (LONG i = r - 1; i >= 1; --i) {
    const Row& row = RowAt(i);
    if (row.group) return i + row.children >= r ? static_cast<int>(i) : 0;
  }
  return 0;
}

}  // namespace hosted::grid
