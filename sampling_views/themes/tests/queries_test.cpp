// The sampling and marks database queries on real databases through the Jet
// provider and an engine data source over the provider face, held against
// the sqlite3 program and python3 on the same files.
#include "maltrove/data/queries.h"

#include "base/text.h"
#include "maltrove/datasource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "fixtures.h"
#include "jet/store.h"
#include "testkit/testkit.h"

namespace queries_test {
namespace {

// Runs the query functions on database files written into scratch directories and compares the
// answers with fixed values and, in places, with what the sqlite3 program or python3 makes of the
// same file. MarksTest writes its file in SetUp, SourceTest in Open(), which also puts a data
// source over it, and the SummaryTest bodies write their own, as their schemas differ. Later edits
// go through a jet::Database in an inner block, so that connection is gone before the query runs.
// Answers that need engine lists take them from SetList on the DatabaseSource behind the source.
class MarksTest : public ::testing::Test {
 protected:
  // An empty text means the file was written. A fatal failure here keeps gtest from running the
  // test body on a half-made file.
  void SetUp() override { ASSERT_EQ(WriteMarksDatabase(file_), ""); }
  // Must stay above file_, whose initializer already calls dir_.path(); members are initialized in
  // the order of their declaration.
  testkit::ScratchDir dir_{"marks"};
  std::string file_ = dir_.path() + "/run.mdb";
};

// The counts come back sorted, not in the order of the arguments: mark 1 holds 900 and mark 2
// holds 100, yet (1,2) and (2,1) both give 100, 900. The time is the distance between the marks.
// Mark 3 lies at 9000 ms, as the next test reads, so 8000 between marks 1 and 3 fits a mark 1 at
// 1000 ms.
TEST_F(MarksTest, CountsComeSmallerFirstAndTimeRunsFromTheEarlierMark) {
  struct Case {
    LONG mark1, mark2;
    bool ok;
    ULONG count1, count2, elapsed;
  } cases[] = {
      {1, 2, true, 100, 900, 3000},
      {2, 1, true, 100, 900, 3000},  // the later mark named first: no wrap-around
      {1, 1, true, 900, 900, 0},
      {1, 3, true, 900, 900, 8000},  // mark 3 has no sampling data: one row for both counts
      {3, 3, false, 0, 0, 0},        // other data only
      {4, 5, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mark1 << "," << c.mark2);
    // 77 is in no expected result, so a count left untouched shows up. The failing cases expect 0
    // in both counts, which means they are written even when the answer is false.
    ULONG count1 = 77, count2 = 77, elapsed = 77;
    EXPECT_EQ(LookUpSamplingCountFromMarkDB(file_.c_str(), c.mark1, c.mark2, count1, count2, elapsed), c.ok);
    EXPECT_EQ(count1, c.count1);
    EXPECT_EQ(count2, c.count2);
    // The elapsed time is compared on success alone; after a false answer this test leaves its
    // value open.
    if (c.ok) {
      EXPECT_EQ(elapsed, c.elapsed);
    }
  }
  // The same join and order on the same file, by the sqlite3 program.
  EXPECT_EQ(Sqlite3(file_,
                    "SELECT tblDataMarks.fldSampleCount FROM tblDataMarks INNER JOIN tblDataTypes ON "
                    "tblDataMarks.fldDataTypeIndex = tblDataTypes.fldDataTypeIndex WHERE "
                    "tblDataTypes.fldClipboardFormatString='Corvane Pelorin Sampling Raw Data' AND "
                    "tblDataMarks.fldMarkIndex IN (2,1) ORDER BY tblDataMarks.fldSampleCount"),
            "100\n900\n");
}

TEST_F(MarksTest, ElapsedTimeOfOneMark) {
  ULONG ms = 1;
  EXPECT_TRUE(GetMarkElapsedTime(file_.c_str(), 3, &ms));
  EXPECT_EQ(ms, 9000u);
  // The variable still holds 9000 from the call before, so the 0 below shows that a failed lookup
  // clears it.
  EXPECT_FALSE(GetMarkElapsedTime(file_.c_str(), 9, &ms));
  EXPECT_EQ(ms, 0u);
}

TEST(MarksFiles, MissingOrDamagedFilesAnswerFalse) {
  testkit::ScratchDir dir("marks-bad");
  const std::string damaged = dir.path() + "/damaged.mdb";
  // The file exists and can be opened, but its bytes are no database, so the failure has to come
  // from reading it and not from finding it.
  testkit::WriteFileBytes(damaged, std::string(4096, '\x5A'));
  // Three ways to fail: no file at the path, a file with unusable content, and a directory in
  // place of a file.
  for (const std::string& file : {dir.path() + "/missing.mdb", damaged, dir.path()}) {
    ULONG c1 = 5, c2 = 5, elapsed = 5, ms = 5;
    EXPECT_FALSE(LookUpSamplingCountFromMarkDB(file.c_str(), 1, 2, c1, c2, elapsed)) << file;
    EXPECT_EQ(c1, 0u);
    EXPECT_EQ(c2, 0u);
    EXPECT_FALSE(GetMarkElapsedTime(file.c_str(), 1, &ms));
  }
}

// Adds a data source over the file. source_ holds the reference; impl_ is a plain pointer to the
// object behind it, used to set lists and to read the recorded statements, and is of use just as
// long as source_ lives.
class SourceTest : public ::testing::Test {
 protected:
  // Called from the test body and not from SetUp, because the content of the file depends on the
  // argument.
  void Open(bool thread_ids_missing = false) {
    ASSERT_EQ(WriteSamplingDatabase(file_, thread_ids_missing), "");
    // The identity 0x7A comes back as the "7A_" prefix of the event keys below.
    source_ = MakeSource(file_, 0x7A, &impl_);
    ASSERT_TRUE(source_);
  }
  testkit::ScratchDir dir_{"sampling"};
  std::string file_ = dir_.path() + "/run.sdb";
  CComPtr<IPrDataSource1> source_;
  DatabaseSource* impl_ = nullptr;
};

TEST_F(SourceTest, ThreadIdsAreAvailableUnlessASummarySaysOtherwise) {
  Open();
  EXPECT_TRUE(AreThreadIDsAvailable(source_));
  {
    // The rows are deleted behind the back of a source that is already open. The next call must
    // see the empty table, and with no row that denies thread ids the answer stays true.
    jet::Database db;
    ASSERT_TRUE(db.Open(file_).ok());
    ASSERT_TRUE(db.Execute("DELETE FROM TblActivitySummary").ok());
  }
  EXPECT_TRUE(AreThreadIDsAvailable(source_)) << "no summary at all";
  EXPECT_FALSE(AreThreadIDsAvailable(nullptr));
}

TEST_F(SourceTest, MissingThreadIdsOrAStatementThatCannotRunAnswerFalse) {
  Open(/*thread_ids_missing=*/true);
  EXPECT_FALSE(AreThreadIDsAvailable(source_));
  const std::string marks = dir_.path() + "/marks.mdb";
  ASSERT_EQ(WriteMarksDatabase(marks), "");
  // A marks file has other tables, so the statement itself fails. That gives false, unlike the
  // emptied summary table of the test above, which gives true.
  EXPECT_FALSE(AreThreadIDsAvailable(MakeSource(marks, 1)));
}

TEST_F(SourceTest, EventsAreKeyedByIdentityAndNameBeforeTheParenthesis) {
  Open();
  PrSamEventMap events;
  ASSERT_TRUE(ReadEventsWithHelpFiles(source_, &events));
  // The join yields three rows, as the sqlite3 output below shows. "Clockticks(unhalted)" is cut
  // to "Clockticks" and meets a key that is already taken, which leaves two entries.
  ASSERT_EQ(events.size(), 2u) << "the two clockticks events share a key; the orphan has no help file";
  // The walk relies on the descending order of the map: "7A_I..." sorts above "7A_C...", so
  // Instructions Retired comes first.
  auto it = events.begin();
  EXPECT_EQ(it->first.str(), "7A_Instructions Retired") << "keys run from the greatest down";
  EXPECT_EQ(it->second.m_strHelpFile.str(), "more.hlp");
  EXPECT_EQ(it->second.m_nTotalSamples, 1500u);
  ++it;
  EXPECT_EQ(it->first.str(), "7A_Clockticks");
  EXPECT_EQ(it->second.m_strName.str(), "Clockticks") << "the event read first keeps the key";
  EXPECT_EQ(it->second.m_nSampleRate, 10000);
  EXPECT_EQ(it->second.m_nEventIndex, 1);
  EXPECT_EQ(it->second.m_nHelpID, 11);
  // The inner join on the same file, by the sqlite3 program.
  EXPECT_EQ(Sqlite3(file_,
                    "SELECT e.FldEventName, h.FldHelpFileName FROM TblEvents e INNER JOIN TblHelpFiles h ON "
                    "e.FldHelpFileIndex = h.FldHelpFileIndex"),
            "Clockticks|events.hlp\nClockticks(unhalted)|events.hlp\nInstructions Retired|more.hlp\n");

  PrSamEventMap none;
  EXPECT_FALSE(ReadEventsWithHelpFiles(nullptr, &none));
  const std::string marks = dir_.path() + "/marks.mdb";
  ASSERT_EQ(WriteMarksDatabase(marks), "");
  // The failed read must leave the map as it was, here empty, and not hand back part of a result.
  EXPECT_FALSE(ReadEventsWithHelpFiles(MakeSource(marks, 1), &none));
  EXPECT_TRUE(none.empty());
}

// The key is the identity in upper-case hex without leading zeros, an underscore, and the name up
// to its first parenthesis. The blank before the parenthesis stays, so "E (x)" with 0x1A gives
// "1A_E ". An empty name, or one that starts with the parenthesis, leaves just the prefix, and
// 0xFFFFFFFF must print as unsigned.
TEST(EventKey, IdentityInHexAndTheNameCutAtTheFirstParenthesis) {
  struct Case {
    ULONG identity;
    const char* name;
    const char* key;
  } cases[] = {
      {0x1A, "E (x)", "1A_E "},         {255, "E", "FF_E"}, {1, "a(b(c)", "1_a"}, {0, "", "0_"},
      {0xFFFFFFFF, "(x)", "FFFFFFFF_"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeEventKey(c.identity, c.name).str(), c.key) << c.name;
}

TEST_F(SourceTest, EventPrivilegeLevelsAndTheirSums) {
  Open();
  PrSamEventPrivilegeLevels levels;
  // No list has been set on the source yet, so the call hands on the failure of opening it.
  EXPECT_EQ(ReadEventPrivilegeLevels(&levels, source_), E_INVALIDARG) << "the list's own failure";
  ListRows rows;
  rows.columns = {
      {u"Event", DBTYPE_WSTR, 255}, {u"First", DBTYPE_UI4}, {u"Second", DBTYPE_UI4}, {u"Samples", DBTYPE_UI4}};
  // The sample values are chosen so that a sum tells which rows went in: for "A", 10 + 20 + 40 =
  // 70 with no key given, 10 + 20 = 30 for first key 0, and 20 + 40 = 60 for second key 3.
  rows.rows = {{std::u16string(u"A"), 0u, 0u, 10u},
               {std::u16string(u"A"), 0u, 3u, 20u},
               {std::u16string(u"A"), 1u, 3u, 40u},
               {std::u16string(u"a"), 0u, 0u, 80u}};
  // Works on the source that is already open: the list is looked up when the query runs, so the
  // same call now succeeds.
  impl_->SetList(kListEventPrivilegeLevels, rows);
  ASSERT_EQ(ReadEventPrivilegeLevels(&levels, source_), S_OK);
  ASSERT_EQ(levels.size(), 4u);
  // Entry 2 is the third row of the list, with keys 1 and 3: the rows keep their order.
  EXPECT_EQ(levels[2].m_nFirstKey, 1u);
  EXPECT_EQ(levels[2].m_nSecondKey, 3u);
  struct Case {
    const char* name;
    LONG first, second;
    ULONG sum;
  } cases[] = {{"A", -1, -1, 70}, {"A", 0, -1, 30},  {"A", -1, 3, 60}, {"A", 1, 3, 40},
               {"A", 2, -1, 0},   {"a", -1, -1, 80}, {"B", -1, -1, 0}};
  // A key of -1 matches any value, and two given keys must both match. Names compare with case, so
  // "a" gets its own 80 and adds nothing to "A". A name or key without rows sums to 0.
  for (const Case& c : cases) {
    const CString name(c.name);
    EXPECT_EQ(SumPrivilegeLevelSamples(levels, &name, c.first, c.second), c.sum)
        << c.name << " " << c.first << " " << c.second;
  }
}

TEST_F(SourceTest, SymbolIdUpdateTouchesOnlyTheModulesOwnRow) {
  Open();
  // Module 2 ("FldName", named like a column) lives in a folder with a quote.
  const std::string folder = dir_.path() + "/odd\"q/";
  // The folder text ends in a slash because path and name are joined without a separator, here and
  // for the python run.
  std::filesystem::create_directories(folder);
  testkit::WriteFileBytes(folder + "FldName", "module bytes\x01\x02\x03");
  {
    jet::Database db;
    ASSERT_TRUE(db.Open(file_).ok());
    jet::Statement st;
    ASSERT_TRUE(db.Prepare("UPDATE TblModuleNames SET FldPath = ?1 WHERE FldModuleNameIndex = 2", &st).ok());
    // The path is bound as a parameter, so its quote needs no escaping in this statement.
    ASSERT_TRUE(st.BindText(1, std::string_view(folder)).ok());
    ASSERT_TRUE(st.Run().ok());
  }
  // The script's output ends in a line break. That is why the expected texts below go straight
  // from crc to "3|42".
  const std::string crc = Python(kSignedCrc32, {folder + "FldName"});
  ASSERT_FALSE(crc.empty());

  // Were the quoted name taken for the column it resembles, the condition would compare that
  // column with itself and match other rows too. The ids of modules 1, 3 and 4 below show that
  // this does not happen.
  const CString name("FldName"), path(folder);
  UpdateModuleSymbolID(source_, &name, &path);
  ASSERT_EQ(impl_->statements.size(), 2u) << "the check, then the update";
  EXPECT_EQ(Sqlite3(file_, "SELECT FldModuleNameIndex, FldModuleSymbolId FROM TblModuleNames ORDER BY 1"),
            "1|Not available\n2|" + crc + "3|42\n4|\n");

  // A module with an id is not looked at again; one without a readable file
  // gets nothing written.
  struct Case {
    const char *name, *folder;
    std::size_t statements;
  } cases[] = {{"FldPath", "C:\\apps\\", 1}, {"kernel.dll", "C:\\Windows\\", 1}, {"it's.dll", "C:\\apps\\", 1}};
  for (const Case& c : cases) {
    // The source keeps adding to this list, so it is emptied before each call to count that call's
    // statements alone. One statement is the check without an update.
    impl_->statements.clear();
    const CString n(c.name), f(c.folder);
    UpdateModuleSymbolID(source_, &n, &f);
    EXPECT_EQ(impl_->statements.size(), c.statements) << c.name;
  }
  // The same text as before the loop: the two ids that were there stay, and module 4 still has
  // none.
  EXPECT_EQ(Sqlite3(file_, "SELECT FldModuleNameIndex, FldModuleSymbolId FROM TblModuleNames ORDER BY 1"),
            "1|Not available\n2|" + crc + "3|42\n4|\n");
  UpdateModuleSymbolID(nullptr, &name, &path);  // nothing to do, no crash
}

// A quote inside the text is written twice and the whole is put between two more. A lone quote
// therefore becomes four characters, and an empty text just the enclosing pair.
TEST(JetLiterals, QuotesAreDoubledInsideTheLiteral) {
  EXPECT_EQ(maltrove::JetTextLiteral("a\"b").str(), "\"a\"\"b\"");
  EXPECT_EQ(maltrove::JetTextLiteral("").str(), "\"\"");
  EXPECT_EQ(maltrove::JetTextLiteral("\"").str(), "\"\"\"\"");
}

TEST(SummaryTexts, FormattersFollowTheirTables) {
  // Expected texts as python3's printf formatting gives them.
  EXPECT_EQ(FormatArchitecture(1).str(), "OX32 ");
  EXPECT_EQ(FormatArchitecture(2).str(), "Obrix(TM) Architecture");
  EXPECT_EQ(FormatArchitecture(3).str(), "Quessel*");
  EXPECT_EQ(FormatArchitecture(0).str(), "Unknown");
  struct Speed {
    ULONG mhz;
    const char* text;
  } speeds[] = {{999, "999MHz"}, {1000, "1.00GHz"}, {1500, "1.50GHz"}, {1999, "2.00GHz"}, {0, "0MHz"}};
  // Below 1000 the number is printed as it is; from 1000 on it is divided by 1000 and rounded to
  // two decimals, so 1999 gives 1.999 and prints as "2.00GHz".
  for (const Speed& s : speeds) EXPECT_EQ(FormatProcessorSpeed(s.mhz).str(), s.text) << s.mhz;
  struct Family {
    int type, bits;
    const char* text;
  } families[] = {
      {0x0673, 1 << 25, "Corvane® Vessar® III processor"},
      {0x0673, 0, "Corvane® Vessar® II processor"},
      {0x0543, 1 << 23, "Corvane® Vessar® processor with Vexel(TM) technology"},
      {0x0543, 0, "Corvane® Vessar® processor"},
      {0x0300, 0, "Corvane386(TM) processor"},
      {0x0400, 0, "Corvane486(TM) processor"},
      {0x0700, 0, "Corvane® Obrix(TM) processor"},
      {0x0F12, 0, "Corvane® Vessar® 4  processor"},
      {0x0800, 0, "Unknown"},
  };
  // The third hex digit from the right picks the processor: 6 in 0x0673, 5 in 0x0543, F in 0x0F12,
  // while 8 is unknown. For 6 and 5 the feature bits decide further: bit 25 separates III from II,
  // and bit 23 adds the technology name.
  for (const Family& f : families) EXPECT_EQ(FormatProcessorFamily(f.type, f.bits).str(), f.text) << f.type;
  // With a count in front the text also gets a trailing blank, which the plain processor text does
  // not have.
  EXPECT_EQ(FormatProcessorCount(3, 0x0673, 1 << 25).str(), "3 x Corvane® Vessar® III processor ");
  // Milliseconds are shown as seconds with three decimals, so 1234 becomes "1.234s" and zero keeps
  // its decimals.
  EXPECT_EQ(FormatDurationText(1234).str(), "1.234s");
  EXPECT_EQ(FormatDurationText(0).str(), "0.000s");
}

}  // namespace
}  // namespace queries_test

namespace queries_test {
namespace {

class SummaryTest : public ::testing::Test {
 protected:
  testkit::ScratchDir dir_{"summary"};
  std::string file_ = dir_.path() + "/run.sdb";
};

TEST_F(SummaryTest, ASchema122DatabaseIsReadWithTheSecondStatement) {
  ASSERT_EQ(WriteSamplingDatabase(file_), "");
  {
    jet::Database db;
    ASSERT_TRUE(db.Open(file_).ok());
    // The start time is an OLE date: days since 30 December 1899, with the time of day as the
    // fraction. 45290 is 30 December 2023 and .5 is noon, which gives the text expected below.
    ASSERT_TRUE(db.Execute("UPDATE TblActivitySummary SET FldStartTime = 45290.5, FldCollectionDurationInMilliseconds "
                           "= 1234, FldCPUArchitecture = 2, FldMemory = 512, FldHostComputerName = 'lab', "
                           "FldComment = 'run', FldPlatformDescription = 'Linux', FldNumAvailableCPUsToOS = 4 "
                           "WHERE FldActivitySummaryIndex = 2")
                    .ok());
    // With row 1 gone, the summary row updated above is the one to be read, hence the index 2.
    ASSERT_TRUE(db.Execute("DELETE FROM TblActivitySummary WHERE FldActivitySummaryIndex = 1").ok());
    // Two of these rows must not show: level 20 belongs to no slot that is checked below, and the
    // last row belongs to summary 1, so level 1 has to stay at "---".
    ASSERT_TRUE(db.Execute("INSERT INTO TblPrivilegeLevelSummary (FldActivitySummaryIndex, FldPrivilegeLevel, "
                           "FldTotalSamples) VALUES (2, 0, 500), (2, 3, 1200), (2, 20, 7), (1, 1, 9)")
                    .ok());
  }
  PrSamSDBInfo record;
  LONG index = -1;
  ASSERT_TRUE(ReadActivitySummary(file_.c_str(), &record, &index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(record.m_strTotalSamples.str(), "2500");
  EXPECT_EQ(record.m_strStartTime.str(), "12/30/2023 12:00:00 PM");
  EXPECT_EQ(record.m_strDuration.str(), "1.234s");
  EXPECT_EQ(record.m_strArchitecture.str(), "Obrix(TM) Architecture");
  // On this schema the processor texts keep the "---" placeholder; the older schema in the next
  // test fills them.
  EXPECT_EQ(record.m_strProcessorDescription.str(), "---");
  EXPECT_EQ(record.m_strProcessorSpeed.str(), "---");
  EXPECT_EQ(record.m_strMemory.str(), "512");
  EXPECT_EQ(record.m_strHostName.str(), "lab");
  EXPECT_EQ(record.m_strComment.str(), "run");
  EXPECT_EQ(record.m_strPlatform.str(), "Linux");
  EXPECT_EQ(record.m_strDatabaseFile.str(), file_);

  ASSERT_TRUE(ReadPrivilegeLevelSummary(index, file_.c_str(), &record));
  for (int level = 0; level < PrSamSDBInfo::kPrivilegeLevels; ++level) {
    const char* want = level == 0 ? "500" : level == 3 ? "1200" : "---";
    EXPECT_EQ(record.m_PrivilegeLevels[static_cast<std::size_t>(level)].str(), want) << level;
  }
  // The record still holds "500" from the read before. It must fall back to "---", so the levels
  // are reset even when no row is found.
  ASSERT_TRUE(ReadPrivilegeLevelSummary(9, file_.c_str(), &record)) << "no rows is not a failure";
  EXPECT_EQ(record.m_PrivilegeLevels[0].str(), "---");

  // Through the data source's reads, as the sampling data source makes them.
  PrSamSDBInfo through;
  int through_index = 0;
  ASSERT_TRUE(maltrove::DatabaseQueries().ReadActivitySummary(file_.c_str(), through, through_index));
  EXPECT_EQ(through_index, 2);
  EXPECT_EQ(through.m_strHostName.str(), "lab");
}

TEST_F(SummaryTest, OlderSchemaAndConsolePlatformTexts) {
  const std::string columns =
      "FldActivitySummaryIndex INT, FldTotalSamples INT, FldStartTime DATETIME, "
      "FldCollectionDurationInMilliseconds INT, FldCPUArchitecture INT, FldCPUSpeedMHz INT, FldCPUType INT, "
      "FldCPUFeatureBits INT, FldNumCPUs INT, FldMemory INT, FldHostComputerName CHAR(50), FldComment MEMO, "
      "FldPlatformDescription CHAR(50)";
  // The values follow the order of the column text above. 1651 is 0x0673 and 33554432 is 1 << 25,
  // so the first case reads as a III processor, times 3. In the second case the platform text
  // wins: the fixed description and speed replace what 1651 and 1500 would give.
  struct Case {
    const char* values;
    const char* description;
    const char* speed;
  } cases[] = {
      {"7, 100, 0, 999, 1, 999, 1651, 33554432, 3, 64, 'h', 'c', 'Linux'",
       "3 x Corvane\xC2\xAE Vessar\xC2\xAE III processor ", "999MHz"},
      {"7, 100, 0, 999, 1, 1500, 1651, 0, 1, 64, 'h', 'c', 'Xbox System Software'",
       "Central Processing Unit (CPU), custom designed by Corvane Corporation", "733 MHz "},
  };
  for (const Case& c : cases) {
    // Both cases use the same path, so the file of the case before has to go before a new one is
    // created.
    std::filesystem::remove(file_);
    ASSERT_EQ(WriteSummaryDatabase(file_, columns, c.values), "");
    PrSamSDBInfo record;
    LONG index = 0;
    ASSERT_TRUE(ReadActivitySummary(file_.c_str(), &record, &index)) << c.values;
    EXPECT_EQ(index, 7);
    EXPECT_EQ(record.m_strProcessorDescription.str(), c.description);
    EXPECT_EQ(record.m_strProcessorSpeed.str(), c.speed);
    EXPECT_EQ(record.m_strStartTime.str(), "") << "the empty date";
    EXPECT_EQ(record.m_strArchitecture.str(), "OX32 ");
  }
}

TEST_F(SummaryTest, MissingEmptyOrDamagedDatabasesAnswerFalse) {
  PrSamSDBInfo record;
  LONG index = 0;
  EXPECT_FALSE(ReadActivitySummary((dir_.path() + "/none.sdb").c_str(), &record, &index));
  ASSERT_EQ(WriteSamplingDatabase(file_), "");
  {
    jet::Database db;
    ASSERT_TRUE(db.Open(file_).ok());
    // The tables stay in place, so the statement runs and finds nothing; that too counts as a
    // failure here.
    ASSERT_TRUE(db.Execute("DELETE FROM TblActivitySummary").ok());
  }
  EXPECT_FALSE(ReadActivitySummary(file_.c_str(), &record, &index)) << "no summary row";
  testkit::WriteFileBytes(file_, std::string(8192, '\x01'));
  EXPECT_FALSE(ReadActivitySummary(file_.c_str(), &record, &index));
  EXPECT_FALSE(ReadPrivilegeLevelSummary(1, file_.c_str(), &record));
}

// Builds the summary list with one row of 16 cells: twelve numbers, of which the fourth is a date,
// then four texts. The cells are matched to the columns by position, so processor_code has to stay
// ninth and processors twelfth.
ListRows SummaryList(double start, LONG processor_code, LONG processors, const char16_t* platform) {
  ListRows l;
  for (int i = 1; i <= 12; ++i)
    l.columns.push_back(
        {std::u16string(u"c").append(Utf8ToUtf16(std::to_string(i))), i == 4 ? DBTYPE_DATE : DBTYPE_I4});
  for (int i = 13; i <= 16; ++i)
    l.columns.push_back({std::u16string(u"c").append(Utf8ToUtf16(std::to_string(i))), DBTYPE_WSTR, 255});
  l.rows.push_back({std::int32_t(3), std::int32_t(1), std::int32_t(4200), start, std::int32_t(1234), std::int32_t(2),
                    std::int32_t(2048), std::int32_t(0), std::int32_t(processor_code), std::int32_t(1), std::int32_t(1),
                    std::int32_t(processors), std::u16string(u"lab"), std::u16string(u"note"), std::u16string(platform),
                    std::u16string(u"10.0.0.1")});
  return l;
}

// One processor in 11 columns. The cells that matter to the test are the second (speed 2400), the
// fourth (type 0x0673) and the seventh (feature bit 25).
ListRows ProcessorList() {
  ListRows l;
  for (int i = 1; i <= 11; ++i)
    l.columns.push_back({std::u16string(u"p").append(Utf8ToUtf16(std::to_string(i))), DBTYPE_I4});
  l.rows.push_back({std::int32_t(0), std::int32_t(2400), std::int32_t(0), std::int32_t(0x0673), std::int32_t(0),
                    std::int32_t(0), std::int32_t(1 << 25), std::int32_t(0), std::int32_t(0), std::int32_t(0),
                    std::int32_t(0)});
  return l;
}

TEST_F(SummaryTest, DataSourceSummaryFromTheEngineLists) {
  ASSERT_EQ(WriteSamplingDatabase(file_), "");
  DatabaseSource* impl = nullptr;
  CComPtr<IPrDataSource1> source = MakeSource(file_, 3, &impl);
  ASSERT_TRUE(source);
  struct Case {
    double start;
    LONG code, processors;
    const char16_t* platform;
    const char *date, *description;
  } cases[] = {
      {45291.25, 6 << 16, 2, u"Linux", "12/31/2023 6:00:00 AM", "2 x Corvane\xC2\xAE Vessar\xC2\xAE II processor "},
      {0.0, 6 << 16, 1, u"Linux", "", "Corvane\xC2\xAE Vessar\xC2\xAE II processor"},
      {0.0, 0, 4, u"Linux", "", "4 x Corvane\xC2\xAE Vessar\xC2\xAE III processor "},
      {0.0, 0, 4, u"Xbox System Software", "", "Central Processing Unit (CPU), custom designed by Corvane Corporation"},
  };
  // Set once for the whole loop; just the summary list changes from case to case. With code 0 the
  // description is what this list's type and bit 25 format to, a III, while code 6 << 16 gives a
  // II.
  impl->SetList(kListProcessor, ProcessorList());
  ListRows levels;
  levels.columns = {{u"Level", DBTYPE_I4}, {u"Samples", DBTYPE_I4}};
  levels.rows = {
      {std::int32_t(0), std::int32_t(11)}, {std::int32_t(13), std::int32_t(22)}, {std::int32_t(14), std::int32_t(33)}};
  impl->SetList(kListPrivilegeLevels, levels);
  for (const Case& c : cases) {
    impl->SetList(kListSummary, SummaryList(c.start, c.code, c.processors, c.platform));
    PrSamSDBInfo record;
    ULONG index = 9;
    // The index starts at 9 and must come back as 0. A count above 1 adds "2 x " and a trailing
    // blank to the description; a count of 1 adds neither.
    ASSERT_TRUE(ReadDataSourceSummary(source, &record, &index));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(record.m_strTotalSamples.str(), "4200");
    EXPECT_EQ(record.m_strStartTime.str(), c.date);
    EXPECT_EQ(record.m_strDuration.str(), "1.234s");
    EXPECT_EQ(record.m_strArchitecture.str(), "Obrix(TM) Architecture") << "the processor object's text";
    EXPECT_EQ(record.m_strProcessorDescription.str(), c.description);
    // The speed is the bare number here, without the unit that the file query adds.
    EXPECT_EQ(record.m_strProcessorSpeed.str(), "2400");
    EXPECT_EQ(record.m_strMemory.str(), "2048");
    EXPECT_EQ(record.m_strHostName.str(), "lab");
    EXPECT_EQ(record.m_strComment.str(), "note");
    EXPECT_EQ(record.m_strDatabaseFile.str(), file_);
    EXPECT_TRUE(record.m_EventPrivilegeLevels.empty()) << "list 26 is missing";
  }
  PrSamSDBInfo record;
  // The levels need a call of their own. Level 1 is not in the list and keeps "---".
  ASSERT_TRUE(ReadDataSourcePrivilegeLevels(source, &record, 0));
  EXPECT_EQ(record.m_PrivilegeLevels[0].str(), "11");
  EXPECT_EQ(record.m_PrivilegeLevels[13].str(), "22");
  EXPECT_EQ(record.m_PrivilegeLevels[1].str(), "---");
  EXPECT_FALSE(ReadDataSourceSummary(nullptr, &record, nullptr));
  EXPECT_FALSE(ReadDataSourcePrivilegeLevels(nullptr, &record, 0));
}

TEST_F(SummaryTest, DataSourceWithoutListsReadsAsZeros) {
  ASSERT_EQ(WriteSamplingDatabase(file_), "");
  CComPtr<IPrDataSource1> source = MakeSource(file_, 3);
  PrSamSDBInfo record;
  // Missing lists do not fail the summary: numbers read as 0 and the call succeeds, also with a
  // null index pointer. The privilege levels below are stricter and answer false.
  ASSERT_TRUE(ReadDataSourceSummary(source, &record, nullptr));
  EXPECT_EQ(record.m_strTotalSamples.str(), "0");
  EXPECT_EQ(record.m_strStartTime.str(), "") << "the empty date";
  EXPECT_EQ(record.m_strProcessorSpeed.str(), "0");
  EXPECT_FALSE(ReadDataSourcePrivilegeLevels(source, &record, 0)) << "list 24 cannot be opened";
}

}  // namespace
}  // namespace queries_test
