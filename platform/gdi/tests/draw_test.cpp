// Drawing primitives on memory contexts, checked by the pixels at computed
// places; the raster engine against each operation's truth table; clipping,
// save and restore, and the monochrome conversions of BitBlt.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gdi/render.h"
#include "gdi/wingdi.h"

namespace {

// Every channel is either 0 or 255, so inverting or combining these colours bit by bit gives
// another exact colour, such as white to black, and pixels can be compared for equality with no
// tolerance.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A colour memory context of 40x30, filled white.
struct Canvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm;
  HGDIOBJ old;
  explicit Canvas(int w = 40, int h = 30, COLORREF fill = kWhite) {
    // The bitmap is made compatible with the screen, not with dc: a new memory context holds a
    // monochrome bitmap, and one made to match it would be monochrome too.
    HDC screen = GetDC(nullptr);
    bm = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    // The context's first bitmap is kept because the destructor has to select it back before bm
    // can be deleted.
    old = SelectObject(dc, bm);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  // GetPixel obeys the context's state: the viewport origin shifts x and y, and a point outside
  // the clip reads as CLR_INVALID. Undo either before probing in plain canvas coordinates.
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

struct Probe {
  int x, y;
  COLORREF want;
};
// One table row: draw receives a new white 40x30 canvas, and each probe is then read back from it.
// Pens and brushes that draw creates are its own to deselect and delete.
struct PrimitiveCase {
  const char* name;
  std::function<void(HDC)> draw;
  std::vector<Probe> probes;
};

TEST(Primitives, PixelsAtComputedPlaces) {
  const std::vector<PrimitiveCase> cases = {
      {"FillRect covers left/top, not right/bottom",
       [](HDC dc) {
         HBRUSH b = CreateSolidBrush(kRed);
         // Right and bottom are exclusive, so this covers x 5 to 14 and y 6 to 15. The probes sit
         // on both sides of those limits.
         RECT r{5, 6, 15, 16};
         FillRect(dc, &r, b);
         DeleteObject(b);
       },
       {{5, 6, kRed}, {14, 15, kRed}, {15, 15, kWhite}, {14, 16, kWhite}, {4, 6, kWhite}}},
      {"FillRect with a system colour index plus one",
       [](HDC dc) {
         RECT r{0, 0, 4, 4};
         // A colour index can stand in for a brush handle when one is added to it; the addition
         // keeps index 0 from looking like a null handle.
         FillRect(dc, &r, reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_BTNFACE + 1)));
       },
       {{0, 0, GetSysColor(COLOR_BTNFACE)}, {3, 3, GetSysColor(COLOR_BTNFACE)}, {4, 4, kWhite}}},
      {"FrameRect is one pixel inside the rectangle",
       [](HDC dc) {
         HBRUSH b = CreateSolidBrush(kBlue);
         // The frame's last column is 19 and its last row 17, one less than right and bottom; (11,
         // 11) shows that the inside is left unpainted.
         RECT r{10, 10, 20, 18};
         FrameRect(dc, &r, b);
         DeleteObject(b);
       },
       {{10, 10, kBlue}, {19, 17, kBlue}, {15, 10, kBlue}, {10, 14, kBlue}, {11, 11, kWhite}, {20, 18, kWhite}}},
      {"LineTo leaves out the last point",
       [](HDC dc) {
         HPEN p = CreatePen(PS_SOLID, 1, kRed);
         HGDIOBJ o = SelectObject(dc, p);
         MoveToEx(dc, 2, 3, nullptr);
         // Paints x 2 to 11 on row 3. The end point (12, 3) stays white, so a following segment
         // could start there without painting it twice.
         LineTo(dc, 12, 3);
         SelectObject(dc, o);
         DeleteObject(p);
       },
       {{2, 3, kRed}, {11, 3, kRed}, {12, 3, kWhite}, {1, 3, kWhite}, {5, 4, kWhite}}},
      {"Diagonal line",
       [](HDC dc) {
         HPEN p = CreatePen(PS_SOLID, 1, kBlue);
         HGDIOBJ o = SelectObject(dc, p);
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 10, 10);
         SelectObject(dc, o);
         DeleteObject(p);
       },
       {{0, 0, kBlue}, {5, 5, kBlue}, {9, 9, kBlue}, {10, 10, kWhite}, {5, 6, kWhite}}},
      {"Rectangle: pen outline, brush inside",
       [](HDC dc) {
         HPEN p = CreatePen(PS_SOLID, 1, kBlue);
         HBRUSH b = CreateSolidBrush(kRed);
         HGDIOBJ op = SelectObject(dc, p), ob = SelectObject(dc, b);
         // The outline lies on columns 4 and 13 and rows 4 and 11, because the right and bottom
         // edges are exclusive; the brush fills what is between.
         Rectangle(dc, 4, 4, 14, 12);
         SelectObject(dc, op);
         SelectObject(dc, ob);
         DeleteObject(p);
         DeleteObject(b);
       },
       {{4, 4, kBlue}, {13, 11, kBlue}, {13, 4, kBlue}, {4, 11, kBlue}, {8, 8, kRed}, {14, 12, kWhite}}},
      {"PatBlt PATCOPY with the white stock brush over a red fill",
       [](HDC dc) {
         HBRUSH b = CreateSolidBrush(kRed);
         RECT r{0, 0, 40, 30};
         FillRect(dc, &r, b);
         DeleteObject(b);
         HGDIOBJ o = SelectObject(dc, GetStockObject(WHITE_BRUSH));
         PatBlt(dc, 10, 10, 5, 5, PATCOPY);
         SelectObject(dc, o);
       },
       {{10, 10, kWhite}, {14, 14, kWhite}, {15, 15, kRed}, {9, 10, kRed}}},
      {"PatBlt PATCOPY with a negative size fills the same rectangle",
       [](HDC dc) {
         HBRUSH b = CreateSolidBrush(kBlue);
         HGDIOBJ o = SelectObject(dc, b);
         // A negative extent runs back from the start, which is itself left out: 10 - 5 gives x
         // and y 5 to 9, so (10, 10) stays white.
         PatBlt(dc, 10, 10, -5, -5, PATCOPY);
         SelectObject(dc, o);
         DeleteObject(b);
       },
       {{5, 5, kBlue}, {9, 9, kBlue}, {10, 10, kWhite}, {4, 5, kWhite}}},
      {"DSTINVERT inverts",
       [](HDC dc) { PatBlt(dc, 0, 0, 3, 3, DSTINVERT); },
       {{0, 0, kBlack}, {2, 2, kBlack}, {3, 3, kWhite}}},
      {"Hatched brush, transparent background keeps the gaps",
       [](HDC dc) {
         // The hatch is an 8x8 tile with its line on the last row, so lines fall on rows 7 and 15.
         HBRUSH b = CreateHatchBrush(HS_HORIZONTAL, kBlue);
         SetBkMode(dc, TRANSPARENT);
         RECT r{0, 0, 16, 16};
         FillRect(dc, &r, b);
         DeleteObject(b);
       },
       {{3, 7, kBlue}, {3, 15, kBlue}, {3, 6, kWhite}, {3, 0, kWhite}}},
      {"DrawEdge raised: light outer top-left, dark outer bottom-right, inner ring",
       [](HDC dc) {
         // On red, so the white inner highlight shows.
         HBRUSH b = CreateSolidBrush(kRed);
         RECT all{0, 0, 40, 30};
         FillRect(dc, &all, b);
         DeleteObject(b);
         RECT r{2, 2, 20, 20};
         // Two one-pixel rings are drawn: the outer on columns 2 and 19, the inner on 3 and 18.
         // BF_RECT asks for the four sides without BF_MIDDLE, so the centre keeps its red.
         DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
       },
       {{2, 10, GetSysColor(COLOR_3DLIGHT)},
        {10, 2, GetSysColor(COLOR_3DLIGHT)},
        {19, 10, GetSysColor(COLOR_3DDKSHADOW)},
        {10, 19, GetSysColor(COLOR_3DDKSHADOW)},
        {3, 10, GetSysColor(COLOR_BTNHIGHLIGHT)},
        {18, 10, GetSysColor(COLOR_BTNSHADOW)},
        {10, 10, kRed},
        {1, 1, kRed}}},
      {"DrawEdge etched on top and right only",
       [](HDC dc) {
         RECT r{0, 0, 20, 20};
         // An etched edge pairs a sunken outer line with a raised inner one. Along the top, shadow
         // is outside highlight; on the right the order turns round, with highlight at column 19
         // and shadow at 18. The sides not asked for stay white.
         DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP | BF_RIGHT);
       },
       {{10, 0, GetSysColor(COLOR_BTNSHADOW)},
        {10, 1, GetSysColor(COLOR_BTNHIGHLIGHT)},
        {19, 10, GetSysColor(COLOR_BTNHIGHLIGHT)},
        {18, 10, GetSysColor(COLOR_BTNSHADOW)},
        {0, 10, kWhite},
        {10, 19, kWhite}}},
      {"DrawFocusRect inverts every other border pixel",
       [](HDC dc) {
         RECT r{0, 0, 10, 10};
         // The dots fall where x + y is even: (0, 0), (2, 0) and (0, 2) invert to black, while (1,
         // 0) and (0, 1) stay white.
         DrawFocusRect(dc, &r);
       },
       {{0, 0, kBlack}, {1, 0, kWhite}, {2, 0, kBlack}, {0, 2, kBlack}, {0, 1, kWhite}, {5, 5, kWhite}}},
      {"Viewport origin moves drawing",
       [](HDC dc) {
         SetViewportOrgEx(dc, 10, 5, nullptr);
         SetPixel(dc, 0, 0, kRed);
         // The origin goes back to zero because the probes read through this same context and
         // would otherwise be shifted by (10, 5).
         SetViewportOrgEx(dc, 0, 0, nullptr);
       },
       {{10, 5, kRed}, {0, 0, kWhite}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new canvas for each case keeps pixels, background mode and other context state from
    // reaching the next one.
    Canvas canvas;
    c.draw(canvas.dc);
    for (const auto& p : c.probes) EXPECT_EQ(canvas.At(p.x, p.y), p.want) << "at " << p.x << "," << p.y;
  }
}

