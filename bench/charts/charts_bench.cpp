// The bar-chart view over a 100,000-row hotspot rowset (2 or 8 event
// series) in an 800 x 600 frame:
//  - Rebuild (fill from the rowset, scaling, the default sort) beside the
//    sqlite3 library computing the same per-series maxima and the order by
//    the first series' scaled value on the same rows in memory;
//  - SortRows by a series and by label beside std::stable_sort of the same
//    (key, row) pairs;
//  - one scroll step (the page's values pushed, the label strip repainted)
//    at 1,000 and 100,000 rows, which should cost the same;
//  - one page painted (labels, bars, the axis strip) beside plain cairo
//    drawing the same 30 labelled bars and axis labels.
// Painting goes the way the window system paints: each window of the page
// invalidated and updated, drawing into the frame's surface. A picture of
// the page (gdi::RenderWindow, what the tests write as PNG) costs a copy of
// every pixel into a new image on top; BM_PagePicture shows that apart.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "brevik/windows.h"
#include "com/runtime.h"
#include "common/servers.h"
#include "common/theme_views.h"
#include "gdi/render.h"
#include "maltrove/module.h"
#include "maltrove/presentations/bar_chart.h"
#include "maltrove/themes/theme.h"
#include "oledb/memory_rowset.h"
#include "rowset_columns/rowset_columns.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

// The chart and the column metadata, creatable in this process from their
// libraries beside this program.
void EnsureClasses() {
  static bool done = [] {
    bench::RegisterServerClasses(
        {{"liboutside_controls.so", &CLSID_BarListControl}, {"liboutside_rowset_columns.so", &CLSID_PrRowsetColumns_}});
    return true;
  }();
  (void)done;
}

// The counts of row r, series s: a spread of magnitudes per series.
double Count(int r, int s) { return static_cast<double>((r * 7919 + s * 104729) % 100000) * (s + 1); }

std::u16string Label(int r) {
  std::u16string s = u"func_";
  for (char c : std::to_string((r * 2654435761u) % 1000003u)) s.push_back(static_cast<char16_t>(c));
  return s;
}

CComPtr<IRowset> HotspotRowset(int rows, int series) { return bench::EventRowset(rows, series, Label, Count); }

class BenchTheme : public PrSamTheme {
 public:
  BenchTheme() { m_strFocusColName = "FunctionName"; }
  bool GetIDataSourceFromICol(IUnknown*, IPrDataSource1** out) override {
    *out = nullptr;
    return true;
  }
};

struct Chart {
  CWnd frame;
  BenchTheme theme;
  PrBarChartList* view = nullptr;
  Chart(int rows, int series) {
    EnsureClasses();
    AFX_MANAGE_STATE(maltrove::ModuleState());
    theme.SetThemeRowset(HotspotRowset(rows, series));
    frame.CreateEx(0, nullptr, "Hotspots - Horizontal Bar Chart", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, kWidth,
                   kHeight, nullptr, nullptr);
    view = static_cast<PrBarChartList*>(RUNTIME_CLASS(PrBarChartList)->CreateObject());
    view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &frame, AFX_IDW_PANE_FIRST, nullptr);
    bench::InitView(view, &theme);
    gdi::RenderWindow(frame.m_hWnd);
  }
  ~Chart() { frame.DestroyWindow(); }
};

