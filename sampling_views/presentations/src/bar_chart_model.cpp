// The bar chart's model and its window-free rules (see bar_chart_model.h).
#include "maltrove/presentations/bar_chart_model.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Holds the rows, series, selection and sort order of a bar chart without needing a window. AddRow
// appends raw values and raises the maxima of series that already exist, so series have to be
// added before rows. ApplyAutoScaling then turns maxima into scales, and ApplyScales writes the
// scaled bar values. The selection stores rowset rows and so survives a sort, while the anchor and
// the click methods work with display positions, which are valid only once the rows have been
// given their display index again.
CString BarSeries::DisplayName() const {
  if (m_strSubName.IsEmpty()) return m_strName;
  CString text;
  text.Format("%s - %s", m_strName.GetString(), m_strSubName.GetString());
  return text;
}

namespace barchart {

// Picks the power of ten that brings the maximum above 10 and up to 100. For 250, log10 is about
// 2.4, rounded up to 3, so the scale is 100/1000 = 0.1 and the longest bar is 25. A maximum of
// exactly 100 gives scale 1, and 0.05 gives 1000, a bar of 50.
double ComputeScale(double m) {
  if (!(m > 0.0)) return 1.0;  // also NaN
  return 100.0 / std::pow(10.0, std::ceil(std::log10(m)));
}

CString FormatBarValue(double v) {
  if (!std::isfinite(v)) return "---";
  // Beyond the 64-bit range every double is an integer: printed whole
  // without the conversion, which would be undefined there.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // Large enough for the biggest double, which has 309 digits before the point.
  char buf[400];
  if (v >= kLimit || v < -kLimit) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    const int64_t n = static_cast<int64_t>(v);
    // The cast cuts off the fraction, so a difference means the value is not whole. 1234.5 leaves
    // 0.5 and returns as "1234.500", before the commas are added.
    if (v - static_cast<double>(n) != 0.0) {
      std::snprintf(buf, sizeof buf, "%.3f", v);
      return buf;
    }
    std::snprintf(buf, sizeof buf, "%" PRId64, n);
  }
  // Commas between digits: never before the first digit, so a sign stays alone.
  const char* digits = buf[0] == '-' ? buf + 1 : buf;
  const std::size_t count = std::strlen(digits);
  std::string out(buf, static_cast<std::size_t>(digits - buf));
  for (std::size_t i = 0; i < count; ++i) {
    // A comma goes where the digits left are a multiple of three. For 1234567 the count is 7, so
    // commas come at i = 1 and i = 4, giving "1,234,567".
    if (i > 0 && (count - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return CString(out.c_str());
}

// Text labels are used as they are, an empty variant becomes the caller's text for unknown, and
// numbers are shown in hexadecimal, so 255 reads "0x FF" without the space.
CString FormatRowLabel(const VARIANT& label, const VARIANT* second, const CString& unknown) {
  CString text;
  if (label.vt == VT_BSTR) {
    text = CString(label.bstrVal);
  } else if (label.vt == VT_EMPTY) {
    text = unknown;
  } else if (label.vt == VT_UI4 || label.vt == VT_I4) {
    text.Format("0x%X", static_cast<unsigned>(label.ulVal));
  } else {
    VARIANT n;
    VariantInit(&n);
    LONG value = 0;
    // A label that cannot be converted keeps the zero and reads "0x0". The converted variant is a
    // plain integer, so nothing has to be cleared.
    if (SUCCEEDED(VariantChangeType(&n, &label, 0, VT_I4))) value = n.lVal;
    text.Format("0x%X", static_cast<unsigned>(value));
  }
  if (second && second->vt == VT_BSTR) {
    const CString extra(second->bstrVal);
    // A second text of "NO", in any case, adds nothing to the label.
    if (extra.CompareNoCase("NO") != 0) text += " - " + extra;
  }
  return text;
}

double SampleValue(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_UI4: return v.ulVal;  // the rowset reader's 4-byte integers
    case VT_R8: return v.dblVal;
    // Other types, empty and null variants among them, count as zero instead of failing.
    default: return 0.0;
  }
}

int RowHeightForSlots(int slots) {
  if (slots < 3) return 30;
  if (slots < 5) return 50;
  if (slots < 7) return 80;
  if (slots < 11) return 100;
  if (slots < 15) return 140;
  if (slots < 19) return 180;
  return 220;
}

// Counts whole rows only: a height of 95 with rows of 30 gives 3. The result is at least 1, even
// for a window lower than one row or a row height of zero.
int RowsPerPage(int clientHeight, int rowHeight) {
  const int rows = rowHeight > 0 ? clientHeight / rowHeight : 1;
  return rows < 1 ? 1 : rows;
}

// The low 16 bits are the first row and the high 16 bits are how many rows to take off the total.
// With 10 rows, 0x00030002 gives first 2 and count 7. A high half of zero, or one not below the
// row total, gives the full count.
void DecodeVisibleRange(uint32_t v, int rows, int* first, int* count) {
  *first = static_cast<int>(v & 0xFFFF);
  const uint32_t high = v >> 16;
  *count = (v > 65535 && high < static_cast<uint32_t>(rows)) ? rows - static_cast<int>(high) : rows;
}

// The same rule with 32 bits for each half, for positions that do not fit in 16 bits.
void DecodeVisibleRangeWide(uint64_t v, int rows, int* first, int* count) {
  *first = static_cast<int>(v & 0xFFFFFFFFu);
  const uint64_t high = v >> 32;
  *count = (high > 0 && high < static_cast<uint64_t>(rows)) ? rows - static_cast<int>(high) : rows;
}

// Joins neighbouring indexes into inclusive ranges: 1, 2, 2, 5 becomes (1,2) and (5,5). The input
// must be ascending, because each index is compared only with the end of the last band.
std::vector<std::pair<int, int>> MergeBands(const std::vector<int>& sorted) {
  std::vector<std::pair<int, int>> bands;
  for (int d : sorted) {
    if (!bands.empty() && (d == bands.back().second || d == bands.back().second + 1)) {
      bands.back().second = d;
    } else {
      bands.emplace_back(d, d);
    }
  }
  return bands;
}

CString ChartTooltipText(const CString& label, const CString& name, const CString& value) {
  const CString line = name + "          " + value;
  CString text = label + "\n" + line;
  // Text over 80 characters is shortened in steps: first the label is dropped, then the name,
  // leaving the value alone.
  if (text.GetLength() > 80) text = line.GetLength() > 80 ? value : line;
  return text;
}

// Column indexes depend on both flags: "Scale" is at 4 without the processor column and at 5 with
// it, and the path column moves the last three along by one.
std::vector<CString> LegendColumns(bool processorInfo, bool showPath) {
  std::vector<CString> t = {kColorFormat, kCheckBoxFormat, kSortIndFormat, "Event"};
  if (processorInfo) t.emplace_back("Processor Number");
  for (const char* s : {"Scale", "Sample After Value", "Total Samples", "Duration", "Ring 0", "Ring 3", "Start Time",
                        "Machine Name", "Processor", "Frequency", "Architecture", "Memory", "Platform"}) {
    t.emplace_back(s);
  }
  if (showPath) t.emplace_back("Path");
  for (const char* s : {"Activity ID", "Activity Result", "Comment"}) t.emplace_back(s);
  return t;
}

// In fit mode the bar column gets the full width and the others go to zero. Otherwise the last
// column absorbs the difference: widths 50, 60, 40 in a width of 200 sum to 150, so the last
// becomes 90.
void AdjustHeaderWidths(std::vector<int>& widths, bool fit, int width, int barColumn) {
  if (widths.empty()) return;
  if (fit) {
    std::fill(widths.begin(), widths.end(), 0);
    if (barColumn >= 0 && barColumn < static_cast<int>(widths.size())) widths[barColumn] = width;
    return;
  }
  int sum = 0;
  for (int w : widths) sum += w;
  widths.back() += width - sum;
}

int LabelColumnWidth(int saved) { return saved < 141 ? 140 : saved; }

}  // namespace barchart

void BarChartModel::Clear() {
  m_Rows.clear();
  m_Series.clear();
  m_Selection.clear();
  m_Texts.clear();
  m_BarData.clear();
  m_ValueData.clear();
  m_SampleData.clear();
  // Back to -1 so that the next AddSeries returns 0, the index of the first series.
  m_nSeriesCounter = -1;
  m_nVisibleCount = 0;
  m_nFirstVisible = barchart::kNoFirstRow;
}

// The value, sample and bar arrays grow by the same n, so one start index serves all three. Both
// pointers must cover n elements; a negative n is taken as zero. Bar values stay at 0 until
// ApplyScales runs.
bool BarChartModel::AddRow(CString label, CString context, int n, const double* values, const double* samples,
                           int rowsetRow) {
  n = std::max(n, 0);
  BarRow row;
  row.m_nRowsetRow = rowsetRow;
  // Taken before the push below, so it is the index the new text will have.
  row.m_nEntry = static_cast<int>(m_Texts.size());
  row.m_nFirstValue = static_cast<int>(m_ValueData.size());
  row.m_nValueCount = n;
  m_Texts.push_back({std::move(label), std::move(context)});
  m_ValueData.insert(m_ValueData.end(), values, values + n);
  m_SampleData.insert(m_SampleData.end(), samples, samples + n);
  m_BarData.resize(m_BarData.size() + static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n && i < static_cast<int>(m_Series.size()); ++i) {
    // Values beyond the known series are stored but raise no maximum. NaN fails the comparison and
    // so leaves the maximum alone.
    if (values[i] > m_Series[i].m_dMaximum) m_Series[i].m_dMaximum = values[i];
  }
  m_Rows.push_back(row);
  return true;
}

// Only column 0 has a label; other columns and rows without an entry get a shared empty string.
// The reference points into the text list, so do not hold it across AddRow or Clear.
const CString& BarChartModel::LabelOf(const BarRow& row, int c) const {
  static const CString none;
  if (c != 0 || row.m_nEntry < 0 || row.m_nEntry >= static_cast<int>(m_Texts.size())) return none;
  return m_Texts[static_cast<std::size_t>(row.m_nEntry)].label;
}

const CString& BarChartModel::ContextOf(const BarRow& row) const {
  static const CString none;
  if (row.m_nEntry < 0 || row.m_nEntry >= static_cast<int>(m_Texts.size())) return none;
  return m_Texts[static_cast<std::size_t>(row.m_nEntry)].context;
}

int BarChartModel::AddSeries(const CString& name, IUnknown* activityResult, IUnknown* dataSource) {
  ++m_nSeriesCounter;
  BarSeries s;
  s.m_strName = name;
  // CComQIPtr asks the object for the interface and is null if it is not supported.
  s.m_pActivityResult = CComQIPtr<IPrActivityResult>(activityResult);
  s.m_pDataSource = CComQIPtr<IPrDataSource1>(dataSource);
  m_Series.push_back(std::move(s));
  return m_nSeriesCounter;
}

int BarChartModel::AddProcessorSeries(const CString& name, IUnknown* activityResult, IUnknown* dataSource,
                                      const CString& subName, int columnId) {
  // The group has to be worked out before AddSeries, because it is compared with the last series,
  // which would otherwise be the new one itself.
  const int group = NextGroupId(name);
  const int index = AddSeries(name, activityResult, dataSource);
  BarSeries& s = m_Series.back();
  s.m_strSubName = subName;
  s.m_nColumnID = columnId;
  s.m_nGroup = group;
  return index;
}

// A name equal to the last series' name, ignoring case, stays in its group; a different name
// starts the next one. Only the last series counts, so processor series named A, A, B, A get
// groups 0, 0, 1, 2.
int BarChartModel::NextGroupId(const CString& name) const {
  if (m_Series.empty()) return 0;
  const BarSeries& last = m_Series.back();
  return last.m_nGroup + (name.CompareNoCase(last.m_strName) != 0 ? 1 : 0);
}

// Gives adjacent series of one group their common highest maximum, so that they end up with the
// same scale. Groups 0, 0, 1 with maxima 5, 8, 3 become 8, 8, 3.
void BarChartModel::MergeGroupMaxima() {
  if (m_Series.empty()) return;
  auto writeBack = [this](int from, int group, double maximum) {
    for (int k = from; k >= 0 && m_Series[k].m_nGroup == group; --k) m_Series[k].m_dMaximum = maximum;
  };
  int current = m_Series[0].m_nGroup;
  double running = 0.0;
  for (int j = 0; j < static_cast<int>(m_Series.size()); ++j) {
    const int g = m_Series[j].m_nGroup;
    if (g < 0) continue;
    if (g == current) {
      if (m_Series[j].m_dMaximum > running) running = m_Series[j].m_dMaximum;
    } else {
      writeBack(j - 1, current, running);
      current = g;
      running = m_Series[j].m_dMaximum;
    }
  }
  // The last run has no following group to trigger its write, so it is written here.
  if (current >= 0) writeBack(static_cast<int>(m_Series.size()) - 1, current, running);
}

void BarChartModel::ApplyAutoScaling(bool on) {
  if (on) {
    // The maxima must be merged before the scales are computed from them. Bars change only when
    // ApplyScales runs afterwards.
    MergeGroupMaxima();
    for (BarSeries& s : m_Series) s.m_dScale = barchart::ComputeScale(s.m_dMaximum);
  } else {
    for (BarSeries& s : m_Series) s.m_dScale = 1.0;
  }
}

void BarChartModel::ApplyScales() {
  for (const BarRow& row : m_Rows) {
    for (int k = 0; k < row.m_nValueCount; ++k) {
      const double scale = k < static_cast<int>(m_Series.size()) ? m_Series[static_cast<std::size_t>(k)].m_dScale : 1.0;
      const auto at = static_cast<std::size_t>(row.m_nFirstValue + k);
      // Computed from the raw value each time, so repeated calls do not multiply the scales
      // together.
      m_BarData[at] = m_ValueData[at] * scale;
    }
  }
}

namespace {

// a before b in ascending value order; NaN after every number.
bool ValueBefore(double a, double b, bool descending) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  // The NaN test comes before the direction, so NaN is last in both orders. Two NaNs compare as
  // equal, which std::sort needs for a consistent ordering.
  if (na || nb) return !na && nb;
  return descending ? a > b : a < b;
}

// A label as its sort compares it: folded to lower case (ASCII, as the class
// library folds) up to its first NUL, the first eight bytes packed
// big-endian so that one integer comparison decides most pairs; the rest is
// in a pool of all folded labels.
struct LabelKey {
  uint64_t head;
  uint32_t offset;  // in the pool
  uint32_t length;  // folded bytes
  int size;         // the label's length, for the length-first order
  int row;          // position before the sort
};

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// a before b in ascending order: what a comparison of each character
// folded to lower case, up to the end of the shorter text, gives.
bool LabelBefore(const LabelKey& a, const LabelKey& b, const std::string& pool) {
  if (a.head != b.head) return a.head < b.head;
  // With equal heads and one text of at most eight bytes, the shorter text is a prefix of the
  // other or equal to it, so length decides: "abcdefgh" comes before "abcdefghi".
  if (a.length <= 8 || b.length <= 8) return a.length < b.length;
  const uint32_t common = std::min(a.length, b.length) - 8;
  const int c = std::memcmp(pool.data() + a.offset + 8, pool.data() + b.offset + 8, common);
  return c != 0 ? c < 0 : a.length < b.length;
}

}  // namespace

