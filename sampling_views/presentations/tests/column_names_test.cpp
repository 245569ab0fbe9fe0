// The column-layout lists: titles without their activity-id suffix, the
// escaped text form and values written before escaping, and the settings
// side read back by python3's configparser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "brevik/windows.h"
#include "maltrove/module.h"
#include "maltrove/presentations/column_names.h"
#include "testkit/testkit.h"

namespace {

// Exercises the saved column layout from single strings up to whole views: titles cut to their
// stored form, lists joined into one text and split again, that text kept in an INI file, and
// saved names matched against current columns to order or hide them. ListOf and Entries convert
// between plain string vectors and ColumnNameList, so a whole list is compared in one check. The
// settings test runs on a fixture that points the profile directory at a scratch home, and the
// order tests replay the computed moves on a vector of column numbers.
std::vector<std::string> Entries(ColumnNameList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetAt(i).str());
  return out;
}

ColumnNameList ListOf(const std::vector<std::string>& names) {
  ColumnNameList list;
  for (const std::string& n : names) list.Add(CString(n.c_str()));
  return list;
}

// A suffix is digits in brackets at the very end, so "(L2)", "(%)" and "()" stay. Only one is cut:
// "Instructions Retired (%)(2)" keeps its "(%)". Blanks before the suffix, or at the end of a
// title without one, go too, and a title that is nothing but a suffix becomes empty.
TEST(ColumnTitles, OnlyATrailingActivityIdSuffixIsCut) {
  const struct {
    const char* title;
    const char* stored;
  } cases[] = {
      {"Clockticks(1)", "Clockticks"},
      {"Clockticks  (12)", "Clockticks"},
      {"Clockticks", "Clockticks"},
      {"Clockticks   ", "Clockticks"},
      {"Instructions Retired (%)(2)", "Instructions Retired (%)"},
      {"Instructions Retired (%)", "Instructions Retired (%)"},
      {"Cache Misses (L2)", "Cache Misses (L2)"},
      {"Samples()", "Samples()"},
      {"(7)", ""},
      {"Rate (1)x", "Rate (1)x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TitleWithoutSuffix(c.title).str(), c.stored) << c.title;
}

TEST(ColumnNameList, RoundTripsEveryEntryAsItWas) {
  const std::vector<std::vector<std::string>> lists = {
      {},
      {"Module"},
      {"Process", "Thread ID", "Clockticks %", "Clockticks Samples"},
      {"Bytes, Read", "Writes"},
      {"C:\\path\\", "\\", ","},
      {"Cache Misses (L2)", "Cache Misses (L3)"},
      {"a", "", "b"},
  };
  for (const auto& names : lists) {
    ColumnNameList list = ListOf(names);
    CString text;
    list.Write(text);
    ColumnNameList back;
    // Read has to replace what the list holds; if it appended, this entry would break both the
    // count and the comparison.
    back.Add("left over");
    EXPECT_EQ(back.Read(text), static_cast<int>(names.size())) << text.str();
    EXPECT_EQ(Entries(back), names) << text.str();
  }
}

TEST(ColumnNameList, WritesCommaJoinedWithCommasAndBackslashesEscaped) {
  CString text = "stale";
  ColumnNameList().Write(text);
  EXPECT_EQ(text.str(), "");
  ListOf({"Process", "Thread ID"}).Write(text);
  EXPECT_EQ(text.str(), "Process,Thread ID");  // as values were always written
  ListOf({"Bytes, Read", "C:\\dir"}).Write(text);
  EXPECT_EQ(text.str(), "Bytes\\, Read,C:\\\\dir");
}

// A backslash escapes only a comma or another backslash; before other characters, or at the end of
// the text, it stands for itself, which keeps old paths such as C:\dir\file whole. Empty text
// means no entries, while a trailing comma means one more, empty entry.
TEST(ColumnNameList, ReadsValuesWrittenBeforeEscaping) {
  const struct {
    const char* text;
    std::vector<std::string> entries;
  } cases[] = {
      {"", {}},
      {"Process,Thread ID", {"Process", "Thread ID"}},
      {"Process,", {"Process", ""}},
      {"C:\\dir\\file", {"C:\\dir\\file"}},
      {"ends with\\", {"ends with\\"}},
      {"\\n,\\t", {"\\n", "\\t"}},
  };
  for (const auto& c : cases) {
    ColumnNameList list;
    EXPECT_EQ(list.Read(c.text), static_cast<int>(c.entries.size())) << c.text;
    EXPECT_EQ(Entries(list), c.entries) << c.text;
  }
}

TEST(ColumnNameList, LooksUpByIndexAndMembershipIsExact) {
  ColumnNameList list = ListOf({"Process", "Module"});
  EXPECT_EQ(list.GetAt(1).str(), "Module");
  // An index outside the list gives an empty string instead of failing, so the result alone does
  // not tell it from a stored empty name.
  EXPECT_EQ(list.GetAt(-1).str(), "");
  EXPECT_EQ(list.GetAt(2).str(), "");
  EXPECT_TRUE(list.Contains("Module"));
  EXPECT_FALSE(list.Contains("module"));
  EXPECT_FALSE(list.Contains("Mod"));
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
}

// The result is an index into the titles, or -1. "Clockticks" fits both 3 and 4 once the suffixes
// are cut, and the first wins. "Cache Misses" equals no title under the current cut, which leaves
// "Cache Misses (L2)", so the earlier rule decides and gives 1. Case counts under both rules.
TEST(SavedTitles, MatchByTheCurrentRuleThenByTheEarlierOne) {
  const std::vector<CString> titles = {"Process", "Cache Misses (L2)(1)", "Cache Misses (L3)(1)", "Clockticks(1)",
                                       "Clockticks(2)"};
  EXPECT_EQ(MatchSavedTitle("Cache Misses (L3)", titles), 2);
  EXPECT_EQ(MatchSavedTitle("Clockticks", titles), 3);
  // Written before: titles cut at their first "(".
  EXPECT_EQ(MatchSavedTitle("Cache Misses", titles), 1);
  EXPECT_EQ(MatchSavedTitle("Thread", titles), -1);
  EXPECT_EQ(MatchSavedTitle("process", titles), -1);
}

class LayoutSettings : public ::testing::Test {
 protected:
  // The scratch home is a member and so exists before SetUp runs, which lets its path be used
  // here.
  void SetUp() override {
    CString dir = CString(home.path()) + "/";
    SetShellUserProfileDir(dir);
  }
  testkit::ScratchHome home{"maltrove-layout"};
};

TEST_F(LayoutSettings, ListsAreKeptPerSectionAndAMissingFileIsMadeOnLoad) {
  const CString file = home.path() + "/result_1.ini";
  ColumnNameList order;
  // The last argument chooses the direction: false loads into the list, true stores it. Loading
  // from a file that does not exist yet still succeeds and leaves the list empty.
  EXPECT_TRUE(SerializeColumnNameList(file, "Hotspots-Table-Module", kColumnOrderKey, order, false));
  EXPECT_TRUE(IsFileExists(file));  // a copy of the general file
  EXPECT_EQ(order.GetCount(), 0);

  order = ListOf({"Module", "Bytes, Read", "C:\\x", "Cache Misses (L2)"});
  ColumnNameList hidden = ListOf({"Process ID"});
  // Two keys share one section and one key appears in two sections, so a store that ignored either
  // part of the address would overwrite another list and show up when read back.
  ASSERT_TRUE(SerializeColumnNameList(file, "Hotspots-Table-Module", kColumnOrderKey, order, true));
  ASSERT_TRUE(SerializeColumnNameList(file, "Hotspots-Table-Module", kHiddenColumnsKey, hidden, true));
  ColumnNameList empty;
  ASSERT_TRUE(SerializeColumnNameList(file, "Hotspots-Table-Process", kColumnOrderKey, empty, true));

  ColumnNameList back;
  ASSERT_TRUE(SerializeColumnNameList(file, "Hotspots-Table-Module", kColumnOrderKey, back, false));
  EXPECT_EQ(Entries(back), Entries(order));
  ASSERT_TRUE(SerializeColumnNameList(file, "Hotspots-Table-Module", kHiddenColumnsKey, back, false));
  EXPECT_EQ(Entries(back), std::vector<std::string>{"Process ID"});
  // Loading a stored empty list must clear this entry rather than leave the list untouched.
  back.Add("stale");
  ASSERT_TRUE(SerializeColumnNameList(file, "Hotspots-Table-Process", kColumnOrderKey, back, false));
  EXPECT_EQ(back.GetCount(), 0);

  // An independent INI reader sees the stored texts.
  const testkit::ProgramOutcome read =
      testkit::RunProgram({"python3", "-c",
                           "import configparser,sys\n"
                           "c=configparser.ConfigParser(interpolation=None)\n"
                           "c.optionxform=str\n"
                           "c.read(sys.argv[1])\n"
                           "for s,k in (('Hotspots-Table-Module','ColOrder'),('Hotspots-Table-Module','HiddenCol'),"
                           "('Hotspots-Table-Process','ColOrder')):\n"
                           "  print(repr(c[s][k]))",
                           file.str()});
  if (read.status != 0 || read.output.empty()) GTEST_SKIP() << "python3 is not available";
  // Backslashes double at each stage: the one in C:\x is stored as two by the escaping, printed as
  // four by Python's repr, and spelled as eight in this literal.
  EXPECT_EQ(read.output,
            "'Module,Bytes\\\\, Read,C:\\\\\\\\x,Cache Misses (L2)'\n"
            "'Process ID'\n"
            "''\n");
}

// The display order the moves give, applied as the grid applies them (the
// column goes to the position, the columns between shift by one).
std::vector<std::string> Ordered(const std::vector<ColumnOrderRecord>& records, const std::vector<std::string>& saved) {
  ColumnNameList list;
  for (const std::string& s : saved) list.Add(s.c_str());
  std::vector<long> order;
  for (const ColumnOrderRecord& r : records) order.push_back(r.column);
  // The moves depend on each other and must be applied in the order given, since each position
  // refers to the layout the previous moves left. Moving column 3 to position 1 turns 1,2,3 into
  // 3,1,2; moving column 2 to position 2 then gives 3,2,1.
  for (const auto& [column, position] : ColumnOrderMoves(records, list, "%", "Samples")) {
    // Each move has to name a column from the records, because erasing at end() is undefined.
    order.erase(std::find(order.begin(), order.end(), column));
    // Positions count from one. As the column has already been taken out, the last position equals
    // the old size and inserts at the end.
    order.insert(order.begin() + (position - 1), column);
  }
  std::vector<std::string> titles;
  for (long c : order)
    for (const ColumnOrderRecord& r : records)
      if (r.column == c) titles.push_back(r.title.str());
  return titles;
}

TEST(ColumnOrder, SavedEntriesPlaceTheirColumnsAndTheRestFollowInterleaved) {
  // Records in display order: title, grid column, column data.
  const std::vector<ColumnOrderRecord> zyx = {{"Z", 1, 0}, {"Y", 2, 1}, {"X", 3, 2}};
  // With "Path" saved, the "%" titles sort as "A % Samples", "B %" and the others as "A Samples",
  // "B Samples(1)"; taking one from each in turn gives the four that follow "Path". "A events"
  // carries neither mark and comes after them, and "Module" ends the row.
  const std::vector<ColumnOrderRecord> mixed = {{"Module", 1, 0}, {"B Samples(1)", 2, 2},   {"A Samples", 3, 3},
                                                {"B %", 4, 1002}, {"A % Samples", 5, 1004}, {"A events", 6, 1005},
                                                {"Path", 7, 1}};
  struct Case {
    const char* name;
    const std::vector<ColumnOrderRecord>* records;
    std::vector<std::string> saved, expected;
  } cases[] = {
      {"X then Y over Z, Y, X", &zyx, {"X", "Y"}, {"X", "Y", "Z"}},
      {"an empty list keeps the order", &zyx, {}, {"Z", "Y", "X"}},
      {"unknown and repeated entries place nothing", &zyx, {"W", "Y", "Y"}, {"Y", "Z", "X"}},
      // "%" records sorted ("A % Samples" counts as "%"), "Samples" records
      // sorted, interleaved; then computed, then rowset columns.
      {"interleaved",
       &mixed,
       {"Path"},
       {"Path", "A % Samples", "A Samples", "B %", "B Samples(1)", "A events", "Module"}},
      // An entry of the earlier form (cut at the first "(") still names its column.
      {"old entries",
       &mixed,
       {"B Samples", "Module"},
       {"B Samples(1)", "Module", "A % Samples", "A Samples", "B %", "A events", "Path"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Ordered(*c.records, c.saved), c.expected) << c.name;
  // Ordered cannot tell no moves from moves that rebuild the same order, so the empty result is
  // checked directly.
  EXPECT_TRUE(ColumnOrderMoves(zyx, ColumnNameList(), "%", "Samples").empty());
}

TEST(ColumnOrder, HiddenEntriesNameColumnsByEitherRule) {
  const std::vector<CString> titles = {"Clockticks Samples(1)", "Clockticks Samples(2)", "Load (ms)", "Load"};
  ColumnNameList saved;
  saved.Add("Clockticks Samples");
  // One saved entry hides every column whose title shortens to it, unlike MatchSavedTitle, which
  // settles on the first.
  EXPECT_TRUE(IsSavedHidden(titles[0], saved, titles));
  EXPECT_TRUE(IsSavedHidden(titles[1], saved, titles));
  EXPECT_FALSE(IsSavedHidden(titles[2], saved, titles));
  ColumnNameList load;
  load.Add("Load");
  EXPECT_TRUE(IsSavedHidden(titles[3], load, titles));
  EXPECT_FALSE(IsSavedHidden(titles[2], load, titles)) << "\"Load\" names its own column, not \"Load (ms)\"";
  // The earlier rule applies only when no title claims the entry under the current one, so the
  // answer depends on the whole title list. Beside a plain "Load" column, "Load (ms)" stays
  // visible; alone, it is cut to "Load" and hidden.
  const std::vector<CString> only = {"Load (ms)"};
  EXPECT_TRUE(IsSavedHidden(only[0], load, only)) << "an entry written by the earlier rule";
}

}  // namespace
