// The four table views end to end on the bundled sample result with the
// real data engine: the result opened through the framework as the add-in
// packs it, and each table made by the data source with its process,
// thread, module or hotspot theme, as the viewer asks for it, then shown in
// a captioned frame. The grid holds the theme's rows; a header click
// sorts them; the column layout is kept in the result's settings file across
// a reopen, and per grouping in the hotspot table; each view is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../tests/sample_open.h"
#include "base/text.h"
#include "brevik/brevik.h"
#include "brevik/windows.h"
#include "com/runtime.h"

#include "fixture.h"  // the hosted controls' test helpers
#include "gdi/render.h"
#include "host/standin.h"
#include "hosted_controls/grid.h"
#include "maltrove/data/column_keys.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/datasource.h"
#include "maltrove/module.h"
#include "maltrove/presentations/table_views.h"
#include "maltrove/sampling.h"
#include "maltrove/themes/hotspot_theme.h"
#include "maltrove/themes/module_theme.h"
#include "maltrove/themes/notifications.h"
#include "maltrove/themes/process_theme.h"
#include "maltrove/themes/thread_theme.h"
#include "oledb/reader.h"
#include "testkit/testkit.h"
#include "window/system.h"
#include "window_test_support.h"

#ifndef MALTROVE_SAMPLE_DIR
#define MALTROVE_SAMPLE_DIR ""
#endif

