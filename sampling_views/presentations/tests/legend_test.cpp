// The legend in the viewer stand-in over a presentation's legend subject:
// column kinds by title, row keys, the last tick, clicks sent with the
// hidden window's header, re-layout requests posted with the legend's own
// header, a subject detached, a column rewritten, a row scrolled into view,
// and the legend's picture.
#include <gtest/gtest.h>

#include "brevik/windows.h"
#include "hosted_controls/grid.h"
#include "legend_subject.h"
#include "maltrove/presentations/legend.h"
#include "oleaut/smart.h"
#include "test_viewer.h"
#include "testkit/testkit.h"
#include "window/system.h"
#include "window_test_support.h"

namespace {

using windows_test::BarChartLegend;
using windows_test::LegendSubject;

class LegendFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string failure = testkit::RegisterServerLibrary("liboutside_controls.so");
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(viewer.Make("Sampling - Hotspots", 640, 360, false, true));
    subject.Attach(com::ObjectNoLock<LegendSubject>::Create());
    BarChartLegend(*subject);
    Attach();
  }
  void TearDown() override {
    viewer.DestroyWindow();
    window::PumpUntilIdle(false);
  }
  void Attach() {
    viewer.legend->SetSubject(nullptr);
    viewer.legend->SetSubject(subject);
    viewer.legend->SetNotifyTarget(viewer.m_hWnd);
    viewer.legend->Enable(true);
    window::PumpUntilIdle();
  }
  IGridControl* Grid() { return viewer.legend->Grid(); }
  LONG Column(int position) { return viewer.legend->ColumnIds().at(static_cast<std::size_t>(position)); }
  CComVariant Cell(LONG row, LONG column) {
    CComVariant v;
    EXPECT_EQ(Grid()->GetCell(row, column, &v), S_OK);
    return v;
  }
  void ClickCell(LONG row, LONG column) {
    windows_test::ClickInGrid(Grid(), hosted::GridCellRect(Grid(), row, column));
    window::PumpUntilIdle();
  }
  int Count(UINT code) {
    return static_cast<int>(std::count(viewer.notifications.begin(), viewer.notifications.end(), code));
  }

  testkit::ScratchHome home{"legend"};  // COM started, a registry of its own
  TestViewer viewer;
  CComPtr<LegendSubject> subject;
};

TEST_F(LegendFixture, ColumnKindsByTitle) {
  hosted::GridView view;
  ASSERT_TRUE(hosted::ReadGrid(Grid(), &view));
  ASSERT_EQ(viewer.legend->ColumnIds().size(), 6u);
  const LONG kinds[] = {hosted::kText, hosted::kTickBox, hosted::kPicture, hosted::kText, hosted::kText, hosted::kText};
  const char16_t* shown[] = {u"", u"", u"", u"Event", u"Samples", u"Scale"};
  for (int p = 0; p < 6; ++p) {
    SCOPED_TRACE(p);
    const auto& c = view.columns.at(static_cast<std::size_t>(Column(p) - 1));
    EXPECT_EQ(c.kind, kinds[p]);
    EXPECT_EQ(c.title, shown[p]);
    CComVariant data;
    Grid()->GetColumnData(Column(p), &data);
    EXPECT_EQ(data.lVal, p) << "each column carries its position";
  }
  // The colour cell: two blanks and two tabs on the series' colour.
  EXPECT_EQ(std::u16string(Cell(1, Column(0)).bstrVal), u"  \t\t");
  sfColor::SFColor clockticks{CString("Clockticks")};
  EXPECT_EQ(hosted::GridCellBackColor(Grid(), 1, Column(0)), clockticks.GetRGB());
  // Tick boxes hold 2-byte integers; one is ticked.
  EXPECT_EQ(Cell(1, Column(1)).vt, VT_I2);
  EXPECT_EQ(Cell(1, Column(1)).iVal, 1);
  EXPECT_EQ(Cell(2, Column(1)).iVal, 0);
  EXPECT_EQ(viewer.legend->TickCount(), 1);
  // Pictures: "2 " the arrow up (icon 1087), "0 " the dot (1085).
  auto iconOf = [&](LONG row) {
    CComVariant v = Cell(row, Column(2));
    EXPECT_EQ(v.vt, VT_DISPATCH);
    return PictureHandle(v.pdispVal);
  };
  EXPECT_NE(iconOf(1), nullptr);
  EXPECT_NE(iconOf(1), iconOf(2));
  EXPECT_EQ(std::u16string(Cell(2, Column(3)).bstrVal), u"Instructions Retired");
  EXPECT_EQ(view.elementColors.at(3), GetSysColor(COLOR_BTNFACE)) << "the area beyond the cells";
}

