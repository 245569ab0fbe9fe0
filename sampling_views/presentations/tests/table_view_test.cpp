// The table view over a recording theme: columns and rows from the rowset,
// the fill's end cases, sorts, the saved layout, the layout dialog's answer,
// the presentation interfaces and the picture of the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>

#include "bramwick/bramwick.h"
#include "classlib/menu.h"
#include "com/runtime.h"
#include "maltrove/presentations/column_names.h"
#include "os/debug.h"
#include "table_view_fixture.h"
#include "../../tests/engine_doubles.h"
#include "classlib/droptarget.h"

namespace table_view_test {
namespace {

// Display settings every test starts from: samples shown, no percentages.
void Settings(bool samples, bool percentages) {
  // Passing true as the last argument stores the value instead of reading it back, so a view
  // opened afterwards finds it. Call this before OpenView, since the settings decide which columns
  // are shown.
  SerializeDisplayTotalSamples(samples, true);
  SerializeDisplayEventsPercentage(percentages, true);
}

TEST_F(TableViewTest, ColumnsAndRowsComeFromTheRowsetAndTheComputedColumns) {
  // The two cases are opposites. With samples on and percentages off there are five visible
  // columns. With samples off the two sample columns stay in the grid but are hidden, so
  // "Clockticks events" keeps column number 5, and "Clockticks %" is added as the sixth.
  struct Case {
    bool samples, percentages;
    std::vector<std::string> titles;
    std::vector<bool> hidden;
  } cases[] = {
      {true,
       false,
       {"ProcessName", "PID", "Clockticks Samples", "Instructions Retired Samples", "Clockticks events"},
       {false, false, false, false, false}},
      {false,
       true,
       {"ProcessName", "PID", "Clockticks Samples", "Instructions Retired Samples", "Clockticks events",
        "Clockticks %"},
       {false, false, true, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titles.size());
    Settings(c.samples, c.percentages);
    UseFixtureRowset();
    OpenView();
    EXPECT_EQ(TitlesInOrder(), c.titles);
    const hosted::GridView g = Grid();
    ASSERT_EQ(g.columns.size(), c.titles.size());
    // The vector counts from zero while grid columns count from one, so columns[2] describes grid
    // column 3, "Clockticks Samples", and columns[4] describes column 5, "Clockticks events".
    for (size_t i = 0; i < c.hidden.size(); ++i) EXPECT_EQ(g.columns[i].hidden, c.hidden[i]) << c.titles[i];
    // Formats: event and count columns whole numbers with thousands marks.
    EXPECT_EQ(g.columns[2].kind, hosted::kWhole);
    EXPECT_EQ(g.columns[4].kind, hosted::kWhole);
    // Row 3 has 990 clockticks samples, and the computed events column shows them as 9,900,000,
    // which is 10,000 events a sample, with the thousands marks of the whole-number format.
    EXPECT_EQ(Cell(3, 5), "9,900,000");
    ASSERT_EQ(g.selected.size(), rows_.size());
    EXPECT_EQ(ItemCount(view_), static_cast<LPARAM>(rows_.size()));
    for (size_t r = 0; r < rows_.size(); ++r) {
      EXPECT_EQ(Cell(static_cast<LONG>(r + 1), 1), rows_[r].process);
      // Grid rows count from one and rowset positions from zero, so row 1 carries 0 and row 6
      // carries 5. This stored position is what other tests use to find a row again after a sort
      // has moved it.
      EXPECT_EQ(RowData(static_cast<LONG>(r + 1)), static_cast<LONG>(r)) << "row data: the rowset position";
    }
    CloseView();
  }
}

TEST_F(TableViewTest, TheTableHoldsTheRowsetsRowsAsSqliteCountsThem) {
  Settings(true, false);
  UseFixtureRowset();
  OpenView();
  double gridSum = 0;
  for (LONG r = 1; r <= static_cast<LONG>(rows_.size()); ++r) {
    CComVariant v;
    ASSERT_EQ(view_->GetGrid()->GetCell(r, 3, &v), S_OK);
    // The cell's variant may hold another numeric type, so it is converted to a double in place
    // before dblVal is read. Reading that member without the conversion could pick up the bits of
    // a different type.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_R8), S_OK);
    gridSum += v.dblVal;
  }
  // The same fixture text goes into an sqlite table. The fields are inserted as strings, and the
  // INT and REAL columns turn them into numbers, so the sum is worked out independently of the
  // grid and of the fixture's own parser.
  const std::string expected = Python(
      "import sqlite3\n"
      "db = sqlite3.connect(':memory:')\n"
      "db.execute('CREATE TABLE t(process TEXT, pid INT, clockticks REAL, instructions REAL)')\n"
      "rows = [l.split('|') for l in '''" +
      std::string(kFixtureRows) +
      "'''.strip().split('\\n')]\n"
      "db.executemany('INSERT INTO t VALUES (?,?,?,?)', rows)\n"
      "print('%d %g' % db.execute('SELECT COUNT(*), SUM(clockticks) FROM t').fetchone())\n");
  char ours[64];
  // Both sides print the sum with %g, which keeps six significant digits, so the strings agree
  // even if the two additions differ in their last bits.
  std::snprintf(ours, sizeof ours, "%d %g", static_cast<int>(ItemCount(view_)), gridSum);
  EXPECT_EQ(ours, expected);
}

TEST_F(TableViewTest, NoDataAndAFailingRowsetLeaveTheCountTellingWhatIsShown) {
  Settings(true, false);
  // The "no data" sentinel as the first cell: only the header row.
  rows_ = ParseFixture("???????|0|0|0\n");
  UseFixtureRowset();
  OpenView();
  // The rowset does hold one row here. The zero therefore shows that the sentinel itself is
  // recognised and left out of the count, not that the rowset was empty.
  EXPECT_EQ(ItemCount(view_), 0);
  EXPECT_TRUE(Grid().selected.empty());
  CString status;
  view_->GetStatusText(status);
  EXPECT_EQ(status.str(), "0 items, 0 events.");
  CloseView();

  // A rowset that fails after three rows: the rows written stay, and the
  // count and the status say three.
  rows_ = ParseFixture();
  auto* failing = pelorin::oledb::RowsetObject<FailingRows>::Create();
  ASSERT_TRUE(failing);
  CComPtr<IRowset> keep;
  // Attach takes over the reference that comes with the new object without adding another, so keep
  // releases it at the end of the test. The raw pointer failing adds no reference of its own and
  // is valid only while the object is held elsewhere.
  keep.Attach(static_cast<IRowset*>(failing));
  failing->SetColumns(FixtureColumns());
  for (auto& cells : FixtureCells(rows_)) failing->AddRow(cells);
  failing->SetCompanion(
      IID_IPrRowsetColumns,
      FixtureMetadata({{u"ProcessName", 0}, {u"PID", 0}, {u"Clockticks", 0x20}, {u"Instructions Retired", 0x20}}));
  std::string debug;
  // The view reports the failed read as debug text, so the sink is set before the view opens and
  // collects everything written while the table fills.
  pelorin::os::SetDebugSink([&](std::string_view text) { debug += text; });
  UseFixtureRowset(keep);
  failing->good = 3;  // the open reads none; three rows, then the failure
  // The call counter is reset after the rowset has been handed over, so that reads made during the
  // setup do not use up the three good rows.
  failing->calls = 0;
  OpenView();
  // The sink's lambda refers to the local string, so it is removed before that string goes out of
  // scope.
  pelorin::os::SetDebugSink({});
  // The fixture has six rows, yet the count must be three: it follows the rows written to the
  // grid, not the rows the rowset was expected to give. The failure code in the debug text,
  // 0x80004005, is E_FAIL.
  EXPECT_EQ(ItemCount(view_), 3);
  EXPECT_EQ(Grid().selected.size(), 3u);
  EXPECT_EQ(Cell(3, 1), "analyzer.exe");
  EXPECT_NE(debug.find("failed after 3 rows (0x80004005)"), std::string::npos) << debug;
  view_->GetStatusText(status);
  EXPECT_EQ(status.str(), "3 items, 2 events.") << "no sort and no selection after a failure";
}

TEST_F(TableViewTest, ANullCellIsShownEmptyNotAsTheRowBeforeIt) {
  Settings(true, false);
  // Row 2's process, id and clockticks are null, after row 1's values.
  std::vector<std::vector<MemoryCell>> cells = FixtureCells(rows_);
  // Index 1 is grid row 2. Its fourth cell keeps its value, so the test also shows that a null
  // affects one cell and not the rest of its row. A fill that reused the previous row's buffer
  // would show "explorer.exe", 1204 and 120 here.
  for (std::size_t c = 0; c < 3; ++c) cells[1][c] = MemoryCell{};
  CComPtr<IRowset> rowset;
  // Assigning to the p member stores the returned pointer without another AddRef, so the smart
  // pointer owns the reference that came with the new rowset.
  rowset.p = pelorin::oledb::CreateMemoryRowset(
      FixtureColumns(), cells, &IID_IPrRowsetColumns,
      FixtureMetadata({{u"ProcessName", 0}, {u"PID", 0}, {u"Clockticks", 0x20}, {u"Instructions Retired", 0x20}}));
  UseFixtureRowset(rowset);
  OpenView();
  EXPECT_EQ(ItemCount(view_), static_cast<LPARAM>(rows_.size()));
  struct Case {
    LONG row, column;
    const char* text;  // nullptr: an empty cell
  } cases[] = {
      {1, 1, "explorer.exe"}, {1, 2, "1204"},  {1, 3, "120"},  //
      {2, 1, nullptr},        {2, 2, nullptr}, {2, 3, nullptr}, {2, 4, "310"},
      {3, 1, "analyzer.exe"}, {3, 2, "3320"},  {3, 3, "990"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.column);
    EXPECT_EQ(Cell(c.row, c.column), c.text ? c.text : "");
    CComVariant v;
    ASSERT_EQ(view_->GetGrid()->GetCell(c.row, c.column, &v), S_OK);
    if (!c.text) {
      // The text alone cannot tell a cell with no value from one holding an empty string, so the
      // variant's type is checked as well.
      EXPECT_EQ(v.vt, VT_EMPTY);
    }
  }
  // A row with null cells still carries its rowset position, 1 for grid row 2, so selection and
  // drill-down can find it.
  EXPECT_EQ(RowData(2), 1);
}

TEST_F(TableViewTest, NotificationsAreTakenOnlyFromTheHiddenWindow) {
  Settings(true, false);
  UseFixtureRowset();
  OpenView();
  CWnd other;
  ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr));
  // A real answer would be 6, the number of rows, which is what the same request returns below
  // when it comes from the usual window.
  EXPECT_EQ(ItemCount(view_, other.m_hWnd), -7) << "another window's request is not answered";
  RecordingTheme stranger(home_.path() + "/other.tb5");
  // The init notification is complete and carries a valid theme; what differs is the sending
  // window. The view must therefore judge the sender before it takes anything from the message.
  SendViewInit(view_, &stranger, other.m_hWnd);
  EXPECT_EQ(view_->GetTheme(), theme_.get()) << "another window cannot hand the view a theme";
  EXPECT_EQ(ItemCount(view_), 6);
  other.DestroyWindow();
}

TEST_F(TableViewTest, TheSavedSortIsRestoredOnEveryColumnUpToTheLast) {
  Settings(true, false);
  UseFixtureRowset();
  const CString section = Section();
  // There are five columns with these settings, so the positions tried are the first, the last and
  // one past the last. The value 5 would catch a bound check that stops one short, and 6 one that
  // goes one too far.
  for (int position : {1, 5, 6}) {
    SCOPED_TRACE(position);
    int p = position, order = 1;
    CString file(ini_.c_str());
    SerializeLastSortCol(&file, &section, p, true);
    SerializeLastSortOrder(&file, &section, order, true);
    OpenView();
    const hosted::GridView g = Grid();
    if (position <= 5) {
      // The saved number is a place in the display order, while the grid's sort column is a column
      // number. The two differ once a column has been moved, so the position is translated before
      // the comparison.
      LONG column = 0;
      view_->GetGrid()->ColumnAtPosition(position, &column);
      EXPECT_EQ(g.sortColumn, column);
      EXPECT_EQ(g.sortOrder, 1);
      // Row 2 is examined because row 1 is selected after the open, and a selected row is painted
      // in the highlight colour. The next check takes column 1 as the unsorted neighbour, or
      // column 2 when column 1 is itself the sorted one.
      EXPECT_EQ(hosted::GridCellBackColor(view_->GetGrid(), 2, column), kSortShade);
      EXPECT_EQ(hosted::GridCellBackColor(view_->GetGrid(), 2, column == 1 ? 2 : 1), kRowShade);
    } else {
      EXPECT_EQ(g.sortColumn, 0) << "a position past the last column is not applied";
    }
    EXPECT_EQ(SelectedData().size(), 1u) << "the first data row is selected";
    CloseView();
  }
}

TEST_F(TableViewTest, AUserSortKeepsTheSelectionMovesTheShadingAndIsSaved) {
  Settings(true, false);
  UseFixtureRowset();
  OpenView();
  IGridControl* grid = view_->GetGrid();
  // A last argument of 0 deselects the range and 1 selects it. Opening the view has already
  // selected the first row, so everything is cleared first, which leaves exactly rows 2 and 5
  // selected.
  ASSERT_EQ(grid->SelectRows(1, 6, 0), S_OK);
  ASSERT_EQ(grid->SelectRows(2, 2, 1), S_OK);
  ASSERT_EQ(grid->SelectRows(5, 5, 1), S_OK);
  std::vector<LONG> before = SelectedData();
  // The user clicks the header of the PID column.
  controls_test::ClickGridHeader(grid, 2);
  const hosted::GridView g = Grid();
  ASSERT_EQ(g.sortColumn, 2);
  // The selection is compared by rowset position, since the sort gives the same rows new row
  // numbers. Both lists are put in ascending order first because the rows now come up in another
  // sequence.
  std::vector<LONG> after = SelectedData();
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before) << "the same rowset rows stay selected";
  for (size_t r = 0; r < g.selected.size(); ++r) {
    if (!g.selected[r]) {
      EXPECT_EQ(hosted::GridCellBackColor(grid, static_cast<LONG>(r + 1), 2), kSortShade) << r;
    }
  }
  EXPECT_EQ(hosted::GridCellBackColor(grid, 4, 1), kRowShade) << "the column beside";
  // The sort matches sqlite's ORDER BY on the (distinct) ids.
  std::string ids;
  for (LONG r = 1; r <= 6; ++r) {
    if (r > 1) ids += ',';
    ids += std::to_string(rows_[static_cast<size_t>(RowData(r))].id);
  }
  // The direction is taken from the grid, where nonzero means descending, so the test does not
  // depend on which way the first header click sorts.
  const std::string order = g.sortOrder ? "DESC" : "ASC";
  EXPECT_EQ(ids, Python("import sqlite3\n"
                        "db = sqlite3.connect(':memory:')\n"
                        "db.execute('CREATE TABLE t(pid INT)')\n"
                        "db.executemany('INSERT INTO t VALUES (?)', [(int(l.split('|')[1]),) for l in '''" +
                        std::string(kFixtureRows) +
                        "'''.strip().split('\\n')])\n"
                        "print(','.join(str(r[0]) for r in db.execute('SELECT pid FROM t ORDER BY pid " +
                        order + "')))\n"));
  // The view is still open here, so the sort must be stored when the user makes it and not only
  // when the view closes. The PID column has not been moved, hence its position and its column
  // number are both 2.
  EXPECT_EQ(IniValue(ini_, "Processes-Table", "LastSortCol"), "2");
  EXPECT_EQ(IniValue(ini_, "Processes-Table", "LastSortOrder"), std::to_string(g.sortOrder));
}

