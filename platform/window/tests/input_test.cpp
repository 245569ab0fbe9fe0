// Focus, activation, capture, keyboard state and simulated mouse input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/system.h"
#include "window/winuser.h"
#include "test_class.h"

namespace {

// Probe windows log the focus, mouse and key messages they receive into gLog, and the tests
// compare the log with the expected sequence. The Input fixture builds a 200 by 200 top-level
// window at the screen origin, split into a left and a right child of 100 by 200 each. Simulated
// mouse and key input reaches the probes once window::PumpUntilIdle runs, while focus, activation
// and capture calls log before they return. Tests clear gLog before the step they examine, since
// the log is global. The scroll bar test at the end uses plain built-in windows instead.
std::vector<std::string> gLog;

std::string Tag(HWND h) {
  char b[32] = {};
  GetWindowTextA(h, b, sizeof b);
  return b;
}

LRESULT InputProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_SETFOCUS: gLog.push_back(Tag(h) + ":setfocus"); break;
    case WM_KILLFOCUS: gLog.push_back(Tag(h) + ":killfocus"); break;
    case WM_ACTIVATE: gLog.push_back(Tag(h) + ":activate " + std::to_string(LOWORD(w))); break;
    case WM_CAPTURECHANGED: gLog.push_back(Tag(h) + ":capturechanged"); break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONUP:
      // The coordinates are relative to the window that gets the message. They are read as signed
      // values, because a captured mouse can be left of or above the window.
      gLog.push_back(Tag(h) + ":mouse " + std::to_string(m) + " at " + std::to_string(GET_X_LPARAM(l)) + "," +
                     std::to_string(GET_Y_LPARAM(l)) + (w & MK_SHIFT ? " shift" : ""));
      break;
    case WM_MOUSELEAVE: gLog.push_back(Tag(h) + ":mouseleave"); break;
    // Returning 0 keeps the wheel from the default handling, which would pass it on to the parent.
    case WM_MOUSEWHEEL: gLog.push_back(Tag(h) + ":wheel " + std::to_string(GET_WHEEL_DELTA_WPARAM(w))); return 0;
    case WM_CONTEXTMENU:
      gLog.push_back(Tag(h) + ":contextmenu from " + Tag(reinterpret_cast<HWND>(w)) + " at " +
                     std::to_string(GET_X_LPARAM(l)) + "," + std::to_string(GET_Y_LPARAM(l)));
      if (Tag(h) != "top") break;  // children pass it up through the default handling
      return 0;
    case WM_KEYDOWN: gLog.push_back(Tag(h) + ":key " + std::to_string(w)); break;
  }
  return DefWindowProcA(h, m, w, l);
}

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EnsureTestClass("InputProbe", InputProc));
    top_ = CreateWindowExA(0, "InputProbe", "top", WS_OVERLAPPED, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    left_ = CreateWindowExA(0, "InputProbe", "left", WS_CHILD | WS_VISIBLE, 0, 0, 100, 200, top_,
                            reinterpret_cast<HMENU>(1), nullptr, nullptr);
    right_ = CreateWindowExA(0, "InputProbe", "right", WS_CHILD | WS_VISIBLE, 100, 0, 100, 200, top_,
                             reinterpret_cast<HMENU>(2), nullptr, nullptr);
    // Showing the top-level window activates it and gives it the focus, the state from which the
    // tests start.
    ShowWindow(top_, SW_SHOW);
    window::PumpUntilIdle();
    // Drops what creation and activation logged.
    gLog.clear();
  }
  void TearDown() override {
    DestroyWindow(top_);
    window::PumpUntilIdle();
    // The key table is not tied to a window and would carry a held Shift or Control into the next
    // test.
    for (int vk : {VK_SHIFT, VK_CONTROL}) window::input::SetKeyDown(vk, false);
  }
  HWND top_, left_, right_;
};

TEST_F(Input, FocusMovesWithKillBeforeSetAndIsNeverResent) {
  EXPECT_EQ(GetActiveWindow(), top_);
  EXPECT_EQ(GetFocus(), top_) << "activation gave the top level the focus";
  SetFocus(left_);
  // left_ already has the focus, so this call must add nothing to the log.
  SetFocus(left_);
  SetFocus(right_);
  EXPECT_EQ(gLog, (std::vector<std::string>{"top:killfocus", "left:setfocus", "left:killfocus", "right:setfocus"}));
  EXPECT_EQ(GetFocus(), right_);
  // Destroying the focus window hands the focus to its parent.
  gLog.clear();
  DestroyWindow(right_);
  EXPECT_EQ(GetFocus(), top_);
  // The window being destroyed is still told that it loses the focus.
  EXPECT_EQ(gLog.front(), "right:killfocus");
}