TEST_F(LegendFixture, RowKeysOnlyWhenTheListsAgree) {
  struct Case {
    std::vector<LONG> keys;
    LONG first, second;
  };
  for (const Case& c : {Case{{7}, 0, 0}, Case{{7, 9}, 7, 9}, Case{{7, 9, 11}, 0, 0}}) {
    subject->keys = c.keys;
    viewer.legend->RefreshContent();
    CComVariant a, b;
    Grid()->GetRowData(1, &a);
    Grid()->GetRowData(2, &b);
    EXPECT_EQ(a.lVal, c.first) << c.keys.size();
    EXPECT_EQ(b.lVal, c.second) << c.keys.size();
  }
}

TEST_F(LegendFixture, TickClicksAndTheLastTick) {
  std::vector<SAMNMHDR> clicks;
  viewer.onLegendClick = [&](const SAMNMHDR& n) { clicks.push_back(n); };
  ClickCell(1, Column(1));  // the only ticked box
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(Cell(1, Column(1)).iVal, 1);
  ClickCell(2, Column(1));
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].hdr.hwndFrom, SFGenericCWnd::Instance()->GetHandle());
  EXPECT_EQ(clicks[0].hdr.idFrom, SFGenericCWnd::Instance()->GetCtrlID());
  EXPECT_EQ(clicks[0].word4, 1) << "the row's key";
  EXPECT_EQ(clicks[0].word5, 1) << "the column's position";
  EXPECT_EQ(clicks[0].word6, 1) << "now ticked";
  EXPECT_EQ(viewer.legend->TickCount(), 2);
  ClickCell(1, Column(1));
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[1].word4, 0);
  EXPECT_EQ(clicks[1].word6, 0);
  // A picture click: its row and column, state 0.
  ClickCell(2, Column(2));
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(clicks[2].word4, 1);
  EXPECT_EQ(clicks[2].word5, 2);
  EXPECT_EQ(clicks[2].word6, 0);
  // A text cell sends nothing.
  ClickCell(2, Column(4));
  EXPECT_EQ(clicks.size(), 3u);
  // The header row of a tick-box column sends nothing either.
  windows_test::ClickInGrid(Grid(), hosted::GridHeaderRect(Grid(), Column(1)));
  window::PumpUntilIdle();
  EXPECT_EQ(clicks.size(), 3u);
}

