// The caption strip in a top-level frame at a real size: active and
// inactive colours as the focus moves, a strip without a client, and the
// shared pictures drawn with their teal made transparent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "classlib/module.h"
#include "gdi/render.h"
#include "maltrove/module.h"
#include "maltrove/presentations/caption_bar.h"
#include "testkit/testkit.h"

namespace {

COLORREF Sys(int index) { return GetSysColor(index); }

// A pane below a strip: white, like the legend's list.
class Pane : public CWnd {
 public:
  bool Make(CWnd* parent, const CRect& r, UINT id) {
    return CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_WINDOW)), "", WS_CHILD | WS_VISIBLE, r,
                    parent, id) != FALSE;
  }
};

class CaptionFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)), "Sampling - Legend",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 240, nullptr, nullptr));
    ASSERT_TRUE(summary.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(4, 4, 416, 22), &frame, 101));
    ASSERT_TRUE(summaryPane.Make(&frame, CRect(4, 22, 416, 90), 102));
    ASSERT_TRUE(legend.Create(WS_CHILD | WS_VISIBLE, CRect(4, 96, 416, 114), &frame, 103));
    ASSERT_TRUE(legendPane.Make(&frame, CRect(4, 114, 416, 180), 104));
    ASSERT_TRUE(legendChild.Make(&legendPane, CRect(10, 10, 60, 30), 105));
    ASSERT_TRUE(unplaced.Create(WS_CHILD | WS_VISIBLE, CRect(4, 186, 416, 204), &frame, 106));
    summary.SetCaption("Selection Summary");
    summary.SetImage(kSummaryPicture);
    summary.SetClient(&summaryPane, true);
    legend.SetCaption("Legend");
    legend.SetImage(kLegendPicture);
    legend.SetClient(&legendPane, true);
  }
  void TearDown() override { frame.DestroyWindow(); }

  // Strip pixel (x, y) in a picture of the frame's client area.
  static COLORREF At(const gdi::Image& image, const SamCaptionBar& strip, int x, int y) {
    CRect r;
    strip.GetWindowRect(&r);
    CRect f;
    GetWindowRect(strip.GetParent()->m_hWnd, &f);
    return image.At(r.left - f.left + x, GetSystemMetrics(SM_CYCAPTION) + r.top - f.top + y);
  }
  // Pixels of the strip's inner rows equal to `color`, or, with a
  // tolerance, within it on every channel (smoothed text ink).
  // "x,y" of strip pixel (x, y) in a picture of the frame.
  static std::string Place(const SamCaptionBar& strip, int x, int y) {
    CRect r;
    strip.GetWindowRect(&r);
    CRect f;
    GetWindowRect(strip.GetParent()->m_hWnd, &f);
    return std::to_string(r.left - f.left + x) + "," +
           std::to_string(GetSystemMetrics(SM_CYCAPTION) + r.top - f.top + y);
  }
  static int Count(const gdi::Image& image, const SamCaptionBar& strip, int x0, int x1, COLORREF color,
                   int tolerance = 0) {
    int n = 0;
    for (int y = 2; y < kCaptionBarHeight - 2; ++y)
      for (int x = x0; x < x1; ++x) {
        const COLORREF c = At(image, strip, x, y);
        n += std::abs(GetRValue(c) - GetRValue(color)) <= tolerance &&
             std::abs(GetGValue(c) - GetGValue(color)) <= tolerance &&
             std::abs(GetBValue(c) - GetBValue(color)) <= tolerance;
      }
    return n;
  }

  CWnd frame;
  SamCaptionBar summary, legend, unplaced;
  Pane summaryPane, legendPane, legendChild;
};

