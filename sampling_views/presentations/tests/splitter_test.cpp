// The splitters in a captioned frame: the two-pane splitter over existing
// windows in both layouts, pane ids, dragging the bar with the mouse and
// with the keyboard (the inverted tracker shows while it moves), no active
// pane, commands of the panes passed to the parent, a dynamic splitter's
// splits (by its split boxes and the keyboard too), shared scrolling, bars that keep their colours when the system's
// change, and pictures of both layouts.
#include <gtest/gtest.h>

#include "classlib/view.h"
#include "maltrove/presentations/splitter.h"
#include "window/system.h"
#include "window_test_support.h"

namespace {

// A pane: a plain window in a colour of its own (or a system brush) that
// records scrolling and news of the system colours.
class Pane : public CWnd {
 public:
  std::vector<UINT> scrolls;
  int colourChanges = 0;
  // When system is given, colour is ignored and no brush is made. Otherwise the window class
  // refers to brush_, which the pane owns, so the pane object has to outlive its window.
  bool Make(CWnd* parent, COLORREF colour, UINT id, HBRUSH system = nullptr) {
    if (!system) brush_.CreateSolidBrush(colour);
    return CreateEx(0, AfxRegisterWndClass(0, nullptr, system ? system : static_cast<HBRUSH>(brush_.GetSafeHandle())),
                    "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), parent, id) != FALSE;
  }

 protected:
  // Messages are noted and still passed to the base class, so recording does not change how the
  // pane behaves.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_VSCROLL || message == WM_HSCROLL) scrolls.push_back(message);
    if (message == WM_SYSCOLORCHANGE) ++colourChanges;
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  CBrush brush_;
};

// The frame: records the commands that reach it.
class Frame : public CWnd {
 public:
  std::vector<WPARAM> commands;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    commands.push_back(wParam);
    return TRUE;
  }
};

class SplitterFixture : public ::testing::Test {
 protected:
  // Layout 0 puts the panes side by side and 1 stacks them. first and second are the sizes asked
  // for along that direction. A test that wants a system brush for the second pane sets
  // secondBrush before this call.
  void Open(int layout, int first = 100, int second = 300) {
    ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)),
                               layout ? "Sampling - Stacked" : "Sampling - Side by Side",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 520, 360, nullptr, nullptr));
    // The panes start as children of the frame with ids 1 and 2. The splitter takes them over:
    // SideBySideAndStacked checks their new parent and new ids.
    ASSERT_TRUE(a.Make(&frame, RGB(255, 255, 255), 1));
    ASSERT_TRUE(b.Make(&frame, RGB(255, 255, 225), 2, secondBrush));
    splitter = std::make_unique<PrSplitterWnd>(frame.m_hWnd, &a, first, &b, second, layout);
    ASSERT_TRUE(splitter->m_hWnd);
    CRect client;
    frame.GetClientRect(&client);
    // Filling the client area lays the panes out again, so the last one gets whatever is left over
    // instead of the size passed for it.
    splitter->MoveWindow(&client);
    window::PumpUntilIdle();
  }
  // The windows go while the splitter and pane objects still exist, since members are destroyed
  // only afterwards. A test that destroyed the frame itself leaves no handle, and nothing happens
  // here.
  void TearDown() override {
    if (frame.m_hWnd) frame.DestroyWindow();
  }
  // Gives the pane's rectangle in the splitter's client coordinates, the same ones Mouse takes, so
  // that a test can aim relative to a pane's edge.
  CRect In(CWnd& pane) {
    CRect r;
    pane.GetWindowRect(&r);
    splitter->ScreenToClient(&r);
    return r;
  }
  // Sends one event at a time and handles its messages before returning. That lets a test look at
  // the tracker between press, move and release.
  void Mouse(UINT message, CPoint client) {
    POINT p = client;
    ::ClientToScreen(splitter->m_hWnd, &p);
    if (message == WM_MOUSEMOVE)
      window::input::MouseMove(p);
    else
      window::input::MouseButton(message, p);
    window::PumpUntilIdle(false);
  }

  Frame frame;
  Pane a, b;
  HBRUSH secondBrush = nullptr;  // the second pane's, when a system brush
  std::unique_ptr<PrSplitterWnd> splitter;
};

