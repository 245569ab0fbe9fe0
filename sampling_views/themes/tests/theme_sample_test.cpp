// The process, thread and module themes end to end with the real data
// engine on the bundled sample result: opened through the framework as the
// add-in packs it, each theme's first pass with computed columns, the
// drill-down data objects sent to a recording viewer, a selection edited
// into them as the selection pane does, the next theme made from each, and
// a compare with a second copy of the result; the symbol-id update of a
// module through the engine's own data source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "brevik/brevik.h"
#include "com/runtime.h"
#include "host/filters.h"
#include "host/standin.h"
#include "window/system.h"
#include "maltrove/data/column_keys.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/queries.h"
#include "maltrove/data/settings.h"
#include "maltrove/datasource.h"
#include "maltrove/module.h"
#include "maltrove/sampling.h"
#include "maltrove/themes/hotspot_theme.h"
#include "maltrove/themes/module_theme.h"
#include "maltrove/themes/process_theme.h"
#include "maltrove/themes/thread_theme.h"
#include "../../tests/sample_open.h"
#include "attached_theme.h"
#include "fixtures.h"
#include "jet/store.h"
#include "presentation_double.h"
#include "testkit/testkit.h"

#ifndef MALTROVE_SAMPLE_DIR
#define MALTROVE_SAMPLE_DIR ""
#endif

namespace theme_sample_test {
namespace {

namespace fs = std::filesystem;

using theme_doubles::Attached;
using theme_doubles::Viewer;

// Every row's text of a column key.
std::vector<std::string> Texts(PrSamTheme& theme, int key) {
  CString name;
  PrSamColumnKeys::Instance()->GetKey(key, name);
  const int position = theme.FindColNamePosition(name);
  std::vector<std::string> texts;
  pelorin::oledb::RowsetReader reader;
  if (position < 1 || FAILED(reader.Open(theme.GetThemeRowset())) || FAILED(reader.Restart())) return texts;
  while (reader.Next() == S_OK) {
    CString text = maltrove::GetColumnText(reader, static_cast<DBORDINAL>(position));
    text.Trim();
    texts.push_back(text.str());
  }
  return texts;
}

constexpr int kKeyPelorinID0 = 0;
constexpr int kKeyProcessName = 1;
constexpr int kKeyThreadName = 4;

class SampleThemes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    for (const char* server : {"libMaltroveAI.so", "libvelmora.so", "liboutside_rowset_columns.so",
                               "liboutside_modulefileserver.so", "libpelorin_jet_oledb.so"})
      ASSERT_EQ(testkit::RegisterServerLibrary(server), "") << server;
    ASSERT_EQ(host::RegisterDataObjectClass(), S_OK);
    CString profile = CString(home_.path()) + "/";
    SetShellUserProfileDir(profile);
    runs_ = home_.path() + "/runs";
    ASSERT_EQ(sample_open::CopySample(MALTROVE_SAMPLE_DIR, runs_), "");
    fs::copy_file(fs::path(runs_) / "run.sdb", fs::path(runs_) / "other.sdb");

    ASSERT_TRUE(sample_open::StartSampling());
    source_ = sample_open::OpenSample(runs_, object_);
    ASSERT_NE(source_, nullptr);
    ASSERT_TRUE(viewer_.CreateEx(0, nullptr, "viewer", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr));
    viewer_.open = [this](IPrDataObject* object) { opened_.emplace_back(object); };
    view_.viewer = &viewer_;
  }
  void TearDown() override { viewer_.DestroyWindow(); }

  testkit::ScratchHome home_{"maltrove-theme-sample"};
  std::string runs_;
  CComPtr<IPrDataObject> object_;
  PrSamDataSource* source_ = nullptr;
  Viewer viewer_;
  std::vector<CComPtr<IPrDataObject>> opened_;  // every data object the themes sent
  theme_doubles::Presentation view_;
};