TEST_F(TableViewTest, TheLayoutIsAppliedSavedOnCloseAndKeptAcrossAReopen) {
  Settings(true, false);
  UseFixtureRowset();
  ASSERT_TRUE(CreateARINIFile(ini_.c_str()));
  ColumnNameList order, hidden;
  // The saved order names only two of the five columns. The named ones come first in the saved
  // order, and the remaining three follow in their original sequence.
  order.Add("PID");
  order.Add("ProcessName");
  hidden.Add("Instructions Retired Samples");
  ASSERT_TRUE(SerializeColumnNameList(ini_.c_str(), Section(), kColumnOrderKey, order, true));
  ASSERT_TRUE(SerializeColumnNameList(ini_.c_str(), Section(), kHiddenColumnsKey, hidden, true));
  OpenView();
  const std::vector<std::string> expected = {"PID", "ProcessName", "Clockticks Samples", "Instructions Retired Samples",
                                             "Clockticks events"};
  EXPECT_EQ(TitlesInOrder(), expected);
  // The columns vector goes by column number and not by place on screen, so "Instructions Retired
  // Samples", column 4, is found at index 3 whatever the display order is.
  EXPECT_TRUE(Grid().columns[3].hidden);
  EXPECT_FALSE(Grid().columns[2].hidden);
  // The user moves "Clockticks events" first; the close saves the layout.
  ASSERT_EQ(view_->GetGrid()->MoveColumn(5, 1), S_OK);
  CloseView();
  // The close writes all five titles, though the file named just two before, and the hidden column
  // keeps its place in the order list. Being hidden is recorded separately under HiddenCol.
  EXPECT_EQ(IniValue(ini_, "Processes-Table", "ColOrder"),
            "Clockticks events,PID,ProcessName,Clockticks Samples,Instructions Retired Samples");
  EXPECT_EQ(IniValue(ini_, "Processes-Table", "HiddenCol"), "Instructions Retired Samples");
  OpenView();
  EXPECT_EQ(TitlesInOrder(), (std::vector<std::string>{"Clockticks events", "PID", "ProcessName", "Clockticks Samples",
                                                       "Instructions Retired Samples"}));
  EXPECT_TRUE(Grid().columns[3].hidden);
}

