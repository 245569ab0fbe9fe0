// What the framework, the themes and the theme windows rely on in the
// viewer, against the real viewer showing the bundled sample: one table of
// the notifications, commands and theme windows it must serve, then the
// theme windows' own checks run inside it (the tool bar's press through its
// owner, the legend's re-layout request from its own id, the navigator's
// four steps with the width asked at each).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "brevik/component.h"
#include "brevik/datasource.h"
#include "brevik/presentation.h"
#include "brevik/theme.h"
#include "maltrove/presentations/bar_chart.h"
#include "maltrove/presentations/legend.h"
#include "maltrove/presentations/navigator.h"
#include "maltrove/presentations/sam_toolbar.h"
#include "maltrove/presentations/subjects.h"
#include "maltrove/presentations/summary_pane.h"
#include "maltrove/themes/notifications.h"
#include "gdi/render.h"
#include "viewer_fixture.h"
#include "window/system.h"

namespace {

using namespace viewer_test;
using maltroveai::SamplingViewer;

// A hook on the viewer's window that keeps the codes sent to it.
class Recorder : public CSubclassWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY && lParam) {
      const auto* h = reinterpret_cast<const SAMNMHDR*>(lParam);
      codes.push_back(h->hdr.code);
      const LRESULT answer = CSubclassWnd::WindowProc(message, wParam, lParam);
      if (after) after(h->hdr.code);
      return answer;
    }
    return CSubclassWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<UINT> codes;
  std::function<void(UINT)> after;  // run once the viewer handled a notification
};

class Contract : public ViewerFixture {
 protected:
  void SetUp() override {
    ViewerFixture::SetUp();
    ASSERT_TRUE(host.Open("Pelorin Analyzer Sampling - [run.tb5]", 900, 600));
    v = host.viewer;
    data = OpenSample("contract");
    ASSERT_TRUE(data);
    ASSERT_EQ(CComQIPtr<IPrHostView>(host.control.p)->ShowDataObject(data), S_OK);
    ASSERT_TRUE(::IsWindow(v->Presentation()));
    // The result's settings show the legend and the selection summary
    // beside the presentation: the cases start without them, the summary
    // taken down by its tool-bar button as a user does.
    if (v->Legend()->IsEnable()) Notify(v->Window(), SAMN_TOGGLELEGEND);
    ASSERT_TRUE(v->AuxSplitter()) << "the settings' summary pane is not shown";
    CComPtr<ISAMHeaderSubject> header = v->PresentationAs<ISAMHeaderSubject>();
    ASSERT_TRUE(header);
    ASSERT_EQ(header->ExecuteCommand(32841), S_OK);
    ASSERT_FALSE(v->AuxSplitter()) << "the summary button left its split window";
    ASSERT_EQ(::GetParent(v->Presentation()), v->Window());
    recorder.AttachHook(v->Window());
  }
  // What a theme sends for one of its presentations: its data source, its
  // theme and the presentation's index.
  std::unique_ptr<SFInfo> PresentationInfo(int index) {
    SFDataSource* source = SFComponentRepository::Instance()->GetSFDataSource(data);
    auto info = std::make_unique<SFInfo>(&kSamplingFactoryId);
    info->m_pDataSource = source;
    info->m_pTheme = source ? source->GetFirstLivedTheme() : nullptr;
    SFInfo* shown = GetBREVIKInfoFromIDO(data);
    const int theme = shown && shown->GetCreateContext() ? shown->GetCreateContext()->m_nThemeIndex : 0;
    info->SetCreateContext(new SFCreateContext(theme, index, true, true, false, info->m_pTheme));
    return info;
  }
  void TearDown() override {
    recorder.AttachHook(nullptr);
    host.Close();
    ViewerFixture::TearDown();
  }
  CWnd* Shown() const { return CWnd::FromHandlePermanent(v->Presentation()); }
  ViewerHost host;
  SamplingViewer* v = nullptr;
  CComPtr<IPrDataObject> data;
  Recorder recorder;
};