TEST_F(SampleThemes, ProcessesThreadsAndModulesNarrowByTheSelection) {
  Attached<PrSamProcessTheme> processes(source_);
  ASSERT_TRUE(processes.Create(object_));
  ASSERT_TRUE(processes.OnInitalUpdate()) << "the engine's process rows";
  const std::vector<std::string> names = Texts(processes, kKeyProcessName);
  const std::vector<std::string> ids = Texts(processes, kKeyPelorinID0);
  ASSERT_GE(names.size(), 2u);
  ASSERT_EQ(ids.size(), names.size());
  ASSERT_NE(processes.GetThemeVRS(), nullptr);
  EXPECT_GE(processes.GetThemeVRS()->GetColumnCount(), 2) << "an event-count and a percentage column per event";

  // Down to the threads of the first process.
  processes.SetLastActiveView(&view_);
  ASSERT_TRUE(processes.OpenThreadView(true, false));
  ASSERT_EQ(opened_.size(), 1u);
  CComPtr<IPrDataObject> toThreads = opened_.back();
  SFInfo* sfinfo = GetBREVIKInfoFromIDO(toThreads);
  ASSERT_TRUE(sfinfo && sfinfo->GetCreateContext());
  EXPECT_EQ(sfinfo->GetCreateContext()->m_nThemeIndex, source_->FindThemeID(RUNTIME_CLASS(PrSamThreadTheme)));
  PrSamInfo* d = GetSamUIInfoFromIDO(toThreads);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_DBFiles, std::vector<CString>{CString(runs_ + "/run.sdb")});
  d->m_Processes.m_Processes = {PrSamItem(names[0].c_str(), ids[0].c_str())};  // as the selection pane edits it

  Attached<PrSamThreadTheme> threads(source_);
  ASSERT_TRUE(threads.Create(toThreads));
  ASSERT_TRUE(threads.OnInitalUpdate());
  const std::vector<std::string> threadProcesses = Texts(threads, kKeyProcessName);
  ASSERT_FALSE(threadProcesses.empty());
  for (const std::string& p : threadProcesses) EXPECT_EQ(p, names[0]);
  const std::vector<std::string> threadNames = Texts(threads, kKeyThreadName);
  const std::vector<std::string> threadIds = Texts(threads, kKeyPelorinID0);
  ASSERT_FALSE(threadNames.empty());

  // Down to the modules of its first thread.
  threads.SetLastActiveView(&view_);
  ASSERT_TRUE(threads.OpenModuleView(true));
  ASSERT_EQ(opened_.size(), 2u);
  CComPtr<IPrDataObject> toModules = opened_.back();
  PrSamInfo* m = GetSamUIInfoFromIDO(toModules);
  ASSERT_NE(m, nullptr);
  m->m_Threads.m_Processes = {PrSamItem(names[0].c_str(), ids[0].c_str())};
  m->m_Threads.m_Threads = {PrSamItem(threadNames[0].c_str(), threadIds[0].c_str())};
  Attached<PrSamModuleTheme> modules(source_);
  ASSERT_TRUE(modules.Create(toModules));
  ASSERT_TRUE(modules.OnInitalUpdate());
  EXPECT_EQ(modules.GetNSelectedProcesses(), 1);
  const std::vector<std::string> moduleProcesses = Texts(modules, kKeyProcessName);
  ASSERT_FALSE(Texts(modules, 7).empty()) << "the thread's modules";
  for (const std::string& p : moduleProcesses) EXPECT_EQ(p, names[0]);

  // All threads again: more rows than those of one process.
  Attached<PrSamThreadTheme> allThreads(source_);
  ASSERT_TRUE(allThreads.Create(object_));
  ASSERT_TRUE(allThreads.OnInitalUpdate());
  EXPECT_GT(Texts(allThreads, kKeyThreadName).size(), threadNames.size());
}