TEST_F(TableViewTest, TwoActivityResultsSaveEachTitleOnce) {
  Settings(true, false);
  CComPtr<IRowset> r;
  r.p = pelorin::oledb::CreateMemoryRowset(
      {{u"ProcessName", DBTYPE_WSTR, 40}, {u"Clockticks", DBTYPE_R8}, {u"Clockticks", DBTYPE_R8}},
      {{std::u16string(u"a"), 1.0, 2.0}}, &IID_IPrRowsetColumns,
      FixtureMetadata({{u"ProcessName", 0}, {u"Clockticks", 0x20}, {u"Clockticks", 0x20}}));
  theme_->SetThemeRowset(r);
  theme_->GetThemeVRS()->Reset();
  // There is one id for each rowset column. The process name belongs to no activity and has -1, so
  // its title gets no suffix, while ids 1 and 2 give the two equal Clockticks columns the endings
  // "(1)" and "(2)".
  theme_->SetActivityIds({-1, 1, 2});
  OpenView();
  EXPECT_EQ(TitlesInOrder(),
            (std::vector<std::string>{"ProcessName", "Clockticks Samples(1)", "Clockticks Samples(2)"}));
  view_->GetGrid()->SetHidden(2, 1);
  view_->GetGrid()->SetHidden(3, 1);
  CloseView();
  // The saved names leave out the activity suffix, so both sample columns come down to "Clockticks
  // Samples", which must then be written once in each list.
  EXPECT_EQ(IniValue(ini_, "Processes-Table", "ColOrder"), "ProcessName,Clockticks Samples");
  EXPECT_EQ(IniValue(ini_, "Processes-Table", "HiddenCol"), "Clockticks Samples");
}

