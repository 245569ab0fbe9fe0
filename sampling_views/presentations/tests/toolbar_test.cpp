// The sampling tool bar in the viewer stand-in: its button table, the
// update pass through the subject, commands back through the owner, the
// tooltip texts, its heights and its pictures with and without a subject.
#include <gtest/gtest.h>

#include <map>

#include "com/object.h"
#include "controls/models.h"
#include "maltrove/module.h"
#include "test_viewer.h"
#include "window/resources.h"
#include "window/system.h"
#include "window_test_support.h"

namespace {

// A presentation's header subject: per command whether it is enabled and
// pressed; commands it runs are recorded.
class HeaderSubject : public com::ObjectRoot, public ISAMHeaderSubject {
 public:
  using Interfaces = com::InterfaceTable<HeaderSubject, ISAMHeaderSubject>;
  struct State {
    bool enabled = true;
    bool checked = false;
  };
  std::map<UINT, State> states;
  std::vector<UINT> executed;
  int updates = 0;

  HRESULT GetHelpInfo(BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT UpdateCommandUI(CCmdUI* ui) override {
    ++updates;
    auto it = states.find(ui->m_nID);
    const State s = it == states.end() ? State{} : it->second;
    ui->Enable(s.enabled);
    ui->SetCheck(s.checked ? 1 : 0);
    return S_OK;
  }
  HRESULT ExecuteCommand(UINT id) override {
    executed.push_back(id);
    return S_OK;
  }
  HRESULT GetStatusText(BSTR*) override { return E_FAIL; }
  HRESULT GetNumOfSelectedItems(LONG*, LONG*, LONG*) override { return E_FAIL; }
};
using Subject = com::ObjectNoLock<HeaderSubject>;

// The subject a table view gives: its views, drill-down, the summary and
// legend toggles, Excel and help enabled; the summary pressed; the thread
// level chosen; zooming and the CPU info left to the bar charts.
void TableViewStates(HeaderSubject& s) {
  for (UINT id = SamToolBar::kFirstCommand; id <= SamToolBar::kLastCommand; ++id) s.states[id] = {true, false};
  for (UINT id : {32837u, 32838u, 32839u, 32849u}) s.states[id].enabled = false;
  s.states[32841].checked = true;
  s.states[32846].checked = true;
}

class ToolBarFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(viewer.Make("Sampling - Processes", 760, 200)); }
  void TearDown() override {
    viewer.toolBar.SetSubject(nullptr);
    viewer.DestroyWindow();
  }
  CToolBarCtrl& Ctrl() { return viewer.toolBar.GetToolBarCtrl(); }
  int State(UINT id) { return Ctrl().GetState(static_cast<int>(id)); }
  void Click(UINT id) {
    CRect r;
    ASSERT_TRUE(Ctrl().GetItemRect(Ctrl().CommandToIndex(id), &r));
    POINT p{r.CenterPoint().x, r.CenterPoint().y};
    ::ClientToScreen(viewer.toolBar.m_hWnd, &p);
    window::input::MouseButton(WM_LBUTTONDOWN, p);
    window::input::MouseButton(WM_LBUTTONUP, p);
    window::PumpUntilIdle(false);  // no update pass yet
  }
  TestViewer viewer;
};