// A negative labelColumn sorts by the bar value of the given series; otherwise the labels are
// compared. Rows that compare equal may change their relative order, since std::sort is not
// stable.
void BarChartModel::Sort(int labelColumn, int series, bool descending, bool lengthFirst) {
  // The keys are taken out once and sorted beside the rows' positions, then
  // the rows (small) are moved into that order.
  std::vector<int> order(m_Rows.size());
  if (labelColumn < 0) {
    std::vector<std::pair<double, int>> keys(m_Rows.size());
    for (std::size_t i = 0; i < m_Rows.size(); ++i) keys[i] = {BarValueOf(m_Rows[i], series), static_cast<int>(i)};
    std::sort(keys.begin(), keys.end(),
              [descending](const auto& a, const auto& b) { return ValueBefore(a.first, b.first, descending); });
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].second;
  } else {
    std::vector<LabelKey> keys(m_Rows.size());
    std::size_t total = 0;
    for (const BarRow& r : m_Rows) total += static_cast<std::size_t>(LabelOf(r, labelColumn).GetLength());
    std::string pool;
    pool.reserve(total);
    for (std::size_t i = 0; i < m_Rows.size(); ++i) {
      const CString& label = LabelOf(m_Rows[i], labelColumn);
      const char* text = label.GetString();
      LabelKey& k = keys[i];
      k.offset = static_cast<uint32_t>(pool.size());
      k.size = label.GetLength();
      k.row = static_cast<int>(i);
      k.head = 0;
      uint32_t n = 0;
      for (; n < static_cast<uint32_t>(k.size) && text[n] != '\0'; ++n) {
        const char c = Fold(text[n]);
        pool.push_back(c);
        // The first byte goes to the top bits and the eighth to the lowest, so "AB" folds to "ab"
        // and packs as 0x6162000000000000. The unsigned char cast keeps bytes above 127 from
        // spreading their sign over the other bits.
        if (n < 8) k.head |= static_cast<uint64_t>(static_cast<unsigned char>(c)) << (56 - 8 * n);
      }
      k.length = n;
    }
    std::sort(keys.begin(), keys.end(), [&](const LabelKey& a, const LabelKey& b) {
      if (lengthFirst && a.size != b.size) return descending ? a.size > b.size : a.size < b.size;
      // Descending swaps the arguments instead of negating the result, so equal labels still
      // compare as false both ways.
      return descending ? LabelBefore(b, a, pool) : LabelBefore(a, b, pool);
    });
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].row;
  }
  std::vector<BarRow> sorted(m_Rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    sorted[i] = m_Rows[static_cast<std::size_t>(order[i])];
    // Old display positions no longer hold. Until new ones are assigned, RowAtDisplay returns null
    // for these rows.
    sorted[i].m_nDisplayIndex = -1;
  }
  m_Rows.swap(sorted);
}

