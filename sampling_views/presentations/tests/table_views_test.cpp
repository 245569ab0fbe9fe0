// The "Group by:" bar, and the thread, module and hotspot tables over
// recording themes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "controls/models.h"
#include "maltrove/presentations/table_views.h"
#include "maltrove/themes/module_theme.h"
#include "table_view_fixture.h"
#include "../../tests/engine_doubles.h"

namespace table_view_test {
namespace {

// Writes both display settings through the same calls that load them: the final true means store.
// The table fixtures store samples on and percentages off before a view opens, which is why a
// Clockticks column is titled "Clockticks Samples" in the tests below.
void Settings(bool samples, bool percentages) {
  SerializeDisplayTotalSamples(samples, true);
  SerializeDisplayEventsPercentage(percentages, true);
}

// ------------------------------------------------------------- the bar

class GroupByBar : public TableViewTest {
 protected:
  void SetUp() override {
    TableViewTest::SetUp();
    ASSERT_TRUE(frame_.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)),
                                "Hotspots - Group by", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 120, nullptr,
                                nullptr));
    ASSERT_TRUE(bar_.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, HotSpotToolBar::GetHeight()),
                            &frame_, 0xE901));
    // The frame records the modes it is sent in frame_.modes, so it has to be the notify window
    // before a test makes its first choice.
    bar_.SetNotifyWnd(&frame_);
  }
  // The bar's window is a child of frame_, so it is destroyed before the base fixture's teardown
  // runs.
  void TearDown() override {
    bar_.DestroyWindow();
    TableViewTest::TearDown();
  }
  // Picks an entry through simulated input, the way a user would, since setting a combo box's
  // selection by message does not notify its parent. The pumping lets the bar finish its reaction,
  // including putting an old choice back, before the test looks at it.
  void Choose(int entry) {
    window::input::ChooseListItem(bar_.List().m_hWnd, entry);
    window::PumpUntilIdle(false);
  }
  // Hands over the recorded modes and empties the record, so each check sees just what was sent
  // since the last one: choosing entries 1 and then 3 gives {3} and then {5}, not {3, 5}.
  std::vector<LONG_PTR> Sent() {
    std::vector<LONG_PTR> out = frame_.modes;
    frame_.modes.clear();
    return out;
  }
  // An entry counts as enabled when its record can be read and says so; a failed read gives false
  // as well.
  bool Enabled(int entry) {
    SamImageComboBox::Record r;
    return bar_.List().GetItemRecord(entry, r) && r.enabled;
  }
  HotSpotToolBar bar_;
};

TEST_F(GroupByBar, ANewEnabledChoiceSendsItsModeAndOthersPutTheChoiceBack) {
  EXPECT_EQ(bar_.List().GetCurSel(), 0) << "Function is shown chosen after creation";
  EXPECT_EQ(bar_.List().GetCount(), 4);
  Choose(0);
  EXPECT_TRUE(Sent().empty()) << "the entry already chosen sends nothing";
  Choose(1);
  EXPECT_EQ(Sent(), std::vector<LONG_PTR>{3}) << "RVA: mode 3";
  Choose(3);
  EXPECT_EQ(Sent(), std::vector<LONG_PTR>{5}) << "Class: mode 5";
  // Entry 3 is the current choice at this point, so a refused pick of entry 2 has to end with the
  // list back on 3 rather than on the initial 0.
  bar_.EnableSourceFileMode(false);
  Choose(2);
  EXPECT_TRUE(Sent().empty()) << "a disabled entry sends nothing";
  EXPECT_EQ(bar_.List().GetCurSel(), 3) << "and the previous choice is back";
  bar_.SetNotifyWnd(nullptr);
  Choose(0);
  EXPECT_TRUE(Sent().empty()) << "no notify window, nothing sent";
}

TEST_F(GroupByBar, SymbolModesLeaveOnlyTheAddressChoosable) {
  bar_.EnableSymbolModes(false);
  EXPECT_FALSE(Enabled(0));
  EXPECT_TRUE(Enabled(1));
  EXPECT_FALSE(Enabled(2));
  EXPECT_FALSE(Enabled(3));
  // Sets up a state that a repeated disable would visibly undo: the class entry is switched on by
  // itself while the symbol modes are still off. It stays on after the second
  // EnableSymbolModes(false) because a call that brings no change of value leaves the entries
  // alone.
  bar_.EnableClassMode(true);
  bar_.EnableSymbolModes(false);
  EXPECT_TRUE(Enabled(3)) << "the same value again changes nothing";
  bar_.EnableSymbolModes(true);
  EXPECT_TRUE(Enabled(0) && Enabled(2) && Enabled(3));
  // Modes 3 to 6 do not follow the order of the list: 3 is entry 1, 4 is entry 0, 5 is entry 3 and
  // 6 is entry 2. The last two cases, 0 and 7, lie outside that range and come back unchanged.
  struct Case {
    int mode, entry;
  } cases[] = {{3, 1}, {4, 0}, {5, 3}, {6, 2}, {0, 0}, {7, 7}};
  for (const Case& c : cases) EXPECT_EQ(GroupByEntryOfMode(c.mode), c.entry) << c.mode;
}

