// The main road on a 10-million-sample result (the seeded generator's, never
// kept): a host session opens it with "Default Theme" set to Hotspots, and
// the time runs from the file opener's open call to the first hotspot view
// painted (rendered), with the process's peak resident memory:
// - first open: the result has no database yet, so the open converts it;
// - reopen: its database is there.
// Beside them, in the same run, the sqlite3 command line computes the same
// hotspot counts (the samples grouped by function over the functions'
// address ranges, as the engine's function query does): for the first open
// from a CSV of the samples it imports first, for the reopen from a copy of
// the database with a table of the functions' ranges. Goal: sqlite3's time
// over ours at least 1.0 on both roads (printed at the end, from the medians
// of the runs: five reopens of each in the same run).
//
// The figure ends with the view painted into its picture (the pump that
// paints the windows, then reading them back); writing that picture to a PNG
// file is no part of painting, so it is timed as a counter of its own
// (png_ms) outside the figure.
//
// Where the time goes: the conversion (velmora-tool convert) and the
// function query (velmora-dump, one execute) run as processes of their own;
// the road reports the time to the view shown and splits the paint into the
// pump and reading the windows back; the fill is what the reopen leaves
// after the query and the paint. Where
// linux-perf can record this process's children, the reopen runs once more
// under `perf record`, counting only the timed part (perf's control fifo;
// the picture's PNG file is written after it stops),
// and `perf report --stdio` by library joins as columns: the shares of the
// engine and the store (query), of drawing (gdi, cairo, fonts, PNG) and of
// the kernel; no goal.
//
// Every run is a child process timed by the wall clock with its peak
// resident memory (wait4); the road's child times itself from the open call
// and writes its times to a file. Setup is not timed. Samples:
// VELMORA_BENCH_SAMPLES (default 10,000,000).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "common/child_run.h"
#include "gdi/render.h"
#include "jet/store.h"
#include "profile/profile.h"
#include "session.h"
#include "velmora/tool/sample.h"
#include "window/system.h"

namespace {

namespace fs = std::filesystem;

std::uint64_t Samples() { return bench::SamplesFromEnvironment(); }
const std::string& Scratch() { return bench::ScratchFolder("main-road-bench"); }
std::string Beside(const char* program) { return host_session::ProgramFolder() + "/" + program; }

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "main_road_bench: %s\n", what.c_str());
  std::abort();
}

// Under perf, the timed part alone is recorded: the child tells perf's
// control fifo to start and to stop ("FIFO,ACK" in PELORIN_PERF_CONTROL) and
// waits for each answer.
void PerfControl(const char* command) {
  const char* control = std::getenv("PELORIN_PERF_CONTROL");
  if (!control || !*control) return;
  const std::string both(control);
  const std::size_t comma = both.find(',');
  if (comma == std::string::npos) return;
  if (std::FILE* fifo = std::fopen(both.substr(0, comma).c_str(), "w")) {
    std::fputs(command, fifo);
    std::fclose(fifo);
  }
  if (std::FILE* ack = std::fopen(both.substr(comma + 1).c_str(), "r")) {
    char answer[16];
    if (!std::fgets(answer, sizeof answer, ack)) answer[0] = 0;
    std::fclose(ack);
  }
}

