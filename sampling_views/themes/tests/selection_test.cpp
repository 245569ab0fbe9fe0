// The process, thread and module themes hand their selection down the
// drill-down: packed descriptor levels, the per-thread module rebuild, the
// selection pane's sync and the navigator's view states.
#include <gtest/gtest.h>

#include <memory>

#include "brevik/payload.h"
#include "com/runtime.h"
#include "host/standin.h"
#include "maltrove/data/packing.h"
#include "maltrove/themes/hotspot_theme.h"
#include "maltrove/themes/module_theme.h"
#include "maltrove/themes/process_theme.h"
#include "maltrove/themes/thread_theme.h"
#include "testkit/testkit.h"
#include "theme_doubles.h"

namespace selection_test {
namespace {

using pelorin::oledb::MemoryCell;
using theme_doubles::Journal;
using theme_doubles::Rows;
using U = std::u16string;

// Drives the themes with hand-made descriptors and checks what they pass down. For packing, Show()
// ties a theme to the data object, the window and a rowset, the test sets the selected rows on
// view_, and PackSelectedItems() copies those rows into the theme's level of a PrSamInfo. The
// lists in a level are parallel: entry n of the processes, threads and modules belongs together.
// The sync test instead edits the shared descriptor info_ through a notification header. Shown
// themes are detached from the window before they go out of scope.
PrSamItem Item(const char* first, const char* second = "", const char* fourth = "") {
  PrSamItem item(first, second);
  item.m_strFourth = fourth;
  return item;
}

// Joins the first texts with commas so that one comparison covers both count and order. An empty
// list gives an empty text.
std::string Names(const PrSamItemList& items) {
  std::string out;
  for (const PrSamItem& i : items) out += (out.empty() ? "" : ",") + i.m_strFirst.str();
  return out;
}

// A theme attached to a host data object holding a descriptor, shown in a
// presentation window.
class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    info_ = new PrSamInfo;
    object_ = theme_doubles::DescriptorObject(info_);
    ASSERT_TRUE(object_);
    ASSERT_TRUE(view_.Make());
  }
  // The themes are locals of the test bodies and already gone when this runs; the window outlives
  // them.
  void TearDown() override { view_.DestroyWindow(); }
  // Callers pass a temporary CComPtr, which drops its reference when the statement ends. Later
  // packing depends on the reference that the theme holds itself.
  void Show(PrSamTheme& theme, IRowset* rows) {
    theme.Create(object_);
    theme.SetLastActiveView(&view_);
    theme.SetThemeRowset(rows);
  }
  void Hide(PrSamTheme& theme) { theme.SetLastActiveView(nullptr); }

  testkit::ScratchHome home_{"maltrove-selection"};
  theme_doubles::ScriptedEngine engine_;
  CComPtr<IPrDataObject> object_;
  PrSamInfo* info_ = nullptr;  // owned by the data object
  theme_doubles::PresentationWindow view_;
};

// Makes a new rowset at each call, so it can also serve as the scripted answer to a later process
// request.
CComPtr<IRowset> ProcessRows() {
  return Rows({{u"*PelorinID0*", DBTYPE_WSTR, 0x80}, {u"ProcessName", DBTYPE_WSTR}, {u"ProcessPath", DBTYPE_WSTR}},
              {{U(u"11"), U(u"a.exe"), U(u"/bin/")},
               {U(u"12"), U(u"b.exe"), U(u"/usr/")},
               {U(u"13"), U(u"c.exe"), U(u"/opt/")}});
}