TEST_F(Contract, TheViewerServesWhatTheFrameworkThemesAndThemeWindowsRelyOn) {
  const HWND w = v->Window();
  const std::unique_ptr<SFInfo> summary = PresentationInfo(2), chart = PresentationInfo(1), table = PresentationInfo(0);
  struct Case {
    const char* line;
    std::function<bool()> holds;
  };
  const std::vector<Case> cases = {
      {"the viewer's window is the parent every shown presentation reports",
       [&] {
         CComPtr<ISAMPresentation> p = v->PresentationAs<ISAMPresentation>();
         CWnd* parent = nullptr;
         return p && SUCCEEDED(p->GetParentWindow(&parent)) && parent && parent->m_hWnd == w;
       }},
      {"the tool bar: run-time class SamToolBar, id 59392, the viewer its notify target",
       [&] {
         return v->ToolBar()->IsKindOf(RUNTIME_CLASS(SamToolBar)) && ::GetDlgCtrlID(v->ToolBar()->m_hWnd) == 59392 &&
                v->ToolBar()->GetNotifyTarget() == w;
       }},
      {"the legend: run-time class PrViewLegend, style 0x50000000, 1 x 1 at 0,0, id 59737",
       [&] {
         return v->Legend()->IsKindOf(RUNTIME_CLASS(PrViewLegend)) && ::GetDlgCtrlID(v->Legend()->m_hWnd) == 59737 &&
                (v->Legend()->GetStyle() & 0x50000000) == 0x50000000 &&
                RectIn(v->Legend()->m_hWnd, w) == CRect(0, 0, 1, 1);
       }},
      {"the navigator: run-time class SamNavgator, style 0x52000000, id 1987",
       [&] {
         SamNavgator* n = v->Navigator();
         return n && (n->GetStyle() & 0x52000000) == 0x52000000 && ::GetDlgCtrlID(n->m_hWnd) == 1987;
       }},
      {"wired: the tool bar and legend subjects and the navigator's presentation",
       [&] {
         return v->ToolBar()->GetSubject() != nullptr && v->Legend()->GetNotifyTarget() == w &&
                v->Navigator()->GetSubjectWindow() == v->Presentation();
       }},
      {"a handled notification answers 1; another sender's is not handled",
       [&] { return Notify(w, SAMN_UPDATETOOLBAR) == 1 && Notify(w, SAMN_UPDATETOOLBAR, 0, 0, nullptr, 4242) == 0; }},
      {"SAMN_NAVIGATORSTEP re-lays out with the width the navigator answers",
       [&] {
         ::MoveWindow(v->Presentation(), 0, 0, 10, 10, FALSE);
         Notify(w, SAMN_NAVIGATORSTEP);
         return RectIn(v->Presentation(), w).left == v->Navigator()->GetWidth();
       }},
      {"SAMN_UPDATESTATUSBAR shows the subject's status text and counts",
       [&] {
         v->StatusBar().SetPaneText(1, "stale");
         Notify(w, SAMN_UPDATESTATUSBAR);
         return v->StatusBar().GetPaneText(1) != CString("stale");
       }},
      {"SAMN_GETCHILDFRAME answers the frame given (none here)",
       [&] {
         SAMNMHDR h;
         Notify(w, SAMN_GETCHILDFRAME, 99, 0, &h);
         return h.word4 == 0;
       }},
      {"SAMN_SHOWLEGEND shows the legend below the presentation, the presentation's pane less the legend's 107",
       [&] {
         Notify(w, SAMN_SHOWLEGEND);
         CRect client;
         ::GetClientRect(w, &client);
         int current = 0, least = 0;
         if (!v->LegendSplitter()) return false;
         v->LegendSplitter()->GetRowInfo(0, current, least);
         return current == client.Height() - v->ToolBarHeight() - PrViewLegend::kHeight &&
                RectIn(v->Legend()->m_hWnd, w).top > RectIn(v->Presentation(), w).bottom;
       }},
      {"SAMN_ISLEGENDVISIBLE answers the legend's state",
       [&] {
         SAMNMHDR h;
         Notify(w, SAMN_ISLEGENDVISIBLE, 0, 0, &h);
         return h.word4 == 1;
       }},
      {"SAMN_UPDATELEGEND hands the legend its subject again, the viewer still its target",
       [&] { return Notify(w, SAMN_UPDATELEGEND) == 1 && v->Legend()->GetNotifyTarget() == w; }},
      {"SAMN_LEGENDCLICK goes on to the presentation, answering 1", [&] { return Notify(w, SAMN_LEGENDCLICK) == 1; }},
      {"SAMN_TOGGLELEGEND hides a shown legend and removes its split window",
       [&] {
         Notify(w, SAMN_TOGGLELEGEND);
         return !v->LegendSplitter() && ::GetParent(v->Presentation()) == w;
       }},
      {"SAMN_UPDATEUIINFO re-binds the tool bar to the presentation's header subject",
       [&] {
         v->ToolBar()->SetSubject(nullptr);
         Notify(w, SAMN_UPDATEUIINFO);
         return v->ToolBar()->GetSubject() != nullptr;
       }},
      {"commands 57252 and 57254 reach the presentation (select all selects every row)",
       [&] {
         CComQIPtr<IPrRavAradiv>(host.control.p)->SelectAll();
         CComPtr<ISAMPresentation> p = v->PresentationAs<ISAMPresentation>();
         LONG rows = 0;
         return p && SUCCEEDED(p->GetNumberOfSelectedRows(&rows)) && rows > 0;
       }},
      {"SAMN_OPENAUXVIEW puts the selection summary beside the presentation in a split window",
       [&] {
         const int id = ::GetDlgCtrlID(v->Presentation());
         Notify(w, SAMN_OPENAUXVIEW, 0, reinterpret_cast<LONG_PTR>(summary.get()));
         return v->AuxSplitter() && ::GetParent(v->Presentation()) == v->AuxSplitter()->m_hWnd &&
                ::GetDlgCtrlID(v->AuxSplitter()->m_hWnd) == id;
       }},
      {"SAMN_SHOWAUXVIEW closes the split and the presentation takes its place and id",
       [&] {
         if (!v->AuxSplitter()) return false;
         const int id = ::GetDlgCtrlID(v->AuxSplitter()->m_hWnd);
         const HWND split = v->AuxSplitter()->m_hWnd;
         Notify(w, SAMN_SHOWAUXVIEW, 0, reinterpret_cast<LONG_PTR>(summary.get()));
         return !v->AuxSplitter() && !::IsWindow(split) && ::GetParent(v->Presentation()) == w &&
                ::GetDlgCtrlID(v->Presentation()) == id;
       }},
      {"SAMN_SHOWAUXVIEW a second time does nothing",
       [&] {
         const HWND before = v->Presentation();
         Notify(w, SAMN_SHOWAUXVIEW, 0, reinterpret_cast<LONG_PTR>(summary.get()));
         return !v->AuxSplitter() && v->Presentation() == before && ::IsWindowVisible(before);
       }},
      {"the view swap shows the theme's other presentation in its place and hides the one it replaces",
       [&] {
         const HWND before = v->Presentation();
         for (SFInfo* info : {chart.get(), table.get()}) {
           Notify(w, SFTheme::m_nPrViewSwapNotify, reinterpret_cast<LONG_PTR>(info));
           if (v->Presentation() != before) break;  // the other one of the two
         }
         const HWND shown = v->Presentation();
         return shown != before && ::IsWindow(before) && !::IsWindowVisible(before) && ::IsWindowVisible(shown) &&
                ::GetParent(shown) == w;
       }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.holds()) << c.line;

  // Swapped back to its bar chart, with the legend, as a user sees it.
  Notify(w, SFTheme::m_nPrViewSwapNotify, reinterpret_cast<LONG_PTR>(chart.get()));
  Notify(w, SAMN_SHOWLEGEND);
  host::PumpMessages();
  std::string error;
  ASSERT_TRUE(gdi::SnapshotWindow(host.frame, testkit::ProgramFolder() + "/viewer_bar_chart_legend.png", &error))
      << error;
}

// The dark (text) pixels of a window's picture inside a rectangle of it.
int DarkPixels(HWND wnd, const CRect& area) {
  const gdi::Image image = gdi::RenderWindow(wnd);
  int dark = 0;
  for (int y = std::max(0, static_cast<int>(area.top)); y < std::min(image.height, static_cast<int>(area.bottom)); ++y)
    for (int x = std::max(0, static_cast<int>(area.left)); x < std::min(image.width, static_cast<int>(area.right));
         ++x) {
      const COLORREF c = image.At(x, y);
      if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 80) ++dark;
    }
  return dark;
}

