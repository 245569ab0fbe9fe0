// The selection descriptor: the item text form, level counts and resets, the
// window-reuse words across copy and assignment, and the report payload's own
// copies of what it carries.
#include <gtest/gtest.h>

#include <memory>

#include "maltrove/data/descriptor.h"

namespace {

// Checks the selection descriptor's value types through their public fields and methods. Item
// builds a fully specified PrSamItem, so the text tests can write one with SerializeText, read the
// text into another item and compare field by field. The level and descriptor tests fill
// containers directly and then look at what Reset, copying and assignment leave behind. The report
// test changes and destroys its inputs before reading the report, so a payload that merely
// borrowed them would fail there.
PrSamItem Item(const char* a, const char* b, const char* c, const char* d, const char* e, bool selected) {
  PrSamItem item;
  item.m_strFirst = a;
  item.m_strSecond = b;
  item.m_strThird = c;
  item.m_strFourth = d;
  item.m_strFifth = e;
  item.m_bSelected = selected;
  return item;
}

TEST(SamItem, WritesFiveTextsAndTheFlagEachEndedByALineBreak) {
  const struct {
    PrSamItem item;
    const char* text;
  } cases[] = {
      {Item("a", "b", "", "d", "", true), "a\nb\n\nd\n\n1\n"},
      {Item("proc", "0x10", "r", "/p/", "s", false), "proc\n0x10\nr\n/p/\ns\n0\n"},
      {Item("", "", "", "", "", true), "\n\n\n\n\n1\n"},
  };
  for (const auto& c : cases) {
    // SerializeText also loads into its object when the second argument is true, so it needs a
    // mutable copy of the const table entry.
    PrSamItem item = c.item;
    CString text;
    item.SerializeText(text, false);
    EXPECT_EQ(text, c.text);
    PrSamItem back;
    // Starting from the opposite flag forces the read to set it; a read that skipped the sixth
    // token would fail the last check.
    back.m_bSelected = !c.item.m_bSelected;
    back.SerializeText(text, true);
    EXPECT_EQ(back.m_strFirst, c.item.m_strFirst);
    EXPECT_EQ(back.m_strSecond, c.item.m_strSecond);
    EXPECT_EQ(back.m_strThird, c.item.m_strThird);
    EXPECT_EQ(back.m_strFourth, c.item.m_strFourth);
    EXPECT_EQ(back.m_strFifth, c.item.m_strFifth);
    EXPECT_EQ(back.m_bSelected, c.item.m_bSelected) << c.text;
  }
}

// A "0" or "yes" flag reads as false, while "1", an empty token or a missing one reads as true.
// The "word" row shows that text without a closing line break is not taken as a token.
TEST(SamItem, ReadsMissingTokensAsEmptyAndTheFlagFromTheSixth) {
  const struct {
    const char* text;
    const char* first;
    const char* fifth;
    bool selected;
  } cases[] = {
      {"word\n", "word", "", true},  // one word: every later token empty, flag set
      {"word", "", "", true},        // no line break at all: nothing is read
      {"a\nb\nc\nd\ne\n0\n", "a", "e", false},
      {"a\nb\nc\nd\ne\n1\n", "a", "e", true},
      {"a\nb\nc\nd\ne\n\n", "a", "e", true},  // empty flag token
      {"a\nb\nc\nd\ne\nyes\n", "a", "e", false},
      {"a\nb\nc\nd\ne\n1", "a", "e", true},  // last token without its line break
  };
  for (const auto& c : cases) {
    // Every text starts as "x" and the flag as false, so a missing token has to overwrite the old
    // value rather than leave it.
    PrSamItem item = Item("x", "x", "x", "x", "x", false);
    CString text = c.text;
    item.SerializeText(text, true);
    EXPECT_EQ(item.m_strFirst, c.first) << c.text;
    EXPECT_EQ(item.m_strFifth, c.fifth) << c.text;
    EXPECT_EQ(item.m_bSelected, c.selected) << c.text;
  }
}

TEST(SamItem, IntegersStartAtMinusOne) {
  const PrSamItem a;
  // The two-text constructor leaves the item selected; the level counts below rely on that
  // default.
  const PrSamItem b("n", "1");
  EXPECT_EQ(a.m_nFirst, -1);
  EXPECT_EQ(a.m_nSecond, -1);
  EXPECT_EQ(b.m_nFirst, -1);
  EXPECT_TRUE(b.m_bSelected);
}

TEST(SamLevels, CountSelectedItemsAndResetKeepsThreadDataSourceNames) {
  PrSamThreadObjects threads;
  threads.m_bIdentifier = false;
  threads.m_Processes = {PrSamItem("p", "1"), PrSamItem("p", "1"), PrSamItem("q", "2")};
  threads.m_Threads = {PrSamItem("t1", "10"), PrSamItem("t2", "11"), PrSamItem("t3", "12")};
  // Deselecting one of three threads brings the selected count to 2 while the item count stays at
  // 3.
  threads.m_Threads[1].m_bSelected = false;
  // These names must outlive Reset, unlike the item lists, which it empties.
  threads.m_DataSourceNames = {"a.sdb", "b.sdb"};
  EXPECT_EQ(threads.GetItemCount(), 3);
  EXPECT_EQ(threads.GetSelectedItemCount(), 2);
  threads.Reset();
  EXPECT_TRUE(threads.m_bIdentifier);
  EXPECT_TRUE(threads.m_Processes.empty());
  EXPECT_TRUE(threads.m_Threads.empty());
  EXPECT_EQ(threads.m_DataSourceNames.size(), 2u);

  PrSamModuleObjects modules;
  modules.m_Modules = {PrSamItem("m", "1")};
  // Row levels have to be cleared along with the modules, or they would describe rows that are
  // gone.
  modules.m_RowLevels = {2};
  EXPECT_EQ(modules.GetItemCount(), 1);
  modules.Reset();
  EXPECT_TRUE(modules.m_RowLevels.empty());
  EXPECT_EQ(modules.GetItemCount(), 0);
}

TEST(SamInfo, CopyKeepsWindowWordsAssignmentZeroesThem) {
  PrSamInfo source;
  source.m_nFirst = 4;
  source.m_ResultFiles = {"/r/a.tb5"};
  source.m_strSelectedEvent = "Clockticks";
  source.m_Threads.m_DataSourceNames = {"x"};
  // Nonzero words make the two ways of duplicating distinguishable: the copy constructor keeps 7
  // and 9, assignment yields 0 and 0.
  source.m_nReuseFirst = 7;
  source.m_nReuseSecond = 9;

  PrSamInfo copy(source);
  EXPECT_EQ(copy.m_nReuseFirst, 7u);
  EXPECT_EQ(copy.m_nReuseSecond, 9u);
  EXPECT_EQ(copy.m_nFirst, 4);

  PrSamInfo assigned;
  // Presetting 3 shows that assignment actively clears the target's word, neither keeping the old
  // 3 nor taking the source's 7.
  assigned.m_nReuseFirst = 3;
  assigned = source;
  EXPECT_EQ(assigned.m_nReuseFirst, 0u);
  EXPECT_EQ(assigned.m_nReuseSecond, 0u);
  EXPECT_EQ(assigned.m_ResultFiles, source.m_ResultFiles);
  EXPECT_EQ(assigned.m_strSelectedEvent, "Clockticks");
  EXPECT_EQ(assigned.m_Threads.m_DataSourceNames.size(), 1u);

  // The copy still holds 7 and 9 here, so the zero checked below comes from Reset itself.
  copy.Reset();
  EXPECT_EQ(copy.m_nFirst, -1);
  EXPECT_EQ(copy.m_nThird, -1);
  EXPECT_TRUE(copy.m_ResultFiles.empty());
  EXPECT_EQ(copy.m_nReuseFirst, 0u);
  // Read as a LONG, ALL_RANGE equals the -1 that Reset puts into the number fields.
  EXPECT_EQ(static_cast<LONG>(PrSamInfo::ALL_RANGE), -1);
}

TEST(ExcelReportInfo, KeepsItsOwnRowsetAndRowsAfterTheOriginalsGo) {
  auto theme = std::make_unique<Rowset>();
  theme->AddColumn("Clockticks events", 3, 0, 1003, 1000, 50.0);
  theme->SetCellInteger(2, 0, 42);
  DWORD rows[] = {5, 1, 9};

  PrExcelReportInfo report;
  EXPECT_EQ(report.GetSamRowset(), nullptr);
  EXPECT_EQ(report.GetNSelectedRows(), 0);
  report.SetSamRowset(theme.get());
  report.SetSamSelectedRows(rows, 3);
  // Changing the caller's array after the call exposes a kept pointer: the first row would then
  // read 77 instead of 5.
  rows[0] = 77;
  // Emptying the rowset before freeing it means a payload sharing its contents would lose the cell
  // and the title.
  theme->Reset();
  theme.reset();

  ASSERT_NE(report.GetSamRowset(), nullptr);
  double v = 0;
  // The cell was stored as the integer 42 and comes back converted to 42.0.
  EXPECT_TRUE(report.GetSamRowset()->GetCellAsDouble(2, 0, v));
  EXPECT_EQ(v, 42.0);
  EXPECT_EQ(report.GetSamRowset()->GetColumnAt(0).m_strTitle, "Clockticks events");
  ASSERT_EQ(report.GetNSelectedRows(), 3);
  EXPECT_EQ(report.GetSelectedRows()[0], 5u);
  EXPECT_EQ(report.GetSelectedRows()[2], 9u);

  // Copies and assignments carry copies of their own, too.
  auto copy = std::make_unique<PrExcelReportInfo>(report);
  PrExcelReportInfo assigned;
  assigned = *copy;
  EXPECT_NE(copy->GetSamRowset(), report.GetSamRowset());
  EXPECT_NE(copy->GetSelectedRows(), report.GetSelectedRows());
  // The assigned report must survive the object it was assigned from, so the source is destroyed
  // before its cells and rows are read.
  copy.reset();
  ASSERT_NE(assigned.GetSamRowset(), nullptr);
  EXPECT_TRUE(assigned.GetSamRowset()->GetCellAsDouble(2, 0, v));
  EXPECT_EQ(v, 42.0);
  EXPECT_EQ(assigned.GetSelectedRows()[1], 1u);

  // Null arguments clear the payload, returning both getters to null.
  report.SetSamRowset(nullptr);
  report.SetSamSelectedRows(nullptr, 0);
  EXPECT_EQ(report.GetSamRowset(), nullptr);
  EXPECT_EQ(report.GetSelectedRows(), nullptr);
}

}  // namespace