TEST_F(LegendFixture, EnableTwiceAndTheReLayoutHeader) {
  viewer.legend->Enable(false);
  window::PumpUntilIdle();
  EXPECT_EQ(viewer.legend->GetHeight(), 0);
  const int before = Count(SAMN_LEGENDRELAYOUT);
  const int calls = subject->columnCalls;
  viewer.legend->Enable(true);
  viewer.legend->Enable(true);
  window::PumpUntilIdle();
  EXPECT_EQ(Count(SAMN_LEGENDRELAYOUT), before + 1);
  EXPECT_EQ(subject->columnCalls, calls + 1) << "refreshed once";
  EXPECT_EQ(viewer.legend->GetHeight(), 107);
  ASSERT_FALSE(viewer.relayoutHeaders.empty());
  const NMHDR& h = viewer.relayoutHeaders.back();
  EXPECT_EQ(h.hwndFrom, viewer.legend->m_hWnd) << "the legend's own header";
  EXPECT_EQ(h.idFrom, TestViewer::kLegendId);
  // Placed again: below the presentation's place in a splitter of two rows,
  // that place as tall as the area less the legend's 107 pixels, the legend
  // the rest.
  PrSplitterWnd* split = viewer.LegendSplitter();
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(::GetParent(viewer.legend->m_hWnd), split->m_hWnd);
  EXPECT_EQ(split->GetPane(1, 0), CWnd::FromHandle(viewer.legend->m_hWnd));
  CRect area, upper, legend;
  split->GetClientRect(&area);
  split->GetPane(0, 0)->GetWindowRect(&upper);
  viewer.legend->GetWindowRect(&legend);
  split->ScreenToClient(&upper);
  split->ScreenToClient(&legend);
  EXPECT_EQ(upper.Height(), area.Height() - 107);
  EXPECT_EQ(legend.top, upper.bottom + 7);
  EXPECT_EQ(legend.bottom, area.bottom - 2);
  // Hidden: the legend back with the viewer under its own id at 0,0 and 1 x 1,
  // the splitter gone.
  viewer.legend->Enable(false);
  window::PumpUntilIdle();
  EXPECT_EQ(viewer.LegendSplitter(), nullptr);
  EXPECT_EQ(::GetParent(viewer.legend->m_hWnd), viewer.m_hWnd);
  EXPECT_EQ(::GetDlgCtrlID(viewer.legend->m_hWnd), static_cast<int>(TestViewer::kLegendId));
  viewer.legend->GetWindowRect(&legend);
  viewer.ScreenToClient(&legend);
  EXPECT_EQ(legend, CRect(0, 0, 1, 1));
}

