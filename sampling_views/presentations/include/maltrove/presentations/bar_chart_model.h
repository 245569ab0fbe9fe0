// The bar-chart view's own model of its rows and series, and the rules that
// need no window: power-of-ten scaling, row sorts, bar slots and row height,
// the selection with its anchor, the visible range and selection bands, the
// value and label texts, the legend's column titles and the header widths.
//
// Rows are kept in display order; a row remembers its rowset row (a full
// integer, so rowsets past 65,535 rows keep every row apart) and the display
// index it was last pushed to the chart with (-1 after a sort until pushed
// again). A row is small: its label, context text and figures stay where
// the model put them when the row was added (the figures of all rows in
// three arrays), so a sort moves only the rows. Every row has a value of
// each series up to its count. Series are kept in legend order. A row is
// found by its display index at once (only the row at display position d
// can carry index d); by rowset row the look-up is linear.
//
// Sorting orders NaN after every number in both directions, so the
// comparison is a strict weak order and the sort never reads past its range.
// The keys are taken out once beside the rows' positions: bar values, or the
// labels folded to lower case (ASCII) with their first eight bytes packed
// into one integer, so most comparisons touch one contiguous array.
// Value texts write "---" for NaN and infinities and keep values beyond the
// 64-bit range out of the integer conversion; commas go between digits only.
#pragma once

#include <cstdint>
#include <vector>

#include "brevik/color.h"
#include "classlib/cstring.h"
#include "com/ptr.h"
#include "oleaut/variant.h"
#include "velmora/interfaces.h"

// One row of the chart. Its texts and figures are the model's (see
// BarChartModel::LabelOf and the figures' accessors).
struct BarRow {
  int m_nRowsetRow = -1;     // 0-based rowset position
  int m_nDisplayIndex = -1;  // chart point it was last pushed as; -1 since the last sort
  int m_nEntry = -1;         // where the model keeps its label and context text
  int m_nFirstValue = 0;     // where its figures start in the model's arrays
  int m_nValueCount = 0;     // series it has values for: 0 .. count - 1
};

// One event series.
struct BarSeries {
  CString m_strName;
  CString m_strSubName;  // processor mode: the processor's title
  int m_nColumnID = -1;  // processor mode: the processor number; -1 any
  CComPtr<IPrActivityResult> m_pActivityResult;
  CComPtr<IPrDataSource1> m_pDataSource;
  double m_dScale = 1.0;
  double m_dMaximum = 0.0;
  sfColor::SFColor m_Color;  // from the colour broker, given back with the series
  bool m_bVisible = true;
  int m_nGroup = -2;  // processor mode: run number of its name; -2 none

  // The name shown in tooltips: the name, or "name - sub-name".
  CString DisplayName() const;
};

namespace barchart {

inline constexpr int kNoFirstRow = 9999;  // the first visible row before the chart reports one

// 100 / 10^ceil(log10 m); 1.0 for m <= 0 or NaN.
double ComputeScale(double maximum);
// "---" for NaN and infinities; "%.3f" for a fraction; else the integer with
// commas between groups of three digits.
CString FormatBarValue(double v);
// The row label from the label cell and the optional second label cell:
// text as it is, "Unknown" for an empty cell, else "0x%X" of the 4-byte
// integer; then " - " and the second text unless it is "NO" in any case.
CString FormatRowLabel(const VARIANT& label, const VARIANT* second, const CString& unknown);
// A sample value: 2- and 4-byte integers at their width, 8-byte reals; else 0.
double SampleValue(const VARIANT& v);

// Pixel distance between chart rows for a number of bar slots.
int RowHeightForSlots(int slots);
// Rows a page of `clientHeight` pixels holds, at least 1.
int RowsPerPage(int clientHeight, int rowHeight);

// The visible range from the packed answer v of the range query: first is
// the low half; count = rows - (v >> 16) when v > 65535 and that is below
// rows, else rows. The wide form takes the 8-byte answer (high half << 32).
void DecodeVisibleRange(uint32_t v, int rows, int* first, int* count);
void DecodeVisibleRangeWide(uint64_t v, int rows, int* first, int* count);

// Runs of consecutive display indexes (sorted ascending): [first, last] pairs.
std::vector<std::pair<int, int>> MergeBands(const std::vector<int>& sortedIndexes);

// The chart's one-bar tooltip: label + "\n" + line, line = name + ten blanks +
// value; past 80 characters the line alone, then the value alone.
CString ChartTooltipText(const CString& label, const CString& seriesName, const CString& value);

// The legend's column titles.
std::vector<CString> LegendColumns(bool processorInfo, bool showPath);
inline constexpr const char* kColorFormat = "Pr Color Format";
inline constexpr const char* kCheckBoxFormat = "Pr CheckBox Format";
inline constexpr const char* kSortIndFormat = "Pr SortInd Format";

// Header widths: not fit, the last item takes up the difference so the
// items fill `width` exactly; fit, every item 0 and the bar column `width`.
void AdjustHeaderWidths(std::vector<int>& widths, bool fit, int width, int barColumn);
// A saved label-column width as the header takes it: never below 140.
int LabelColumnWidth(int saved);

}  // namespace barchart