double Since(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The child: one open on a fresh home, timed from the open call to the
// first hotspot view painted into a picture, then the picture written.
// Writes "shown pump render png" seconds to `report`.
int Road(const std::string& home, const std::string& result, const std::string& report) {
  host_session::Session s("main_road_bench");
  if (!s.MakeHome(home) || !s.RegisterServers(host_session::kServerLibraries) || !s.Connect()) Fail(s.LastError());
  const std::string ini = s.Home() + "/sampling.ini";
  if (!WritePrivateProfileStringA("General", "Default Theme", "Hotspots", ini.c_str())) Fail("no settings file");
  PerfControl("enable\n");
  auto at = std::chrono::steady_clock::now();
  if (!s.ClaimAndOpen(result) || !s.WaitForView(0, 600000)) Fail(s.LastError());
  const double shown = Since(at);
  // The paint as Session::Render does it, in its three parts.
  at = std::chrono::steady_clock::now();
  window::PumpUntilIdle();
  const double pump = Since(at);
  at = std::chrono::steady_clock::now();
  const gdi::Image picture = gdi::RenderWindow(s.FrameWindow(0));
  const double render = Since(at);
  PerfControl("disable\n");
  at = std::chrono::steady_clock::now();
  std::string error;
  if (!gdi::WritePng(picture, home + "/hotspots.png", &error)) Fail(error);
  const double png = Since(at);
  const std::string caption = Utf16ToUtf8(s.Caption(0));
  if (caption.find("Hotspot") == std::string::npos) Fail("the first view is not a hotspot view: " + caption);
  std::ofstream(report) << shown << " " << pump << " " << render << " " << png << "\n";
  return 0;
}

struct Inputs {
  std::string raw;         // the result, without a database
  std::string reopen;      // a copy with its database made
  std::string database;    // that database
  std::string peer;        // its copy with FunctionRanges
  std::string samplesCsv;  // one line a sample: module, offset, code mode, event
  std::string rangesCsv;   // module, start, stop
};

// The functions' ranges as the engine reads them from the modules' symbols:
// the module, RVA and size of each kind-4 row of the database, printed by
// velmora-dump, as CSV lines "module,start,stop".
void WriteRanges(const std::string& database, const std::string& csv) {
  const std::string command = Beside("velmora-dump") + " 4 '" + database + "'";
  std::FILE* rows = ::popen(command.c_str(), "r");
  if (!rows) Fail("velmora-dump did not run");
  std::FILE* out = std::fopen(csv.c_str(), "w");
  std::vector<std::string> header;
  int module = -1, rva = -1, size = -1;
  char line[8192];
  while (std::fgets(line, sizeof line, rows)) {
    std::vector<std::string> cells;
    std::string cell;
    for (const char* c = line; *c && *c != '\n'; ++c) {
      if (*c == '\t') {
        cells.push_back(cell);
        cell.clear();
      } else {
        cell += *c;
      }
    }
    cells.push_back(cell);
    if (module < 0) {
      for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
        if (cells[i] == "*PelorinID0*") module = i;
        if (cells[i] == "RVA") rva = i;
        if (cells[i] == "Size") size = i;
      }
      if (module < 0 || rva < 0 || size < 0) Fail("velmora-dump's function rows have no module, RVA and size");
      continue;
    }
    const int last = std::max(module, std::max(rva, size));
    if (static_cast<int>(cells.size()) <= last) continue;
    const long long start = std::atoll(cells[rva].c_str()), length = std::atoll(cells[size].c_str());
    if (length > 0)  // the rows outside every function have no size
      std::fprintf(out, "%s,%lld,%lld\n", cells[module].c_str(), start, start + length);
  }
  std::fclose(out);
  if (::pclose(rows) != 0) Fail("velmora-dump failed on " + database);
}

const Inputs& Prepare() {
  static Inputs in = [] {
    Inputs i;
    const std::string modules = Scratch() + "/modules";
    i.raw = Scratch() + "/big.tb5";
    std::string error;
    if (!velmora::tool::WriteModules(modules, &error) ||
        !velmora::tool::WriteResult(i.raw, modules, {1, Samples(), velmora::raw::Format::kTb5}, &error))
      Fail(error);
    // The reopen's result and database: the road once, untimed.
    i.reopen = Scratch() + "/reopen.tb5";
    fs::copy_file(i.raw, i.reopen);
    const std::string report = Scratch() + "/warm.txt";
    bench::SpawnTimed({Beside("main_road_bench"), "--road", Scratch() + "/warm-home", i.reopen, report}, "");
    i.database = Scratch() + "/reopen.sdb";
    if (!fs::is_regular_file(i.database)) Fail("the road left no database at " + i.database);
    // The peer's inputs.
    i.rangesCsv = Scratch() + "/ranges.csv";
    WriteRanges(i.database, i.rangesCsv);
    i.peer = Scratch() + "/peer.sdb";
    fs::copy_file(i.database, i.peer);
    const std::string load = Scratch() + "/load.sql";
    std::ofstream(load) << "CREATE TABLE FunctionRanges (Module INT, Start INT, Stop INT);\n.mode csv\n.import "
                        << i.rangesCsv << " FunctionRanges\n";
    bench::SpawnTimed({"sqlite3", "-batch", i.peer}, load);
    i.samplesCsv = Scratch() + "/samples.csv";
    jet::Database db;
    jet::Statement st;
    if (!db.Open(i.database, jet::OpenMode::kReadOnly).ok() ||
        !db.Prepare("SELECT FldModuleNameIndex, FldLoadOffset, FldCodeMode, FldEventIndex, FldTotalSamples FROM "
                    "TblSamples",
                    &st)
             .ok())
      Fail("the database's samples cannot be read");
    std::FILE* out = std::fopen(i.samplesCsv.c_str(), "w");
    jet::Status status;
    while (st.Step(&status))
      for (std::int64_t n = st.Integer(4); n > 0; --n)
        std::fprintf(out, "%lld,%lld,%lld,%lld\n", static_cast<long long>(st.Integer(0)),
                     static_cast<long long>(st.Integer(1)), static_cast<long long>(st.Integer(2)),
                     static_cast<long long>(st.Integer(3)));
    std::fclose(out);
    ::sync();
    return i;
  }();
  return in;
}