TEST(Primitives, HalftonePatternBrushIsACheckerboard) {
  Canvas canvas;
  WORD bits[8];
  // Rows of a monochrome bitmap are padded to 16 bits, hence one WORD for eight pixels. Both bytes
  // are equal, so byte order cannot change the pattern.
  for (int i = 0; i < 8; ++i) bits[i] = (i & 1) ? 0xAAAA : 0x5555;
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH halftone = CreatePatternBrush(pattern);
  DeleteObject(pattern);  // the brush keeps its own copy
  // A monochrome pattern has no colours of its own: at fill time clear bits take the text colour
  // and set bits the background colour, so both are set before FillRect.
  SetTextColor(canvas.dc, kBlack);
  SetBkColor(canvas.dc, kWhite);
  RECT r{0, 0, 16, 16};
  FillRect(canvas.dc, &r, halftone);
  // Sixteen pixels each way cover four copies of the 8x8 tile, so the repeat is checked as well as
  // the pattern.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Row 0 is 0x55: bit 7 (x = 0) clear, so black (text colour).
      bool set = (((y & 1) ? 0xAA : 0x55) >> (7 - x % 8)) & 1;
      ASSERT_EQ(canvas.At(x, y), set ? kWhite : kBlack) << x << "," << y;
    }
  DeleteObject(halftone);
  // The bits come back as they went in.
  HBITMAP again = CreateBitmap(8, 8, 1, 1, bits);
  WORD back[8] = {};
  EXPECT_EQ(GetBitmapBits(again, sizeof back, back), static_cast<LONG>(sizeof back));
  // Eight pixels fill the first byte of each row; the second is padding.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(back[i] & 0xFF, bits[i] & 0xFF) << i;
  DeleteObject(again);
}

