// The viewer's layout for a client size, its count texts, its dispatch of
// (message, code, sender) to handlers, and its status bar in a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MaltroveAI/viewer_parts.h"
#include "classlib/module.h"
#include "gdi/render.h"
#include "maltrove/themes/notifications.h"
#include "testkit/testkit.h"

namespace {

using namespace maltroveai;
using P = ViewerPlacement;

// A viewer whose presentation offers a header subject: every flag set.
ViewerLayoutInput WithSubject(int toolBar, bool status, int navigator) {
  // The window members say that a window exists, the flag members that it is wanted. The legend
  // splitter is left at its default, so the main window gets the pane.
  ViewerLayoutInput in;
  in.width = 400;
  in.height = 300;
  in.toolBarWindow = in.toolBarFlag = true;
  in.toolBarHeight = toolBar;
  in.statusBarWindow = true;
  in.statusBarFlag = status;
  in.navigatorWindow = in.navigatorFlag = true;
  in.navigatorWidth = navigator;
  in.mainWindow = true;
  return in;
}

// Runs the eight combinations of tool bar height 0 or 24, status bar off or on, and navigator
// width 0 or 150, in a client area of 400 by 300.
TEST(ViewerLayout, PlacesEachWindowForTheClientSize) {
  struct Case {
    int toolBar;
    bool status;
    int navigator;
    P toolBarAt, navigatorAt, mainAt, statusAt;
  };
  // A default placement means the layout leaves that window alone, which differs from placing it
  // hidden.
  const P untouched{};
  // Each placement reads touched, shown, x, y, width, height. With all three present, the status
  // bar takes the bottom 20 at y 280, the panes get 300 - 24 - 20 = 256 in height, and the main
  // window starts at x 150 with 400 - 150 = 250 in width. A tool bar or navigator of size 0 is
  // still placed, but hidden; a status bar that is off isn't touched.
  const std::vector<Case> cases = {
      {0, false, 0, {true, false, 0, 0, 400, 0}, {true, false, 0, 0, 0, 300}, {true, true, 0, 0, 400, 300}, untouched},
      {0,
       false,
       150,
       {true, false, 0, 0, 400, 0},
       {true, true, 0, 0, 150, 300},
       {true, true, 150, 0, 250, 300},
       untouched},
      {0,
       true,
       0,
       {true, false, 0, 0, 400, 0},
       {true, false, 0, 0, 0, 280},
       {true, true, 0, 0, 400, 280},
       {true, true, 0, 280, 400, 20}},
      {0,
       true,
       150,
       {true, false, 0, 0, 400, 0},
       {true, true, 0, 0, 150, 280},
       {true, true, 150, 0, 250, 280},
       {true, true, 0, 280, 400, 20}},
      {24,
       false,
       0,
       {true, true, 0, 0, 400, 24},
       {true, false, 0, 24, 0, 276},
       {true, true, 0, 24, 400, 276},
       untouched},
      {24,
       false,
       150,
       {true, true, 0, 0, 400, 24},
       {true, true, 0, 24, 150, 276},
       {true, true, 150, 24, 250, 276},
       untouched},
      {24,
       true,
       0,
       {true, true, 0, 0, 400, 24},
       {true, false, 0, 24, 0, 256},
       {true, true, 0, 24, 400, 256},
       {true, true, 0, 280, 400, 20}},
      {24,
       true,
       150,
       {true, true, 0, 0, 400, 24},
       {true, true, 0, 24, 150, 256},
       {true, true, 150, 24, 250, 256},
       {true, true, 0, 280, 400, 20}},
  };
  for (const Case& c : cases) {
    const ViewerLayout l = ComputeViewerLayout(WithSubject(c.toolBar, c.status, c.navigator));
    // Names the failing combination, since the checks share one loop: "T=24 S=1 N=150".
    const std::string what =
        "T=" + std::to_string(c.toolBar) + " S=" + std::to_string(c.status) + " N=" + std::to_string(c.navigator);
    EXPECT_EQ(l.toolBar, c.toolBarAt) << what;
    EXPECT_EQ(l.navigator, c.navigatorAt) << what;
    EXPECT_EQ(l.mainWindow, c.mainAt) << what;
    EXPECT_EQ(l.legendSplitter, untouched) << what;
    EXPECT_EQ(l.statusBar, c.statusAt) << what;
  }
}

TEST(ViewerLayout, WithoutAHeaderSubjectTheBarsHideAndTheStatusBarIsLeftAlone) {
  ViewerLayoutInput in = WithSubject(24, true, 150);
  // The height of 24 and width of 150 stay in the input, so this shows that a cleared flag
  // outweighs a size: the main window gets the full 400 by 300.
  in.toolBarFlag = in.statusBarFlag = in.navigatorFlag = false;
  const ViewerLayout l = ComputeViewerLayout(in);
  EXPECT_EQ(l.toolBar, (P{true, false, 0, 0, 400, 0}));
  EXPECT_EQ(l.navigator, (P{true, false, 0, 0, 0, 300}));
  EXPECT_EQ(l.mainWindow, (P{true, true, 0, 0, 400, 300})) << "the presentation fills the viewer";
  EXPECT_FALSE(l.statusBar.touched);

  // With the legend shown the splitter takes the panes' place instead.
  in = WithSubject(24, true, 150);
  // The splitter gets the rectangle the main window would have had, x 150, y 24, 250 by 256. The
  // main window isn't touched, though its input still says it exists.
  in.legendSplitter = true;
  const ViewerLayout split = ComputeViewerLayout(in);
  EXPECT_EQ(split.legendSplitter, (P{true, true, 150, 24, 250, 256}));
  EXPECT_FALSE(split.mainWindow.touched);
  // Windows that do not exist are not touched.
  ViewerLayoutInput bare;
  // Only the size is set, so no window counts as existing.
  bare.width = 400;
  bare.height = 300;
  const ViewerLayout none = ComputeViewerLayout(bare);
  EXPECT_FALSE(none.toolBar.touched || none.navigator.touched || none.mainWindow.touched ||
               none.legendSplitter.touched || none.statusBar.touched);
}

struct ModuleFixture : ::testing::Test {
  // Makes the module's state current for as long as the fixture lives and restores the previous
  // one when it is destroyed, so the code under test runs as if called inside the module.
  AFX_MAINTAIN_STATE2 state{maltroveai::ModuleState()};
};

using ViewerTexts = ModuleFixture;
TEST_F(ViewerTexts, CountsReadAsTheViewerShowsThem) {
  struct Case {
    int count;
    CountNoun noun;
    const char* text;
  };
  // Zero reads as "All" with the singular noun, one takes the singular, larger counts the plural,
  // and a negative count gives no text. Process is the noun whose plural adds "es", so it is tried
  // with 2.
  for (const Case& c : {Case{0, CountNoun::kProcess, "All Process"}, Case{1, CountNoun::kProcess, "1 Process"},
                        Case{2, CountNoun::kProcess, "2 Processes"}, Case{-1, CountNoun::kProcess, ""},
                        Case{0, CountNoun::kThread, "All Thread"}, Case{12, CountNoun::kThread, "12 Threads"},
                        Case{1, CountNoun::kModule, "1 Module"}, Case{3, CountNoun::kModule, "3 Modules"}})
    EXPECT_EQ(SelectedCountText(c.count, c.noun), CString(c.text)) << c.count;
}

// A notification header from `from` with `code`.
SAMNMHDR Header(UINT code, UINT from) {
  // Zeroing the whole header leaves the sender's window and the payload words empty, so only the
  // code and the id can decide the match.
  SAMNMHDR h{};
  h.hdr.code = code;
  h.hdr.idFrom = from;
  return h;
}

TEST(ViewerDispatch, CodesReachTheirHandlersOnlyFromTheirSenders) {
  constexpr UINT kFramework = 59648;
  // Stands for a lookup that finds nothing, so misses and hits can share one column of the table.
  const ViewerHandler none = static_cast<ViewerHandler>(-1);
  struct Case {
    UINT code;
    UINT from;
    ViewerHandler reached;
  };
  // A code alone isn't enough. The legend's relayout is accepted from 59736 and 59737 but refused
  // from the framework's id, while the toggle is accepted from the framework and refused from
  // 59736.
  const std::vector<Case> cases = {
      {SAMN_LEGENDRELAYOUT, 59736, ViewerHandler::kLegendRelayout},
      {SAMN_LEGENDRELAYOUT, 59737, ViewerHandler::kLegendRelayout},  // the legend's own id
      {SAMN_LEGENDRELAYOUT, kFramework, none},
      {SAMN_LEGENDRELAYOUT, 4711, none},
      {SAMN_TOGGLELEGEND, kFramework, ViewerHandler::kToggleLegend},
      {SAMN_TOGGLELEGEND, 59736, none},
      {SAMN_ISLEGENDVISIBLE, kFramework, ViewerHandler::kIsLegendVisible},
      {SAMN_SHOWAUXVIEW, kFramework, ViewerHandler::kShowAuxView},
      {SAMN_OPENAUXVIEW, kFramework, ViewerHandler::kOpenAuxView},
      {SAMN_OPENDATAOBJECT, kFramework, ViewerHandler::kOpenDataObject},
      {SAMN_HELP, kFramework, ViewerHandler::kHelp},
      {SAMN_GETSHELL, kFramework, ViewerHandler::kGetShell},
      {kViewSwapNotify, kFramework, ViewerHandler::kViewSwap},
      {kViewSwapNotify, 7, none},
      // Codes that travel between other windows are not the viewer's.
      {SAMN_GETITEMCOUNT, kFramework, none},
      {SAMN_SYNCSELECTION, kFramework, none},
      {SAMN_GETNAVIGATORWIDTH, kFramework, none},
      {SAMN_GROUPBYCHANGED, kFramework, none},
      {0xDFFE, kFramework, none},
  };
  for (const Case& c : cases) {
    SAMNMHDR h = Header(c.code, c.from);
    // The sender's id goes in wParam as well as in the header, as a real WM_NOTIFY carries it, and
    // lParam points at the header on the stack.
    const ViewerDispatchEntry* e = FindViewerEntry(WM_NOTIFY, c.from, reinterpret_cast<LPARAM>(&h), kFramework);
    EXPECT_EQ(e ? e->handler : none, c.reached) << c.code << " from " << c.from;
  }
  // Without a header there is no code to compare, so the lookup has to answer null before reading
  // through lParam.
  EXPECT_EQ(FindViewerEntry(WM_NOTIFY, 0, 0, kFramework), nullptr);

  // Commands: only the tool bar's fifteen reach it.
  for (UINT id : {32834u, 32835u, 32849u, 32850u}) {
    const ViewerDispatchEntry* e = FindViewerEntry(WM_COMMAND, MAKEWPARAM(id, 0), 0, kFramework);
    EXPECT_EQ(e != nullptr, id == 32835u || id == 32849u) << id;
  }
  // Window messages such as this one carry no sender id or notification code.
  EXPECT_EQ(FindViewerEntry(WM_SIZE, 0, MAKELPARAM(400, 300), kFramework)->handler, ViewerHandler::kSize);
  EXPECT_EQ(FindViewerEntry(WM_PAINT, 0, 0, kFramework), nullptr) << "painting goes to the control base";
}

TEST(ViewerDispatch, TheTableHoldsThirtyEntriesInTheirTestingOrder) {
  const auto table = ViewerDispatchTable();
  // The size is checked first, so a missing or extra row is reported as such before the longer
  // comparison.
  ASSERT_EQ(table.size(), 30u);
  std::vector<UINT> codes;
  // One number stands for each row: the code for notifications and commands, the message itself
  // for the rest. WM_SIZE appears as WM_SIZE, and the tool bar's command range appears once, by
  // its first id 32835.
  for (const auto& e : table) codes.push_back(e.message == WM_NOTIFY || e.message == WM_COMMAND ? e.code : e.message);
  const std::vector<UINT> expected = {
      WM_SETFOCUS, WM_KILLFOCUS, WM_CREATE, WM_ACTIVATE, WM_ERASEBKGND, WM_SIZE, WM_DESTROY, WM_TIMER, 57291, 57290,
      0xDFFD,      57292,        32835,     57260,       57266,         57289,   57279,      57288,    57280, 57273,
      57255,       57268,        57285,     57271,       57270,         57269,   57278,      57277,    57262, 57283};
  // Compares order as well as content, so a row that merely moves also fails.
  EXPECT_EQ(codes, expected);
  // The payload words are pointer-sized: an SFInfo* or a BSTR* fits whole.
  static_assert(sizeof(SAMNMHDR::word4) == sizeof(void*));
  // The first payload word must follow the standard header without a gap. On a 64-bit build that
  // header is 8 + 8 + 4 bytes, padded to 24, so the word starts at 24.
  EXPECT_EQ(offsetof(SAMNMHDR, word4), sizeof(NMHDR));
}

// A window whose command handler gives the process pane its count.
class ViewerWindow : public CWnd {
 public:
  // Reached through the message map when the status bar asks its parent about pane id 213.
  void OnUpdateProcesses(CCmdUI* ui) { ui->SetText(processes); }
  // Differs from the text SetTexts gives the same pane, so the test can tell which of the two
  // wrote last.
  const char* processes = "7 Processes";
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ViewerWindow, CWnd)
ON_UPDATE_COMMAND_UI(213, OnUpdateProcesses)
END_MESSAGE_MAP()

using ViewerStatusBar = ModuleFixture;
TEST_F(ViewerStatusBar, FourPanesWithTipsTextsAndTheIdleUpdate) {
  // Declared before the bar, so the parent object outlives the bar that was made on it.
  ViewerWindow viewer;
  ASSERT_TRUE(viewer.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_WINDOW)),
                              "Pelorin Analyzer Sampling - [run.tb5]", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 640,
                              200, nullptr, nullptr));
  RavAradivStatusBar bar;
  ASSERT_TRUE(bar.Make(&viewer));
  EXPECT_EQ(bar.GetDlgCtrlID(), 59393);
  // An ASSERT, because the checks below index panes 0 to 3.
  ASSERT_EQ(bar.GetCount(), 4);
  EXPECT_EQ(bar.GetPaneStyle(0) & SBPS_STRETCH, SBPS_STRETCH);
  EXPECT_EQ(bar.GetPaneText(0), CString("  "));
  EXPECT_EQ(bar.GetTipText(1), CString("Processes selected in current view"));
  EXPECT_EQ(bar.GetTipText(2), CString("Threads selected in current view"));
  EXPECT_EQ(bar.GetTipText(3), CString("Modules selected in current view"));
  // Three tips for four panes: the stretching text pane has none.
  EXPECT_EQ(bar.GetToolTips()->SendMessage(TTM_GETTOOLCOUNT), 3);
  CRect wide, blank;
  bar.GetRect(2, &wide);
  bar.GetRect(1, &blank);
  // Measured before SetTexts, so the room must come from how the bar was made and not from the
  // text it shows.
  EXPECT_GT(wide.Width(), 150) << "room for the longest thread text";

  // The counts go in as processes, threads, modules and read by the same rules as
  // SelectedCountText: 0 becomes "All Process" and 2 becomes "2 Threads".
  bar.SetTexts("Ready", 0, 2, 1);
  EXPECT_EQ(bar.GetPaneText(0), CString("Ready"));
  EXPECT_EQ(bar.GetPaneText(1), CString("All Process"));
  EXPECT_EQ(bar.GetPaneText(2), CString("2 Threads"));
  EXPECT_EQ(bar.GetPaneText(3), CString("1 Module"));
  // The idle update asks the parent window; a hidden bar is not updated.
  bar.ShowWindow(SW_HIDE);
  // Sent, not posted, so the update has finished when the next line reads the pane. The old text
  // must survive because the bar is hidden.
  bar.SendMessage(WM_IDLEUPDATECMDUI, FALSE);
  EXPECT_EQ(bar.GetPaneText(1), CString("All Process"));
  bar.ShowWindow(SW_SHOW);
  bar.SendMessage(WM_IDLEUPDATECMDUI, FALSE);
  // The same message now reaches the parent's handler, which shows that visibility alone made the
  // difference.
  EXPECT_EQ(bar.GetPaneText(1), CString("7 Processes"));

  const gdi::Image image = gdi::RenderWindow(viewer.m_hWnd);
  // Writing the picture needs a non-empty image. Only rendering and writing are checked; the
  // pixels aren't compared with anything.
  ASSERT_GT(image.width, 0);
  std::string error;
  ASSERT_TRUE(gdi::WritePng(image, testkit::ProgramFolder() + "/../viewer_status_bar.png", &error)) << error;
  // The child window goes before its parent, and both go while their C++ objects still exist to
  // receive the closing messages.
  bar.DestroyWindow();
  viewer.DestroyWindow();
}

}  // namespace
