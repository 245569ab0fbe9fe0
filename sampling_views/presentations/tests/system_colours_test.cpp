// The theme windows in the viewer stand-in when the user picks other system
// colours while they show: the splitter between the presentation and the
// legend keeps the colours it took when the library loaded, while the tool
// bar, the navigator's strip and the legend's caption are drawn with the
// colours of the moment.
#include <gtest/gtest.h>

#include "legend_subject.h"
#include "test_viewer.h"
#include "testkit/testkit.h"
#include "window/system.h"
#include "window_test_support.h"

namespace {

TEST(SystemColours, TheSplitterKeepsItsColoursAndTheOtherWindowsFollow) {
  const testkit::ScratchHome home{"system-colours"};  // COM started, a registry of its own
  const std::string failure = testkit::RegisterServerLibrary("liboutside_controls.so");
  ASSERT_TRUE(failure.empty()) << failure;
  TestViewer viewer;
  ASSERT_TRUE(viewer.Make("Sampling - Processes", 640, 480, true, true));
  CComPtr<windows_test::LegendSubject> subject;
  subject.Attach(com::ObjectNoLock<windows_test::LegendSubject>::Create());
  windows_test::BarChartLegend(*subject);
  viewer.legend->SetSubject(subject);
  viewer.legend->SetNotifyTarget(viewer.m_hWnd);
  viewer.legend->Enable(true);
  window::PumpUntilIdle();
  PrSplitterWnd* split = viewer.LegendSplitter();
  ASSERT_NE(split, nullptr) << "the legend shows below the presentation";
  const PrCSplitterWnd::Settings& frozen = PrCSplitterWnd::Frozen();
  const COLORREF oldFace = GetSysColor(COLOR_BTNFACE), oldCaption = GetSysColor(COLOR_INACTIVECAPTION);
  ASSERT_EQ(oldFace, frozen.face);

  // Where to look: the bar between the two rows, the navigator's strip
  // below its tab, the tool bar's free end and the legend's caption strip.
  const CRect upper = split->PaneRect(0, 0);
  auto place = [&](HWND h, POINT p) { return windows_test::InFrame(viewer.m_hWnd, h, p); };
  const POINT bar = place(split->m_hWnd, POINT{upper.CenterPoint().x, upper.bottom + 3});
  const POINT strip = place(viewer.navigator->m_hWnd, POINT{3, 300});
  CRect toolBar;
  viewer.toolBar.GetClientRect(&toolBar);
  const POINT barEnd = place(viewer.toolBar.m_hWnd, POINT{toolBar.right - 4, toolBar.Height() / 2});
  const POINT caption = place(viewer.legend->m_hWnd, POINT{300, 9});

  const gdi::Image before = gdi::RenderWindow(viewer.m_hWnd);
  windows_test::SavePicture(before, "viewer_before_colour_change");
  EXPECT_EQ(before.At(bar.x, bar.y), oldFace);
  EXPECT_EQ(before.At(strip.x, strip.y), oldFace);
  EXPECT_EQ(before.At(barEnd.x, barEnd.y), oldFace);
  EXPECT_EQ(before.At(caption.x, caption.y), oldCaption);

  constexpr COLORREF kFace = RGB(176, 196, 222), kCaption = RGB(96, 64, 128);
  const windows_test::SystemColours scheme({{COLOR_BTNFACE, kFace},
                                            {COLOR_BTNSHADOW, RGB(70, 90, 130)},
                                            {COLOR_BTNHIGHLIGHT, RGB(240, 248, 255)},
                                            {COLOR_INACTIVECAPTION, kCaption},
                                            {COLOR_ACTIVECAPTION, RGB(0, 96, 64)}});
  ASSERT_TRUE(scheme.Changed());
  window::PumpUntilIdle();
  const gdi::Image after = gdi::RenderWindow(viewer.m_hWnd);
  windows_test::SavePicture(after, "viewer_after_colour_change");
  EXPECT_EQ(after.At(bar.x, bar.y), frozen.face) << "the splitter's bar keeps the colour of the load";
  EXPECT_EQ(after.At(strip.x, strip.y), kFace);
  EXPECT_EQ(after.At(barEnd.x, barEnd.y), kFace);
  EXPECT_EQ(after.At(caption.x, caption.y), kCaption);
  viewer.DestroyWindow();
  window::PumpUntilIdle(false);
}

}  // namespace
