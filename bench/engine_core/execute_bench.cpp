// Executes of the data engine over a 10-million-sample result (the seeded
// generator's, converted), beside the sqlite3 command line computing the same
// rows from the same database with one GROUP BY:
// - first execute of kinds 0 (processes), 3 (address hotspots) and 4
//   (functions; the peer joins a table of the functions' address ranges),
//   with the database and module files touched before each run so nothing
//   is reused (goal: at most 1.0 of the peer's time);
// - a repeated execute of the same request (goal: at most 0.1 of the first);
// - 10,000 and 1,000 restart-and-skip fetches on a 1,000,000-row rowset, the
//   themes' walk (goal: linear, the same time per fetch);
// - peak memory: velmora-dump running one execute as a process of its own,
//   beside the peer's.
// The peers run as child processes timed by the wall clock with their peak
// resident memory (wait4). Samples: VELMORA_BENCH_SAMPLES (default
// 10,000,000). Setup is not timed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "common/child_run.h"
#include "common/engine_runs.h"
#include "cindral/cindral.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "host/standin.h"
#include "jet/store.h"
#include "oleaut/safearray.h"
#include "oledb/rowset.h"
#include "os/clipboard.h"
#include "testkit/testkit.h"
#include "velmora/interfaces.h"
#include "velmora/raw/convert.h"
#include "velmora/tool/sample.h"

extern "C" HRESULT DllRegisterServer();

