// The navigator side bar in the viewer stand-in, on the real cross-thread
// message layer with the window system's clock made manual: the four
// animation steps each way with a re-layout each, the width question at
// every step, claims refused while one runs or when nothing would change,
// Cancel from the selection pane, a disabled service, the bar destroyed
// while its worker animates, the tab drawn turned, and the pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "maltrove/presentations/selection_pane.h"
#include "selection_fixtures.h"
#include "test_viewer.h"
#include "window/system.h"
#include "window_test_support.h"

namespace {

using windows_test::SubjectWindow;

// The active presentation as the navigator sees it: only its window.
class Presentation : public com::ObjectRoot, public ISAMPresentation {
 public:
  using Interfaces = com::InterfaceTable<Presentation, ISAMPresentation>;
  HWND window = nullptr;
  HRESULT GetCaption(BSTR*) override { return E_NOTIMPL; }
  HRESULT Activate() override { return E_NOTIMPL; }
  HRESULT GetNumberOfSelectedRows(LONG*) override { return E_NOTIMPL; }
  HRESULT GetSelectedRows(LONG*, LONG**) override { return E_NOTIMPL; }
  HRESULT Slot7(void*) override { return E_FAIL; }
  HRESULT UpdateView(CWnd*, LONG, CObject*) override { return S_OK; }
  HRESULT GetParentWindow(CWnd**) override { return E_NOTIMPL; }
  HRESULT NotifyActivated() override { return E_NOTIMPL; }
  HRESULT ExpandContextMenu(CMenu*) override { return S_OK; }
  HRESULT GetGridWindow(HWND*) override { return E_FAIL; }
  HRESULT GetINIInfo(BSTR*, BSTR*, BSTR*) override { return E_FAIL; }
  HRESULT SelectAll() override { return E_NOTIMPL; }
  HRESULT GetAllColumnsInfo(LONG, IUnknown**) override { return E_NOTIMPL; }
  HRESULT SetIFilters(LONG, IUnknown*) override { return E_NOTIMPL; }
  HRESULT GetIFilters(LONG, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetHwnd(HWND* out) override {
    *out = window;
    return S_OK;
  }
};

// A viewer that can act inside each navigator step.
class SteppingViewer : public TestViewer {
 public:
  std::function<void(int width)> onStep;

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    const BOOL handled = TestViewer::OnNotify(wParam, lParam, result);
    if (hdr && hdr->code == SAMN_NAVIGATORSTEP && onStep) onStep(AskNavigatorWidth());
    return handled;
  }
};

class NavigatorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<window::ManualClock>(1000);
    window::SetClock(clock);
    ASSERT_TRUE(viewer.Make("Sampling - Threads", 640, 420, true));
    ASSERT_TRUE(subject.Make(&viewer));
    subject.selection = windows_test::ThreadSelection();
    viewer.presentation = subject.m_hWnd;
    presentation.Attach(com::ObjectNoLock<Presentation>::Create());
    presentation->window = subject.m_hWnd;
    viewer.navigator->SetSubject(presentation);
    viewer.Layout();
    window::PumpUntilIdle();
  }
  void TearDown() override {
    viewer.onStep = nullptr;
    viewer.DestroyWindow();  // the bar's object deletes itself with its window
    viewer.navigator = nullptr;
    Settle();
    window::SetClock(nullptr);
  }
  // Pumps until the condition holds (workers drive the pump from their
  // threads); a real-time bound keeps a broken animation from hanging.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      window::PumpUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    window::PumpUntilIdle();
    return true;
  }
  // Waits until no worker holds the animation block any more.
  void Settle() {
    if (!block) return;
    // The bar holds one reference while its window lives.
    PumpUntil([&] { return block.use_count() == (viewer.navigator && viewer.navigator->m_hWnd ? 2 : 1); });
  }
  unsigned State() { return viewer.navigator->AnimationState(); }
  bool Ready() { return (State() & SamNavgator::kReady) != 0; }
  void ClickTab() {
    const CRect tab = viewer.navigator->Services().front()->GetRect();
    ASSERT_FALSE(tab.IsRectEmpty()) << "the tab is drawn";
    POINT p{tab.CenterPoint().x, tab.CenterPoint().y};
    ::ClientToScreen(viewer.navigator->m_hWnd, &p);
    window::input::MouseButton(WM_LBUTTONDOWN, p);
    window::input::MouseButton(WM_LBUTTONUP, p);
    window::PumpUntilIdle();
  }
  std::vector<int> WidthsSince(std::size_t from) {
    return std::vector<int>(viewer.navigatorWidths.begin() + static_cast<std::ptrdiff_t>(from),
                            viewer.navigatorWidths.end());
  }
  int Steps() {
    return static_cast<int>(std::count(viewer.notifications.begin(), viewer.notifications.end(), SAMN_NAVIGATORSTEP));
  }

  std::shared_ptr<window::ManualClock> clock;
  SteppingViewer viewer;
  SubjectWindow subject;
  CComPtr<Presentation> presentation;
  std::shared_ptr<SamNavgator::Animation> block;
};