TEST_F(SplitterFixture, SideBySideAndStacked) {
  for (int layout : {0, 1}) {
    SCOPED_TRACE(layout);
    Open(layout);
    EXPECT_EQ(GetDlgCtrlID(splitter->m_hWnd), 0xE901);
    EXPECT_EQ(::GetParent(a.m_hWnd), splitter->m_hWnd);
    EXPECT_EQ(GetDlgCtrlID(a.m_hWnd), 59648);
    // A pane's id is 59648 plus 16 for each row plus its column. The second pane is row 0, column
    // 1 side by side (59649) and row 1, column 0 when stacked (59664).
    EXPECT_EQ(GetDlgCtrlID(b.m_hWnd), layout ? 59648 + 16 : 59649);
    EXPECT_EQ(splitter->GetPane(0, 0), CWnd::FromHandle(a.m_hWnd));
    const CRect first = In(a), second = In(b);
    CRect client;
    splitter->GetClientRect(&client);
    if (layout == 0) {
      EXPECT_EQ(first.Width(), 100);
      // The 7 pixels are the first pane's border of 2, the bar of 3 and the second pane's border
      // of 2. With a width of 100 the first pane covers 2 to 102, the bar 104 to 107, and the
      // second pane starts at 109.
      EXPECT_EQ(second.left, first.right + 7) << "the gap of borders and bar";
      EXPECT_EQ(second.right, client.right - 2) << "the last pane takes the rest";
      // 4 is a border of 2 at the top and another at the bottom.
      EXPECT_EQ(first.Height(), client.Height() - 4);
    } else {
      EXPECT_EQ(first.Height(), 100);
      EXPECT_EQ(second.top, first.bottom + 7);
      EXPECT_EQ(second.bottom, client.bottom - 2);
    }
    int cur = 0, min = 0;
    if (layout == 0)
      splitter->GetColumnInfo(0, cur, min);
    else
      splitter->GetRowInfo(0, cur, min);
    EXPECT_EQ(cur, 100);
    EXPECT_EQ(splitter->IdFromRowCol(1, 2), 59648 + 16 + 2);
    // Both layouts use the same fixture members, so the frame's window and then the splitter have
    // to go before Open can create them again.
    frame.DestroyWindow();
    splitter.reset();
  }
}

TEST_F(SplitterFixture, TheBarTracksTheMouseWithAnInvertedTracker) {
  Open(0);
  // The pane ends at 102, so this is 105, the middle pixel of the three-pixel bar.
  const int barX = In(a).right + 3;
  EXPECT_EQ(splitter->HitTest(CPoint(barX, 100)), PrCSplitterWnd::hSplitterBar1);
  EXPECT_EQ(splitter->HitTest(CPoint(50, 100)), PrCSplitterWnd::noHit);
  Mouse(WM_LBUTTONDOWN, CPoint(barX, 100));
  ASSERT_TRUE(splitter->IsTracking());
  EXPECT_EQ(::GetCapture(), splitter->m_hWnd);
  Mouse(WM_MOUSEMOVE, CPoint(barX + 50, 120));
  // From the left: the outer border, the pane, the pane's right border and the 50 pixels moved,
  // 154 in all. The bar was gripped one pixel inside its edge and keeps that distance from the
  // mouse.
  EXPECT_EQ(splitter->TrackerRect().left, 2 + 100 + 2 + 50) << "the tracker follows";
  EXPECT_EQ(In(a).Width(), 100) << "the panes wait for the button";
  Mouse(WM_LBUTTONUP, CPoint(barX + 50, 120));
  EXPECT_FALSE(splitter->IsTracking());
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(In(a).Width(), 150);
  EXPECT_EQ(In(b).left, In(a).right + 7);
  // The tracker stops at the inside edge.
  Mouse(WM_LBUTTONDOWN, CPoint(In(a).right + 3, 100));
  // The point is far outside the splitter, and the captured mouse still brings the move here. The
  // first pane ends at a width of 0, not at a negative one.
  Mouse(WM_MOUSEMOVE, CPoint(-400, 100));
  Mouse(WM_LBUTTONUP, CPoint(-400, 100));
  EXPECT_EQ(In(a).Width(), 0);
}

