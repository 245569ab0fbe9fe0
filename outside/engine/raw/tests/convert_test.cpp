// Conversion into sampling databases, read back with the sqlite3 program:
// rows and sums equal what the samples say, for both formats; databases are
// kept while current and rebuilt when stale or incompatible; damaged input,
// an unwritable folder or a cancel leave nothing behind; the cut counts only
// its range.
#include "velmora/raw/convert.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

#include "base/hresult.h"
#include "jet_testkit/scratch.h"
#include "raw_fixture.h"

namespace velmora::raw {
namespace {

using jet_testkit::ScratchDir;
using jet_testkit::Sqlite3;
using testing::Fixture;
using testing::MakeFixture;

// Runs the converter on files written from the fixture and compares what it stored with rows
// worked out separately from the same samples. ExpectedRows groups the samples and prints them in
// the column order of kRowsQuery, so the two texts can be compared whole. Progress callbacks serve
// as probes: they count builds in one test and cancel them in another. After failures and
// rebuilds, Others lists the folder to show that no partial or temporary file remains.
std::string Query(const std::string& db, const std::string& sql) {
  jet_testkit::ToolResult r = Sqlite3(db, sql);
  EXPECT_EQ(r.status, 0) << r.out;
  return r.out;
}

// Fixed width and upper case, as the database stores addresses: 0x10001010 becomes
// 0000000010001010.
std::string Hex16(std::uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(v));
  return text;
}

// The TblSamples rows the fixture must give, as sqlite3 prints them:
// process|thread|section|module|event|eip|offset|mode|cpu|level|count,
// in the converter's order.
std::string ExpectedRows(const Fixture& f) {
  using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint64_t, int, int, int, int>;
  // The map both counts equal samples and sorts them. The order of the key's fields is therefore
  // the row order the test demands: thread, section, address, event, processor, privilege, code
  // mode.
  std::map<Key, int> counts;
  for (const Sample& s : f.samples)
    ++counts[{s.thread, s.section, s.address, s.event, s.processor, s.privilege, s.code_mode}];
  std::ostringstream out;
  for (const auto& [k, n] : counts) {
    const auto& [thread, section, address, event, cpu, level, mode] = k;
    const Section& sec = f.tables.sections[section];
    // Indexes in the tables start at 0 and those in the database at 1, hence the additions. The
    // load offset is the section's rva plus the distance into the section: 0x1000 + 0x10 prints as
    // 4112.
    out << f.tables.threads[thread].process + 1 << '|' << thread + 1 << '|' << section + 1 << '|' << sec.module + 1
        << '|' << event + 1 << '|' << Hex16(address) << '|' << sec.rva + (address - sec.load_address) << '|' << mode
        << '|' << cpu << '|' << level << '|' << n << '\n';
  }
  return out.str();
}

// The columns must stay in the order ExpectedRows prints them, and sorting by sample index exposes
// the order in which the converter numbered its rows.
const char* kRowsQuery =
    "SELECT FldProcessIndex, FldThreadIndex, FldModuleSectionIndex, FldModuleNameIndex, FldEventIndex, FldEIP64, "
    "FldLoadOffset, FldCodeMode, FldCPU, FldPrivilegeLevel, FldTotalSamples FROM TblSamples ORDER BY FldSampleIndex";

// Files in a folder other than the ones named: leftovers of a failed build.
std::vector<std::string> Others(const std::string& folder, std::initializer_list<std::string> known) {
  // A known name that is absent goes unnoticed here; only extra entries are returned.
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
  }
  return out;
}