TEST_F(GroupByBar, PictureOfTheBar) {
  bar_.EnableClassMode(false);
  Choose(2);
  const std::string png = Snapshot("hotspot_bar.png");
  // The frame's client area starts below its caption in the picture.
  POINT client{0, 0}, bar{0, 0};
  ::ClientToScreen(frame_.m_hWnd, &client);
  ::ClientToScreen(bar_.m_hWnd, &bar);
  // Moves the bar's origin into picture coordinates. The picture includes the caption while the
  // client area does not, so a bar at the client's top left corner has ox = 0 and oy equal to the
  // caption height.
  const int ox = bar.x - client.x, oy = GetSystemMetrics(SM_CYCAPTION) + bar.y - client.y;
  // Three points are probed but four strings come back; the pixels start at index 1. So px[1] is
  // the face 20 pixels down, and px[2] and px[3] are the bar's first and second pixel rows.
  const std::vector<std::string> px = Probe(png, {{ox + 4, oy + 20}, {ox + 4, oy}, {ox + 4, oy + 1}});
  ASSERT_EQ(px.size(), 4u);
  EXPECT_EQ(px[1], Rgba(GetSysColor(COLOR_BTNFACE))) << "the bar's face";
  EXPECT_EQ(px[2], Rgba(GetSysColor(COLOR_BTNSHADOW))) << "the etched edge's dark line on top";
  EXPECT_EQ(px[3], Rgba(GetSysColor(COLOR_BTNHIGHLIGHT))) << "and its light line below";
  // "Group by:" in dark ink within its 8..60 pixels before the list.
  int ink = 0;
  // The label is checked by counting rather than by exact pixels, so the shapes of the letters do
  // not matter. The area is 52 by 20 pixels, 1040 in all, and more than 40 of them must have red,
  // green and blue all below 80.
  const gdi::Image image = gdi::RenderWindow(frame_.m_hWnd);
  for (int y = oy + 7; y < oy + 27; ++y)
    for (int x = ox + 8; x < ox + 60; ++x) {
      const COLORREF p = image.At(x, y);
      ink += GetRValue(p) < 80 && GetGValue(p) < 80 && GetBValue(p) < 80;
    }
  EXPECT_GT(ink, 40);
}

// ------------------------------------------------------------ hotspots

using HotspotTheme = RecordingThemeOf<PrSamFunctionTheme>;

// The hotspot table with the grouping a test sets (the theme's own grouping
// changes only through its engine queries).
class SetGroupingView : public HotSpotGridView {
  // The theme is given the view's runtime class, not an object, so MFC creates the view with its
  // default constructor. A test therefore cannot pass a grouping in, and hands it over through the
  // static members instead.
  DECLARE_DYNCREATE(SetGroupingView)
 public:
  // Static, so a value outlives the test that set it; HotspotTable::SetUp puts both members back
  // to their defaults for every test.
  static GroupByState grouping;
  static bool useTheme;

 protected:
  // Stands in for the query to the theme. The state is copied on each call, so a test can change
  // `grouping` while the view is open and the view picks it up the next time it reads.
  bool ReadGroupBy(GroupByState& state) override {
    if (useTheme) return HotSpotGridView::ReadGroupBy(state);
    state = grouping;
    return true;
  }
};
IMPLEMENT_DYNCREATE(SetGroupingView, HotSpotGridView)
GroupByState SetGroupingView::grouping;
bool SetGroupingView::useTheme = false;

class HotspotTable : public TableViewTest {
 protected:
  void SetUp() override {
    TableViewTest::SetUp();
    hotspots_ = std::make_unique<HotspotTheme>(home_.path() + "/run.tb5", 1014);  // "Hotspots"
    hotspots_->AddView(RUNTIME_CLASS(SetGroupingView), 1008);
    // Mode 4 is the function grouping, entry 0 of the bar. Tests that need another grouping change
    // single fields before they open the view, because the bar is set from this state on opening.
    SetGroupingView::grouping = GroupByState{4, "Function", true, true, false};
    SetGroupingView::useTheme = false;
    Settings(true, false);
    CComPtr<IRowset> r;
    // The metadata names each column with a flag value: 0 for the descriptive columns and 0x20 for
    // the two event columns.
    r.p = pelorin::oledb::CreateMemoryRowset(
        FixtureColumns(), FixtureCells(rows_), &IID_IPrRowsetColumns,
        FixtureMetadata({{u"ProcessName", 0}, {u"PID", 0}, {u"Clockticks", 0x20}, {u"Instructions Retired", 0x20}}));
    hotspots_->SetThemeRowset(r, true);  // the rows of the current grouping
    hotspots_->GetThemeVRS()->Reset();
  }
  // Tests may end with their view still open, and that view works on hotspots_, so the theme is
  // released after the base teardown and not before it.
  void TearDown() override {
    TableViewTest::TearDown();
    hotspots_.reset();
  }
  // Passes the hotspot theme explicitly; the thread tests call OpenView without a theme and use
  // the fixture's own theme_.
  HotSpotGridView* Open() { return OpenView<SetGroupingView>("Hotspots - Table", 760, 300, hotspots_.get()); }
  std::unique_ptr<HotspotTheme> hotspots_;
};