TEST_F(ToolBarFixture, ButtonTable) {
  const controls::ToolbarModel* model = controls::ToolbarOf(viewer.toolBar.m_hWnd);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(viewer.toolBar.m_hWnd, GWL_STYLE)), SamToolBar::kWindowStyle);
  EXPECT_EQ(GetDlgCtrlID(viewer.toolBar.m_hWnd), static_cast<int>(TestViewer::kToolBarId));
  EXPECT_EQ(viewer.toolBar.GetBarStyle(), CControlBar::CBRS_BORDER_TOP);
  EXPECT_EQ(model->extendedStyle, TBSTYLE_EX_MIXEDBUTTONS | TBSTYLE_EX_HIDECLIPPEDBUTTONS);
  EXPECT_EQ(model->bitmapSize.cx, 20);
  EXPECT_EQ(model->bitmapSize.cy, 19);
  EXPECT_EQ(model->owner, viewer.m_hWnd) << "button commands go to the viewer";
  struct Row {
    int command;  // 0: a separator
    BYTE style;
    const char* text;
    const char* tip;
  };
  const Row rows[] = {
      {32835, 0x10, "", "Open View in \na New Window"},
      {32836, 0x10, "", "Drill Down to \nNew Window"},
      {0, BTNS_SEP, "", ""},
      {32837, 0x12, "", "Show/Hide CPU Info."},
      {32838, 0x10, "", "Zoom In"},
      {32839, 0x10, "", "Zoom Out"},
      {32840, 0x10, "", "Restore View to\nInitial State"},
      {0, BTNS_SEP, "", ""},
      {32841, 0x12, "", "Selection Summary On/Off"},
      {32842, 0x12, "", "Legend On/Off"},
      {32843, 0x10, "", "Export Data to Excel"},
      {0, BTNS_SEP, "", ""},
      {32844, 0x10, "", "Help"},
      {0, BTNS_SEP, "", ""},
      {32845, 0x56, "Process", "Display All \nProcesses"},
      {32846, 0x56, "Thread", "Display Threads for\nSelected Items"},
      {32847, 0x56, "Module", "Display Module for\nSelected Items"},
      {32848, 0x56, "Hotspot", "Display Hotspots for\nSelected Items"},
      {32849, 0x56, "Source", "Display Sources for\nSelected Hotspots"},
  };
  ASSERT_EQ(model->buttons.size(), std::size(rows));
  int image = 0;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& b = model->buttons[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(b.command, rows[i].command);
    EXPECT_EQ(b.style, rows[i].style);
    // Only the level buttons show a text; the others' empty texts add
    // nothing to the control's pool.
    if (b.style & BTNS_SHOWTEXT) {
      EXPECT_EQ(b.text, rows[i].text);
    }
    if (b.style & BTNS_SEP) {
      EXPECT_EQ(b.bitmap, 0);
      continue;
    }
    EXPECT_EQ(b.bitmap, image++) << "image i of the strip for button i";
    // The tooltip: string id = command + 28614, asked by the control with
    // the command as the id.
    NMTTDISPINFOA request{};
    request.hdr = NMHDR{nullptr, static_cast<UINT_PTR>(b.command), TTN_NEEDTEXTA};
    ::SendMessageA(viewer.toolBar.m_hWnd, WM_NOTIFY, static_cast<WPARAM>(b.command),
                   reinterpret_cast<LPARAM>(&request));
    EXPECT_STREQ(request.szText, rows[i].tip);
    NMTTDISPINFOW wide{};
    wide.hdr = NMHDR{nullptr, static_cast<UINT_PTR>(b.command), TTN_NEEDTEXTW};
    ::SendMessageA(viewer.toolBar.m_hWnd, WM_NOTIFY, static_cast<WPARAM>(b.command), reinterpret_cast<LPARAM>(&wide));
    EXPECT_EQ(std::u16string(wide.szText), std::u16string(rows[i].tip, rows[i].tip + std::strlen(rows[i].tip)));
  }
  EXPECT_EQ(image, SamToolBar::kButtonCount);
}

TEST_F(ToolBarFixture, WithoutASubjectEveryButtonIsDisabledAndAPressDoesNothing) {
  window::PumpUntilIdle();
  for (UINT id = SamToolBar::kFirstCommand; id <= SamToolBar::kLastCommand; ++id)
    EXPECT_FALSE(State(id) & TBSTATE_ENABLED) << id;
  // A button still enabled (the update pass has not run since) reaches no one.
  Ctrl().EnableButton(32843, TRUE);
  viewer.toolBar.OnToolBarCommand(32843);
  SUCCEED();
}