// The dialog's answer (message 1025) over the table's columns.
class LayoutAnswer : public TableViewTest {
 protected:
  void SetUp() override {
    TableViewTest::SetUp();
    Settings(true, false);
    UseFixtureRowset();
    OpenView();
  }
  // Builds the answer for one grid column as the dialog would return it. The position is left at
  // zero, because Apply fills it in from the record's place in the list.
  tagBRAMWICK Record(LONG column, int formatCode, int decimals, int scaled, int hidden = 0) {
    tagBRAMWICK r{};
    r.title = bramwick::RegisterTitle(Title(column));
    r.formatCode = formatCode;
    r.decimals = decimals;
    r.hidden = hidden;
    r.scaled = scaled;
    r.columnId = column;
    return r;
  }
  // Hands the view a dialog object that was filled in without being shown. The object is a local
  // whose address travels in the message, which works because SendMessage returns only after the
  // view has handled it. The order of the records becomes the column positions, counted from one.
  void Apply(const std::vector<tagBRAMWICK>& records) {
    CBramwick dialog(view_->m_hWnd);
    for (size_t i = 0; i < records.size(); ++i) {
      tagBRAMWICK r = records[i];
      r.position = static_cast<int>(i + 1);
      dialog.SetColumn(r);
    }
    EXPECT_EQ(view_->SendMessage(kMsgColumnLayoutApply, reinterpret_cast<WPARAM>(&dialog)), 1);
  }
  std::vector<tagBRAMWICK> Unchanged() {
    std::vector<tagBRAMWICK> out;
    // Records follow the display order, so swapping two of them asks for a move. Format code 0
    // with no scaling asks for no change, and the hidden flag is copied so that a hidden column
    // stays hidden. Column numbers start at one, hence the minus one in the index.
    for (int id : Grid().order) out.push_back(Record(id, 0, 3, 0, Grid().columns[id - 1].hidden));
    return out;
  }
};

TEST_F(LayoutAnswer, EachFormatCodeScaleAndMove) {
  struct Case {
    int code, decimals;
    LONG kind;
    std::string format, text;  // the format and the shown text of row 3 (990 samples)
  } cases[] = {
      {4, 2, hosted::kReal, "#.##", "990"},    {1, 3, hosted::kWhole, "#,###", "990"},
      {2, 3, hosted::kHex, "#,###", "0x3DE"},  {4, 0, hosted::kHex, "#,###", "0x3DE"},  // no format change
      {4, 10, hosted::kHex, "#,###", "0x3DE"}, {16, 3, hosted::kHex, "#,###", "0x3DE"},
  };
  // The cases share one view and build on each other, so their order matters. Code 2 turns the
  // column to hexadecimal, where 990 is 0x3DE (3*256 + 13*16 + 14). The three cases after it must
  // leave that as it is, including code 4 with 0 or with 10 decimals.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code * 100 + c.decimals);
    std::vector<tagBRAMWICK> records = Unchanged();
    records[2] = Record(3, c.code, c.decimals, 0);
    Apply(records);
    const hosted::GridView g = Grid();
    EXPECT_EQ(g.columns[2].kind, c.kind);
    EXPECT_EQ(CString(g.columns[2].format.c_str()).str(), c.format);
    EXPECT_EQ(Cell(3, 3), c.text);
  }
  // A move and a hide in the dialog's order.
  std::vector<tagBRAMWICK> records = Unchanged();
  // No column has been moved yet, so records[4] is column 5 and records[1] is column 2. After the
  // swap column 5 leads the order, and hiding column 2 shows up at index 1.
  std::swap(records[0], records[4]);
  records[1].hidden = 1;
  Apply(records);
  EXPECT_EQ(Grid().order.front(), 5);
  EXPECT_TRUE(Grid().columns[1].hidden);
}