TEST_F(HotspotTable, TheBarFollowsTheThemeAndTheGridLiesBelowIt) {
  SetGroupingView::grouping.mode = 3;
  SetGroupingView::grouping.symbols = false;
  HotSpotGridView* view = Open();
  EXPECT_EQ(view->GetBar().GetSelectedEntry(), 1) << "mode 3 is the RVA entry";
  SamImageComboBox::Record r;
  ASSERT_TRUE(view->GetBar().List().GetItemRecord(0, r));
  EXPECT_FALSE(r.enabled) << "no symbols: no function entry";
  CRect bar, grid;
  view->GetBar().GetWindowRect(&bar);
  // The grid reports its window handle as a LONG. Going through LONG_PTR sign-extends it to
  // pointer size, which is how a 32-bit handle value is widened in a 64-bit process.
  LONG hwnd = 0;
  view->GetGrid()->GetWindow(&hwnd);
  ::GetWindowRect(reinterpret_cast<HWND>(static_cast<LONG_PTR>(hwnd)), &grid);
  CRect client;
  view->GetClientRect(&client);
  // Both window rectangles are in screen coordinates, so grid.top can be compared with bar.bottom
  // directly. The bar takes 29 pixels across the full width and the grid gets the rest: a client
  // area 300 high would leave it 271.
  EXPECT_EQ(bar.Height(), 29);
  EXPECT_EQ(bar.Width(), client.Width());
  EXPECT_EQ(grid.top, bar.bottom);
  EXPECT_EQ(grid.Height(), client.Height() - 29);
  // The section name is built from the grouping's title, not from its mode. This test changed the
  // mode to 3 but left the title at "Function", so the name still ends in it.
  EXPECT_EQ(view->GetPresentationSection().str(), "Hotspots-Table-Function");
  // A full update from no sender resets the bar, then follows the theme.
  SetGroupingView::grouping.mode = 6;
  view->UpdateView(nullptr, kHintFullUpdate, nullptr);
  EXPECT_EQ(view->GetBar().GetSelectedEntry(), 2);
  // Mode 5 would be entry 3. With a selection hint sent by the view itself the bar is not read
  // again, so it stays on entry 2 from the full update before.
  SetGroupingView::grouping.mode = 5;
  view->UpdateView(nullptr, kHintSelection, view);
  EXPECT_EQ(view->GetBar().GetSelectedEntry(), 2) << "other hints are ignored";
  Snapshot("hotspot_table.png");
}

// The bar's list dropped over the table, in the view's frame: the entries
// below the 29-pixel bar are drawn whole over the grid, the chosen one in
// the highlight colour and the disabled class entry in grey.
TEST_F(HotspotTable, TheDroppedBarListLiesOverTheGrid) {
  // With classes off, entry 3 is the disabled one whose grey text is looked for below, while
  // Source File stays enabled and serves as the black text to compare with.
  SetGroupingView::grouping.classes = false;
  HotSpotGridView* view = Open();
  SamImageComboBox& list = view->GetBar().List();
  list.SetFocus();
  list.ShowDropDown(TRUE);
  window::PumpUntilIdle(false);
  const controls::ComboModel* model = controls::ComboOf(list.m_hWnd);
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(::IsWindow(model->list));
  CRect dropped, bar, field, client;
  ::GetWindowRect(model->list, &dropped);
  view->GetBar().GetWindowRect(&bar);
  list.GetWindowRect(&field);
  // The client rectangle is turned into screen coordinates because the window rectangles above are
  // in them; `at` subtracts its corner to get back to the picture.
  frame_.GetClientRect(&client);
  frame_.ClientToScreen(&client);
  EXPECT_EQ(dropped.top, field.bottom) << "right below the field";
  // The bar ends shortly below the field, so a list that reaches 48 pixels past it has its lower
  // entries over the grid. Without this the later pixel checks would prove nothing about what lies
  // on top.
  ASSERT_GT(dropped.bottom, bar.bottom + 3 * 16) << "the entries reach well below the bar";
  const std::string png = Snapshot("hotspot_table_dropped.png");
  const gdi::Image image = gdi::RenderWindow(frame_.m_hWnd);
  // Picture coordinates of a screen point: below the frame's caption.
  auto at = [&](int x, int y) { return image.At(x - client.left, y - client.top + GetSystemMetrics(SM_CYCAPTION)); };
  // Four entries share the height left inside the one-pixel frame at top and bottom: a list 66
  // pixels high gives (66 - 2) / 4 = 16 for each.
  const int item = (dropped.Height() - 2) / 4;
  // Pixels of an entry's text part that pass `is`.
  auto count = [&](int entry, auto is) {
    // Entry n covers the `item` rows that start at dropped.top + 1 + n * item. The first 20
    // columns are skipped to leave out the entry's picture, and the last two to stay clear of the
    // frame.
    int n = 0;
    for (int y = dropped.top + 1 + entry * item; y < dropped.top + 1 + (entry + 1) * item; ++y)
      for (int x = dropped.left + 20; x < dropped.right - 2; ++x) n += is(at(x, y));
    return n;
  };
  auto dark = [](COLORREF p) { return GetRValue(p) < 110 && GetGValue(p) < 110 && GetBValue(p) < 110; };
  // Starts at 110, where `dark` ends, so no pixel counts as both. The channels must lie within 12
  // of red, which keeps coloured pixels out, and the limit of 215 keeps out a white background:
  // (128, 128, 128) passes, (255, 255, 255) does not.
  auto grey = [](COLORREF p) {
    const int r = GetRValue(p), g = GetGValue(p), b = GetBValue(p);
    return r >= 110 && r < 215 && std::abs(r - g) < 12 && std::abs(r - b) < 12;
  };
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // The chosen entry is recognised by its background, compared exactly with the system colour.
  // More than 100 matching pixels means a filled bar and not stray ones.
  EXPECT_GT(count(0, [&](COLORREF p) { return p == highlight; }), 100) << "Function, chosen";
  EXPECT_GT(count(3, grey), 8) << "Class, disabled, in grey";
  EXPECT_EQ(count(3, dark), 0) << "and no dark ink";
  EXPECT_GT(count(2, dark), 8) << "Source File in black, over where the grid lies";
  EXPECT_EQ(at(dropped.left + 30, dropped.bottom - 1), GetSysColor(COLOR_WINDOWFRAME)) << "the list's frame";
  EXPECT_EQ(at(dropped.right - 4, dropped.top + 1 + 2 * item + 2), GetSysColor(COLOR_WINDOW)) << "not the grid's cells";
  // Closed, the list's window is gone.
  list.ShowDropDown(FALSE);
  EXPECT_FALSE(::IsWindow(model->list));
}

