// The bar-chart view in a captioned frame over a recording theme: the fill,
// the chart binding and the label column, the toggles, sorting by header
// and legend, the legend subject, selection, tooltips, menus, drag and drop,
// the header and its saved width, the derived charts, and their pictures.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "chart_fixture.h"
#include "classlib/droptarget.h"
#include "classlib/oledata.h"
#include "maltrove/themes/hotspot_theme.h"
#include "maltrove/presentations/hotspot_bar.h"
#include "registry/registry.h"
#include "com/factory.h"
#include "host/standin.h"
#include "../../tests/engine_doubles.h"
#include "maltrove/data/packing.h"

namespace chart_test {
namespace {

// The cast to unsigned char keeps bytes above 127 out of std::tolower as negative values, which
// would be undefined. The settings tests compare the result with Python's s.lower(), so section
// names match whatever their case.
std::string Lower(const CString& s) {
  std::string out = s.GetString();
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The rows are in no sorted order, and the two series rank them differently: System leads the
// first with 26,400 but has only 50 in the second, where iexplore.exe leads with 990. A sort by
// the wrong series therefore shows. Several tests use the twelve rows, the two largest values and
// the ranks as literals, so a change here has to be carried into them.
std::vector<Row> ProcessRows() {
  return {{u"notepad.exe", {5200, 310}}, {u"explorer.exe", {18800, 940}}, {u"svchost.exe", {9100, 120}},
          {u"System", {26400, 50}},      {u"winlogon.exe", {700, 820}},   {u"csrss.exe", {3300, 75}},
          {u"lsass.exe", {1500, 430}},   {u"spoolsv.exe", {260, 12}},     {u"services.exe", {12100, 610}},
          {u"smss.exe", {90, 5}},        {u"taskmgr.exe", {4400, 280}},   {u"iexplore.exe", {15600, 990}}};
}

class BarChartView : public ChartFrame {
 protected:
  // Runs before each test and leaves the theme holding the default rowset. A test that needs other
  // data calls SetThemeRowset again before Open.
  void SetUp() override {
    // Every test on its own result settings file, the general one as shipped.
    RestoreDefaultINI(GetGeneralINIFile());
    // Written after the general settings file is restored, since restoring it later would put the
    // shipped value back over this one.
    bool remember = true;
    SerializeRememberSetting(remember, true);
    // The file is named after the running test, so a width or sort saved by one test is not read
    // by another.
    theme_.ini = (home_->path() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini").c_str();
    // A file left by an earlier run would bring its saved settings into the first Open, so it goes
    // before the new one is created.
    std::remove(theme_.ini.GetString());
    ASSERT_TRUE(CreateARINIFile(theme_.ini));
    theme_.SetThemeRowset(EventRowset(u"ProcessName", {u"Clockticks", u"Instructions Retired"}, ProcessRows()));
  }
  // Joins the labels in model order, which is the sorted order after SortRows, with a comma
  // between them.
  std::string Labels(PrBarChartList* view) {
    std::string s;
    for (const BarRow& r : view->Model().m_Rows) s += (s.empty() ? "" : ",") + view->Model().LabelOf(r).str();
    return s;
  }
  // The focus column given here fits the default rowset. Tests whose rows are keyed by thread,
  // function or module call SetFocusColumn with that column's name.
  RecordingTheme theme_{"ProcessName"};
};

// The scales are powers of ten that bring each series' largest value under 100: 26,400 * 0.001 =
// 26.4 and 990 * 0.1 = 99. The later checks on pushed values and bar lengths rest on these two
// numbers.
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
  // The paint has to come before the chart is read, because the range of visible rows is refreshed
  // while painting.
  Paint();
  // The three leading labels and their two commas make up exactly 32 characters, so the rest of
  // the ranking is left out of the comparison.
  EXPECT_EQ(Labels(view).substr(0, 32), "System,explorer.exe,iexplore.exe");
  const hosted::BarListView chart = ChartView(view);
  ASSERT_EQ(chart.points, 12);
  EXPECT_EQ(chart.first, 0);
  EXPECT_GT(chart.shown, 5);
  // Pushed values are the scaled ones, rows in view only.
  EXPECT_DOUBLE_EQ(chart.values[0 * 12 + 0], 26.4);
  // Values lie series by series, twelve to each, so index 12 is the second series of the first
  // row: System's 50 * 0.1 = 5.0.
  EXPECT_DOUBLE_EQ(chart.values[1 * 12 + 0], 5.0);
  EXPECT_EQ(view->GetRowHeight(), 30);

  // Select rows 1 and 2 for a band, then picture it.
  view->Model().m_Selection = {m.m_Rows[1].m_nRowsetRow, m.m_Rows[2].m_nRowsetRow};
  // The selection set above holds rowset row numbers, not display indexes, which is why they are
  // read from m_nRowsetRow. Display row 0 stays unselected so that the plain background can be
  // probed beside it.
  const std::string png = Snapshot("bar_chart_process.png");
  CWnd* chartWnd = view->GetChartHost();
  ASSERT_NE(chartWnd, nullptr);
  LONG x0 = 0, y0 = 0;
  // Each bar in its series' colour, its length proportional to the value.
  const RECT bar0 = hosted::BarRect(view->GetChart(), 0, 0);
  const RECT bar1 = hosted::BarRect(view->GetChart(), 0, 1);
  ASSERT_GT(bar0.right - bar0.left, 0);
  // 18,800 / 26,400 is about 0.712. The tolerance of 0.02 leaves room for bar ends rounded to
  // whole pixels.
  const double ratio = static_cast<double>(bar1.right - bar1.left) / (bar0.right - bar0.left);
  EXPECT_NEAR(ratio, 18800.0 / 26400.0, 0.02);
  // The descending sort's first row, the largest, is the chart's point 0:
  // its lowest row, the next one above it.
  EXPECT_GT(bar0.top, bar1.bottom) << "the largest row is not at the bottom";
  view->GetChart()->DataToPixel(1, 0.0, &x0, &y0);
  const POINT barMiddle =
      InPicture(frame_, chartWnd->m_hWnd, {(bar0.left + bar0.right) / 2, (bar0.top + bar0.bottom) / 2});
  CRect chartClient;
  chartWnd->GetClientRect(&chartClient);
  // The plot is white above the axis strip where no bar is, far right of a short bar.
  const POINT plot = InPicture(frame_, chartWnd->m_hWnd, {chartClient.right - 8, chartClient.bottom - 27 - 4});
  // This point lies inside the axis strip, 10 pixels from the bottom. The plot point before it is
  // 4 pixels above that strip, within the lowest row and so clear of the selection band on rows 1
  // and 2.
  const POINT axis = InPicture(frame_, chartWnd->m_hWnd, {chartClient.right / 2, chartClient.bottom - 10});
  const auto px = Probe(png, {barMiddle, plot, axis});
  // Three points give four entries, and the colours start at px[1].
  ASSERT_EQ(px.size(), 4u);
  EXPECT_EQ(px[1], Rgba(m.m_Series[0].m_Color.GetRGB()));
  EXPECT_EQ(px[2], "255 255 255 255");
  EXPECT_NE(px[3], "255 255 255 255") << "the axis strip is the chart's own";
}

// The chart's position of display index d in the view's client coordinates
// (the middle of its band) and in the chart's.
POINT RowInChart(PrBarChartList* view, int d) {
  // The chart counts its points from one and the view counts display rows from zero, so display
  // row 4 is asked for as point 5. Only y is taken from the chart; x is a fixed 40, since the row
  // depends on the height alone.
  LONG x = 0, y = 0;
  view->GetChart()->DataToPixel(d + 1, 0.0, &x, &y);
  return POINT{40, y};
}

// The steps build on one another: each click starts from the selection and anchor the one before
// it left, so a step can't be moved or dropped without changing the expected lists after it.
TEST_F(BarChartView, ClicksShiftAndControlBuildTheSelectionAndItsBands) {
  PrBarChartList* view = Open(&theme_);
  view->SortRows(view->GetBarColumn(), 0, true);
  Paint();
  HWND chart = view->GetChartHost()->m_hWnd;
  // Sends a real press and release at the middle of a display row. The modifier is held until the
  // queue has been pumped, so that the handlers still see it down, and is then released so that it
  // can't affect the next click.
  const auto click = [&](int d, int key) {
    if (key) window::input::SetKeyDown(key, true);
    POINT p = RowInChart(view, d);
    ::ClientToScreen(chart, &p);
    window::input::MouseButton(WM_LBUTTONDOWN, p);
    window::input::MouseButton(WM_LBUTTONUP, p);
    window::PumpUntilIdle(false);
    if (key) window::input::SetKeyDown(key, false);
  };
  // Translates display rows into the rowset rows the model stores. The order is kept, because the
  // expected selections also check the order in which rows were added.
  const auto rowsetRows = [&](std::vector<int> displays) {
    std::vector<int> out;
    for (int d : displays) out.push_back(view->Model().RowAtDisplay(d)->m_nRowsetRow);
    return out;
  };
  // Opening the view may already have reported a selection, so the log is emptied to make sure the
  // one found below comes from the click.
  theme_.calls.clear();
  click(4, 0);
  EXPECT_EQ(view->Model().m_Selection, rowsetRows({4}));
  EXPECT_EQ(view->Model().m_nAnchor, 4);
  EXPECT_TRUE(theme_.Called("selection"));
  // A shift click selects from the anchor towards the clicked row. With the anchor at 4 and a
  // click on 2 the order is 4, 3, 2, not 2, 3, 4.
  click(2, VK_SHIFT);
  EXPECT_EQ(view->Model().m_Selection, rowsetRows({4, 3, 2}));
  // A control click on an unselected row appends it and leaves the others alone.
  click(7, VK_CONTROL);
  EXPECT_EQ(view->Model().m_Selection, rowsetRows({4, 3, 2, 7}));
  // A control click on a selected row takes out just that row, and the rest keep their order: 4,
  // 3, 2, 7 becomes 4, 2, 7.
  click(3, VK_CONTROL);
  EXPECT_EQ(view->Model().m_Selection, rowsetRows({4, 2, 7}));
  EXPECT_EQ(std::string(view->GetStatusText().GetString()), "12 items, 2 events, 3 item(s) selected.");
  // A click on a label selects its row.
  click(1, VK_CONTROL);
  LONG x = 0, y = 0;
  // Point 6 is display row 5. Its height is mapped from the chart to the view, and x is then set
  // to 40 again so that the click lands in the label column instead of the chart.
  view->GetChart()->DataToPixel(6, 0.0, &x, &y);
  POINT label{40, y};
  ::MapWindowPoints(chart, view->m_hWnd, &label, 1);
  label.x = 40;
  POINT screen = label;
  ::ClientToScreen(view->m_hWnd, &screen);
  window::input::MouseButton(WM_LBUTTONDOWN, screen);
  window::input::MouseButton(WM_LBUTTONUP, screen);
  window::PumpUntilIdle(false);
  // The plain click replaced everything selected before it, including row 1 added by the control
  // click just above.
  EXPECT_EQ(view->Model().m_Selection, rowsetRows({5}));

  // The selected rows through the presentation interface.
  click(8, VK_SHIFT);
  // The label click also moved the anchor to 5, so the shift click on 8 selects rows 5 to 8, four
  // in all.
  CComPtr<ISAMPresentation> presentation;
  view->ExternalQueryInterface(&IID_ISAMPresentation, reinterpret_cast<void**>(&presentation.p));
  ASSERT_TRUE(presentation);
  LONG count = 0;
  LONG* rows = nullptr;
  ASSERT_EQ(presentation->GetSelectedRows(&count, &rows), S_OK);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(std::vector<int>(rows, rows + count), rowsetRows({5, 6, 7, 8}));
  // The array handed out by GetSelectedRows belongs to the caller and comes from the COM task
  // allocator.
  CoTaskMemFree(rows);

  // The band of the selection in halftone under the bars; the mark on its labels.
  const std::string png = Snapshot("bar_chart_selection.png");
  // Display row 7 is inside the selection and has short bars, 3.3 and 7.5 after scaling, so the
  // band near the right edge isn't covered by them.
  view->GetChart()->DataToPixel(7 + 1, 0.0, &x, &y);
  CRect client;
  ::GetClientRect(chart, &client);
  const POINT a = InPicture(frame_, chart, {client.right - 20, y - 2});
  const POINT b = InPicture(frame_, chart, {client.right - 19, y - 2});
  // Rows run upwards from the bottom, so three row heights further down is display row 4, the
  // first one outside the selected 5 to 8.
  const POINT outside = InPicture(frame_, chart, {client.right - 20, y + view->GetRowHeight() * 3});
  const auto px = Probe(png, {a, b, outside});
  ASSERT_EQ(px.size(), 4u);
  EXPECT_NE(px[1], px[2]) << "alternating halftone pixels in the band";
  // Black where x + y is even in the chart's own coordinates, as the brush lays its pattern.
  EXPECT_EQ(px[(client.right - 20 + y - 2) % 2 == 0 ? 1 : 2], "0 0 0 255");
  EXPECT_EQ(px[3], "255 255 255 255");
}

// Compares where the view draws a label with where the chart puts the bar of the same row. The two
// are drawn by different windows, so a change in row height, scroll range or header height on one
// side only would pull them apart.
TEST_F(BarChartView, LabelsLineUpWithTheirBars) {
  PrBarChartList* view = Open(&theme_);
  view->SortRows(view->GetBarColumn(), 0, true);
  Paint();
  const std::string png = Snapshot("bar_chart_labels.png");
  HWND chart = view->GetChartHost()->m_hWnd;
  const gdi::Image image = gdi::RenderWindow(frame_.m_hWnd);
  // The first, a middle and the last row are taken, so that an error growing with each row shows
  // as well as a constant shift.
  for (int d : {0, 5, 11}) {
    LONG x = 0, y = 0;
    view->GetChart()->DataToPixel(d + 1, 0.0, &x, &y);
    const POINT centre = InPicture(frame_, chart, {0, y});
    // The rows of dark label ink in the label column around that row.
    int top = -1, bottom = -1;
    // 14 pixels either way stays inside a row of 30, so ink from the neighbouring labels isn't
    // counted.
    for (int py = centre.y - 14; py <= centre.y + 14; ++py) {
      for (int px = 24; px < 130; ++px) {
        const COLORREF c = image.At(px, py);
        if (GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) {
          if (top < 0) top = py;
          bottom = py;
          // One dark pixel is enough to count this pixel row as ink, so the scan goes on to the
          // next one.
          break;
        }
      }
    }
    ASSERT_GE(top, 0) << "no label ink near row " << d;
    // The middle of the inked rows is compared with the middle of the band. Three pixels are
    // allowed because letters with and without descenders shift the ink a little.
    EXPECT_LE(std::abs((top + bottom) / 2 - centre.y), 3) << "row " << d << " ink " << top << ".." << bottom;
  }
  (void)png;
}

// Saved widths below 140 are raised to 140 and larger ones are taken as they are: 100 gives 140,
// 141 gives 141. The bar column fills what the label column leaves of the 600.
TEST_F(BarChartView, HeaderWidthsAndTheDraggedLabelWidthKeptAcrossAReopen) {
  struct Case {
    int saved, width;
  };
  for (const Case c : {Case{100, 140}, {140, 140}, {141, 141}, {200, 200}}) {
    // This view is opened only to learn the section its settings go to. The width is written while
    // it is still open, so the case also shows that closing a view doesn't replace a saved width
    // with its own.
    PrBarChartList* probe = Open(&theme_, "Processes", 600, 400);
    const CString section = probe->GetPresentationSection();
    int saved = c.saved;
    SerializeIndexColWidth(&theme_.ini, &section, saved, true);
    frame_.DestroyWindow();
    window::PumpUntilIdle(false);
    PrBarChartList* view = Open(&theme_, "Processes", 600, 400);
    EXPECT_EQ(HeaderWidth(view, 0), c.width) << c.saved;
    EXPECT_EQ(HeaderWidth(view, 0) + HeaderWidth(view, 1), 600) << "the bar column takes the rest";
    frame_.DestroyWindow();
    window::PumpUntilIdle(false);
  }
  PrBarChartList* view = Open(&theme_, "Processes", 600, 400);
  // The last case left 200 in the settings file, so the bar column has 600 - 200 = 400.
  EXPECT_EQ(HeaderWidth(view, 1), 400);
  // Refusals: no reordering, no divider but the label column's.
  EXPECT_EQ(HeaderNotify(view, HDN_BEGINDRAG, 0), 1);
  EXPECT_EQ(HeaderNotify(view, HDN_ENDDRAG, 1), 1);
  EXPECT_EQ(HeaderNotify(view, HDN_BEGINTRACK, 1), 1);
  // An answer of 0 lets the header start tracking, while the 1 given to the other notifications
  // refuses them.
  EXPECT_EQ(HeaderNotify(view, HDN_BEGINTRACK, 0), 0);
  // The user ends a drag of the label divider at 230: saved and kept.
  HDITEM item{};
  item.mask = HDI_WIDTH;
  item.cxy = 230;
  // The new width is put into the header and also passed with the notification. The pump then lets
  // any posted layout run before the two widths are added up.
  view->GetHeader()->SetItem(0, &item);
  HeaderNotify(view, HDN_ENDTRACK, 0, &item);
  window::PumpUntilIdle(false);
  EXPECT_EQ(HeaderWidth(view, 0) + HeaderWidth(view, 1), 600);
  view->Rebuild();
  view->LayoutChart();
  EXPECT_EQ(HeaderWidth(view, 0), 230) << "a rebuild keeps the dragged width";
  frame_.DestroyWindow();
  window::PumpUntilIdle(false);
  view = Open(&theme_, "Processes", 600, 400);
  EXPECT_EQ(HeaderWidth(view, 0), 230) << "and so does the next open";
  // The file is read by a parser outside the program, with key case kept and percent signs taken
  // literally. Each section matching the name prints its width, so a second copy of the section
  // would also fail the comparison.
  EXPECT_EQ(Python("import configparser\n"
                   "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                   "c.optionxform = str\n"
                   "c.read(r'" +
                   std::string(theme_.ini.GetString()) +
                   "')\n"
                   "print(*[c[s]['IndexColWidth'] for s in c.sections() if s.lower() == '" +
                   Lower(view->GetPresentationSection()) + "'])\n"),
            "230");
  // Fit in view: the label column has no width and its divider stays.
  view->OnToggleFitInView();
  // The bar column takes the whole 600 in fit mode, and the label divider, which could be dragged
  // before, now refuses to track.
  EXPECT_EQ(HeaderWidth(view, 0), 0);
  EXPECT_EQ(HeaderWidth(view, 1), 600);
  EXPECT_EQ(HeaderNotify(view, HDN_BEGINTRACK, 0), 1);
  view->OnToggleFitInView();
  // Leaving fit mode brings the label column back at 140, not at the 230 dragged earlier.
  EXPECT_EQ(HeaderWidth(view, 0), 140);
}

// Changes the settings through the view, reads them from the file with Python, then opens a new
// view on the same file. Both directions are covered, so a key written under one name and read
// under another would fail.
TEST_F(BarChartView, SettingsSavedForConfigparserAndAppliedOnTheNextOpen) {
  PrBarChartList* view = Open(&theme_);
  view->SortRows(view->GetBarColumn(), 1, false);
  view->OnToggleLogScale();
  view->OnToggleFitInView();
  // The section name has to be taken now, because the view is gone after the frame is destroyed.
  const std::string section = Lower(view->GetPresentationSection());
  frame_.DestroyWindow();  // saves
  window::PumpUntilIdle(false);
  // The expected text reads in key order: fit on, log scale on, sort column 1, which is the bar
  // column, series 1, and 0 for ascending.
  EXPECT_EQ(Python("import configparser\n"
                   "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                   "c.optionxform = str\n"
                   "c.read(r'" +
                   std::string(theme_.ini.GetString()) +
                   "')\n"
                   "for s in c.sections():\n"
                   "    if s.lower() == '" +
                   section +
                   "':\n"
                   "        print(*[c[s][k] for k in ('FitToWindow', 'LogScale', 'LastSortCol', 'LastSortSeries',"
                   " 'LastSortOrder')])\n"),
            "Yes Yes 1 1 0");
  view = Open(&theme_);
  EXPECT_TRUE(view->IsFitInView());
  EXPECT_TRUE(view->IsLogScale());
  EXPECT_EQ(view->GetSortSeries(), 1);
  EXPECT_FALSE(view->IsSortDescending());
  const hosted::BarListView chart = ChartView(view);
  EXPECT_FALSE(chart.scrolling);
  EXPECT_EQ(chart.logBase, 10.0);
  EXPECT_EQ(chart.shown, 12) << "fit in view shows every row";
  // The saved sort is ascending by series 1, so no row may have a smaller value than the one
  // before it.
  const auto& rows = view->Model().m_Rows;
  for (std::size_t i = 1; i < rows.size(); ++i)
    EXPECT_LE(view->Model().BarValueOf(rows[i - 1], 1), view->Model().BarValueOf(rows[i], 1));
  // With a sort of the theme's own the saved sort is not applied.
  frame_.DestroyWindow();
  window::PumpUntilIdle(false);
  theme_.SetSortApplied(true);
  view = Open(&theme_);
  // The file still holds series 1, so a 0 here shows that the saved sort was passed over.
  EXPECT_EQ(view->GetSortSeries(), 0);
}

// The three series rank a, b and c differently, so the label order alone tells which sort is in
// force. By the first series descending it is b, a, c (9, 5, 1); by the third it is b, c, a (40,
// 30, 20).
TEST_F(BarChartView, HeaderClicksCycleThroughVisibleSeriesAndLegendClicksSortOrHide) {
  theme_.SetThemeRowset(EventRowset(u"ProcessName", {u"Clockticks", u"Misses", u"Branches"},
                                    {{u"a", {5, 300, 20}}, {u"b", {9, 100, 40}}, {u"c", {1, 200, 30}}}));
  PrBarChartList* view = Open(&theme_);
  // Starts from a sort by label, with series -1, so that the first click on the bar column has no
  // current series to go on from.
  view->SortRows(0, -1, true);
  const int bars = view->GetBarColumn();
  view->Model().m_Series[1].m_bVisible = false;
  // Packs the label order, the sort series and the direction into one string: "bca:2d" is b, c, a
  // by series 2, descending.
  const auto order = [&] {
    std::string s;
    for (const BarRow& r : view->Model().m_Rows) s += view->Model().LabelOf(r).GetString();
    return s + ":" + std::to_string(view->GetSortSeries()) + (view->IsSortDescending() ? "d" : "a");
  };
  // Each visible series is sorted descending and then ascending before the next one has its turn.
  // Series 1 is hidden and is skipped, and the fifth click wraps round to the state after the
  // first.
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    HeaderNotify(view, HDN_ITEMCLICK, bars);
    seen.push_back(order());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"bac:0d", "cab:0a", "bca:2d", "acb:2a", "bac:0d"}));
  HeaderNotify(view, HDN_ITEMCLICK, 0);
  EXPECT_EQ(order(), "cba:-1d");
  HeaderNotify(view, HDN_ITEMCLICK, 0);
  EXPECT_EQ(order(), "abc:-1a");
  // The same sort again changes nothing, the display indexes included.
  Paint();
  const int before = view->Model().m_Rows[0].m_nDisplayIndex;
  // A painted row has an index of zero or more. Without this check, two unset indexes would
  // compare equal and prove nothing.
  ASSERT_GE(before, 0);
  view->SortRows(0, -1, false);
  EXPECT_EQ(view->Model().m_Rows[0].m_nDisplayIndex, before);