namespace table_views_sample_test {
namespace {

// The viewer the views are shown in: keeps the data objects the themes
// hand it.
class Viewer : public CWnd {
 public:
  std::vector<CComPtr<IPrDataObject>> opened;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    auto* h = reinterpret_cast<SAMNMHDR*>(lParam);
    if (h->hdr.code == SAMN_OPENDATAOBJECT) opened.emplace_back(reinterpret_cast<IPrDataObject*>(h->word4));
    return CWnd::OnNotify(wParam, lParam, result);
  }
};

// Every row's text of a column of the theme's rowset, by its name.
std::vector<std::string> Texts(PrSamTheme& theme, const CString& name) {
  return sample_open::ColumnTexts(theme.GetThemeRowset(), theme.FindColNamePosition(name));
}

CString Key(int key) {
  CString name;
  PrSamColumnKeys::Instance()->GetKey(key, name);
  return name;
}

constexpr int kKeyProcessName = 1, kKeyThreadName = 4, kKeyModuleName = 7;

class SampleTables : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* server : {"libMaltroveAI.so", "libvelmora.so", "liboutside_rowset_columns.so",
                               "liboutside_modulefileserver.so", "libpelorin_jet_oledb.so", "liboutside_controls.so"})
      ASSERT_EQ(testkit::RegisterServerLibrary(server), "") << server;
    ASSERT_EQ(host::RegisterDataObjectClass(), S_OK);
    SFGenericCWnd::Instance()->Initalize();
    CString profile = CString(home_.path()) + "/";
    SetShellUserProfileDir(profile);
    runs_ = home_.path() + "/runs";
    ASSERT_EQ(sample_open::CopySample(MALTROVE_SAMPLE_DIR, runs_), "");
    ASSERT_TRUE(sample_open::StartSampling());
    source_ = sample_open::OpenSample(runs_, object_);
    ASSERT_NE(source_, nullptr);
    // The result stays open while its tables close and open again.
    source_->SetAutomaticCleanUp(false);
  }
  void TearDown() override {
    CloseView();
    viewer_.DestroyWindow();
    window::PumpUntilIdle(false);
  }

  // The table of class View of the theme of class `theme`, made by the data
  // source for `object` (a new theme with it) and shown in the viewer frame.
  template <class View>
  View* Open(CRuntimeClass* theme, CRuntimeClass* table, IPrDataObject* object, const char* caption) {
    if (!viewer_.GetSafeHwnd()) {
      EXPECT_TRUE(
          viewer_.CreateEx(0, nullptr, caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 860, 420, nullptr, nullptr));
    }
    viewer_.SetWindowText(caption);
    const int themeIndex = source_->FindThemeID(theme);
    EXPECT_GE(themeIndex, 0);
    if (themeIndex < 0) return nullptr;
    const SFThemeConfig* config = source_->GetThemeConfigs()[static_cast<size_t>(themeIndex)];
    int presentation = -1;
    for (size_t i = 0; i < config->m_ViewConfigs.size(); ++i)
      if (config->m_ViewConfigs[i].GetRuntimeClass() == table) presentation = static_cast<int>(i);
    EXPECT_GE(presentation, 0) << "the theme lists the table";
    SFCreateContext context(themeIndex, presentation, false, false, false, nullptr);
    auto* view = dynamic_cast<View*>(source_->QueryPresentation(&context, true, object, nullptr));
    EXPECT_NE(view, nullptr);
    if (!view) return nullptr;
    // The viewer takes the presentation in, as the add-in's viewer does.
    view->SetParent(&viewer_);
    windows_test::FitView(view, viewer_);
    view_ = view;
    return view;
  }
  void CloseView() { windows_test::CloseShownView(view_); }

  IGridControl* Grid() { return view_->GetGrid(); }
  std::string Cell(LONG row, LONG column) {
    CComBSTR t;
    EXPECT_EQ(Grid()->GetCellText(row, column, &t.m_str), S_OK);
    return t.m_str ? CString(t.m_str).str() : std::string();
  }
  LONG RowData(LONG row) {
    CComVariant v;
    Grid()->GetRowData(row, &v);
    return v.vt == VT_I4 ? v.lVal : -1;
  }
  // The grid column whose title is `title` (0 when none).
  LONG Column(const CString& title) {
    LONG last = 0;
    Grid()->LastColumn(&last);
    for (LONG c = 1; c <= last; ++c) {
      CComBSTR t;
      Grid()->GetColumnTitle(c, &t.m_str);
      if (t.m_str && CString(t.m_str).CompareNoCase(title) == 0) return c;
    }
    return 0;
  }
  std::vector<std::string> TitlesInOrder() {
    hosted::GridView g{};
    EXPECT_TRUE(hosted::ReadGrid(Grid(), &g));
    std::vector<std::string> out;
    for (int id : g.order) {
      CComBSTR t;
      Grid()->GetColumnTitle(id, &t.m_str);
      out.push_back(t.m_str ? CString(t.m_str).str() : std::string());
    }
    return out;
  }
  // Each data row of the grid shows the text of its rowset row in `column`.
  void ExpectRowsOf(const std::vector<std::string>& texts, LONG column) {
    LONG rows = 0;
    Grid()->RowCount(&rows);
    std::multiset<LONG> positions;
    for (LONG r = 1; r <= rows; ++r) {
      const LONG p = RowData(r);
      if (p < 0) continue;  // a group row
      positions.insert(p);
      ASSERT_LT(static_cast<size_t>(p), texts.size());
      EXPECT_EQ(Cell(r, column), texts[static_cast<size_t>(p)]) << "row " << r;
    }
    ASSERT_EQ(positions.size(), texts.size()) << "every rowset row once";
    EXPECT_EQ(std::set<LONG>(positions.begin(), positions.end()).size(), texts.size());
  }
  std::string Snapshot(const std::string& name) {
    const std::string path = testkit::ProgramFolder() + "/../" + name;
    std::string error;
    EXPECT_TRUE(gdi::SnapshotWindow(viewer_.m_hWnd, path, &error)) << error;
    return path;
  }

  testkit::ScratchHome home_{"maltrove-table-sample"};
  std::string runs_;
  CComPtr<IPrDataObject> object_;
  PrSamDataSource* source_ = nullptr;
  Viewer viewer_;
  PrList* view_ = nullptr;
};

TEST_F(SampleTables, TheProcessTableHoldsTheEnginesRowsSortsByAClickAndKeepsItsLayout) {
  ASSERT_NE(Open<PrList>(RUNTIME_CLASS(PrSamProcessTheme), RUNTIME_CLASS(PrList), object_, "Processes - Table"),
            nullptr);
  const std::vector<std::string> names = Texts(*view_->GetTheme(), Key(kKeyProcessName));
  ASSERT_GE(names.size(), 2u);
  const LONG name = Column(Key(kKeyProcessName));
  ASSERT_GT(name, 0);
  ExpectRowsOf(names, name);
  EXPECT_EQ(view_->GetGridRowCount(), static_cast<int>(names.size()) + 1);

  // The user brings the name column first and sorts by it: the rows follow
  // the names' order.
  ASSERT_EQ(Grid()->MoveColumn(name, 1), S_OK);
  const std::vector<std::string> layout = TitlesInOrder();
  ASSERT_EQ(layout.front(), Key(kKeyProcessName).str());
  controls_test::ClickGridHeader(Grid(), name);
  hosted::GridView g{};
  ASSERT_TRUE(hosted::ReadGrid(Grid(), &g));
  ASSERT_EQ(g.sortColumn, name);
  std::vector<std::u16string> shown;
  for (LONG r = 1; r <= static_cast<LONG>(names.size()); ++r) {
    const std::string t = Cell(r, name);
    shown.emplace_back(t.begin(), t.end());
  }
  if (g.sortOrder) std::reverse(shown.begin(), shown.end());
  // Letter case aside.
  for (std::u16string& t : shown)
    for (char16_t& c : t) c = AsciiToLower(c);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  ExpectRowsOf(names, name);
  const int order = g.sortOrder;

  // The layout and the sort are kept in the result's settings across a
  // reopen.
  Snapshot("sample_process_table.png");
  CloseView();
  ASSERT_NE(Open<PrList>(RUNTIME_CLASS(PrSamProcessTheme), RUNTIME_CLASS(PrList), object_, "Processes - Table"),
            nullptr);
  EXPECT_EQ(TitlesInOrder(), layout);
  ASSERT_TRUE(hosted::ReadGrid(Grid(), &g));
  EXPECT_EQ(g.sortColumn, Column(Key(kKeyProcessName)));
  EXPECT_EQ(g.sortOrder, order);
}