constexpr const char* kGroupBy =
    "SELECT r.Module, r.Start, s.FldCodeMode, s.FldEventIndex, Sum(s.FldTotalSamples) FROM TblSamples s "
    "LEFT JOIN FunctionRanges r ON r.Module = s.FldModuleNameIndex AND s.FldLoadOffset >= r.Start AND "
    "s.FldLoadOffset < r.Stop GROUP BY 1, 2, 3, 4;\n";

// The seconds of each run of each road, for the ratios of their medians
// printed at the end.
struct Figures {
  std::vector<double> oursFirst, oursReopen, peerFirst, peerReopen;
} figures;

double Median(std::vector<double> runs) {
  if (runs.empty()) return 0;
  std::sort(runs.begin(), runs.end());
  const std::size_t half = runs.size() / 2;
  return runs.size() % 2 ? runs[half] : (runs[half - 1] + runs[half]) / 2;
}

void Ours(benchmark::State& state, bool first, std::vector<double>* figure) {
  const Inputs& in = Prepare();
  int round = 0;
  for (auto _ : state) {
    std::string result = in.reopen;
    if (first) {
      result = Scratch() + "/first" + std::to_string(++round) + ".tb5";
      fs::copy_file(in.raw, result, fs::copy_options::overwrite_existing);
      ::sync();
    }
    const std::string report = Scratch() + "/road.txt";
    const bench::ChildRun run =
        bench::SpawnTimed({Beside("main_road_bench"), "--road", Scratch() + "/home", result, report}, "");
    double shown = 0, pump = 0, render = 0, png = 0;
    std::ifstream(report) >> shown >> pump >> render >> png;
    const double paint = pump + render;
    state.SetIterationTime(shown + paint);
    figure->push_back(shown + paint);
    state.counters["shown_ms"] = shown * 1000;
    state.counters["paint_ms"] = paint * 1000;
    state.counters["pump_ms"] = pump * 1000;
    state.counters["render_ms"] = render * 1000;
    state.counters["png_ms"] = png * 1000;
    state.counters["peak_MB"] = static_cast<double>(run.peak_kb) / 1024.0;
    if (first) fs::remove(result);
  }
  state.counters["samples"] = static_cast<double>(Samples());
}

void BM_OursFirstOpen(benchmark::State& state) { Ours(state, true, &figures.oursFirst); }
void BM_OursReopen(benchmark::State& state) { Ours(state, false, &figures.oursReopen); }

void BM_Sqlite3CsvImportGroupBy(benchmark::State& state) {
  const Inputs& in = Prepare();
  const std::string script = Scratch() + "/first.sql";
  std::ofstream(script) << "CREATE TABLE TblSamples (FldModuleNameIndex INT, FldLoadOffset INT, FldCodeMode INT, "
                           "FldEventIndex INT, FldTotalSamples INT DEFAULT 1);\n"
                           "CREATE TABLE FunctionRanges (Module INT, Start INT, Stop INT);\n"
                           ".mode csv\n"
                           ".import "
                        << in.samplesCsv << " TblSamples\n"
                        << ".import " << in.rangesCsv << " FunctionRanges\n"
                        << ".mode list\n"
                        << kGroupBy;
  for (auto _ : state) {
    const std::string db = Scratch() + "/first-peer.db";
    fs::remove(db);
    const bench::ChildRun run = bench::SpawnTimed({"sqlite3", "-batch", db}, script);
    state.SetIterationTime(run.seconds);
    figures.peerFirst.push_back(run.seconds);
    state.counters["peak_MB"] = static_cast<double>(run.peak_kb) / 1024.0;
  }
}

void BM_Sqlite3GroupBy(benchmark::State& state) {
  const Inputs& in = Prepare();
  const std::string script = Scratch() + "/reopen.sql";
  std::ofstream(script) << kGroupBy;
  for (auto _ : state) {
    const bench::ChildRun run = bench::SpawnTimed({"sqlite3", "-batch", in.peer}, script);
    state.SetIterationTime(run.seconds);
    figures.peerReopen.push_back(run.seconds);
    state.counters["peak_MB"] = static_cast<double>(run.peak_kb) / 1024.0;
  }
}

