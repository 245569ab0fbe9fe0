// A theme's request pass beside the data engine's bare execute of the same
// request, on a 10-million-sample result (the seeded generator's, converted;
// VELMORA_BENCH_SAMPLES changes the count):
// - the theme: the process, thread or module theme's QueryRowset as its
//   first view makes it, opened through the framework the way the add-in
//   opens a result: both requests released, a new one made and given the
//   theme's data object, the selection's parameters, the meter, the execute,
//   then the rowset installed with its column lists and computed columns;
// - the peer: a new request of the same kind given the same data object,
//   executed, and every row fetched.
// Each runs cold (the database touched first, so the engine reads it anew,
// as when a result is opened) and warm (the engine's copy reused, as on a
// refresh). Goal: the theme's pass at most 1.2 times the bare execute.
// A warm pass reads neither the database nor the settings file itself: the
// answers the data source keeps per file stamp (the console-platform and
// thread-id tests) and the setting reads hold while the files are
// unchanged; a cold pass, on a touched file, reads the database again.
// Items per second are rows; setup is not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "brevik/brevik.h"
#include "common/child_run.h"
#include "common/engine_runs.h"
#include "com/runtime.h"
#include "host/standin.h"
#include "maltrove/data/file_stamp.h"
#include "maltrove/datasource.h"
#include "maltrove/module.h"
#include "maltrove/sampling.h"
#include "maltrove/themes/module_theme.h"
#include "maltrove/themes/process_theme.h"
#include "maltrove/themes/thread_theme.h"
#include "sample_open.h"
#include "testkit/testkit.h"
#include "velmora/interfaces.h"
#include "velmora/raw/convert.h"
#include "velmora/tool/sample.h"
#include "window/system.h"