// Literal totals below come from the fixture's 24 samples: 21 for the first event and 3 for the
// second, 20 in the first module and 4 in the second, 6 at privilege level 0 and 18 at level 3. A
// change to the fixture's list has to be carried over here.
TEST(Convert, RowsAndSumsEqualTheSamples) {
  for (Format format : {Format::kTb5, Format::kTb3}) {
    const bool tb3 = format == Format::kTb3;
    SCOPED_TRACE(tb3 ? "tb3" : "tb5");
    ScratchDir dir;
    Fixture f = MakeFixture(format);
    // The mixed case of the tb3 name shows that the database name is lowered while the root file
    // row keeps the name as given.
    std::string raw = dir.File(tb3 ? "Run.TB3" : "run.tb5");
    testing::WriteFixture(f, raw);
    std::string db;
    ASSERT_EQ(EnsureDatabase(raw, nullptr, &db), S_OK);
    EXPECT_EQ(db, dir.File("run.sdb"));

    EXPECT_EQ(Query(db, kRowsQuery), ExpectedRows(f));
    const std::size_t n = f.samples.size();
    EXPECT_EQ(Query(db, "SELECT SUM(FldTotalSamples) FROM TblSamples"), std::to_string(n) + "\n");
    // The duration comes from the raw header, and the processor count from the number of processor
    // records, which is one for tb3 and two for tb5.
    EXPECT_EQ(Query(db,
                    "SELECT FldTotalSamples, FldCollectionDurationInMilliseconds, FldThreadIDsAvailable, "
                    "FldNumAvailableCPUsToOS, FldHostComputerName, FldComment FROM TblActivitySummary"),
              std::to_string(n) + "|1234|1|" + (tb3 ? "1" : "2") + "|bench-host|fixture run \u00e9\n");
    // Per event, module and privilege level the sums are those of the rows.
    EXPECT_EQ(Query(db,
                    "SELECT e.FldEventName, e.FldTotalSamples, (SELECT SUM(s.FldTotalSamples) FROM TblSamples s "
                    "WHERE s.FldEventIndex = e.FldEventIndex), h.FldHelpFileName FROM TblEvents e JOIN "
                    "TblHelpFiles h ON e.FldHelpFileIndex = h.FldHelpFileIndex ORDER BY e.FldEventIndex"),
              "Clockticks|21|21|events.chm\nRetired instructions (all)|3|3|events.chm\n");
    EXPECT_EQ(Query(db, "SELECT FldPath || FldName, FldTotalSamples FROM TblModuleNames ORDER BY FldModuleNameIndex"),
              "/usr/lib/libone.so|20\n/usr/lib/libtwo.so|4\n");
    EXPECT_EQ(Query(db, "SELECT FldPrivilegeLevel, FldTotalSamples FROM TblPrivilegeLevelSummary ORDER BY 1"),
              "0|6\n3|18\n");
    // Section 3 is the first module loaded again in the second process, so it has a row and load
    // address of its own. Its size 0x2000 prints as 8192.
    EXPECT_EQ(Query(db,
                    "SELECT FldModuleSectionIndex, FldProcessIndex, FldLoadAddress, FldSize, FldCodeMode FROM "
                    "TblModuleSections WHERE FldModuleSectionIndex = 3"),
              "3|2|" + Hex16(f.tables.sections[2].load_address) + "|8192|" + (tb3 ? "1" : "2") + "\n");
    EXPECT_EQ(Query(db, "SELECT FldThreadIndex, FldProcessIndex, FldTID FROM TblThreads ORDER BY 1"),
              "1|1|101\n2|1|102\n3|2|201\n");
    EXPECT_EQ(Query(db, "SELECT FldStartSample, FldStopSample, FldName FROM TblRootFiles"),
              "0|" + std::to_string(n) + "|" + (tb3 ? "Run.TB3" : "run.tb5") + "\n");
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM TblCPUDescription"), tb3 ? "1\n" : "2\n");
  }
}

// Only the last path component is lowered, and only its last extension is replaced. A dot in a
// folder name does not count as an extension, and a name that is nothing but the extension gets
// the new one appended.
TEST(Convert, DatabasePathKeepsTheFolderAndLowersTheName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/r/Run.TB5", "/r/run.sdb"},     {"/Data/X/run.tb3", "/Data/X/run.sdb"}, {"/r/a.b.tb5", "/r/a.b.sdb"},
      {"/r.d/noext", "/r.d/noext.sdb"}, {"rel/Dir/T.tb5", "rel/Dir/t.sdb"},     {"/r/.tb5", "/r/.tb5.sdb"},
  };
  for (const auto& [raw, db] : cases) EXPECT_EQ(DatabasePathFor(raw), db) << raw;
  EXPECT_TRUE(IsRawResultPath("/r/x.TB3"));
  EXPECT_FALSE(IsRawResultPath("/r/x.sdb"));
  EXPECT_FALSE(IsRawResultPath("/r.tb5/x"));
  // A refused path must leave the caller's output string untouched.
  std::string db = "unchanged";
  EXPECT_EQ(EnsureDatabase("/r/x.sdb", nullptr, &db), E_INVALIDARG);
  EXPECT_EQ(db, "unchanged");
}