// Paints `root` and its visible descendants through WM_PAINT, parents
// before children, as an exposed window is repainted.
void PaintPage(HWND root) {
  if (!IsWindowVisible(root)) return;
  InvalidateRect(root, nullptr, TRUE);
  UpdateWindow(root);
  for (HWND c = GetWindow(root, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) PaintPage(c);
}

void BM_Rebuild(benchmark::State& state) {
  Chart chart(100000, static_cast<int>(state.range(0)));
  if (chart.view->Model().m_Rows.size() != 100000) return state.SkipWithError("no rows");
  for (auto _ : state) {
    chart.view->Rebuild();
    chart.view->SortRows(chart.view->GetBarColumn(), 0, true);
    benchmark::DoNotOptimize(chart.view->Model().m_Rows.data());
  }
}
BENCHMARK(BM_Rebuild)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

// The peer: the same rows in an in-memory database, the maxima and the
// order by the first series' scaled value.
void BM_SqliteMaximaAndOrder(benchmark::State& state) {
  const int series = static_cast<int>(state.range(0));
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  std::string create = "CREATE TABLE r(label TEXT";
  for (int s = 0; s < series; ++s) create += ", e" + std::to_string(s) + " REAL";
  sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
  std::string insert = "INSERT INTO r VALUES(?";
  for (int s = 0; s < series; ++s) insert += ",?";
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &ins, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (int r = 0; r < 100000; ++r) {
    const std::u16string l = Label(r);
    const std::string label(l.begin(), l.end());
    sqlite3_bind_text(ins, 1, label.c_str(), -1, SQLITE_TRANSIENT);
    for (int s = 0; s < series; ++s) sqlite3_bind_double(ins, s + 2, Count(r, s));
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(ins);
  std::string maxima = "SELECT ";
  for (int s = 0; s < series; ++s) maxima += (s ? ", max(e" : "max(e") + std::to_string(s) + ")";
  maxima += " FROM r";
  sqlite3_stmt* max = nullptr;
  sqlite3_stmt* order = nullptr;
  sqlite3_prepare_v2(db, maxima.c_str(), -1, &max, nullptr);
  sqlite3_prepare_v2(db, "SELECT rowid, e0 * ? FROM r ORDER BY e0 * ? DESC", -1, &order, nullptr);
  for (auto _ : state) {
    sqlite3_step(max);
    const double scale = sqlite3_column_double(max, 0) > 0 ? 1e-5 : 1.0;
    sqlite3_reset(max);
    sqlite3_bind_double(order, 1, scale);
    sqlite3_bind_double(order, 2, scale);
    long long sum = 0;
    while (sqlite3_step(order) == SQLITE_ROW) sum += sqlite3_column_int64(order, 0);
    sqlite3_reset(order);
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(max);
  sqlite3_finalize(order);
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteMaximaAndOrder)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_SortRows(benchmark::State& state) {
  const bool byLabel = state.range(0) == 1;
  Chart chart(100000, 2);
  PrBarChartList* view = chart.view;
  bool descending = true;
  for (auto _ : state) {
    descending = !descending;  // a new sort each time: the same one is skipped
    view->SortRows(byLabel ? 0 : view->GetBarColumn(), byLabel ? -1 : 0, descending);
    benchmark::DoNotOptimize(view->Model().m_Rows.data());
  }
}
BENCHMARK(BM_SortRows)->Arg(0)->Arg(1)->ArgName("label")->Unit(benchmark::kMillisecond);

// The peer: the same (key, row) pairs through std::stable_sort.
void BM_StableSortPairs(benchmark::State& state) {
  const bool byLabel = state.range(0) == 1;
  std::vector<std::pair<double, int>> values(100000);
  std::vector<std::pair<std::string, int>> labels(100000);
  for (int r = 0; r < 100000; ++r) {
    values[static_cast<std::size_t>(r)] = {Count(r, 0), r};
    const std::u16string l = Label(r);
    labels[static_cast<std::size_t>(r)] = {std::string(l.begin(), l.end()), r};
  }
  bool descending = true;
  for (auto _ : state) {
    descending = !descending;
    if (byLabel) {
      auto copy = labels;
      std::stable_sort(copy.begin(), copy.end(), [descending](const auto& a, const auto& b) {
        return descending ? strcasecmp(a.first.c_str(), b.first.c_str()) > 0
                          : strcasecmp(a.first.c_str(), b.first.c_str()) < 0;
      });
      benchmark::DoNotOptimize(copy.data());
    } else {
      auto copy = values;
      std::stable_sort(copy.begin(), copy.end(), [descending](const auto& a, const auto& b) {
        return descending ? a.first > b.first : a.first < b.first;
      });
      benchmark::DoNotOptimize(copy.data());
    }
  }
}
BENCHMARK(BM_StableSortPairs)->Arg(0)->Arg(1)->ArgName("label")->Unit(benchmark::kMillisecond);

void BM_ScrollStep(benchmark::State& state) {
  Chart chart(static_cast<int>(state.range(0)), 2);
  PrBarChartList* view = chart.view;
  view->SortRows(view->GetBarColumn(), 0, true);
  gdi::RenderWindow(chart.frame.m_hWnd);
  HWND chartWnd = view->GetChartHost()->m_hWnd;
  int direction = 0, steps = 0;
  for (auto _ : state) {
    if (++steps % 200 == 0) direction ^= 1;  // up and back down within the rowset
    view->GetChart()->ScrollStep(direction);
    // What the step invalidated: the chart (event 19 reads the range and
    // pushes the page's values, then the bars), then the label strip.
    UpdateWindow(chartWnd);
    UpdateWindow(view->m_hWnd);
  }
  if (view->Model().LastVisibleRow() < 0) state.SkipWithError("no rows in view");
}
BENCHMARK(BM_ScrollStep)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_PagePaint(benchmark::State& state) {
  Chart chart(30, 2);
  chart.view->OnToggleFitInView();  // the 30 rows on one page
  gdi::RenderWindow(chart.frame.m_hWnd);
  chart.view->OnToggleFitInView();
  for (auto _ : state) PaintPage(chart.frame.m_hWnd);
}
BENCHMARK(BM_PagePaint)->Unit(benchmark::kMillisecond);

// The same page pictured: painted, then copied out with its title bar.
void BM_PagePicture(benchmark::State& state) {
  Chart chart(30, 2);
  chart.view->OnToggleFitInView();
  gdi::RenderWindow(chart.frame.m_hWnd);
  chart.view->OnToggleFitInView();
  for (auto _ : state) {
    gdi::Image image = gdi::RenderWindow(chart.frame.m_hWnd);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_PagePicture)->Unit(benchmark::kMillisecond);

// The peer: plain cairo drawing 30 labelled rows of two bars and the axis labels.
void BM_CairoPage(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.83, 0.82, 0.78);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 140, 19, kWidth - 140, kHeight - 19 - 27);
    cairo_fill(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    const double pitch = (kHeight - 19 - 27) / 30.0;
    for (int r = 0; r < 30; ++r) {
      const double y = 19 + r * pitch;
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_move_to(cr, 23, y + pitch / 2 + 4);
      const std::u16string l = Label(r);
      cairo_show_text(cr, std::string(l.begin(), l.end()).c_str());
      for (int s = 0; s < 2; ++s) {
        cairo_set_source_rgb(cr, s ? 0.6 : 0.2, 0.2, s ? 0.4 : 0.8);
        cairo_rectangle(cr, 141, y + 2 + s * pitch / 2.5, Count(r, s) / 400000.0 * 600, pitch / 2.5);
        cairo_fill(cr);
      }
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_move_to(cr, 0, y);
      cairo_line_to(cr, 139, y);
      cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int t = 0; t <= 5; ++t) {
      cairo_move_to(cr, 141 + t * 130, kHeight - 10);
      cairo_show_text(cr, std::to_string(t * 20).c_str());
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