// Where the time goes: the conversion alone and the function query alone.
void BM_ConversionAlone(benchmark::State& state) {
  const Inputs& in = Prepare();
  for (auto _ : state) {
    const std::string db = Scratch() + "/alone.sdb";
    fs::remove(db);
    const bench::ChildRun run = bench::SpawnTimed({Beside("velmora-tool"), "convert", in.raw, "--db", db}, "");
    state.SetIterationTime(run.seconds);
    state.counters["peak_MB"] = static_cast<double>(run.peak_kb) / 1024.0;
  }
}

void BM_FunctionQueryAlone(benchmark::State& state) {
  const Inputs& in = Prepare();
  for (auto _ : state) {
    const bench::ChildRun run = bench::SpawnTimed({Beside("velmora-dump"), "4", in.database}, "");
    state.SetIterationTime(run.seconds);
    state.counters["peak_MB"] = static_cast<double>(run.peak_kb) / 1024.0;
  }
}

// The reopen under perf: the shares of its timed part by library group.
bool PerfRuns() { return std::system("perf record -q -o /dev/null -- true >/dev/null 2>&1") == 0; }

void BM_OursReopenUnderPerf(benchmark::State& state) {
  const Inputs& in = Prepare();
  const std::string fifo = Scratch() + "/perf-control", ack = Scratch() + "/perf-ack";
  const std::string data = Scratch() + "/perf.data", text = Scratch() + "/perf.txt";
  for (auto _ : state) {
    fs::remove(fifo);
    fs::remove(ack);
    if (::mkfifo(fifo.c_str(), 0600) != 0 || ::mkfifo(ack.c_str(), 0600) != 0) Fail("no fifo for perf");
    ::setenv("PELORIN_PERF_CONTROL", (fifo + "," + ack).c_str(), 1);
    const bench::ChildRun run = bench::SpawnTimed(
        {"perf", "record", "-q", "-D", "-1", "--control=fifo:" + fifo + "," + ack, "-F", "4999", "-o", data, "--",
         Beside("main_road_bench"), "--road", Scratch() + "/perf-home", in.reopen, Scratch() + "/perf-road.txt"},
        "");
    ::unsetenv("PELORIN_PERF_CONTROL");
    state.SetIterationTime(run.seconds);
    if (std::system(("perf report -q --stdio --no-children --sort dso -i '" + data + "' > '" + text + "' 2>/dev/null")
                        .c_str()) != 0)
      Fail("perf report failed");
    // "  12.34%  libvelmora.so" lines, grouped.
    double query = 0, drawing = 0, kernel = 0, total = 0;
    std::ifstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      double share = 0;
      char dso[512] = {};
      if (std::sscanf(line.c_str(), " %lf%% %511s", &share, dso) != 2) continue;
      const std::string d(dso);
      total += share;
      auto any = [&d](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&d](const char* n) { return d.find(n) != std::string::npos; });
      };
      if (any({"velmora", "sqlite", "jet", "oledb"}))
        query += share;
      else if (any({"gdi", "cairo", "pixman", "freetype", "fontconfig", "png", "libz", "harfbuzz"}))
        drawing += share;
      else if (any({"kernel"}))
        kernel += share;
    }
    state.counters["query_pct"] = query;
    state.counters["drawing_pct"] = drawing;
    state.counters["kernel_pct"] = kernel;
    state.counters["rest_pct"] = std::max(0.0, total - query - drawing - kernel);
  }
}

BENCHMARK(BM_OursFirstOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3CsvImportGroupBy)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursReopen)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3GroupBy)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConversionAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FunctionQueryAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--road") == 0) return Road(argv[2], argv[3], argv[4]);
  benchmark::Initialize(&argc, argv);
  if (PerfRuns())
    benchmark::RegisterBenchmark("BM_OursReopenUnderPerf", BM_OursReopenUnderPerf)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  else
    std::fprintf(stderr, "main_road_bench: perf cannot record here; the reopen's profile is left out\n");
  benchmark::RunSpecifiedBenchmarks();
  const double oursFirst = Median(figures.oursFirst), oursReopen = Median(figures.oursReopen);
  if (oursFirst > 0 && oursReopen > 0)
    std::printf("sqlite3 / ours, medians of the runs: first open %.2f, reopen %.2f (goal: at least 1.0 on both)\n",
                Median(figures.peerFirst) / oursFirst, Median(figures.peerReopen) / oursReopen);
  fs::remove_all(Scratch());
  return 0;
}