TEST_F(SampleThemes, CompareWithASecondResultAddsItsColumns) {
  Attached<PrSamProcessTheme> processes(source_);
  ASSERT_TRUE(processes.Create(object_));
  ASSERT_TRUE(processes.OnInitalUpdate());
  CString name;
  PrSamColumnKeys::Instance()->GetKey(kKeyProcessName, name);
  std::vector<long> before, after;
  ASSERT_TRUE(processes.FindColNamePositions(&name, before));
  CString other(runs_ + "/other.sdb");
  ASSERT_TRUE(processes.CompareWithAR(&other));
  EXPECT_TRUE(processes.IsCompareMode());
  ASSERT_TRUE(processes.FindColNamePositions(&name, after));
  EXPECT_GT(processes.GetNumOfDataSource(), 1) << "the compared result is a second engine data source";
  CString missing(runs_ + "/none.sdb");
  EXPECT_FALSE(processes.CompareWithAR(&missing)) << "a result the engine cannot open";
  EXPECT_TRUE(processes.GetThemeRowset()) << "the compared rowset stays";
}

TEST_F(SampleThemes, FiltersAndSortsFromTheHostsObjects) {
  Attached<PrSamProcessTheme> processes(source_);
  ASSERT_TRUE(processes.Create(object_));
  ASSERT_TRUE(processes.OnInitalUpdate());
  std::vector<std::string> names = Texts(processes, kKeyProcessName);
  ASSERT_GE(names.size(), 2u);

  // Sorted by name, descending.
  CComPtr<IPrSorter> sorter;
  ASSERT_EQ(host::CreateSorter(&sorter.p), S_OK);
  CComQIPtr<IPrSorterEdit> keys(sorter.p);
  ASSERT_TRUE(keys);
  CComBSTR nameColumn(u"ProcessName");
  ASSERT_EQ(keys->AddKey(nameColumn, VARIANT_TRUE), S_OK);
  ASSERT_TRUE(processes.SetISorter(0, sorter));
  EXPECT_TRUE(processes.IsDataSortApplied());
  std::vector<std::string> sorted = names;
  // The engine compares texts without case, as Jet does.
  auto folded = [](std::string t) {
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return t;
  };
  std::sort(sorted.begin(), sorted.end(),
            [&](const std::string& a, const std::string& b) { return folded(a) > folded(b); });
  EXPECT_EQ(Texts(processes, kKeyProcessName), sorted);

  // Filtered to one name.
  CComPtr<IPrFilters> filters;
  ASSERT_EQ(host::CreateFilters(&filters.p), S_OK);
  CComQIPtr<IPrFilterEdit> edit(filters.p);
  ASSERT_TRUE(edit);
  CComBSTR op(u"=");
  ASSERT_EQ(edit->Add(nameColumn, op, CComVariant(names[1].c_str()), VARIANT_FALSE), S_OK);
  ASSERT_TRUE(processes.SetIFilters(0, filters));
  EXPECT_EQ(Texts(processes, kKeyProcessName), std::vector<std::string>{names[1]});
  EXPECT_TRUE(window::TakeMessageBoxRecords().empty());
}

}  // namespace
}  // namespace theme_sample_test

