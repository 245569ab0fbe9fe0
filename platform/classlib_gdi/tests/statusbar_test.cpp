// Status bars by indicator in a window: pane widths from the indicators'
// texts with a stretching pane taking the rest, pane information and
// styles, tool tips over the panes' rectangles, the idle update of pane
// texts against a command target, and the bar rendered.
#include <gtest/gtest.h>

#include <string>

#include "classlib/module.h"
#include "classlib_gdi/afxcmn.h"
#include "gdi/render.h"
#include "testkit/testkit.h"

namespace {

// A window whose command handlers give two panes their texts.
class Target : public CWnd {
 public:
  void OnUpdateThreads(CCmdUI* ui) { ui->SetText(threads); }
  void OnUpdateWide(CCmdUI* ui) { ui->Enable(wideEnabled); }
  const char* threads = "3 Threads";
  BOOL wideEnabled = TRUE;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Target, CWnd)
ON_UPDATE_COMMAND_UI(215, OnUpdateThreads)
ON_UPDATE_COMMAND_UI(214, OnUpdateWide)
END_MESSAGE_MAP()

struct StatusBarTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_WINDOW)), "Sampling",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 640, 160, nullptr, nullptr));
    ASSERT_TRUE(bar.CreateEx(&frame, SBT_TOOLTIPS, WS_CHILD | WS_VISIBLE | CControlBar::CBRS_ALIGN_BOTTOM, 59393));
    ASSERT_TRUE(bar.SetIndicators(kIds, 4));
  }
  void TearDown() override {
    bar.DestroyWindow();
    frame.DestroyWindow();
  }
  CRect Pane(int i) {
    CRect r;
    EXPECT_TRUE(bar.GetRect(i, &r));
    return r;
  }
  static constexpr UINT kIds[] = {ID_SEPARATOR, 213, 214, 215};
  AFX_MAINTAIN_STATE2 state{AfxGetStaticModuleState()};
  Target frame;
  CStatusBar bar;
};