// Start with -1 to get the first visible series; -1 comes back when there are no more.
int BarChartModel::NextVisibleSeries(int i) const {
  for (int k = i + 1; k < static_cast<int>(m_Series.size()); ++k) {
    if (m_Series[k].m_bVisible) return k;
  }
  return -1;
}

int BarChartModel::CountBarSlots() const {
  int slots = 0;
  int previous = -1;
  bool any = false;
  for (const BarSeries& s : m_Series) {
    if (!s.m_bVisible) continue;
    // Consecutive visible series of one group share a slot, but group -2 takes a slot for each
    // series. Groups 0, 0, 1, -2, -2 need 4 slots. Hidden series are skipped and do not break a
    // run.
    if (s.m_nGroup == -2 || !any || s.m_nGroup != previous) ++slots;
    previous = s.m_nGroup;
    any = true;
  }
  return slots;
}

BarRow* BarChartModel::RowAtDisplay(int d) {
  // Only the row at display position d is ever pushed as index d.
  if (d < 0 || d >= static_cast<int>(m_Rows.size())) return nullptr;
  BarRow& row = m_Rows[static_cast<std::size_t>(d)];
  return row.m_nDisplayIndex == d ? &row : nullptr;
}

BarRow* BarChartModel::RowOfRowsetRow(int r) {
  for (BarRow& row : m_Rows) {
    if (row.m_nRowsetRow == r) return &row;
  }
  return nullptr;
}