TEST_F(LayoutAnswer, DivideByThousandAndBackRefillsTheValues) {
  std::vector<tagBRAMWICK> records = Unchanged();
  records[4] = Record(5, 1, 3, 1);
  Apply(records);
  double scale = 0;
  view_->GetGrid()->GetScale(5, &scale);
  // The comparison is exact, and 0.001f widened to double is about 0.0010000000475, so the plain
  // literal 0.001 would not match. The small excess does not show in the cell: 9,900,000 becomes
  // roughly 9,900.0005 and is displayed as 9,900.
  EXPECT_EQ(scale, static_cast<double>(0.001f)) << "the single-precision 0.001, widened";
  EXPECT_EQ(Cell(3, 5), "9,900");
  // The user's value was changed meanwhile; unscaling writes the rowset's again.
  CComVariant stale;
  stale.vt = VT_R8;
  stale.dblVal = 1;
  // The planted 1 tells a real refill from a mere reset of the scale. If unscaling only put the
  // factor back to 1, the cell would show 1 and not 9,900,000.
  view_->GetGrid()->SetCell(3, 5, stale);
  records[4] = Record(5, 1, 3, 0);
  Apply(records);
  view_->GetGrid()->GetScale(5, &scale);
  EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(Cell(3, 5), "9,900,000");
  // An unchanged confirm changes nothing.
  const hosted::GridView before = Grid();
  Apply(Unchanged());
  const hosted::GridView after = Grid();
  EXPECT_EQ(after.order, before.order);
  for (size_t i = 0; i < before.columns.size(); ++i) {
    EXPECT_EQ(after.columns[i].kind, before.columns[i].kind);
    EXPECT_EQ(after.columns[i].scale, before.columns[i].scale);
  }
}

TEST_F(LayoutAnswer, TheDialogConfirmedSavesTheLayout) {
  bool played = false;
  // The script must be in place before the command is sent, because the command runs a modal
  // dialog and returns only once that is closed. The flag makes the script act a single time
  // should it be called again. Moving the first entry, ProcessName, down one place puts PID in
  // front.
  window::SetModalScript([&](HWND dlg) {
    if (played) return;
    played = true;
    window::input::ChooseListItem(GetDlgItem(dlg, bramwick::kList), 0);
    window::input::ClickButton(GetDlgItem(dlg, bramwick::kDown));
    window::input::ClickButton(GetDlgItem(dlg, IDOK));
  });
  view_->SendMessage(WM_COMMAND, kCmdColumnLayout);
  window::SetModalScript(nullptr);
  EXPECT_TRUE(played);
  EXPECT_EQ(TitlesInOrder().front(), "PID");
  EXPECT_EQ(IniValue(ini_, "Processes-Table", "ColOrder"),
            "PID,ProcessName,Clockticks Samples,Instructions Retired Samples,Clockticks events");
}

TEST_F(TableViewTest, ToolBarCommandsAndStates) {
  Settings(true, false);
  UseFixtureRowset();
  OpenView();
  CComPtr<ISAMHeaderSubject> subject;
  ASSERT_EQ(view_->ExternalQueryInterface(&IID_ISAMHeaderSubject, reinterpret_cast<void**>(&subject.p)), S_OK);
  // For each toolbar command, sent lists the command ids that reach the theme and calls lists the
  // theme methods it records. Some ids are translated on the way, as 32835 arrives as 32785, while
  // 32837 passes unchanged. Two empty lists mean that the command is accepted without anything
  // reaching the theme.
  struct Command {
    UINT id;
    std::vector<UINT> sent;
    std::vector<std::string> calls;
  } commands[] = {
      {32834, {}, {}},
      {32850, {}, {}},
      {32835, {32785}, {}},
      {32837, {32837}, {}},
      {32840, {32860}, {}},
      {32841, {61503}, {}},
      {32844, {57261}, {}},
      {32845, {}, {"navigate 2"}},
      {32849, {}, {"navigate 6"}},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.id);
    // The theme keeps adding to both records, so they are emptied before each command; otherwise a
    // command would be judged by what earlier ones left behind.
    theme_->commands.clear();
    theme_->calls.clear();
    EXPECT_EQ(subject->ExecuteCommand(c.id), S_OK);
    EXPECT_EQ(theme_->commands, c.sent);
    EXPECT_EQ(theme_->calls, c.calls);
  }
  const std::vector<ButtonState> states = {
      {32835, 1, -1}, {32836, 1, -1}, {32837, 0, -1}, {32838, 0, -1}, {32839, 0, -1}, {32841, 1, 0},
      {32842, 1, 1},  {32844, 1, -1}, {32846, 1, -1}, {32847, 0, -1}, {32850, 0, -1}, {32834, 0, -1},
  };
  ExpectButtonStates(subject, states);
  CComBSTR status;
  EXPECT_EQ(subject->GetStatusText(&status.m_str), S_OK);
  EXPECT_EQ(CString(status.m_str).str(), "6 items, 2 events, 1 item(s) selected.");
}

