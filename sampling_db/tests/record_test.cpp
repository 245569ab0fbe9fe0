// The record methods and last-index queries, table-driven over all sixteen
// tables and read back both through the library and through python3.
#include <gtest/gtest.h>

#include "fixture.h"

namespace cindral_test {
namespace {

using Cindral::PrTAction;
using Cindral::PrTActionInsert;
using Cindral::PrTActionMoveFirst;
using Cindral::PrTActionMoveNext;
using Cindral::PrTActionMovePrev;
using Cindral::PrTActionRead;
using Cindral::PrTActionUpdate;
using jet_testkit::Sqlite3;

// Drives the record methods against a fresh database: inserts and updates write columns, moves
// choose the current row, and a read copies that row into the caller's variables. A null pointer
// stands for a column left out of the call. Several tests then close the root and have python3 or
// sqlite3 look at the file, so that an error made alike in writing and reading still shows. The
// version table is kept out of the general round trip because it refuses inserts.
bool IsVersionTable(const Method& m) { return std::string(m.table) == "TblCommonSchemaVersion"; }

// Each table gets one row, which is read back at once through the library. The second loop
// rebuilds the same values from the same seed, so nothing has to be carried over from the first.
TEST_F(FreshDatabase, EveryMethodRoundTripsEveryColumn) {
  for (const Method& m : Methods()) {
    if (IsVersionTable(m)) continue;
    Values written(m);
    written.Fill(m, 1);
    ASSERT_EQ(m.call(root_, PrTActionInsert, written.ptrs.data()), S_OK) << m.name << ": " << root_.GetLastErrorText();

    // Through the library: move to the row, then read every column.
    std::vector<void*> none(m.params.size());
    ASSERT_EQ(m.call(root_, PrTActionMoveFirst, none.data()), S_OK) << m.name;
    // Starts from zeros and null pointers, so a number, date or text that the read skips cannot
    // equal the written value.
    Values read(m);
    ASSERT_EQ(m.call(root_, PrTActionRead, read.ptrs.data()), S_OK) << m.name;
    for (std::size_t i = 0; i < m.params.size(); ++i) {
      const Param& p = m.params[i];
      switch (p.type) {
        case 'i': EXPECT_EQ(read.ints[i], written.ints[i]) << m.name << " " << p.name; break;
        case 'b': EXPECT_EQ(read.bits[i], written.bits[i]) << m.name << " " << p.name; break;
        case 'd': EXPECT_EQ(read.dates[i], written.dates[i]) << m.name << " " << p.name; break;
        default:
          // Must stop the test on null, because the next line builds a string from this pointer.
          ASSERT_NE(read.text_ptrs[i], nullptr);
          EXPECT_EQ(std::u16string(read.text_ptrs[i]), written.texts[i]) << m.name << " " << p.name;
      }
    }
    // With one row in the table, the step after the first must run off the end.
    EXPECT_EQ(m.call(root_, PrTActionMoveNext, none.data()), Ombrath::DB_S_ENDOFROWSET) << m.name;
  }
  root_.Close();
  // Through an independent reader: each value stands in the column it names.
  for (const Method& m : Methods()) {
    if (IsVersionTable(m)) continue;
    Values written(m);
    written.Fill(m, 1);
    auto rows = RowsOf(path_, m.table);
    ASSERT_EQ(rows.size(), 1u) << m.name;
    // Map equality also compares the column names, so a missing, extra or swapped column fails as
    // surely as a wrong value.
    EXPECT_EQ(rows[0], written.Expected(m)) << m.name;
  }
}

// The version row is there as soon as the database has been created. Both writes are refused, and
// the count at the end shows that the insert added no second row.
TEST_F(FreshDatabase, VersionRowReadsAndRefusesWrites) {
  const Method& m = MethodFor("TblCommonSchemaVersion");
  std::vector<void*> none(m.params.size());
  ASSERT_EQ(m.call(root_, PrTActionMoveFirst, none.data()), S_OK);
  Values v(m);
  ASSERT_EQ(m.call(root_, PrTActionRead, v.ptrs.data()), S_OK);
  EXPECT_EQ(v.ints[0], 1);
  EXPECT_EQ(v.ints[1], 22);
  EXPECT_EQ(v.ints[2], 122);
  EXPECT_EQ(std::u16string(v.text_ptrs[3]), u"1.22R");
  // Replaces what the read stored with a full set of values inside their limits, so neither a null
  // nor an overlong text can explain the refusals.
  v.Fill(m, 3);
  EXPECT_EQ(m.call(root_, PrTActionInsert, v.ptrs.data()), E_UNEXPECTED);
  EXPECT_EQ(m.call(root_, PrTActionUpdate, v.ptrs.data()), E_UNEXPECTED);
  root_.Close();
  EXPECT_EQ(Sqlite3(path_, "SELECT count(*) FROM TblCommonSchemaVersion").out, "1\n");
}

TEST_F(FreshDatabase, MovesOverZeroOneAndThreeRows) {
  struct Case {
    int rows;
    const char* script;    // F first, N next, P previous
    const char* expected;  // thread index reached, '-' for the end of the rows
  };
  // In the last case F reaches row 1, P steps before it and gives a dash, and the two N moves then
  // reach rows 1 and 2. Both ends are thus positions that a move can come back from.
  const Case cases[] = {
      {0, "FNP", "---"},
      {1, "FNPP", "1-1-"},
      {3, "FNNNP", "123-3"},  // back from past the end: the last row
      {3, "FPNN", "1-12"},
  };
  for (const Case& c : cases) {
    // Each case works on rows of its own: a new database over the old one.
    ASSERT_EQ(root_.Create(W(path_), u""), S_OK);
    for (int i = 1; i <= c.rows; ++i) {
      std::int32_t index = i;
      // Only the index is given; the other eight columns stay NULL, which is enough to tell the
      // rows apart.
      ASSERT_EQ(root_.ThreadsRecord(PrTActionInsert, &index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr),
                S_OK);
    }
    std::string got;
    for (const char* a = c.script; *a; ++a) {
      PrTAction action = *a == 'F' ? PrTActionMoveFirst : *a == 'N' ? PrTActionMoveNext : PrTActionMovePrev;
      HRESULT hr =
          root_.ThreadsRecord(action, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      // Set to -1 before every read, so the 0 expected past either end must have been written by
      // the read itself.
      std::int32_t index = -1;
      HRESULT read = root_.ThreadsRecord(PrTActionRead, &index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr);
      EXPECT_EQ(read, hr) << "a read answers the move before it";
      if (hr == S_OK) {
        // One digit per step, which holds only while the indexes stay below ten.
        got += static_cast<char>('0' + index);
      } else {
        EXPECT_EQ(hr, Ombrath::DB_S_ENDOFROWSET);
        EXPECT_EQ(index, 0) << "no row: the buffer reads as NULL";
        got += '-';
      }
    }
    EXPECT_EQ(got, c.expected) << c.rows << " rows, " << c.script;
  }
}

TEST_F(FreshDatabase, PartialInsertLeavesNullsThatReadAsZero) {
  const Method& m = MethodFor("TblThreads");
  Values full(m);
  full.Fill(m, 2);
  ASSERT_EQ(m.call(root_, PrTActionInsert, full.ptrs.data()), S_OK);
  Values partial(m);
  partial.Fill(m, 3);
  partial.Keep(m, {"FldThreadIndex", "FldTID"});
  ASSERT_EQ(m.call(root_, PrTActionInsert, partial.ptrs.data()), S_OK);
  // The full row has index 2001 and the partial one 3001, so the query should answer 3001.
  EXPECT_EQ(root_.GetLastThreadIndex(), std::max(full.ints[0], partial.ints[0]));

  // Read the full row, then the partial one into the same variables: the
  // NULL columns must not keep the first row's values.
  std::vector<void*> none(m.params.size());
  // One set of variables serves both reads. After the first, FldProcessIndex holds 2004, and the
  // second has to overwrite that with 0.
  Values read(m);
  ASSERT_EQ(m.call(root_, PrTActionMoveFirst, none.data()), S_OK);
  ASSERT_EQ(m.call(root_, PrTActionRead, read.ptrs.data()), S_OK);
  ASSERT_EQ(m.call(root_, PrTActionMoveNext, none.data()), S_OK);
  ASSERT_EQ(m.call(root_, PrTActionRead, read.ptrs.data()), S_OK);
  EXPECT_EQ(read.ints[0], partial.ints[0]);
  EXPECT_EQ(read.ints[1], partial.ints[1]);
  EXPECT_EQ(read.ints[3], 0);  // FldProcessIndex
  EXPECT_EQ(std::u16string(read.text_ptrs[6]), u"");
  root_.Close();
  // The library reads NULL as 0 or empty text, so only the file can show that the columns really
  // are NULL. The highest rowid belongs to the partial row.
  EXPECT_EQ(Sqlite3(path_,
                    "SELECT typeof(FldProcessIndex), typeof(FldUserDefinedName), typeof(FldTID) FROM TblThreads "
                    "ORDER BY rowid DESC LIMIT 1")
                .out,
            "null|null|integer\n");
}

TEST_F(FreshDatabase, UpdateTouchesOnlyTheGivenColumns) {
  const Method& m = MethodFor("TblThreads");
  Values full(m);
  full.Fill(m, 4);
  ASSERT_EQ(m.call(root_, PrTActionInsert, full.ptrs.data()), S_OK);
  std::vector<void*> none(m.params.size());
  Values change(m);
  change.Fill(m, 8);
  change.Keep(m, {"FldUserDefinedName"});
  // The insert has not made its row the current one, so an update needs a move first.
  EXPECT_EQ(m.call(root_, PrTActionUpdate, change.ptrs.data()), Ombrath::DB_E_BADROWHANDLE) << "no current row";
  ASSERT_EQ(m.call(root_, PrTActionMoveFirst, none.data()), S_OK);
  ASSERT_EQ(m.call(root_, PrTActionUpdate, change.ptrs.data()), S_OK);
  root_.Close();
  // Starts from the whole original row and replaces a single entry. FldTID must therefore still be
  // 4002 and not the 8002 that the change holds but does not pass.
  auto expected = full.Expected(m);
  expected["FldUserDefinedName"] = change.Expected(m)["FldUserDefinedName"];
  auto rows = RowsOf(path_, "TblThreads");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], expected);
}

TEST_F(FreshDatabase, OverLongTextIsRefusedAndLongMemoKept) {
  const Method& m = MethodFor("TblActivitySummary");
  Values v(m);
  v.Fill(m, 1);
  v.texts[2] += u"x";  // FldHostComputerName, CHAR(50), one past its limit
  // Appending can move the string's buffer, so the pointer is taken again. The entry in ptrs aims
  // at this slot and needs no change.
  v.text_ptrs[2] = v.texts[2].c_str();
  EXPECT_EQ(m.call(root_, PrTActionInsert, v.ptrs.data()), Ombrath::DB_E_ERRORSOCCURRED);
  // Asked before the index query below, because queries set the result word as well.
  EXPECT_EQ(root_.GetLastResult(), Ombrath::DB_E_ERRORSOCCURRED);
  EXPECT_EQ(root_.GetLastActivitySummaryIndex(), 0) << "nothing was written";
  // Brings the host name back to exactly 50 units and renews its pointer, leaving the memo as the
  // only unusual value.
  v.Fill(m, 1);
  v.texts[3] = std::u16string(100000, u'€');  // MEMO: no limit
  v.text_ptrs[3] = v.texts[3].c_str();
  ASSERT_EQ(m.call(root_, PrTActionInsert, v.ptrs.data()), S_OK);
  std::vector<void*> none(m.params.size());
  Values read(m);
  ASSERT_EQ(m.call(root_, PrTActionMoveFirst, none.data()), S_OK);
  ASSERT_EQ(m.call(root_, PrTActionRead, read.ptrs.data()), S_OK);
  EXPECT_EQ(std::u16string(read.text_ptrs[3]), v.texts[3]);
}

TEST_F(FreshDatabase, ActionsOutsideTheListAnswerUnexpectedAndMoveNothing) {
  std::int32_t index = 5;
  ASSERT_EQ(root_.ThreadsRecord(PrTActionInsert, &index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr),
            S_OK);
  ASSERT_EQ(root_.ThreadsRecord(PrTActionMoveFirst, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr),
            S_OK);
  for (int bad : {6, -1, 1000}) {
    EXPECT_EQ(root_.ThreadsRecord(static_cast<PrTAction>(bad), &index, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr),
              E_UNEXPECTED)
        << bad;
  }
  // Starts at 0, so a 5 can only come from the row that was current before the refused calls.
  std::int32_t read = 0;
  root_.ThreadsRecord(PrTActionRead, &read, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(read, 5) << "still on the same row";
}

// The root has never been opened. The 77 must survive the insert and the read, unlike a read past
// the end of an open table, which writes 0.
TEST(ClosedRoot, RecordsAndQueriesFailWithoutTouchingAnything) {
  CindralRoot root;
  std::int32_t index = 77;
  EXPECT_EQ(root.ThreadsRecord(PrTActionMoveFirst, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
            E_UNEXPECTED);
  EXPECT_EQ(root.ThreadsRecord(PrTActionInsert, &index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr),
            E_UNEXPECTED);
  EXPECT_EQ(
      root.ThreadsRecord(PrTActionRead, &index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      E_UNEXPECTED)
      << "a read answers the word as it stands";
  EXPECT_EQ(index, 77);
  // The same 0 that an empty table gives; only the result word, checked next, tells the two apart.
  EXPECT_EQ(root.GetLastThreadIndex(), 0);
  EXPECT_TRUE(FAILED(root.GetLastResult())) << "a failed query says so in the result word";
}

// The twelve last-index queries over empty and filled tables.
TEST_F(FreshDatabase, LastIndexQueries) {
  struct Query {
    const char* table;
    const char* column;
    std::int32_t (CindralRoot::*query)();
  };
  const Query queries[] = {
      {"TblActivitySummary", "FldActivitySummaryIndex", &CindralRoot::GetLastActivitySummaryIndex},
      {"TblEventActivity", "FldEventActivityIndex", &CindralRoot::GetLastEventActivityIndex},
      {"TblHelpFiles", "FldHelpFileIndex", &CindralRoot::GetLastHelpFileIndex},
      {"TblEventObjects", "FldEventObjectIndex", &CindralRoot::GetLastEventObjectIndex},
      {"TblEvents", "FldEventIndex", &CindralRoot::GetLastEventIndex},
      {"TblModuleNames", "FldModuleNameIndex", &CindralRoot::GetLastModuleNameIndex},
      {"TblModuleSections", "FldModuleSectionIndex", &CindralRoot::GetLastModuleSectionIndex},
      {"TblProcesses", "FldProcessIndex", &CindralRoot::GetLastProcessIndex},
      {"TblRootFiles", "FldRootFileIndex", &CindralRoot::GetLastRootFileIndex},
      {"TblSamples", "FldSampleIndex", &CindralRoot::GetLastSampleIndex},
      {"TblSamplesOverTime", "FldSampleOverTimeIndex", &CindralRoot::GetLastSampleOverTimeIndex},
      {"TblThreads", "FldThreadIndex", &CindralRoot::GetLastThreadIndex},
  };
  struct Fill {
    std::vector<std::int32_t> indexes;
    std::int32_t expected;
  };
  // The all-negative fill must answer -1, which a maximum counted up from 0 would miss. It has to
  // stay last, because the check after the loop expects its rows in the file.
  const Fill fills[] = {{{}, 0}, {{5, 2, 9}, 9}, {{-3, -1}, -1}};
  for (const Query& q : queries) {
    const Method& m = MethodFor(q.table);
    // Finds the position of the index column, for example 2 for FldSampleOverTimeIndex. The search
    // ends only on a match, so each query must name a column of its table.
    std::size_t slot = 0;
    while (std::string(m.params[slot].name) != q.column) ++slot;
    for (const Fill& f : fills) {
      ASSERT_EQ(root_.Create(W(path_), u""), S_OK);
      for (std::int32_t index : f.indexes) {
        Values v(m);
        v.Fill(m, 1);
        // Set after Fill, which would overwrite it. The pointer for this slot already aims here.
        v.ints[slot] = index;
        v.Keep(m, {q.column});
        ASSERT_EQ(m.call(root_, PrTActionInsert, v.ptrs.data()), S_OK) << q.table;
      }
      EXPECT_EQ((root_.*q.query)(), f.expected) << q.table << " with " << f.indexes.size() << " rows";
      // Holds for the empty fill too: there 0 is a real answer and not a failure.
      EXPECT_EQ(root_.GetLastResult(), S_OK) << q.table;
    }
    root_.Close();
    // The peer agrees with the last fill.
    EXPECT_EQ(Sqlite3(path_, std::string("SELECT MAX(") + q.column + ") FROM " + q.table).out, "-1\n") << q.table;
  }
}

}  // namespace
}  // namespace cindral_test
