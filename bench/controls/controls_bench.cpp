// Hosted controls: a grid page scrolled and painted (800 x 600, 10 columns)
// at 1,000 and 100,000 rows beside plain cairo drawing the same cells, lines
// and texts (the peer: the drawing library under the window layer, with no
// model, formats or clipping of its own); and a bar-list scroll step
// (scroll, the page's values pushed, a paint) at 1,000 and 100,000 points.
// Both controls should cost the same at either size: they touch only the
// rows in view.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <string>

#include "classlib/olectl.h"
#include "com/runtime.h"
#include "hosted_controls/bar_list.h"
#include "hosted_controls/grid.h"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out);

namespace {

constexpr int kWidth = 800, kHeight = 600, kColumns = 10;

// COM started and both classes creatable in this process.
struct Classes {
  DWORD grid = 0, bars = 0;
  Classes() {
    CoInitialize(nullptr);
    for (auto [clsid, cookie] : {std::pair{&CLSID_GridControl, &grid}, std::pair{&CLSID_BarListControl, &bars}}) {
      IClassFactory* f = nullptr;
      if (SUCCEEDED(DllGetClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&f)))) {
        CoRegisterClassObject(*clsid, f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, cookie);
        f->Release();
      }
    }
  }
};
void EnsureClasses() { static Classes classes; }

// A frame with the control filling it, and a memory context to paint into.
struct Hosted {
  CWnd frame, site;
  HDC mem = nullptr;
  HBITMAP bitmap = nullptr;
  HWND control = nullptr;
  explicit Hosted(const CLSID& clsid) {
    EnsureClasses();
    frame.CreateEx(0, nullptr, "bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr);
    site.CreateControl(clsid, "", WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &frame, 0xE900);
    HDC screen = GetDC(nullptr);
    mem = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    SelectObject(mem, bitmap);
  }
  ~Hosted() {
    DeleteDC(mem);
    DeleteObject(bitmap);
    site.DestroyWindow();
    frame.DestroyWindow();
  }
  void Paint() { SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), 0); }
};

void BM_GridPageScrollAndPaint(benchmark::State& state) {
  const LONG rows = static_cast<LONG>(state.range(0));
  Hosted h(CLSID_GridControl);
  CComQIPtr<IGridControl> grid(h.site.GetControlUnknown());
  if (!grid) return state.SkipWithError("no grid");
  grid->Initialize();
  for (LONG c = 1; c <= kColumns; ++c) {
    grid->InsertColumn(c, CComBSTR(("Column " + std::to_string(c)).c_str()));
    if (c > 1) {
      grid->SetValueKind(c, c % 2 ? hosted::kWhole : hosted::kReal);
      grid->SetNumberFormat(c, CComBSTR(c % 2 ? "#,###" : "#,###.##"));
    }
  }
  grid->SetRedraw(0);
  for (LONG r = 1; r <= rows; ++r) {
    grid->SetCell(r, 1, CComVariant(("function_" + std::to_string(r)).c_str()));
    for (LONG c = 2; c <= kColumns; ++c) grid->SetCell(r, c, CComVariant(static_cast<double>(r * c) * 1.25));
    grid->SetRowData(r, CComVariant(static_cast<int>(r - 1)));
  }
  grid->SetRedraw(1);
  grid->Refresh(0);
  LONG hwnd = 0;
  grid->GetWindow(&hwnd);
  h.control = reinterpret_cast<HWND>(static_cast<LONG_PTR>(hwnd));
  const LONG page = (kHeight - hosted::kGridHeaderHeight) / hosted::kGridRowHeight;
  LONG top = 1;
  for (auto _ : state) {
    top = top + page > rows ? 1 : top + page;
    grid->EnsureRowVisible(std::min(rows, top + page - 1));
    h.Paint();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GridPageScrollAndPaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The peer: cairo drawing the same page: header buttons, cell fills, grid
// lines and the cell texts of one page.
void BM_CairoGridPage(benchmark::State& state) {
  const long rows = static_cast<long>(state.range(0));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(s);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);
  const int page = (kHeight - hosted::kGridHeaderHeight) / hosted::kGridRowHeight;
  const int colW = kWidth / kColumns;
  long top = 0;
  char text[64];
  for (auto _ : state) {
    top = top + page > rows ? 0 : top + page;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (int c = 0; c < kColumns; ++c) {
      cairo_set_source_rgb(cr, 0.83, 0.82, 0.78);
      cairo_rectangle(cr, c * colW, 0, colW - 1, hosted::kGridHeaderHeight - 1);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_move_to(cr, c * colW + 4, 14);
      std::snprintf(text, sizeof text, "Column %d", c + 1);
      cairo_show_text(cr, text);
    }
    for (int line = 0; line <= page; ++line) {
      long r = top + line + 1;
      if (r > rows) break;
      double y = hosted::kGridHeaderHeight + line * hosted::kGridRowHeight;
      for (int c = 0; c < kColumns; ++c) {
        cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
        cairo_rectangle(cr, c * colW, y, colW - 1, hosted::kGridRowHeight - 1);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
        cairo_rectangle(cr, c * colW + colW - 1, y, 1, hosted::kGridRowHeight);
        cairo_fill(cr);
        if (c == 0)
          std::snprintf(text, sizeof text, "function_%ld", r);
        else
          std::snprintf(text, sizeof text, "%.2f", static_cast<double>(r * (c + 1)) * 1.25);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, c * colW + 4, y + 13);
        cairo_show_text(cr, text);
      }
    }
    cairo_surface_flush(s);
  }
  state.SetItemsProcessed(state.iterations());
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_CairoGridPage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One scroll step as the bar-chart view makes it: scroll, push the page's
// two series of values, paint.
void BM_BarListScrollStep(benchmark::State& state) {
  const LONG points = static_cast<LONG>(state.range(0));
  Hosted h(CLSID_BarListControl);
  CComQIPtr<IBarListControl> chart(h.site.GetControlUnknown());
  if (!chart) return state.SkipWithError("no chart");
  LONG out = 0;
  chart->DataLayout(1, 2, points, &out);
  chart->DataLayout(3, 2, 0, &out);
  CComPtr<IChartAxisCollection> axes;
  chart->GetAxisCollection(&axes);
  CComPtr<IChartAxis> category;
  axes->Item(2, &category);
  constexpr int kPage = 15;
  category->SetRange(0, kPage);
  LONG hwnd = 0;
  chart->GetWindow(&hwnd);
  h.control = reinterpret_cast<HWND>(static_cast<LONG_PTR>(hwnd));
  LONG first = 0;
  bool up = true;
  for (auto _ : state) {
    if (first == 0) up = true;
    if (first + kPage >= points) up = false;
    chart->ScrollStep(up ? 0 : 1);
    first += up ? 1 : -1;
    for (LONG d = first; d < first + kPage && d < points; ++d) {
      chart->SetValue(0, d, 100.0 - (d % 100));
      chart->SetValue(1, d, 50.0 - (d % 50));
    }
    h.Paint();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BarListScrollStep)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
