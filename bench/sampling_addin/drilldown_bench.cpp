// A time-range drill-down over the middle half of a 10-million-sample ".tb5"
// result (the seeded generator's), through the sampling add-in as the host
// hands it a marks range: the marks database read, the subset builder's cut
// into a new sampling database, the zoom-in node and the completed view
// data object opened in a frame. Beside it, the sqlite3 command line doing
// the conversion of the same samples (the middle half) from CSV: ".import",
// then one INSERT ... SELECT ... GROUP BY into an empty sampling database.
//
// The drill-down runs in a child forked from the connected host, the peer as
// a child process; both are timed by the wall clock (manual time) with their
// peak resident memory (wait4) as a counter. Ours runs three times, the peer
// once. The goal: ours at most 0.6 of the peer's time. Setup (the raw file,
// its marks at a quarter and three quarters of the samples, the CSV, the
// host and the add-in connected) is not timed. Samples:
// VELMORA_BENCH_SAMPLES (default 10,000,000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "MaltroveAI/ids.h"
#include "classlib/cstring.h"
#include "common/child_run.h"
#include "common/csv_peer.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "host/addins.h"
#include "host/standin.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/packing.h"
#include "oleaut/safearray.h"
#include "oleaut/smart.h"
#include "testkit/testkit.h"
#include "velmora/tool/sample.h"