TEST_F(LegendFixture, WithoutASubjectOrTargetNothingIsSentOrPosted) {
  std::vector<SAMNMHDR> clicks;
  viewer.onLegendClick = [&](const SAMNMHDR& n) { clicks.push_back(n); };
  viewer.legend->SetSubject(nullptr);
  LONG columns = 0;
  Grid()->LastColumn(&columns);
  EXPECT_EQ(columns, 0) << "emptied";
  EXPECT_EQ(viewer.legend->GetNotifyTarget(), nullptr);
  // A new subject, no target yet: clicks and re-layouts go nowhere.
  viewer.legend->SetSubject(subject);
  const int posted = Count(SAMN_LEGENDRELAYOUT);
  viewer.legend->Enable(false);
  viewer.legend->Enable(true);
  ClickCell(2, Column(1));
  window::PumpUntilIdle();
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(Count(SAMN_LEGENDRELAYOUT), posted);
  viewer.legend->SetNotifyTarget(viewer.m_hWnd);
  ClickCell(2, Column(2));
  EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(LegendFixture, RefreshColumnRecountsTheTicks) {
  subject->rows[1][1] = "1 ";
  viewer.legend->RefreshContent();
  EXPECT_EQ(viewer.legend->TickCount(), 2);
  // The presentation unticks one; rewriting the column counts again.
  subject->rows[1][1] = "0 ";
  viewer.legend->RefreshColumn(1);
  EXPECT_EQ(viewer.legend->TickCount(), 1);
  EXPECT_EQ(Cell(2, Column(1)).iVal, 0);
  std::vector<SAMNMHDR> clicks;
  viewer.onLegendClick = [&](const SAMNMHDR& n) { clicks.push_back(n); };
  ClickCell(1, Column(1));
  EXPECT_TRUE(clicks.empty()) << "the last tick still holds";
  // A sort picture rewritten: the dot moves to the first row.
  const HANDLE dot = PictureHandle(Cell(2, Column(2)).pdispVal);
  subject->rows[0][2] = "0 ";
  subject->rows[1][2] = "1 ";
  viewer.legend->RefreshColumn(2);
  EXPECT_EQ(PictureHandle(Cell(1, Column(2)).pdispVal), dot);
  EXPECT_NE(PictureHandle(Cell(2, Column(2)).pdispVal), dot) << "\"1 \": the dot with the arrow down";
}

TEST_F(LegendFixture, MakeRowVisibleScrollsToTheKeyedRow) {
  subject->rows.clear();
  subject->keys.clear();
  for (int i = 0; i < 40; ++i) {
    const std::string name = "Event " + std::to_string(i);
    subject->rows.push_back({name.c_str(), "1 ", "0 ", name.c_str(), "1", "1x"});
    subject->keys.push_back(100 + i);
  }
  viewer.legend->RefreshContent();
  viewer.legend->MakeRowVisible(135);
  hosted::GridView view;
  ASSERT_TRUE(hosted::ReadGrid(Grid(), &view));
  EXPECT_GT(view.topRow, 30);
  const RECT r = hosted::GridCellRect(Grid(), 36, Column(3));
  EXPECT_LT(r.left, r.right) << "row 36 in view";
}

TEST_F(LegendFixture, Picture) {
  subject->rows.push_back({"Cache Misses", "1 ", "1 ", "Cache Misses", "512", " 1.00000000000x"});
  subject->keys.push_back(2);
  viewer.legend->RefreshContent();
  window::PumpUntilIdle();
  const gdi::Image image = gdi::RenderWindow(viewer.m_hWnd);
  const std::string path = windows_test::SavePicture(image, "legend_bar_chart");
  // The strip in the inactive caption colour, the colour cells in the series'.
  const POINT strip = windows_test::InFrame(viewer.m_hWnd, viewer.legend->Caption().m_hWnd, POINT{300, 9});
  EXPECT_EQ(image.At(strip.x, strip.y), GetSysColor(COLOR_INACTIVECAPTION));
  LONG handle = 0;
  Grid()->GetWindow(&handle);
  const HWND grid = reinterpret_cast<HWND>(static_cast<LONG_PTR>(handle));
  std::vector<std::string> points;
  std::string expected;
  // Sixteen blanks in the grid's font.
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                           CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH, "MS Sans Serif");
  HGDIOBJ old = SelectObject(dc, font);
  SIZE sixteen{0, 0};
  GetTextExtentPoint32A(dc, "                ", 16, &sixteen);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  const int blanks = static_cast<int>(sixteen.cx);
  ASSERT_GT(blanks, 16);
  for (LONG row = 1; row <= 3; ++row) {
    const RECT r = hosted::GridCellRect(Grid(), row, Column(0));
    const POINT at = windows_test::InFrame(viewer.m_hWnd, grid, POINT{r.left + 3, (r.top + r.bottom) / 2});
    sfColor::SFColor colour{CString(subject->rows[static_cast<std::size_t>(row - 1)][0])};
    EXPECT_EQ(image.At(at.x, at.y), colour.GetRGB()) << row;
    // The blanks and tabs show as the colour alone, as wide as they
    // expand to (16 blanks) with the cell's margins.
    const POINT first = windows_test::InFrame(viewer.m_hWnd, grid, POINT{r.left, r.top});
    int ink = 0;
    for (int y = first.y; y < first.y + (r.bottom - r.top) - 1; ++y)
      for (int x = first.x; x < first.x + (r.right - r.left) - 1; ++x) ink += image.At(x, y) != colour.GetRGB();
    EXPECT_EQ(ink, 0) << "row " << row << ": nothing drawn over the colour";
    EXPECT_GE(r.right - r.left, blanks + 12) << row;
    points.push_back(std::to_string(at.x) + "," + std::to_string(at.y));
    expected += windows_test::Rgb(colour.GetRGB());
  }
  points.push_back(std::to_string(strip.x) + "," + std::to_string(strip.y));
  expected += windows_test::Rgb(GetSysColor(COLOR_INACTIVECAPTION));
  const std::string probe = windows_test::ProbePicture(path, points);
  if (probe.empty()) GTEST_SKIP() << "python3 is not available";
  EXPECT_EQ(probe, std::to_string(image.width) + " " + std::to_string(image.height) + "\n" + expected);
}

}  // namespace
