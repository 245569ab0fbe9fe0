// The hotspot theme against scripted requests: groupings and their cached
// rowsets, the fallback to the RVA grouping by answer and mode, the boxes,
// zoom, compare, refresh and the packed hotspots.
#include "maltrove/themes/hotspot_theme.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "com/runtime.h"
#include "host/standin.h"
#include "classlib/menu.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/module.h"
#include "testkit/testkit.h"
#include "theme_doubles.h"
#include "window/system.h"

namespace hotspot_test {
namespace {

using theme_doubles::Journal;
using theme_doubles::Rows;
using theme_doubles::Script;
using U = std::u16string;

// Hotspot rows of a grouping: names, class, file, RVA, size, samples.
CComPtr<IRowset> GroupRows(const char16_t* prefix, bool classes = true, bool files = false) {
  // Switching off classes or files leaves the column in place with empty texts, which is how a
  // test turns a symbol flag off. GroupRows(u"s", false, true) gives as its last row "s2", "",
  // "f.c", 0x1002, 16, 3.0.
  std::vector<std::vector<pelorin::oledb::MemoryCell>> rows;
  for (unsigned i = 0; i < 3; ++i) {
    U name = U(prefix) + static_cast<char16_t>(u'0' + i);
    rows.push_back(
        {name, classes ? U(u"K") : U(), files ? U(u"f.c") : U(), 0x1000u + i, 16u, static_cast<double>(i + 1)});
  }
  return Rows({{u"DisplayName", DBTYPE_WSTR},
               {u"Class", DBTYPE_WSTR},
               {u"File Name", DBTYPE_WSTR},
               {u"RVA", DBTYPE_UI4},
               {u"Size", DBTYPE_UI4},
               {u"Clockticks", DBTYPE_R8, 0x20}},
              std::move(rows));
}

// Counts over all requests since the journal was last cleared, so tests compare counts before and
// after a step. The " ->" behind the number keeps kind 1 from also matching "execute 10 ->".
int Executes(LONG kind) {
  const std::string end = " execute " + std::to_string(kind) + " ->";
  return static_cast<int>(std::count_if(Journal().begin(), Journal().end(),
                                        [&](const std::string& line) { return line.find(end) != std::string::npos; }));
}

// The whole line must match, request name included: "r1 add theme" does not stand for "r2 add
// theme".
bool Logged(const std::string& line) { return std::find(Journal().begin(), Journal().end(), line) != Journal().end(); }

// Each test gets a theme that has been created but not yet asked for rows, with five kinds of
// request scripted to succeed. The request names r1 and r2 in the expected lines count the
// requests the theme makes, so r2 shows that a step replaced the first one.
class Hotspots : public ::testing::Test {
 protected:
  void SetUp() override {
    // The raw pointer is kept beside the data object so that tests can change the theme's
    // descriptor or see what the theme wrote into it.
    info_ = new PrSamInfo;
    info_->m_Modules.m_Processes = {PrSamItem("a.exe", "1"), PrSamItem("b.exe", "2")};
    info_->m_Modules.m_Modules = {PrSamItem("app", "7"), PrSamItem("lib", "8")};
    object_ = theme_doubles::DescriptorObject(info_);
    ASSERT_TRUE(object_);
    theme_doubles::NameObject(object_, "theme");
    ASSERT_TRUE(view_.Make());
    // The texts differ on purpose: function and class rows have a class but no file, source rows a
    // file but no class, and RVA and location rows neither. The first letters of the names tell
    // which request the shown rows came from.
    Script()[kKindFunctions] = {S_OK, [] { return GroupRows(u"f"); }};
    Script()[kKindClasses] = {S_OK, [] { return GroupRows(u"K"); }};
    Script()[kKindSourceFiles] = {S_OK, [] { return GroupRows(u"s", false, true); }};
    Script()[kKindRvaHotspots] = {S_OK, [] { return GroupRows(u"0x", false); }};
    Script()[kKindLocations] = {S_OK, [] { return GroupRows(u"L", false); }};
    CString settings = (home_.path() + "/").c_str();  // whatever earlier tests set
    SetShellUserProfileDir(settings);
    CComPtr<IPrShell> shell;
    ASSERT_EQ(host::CreateShell(std::make_shared<host::ShellRecord>(), &shell.p), S_OK);
    ::SetShell(shell);
    // Created after the settings folder and the shell are in place, so the theme cannot pick up
    // those of an earlier test.
    theme_.Create(object_);
    theme_.SetLastActiveView(&view_);
    // Drops boxes recorded before this point, since the tests count them exactly.
    window::TakeMessageBoxRecords();
  }
  void TearDown() override {
    // The theme is a member and outlives this method, so it must let go of the window before the
    // window is destroyed.
    theme_.SetLastActiveView(nullptr);
    view_.DestroyWindow();
    ::SetShell(nullptr);
  }
  // The hotspot toolbar's choice of a grouping.
  void GroupBy(GroupByMode mode) {
    // Passes no result pointer, which the handler has to accept; another test passes one and
    // checks the 1 written to it.
    SAMNMHDR header{};
    header.word4 = static_cast<LONG_PTR>(mode);
    theme_.OnGroupByChanged(&header.hdr, nullptr);
  }
  // Restart makes the answer independent of how far the rowset was read before. Without a rowset
  // or a first row the result is "", which tests use to mean that nothing is shown. Column 1 is
  // the first one here, while GetDataFormatAt counts from 0.
  std::string FirstName() {
    CComPtr<IRowset> rows = theme_.GetThemeRowset();
    pelorin::oledb::RowsetReader reader;
    if (!rows || FAILED(reader.Open(rows)) || FAILED(reader.Restart()) || reader.Next() != S_OK) return "";
    return maltrove::GetColumnText(reader, 1).str();
  }

