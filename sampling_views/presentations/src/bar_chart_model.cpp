// The bar chart's model and its window-free rules (see bar_chart_model.h).
#include "maltrove/presentations/bar_chart_model.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

double BarRow::BarValueOf(int s) const {
  for (std::size_t k = 0; k < m_SeriesList.size(); ++k) {
    if (m_SeriesList[k] == s) return k < m_BarValues.size() ? m_BarValues[k] : 0.0;
  }
  return 0.0;
}

CString BarSeries::DisplayName() const {
  if (m_strSubName.IsEmpty()) return m_strName;
  CString text;
  text.Format("%s - %s", m_strName.GetString(), m_strSubName.GetString());
  return text;
}

namespace barchart {

double ComputeScale(double m) {
  if (!(m > 0.0)) return 1.0;  // also NaN
  return 100.0 / std::pow(10.0, std::ceil(std::log10(m)));
}

CString FormatBarValue(double v) {
  if (!std::isfinite(v)) return "---";
  // Beyond the 64-bit range every double is an integer: printed whole
  // without the conversion, which would be undefined there.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  char buf[400];
  if (v >= kLimit || v < -kLimit) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    const int64_t n = static_cast<int64_t>(v);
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
    if (i > 0 && (count - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return CString(out.c_str());
}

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
    if (SUCCEEDED(VariantChangeType(&n, &label, 0, VT_I4))) value = n.lVal;
    text.Format("0x%X", static_cast<unsigned>(value));
  }
  if (second && second->vt == VT_BSTR) {
    const CString extra(second->bstrVal);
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

int RowsPerPage(int clientHeight, int rowHeight) {
  const int rows = rowHeight > 0 ? clientHeight / rowHeight : 1;
  return rows < 1 ? 1 : rows;
}

void DecodeVisibleRange(uint32_t v, int rows, int* first, int* count) {
  *first = static_cast<int>(v & 0xFFFF);
  const uint32_t high = v >> 16;
  *count = (v > 65535 && high < static_cast<uint32_t>(rows)) ? rows - static_cast<int>(high) : rows;
}

void DecodeVisibleRangeWide(uint64_t v, int rows, int* first, int* count) {
  *first = static_cast<int>(v & 0xFFFFFFFFu);
  const uint64_t high = v >> 32;
  *count = (high > 0 && high < static_cast<uint64_t>(rows)) ? rows - static_cast<int>(high) : rows;
}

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
  if (text.GetLength() > 80) text = line.GetLength() > 80 ? value : line;
  return text;
}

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
  m_nSeriesCounter = -1;
  m_nVisibleCount = 0;
  m_nFirstVisible = barchart::kNoFirstRow;
}

bool BarChartModel::AddRow(const CString& label, const CString& context, int n, const double* values,
                           const double* samples, int rowsetRow) {
  BarRow row;
  row.m_Labels.push_back(label);
  row.m_strContext = context;
  row.m_nRowsetRow = rowsetRow;
  for (int i = 0; i < n; ++i) {
    row.m_Samples.push_back(samples[i]);
    row.m_Values.push_back(values[i]);
    row.m_BarValues.push_back(0.0);
    row.m_SeriesList.push_back(static_cast<int16_t>(i));
  }
  for (int i = 0; i < n && i < static_cast<int>(m_Series.size()); ++i) {
    if (values[i] > m_Series[i].m_dMaximum) m_Series[i].m_dMaximum = values[i];
  }
  m_Rows.push_back(std::move(row));
  return true;
}

int BarChartModel::AddSeries(const CString& name, IUnknown* activityResult, IUnknown* dataSource) {
  ++m_nSeriesCounter;
  BarSeries s;
  s.m_strName = name;
  s.m_pActivityResult = CComQIPtr<IPrActivityResult>(activityResult);
  s.m_pDataSource = CComQIPtr<IPrDataSource1>(dataSource);
  m_Series.push_back(std::move(s));
  return m_nSeriesCounter;
}

int BarChartModel::AddProcessorSeries(const CString& name, IUnknown* activityResult, IUnknown* dataSource,
                                      const CString& subName, int columnId) {
  const int group = NextGroupId(name);
  const int index = AddSeries(name, activityResult, dataSource);
  BarSeries& s = m_Series.back();
  s.m_strSubName = subName;
  s.m_nColumnID = columnId;
  s.m_nGroup = group;
  return index;
}

int BarChartModel::NextGroupId(const CString& name) const {
  if (m_Series.empty()) return 0;
  const BarSeries& last = m_Series.back();
  return last.m_nGroup + (name.CompareNoCase(last.m_strName) != 0 ? 1 : 0);
}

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
  if (current >= 0) writeBack(static_cast<int>(m_Series.size()) - 1, current, running);
}

