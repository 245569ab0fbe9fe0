// The selection summary beside a table view of the recording theme: labels
// and totals of the selected rows (checked against SQLite's SUM over the
// same rows), processor columns labelled with their event and processor,
// activity ids after the labels, no selection, the theme taken only from
// the hidden window, the kept user sort, the hint filter, "Summary Panel"
// saved when the pane goes, and the pane's picture.
#include <gtest/gtest.h>

#include "com/runtime.h"
#include "maltrove/presentations/summary_pane.h"
#include "table_view_fixture.h"
#include "window/system.h"
#include "window_test_support.h"

namespace table_view_test {
namespace {

// Opens a table view and a summary pane over one recording theme, each in its own frame, then
// checks what the pane's grid shows for a given selection. A test calls OpenBoth first, marks
// table rows with Select, has the pane refill through Update, and reads the result back with Rows
// as text. Both windows share theme_, so the pane's frame has to go before the base class frees
// the theme.
class SummaryPaneTest : public TableViewTest {
 protected:
  void OpenBoth(IRowset* rowset = nullptr) {
    UseFixtureRowset(rowset);
    OpenView();
    ASSERT_TRUE(paneFrame_.CreateEx(0, nullptr, "Selection Summary", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 220,
                                    nullptr, nullptr));
    pane_ = new SummaryPane;
    CRect client;
    paneFrame_.GetClientRect(&client);
    ASSERT_TRUE(pane_->Create(nullptr, "", WS_CHILD | WS_VISIBLE, client, &paneFrame_, AFX_IDW_PANE_FIRST, nullptr));
    // The theme has to arrive before WM_INITIALUPDATE, the same order OpenView uses for the table.
    SendViewInit(pane_, theme_.get());
    pane_->SendMessage(WM_INITIALUPDATE);
    pane_->MoveWindow(client);
    theme_->SetLastActiveView(view_);
    window::PumpUntilIdle(false);
  }
  void TearDown() override {
    // A test may already have destroyed the frame; otherwise it goes here, while the theme the
    // pane points to still exists.
    if (paneFrame_.m_hWnd) paneFrame_.DestroyWindow();
    TableViewTest::TearDown();
  }
  void Select(std::vector<LONG> gridRows) {
    IGridControl* grid = view_->GetGrid();
    LONG n = 0;
    grid->RowCount(&n);
    // Grid rows count from 1. The whole range is deselected first, so an empty list leaves nothing
    // selected and earlier selections do not add up.
    grid->SelectRows(1, n, 0);
    for (LONG r : gridRows) grid->SelectRows(r, r, 1);
  }
  void Update(LONG hint = SummaryPane::kAuxiliaryHint) {
    CComPtr<ISAMPresentation> p;
    ASSERT_EQ(pane_->ExternalQueryInterface(&IID_ISAMPresentation, reinterpret_cast<void**>(&p.p)), S_OK);
    EXPECT_EQ(p->UpdateView(nullptr, hint, nullptr), S_OK);
  }
  // "label=total" per row, in the grid's order.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    IGridControl* grid = pane_->GetGrid();
    LONG n = 0;
    grid->RowCount(&n);
    for (LONG r = 1; r <= n; ++r) {
      CComVariant label, total;
      grid->GetCell(r, pane_->ColumnIds()[0], &label);
      grid->GetCell(r, pane_->ColumnIds()[1], &total);
      char buf[64];
      // %g keeps six significant digits, so 1200000 reads as 1.2e+06 and 9.811938 as 9.81194;
      // expected texts must be written in that form.
      std::snprintf(buf, sizeof buf, "%g", total.dblVal);
      out.push_back(CString(label.bstrVal).str() + "=" + buf);
    }
    return out;
  }

  CWnd paneFrame_;
  SummaryPane* pane_ = nullptr;
};

TEST_F(SummaryPaneTest, TotalsOfTheSelectedRowsAsSqliteSumsThem) {
  OpenBoth();
  // Grid rows 2 and 3 are svchost.exe and analyzer.exe: 75 + 990 = 1065 clockticks and 310 + 15 =
  // 325 instructions. The computed columns are summed too: 1065 * 10000 events, and 1065 * 100 /
  // 1223 = 87.0809 percent, 1223 being the clockticks of all six rows.
  struct Case {
    std::vector<LONG> gridRows;
    std::vector<std::string> rows;
  } cases[] = {
      {{}, {}},
      {{1}, {"Clockticks=120", "Instructions Retired=40", "Clockticks events=1.2e+06", "Clockticks %=9.81194"}},
      {{2, 3}, {"Clockticks=1065", "Instructions Retired=325", "Clockticks events=1.065e+07", "Clockticks %=87.0809"}},
  };
  // One pane serves all the cases, so each refresh must also replace the rows left by the case
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gridRows.size());
    Select(c.gridRows);
    Update();
    EXPECT_EQ(Rows(), c.rows);
  }
  // The independent check: SQLite's SUM over the same two rows.
  std::string sql =
      "import sqlite3\nc = sqlite3.connect(':memory:')\n"
      "c.execute('create table t (p text, id int, clockticks real, instructions real)')\n";
  // All six rows go into the table; the query's where clause picks the two that the last case
  // selects.
  for (const FixtureRow& r : rows_)
    sql += "c.execute(\"insert into t values ('" + r.process + "', " + std::to_string(r.id) + ", " +
           std::to_string(r.clockticks) + ", " + std::to_string(r.instructions) + ")\")\n";
  sql +=
      "print('%g %g' % c.execute(\"select sum(clockticks), sum(instructions) from t where p in "
      "('svchost.exe', 'analyzer.exe')\").fetchone())\n";
  const std::string sums = Python(sql);
  // Without output from Python only this cross-check is skipped; the pane's totals were already
  // compared above.
  if (sums.empty()) GTEST_SKIP() << "python3 is not available";
  EXPECT_EQ(sums, "1065 325");
}