TEST_F(SampleTables, TheThreadTableHoldsEveryThreadWithItsNameEditable) {
  auto* view =
      Open<PrThreadList>(RUNTIME_CLASS(PrSamThreadTheme), RUNTIME_CLASS(PrThreadList), object_, "Threads - Table");
  ASSERT_NE(view, nullptr);
  const std::vector<std::string> names = Texts(*view->GetTheme(), Key(kKeyThreadName));
  ASSERT_GE(names.size(), 2u);
  const LONG name = Column(Key(kKeyThreadName));
  ASSERT_GT(name, 0);
  ExpectRowsOf(names, name);
  hosted::GridView g{};
  ASSERT_TRUE(hosted::ReadGrid(Grid(), &g));
  EXPECT_TRUE(g.columns[static_cast<size_t>(name - 1)].editable);
  ASSERT_EQ(Grid()->MoveColumn(name, 1), S_OK);  // for the picture
  window::PumpUntilIdle(false);
  Snapshot("sample_thread_table.png");
}

TEST_F(SampleTables, TheModuleTableGroupsTheEnginesRowsByModule) {
  auto* view =
      Open<ModuleGridView>(RUNTIME_CLASS(PrSamModuleTheme), RUNTIME_CLASS(ModuleGridView), object_, "Modules - Table");
  ASSERT_NE(view, nullptr);
  auto* modules = dynamic_cast<PrSamModuleTheme*>(view->GetTheme());
  ASSERT_NE(modules, nullptr);
  ASSERT_NE(modules->GetNSelectedProcesses(), 1) << "every process: the modules are grouped";
  const std::vector<std::string> names = Texts(*modules, Key(kKeyModuleName));
  ASSERT_FALSE(names.empty());
  const LONG name = Column(Key(kKeyModuleName));
  ASSERT_GT(name, 0);
  ExpectRowsOf(names, name);
  // One group row per module, over that module's rows.
  hosted::GridView g{};
  ASSERT_TRUE(hosted::ReadGrid(Grid(), &g));
  std::map<std::string, int> rowsOf;
  for (const std::string& n : names) ++rowsOf[n];
  std::map<std::string, int> groups;
  LONG first = 0;
  for (size_t r = 0; r < g.groupRow.size(); ++r) {
    if (!g.groupRow[r]) continue;
    const LONG row = static_cast<LONG>(r + 1);
    if (!first) first = row;
    LONG children = 0;
    Grid()->GetChildCount(row, &children);
    groups[Cell(row, name)] = static_cast<int>(children);
  }
  EXPECT_EQ(groups, rowsOf);
  // The first module's group open, its first row selected.
  ASSERT_GT(first, 0);
  Grid()->SelectRows(1, static_cast<LONG>(g.groupRow.size()), 0);
  Grid()->EnsureRowVisible(first + 1);
  Grid()->SelectRows(first + 1, first + 1, 1);
  window::PumpUntilIdle(false);
  Snapshot("sample_module_table.png");
}