// Each step spoils the database in a different way and expects exactly one more build. The count
// runs 1 for the first build, 2 for stale, 3 for the schema version, 4 to 6 for the damaged
// tables, 7 for the file that is no database and 8 for the cut.
TEST(Convert, CurrentDatabaseIsKeptStaleAndIncompatibleOnesAreRebuilt) {
  ScratchDir dir;
  Fixture f = MakeFixture(Format::kTb5);
  std::string raw = dir.File("run.tb5");
  testing::WriteFixture(f, raw);
  int builds = 0;
  Progress count = [&](std::uint32_t done, std::uint32_t total) {
    EXPECT_LE(done, total);
    // A report with nothing done marks the start of a build, so a call that keeps the database
    // leaves the count alone.
    if (done == 0) ++builds;
    return true;
  };
  std::string db;
  ASSERT_EQ(EnsureDatabase(raw, count, &db), S_OK);
  ASSERT_EQ(EnsureDatabase(raw, count, &db), S_OK);
  EXPECT_EQ(builds, 1);
  EXPECT_TRUE(IsDatabaseCurrent(raw, db));

  // Stale: the raw file now holds other samples.
  f.samples.resize(f.samples.size() - 3);
  // Dropping the last 3 of 24 samples leaves 21, so both the file's length and its contents differ
  // from what the database was built from.
  testing::WriteFixture(f, raw);
  EXPECT_FALSE(IsDatabaseCurrent(raw, db));
  ASSERT_EQ(EnsureDatabase(raw, count, &db), S_OK);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(Query(db, kRowsQuery), ExpectedRows(f));

  // Incompatible: another schema version.
  Query(db, "UPDATE TblCommonSchemaVersion SET FldCommonSchemaMinorVersion = 21");
  ASSERT_EQ(EnsureDatabase(raw, count, &db), S_OK);
  EXPECT_EQ(builds, 3);
  EXPECT_EQ(Query(db, "SELECT FldCommonSchemaMinorVersion FROM TblCommonSchemaVersion"), "22\n");

  // A table of the format missing; the root row naming a range of the
  // samples only; no root row.
  int rebuilt = 3;
  // These databases still open and still carry the right schema version, so the check has to look
  // at the tables and the root row as well.
  for (const char* damage :
       {"DROP TABLE TblCPUDescription", "UPDATE TblRootFiles SET FldStartSample = 1", "DELETE FROM TblRootFiles"}) {
    Query(db, damage);
    EXPECT_FALSE(IsDatabaseCurrent(raw, db)) << damage;
    ASSERT_EQ(EnsureDatabase(raw, count, &db), S_OK);
    EXPECT_EQ(builds, ++rebuilt) << damage;
    EXPECT_TRUE(IsDatabaseCurrent(raw, db)) << damage;
  }

  // Not a database at all, and a cut in its place.
  testing::WriteBytes(db, {'n', 'o', 't', ' ', 'a', ' ', 'd', 'b'});
  ASSERT_EQ(EnsureDatabase(raw, count, &db), S_OK);
  EXPECT_EQ(builds, 7);
  EXPECT_EQ(Query(db, "SELECT SUM(FldTotalSamples) FROM TblSamples"), std::to_string(f.samples.size()) + "\n");
  std::string cut;
  // A cut comes from the same raw file and has the same schema; the range in its root row, 2 to 5,
  // is what sets it apart from a full conversion. Renaming it over the database also keeps the
  // folder free of extra files.
  ASSERT_EQ(CutToDatabase(raw, dir.path(), 2, 5, 10, nullptr, &cut), S_OK);
  std::filesystem::rename(cut, db);
  EXPECT_FALSE(IsDatabaseCurrent(raw, db));
  ASSERT_EQ(EnsureDatabase(raw, count, &db), S_OK);
  EXPECT_EQ(builds, 8);
  EXPECT_EQ(Others(dir.path(), {"run.tb5", "run.sdb"}), std::vector<std::string>{});
}