// Each operation against its definition on single-bit inputs.
TEST(Rop3, MatchesTruthTables) {
  struct Case {
    const char* name;
    DWORD rop;
    // The expected result for one bit of pattern, source and destination, with white standing for
    // 1 and black for 0.
    std::function<bool(bool p, bool s, bool d)> f;
  };
  const Case cases[] = {
      {"SRCCOPY", SRCCOPY, [](bool, bool s, bool) { return s; }},
      {"SRCPAINT", SRCPAINT, [](bool, bool s, bool d) { return s || d; }},
      {"SRCAND", SRCAND, [](bool, bool s, bool d) { return s && d; }},
      {"SRCINVERT", SRCINVERT, [](bool, bool s, bool d) { return s != d; }},
      {"NOTSRCCOPY", NOTSRCCOPY, [](bool, bool s, bool) { return !s; }},
      {"PATCOPY", PATCOPY, [](bool p, bool, bool) { return p; }},
      {"PATINVERT", PATINVERT, [](bool p, bool, bool d) { return p != d; }},
      {"DSTINVERT", DSTINVERT, [](bool, bool, bool d) { return !d; }},
      {"MERGECOPY", MERGECOPY, [](bool p, bool s, bool) { return p && s; }},
      {"BLACKNESS", BLACKNESS, [](bool, bool, bool) { return false; }},
      {"WHITENESS", WHITENESS, [](bool, bool, bool) { return true; }},
      {"S ? P : D", 0x00E20746, [](bool p, bool s, bool d) { return s ? p : d; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 8; ++i) {
      // The three bits of i run through all eight inputs. For i = 6, p and s are set and d is
      // clear, so S ? P : D gives 1 and the pixel must be white.
      bool p = i & 4, s = i & 2, d = i & 1;
      // Colour contexts: one pixel each for destination, source and brush.
      Canvas dst(1, 1, d ? kWhite : kBlack), src(1, 1, s ? kWhite : kBlack);
      HBRUSH brush = CreateSolidBrush(p ? kWhite : kBlack);
      // The pattern operand comes from the brush selected in the destination context, not the
      // source one.
      HGDIOBJ old = SelectObject(dst.dc, brush);
      ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop));
      SelectObject(dst.dc, old);
      DeleteObject(brush);
      EXPECT_EQ(dst.At(0, 0), c.f(p, s, d) ? kWhite : kBlack) << "P" << p << " S" << s << " D" << d;
    }
  }
}