namespace {

namespace fs = std::filesystem;

std::uint64_t Samples() { return bench::SamplesFromEnvironment(); }

const std::string& Scratch() { return bench::ScratchFolder("engine-core-bench"); }

std::string Beside(const char* program) {
  return (fs::read_symlink("/proc/self/exe").parent_path() / program).string();
}

// The big database (with the peer's table of function ranges in a copy) and
// the million-row one.
struct Inputs {
  std::string modules, database, peer_database, wide_database;
};

using bench::Fail;
using bench::Touch;

// Writes the functions of every module as (module index, start, end) rows
// of a table FunctionRanges in `db`, from the engine's own function rows.
void AddRanges(const std::string& db, IPrVelmoraRequest2* functions);

IPrDataObject* DatabaseObject(const std::string& path) {
  IPrDataObject* object = nullptr;
  host::CreateDataObject(&object);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
  LONG i = 0;
  BSTR b = oleaut::AllocBstr(Utf8ToUtf16(path));
  SafeArrayPutElement(v.parray, &i, b);
  SysFreeString(b);
  object->PutData(static_cast<WORD>(RegisterClipboardFormat("Corvane Pelorin Sampling DB Data")), v);
  VariantClear(&v);
  return object;
}

CComPtr<IPrVelmoraRequest2> Request(LONG kind, const std::string& db) {
  CComPtr<IPrVelmoraRequest2> r;
  if (FAILED(CoCreateInstance(CLSID_PrVelmoraRequest, nullptr, CLSCTX_ALL, IID_IPrVelmoraRequest2,
                              reinterpret_cast<void**>(&r.p))) ||
      FAILED(r->SetKind(kind)))
    Fail("no request");
  CComPtr<IPrDataObject> object;
  object.Attach(DatabaseObject(db));
  if (FAILED(r->AddDataObject(object.p))) Fail("no data object");
  return r;
}

// Rows of one execute.
size_t Execute(IPrVelmoraRequest2* r, IRowset** keep = nullptr) {
  CComPtr<IUnknown> result;
  if (r->Execute(&result.p) != S_OK) Fail("execute failed");
  CComQIPtr<IRowset> rowset(result.p);
  const size_t n = bench::FetchEveryRow(rowset);
  if (keep) *keep = rowset.Detach();
  return n;
}

const Inputs& Prepare() {
  static Inputs in = [] {
    static testkit::ScratchHome home("engine-core-bench");
    if (home.path().empty() || DllRegisterServer() != S_OK || host::RegisterDataObjectClass() != S_OK) Fail("setup");
    for (const char* server : {"liboutside_rowset_columns.so", "liboutside_modulefileserver.so"})
      if (std::string e = testkit::RegisterServerLibrary(server); !e.empty()) Fail(e);
    Inputs i;
    i.modules = Scratch() + "/modules";
    const std::string raw = Scratch() + "/big.tb5";
    std::string error;
    if (!velmora::tool::WriteModules(i.modules, &error) ||
        !velmora::tool::WriteResult(raw, i.modules, {1, Samples(), velmora::raw::Format::kTb5}, &error) ||
        velmora::raw::EnsureDatabase(raw, nullptr, &i.database, &error) != S_OK)
      Fail(error);
    fs::remove(raw);
    i.peer_database = Scratch() + "/peer.sdb";
    fs::copy_file(i.database, i.peer_database);
    AddRanges(i.peer_database, Request(kKindFunctions, i.database).p);

    // A million distinct addresses in one module: a million hotspot rows.
    i.wide_database = Scratch() + "/wide.sdb";
    {
      Cindral::CindralRoot root;
      if (root.Create(Utf8ToUtf16(i.wide_database), u"") != S_OK) Fail("wide database");
    }
    jet::Database db;
    if (!db.Open(i.wide_database).ok() || !db.Begin().ok() ||
        !db.Execute("INSERT INTO TblEvents (FldEventIndex, FldEventName, FldSampleRate) VALUES (1, 'Clockticks', 1000);"
                    "INSERT INTO TblProcesses (FldProcessIndex, FldPID, FldPath, FldName) VALUES (1, 7, '/x/', 'wide');"
                    "INSERT INTO TblThreads (FldThreadIndex, FldProcessIndex, FldTID) VALUES (1, 1, 8);"
                    "INSERT INTO TblModuleNames (FldModuleNameIndex, FldPath, FldName) VALUES (1, '/x/', 'wide');"
                    "INSERT INTO TblModuleSections (FldModuleSectionIndex, FldModuleNameIndex, FldProcessIndex, "
                    "FldSectionName) VALUES (1, 1, 1, '.text');")
             .ok())
      Fail("wide tables");
    jet::Statement st;
    if (!db.Prepare("INSERT INTO TblSamples (FldSampleIndex, FldModuleSectionIndex, FldModuleNameIndex, "
                    "FldProcessIndex, FldThreadIndex, FldEventIndex, FldLoadOffset, FldCodeMode, FldCPU, "
                    "FldPrivilegeLevel, FldTotalSamples) VALUES (?1, 1, 1, 1, 1, 1, ?2, 1, 0, 3, ?3)",
                    &st)
             .ok())
      Fail("wide insert");
    std::mt19937 rng(7);
    for (int k = 0; k < 1'000'000; ++k) {
      st.Reset();
      st.BindInteger(1, k + 1);
      st.BindInteger(2, 0x1000 + 4 * k);
      st.BindInteger(3, 1 + static_cast<int>(rng() % 1000));
      if (!st.Run().ok()) Fail("wide row");
    }
    st.Finalize();
    if (!db.Commit().ok()) Fail("wide commit");
    db.Close();
    ::sync();
    return i;
  }();
  return in;
}

void AddRanges(const std::string& path, IPrVelmoraRequest2* functions) {
  CComPtr<IUnknown> result;
  if (functions->Execute(&result.p) != S_OK) Fail("function rows");
  CComQIPtr<IRowset> rowset(result.p);
  CComQIPtr<IColumnsInfo> info(result.p);
  CComQIPtr<IAccessor> accessor(result.p);
  // Columns 0 (module id), 2 (RVA) and 3 (Size), as the table gives them.
  struct Row {
    std::int32_t module;
    std::uint32_t rva, size;
  };
  DBBINDING b[3] = {};
  const DBORDINAL ordinals[3] = {1, 3, 4};
  const DBBYTEOFFSET offsets[3] = {offsetof(Row, module), offsetof(Row, rva), offsetof(Row, size)};
  for (int c = 0; c < 3; ++c) {
    b[c].iOrdinal = ordinals[c];
    b[c].obValue = offsets[c];
    b[c].dwPart = DBPART_VALUE;
    b[c].wType = c == 0 ? DBTYPE_I4 : DBTYPE_UI4;
  }
  HACCESSOR h = 0;
  if (accessor->CreateAccessor(DBACCESSOR_ROWDATA, 3, b, sizeof(Row), &h, nullptr) != S_OK) Fail("accessor");
  jet::Database db;
  if (!db.Open(path).ok() || !db.Execute("CREATE TABLE FunctionRanges (Module INT, Start INT, Stop INT);").ok() ||
      !db.Begin().ok())
    Fail("ranges table");
  jet::Statement st;
  db.Prepare("INSERT INTO FunctionRanges VALUES (?1, ?2, ?3)", &st);
  for (;;) {
    DBCOUNTITEM got = 0;
    HROW row;
    HROW* p = &row;
    if (rowset->GetNextRows(0, 0, 1, &got, &p) != S_OK || !got) break;
    Row r{};
    rowset->GetData(row, h, &r);
    rowset->ReleaseRows(1, &row, nullptr, nullptr, nullptr);
    if (r.size == 0) continue;  // the rows outside every function
    st.Reset();
    st.BindInteger(1, r.module);
    st.BindInteger(2, r.rva);
    st.BindInteger(3, static_cast<std::int64_t>(r.rva) + r.size);
    st.Run();
  }
  st.Finalize();
  db.Commit();
  accessor->ReleaseAccessor(h, nullptr);
}

using Run = bench::ChildRun;

Run Spawn(const std::vector<std::string>& argv, const std::string& stdin_path) {
  return bench::SpawnTimed(argv, stdin_path);
}

// The peer's statement per kind: the same counts from the same file.
const char* PeerSql(int kind) {
  switch (kind) {
    case 0: return "SELECT FldProcessIndex, FldEventIndex, Sum(FldTotalSamples) FROM TblSamples GROUP BY 1, 2;";
    case 3:
      return "SELECT FldModuleNameIndex, FldLoadOffset, FldCodeMode, FldEventIndex, Sum(FldTotalSamples) "
             "FROM TblSamples GROUP BY 1, 2, 3, 4;";
    default:
      return "SELECT r.Module, r.Start, s.FldCodeMode, s.FldEventIndex, Sum(s.FldTotalSamples) FROM TblSamples s "
             "LEFT JOIN FunctionRanges r ON r.Module = s.FldModuleNameIndex AND s.FldLoadOffset >= r.Start AND "
             "s.FldLoadOffset < r.Stop GROUP BY 1, 2, 3, 4;";
  }
}

void BM_FirstExecute(benchmark::State& state) {
  const Inputs& in = Prepare();
  const LONG kind = static_cast<LONG>(state.range(0));
  size_t rows = 0;
  for (auto _ : state) {
    Touch(in.database);  // a new file for the engine's caches
    for (const auto& e : fs::directory_iterator(in.modules)) Touch(e.path().string());
    auto r = Request(kind, in.database);
    const auto start = std::chrono::steady_clock::now();
    rows = Execute(r.p);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["samples"] = static_cast<double>(Samples());
}

void BM_RepeatedExecute(benchmark::State& state) {
  const Inputs& in = Prepare();
  auto r = Request(static_cast<LONG>(state.range(0)), in.database);
  Execute(r.p);
  size_t rows = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    rows = Execute(r.p);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_Sqlite3GroupBy(benchmark::State& state) {
  const Inputs& in = Prepare();
  const int kind = static_cast<int>(state.range(0));
  const std::string script = Scratch() + "/peer" + std::to_string(kind) + ".sql";
  std::ofstream(script) << PeerSql(kind) << "\n";
  for (auto _ : state) {
    const Run run = Spawn({"sqlite3", "-batch", in.peer_database}, script);
    state.SetIterationTime(run.seconds);
    state.counters["peak_MB"] = static_cast<double>(run.peak_kb) / 1024.0;
  }
}

// Peak memory of one execute in a process of its own.
void BM_VelmoraDumpPeak(benchmark::State& state) {
  const Inputs& in = Prepare();
  const std::string dump = Beside("velmora-dump");
  for (auto _ : state) {
    Touch(in.database);
    const Run run = Spawn({dump, std::to_string(state.range(0)), in.database}, "");
    state.SetIterationTime(run.seconds);
    state.counters["peak_MB"] = static_cast<double>(run.peak_kb) / 1024.0;
  }
}

// The themes' walk over a million rows: restart, skip r - 1, fetch one.
void BM_RestartAndSkip(benchmark::State& state) {
  const Inputs& in = Prepare();
  auto r = Request(kKindRvaHotspots, in.wide_database);
  CComPtr<IRowset> rowset;
  const size_t n = Execute(r.p, &rowset.p);
  if (n != 1'000'000) Fail("the wide rowset has " + std::to_string(n) + " rows");
  const auto fetches = static_cast<size_t>(state.range(0));
  std::mt19937 rng(3);
  for (auto _ : state) {
    for (size_t i = 0; i < fetches; ++i) {
      const DBROWOFFSET row = static_cast<DBROWOFFSET>(rng() % n);
      rowset->RestartPosition(0);
      DBCOUNTITEM got = 0;
      HROW h;
      HROW* p = &h;
      rowset->GetNextRows(0, row, 1, &got, &p);
      if (got != 1) Fail("a fetch inside the rowset found nothing");
      rowset->ReleaseRows(1, &h, nullptr, nullptr, nullptr);
    }
  }
  state.counters["per_fetch_ns"] = benchmark::Counter(
      static_cast<double>(fetches), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_FirstExecute)
    ->Arg(0)
    ->Arg(3)
    ->Arg(4)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3GroupBy)
    ->Arg(0)
    ->Arg(3)
    ->Arg(4)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatedExecute)->Arg(0)->Arg(3)->Arg(4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VelmoraDumpPeak)->Arg(0)->Arg(3)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestartAndSkip)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunAndCleanUp(argc, argv, Scratch()); }
