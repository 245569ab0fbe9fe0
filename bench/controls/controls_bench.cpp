// Hosted controls: a grid page scrolled and painted (800 x 600, 10 columns)
// at 1,000 and 100,000 rows beside plain cairo drawing the same cells, lines
// and texts (the peer: the drawing library under the window layer, with no
// model, formats or clipping of its own); and a bar-list scroll step
// (scroll, the visible range read, the page's values pushed, a paint) at
// 1,000 and 100,000 points. Both controls should cost the same at either
// size: they touch only the rows in view.
//
// Fair at both sizes: a row's cells are drawn from one seeded generator by
// (row, column), for the grid and the peer alike, so every page shows the
// same spread of texts whatever the row count (cells made from the row
// number would show longer numbers deeper in a larger table); and each run
// starts its page steps at a seeded place anywhere in the table, so a
// larger table is scrolled through its depth, not only near its top.
//
// Steady figures: each benchmark runs in short repetitions, interleaved at
// random with the others' (a change of load on the machine falls on all of
// them) and reported as aggregates; the grid and the chart are filled once
// per size and reused by the repetitions. Two more benchmarks take steps at
// both sizes (and of the grid and its peer) in turn, each step timed in the
// thread's processor time, for ratios that hold on a busy machine. At the
// end the medians are set side by side, in processor time: the grid over
// cairo at each size, and each one's 100,000 over its 1,000.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "classlib/olectl.h"
#include "com/runtime.h"
#include "hosted_controls/bar_list.h"
#include "hosted_controls/grid.h"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out);

namespace {

constexpr int kWidth = 800, kHeight = 600, kColumns = 10, kRepetitions = 25;
constexpr double kRunSeconds = 0.05;
constexpr std::uint64_t kSeed = 0x5EED'C0FFEEull;

// Cell (row, column) of the page's table: a draw of one seeded generator,
// the same at any row count. The first column is a name, the others
// numbers from 0 to 999,999.99.
std::uint64_t Draw(long row, int column) {
  std::uint64_t z = kSeed + static_cast<std::uint64_t>(row) * kColumns + static_cast<std::uint64_t>(column);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
std::string CellName(long row) { return "function_" + std::to_string(Draw(row, 1) % 1000000); }
double CellValue(long row, int column) { return static_cast<double>(Draw(row, column) % 100000000) / 100.0; }

// Where a run's page steps start: a seeded place in rows 1..rows, one
// sequence per benchmark.
long StartRow(std::mt19937_64& places, long rows) {
  return 1 + static_cast<long>(places() % static_cast<std::uint64_t>(rows));
}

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

// A grid of `rows` rows filled as the table views fill it. A step scrolls
// one page down (back to the top past the last) and paints the screen.
struct GridPage {
  static constexpr LONG kPage = (kHeight - hosted::kGridHeaderHeight) / hosted::kGridRowHeight;
  Hosted h{CLSID_GridControl};
  CComQIPtr<IGridControl> grid;
  LONG rows, top = 1;
  explicit GridPage(long count) : grid(h.site.GetControlUnknown()), rows(static_cast<LONG>(count)) {
    if (!grid) return;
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
      grid->SetCell(r, 1, CComVariant(CellName(r).c_str()));
      for (LONG c = 2; c <= kColumns; ++c) grid->SetCell(r, c, CComVariant(CellValue(r, static_cast<int>(c))));
      grid->SetRowData(r, CComVariant(static_cast<int>(r - 1)));
    }
    grid->SetRedraw(1);
    grid->Refresh(0);
    LONG hwnd = 0;
    grid->GetWindow(&hwnd);
    h.control = reinterpret_cast<HWND>(static_cast<LONG_PTR>(hwnd));
  }
  bool Ready() const { return grid != nullptr; }
  void Start(std::mt19937_64& places) { top = static_cast<LONG>(StartRow(places, rows)); }
  void Step() {
    top = top + kPage > rows ? 1 : top + kPage;
    grid->EnsureRowVisible(std::min(rows, top + kPage - 1));
    h.Paint();
  }
};

// The peer: cairo drawing the same page: header buttons, cell fills, grid
// lines and the cell texts of one page, a page further down each step.
struct CairoPage {
  static constexpr int kPage = (kHeight - hosted::kGridHeaderHeight) / hosted::kGridRowHeight;
  static constexpr int kColumnWidth = kWidth / kColumns;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(s);
  long rows, top = 0;
  explicit CairoPage(long count) : rows(count) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
  }
  ~CairoPage() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  bool Ready() const { return cairo_status(cr) == CAIRO_STATUS_SUCCESS; }
  void Start(std::mt19937_64& places) { top = StartRow(places, rows) - 1; }
  void Step() {
    char text[64];
    top = top + kPage > rows ? 0 : top + kPage;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (int c = 0; c < kColumns; ++c) {
      cairo_set_source_rgb(cr, 0.83, 0.82, 0.78);
      cairo_rectangle(cr, c * kColumnWidth, 0, kColumnWidth - 1, hosted::kGridHeaderHeight - 1);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_move_to(cr, c * kColumnWidth + 4, 14);
      std::snprintf(text, sizeof text, "Column %d", c + 1);
      cairo_show_text(cr, text);
    }
    for (int line = 0; line <= kPage; ++line) {
      long r = top + line + 1;
      if (r > rows) break;
      double y = hosted::kGridHeaderHeight + line * hosted::kGridRowHeight;
      for (int c = 0; c < kColumns; ++c) {
        cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
        cairo_rectangle(cr, c * kColumnWidth, y, kColumnWidth - 1, hosted::kGridRowHeight - 1);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
        cairo_rectangle(cr, c * kColumnWidth + kColumnWidth - 1, y, 1, hosted::kGridRowHeight);
        cairo_fill(cr);
        if (c == 0)
          std::snprintf(text, sizeof text, "%s", CellName(r).c_str());
        else
          std::snprintf(text, sizeof text, "%.2f", CellValue(r, c + 1));
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, c * kColumnWidth + 4, y + 13);
        cairo_show_text(cr, text);
      }
    }
    cairo_surface_flush(s);
  }
};