TEST_F(SplitterFixture, TheKeyboardSplitMovesTheBarAndEscapeCancels) {
  Open(1);
  ASSERT_TRUE(splitter->DoKeyboardSplit());
  ASSERT_TRUE(splitter->IsTracking());
  // SendMessage handles each key before the next is sent, so the tracker has moved three steps by
  // the time Return arrives.
  for (int i = 0; i < 3; ++i) ::SendMessageA(splitter->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
  ::SendMessageA(splitter->m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(splitter->IsTracking());
  // Each arrow key moves the bar by 8 pixels: 100 + 3 * 8 = 124.
  EXPECT_EQ(In(a).Height(), 124);
  ASSERT_TRUE(splitter->DoKeyboardSplit());
  ::SendMessageA(splitter->m_hWnd, WM_KEYDOWN, VK_UP, 0);
  ::SendMessageA(splitter->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(splitter->IsTracking());
  // The Up key alone would have led to 116. Escape drops the move and the pane keeps the height
  // from the first split.
  EXPECT_EQ(In(a).Height(), 124) << "cancelled";
}

TEST_F(SplitterFixture, NoActivePaneAndPaneCommandsGoToTheParent) {
  Open(0);
  ::SetFocus(a.m_hWnd);
  // -1 is no valid row or column, so it shows whether GetActivePane wrote to them.
  int row = -1, col = -1;
  EXPECT_EQ(splitter->GetActivePane(&row, &col), nullptr);
  EXPECT_EQ(row, -1) << "left untouched";
  EXPECT_FALSE(splitter->CanActivateNext());
  // Neither call may move the focus. The check after the key loop covers them together with the
  // keys.
  splitter->ActivateNext();
  splitter->SetActivePane(0, 1);
  for (int vk : {0x75 /* F6 */, VK_TAB}) ::SendMessageA(splitter->m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
  EXPECT_EQ(::GetFocus(), a.m_hWnd) << "the pane-switch keys do nothing";
  EXPECT_TRUE(splitter->IsChildPane(&b, &row, &col));
  EXPECT_EQ(col, 1);
  ::SendMessageA(splitter->m_hWnd, WM_COMMAND, MAKEWPARAM(40001, BN_CLICKED), reinterpret_cast<LPARAM>(a.m_hWnd));
  // The command was sent to the splitter with a pane as its control, and it arrives at the frame
  // exactly once with its id intact.
  ASSERT_EQ(frame.commands.size(), 1u);
  EXPECT_EQ(LOWORD(frame.commands[0]), 40001);
}

TEST_F(SplitterFixture, SharedScrollingReachesThePanesOfTheRowOrColumn) {
  Open(0);
  // The low byte holds the horizontal scroll code and the high byte the vertical one. 0xFF in the
  // low byte means no horizontal scrolling, so the panes record WM_VSCROLL alone. Both get it
  // because they share the one row.
  splitter->DoScroll(nullptr, MAKEWORD(0xFF, SB_LINEDOWN));
  EXPECT_EQ(a.scrolls, (std::vector<UINT>{WM_VSCROLL}));
  EXPECT_EQ(b.scrolls, (std::vector<UINT>{WM_VSCROLL}));
  // A zero distance reports that nothing scrolled, while 4 pixels sideways reports success. Pane a
  // had one message before these two calls and has two after them.
  EXPECT_FALSE(splitter->DoScrollBy(nullptr, CSize(0, 0)));
  EXPECT_TRUE(splitter->DoScrollBy(nullptr, CSize(4, 0)));
  EXPECT_EQ(a.scrolls.size(), 2u);
}

// The dynamic splitter makes its panes from a runtime class, so the view needs the DYNCREATE
// macros to be created that way.
class PlainView : public CView {
  DECLARE_DYNCREATE(PlainView)
};
IMPLEMENT_DYNCREATE(PlainView, CView)

TEST(DynamicSplitter, SplitsAndJoinsItsViews) {
  Frame frame;
  ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), "Sampling", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 300,
                             nullptr, nullptr));
  CCreateContext context;
  // The splitter uses this class for its first pane and for each pane a later split adds.
  context.m_pNewViewClass = RUNTIME_CLASS(PlainView);
  PrCSplitterWnd splitter;
  // At most two rows and two columns, with a minimum of 10 by 10 pixels for a pane. The splitter
  // starts out with a single pane.
  ASSERT_TRUE(splitter.Create(&frame, 2, 2, CSize(10, 10), &context, WS_CHILD | WS_VISIBLE));
  EXPECT_NE(DYNAMIC_DOWNCAST(PlainView, splitter.GetPane(0, 0)), nullptr);
  EXPECT_EQ(splitter.GetColumnCount(), 1);
  ASSERT_TRUE(splitter.SplitColumn(180));
  EXPECT_EQ(splitter.GetColumnCount(), 2);
  EXPECT_NE(DYNAMIC_DOWNCAST(PlainView, splitter.GetPane(0, 1)), nullptr);
  int cur = 0, min = 0;
  splitter.GetColumnInfo(0, cur, min);
  // The argument of SplitColumn becomes the width of the first column, and the minimum of 10 comes
  // from the size given to Create.
  EXPECT_EQ(cur, 180);
  EXPECT_EQ(min, 10);
  EXPECT_FALSE(splitter.SplitColumn(50)) << "at most two columns";
  splitter.DeleteColumn(1);
  EXPECT_EQ(splitter.GetColumnCount(), 1);
  EXPECT_EQ(splitter.GetPane(0, 1), nullptr);
  // The windows are destroyed while the splitter and frame objects are still in scope.
  frame.DestroyWindow();
}

TEST_F(SplitterFixture, TheBarsKeepTheirColoursWhenTheSystemColoursChange) {
  // The second pane is painted with the system's button face, as the bars
  // were when the library loaded.
  secondBrush = GetSysColorBrush(COLOR_BTNFACE);
  Open(0);
  const PrCSplitterWnd::Settings& s = PrCSplitterWnd::Frozen();
  // The current face has to equal the frozen one at the start, or the comparison after the change
  // would not show that the bars kept their colour.
  ASSERT_EQ(GetSysColor(COLOR_BTNFACE), s.face);
  const windows_test::SystemColours scheme({{COLOR_BTNFACE, RGB(176, 196, 222)},
                                            {COLOR_BTNSHADOW, RGB(70, 90, 130)},
                                            {COLOR_BTNHIGHLIGHT, RGB(240, 248, 255)},
                                            {COLOR_BTNTEXT, RGB(0, 0, 96)},
                                            {COLOR_WINDOWFRAME, RGB(0, 0, 128)},
                                            {COLOR_ACTIVECAPTION, RGB(0, 96, 64)}});
  ASSERT_TRUE(scheme.Changed());
  window::PumpUntilIdle();
  EXPECT_EQ(a.colourChanges, 1) << "the frame passed the news on to every window inside it";
  const gdi::Image image = gdi::RenderWindow(frame.m_hWnd);
  windows_test::SavePicture(image, "splitter_after_colour_change");
  const CRect first = In(a);
  // Turns a point in a window's client area into a pixel of the frame's picture and reads it
  // there.
  auto at = [&](HWND h, POINT p) {
    const POINT q = windows_test::InFrame(frame.m_hWnd, h, p);
    return image.At(q.x, q.y);
  };
  // Bar, border and the splitter's own face: the colours of the load.
  EXPECT_EQ(at(splitter->m_hWnd, POINT{first.right + 3, 150}), s.face);
  EXPECT_EQ(at(splitter->m_hWnd, POINT{first.right + 1, 150}), s.highlight);
  // The sunken border is two pixels wide, with the shadow outside and the darker frame colour
  // inside it. The first pane starts at 2, so these are columns 0 and 1.
  EXPECT_EQ(at(splitter->m_hWnd, POINT{first.left - 2, first.top + 20}), s.shadow);
  EXPECT_EQ(at(splitter->m_hWnd, POINT{first.left - 1, first.top + 20}), s.frame);
  // Beside them, what is drawn with the colours of the moment.
  EXPECT_EQ(at(b.m_hWnd, POINT{40, 40}), RGB(176, 196, 222)) << "the system brush paints in the new face";
  EXPECT_EQ(image.At(image.width - 3, 2), RGB(0, 96, 64)) << "the frame's caption";
  // Laid out again, dragged and repainted: still the colours of the load.
  Mouse(WM_LBUTTONDOWN, CPoint(first.right + 3, 100));
  Mouse(WM_MOUSEMOVE, CPoint(first.right + 43, 100));
  Mouse(WM_LBUTTONUP, CPoint(first.right + 43, 100));
  ::SendMessageA(splitter->m_hWnd, WM_SETTINGCHANGE, 0, 0);
  window::PumpUntilIdle();
  // The bar has moved, so the old picture and position no longer serve: the frame is rendered anew
  // and the point taken from the pane's present edge. The drag by 40 pixels makes the width 140.
  const gdi::Image moved = gdi::RenderWindow(frame.m_hWnd);
  const POINT bar = windows_test::InFrame(frame.m_hWnd, splitter->m_hWnd, POINT{In(a).right + 3, 150});
  EXPECT_EQ(In(a).Width(), 140);
  EXPECT_EQ(moved.At(bar.x, bar.y), s.face);
}

// A dynamic splitter with both shared scroll bars in a frame, and a drag
// with the mouse in its client coordinates.
struct DynamicFrame {
  Frame frame;
  CCreateContext context;
  PrCSplitterWnd splitter;
  // Returns false when either window cannot be created. Tests have to assert it before they use
  // the splitter.
  bool Make() {
    if (!frame.CreateEx(0, AfxRegisterWndClass(0), "Sampling - Split", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 320,
                        nullptr, nullptr))
      return false;
    context.m_pNewViewClass = RUNTIME_CLASS(PlainView);
    if (!splitter.Create(&frame, 2, 2, CSize(10, 10), &context, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL))
      return false;
    window::PumpUntilIdle();
    return true;
  }
  // Presses at from, moves once to the end point and releases there. Messages are handled after
  // each step, so tracking has begun before the move comes.
  void Drag(CPoint from, CPoint to) {
    const std::pair<UINT, CPoint> steps[] = {{WM_LBUTTONDOWN, from}, {WM_MOUSEMOVE, to}, {WM_LBUTTONUP, to}};
    for (const auto& [message, at] : steps) {
      POINT p = at;
      ::ClientToScreen(splitter.m_hWnd, &p);
      if (message == WM_MOUSEMOVE)
        window::input::MouseMove(p);
      else
        window::input::MouseButton(message, p);
      window::PumpUntilIdle(false);
    }
  }
  // Runs also when a failed assertion leaves the test early, and destroys the windows before the
  // members they belong to.
  ~DynamicFrame() {
    if (frame.m_hWnd) frame.DestroyWindow();
  }
};

TEST(DynamicSplitter, TheSplitBoxesMakeARowOrAColumnWhereTheBarIsLetGo) {
  DynamicFrame f;
  ASSERT_TRUE(f.Make());
  PrCSplitterWnd& s = f.splitter;
  CRect client;
  s.GetClientRect(&client);
  // Both rectangles are taken before any split. The one for rows is empty once two rows exist, so
  // the drags below rely on these copies.
  const CRect rowBox = s.SplitBoxRect(PrCSplitterWnd::vSplitterBox);
  const CRect columnBox = s.SplitBoxRect(PrCSplitterWnd::hSplitterBox);
  // The boxes sit at the near ends of the scroll bars, which give way.
  EXPECT_EQ(rowBox, CRect(client.right - GetSystemMetrics(SM_CXVSCROLL), 0, client.right, 7));
  EXPECT_EQ(columnBox, CRect(0, client.bottom - GetSystemMetrics(SM_CYHSCROLL), 7, client.bottom));
  CRect bar;
  s.GetDlgItem(0xEA10)->GetWindowRect(&bar);
  s.ScreenToClient(&bar);
  EXPECT_EQ(bar.top, 7) << "the vertical scroll bar starts below its box";
  EXPECT_EQ(s.HitTest(rowBox.CenterPoint()), PrCSplitterWnd::vSplitterBox);
  EXPECT_EQ(s.HitTest(columnBox.CenterPoint()), PrCSplitterWnd::hSplitterBox);

  // Let go next to the edge: no room for a row, nothing splits.
  f.Drag(rowBox.CenterPoint(), CPoint(rowBox.CenterPoint().x, 4));
  // Letting go at 4 puts the bar's top at 3. Less the two borders of 2 that leaves -1 pixels for
  // the row, below the minimum of 10.
  EXPECT_FALSE(s.IsTracking());
  EXPECT_EQ(s.GetRowCount(), 1);
  // Dragged down to 120: the bar's top follows the mouse less the grip
  // within the box, the first row ends above the bar's border.
  const int grip = rowBox.CenterPoint().y - 2;
  f.Drag(rowBox.CenterPoint(), CPoint(rowBox.CenterPoint().x, 120));
  ASSERT_EQ(s.GetRowCount(), 2);
  EXPECT_NE(DYNAMIC_DOWNCAST(PlainView, s.GetPane(1, 0)), nullptr);
  int cur = 0, min = 0;
  s.GetRowInfo(0, cur, min);
  // The bar's top lands at 120 - 1 = 119. Taking off the outer border and the pane's lower border,
  // 2 each, leaves a row of 115.
  EXPECT_EQ(cur, 120 - grip - 2 - 2);
  EXPECT_TRUE(s.SplitBoxRect(PrCSplitterWnd::vSplitterBox).IsRectEmpty()) << "no third row";
  f.Drag(columnBox.CenterPoint(), CPoint(200, columnBox.CenterPoint().y));
  ASSERT_EQ(s.GetColumnCount(), 2);
  s.GetColumnInfo(0, cur, min);
  // The same sum across: the box's centre is at 3, so the grip is 1 and the column is 200 - 1 - 2
  // - 2 = 195 wide.
  EXPECT_EQ(cur, 200 - (columnBox.CenterPoint().x - 2) - 2 - 2);
  EXPECT_NE(DYNAMIC_DOWNCAST(PlainView, s.GetPane(1, 1)), nullptr) << "a view for each row";
  // cur held the column's width, so the row is read again. The height of the pane is compared with
  // this value further down.
  s.GetRowInfo(0, cur, min);
  EXPECT_EQ(cur, 120 - grip - 2 - 2) << "the new column kept the rows";
  const CRect first = s.PaneRect(0, 0);
  EXPECT_EQ(first.Width(), 200 - (columnBox.CenterPoint().x - 2) - 2 - 2);
  EXPECT_EQ(first.Height(), cur);
  const gdi::Image image = gdi::RenderWindow(f.frame.m_hWnd);
  windows_test::SavePicture(image, "splitter_dynamic");
  // Each pane's sunken border: the highlight below the first row's pane,
  // the face of the bar under it.
  const POINT edge = windows_test::InFrame(f.frame.m_hWnd, s.m_hWnd, POINT{100, first.bottom + 1});
  const POINT middle = windows_test::InFrame(f.frame.m_hWnd, s.m_hWnd, POINT{100, first.bottom + 3});
  EXPECT_EQ(image.At(edge.x, edge.y), PrCSplitterWnd::Frozen().highlight);
  EXPECT_EQ(image.At(middle.x, middle.y), PrCSplitterWnd::Frozen().face);
}

TEST(DynamicSplitter, TheKeyboardSplitStartsANewRowInTheMiddle) {
  DynamicFrame f;
  ASSERT_TRUE(f.Make());
  PrCSplitterWnd& s = f.splitter;
  ASSERT_TRUE(s.DoKeyboardSplit());
  ASSERT_TRUE(s.IsTracking());
  CRect client;
  s.GetClientRect(&client);
  // The shared horizontal scroll bar takes its strip from the bottom, so the middle is that of the
  // height above it.
  const int middle = (client.Height() - GetSystemMetrics(SM_CYHSCROLL)) / 2;
  EXPECT_NEAR(s.TrackerRect().top, middle, 2);
  ::SendMessageA(s.m_hWnd, WM_KEYDOWN, VK_UP, 0);
  ::SendMessageA(s.m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(s.IsTracking());
  ASSERT_EQ(s.GetRowCount(), 2);
  int cur = 0, min = 0;
  s.GetRowInfo(0, cur, min);
  // One Up key takes 8 pixels off, and the two borders of 2 above the bar account for the 4. The
  // tolerance of 2 allows for rounding in the halved height.
  EXPECT_NEAR(cur, middle - 8 - 4, 2) << "one key step above the middle";
  // Escape leaves a second keyboard split without a change.
  ASSERT_TRUE(s.DoKeyboardSplit());
  ::SendMessageA(s.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(s.GetColumnCount(), 1);
  s.GetRowInfo(0, cur, min);
  EXPECT_NEAR(cur, middle - 8 - 4, 2);
}

TEST_F(SplitterFixture, Pictures) {
  for (int layout : {0, 1}) {
    Open(layout);
    const gdi::Image image = gdi::RenderWindow(frame.m_hWnd);
    windows_test::SavePicture(image, layout ? "splitter_stacked" : "splitter_side_by_side");
    const PrCSplitterWnd::Settings& s = PrCSplitterWnd::Frozen();
    // The bar at 100 pixels: the face in its middle, the panes' sunken
    // borders on both sides in the frozen shadow and highlight.
    const CRect first = In(a);
    // The bar lies beside the first pane or under it, depending on the layout. Either way the
    // point is 3 pixels past the pane's edge, the middle of the bar, and well along its length.
    const POINT bar = windows_test::InFrame(frame.m_hWnd, splitter->m_hWnd,
                                            layout ? POINT{200, first.bottom + 3} : POINT{first.right + 3, 150});
    EXPECT_EQ(image.At(bar.x, bar.y), s.face);
    const POINT edge = windows_test::InFrame(frame.m_hWnd, splitter->m_hWnd,
                                             layout ? POINT{200, first.bottom + 1} : POINT{first.right + 1, 150});
    EXPECT_EQ(image.At(edge.x, edge.y), s.highlight) << "the first pane's sunken border";
    // The first pane starts at the top left in both layouts, so one point on its left border
    // serves for both.
    const POINT top = windows_test::InFrame(frame.m_hWnd, splitter->m_hWnd, POINT{first.left - 2, first.top + 20});
    EXPECT_EQ(image.At(top.x, top.y), s.shadow);
    const POINT inside = windows_test::InFrame(frame.m_hWnd, a.m_hWnd, POINT{20, 20});
    EXPECT_EQ(image.At(inside.x, inside.y), RGB(255, 255, 255));
    frame.DestroyWindow();
    splitter.reset();
  }
}

}  // namespace
