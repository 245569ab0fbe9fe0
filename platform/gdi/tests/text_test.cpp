// Text from the real DejaVu faces: extents grow with the text and the font,
// the platform's face names land on the right DejaVu face, DrawText's layout
// (calculate-rectangle, word break, vertical centre, end ellipsis), rotated
// text, and ExtTextOut's opaque and clipped rectangle. Pixels are judged by
// where ink is, never by a whole-image compare.
#include <gtest/gtest.h>

#include <string>

#include "gdi/wingdi.h"

namespace {

struct Canvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm;
  HGDIOBJ oldBm;
  int w, h;
  HFONT font = nullptr;
  HGDIOBJ oldFont = nullptr;
  Canvas(int width, int height, HFONT f = nullptr) : w(width), h(height), font(f) {
    bm = CreateBitmap(w, h, 1, 32, nullptr);
    oldBm = SelectObject(dc, bm);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (font) oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
  }
  ~Canvas() {
    if (font) SelectObject(dc, oldFont);
    SelectObject(dc, oldBm);
    DeleteObject(bm);
    DeleteDC(dc);
    if (font) DeleteObject(font);
  }
  bool Ink(int x, int y) const {
    COLORREF c = GetPixel(dc, x, y);
    return c != CLR_INVALID && GetRValue(c) < 160;
  }
  // Bounding box of the ink; empty when there is none.
  RECT InkBox() const {
    RECT b{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (Ink(x, y)) {
          b.left = std::min<LONG>(b.left, x);
          b.top = std::min<LONG>(b.top, y);
          b.right = std::max<LONG>(b.right, x + 1);
          b.bottom = std::max<LONG>(b.bottom, y + 1);
        }
    return b;
  }
};

HFONT Font(const char* face, int height, int weight = FW_NORMAL, int escapement = 0) {
  return CreateFont(height, 0, escapement, escapement, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS, 0,
                    PROOF_QUALITY, 0, face);
}

SIZE Extent(const char* face, int height, const std::string& text, int weight = FW_NORMAL) {
  Canvas c(1, 1, Font(face, height, weight));
  SIZE s{};
  GetTextExtentPoint32(c.dc, text.c_str(), static_cast<int>(text.size()), &s);
  return s;
}

TEST(TextExtent, GrowsWithTextAndFont) {
  struct Case {
    const char* face;
    int height;
  };
  for (const Case& c : {Case{"MS Sans Serif", -11}, Case{"Arial", -16}, Case{"Courier New", 13}}) {
    SCOPED_TRACE(c.face);
    SIZE one = Extent(c.face, c.height, "W");
    SIZE more = Extent(c.face, c.height, "WWWW");
    SIZE bigger = Extent(c.face, c.height * 2, "WWWW");
    SIZE bold = Extent(c.face, c.height, "WWWW", FW_BOLD);
    EXPECT_GT(one.cx, 0);
    EXPECT_GT(more.cx, one.cx);
    EXPECT_EQ(more.cy, one.cy);
    EXPECT_GT(bigger.cx, more.cx);
    EXPECT_GT(bigger.cy, more.cy);
    EXPECT_GE(bold.cx, more.cx);
  }
  // A fixed-pitch face: n characters are n times one.
  EXPECT_EQ(Extent("Courier New", -12, "abcdefghij").cx, 10 * Extent("Courier New", -12, "i").cx);
  EXPECT_EQ(Extent("", -12, "").cx, 0);
}

TEST(TextExtent, FaceNamesMapToDejaVu) {
  const std::string t = "Sampling view";
  EXPECT_EQ(Extent("MS Sans Serif", -11, t).cx, Extent("DejaVu Sans", -11, t).cx);
  EXPECT_EQ(Extent("Arial", -11, t).cx, Extent("DejaVu Sans", -11, t).cx);
  EXPECT_EQ(Extent("Courier New", -11, t).cx, Extent("DejaVu Sans Mono", -11, t).cx);
  EXPECT_NE(Extent("Courier New", -11, "iiii").cx, Extent("Arial", -11, "iiii").cx);
}

TEST(TextMetrics, FromTheFont) {
  Canvas small(1, 1, Font("Arial", -11)), large(1, 1, Font("Arial", 24));
  TEXTMETRIC a{}, b{};
  ASSERT_TRUE(GetTextMetrics(small.dc, &a));
  ASSERT_TRUE(GetTextMetrics(large.dc, &b));
  EXPECT_EQ(a.tmHeight, a.tmAscent + a.tmDescent);
  EXPECT_GE(a.tmHeight, 11);  // a negative height is the em, the cell is larger
  EXPECT_EQ(b.tmHeight, 24);  // a positive height is the cell
  EXPECT_GT(b.tmAveCharWidth, a.tmAveCharWidth);
  SIZE s;
  GetTextExtentPoint32(small.dc, "x", 1, &s);
  EXPECT_EQ(a.tmAveCharWidth, s.cx);
}

TEST(TextLayout, CalcRectWordBreakAndEllipsis) {
  Canvas c(300, 100, Font("Arial", -12));
  TEXTMETRIC tm;
  GetTextMetrics(c.dc, &tm);
  SIZE ext;
  GetTextExtentPoint32(c.dc, "Group by:", 9, &ext);
  RECT r{8, 7, 8, 7};
  int h = DrawText(c.dc, "Group by:", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
  EXPECT_EQ(h, tm.tmHeight);
  EXPECT_EQ(r.right - r.left, ext.cx);
  EXPECT_EQ(r.bottom - r.top, tm.tmHeight);
  EXPECT_EQ(c.InkBox().right, 0);  // measuring draws nothing

  // Each word wider than half the rectangle: one word a line.
  SIZE word;
  GetTextExtentPoint32(c.dc, "alpha", 5, &word);
  RECT wrap{0, 0, word.cx + 2, 0};
  DrawText(c.dc, "alpha alpha alpha", -1, &wrap, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(wrap.bottom, 3 * tm.tmHeight);

  // Prefix marks are not shown unless asked.
  RECT p1{0, 0, 0, 0}, p2{0, 0, 0, 0};
  DrawText(c.dc, "&File", -1, &p1, DT_CALCRECT | DT_SINGLELINE);
  DrawText(c.dc, "File", -1, &p2, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(p1.right, p2.right);

  // Tabs stop every eight characters.
  RECT t1{0, 0, 0, 0}, t2{0, 0, 0, 0};
  DrawText(c.dc, "ab\tc", -1, &t1, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
  DrawText(c.dc, "ab      c", -1, &t2, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(t1.right, t2.right);

  // End ellipsis keeps the ink inside the rectangle even without clipping.
  const char* longText = "A long module name that cannot fit";
  RECT el{0, 0, 60, 20};
  DrawText(c.dc, longText, -1, &el, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  RECT box = c.InkBox();
  EXPECT_GT(box.right, 30);
  EXPECT_LE(box.right, 60);
  Canvas d(300, 100, Font("Arial", -12));
  RECT plain{0, 0, 60, 20};
  DrawText(d.dc, longText, -1, &plain, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(d.InkBox().right, 60);
}

TEST(TextLayout, VerticalCentreAndAlignment) {
  Canvas c(200, 60, Font("Arial", -12));
  TEXTMETRIC tm;
  GetTextMetrics(c.dc, &tm);
  RECT r{0, 0, 200, 60};
  DrawText(c.dc, "Hotspots", -1, &r, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  RECT box = c.InkBox();
  int cellTop = (60 - tm.tmHeight) / 2;
  EXPECT_GE(box.top, cellTop);
  EXPECT_LE(box.bottom, cellTop + tm.tmHeight);
  EXPECT_GT(box.left, 100);  // right aligned
  EXPECT_LE(box.right, 200);
}

TEST(TextLayout, RotatedFontRunsUpward) {
  HDC probe = CreateCompatibleDC(nullptr);
  int height = -MulDiv(8, GetDeviceCaps(probe, LOGPIXELSY), 72);
  DeleteDC(probe);
  Canvas c(60, 200, Font("Arial", height, 200, 900));
  RECT calc{0, 0, 0, 0};
  DrawText(c.dc, "Navigator", -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
  SIZE ext;
  GetTextExtentPoint32(c.dc, "Navigator", 9, &ext);
  EXPECT_EQ(calc.right, ext.cx);  // the advance, as if unturned
  RECT r{10, 150, 10 + ext.cx, 150 + 20};
  DrawText(c.dc, "Navigator", -1, &r, DT_SINGLELINE | DT_NOCLIP);
  RECT box = c.InkBox();
  EXPECT_GT(box.bottom - box.top, 2 * (box.right - box.left));  // tall and thin
  EXPECT_LE(box.bottom, 151);                                   // upward from the start point
  EXPECT_GE(box.left, 10);
}

TEST(TextOutput, OpaqueAndClipped) {
  Canvas c(100, 40, Font("Arial", -20));
  SetBkColor(c.dc, RGB(0, 0, 255));
  RECT r{10, 10, 30, 30};
  ExtTextOut(c.dc, 12, 11, ETO_CLIPPED | ETO_OPAQUE, &r, "WWWWWW", 6, nullptr);
  EXPECT_EQ(GetPixel(c.dc, 10, 10), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(c.dc, 29, 29), RGB(0, 0, 255));
  // Nothing outside the rectangle although the text is wider.
  for (int x = 30; x < 100; ++x)
    for (int y = 0; y < 40; ++y) ASSERT_EQ(GetPixel(c.dc, x, y), RGB(255, 255, 255)) << x << "," << y;
}

}  // namespace
