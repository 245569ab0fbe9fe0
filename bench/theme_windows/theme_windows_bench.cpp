// Theme windows:
//  - the selection pane's tree for a module selection: n modules spread over
//    50 threads of 5 processes, one thread entry per module as the selection
//    lists give them, at 1,000 and 20,000 modules. Growing no faster than
//    n log n means a ratio of at most about 28.7 between the two. Beside it
//    the same parents and sorted children built in plain standard
//    containers, an n log n reference for the ratio on this machine;
//  - the selection summary after all 200,000 rows of 8 event columns are
//    selected, beside the sqlite3 library's SUM of the same columns over the
//    same rows in memory (goal: at most twice its time).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "base/text.h"
#include "brevik/windows.h"
#include "common/theme_views.h"
#include "classlib_gdi/afxgdi.h"
#include "com/runtime.h"
#include "hosted_controls/grid.h"
#include "maltrove/module.h"
#include "maltrove/presentations/selection_pane.h"
#include "maltrove/presentations/summary_pane.h"
#include "maltrove/themes/theme.h"
#include "oledb/memory_rowset.h"
#include "rowset_columns/rowset_columns.h"
#include "testkit/testkit.h"

namespace {

PrSamInfo ModuleSelection(int modules) {
  PrSamInfo info;
  auto& m = info.m_Modules;
  for (int i = 0; i < modules; ++i) {
    const int thread = i % 50, process = thread % 5;
    m.m_Processes.emplace_back(("process" + std::to_string(process) + ".exe").c_str(), std::to_string(process).c_str());
    m.m_Threads.emplace_back(("Thread " + std::to_string(thread)).c_str(), std::to_string(thread).c_str());
    m.m_Modules.emplace_back(("module" + std::to_string(i) + ".so").c_str(), std::to_string(i).c_str());
  }
  return info;
}

void BuildModuleTree(benchmark::State& state) {
  CWnd frame;
  frame.CreateEx(0, AfxRegisterWndClass(0), "Selected Items", WS_OVERLAPPEDWINDOW, 0, 0, 300, 600, nullptr, nullptr);
  SamNavTree tree;
  tree.Create(SamSelection::kTreeStyle | WS_CHILD, CRect(0, 0, 280, 560), &frame, SamSelection::kTreeId);
  const PrSamInfo info = ModuleSelection(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tree.SetContent(&info, 4);
    benchmark::DoNotOptimize(tree.Nodes().size());
  }
  state.counters["nodes"] = static_cast<double>(tree.Nodes().size());
  frame.DestroyWindow();
}
BENCHMARK(BuildModuleTree)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The reference: the same tree in standard containers. Items found by their
// text form in a map, each child placed among its siblings by a binary
// search of a sorted vector, then every node visited once.
void BuildReferenceTree(benchmark::State& state) {
  const PrSamInfo info = ModuleSelection(static_cast<int>(state.range(0)));
  const PrSamModuleObjects& m = info.m_Modules;
  struct Node {
    std::string text;
    std::vector<int> kids;
  };
  for (auto _ : state) {
    std::vector<Node> nodes(1);
    std::map<std::string, int> keys;
    auto add = [&](const PrSamItem& item, int parent) {
      const int index = static_cast<int>(nodes.size());
      nodes.push_back(Node{item.m_strFirst.GetString(), {}});
      CString key;
      const_cast<PrSamItem&>(item).SerializeText(key, false);
      keys.emplace(key.GetString(), index);
      auto& kids = nodes[static_cast<std::size_t>(parent)].kids;
      auto at = std::upper_bound(kids.begin(), kids.end(), index, [&](int a, int b) {
        return CompareNoCase(nodes[static_cast<std::size_t>(a)].text, nodes[static_cast<std::size_t>(b)].text) < 0;
      });
      kids.insert(at, index);
      return index;
    };
    auto find = [&](const PrSamItem& item) {
      CString key;
      const_cast<PrSamItem&>(item).SerializeText(key, false);
      auto it = keys.find(key.GetString());
      return it == keys.end() ? -1 : it->second;
    };
    auto process = [&](const PrSamItem& p) {
      const int found = find(p);
      return found >= 0 ? found : add(p, 0);
    };
    for (const PrSamItem& p : m.m_Processes)
      if (find(p) < 0) add(p, 0);
    for (std::size_t i = 0; i < m.m_Threads.size(); ++i) add(m.m_Threads[i], process(m.m_Processes[i]));
    for (std::size_t i = 0; i < m.m_Modules.size(); ++i)
      if (find(m.m_Modules[i]) < 0) add(m.m_Modules[i], find(m.m_Threads[i]));
    std::size_t visited = 0;
    std::vector<int> stack{0};
    while (!stack.empty()) {
      const int n = stack.back();
      stack.pop_back();
      ++visited;
      for (int k : nodes[static_cast<std::size_t>(n)].kids) stack.push_back(k);
    }
    benchmark::DoNotOptimize(visited);
  }
}
BENCHMARK(BuildReferenceTree)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

constexpr int kSummaryRows = 200000;
constexpr int kEvents = 8;

double Count(int row, int event) { return static_cast<double>((row * 7919 + event * 104729) % 100000); }

struct Environment {
  Environment() {
    for (const char* server : {"liboutside_controls.so", "liboutside_rowset_columns.so"})
      if (!testkit::RegisterServerLibrary(server).empty()) std::abort();
  }
  testkit::ScratchHome home{"theme-windows-bench"};
};
Environment& Env() {
  static Environment e;
  return e;
}

CComPtr<IRowset> EventRowset(int rows) {
  return bench::EventRowset(
      rows, kEvents, [](int) { return std::u16string(u"func"); }, Count);
}

// A theme whose main presentation has every row selected.
class AllSelectedTheme : public PrSamTheme {
 public:
  bool GetSelectedRows(int& count, ULONG*& rows) override {
    count = kSummaryRows;
    rows = new ULONG[kSummaryRows];
    std::iota(rows, rows + kSummaryRows, 0u);
    return true;
  }
};

void SummaryOfAllSelected(benchmark::State& state) {
  Env();
  AFX_MANAGE_STATE(maltrove::ModuleState());
  AllSelectedTheme theme;
  theme.SetThemeRowset(EventRowset(kSummaryRows));
  CWnd frame;
  frame.CreateEx(0, nullptr, "Selection Summary", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 260, nullptr, nullptr);
  auto* pane = static_cast<SummaryPane*>(RUNTIME_CLASS(SummaryPane)->CreateObject());
  pane->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 220), &frame, AFX_IDW_PANE_FIRST, nullptr);
  bench::InitView(pane, &theme);
  LONG shown = 0;
  if (IGridControl* grid = pane->GetGrid()) grid->RowCount(&shown);
  if (shown != kEvents) {
    frame.DestroyWindow();
    return state.SkipWithError("the pane shows no sums");
  }
  for (auto _ : state) {
    pane->Refresh();
    benchmark::DoNotOptimize(pane->GetGrid());
  }
  CComVariant first;
  pane->GetGrid()->GetCell(1, pane->ColumnIds()[1], &first);
  state.counters["first_total"] = first.dblVal;
  frame.DestroyWindow();
}
BENCHMARK(SummaryOfAllSelected)->Unit(benchmark::kMillisecond);