// The transparent-bitmap technique: a mask made by copying colour to mono
// with the key as background, then S ? P : D through it.
TEST(Blit, MonochromeMaskAndTernaryCopy) {
  Canvas image(4, 1, kRed);
  SetPixel(image.dc, 1, 0, kWhite);  // the transparent key
  HDC maskDc = CreateCompatibleDC(image.dc);
  // Created without initial bits, so its content means nothing until the blit below has written
  // all four pixels.
  HBITMAP mask = CreateBitmap(4, 1, 1, 1, nullptr);
  HGDIOBJ oldMask = SelectObject(maskDc, mask);
  // Going from colour to monochrome, pixels equal to the source context's background colour become
  // 1 and all others 0. The key must therefore be set on image.dc before the copy.
  SetBkColor(image.dc, kWhite);
  BitBlt(maskDc, 0, 0, 4, 1, image.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(maskDc, 1, 0), kWhite);  // key → 1
  EXPECT_EQ(GetPixel(maskDc, 0, 0), kBlack);

  Canvas dest(4, 1, kBlue);
  // Mono to colour: 0 → text colour, 1 → background colour.
  SetTextColor(dest.dc, kBlack);
  // Black and white expand the mask to all-zero or all-one colour bits, so the bitwise S ? P : D
  // picks a whole pixel from brush or destination. Other colours would mix the two.
  SetBkColor(dest.dc, kWhite);
  // Despite its name this is a brush; it supplies the P operand.
  HBRUSH pen = CreateSolidBrush(kRed);
  HGDIOBJ ob = SelectObject(dest.dc, pen);
  BitBlt(dest.dc, 0, 0, 4, 1, maskDc, 0, 0, 0x00E20746);  // S ? P : D
  EXPECT_EQ(dest.At(1, 0), kRed);                         // mask set: pattern
  EXPECT_EQ(dest.At(0, 0), kBlue);                        // mask clear: destination kept
  SelectObject(dest.dc, ob);
  DeleteObject(pen);
  SelectObject(maskDc, oldMask);
  DeleteObject(mask);
  DeleteDC(maskDc);
}