TEST_F(SummaryPaneTest, ProcessorColumnsCarryTheirEventAndProcessorInTheLabel) {
  // Clockticks split over two processors: a quarter on the first.
  std::vector<std::vector<pelorin::oledb::MemoryCell>> cells;
  // The rows must keep the order of rows_, because UseFixtureRowset fills the computed columns by
  // row index from it.
  for (const FixtureRow& r : rows_)
    cells.push_back({std::u16string(r.process.begin(), r.process.end()), r.id, r.clockticks, r.clockticks / 4,
                     r.clockticks * 3 / 4});
  CComPtr<IRowset> rowset;
  rowset.p = pelorin::oledb::CreateMemoryRowset(
      {{u"ProcessName", DBTYPE_WSTR, 40},
       {u"PID", DBTYPE_I4},
       {u"Clockticks", DBTYPE_R8},
       {u"0", DBTYPE_R8},
       {u"1", DBTYPE_R8}},
      cells, &IID_IPrRowsetColumns,
      FixtureMetadata({{u"ProcessName", 0}, {u"PID", 0}, {u"Clockticks", 0x20}, {u"0", 0x20000}, {u"1", 0x20000}}));
  OpenBoth(rowset);
  // Clockticks come to 120 + 75 = 195, so the processors should show 48.75 and 146.25.
  Select({1, 2});
  Update();
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 5u) << "three event-iterator columns, then the two computed ones";
  auto label = [](const std::string& row) { return row.substr(0, row.find('=')); };
  auto total = [](const std::string& row) { return std::stod(row.substr(row.find('=') + 1)); };
  EXPECT_EQ(label(rows[0]), "Clockticks");
  EXPECT_EQ(label(rows[1]), "Clockticks - Processor0") << "the event's name, then the processor's title";
  EXPECT_EQ(label(rows[2]), "Clockticks - Processor1");
  EXPECT_GT(total(rows[0]), 0);
  // (The totals are read back as printed, to six digits.)
  EXPECT_NEAR(total(rows[1]), total(rows[0]) / 4, total(rows[0]) * 1e-5);
  EXPECT_NEAR(total(rows[2]), total(rows[0]) * 3 / 4, total(rows[0]) * 1e-5);
  EXPECT_EQ(label(rows[3]), "Clockticks events");
}

TEST_F(SummaryPaneTest, OnlyTheHiddenWindowHandsThePaneItsTheme) {
  OpenBoth();
  CWnd other;
  ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr));
  RecordingTheme stranger(home_.path() + "/other.tb5");
  // The control id and notification code stay those of the hidden window, so the sender's handle
  // is all that differs from the accepted call below.
  SendViewInit(pane_, &stranger, other.m_hWnd);
  EXPECT_EQ(pane_->GetTheme(), theme_.get()) << "another window cannot hand the pane a theme";
  SendViewInit(pane_, &stranger);
  EXPECT_EQ(pane_->GetTheme(), &stranger);
  // The stranger is a local that dies with this test, while the pane lives until TearDown, so the
  // pane gets the fixture's theme back first.
  SendViewInit(pane_, theme_.get());
  other.DestroyWindow();
}

TEST_F(SummaryPaneTest, ActivityIdsHintsAndTheKeptSort) {
  OpenBoth();
  // The ids go by column index: 7 belongs to column 2, Clockticks, and the computed columns'
  // labels stay without one.
  theme_->SetActivityIds({-1, -1, 7, -1});
  Select({1, 2});
  // The grid is emptied so that rows from an earlier refresh cannot be mistaken for an answer to
  // the next hint.
  pane_->GetGrid()->RemoveAllRows();
  Update(0x80000000);  // not an auxiliary update: nothing
  EXPECT_TRUE(Rows().empty());
  Update();
  ASSERT_EQ(Rows().size(), 4u);
  EXPECT_EQ(Rows()[0], "Clockticks(7)=195") << "the id directly after the label";
  // The user's sort by total, descending, is kept by later refreshes.
  IGridControl* grid = pane_->GetGrid();
  // A single click on the total column's header is enough for the descending order expected below.
  windows_test::ClickInGrid(grid, hosted::GridHeaderRect(grid, pane_->ColumnIds()[1]));
  EXPECT_EQ(pane_->SortColumn(), pane_->ColumnIds()[1]);
  // A different selection forces new totals: (120 + 75 + 990) * 10000 = 1.185e+07 events, the
  // largest of the four, must come first.
  Select({1, 2, 3});
  Update();
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "Clockticks events=1.185e+07") << "largest first";
  windows_test::SavePicture(gdi::RenderWindow(paneFrame_.m_hWnd), "summary_pane");
}

TEST_F(SummaryPaneTest, SavesSummaryPanelWhenItGoes) {
  OpenBoth();
  // Destroying the frame takes the child pane with it, which has to write the setting before the
  // file is read.
  paneFrame_.DestroyWindow();
  const std::string value = IniValue(ini_, "Processes-General", "Summary Panel");
  EXPECT_TRUE(value == "Yes" || value == "No") << value;
}

}  // namespace
}  // namespace table_view_test
