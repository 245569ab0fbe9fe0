// The face's rewriting of Jet text, and the face as a caller that holds its
// own connection uses it (a passthrough of SQL text).
#include <gtest/gtest.h>

#include "base/text.h"
#include "consumer.h"
#include "jet_oledb/jet_oledb.h"
#include "jet_testkit/scratch.h"

namespace {

using jet_oledb::BindLiterals;
using jet_oledb::BoundText;

TEST(BindLiterals, DoubleQuotedRunsBecomeParameters) {
  struct {
    std::u16string jet;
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
  for (std::u16string jet : {u"WHERE a = \"open", u"WHERE a = 'open", u"SELECT [open FROM t", u"WHERE a = ?",
                             u"WHERE a = :a", u"WHERE a = @a", u"WHERE a = $a",
                             u"SELECT 1 -- \"x\"", u"SELECT /* \"x\" */ 1"}) {
    BoundText out;
    jet::Status s = BindLiterals(jet, &out);
    EXPECT_EQ(s.code, jet::Code::kSyntax) << Utf16ToUtf8(jet);
    EXPECT_NE(s.message.find("character"), std::string::npos) << s.message;
  }
}

class Passthrough : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("p.sdb");
    ASSERT_TRUE(jet::Database::CreateEmpty(path_).ok());
    ASSERT_TRUE(db_.Open(path_).ok());
    ASSERT_TRUE(db_.Execute("CREATE TABLE TblModuleNames (FldName CHAR(255), FldPath CHAR(255), FldModuleSymbolId CHAR(40));"
                            "INSERT INTO TblModuleNames VALUES ('FldName', 'C:\\a\\', ''), ('b.dll', 'C:\\a\\', ''),"
                            " ('c.dll', 'FldPath', '')")
                    .ok());
  }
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
  EXPECT_EQ(Rows(u"UPDATE TblModuleNames SET FldModuleSymbolId = \"7\" WHERE FldName = \"FldName\" AND "
                 u"FldPath = \"c:\\A\\\""),
            "no rowset");
  EXPECT_EQ(Rows(u"SELECT FldName, FldModuleSymbolId FROM tblmodulenames ORDER BY FldName"),
            "b.dll|\nc.dll|\nFldName|7\n");
}

TEST_F(Passthrough, StatementsRunAgainWithTheirLiteralsKept) {
  jet::Statement st;
  ASSERT_TRUE(jet_oledb::PrepareJet(db_, u"SELECT Count(*) FROM TblModuleNames WHERE FldPath = \"C:\\a\\\"", &st).ok());
  for (int run = 0; run < 2; ++run) {
    CComPtr<IRowset> rowset;
    ASSERT_TRUE(jet_oledb::RunToRowset(st, &rowset.p).ok());
    EXPECT_EQ(jet_oledb_test::RowsText(rowset), "2\n") << run;
  }
}

TEST_F(Passthrough, MarkersWithoutValuesAreRefused) {
  for (std::u16string text : {u"SELECT * FROM TblModuleNames WHERE FldName = :name",
                              u"SELECT * FROM TblModuleNames WHERE FldName = @name AND FldPath = \"x\"",
                              u"SELECT * FROM TblModuleNames WHERE FldName = $name"}) {
    EXPECT_NE(Rows(text).find("a parameter marker has no value here"), std::string::npos) << Utf16ToUtf8(text);
  }
  // Jet's date literals are not text the store runs: they fail, never run
  // as something else.
  EXPECT_NE(Rows(u"SELECT #1/1/2000# FROM TblModuleNames").find("error"), std::string::npos);
}

}  // namespace
