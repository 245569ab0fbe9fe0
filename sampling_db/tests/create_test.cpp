// Creating and opening sampling databases, checked with the sqlite3 program
// and python3 against the format's expected layout.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture.h"

namespace cindral_test {
namespace {

using Cindral::PrTActionInsert;
using Cindral::PrTActionMoveFirst;
using Cindral::PrTActionRead;
using jet_testkit::ReadFile;
using jet_testkit::Sqlite3;

std::string ExpectedLayout() {
  std::ifstream in(std::string(CINDRAL_TEST_DATA) + "/expected_layout.txt");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// "Table col:type col:type" per table, in creation order, as the file holds it.
std::string LayoutOf(const std::string& db) {
  auto r = jet_testkit::Python(
      "import sqlite3,sys\n"
      "c=sqlite3.connect(sys.argv[1])\n"
      "for (t,) in c.execute(\"SELECT name FROM sqlite_schema WHERE type='table' ORDER BY rowid\"):\n"
      "  cols=['%s:%s' % (r[1],r[2]) for r in c.execute('PRAGMA table_info(\"%s\")' % t)]\n"
      "  print(t,' '.join(cols))\n",
      db);
  EXPECT_EQ(r.status, 0) << r.out;
  return r.out;
}

TEST_F(FreshDatabase, HasTheSixteenTablesInTheirPhysicalOrder) {
  EXPECT_EQ(root_.GetLastResult(), S_OK);
  EXPECT_TRUE(root_.IsOpen());
  for (std::size_t c = 0; c < Cindral::schema::kColumnCount; ++c)
    EXPECT_TRUE(root_.HasColumn(static_cast<Cindral::schema::Column>(c))) << "column " << c;
  root_.Close();
  std::string layout = LayoutOf(path_);
  EXPECT_EQ(layout, ExpectedLayout());
  std::size_t columns = 0;
  for (char ch : layout) columns += ch == ':' ? 1 : 0;
  EXPECT_EQ(columns, 117u);
  // Nothing but the data file is left beside it.
  std::size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_.path())) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1u);
}

TEST_F(FreshDatabase, HoldsOnlyTheVersionRow) {
  root_.Close();
  EXPECT_EQ(Sqlite3(path_, "SELECT typeof(FldCommonSchemaMajorVersion), * FROM TblCommonSchemaVersion").out,
            "integer|1|22|122|1.22R\n");
  std::string counts;
  for (const Method& m : Methods()) {
    if (std::string(m.table) == "TblCommonSchemaVersion") continue;
    counts += Sqlite3(path_, std::string("SELECT count(*) FROM ") + m.table).out;
  }
  std::string fifteen_zeros;
  for (int i = 0; i < 15; ++i) fifteen_zeros += "0\n";
  EXPECT_EQ(counts, fifteen_zeros);
}

TEST_F(FreshDatabase, CreateReplacesAnExistingDatabase) {
  std::int32_t index = 41;
  ASSERT_EQ(root_.ThreadsRecord(PrTActionInsert, &index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr),
            S_OK);
  root_.Close();
  ASSERT_EQ(Sqlite3(path_, "SELECT count(*) FROM TblThreads").out, "1\n");
  CindralRoot again;
  ASSERT_EQ(again.Create(W(path_), u""), S_OK);
  EXPECT_EQ(again.GetLastThreadIndex(), 0);
  again.Close();
  EXPECT_EQ(Sqlite3(path_, "SELECT count(*) FROM TblThreads").out, "0\n");
}

TEST_F(FreshDatabase, CreateKeepsAFileThatCannotBeReplaced) {
  std::int32_t index = 7;
  ASSERT_EQ(root_.ThreadsRecord(PrTActionInsert, &index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr),
            S_OK);
  ASSERT_EQ(root_.ThreadsRecord(PrTActionMoveFirst, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr),
            S_OK);
  std::string before = ReadFile(path_);

  // Open in another root: refused, and the open root keeps working.
  CindralRoot other;
  EXPECT_EQ(other.Create(W(path_), u""), E_FAIL);
  EXPECT_EQ(other.GetLastResult(), S_OK) << "a file that cannot be deleted leaves the word 0";
  EXPECT_FALSE(other.IsOpen());
  EXPECT_EQ(root_.GetLastThreadIndex(), 7);
  root_.Close();
  EXPECT_EQ(ReadFile(path_), before);

  // Read-only: refused as well.
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  EXPECT_EQ(other.Create(W(path_), u""), E_FAIL);
  EXPECT_EQ(ReadFile(path_), before);
  std::size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_.path())) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1u) << "no half-built file is left beside it";
}

