// The themes' computed columns and hotspot packing.
//
// Computed columns: the pass that gives each event column of a hotspot
// rowset (1,000,000 rows, 4 event columns) its event count (samples x the
// event's sample rate) and its percentage of the column's total, read
// through the rowset's accessor as the theme does; beside it SQLite computes
// the same 8 columns over an in-memory table of the same numbers
// (c * rate and 100.0 * c / SUM(c) OVER ()) and steps through every row.
// Items per second are rows.
//
// Select-all packing: every row of a hotspot rowset of 10,000 and of
// 100,000 rows selected and packed into the descriptor's hotspot level,
// each row reached by a restart and a skip as the presentations number
// them. Items per second are rows; the time ratio of the two sizes says
// whether packing stays linear.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../common/rowsets.h"
#include "com/runtime.h"
#include "engine_doubles.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/datasource.h"
#include "maltrove/themes/hotspot_theme.h"
#include "oledb/memory_rowset.h"
#include "presentation_double.h"
#include "rowset_columns/rowset_columns.h"
#include "testkit/testkit.h"

namespace {

constexpr int kRows = 1'000'000;
constexpr int kEvents = 4;
constexpr const char16_t* kEventNames[kEvents] = {u"Clockticks", u"Instructions Retired", u"Cache Misses",
                                                  u"Branches Mispredicted"};
constexpr LONG kRates[kEvents] = {10000, 5000, 2000, 1000};

double Samples(int row, int event) { return static_cast<double>((row * (event + 3)) % 97); }

struct Environment {
  Environment() {
    if (!testkit::RegisterServerLibrary("liboutside_rowset_columns.so").empty()) std::abort();
  }
  testkit::ScratchHome home{"themes-bench"};
};
Environment& Env() {
  static Environment e;
  return e;
}

// The engine data source of every event column: its events as the events
// statement answers them (name, total, rate, index, help file, help id).
class EventSource : public testing_engine::DataSource {
 public:
  HRESULT ExecuteSql(BSTR, IUnknown** rowset) override {
    std::vector<std::vector<pelorin::oledb::MemoryCell>> rows;
    for (int e = 0; e < kEvents; ++e)
      rows.push_back({std::u16string(kEventNames[e]), static_cast<std::int32_t>(kRows), kRates[e],
                      static_cast<std::int32_t>(e + 1), std::u16string(u"events.hlp"), static_cast<std::int32_t>(e)});
    *rowset = pelorin::oledb::CreateMemoryRowset({{u"FldEventName", DBTYPE_WSTR, 64},
                                                  {u"FldTotalSamples", DBTYPE_I4},
                                                  {u"FldSampleRate", DBTYPE_I4},
                                                  {u"FldEventIndex", DBTYPE_I4},
                                                  {u"FldHelpFileName", DBTYPE_WSTR, 64},
                                                  {u"FldHelpID", DBTYPE_I4}},
                                                 std::move(rows));
    return *rowset ? S_OK : E_FAIL;
  }
};

class ColumnRequest : public testing_engine::Request {
 public:
  CComPtr<IPrDataSource1> source;
  HRESULT GetColumnDataSource(IUnknown*, IPrDataSource1** out) override { return source.CopyTo(out); }
};

// A theme whose one request answers the events' data source.
class BenchTheme : public PrSamTheme {
 public:
  BenchTheme() {
    com::Object<ColumnRequest>* r = nullptr;
    com::Object<ColumnRequest>::CreateInstance(&r);
    request_ = r;
    com::Object<EventSource>* s = nullptr;
    com::Object<EventSource>::CreateInstance(&s);
    r->source = static_cast<IPrDataSource1*>(s);
    m_pDataSource = &data_source_;
  }
  ~BenchTheme() override { m_pDataSource = nullptr; }
  CComPtr<IPrVelmoraRequest2> GetGeneralVelmoraRequest() override {
    if (!m_pGeneralRequest) m_pGeneralRequest = request_.p;
    return m_pGeneralRequest;
  }

