// The face's rewriting of Jet text, and the face as a caller that holds its
// own connection uses it (a passthrough of SQL text).
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "consumer.h"
#include "jet_oledb/jet_oledb.h"
#include "jet_testkit/scratch.h"
#include "oledb/reader.h"

namespace {

using jet_oledb::BindLiterals;
using jet_oledb::BoundText;

// Tests the path from Jet text to rows in two parts. The first checks BindLiterals on text alone,
// both what it rewrites and what it refuses. The second, the Passthrough fixture, runs Jet text on
// a connection the test owns, through ExecuteJet or through PrepareJet and RunToRowset, and reads
// the rowset back. Its last test takes the expected texts from a plain statement on the same
// connection, so the store's own reading is the measure.
TEST(BindLiterals, DoubleQuotedRunsBecomeParameters) {
  // A doubled quote inside a literal stands for one quote. Double quotes inside single quotes,
  // brackets or backticks belong to that text or name and must stay as they are.
  struct {
    std::u16string jet;
    // In the case x="a"1 a space has to follow the marker: without it the text would read ?11,
    // which is parameter eleven.
    std::string sql;
    std::vector<std::u16string> literals;
  } cases[] = {
      {u"WHERE a = \"FldName\"", "WHERE a = ?1", {u"FldName"}},
      {u"WHERE a = \"\"", "WHERE a = ?1", {u""}},
      {u"WHERE a = \"say \"\"hi\"\"\"", "WHERE a = ?1", {u"say \"hi\""}},
      {u"WHERE a = 'it''s \"x\"' AND b = \"y\"", "WHERE a = 'it''s \"x\"' AND b = ?1", {u"y"}},
      {u"SELECT [odd \"name] FROM `t\"` WHERE c=\"v\"", "SELECT [odd \"name] FROM `t\"` WHERE c=?1", {u"v"}},
      {u"x=\"a\"1 OR y=\"b\"", "x=?1 1 OR y=?2", {u"a", u"b"}},
      {u"x=\"\u00e9t\u00e9\" OR y=\"O'Neil\"", "x=?1 OR y=?2", {u"\u00e9t\u00e9", u"O'Neil"}},
      {u"SELECT 1 - -1", "SELECT 1 - -1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.jet));
    BoundText out;
    ASSERT_TRUE(BindLiterals(c.jet, &out).ok());
    EXPECT_EQ(out.sql, c.sql);
    EXPECT_EQ(out.literals, c.literals);
  }
}

TEST(BindLiterals, TextItCannotBindFailsLoudly) {
  // Three groups: quotes and brackets left open, parameter markers already in the text, and
  // comments. All must be refused as syntax errors.
  for (std::u16string jet :
       {u"WHERE a = \"open", u"WHERE a = 'open", u"SELECT [open FROM t", u"WHERE a = ?", u"WHERE a = :a",
        u"WHERE a = @a", u"WHERE a = $a", u"SELECT 1 -- \"x\"", u"SELECT /* \"x\" */ 1"}) {
    BoundText out;
    jet::Status s = BindLiterals(jet, &out);
    EXPECT_EQ(s.code, jet::Code::kSyntax) << Utf16ToUtf8(jet);
    // Looks for the word only, not for a position or the full wording.
    EXPECT_NE(s.message.find("character"), std::string::npos) << s.message;
  }
}

class Passthrough : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("p.sdb");
    ASSERT_TRUE(jet::Database::CreateEmpty(path_).ok());
    ASSERT_TRUE(db_.Open(path_).ok());
    // Some values are spelled like column names on purpose: 'FldName' is stored in FldName and
    // 'FldPath' in FldPath. A literal mistaken for a column then gives a visibly different result.
    ASSERT_TRUE(
        db_.Execute("CREATE TABLE TblModuleNames (FldName CHAR(255), FldPath CHAR(255), FldModuleSymbolId CHAR(40));"
                    "INSERT INTO TblModuleNames VALUES ('FldName', 'C:\\a\\', ''), ('b.dll', 'C:\\a\\', ''),"
                    " ('c.dll', 'FldPath', '')")
            .ok());
  }
  // Folds three outcomes into one string, so a test can compare a failure, a statement without
  // rows and a list of rows in the same way.
  std::string Rows(std::u16string_view text) {
    CComPtr<IRowset> rowset;
    jet::Status s = jet_oledb::ExecuteJet(db_, text, &rowset.p);
    if (!s.ok()) return "error: " + s.message;
    return rowset ? jet_oledb_test::RowsText(rowset) : "no rowset";
  }
  jet_testkit::ScratchDir dir_;
  std::string path_;
  jet::Database db_;
};

TEST_F(Passthrough, UpdatesTouchOnlyTheRowsTheirLiteralsName) {
  // If "FldName" were read as the column, the first condition would hold for every row, and b.dll
  // would be updated too, since it has the same path. The path differs from the stored one in case
  // only, and its last backslash does not escape the closing quote.
  EXPECT_EQ(Rows(u"UPDATE TblModuleNames SET FldModuleSymbolId = \"7\" WHERE FldName = \"FldName\" AND "
                 u"FldPath = \"c:\\A\\\""),
            "no rowset");
  // FldName comes last because the order ignores case; by byte value its capital F would sort
  // before b.
  EXPECT_EQ(Rows(u"SELECT FldName, FldModuleSymbolId FROM tblmodulenames ORDER BY FldName"),
            "b.dll|\nc.dll|\nFldName|7\n");
}