  // Legend: the sort indicator sorts by that series, then the other way.
  theme_.calls.clear();
  std::vector<CString> titles;
  view->GetLegendColumns(&titles);
  // The numbers sent with a legend click are the row, the column and, for the tick box, its new
  // state: 1 shows the series and 0 hides it.
  const LONG sortColumn = 2, tickColumn = 1;
  HiddenNotify(view, kSamnLegendClick, {2, sortColumn, 0});
  EXPECT_EQ(order(), "bca:2d");
  EXPECT_TRUE(theme_.Called("legend column 2"));
  EXPECT_TRUE(theme_.Called("legend row 2"));
  HiddenNotify(view, kSamnLegendClick, {2, sortColumn, 0});
  EXPECT_EQ(order(), "acb:2a");
  std::vector<LegendRow> rows;
  std::vector<LONG> keys;
  view->GetLegendRows(&rows, &keys);
  ASSERT_EQ(rows.size(), 3u);
  // The sort cell tells the sorted series from the others: it is "2 " for the series now sorted
  // ascending and "0 " for one that isn't sorted.
  EXPECT_EQ(std::string(rows[2][2].GetString()), "2 ");
  EXPECT_EQ(std::string(rows[0][2].GetString()), "0 ");
  // A tick-box click shows the hidden series and lowers nothing: 3 slots, rows of 50.
  HiddenNotify(view, kSamnLegendClick, {1, tickColumn, 1});
  EXPECT_TRUE(view->Model().m_Series[1].m_bVisible);
  // Height follows the number of visible bars in a row: 50 for three and, once one is unticked
  // below, 30 for two.
  EXPECT_EQ(view->GetRowHeight(), 50);
  HiddenNotify(view, kSamnLegendClick, {0, tickColumn, 0});
  EXPECT_EQ(view->GetRowHeight(), 30) << "unticking one of three lowers the row height";
  EXPECT_FALSE(ChartView(view).seriesView[0].visible);
  // The same click from any other window is not taken.
  HiddenNotify(view, kSamnLegendClick, {0, tickColumn, 1}, frame_.m_hWnd);
  EXPECT_FALSE(view->Model().m_Series[0].m_bVisible);
}

