// The table views over a 100,000-row, 10-column rowset (two texts, a
// process id and seven event columns) in an 800 x 600 frame:
//  - Refill (columns built, every row written into the grid, the saved sort
//    applied) beside the sqlite3 library copying the same rows in memory
//    (CREATE TABLE t2 AS SELECT * FROM t);
//  - a user sort, a click on a column header (events 19 and 14 with the
//    view's selection kept and the sort shading moved), by a real and by a
//    text column, beside std::stable_sort of the same (key, row) pairs;
//    with the page painted after it, and with the grid's redraw held, the
//    click's own work (the page's paint is timed against cairo in
//    controls_bench); the settings write a click ends with also apart;
//  - the module hierarchy of 5,000 modules (the group rows made with their
//    summed event columns) beside sqlite3's GROUP BY of the same rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "../common/child_run.h"
#include "../common/rowsets.h"
#include "../common/servers.h"
#include "base/text.h"
#include "brevik/windows.h"
#include "com/runtime.h"
#include "hosted_controls/grid.h"
#include "maltrove/data/iterators.h"
#include "maltrove/data/settings.h"
#include "maltrove/module.h"
#include "maltrove/presentations/table_views.h"
#include "maltrove/themes/module_theme.h"
#include "maltrove/themes/theme.h"
#include "oledb/memory_rowset.h"
#include "rowset_columns/rowset_columns.h"
#include "window/system.h"