TEST_F(NavigatorFixture, ExpandsInFourStepsAndShrinksInFourBack) {
  block = viewer.navigator->AnimationBlock();
  EXPECT_EQ(viewer.navigator->GetWidth(), 20) << "a bar nobody clicked stays 20 wide";
  EXPECT_EQ(viewer.AskNavigatorWidth(), 20);
  std::vector<int> answered;  // the width question at each step
  viewer.onStep = [&](int width) { answered.push_back(width); };
  const std::size_t before = viewer.navigatorWidths.size();
  const ULONGLONG start = window::NowMs();
  ClickTab();
  ASSERT_TRUE(PumpUntil([&] { return Ready() && (State() & SamNavgator::kExpanded); }));
  EXPECT_EQ(WidthsSince(before), (std::vector<int>{80, 140, 200, 240}));
  EXPECT_EQ(answered, (std::vector<int>{80, 140, 200, 240}));
  EXPECT_EQ(Steps(), 4);
  EXPECT_EQ(window::NowMs() - start, 4u * SamNavgator::kStepSleepMs) << "four 38 ms sleeps on the clock";
  // The panel: the selection pane over the panel area, with the tree.
  auto* pane = DYNAMIC_DOWNCAST(SamSelection, viewer.navigator->GetPanel());
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(GetDlgCtrlID(pane->m_hWnd), 1989);
  EXPECT_EQ(::GetParent(pane->m_hWnd), viewer.navigator->m_hWnd);
  CRect placed;
  pane->GetWindowRect(&placed);
  viewer.navigator->ScreenToClient(&placed);
  CRect bar;
  viewer.navigator->GetClientRect(&bar);
  EXPECT_EQ(placed, CRect(20, 0, bar.right, bar.bottom)) << "the panel area: the client less the strip";
  EXPECT_GT(bar.Height(), 300);
  EXPECT_EQ(pane->GetSubject(), subject.m_hWnd);
  EXPECT_EQ(pane->Tree().Nodes().size(), 5u);

  // A second expand while expanded changes nothing.
  viewer.navigator->Expand();
  Settle();
  EXPECT_EQ(State(), SamNavgator::kReady | SamNavgator::kExpanded);
  EXPECT_EQ(Steps(), 4);
  EXPECT_EQ(viewer.navigator->GetWidth(), 240);

  // A click on the tab shrinks it back in four steps.
  const std::size_t expanded = viewer.navigatorWidths.size();
  answered.clear();
  ClickTab();
  ASSERT_TRUE(PumpUntil([&] { return Ready() && !(State() & SamNavgator::kExpanded); }));
  EXPECT_EQ(WidthsSince(expanded), (std::vector<int>{180, 120, 60, 20}));
  EXPECT_EQ(answered, (std::vector<int>{180, 120, 60, 20}));
  EXPECT_EQ(Steps(), 8);
  // A shrink while collapsed does nothing.
  viewer.navigator->Shrink();
  Settle();
  EXPECT_EQ(Steps(), 8);
  EXPECT_EQ(viewer.navigator->GetWidth(), 20);
}