// Rows, series, selection and the sort state of one chart.
class BarChartModel {
 public:
  std::vector<BarRow> m_Rows;
  std::vector<BarSeries> m_Series;
  std::vector<int> m_Selection;  // rowset rows, in the order added
  int m_nAnchor = -1;            // display index where a shift-click range starts
  int m_nSeriesCounter = -1;
  int m_nFirstVisible = barchart::kNoFirstRow;
  int m_nVisibleCount = 0;

  void Clear();
  // Appends a row (display index -1) and raises the series' maxima (NaN leaves them).
  bool AddRow(CString label, CString context, int n, const double* values, const double* samples, int rowsetRow);
  // A row's texts: its label in label column c ("" for a column it has no
  // label in) and its context text.
  const CString& LabelOf(const BarRow& row, int c = 0) const;
  const CString& ContextOf(const BarRow& row) const;
  // A row's figures of series s, 0.0 where it has none: the bar value
  // (value x the series' scale), the value (the event count, or the sample
  // count when there is none) and the series column's sample count.
  double BarValueOf(const BarRow& row, int s) const { return Figure(m_BarData, row, s); }
  double ValueOf(const BarRow& row, int s) const { return Figure(m_ValueData, row, s); }
  double SampleOf(const BarRow& row, int s) const { return Figure(m_SampleData, row, s); }
  // Appends a series and answers its index; the colour is the caller's.
  int AddSeries(const CString& name, IUnknown* activityResult, IUnknown* dataSource);
  int AddProcessorSeries(const CString& name, IUnknown* activityResult, IUnknown* dataSource, const CString& subName,
                         int columnId);
  // 0 for the first series; else the last's group, plus 1 for another name (any case).
  int NextGroupId(const CString& name) const;

  // Scaling.
  void MergeGroupMaxima();
  void ApplyAutoScaling(bool on);
  void ApplyScales();

  // Sorting. `labelColumn` < 0 sorts by series `series`; `lengthFirst` is the
  // address mode of the hotspot theme. Display indexes become -1.
  void Sort(int labelColumn, int series, bool descending, bool lengthFirst);
  int NextVisibleSeries(int i) const;
  // Slots the visible series take: a visible series counts when it has no
  // group or its group differs from that of the last visible series before it.
  int CountBarSlots() const;

  // Look-ups, null when none: the row pushed as display index d, and the
  // first row of rowset row r.
  BarRow* RowAtDisplay(int d);
  BarRow* RowOfRowsetRow(int r);
  // The display indexes in [first, last] whose rows were pushed there and
  // are selected, ascending; one pass over the selection and the range.
  std::vector<int> SelectedDisplayIndexes(int first, int last) const;
  int LastVisibleRow() const {
    return m_nFirstVisible == barchart::kNoFirstRow ? -1 : m_nFirstVisible + m_nVisibleCount - 1;
  }

  // Selection. ClickRow answers whether a row was found (a change may follow).
  bool ClickRow(int d, bool shift, bool control);
  void ExtendSelection(int d);
  void SelectAllRows();
  void SelectFirstRow();
  bool IsRowSelected(int d);
  bool IsRowsetRowSelected(int r) const;

 private:
  struct Texts {
    CString label;
    CString context;
  };
  double Figure(const std::vector<double>& data, const BarRow& row, int s) const {
    return s >= 0 && s < row.m_nValueCount ? data[static_cast<std::size_t>(row.m_nFirstValue + s)] : 0.0;
  }
  std::vector<Texts> m_Texts;  // by entry
  std::vector<double> m_BarData, m_ValueData, m_SampleData;
};