void BarChartModel::ApplyAutoScaling(bool on) {
  if (on) {
    MergeGroupMaxima();
    for (BarSeries& s : m_Series) s.m_dScale = barchart::ComputeScale(s.m_dMaximum);
  } else {
    for (BarSeries& s : m_Series) s.m_dScale = 1.0;
  }
}

void BarChartModel::ApplyScales() {
  for (BarRow& row : m_Rows) {
    for (std::size_t k = 0; k < row.m_BarValues.size(); ++k) {
      const double scale = k < m_Series.size() ? m_Series[k].m_dScale : 1.0;
      row.m_BarValues[k] = row.m_Values[k] * scale;
    }
  }
}

namespace {

int CompareNoCase(const CString& a, const CString& b) {
  const char* x = a.GetString();
  const char* y = b.GetString();
  for (;; ++x, ++y) {
    const int cx = std::tolower(static_cast<unsigned char>(*x));
    const int cy = std::tolower(static_cast<unsigned char>(*y));
    if (cx != cy || cx == 0) return cx - cy;
  }
}

// a before b in ascending value order; NaN after every number.
bool ValueBefore(double a, double b, bool descending) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return !na && nb;
  return descending ? a > b : a < b;
}

}  // namespace

void BarChartModel::Sort(int labelColumn, int series, bool descending, bool lengthFirst) {
  // The keys are taken out once and sorted beside their row numbers, then
  // the rows are moved into that order: the comparisons touch one
  // contiguous array instead of every row's own arrays.
  std::vector<int> order(m_Rows.size());
  if (labelColumn < 0) {
    std::vector<std::pair<double, int>> keys(m_Rows.size());
    for (std::size_t i = 0; i < m_Rows.size(); ++i) keys[i] = {m_Rows[i].BarValueOf(series), static_cast<int>(i)};
    std::sort(keys.begin(), keys.end(),
              [descending](const auto& a, const auto& b) { return ValueBefore(a.first, b.first, descending); });
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].second;
  } else {
    static const CString empty;
    std::vector<std::pair<const CString*, int>> keys(m_Rows.size());
    for (std::size_t i = 0; i < m_Rows.size(); ++i) {
      const BarRow& r = m_Rows[i];
      keys[i] = {labelColumn < static_cast<int>(r.m_Labels.size()) ? &r.m_Labels[labelColumn] : &empty,
                 static_cast<int>(i)};
    }
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
      const CString& x = *a.first;
      const CString& y = *b.first;
      if (lengthFirst && x.GetLength() != y.GetLength()) {
        return descending ? x.GetLength() > y.GetLength() : x.GetLength() < y.GetLength();
      }
      const int c = CompareNoCase(x, y);
      return descending ? c > 0 : c < 0;
    });
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].second;
  }
  std::vector<BarRow> sorted;
  sorted.reserve(m_Rows.size());
  for (int i : order) {
    sorted.push_back(std::move(m_Rows[static_cast<std::size_t>(i)]));
    sorted.back().m_nDisplayIndex = -1;
  }
  m_Rows = std::move(sorted);
}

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
    if (s.m_nGroup == -2 || !any || s.m_nGroup != previous) ++slots;
    previous = s.m_nGroup;
    any = true;
  }
  return slots;
}

BarRow* BarChartModel::RowAtDisplay(int d) {
  if (d < 0) return nullptr;
  for (BarRow& row : m_Rows) {
    if (row.m_nDisplayIndex == d) return &row;
  }
  return nullptr;
}

BarRow* BarChartModel::RowOfRowsetRow(int r) {
  for (BarRow& row : m_Rows) {
    if (row.m_nRowsetRow == r) return &row;
  }
  return nullptr;
}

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
  for (int i = m_nAnchor;; i += step) {
    if (BarRow* row = RowAtDisplay(i)) m_Selection.push_back(row->m_nRowsetRow);
    if (i == d) break;
  }
}

void BarChartModel::SelectAllRows() {
  m_Selection.resize(m_Rows.size());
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