TEST_F(NavigatorFixture, ClicksAndHoveringDuringAnAnimationAreIgnored) {
  block = viewer.navigator->AnimationBlock();
  int clicksDuring = 0;
  viewer.onStep = [&](int width) {
    if (width != 140) return;
    EXPECT_FALSE(Ready()) << "the worker holds the claim";
    const CRect tab = viewer.navigator->Services().front()->GetRect();
    const LPARAM at = MAKELPARAM(tab.CenterPoint().x, tab.CenterPoint().y);
    ::SendMessageA(viewer.navigator->m_hWnd, WM_MOUSEMOVE, 0, at);
    EXPECT_EQ(viewer.navigator->GetHotTab(), -1);
    ::SendMessageA(viewer.navigator->m_hWnd, WM_LBUTTONUP, 0, at);
    viewer.navigator->Expand();  // a second worker: its claim fails
    ++clicksDuring;
  };
  ClickTab();
  ASSERT_TRUE(PumpUntil([&] { return Ready() && (State() & SamNavgator::kExpanded); }));
  Settle();
  EXPECT_EQ(clicksDuring, 1);
  EXPECT_EQ(Steps(), 4) << "neither the click nor the second worker added steps";
  EXPECT_EQ(viewer.navigator->GetWidth(), 240);
  // Hovering when ready makes the tab hot; leaving clears it.
  const CRect tab = viewer.navigator->Services().front()->GetRect();
  ::SendMessageA(viewer.navigator->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(tab.CenterPoint().x, tab.CenterPoint().y));
  EXPECT_EQ(viewer.navigator->GetHotTab(), 0);
  ::SendMessageA(viewer.navigator->m_hWnd, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(viewer.navigator->GetHotTab(), -1);
}

TEST_F(NavigatorFixture, CancelShrinksAndADisabledServiceDoesNotExpand) {
  block = viewer.navigator->AnimationBlock();
  ClickTab();
  ASSERT_TRUE(PumpUntil([&] { return Ready() && (State() & SamNavgator::kExpanded); }));
  auto* service = static_cast<SamCurrentSelection*>(viewer.navigator->Services().front().get());
  service->SetEnabled(false);
  // Cancel in the pane: command 57258 to the bar, which shrinks even with
  // its service disabled.
  auto* pane = service->GetSelectionPane();
  ASSERT_NE(pane, nullptr);
  window::input::ClickButton(pane->CancelButton().m_hWnd);
  ASSERT_TRUE(PumpUntil([&] { return Ready() && !(State() & SamNavgator::kExpanded); }));
  EXPECT_EQ(viewer.navigator->GetWidth(), 20);
  EXPECT_EQ(Steps(), 8);
  // Disabled: a click makes no worker.
  ClickTab();
  Settle();
  EXPECT_EQ(Steps(), 8);
  EXPECT_EQ(viewer.navigator->GetWidth(), 20);
}

TEST_F(NavigatorFixture, StepsFromAnyoneButTheHiddenWindowAreIgnored) {
  SAMNMHDR forged;
  forged.hdr = NMHDR{viewer.m_hWnd, SFGenericCWnd::Instance()->GetCtrlID(), SAMN_EXPANDSTEP};
  ::SendMessageA(viewer.navigator->m_hWnd, WM_NOTIFY, forged.hdr.idFrom, reinterpret_cast<LPARAM>(&forged));
  EXPECT_EQ(viewer.navigator->GetWidth(), 20);
  EXPECT_EQ(forged.word4, 0);
  forged.hdr.code = SAMN_GETNAVIGATORWIDTH;
  ::SendMessageA(viewer.navigator->m_hWnd, WM_NOTIFY, forged.hdr.idFrom, reinterpret_cast<LPARAM>(&forged));
  EXPECT_EQ(forged.word4, 0) << "no answer to a header that does not name the hidden window";
}

TEST_F(NavigatorFixture, DestroyedWhileAWorkerAnimates) {
  block = viewer.navigator->AnimationBlock();
  viewer.onStep = [&](int width) {
    if (width != 140 || !viewer.navigator) return;
    viewer.navigator->DestroyWindow();  // the object deletes itself
    viewer.navigator = nullptr;
  };
  ClickTab();
  ASSERT_TRUE(PumpUntil([&] { return block.use_count() == 1; })) << "the worker ended";
  EXPECT_TRUE(block->state.load() & SamNavgator::kCancelled);
  EXPECT_EQ(Steps(), 2) << "no step after the bar went";
}

TEST_F(NavigatorFixture, TheTabReadsBottomToTopInsideTheStrip) {
  using windows_test::CountColour;
  block = viewer.navigator->AnimationBlock();
  const gdi::Image collapsed = gdi::RenderWindow(viewer.m_hWnd);
  windows_test::SavePicture(collapsed, "navigator_collapsed");
  const CRect tab = viewer.navigator->Services().front()->GetRect();
  EXPECT_EQ(tab.left, 0);
  EXPECT_EQ(tab.right, 20);
  EXPECT_GT(tab.Height(), 60) << "the tab is as long as its text";
  // The ink of the text: inside the strip, taller than wide.
  const POINT origin = windows_test::InFrame(viewer.m_hWnd, viewer.navigator->m_hWnd, POINT{0, 0});
  const COLORREF ink = GetSysColor(COLOR_MENUTEXT);
  int left = 1000, right = -1, top = 1000, bottom = -1;
  for (int y = origin.y; y < origin.y + 200; ++y)
    for (int x = origin.x; x < origin.x + 40; ++x) {
      const COLORREF c = collapsed.At(x, y);
      if (std::abs(GetRValue(c) - GetRValue(ink)) + std::abs(GetGValue(c) - GetGValue(ink)) +
              std::abs(GetBValue(c) - GetBValue(ink)) >
          120)
        continue;
      left = std::min(left, x - origin.x);
      right = std::max(right, x - origin.x);
      top = std::min(top, y - origin.y);
      bottom = std::max(bottom, y - origin.y);
    }
  ASSERT_GE(right, 0) << "ink found";
  EXPECT_GE(left, 0);
  EXPECT_LT(right, 20) << "inside the strip";
  EXPECT_GT(bottom - top, 3 * (right - left)) << "turned: taller than wide";
  // Hot: pure blue.
  ::SendMessageA(viewer.navigator->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(tab.CenterPoint().x, tab.CenterPoint().y));
  window::PumpUntilIdle();
  const gdi::Image hot = gdi::RenderWindow(viewer.m_hWnd);
  EXPECT_GT(CountColour(hot, RECT{origin.x, origin.y, origin.x + 20, origin.y + 200}, RGB(0, 0, 255), 60), 20);
  windows_test::SavePicture(hot, "navigator_hot");
}

TEST_F(NavigatorFixture, Pictures) {
  block = viewer.navigator->AnimationBlock();
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  gdi::Image middle;
  viewer.onStep = [&](int width) {
    if (width != 140) return;
    window::PumpUntilIdle();
    middle = gdi::RenderWindow(viewer.m_hWnd);
  };
  ClickTab();
  ASSERT_TRUE(PumpUntil([&] { return Ready() && (State() & SamNavgator::kExpanded); }));
  ASSERT_GT(middle.width, 0);
  windows_test::SavePicture(middle, "navigator_mid_animation");
  const gdi::Image expanded = gdi::RenderWindow(viewer.m_hWnd);
  windows_test::SavePicture(expanded, "navigator_expanded");
  const POINT origin = windows_test::InFrame(viewer.m_hWnd, viewer.navigator->m_hWnd, POINT{0, 0});
  // The strip's face at every stage; the presentation starts where the bar ends.
  EXPECT_EQ(middle.At(origin.x + 2, origin.y + 300), face);
  EXPECT_EQ(expanded.At(origin.x + 2, origin.y + 300), face);
  CRect presentationRect;
  ::GetWindowRect(subject.m_hWnd, &presentationRect);
  viewer.ScreenToClient(&presentationRect);
  EXPECT_EQ(presentationRect.left, 240);
  // The pane's tree fills the panel with white.
  EXPECT_GT(windows_test::CountColour(expanded, RECT{origin.x + 30, origin.y + 150, origin.x + 230, origin.y + 200},
                                      RGB(255, 255, 255)),
            5000);
}

}  // namespace
