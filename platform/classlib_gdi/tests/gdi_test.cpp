// The class library's drawing objects: pixels at computed places through
// CDC calls, selection answering the object selected before, save and
// restore, clipping, text measures, handle-to-object lookups, masked and
// overlaid image-list drawing, and the contexts handlers get from windows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "classlib/module.h"
#include "classlib/view.h"
#include "classlib_gdi/afxgdi.h"
#include "gdi/render.h"
#include "window/system.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A colour memory context of w x h, filled with `fill`, through the class library.
struct Canvas {
  CDC dc;
  CBitmap bm;
  CBitmap* old = nullptr;
  explicit Canvas(int w = 40, int h = 30, COLORREF fill = kWhite) {
    CClientDC screen(nullptr);
    dc.CreateCompatibleDC(&screen);
    bm.CreateCompatibleBitmap(&screen, w, h);
    old = dc.SelectObject(&bm);
    dc.FillSolidRect(0, 0, w, h, fill);
  }
  ~Canvas() { dc.SelectObject(old); }
  COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
};

struct Probe {
  int x, y;
  COLORREF want;
};

TEST(Cdc, PrimitivesPaintTheirPixels) {
  struct Case {
    const char* name;
    std::function<void(CDC&)> draw;
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases = {
      {"FillSolidRect covers left/top, not right/bottom",
       [](CDC& dc) { dc.FillSolidRect(5, 6, 10, 10, kRed); },
       {{5, 6, kRed}, {14, 15, kRed}, {15, 10, kWhite}, {10, 16, kWhite}, {4, 6, kWhite}}},
      {"Draw3dRect: top and left one colour, right and bottom the other",
       [](CDC& dc) { dc.Draw3dRect(CRect(4, 4, 14, 12), kRed, kBlue); },
       {{4, 4, kRed},
        {8, 4, kRed},
        {4, 8, kRed},
        {13, 4, kBlue},
        {13, 8, kBlue},
        {4, 11, kBlue},
        {8, 11, kBlue},
        {8, 8, kWhite},
        {14, 8, kWhite}}},
      {"FillRect and FrameRect with a brush",
       [](CDC& dc) {
         CBrush red(kRed), blue(kBlue);
         dc.FillRect(CRect(2, 2, 20, 20), &red);
         dc.FrameRect(CRect(2, 2, 20, 20), &blue);
       },
       {{2, 2, kBlue}, {19, 19, kBlue}, {10, 2, kBlue}, {3, 3, kRed}, {18, 18, kRed}, {20, 20, kWhite}}},
      {"Rectangle: pen outline, brush inside",
       [](CDC& dc) {
         CPen pen(PS_SOLID, 1, kBlue);
         CBrush brush(kGreen);
         CPen* oldPen = dc.SelectObject(&pen);
         CBrush* oldBrush = dc.SelectObject(&brush);
         dc.Rectangle(3, 3, 13, 13);
         dc.SelectObject(oldPen);
         dc.SelectObject(oldBrush);
       },
       {{3, 3, kBlue}, {12, 12, kBlue}, {8, 3, kBlue}, {8, 8, kGreen}, {13, 13, kWhite}}},
      {"MoveTo/LineTo draws up to, not including, the end",
       [](CDC& dc) {
         CPen pen(PS_SOLID, 1, kRed);
         CPen* oldPen = dc.SelectObject(&pen);
         dc.MoveTo(2, 20);
         dc.LineTo(30, 20);
         EXPECT_EQ(dc.GetCurrentPosition(), CPoint(30, 20));
         dc.SelectObject(oldPen);
       },
       {{2, 20, kRed}, {29, 20, kRed}, {30, 20, kWhite}, {15, 19, kWhite}}},
      {"PatBlt with the halftone brush: a checkerboard",
       [](CDC& dc) {
         dc.SetTextColor(kBlack);
         dc.SetBkColor(kWhite);
         CBrush* old = dc.SelectObject(CDC::GetHalftoneBrush());
         dc.PatBlt(0, 0, 16, 16, PATCOPY);
         dc.SelectObject(old);
       },
       {}},
      {"DrawFocusRect inverts a dotted frame only",
       [](CDC& dc) { dc.DrawFocusRect(CRect(4, 4, 20, 20)); },
       {{4, 4, kBlack}, {6, 4, kBlack}, {10, 10, kWhite}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    c.draw(canvas.dc);
    for (const auto& p : c.probes) EXPECT_EQ(canvas.At(p.x, p.y), p.want) << "at " << p.x << "," << p.y;
  }
  // The halftone pattern: neighbours differ, diagonal neighbours agree.
  Canvas canvas;
  CBrush* old = canvas.dc.SelectObject(CDC::GetHalftoneBrush());
  canvas.dc.PatBlt(0, 0, 16, 16, PATCOPY);
  canvas.dc.SelectObject(old);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x) {
      ASSERT_NE(canvas.At(x, y), canvas.At(x + 1, y)) << x << "," << y;
      ASSERT_EQ(canvas.At(x, y), canvas.At(x + 1, y + 1)) << x << "," << y;
    }
  EXPECT_EQ(CDC::GetHalftoneBrush(), CDC::GetHalftoneBrush());
}

TEST(Cdc, FillSolidRectLeavesTheBackgroundColourSet) {
  Canvas canvas;
  canvas.dc.SetBkColor(kWhite);
  canvas.dc.FillSolidRect(CRect(0, 0, 2, 2), kGreen);
  EXPECT_EQ(canvas.dc.GetBkColor(), kGreen);
}

TEST(Cdc, BitBltAndStretchBltCopyFromAnotherContext) {
  Canvas src(8, 8, kBlue);
  src.dc.FillSolidRect(0, 0, 4, 4, kRed);  // top-left quarter red
  Canvas dest;
  EXPECT_TRUE(dest.dc.BitBlt(10, 10, 8, 8, &src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dest.At(10, 10), kRed);
  EXPECT_EQ(dest.At(13, 13), kRed);
  EXPECT_EQ(dest.At(14, 14), kBlue);
  EXPECT_EQ(dest.At(18, 18), kWhite);
  Canvas big;
  EXPECT_TRUE(big.dc.StretchBlt(0, 0, 16, 16, &src.dc, 0, 0, 8, 8, SRCCOPY));
  EXPECT_EQ(big.At(7, 7), kRed);
  EXPECT_EQ(big.At(8, 8), kBlue);
  EXPECT_EQ(big.At(15, 15), kBlue);
  EXPECT_EQ(big.At(16, 16), kWhite);
  // DSTINVERT through the same call: white turns black.
  EXPECT_TRUE(big.dc.PatBlt(20, 20, 2, 2, DSTINVERT));
  EXPECT_EQ(big.At(20, 20), kBlack);
}

TEST(Cdc, SelectAnswersTheObjectSelectedBefore) {
  Canvas canvas;
  CPen red(PS_SOLID, 1, kRed), blue(PS_SOLID, 1, kBlue);
  CPen* stock = canvas.dc.SelectObject(&red);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(stock->m_hObject, ::GetStockObject(BLACK_PEN));  // a temporary for the stock pen
  EXPECT_EQ(canvas.dc.SelectObject(&blue), &red);            // the owning object itself
  EXPECT_EQ(canvas.dc.GetCurrentPen(), &blue);
  EXPECT_EQ(canvas.dc.SelectObject(stock), &blue);

  CFont font;
  ASSERT_TRUE(font.CreatePointFont(80, "Arial"));
  CFont* oldFont = canvas.dc.SelectObject(&font);
  ASSERT_NE(oldFont, nullptr);
  EXPECT_EQ(canvas.dc.SelectObject(oldFont), &font);

  // The bitmap selected at construction comes back when another is selected.
  CBitmap other;
  ASSERT_TRUE(other.CreateCompatibleBitmap(&canvas.dc, 4, 4));
  EXPECT_EQ(canvas.dc.SelectObject(&other), &canvas.bm);
  EXPECT_EQ(canvas.dc.SelectObject(&canvas.bm), &other);

  // A region goes into the clip region: the answer is its complexity.
  CRgn rgn;
  rgn.CreateRectRgn(0, 0, 5, 5);
  EXPECT_EQ(canvas.dc.SelectObject(&rgn), SIMPLEREGION);
  // A null object selects nothing.
  EXPECT_EQ(canvas.dc.SelectObject(static_cast<CPen*>(nullptr)), nullptr);
}

TEST(Cdc, RestoreDcBringsBackObjectsAndColours) {
  Canvas canvas;
  CPen red(PS_SOLID, 1, kRed), blue(PS_SOLID, 1, kBlue);
  CPen* stock = canvas.dc.SelectObject(&red);
  canvas.dc.SetTextColor(kGreen);
  canvas.dc.SetBkMode(OPAQUE);
  int saved = canvas.dc.SaveDC();
  ASSERT_NE(saved, 0);
  canvas.dc.SelectObject(&blue);
  canvas.dc.SetTextColor(kBlue);
  canvas.dc.SetBkMode(TRANSPARENT);
  canvas.dc.IntersectClipRect(0, 0, 2, 2);
  EXPECT_TRUE(canvas.dc.RestoreDC(saved));
  EXPECT_EQ(canvas.dc.GetCurrentPen(), &red);
  EXPECT_EQ(canvas.dc.GetTextColor(), kGreen);
  EXPECT_EQ(canvas.dc.GetBkMode(), OPAQUE);
  canvas.dc.FillSolidRect(0, 0, 10, 10, kRed);  // the clip went with the restore
  EXPECT_EQ(canvas.At(9, 9), kRed);
  canvas.dc.SelectObject(stock);
}

TEST(Cdc, ClippingByRectangleAndRegion) {
  // Pixels are read with the clip cleared: outside it GetPixel answers CLR_INVALID.
  Canvas canvas;
  canvas.dc.IntersectClipRect(CRect(5, 5, 10, 10));
  CRect box;
  EXPECT_EQ(canvas.dc.GetClipBox(&box), SIMPLEREGION);
  EXPECT_EQ(box, CRect(5, 5, 10, 10));
  EXPECT_EQ(canvas.At(4, 5), CLR_INVALID);
  canvas.dc.FillSolidRect(0, 0, 40, 30, kRed);
  canvas.dc.SelectClipRgn(nullptr);
  EXPECT_EQ(canvas.At(5, 5), kRed);
  EXPECT_EQ(canvas.At(9, 9), kRed);
  EXPECT_EQ(canvas.At(10, 10), kWhite);
  EXPECT_EQ(canvas.At(4, 5), kWhite);
  canvas.dc.IntersectClipRect(0, 0, 8, 8);
  CRgn rgn;
  rgn.CreateRectRgn(20, 0, 30, 10);
  canvas.dc.SelectClipRgn(&rgn);  // replaces the clip
  canvas.dc.FillSolidRect(0, 0, 40, 30, kBlue);
  canvas.dc.SelectClipRgn(nullptr);
  EXPECT_EQ(canvas.At(25, 5), kBlue);
  EXPECT_EQ(canvas.At(30, 5), kWhite);
  EXPECT_EQ(canvas.At(7, 7), kRed);
  canvas.dc.ExcludeClipRect(0, 0, 20, 30);
  canvas.dc.FillSolidRect(0, 0, 40, 30, kGreen);
  canvas.dc.SelectClipRgn(nullptr);
  EXPECT_EQ(canvas.At(35, 25), kGreen);
  EXPECT_EQ(canvas.At(7, 7), kRed);
}

TEST(Cdc, TextIsDrawnAndMeasuredFromTheSelectedFont) {
  Canvas canvas(200, 60);
  CFont small, large;
  ASSERT_TRUE(small.CreatePointFont(80, "MS Sans Serif"));
  LOGFONT lf{};
  small.GetLogFont(&lf);
  EXPECT_EQ(lf.lfHeight, -MulDiv(8, canvas.dc.GetDeviceCaps(LOGPIXELSY), 72));
  EXPECT_EQ(canvas.dc.GetDeviceCaps(LOGPIXELSY), 96);
  ASSERT_TRUE(large.CreateFont(-24, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                               PROOF_QUALITY, DEFAULT_PITCH, "Arial"));
  CFont* old = canvas.dc.SelectObject(&small);
  CSize a = canvas.dc.GetTextExtent("Group");
  CSize b = canvas.dc.GetTextExtent(CString("Group by:"));
  TEXTMETRIC tmSmall{};
  ASSERT_TRUE(canvas.dc.GetTextMetrics(&tmSmall));
  canvas.dc.SelectObject(&large);
  CSize c = canvas.dc.GetTextExtent("Group");
  TEXTMETRIC tmLarge{};
  canvas.dc.GetTextMetrics(&tmLarge);
  EXPECT_GT(a.cx, 0);
  EXPECT_GT(b.cx, a.cx);
  EXPECT_GT(c.cx, a.cx);
  EXPECT_GT(tmLarge.tmHeight, tmSmall.tmHeight);
  EXPECT_EQ(a.cy, tmSmall.tmHeight);

  // Black text on white, transparent: dark pixels inside the text box only.
  canvas.dc.SelectObject(&small);
  canvas.dc.SetTextColor(kBlack);
  canvas.dc.SetBkMode(TRANSPARENT);
  canvas.dc.TextOut(10, 10, "HHHH", 4);
  auto darkIn = [&](int l, int t, int r, int bottom) {
    int n = 0;
    for (int y = t; y < bottom; ++y)
      for (int x = l; x < r; ++x) n += GetRValue(canvas.At(x, y)) < 128;
    return n;
  };
  EXPECT_GT(darkIn(10, 10, 10 + canvas.dc.GetTextExtent("HHHH").cx, 10 + a.cy), 10);
  EXPECT_EQ(darkIn(0, 10 + a.cy + 1, 200, 60), 0);

  // DrawText measures with DT_CALCRECT and leaves the picture alone.
  CRect r(0, 0, 0, 0);
  canvas.dc.DrawText("Group by:", -1, &r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(r.Width(), b.cx);
  EXPECT_EQ(r.Height(), b.cy);

  // ExtTextOut opaque fills its rectangle with the background colour.
  canvas.dc.SetBkColor(kBlue);
  CRect box(100, 30, 160, 50);
  canvas.dc.ExtTextOut(120, 31, ETO_OPAQUE | ETO_CLIPPED, &box, CString("x"));
  EXPECT_EQ(canvas.At(101, 31), kBlue);
  EXPECT_EQ(canvas.At(159, 49), kBlue);
  EXPECT_EQ(canvas.At(160, 49), kWhite);
  canvas.dc.SelectObject(old);
}

TEST(GdiObjects, HandlesMapToTheirOwnersOrToTemporaries) {
  HPEN loose = ::CreatePen(PS_SOLID, 1, kRed);
  CGdiObject* t1 = CGdiObject::FromHandle(loose);
  ASSERT_NE(t1, nullptr);
  EXPECT_NE(dynamic_cast<CPen*>(t1), nullptr);  // a temporary of the handle's kind
  EXPECT_EQ(CPen::FromHandle(loose), t1);
  CBrush brush(kRed);
  EXPECT_EQ(CBrush::FromHandle(brush), &brush);
  EXPECT_EQ(CGdiObject::FromHandle(nullptr), nullptr);
  // Temporaries go at idle time without deleting the handle.
  window::PumpUntilIdle();
  EXPECT_EQ(::GetObjectType(loose), OBJ_PEN);
  EXPECT_NE(CPen::FromHandle(loose), nullptr);
  // Another thread's idle time leaves this thread's temporaries alone.
  CPen* mine = CPen::FromHandle(loose);
  std::thread([] { window::PumpUntilIdle(); }).join();
  EXPECT_EQ(CPen::FromHandle(loose), mine);
  EXPECT_EQ(mine->m_hObject, static_cast<HGDIOBJ>(loose));
  // Detach gives the handle back; the object no longer speaks for it.
  CPen owner;
  ASSERT_TRUE(owner.Attach(loose));
  EXPECT_EQ(CPen::FromHandle(loose), &owner);
  EXPECT_FALSE(owner.Attach(::GetStockObject(WHITE_PEN)));  // one handle per object
  EXPECT_EQ(owner.Detach(), static_cast<HGDIOBJ>(loose));
  EXPECT_NE(CPen::FromHandle(loose), &owner);
  EXPECT_TRUE(::DeleteObject(loose));
  // A destroyed owner deletes its handle; a stock object is never deleted.
  HGDIOBJ h;
  {
    CBrush b(kGreen);
    h = b.m_hObject;
  }
  EXPECT_EQ(::GetObjectType(h), 0u);
  {
    CBrush stock;
    ASSERT_TRUE(stock.CreateStockObject(BLACK_BRUSH));
    CBrush sys;
    ASSERT_TRUE(sys.CreateSysColorBrush(COLOR_BTNFACE));
  }
  EXPECT_EQ(::GetObjectType(::GetStockObject(BLACK_BRUSH)), OBJ_BRUSH);
  EXPECT_EQ(::GetObjectType(::GetSysColorBrush(COLOR_BTNFACE)), OBJ_BRUSH);
  // A context's lookups behave the same way.
  HDC mem = ::CreateCompatibleDC(nullptr);
  CDC* tdc = CDC::FromHandle(mem);
  ASSERT_NE(tdc, nullptr);
  EXPECT_EQ(tdc->GetSafeHdc(), mem);
  window::PumpUntilIdle();
  EXPECT_EQ(::GetObjectType(mem), OBJ_MEMDC);
  EXPECT_TRUE(::DeleteDC(mem));
}

TEST(GdiObjects, BitmapsAndRegions) {
  CBitmap bm;
  ASSERT_TRUE(bm.CreateBitmap(12, 7, 1, 32, nullptr));
  EXPECT_EQ(bm.GetSize(), CSize(12, 7));
  CBitmap missing;
  EXPECT_FALSE(missing.LoadBitmap(54321));
  CRgn a, b, c;
  a.CreateRectRgn(0, 0, 10, 10);
  b.CreateRectRgn(5, 5, 20, 20);
  c.CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(c.CombineRgn(&a, &b, RGN_AND), SIMPLEREGION);
  CRect box;
  c.GetRgnBox(&box);
  EXPECT_EQ(box, CRect(5, 5, 10, 10));
  EXPECT_TRUE(c.PtInRegion(CPoint(7, 7)));
  EXPECT_FALSE(c.PtInRegion(4, 7));
}

// A 16x16 image: red square with a white border of 4 pixels.
HBITMAP RedInWhite() {
  gdi::Image img;
  img.width = img.height = 16;
  img.pixels.assign(256, 0xFFFFFFFF);
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) img.pixels[static_cast<std::size_t>(y) * 16 + x] = 0xFFFF0000;
  return gdi::CreateBitmapFromImage(img);
}

TEST(ImageList, DrawsThroughItsMaskAndOverlays) {
  CImageList list;
  ASSERT_TRUE(list.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 4));
  CBitmap image;
  image.Attach(RedInWhite());
  EXPECT_EQ(list.Add(&image, kWhite), 0);  // white is transparent
  // An overlay image: a blue dot in the corner, the rest masked out by a
  // monochrome mask (set bits transparent).
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap dot, dotMask;
  dot.CreateBitmap(16, 16, 1, 32, nullptr);
  WORD maskRows[16];
  for (auto& row : maskRows) row = 0xFFFF;
  maskRows[0] = 0xFF3F;  // the first byte holds pixels 0-7, high bit first: pixels 0 and 1 clear
  maskRows[1] = 0xFF3F;
  dotMask.CreateBitmap(16, 16, 1, 1, maskRows);
  CBitmap* oldBm = mem.SelectObject(&dot);
  mem.FillSolidRect(0, 0, 16, 16, kBlue);
  mem.SelectObject(oldBm);
  EXPECT_EQ(list.Add(&dot, &dotMask), 1);
  EXPECT_EQ(list.GetImageCount(), 2);
  EXPECT_TRUE(list.SetOverlayImage(1, 1));

  Canvas canvas(40, 40, kGreen);
  EXPECT_TRUE(list.Draw(&canvas.dc, 0, CPoint(10, 10), ILD_TRANSPARENT));
  EXPECT_EQ(canvas.At(10, 10), kGreen);  // masked border: the background shows
  EXPECT_EQ(canvas.At(13, 13), kGreen);
  EXPECT_EQ(canvas.At(14, 14), kRed);
  EXPECT_EQ(canvas.At(21, 21), kRed);
  EXPECT_EQ(canvas.At(22, 22), kGreen);

  Canvas over(40, 40, kGreen);
  EXPECT_TRUE(list.Draw(&over.dc, 0, CPoint(0, 0), ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1)));
  EXPECT_EQ(over.At(0, 0), kBlue);  // the overlay's unmasked corner
  EXPECT_EQ(over.At(1, 1), kBlue);
  EXPECT_EQ(over.At(2, 2), kGreen);                                // masked in both
  EXPECT_EQ(over.At(8, 8), kRed);                                  // the image under the overlay's masked part
  EXPECT_FALSE(list.Draw(&over.dc, 5, CPoint(0, 0), ILD_NORMAL));  // no such image

  // The list lookups: the owner, then a temporary after Detach.
  EXPECT_EQ(CImageList::FromHandle(list), &list);
  HIMAGELIST h = list.Detach();
  CImageList* temp = CImageList::FromHandle(h);
  ASSERT_NE(temp, nullptr);
  EXPECT_NE(temp, &list);
  EXPECT_EQ(temp->GetImageCount(), 2);
  EXPECT_TRUE(::ImageList_Destroy(h));
}

TEST(Cdc, DrawEdgeDrawsOnlyTheSidesAsked) {
  Canvas canvas;
  CRect r(4, 4, 24, 20);
  EXPECT_TRUE(canvas.dc.DrawEdge(&r, EDGE_ETCHED, BF_TOP | BF_RIGHT));
  EXPECT_NE(canvas.At(10, 4), kWhite);   // top side
  EXPECT_NE(canvas.At(22, 10), kWhite);  // right side: its inner line (the outer is the white highlight)
  EXPECT_EQ(canvas.At(4, 12), kWhite);   // no left side
  EXPECT_EQ(canvas.At(12, 19), kWhite);  // no bottom side
  CRect raised(30, 4, 38, 12);
  EXPECT_TRUE(canvas.dc.DrawEdge(&raised, EDGE_RAISED, BF_RECT | BF_ADJUST));
  EXPECT_EQ(raised, CRect(32, 6, 36, 10));         // two pixels in from every side
  EXPECT_NE(canvas.At(30, 4), canvas.At(37, 11));  // light top-left, dark bottom-right
  EXPECT_EQ(canvas.At(33, 7), kWhite);
}

// A 80x15 strip of five images, image i filled with colour i; white pixels in the first column.
gdi::Image Strip() {
  static const std::uint32_t kColours[5] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000, 0xFF808080};
  gdi::Image img;
  img.width = 80;
  img.height = 15;
  img.pixels.resize(80 * 15);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 80; ++x)
      img.pixels[static_cast<std::size_t>(y) * 80 + x] = x % 16 == 0 ? 0xFFFFFFFF : kColours[x / 16];
  return img;
}