// Titles and rows are built by separate calls, so each row has to have as many cells as there are
// titles. The extra title for processor display comes only after the theme has turned it on.
TEST_F(BarChartView, LegendColumnsAndRows) {
  PrBarChartList* view = Open(&theme_);
  std::vector<CString> titles;
  ASSERT_TRUE(view->GetLegendColumns(&titles));
  ASSERT_EQ(titles.size(), 20u);
  std::vector<LegendRow> rows;
  std::vector<LONG> keys;
  ASSERT_TRUE(view->GetLegendRows(&rows, &keys));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(keys, (std::vector<LONG>{0, 1}));
  for (const LegendRow& r : rows) EXPECT_EQ(r.size(), 20u);
  EXPECT_EQ(std::string(rows[0][1].GetString()), "1 ");
  EXPECT_EQ(std::string(rows[0][3].GetString()), "Clockticks");
  // The scale is printed with eleven decimals and an x, so 0.001 becomes 0.00100000000x. Python
  // works out the expected text on its own from the same format.
  EXPECT_EQ(std::string(rows[0][4].GetString()), Python("print('%12.11fx' % 0.001)"));
  EXPECT_EQ(std::string(rows[0][5].GetString()), "---") << "sample rate 0";
  EXPECT_EQ(std::string(rows[0][6].GetString()), "---");
  EXPECT_EQ(std::string(rows[0][8].GetString()), "0") << "ring 0 is a number";
  theme_.EnableDisplayProcessorInfo(true);
  // Emptied first, so that the count of 21 can't include titles from the earlier call.
  titles.clear();
  view->GetLegendColumns(&titles);
  EXPECT_EQ(titles.size(), 21u);
}