TEST_F(Passthrough, StatementsRunAgainWithTheirLiteralsKept) {
  jet::Statement st;
  // Two of the three rows have this path; the third holds the word FldPath. A second run that had
  // lost its bound literal would not count 2 again.
  ASSERT_TRUE(jet_oledb::PrepareJet(db_, u"SELECT Count(*) FROM TblModuleNames WHERE FldPath = \"C:\\a\\\"", &st).ok());
  for (int run = 0; run < 2; ++run) {
    CComPtr<IRowset> rowset;
    ASSERT_TRUE(jet_oledb::RunToRowset(st, &rowset.p).ok());
    EXPECT_EQ(jet_oledb_test::RowsText(rowset), "2\n") << run;
  }
}

TEST_F(Passthrough, MarkersWithoutValuesAreRefused) {
  // The second text mixes a marker with a literal, so binding the literal must not hide the marker
  // that has no value.
  for (std::u16string text : {u"SELECT * FROM TblModuleNames WHERE FldName = :name",
                              u"SELECT * FROM TblModuleNames WHERE FldName = @name AND FldPath = \"x\"",
                              u"SELECT * FROM TblModuleNames WHERE FldName = $name"}) {
    EXPECT_NE(Rows(text).find("a parameter marker has no value here"), std::string::npos) << Utf16ToUtf8(text);
  }
  // Jet's date literals are not text the store runs: they fail, never run
  // as something else.
  EXPECT_NE(Rows(u"SELECT #1/1/2000# FROM TblModuleNames").find("error"), std::string::npos);
}

// Every text comes back as SQLite itself reads it as UTF-16, across the
// blocks the rowset keeps its cells and texts in: ASCII, other characters,
// a character beyond the basic plane, bytes that are not UTF-8, empty texts,
// nulls, long texts and texts longer than a text block.
TEST_F(Passthrough, TextsComeBackExactlyAsTheStoreReadsThem) {
  ASSERT_TRUE(db_.Execute("CREATE TABLE TblTexts (FldIndex INT, FldA CHAR(255), FldB MEMO)").ok());
  jet::Statement insert;
  ASSERT_TRUE(db_.Prepare("INSERT INTO TblTexts VALUES (?1, ?2, ?3)", &insert).ok());
  // One transaction around the loop, so the 6000 inserts are committed once and not one by one.
  ASSERT_TRUE(db_.Begin().ok());
  // With the row added later that makes 6001 rows of 3 cells, 18003 in all, which fill four blocks
  // of 4096 and go on into a fifth.
  constexpr int kRows = 6000;  // more cells than a block holds, more text than a text block
  for (int i = 0; i < kRows; ++i) {
    insert.Reset();
    insert.BindInteger(1, i);
    std::string a = "module" + std::to_string(i) + ".dll";
    if (i % 7 == 1) a = "caf\xc3\xa9 " + std::to_string(i);
    // Four UTF-8 bytes for one character that takes two UTF-16 units, so the whole text is 10
    // bytes but 8 units. A length taken from the bytes would be wrong.
    if (i % 7 == 2) a = "\xf0\x9f\x94\xa5 flame";
    if (i % 7 == 3) a.clear();
    insert.BindText(2, std::string_view(a));
    // Lengths run from 0 to 10000 in steps of 1000. Those of 9000 and 10000 are above the 8192
    // limit and get blocks of their own.
    std::string b(static_cast<std::size_t>(i % 11) * 1000, static_cast<char>('a' + i % 26));
    // The character that is not ASCII comes last, so KeepAscii gives up only after widening all
    // before it. Row 26 has 4000 letters and then this one, 4001 units that must replace what was
    // written.
    if (i % 13 == 0) b += "\xc3\xbc";
    if (i % 5 == 4)
      insert.BindNull(3);
    else
      insert.BindText(3, std::string_view(b));
    ASSERT_TRUE(insert.Run().ok()) << i;
  }
  insert.Finalize();
  ASSERT_TRUE(db_.Commit().ok());
  // Bytes that are not UTF-8, as another program may write them.
  ASSERT_TRUE(db_.Execute("INSERT INTO TblTexts VALUES (-1, CAST(X'41FF42' AS TEXT), CAST(X'C3' AS TEXT))").ok());

  const char16_t* kSelect = u"SELECT FldIndex, FldA, FldB FROM TblTexts ORDER BY FldIndex";
  // An absent value stands for null, which keeps it apart from an empty text.
  std::vector<std::array<std::optional<std::u16string>, 2>> want;
  jet::Statement direct;
  ASSERT_TRUE(db_.Prepare("SELECT FldIndex, FldA, FldB FROM TblTexts ORDER BY FldIndex", &direct).ok());
  jet::Status s;
  while (direct.Step(&s)) {
    auto& row = want.emplace_back();
    for (int c = 1; c <= 2; ++c)
      if (direct.Kind(c) != jet::ValueKind::kNull)
        row[static_cast<std::size_t>(c - 1)] = std::u16string(direct.Text16(c));
  }
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(want.size(), static_cast<std::size_t>(kRows + 1));

  CComPtr<IRowset> rowset;
  ASSERT_TRUE(jet_oledb::ExecuteJet(db_, kSelect, &rowset.p).ok());
  pelorin::oledb::RowsetReader reader;
  ASSERT_EQ(reader.Open(rowset), S_OK);
  std::size_t row = 0;
  while (reader.Next() == S_OK) {
    // Stops before want is read out of range if the rowset has too many rows; the count after the
    // loop catches too few.
    ASSERT_LT(row, want.size());
    for (std::size_t c = 1; c <= 2; ++c) {
      const auto& expect = want[row][c - 1];
      // Null must agree first; only then is there a text on both sides to compare.
      ASSERT_EQ(reader.Status(c) == DBSTATUS_S_ISNULL, !expect) << row << " " << c;
      if (expect) {
        ASSERT_EQ(reader.Wide(c), *expect) << row << " " << c;
      }
    }
    ++row;
  }
  EXPECT_EQ(row, want.size());
}

}  // namespace