TEST(ImageList, CreatedFromABitmapResourceOfTheCurrentModule) {
  ASSERT_TRUE(gdi::RegisterImageResource(AfxGetResourceHandle(), 1049, Strip()));
  CBitmap bm;
  ASSERT_TRUE(bm.LoadBitmap(1049));
  EXPECT_EQ(bm.GetSize(), CSize(80, 15));
  CImageList list;
  ASSERT_TRUE(list.Create(1049, 16, 5, kWhite));
  EXPECT_EQ(list.GetImageCount(), 5);
  int cx = 0, cy = 0;
  list.GetIconSize(&cx, &cy);
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 15);
  Canvas canvas(40, 20, kRed);
  ASSERT_TRUE(list.Draw(&canvas.dc, 2, CPoint(0, 0), ILD_TRANSPARENT));
  EXPECT_EQ(canvas.At(0, 0), kRed);  // the white column is transparent
  EXPECT_EQ(canvas.At(1, 0), kBlue);
  EXPECT_EQ(canvas.At(15, 14), kBlue);
  EXPECT_EQ(canvas.At(16, 14), kRed);
  CImageList none;
  EXPECT_FALSE(none.Create(4242, 16, 5, kWhite));
  EXPECT_EQ(none.m_hImageList, nullptr);
}

