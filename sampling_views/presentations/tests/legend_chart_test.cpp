// The legend over a real bar chart in the viewer stand-in, end to end: the
// chart above the legend in the viewer's splitter, a tick box clicked in the
// legend hides its series in the chart, and a sort picture clicked sorts the
// chart by that series, after which the chart's theme has the legend's sort
// column rewritten through the viewer (reaching it through the splitter), so
// the pictures follow the sort both ways; and the viewer's picture.
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "test_viewer.h"
#include "window_test_support.h"

namespace {

using chart_test::EventRowset;
using chart_test::RecordingTheme;

// The chart fixture's servers and scratch home, with the chart in the
// viewer stand-in instead of the fixture's frame.
class LegendOverChart : public chart_test::ChartFrame {
 protected:
  void SetUp() override {
    AFX_MANAGE_STATE(maltrove::ModuleState());
    theme.SetThemeRowset(EventRowset(u"ProcessName", {u"Clockticks", u"Instructions Retired"},
                                     {{u"analyzer.exe", {900, 100}},
                                      {u"svchost.exe", {300, 700}},
                                      {u"explorer.exe", {600, 400}},
                                      {u"System", {100, 200}}}));
    ASSERT_TRUE(viewer.Make("Sampling - Processes", 720, 520, false, true));
    chart = static_cast<PrBarChartList*>(RUNTIME_CLASS(PrBarChartList)->CreateObject());
    ASSERT_TRUE(
        chart->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &viewer, AFX_IDW_PANE_FIRST, nullptr));
    HiddenNotify(chart, SFTheme::m_nPrViewInitNotify, {reinterpret_cast<LPARAM>(static_cast<SFTheme*>(&theme))});
    chart->SendMessage(WM_INITIALUPDATE);
    theme.SetLastActiveView(chart);
    viewer.presentation = chart->m_hWnd;
    // The viewer's wiring on activation.
    CComPtr<ISAMLegendSubject> subject;
    ASSERT_EQ(chart->ExternalQueryInterface(&IID_ISAMLegendSubject, reinterpret_cast<void**>(&subject.p)), S_OK);
    viewer.legend->SetSubject(nullptr);
    viewer.legend->SetSubject(subject);
    viewer.legend->SetNotifyTarget(viewer.m_hWnd);
    viewer.legend->Enable(true);
    window::PumpUntilIdle();
    gdi::RenderWindow(viewer.m_hWnd);  // the chart reports its range when painted
    window::PumpUntilIdle();
  }
  void TearDown() override {
    if (viewer.m_hWnd) viewer.DestroyWindow();  // the chart goes with it
    ChartFrame::TearDown();
  }
  IGridControl* Grid() { return viewer.legend->Grid(); }
  LONG Column(int position) { return viewer.legend->ColumnIds().at(static_cast<std::size_t>(position)); }
  CComVariant Cell(LONG row, int position) {
    CComVariant v;
    EXPECT_EQ(Grid()->GetCell(row, Column(position), &v), S_OK);
    return v;
  }
  HANDLE Picture(LONG row) {
    CComVariant v = Cell(row, 2);
    return v.vt == VT_DISPATCH ? PictureHandle(v.pdispVal) : nullptr;
  }
  void Click(LONG row, int position) {
    windows_test::ClickInGrid(Grid(), hosted::GridCellRect(Grid(), row, Column(position)));
    window::PumpUntilIdle();
  }
  std::string Order() {
    std::string s;
    for (const BarRow& r : chart->Model().m_Rows) s += chart->Model().LabelOf(r).str() + " ";
    return s;
  }
  int Count(UINT code) {
    return static_cast<int>(std::count(viewer.notifications.begin(), viewer.notifications.end(), code));
  }

  RecordingTheme theme{"ProcessName"};
  TestViewer viewer;
  PrBarChartList* chart = nullptr;
};

