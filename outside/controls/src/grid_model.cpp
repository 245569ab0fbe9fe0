// The grid's data: columns, rows, selection, sort and group rows.
#include "grid_model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "base/text.h"
#include "event_ratio/event_ratio.h"
#include "oleaut/bstr.h"
#include "oleaut/safearray.h"
#include "oleaut/variant.h"

namespace hosted::grid {

namespace {

bool IsNumber(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_CY: return true;
    default: return false;
  }
}

std::optional<double> AsDouble(const VARIANT& v) {
  if (v.vt == VT_R8) return v.dblVal;
  if (v.vt == VT_I4) return v.lVal;
  if (!IsNumber(v.vt)) return std::nullopt;
  VARIANT d;
  VariantInit(&d);
  if (FAILED(VariantChangeType(&d, &v, 0, VT_R8))) return std::nullopt;
  return d.dblVal;
}

// Values held in the variant itself: no text, array or object to copy.
bool IsPlain(VARTYPE vt) { return vt == VT_EMPTY || vt == VT_NULL || IsNumber(vt); }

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
  while (RowCount() < r) {
    Row row;
    row.arrival = nextArrival_++;
    rows_.push_back(std::move(row));
    shownStale_ = true;
  }
}

void Model::SetCell(LONG r, LONG c, const VARIANT& v) {
  EnsureRow(r);
  Row& row = RowAt(r);
  // A row's cells are made for every column at once, as rows are written
  // column by column.
  if (row.cells.size() < static_cast<std::size_t>(c))
    row.cells.resize(std::max<std::size_t>(static_cast<std::size_t>(c), columns_.size()));
  CComVariant& cell = row.cells[static_cast<std::size_t>(c - 1)];
  // A number over a number (or an empty cell) is a plain copy; texts and
  // objects are copied as variants.
  if (IsPlain(v.vt) && IsPlain(cell.vt))
    static_cast<VARIANT&>(cell) = v;
  else
    cell = v;
}

const VARIANT* Model::Cell(LONG r, LONG c) const {
  if (!ValidRow(r) || !ValidColumn(c)) return nullptr;
  const Row& row = RowAt(r);
  if (row.cells.size() < static_cast<std::size_t>(c)) return nullptr;
  return &row.cells[static_cast<std::size_t>(c - 1)];
}

void Model::RemoveAllRows() {
  rows_.clear();
  shown_.clear();
  shownStale_ = true;
  selectedCount_ = 0;
}

void Model::Clear() {
  RemoveAllRows();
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
  const VARIANT* v = Cell(r, c);
  if (!v) return std::nullopt;
  auto d = AsDouble(*v);
  if (!d) return std::nullopt;
  return *d * ColumnAt(c).scale;
}

std::u16string Model::ShownText(LONG r, LONG c) const {
  const VARIANT* v = Cell(r, c);
  if (!v) return u"";
  const Column& col = ColumnAt(c);
  if (col.kind == kTickBox || col.kind == kPicture) return u"";
  if (col.kind == kWhole || col.kind == kHex || col.kind == kReal || !col.format.empty()) {
    if (auto d = AsDouble(*v)) return FormatGridNumber(*d * col.scale, col.kind, col.format);
  }
  return ValueText(*v);
}

void Model::Select(LONG r, bool on) {
  Row& row = RowAt(r);
  if (row.selected == on) return;
  row.selected = on;
  selectedCount_ += on ? 1 : -1;
}

void Model::ClearSelection() {
  for (Row& row : rows_) row.selected = false;
  selectedCount_ = 0;
}

void Model::CountSelection() {
  selectedCount_ = static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.selected; }));
}

int Model::FindRowByData(const VARIANT& v) const {
  for (int i = 0; i < RowCount(); ++i)
    if (Equal(rows_[static_cast<std::size_t>(i)].data, v)) return i + 1;
  return 0;
}

void Model::ClearGroupRows() {
  std::erase_if(rows_, [](const Row& r) { return r.group; });
  shownStale_ = true;
  CountSelection();
}