// A window painting through CPaintDC and recording the CDC its erase handler gets.
class Painted : public CWnd {
 public:
  BOOL OnEraseBkgnd(CDC* dc) {
    erased = dc;
    if (dc) dc->FillSolidRect(0, 0, 200, 200, kBlue);
    return TRUE;
  }
  void OnPaint() {
    CPaintDC dc(this);
    painted = dc.GetSafeHdc() != nullptr;
    dc.FillSolidRect(10, 10, 20, 20, kRed);
  }
  CDC* erased = nullptr;
  bool painted = false;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Painted, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

class Drawn : public CView {
 public:
  void OnDraw(CDC* dc) override {
    got = dc;
    if (dc) dc->FillSolidRect(0, 0, 5, 5, kGreen);
  }
  CDC* got = nullptr;
};

TEST(WindowContexts, HandlersGetContextsThatPaintTheWindow) {
  Painted w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 60, 50, nullptr, nullptr));
  gdi::Image img = gdi::RenderWindow(w);
  ASSERT_EQ(img.width, 60);
  EXPECT_NE(w.erased, nullptr);
  EXPECT_TRUE(w.painted);
  EXPECT_EQ(img.At(5, 5), kBlue);
  EXPECT_EQ(img.At(10, 10), kRed);
  EXPECT_EQ(img.At(29, 29), kRed);
  EXPECT_EQ(img.At(30, 30), kBlue);

  // A client-area context outside painting draws on the window's surface too.
  {
    CClientDC dc(&w);
    ASSERT_NE(dc.GetSafeHdc(), nullptr);
    EXPECT_EQ(dc.GetWindow(), &w);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 96);
  }
  {
    CWindowDC dc(&w);
    EXPECT_NE(dc.GetSafeHdc(), nullptr);
  }

  auto* view = new Drawn;  // views delete themselves when their window goes
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_VISIBLE | WS_CHILD, CRect(30, 0, 60, 20), &w, 0xE900));
  img = gdi::RenderWindow(w);
  EXPECT_NE(view->got, nullptr);
  EXPECT_EQ(img.At(31, 1), kGreen);
  w.DestroyWindow();
}

}  // namespace
