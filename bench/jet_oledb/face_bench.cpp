// The face against plain SQLite on one file of 100,000 modules:
// - the symbol-id check (a count with two Jet literals), one statement per
//   iteration: bound, prepared, run and read through the face, against the
//   same text with single-quoted literals prepared and stepped directly;
// - a walk of every module's name and path: the face's rowset (read whole at
//   execute, then fetched and converted row by row through an accessor)
//   against stepping the statement directly.
// Items per second are statements (check) or rows (walk).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "com/ptr.h"
#include "jet/store.h"
#include "jet_oledb/jet_oledb.h"
#include "oledb/reader.h"

namespace {

constexpr int kModules = 100'000;

// The file, made on first use in a folder of its own that goes when the
// program ends.
struct Scratch {
  std::string dir;
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

const std::string& DatabasePath() {
  static Scratch scratch;
  static const std::string path = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "jet-oledb-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) std::abort();
    scratch.dir = dir;
    std::string file = dir + "/modules.sdb";
    if (!jet::Database::CreateEmpty(file).ok()) std::abort();
    jet::Database db;
    if (!db.Open(file).ok()) std::abort();
    if (!db.Execute("CREATE TABLE TblModuleNames (FldModuleNameIndex INT, FldPath CHAR(255), FldName CHAR(255), "
                    "FldModuleSymbolId CHAR(40))")
             .ok())
      std::abort();
    jet::Statement insert;
    if (!db.Prepare("INSERT INTO TblModuleNames VALUES (?1, ?2, ?3, ?4)", &insert).ok() || !db.Begin().ok())
      std::abort();
    for (int i = 0; i < kModules; ++i) {
      insert.BindInteger(1, i);
      insert.BindText(2, std::string_view("C:\\Program Files\\Vendor " + std::to_string(i % 97) + "\\"));
      insert.BindText(3, std::string_view("module" + std::to_string(i) + ".dll"));
      insert.BindText(4, std::string_view(i % 3 ? "Not available" : ""));
      if (!insert.Run().ok()) std::abort();
    }
    insert.Finalize();
    if (!db.Commit().ok()) std::abort();
    return file;
  }();
  return path;
}

constexpr char16_t kCheck[] =
    u"SELECT Count(*) AS NumOf FROM TblModuleNames WHERE FldPath = \"C:\\Program Files\\Vendor 5\\\" AND "
    u"FldName = \"module5.dll\" AND FldModuleSymbolId <> \"Not available\" AND FldModuleSymbolId <> \"\";";
constexpr char kCheckPlain[] =
    "SELECT Count(*) AS NumOf FROM TblModuleNames WHERE FldPath = 'C:\\Program Files\\Vendor 5\\' AND "
    "FldName = 'module5.dll' AND FldModuleSymbolId <> 'Not available' AND FldModuleSymbolId <> '';";

void BM_FaceSymbolIdCheck(benchmark::State& state) {
  jet::Database db;
  if (!db.Open(DatabasePath()).ok()) std::abort();
  for (auto _ : state) {
    CComPtr<IRowset> rowset;
    if (!jet_oledb::ExecuteJet(db, kCheck, &rowset.p).ok()) std::abort();
    pelorin::oledb::RowsetReader reader;
    if (reader.Open(rowset) != S_OK || reader.Next() != S_OK) std::abort();
    benchmark::DoNotOptimize(reader.Value(0));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PlainSymbolIdCheck(benchmark::State& state) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(DatabasePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, kCheckPlain, -1, &st, nullptr) != SQLITE_OK || sqlite3_step(st) != SQLITE_ROW)
      std::abort();
    benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations());
}

void BM_FaceWalk(benchmark::State& state) {
  jet::Database db;
  if (!db.Open(DatabasePath()).ok()) std::abort();
  for (auto _ : state) {
    CComPtr<IRowset> rowset;
    if (!jet_oledb::ExecuteJet(db, u"SELECT FldModuleNameIndex, FldPath, FldName FROM TblModuleNames", &rowset.p).ok())
      std::abort();
    pelorin::oledb::RowsetReader reader;
    if (reader.Open(rowset) != S_OK) std::abort();
    std::size_t chars = 0;
    while (reader.Next() == S_OK) chars += reader.Wide(2).size();
    benchmark::DoNotOptimize(chars);
  }
  state.SetItemsProcessed(state.iterations() * kModules);
}

void BM_PlainWalk(benchmark::State& state) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(DatabasePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT FldModuleNameIndex, FldPath, FldName FROM TblModuleNames", -1, &st, nullptr) !=
        SQLITE_OK)
      std::abort();
    std::size_t chars = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
      benchmark::DoNotOptimize(sqlite3_column_text16(st, 1));
      chars += static_cast<std::size_t>(sqlite3_column_bytes16(st, 2)) / 2;
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(chars);
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kModules);
}

BENCHMARK(BM_FaceSymbolIdCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSymbolIdCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