TEST(CreateAt, AFolderThatDoesNotExistFailsAndLeavesNothing) {
  jet_testkit::ScratchDir dir;
  CindralRoot root;
  HRESULT hr = root.Create(W(dir.File("missing/x.sdb")), u"");
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(root.GetLastResult(), hr);
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(OpenBadFiles, ClearFailuresAndTheFileUntouched) {
  jet_testkit::ScratchDir dir;
  // A real database, cut after its first page.
  std::string good = dir.File("good.sdb");
  {
    CindralRoot root;
    ASSERT_EQ(root.Create(W(good), u""), S_OK);
  }
  std::string whole = ReadFile(good);
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file
  };
  const Case cases[] = {
      {"missing.sdb", ""},
      {"text.sdb", "FldVersion,1.22R\nthis is a text file\n"},
      {"truncated.sdb", whole.substr(0, 4096)},
      {"halved.sdb", whole.substr(0, whole.size() / 2)},
  };
  for (const Case& c : cases) {
    std::string path = dir.File(c.name);
    if (!c.bytes.empty()) jet_testkit::WriteFile(path, c.bytes);
    CindralRoot root;
    HRESULT hr = root.Open(W(path), u"");
    EXPECT_TRUE(FAILED(hr)) << c.name;
    EXPECT_EQ(root.GetLastResult(), hr) << c.name;
    EXPECT_FALSE(root.GetLastErrorText().empty()) << c.name;
    // Record methods on what could not be opened answer a failure, no crash.
    EXPECT_TRUE(FAILED(root.SamplesOverTimeRecord(PrTActionMoveFirst, nullptr, nullptr, nullptr))) << c.name;
    root.Close();
    if (c.bytes.empty()) EXPECT_FALSE(std::filesystem::exists(path)) << "Open must not create " << c.name;
    else EXPECT_EQ(ReadFile(path), c.bytes) << c.name;
  }
}

// An older file: the activity summary has the older processor columns and
// lacks the newer ones; version 1.21.
void WriteOlderSchema(const std::string& path, bool without_first_table) {
  std::string sql;
  for (const Method& m : Methods()) {
    std::string table = m.table;
    if (without_first_table && table == "TblPrivilegeLevelSummary") continue;
    std::string cols;
    for (const Param& p : m.params) {
      std::string name = p.name;
      if (table == "TblActivitySummary" && (name == "FldNumAvailableCPUsToOS" || name == "FldPlatform")) continue;
      if (table == "TblThreads" && name == "FldMfgTID") continue;
      cols += (cols.empty() ? "" : ", ") + name + (p.type == 'i' ? " INT" : p.type == 'b' ? " BIT" : p.type == 'd' ? " DATETIME" : " CHAR(255)");
    }
    if (table == "TblActivitySummary") cols += ", FldCPUSpeedMHz INT, FldNumCPUs INT";
    sql += "CREATE TABLE " + table + " (" + cols + ");";
  }
  sql += "INSERT INTO TblCommonSchemaVersion VALUES (1, 21, 121, '1.21R');"
         "INSERT INTO TblActivitySummary (FldActivitySummaryIndex, FldHostComputerName, FldCPUSpeedMHz, FldNumCPUPackages)"
         " VALUES (3, 'host', 1500, 2);"
         "INSERT INTO TblThreads (FldThreadIndex, FldTID) VALUES (1, 4242);";
  auto r = Sqlite3(path, sql);
  ASSERT_EQ(r.status, 0) << r.out;
}

TEST(OpenOlderSchema, MissingColumnsAreSkippedAndTheRestRead) {
  jet_testkit::ScratchDir dir;
  std::string path = dir.File("old.sdb");
  WriteOlderSchema(path, false);
  CindralRoot root;
  ASSERT_EQ(root.Open(W(path), u""), S_OK) << root.GetLastErrorText();
  using Cindral::schema::Column;
  EXPECT_FALSE(root.HasColumn(Column::TblActivitySummary_FldNumAvailableCPUsToOS));
  EXPECT_FALSE(root.HasColumn(Column::TblThreads_FldMfgTID));
  EXPECT_TRUE(root.HasColumn(Column::TblActivitySummary_FldNumCPUPackages));
  EXPECT_EQ(root.CheckCompatibility(nullptr, nullptr), Cindral::PrTSchemaOtherMinor);

  const Method& m = MethodFor("TblActivitySummary");
  Values v(m);
  for (auto& i : v.ints) i = -99;  // what a skipped column keeps
  ASSERT_EQ(m.call(root, PrTActionMoveFirst, std::vector<void*>(m.params.size()).data()), S_OK);
  ASSERT_EQ(m.call(root, PrTActionRead, v.ptrs.data()), S_OK);
  EXPECT_EQ(v.ints[0], 3);                             // FldActivitySummaryIndex
  EXPECT_EQ(std::u16string(v.text_ptrs[2]), u"host");  // FldHostComputerName
  EXPECT_EQ(v.ints[15], 2);                            // FldNumCPUPackages
  EXPECT_EQ(v.ints[12], -99);                          // FldPlatform: missing, skipped
  EXPECT_EQ(v.ints[13], -99);                          // FldNumAvailableCPUsToOS: missing
  EXPECT_EQ(v.ints[4], 0);                             // FldTotalSamples: NULL reads as 0

  // Writing skips the missing column too.
  const Method& t = MethodFor("TblThreads");
  Values tv(t);
  tv.Fill(t, 5);
  ASSERT_EQ(t.call(root, PrTActionInsert, tv.ptrs.data()), S_OK) << root.GetLastErrorText();
  EXPECT_EQ(root.GetLastThreadIndex(), tv.ints[0]);
}

TEST(OpenOlderSchema, AMissingTableIsReportedEvenWhenLaterTablesOpen) {
  jet_testkit::ScratchDir dir;
  std::string path = dir.File("partial.sdb");
  WriteOlderSchema(path, true);
  CindralRoot root;
  EXPECT_EQ(root.Open(W(path), u""), Ombrath::DB_E_NOTABLE);
  EXPECT_EQ(root.GetLastResult(), Ombrath::DB_E_NOTABLE);
  // The tables that are there can still be read.
  EXPECT_EQ(root.GetLastThreadIndex(), 1);
  EXPECT_EQ(root.PrivilegeLevelSummaryRecord(PrTActionMoveFirst, nullptr, nullptr, nullptr), E_UNEXPECTED);
}

}  // namespace
}  // namespace cindral_test