TEST_F(TableViewTest, LegendColumnsFollowTheFileNameSetting) {
  Settings(true, false);
  UseFixtureRowset();
  OpenView();
  CComPtr<ISAMLegendSubject> legend;
  ASSERT_EQ(view_->ExternalQueryInterface(&IID_ISAMLegendSubject, reinterpret_cast<void**>(&legend.p)), S_OK);
  for (bool path : {false, true}) {
    SerializeDisplayTBxNameState(path, true);
    // Both lists start with one entry to show how each is treated: the title list is replaced, so
    // "stale" must be gone, while the second list is left alone and keeps its single entry.
    std::vector<CString> titles{"stale"}, second{"kept"};
    EXPECT_EQ(legend->GetLegendColumns(&titles, &second), S_OK);
    ASSERT_EQ(titles.size(), path ? 15u : 14u);
    EXPECT_EQ(titles.front().str(), "Activity ID");
    EXPECT_EQ(titles[12].str(), "Ring 3");
    // With the path setting on, "Path" is inserted at index 13 ahead of the titles' end, which
    // makes 15 titles where there were 14.
    EXPECT_EQ(titles[13].str(), path ? "Path" : "Comment");
    EXPECT_EQ(second.size(), 1u);
  }
  std::vector<LegendRow> rows;
  EXPECT_EQ(legend->GetLegendRows(&rows, nullptr, nullptr), E_FAIL) << "no engine request, no rows";
  EXPECT_EQ(legend->Slot5(0), E_NOTIMPL);
}

TEST_F(TableViewTest, WithoutAThemeTheInterfacesAnswerNeutrally) {
  auto* view = new PrList;
  ASSERT_TRUE(frame_.CreateEx(0, nullptr, "none", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
  // The view is created by hand and not through OpenView, so no theme is handed to it and each
  // interface call has to cope without one.
  ASSERT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &frame_, 1, nullptr));
  view_ = view;
  CComPtr<ISAMPresentation> p;
  CComPtr<ISAMHeaderSubject> h;
  ASSERT_EQ(view->ExternalQueryInterface(&IID_ISAMPresentation, reinterpret_cast<void**>(&p.p)), S_OK);
  ASSERT_EQ(view->ExternalQueryInterface(&IID_ISAMHeaderSubject, reinterpret_cast<void**>(&h.p)), S_OK);
  BSTR caption = reinterpret_cast<BSTR>(static_cast<LONG_PTR>(1));  // an out value the view must replace
  EXPECT_EQ(p->GetCaption(&caption), E_FAIL);
  EXPECT_EQ(caption, nullptr);
  BSTR help = reinterpret_cast<BSTR>(static_cast<LONG_PTR>(1));
  // The starting value is deliberately not zero, so the later check proves that the call clears
  // the id even though it fails.
  LONG id = 7;
  EXPECT_EQ(h->GetHelpInfo(&help, &id), E_FAIL);
  EXPECT_EQ(help, nullptr);
  EXPECT_EQ(id, 0);
  LONG a = 0, b = 0, c = 0;
  EXPECT_EQ(h->GetNumOfSelectedItems(&a, &b, &c), E_FAIL);
  // The three counts start at 0 and must add up to -3, which is the total when each is set to -1.
  EXPECT_EQ(a + b + c, -3);
  IUnknown* info = nullptr;
  EXPECT_EQ(p->GetAllColumnsInfo(0, &info), E_POINTER);
  EXPECT_EQ(p->Slot7(nullptr), E_FAIL);
  // One identity for all four.
  CComPtr<IPrDataView> d;
  ASSERT_EQ(p->QueryInterface(IID_IPrDataView, reinterpret_cast<void**>(&d.p)), S_OK);
  CComPtr<IUnknown> u1, u2;
  // COM requires that asking any interface of an object for IUnknown gives the same pointer, and
  // callers compare objects that way. The two requests start from different interfaces to check
  // this.
  p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u1.p));
  d->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u2.p));
  EXPECT_EQ(u1.p, u2.p);
}