// Four threads ask for the same missing database. Each must succeed, and the result must hold the
// samples once, not once per thread.
TEST(Convert, ConversionsOfOneFileAtOnceShareOneDatabase) {
  ScratchDir dir;
  Fixture f = MakeFixture(Format::kTb5);
  std::vector<Sample> many;
  // 20000 copies of 24 samples give 480000, which lengthens the conversion and makes overlap
  // likelier. Repeats add no new keys, so the database still has 8 rows.
  for (int i = 0; i < 20000; ++i) many.insert(many.end(), f.samples.begin(), f.samples.end());
  f.samples = many;
  std::string raw = dir.File("run.tb5");
  testing::WriteFixture(f, raw);
  // Starting from a failure code exposes a thread that stored no answer. The vector must keep its
  // size while the threads hold references to its elements.
  std::vector<HRESULT> answers(4, E_FAIL);
  std::vector<std::thread> threads;
  for (HRESULT& hr : answers) threads.emplace_back([&] { hr = EnsureDatabase(raw, nullptr, nullptr); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(answers, std::vector<HRESULT>(4, S_OK));
  EXPECT_EQ(Query(dir.File("run.sdb"), "SELECT SUM(FldTotalSamples), COUNT(*) FROM TblSamples"),
            std::to_string(f.samples.size()) + "|8\n");
  EXPECT_EQ(Others(dir.path(), {"run.tb5", "run.sdb"}), std::vector<std::string>{});
}

TEST(Convert, DamagedInputGivesTheDatabaseFailureAndLeavesNothing) {
  ScratchDir dir;
  std::string raw = dir.File("run.tb5");
  testing::WriteFixture(MakeFixture(Format::kTb5), raw);
  std::vector<std::uint8_t> good = testing::ReadBytes(raw);

  // The samples end the file, so the byte changed 30 from the end lies among them. The edits start
  // from fresh copies of the good bytes and do not build on each other.
  const std::pair<const char*, std::function<void(std::vector<std::uint8_t>&)>> damage[] = {
      {"truncated", [](auto& b) { b.resize(b.size() - 5); }},
      {"garbled", [](auto& b) { b[b.size() - 30] ^= 0x10; }},
      {"empty", [](auto& b) { b.clear(); }},
  };
  for (const auto& [name, edit] : damage) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> bytes = good;
    edit(bytes);
    testing::WriteBytes(raw, bytes);
    std::string db, error;
    EXPECT_EQ(EnsureDatabase(raw, nullptr, &db, &error), kDatabaseFailed);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Others(dir.path(), {"run.tb5"}), std::vector<std::string>{});
  }

  // An existing database of the sound file stays as it was: the damaged
  // file's header still names the sound bytes, so the database is current;
  // building it anew fails and keeps the old one.
  testing::WriteBytes(raw, good);
  std::string db;
  ASSERT_EQ(EnsureDatabase(raw, nullptr, &db), S_OK);
  std::string before = jet_testkit::ReadFile(db);
  std::vector<std::uint8_t> bad = good;
  bad[bad.size() - 30] ^= 0x10;
  testing::WriteBytes(raw, bad);
  EXPECT_EQ(EnsureDatabase(raw, nullptr, &db), S_OK);
  // Unlike EnsureDatabase, this call converts even though the database counts as current, so it
  // reaches the damaged sample.
  EXPECT_EQ(ConvertToDatabase(raw, db, nullptr), kDatabaseFailed);
  EXPECT_EQ(jet_testkit::ReadFile(db), before);
  EXPECT_EQ(EnsureDatabase(dir.File("missing.tb5"), nullptr, &db), kDatabaseFailed);
  EXPECT_EQ(Others(dir.path(), {"run.tb5", "run.sdb"}), std::vector<std::string>{});
}