TEST_F(CaptionFrame, FollowsTheFocusOfItsClientAndItsClientsChildren) {
  EXPECT_FALSE(summary.GetStyle() & WS_BORDER) << "the border style is removed";
  char className[64] = {};
  GetClassNameA(summary.m_hWnd, className, sizeof className);
  EXPECT_STREQ(className, kSamCaptionBarClass);
  ::SetFocus(legendChild.m_hWnd);
  summary.UpdateActiveState();
  legend.UpdateActiveState();
  EXPECT_TRUE(legend.IsActive()) << "a child of the client has the focus";
  EXPECT_FALSE(summary.IsActive());
  const gdi::Image legendActive = gdi::RenderWindow(frame.m_hWnd);

  summary.SetActive(true);
  EXPECT_TRUE(summary.IsActive());
  EXPECT_EQ(::GetFocus(), summaryPane.m_hWnd) << "an active strip gives its client the focus";
  legend.UpdateActiveState();
  EXPECT_FALSE(legend.IsActive());
  const gdi::Image summaryActive = gdi::RenderWindow(frame.m_hWnd);

  for (const auto* image : {&legendActive, &summaryActive}) {
    const bool legendOn = image == &legendActive;
    const SamCaptionBar& on = legendOn ? legend : summary;
    const SamCaptionBar& off = legendOn ? summary : legend;
    EXPECT_EQ(At(*image, on, 0, 0), Sys(COLOR_ACTIVEBORDER)) << "the frame";
    EXPECT_EQ(At(*image, on, 300, 9), Sys(COLOR_ACTIVECAPTION));
    EXPECT_EQ(At(*image, off, 300, 9), Sys(COLOR_INACTIVECAPTION));
    EXPECT_GT(Count(*image, on, 21, 150, Sys(COLOR_CAPTIONTEXT), 40), 20) << "the title in caption-text ink";
    EXPECT_GT(Count(*image, off, 21, 150, Sys(COLOR_INACTIVECAPTIONTEXT), 30), 20);
    // The picture at (2, 2): its black outline, no teal left.
    EXPECT_GT(Count(*image, on, 2, 18, RGB(0, 0, 0)), 10);
    EXPECT_EQ(Count(*image, on, 2, 18, RGB(0, 128, 128)), 0);
    EXPECT_EQ(Count(*image, off, 2, 18, RGB(0, 128, 128)), 0);
  }
  const char* bin = std::getenv("PELORIN_BIN");
  ASSERT_NE(bin, nullptr);
  std::string error;
  const std::string legendPng = std::string(bin) + "/../caption_legend_active.png";
  ASSERT_TRUE(gdi::WritePng(legendActive, legendPng, &error)) << error;
  // Read back by an independent reader: the caption colours at their places.
  const std::vector<std::string> lines =
      testkit::ProbePng(legendPng, {Place(legend, 300, 9), Place(summary, 300, 9), Place(legend, 0, 0)});
  if (lines.empty()) GTEST_SKIP() << "python3 is not available";
  EXPECT_EQ(lines, (std::vector<std::string>{
                       std::to_string(legendActive.width) + " " + std::to_string(legendActive.height),
                       testkit::Rgba(Sys(COLOR_ACTIVECAPTION)), testkit::Rgba(Sys(COLOR_INACTIVECAPTION)),
                       testkit::Rgba(Sys(COLOR_ACTIVEBORDER))}));
  ASSERT_TRUE(gdi::WritePng(summaryActive, std::string(bin) + "/../caption_summary_active.png", &error)) << error;
}

TEST_F(CaptionFrame, EdgeCases) {
  // Focus tracking off: inactive even with the focus in the client.
  legend.m_bTrackFocus = false;
  ::SetFocus(legendPane.m_hWnd);
  legend.UpdateActiveState();
  EXPECT_FALSE(legend.IsActive());
  // Without a client: SetActive is ignored and the workspace colour fills it.
  unplaced.SetCaption("Nothing");
  unplaced.SetActive(true);
  EXPECT_FALSE(unplaced.IsActive());
  // An empty caption: neither text nor picture.
  summary.SetCaption("");
  summary.SetActive(true);
  const gdi::Image image = gdi::RenderWindow(frame.m_hWnd);
  EXPECT_EQ(At(image, legend, 300, 9), Sys(COLOR_INACTIVECAPTION));
  EXPECT_EQ(At(image, unplaced, 0, 0), Sys(COLOR_APPWORKSPACE)) << "no frame";
  EXPECT_EQ(Count(image, unplaced, 0, 412, Sys(COLOR_APPWORKSPACE)), 412 * (kCaptionBarHeight - 4));
  EXPECT_EQ(Count(image, summary, 1, 411, Sys(COLOR_ACTIVECAPTION)), 410 * (kCaptionBarHeight - 4));
  // A new client clears the active state.
  summary.SetClient(&legendPane, false);
  EXPECT_FALSE(summary.IsActive());
  summary.SetClient(nullptr, true);
  EXPECT_EQ(summary.GetClient(), nullptr);
}

TEST(TransparentBitmap, TheTransparentColourShowsTheBackground) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  CBitmap pictures;
  ASSERT_TRUE(pictures.LoadBitmap(kCaptionPicturesBitmap));
  CDC screen;
  ASSERT_TRUE(screen.CreateCompatibleDC(nullptr));
  CBitmap target;
  ASSERT_TRUE(target.CreateBitmap(32, 16, 1, 32, nullptr));
  CBitmap* old = screen.SelectObject(&target);
  screen.FillSolidRect(0, 0, 32, 16, RGB(255, 0, 255));
  screen.SetBkColor(RGB(255, 255, 0));
  DrawTransparentBitmap(&screen, 0, 0, &pictures, RGB(0, 128, 128));
  screen.SelectObject(old);
  const gdi::Image out = gdi::BitmapImage(target);
  const gdi::Image in = gdi::BitmapImage(pictures);
  ASSERT_EQ(out.width, 32);
  int shown = 0, kept = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      if (in.At(x, y) == RGB(0, 128, 128)) {
        EXPECT_EQ(out.At(x, y), RGB(255, 255, 0)) << x << "," << y;
        ++shown;
      } else {
        EXPECT_EQ(out.At(x, y), in.At(x, y)) << x << "," << y;
        ++kept;
      }
    }
  EXPECT_GT(shown, 0);
  EXPECT_GT(kept, 0);
}

}  // namespace