TEST(Blit, StretchAndOverlap) {
  Canvas src(2, 1, kRed);
  SetPixel(src.dc, 1, 0, kBlue);
  Canvas dst(8, 2);
  // Each source pixel becomes four columns and two rows: x 0 to 3 are red and 4 to 7 blue.
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 8, 2, src.dc, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(dst.At(0, 0), kRed);
  EXPECT_EQ(dst.At(3, 1), kRed);
  EXPECT_EQ(dst.At(4, 0), kBlue);
  EXPECT_EQ(dst.At(7, 1), kBlue);
  // Mirrored: negative destination width.
  ASSERT_TRUE(StretchBlt(dst.dc, 8, 0, -8, 1, src.dc, 0, 0, 2, 1, SRCCOPY));
  // Starting at 8 with width -8 covers the same columns from right to left, so the red source
  // pixel 0 now ends at x = 7.
  EXPECT_EQ(dst.At(0, 0), kBlue);
  EXPECT_EQ(dst.At(7, 0), kRed);
  // Overlapping copy within one surface reads the old pixels.
  Canvas row(4, 1);
  SetPixel(row.dc, 0, 0, kRed);
  SetPixel(row.dc, 1, 0, kBlue);
  // The row goes from red, blue, white, white to red, red, blue, white. A plain left-to-right copy
  // in place would read the red just written at x = 1 and spread it to x = 2.
  BitBlt(row.dc, 1, 0, 3, 1, row.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(row.At(1, 0), kRed);
  EXPECT_EQ(row.At(2, 0), kBlue);
  // And downward, where rows must be read before they are written.
  Canvas column(1, 4);
  SetPixel(column.dc, 0, 0, kRed);
  SetPixel(column.dc, 0, 1, kBlue);
  BitBlt(column.dc, 0, 1, 1, 3, column.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(column.At(0, 1), kRed);
  EXPECT_EQ(column.At(0, 2), kBlue);
  // A source rectangle past the bitmap leaves those pixels alone.
  Canvas small(2, 2, kRed), big(4, 4);
  BitBlt(big.dc, 0, 0, 4, 4, small.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(big.At(1, 1), kRed);
  EXPECT_EQ(big.At(3, 3), kWhite);
}

TEST(Clip, RegionsLimitDrawingAndSaveRestoreBringsItBack) {
  Canvas canvas;
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(5, 5, 20, 20);
  // CombineRgn writes into an existing region, so an empty one is created to receive the result.
  HRGN both = CreateRectRgn(0, 0, 0, 0);
  // The overlap of 0 to 10 and 5 to 20 is the single rectangle 5 to 10, hence SIMPLEREGION.
  EXPECT_EQ(CombineRgn(both, a, b, RGN_AND), SIMPLEREGION);
  RECT box;
  GetRgnBox(both, &box);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.right, 10);
  // Saved before any clip is selected, so that restoring this level removes both the region and
  // the excluded pixel.
  int saved = SaveDC(canvas.dc);
  SelectClipRgn(canvas.dc, both);
  // Cuts the one pixel (6, 6) out of the clip. The bounding box checked below is still 5 to 10,
  // since a hole does not shrink it.
  ExcludeClipRect(canvas.dc, 6, 6, 7, 7);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT all{0, 0, 40, 30};
  FillRect(canvas.dc, &all, red);
  EXPECT_EQ(canvas.At(6, 6), CLR_INVALID);  // outside the clip: not readable
  GetClipBox(canvas.dc, &box);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.bottom, 10);
  // The clip must be gone before the next reads: pixels outside it could not be told from
  // unpainted ones while they return CLR_INVALID.
  ASSERT_TRUE(RestoreDC(canvas.dc, saved));
  EXPECT_EQ(canvas.At(5, 5), kRed);
  EXPECT_EQ(canvas.At(9, 9), kRed);
  EXPECT_EQ(canvas.At(6, 6), kWhite);  // excluded
  EXPECT_EQ(canvas.At(4, 4), kWhite);
  EXPECT_EQ(canvas.At(10, 10), kWhite);
  // The same fill now reaches (30, 25), which shows that drawing is no longer limited.
  FillRect(canvas.dc, &all, red);
  EXPECT_EQ(canvas.At(30, 25), kRed);
  HRGN diff = CreateRectRgn(0, 0, 0, 0);
  // Taking b's corner out of a leaves an L shape, which no single rectangle can describe, hence
  // COMPLEXREGION.
  EXPECT_EQ(CombineRgn(diff, a, b, RGN_DIFF), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(diff, 2, 2));
  EXPECT_FALSE(PtInRegion(diff, 7, 7));
  for (HRGN r : {a, b, both, diff}) DeleteObject(r);
  DeleteObject(red);
}

TEST(Objects, HandlesAndSelection) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  // A memory context holds a bitmap from the start, so a successful first selection returns a
  // handle; null would mean failure.
  ASSERT_NE(old, nullptr);
  // A bitmap lives in one memory context at a time and cannot be deleted
  // while selected.
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, bm), nullptr);
  EXPECT_FALSE(DeleteObject(bm));
  EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
  EXPECT_EQ(GetObjectType(bm), OBJ_BITMAP);
  BITMAP info{};
  EXPECT_EQ(GetObject(bm, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 4);
  EXPECT_EQ(info.bmBitsPixel, 32);
  // Putting the old bitmap back frees bm, so the same DeleteObject call that failed above now
  // succeeds.
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(bm));
  // Stale and wrong-kind handles fail cleanly.
  EXPECT_EQ(GetObjectType(bm), 0u);
  EXPECT_EQ(SelectObject(dc, bm), nullptr);
  // By now bm is both deleted and of the wrong kind for a context; the call has to report 0.
  EXPECT_EQ(FillRect(reinterpret_cast<HDC>(bm), nullptr, nullptr), 0);
  // Deleting a stock object reports success but leaves it usable, as the next line checks.
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_NE(GetObjectType(GetStockObject(WHITE_BRUSH)), 0u);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  // The usual point size to font height sum: 8 * 96 / 72 is 10.67, which MulDiv rounds to 11 where
  // integer division would give 10.
  EXPECT_EQ(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), -11);
  DeleteDC(other);
  DeleteDC(dc);
}

TEST(System, FixedTables) {
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), kWhite);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 16);
  EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), 16);
  LOGBRUSH lb{};
  // The brush belongs to the system, so it is read here and not deleted.
  GetObject(GetSysColorBrush(COLOR_HIGHLIGHT), sizeof lb, &lb);
  EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_HIGHLIGHT));
}

}  // namespace