// A chart of `points` points in two series, a page of 15. A step is one
// scroll step as the bar-chart view makes it: scroll, read the visible
// range, push the page's two series of values, paint. The steps go up and
// down the chart, on from where the last run left them.
struct BarPage {
  static constexpr int kPage = 15;
  Hosted h{CLSID_BarListControl};
  CComQIPtr<IBarListControl> chart;
  LONG points;
  bool up = true, failed = false;
  explicit BarPage(long count) : chart(h.site.GetControlUnknown()), points(static_cast<LONG>(count)) {
    if (!chart) return;
    LONG out = 0;
    chart->DataLayout(1, 2, points, &out);
    chart->DataLayout(3, 2, 0, &out);
    CComPtr<IChartAxisCollection> axes;
    chart->GetAxisCollection(&axes);
    CComPtr<IChartAxis> category;
    axes->Item(2, &category);
    category->SetRange(0, kPage);
    LONG hwnd = 0;
    chart->GetWindow(&hwnd);
    h.control = reinterpret_cast<HWND>(static_cast<LONG_PTR>(hwnd));
  }
  bool Ready() const { return chart != nullptr && !failed; }
  void Start(std::mt19937_64&) {}
  // The first point in view, read back as the view reads it: packed up to
  // 65,535 points, the wide form past them.
  LONG First() {
    CComVariant range;
    if (points <= 0xFFFF) {
      if (FAILED(chart->Query(hosted::kVisibleRange, CComVariant(2), &range)) || range.vt != VT_I4) return -1;
      return range.lVal & 0xFFFF;
    }
    if (FAILED(chart->Query(hosted::kVisibleRangeWide, CComVariant(2), &range)) || range.vt != VT_I8) return -1;
    return static_cast<LONG>(range.llVal & 0xFFFFFFFF);
  }
  void Step() {
    chart->ScrollStep(up ? 0 : 1);
    const LONG first = First();
    failed = failed || first < 0;
    if (first == 0) up = true;
    if (first + kPage >= points) up = false;
    for (LONG d = std::max<LONG>(first, 0); d < first + kPage && d < points; ++d) {
      chart->SetValue(0, d, 100.0 - (d % 100));
      chart->SetValue(1, d, 50.0 - (d % 50));
    }
    h.Paint();
  }
};