namespace {

// One sort key: a number, or a text (texts sort after numbers); empty
// cells and NaN sort first ascending, a total order either way.
struct Key {
  int rank;  // 0 empty or NaN, 1 number, 2 text
  double number;
  std::u16string_view text;
};

// Texts sort as a reader looks them up: letter case aside (A to Z read as
// a to z), then by character code; texts that differ only in case keep
// their order.
bool TextLess(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const char16_t x = AsciiToLower(a[i]), y = AsciiToLower(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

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

// The stable order of `keys` (indices into it): a column of numbers only or
// of texts only is sorted on those alone, a mixed one by the full order.
std::vector<std::uint32_t> StableOrder(const std::vector<Key>& keys, bool descending) {
  const std::size_t n = keys.size();
  std::vector<std::uint32_t> order(n);
  const bool numbers = std::all_of(keys.begin(), keys.end(), [](const Key& k) { return k.rank == 1; });
  const bool texts = !numbers && std::all_of(keys.begin(), keys.end(), [](const Key& k) { return k.rank == 2; });
  auto sort = [&](auto pairs, auto less) {
    if (descending)
      std::stable_sort(pairs.begin(), pairs.end(),
                       [&](const auto& a, const auto& b) { return less(b.first, a.first); });
    else
      std::stable_sort(pairs.begin(), pairs.end(),
                       [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    for (std::size_t i = 0; i < n; ++i) order[i] = pairs[i].second;
  };
  auto pairsOf = [&](auto field) {
    std::vector<std::pair<decltype(field(keys[0])), std::uint32_t>> pairs;
    pairs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) pairs.emplace_back(field(keys[i]), static_cast<std::uint32_t>(i));
    return pairs;
  };
  if (n == 0) return order;
  if (numbers)
    sort(pairsOf([](const Key& k) { return k.number; }), std::less<double>());
  else if (texts)
    sort(pairsOf([](const Key& k) { return k.text; }), TextLess);
  else
    sort(pairsOf([](const Key& k) { return k; }), Less);
  return order;
}

}  // namespace

void Model::Sort(LONG column, LONG order, bool fromArrival) {
  sortColumn_ = column;
  sortOrder_ = order;
  auto byArrival = [](const Row& a, const Row& b) { return a.arrival < b.arrival; };
  if (groupColumn_) {
    ArrangeGroups(fromArrival);
  } else {
    if (std::any_of(rows_.begin(), rows_.end(), [](const Row& r) { return r.group; })) ClearGroupRows();
    if (fromArrival && !std::is_sorted(rows_.begin(), rows_.end(), byArrival))
      std::stable_sort(rows_.begin(), rows_.end(), byArrival);
  }
  const double scale = ColumnAt(column).scale;
  const bool descending = order != 0;
  auto keyOf = [&](const Row& row) {
    const VARIANT* v = row.cells.size() >= static_cast<std::size_t>(column)
                           ? &row.cells[static_cast<std::size_t>(column - 1)]
                           : nullptr;
    return KeyOf(v, scale);
  };
  auto sortRange = [&](std::size_t first, std::size_t last) {
    if (last - first < 2) return;
    std::vector<Key> keys;
    keys.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) keys.push_back(keyOf(rows_[i]));
    std::vector<Row> sorted;
    sorted.reserve(last - first);
    for (std::uint32_t k : StableOrder(keys, descending)) sorted.push_back(std::move(rows_[first + k]));
    if (first == 0 && last == rows_.size())
      rows_ = std::move(sorted);
    else
      std::move(sorted.begin(), sorted.end(), rows_.begin() + static_cast<std::ptrdiff_t>(first));
  };
  if (!groupColumn_) {
    sortRange(0, rows_.size());
  } else {
    // Groups by their group rows, then each group's children among themselves.
    struct Block {
      std::size_t first, count;
    };
    std::vector<Block> blocks;
    std::vector<Key> keys;
    for (std::size_t i = 0; i < rows_.size();) {
      std::size_t n = rows_[i].group ? 1 + static_cast<std::size_t>(rows_[i].children) : 1;
      blocks.push_back({i, n});
      keys.push_back(keyOf(rows_[i]));
      i += n;
    }
    std::vector<Row> out;
    out.reserve(rows_.size());
    for (std::uint32_t b : StableOrder(keys, descending)) {
      const Block& blk = blocks[b];
      for (std::size_t i = 0; i < blk.count; ++i) out.push_back(std::move(rows_[blk.first + i]));
    }
    rows_ = std::move(out);
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].group) sortRange(i + 1, i + 1 + static_cast<std::size_t>(rows_[i].children));
  }
  shownStale_ = true;
}

void Model::Resort() {
  if (sortColumn_ && ValidColumn(sortColumn_)) Sort(sortColumn_, sortOrder_, false);
}

