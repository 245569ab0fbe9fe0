// The bar-chart view in a captioned frame over a recording theme: the fill,
// the chart binding and the label column, the toggles, sorting by header
// and legend, the legend subject, selection, tooltips, menus, drag and drop,
// the header and its saved width, the derived charts, and their pictures.
#include <algorithm>
#include <cmath>

#include "chart_fixture.h"
#include "classlib/oledata.h"
#include "maltrove/data/packing.h"

namespace chart_test {
namespace {

std::vector<Row> ProcessRows() {
  return {{u"notepad.exe", {5200, 310}},   {u"explorer.exe", {18800, 940}}, {u"svchost.exe", {9100, 120}},
          {u"System", {26400, 50}},        {u"winlogon.exe", {700, 820}},   {u"csrss.exe", {3300, 75}},
          {u"lsass.exe", {1500, 430}},     {u"spoolsv.exe", {260, 12}},     {u"services.exe", {12100, 610}},
          {u"smss.exe", {90, 5}},          {u"taskmgr.exe", {4400, 280}},   {u"iexplore.exe", {15600, 990}}};
}

class BarChartView : public ChartFrame {
 protected:
  void SetUp() override {
    theme_.SetThemeRowset(EventRowset(u"ProcessName", {u"Clockticks", u"Instructions Retired"}, ProcessRows()));
  }
  std::string Labels(PrBarChartList* view) {
    std::string s;
    for (const BarRow& r : view->Model().m_Rows) s += (s.empty() ? "" : ",") + std::string(r.m_Labels[0].GetString());
    return s;
  }
  RecordingTheme theme_{"ProcessName"};
};

TEST_F(BarChartView, FillsRowsAndSeriesAndShowsThemAsRankedScaledBars) {
  PrBarChartList* view = Open(&theme_);
  BarChartModel& m = view->Model();
  ASSERT_EQ(m.m_Series.size(), 2u);
  ASSERT_EQ(m.m_Rows.size(), 12u);
  EXPECT_EQ(std::string(m.m_Series[0].m_strName.GetString()), "Clockticks");
  EXPECT_DOUBLE_EQ(m.m_Series[0].m_dScale, 0.001) << "largest 26,400";
  EXPECT_DOUBLE_EQ(m.m_Series[1].m_dScale, 0.1) << "largest 990";
  EXPECT_EQ(std::string(view->GetStatusText().GetString()), "12 items, 2 events, 1 item(s) selected.");

  // Sort by the first series, descending, as the default settings text does.
  view->SortRows(view->GetBarColumn(), 0, true);
  Paint();
  EXPECT_EQ(Labels(view).substr(0, 32), "System,explorer.exe,iexplore.exe");
  const hosted::BarListView chart = ChartView(view);
  ASSERT_EQ(chart.points, 12);
  EXPECT_EQ(chart.first, 0);
  EXPECT_GT(chart.shown, 5);
  // Pushed values are the scaled ones, rows in view only.
  EXPECT_DOUBLE_EQ(chart.values[0 * 12 + 0], 26.4);
  EXPECT_DOUBLE_EQ(chart.values[1 * 12 + 0], 5.0);
  EXPECT_EQ(view->GetRowHeight(), 30);

  // Select rows 1 and 2 for a band, then picture it.
  view->Model().m_Selection = {m.m_Rows[1].m_nRowsetRow, m.m_Rows[2].m_nRowsetRow};
  const std::string png = Snapshot("bar_chart_process.png");
  CWnd* chartWnd = view->GetChartHost();
  ASSERT_NE(chartWnd, nullptr);
  LONG x0 = 0, y0 = 0;
  // Each bar in its series' colour, its length proportional to the value.
  const RECT bar0 = hosted::BarRect(view->GetChart(), 0, 0);
  const RECT bar1 = hosted::BarRect(view->GetChart(), 0, 1);
  ASSERT_GT(bar0.right - bar0.left, 0);
  const double ratio = static_cast<double>(bar1.right - bar1.left) / (bar0.right - bar0.left);
  EXPECT_NEAR(ratio, 18800.0 / 26400.0, 0.02);
  view->GetChart()->DataToPixel(1, 0.0, &x0, &y0);
  const POINT barMiddle = InPicture(frame_, chartWnd->m_hWnd, {(bar0.left + bar0.right) / 2, (bar0.top + bar0.bottom) / 2});
  CRect chartClient;
  chartWnd->GetClientRect(&chartClient);
  // The plot is white above the axis strip where no bar is, far right of a short bar.
  const POINT plot = InPicture(frame_, chartWnd->m_hWnd, {chartClient.right - 8, chartClient.bottom - 27 - 4});
  const POINT axis = InPicture(frame_, chartWnd->m_hWnd, {chartClient.right / 2, chartClient.bottom - 10});
  const auto px = Probe(png, {barMiddle, plot, axis});
  ASSERT_EQ(px.size(), 4u);
  EXPECT_EQ(px[1], Rgba(m.m_Series[0].m_Color.GetRGB()));
  EXPECT_EQ(px[2], "255 255 255 255");
  EXPECT_NE(px[3], "255 255 255 255") << "the axis strip is the chart's own";
}

}  // namespace
}  // namespace chart_test