  // Members are destroyed in reverse order, so the theme goes first, while the engine and the data
  // object it used still exist.
  testkit::ScratchHome home_{"maltrove-hotspots"};
  theme_doubles::ScriptedEngine engine_;
  CComPtr<IPrDataObject> object_;
  PrSamInfo* info_ = nullptr;
  theme_doubles::PresentationWindow view_;
  PrSamFunctionTheme theme_;
};

TEST_F(Hotspots, FirstPassIsTheFunctionGroupingWithItsSymbolFlags) {
  ASSERT_TRUE(theme_.OnInitalUpdate());
  EXPECT_EQ(theme_.GetGroupByMode(), kGroupByFunction);
  EXPECT_EQ(theme_.GetGroupByTitle().str(), "Function");
  EXPECT_EQ(theme_.GetFocusColName().str(), "DisplayName");
  EXPECT_EQ(FirstName(), "f0");
  EXPECT_TRUE(theme_.IsSymbolAvailable());
  EXPECT_TRUE(theme_.IsClassSymbolAvailable()) << "the class column has texts";
  EXPECT_FALSE(theme_.IsSourceSymbolAvailable()) << "the file column is empty";
  // Parameters first, then the kind, then the data object.
  const auto kind = std::find(Journal().begin(), Journal().end(), "r1 kind 4");
  ASSERT_NE(kind, Journal().end());
  // The search stops at the kind line, so a parameter that is written later counts as not found
  // and fails the check.
  EXPECT_TRUE(std::find(Journal().begin(), kind, "r1 param Pr Module Names = [app,lib]") != kind);
  // The next two lines must follow directly: the data object is handed over after the kind, and
  // the progress range is set after that.
  EXPECT_EQ(*(kind + 1), "r1 add theme");
  EXPECT_EQ(*(kind + 2), "r1 meter 0-100 \"Retrieving Hotspot data\"");
  EXPECT_GT(theme_.GetThemeVRS()->GetColumnCount(), -1);
  tagNavigatorType type{};
  theme_.GetCurrentViewType(&type);
  EXPECT_EQ(type, kNavigateHotspot);
  EXPECT_TRUE(theme_.CanZoomIn());
  EXPECT_FALSE(theme_.CanZoomOut());
  EXPECT_FALSE(theme_.CanOpenItemAsNewWindow());
}

TEST_F(Hotspots, RvaSizeSegmentAndOffsetShowInHexadecimal) {
  theme_.OnInitalUpdate();
  // Positions count from 0: the name is 0, class 1, file 2, RVA 3 and size 4.
  EXPECT_EQ(theme_.GetDataFormatAt(3), 1) << "RVA";
  EXPECT_EQ(theme_.GetDataFormatAt(4), 1) << "Size";
  EXPECT_EQ(theme_.GetDataFormatAt(0), 0);
}

TEST_F(Hotspots, ClassAndSourceGroupingsAreAskedOnceFunctionsEveryTime) {
  theme_.OnInitalUpdate();
  // Two visits to each grouping. Classes and source files are served from their cached rowsets the
  // second time, giving one execute each; functions are asked again, so the first pass and two
  // visits make three.
  for (GroupByMode mode :
       {kGroupByClass, kGroupByFunction, kGroupByClass, kGroupBySourceFile, kGroupByFunction, kGroupBySourceFile}) {
    SAMNMHDR header{};
    header.word4 = static_cast<LONG_PTR>(mode);
    LRESULT result = 0;
    theme_.OnGroupByChanged(&header.hdr, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(theme_.GetGroupByMode(), mode);
  }
  EXPECT_EQ(Executes(kKindClasses), 1);
  EXPECT_EQ(Executes(kKindSourceFiles), 1);
  EXPECT_EQ(Executes(kKindFunctions), 3);
  EXPECT_EQ(FirstName(), "s0");
  EXPECT_EQ(theme_.GetFocusColName().str(), "File Name");
  // A grouping the toolbar does not know: nothing is asked or shown.
  SAMNMHDR header{};
  // The earlier grouping's rows must not stay visible under a mode that has none, so title, focus
  // column, rowset and reader are all expected to be gone.
  header.word4 = kGroupByLocation;
  theme_.OnGroupByChanged(&header.hdr, nullptr);
  EXPECT_EQ(theme_.GetFocusColName().str(), "");
  EXPECT_FALSE(theme_.GetThemeRowset());
  EXPECT_EQ(theme_.GetThemeVRS(), nullptr);
  EXPECT_EQ(theme_.GetGroupByTitle().str(), "");
}

TEST_F(Hotspots, NothingForAGroupingFallsBackToTheRvaRows) {
  // The answers mean that there is nothing to show, not that the request failed. Each leads to one
  // RVA request and no box, and clears the flag of the grouping that came back empty.
  struct Case {
    GroupByMode mode;
    HRESULT hr;
    bool function, klass, source;  // the symbol flags after the fallback
  } cases[] = {
      {kGroupByFunction, VELMORA_E_NOMODULEFILE, false, false, false},
      {kGroupByFunction, VELMORA_E_WARNINGS, false, false, false},
      {kGroupByClass, VELMORA_E_NOCLASSES, true, false, true},
      {kGroupByClass, VELMORA_E_NOFUNCTIONS, true, false, true},
      {kGroupBySourceFile, VELMORA_E_NOSOURCES, true, true, false},
      {kGroupBySourceFile, VELMORA_E_WARNINGS, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << std::hex << c.hr);
    // Every grouping with class and file texts, so each flag starts true.
    Script()[kKindFunctions].rows = [] { return GroupRows(u"f", true, true); };
    // Class and source cases need a good function pass first: it sets all three flags and drops
    // rowsets cached by the previous case. For the function case the refresh further down is
    // itself the pass under test.
    if (c.mode != kGroupByFunction) theme_.DoRefresh();
    // The grouping's number also serves as the request kind, so the mode can index the script
    // directly.
    Script()[c.mode].hr = c.hr;
    // The journal keeps growing over the cases, so the check below is for one more than this
    // count.
    const int rva = Executes(kKindRvaHotspots);
    if (c.mode == kGroupByFunction) {
      theme_.DoRefresh();
    } else {
      GroupBy(c.mode);
    }
    EXPECT_EQ(theme_.GetGroupByMode(), kGroupByRVA);
    EXPECT_EQ(Executes(kKindRvaHotspots), rva + 1);
    EXPECT_EQ(FirstName(), "0x0");
    EXPECT_EQ(theme_.GetFocusColName().str(), "RVA");
    if (c.mode != kGroupByFunction) {
      EXPECT_EQ(theme_.IsSymbolAvailable(), c.function);
      EXPECT_EQ(theme_.IsClassSymbolAvailable(), c.klass);
      EXPECT_EQ(theme_.IsSourceSymbolAvailable(), c.source);
    } else {
      // The function grouping's own checks run on the RVA rows after it.
      EXPECT_FALSE(theme_.IsSymbolAvailable());
    }
    EXPECT_TRUE(window::TakeMessageBoxRecords().empty());
    // The script outlives the loop round, and a failing answer left in it would spoil the next
    // case's refresh.
    Script()[c.mode].hr = S_OK;
  }
}

TEST_F(Hotspots, FailuresShowOneStopBoxAndLeaveNoRows) {
  // Unlike the answers that fall back to the RVA rows, these keep the function mode, show one box
  // and leave no rows. The last two share a text, so an unlisted code and a general failure are
  // reported alike.
  struct Case {
    HRESULT hr;
    const char* box;
  } cases[] = {
      {VELMORA_E_TOOMANYITEMS, "The Pelorin(TM) Performance Analyzer cannot proceed"},
      {VELMORA_E_DATABASE, "Failed to create SDB."},
      {HRESULT(0x80320006), "An error occurred during drill-down."},
      {E_FAIL, "An error occurred during drill-down."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.hr);
    Script()[kKindFunctions].hr = c.hr;
    theme_.DoRefresh();
    EXPECT_EQ(theme_.GetGroupByMode(), kGroupByFunction);
    EXPECT_FALSE(theme_.GetThemeRowset());
    const auto boxes = window::TakeMessageBoxRecords();
    // Must stop the test, because the next lines read the first box.
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 can match at the start alone, so this tests the beginning of the text
    // and leaves the rest open.
    EXPECT_EQ(boxes[0].text.rfind(c.box, 0), 0u) << boxes[0].text;
    // The mask 0xF0 keeps the icon bits and drops those of the buttons.
    EXPECT_EQ(boxes[0].type & 0xF0, MB_ICONSTOP);
  }
  PrSamFunctionTheme bare;
  EXPECT_EQ(bare.QueryRowset(kGroupByFunction, true), E_FAIL) << "no data object";
  // One execute for each of the four cases above; the theme without a data object failed before it
  // could add a fifth.
  EXPECT_EQ(Executes(kKindFunctions), 4);
}

TEST_F(Hotspots, ChoosingRvaAsksForTheRvaRowsAtMostOnce) {
  // Choosing RVA asks for the location rows first and turns to the RVA rows if there are none. A
  // real failure must not cause that second request.
  struct Case {
    HRESULT location;
    int rva_queries;
    std::size_t boxes;
    const char* first;
  } cases[] = {
      {S_OK, 0, 0, "L0"},                     // the location rows
      {VELMORA_E_NOMODULEFILE, 1, 0, "0x0"},  // nothing there: the RVA rows once
      {E_FAIL, 0, 1, ""},                     // a failure: its box, nothing more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.location);
    // Drops the RVA rows cached by the previous case; otherwise the new answer would not be asked
    // for.
    theme_.DoRefresh();
    Script()[kKindLocations].hr = c.location;
    const int rva = Executes(kKindRvaHotspots);
    SAMNMHDR header{};
    header.word4 = kGroupByRVA;
    theme_.OnGroupByChanged(&header.hdr, nullptr);
    EXPECT_EQ(Executes(kKindRvaHotspots) - rva, c.rva_queries);
    EXPECT_EQ(window::TakeMessageBoxRecords().size(), c.boxes);
    EXPECT_EQ(theme_.GetGroupByMode(), kGroupByRVA);
    EXPECT_EQ(FirstName(), c.first);
    // The flag is expected to fall after the failure alone. The silent turn to the RVA rows leaves
    // it as the function pass set it.
    EXPECT_EQ(theme_.IsSymbolAvailable(), c.first[0] != 0);
    // A cached RVA grouping is not asked again.
    const int locations = Executes(kKindLocations);
    GroupBy(kGroupByFunction);
    GroupBy(kGroupByRVA);
    // A failed choice leaves no rowset to keep, so choosing it again may ask again and show
    // another box. That is why the count is not checked for it and the boxes are dropped
    // afterwards.
    if (c.first[0]) {
      EXPECT_EQ(Executes(kKindLocations), locations);
    }
    window::TakeMessageBoxRecords();
    Script()[kKindLocations].hr = S_OK;
  }
}

TEST_F(Hotspots, ZoomInTwiceAndOutOnce) {
  theme_.OnInitalUpdate();
  GroupBy(kGroupByClass);
  // Row 1 is named "K1", but its class column holds "K". The expected filter [K] shows that the
  // zoom takes the class text, not the display name.
  view_.selected = {1};
  theme_.OnZoomIn();  // class K... into functions
  EXPECT_EQ(theme_.GetGroupByMode(), kGroupByFunction) << "the new mode is set before the grouping opens";
  EXPECT_EQ(FirstName(), "f0");
  EXPECT_TRUE(Logged("r1 set DEClassSelected = [K]"));
  view_.selected = {0, 2};
  theme_.OnZoomIn();  // functions into RVAs
  EXPECT_EQ(theme_.GetGroupByMode(), kGroupByRVA);
  EXPECT_TRUE(Logged("r1 set DEFunctionSelected = [f0,f2]"));
  // One entry for each step, holding what zooming out needs to return to the mode and names before
  // it.
  ASSERT_EQ(theme_.GetZoomStack().size(), 2u);
  // Cleared so that the exact list below holds the calls of the zoom out and nothing else.
  Journal().clear();
  theme_.OnZoomOut();
  EXPECT_EQ(theme_.GetGroupByMode(), kGroupByFunction) << "the mode before the second step";
  // All three filters are taken off before the remaining step's is set again, so nothing of the
  // undone step survives. The same request r1 is used throughout, which is why the data object is
  // not handed over again.
  EXPECT_EQ(Journal(), (std::vector<std::string>{
                           "r1 unset DEFunctionSelected", "r1 unset DEClassSelected", "r1 unset DESourceSelected",
                           "r1 set DEClassSelected = [K]",  // the first step's names only
                           "r1 kind 4", "r1 meter 0-100 \"Retrieving Hotspot data\"", "r1 execute 4 -> 0x00000000"}));
  EXPECT_TRUE(theme_.CanZoomOut());
  // A step whose selected rows have no text changes nothing.
  Script()[kKindFunctions].rows = [] { return Rows({{u"DisplayName", DBTYPE_WSTR}}, {{U(u"")}, {U(u"")}}); };
  // Functions are asked for on each visit, so this brings in the rows with empty names set just
  // above.
  GroupBy(kGroupByFunction);
  view_.selected = {0, 1};
  Journal().clear();
  theme_.OnZoomIn();
  // An empty journal proves that the theme gave up before touching a filter, and the stack keeps
  // its one entry from the first step.
  EXPECT_TRUE(Journal().empty());
  EXPECT_EQ(theme_.GetZoomStack().size(), 1u);
}

TEST_F(Hotspots, RefreshStartsUnzoomedAndKeepsTheComparison) {
  theme_.OnInitalUpdate();
  view_.selected = {0};
  theme_.OnZoomIn();
  ASSERT_TRUE(theme_.CanZoomOut());
  CComPtr<IPrDataObject> other;
  ASSERT_EQ(host::CreateDataObject(&other.p), S_OK);
  theme_doubles::NameObject(other, "other");
  ASSERT_TRUE(theme_.OnCompareActivityResult(other));
  EXPECT_TRUE(theme_.IsCompareMode());
  // From here on r2 marks what the refresh itself sends to its new request.
  Journal().clear();
  theme_.DoRefresh();
  EXPECT_FALSE(theme_.CanZoomOut()) << "the zoom stack goes with everything else";
  EXPECT_EQ(theme_.GetGroupByMode(), kGroupByFunction);
  EXPECT_TRUE(theme_.IsCompareMode()) << "the compared result is still shown";
  EXPECT_TRUE(Logged("r2 add theme"));
  EXPECT_TRUE(Logged("r2 add other")) << "the new request compares again";
  // The new request must not inherit the filter of the zoom that was dropped, or the rows would be
  // narrowed with no step to undo.
  EXPECT_FALSE(Logged("r2 set DEFunctionSelected = [f0]"));
  // With an empty stack, zooming out has no step to undo and the mode stays.
  theme_.OnZoomOut();
  EXPECT_EQ(theme_.GetGroupByMode(), kGroupByFunction);
}

TEST_F(Hotspots, ComparedResultsReachRequestsMadeLater) {
  theme_.OnInitalUpdate();
  CComPtr<IPrDataObject> first, second, failing;
  ASSERT_EQ(host::CreateDataObject(&first.p), S_OK);
  ASSERT_EQ(host::CreateDataObject(&second.p), S_OK);
  ASSERT_EQ(host::CreateDataObject(&failing.p), S_OK);
  theme_doubles::NameObject(first, "first");
  theme_doubles::NameObject(second, "second");
  theme_doubles::NameObject(failing, "failing");
  ASSERT_TRUE(theme_.OnCompareActivityResult(first));
  ASSERT_TRUE(theme_.OnCompareActivityResult(second));
  EXPECT_TRUE(Logged("r1 meter 0-100 \"Comparing data with selected result(s)\""));
  // Comparing runs the current request again, so a failing function answer makes the compare fail
  // after the result was added. It then has to be removed, or later requests would include it.
  Script()[kKindFunctions].hr = E_FAIL;
  EXPECT_FALSE(theme_.OnCompareActivityResult(failing));
  EXPECT_TRUE(Logged("r1 remove failing")) << "a failed compare takes its result back";
  EXPECT_EQ(theme_.GetComparedCount(), 2u);
  // A null result is refused and leaves the count alone.
  EXPECT_FALSE(theme_.OnCompareActivityResult(nullptr));
  Script()[kKindFunctions].hr = S_OK;
  Journal().clear();
  // The toggle makes a new request, and this one has to be given the two results that were
  // compared successfully before it existed.
  theme_.OnToggleCPUInfoState();
  // The first two lines are compared by position, because the processor choice comes directly
  // after the request is made.
  EXPECT_EQ(Journal()[0], "r2 made");
  EXPECT_EQ(Journal()[1], "r2 processor -1");
  EXPECT_TRUE(Logged("r2 add theme"));
  EXPECT_TRUE(Logged("r2 add first"));
  EXPECT_TRUE(Logged("r2 add second"));
  EXPECT_FALSE(Logged("r2 add failing"));
}

TEST_F(Hotspots, AFailingHandOverFailsThePass) {
  // The error of the hand-over must come back unchanged and before anything executes, as a request
  // without its data object has no rows to give.
  theme_doubles::AddAnswer() = E_FAIL;
  EXPECT_EQ(theme_.QueryRowset(kGroupByFunction, true), E_FAIL);
  EXPECT_EQ(Executes(kKindFunctions), 0);
  // Back to success, since this answer is not kept in the theme.
  theme_doubles::AddAnswer() = S_OK;
}

TEST_F(Hotspots, HotspotsPackedAcrossTheModuleEntries) {
  Script()[kKindFunctions].rows = [] {
    // The size is declared as text and the second row has no RVA, so both ways of lacking a usable
    // number are covered.
    return Rows({{u"DisplayName", DBTYPE_WSTR}, {u"RVA", DBTYPE_UI4}, {u"Size", DBTYPE_WSTR}},
                {{U(u"f"), 0x40u, U(u"x")}, {U(u"g"), std::monostate{}, U(u"y")}});
  };
  theme_.OnInitalUpdate();
  view_.selected = {0, 1};
  PrSamInfo out = *info_;
  // The stale entry shows that packing replaces the list instead of adding to it.
  out.m_Functions.m_Hotspots = {PrSamItem("stale", "")};
  ASSERT_TRUE(theme_.PackSelectedItems(&out));
  const PrSamFunctionObjects& level = out.m_Functions;
  // The hotspot is the outer loop and the module entry the inner one, so the index is hotspot * 2
  // + entry. Entry 1 is "f" with "lib"; entry 3 is "g" with entry 1, whose process is "b.exe".
  ASSERT_EQ(level.m_Hotspots.size(), 4u) << "two hotspots x two module entries";
  EXPECT_FALSE(level.m_bIdentifier);
  EXPECT_EQ(level.m_Hotspots[0].m_strFirst.str(), "f");
  EXPECT_EQ(level.m_Hotspots[0].m_nFirst, 0x40);
  EXPECT_EQ(level.m_Hotspots[0].m_nSecond, -1) << "a size that is no 4-byte unsigned integer";
  EXPECT_EQ(level.m_Hotspots[2].m_strFirst.str(), "g");
  // A value carried over from the row before would show as 0x40 here.
  EXPECT_EQ(level.m_Hotspots[2].m_nFirst, -1) << "each row starts again at -1";
  EXPECT_EQ(level.m_Modules[1].m_strFirst.str(), "lib");
  EXPECT_EQ(level.m_Processes[3].m_strFirst.str(), "b.exe");
  // There are two rows, 0 and 1, so row 5 cannot be packed and the call fails.
  view_.selected = {5};
  EXPECT_FALSE(theme_.PackSelectedItems(&out));
  PrSamFunctionTheme empty;
  EXPECT_TRUE(empty.PackSelectedItems(&out)) << "no rowset: nothing changes";
}

TEST_F(Hotspots, SyncAppliesTheEditedModules) {
  theme_.OnInitalUpdate();
  view_.selected = {0};
  theme_.OnZoomIn();
  PrSamInfo edited;
  // The edited descriptor sits on the stack and is valid for this call alone, so the theme has to
  // copy what it needs from it.
  edited.m_Modules.m_Processes = {PrSamItem("c.exe", "3")};
  edited.m_Modules.m_Modules = {PrSamItem("only", "9")};
  SAMNMHDR header{};
  header.word4 = reinterpret_cast<LONG_PTR>(&edited);
  LRESULT result = 0;
  theme_.OnSyncSelection(&header.hdr, &result);
  EXPECT_EQ(result, 1);
  // The reply travels back in the same header that brought the edited descriptor.
  EXPECT_EQ(header.word6, 1);
  EXPECT_EQ(header.word5, 5);
  // Read through the pointer kept at set-up, which shows that the theme's own descriptor was
  // changed in place.
  EXPECT_EQ(info_->m_Modules.m_Modules[0].m_strFirst.str(), "only");
  // The zoom was chosen from rows of the old modules, so it goes, and a new request asks for
  // functions of the new ones.
  EXPECT_FALSE(theme_.CanZoomOut());
  EXPECT_EQ(theme_.GetGroupByMode(), kGroupByFunction);
  EXPECT_TRUE(Logged("r2 param Pr Module Names = [only]"));
}

TEST_F(Hotspots, DrillDownToTheSourceOfOneHotspotOnly) {
  theme_.OnInitalUpdate();
  view_.selected = {0, 1};
  EXPECT_FALSE(theme_.OnDrillDown(0, CPoint()));
  const auto boxes = window::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("You cannot drill down to the source view for multiple items.", 0), 0u);
  EXPECT_EQ(boxes[0].type & 0xF0, MB_ICONSTOP);
  // With no row selected there is nothing to open: the call also returns false, but without a box.
  view_.selected = {};
  EXPECT_FALSE(theme_.OnDrillDown(0, CPoint()));
  EXPECT_TRUE(window::TakeMessageBoxRecords().empty());
}

TEST_F(Hotspots, ContextMenuGreysOpenInNewWindow) {
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, ID_SAM_OPEN_NEXT_NEW_WINDOW, "Open in &New Window");
  menu.AppendMenu(MF_STRING, ID_SAM_REFRESH, "&Refresh");
  EXPECT_TRUE(theme_.OnUpdateContextMenuState(&menu));
  // GetMenuState gives the item's flags, so the grey bit is tested alone. The second check makes
  // sure the handler does not grey the whole menu.
  EXPECT_NE(menu.GetMenuState(ID_SAM_OPEN_NEXT_NEW_WINDOW, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(menu.GetMenuState(ID_SAM_REFRESH, MF_BYCOMMAND) & MF_GRAYED, 0u);
  menu.DestroyMenu();
}

TEST_F(Hotspots, SelectedPathAndCountsOfTheHandedOnDescriptor) {
  info_->m_Threads.m_Processes = {PrSamItem("a.exe", "1")};
  info_->m_Threads.m_Threads = {PrSamItem("main", "10")};
  // Both module entries name the same thread, "main" with id "10". The thread count is expected to
  // stay at 1 while the module count is 2.
  info_->m_Modules.m_Threads = {PrSamItem("main", "10"), PrSamItem("main", "10")};
  long processes = 0, threads = 0, modules = 0;
  EXPECT_TRUE(theme_.GetNumOfSelectedItems(&processes, &threads, &modules));
  EXPECT_EQ(modules, 2);
  EXPECT_EQ(threads, 1);
  EXPECT_EQ(processes, 0);
  PrSamInfo path;
  // Filled beforehand to show that the hotspot level is emptied in the path, since a path leads to
  // this theme and not to one of its rows.
  path.m_Functions.m_Hotspots = {PrSamItem("f", "")};
  int level = 0;
  theme_.GetSelectedPath(&path, level);
  EXPECT_EQ(level, 5);
  EXPECT_TRUE(path.m_Functions.m_Hotspots.empty());
  EXPECT_EQ(path.m_Modules.m_Threads.size(), 2u);
  int option = 2;  // threads left out: neither thread list goes on
  SerializeThreadOption(option, true);
  // The same path is passed again, so the lists filled by the first call have to be emptied, not
  // merely left unfilled.
  theme_.GetSelectedPath(&path, level);
  EXPECT_TRUE(path.m_Threads.m_Threads.empty());
  EXPECT_TRUE(path.m_Modules.m_Threads.empty());
  // Back to the usual option, so that the stored 2 does not affect a later test.
  option = 1;
  SerializeThreadOption(option, true);
}

}  // namespace
}  // namespace hotspot_test
