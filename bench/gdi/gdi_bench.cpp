// Drawing speed: the raster engine's SRCCOPY and patterned PATCOPY on a
// 256x256 colour bitmap beside cairo copying and filling the same size
// (the peer: a tuned rasteriser over the same pixel format), FillRect beside
// cairo_fill, text extents and DrawText, and rendering the sample dialog.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include "controls/models.h"
#include "gdi/render.h"
#include "gdi/wingdi.h"

namespace {

// Measures one drawing call per benchmark: DCs, bitmaps, brushes and fonts are made before the
// timed loop, and the loop repeats the call on them. The copy and fill benchmarks count kSide *
// kSide = 65,536 items per iteration, so their rates read as pixels per second on both the GDI and
// the cairo side. GDI benchmarks that draw on bitmaps share Pair. One that selects its own brush
// or font must put a stock object back before deleting it, because Pair's destructor runs only
// after the benchmark's own cleanup.
constexpr int kSide = 256;

struct Pair {
  HDC src = CreateCompatibleDC(nullptr), dst = CreateCompatibleDC(nullptr);
  HBITMAP a = CreateBitmap(kSide, kSide, 1, 32, nullptr), b = CreateBitmap(kSide, kSide, 1, 32, nullptr);
  Pair() {
    SelectObject(src, a);
    SelectObject(dst, b);
  }
  // The DCs go first: GDI does not delete a bitmap that is still selected into a DC.
  ~Pair() {
    DeleteDC(src);
    DeleteDC(dst);
    DeleteObject(a);
    DeleteObject(b);
  }
};

void BM_BitBltSrcCopy(benchmark::State& state) {
  Pair p;
  for (auto _ : state) BitBlt(p.dst, 0, 0, kSide, kSide, p.src, 0, 0, SRCCOPY);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_BitBltSrcCopy);

void BM_PatBltHalftone(benchmark::State& state) {
  Pair p;
  WORD bits[8];
  // Each WORD is one row of the 8x8 monochrome bitmap, since CreateBitmap pads rows to 16 bits.
  // 0x55 is 01010101 and 0xAA is 10101010, so alternating them gives a checkerboard.
  for (int i = 0; i < 8; ++i) bits[i] = (i & 1) ? 0xAAAA : 0x5555;
  HBITMAP pat = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH brush = CreatePatternBrush(pat);
  SelectObject(p.dst, brush);
  // PATINVERT XORs the brush into the destination, so each pass reads the old pixels as well as
  // writing them, and a second pass restores them.
  for (auto _ : state) PatBlt(p.dst, 0, 0, kSide, kSide, PATINVERT);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  SelectObject(p.dst, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
  DeleteObject(pat);
}
BENCHMARK(BM_PatBltHalftone);

void BM_FillRect(benchmark::State& state) {
  Pair p;
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  RECT r{0, 0, kSide, kSide};
  // FillRect takes the brush as an argument, so it is never selected and can be deleted without a
  // swap.
  for (auto _ : state) FillRect(p.dst, &r, brush);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  DeleteObject(brush);
}
BENCHMARK(BM_FillRect);

void BM_CairoCopy(benchmark::State& state) {
  // RGB24 stores each pixel in 32 bits, the same size as Pair's bitmaps.
  cairo_surface_t* a = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_surface_t* b = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(b);
    // SOURCE replaces the destination pixels; the default operator, OVER, would composite instead.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, a, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(b);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
}
BENCHMARK(BM_CairoCopy);

void BM_CairoFill(benchmark::State& state) {
  cairo_surface_t* b = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(b);
    cairo_set_source_rgb(cr, 0.1, 0.2, 0.3);
    cairo_rectangle(cr, 0, 0, kSide, kSide);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(b);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  cairo_surface_destroy(b);
}
BENCHMARK(BM_CairoFill);

void BM_TextExtent(benchmark::State& state) {
  Pair p;
  HFONT f =
      CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS, 0, PROOF_QUALITY, 0, "MS Sans Serif");
  SelectObject(p.dst, f);
  SIZE s;
  for (auto _ : state) {
    // 27 is the string's exact length: 14 for the library name, 1 for the mark and 12 for the
    // function name. It must change with the text.
    GetTextExtentPoint32(p.dst, "libsampling.so!ProcessBatch", 27, &s);
    benchmark::DoNotOptimize(s);
  }
  SelectObject(p.dst, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}
BENCHMARK(BM_TextExtent);

void BM_DrawTextEllipsis(benchmark::State& state) {
  Pair p;
  HFONT f =
      CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS, 0, PROOF_QUALITY, 0, "MS Sans Serif");
  SelectObject(p.dst, f);
  SetBkMode(p.dst, TRANSPARENT);
  // A width of 120 limits the line, and DT_END_ELLIPSIS shortens text that does not fit.
  RECT r{0, 0, 120, 20};
  for (auto _ : state)
    DrawText(p.dst, "libsampling.so!ProcessBatch(unsigned int)", -1, &r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  SelectObject(p.dst, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}
BENCHMARK(BM_DrawTextEllipsis);

void BM_RenderSampleDialog(benchmark::State& state) {
  // The dialog is built once, so only rendering is timed.
  HWND top = PelorinControlsSample();
  for (auto _ : state) benchmark::DoNotOptimize(gdi::RenderWindow(top).pixels.data());
  DestroyWindow(top);
}
BENCHMARK(BM_RenderSampleDialog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