TEST_F(Input, ActivationTellsBothWindows) {
  HWND other =
      CreateWindowExA(0, "InputProbe", "other", WS_OVERLAPPED, 300, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  gLog.clear();
  // The answer is the window that was active before.
  EXPECT_EQ(SetActiveWindow(other), top_);
  // 0 is WA_INACTIVE and 1 on the next line is WA_ACTIVE; the window losing activation is told
  // first.
  EXPECT_EQ(gLog[0], "top:activate 0");
  EXPECT_EQ(gLog[1], "other:activate 1");
  EXPECT_EQ(GetFocus(), other);
  DestroyWindow(other);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(Input, MouseGoesToTheWindowUnderThePointOrTheCapture) {
  window::input::SetKeyDown(VK_SHIFT, true);
  window::input::MouseMove(POINT{150, 20});
  window::PumpUntilIdle();
  // Released only after the pump, so Shift is down from the move until its delivery.
  window::input::SetKeyDown(VK_SHIFT, false);
  // right_ begins at x = 100, so the screen point 150, 20 becomes 50, 20.
  EXPECT_EQ(gLog, std::vector<std::string>{"right:mouse 512 at 50,20 shift"});
  gLog.clear();
  // The same point now goes to left_, although it lies outside that window: x is 150 and the
  // window is 100 wide.
  SetCapture(left_);
  window::input::MouseMove(POINT{150, 20});
  window::PumpUntilIdle();
  EXPECT_EQ(gLog, std::vector<std::string>{"left:mouse 512 at 150,20"});
  gLog.clear();
  ReleaseCapture();
  // Checked without pumping, so the notice must be sent during ReleaseCapture and not posted.
  EXPECT_EQ(gLog, std::vector<std::string>{"left:capturechanged"});
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Input, KeyStateTableAnswersShiftAndControl) {
  struct Case {
    int vk;
    bool down;
  } cases[] = {{VK_SHIFT, true}, {VK_CONTROL, true}, {VK_SHIFT, false}, {VK_CONTROL, false}};
  for (auto c : cases) {
    window::input::SetKeyDown(c.vk, c.down);
    // The high bit of the key state means the key is down; the other bits are ignored.
    EXPECT_EQ((GetKeyState(c.vk) & 0x8000) != 0, c.down) << c.vk;
  }
}

TEST_F(Input, MouseLeaveArrivesOnceWhenTrackingAndTheMouseLeaves) {
  // Puts the mouse inside left_ first, so tracking starts with the mouse already there.
  window::input::MouseMove(POINT{10, 10});
  window::PumpUntilIdle();
  TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, left_, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&t));
  // The structure's size field is 0, and the call must refuse it without disturbing the tracking
  // set up above.
  TRACKMOUSEEVENT bad{0, TME_LEAVE, left_, 0};
  EXPECT_FALSE(TrackMouseEvent(&bad));
  gLog.clear();
  window::input::MouseMove(POINT{20, 10});
  window::input::MouseMove(POINT{150, 10});
  // A second move outside left_ must not bring another WM_MOUSELEAVE, since one notice ends the
  // tracking.
  window::input::MouseMove(POINT{160, 10});
  window::PumpUntilIdle();
  EXPECT_EQ(gLog, (std::vector<std::string>{"left:mouse 512 at 20,10", "left:mouseleave", "right:mouse 512 at 50,10",
                                            "right:mouse 512 at 60,10"}));
}

TEST_F(Input, RightButtonUpBecomesAContextMenuThatChildrenPassUp) {
  window::input::MouseButton(WM_RBUTTONUP, POINT{30, 40});
  window::PumpUntilIdle();
  // The default handling of the button message creates the context menu message. WPARAM still
  // names left when top receives it, and the position is in screen coordinates, which equal left's
  // own because both start at 0, 0.
  EXPECT_EQ(gLog, (std::vector<std::string>{"left:mouse 517 at 30,40", "left:contextmenu from left at 30,40",
                                            "top:contextmenu from left at 30,40"}));
}

TEST_F(Input, WheelAndKeysGoToTheFocusWindow) {
  SetFocus(right_);
  gLog.clear();
  // The point lies over left_, yet right_ gets the wheel because it has the focus.
  window::input::MouseWheel(-120, POINT{10, 10});
  window::input::KeyDown(VK_DOWN);
  // InputProc has no case for the key going up, so this adds nothing to the log.
  window::input::KeyUp(VK_DOWN);
  window::PumpUntilIdle();
  EXPECT_EQ(gLog, (std::vector<std::string>{"right:wheel -120", "right:key 40"}));
}

}  // namespace

namespace {

TEST(ScrollBars, PositionsStayInsideTheRangeLessThePage) {
  HWND w = CreateWindowExA(0, "Static", "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND bar =
      CreateWindowExA(0, "ScrollBar", "", WS_CHILD, 0, 0, 10, 100, w, reinterpret_cast<HMENU>(7), nullptr, nullptr);
  // With range 0 to 99 and page 10 the last position is 99 - 10 + 1 = 90, which is why 95 is cut
  // to 90 below.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 50, 0};
  EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 50);
  struct Case {
    int asked;
    int kept;
  } cases[] = {{95, 90}, {-3, 0}, {90, 90}, {0, 0}};
  for (auto c : cases) {
    SetScrollPos(w, SB_VERT, c.asked, TRUE);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), c.kept) << c.asked;
  }
  EXPECT_EQ(GetScrollPos(w, SB_HORZ), 0) << "the bars are separate";
  EXPECT_EQ(SendMessageA(bar, SBM_SETRANGE, 10, 20), TRUE);
  // No page was set on this control, so 25 is cut to the range's upper end, 20.
  SendMessageA(bar, SBM_SETPOS, 25, TRUE);
  EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), 20) << "a control keeps its own state";
  EXPECT_EQ(SetScrollPos(w, 9, 1, TRUE), 0) << "no such bar";
  // ScrollWindow moves the children.
  ScrollWindow(w, 0, -15, nullptr, nullptr);
  RECT r;
  GetWindowRect(bar, &r);
  // The bar began at y = 0 in a window at the screen origin, so scrolling by -15 puts its top at
  // -15.
  EXPECT_EQ(r.top, -15);
  EXPECT_EQ(window::MessageName(WM_NOTIFY), "WM_NOTIFY");
  EXPECT_EQ(window::MessageName(0x0039), "WM_COMPAREITEM");
  EXPECT_EQ(window::MessageName(0x002D), "WM_DELETEITEM");
  // A number without a known name gives an empty string.
  EXPECT_EQ(window::MessageName(0x7FFF), "");
  DestroyWindow(w);
}

}  // namespace
