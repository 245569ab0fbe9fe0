// The library's statements through the provider against the sqlite3 program
// on the same files; the marks statement's Jet literal against python3's
// sqlite3 module running it with the literal single-quoted (its meaning in
// Jet); texts from the result database as literals that only ever match
// themselves.
#include <gtest/gtest.h>

#include <cstring>

#include "base/text.h"
#include "consumer.h"
#include "fixtures.h"
#include "jet_testkit/scratch.h"
#include "statements.h"

namespace jet_oledb_test {
namespace {

// The sqlite3 program with double-quoted texts refused, as the store refuses
// them; the line the setting prints is not part of the rows.
std::string Program(const std::string& db, const std::string& sql) {
  auto r = jet_testkit::Sqlite3(db, sql, {"-cmd", ".dbconfig dqs_dml off"});
  std::string rows;
  std::size_t at = 0;
  while (at < r.out.size()) {
    std::size_t end = r.out.find('\n', at);
    if (end == std::string::npos) end = r.out.size() - 1;
    const std::string line = r.out.substr(at, end + 1 - at);
    if (line.find("dqs_dml") == std::string::npos) rows += line;
    at = end + 1;
  }
  return rows;
}

// python3's sqlite3 module, with every Jet literal of `sql` written as a
// single-quoted SQL literal: the rows as the program lists them.
std::string Oracle(const std::string& db, const std::string& sql) {
  static const char kScript[] = R"py(
import re, sqlite3, sys
def single(m):
    return "'" + m.group(1).replace('""', '"').replace("'", "''") + "'"
parts = re.split(r"('(?:[^']|'')*')", sys.argv[2])
sql = "".join(p if p.startswith("'") else re.sub(r'"((?:[^"]|"")*)"', single, p) for p in parts)
con = sqlite3.connect(sys.argv[1])
for row in con.execute(sql):
    out = []
    for v in row:
        if v is None: out.append("")
        elif isinstance(v, float): out.append(repr(v))
        else: out.append(str(v))
    print("|".join(out))
)py";
  auto r = jet_testkit::Python(kScript, {db, sql});
  return r.status == 0 ? r.out : "oracle failed: " + r.out;
}

class Statements : public testing::Test {
 protected:
  void SetUp() override {
    sdb_ = dir_.File("result.sdb");
    marks_ = dir_.File("run.mdb");
    ASSERT_EQ(WriteSamplingDatabase(sdb_), "");
    ASSERT_EQ(WriteMarksDatabase(marks_), "");
  }
  jet_testkit::ScratchDir dir_;
  std::string sdb_, marks_;
};

TEST_F(Statements, EqualTheSqliteProgramsRows) {
  struct {
    std::string statement;
    std::string expected;  // what both must list (the program's rows are compared as well)
  } cases[] = {
      {kSummary122,
       "1000|45290.5|1234|1|2|512|lab-01|first run|Linux|1\n"
       "2500|45291.25|999|2|4|1024|lab-02|second run|Test Platform|2\n"},
      {Format(kPrivilegeLevels, 2), "0|500\n3|1200\n20|7\n"},
      {Format(kPrivilegeLevels, 1), "0|50\n"},
      {Format(kPrivilegeLevels, 9), ""},
      {kThreadIdTest, "0\n"},
      {kEventsWithHelpFiles,
       "Clockticks|3000|10000|1|events.hlp|11\n"
       "Clockticks(unhalted)|700|20000|2|events.hlp|12\n"
       "Instructions Retired|1500|5000|3|more.hlp|21\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    const std::string face = Query(sdb_, Utf8ToUtf16(c.statement));
    EXPECT_EQ(face, Program(sdb_, c.statement));
    EXPECT_EQ(face, c.expected);
  }
}

TEST_F(Statements, ThreadIdTestCountsSummariesWithoutThreadIds) {
  const std::string other = dir_.File("missing.sdb");
  ASSERT_EQ(WriteSamplingDatabase(other, /*thread_ids_missing=*/true), "");
  EXPECT_EQ(Query(other, Utf8ToUtf16(kThreadIdTest)), "1\n");
  EXPECT_EQ(Program(other, kThreadIdTest), "1\n");
}

TEST_F(Statements, OlderSchemaStatementFailsSoItsFallbackRuns) {
  Opened o = Open(sdb_);
  ASSERT_EQ(o.hr, S_OK) << o.error;
  Ran older = RunCommand(o.session, Utf8ToUtf16(kSummaryOlderSchema));
  EXPECT_EQ(older.prepared, DB_E_ERRORSINCOMMAND);
  EXPECT_NE(older.error.find("no such column"), std::string::npos) << older.error;
  EXPECT_NE(Program(sdb_, kSummaryOlderSchema).find("no such column"), std::string::npos);
  // The same session then answers the schema-1.22 statement.
  Ran newer = RunCommand(o.session, Utf8ToUtf16(kSummary122));
  ASSERT_EQ(newer.hr, S_OK) << newer.error;
  EXPECT_EQ(RowsText(newer.rowset), Program(sdb_, kSummary122));
}

TEST_F(Statements, MarksStatementAsWritten) {
  struct {
    int mark1, mark2;
    std::string rows;
  } cases[] = {
      {1, 2, "100\n900\n"},  // the smaller count first whatever the order of the marks
      {2, 1, "100\n900\n"}, {1, 1, "900\n"}, {1, 3, "900\n"},  // mark 3 has no sampling data
      {3, 3, ""},
  };
  for (const auto& c : cases) {
    const std::string statement = Format(kMarkSampleCounts, c.mark1, c.mark2);
    SCOPED_TRACE(statement);
    const std::string face = Query(marks_, Utf8ToUtf16(statement));
    EXPECT_EQ(face, c.rows);
    EXPECT_EQ(face, Oracle(marks_, statement));
    // Written as it is, the text names a column to an engine that reads
    // double quotes as names: only the binding gives it its meaning.
    EXPECT_NE(Program(marks_, statement).find("no such column: Corvane Pelorin Sampling Raw Data"), std::string::npos);
  }
  for (int mark : {1, 2, 3, 4}) {
    const std::string statement = Format(kMarkElapsedTime, mark);
    EXPECT_EQ(Query(marks_, Utf8ToUtf16(statement)), Program(marks_, statement)) << statement;
  }
}

// The marks query as the library binds its record: one int, first then next.
TEST_F(Statements, MarksCountsBindAsTheLibrarysRecord) {
  Opened o = Open(marks_);
  ASSERT_EQ(o.hr, S_OK) << o.error;
  for (auto [m1, m2] : {std::pair{1, 2}, std::pair{2, 1}}) {
    Ran r = RunCommand(o.session, Utf8ToUtf16(Format(kMarkSampleCounts, m1, m2)));
    ASSERT_EQ(r.hr, S_OK) << r.error;
    CComQIPtr<IAccessor> accessor(r.rowset.p);
    DBBINDING b{};
    b.iOrdinal = 1;
    b.obValue = 0;
    b.obStatus = 8;
    b.dwPart = DBPART_VALUE | DBPART_STATUS;
    b.wType = DBTYPE_I4;
    b.cbMaxLen = 4;
    HACCESSOR h = 0;
    ASSERT_EQ(accessor->CreateAccessor(DBACCESSOR_ROWDATA, 1, &b, 16, &h, nullptr), S_OK);
    std::vector<std::int32_t> counts;
    ASSERT_EQ(r.rowset->RestartPosition(DB_NULL_HCHAPTER), S_OK);
    HRESULT hr;
    while (true) {
      HROW row = 0;
      HROW* rows = &row;
      DBCOUNTITEM got = 0;
      hr = r.rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 1, &got, &rows);
      if (hr != S_OK) break;
      unsigned char record[16] = {};
      ASSERT_EQ(r.rowset->GetData(row, h, record), S_OK);
      std::int32_t v;
      std::memcpy(&v, record, 4);
      counts.push_back(v);
      r.rowset->ReleaseRows(1, &row, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(hr, DB_S_ENDOFROWSET);
    EXPECT_EQ(counts, (std::vector<std::int32_t>{100, 900})) << m1 << " " << m2;
    accessor->ReleaseAccessor(h, nullptr);
  }
}

// Texts that come from a result database, written as Jet literals with every
// double quote doubled, as the library writes the symbol-id statements.
std::string JetLiteral(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

TEST_F(Statements, LiteralsAreValuesNeverNames) {
  struct {
    std::string where;
    int count;
  } cases[] = {
      {"FldName = " + JetLiteral("FldName"), 1},                               // equal to a column name
      {"FldName = " + JetLiteral("FldOriginalName"), 0},                       // another column's name
      {"FldModuleSymbolId = " + JetLiteral(""), 2},                            // empty
      {"FldPath = " + JetLiteral("C:\\odd\\\"quote\\"), 1},                    // a doubled quote
      {"FldName = 'it''s.dll' AND FldPath = " + JetLiteral("C:\\apps\\"), 1},  // beside a single-quoted one
      {"FldName = " + JetLiteral("KERNEL.DLL") + " AND FldPath = " + JetLiteral("c:\\windows\\"), 1},  // no case
      {"FldModuleSymbolID <> " + JetLiteral("Not available") + " AND FldModuleSymbolID <> " + JetLiteral(""), 1},
  };
  for (const auto& c : cases) {
    const std::string statement = "SELECT Count(*) AS NumOfModules FROM TblModuleNames WHERE " + c.where + ";";
    SCOPED_TRACE(statement);
    const std::string face = Query(sdb_, Utf8ToUtf16(statement));
    EXPECT_EQ(face, std::to_string(c.count) + "\n");
    EXPECT_EQ(face, Oracle(sdb_, statement));
  }
}

TEST_F(Statements, SymbolIdUpdateChangesOnlyItsRow) {
  const std::string folder = "C:\\odd\\\"quote\\", name = "FldName";
  const std::string check = "SELECT Count(*) AS NumOf FROM TblModuleNames WHERE FldPath = " + JetLiteral(folder) +
                            " AND FldName = " + JetLiteral(name) + " AND FldModuleSymbolID <> " +
                            JetLiteral("Not available") + " AND FldModuleSymbolID <> " + JetLiteral("") + ";";
  const std::string update = "UPDATE TblModuleNames SET FldModuleSymbolID = " + JetLiteral("1234") +
                             " WHERE FldName = " + JetLiteral(name) + " AND FldPath = " + JetLiteral(folder) + ";";
  EXPECT_EQ(Query(sdb_, Utf8ToUtf16(check)), "0\n");
  EXPECT_EQ(Query(sdb_, Utf8ToUtf16(update)), "");
  EXPECT_EQ(Query(sdb_, Utf8ToUtf16(check)), "1\n");
  EXPECT_EQ(Program(sdb_, "SELECT FldModuleNameIndex, FldModuleSymbolId FROM TblModuleNames ORDER BY 1;"),
            "1|Not available\n2|1234\n3|42\n4|\n");
}

}  // namespace
}  // namespace jet_oledb_test
