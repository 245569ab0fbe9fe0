// The sampling tool bar with a real table view as its subject: the view's
// states on the buttons, and presses that reach the view's theme through
// the viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "com/runtime.h"
#include "table_view_fixture.h"
#include "test_viewer.h"
#include "window/system.h"
#include "window_test_support.h"

namespace table_view_test {
namespace {

TEST_F(TableViewTest, TheToolBarShowsAndRunsATableView) {
  UseFixtureRowset();
  OpenView();
  CComPtr<ISAMHeaderSubject> subject;
  ASSERT_EQ(view_->ExternalQueryInterface(&IID_ISAMHeaderSubject, reinterpret_cast<void**>(&subject.p)), S_OK);
  TestViewer viewer;
  ASSERT_TRUE(viewer.Make("Sampling - Processes", 760, 120));
  viewer.toolBar.SetSubject(subject);
  window::PumpUntilIdle();
  CToolBarCtrl& ctrl = viewer.toolBar.GetToolBarCtrl();
  auto enabled = [&](UINT id) { return (ctrl.GetState(static_cast<int>(id)) & TBSTATE_ENABLED) != 0; };
  auto checked = [&](UINT id) { return (ctrl.GetState(static_cast<int>(id)) & TBSTATE_CHECKED) != 0; };
  EXPECT_TRUE(enabled(32835));
  EXPECT_FALSE(enabled(32837)) << "no CPU information in a table";
  EXPECT_FALSE(enabled(32838));
  EXPECT_TRUE(checked(32842)) << "the legend is shown";
  EXPECT_FALSE(checked(32841));
  EXPECT_TRUE(enabled(32846));
  EXPECT_FALSE(enabled(32847));
  // Presses: through the viewer back to the view, which routes them to its theme.
  auto press = [&](UINT id) {
    CRect r;
    ASSERT_TRUE(ctrl.GetItemRect(ctrl.CommandToIndex(id), &r));
    POINT p{r.CenterPoint().x, r.CenterPoint().y};
    ::ClientToScreen(viewer.toolBar.m_hWnd, &p);
    window::input::MouseButton(WM_LBUTTONDOWN, p);
    window::input::MouseButton(WM_LBUTTONUP, p);
    window::PumpUntilIdle();
  };
  theme_->commands.clear();
  theme_->calls.clear();
  press(32835);
  press(32846);
  press(32847);  // disabled: nothing
  EXPECT_EQ(theme_->commands, (std::vector<UINT>{32785}));
  // The update passes ask the theme for the level states ("state N") too.
  std::vector<std::string> navigations;
  std::copy_if(theme_->calls.begin(), theme_->calls.end(), std::back_inserter(navigations),
               [](const std::string& c) { return c.rfind("navigate", 0) == 0; });
  EXPECT_EQ(navigations, (std::vector<std::string>{"navigate 3"}));
  EXPECT_NE(std::find(theme_->calls.begin(), theme_->calls.end(), "state 4"), theme_->calls.end())
      << "the module button's state came from the theme";
  windows_test::SavePicture(gdi::RenderWindow(viewer.m_hWnd), "toolbar_table_view");
  viewer.toolBar.SetSubject(nullptr);
  viewer.DestroyWindow();
}

}  // namespace
}  // namespace table_view_test
