// Conversion of a 10-million-sample ".tb5" result (the seeded generator's)
// into a sampling database by velmora-tool, against the sqlite3 command line
// doing the same job from a CSV of the same samples: ".import" into a table,
// then one INSERT ... SELECT ... GROUP BY into the same TblSamples (of an
// empty database made by the record layer, as ours starts from).
//
// Both run as child processes, timed by the wall clock (manual time) with
// their peak resident memory (wait4) as a counter, so they are measured
// alike; ours runs three times (it is short enough to), the peer once. The
// goal: ours at most 0.5 of the peer's time. Setup (writing the raw file and
// the CSV) is not timed. Samples: VELMORA_BENCH_SAMPLES (default
// 10,000,000).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "common/child_run.h"
#include "common/csv_peer.h"
#include "cindral/cindral.h"
#include "velmora/raw/reader.h"
#include "velmora/tool/sample.h"

namespace {

namespace fs = std::filesystem;

std::uint64_t Samples() { return bench::SamplesFromEnvironment(); }

const std::string& Scratch() { return bench::ScratchFolder("engine-raw-bench"); }

std::string ToolPath() { return (fs::read_symlink("/proc/self/exe").parent_path() / "velmora-tool").string(); }

// The raw result and the same samples as CSV (one line per sample:
// section, process, thread, event, address, code mode, processor, level).
struct Inputs {
  std::string raw, csv;
};

const Inputs& Prepare() {
  static Inputs in = [] {
    Inputs i{Scratch() + "/big.tb5", Scratch() + "/big.csv"};
    std::string error;
    if (!velmora::tool::WriteModules(Scratch() + "/modules", &error) ||
        !velmora::tool::WriteResult(i.raw, Scratch() + "/modules", {1, Samples(), velmora::raw::Format::kTb5},
                                    &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    bench::WriteSamplesCsv(i.raw, i.csv);
    return i;
  }();
  return in;
}

using bench::ChildRun;
using Run = ChildRun;

Run Spawn(const std::vector<std::string>& argv, const std::string& stdin_path) {
  return bench::SpawnTimed(argv, stdin_path);
}

// Times one run and counts the rows it left in `db`.
void Report(benchmark::State& state, const Run& run, const std::string& db) {
  state.SetIterationTime(run.seconds);
  state.counters["peak_MB"] = static_cast<double>(run.peak_kb) / 1024.0;
  state.counters["samples"] = static_cast<double>(Samples());
  Cindral::CindralRoot root;
  if (root.Open(Utf8ToUtf16(db), u"") != S_OK) std::abort();
  state.counters["rows"] = root.GetLastSampleIndex();
}

void BM_VelmoraConvert(benchmark::State& state) {
  const Inputs& in = Prepare();
  for (auto _ : state) {
    std::string db = Scratch() + "/ours.sdb";
    fs::remove(db);
    Report(state, Spawn({ToolPath(), "convert", in.raw, "--db", db}, ""), db);
  }
}

void BM_Sqlite3CsvGroupBy(benchmark::State& state) {
  const Inputs& in = Prepare();
  for (auto _ : state) {
    std::string db = bench::FreshDatabase(Scratch() + "/peer.sdb");
    std::string script = Scratch() + "/peer.sql";
    bench::WritePeerScript(script, in.csv);
    Report(state, Spawn({"sqlite3", "-batch", db}, script), db);
  }
}

BENCHMARK(BM_VelmoraConvert)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3CsvGroupBy)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  fs::remove_all(Scratch());
  return 0;
}