TEST_F(TableViewTest, ContextMenuDataViewSlotsAndKeys) {
  Settings(true, false);
  UseFixtureRowset();
  OpenView();
  CComPtr<ISAMPresentation> p;
  ASSERT_EQ(view_->ExternalQueryInterface(&IID_ISAMPresentation, reinterpret_cast<void**>(&p.p)), S_OK);
  // The layout entry goes before the menu's last two items, after a separator.
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  // Three items make the insertion point visible: the result must read 100, separator, layout
  // entry, 101, 102.
  for (UINT id : {100u, 101u, 102u}) menu.AppendMenu(MF_STRING, id, "item");
  EXPECT_EQ(p->ExpandContextMenu(&menu), S_OK);
  ASSERT_EQ(menu.GetMenuItemCount(), 5u);
  EXPECT_EQ(menu.GetMenuItemID(0), 100u);
  EXPECT_EQ(menu.GetMenuState(1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  EXPECT_EQ(menu.GetMenuItemID(2), kCmdColumnLayout);
  CString text;
  menu.GetMenuString(2, text, MF_BYPOSITION);
  EXPECT_EQ(text.str(), "&Column Layout...");
  EXPECT_EQ(menu.GetMenuItemID(3), 101u);

  CComPtr<IPrDataView> d;
  ASSERT_EQ(p->QueryInterface(IID_IPrDataView, reinterpret_cast<void**>(&d.p)), S_OK);
  VARIANT_BOOL multiple = VARIANT_TRUE;
  EXPECT_EQ(d->Method6(0, reinterpret_cast<LONG_PTR>(&multiple)), S_OK);
  EXPECT_EQ(multiple, VARIANT_FALSE) << "one selected row";
  view_->GetGrid()->SelectRows(4, 4, 1);
  EXPECT_EQ(d->Method6(0, reinterpret_cast<LONG_PTR>(&multiple)), S_OK);
  EXPECT_EQ(multiple, VARIANT_TRUE) << "two";
  CComBSTR cell;
  // Despite its name, the call reads here: it returns the text of row 2's process name through the
  // address passed as the last argument. The returned string belongs to the caller, and the
  // CComBSTR frees it.
  EXPECT_EQ(d->SetValue(0, 2, 0, 0, 0, 0, reinterpret_cast<LONG_PTR>(&cell.m_str)), S_OK);
  EXPECT_EQ(CString(cell.m_str).str(), "svchost.exe");
  EXPECT_EQ(d->Method19(0, 0, 0, 1, reinterpret_cast<LONG_PTR>(u"notepad.exe")), S_OK);
  // Finding a text selects its row and drops the earlier selection of rows 1 and 4. The 4 expected
  // here is the zero-based rowset position of notepad.exe. A text that is not found gives S_FALSE,
  // which still counts as success for SUCCEEDED.
  EXPECT_EQ(SelectedData(), std::vector<LONG>{4});
  EXPECT_EQ(d->Method19(0, 0, 0, 1, reinterpret_cast<LONG_PTR>(u"nothing")), S_FALSE);
  // The host's columns: one record per display position.
  CComPtr<IUnknown> columns;
  EXPECT_EQ(d->Columns(0, &columns.p), S_OK);
  CComQIPtr<IPrColumnInfoCollection> collection(columns.p);
  ASSERT_TRUE(collection);
  LONG count = 0;
  collection->get_Count(&count);
  EXPECT_EQ(count, 5);

  // Enter drills down; Shift+Enter does not.
  LONG hwnd = 0;
  view_->GetGrid()->GetWindow(&hwnd);
  ::SetFocus(reinterpret_cast<HWND>(static_cast<LONG_PTR>(hwnd)));
  theme_->calls.clear();
  window::input::SetKeyDown(VK_SHIFT, true);
  window::input::KeyDown(VK_RETURN);
  window::input::KeyUp(VK_RETURN);
  // The queue is emptied while Shift still counts as held, because the view handles the key during
  // the pump. Releasing Shift first would turn this into a plain Enter.
  window::PumpUntilIdle(false);
  window::input::SetKeyDown(VK_SHIFT, false);
  EXPECT_EQ(std::count(theme_->calls.begin(), theme_->calls.end(), "drill 1"), 0);
  window::input::KeyDown(VK_RETURN);
  window::input::KeyUp(VK_RETURN);
  window::PumpUntilIdle(false);
  // The record is not cleared between the two key presses, so a total of one means that the plain
  // Enter alone drilled down.
  EXPECT_EQ(std::count(theme_->calls.begin(), theme_->calls.end(), "drill 1"), 1);
}

// A right click in the grid selects the row under it and shows the theme's
// menu at the pointer, owned by the view; a click outside the rows shows it
// too.
TEST_F(TableViewTest, ARightClickInTheGridShowsTheThemesMenuAtThePointer) {
  Settings(true, false);
  UseFixtureRowset();
  OpenView();
  theme_->menuGiven = true;
  IGridControl* grid = view_->GetGrid();
  LONG handle = 0;
  ASSERT_EQ(grid->GetWindow(&handle), S_OK);
  const HWND gridWindow = reinterpret_cast<HWND>(static_cast<LONG_PTR>(handle));
  struct Shown {
    POINT at;
    HWND owner;
    UINT first;
  };
  std::vector<Shown> shown;
  // The chooser stands in for the user at the popup menu; returning 0 picks nothing, so no command
  // follows. The first item's id is read inside the callback, while the menu is certain to exist.
  window::SetPopupChooser([&](HMENU menu, POINT at, HWND owner) -> UINT {
    shown.push_back({at, owner, ::GetMenuItemID(menu, 0)});
    return 0;
  });
  const RECT cell = hosted::GridCellRect(grid, 3, 1);
  ASSERT_LT(cell.left, cell.right) << "row 3 is in view";
  const LONG third = RowData(3);
  RECT client{};
  ::GetClientRect(gridWindow, &client);
  ASSERT_GT(client.bottom - 4, cell.bottom + 18 * 4) << "room below the rows";
  // The first point is the middle of row 3 vertically, and the second lies 4 pixels above the
  // bottom of the grid's client area, below the last row. The menu has to appear for both, but
  // only the first has a row to select.
  for (POINT inGrid : {POINT{cell.left + 5, (cell.top + cell.bottom) / 2}, POINT{cell.left + 5, client.bottom - 4}}) {
    POINT at = inGrid;
    ::ClientToScreen(gridWindow, &at);
    theme_->calls.clear();
    window::input::MouseMove(at);
    window::input::MouseButton(WM_RBUTTONDOWN, at);
    window::input::MouseButton(WM_RBUTTONUP, at);
    window::PumpUntilIdle(false);
    EXPECT_EQ(std::count(theme_->calls.begin(), theme_->calls.end(), "menu"), 1);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().at.x, at.x);
    EXPECT_EQ(shown.back().at.y, at.y);
    EXPECT_EQ(shown.back().owner, view_->GetSafeHwnd());
    EXPECT_EQ(shown.back().first, 32785u);
  }
  // The chooser refers to the local list of shown menus, so it is removed before the test ends.
  window::SetPopupChooser(nullptr);
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(SelectedData(), std::vector<LONG>{third}) << "the row right-clicked, kept by the click below the rows";
}

// A result dragged over the table: event 22 asks a new request whether it
// may drop (at the enter and at the move), event 4 compares it and tells
// the viewer; refused, or with no request to ask, nothing drops.
TEST_F(TableViewTest, ADraggedResultIsAskedBy22AndComparedBy4) {
  Settings(true, false);
  UseFixtureRowset();
  OpenView();
  using DropRequest = testing_engine::AcceptingRequest;
  testing_engine::RegisteredClass<DropRequest> requests(CLSID_PrVelmoraRequest);
  ASSERT_TRUE(requests.registered());
  CComPtr<IPrDataObject> result;
  ASSERT_EQ(host::CreateDataObject(&result.p), S_OK);
  CComQIPtr<IDataObject> dragged(result.p);
  ASSERT_TRUE(dragged);
  const RECT cell = hosted::GridCellRect(view_->GetGrid(), 2, 2);
  LONG hwnd = 0;
  view_->GetGrid()->GetWindow(&hwnd);
  // The cell's rectangle is in the grid window's client coordinates, while the drag takes a screen
  // point, so the centre of the cell is converted before use.
  POINT at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
  ::ClientToScreen(reinterpret_cast<HWND>(static_cast<LONG_PTR>(hwnd)), &at);

  struct Case {
    const char* name;
    bool registered, accepts;
    DROPEFFECT effect;
    int asked;
    bool compared;
  } cases[] = {
      {"accepted: compared", true, true, DROPEFFECT_COPY, 2, true},
      {"refused by the request", true, false, DROPEFFECT_NONE, 2, false},
      {"no request to ask", false, true, DROPEFFECT_NONE, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Once revoked, the class is not registered again, so the case without a request has to stay
    // last in the table.
    if (!c.registered) requests.Revoke();
    DropRequest::accepts = c.accepts;
    // The counters are static and shared by all instances of the request class, so each case
    // starts them at zero. In the first two cases asked and created must both reach 2: one new
    // request at the enter and another at the move.
    DropRequest::created = DropRequest::asked = 0;
    theme_->calls.clear();
    theme_->compared.Release();
    frame_.codes.clear();
    EXPECT_EQ(classlib::DragOverWindow(dragged, at, 0), c.effect);
    EXPECT_EQ(DropRequest::asked, c.asked);
    EXPECT_EQ(DropRequest::created, c.asked) << "a new request for each question";
    if (c.compared) {
      EXPECT_EQ(theme_->calls, std::vector<std::string>{"compare"});
      EXPECT_TRUE(theme_->compared.IsEqualObject(result)) << "the dragged result is compared";
      // The order matters as well as the codes: after the comparison the viewer is told to update
      // its commands, then the status bar, then to show the legend.
      EXPECT_EQ(frame_.codes, (std::vector<UINT>{SAMN_UPDATEUIINFO, SAMN_UPDATESTATUSBAR, SAMN_SHOWLEGEND}));
    } else {
      EXPECT_TRUE(theme_->calls.empty());
      EXPECT_FALSE(theme_->compared);
    }
  }
  // COM errors caught inside the framework during the drag would otherwise pass unnoticed, so any
  // that were collected are reported as failures.
  for (const classlib::CaughtComError& e : classlib::TakeCaughtComErrors()) ADD_FAILURE() << "caught: " << e.what;
}

TEST_F(TableViewTest, PictureOfTheSortedTable) {
  Settings(true, false);
  UseFixtureRowset();
  CString file(ini_.c_str()), section = Section();
  int position = 3, order = 1;
  SerializeLastSortCol(&file, &section, position, true);
  SerializeLastSortOrder(&file, &section, order, true);
  OpenView("Processes - Table", 760, 260);
  // The sort is on the third column, and this adds row 2 to the selection. Row 4 stays unselected,
  // so its cells can show the sort shade and the ordinary row shade.
  view_->GetGrid()->SelectRows(2, 2, 1);
  // The pending paint messages are handled before the snapshot, so that the picture includes the
  // new selection.
  window::PumpUntilIdle(false);
  const std::string png = Snapshot("table_view_processes.png");
  // The frame's client area starts below its caption.
  CRect window, client;
  frame_.GetWindowRect(&window);
  CRect viewRect;
  view_->GetWindowRect(&viewRect);
  const int ox = viewRect.left - window.left, oy = viewRect.top - window.top;
  IGridControl* grid = view_->GetGrid();
  LONG hwnd = 0;
  grid->GetWindow(&hwnd);
  CRect gridRect;
  ::GetWindowRect(reinterpret_cast<HWND>(static_cast<LONG_PTR>(hwnd)), &gridRect);
  // The picture covers the whole frame with its caption, so a screen position becomes a pixel
  // position by subtracting the frame's top left corner.
  const int gx = gridRect.left - window.left, gy = gridRect.top - window.top;
  // Turns a cell and an offset inside it into a pixel of the picture: the grid's place in the
  // frame, plus the cell's place in the grid, plus the offset. With a grid at 10, a cell at 50 and
  // an offset of 2, the pixel is at 62.
  auto at = [&](LONG row, LONG column, int dx, int dy) {
    const RECT r = hosted::GridCellRect(grid, row, column);
    return POINT{gx + r.left + dx, gy + r.top + dy};
  };
  (void)ox;
  (void)oy;
  const RECT sorted = hosted::GridCellRect(grid, 4, 3);
  ASSERT_GT(sorted.right, sorted.left);
  const std::vector<std::string> px = Probe(png, {at(4, 3, 2, 2), at(4, 2, 2, 2), at(2, 1, 2, 2)});
  ASSERT_EQ(px.size(), 4u);  // the size, then one line a point
  EXPECT_EQ(px[1], Rgba(kSortShade)) << "the sorted column";
  EXPECT_EQ(px[2], Rgba(kRowShade)) << "beside it";
  EXPECT_EQ(px[3], Rgba(GetSysColor(COLOR_HIGHLIGHT))) << "the selected row";
}

}  // namespace
}  // namespace table_view_test