TEST_F(HotspotTable, EachGroupingKeepsItsOwnColumnOrder) {
  HotSpotGridView* view = Open();
  ASSERT_EQ(view->GetGrid()->MoveColumn(3, 1), S_OK);  // the user moves Clockticks first
  // Taken while the view is open, as the order that must come back after the view has been closed
  // and another grouping rearranged.
  const std::vector<std::string> byFunction = TitlesInOrder();
  CloseView();
  // Mode and title change together here. The title is what gives the layout a section of its own,
  // "Hotspots-Table-RVA" beside "Hotspots-Table-Function".
  SetGroupingView::grouping.mode = 3;
  SetGroupingView::grouping.title = "RVA";
  view = Open();
  EXPECT_EQ(TitlesInOrder().front(), "ProcessName") << "the other grouping has its own layout";
  // The second layout is changed too, and differently, so the final comparison would fail if both
  // groupings wrote to one section.
  ASSERT_EQ(view->GetGrid()->MoveColumn(2, 1), S_OK);
  CloseView();
  SetGroupingView::grouping.mode = 4;
  SetGroupingView::grouping.title = "Function";
  Open();
  EXPECT_EQ(TitlesInOrder(), byFunction);
}

TEST_F(HotspotTable, TheHotspotThemesOwnGroupingIsRead) {
  // Set before Open(), because the view reads its grouping while it is being opened. From here on
  // ReadGroupBy goes to the base class and the static `grouping` is not used.
  SetGroupingView::useTheme = true;
  HotSpotGridView* view = Open();
  EXPECT_EQ(view->GetBar().GetSelectedEntry(), 0) << "the theme groups by function at first";
  EXPECT_EQ(view->GetPresentationSection().str(), "Hotspots-Table-Function");
  SamImageComboBox::Record r;
  for (int entry = 0; entry < 4; ++entry) {
    ASSERT_TRUE(view->GetBar().List().GetItemRecord(entry, r));
    EXPECT_TRUE(r.enabled) << entry;
  }
}

// -------------------------------------------------------------- modules

using ModuleTheme = RecordingThemeOf<PrSamModuleTheme>;

// Modules with their processes, a section and one event column.
struct ModuleRow {
  const char16_t* module;
  const char16_t* process;
  double clockticks;
};
// A row's index here is its rowset row, and the tests depend on it: kernel.dll has rows 0, 2 and 5
// with 10 + 20 + 30 = 60, ntdll.dll rows 1 and 4 with 5 + 1 = 6, user32.dll row 3 with 7. The
// modules are interleaved so that grouping has to gather rows that are not neighbours.
constexpr ModuleRow kModuleRows[] = {
    {u"kernel.dll", u"a.exe", 10}, {u"ntdll.dll", u"a.exe", 5}, {u"kernel.dll", u"b.exe", 20},
    {u"user32.dll", u"c.exe", 7},  {u"ntdll.dll", u"c.exe", 1}, {u"kernel.dll", u"c.exe", 30},
};