namespace theme_sample_test {
namespace {

// The hotspot rows of one module: the function grouping or, when the
// engine has no symbols for it, the RVA rows; switching to the RVA rows and
// back, a zoom into the RVAs of one function and out again, and a compare.
TEST_F(SampleThemes, HotspotsOfAModuleByGroupingZoomAndCompare) {
  Attached<PrSamModuleTheme> modules(source_);
  ASSERT_TRUE(modules.Create(object_));
  ASSERT_TRUE(modules.OnInitalUpdate());
  const std::vector<std::string> moduleNames = Texts(modules, 7);
  ASSERT_FALSE(moduleNames.empty());
  modules.SetLastActiveView(&view_);
  view_.selected = {0};
  ASSERT_TRUE(modules.OpenFunctionView(true));
  ASSERT_FALSE(opened_.empty());
  CComPtr<IPrDataObject> toHotspots = opened_.back();
  PrSamInfo* h = GetSamUIInfoFromIDO(toHotspots);
  ASSERT_NE(h, nullptr);
  ASSERT_FALSE(h->m_Modules.m_Modules.empty()) << "the selected module goes down";

  window::TakeMessageBoxRecords();
  Attached<PrSamFunctionTheme> hotspots(source_);
  ASSERT_TRUE(hotspots.Create(toHotspots));
  ASSERT_TRUE(hotspots.OnInitalUpdate());
  EXPECT_TRUE(window::TakeMessageBoxRecords().empty()) << "no grouping failed";
  const GroupByMode first = hotspots.GetGroupByMode();
  ASSERT_TRUE(first == kGroupByFunction || first == kGroupByRVA) << first;
  ASSERT_TRUE(hotspots.GetThemeRowset());
  const std::vector<std::string> rvas = Texts(hotspots, 14);
  hotspots.SetLastActiveView(&view_);
  auto groupBy = [&](GroupByMode mode) {
    SAMNMHDR header{};
    header.word4 = mode;
    hotspots.OnGroupByChanged(&header.hdr, nullptr);
  };
  if (first == kGroupByFunction) {
    const std::vector<std::string> functions = Texts(hotspots, 11);
    ASSERT_FALSE(functions.empty());
    groupBy(kGroupByRVA);
    EXPECT_EQ(hotspots.GetGroupByMode(), kGroupByRVA);
    const std::vector<std::string> all = Texts(hotspots, 14);
    ASSERT_FALSE(all.empty());
    groupBy(kGroupByFunction);
    EXPECT_EQ(Texts(hotspots, 11), functions);
    view_.selected = {0};
    hotspots.OnZoomIn();
    EXPECT_EQ(hotspots.GetGroupByMode(), kGroupByRVA);
    EXPECT_LE(Texts(hotspots, 14).size(), all.size()) << "the RVAs of one function";
    hotspots.OnZoomOut();
    EXPECT_EQ(hotspots.GetGroupByMode(), kGroupByFunction);
    EXPECT_EQ(Texts(hotspots, 11), functions);
  } else {
    EXPECT_FALSE(hotspots.IsSymbolAvailable()) << "no function symbols for the module";
    EXPECT_FALSE(rvas.empty());
  }
  CString other(runs_ + "/other.sdb");
  ASSERT_TRUE(hotspots.CompareWithAR(&other));
  EXPECT_GT(hotspots.GetNumOfDataSource(), 1);
  EXPECT_EQ(hotspots.GetComparedCount(), 1u);
  hotspots.DoRefresh();
  EXPECT_GT(hotspots.GetNumOfDataSource(), 1) << "the refreshed request compares again";
  EXPECT_TRUE(window::TakeMessageBoxRecords().empty());
}

}  // namespace
}  // namespace theme_sample_test