TEST_F(BarChartView, TooltipsMenusAndTheWheel) {
  PrBarChartList* view = Open(&theme_);
  view->SortRows(view->GetBarColumn(), 0, true);
  Paint();
  // The chart's one-bar tooltip from real pointer input over a bar.
  HWND chart = view->GetChartHost()->m_hWnd;
  const RECT bar = hosted::BarRect(view->GetChart(), 0, 0);
  POINT on{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2};
  ::ClientToScreen(chart, &on);
  // The manual clock starts at the present time, so installing it makes no jump, and the tooltip
  // delay passes only when Advance is called.
  auto clock = std::make_shared<window::ManualClock>(window::NowMs());
  window::SetClock(clock);
  window::input::MouseMove(on);
  window::PumpUntilIdle(false);
  clock->Advance(400);  // past the tooltip's delay
  window::PumpUntilIdle(false);
  // The tooltip gives the value as measured, 26,400, although the bar itself was pushed to the
  // chart as 26.4.
  EXPECT_EQ(std::string(view->GetTooltipText().GetString()), "System\nClockticks          26,400");
  EXPECT_EQ(ChartView(view).tooltip, u"System\nClockticks          26,400");
  const std::string png = Snapshot("bar_chart_tooltip.png");
  // Puts the normal clock back. With the manual one left in place, time would stand still for
  // whatever runs next.
  window::SetClock(nullptr);
  (void)png;
  SHORT handled = 0;
  view->OnChartTooltip(0, 0, 0, &handled);
  // The call is marked as handled even though there is no bar to describe, and the text shown
  // before is cleared.
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(ChartView(view).tooltip, u"");
  // The view's tooltip: every series of the row under the pointer, asked for
  // as the tooltip agent asks.
  NMTTDISPINFOA need{};
  need.hdr = NMHDR{frame_.m_hWnd, 0, TTN_NEEDTEXTA};
  EXPECT_EQ(view->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&need)), TRUE);
  ASSERT_NE(need.lpszText, nullptr);
  // The pointer still rests on System's bar, so this is the row described, with both series
  // instead of only the one hit.
  EXPECT_EQ(std::string(need.lpszText), "System    \n\nClockticks    26,400    \nInstructions Retired    50    ");

  // Five items gain the separator and the two toggles before the fourth.
  CMenu menu;
  menu.CreatePopupMenu();
  for (UINT id = 1; id <= 5; ++id) menu.AppendMenu(MF_STRING, id, ("item " + std::to_string(id)).c_str());
  // Log scale is switched on before the menu is expanded, so that one toggle should be ticked and
  // the other not.
  view->OnToggleLogScale();
  ASSERT_EQ(view->ExpandContextMenu(&menu), S_OK);
  ASSERT_EQ(menu.GetMenuItemCount(), 8u);
  const UINT ids[] = {1, 2, 3, 0, kCmdToggleFitInView, kCmdToggleLogScale, 4, 5};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(menu.GetMenuItemID(i), ids[i]) << i;
  EXPECT_TRUE(menu.GetMenuState(kCmdToggleLogScale, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(menu.GetMenuState(kCmdToggleFitInView, MF_BYCOMMAND) & MF_CHECKED);
  CString text;
  menu.GetMenuString(kCmdToggleFitInView, text, MF_BYCOMMAND);
  EXPECT_EQ(std::string(text.GetString()), "Fit in View");
  menu.DestroyMenu();
  EXPECT_EQ(ChartView(view).logBase, 10.0);
  view->OnToggleLogScale();
  // A base of 0 stands for the linear scale, as against 10 while the log scale is on.
  EXPECT_EQ(ChartView(view).logBase, 0.0);

  // The right button asks the theme for its menu.
  theme_.calls.clear();
  // The chooser stands in for the user and picks nothing, so the popup menu returns at once. It is
  // removed after the click so that later menus aren't answered by it.
  window::SetPopupChooser([](HMENU, POINT, HWND) -> UINT { return 0; });
  view->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(20, 40));
  window::SetPopupChooser(nullptr);
  EXPECT_TRUE(theme_.Called("menu"));
  view->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(20, 40));
  EXPECT_TRUE(theme_.Called("drill"));
}