TEST_F(LegendOverChart, UntickingHidesTheSeriesAndSortPicturesFollowTheSort) {
  ASSERT_EQ(chart->Model().m_Series.size(), 2u);
  PrSplitterWnd* split = viewer.LegendSplitter();
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->GetPane(0, 0), CWnd::FromHandle(chart->m_hWnd)) << "the chart above the legend";
  // One legend row per series, both ticked.
  LONG rows = 0;
  Grid()->RowCount(&rows);
  ASSERT_EQ(rows, 2);
  EXPECT_EQ(Cell(1, 1).iVal, 1);
  EXPECT_EQ(Cell(2, 1).iVal, 1);
  EXPECT_EQ(viewer.legend->TickCount(), 2);

  // Untick "Instructions Retired": the chart hides its bars.
  Click(2, 1);
  EXPECT_EQ(Count(SAMN_LEGENDCLICK), 1);
  EXPECT_FALSE(chart->Model().m_Series[1].m_bVisible);
  EXPECT_TRUE(chart->Model().m_Series[0].m_bVisible);
  hosted::BarListView bars;
  ASSERT_TRUE(hosted::ReadBarList(chart->GetChart(), &bars));
  ASSERT_EQ(bars.seriesView.size(), 2u);
  EXPECT_TRUE(bars.seriesView[0].visible);
  EXPECT_FALSE(bars.seriesView[1].visible);
  EXPECT_EQ(Cell(2, 1).iVal, 0);
  // The last ticked box stays: nothing reaches the chart.
  Click(1, 1);
  EXPECT_EQ(Count(SAMN_LEGENDCLICK), 1);
  EXPECT_TRUE(chart->Model().m_Series[0].m_bVisible);
  // Ticked again.
  Click(2, 1);
  EXPECT_TRUE(chart->Model().m_Series[1].m_bVisible);

  // Sorted by "Instructions Retired", largest first: the arrow on the second
  // row, the dot on the first.
  chart->SortRows(chart->GetBarColumn(), 1, true);
  ASSERT_EQ(chart->GetSortSeries(), 1);
  const int refreshes = Count(SAMN_UPDATELEGENDCOLUMN);
  const HANDLE down = Picture(2), dot = Picture(1);
  EXPECT_NE(down, dot);
  // The sort picture of "Clockticks": the chart sorts by it, largest first,
  // and the pictures change rows.
  const int clicks = Count(SAMN_LEGENDCLICK);
  Click(1, 2);
  EXPECT_EQ(Count(SAMN_LEGENDCLICK), clicks + 1);
  EXPECT_EQ(chart->GetSortSeries(), 0);
  EXPECT_TRUE(chart->IsSortDescending());
  EXPECT_EQ(Order(), "analyzer.exe explorer.exe svchost.exe System ");
  EXPECT_EQ(Count(SAMN_UPDATELEGENDCOLUMN), refreshes + 1) << "through the splitter to the viewer";
  EXPECT_EQ(Picture(1), down);
  EXPECT_EQ(Picture(2), dot);
  // Again: the other way, and the picture turns.
  Click(1, 2);
  EXPECT_EQ(chart->GetSortSeries(), 0);
  EXPECT_FALSE(chart->IsSortDescending());
  EXPECT_EQ(Order(), "System svchost.exe explorer.exe analyzer.exe ");
  const HANDLE up = Picture(1);
  EXPECT_NE(up, down);
  EXPECT_NE(up, dot);
  EXPECT_EQ(Picture(2), dot);
  // Back to "Instructions Retired": largest first again.
  Click(2, 2);
  EXPECT_EQ(chart->GetSortSeries(), 1);
  EXPECT_TRUE(chart->IsSortDescending());
  EXPECT_EQ(Order(), "svchost.exe explorer.exe System analyzer.exe ");
  EXPECT_EQ(Picture(1), dot);
  EXPECT_EQ(Picture(2), down);

  gdi::RenderWindow(viewer.m_hWnd);
  window::PumpUntilIdle();
  const gdi::Image image = gdi::RenderWindow(viewer.m_hWnd);
  windows_test::SavePicture(image, "legend_over_bar_chart");
  // The legend's colour cells in the colours of the chart's bars.
  LONG handle = 0;
  Grid()->GetWindow(&handle);
  const HWND grid = reinterpret_cast<HWND>(static_cast<LONG_PTR>(handle));
  for (LONG row = 1; row <= 2; ++row) {
    const RECT r = hosted::GridCellRect(Grid(), row, Column(0));
    const POINT at = windows_test::InFrame(viewer.m_hWnd, grid, POINT{r.left + 3, (r.top + r.bottom) / 2});
    const std::size_t s = static_cast<std::size_t>(row - 1);
    EXPECT_EQ(image.At(at.x, at.y), chart->Model().m_Series[s].m_Color.GetRGB()) << row;
    EXPECT_EQ(bars.seriesView[s].fill, chart->Model().m_Series[s].m_Color.GetRGB()) << row;
  }
}

}  // namespace