void Model::ArrangeGroups(bool byArrival) {
  if (!groupColumn_ || !ValidColumn(groupColumn_)) return;
  std::map<std::u16string, bool> expandedByKey, selectedByKey;
  for (const Row& r : rows_)
    if (r.group) {
      std::u16string key = r.cells.size() >= static_cast<std::size_t>(groupColumn_)
                               ? ValueText(r.cells[static_cast<std::size_t>(groupColumn_ - 1)])
                               : u"";
      expandedByKey[key] = r.expanded;
      selectedByKey[key] = r.selected;
    }
  ClearGroupRows();
  if (byArrival)
    std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.arrival < b.arrival; });
  // Groups in order of their first row; rows keep their order within a group.
  std::map<std::u16string, std::size_t> index;
  std::vector<std::pair<std::u16string, std::vector<Row>>> groups;
  for (Row& r : rows_) {
    std::u16string key = r.cells.size() >= static_cast<std::size_t>(groupColumn_)
                             ? ValueText(r.cells[static_cast<std::size_t>(groupColumn_ - 1)])
                             : u"";
    auto [it, fresh] = index.emplace(key, groups.size());
    if (fresh) groups.push_back({key, {}});
    groups[it->second].second.push_back(std::move(r));
  }
  std::vector<Row> out;
  out.reserve(rows_.size() + groups.size());
  for (auto& [key, children] : groups) {
    Row g;
    g.group = true;
    g.children = static_cast<int>(children.size());
    g.arrival = children.front().arrival;
    g.expanded = expandedByKey.count(key) ? expandedByKey[key] : false;
    g.selected = selectedByKey.count(key) ? selectedByKey[key] : false;
    g.cells.resize(static_cast<std::size_t>(LastColumn()));
    g.cells[static_cast<std::size_t>(groupColumn_ - 1)] =
        children.front().cells.size() >= static_cast<std::size_t>(groupColumn_)
            ? children.front().cells[static_cast<std::size_t>(groupColumn_ - 1)]
            : CComVariant();
    out.push_back(std::move(g));
    for (Row& c : children) out.push_back(std::move(c));
  }
  rows_ = std::move(out);
  CountSelection();
  shownStale_ = true;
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
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    Row& g = rows_[i];
    if (!g.group) continue;
    g.cells.resize(static_cast<std::size_t>(LastColumn()));
    for (int c = 1; c <= LastColumn(); ++c) {
      if (!ColumnAt(c).aggregate || c == groupColumn_) continue;
      double sum = 0;
      bool any = false;
      for (int k = 1; k <= g.children; ++k) {
        const Row& child = rows_[i + static_cast<std::size_t>(k)];
        if (child.cells.size() < static_cast<std::size_t>(c)) continue;
        if (auto d = AsDouble(child.cells[static_cast<std::size_t>(c - 1)])) sum += *d, any = true;
      }
      g.cells[static_cast<std::size_t>(c - 1)] = any ? CComVariant(sum) : CComVariant();
    }
    if (!evaluator || eventColumns_.empty() || formatColumns_.empty()) continue;
    // The ratio cells of a group row: the evaluator over the group's sums.
    SAFEARRAY* values = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(eventColumns_.size()));
    if (!values) continue;
    for (LONG e = 0; e < static_cast<LONG>(eventColumns_.size()); ++e) {
      LONG c = eventColumns_[static_cast<std::size_t>(e)];
      double sum = 0;
      for (int k = 1; k <= g.children && ValidColumn(c); ++k) {
        const Row& child = rows_[i + static_cast<std::size_t>(k)];
        if (child.cells.size() >= static_cast<std::size_t>(c))
          if (auto d = AsDouble(child.cells[static_cast<std::size_t>(c - 1)])) sum += *d;
      }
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
        if (SUCCEEDED(SafeArrayGetElement(results.parray, &f, &r))) g.cells[static_cast<std::size_t>(c - 1)] = r;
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
  shown_.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    shown_.push_back(static_cast<int>(i));
    if (rows_[i].group && !rows_[i].expanded) i += static_cast<std::size_t>(rows_[i].children);
  }
  shownStale_ = false;
  return shown_;
}

int Model::GroupOf(LONG r) const {
  for (LONG i = r - 1; i >= 1; --i) {
    const Row& row = RowAt(i);
    if (row.group) return i + row.children >= r ? static_cast<int>(i) : 0;
  }
  return 0;
}

}  // namespace hosted::grid