TEST_F(Contract, APresentationSwappedInShowsItsRowsAndTheChartShownAgainItsLabels) {
  const HWND w = v->Window();
  const std::unique_ptr<SFInfo> chart = PresentationInfo(1), table = PresentationInfo(0);
  const auto swapTo = [&](SFInfo* info) {
    Notify(w, SFTheme::m_nPrViewSwapNotify, reinterpret_cast<LONG_PTR>(info));
    host::PumpMessages();
  };
  swapTo(chart.get());
  swapTo(table.get());

  // The table reached by the swap hosts its grid, filled with the result's rows.
  CComPtr<ISAMPresentation> shown = v->PresentationAs<ISAMPresentation>();
  ASSERT_TRUE(shown);
  HWND grid = nullptr;
  ASSERT_EQ(shown->GetGridWindow(&grid), S_OK);
  ASSERT_TRUE(::IsWindow(grid)) << "the swapped-in table has no grid";
  EXPECT_TRUE(::IsWindowVisible(grid));
  EXPECT_TRUE(::IsChild(v->Presentation(), grid));
  CComQIPtr<IPrRavAradiv>(host.control.p)->SelectAll();
  LONG rows = 0;
  EXPECT_TRUE(SUCCEEDED(shown->GetNumberOfSelectedRows(&rows)) && rows > 0);
  CRect table_area;
  ::GetClientRect(v->Presentation(), &table_area);
  EXPECT_GT(DarkPixels(v->Presentation(), table_area), 200) << "the table shows no rows";
  std::string error;
  ASSERT_TRUE(gdi::SnapshotWindow(host.frame, testkit::ProgramFolder() + "/viewer_table_swapped.png", &error)) << error;

  // Back to the chart, every row selected: its label column names the rows.
  swapTo(chart.get());
  CComQIPtr<IPrRavAradiv>(host.control.p)->SelectAll();
  host::PumpMessages();
  CRect labels;
  ::GetClientRect(v->Presentation(), &labels);
  labels.top += 24;  // below the header
  labels.right = labels.left + labels.Width() / 5;
  EXPECT_GT(DarkPixels(v->Presentation(), labels), 200) << "the chart shown again draws an empty label column";
  ASSERT_TRUE(gdi::SnapshotWindow(host.frame, testkit::ProgramFolder() + "/viewer_bar_chart_swapped_back.png", &error))
      << error;
}