// The peer: the same rows in an in-memory database, the sum of each event
// column over all of them.
void SqliteSumOfAllSelected(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  std::string create = "CREATE TABLE r(label TEXT", insert = "INSERT INTO r VALUES(?", sums = "SELECT ";
  for (int e = 0; e < kEvents; ++e) {
    create += ", e" + std::to_string(e) + " REAL";
    insert += ",?";
    sums += (e ? ", sum(e" : "sum(e") + std::to_string(e) + ")";
  }
  sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &ins, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (int r = 0; r < kSummaryRows; ++r) {
    sqlite3_bind_text(ins, 1, "func", -1, SQLITE_STATIC);
    for (int e = 0; e < kEvents; ++e) sqlite3_bind_double(ins, e + 2, Count(r, e));
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(ins);
  sqlite3_stmt* sum = nullptr;
  sqlite3_prepare_v2(db, (sums + " FROM r").c_str(), -1, &sum, nullptr);
  double first = 0;
  for (auto _ : state) {
    if (sqlite3_step(sum) == SQLITE_ROW) first = sqlite3_column_double(sum, 0);
    sqlite3_reset(sum);
    benchmark::DoNotOptimize(first);
  }
  state.counters["first_total"] = first;
  sqlite3_finalize(sum);
  sqlite3_close(db);
}
BENCHMARK(SqliteSumOfAllSelected)->Unit(benchmark::kMillisecond);

}  // namespace