TEST_F(Selection, ProcessesPackedFromTheSelectedRows) {
  PrSamProcessTheme theme;
  Show(theme, ProcessRows());
  // The selection is out of row order on purpose: the packed list must follow it and give c.exe
  // before a.exe.
  view_.selected = {2, 0};
  view_.displayed = 3;
  PrSamInfo out;
  out.m_Processes.m_Processes = {Item("kept")};
  out.m_Threads.m_Threads = {Item("t")};
  ASSERT_TRUE(theme.PackSelectedItems(&out));
  ASSERT_EQ(Names(out.m_Processes.m_Processes), "c.exe,a.exe");
  EXPECT_EQ(out.m_Processes.m_Processes[0].m_strSecond.str(), "13");
  EXPECT_EQ(out.m_Processes.m_Processes[0].m_strFourth.str(), "/opt/");
  EXPECT_TRUE(out.m_Processes.m_bIdentifier);
  EXPECT_TRUE(out.m_Threads.m_Threads.empty()) << "the levels below are reset";

  // Every displayed process selected: the level stays as it was (every process).
  view_.selected = {0, 1, 2};
  // Three selected of three displayed: the level is not rewritten, so this marker entry survives.
  out.m_Processes.m_Processes = {Item("kept")};
  ASSERT_TRUE(theme.PackSelectedItems(&out));
  EXPECT_EQ(Names(out.m_Processes.m_Processes), "kept");
  // ... unless a filter hides some: then the shown ones are listed.
  theme_doubles::Script()[kKindProcesses] = {S_OK, ProcessRows};
  theme.SetIFilters(0, theme_doubles::MakeFilters());
  ASSERT_TRUE(theme.PackSelectedItems(&out));
  EXPECT_EQ(Names(out.m_Processes.m_Processes), "a.exe,b.exe,c.exe");
  Hide(theme);
}

TEST_F(Selection, ProcessPackingFailures) {
  PrSamProcessTheme theme;
  Show(theme, ProcessRows());
  PrSamInfo out;
  view_.displayed = -1;
  // A displayed count of -1 cannot equal the two selected rows, so the rows are packed one by one:
  // row 1 adds b.exe, then the move to row 9 fails.
  view_.selected = {1, 9};  // the second row is past the end
  EXPECT_FALSE(theme.PackSelectedItems(&out));
  EXPECT_EQ(Names(out.m_Processes.m_Processes), "b.exe") << "what was appended before the failed move";
  view_.selected = {};
  view_.displayed = 3;
  EXPECT_FALSE(theme.PackSelectedItems(&out)) << "nothing selected of three shown";
  PrSamProcessTheme nameless;
  Show(nameless, Rows({{u"ProcessPath", DBTYPE_WSTR}}, {{U(u"/bin/")}}));
  view_.selected = {0};
  // This rowset has a path column but neither name nor identifier, so there is nothing to build an
  // item from.
  EXPECT_FALSE(nameless.PackSelectedItems(&out));
  EXPECT_FALSE(nameless.PackSelectedItems(nullptr));
  Hide(theme);
  Hide(nameless);
  EXPECT_EQ(theme.GetNumOfDisplayItems(), -1) << "no presentation";
}

TEST_F(Selection, ThreadsPackedWithTheirProcessAndDataSource) {
  PrSamThreadTheme theme;
  // Two threads of a.exe and one of b.exe; the third thread has no samples.
  Show(theme, Rows({{u"ProcessName", DBTYPE_WSTR},
                    {u"*PelorinID1*", DBTYPE_WSTR, 0x80},
                    {u"ThreadName", DBTYPE_WSTR},
                    {u"*PelorinID0*", DBTYPE_WSTR, 0x80},
                    {u"ThreadUserDefined", DBTYPE_WSTR},
                    {u"Clockticks", DBTYPE_R8, 0x20}},
                   {{U(u"a.exe"), U(u"1"), U(u"main"), U(u"10"), U(u"ui"), 5.0},
                    {U(u"a.exe"), U(u"1"), U(u"work"), U(u"11"), U(u""), 2.0},
                    {U(u"b.exe"), U(u"2"), U(u"idle"), U(u"20"), U(u""), 0.0}}));
  // Also takes in the thread with 0.0 samples: a selected row is packed whatever its sample value.
  // ID1 belongs to the process and ID0 to the thread, so idle carries "20" and its process "2".
  view_.selected = {0, 1, 2};
  PrSamInfo out;
  // The old entry must go. If it stayed, the names would be four against three threads and no
  // longer line up.
  out.m_Threads.m_DataSourceNames = {"stale"};
  ASSERT_TRUE(theme.PackSelectedItems(&out));
  const PrSamThreadObjects& level = out.m_Threads;
  EXPECT_EQ(Names(level.m_Processes), "a.exe,a.exe,b.exe") << "one process entry per thread";
  EXPECT_EQ(Names(level.m_Threads), "main,work,idle");
  EXPECT_EQ(level.m_Threads[0].m_strSecond.str(), "10");
  EXPECT_EQ(level.m_Threads[0].m_strFourth.str(), "ui");
  EXPECT_EQ(level.m_Processes[2].m_strSecond.str(), "2");
  // No request answers a column's data source here: every name is empty,
  // and the list stays parallel to the other two.
  EXPECT_EQ(level.m_DataSourceNames, (std::vector<CString>{"", "", ""}));
  Hide(theme);
}