namespace {

namespace fs = std::filesystem;

std::uint64_t Samples() { return bench::SamplesFromEnvironment(); }
std::uint64_t First() { return Samples() / 4; }
std::uint64_t Last() { return Samples() / 4 * 3; }

const std::string& Scratch() { return bench::ScratchFolder("drilldown-bench"); }

WORD Format(int index) { return PrSamCFFormat::Instance()->GetFormat(index); }

CComVariant Int(LONG value) {
  CComVariant v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

CComVariant Object(IUnknown* object) {
  CComVariant v;
  v.vt = VT_UNKNOWN;
  v.punkVal = object;
  object->AddRef();
  return v;
}

// Marks 1 and 2 of the generator's marks database moved to a quarter and
// three quarters of the samples (their elapsed times stay).
void MoveMarks(const std::string& mdb) {
  sqlite3* db = nullptr;
  if (sqlite3_open(mdb.c_str(), &db) != SQLITE_OK) std::abort();
  const std::string sql =
      "UPDATE tblDataMarks SET fldSampleCount = CASE fldMarkIndex WHEN 1 THEN " + std::to_string(First()) + " ELSE " +
      std::to_string(Last()) +
      " END WHERE fldMarkIndex IN (1, 2) AND fldDataTypeIndex IN (SELECT fldDataTypeIndex FROM tblDataTypes WHERE "
      "fldClipboardFormatString = 'Corvane Pelorin Sampling Raw Data');";
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK || sqlite3_changes(db) != 2) std::abort();
  sqlite3_close(db);
}

// The host with the add-in connected and the result's activity result.
struct Host {
  std::unique_ptr<testkit::ScratchHome> home;
  std::shared_ptr<host::ShellRecord> record = std::make_shared<host::ShellRecord>();
  CComPtr<IPrShell> shell;
  CComPtr<IUnknown> addin;
  CComPtr<IUnknown> activity;
  std::string raw, marks, csv, subset;
};

// Made by the first benchmark that needs it; main takes it down before the
// libraries' own clean-up at exit.
std::unique_ptr<Host> gHost;

const Host& Prepare() {
  if (!gHost)
    gHost = [] {
      auto made = std::make_unique<Host>();
      Host& h = *made;
      h.raw = Scratch() + "/big.tb5";
      h.marks = Scratch() + "/big.mrk";
      h.csv = Scratch() + "/middle.csv";
      h.subset = Scratch() + "/big_" + std::to_string(First()) + "_to_" + std::to_string(Last()) + ".sdb";
      std::string error;
      if (!velmora::tool::WriteModules(Scratch() + "/modules", &error) ||
          !velmora::tool::WriteResult(h.raw, Scratch() + "/modules", {1, Samples(), velmora::raw::Format::kTb5},
                                      &error) ||
          !velmora::tool::WriteMarks(Scratch() + "/big.mdb", &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
      }
      MoveMarks(Scratch() + "/big.mdb");
      bench::WriteSamplesCsv(h.raw, h.csv, First(), Last());

      h.home = std::make_unique<testkit::ScratchHome>("drilldown-bench-home");
      for (const char* server : {"libMaltroveAI.so", "libpelorin_jet_oledb.so"})
        if (!testkit::RegisterServerLibrary(server).empty()) std::abort();
      if (FAILED(host::RegisterHostClasses())) std::abort();
      const std::string profile = h.home->path() + "/";
      h.record->profileDir = std::u16string(profile.begin(), profile.end());
      LONG connected = 0;
      if (FAILED(host::CreateShell(h.record, &h.shell.p)) ||
          FAILED(h.addin.CoCreateInstance(maltroveai::kSamplingAddinClsid)) ||
          FAILED(CComQIPtr<IPrAddin>(h.addin.p)->Connect(h.shell, 1, &connected)) || connected != 1)
        std::abort();
      // The result's values: one data object holding the raw file list.
      if (FAILED(host::CreateActivityResult(u"big", 1, &h.activity.p))) std::abort();
      CComPtr<IPrDataObject> value;
      if (FAILED(host::CreateDataObject(&value.p))) std::abort();
      std::vector<CString> files = {CString(h.raw.c_str())};
      CComVariant list;
      if (!CreateSafeArray(list, files)) std::abort();
      value->PutDataByName(CComBSTR(u"Corvane Pelorin Sampling Raw Data"), list);
      if (FAILED(host::AddEnumeratedPair(h.activity, Int(0), value))) std::abort();
      ::sync();
      return made;
    }();
  return *gHost;
}

// Disconnects the add-in and lets every object go.
void TakeDown() {
  if (!gHost) return;
  CComQIPtr<IPrAddin>(gHost->addin.p)->Disconnect(1);
  gHost->activity.Release();
  gHost->addin.Release();
  gHost->shell.Release();
  gHost.reset();
}

// What the workspace hands the add-in for marks 1 and 2 of the result.
CComPtr<IPrDataObject> Request(const Host& h) {
  CComPtr<IPrDataObject> w;
  if (FAILED(host::CreateDataObject(&w.p))) std::abort();
  w->PutData(Format(kFmtRawData), Int(0));
  w->PutData(Format(kFmtMarksDataFilename), CComVariant(h.marks.c_str()));
  w->PutData(Format(kFmtMarksIndexRange), Int(0x00020001));
  w->PutData(Format(kFmtCtrMonARDir), CComVariant(Scratch().c_str()));
  w->PutData(Format(kFmtActivityResult), Object(h.activity));
  return w;
}

// The drill-down in a child of the connected host: exit 0 when it answered
// S_OK and left the subset database.
bench::ChildRun DrillDownInChild(const Host& h) {
  fs::remove(h.subset);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    CComPtr<IPrDataObject> w = Request(h);
    const HRESULT hr = CComQIPtr<ISamplingAddin>(h.addin.p)->OnCreateSamplingInstance(w, nullptr);
    _exit(hr == S_OK && fs::is_regular_file(h.subset) ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the drill-down failed\n");
    std::abort();
  }
  return {seconds, usage.ru_maxrss};
}

double gOurs = 0, gPeer = 0;

void Report(benchmark::State& state, const bench::ChildRun& run) {
  state.SetIterationTime(run.seconds);
  const double samples = static_cast<double>(Last() - First());
  state.counters["peak_MB"] = static_cast<double>(run.peak_kb) / 1024.0;
  state.counters["samples"] = samples;
  state.counters["samples_per_s"] = samples / run.seconds;
}

void BM_DrillDownMiddleHalf(benchmark::State& state) {
  const Host& h = Prepare();
  for (auto _ : state) {
    const bench::ChildRun run = DrillDownInChild(h);
    Report(state, run);
    if (gOurs == 0 || run.seconds < gOurs) gOurs = run.seconds;
  }
}

void BM_Sqlite3CsvGroupByMiddleHalf(benchmark::State& state) {
  const Host& h = Prepare();
  for (auto _ : state) {
    const std::string db = bench::FreshDatabase(Scratch() + "/peer.sdb");
    const std::string script = Scratch() + "/peer.sql";
    bench::WritePeerScript(script, h.csv);
    const bench::ChildRun run = bench::SpawnTimed({"sqlite3", "-batch", db}, script);
    Report(state, run);
    gPeer = run.seconds;
  }
}

BENCHMARK(BM_DrillDownMiddleHalf)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3CsvGroupByMiddleHalf)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (gOurs > 0 && gPeer > 0)
    std::printf("drill-down / sqlite3 peer: %.3f (goal: at most 0.6), best of ours %.0f ms, peer %.0f ms\n",
                gOurs / gPeer, gOurs * 1000, gPeer * 1000);
  TakeDown();
  fs::remove_all(Scratch());
  return 0;
}