// Values fall from 1000 to 941, so the descending sort keeps the rowset order. Labels repeat after
// 26 rows, which means that rows can't be told apart by label here.
TEST_F(BarChartView, WheelScrollsAPageOfManyRowsButNotInFitMode) {
  std::vector<Row> rows;
  for (int i = 0; i < 60; ++i)
    rows.push_back({u"row " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)), {1000.0 - i, 5}});
  theme_.SetThemeRowset(EventRowset(u"ProcessName", {u"Clockticks", u"Misses"}, rows));
  PrBarChartList* view = Open(&theme_);
  view->SortRows(view->GetBarColumn(), 0, true);
  Paint();
  const hosted::BarListView before = ChartView(view);
  EXPECT_LT(before.shown, 60);
  // The view is already at its lowest row, so this step has no effect. The two opposite steps that
  // follow then give a net move of 2; had the first one counted, it would be 1.
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(ChartView(view).first, before.first + 2);
  Paint();
  EXPECT_EQ(view->Model().m_nFirstVisible, before.first + 2) << "the range is read again at the next paint";
  // The last row of the scrolled range must be found by its display index, not just the first.
  EXPECT_EQ(view->Model().RowAtDisplay(before.first + 2 + before.shown - 1) != nullptr, true);
  view->OnToggleFitInView();
  const int first = ChartView(view).first;
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  // All rows are in view in fit mode, so there is nothing to scroll and the first row stays.
  EXPECT_EQ(ChartView(view).first, first);
  Paint();
  EXPECT_FALSE(view->IsPainting()) << "the painting flag returns in fit mode too";
  const std::string png = Snapshot("bar_chart_fit_in_view.png");
  (void)png;
}