TEST_F(Selection, ModulesRebuiltPerSelectedThread) {
  PrSamModuleTheme theme;
  Show(theme, Rows({{u"ModuleName", DBTYPE_WSTR}, {u"ProcessName", DBTYPE_WSTR}, {u"SectionName", DBTYPE_WSTR}},
                   {{U(u"app"), U(u"a.exe"), U(u".text")}, {U(u"libc"), U(u"b.exe"), U(u".text")}}));
  // Both rows are selected. The rebuild then writes a module once for each selected thread of its
  // process: app in a.exe has two threads and appears twice, libc in b.exe has none and drops out.
  view_.selected = {0, 1};
  PrSamInfo out;
  // Threads main and work of a.exe selected; none of b.exe.
  out.m_Threads.m_Processes = {Item("a.exe"), Item("a.exe")};
  out.m_Threads.m_Threads = {Item("main"), Item("work")};
  ASSERT_TRUE(theme.PackSelectedItems(&out));
  EXPECT_FALSE(theme.IsDefaultModuleView());
  const PrSamModuleObjects& level = out.m_Modules;
  EXPECT_EQ(Names(level.m_Modules), "app,app") << "b.exe's module has no selected thread";
  EXPECT_EQ(Names(level.m_Threads), "main,work");
  EXPECT_EQ(Names(level.m_Processes), "a.exe,a.exe");
  EXPECT_EQ(level.m_Modules[0].m_strFifth.str(), ".text");
  EXPECT_TRUE(level.m_RowLevels.empty());

  // Nothing selected above: a system-wide view, left as packed.
  PrSamInfo wide;
  // The thread level of this descriptor is empty, so no rebuild takes place and both modules stay.
  ASSERT_TRUE(theme.PackSelectedItems(&wide));
  EXPECT_TRUE(theme.IsDefaultModuleView());
  EXPECT_EQ(Names(wide.m_Modules.m_Modules), "app,libc");
  EXPECT_TRUE(wide.m_Modules.m_RowLevels.empty()) << "table rows are level 2";
  Hide(theme);
}

TEST_F(Selection, RebuildMapsProcessesByTheirWholeTextCaseKept) {
  PrSamModuleTheme theme;
  PrSamThreadObjects threads;
  threads.m_Processes = {Item("A.exe"), Item("a.exe"), Item("A.exe")};
  threads.m_Threads = {Item("t1"), Item("t2")};  // shorter: the third process has no thread
  ProcessThreadMap map;
  std::vector<PrSamItemList> groups;
  // Threads are grouped by the process at the same position: "A.exe" gets t1 and "a.exe" gets t2.
  // The third process has no thread beside it and adds nothing, which leaves two groups.
  ASSERT_TRUE(theme.BuildProcAndThreadMap(threads, map, groups));
  ASSERT_EQ(groups.size(), 2u) << "keys differing only in case are different";
  PrSamModuleObjects modules;
  modules.m_Processes = {Item("a.exe"), Item("A.exe"), Item("c.exe")};
  modules.m_Modules = {Item("m1"), Item("m2")};  // shorter than its process list
  modules.m_RowLevels = {0, 0};
  // m1 runs in "a.exe" and gets t2; m2 runs in "A.exe" and gets t1. "c.exe" has no module at its
  // position and is passed over. The row levels no longer fit the rebuilt rows and are cleared.
  theme.RebuildModuleInfo(modules, map, groups);
  EXPECT_EQ(Names(modules.m_Modules), "m1,m2");
  EXPECT_EQ(Names(modules.m_Threads), "t2,t1");
  EXPECT_TRUE(modules.m_RowLevels.empty());
  // An empty thread level answers false and also clears the map filled by the first call.
  EXPECT_FALSE(theme.BuildProcAndThreadMap(PrSamThreadObjects{}, map, groups));
  EXPECT_TRUE(map.empty());
}