class ModuleTable : public TableViewTest {
 protected:
  void SetUp() override {
    TableViewTest::SetUp();
    modules_ = std::make_unique<ModuleTheme>(home_.path() + "/run.tb5", 1013);  // "Modules"
    modules_->AddView(RUNTIME_CLASS(ModuleGridView), 1008);
    Settings(true, false);
    std::vector<std::vector<MemoryCell>> cells;
    for (const ModuleRow& r : kModuleRows)
      cells.push_back({std::u16string(r.module), std::u16string(r.process), r.clockticks});
    CComPtr<IRowset> rows;
    rows.p = pelorin::oledb::CreateMemoryRowset(
        {{u"ModuleName", DBTYPE_WSTR, 40}, {u"ProcessName", DBTYPE_WSTR, 40}, {u"Clockticks", DBTYPE_R8}}, cells,
        &IID_IPrRowsetColumns, FixtureMetadata({{u"ModuleName", 0}, {u"ProcessName", 0}, {u"Clockticks", 0x20}}));
    modules_->SetThemeRowset(rows);
    modules_->GetThemeVRS()->Reset();
  }
  void TearDown() override {
    TableViewTest::TearDown();
    modules_.reset();
  }
  ModuleGridView* Open() { return OpenView<ModuleGridView>("Modules - Table", 760, 300, modules_.get()); }
  // Returns the selection as pairs of rowset row and level. The view hands over an array that the
  // caller releases with delete[], unlike GetSelectedRows, whose array goes to CoTaskMemFree.
  std::vector<std::pair<LONG, LONG>> Levels(ModuleGridView* view) {
    int count = 0;
    ViewInfo* rows = nullptr;
    EXPECT_TRUE(view->GetSelectedRowsWithLevels(count, rows));
    std::vector<std::pair<LONG, LONG>> out;
    for (int i = 0; i < count; ++i) out.emplace_back(rows[i].m_nRow, rows[i].m_nKind);
    delete[] rows;
    return out;
  }
  // Finds the group row of a module and returns its grid row, or 0 if there is none. Grid rows
  // count from 1 and the groupRow vector from 0, hence r + 1. Data rows are passed over, so the
  // result does not depend on what they show in column 1.
  LONG GroupRowOf(const char* module) {
    const hosted::GridView g = Grid();
    for (size_t r = 0; r < g.groupRow.size(); ++r)
      if (g.groupRow[r] && Cell(static_cast<LONG>(r + 1), 1) == module) return static_cast<LONG>(r + 1);
    return 0;
  }
  std::unique_ptr<ModuleTheme> modules_;
};

TEST_F(ModuleTable, GroupRowsSumTheirModulesAsSqliteGroupsThem) {
  Open();
  const hosted::GridView g = Grid();
  EXPECT_EQ(std::count(g.groupRow.begin(), g.groupRow.end(), true), 3);
  std::string ours;
  for (const char* module : {"kernel.dll", "ntdll.dll", "user32.dll"}) {
    const LONG row = GroupRowOf(module);
    ASSERT_GT(row, 0) << module;
    // A selected row is painted in the selection colour, so the group colour can be checked just
    // on rows that are not selected.
    if (!Grid().selected[static_cast<size_t>(row - 1)]) {
      EXPECT_EQ(hosted::GridCellBackColor(view_->GetGrid(), row, 1), static_cast<COLORREF>(0xB7B7FF));
    }
    // Collects the sums in the form the query prints, here
    // "kernel.dll=60,ntdll.dll=6,user32.dll=7". The loop names the modules alphabetically to match
    // the ORDER BY.
    ours += std::string(ours.empty() ? "" : ",") + module + "=" + Cell(row, 3);
  }
  std::string rows;
  // The names are narrowed one character at a time, which works because they are plain ASCII. The
  // counts are whole numbers, so turning them into integers for SQL loses nothing.
  for (const ModuleRow& r : kModuleRows) {
    const std::u16string m(r.module);
    rows += "('" + std::string(m.begin(), m.end()) + "'," + std::to_string(static_cast<int>(r.clockticks)) + "),";
  }
  EXPECT_EQ(ours, Python("import sqlite3\n"
                         "db = sqlite3.connect(':memory:')\n"
                         "db.execute('CREATE TABLE t(module TEXT, clockticks INT)')\n"
                         "db.executemany('INSERT INTO t VALUES (?,?)', [" +
                         rows +
                         "])\n"
                         "print(','.join('%s=%d' % r for r in db.execute("
                         "'SELECT module, SUM(clockticks) FROM t GROUP BY module ORDER BY module')))\n"));
}