TEST_F(ToolBarFixture, ATableViewAsSubjectDrivesTheStatesAndReceivesThePresses) {
  CComPtr<HeaderSubject> subject;
  subject.Attach(Subject::Create());
  TableViewStates(*subject);
  viewer.toolBar.SetSubject(subject);
  EXPECT_GT(subject->updates, 0) << "SetSubject refreshes at once";
  EXPECT_TRUE(State(32835) & TBSTATE_ENABLED);
  EXPECT_FALSE(State(32838) & TBSTATE_ENABLED);
  EXPECT_TRUE(State(32841) & TBSTATE_CHECKED);
  EXPECT_TRUE(State(32846) & TBSTATE_CHECKED);
  EXPECT_FALSE(State(32845) & TBSTATE_CHECKED);

  // A press goes to the owner (the viewer), which hands it back.
  Click(32843);
  Click(32838);  // disabled: nothing
  Click(32847);
  ASSERT_EQ(subject->executed, (std::vector<UINT>{32843, 32847}));
  // The pressed level button shows what the subject says, not the click:
  // the repaint's erase runs the update pass.
  EXPECT_TRUE(State(32846) & TBSTATE_CHECKED);
  EXPECT_FALSE(State(32847) & TBSTATE_CHECKED);
  subject->states[32846].checked = false;
  subject->states[32847].checked = true;
  window::PumpUntilIdle();
  EXPECT_FALSE(State(32846) & TBSTATE_CHECKED);
  EXPECT_TRUE(State(32847) & TBSTATE_CHECKED);

  // Detached: disabled at the next pass, presses reach nobody.
  viewer.toolBar.SetSubject(nullptr);
  window::PumpUntilIdle();
  EXPECT_FALSE(State(32843) & TBSTATE_ENABLED);
  viewer.toolBar.OnToolBarCommand(32843);
  EXPECT_EQ(subject->executed.size(), 2u);
}

TEST_F(ToolBarFixture, ErasingTheBackgroundRefreshesTheStates) {
  CComPtr<HeaderSubject> subject;
  subject.Attach(Subject::Create());
  TableViewStates(*subject);
  viewer.toolBar.SetSubject(subject);
  subject->states[32835].enabled = false;
  EXPECT_TRUE(State(32835) & TBSTATE_ENABLED) << "not yet updated";
  CClientDC dc(&viewer.toolBar);
  EXPECT_TRUE(::SendMessageA(viewer.toolBar.m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0));
  EXPECT_FALSE(State(32835) & TBSTATE_ENABLED);
}

TEST_F(ToolBarFixture, ToolTipTextsAreCutTo79Characters) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  auto* resources = const_cast<window::ModuleResources*>(window::ModuleResourcesOf(AfxGetResourceHandle()));
  ASSERT_NE(resources, nullptr);
  const std::string kept = resources->strings[61458];
  for (std::size_t length : {78u, 79u, 80u, 200u}) {
    resources->strings[61458] = std::string(length, 'x');
    NMTTDISPINFOA request{};
    request.hdr = NMHDR{nullptr, 32844, TTN_NEEDTEXTA};
    ::SendMessageA(viewer.toolBar.m_hWnd, WM_NOTIFY, 32844, reinterpret_cast<LPARAM>(&request));
    EXPECT_EQ(std::strlen(request.szText), std::min<std::size_t>(length, 79)) << length;
  }
  resources->strings[61458] = kept;
}

TEST(ToolBarHeight, ZeroBeforeCreationAndAfterDestruction) {
  SamToolBar bar;
  EXPECT_EQ(bar.GetHeight(), 0);
  CWnd parent;
  ASSERT_TRUE(
      parent.CreateEx(0, AfxRegisterWndClass(0), "viewer", WS_OVERLAPPEDWINDOW, 0, 0, 600, 200, nullptr, nullptr));
  ASSERT_TRUE(bar.Create(&parent, 59392));
  bar.MoveWindow(0, 0, 600, bar.CalcFixedLayout(TRUE, TRUE).cy);
  EXPECT_EQ(bar.GetHeight(), 30);
  EXPECT_EQ(bar.CalcDynamicLayout(-1, CControlBarEx::LM_HORZ).cy, 20);
  const HWND kept = bar.m_hWnd;
  parent.DestroyWindow();
  EXPECT_FALSE(::IsWindow(kept));
  EXPECT_EQ(bar.GetHeight(), 0);
}