TEST_F(Selection, SyncAppliesTheEditedSelectionAndAsksAgain) {
  PrSamThreadTheme threads;
  threads.Create(object_);
  PrSamInfo edited;
  edited.m_Processes.m_Processes = {Item("b.exe", "2")};
  SAMNMHDR header{};
  // word4 carries the address of the edited descriptor into the handler; word5, word6 and result
  // bring its answers back.
  header.word4 = reinterpret_cast<LONG_PTR>(&edited);
  LRESULT result = 0;
  threads.OnSyncSelection(&header.hdr, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(header.word6, 1);
  EXPECT_EQ(header.word5, 0);
  EXPECT_EQ(Names(info_->m_Processes.m_Processes), "b.exe");
  // The journal shows that the query was run again with the new process name, not just that the
  // descriptor changed.
  EXPECT_NE(std::find(Journal().begin(), Journal().end(), "r1 param Pr Process Names = [b.exe]"), Journal().end());
  EXPECT_NE(std::find(Journal().begin(), Journal().end(), "r1 execute 1 -> 0x00000000"), Journal().end());

  PrSamModuleTheme modules;
  modules.Create(object_);
  edited.m_Threads.m_Processes = {Item("c.exe")};
  edited.m_Threads.m_Threads = {Item("main")};
  // Clears what the first call left in word5 and word6, so the checks below see this call's
  // values.
  header = {};
  header.word4 = reinterpret_cast<LONG_PTR>(&edited);
  // The edited descriptor still names b.exe as its process while its thread belongs to c.exe. The
  // two levels are kept apart: c.exe goes into the thread level alone.
  modules.OnSyncSelection(&header.hdr, &result);
  EXPECT_EQ(header.word5, 4);
  EXPECT_EQ(Names(info_->m_Threads.m_Threads), "main");
  EXPECT_EQ(Names(info_->m_Threads.m_Processes), "c.exe");
  EXPECT_EQ(Names(info_->m_Processes.m_Processes), "b.exe") << "threads given: the process level stays";

  // word4 is now null. The result is still 1, so the message counts as handled; word6 is what
  // tells that nothing was applied.
  header = {};
  result = 0;
  threads.OnSyncSelection(&header.hdr, &result);
  EXPECT_EQ(header.word6, 0) << "no edited descriptor: nothing applied";
  EXPECT_EQ(result, 1);
}

// A command-update object that keeps what it was told.
class RecordedUI : public CCmdUI {
 public:
  // -1 means the method was not called. The state text below prints it as "-", the same as 0.
  int check = -1, enable = -1;
  void Enable(BOOL on) override { enable = on ? 1 : 0; }
  void SetCheck(int c) override { check = c; }
};

TEST_F(Selection, ViewStatesOfEachTheme) {
  PrSamProcessTheme processes;
  PrSamThreadTheme threads;
  PrSamModuleTheme modules;
  PrSamFunctionTheme hotspots;
  // No data source: threads are not supported; one selected row.
  view_.selected = {0};
  struct Case {
    PrSamTheme* theme;
    const char* states;  // per view 2..6 and 9: check, enable, answer as "ce+" (- for 0)
  } cases[] = {
      {&processes, "ce+ --+ -e+ --+ --+ ---"},
      {&threads, "-e+ ce+ -e+ --+ --+ ---"},
      {&modules, "-e+ --+ ce+ -e+ --+ ---"},
      {&hotspots, "-e+ --+ -e+ ce+ -e+ ---"},
  };
  // In the text for processes, "ce+" is its own view, checked and enabled; "--+" is answered but
  // not enabled; "-e+" is the module view, open because a row is selected. Type 9 gets no answer
  // from the four themes.
  for (const Case& c : cases) {
    c.theme->SetLastActiveView(&view_);
    std::string got;
    for (int type : {2, 3, 4, 5, 6, 9}) {
      RecordedUI ui;
      const bool answer = c.theme->QueryViewState(static_cast<tagNavigatorType>(type), &ui);
      got += std::string(got.empty() ? "" : " ") + (ui.check == 1 ? "c" : "-") + (ui.enable == 1 ? "e" : "-") +
             (answer ? "+" : "-");
    }
    tagNavigatorType type{};
    c.theme->GetCurrentViewType(&type);
    EXPECT_EQ(got, c.states) << type;
    c.theme->SetLastActiveView(nullptr);
  }
  view_.selected = {};
  processes.SetLastActiveView(&view_);
  RecordedUI ui;
  processes.QueryViewState(kNavigateModule, &ui);
  // Compares with 0 and not -1: the view must be switched off by a call to Enable, not just left
  // alone.
  EXPECT_EQ(ui.enable, 0) << "nothing selected: no module view";
  processes.SetLastActiveView(nullptr);
}

}  // namespace
}  // namespace selection_test