TEST_F(Contract, ThePressOfAToolBarButtonReachesThePresentationThroughItsOwner) {
  // The tool bar's owner is the viewer: a button's command comes back to the
  // tool bar and on to the subject, and the legend asks for its re-layout
  // from its own id once Enable has returned.
  EXPECT_EQ(v->ToolBar()->GetOwner()->m_hWnd, v->Window());
  recorder.codes.clear();
  v->Legend()->Enable(true);
  ::MoveWindow(v->Presentation(), 0, 0, 10, 10, FALSE);
  host::PumpMessages();
  ASSERT_NE(std::find(recorder.codes.begin(), recorder.codes.end(), static_cast<UINT>(SAMN_LEGENDRELAYOUT)),
            recorder.codes.end());
  EXPECT_EQ(RectIn(v->Presentation(), v->Window()).left, v->Navigator()->GetWidth())
      << "the posted request re-laid out the viewer";
}

// The summary button pressed on the result's bar chart, as the tool bar's
// click sends it to its owner: the selection summary opens beside the chart
// with the totals of the chart's selected rows, the button checked; a
// second press takes it down and the chart fills the view again.
TEST_F(Contract, TheSummaryButtonOfABarChartShowsTheTotalsOfItsSelectedRowsBesideIt) {
  const HWND w = v->Window();
  auto* chart = dynamic_cast<PrBarChartList*>(Shown());
  ASSERT_TRUE(chart) << "the result does not open on its bar chart";
  const CRect alone = RectIn(v->Presentation(), w);
  const auto checked = [&] {
    v->ToolBar()->RefreshContent();
    return ::SendMessageA(v->ToolBar()->m_hWnd, TB_ISBUTTONCHECKED, 32841, 0) != 0;
  };
  EXPECT_FALSE(checked());
  ::SendMessageA(w, WM_COMMAND, MAKEWPARAM(32841, 0), reinterpret_cast<LPARAM>(v->ToolBar()->m_hWnd));
  host::PumpMessages();
  ASSERT_TRUE(v->AuxSplitter()) << "the summary button opened no split window";
  EXPECT_EQ(::GetParent(v->Presentation()), v->AuxSplitter()->m_hWnd);
  auto* summary = dynamic_cast<SummaryPane*>(v->AuxSplitter()->GetPane(0, 1));
  ASSERT_TRUE(summary) << "the split window's second pane is not the selection summary";
  EXPECT_TRUE(::IsWindowVisible(summary->m_hWnd));
  EXPECT_GT(RectIn(summary->m_hWnd, w).left, RectIn(v->Presentation(), w).right)
      << "the summary is not beside the chart";
  EXPECT_TRUE(checked());

  // The first event's total is the sum of the selected rows' samples: the
  // first row as the chart opens, then every row.
  const BarChartModel& model = chart->Model();
  ASSERT_FALSE(model.m_Rows.empty());
  const auto total = [&] {
    CComVariant cell;
    summary->GetGrid()->GetCell(1, summary->ColumnIds()[1], &cell);
    return cell.vt == VT_R8 ? cell.dblVal : -1.0;
  };
  double first = 0, all = 0;
  for (const BarRow& row : model.m_Rows) {
    if (row.m_nRowsetRow == model.m_Selection.front()) first = model.SampleOf(row, 0);
    all += model.SampleOf(row, 0);
  }
  ASSERT_EQ(model.m_Selection.size(), 1u);
  EXPECT_EQ(total(), first);
  CComQIPtr<IPrRavAradiv>(host.control.p)->SelectAll();
  host::PumpMessages();
  EXPECT_EQ(total(), all);
  EXPECT_GT(all, first);
  std::string error;
  ASSERT_TRUE(gdi::SnapshotWindow(host.frame, testkit::ProgramFolder() + "/viewer_bar_chart_summary.png", &error))
      << error;

  ::SendMessageA(w, WM_COMMAND, MAKEWPARAM(32841, 0), reinterpret_cast<LPARAM>(v->ToolBar()->m_hWnd));
  host::PumpMessages();
  EXPECT_FALSE(v->AuxSplitter());
  EXPECT_FALSE(checked());
  EXPECT_EQ(RectIn(v->Presentation(), w), alone);
}