// Each kind of page made once per size and reused by the repetitions.
template <class Page>
std::map<long, std::unique_ptr<Page>>& Pages() {
  static std::map<long, std::unique_ptr<Page>> pages;
  return pages;
}
template <class Page>
Page& PageOf(long size) {
  auto& made = Pages<Page>()[size];
  if (!made) made = std::make_unique<Page>(size);
  return *made;
}

// One benchmark's runs: steps of its page at the size of the argument,
// from a seeded place of its own.
template <class Page>
void Steps(benchmark::State& state) {
  static std::mt19937_64 places(kSeed);
  Page& page = PageOf<Page>(static_cast<long>(state.range(0)));
  if (!page.Ready()) return state.SkipWithError("no page to step");
  page.Start(places);
  for (auto _ : state) page.Step();
  if (!page.Ready()) return state.SkipWithError("a step failed");
  state.SetItemsProcessed(state.iterations());
}
// 1,000 and 100,000 rows or points, in short repetitions.
void AtBothSizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)
      ->Arg(100000)
      ->Repetitions(kRepetitions)
      ->MinTime(kRunSeconds)
      ->ReportAggregatesOnly()
      ->Unit(benchmark::kMicrosecond);
}
void BM_GridPageScrollAndPaint(benchmark::State& state) { Steps<GridPage>(state); }
void BM_CairoGridPage(benchmark::State& state) { Steps<CairoPage>(state); }
void BM_BarListScrollStep(benchmark::State& state) { Steps<BarPage>(state); }
BENCHMARK(BM_GridPageScrollAndPaint)->Apply(AtBothSizes);
BENCHMARK(BM_CairoGridPage)->Apply(AtBothSizes);
BENCHMARK(BM_BarListScrollStep)->Apply(AtBothSizes);