TEST(ControlBar, DelayedShowAndHideHappenAtTheIdleUpdate) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "viewer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 200,
                              nullptr, nullptr));
  SamToolBar bar;
  ASSERT_TRUE(bar.Create(&parent, 59392));
  bar.DelayShow(FALSE);
  EXPECT_TRUE(bar.GetStyle() & WS_VISIBLE) << "not before the idle update";
  EXPECT_FALSE(bar.IsVisible());
  window::PumpUntilIdle();
  EXPECT_FALSE(bar.GetStyle() & WS_VISIBLE);
  bar.DelayShow(TRUE);
  bar.DelayShow(FALSE);  // the later request wins: stays hidden
  window::PumpUntilIdle();
  EXPECT_FALSE(bar.GetStyle() & WS_VISIBLE);
  bar.DelayShow(TRUE);
  EXPECT_TRUE(bar.IsVisible());
  window::PumpUntilIdle();
  EXPECT_TRUE(bar.GetStyle() & WS_VISIBLE);
  parent.DestroyWindow();
}

TEST_F(ToolBarFixture, Pictures) {
  using windows_test::CountColour;
  window::PumpUntilIdle();
  const gdi::Image without = gdi::RenderWindow(viewer.m_hWnd);
  const std::string withoutPath = windows_test::SavePicture(without, "toolbar_without_subject");

  CComPtr<HeaderSubject> subject;
  subject.Attach(Subject::Create());
  TableViewStates(*subject);
  viewer.toolBar.SetSubject(subject);
  window::PumpUntilIdle();
  const gdi::Image with = gdi::RenderWindow(viewer.m_hWnd);
  const std::string withPath = windows_test::SavePicture(with, "toolbar_with_subject");

  auto rectOf = [&](UINT id) {
    CRect r;
    Ctrl().GetItemRect(Ctrl().CommandToIndex(id), &r);
    const POINT a = windows_test::InFrame(viewer.m_hWnd, viewer.toolBar.m_hWnd, POINT{r.left, r.top});
    return RECT{a.x, a.y, a.x + r.Width(), a.y + r.Height()};
  };
  // The drill-down picture's red arrow shows in colour only while enabled;
  // a disabled button is drawn grey.
  EXPECT_EQ(CountColour(without, rectOf(32836), RGB(255, 0, 0)), 0);
  EXPECT_GT(CountColour(with, rectOf(32836), RGB(255, 0, 0)), 20);
  // The zoom buttons stay disabled with the table view.
  EXPECT_EQ(CountColour(with, rectOf(32838), RGB(0, 255, 255)), 0);
  // The level buttons carry their texts: wider than the picture alone.
  EXPECT_GT(rectOf(32847).right - rectOf(32847).left, 40);
  // A pressed (checked) button differs from its unpressed look.
  const RECT summary = rectOf(32841), legend = rectOf(32842);
  int differ = 0;
  for (int y = summary.top; y < summary.bottom; ++y)
    differ += with.At(summary.left + 1, y) != with.At(legend.left + 1, y);
  EXPECT_GT(differ, 0) << "the checked summary button is drawn pressed";
  const std::string probe =
      windows_test::ProbePicture(withPath, {std::to_string(summary.left + 1) + "," + std::to_string(summary.top + 3)});
  if (probe.empty()) GTEST_SKIP() << "python3 is not available";
  EXPECT_EQ(probe, std::to_string(with.width) + " " + std::to_string(with.height) + "\n" +
                       windows_test::Rgb(with.At(summary.left + 1, summary.top + 3)));
  EXPECT_FALSE(withoutPath.empty());
}

}  // namespace