// The range is clipped to the existing rows, and the result is in ascending display order, as
// MergeBands requires.
std::vector<int> BarChartModel::SelectedDisplayIndexes(int first, int last) const {
  std::vector<int> shown;
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(m_Rows.size()) - 1);
  if (m_Selection.empty() || first > last) return shown;
  // Rowset rows in order (a selection of all rows already is).
  std::vector<int> copy;
  const std::vector<int>* selected = &m_Selection;
  if (!std::is_sorted(m_Selection.begin(), m_Selection.end())) {
    // Sorted in a copy for the binary search, leaving the selection in the order it was made.
    copy = m_Selection;
    std::sort(copy.begin(), copy.end());
    selected = &copy;
  }
  for (int d = first; d <= last; ++d) {
    const BarRow& row = m_Rows[static_cast<std::size_t>(d)];
    if (row.m_nDisplayIndex == d && std::binary_search(selected->begin(), selected->end(), row.m_nRowsetRow)) {
      shown.push_back(d);
    }
  }
  return shown;
}

// A plain click selects one row and moves the anchor, control toggles a row and leaves the anchor,
// and shift selects from the anchor. False means there was no row to act on.
bool BarChartModel::ClickRow(int d, bool shift, bool control) {
  BarRow* row = RowAtDisplay(d);
  if (!row || row->m_nRowsetRow == -1) return false;
  const int r = row->m_nRowsetRow;
  if (shift) {
    ExtendSelection(d);
  } else if (!control) {
    m_nAnchor = d;
    m_Selection.assign(1, r);
  } else {
    auto it = std::find(m_Selection.begin(), m_Selection.end(), r);
    if (it != m_Selection.end())
      m_Selection.erase(it);
    else
      m_Selection.push_back(r);
  }
  return true;
}