// The modules of one process, as the process table drills down from its
// first (selected) row: one level, no group rows.
TEST_F(SampleTables, TheModuleTableOfOneProcessIsFlat) {
  auto* processes = Open<PrList>(RUNTIME_CLASS(PrSamProcessTheme), RUNTIME_CLASS(PrList), object_, "Processes - Table");
  ASSERT_NE(processes, nullptr);
  ASSERT_TRUE(processes->GetTheme()->OpenModuleView(true));
  ASSERT_FALSE(viewer_.opened.empty());
  CComPtr<IPrDataObject> toModules = viewer_.opened.back();
  CloseView();
  auto* view = Open<ModuleGridView>(RUNTIME_CLASS(PrSamModuleTheme), RUNTIME_CLASS(ModuleGridView), toModules,
                                    "Modules - Table");
  ASSERT_NE(view, nullptr);
  auto* modules = dynamic_cast<PrSamModuleTheme*>(view->GetTheme());
  ASSERT_NE(modules, nullptr);
  EXPECT_EQ(modules->GetNSelectedProcesses(), 1);
  const std::vector<std::string> names = Texts(*modules, Key(kKeyModuleName));
  ASSERT_FALSE(names.empty());
  ExpectRowsOf(names, Column(Key(kKeyModuleName)));
  hosted::GridView g{};
  ASSERT_TRUE(hosted::ReadGrid(Grid(), &g));
  EXPECT_EQ(std::count(g.groupRow.begin(), g.groupRow.end(), true), 0);
  EXPECT_EQ(g.groupRow.size(), names.size());
}

TEST_F(SampleTables, TheHotspotTableKeepsALayoutPerGrouping) {
  // Down to the hotspots of the first module, as the module table drills
  // down from its first (selected) group.
  auto* modules =
      Open<ModuleGridView>(RUNTIME_CLASS(PrSamModuleTheme), RUNTIME_CLASS(ModuleGridView), object_, "Modules - Table");
  ASSERT_NE(modules, nullptr);
  ASSERT_TRUE(modules->GetTheme()->OpenFunctionView(true));
  ASSERT_FALSE(viewer_.opened.empty());
  CComPtr<IPrDataObject> toHotspots = viewer_.opened.back();
  CloseView();
  auto* view = Open<HotSpotGridView>(RUNTIME_CLASS(PrSamFunctionTheme), RUNTIME_CLASS(HotSpotGridView), toHotspots,
                                     "Hotspots - Table");
  ASSERT_NE(view, nullptr);
  auto* hotspots = dynamic_cast<PrSamFunctionTheme*>(view->GetTheme());
  ASSERT_NE(hotspots, nullptr);
  const GroupByMode first = hotspots->GetGroupByMode();
  EXPECT_EQ(view->GetBar().GetSelectedEntry(), GroupByEntryOfMode(first));
  EXPECT_EQ(view->GetPresentationSection().str(),
            view->PrList::GetPresentationSection().str() + "-" + hotspots->GetGroupByTitle().str());
  LONG rows = 0;
  Grid()->RowCount(&rows);
  EXPECT_GT(rows, 0);
  // The grouping's own column (the function, or the address) moved first,
  // kept for this grouping across a reopen.
  const LONG focus = Column(hotspots->GetFocusColName());
  ASSERT_GT(focus, 0) << hotspots->GetFocusColName().str();
  const std::vector<std::string> before = TitlesInOrder();
  ASSERT_EQ(Grid()->MoveColumn(focus, 1), S_OK);
  const std::vector<std::string> moved = TitlesInOrder();
  ASSERT_NE(moved, before);
  Snapshot("sample_hotspot_table.png");
  CloseView();
  view = Open<HotSpotGridView>(RUNTIME_CLASS(PrSamFunctionTheme), RUNTIME_CLASS(HotSpotGridView), toHotspots,
                               "Hotspots - Table");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(TitlesInOrder(), moved) << "kept across a reopen";
  hotspots = dynamic_cast<PrSamFunctionTheme*>(view->GetTheme());
  ASSERT_NE(hotspots, nullptr);
  if (!hotspots->IsSymbolAvailable()) return;  // the module has only its addresses
  // Another grouping shows its own layout; the first one's comes back.
  const GroupByMode other = first == kGroupByFunction ? kGroupByRVA : kGroupByFunction;
  auto groupBy = [&](GroupByMode mode) {
    hotspots->SetLastActiveView(view);
    SAMNMHDR header{};
    header.word4 = mode;
    hotspots->OnGroupByChanged(&header.hdr, nullptr);
    window::PumpUntilIdle(false);
  };
  groupBy(other);
  EXPECT_EQ(view->GetBar().GetSelectedEntry(), GroupByEntryOfMode(other));
  EXPECT_NE(TitlesInOrder().front(), moved.front());
  groupBy(first);
  EXPECT_EQ(TitlesInOrder(), moved);
}

}  // namespace
}  // namespace table_views_sample_test