// Steps of several pages taken in turn, one of each per iteration (the
// first of the turn moving on each time), every step timed on its own in
// the thread's processor time: a change of load on the machine falls on
// all of them alike, so their ratios hold where runs of their own drift
// apart. Counters: each page's median step in microseconds, by its name.
struct Turn {
  std::string name;
  std::function<void()> step;
  std::function<bool()> ready;
  std::vector<double> us;
};
template <class Page>
Turn TurnOf(std::string name, long size, std::mt19937_64& places) {
  Page& page = PageOf<Page>(size);
  page.Start(places);
  return {std::move(name), [&page] { page.Step(); }, [&page] { return page.Ready(); }, {}};
}
// This thread's processor time: a step is timed without the time the
// machine's other work holds the processor from it.
double ThreadMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}
void TakeTurns(benchmark::State& state, std::vector<Turn> turns) {
  for (const Turn& t : turns)
    if (!t.ready()) return state.SkipWithError("no page to step");
  std::size_t first = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < turns.size(); ++i) {
      Turn& t = turns[(first + i) % turns.size()];
      const double start = ThreadMicroseconds();
      t.step();
      t.us.push_back(ThreadMicroseconds() - start);
    }
    first = (first + 1) % turns.size();
  }
  for (const Turn& t : turns) {
    if (!t.ready()) return state.SkipWithError("a step failed");
    state.counters[t.name] = Median(t.us);
  }
}
void BM_GridAndCairoInTurn(benchmark::State& state) {
  static std::mt19937_64 places(kSeed);
  std::vector<Turn> turns;
  turns.push_back(TurnOf<GridPage>("grid_1000", 1000, places));
  turns.push_back(TurnOf<GridPage>("grid_100000", 100000, places));
  turns.push_back(TurnOf<CairoPage>("cairo_1000", 1000, places));
  turns.push_back(TurnOf<CairoPage>("cairo_100000", 100000, places));
  TakeTurns(state, std::move(turns));
}
void BM_BarListInTurn(benchmark::State& state) {
  static std::mt19937_64 places(kSeed);
  std::vector<Turn> turns;
  turns.push_back(TurnOf<BarPage>("bars_1000", 1000, places));
  turns.push_back(TurnOf<BarPage>("bars_100000", 100000, places));
  TakeTurns(state, std::move(turns));
}
BENCHMARK(BM_GridAndCairoInTurn)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarListInTurn)->MinTime(1.0)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's median (microseconds) by name, as "name/arg", and
// the counters of the turns.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // In colour on a terminal only, as the library's own reporter.
  MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  std::map<std::string, double> medians;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedCPUTime();
      if (run.run_type == Run::RT_Iteration && run.run_name.function_name.find("InTurn") != std::string::npos)
        for (const auto& [name, counter] : run.counters) medians["turn/" + name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::string Figure(const std::string& name) const {
    char text[32] = "-";
    if (auto a = medians.find(name); a != medians.end()) std::snprintf(text, sizeof text, "%.0f", a->second);
    return text;
  }
  std::string Ratio(const std::string& over, const std::string& under) const {
    char text[32] = "-";
    auto a = medians.find(over), b = medians.find(under);
    if (a != medians.end() && b != medians.end() && b->second > 0)
      std::snprintf(text, sizeof text, "%.2f", a->second / b->second);
    return text;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Repetitions interleaved at random unless the command line says
  // otherwise.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  bool given = false;
  for (int i = 1; i < argc; ++i) given = given || std::strstr(argv[i], "random_interleaving") != nullptr;
  if (!given) args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  MedianReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  Pages<GridPage>().clear();
  Pages<CairoPage>().clear();
  Pages<BarPage>().clear();
  const std::string grid = "BM_GridPageScrollAndPaint/", cairo = "BM_CairoGridPage/", bars = "BM_BarListScrollStep/";
  std::printf(
      "medians of the repetitions (processor time), grid page / cairo: 1,000 rows %s, 100,000 rows %s (goal: at most "
      "2.0)\n",
      r.Ratio(grid + "1000", cairo + "1000").c_str(), r.Ratio(grid + "100000", cairo + "100000").c_str());
  std::printf(
      "medians of the repetitions (processor time), 100,000 / 1,000: grid page %s, cairo %s, bar-list step %s (goal: "
      "0.90 to 1.10)\n",
      r.Ratio(grid + "100000", grid + "1000").c_str(), r.Ratio(cairo + "100000", cairo + "1000").c_str(),
      r.Ratio(bars + "100000", bars + "1000").c_str());
  std::printf(
      "medians of steps in turn, us at 1,000 / 100,000: grid page %s / %s, cairo %s / %s, bar-list step %s / %s\n",
      r.Figure("turn/grid_1000").c_str(), r.Figure("turn/grid_100000").c_str(), r.Figure("turn/cairo_1000").c_str(),
      r.Figure("turn/cairo_100000").c_str(), r.Figure("turn/bars_1000").c_str(), r.Figure("turn/bars_100000").c_str());
  std::printf("medians of steps in turn, grid page / cairo: 1,000 rows %s, 100,000 rows %s (goal: at most 2.0)\n",
              r.Ratio("turn/grid_1000", "turn/cairo_1000").c_str(),
              r.Ratio("turn/grid_100000", "turn/cairo_100000").c_str());
  std::printf(
      "medians of steps in turn, 100,000 / 1,000: grid page %s, cairo %s, bar-list step %s (goal: 0.90 to 1.10)\n",
      r.Ratio("turn/grid_100000", "turn/grid_1000").c_str(), r.Ratio("turn/cairo_100000", "turn/cairo_1000").c_str(),
      r.Ratio("turn/bars_100000", "turn/bars_1000").c_str());
  return 0;
}