namespace {

namespace fs = std::filesystem;
using bench::Fail;
using bench::Touch;

const std::string& Scratch() { return bench::ScratchFolder("themes-query-bench"); }

// The result opened as the add-in opens it: its data object and the
// framework's data source of it.
struct Opened {
  std::string database;
  CComPtr<IPrDataObject> object;
  PrSamDataSource* source = nullptr;
};

const Opened& Open() {
  static Opened opened = [] {
    static testkit::ScratchHome home("themes-query-bench");
    for (const char* server : {"libMaltroveAI.so", "libvelmora.so", "liboutside_rowset_columns.so",
                               "liboutside_modulefileserver.so", "libpelorin_jet_oledb.so"})
      if (std::string e = testkit::RegisterServerLibrary(server); !e.empty()) Fail(e);
    if (home.path().empty() || host::RegisterDataObjectClass() != S_OK) Fail("setup");
    CString profile = CString(home.path()) + "/";
    SetShellUserProfileDir(profile);
    Opened o;
    const std::string modules = Scratch() + "/modules";
    const std::string raw = Scratch() + "/big.tb5";
    std::string error;
    if (!velmora::tool::WriteModules(modules, &error) ||
        !velmora::tool::WriteResult(raw, modules, {1, bench::SamplesFromEnvironment(), velmora::raw::Format::kTb5},
                                    &error) ||
        velmora::raw::EnsureDatabase(raw, nullptr, &o.database, &error) != S_OK)
      Fail(error);
    fs::remove(raw);  // the database is named directly
    static PrSampling component;
    if (!component.InitInstance()) Fail("the sampling component");
    o.object = sample_open::PackResultFiles({CString(o.database)});
    if (!o.object) Fail("no data object");
    o.source = dynamic_cast<PrSamDataSource*>(SFComponentRepository::Instance()->GetSFDataSource(o.object));
    if (!o.source) Fail("no data source");
    return o;
  }();
  return opened;
}

// A theme of class T attached to the data source as the framework does.
template <class T>
class Attached : public T {
 public:
  explicit Attached(SFDataSource* source) { this->m_pDataSource = source; }
  ~Attached() override { this->m_pDataSource = nullptr; }
};

std::unique_ptr<PrSamTheme> MakeTheme(LONG kind, SFDataSource* source) {
  switch (kind) {
    case kKindProcesses: return std::make_unique<Attached<PrSamProcessTheme>>(source);
    case kKindThreads: return std::make_unique<Attached<PrSamThreadTheme>>(source);
    default: return std::make_unique<Attached<PrSamModuleTheme>>(source);
  }
}

// The result opened, and one pass of each theme made untimed, so that the
// libraries and servers loaded on first use are loaded before any figure.
const Opened& Ready() {
  static const Opened& opened = []() -> const Opened& {
    const Opened& o = Open();
    for (LONG kind : {kKindProcesses, kKindThreads, kKindModules}) {
      std::unique_ptr<PrSamTheme> theme = MakeTheme(kind, o.source);
      if (!theme->Create(o.object) || !theme->QueryRowset()) Fail("first pass");
      theme->RemoveAll();
    }
    window::TakeMessageBoxRecords();
    return o;
  }();
  return opened;
}

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_ThemeQueryRowset(benchmark::State& state) {
  const Opened& o = Ready();
  const auto kind = static_cast<LONG>(state.range(0));
  const bool cold = state.range(1) != 0;
  std::unique_ptr<PrSamTheme> theme = MakeTheme(kind, o.source);
  if (!theme->Create(o.object)) Fail("theme");
  // Warm: a refresh long after the cold runs touched the file, so the
  // answers kept per file stamp are kept from the first pass on.
  if (!cold) std::this_thread::sleep_for(kFileSettleTime);
  if (!cold && !theme->QueryRowset()) Fail("first pass");
  size_t rows = 0;
  for (auto _ : state) {
    if (cold) Touch(o.database);
    const auto start = Clock::now();
    const bool ok = theme->QueryRowset();
    state.SetIterationTime(Since(start));
    if (!ok || !theme->GetThemeRowset()) {
      state.SkipWithError("the pass failed");
      break;
    }
    CComPtr<IRowset> rowset = theme->GetThemeRowset();
    rowset->RestartPosition(0);  // the computed-column pass left it at the end
    rows = bench::FetchEveryRow(rowset);
  }
  if (!window::TakeMessageBoxRecords().empty()) state.SkipWithError("a box was shown");
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["computed_columns"] = theme->GetThemeVRS() ? theme->GetThemeVRS()->GetColumnCount() : 0;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
  theme->RemoveAll();
}

void BM_BareExecute(benchmark::State& state) {
  const Opened& o = Ready();
  const auto kind = static_cast<LONG>(state.range(0));
  const bool cold = state.range(1) != 0;
  if (!cold) std::this_thread::sleep_for(kFileSettleTime);  // as the theme's warm runs
  size_t rows = 0;
  for (auto _ : state) {
    if (cold) Touch(o.database);
    const auto start = Clock::now();
    CComPtr<IPrVelmoraRequest2> r;
    CComPtr<IUnknown> result;
    if (FAILED(CoCreateInstance(CLSID_PrVelmoraRequest, nullptr, CLSCTX_ALL, IID_IPrVelmoraRequest2,
                                reinterpret_cast<void**>(&r.p))) ||
        FAILED(r->SetKind(kind)) || FAILED(r->AddDataObject(o.object)) || r->Execute(&result.p) != S_OK)
      Fail("execute");
    CComQIPtr<IRowset> rowset(result.p);
    if (!rowset) Fail("no rowset");
    rows = bench::FetchEveryRow(rowset);
    state.SetIterationTime(Since(start));
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

// {kind, cold}: processes, threads and modules. A warm pass is short, so it
// runs more often for a steady figure.
template <int kCold>
void Cases(benchmark::internal::Benchmark* b) {
  for (LONG kind : {kKindProcesses, kKindThreads, kKindModules}) b->Args({kind, kCold});
}
constexpr int kColdRuns = 5, kWarmRuns = 100;
BENCHMARK(BM_ThemeQueryRowset)->Apply(Cases<1>)->Iterations(kColdRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareExecute)->Apply(Cases<1>)->Iterations(kColdRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThemeQueryRowset)->Apply(Cases<0>)->Iterations(kWarmRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareExecute)->Apply(Cases<0>)->Iterations(kWarmRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunAndCleanUp(argc, argv, Scratch()); }