TEST(Convert, UnwritableFolderGivesTheDatabaseFailure) {
  ScratchDir dir;
  std::string raw = dir.File("run.tb5");
  testing::WriteFixture(MakeFixture(Format::kTb5), raw);
  // A folder under a regular file can never be written, even by root.
  jet_testkit::WriteFile(dir.File("plain"), "x");
  std::string error;
  EXPECT_EQ(ConvertToDatabase(raw, dir.File("plain/sub/run.sdb"), nullptr, &error), kDatabaseFailed);
  EXPECT_FALSE(error.empty());
  // The preset text shows that a failed cut does not hand back a path.
  std::string cut = "unchanged";
  EXPECT_EQ(CutToDatabase(raw, dir.File("plain/sub"), 0, 4, 0, nullptr, &cut), kDatabaseFailed);
  EXPECT_EQ(cut, "unchanged");
  EXPECT_EQ(Others(dir.path(), {"run.tb5", "plain"}), std::vector<std::string>{});
}

TEST(Convert, CancelLeavesNothing) {
  // With 0 the very first report cancels, as no unsigned number is below it. With 700 the build
  // goes on until a report reaches 700, so a cancel in the middle is covered too.
  for (std::uint32_t stop_at : {0u, 700u}) {
    SCOPED_TRACE(stop_at);
    ScratchDir dir;
    std::string raw = dir.File("run.tb5");
    testing::WriteFixture(MakeFixture(Format::kTb5), raw);
    std::string db;
    Progress cancel = [&](std::uint32_t done, std::uint32_t) { return done < stop_at; };
    EXPECT_EQ(EnsureDatabase(raw, cancel, &db), E_ABORT);
    EXPECT_EQ(Others(dir.path(), {"run.tb5"}), std::vector<std::string>{});
  }
}

// Ranges are half-open: 3 to 10 takes the samples numbered 3 through 9, which makes 7. The elapsed
// time passed in, 250, replaces the 1234 of the raw header.
TEST(Convert, CutCountsOnlyItsRange) {
  ScratchDir dir;
  Fixture f = MakeFixture(Format::kTb5);
  std::string raw = dir.File("Run.tb5");
  testing::WriteFixture(f, raw);
  std::string db;
  ASSERT_EQ(CutToDatabase(raw, "", 3, 10, 250, nullptr, &db), S_OK);
  EXPECT_EQ(db, dir.File("run_3_to_10.sdb"));
  Fixture part = f;
  // The expected rows come from the same slice of the fixture: two samples of its first group, two
  // of the second, one of the third and two of the fourth.
  part.samples.assign(f.samples.begin() + 3, f.samples.begin() + 10);
  EXPECT_EQ(Query(db, kRowsQuery), ExpectedRows(part));
  EXPECT_EQ(Query(db, "SELECT FldTotalSamples, FldCollectionDurationInMilliseconds FROM TblActivitySummary"),
            "7|250\n");
  EXPECT_EQ(Query(db, "SELECT FldStartSample, FldStopSample FROM TblRootFiles"), "3|10\n");

  // A range past the end is cut at the last sample; a reversed one is refused.
  ScratchDir out;
  // The stop is lowered from 1000 to 24 before the name is made, so the file is called
  // run_20_to_24.sdb and holds 4 samples.
  ASSERT_EQ(CutToDatabase(raw, out.path(), 20, 1000, 0, nullptr, &db), S_OK);
  EXPECT_EQ(db, out.File("run_20_to_" + std::to_string(f.samples.size()) + ".sdb"));
  EXPECT_EQ(Query(db, "SELECT SUM(FldTotalSamples) FROM TblSamples"), std::to_string(f.samples.size() - 20) + "\n");
  EXPECT_EQ(CutToDatabase(raw, out.path(), 5, 4, 0, nullptr, &db), E_INVALIDARG);

  // An elapsed time wrapped below zero (marks 2400 ms apart, later one
  // first) is kept as its magnitude.
  ASSERT_EQ(CutToDatabase(raw, out.path(), 0, 4, 0u - 2400u, nullptr, &db), S_OK);
  EXPECT_EQ(Query(db, "SELECT FldCollectionDurationInMilliseconds FROM TblActivitySummary"), "2400\n");
}

}  // namespace
}  // namespace velmora::raw