// Each row lists an event's total followed by its two processors: 900 = 500 + 400 for Clockticks
// and 90 = 60 + 30 for Misses. Only the processor columns become series, four in two groups.
TEST_F(BarChartView, ProcessorModeGroupsTheSeriesOfOneEvent) {
  theme_.EnableDisplayProcessorInfo(true);
  theme_.SetFocusColumn("ThreadID");
  theme_.SetThemeRowset(EventRowset(u"ThreadID", {u"Clockticks", u"Misses"},
                                    {{u"0x1A0", {900, 500, 400, 90, 60, 30}},
                                     {u"0x2B4", {450, 150, 300, 200, 120, 80}},
                                     {u"0x3C8", {120, 100, 20, 40, 10, 30}}},
                                    2));
  PrBarChartList* view = Open(&theme_, "Threads - Horizontal Bar Chart");
  const auto& series = view->Model().m_Series;
  // The processor columns of each event (the event columns themselves have
  // no data source of their own here).
  ASSERT_EQ(series.size(), 4u);
  std::vector<int> groups;
  for (const BarSeries& s : series) groups.push_back(s.m_nGroup);
  EXPECT_EQ(groups, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(std::string(series[0].m_strSubName.GetString()), "Processor0");
  EXPECT_EQ(std::string(series[3].m_strSubName.GetString()), "Processor1");
  EXPECT_EQ(series[0].m_dScale, series[1].m_dScale) << "one scale per group";
  // The scale comes from the largest single processor value, 500, which gives 50. Sharing it lets
  // the parts of one bar be compared and joined.
  EXPECT_DOUBLE_EQ(series[0].m_dScale, 0.1) << "the group's largest 500";
  EXPECT_DOUBLE_EQ(series[2].m_dScale, 0.1) << "the group's largest 120";
  // Series of one group share a bar, so four series need two slots and the row is 30 high, as with
  // two ungrouped series.
  EXPECT_EQ(view->Model().CountBarSlots(), 2);
  EXPECT_EQ(view->GetRowHeight(), 30);
  view->SortRows(view->GetBarColumn(), 0, true);
  Paint();
  const hosted::BarListView chart = ChartView(view);
  // A group's first series opens its slot, the others continue its bar.
  const bool flags[] = {false, true, false, true};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(chart.seriesView[i].grouped, flags[i]) << i;
  const std::string png = Snapshot("bar_chart_processors.png");
  (void)png;
}

// More rows than 16 bits can number. Values fall by one from row to row, so the descending sort
// leaves each display index equal to its rowset row and the expected numbers can be written
// directly.
TEST_F(BarChartView, SeventyThousandRowsKeepEveryRowApart) {
  std::vector<Row> rows;
  rows.reserve(70000);
  for (int i = 0; i < 70000; ++i) {
    std::u16string label = u"f";
    for (char c : std::to_string(i)) label.push_back(static_cast<char16_t>(c));
    rows.push_back({label, {static_cast<double>(70000 - i), 1}});
  }
  theme_.SetThemeRowset(EventRowset(u"FunctionName", {u"Clockticks", u"Misses"}, rows));
  theme_.SetFocusColumn("FunctionName");
  PrBarChartList* view = Open(&theme_, "Hotspots - Horizontal Bar Chart");
  ASSERT_EQ(view->Model().m_Rows.size(), 70000u);
  view->SortRows(view->GetBarColumn(), 0, true);  // row r keeps display index r
  Paint();
  // There are as many steps as rows, more than the scroll range needs. The surplus ones stop at
  // the end, which the sum of first and visible count confirms below.
  for (int i = 0; i < 70000; ++i) view->GetChart()->ScrollStep(0);  // up to the end
  Paint();
  const int first = view->Model().m_nFirstVisible;
  EXPECT_GT(first, 65535);
  EXPECT_EQ(first + view->Model().m_nVisibleCount, 70000);
  HWND chart = view->GetChartHost()->m_hWnd;
  theme_.calls.clear();
  POINT p = RowInChart(view, 69990);
  ::ClientToScreen(chart, &p);
  window::input::MouseButton(WM_LBUTTONDOWN, p);
  window::input::MouseButton(WM_LBUTTONUP, p);
  window::PumpUntilIdle(false);
  ASSERT_EQ(view->Model().m_Selection.size(), 1u);
  // Cut to 16 bits, 69990 would become 69990 - 65536 = 4454, which is a valid row too, so the
  // mistake would select a wrong row without any error.
  EXPECT_EQ(view->Model().m_Selection[0], 69990) << "the full rowset row, not its low 16 bits";
  ::ScreenToClient(chart, &p);
  // The point was turned back into client coordinates just above, so the lambda converts a copy to
  // the screen again and leaves p as it is.
  window::input::MouseButton(WM_LBUTTONDBLCLK, [&] {
    POINT s = p;
    ::ClientToScreen(chart, &s);
    return s;
  }());
  window::PumpUntilIdle(false);
  EXPECT_TRUE(theme_.Called("drill"));
  LONG count = 0;
  LONG* selected = nullptr;
  CComPtr<ISAMPresentation> presentation;
  view->ExternalQueryInterface(&IID_ISAMPresentation, reinterpret_cast<void**>(&presentation.p));
  // The same row is read through the COM interface, since narrowing could also happen on the way
  // out of the model.
  presentation->GetSelectedRows(&count, &selected);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(selected[0], 69990);
  CoTaskMemFree(selected);
}

TEST_F(BarChartView, StatusTextsItemCountAndSelectionHints) {
  PrBarChartList* view = Open(&theme_);
  std::vector<LPARAM> words = {0};
  SFGenericCWnd* hidden = SFGenericCWnd::Instance();
  // The header has to come first, because the message carries a pointer to the NMHDR and the view
  // reaches the count behind it. The count starts at 0, so the 12 found afterwards was written by
  // the view.
  struct {
    NMHDR hdr;
    LPARAM count;
  } n{{hidden->GetHandle(), hidden->GetCtrlID(), kChartGetItemCount}, 0};
  EXPECT_EQ(view->SendMessage(WM_NOTIFY, hidden->GetCtrlID(), reinterpret_cast<LPARAM>(&n)), 1);
  EXPECT_EQ(n.count, 12);
  view->Model().m_Selection.clear();
  // With nothing selected, the part of the text about selected items is left out instead of
  // showing a zero.
  EXPECT_EQ(std::string(view->GetStatusText().GetString()), "12 items, 2 events.");
  theme_.calls.clear();
  view->UpdateView(nullptr, 0x20000000, nullptr);
  EXPECT_FALSE(theme_.Called("selection")) << "a selection hint of another view";
  view->UpdateView(nullptr, 0x20000000, view);
  EXPECT_TRUE(theme_.Called("selection"));
  // The selection was emptied above, so the single row found afterwards comes from this update.
  // The cast is needed because the constant doesn't fit a signed LONG.
  view->UpdateView(nullptr, static_cast<LONG>(0x80000000u), nullptr);
  EXPECT_EQ(view->Model().m_Rows.size(), 12u);
  EXPECT_EQ(view->Model().m_Selection.size(), 1u) << "a full update selects the first row";
}

// The tool bar's buttons do on a chart what they do on a table: a press
// reaches the theme as the command behind the button, or as a navigator
// step; the navigator buttons' state comes from the theme.
TEST_F(BarChartView, ToolBarButtonsRunTheirCommandsAndNavigatorSteps) {
  // An empty list in the table means that the button is accepted with S_OK but nothing reaches the
  // theme. The whole log is compared, so an extra call fails as much as a missing one.
  PrBarChartList* view = Open(&theme_);
  CComPtr<ISAMHeaderSubject> subject;
  ASSERT_EQ(view->ExternalQueryInterface(&IID_ISAMHeaderSubject, reinterpret_cast<void**>(&subject.p)), S_OK);
  const struct {
    UINT id;
    std::vector<std::string> calls;
  } presses[] = {
      {32834, {}},
      {32850, {}},
      {32835, {"command 32785"}},
      {32836, {"command 32777"}},
      {32841, {"command 61503"}},
      {32844, {"command 57261"}},
      {32846, {"navigate 3"}},
      {32848, {"navigate 5"}},
  };
  for (const auto& p : presses) {
    SCOPED_TRACE(p.id);
    theme_.calls.clear();
    EXPECT_EQ(subject->ExecuteCommand(p.id), S_OK);
    EXPECT_EQ(theme_.calls, p.calls);
  }
  ExpectButtonStates(subject, {{32835, 1, -1}, {32841, 1, 0}, {32846, 1, -1}, {32847, 0, -1}, {32850, 0, -1}});
}

// The drop of another result through a recording data-engine request.
class DropRequest : public testing_engine::Request {
 public:
  // The counters are static because the class factory makes the instances and the test never holds
  // one. They carry over between uses and must be set to zero before a drag.
  static inline int created = 0, tested = 0;
  DropRequest() { ++created; }
  // Accepts whatever it is given except null, so a refused drop in the test can't come from here.
  HRESULT AcceptsDataObject(IUnknown* object, VARIANT_BOOL* accepts) override {
    ++tested;
    *accepts = object ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
};

TEST_F(BarChartView, ADroppedResultIsComparedThroughANewRequestEachMove) {
  PrBarChartList* view = Open(&theme_);
  CComPtr<IUnknown> factory;
  com::Object<com::ClassFactory<DropRequest>>* f = nullptr;
  com::Object<com::ClassFactory<DropRequest>>::CreateInstance(&f);
  // The smart pointer takes the reference that keeps the factory alive through the registration.
  factory = static_cast<IClassFactory*>(f);
  DWORD cookie = 0;
  // From here on, a request created by this class id inside the process is a DropRequest, which
  // lets the test count how often the view asks for one.
  ASSERT_EQ(CoRegisterClassObject(CLSID_PrVelmoraRequest, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  CComPtr<IPrDataObject> data;
  ASSERT_EQ(host::CreateDataObject(&data.p), S_OK);
  CComQIPtr<IDataObject> dragged(data.p);
  ASSERT_TRUE(dragged);
  POINT at{200, 200};
  ::ClientToScreen(view->m_hWnd, &at);
  DropRequest::created = DropRequest::tested = 0;
  theme_.calls.clear();
  EXPECT_EQ(classlib::DragOverWindow(dragged, at, 0), DROPEFFECT_MOVE);
  EXPECT_EQ(DropRequest::created, 2) << "one request at the enter and one at the move";
  EXPECT_EQ(DropRequest::tested, 2);
  EXPECT_TRUE(theme_.compared.IsEqualObject(data));
  // The drop hands the object to the theme for comparison first and then refreshes the parts that
  // depend on the result, in this order.
  EXPECT_EQ(theme_.calls, (std::vector<std::string>{"compare", "ui info", "status bar", "show legend"}));
  // Revoked before the second drag, so that the view can no longer create a request and has to
  // refuse the same object at the same point.
  CoRevokeClassObject(cookie);
  theme_.calls.clear();
  EXPECT_EQ(classlib::DragOverWindow(dragged, at, 0), DROPEFFECT_NONE) << "no request object, no drop";
  EXPECT_TRUE(theme_.calls.empty());
}

// Checks both directions between theme and bar: the theme's mode picks the selected entry, and a
// choice in the bar is sent back as a mode. The grouping title also goes into the section name,
// which keeps the settings of each grouping apart.
TEST_F(BarChartView, HotspotChartKeepsASectionPerGroupingUnderItsGroupByBar) {
  theme_.hotspot = true;
  theme_.groupBy = 5;
  theme_.groupTitle = "Class";
  theme_.SetFocusColumn("FunctionName");
  theme_.SetThemeRowset(EventRowset(u"FunctionName", {u"Clockticks", u"Misses"},
                                    {{u"CRender::Blit", {8800, 40}},
                                     {u"CParser::Next", {5100, 210}},
                                     {u"CHeap::Alloc", {2600, 330}},
                                     {u"CList::Sort", {1400, 15}}}));
  auto* view = Open<HotSpotBarChartList>(&theme_, "Hotspots - Horizontal Bar Chart");
  ASSERT_NE(view->GetGroupByBar(), nullptr);
  EXPECT_TRUE(::IsWindow(view->GetGroupByBar()->m_hWnd));
  EXPECT_EQ(view->GetSelectedEntry(), 3) << "class is the fourth entry";
  // The qualified call runs the base class version, which gives the section without the grouping
  // suffix.
  const std::string base = view->PrBarChartList::GetPresentationSection().GetString();
  EXPECT_EQ(std::string(view->GetPresentationSection().GetString()), base + "-Class");
  CRect chart;
  view->GetChartRect(chart);
  EXPECT_EQ(chart.top, kGroupByBarHeight);
  CRect header;
  view->GetHeader()->GetWindowRect(&header);
  view->ScreenToClient(&header);
  EXPECT_EQ(header.top, kGroupByBarHeight) << "the header sits under the bar";
  // The entries are not in mode order: mode 3 is entry 1, 4 is entry 0, 5 is entry 3 and 6 is
  // entry 2. The last pair covers a mode outside these four.
  for (auto [mode, entry] : {std::pair{3, 1}, {4, 0}, {5, 3}, {6, 2}, {9, 9}}) {
    EXPECT_EQ(HotSpotBarChartList::EntryOfMode(mode), entry);
  }
  // The bar is the hotspot views' own: a choice of the user reaches the theme.
  HotSpotToolBar* bar = view->GetGroupByBar();
  EXPECT_EQ(bar->GetDlgCtrlID(), static_cast<int>(kGroupByBarId));
  CRect barRect;
  bar->GetWindowRect(&barRect);
  EXPECT_EQ(barRect.Height(), HotSpotToolBar::GetHeight());
  theme_.calls.clear();
  // Entry 1 must arrive at the theme as mode 3, the reverse of the mapping checked above.
  window::input::ChooseListItem(bar->List().m_hWnd, 1);
  window::PumpUntilIdle(false);
  EXPECT_TRUE(theme_.Called("group by 3")) << "RVA";
  EXPECT_EQ(view->GetSelectedEntry(), 1);
  window::input::ChooseListItem(bar->List().m_hWnd, 2);
  window::PumpUntilIdle(false);
  EXPECT_FALSE(theme_.Called("group by 6")) << "no source-file symbols: the entry is disabled";
  EXPECT_EQ(bar->List().GetCurSel(), 1) << "and the previous choice is back";
  theme_.calls.clear();
  view->UpdateView(nullptr, 0x20000000, view);
  EXPECT_FALSE(theme_.Called("selection")) << "only full updates reach the hotspot chart";
  // The theme's grouping changes without the bar being touched, so the entry can only follow
  // through the full update.
  theme_.groupBy = 3;
  theme_.groupTitle = "RVA";
  view->UpdateView(nullptr, static_cast<LONG>(0x80000000u), nullptr);
  EXPECT_EQ(view->GetSelectedEntry(), 1);
  EXPECT_TRUE(theme_.Called("ui info"));
  EXPECT_TRUE(theme_.Called("status bar"));
  view->SortRows(view->GetBarColumn(), 0, true);
  Paint();
  const std::string png = Snapshot("bar_chart_hotspots.png");
  // The bar is painted in the button face above the header.
  const auto px = Probe(png, {{300, GetSystemMetrics(SM_CYCAPTION) + 14}});
  ASSERT_EQ(px.size(), 2u);
  EXPECT_EQ(px[1], Rgba(GetSysColor(COLOR_BTNFACE)));
}

TEST_F(BarChartView, ModuleChartRowsCarryTheirProcessPathAndName) {
  theme_.SetFocusColumn("ModuleName");
  std::vector<ColumnDesc> columns = {{u"ModuleName", DBTYPE_WSTR, 80},
                                     {u"ProcessPath", DBTYPE_WSTR, 80},
                                     {u"ProcessName", DBTYPE_WSTR, 80},
                                     {u"Clockticks", DBTYPE_R8}};
  std::vector<std::vector<MemoryCell>> cells = {
      {std::u16string(u"ntdll.dll"), std::u16string(u"C:\\Windows\\"), std::u16string(u"notepad.exe"), 420.0},
      {std::u16string(u"kernel32.dll"), std::u16string(u"C:\\Apps\\"), std::u16string(u"calc.exe"), 130.0}};
  // The metadata names the same columns as the rowset. Only Clockticks is marked as an event,
  // which is what makes it a bar series and leaves the others as text.
  CComPtr<IPrRowsetColumns> meta =
      Metadata({{u"ModuleName", 0}, {u"ProcessPath", 0}, {u"ProcessName", 0}, {u"Clockticks", kColumnEvent}});
  CComPtr<IRowset> rowset;
  rowset.p = pelorin::oledb::CreateMemoryRowset(columns, cells, &IID_IPrRowsetColumns, meta);
  theme_.SetThemeRowset(rowset);
  auto* view = Open<ModuleBarChart>(&theme_, "Modules - Horizontal Bar Chart");
  ASSERT_EQ(view->Model().m_Rows.size(), 2u);
  std::vector<std::string> contexts;
  for (const BarRow& r : view->Model().m_Rows) contexts.push_back(view->Model().ContextOf(r).GetString());
  // Sorted here so that the check doesn't depend on the order in which the chart shows the rows.
  std::sort(contexts.begin(), contexts.end());
  EXPECT_EQ(contexts, (std::vector<std::string>{"C:\\Apps\\calc.exe", "C:\\Windows\\notepad.exe"}));
  // The display index used for the tooltip is set by painting, so it has to be read after this.
  Paint();
  const int d = view->Model().m_Rows[0].m_nDisplayIndex;
  ASSERT_GE(d, 0);
  const std::string tip = view->BuildViewTooltip(d).GetString();
  // The first line of the tooltip is the label, four spaces and the context; the values come after
  // the line break.
  EXPECT_EQ(tip.substr(0, tip.find('\n')), view->Model().LabelOf(view->Model().m_Rows[0]).str() + "    " +
                                               view->Model().ContextOf(view->Model().m_Rows[0]).GetString());
  const std::string png = Snapshot("bar_chart_modules.png");
  (void)png;
}

// The first and sixth values are 26.4 and 5.2 after scaling. Their logarithms give a length ratio
// of about 0.50, while a linear scale would give about 0.20, so the two can't be confused.
TEST_F(BarChartView, LogScaleBarsFollowTheLogarithmOfTheirValues) {
  PrBarChartList* view = Open(&theme_);
  view->SortRows(view->GetBarColumn(), 0, true);
  view->SendMessage(WM_COMMAND, kCmdToggleLogScale);
  Paint();
  EXPECT_TRUE(view->IsLogScale());
  EXPECT_EQ(ChartView(view).logBase, 10.0);
  const std::string png = Snapshot("bar_chart_log_scale.png");
  const RECT a = hosted::BarRect(view->GetChart(), 0, 0);  // 26.4
  const RECT b = hosted::BarRect(view->GetChart(), 0, 5);  // the sixth value
  const double va = view->Model().BarValueOf(view->Model().m_Rows[0], 0),
               vb = view->Model().BarValueOf(view->Model().m_Rows[5], 0);
  ASSERT_GT(a.right - a.left, 0);
  // A value of 1 has the logarithm 0 and so no length to measure, and a smaller one would turn the
  // ratio negative.
  ASSERT_GT(vb, 1.0);
  // The base cancels out in the ratio, so natural logarithms serve for a chart of base 10.
  EXPECT_NEAR(static_cast<double>(b.right - b.left) / (a.right - a.left), std::log(vb) / std::log(va), 0.02);
  (void)png;
}

TEST_F(BarChartView, WithoutTheChartClassTheLabelsShowWithoutBars) {
  // The chart's class is taken out of the registry for this test.
  const char* key = "CLSID\\{608E8B11-3690-11D1-8FD4-00AA00BD091C}";
  ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, key), ERROR_SUCCESS);
  PrBarChartList* view = Open(&theme_);
  EXPECT_EQ(view->GetChart(), nullptr);
  EXPECT_EQ(view->Model().m_Rows.size(), 12u);
  // This call and those up to the paint each reach for the chart in normal use. They are run here
  // to show that they also work while GetChart returns null.
  view->SortRows(view->GetBarColumn(), 0, true);
  view->SelectAllRows();
  view->OnToggleLogScale();
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  Paint();
  const std::string png = Snapshot("bar_chart_no_chart.png");
  // With no chart to give the visible range, the view has to work it out itself, starting from the
  // lowest row.
  EXPECT_EQ(view->Model().m_nFirstVisible, 0);
  EXPECT_GT(view->Model().m_nVisibleCount, 5);
  EXPECT_TRUE(classlib::TakeCaughtComErrors().empty()) << "no chart call was made without a chart";
  // Registers the control library again, because the deleted key would otherwise be missing for
  // the tests that run after this one.
  ASSERT_EQ(testkit::RegisterServerLibrary("liboutside_controls.so"), "");
  // The first label is drawn near the bottom of the plot.
  const gdi::Image image = gdi::RenderWindow(frame_.m_hWnd);
  CRect bars = view->GetColumnRect(view->GetBarColumn());
  // Worked up from the bottom: past the axis strip of 27, then half a row of 30 to the middle of
  // the lowest label. The caption height turns the client position into one in the picture.
  const int y = bars.bottom - 27 - 30 / 2 + GetSystemMetrics(SM_CYCAPTION);  // rows 30 apart for two slots
  int ink = 0;
  for (int py = y - 8; py <= y + 8; ++py) {
    for (int px = 24; px < 120; ++px) {
      if (GetRValue(image.At(px, py)) < 80) ++ink;
    }
  }
  EXPECT_GT(ink, 10) << "the first row's label";
  (void)png;
}

// Uses the real hotspot theme in place of the recording one, so the mode and title come from the
// theme itself and the expected values are read from it instead of being fixed.
TEST_F(BarChartView, HotspotChartFollowsTheHotspotThemesGrouping) {
  PrSamFunctionTheme hotspots;
  hotspots.SetThemeRowset(
      EventRowset(u"FunctionName", {u"Clockticks", u"Misses"}, {{u"main", {700, 9}}, {u"parse", {300, 40}}}), true);
  auto* view = Open<HotSpotBarChartList>(&hotspots, "Hotspots - Horizontal Bar Chart");
  EXPECT_EQ(view->GetSelectedEntry(), HotSpotBarChartList::EntryOfMode(hotspots.GetGroupByMode()));
  const std::string base = view->PrBarChartList::GetPresentationSection().GetString();
  EXPECT_EQ(std::string(view->GetPresentationSection().GetString()),
            base + "-" + hotspots.GetGroupByTitle().GetString());
  EXPECT_EQ(view->Model().m_Rows.size(), 2u);
  // The theme is local to this test, so the window that uses it has to be closed before the
  // function returns.
  frame_.DestroyWindow();
  window::PumpUntilIdle(false);
}

}  // namespace
}  // namespace chart_test
