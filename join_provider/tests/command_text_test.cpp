// Command-text grammar: join numbers, column lists and refusals.
#include <gtest/gtest.h>

#include "base/hresult.h"
#include "join_provider/command_text.h"

namespace lattisk {
namespace {

TEST(CommandText, BareNumbersAndRefusals) {
  struct {
    const char* text;
    HRESULT hr;
    std::int32_t join;
  } cases[] = {
      {"3", S_OK, 3},
      {"3 apples", S_OK, 3},
      {"  12\t", S_OK, 12},
      {"+7", S_OK, 7},
      {"apples", E_FAIL, -1},  // not a join number: no silent join 0
      {"3-6", E_FAIL, -1},
      {"", E_FAIL, -1},
      {" ,\t\n", E_FAIL, -1},
      {"99999999999", E_FAIL, -1},
      {"Select 1 From Table 0", E_FAIL, -1},  // no In_Join_Number
      {"Select 1 From Tabel 0 In_Join_Number 2", E_FAIL, -1},
      {"Select 1 From Table", E_FAIL, -1},
      {"Select 1 In_Join_Number", E_FAIL, -1},
      {"Select 3-6 From Table 0 In_Join_Number 1", E_FAIL, -1},
      {"SELECT * FROM TABLE 0 IN_JOIN_NUMBER 4", S_OK, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CommandText out;
    EXPECT_EQ(ParseCommandText(c.text, out), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(out.join_number, c.join);
    }
  }
}

struct Expect {
  std::uint32_t table;
  std::vector<std::uint32_t> selected;
  std::vector<std::uint32_t> not_selected;
};

TEST(CommandText, ColumnListsSelectTheNamedColumns) {
  struct {
    const char* text;
    std::int32_t join;
    std::vector<Expect> tables;
    std::vector<std::uint32_t> unnamed;  // tables without an entry
  } cases[] = {
      {"Select 0, 2 - 4 From Table 1 In_Join_Number 5", 5, {{1, {0, 2, 3, 4}, {1, 5}}}, {0}},
      {"Select * From Table 0 In_Join_Number 2", 2, {{0, {0, 7, 300}, {}}}, {1}},
      // "- *" runs to the table's last column, however many there are.
      {"Select 3 - * From Table 0 In_Join_Number 1", 1, {{0, {3, 4, 21, 500}, {0, 2}}}, {}},
      // The last number and a pending "-" carry over into the next list.
      {"Select 2 From Table 0 - 4 From Table 1 In_Join_Number 0", 0, {{0, {2}, {3}}, {1, {3, 4}, {2, 5}}}, {}},
      // A later list for the same table replaces the earlier one.
      {"Select 1 From Table 0 5 From Table 0 In_Join_Number 9", 9, {{0, {5}, {1}}}, {}},
      // The list being read when In_Join_Number comes is dropped.
      {"Select 1 From Table 0 7 In_Join_Number 3", 3, {{0, {1}, {7}}}, {1}},
      // A "-" before any number starts at column 0.
      {"Select - 2 From Table 0 In_Join_Number 3", 3, {{0, {0, 1, 2}, {3}}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CommandText out;
    ASSERT_EQ(ParseCommandText(c.text, out), S_OK);
    EXPECT_EQ(out.join_number, c.join);
    EXPECT_TRUE(out.selection.present);
    for (const auto& t : c.tables) {
      ASSERT_TRUE(out.selection.tables.count(t.table));
      const auto& sel = out.selection.tables.at(t.table);
      for (auto col : t.selected) EXPECT_TRUE(sel.Selects(col)) << "column " << col;
      for (auto col : t.not_selected) EXPECT_FALSE(sel.Selects(col)) << "column " << col;
    }
    for (auto t : c.unnamed) EXPECT_FALSE(out.selection.tables.count(t));
  }
}

TEST(CommandText, HugeRangesCostNothing) {
  CommandText out;
  ASSERT_EQ(ParseCommandText("Select - 2147483647 From Table 0 In_Join_Number 1", out), S_OK);
  EXPECT_TRUE(out.selection.tables.at(0).Selects(2147483647u));
  EXPECT_EQ(out.selection.tables.at(0).ranges.size(), 1u);
}

}  // namespace
}  // namespace lattisk