namespace {

using pelorin::oledb::MemoryCell;

constexpr int kWidth = 800, kHeight = 600, kRows = 100000, kEvents = 7, kModules = 5000;

// The grid and the column metadata, creatable in this process from their
// libraries beside this program.
void EnsureClasses() {
  static bool done = [] {
    bench::RegisterServerClasses(
        {{"liboutside_controls.so", &CLSID_GridControl}, {"liboutside_rowset_columns.so", &CLSID_PrRowsetColumns_}});
    // The settings the views read and write, in a folder of this run.
    CString profile(bench::ScratchFolder("tables-bench").c_str());
    profile += "/";
    SetShellUserProfileDir(profile);
    RestoreDefaultINI(GetGeneralINIFile());
    return true;
  }();
  (void)done;
}

// Row r: its module (5,000 of them, rows of a module apart), process, id
// and event counts.
std::string Module(int r) { return "module_" + std::to_string((r * 7919) % kModules) + ".dll"; }
std::string Process(int r) { return "process_" + std::to_string(r % 97) + ".exe"; }
double Count(int r, int e) { return static_cast<double>((r * 2654435761u + e * 104729u) % 100000u) * (e + 1); }

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::u16string EventName(int e) { return u"Event " + std::u16string(1, static_cast<char16_t>(u'A' + e)); }

CComPtr<IRowset> TableRowset() {
  std::vector<bench::MetaColumn> columns = {{{u"ModuleName", DBTYPE_WSTR, 40}, VT_BSTR},
                                            {{u"ProcessName", DBTYPE_WSTR, 40}, VT_BSTR},
                                            {{u"PID", DBTYPE_I4}, VT_I4}};
  for (int e = 0; e < kEvents; ++e) columns.push_back({{EventName(e), DBTYPE_R8}, VT_R8, kColumnEvent});
  std::vector<std::vector<MemoryCell>> cells(static_cast<std::size_t>(kRows));
  for (int r = 0; r < kRows; ++r) {
    auto& line = cells[static_cast<std::size_t>(r)];
    line.emplace_back(Wide(Module(r)));
    line.emplace_back(Wide(Process(r)));
    line.emplace_back(static_cast<std::int32_t>(1000 + r % 97));
    for (int e = 0; e < kEvents; ++e) line.emplace_back(Count(r, e));
  }
  return bench::MetadataRowset(columns, std::move(cells));
}

// The same rows in an in-memory sqlite3 database, table t.
sqlite3* TableDatabase() {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  std::string create = "CREATE TABLE t(module TEXT, process TEXT, pid INTEGER";
  std::string insert = "INSERT INTO t VALUES(?,?,?";
  for (int e = 0; e < kEvents; ++e) {
    create += ", e" + std::to_string(e) + " REAL";
    insert += ",?";
  }
  sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &ins, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (int r = 0; r < kRows; ++r) {
    const std::string module = Module(r), process = Process(r);
    sqlite3_bind_text(ins, 1, module.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, process.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 3, 1000 + r % 97);
    for (int e = 0; e < kEvents; ++e) sqlite3_bind_double(ins, e + 4, Count(r, e));
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(ins);
  return db;
}

// A theme over the rowset with one table presentation, titled as the
// module theme is, so the view has its settings section.
template <class Theme>
class BenchThemeOf : public Theme {
 public:
  BenchThemeOf(CRuntimeClass* view) {
    config_.m_nThemeResourceID = 1013;  // "Modules"
    SFViewConfig v;
    v.m_pClass = view;
    v.m_nResourceID = 1008;  // "Table"
    config_.m_ViewConfigs.push_back(v);
    this->m_pThemeConfig = &config_;
  }
  ~BenchThemeOf() override { this->m_pThemeConfig = nullptr; }
  bool GetIDataSourceFromICol(IUnknown*, IPrDataSource1** out) override {
    *out = nullptr;
    return true;
  }
  void RemoveView(CWnd* view) override { this->Detach(view); }

 private:
  SFThemeConfig config_;
};

// A table view of class View over the rowset, shown in a frame.
template <class View, class Theme = PrSamTheme>
struct Table {
  CWnd frame;
  BenchThemeOf<Theme> theme;
  View* view = nullptr;
  explicit Table(CRuntimeClass* cls) : theme(cls) {
    EnsureClasses();
    AFX_MANAGE_STATE(maltrove::ModuleState());
    theme.SetThemeRowset(TableRowset());
    theme.GetThemeVRS()->Reset();
    frame.CreateEx(0, nullptr, "Modules - Table", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                   nullptr);
    view = new View;  // deleted with its window
    view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &frame, AFX_IDW_PANE_FIRST, nullptr);
    SFGenericCWnd* hidden = SFGenericCWnd::Instance();
    struct {
      NMHDR hdr;
      LPARAM theme;
    } init{{hidden->GetHandle(), hidden->GetCtrlID(), SFTheme::m_nPrViewInitNotify},
           reinterpret_cast<LPARAM>(static_cast<SFTheme*>(&theme))};
    view->SendMessage(WM_NOTIFY, hidden->GetCtrlID(), reinterpret_cast<LPARAM>(&init));
    theme.Attach(view);
    view->SendMessage(WM_INITIALUPDATE);
    window::PumpUntilIdle(false);
  }
  ~Table() {
    frame.DestroyWindow();
    window::PumpUntilIdle(false);
  }
  LONG Rows() {
    LONG n = 0;
    if (view->GetGrid()) view->GetGrid()->RowCount(&n);
    return n;
  }
};

// The saved sort of the table's section: 0 none, else a display position.
void SaveSort(int position) {
  EnsureClasses();
  const CString file = GetGeneralINIFile(), section("Modules-Table");
  SerializeLastSortCol(&file, &section, position, true);
}

// Refill with no saved sort: the rows copied into the grid (the sorts are
// measured apart, below).
void BM_Refill(benchmark::State& state) {
  SaveSort(0);
  Table<PrList> table(RUNTIME_CLASS(PrList));
  if (table.Rows() != kRows) return state.SkipWithError("the rows were not written");
  for (auto _ : state) {
    table.view->Refill();
    benchmark::DoNotOptimize(table.view->GetGridRowCount());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Refill)->Unit(benchmark::kMillisecond);

// The peer: the same 100,000 rows copied table to table in memory.
void BM_SqliteCopyRows(benchmark::State& state) {
  sqlite3* db = TableDatabase();
  for (auto _ : state) {
    sqlite3_exec(db, "DROP TABLE IF EXISTS t2", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE t2 AS SELECT * FROM t", nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteCopyRows)->Unit(benchmark::kMillisecond);

// Range 0: by the first event column (a real) or (1) by the module name;
// range 1: 1 the page painted after each click, 0 the grid's redraw held.
void BM_UserSort(benchmark::State& state) {
  const bool byText = state.range(0) == 1, painted = state.range(1) == 1;
  SaveSort(0);
  Table<PrList> table(RUNTIME_CLASS(PrList));
  IGridControl* grid = table.view->GetGrid();
  if (table.Rows() != kRows) return state.SkipWithError("the rows were not written");
  const LONG column = byText ? 1 : 4;
  grid->SelectRows(1, kRows, 0);
  grid->SelectRows(10, 10, 1);  // one row selected: it is found again after each sort
  if (!painted) grid->SetRedraw(0);
  for (auto _ : state) {
    // Each click sorts anew: the second click on a header reverses the order.
    hosted::ClickGridHeader(grid, column);
    window::PumpUntilIdle(false);
  }
  grid->SetRedraw(1);
  hosted::GridView g{};
  hosted::ReadGrid(grid, &g);
  if (g.sortColumn != column) state.SkipWithError("the click did not sort");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_UserSort)->ArgsProduct({{0, 1}, {1, 0}})->ArgNames({"text", "painted"})->Unit(benchmark::kMillisecond);

// The settings write each click ends with, apart (it is inside the figures
// above too): the sorted column's position and the order saved through the
// setting functions into the view's file, the order turned as a second
// click turns it (changed:1) or written again as it stands (changed:0).
void BM_SaveLastSort(benchmark::State& state) {
  const bool changed = state.range(0) == 1;
  EnsureClasses();
  const CString file = GetGeneralINIFile(), section("Modules-Table");
  int order = 1;
  for (auto _ : state) {
    int position = 4;
    if (changed) order = 1 - order;
    SerializeLastSortCol(&file, &section, position, true);
    SerializeLastSortOrder(&file, &section, order, true);
  }
}
BENCHMARK(BM_SaveLastSort)->Arg(0)->Arg(1)->ArgName("changed")->Unit(benchmark::kMillisecond);

// The peer: the same (key, row) pairs, sorted one way and back, the texts
// in the grid's order (letter case aside).
void BM_StableSortPairs(benchmark::State& state) {
  const bool byText = state.range(0) == 1;
  std::vector<std::u16string> texts(kRows);
  std::vector<std::pair<double, std::uint32_t>> values(kRows);
  std::vector<std::pair<std::u16string_view, std::uint32_t>> names(kRows);
  for (int r = 0; r < kRows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    texts[i] = Wide(Module(r));
    values[i] = {Count(r, 0), static_cast<std::uint32_t>(r)};
    names[i] = {texts[i], static_cast<std::uint32_t>(r)};
  }
  bool descending = false;
  for (auto _ : state) {
    descending = !descending;
    if (byText) {
      std::stable_sort(names.begin(), names.end(), [descending](const auto& a, const auto& b) {
        return descending ? CompareNoCase(b.first, a.first) < 0 : CompareNoCase(a.first, b.first) < 0;
      });
      benchmark::DoNotOptimize(names.data());
    } else {
      std::stable_sort(values.begin(), values.end(), [descending](const auto& a, const auto& b) {
        return descending ? b.first < a.first : a.first < b.first;
      });
      benchmark::DoNotOptimize(values.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StableSortPairs)->Arg(0)->Arg(1)->ArgName("text")->Unit(benchmark::kMillisecond);

// The module table's hierarchy made again: group rows for the 5,000
// modules with their summed event columns.
void BM_ModuleHierarchy(benchmark::State& state) {
  Table<ModuleGridView, PrSamModuleTheme> table(RUNTIME_CLASS(ModuleGridView));
  IGridControl* grid = table.view->GetGrid();
  if (table.Rows() != kRows + kModules) return state.SkipWithError("no group rows");
  for (auto _ : state) {
    grid->ArrangeGroups();
    benchmark::DoNotOptimize(grid);
  }
  if (table.Rows() != kRows + kModules) state.SkipWithError("the group rows changed");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ModuleHierarchy)->Unit(benchmark::kMillisecond);

// The peer: sqlite3 summing the event columns per module.
void BM_SqliteGroupBy(benchmark::State& state) {
  sqlite3* db = TableDatabase();
  std::string query = "SELECT module";
  for (int e = 0; e < kEvents; ++e) query += ", SUM(e" + std::to_string(e) + ")";
  query += " FROM t GROUP BY module";
  sqlite3_stmt* group = nullptr;
  sqlite3_prepare_v2(db, query.c_str(), -1, &group, nullptr);
  for (auto _ : state) {
    int groups = 0;
    while (sqlite3_step(group) == SQLITE_ROW) ++groups;
    sqlite3_reset(group);
    if (groups != kModules) return state.SkipWithError("not 5,000 modules");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  sqlite3_finalize(group);
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteGroupBy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(bench::ScratchFolder("tables-bench"));
  return 0;
}
