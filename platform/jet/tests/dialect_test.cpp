// Translation of the Jet DDL this system writes, and type recovery from files.
#include "jet/dialect.h"

#include <gtest/gtest.h>

namespace {

// A statement in the Jet dialect and the exact text expected for the store.
struct TranslateCase {
  const char* jet;
  const char* store;
};

class Translate : public testing::TestWithParam<TranslateCase> {};

// Compares the whole text, so keyword case, spacing and quoting outside the column types have to
// survive: "create table" stays in lower case and a trailing space is kept.
TEST_P(Translate, RewritesOnlyColumnTypes) {
  jet::Translation t = jet::TranslateStatement(GetParam().jet);
  EXPECT_EQ(t.error, "");
  EXPECT_EQ(t.sql, GetParam().store);
}

// The third case shows the one spacing change, inside a type: CHAR ( 17 ) becomes TEXT(17). The
// last one shows that a CREATE TABLE after a semicolon is still translated, while the INSERT
// before it stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Statements, Translate,
    testing::Values(
        TranslateCase{"CREATE TABLE TblHelpFiles (FldHelpFileIndex INT, FldHelpFileName CHAR(50))",
                      "CREATE TABLE TblHelpFiles (FldHelpFileIndex INTEGER, FldHelpFileName TEXT(50) COLLATE NOCASE)"},
        TranslateCase{"create table T (a memo, b bit, c DateTime)",
                      "create table T (a TEXT COLLATE NOCASE, b BOOLEAN, c REAL)"},
        TranslateCase{"CREATE TABLE [My T] ([a b] CHAR ( 17 ), \"c\" INT); ",
                      "CREATE TABLE [My T] ([a b] TEXT(17) COLLATE NOCASE, \"c\" INTEGER); "},
        TranslateCase{"ALTER TABLE T ADD COLUMN FldComment MEMO",
                      "ALTER TABLE T ADD COLUMN FldComment TEXT COLLATE NOCASE"},
        TranslateCase{"ALTER TABLE T ADD x CHAR(5)", "ALTER TABLE T ADD x TEXT(5) COLLATE NOCASE"},
        TranslateCase{"ALTER TABLE T DROP COLUMN x", "ALTER TABLE T DROP COLUMN x"},
        // Texts that look like DDL inside literals and other statements stay as written.
        TranslateCase{"SELECT 'CREATE TABLE x (a MEMO)' FROM T WHERE c = 'INT'",
                      "SELECT 'CREATE TABLE x (a MEMO)' FROM T WHERE c = 'INT'"},
        TranslateCase{"INSERT INTO T (a) VALUES (@A); CREATE TABLE U (m MEMO)",
                      "INSERT INTO T (a) VALUES (@A); CREATE TABLE U (m TEXT COLLATE NOCASE)"}),
    [](const testing::TestParamInfo<TranslateCase>& info) { return "Case" + std::to_string(info.index); });

// CHAR takes lengths from 1 to 255, so 0 and 256 lie just outside. The other texts have an unknown
// type, a length where none belongs, a length that is no number, no type at all, or no closing
// parenthesis.
TEST(Translate, RefusesTypesTheStoreDoesNotHold) {
  for (const char* bad : {"CREATE TABLE T (a VARBINARY)", "CREATE TABLE T (a CHAR(0))", "CREATE TABLE T (a CHAR(256))",
                          "CREATE TABLE T (a INT(4))", "CREATE TABLE T (a CHAR(x))", "CREATE TABLE T (a)",
                          "ALTER TABLE T ADD COLUMN a FLOAT", "CREATE TABLE T (a INT"}) {
    jet::Translation t = jet::TranslateStatement(bad);
    EXPECT_NE(t.error, "") << bad;
  }
}

// A size of 0 stands for a declaration without a length.
struct DeclCase {
  const char* declared;
  jet::ColumnKind kind;
  std::uint32_t size;
};

// The length decides between the text kinds: TEXT(255) is kText with size 255, bare TEXT is kMemo.
// Case does not matter, REAL and DOUBLE both read as kDateTime, and an empty declaration falls
// back to kMemo.
TEST(TypeFromDeclaration, StoreJetAndForeignNames) {
  const DeclCase cases[] = {
      {"INTEGER", jet::ColumnKind::kInteger, 0}, {"TEXT(255)", jet::ColumnKind::kText, 255},
      {"TEXT", jet::ColumnKind::kMemo, 0},       {"BOOLEAN", jet::ColumnKind::kBit, 0},
      {"REAL", jet::ColumnKind::kDateTime, 0},   {"INT", jet::ColumnKind::kInteger, 0},
      {"CHAR(40)", jet::ColumnKind::kText, 40},  {"MEMO", jet::ColumnKind::kMemo, 0},
      {"BIT", jet::ColumnKind::kBit, 0},         {"DATETIME", jet::ColumnKind::kDateTime, 0},
      {"bigint", jet::ColumnKind::kInteger, 0},  {"VARCHAR(12)", jet::ColumnKind::kText, 12},
      {"DOUBLE", jet::ColumnKind::kDateTime, 0}, {"", jet::ColumnKind::kMemo, 0},
  };
  for (const DeclCase& c : cases) {
    jet::ColumnType t = jet::TypeFromDeclaration(c.declared);
    EXPECT_EQ(t.kind, c.kind) << c.declared;
    EXPECT_EQ(t.size, c.size) << c.declared;
  }
}

TEST(JetTypes, RoundTripThroughEveryForm) {
  for (const char* name : {"INT", "CHAR(1)", "CHAR(255)", "MEMO", "BIT", "DATETIME"}) {
    auto t = jet::ParseJetType(name);
    // Has to be an ASSERT, because the next lines dereference t.
    ASSERT_TRUE(t) << name;
    EXPECT_EQ(jet::JetTypeName(*t), name);
    // What the store writes reads back as the same type.
    std::string decl = jet::StoreDeclaration(*t);
    // Only the type is passed on: "TEXT(255) COLLATE NOCASE" is cut to "TEXT(255)". Without a
    // COLLATE clause find gives npos, and substr keeps the whole text.
    EXPECT_EQ(jet::TypeFromDeclaration(decl.substr(0, decl.find(" COLLATE"))), *t) << name;
  }
}

}  // namespace