namespace theme_sample_test {
namespace {

// The symbol-id update through the engine's data source of a module pass:
// module 2 is "FldName" (named like the column) in a folder holding a single
// quote, module 3 has the same name in a folder without one, and neither has
// an id. Module 2 gets the CRC-32 of its file; nothing else of the database
// changes, as the sqlite3 program's dump shows beside the same update made
// by sqlite3 on a copy.
TEST_F(SampleThemes, SymbolIdUpdateOfAModuleInAQuotedFolderThroughTheEngine) {
  const std::string db = runs_ + "/run.sdb", quoted = runs_ + "/it's mine/", plain = runs_ + "/its mine/";
  const std::string bytes = testkit::ReadFileBytes(fs::path(MALTROVE_SAMPLE_DIR) / "modules" / "libmathx.so");
  ASSERT_FALSE(bytes.empty());
  for (const std::string& folder : {quoted, plain}) {
    fs::create_directories(folder);
    testkit::WriteFileBytes(folder + "FldName", folder == quoted ? bytes : bytes + "other");
  }
  {
    jet::Database d;
    ASSERT_TRUE(d.Open(db).ok());
    jet::Statement st;
    ASSERT_TRUE(d.Prepare("UPDATE TblModuleNames SET FldName = 'FldName', FldPath = ?1, FldModuleSymbolId = '' "
                          "WHERE FldModuleNameIndex = ?2",
                          &st)
                    .ok());
    for (int module : {2, 3}) {
      st.Reset();
      ASSERT_TRUE(st.BindText(1, std::string_view(module == 2 ? quoted : plain)).ok());
      ASSERT_TRUE(st.BindInteger(2, module).ok());
      ASSERT_TRUE(st.Run().ok());
    }
  }
  const std::string crc = queries_test::Python(queries_test::kSignedCrc32, {quoted + "FldName"});
  ASSERT_FALSE(crc.empty());
  const std::string expected = runs_ + "/expected.sdb";
  ASSERT_TRUE(fs::copy_file(db, expected));
  EXPECT_EQ(queries_test::Sqlite3(expected, "UPDATE TblModuleNames SET FldModuleSymbolId = '" +
                                                crc.substr(0, crc.size() - 1) + "' WHERE FldModuleNameIndex = 2"),
            "");

  Attached<PrSamModuleTheme> modules(source_);
  ASSERT_TRUE(modules.Create(object_));
  ASSERT_TRUE(modules.OnInitalUpdate());
  CComPtr<IPrDataSourceCollection1> sources;
  ASSERT_TRUE(modules.GetVelmoraDataSrc(&sources.p));
  CComPtr<IPrDataSource1> engine;
  ASSERT_EQ(sources->Item(0, &engine.p), S_OK);
  const CString name("FldName"), folder(quoted);
  UpdateModuleSymbolID(engine, &name, &folder);
  EXPECT_EQ(queries_test::Sqlite3(db,
                                  "SELECT FldModuleNameIndex, FldModuleSymbolId FROM TblModuleNames "
                                  "WHERE FldModuleNameIndex IN (2, 3) ORDER BY 1"),
            "2|" + crc + "3|\n");
  const std::string dump = queries_test::Sqlite3(expected, ".dump");
  EXPECT_EQ(queries_test::Sqlite3(db, ".dump"), dump);
  UpdateModuleSymbolID(engine, &name, &folder);  // a module with its id is left alone
  EXPECT_EQ(queries_test::Sqlite3(db, ".dump"), dump);
  EXPECT_TRUE(window::TakeMessageBoxRecords().empty());
}

}  // namespace
}  // namespace theme_sample_test