TEST_F(ModuleTable, SelectedRowsExpandGroupsWithLevelsAndNoDuplicates) {
  ModuleGridView* view = Open();
  IGridControl* grid = view->GetGrid();
  const LONG kernel = GroupRowOf("kernel.dll"), ntdll = GroupRowOf("ntdll.dll");
  ASSERT_GT(kernel, 0);
  // kernel.dll's group row and its first child; one data row of ntdll.dll.
  grid->SelectRows(1, 99, 0);
  // In SelectRows a last argument of 1 selects and 0 deselects; the range 1 to 99 before it covers
  // the whole grid, which has 3 group rows and 6 data rows.
  grid->SelectRows(kernel, kernel + 1, 1);
  grid->SelectRows(ntdll + 2, ntdll + 2, 1);
  const std::vector<std::pair<LONG, LONG>> levels = Levels(view);
  // The group row stands for its three modules rows, and the child selected along with it is
  // already among them. With the single ntdll.dll row that makes 3 + 1 = 4, not 5.
  ASSERT_EQ(levels.size(), 4u);
  // A selected group gives level 0 to its first row and level 1 to the others. A data row selected
  // without its group gets level 2.
  EXPECT_EQ(levels[0].second, 0);
  EXPECT_EQ(levels[1].second, 1);
  EXPECT_EQ(levels[2].second, 1);
  EXPECT_EQ(levels[3].second, 2);
  std::vector<LONG> kernelRows;
  // The order of the rows inside a group is not part of the check, so they are sorted before the
  // comparison.
  for (size_t i = 0; i < 3; ++i) kernelRows.push_back(levels[i].first);
  std::sort(kernelRows.begin(), kernelRows.end());
  EXPECT_EQ(kernelRows, (std::vector<LONG>{0, 2, 5})) << "kernel.dll's rowset rows, each once";
  LONG count = 0;
  LONG* rows = nullptr;
  EXPECT_TRUE(view->GetSelectedRows(&count, &rows));
  EXPECT_EQ(count, 4);
  CoTaskMemFree(rows);
  // One data row by itself: level 2.
  grid->SelectRows(1, 99, 0);
  grid->SelectRows(ntdll + 1, ntdll + 1, 1);
  EXPECT_EQ(Levels(view).size(), 1u);
  EXPECT_EQ(Levels(view)[0].second, 2);
  // The picture: kernel.dll's group open, its second process selected.
  grid->SelectRows(1, 99, 0);
  // The row must be brought into view before the picture is taken, and the group has to be open
  // for it to show; the check on `expanded` below confirms that.
  grid->EnsureRowVisible(kernel + 2);
  grid->SelectRows(kernel + 2, kernel + 2, 1);
  window::PumpUntilIdle(false);
  EXPECT_TRUE(Grid().expanded[static_cast<size_t>(kernel - 1)]);
  Snapshot("module_table_groups.png");
}

TEST_F(ModuleTable, ASavedSortPastTheLastColumnIsLeftOut) {
  CString file(ini_.c_str()), section("Modules-Table");
  int position = 99, order = 1;
  // The sort is stored before the view opens, since that is when it is read. Position 99 lies far
  // beyond the three columns.
  SerializeLastSortCol(&file, &section, position, true);
  SerializeLastSortOrder(&file, &section, order, true);
  Open();  // OpenView fails the test on any grid error caught
  EXPECT_EQ(Grid().sortColumn, 1) << "the rows stay in module order";
  CloseView();
  // Column 3 is the last one, so this value is just within range and the stored sort is applied.
  position = 3;
  SerializeLastSortCol(&file, &section, position, true);
  Open();
  EXPECT_EQ(TitlesInOrder(), (std::vector<std::string>{"ModuleName", "ProcessName", "Clockticks Samples"}));
  EXPECT_EQ(Grid().sortColumn, 3);
  EXPECT_EQ(Grid().sortOrder, 1);
}

// A header click sorts the groups and their rows; the selected data rows
// stay selected wherever they went, and the sort is saved.
TEST_F(ModuleTable, AUserSortKeepsTheSelectedRows) {
  ModuleGridView* view = Open();
  IGridControl* grid = view->GetGrid();
  // One data row is taken from each of two groups. The sums are 60, 6 and 7 in module order, so
  // sorting by column 3 moves ntdll.dll to the top when ascending or to the bottom when
  // descending: its selected row changes place either way.
  const LONG kernel = GroupRowOf("kernel.dll"), ntdll = GroupRowOf("ntdll.dll");
  ASSERT_GT(kernel, 0);
  ASSERT_GT(ntdll, 0);
  grid->SelectRows(1, 99, 0);
  grid->SelectRows(kernel + 2, kernel + 2, 1);
  grid->SelectRows(ntdll + 1, ntdll + 1, 1);
  std::vector<LONG> before = SelectedData();
  ASSERT_EQ(before.size(), 2u);
  controls_test::ClickGridHeader(grid, 3);
  ASSERT_EQ(Grid().sortColumn, 3);
  std::vector<LONG> after = SelectedData();
  // The selection is compared as a set of data rows, because a sort may change the order in which
  // they are reported.
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
  // Starts at 0 so that the 3 read back can come from the stored setting alone; the final false
  // makes the call load instead of store.
  int position = 0;
  CString file(ini_.c_str()), section("Modules-Table");
  SerializeLastSortCol(&file, &section, position, false);
  EXPECT_EQ(position, 3);
}

// -------------------------------------------------------------- threads

// A request that records renames and answers as told.
class RenameRequest : public testing_engine::Request {
 public:
  // Notes the call as "process/thread->name" before answering, so a refused rename is recorded as
  // well. The third argument is left out of the record.
  HRESULT RenameThread(BSTR process, BSTR thread, BSTR, BSTR name) override {
    renames.push_back(CString(process).str() + "/" + CString(thread).str() + "->" + CString(name).str());
    return answer;
  }
  std::vector<std::string> renames;
  HRESULT answer = S_OK;
};

