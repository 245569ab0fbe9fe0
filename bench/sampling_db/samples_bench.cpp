// One million TblSamples rows: inserted through SamplesRecord(Insert) and read
// back with MoveFirst/MoveNext and Read, against the same rows inserted and
// read with plain SQLite prepared statements (one transaction) in the same run.
//
// Each benchmark runs once over all rows (Iterations(1)); the rate is reported
// as items per second. The plain runs use the table as the record layer
// created it, so both write identical rows into identical files.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/text.h"
#include "cindral/cindral.h"

namespace {

// Both the rows each insert run writes and the count each read-back must reach, or it aborts. The
// largest integer made from it is 999,999 * 13 + 11 = 12,999,998, well inside 32 bits.
constexpr int kRows = 1'000'000;

// The folder is made once, on the first call, and later calls reuse it, which is how a read-back
// finds the file its insert benchmark left. mkdtemp overwrites the X's in place, hence the
// writable buffer.
std::string ScratchPath(const char* name) {
  static std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "samples-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return dir + "/" + name;
}

// The values of row i, shared by both sides.
struct Row {
  // The integer columns in table order: v[0] to v[6] come before the eip text, v[7] to v[11] after
  // it.
  std::int32_t v[12];
  std::u16string eip;
  void Make(int i) {
    // Row 2 gets 26 to 37. Rows step by 13 but use only 12 values, so no integer occurs twice.
    for (int k = 0; k < 12; ++k) v[k] = i * 13 + k;
    // Decimal text: row 0 gives 140668768878592, row 1 ends in 608. Every row has 15 digits, so
    // text length doesn't vary.
    eip = Utf8ToUtf16(std::to_string(0x7FF000000000LL + i * 16LL));
  }
};

// Leaves an empty database at the path. The root that created it is destroyed on return, before
// the caller opens the file again.
std::string Fresh(const char* name) {
  std::string path = ScratchPath(name);
  std::filesystem::remove(path);
  Cindral::CindralRoot root;
  if (root.Create(Utf8ToUtf16(path), u"") != S_OK) std::abort();
  return path;
}

void BM_CindralInsert(benchmark::State& state) {
  std::string path = Fresh("cindral.sdb");
  Row row;
  for (auto _ : state) {
    Cindral::CindralRoot root;
    if (root.Open(Utf8ToUtf16(path), u"") != S_OK) std::abort();
    for (int i = 0; i < kRows; ++i) {
      row.Make(i);
      // Taken anew for each row, since Make assigns a new string and the old buffer may be gone.
      const char16_t* eip = row.eip.c_str();
      std::int32_t* v = row.v;
      if (root.SamplesRecord(Cindral::PrTActionInsert, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &eip, &v[7],
                             &v[8], &v[9], &v[10], &v[11]) != S_OK)
        std::abort();
    }
    root.Close();  // commits the batch
    if (FAILED(root.GetLastResult())) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PlainInsert(benchmark::State& state) {
  std::string path = Fresh("plain.sdb");
  Row row;
  for (auto _ : state) {
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error, not a new database lacking the table.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO TblSamples (FldSampleIndex, FldModuleSectionIndex, FldModuleNameIndex, "
                       "FldProcessIndex, FldThreadIndex, FldEventIndex, FldSelector, FldEIP64, FldLoadOffset, "
                       "FldCodeMode, FldCPU, FldPrivilegeLevel, FldTotalSamples) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
                       -1, &st, nullptr);
    // Without this, every insert would be a transaction of its own and pay for its own commit.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; ++i) {
      row.Make(i);
      for (int k = 0; k < 7; ++k) sqlite3_bind_int(st, k + 1, row.v[k]);
      // The length is in bytes, so 15 characters pass as 30.
      sqlite3_bind_text16(st, 8, row.eip.data(), static_cast<int>(row.eip.size() * 2), SQLITE_TRANSIENT);
      // Parameters count from 1 and ?8 is the text, so v[7] goes to ?9 and v[11] to ?13.
      for (int k = 7; k < 12; ++k) sqlite3_bind_int(st, k + 2, row.v[k]);
      if (sqlite3_step(st) != SQLITE_DONE) std::abort();
      sqlite3_reset(st);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    // The statement must go first: sqlite3_close refuses while one is still open.
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Reads the file BM_CindralInsert filled, so that benchmark must have run before, exactly once.
void BM_CindralReadBack(benchmark::State& state) {
  std::string path = ScratchPath("cindral.sdb");
  for (auto _ : state) {
    Cindral::CindralRoot root;
    if (root.Open(Utf8ToUtf16(path), u"") != S_OK) std::abort();
    std::int32_t v[12];
    const char16_t* eip = nullptr;
    long long rows = 0, sum = 0;
    // Moves pass null for all thirteen fields; only Read fetches values. Any result but S_OK ends
    // the loop, an error included, so the row count below tells a full pass from a broken one.
    for (HRESULT hr = root.SamplesRecord(Cindral::PrTActionMoveFirst, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         hr == S_OK; hr = root.SamplesRecord(Cindral::PrTActionMoveNext, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
      root.SamplesRecord(Cindral::PrTActionRead, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &eip, &v[7], &v[8],
                         &v[9], &v[10], &v[11]);
      // Uses a number and a character of each row so the reads have a visible result. The total
      // nears 6.5e12, hence long long.
      sum += v[0] + eip[0];
      ++rows;
    }
    if (rows != kRows) std::abort();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PlainReadBack(benchmark::State& state) {
  std::string path = ScratchPath("plain.sdb");
  for (auto _ : state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT FldSampleIndex, FldModuleSectionIndex, FldModuleNameIndex, FldProcessIndex, "
                       "FldThreadIndex, FldEventIndex, FldSelector, FldEIP64, FldLoadOffset, FldCodeMode, FldCPU, "
                       "FldPrivilegeLevel, FldTotalSamples FROM TblSamples ORDER BY rowid",
                       -1, &st, nullptr);
    long long rows = 0, sum = 0;
    std::u16string eip;
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::int32_t v[12];
      for (int k = 0; k < 7; ++k) v[k] = sqlite3_column_int(st, k);
      // Copies the text, as SQLite's pointer lasts only until the next step. Bytes are halved to
      // get UTF-16 units.
      eip.assign(static_cast<const char16_t*>(sqlite3_column_text16(st, 7)), sqlite3_column_bytes16(st, 7) / 2);
      // Columns count from 0 with the text at 7, so v[7] comes from column 8.
      for (int k = 7; k < 12; ++k) v[k] = sqlite3_column_int(st, k + 1);
      sum += v[0] + eip[0];
      ++rows;
    }
    if (rows != kRows) std::abort();
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Benchmarks run in the order registered, so both inserts precede the read-backs. A single
// iteration matters too: a second would append another million rows to the same file and fail the
// read-back's count.
BENCHMARK(BM_PlainInsert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CindralInsert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadBack)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CindralReadBack)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // "x" is never created; the call only serves to get the scratch folder, its parent.
  std::filesystem::remove_all(std::filesystem::path(ScratchPath("x")).parent_path());
  return 0;
}