TEST_F(Contract, TheNavigatorOpensInFourStepsEachReLaidOutWithTheWidthItAnswers) {
  auto clock = std::make_shared<window::ManualClock>(1000);
  window::SetClock(clock);
  SamNavgator* n = v->Navigator();
  ASSERT_EQ(n->GetWidth(), SamNavgator::kStripWidth);
  window::PumpUntilIdle();  // the strip paints its tab
  const CRect tab = n->Services().front()->GetRect();
  ASSERT_FALSE(tab.IsRectEmpty());
  POINT p{tab.CenterPoint().x, tab.CenterPoint().y};
  ::ClientToScreen(n->m_hWnd, &p);
  std::vector<int> widths{RectIn(v->Presentation(), v->Window()).left};
  // The presentation's left edge after each step is the width answered.
  recorder.after = [&](UINT code) {
    if (code == SAMN_NAVIGATORSTEP) widths.push_back(RectIn(v->Presentation(), v->Window()).left);
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  window::input::MouseButton(WM_LBUTTONDOWN, p);
  window::input::MouseButton(WM_LBUTTONUP, p);
  while (n->GetWidth() < SamNavgator::kExpandedWidth || !(n->AnimationState() & SamNavgator::kReady)) {
    window::PumpUntilIdle();
    if (std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  window::PumpUntilIdle();
  recorder.after = nullptr;
  EXPECT_EQ(widths, (std::vector<int>{20, 80, 140, 200, 240}));
  EXPECT_EQ(RectIn(n->m_hWnd, v->Window()).Width(), 240);
  std::string error;
  ASSERT_TRUE(gdi::SnapshotWindow(host.frame, testkit::ProgramFolder() + "/viewer_navigator_open.png", &error))
      << error;
  window::SetClock(nullptr);
}

}  // namespace