class ThreadTable : public TableViewTest {
 protected:
  void SetUp() override {
    TableViewTest::SetUp();
    theme_->AddView(RUNTIME_CLASS(PrThreadList), 1008);
    Settings(true, false);
    CComPtr<IRowset> rows;
    rows.p = pelorin::oledb::CreateMemoryRowset(
        {{u"ProcessName", DBTYPE_WSTR, 40}, {u"ThreadName", DBTYPE_WSTR, 40}, {u"Clockticks", DBTYPE_R8}},
        {{std::u16string(u"a.exe"), std::u16string(u"worker"), 10.0},
         {std::u16string(u"a.exe"), std::u16string(u"main"), 20.0}},
        &IID_IPrRowsetColumns, FixtureMetadata({{u"ProcessName", 0}, {u"ThreadName", 0}, {u"Clockticks", 0x20}}));
    theme_->SetThemeRowset(rows);
    theme_->GetThemeVRS()->Reset();
    com::Object<RenameRequest>* r = nullptr;
    com::Object<RenameRequest>::CreateInstance(&r);
    request_ = CComPtr<com::Object<RenameRequest>>(r);
    // The theme and request_ hold the same object, so a test can set the answer and read the
    // renames that an edit in the view causes.
    theme_->request = CComPtr<IPrVelmoraRequest2>(r);
  }
  // The user edits the name cell of `row` to `text` and presses Enter.
  void Edit(LONG row, const char* text) {
    IGridControl* grid = view_->GetGrid();
    LONG hwnd = 0;
    grid->GetWindow(&hwnd);
    const HWND g = reinterpret_cast<HWND>(static_cast<LONG_PTR>(hwnd));
    // Column 2 is ThreadName. The double click goes to the middle of the cell, turned from grid
    // into screen coordinates.
    const RECT cell = hosted::GridCellRect(grid, row, 2);
    POINT at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    ::ClientToScreen(g, &at);
    window::input::MouseButton(WM_LBUTTONDBLCLK, at);
    window::PumpUntilIdle(false);
    // The text is set on whichever window has the focus, which is the cell's editor only once
    // editing has begun. Without this check it would end up in some other window.
    ASSERT_TRUE(Grid().editing);
    ::SetWindowTextA(::GetFocus(), text);
    window::input::KeyDown(VK_RETURN);
    window::input::KeyUp(VK_RETURN);
    window::PumpUntilIdle(false);
  }
  CComPtr<com::Object<RenameRequest>> request_;
};

TEST_F(ThreadTable, RenamesOnlyANewNameAndPutsTheOldOneBackOtherwise) {
  // The name comparison is case-sensitive: "Worker" is sent as a new name while "worker" is not.
  // An empty text is treated like no change, with no request made and the old name shown again.
  struct Case {
    const char* typed;
    HRESULT answer;
    std::vector<std::string> renames;
    const char* shown;
    bool refreshed;
  } cases[] = {
      {"", S_OK, {}, "worker", false},                             // cleared
      {"worker", S_OK, {}, "worker", false},                       // the same
      {"Worker", S_OK, {"a.exe/worker->Worker"}, "Worker", true},  // only the case changed
      {"pump", E_FAIL, {"a.exe/worker->pump"}, "worker", false},   // refused: the kept name is back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case opens its own view, and the rowset still says "worker" even after the accepted
    // rename to "Worker". That is why the last case expects "a.exe/worker->pump".
    OpenView<PrThreadList>("Threads - Table");
    request_->renames.clear();
    request_->answer = c.answer;
    // Cleared after the view has opened, so a refresh counted below comes from the edit and not
    // from the opening.
    theme_->calls.clear();
    Edit(1, c.typed);
    EXPECT_EQ(request_->renames, c.renames);
    EXPECT_EQ(Cell(1, 2), c.shown);
    EXPECT_EQ(std::count(theme_->calls.begin(), theme_->calls.end(), "refresh"), c.refreshed ? 1 : 0);
    if (std::string(c.typed) == "Worker") Snapshot("thread_table_renamed.png");
    CloseView();
  }
}

TEST_F(ThreadTable, OnlyTheThreadNameColumnIsEditable) {
  PrThreadList* view = OpenView<PrThreadList>("Threads - Table");
  EXPECT_TRUE(view->IsEditableColumn("ThreadName"));
  // Case is ignored but the whole name has to match, so the longer "ThreadNames" is refused.
  EXPECT_TRUE(view->IsEditableColumn("threadname"));
  EXPECT_FALSE(view->IsEditableColumn("ThreadNames"));
  EXPECT_FALSE(view->IsEditableColumn("ProcessName"));
  const hosted::GridView g = Grid();
  EXPECT_TRUE(g.columns[1].editable);
  EXPECT_FALSE(g.columns[0].editable);
}

}  // namespace
}  // namespace table_view_test