TEST_F(StatusBarTest, PanesTakeTheirIndicatorsTextsAndTheStretchingPaneTheRest) {
  EXPECT_EQ(bar.GetCount(), 4);
  EXPECT_EQ(bar.GetPaneText(2), CString("Don't display thread information"));
  EXPECT_EQ(bar.GetPaneText(0), CString(""));
  EXPECT_EQ(bar.CommandToIndex(214), 2);
  EXPECT_EQ(bar.CommandToIndex(999), -1);
  EXPECT_EQ(bar.GetItemID(3), 215u);
  EXPECT_FALSE(bar.SetIndicators(kIds, 0));
  // Widths follow the texts: 26 blanks are narrower than the long text,
  // five blanks narrower still.
  EXPECT_GT(Pane(2).Width(), Pane(1).Width());
  EXPECT_GT(Pane(1).Width(), Pane(3).Width());
  UINT id = 0, style = 0;
  int width = 0;
  bar.GetPaneInfo(0, id, style, width);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(width, 0);
  bar.SetPaneInfo(0, ID_SEPARATOR, SBPS_NOBORDERS | SBPS_STRETCH, 0);
  EXPECT_EQ(bar.GetPaneStyle(0), SBPS_NOBORDERS | SBPS_STRETCH);
  CRect client;
  bar.GetClientRect(&client);
  // The fixed panes end at the right edge; the first pane fills the left.
  EXPECT_GE(Pane(3).right, client.right - 8);
  EXPECT_LE(Pane(3).right, client.right);
  const int before = Pane(0).Width();
  EXPECT_GT(before, 100);
  frame.SetWindowPos(nullptr, 0, 0, 840, 160, SWP_NOMOVE | SWP_NOZORDER);
  bar.SetWindowPos(nullptr, 0, 0, 840 - 8, 20, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_GT(Pane(0).Width(), before + 150) << "the stretching pane follows the bar's width";
  bar.SetPaneText(0, "Ready");
  EXPECT_EQ(bar.GetPaneText(0), CString("Ready"));
}

TEST_F(StatusBarTest, ToolTipsCoverThePanesTheyAreGivenTo) {
  CToolTipCtrl* tips = bar.GetToolTips();
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(tips->SendMessage(TTM_GETTOOLCOUNT), 0);
  bar.SetTipText(1, "Processes selected in current view");
  bar.SetTipText(3, "Modules selected in current view");
  bar.SetTipText(7, "nowhere");  // no such pane
  EXPECT_EQ(tips->SendMessage(TTM_GETTOOLCOUNT), 2);
  EXPECT_EQ(bar.GetTipText(1), CString("Processes selected in current view"));
  for (int pane : {1, 3}) {
    char text[80] = {};
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = bar.m_hWnd;
    ti.uId = static_cast<UINT_PTR>(pane) + 1;
    ti.lpszText = text;
    ASSERT_TRUE(tips->SendMessage(TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(CRect(ti.rect), Pane(pane)) << pane;
    EXPECT_TRUE(ti.uFlags & TTF_SUBCLASS);
    tips->SendMessage(TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(std::string(text), pane == 1 ? "Processes selected in current view" : "Modules selected in current view");
  }
  // A bar made without tool tips ignores them.
  CStatusBar plain;
  ASSERT_TRUE(plain.CreateEx(&frame, 0, WS_CHILD, 5));
  ASSERT_TRUE(plain.SetIndicators(kIds, 4));
  plain.SetTipText(1, "tip");
  EXPECT_EQ(plain.GetToolTips(), nullptr);
  EXPECT_EQ(plain.GetTipText(1), CString(""));
}

TEST_F(StatusBarTest, IdleUpdateAsksTheTargetForEachPanesState) {
  bar.UpdatePanes(&frame, FALSE);
  EXPECT_EQ(bar.GetPaneText(3), CString("3 Threads"));
  EXPECT_EQ(bar.GetPaneStyle(2) & SBPS_DISABLED, 0u);
  frame.threads = "1 Thread";
  frame.wideEnabled = FALSE;
  bar.UpdatePanes(&frame, FALSE);
  EXPECT_EQ(bar.GetPaneText(3), CString("1 Thread"));
  EXPECT_EQ(bar.GetPaneStyle(2) & SBPS_DISABLED, SBPS_DISABLED);
  EXPECT_EQ(bar.GetPaneText(2), CString("Don't display thread information")) << "the text is kept";
  // Panes without a handler: left alone, or disabled when asked to.
  bar.UpdatePanes(&frame, FALSE);
  EXPECT_EQ(bar.GetPaneStyle(1) & SBPS_DISABLED, 0u);
  bar.UpdatePanes(&frame, TRUE);
  EXPECT_EQ(bar.GetPaneStyle(1) & SBPS_DISABLED, SBPS_DISABLED);
  EXPECT_EQ(bar.GetPaneStyle(0) & SBPS_DISABLED, 0u) << "the separator is no command";
}

TEST_F(StatusBarTest, Renders) {
  bar.SetPaneInfo(0, ID_SEPARATOR, SBPS_NOBORDERS | SBPS_STRETCH, 0);
  bar.SetPaneText(0, "Ready");
  bar.SetPaneText(1, "All Process");
  bar.SetPaneText(3, "2 Modules");
  const gdi::Image image = gdi::RenderWindow(frame.m_hWnd);
  ASSERT_GT(image.width, 0);
  int dark = 0;
  for (int y = image.height - 20; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.At(x, y) == RGB(0, 0, 0)) ++dark;
  EXPECT_GT(dark, 40) << "the pane texts along the bottom";
  std::string error;
  ASSERT_TRUE(gdi::WritePng(image, testkit::ProgramFolder() + "/../classlib_status_bar.png", &error)) << error;
}

}  // namespace