namespace theme_sample_test {
namespace {

// Per key (the identifier texts of the key columns, joined by "/") and
// event name: the samples, the computed count and the computed share.
struct Sums {
  double samples = 0, count = 0, share = 0;
};
using SumTable = std::map<std::string, Sums>;

// The theme's rows summed per key and event column, with its computed
// columns (a module's rows are per section, so rows of one key add up).
SumTable ThemeSums(PrSamTheme& theme, const std::vector<std::string>& keys) {
  SumTable sums;
  pelorin::oledb::RowsetReader reader;
  Rowset* computed = theme.GetThemeVRS();
  if (!computed || FAILED(reader.Open(theme.GetThemeRowset())) || FAILED(reader.Restart())) return sums;
  std::vector<std::size_t> keyAt, events;
  for (const std::string& key : keys)
    for (std::size_t i = 0; i < reader.Columns().size(); ++i)
      if (reader.Columns()[i].name == key) keyAt.push_back(i);
  for (std::size_t i = 0; i < reader.Columns().size(); ++i)
    if (reader.Columns()[i].type == DBTYPE_R8) events.push_back(i);
  if (keyAt.size() != keys.size() || events.empty()) return sums;
  for (int row = 0; reader.Next() == S_OK; ++row) {
    std::string key;
    for (std::size_t i : keyAt) {
      CString text = maltrove::GetColumnText(reader, reader.Columns()[i].ordinal);
      text.Trim();
      key.append(key.empty() ? "" : "/").append(text.str());
    }
    for (std::size_t i : events) {
      const LONG ordinal = static_cast<LONG>(reader.Columns()[i].ordinal);
      double samples = 0, count = 0, share = 0;
      std::memcpy(&samples, reader.Value(i), sizeof samples);
      computed->GetCellAsDouble(row, computed->FindColumnByID(1001 + 2 * ordinal), count);
      computed->GetCellAsDouble(row, computed->FindColumnByID(1000 + 2 * ordinal), share);
      Sums& s = sums[key + "|" + reader.Columns()[i].name];
      s.samples += samples;
      s.count += count;
      s.share += share;
    }
  }
  return sums;
}

// The same from sqlite3 on the database: GROUP BY the key columns and the
// event, the count as the sum times the sample rate, the share as 100 times
// the sum over the event's total.
SumTable Sqlite3Sums(const std::string& db, const std::string& keys) {
  const std::string out = queries_test::Sqlite3(
      db, "SELECT " + keys +
              ", e.FldEventName, SUM(s.FldTotalSamples), SUM(s.FldTotalSamples) * e.FldSampleRate, "
              "100.0 * SUM(s.FldTotalSamples) / e.FldTotalSamples FROM TblSamples s JOIN TblEvents e "
              "ON s.FldEventIndex = e.FldEventIndex GROUP BY " +
              keys + ", e.FldEventIndex");
  SumTable sums;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream split(line);
    for (std::string cell; std::getline(split, cell, '|');) cells.push_back(cell);
    if (cells.size() < 5) continue;
    const std::size_t n = cells.size();
    std::string key;
    for (std::size_t i = 0; i + 4 < n; ++i) key.append(key.empty() ? "" : "/").append(cells[i]);
    sums[key + "|" + cells[n - 4]] = {std::stod(cells[n - 3]), std::stod(cells[n - 2]), std::stod(cells[n - 1])};
  }
  return sums;
}

TEST_F(SampleThemes, SumsPerEventAgreeWithSqlite3GroupBy) {
  Attached<PrSamProcessTheme> processes(source_);
  Attached<PrSamThreadTheme> threads(source_);
  Attached<PrSamModuleTheme> modules(source_);
  struct Case {
    PrSamTheme* theme;
    std::vector<std::string> columns;
    const char* keys;
  } cases[] = {
      {&processes, {"*PelorinID0*"}, "s.FldProcessIndex"},
      {&threads, {"*PelorinID0*"}, "s.FldThreadIndex"},
      {&modules, {"*PelorinID0*", "*PelorinID1*"}, "s.FldModuleNameIndex, s.FldProcessIndex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_TRUE(c.theme->Create(object_));
    ASSERT_TRUE(c.theme->OnInitalUpdate());
    const SumTable theme = ThemeSums(*c.theme, c.columns);
    const SumTable peer = Sqlite3Sums(runs_ + "/run.sdb", c.keys);
    ASSERT_FALSE(peer.empty());
    // A row can have no samples of one event; sqlite3 has no group for that.
    EXPECT_EQ(std::count_if(theme.begin(), theme.end(), [](const auto& e) { return e.second.samples != 0; }),
              static_cast<std::ptrdiff_t>(peer.size()));
    for (const auto& [key, want] : peer) {
      auto it = theme.find(key);
      ASSERT_NE(it, theme.end()) << key;
      EXPECT_DOUBLE_EQ(it->second.samples, want.samples) << key;
      EXPECT_DOUBLE_EQ(it->second.count, want.count) << key;
      EXPECT_NEAR(it->second.share, want.share, 1e-9) << key;
    }
  }
  EXPECT_TRUE(window::TakeMessageBoxRecords().empty());
}

}  // namespace
}  // namespace theme_sample_test