namespace table_view_test {
namespace {

// ------------------------------------------------------------ resources

gdi::Image Picture(UINT id, bool icon) {
  // Makes the module's MFC state current until the function returns, so that AfxGetResourceHandle
  // names the module whose resources are wanted.
  AFX_MANAGE_STATE(maltrove::ModuleState());
  HINSTANCE instance = AfxGetResourceHandle();
  if (!icon) {
    HBITMAP bitmap = ::LoadBitmapA(instance, MAKEINTRESOURCEA(id));
    // A missing picture gives an empty image, which then fails the size checks in the test.
    if (!bitmap) return {};
    gdi::Image image = gdi::BitmapImage(bitmap);
    ::DeleteObject(bitmap);
    return image;
  }
  HICON handle = ::LoadIconA(instance, MAKEINTRESOURCEA(id));
  ICONINFO info{};
  // GetIconInfo creates new colour and mask bitmaps that the caller has to delete, which happens
  // below once they have been copied into images. The icon itself comes from LoadIcon, is shared,
  // and is not destroyed.
  if (!handle || !::GetIconInfo(handle, &info)) return {};
  gdi::Image image = gdi::BitmapImage(info.hbmColor);
  gdi::Image mask = gdi::BitmapImage(info.hbmMask);
  // Transparent pixels (mask set) shown as the header face.
  for (int y = 0; y < image.height && y < mask.height; ++y)
    for (int x = 0; x < image.width && x < mask.width; ++x)
      if (mask.At(x, y) == RGB(255, 255, 255))
        image.pixels[static_cast<size_t>(y * image.width + x)] = 0xFF000000u | 0xD4D0C8u;
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  return image;
}

TEST_F(TableViewTest, RowPicturesTheHeaderIconAndTheQuotedTexts) {
  // Each theme's row picture: one 16 x 16 picture, all different.
  const UINT rows[] = {1000, 1002, 1003, 1004};
  std::vector<gdi::Image> pictures;
  for (UINT id : rows) {
    pictures.push_back(Picture(id, false));
    EXPECT_EQ(pictures.back().width, 16) << id;
    EXPECT_EQ(pictures.back().height, 16) << id;
  }
  // Compares each pair once: four pictures make six comparisons.
  for (size_t i = 0; i < pictures.size(); ++i)
    for (size_t j = i + 1; j < pictures.size(); ++j) EXPECT_NE(pictures[i].pixels, pictures[j].pixels) << i << j;
  // Bitmap 1054 (the RVA entry) and icon 1054 (the header's ascending sort) differ.
  const gdi::Image rva = Picture(1054, false), up = Picture(1054, true);
  EXPECT_EQ(rva.height, 15);
  EXPECT_EQ(up.width, 16);
  EXPECT_EQ(up.height, 16);
  EXPECT_EQ(up.At(7, 5), RGB(0, 0, 0)) << "the arrow's point";
  // The same colour that Picture writes for transparent pixels, given there as 0xD4D0C8 with red
  // in the high byte. RGB() puts red in the low byte, so the two numbers look different.
  EXPECT_EQ(up.At(0, 0), RGB(0xD4, 0xD0, 0xC8)) << "transparent around it";
  // The view makes its row pictures from the theme's row-picture bitmap.
  UseFixtureRowset();
  OpenView();
  EXPECT_EQ(view_->GetRowImages().GetImageCount(), 1);
  // The texts the views quote.
  AFX_MANAGE_STATE(maltrove::ModuleState());
  const std::pair<UINT, const char*> texts[] = {{61495, "%s Samples"},
                                                {61481, "%s(%d)"},
                                                {61482, "("},
                                                {61501, "%"},
                                                {61502, "Samples"},
                                                {1058, "%d items, %d events, %d item(s) selected."},
                                                {1059, "%d items, %d events."},
                                                {32800, "&Column Layout..."},
                                                {1060, "Group by:"},
                                                {1024, "Function"},
                                                {1025, "Relative Virtual Address (RVA)"},
                                                {1026, "Class"},
                                                {1027, "Source File"}};
  // The ids are looked up in the module made current above, and each text must match to the
  // character, including the ampersand and the format marks.
  for (const auto& [id, text] : texts) EXPECT_EQ(AfxLoadString(id).str(), text) << id;

  // A strip of the pictures, for people to look at: the rows, bitmap and icon 1054.
  pictures.push_back(rva);
  pictures.push_back(up);
  gdi::Image strip;
  // Each picture gets a cell 20 pixels wide with a margin of 2 at the left and top. Six pictures
  // make a strip of 120 by 20, and the top left pixel of the second one lands at x = 22, y = 2,
  // index 2 * 120 + 22 = 262. A picture more than 18 pixels high would not fit.
  strip.width = 20 * static_cast<int>(pictures.size());
  strip.height = 20;
  strip.pixels.assign(static_cast<size_t>(strip.width * strip.height), 0xFFFFFFFFu);
  for (size_t i = 0; i < pictures.size(); ++i)
    for (int y = 0; y < pictures[i].height; ++y)
      for (int x = 0; x < pictures[i].width; ++x)
        strip.pixels[static_cast<size_t>((y + 2) * strip.width + static_cast<int>(i) * 20 + x + 2)] =
            pictures[i].Argb(x, y);
  std::string error;
  EXPECT_TRUE(gdi::WritePng(strip, testkit::ProgramFolder() + "/../table_pictures.png", &error)) << error;
}

}  // namespace
}  // namespace table_view_test