void BarChartModel::ExtendSelection(int d) {
  if (m_nAnchor == -1) m_nAnchor = d;
  if (m_Selection.empty()) {
    if (BarRow* row = RowAtDisplay(d)) m_Selection.push_back(row->m_nRowsetRow);
    return;
  }
  m_Selection.clear();
  const int step = d <= m_nAnchor ? -1 : 1;
  // Walks from the anchor to d with both ends included: anchor 2 and d 5 select 2, 3, 4, 5, while
  // d 0 selects 2, 1, 0. Positions without a current display index are skipped.
  for (int i = m_nAnchor;; i += step) {
    if (BarRow* row = RowAtDisplay(i)) m_Selection.push_back(row->m_nRowsetRow);
    if (i == d) break;
  }
}

void BarChartModel::SelectAllRows() {
  m_Selection.resize(m_Rows.size());
  // Relies on rowset rows being numbered from 0 to the row count less one. The numbers come out
  // ascending, whatever the display order.
  for (std::size_t i = 0; i < m_Rows.size(); ++i) m_Selection[i] = static_cast<int>(i);
}

void BarChartModel::SelectFirstRow() {
  if (m_Rows.empty()) return;
  m_nAnchor = 0;
  m_Selection.assign(1, m_Rows.front().m_nRowsetRow);
}

bool BarChartModel::IsRowSelected(int d) {
  BarRow* row = RowAtDisplay(d);
  return IsRowsetRowSelected(row ? row->m_nRowsetRow : -1);
}

bool BarChartModel::IsRowsetRowSelected(int r) const {
  return std::find(m_Selection.begin(), m_Selection.end(), r) != m_Selection.end();
}