 private:
  CComPtr<ColumnRequest> request_;
  PrSamDataSource data_source_;
};

CComPtr<IRowset> HotspotRows(int rows, int events) {
  std::vector<bench::MetaColumn> columns = {
      {{u"DisplayName", DBTYPE_WSTR, 64}, VT_BSTR}, {{u"RVA", DBTYPE_UI4}, VT_BSTR}, {{u"Size", DBTYPE_UI4}, VT_BSTR}};
  for (int e = 0; e < events; ++e) columns.push_back({{kEventNames[e], DBTYPE_R8}, VT_R8, kColumnEvent});
  std::vector<std::vector<pelorin::oledb::MemoryCell>> data(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    auto& row = data[static_cast<std::size_t>(r)];
    row.emplace_back(u"function_" + std::u16string(1, static_cast<char16_t>(u'a' + r % 26)));
    row.emplace_back(static_cast<std::uint32_t>(0x1000 + 16 * r));
    row.emplace_back(std::uint32_t{16});
    for (int e = 0; e < events; ++e) row.emplace_back(Samples(r, e));
  }
  return bench::MetadataRowset(columns, std::move(data));
}

void BM_ThemeComputedColumns(benchmark::State& state) {
  Env();
  BenchTheme theme;
  CComPtr<IRowset> rows = HotspotRows(kRows, kEvents);
  theme.SetThemeRowset(rows);
  if (theme.GetThemeVRS()->GetColumnCount() != 2 * kEvents) {
    state.SkipWithError("the events were not found");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(theme.ComputeVirtualColumns());
  double check = 0;
  theme.GetThemeVRS()->GetCellAsDouble(kRows - 1, 0, check);
  state.counters["last_count"] = check;
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ThemeComputedColumns)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_SqliteComputedColumns(benchmark::State& state) {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::abort();
  sqlite3_exec(db, "CREATE TABLE hotspots (name TEXT, rva INTEGER, size INTEGER, c1 REAL, c2 REAL, c3 REAL, c4 REAL)",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO hotspots VALUES (?1, ?2, 16, ?3, ?4, ?5, ?6)", -1, &insert, nullptr);
  for (int r = 0; r < kRows; ++r) {
    const std::string name = "function_" + std::string(1, static_cast<char>('a' + r % 26));
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, 0x1000 + 16 * r);
    for (int e = 0; e < kEvents; ++e) sqlite3_bind_double(insert, 3 + e, Samples(r, e));
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  std::string sql = "SELECT ";
  for (int e = 0; e < kEvents; ++e) {
    const std::string c = std::string("c").append(std::to_string(e + 1));
    if (e) sql += ", ";
    sql += c + " * " + std::to_string(kRates[e]) + ", 100.0 * " + c + " / SUM(" + c + ") OVER ()";
  }
  sql += " FROM hotspots";
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) != SQLITE_OK) std::abort();
  double check = 0;
  for (auto _ : state) {
    while (sqlite3_step(select) == SQLITE_ROW)
      for (int c = 0; c < 2 * kEvents; ++c) check += sqlite3_column_double(select, c);
    sqlite3_reset(select);
  }
  benchmark::DoNotOptimize(check);
  sqlite3_finalize(select);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteComputedColumns)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_HotspotSelectAllPacking(benchmark::State& state) {
  Env();
  const int rows = static_cast<int>(state.range(0));
  PrSamFunctionTheme theme;
  theme.SetThemeRowset(HotspotRows(rows, 1), false);
  theme_doubles::Presentation view;  // every row selected
  for (LONG r = 0; r < rows; ++r) view.selected.push_back(r);
  theme.SetLastActiveView(&view);
  PrSamInfo info;
  info.m_Modules.m_Processes = {PrSamItem("app.exe", "1")};
  info.m_Modules.m_Modules = {PrSamItem("app.exe", "7")};
  for (auto _ : state) {
    if (!theme.PackSelectedItems(&info)) state.SkipWithError("packing failed");
    benchmark::DoNotOptimize(info.m_Functions.m_Hotspots.size());
  }
  if (info.m_Functions.m_Hotspots.size() != static_cast<std::size_t>(rows)) state.SkipWithError("rows missing");
  theme.SetLastActiveView(nullptr);
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_HotspotSelectAllPacking)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
