// Creating and opening sampling databases, checked with the sqlite3 program
// and python3 against the format's expected layout; the causes a failure
// names (a missing, foreign, damaged or busy file, a full disk); Create
// through a symbolic link and after a Create killed on the way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "testkit/testkit.h"

namespace cindral_test {
namespace {

using Cindral::PrTActionInsert;
using Cindral::PrTActionMoveFirst;
using Cindral::PrTActionRead;
using jet_testkit::ReadFile;
using jet_testkit::Sqlite3;

// If the data file cannot be opened the result is an empty string, so the layout comparison fails
// instead of passing unnoticed.
std::string ExpectedLayout() {
  std::ifstream in(std::string(CINDRAL_TEST_DATA) + "/expected_layout.txt");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// "Table col:type col:type" per table, in creation order, as the file holds it.
std::string LayoutOf(const std::string& db) {
  // The path travels as an argument and not inside the script, so no character in it needs
  // quoting. Ordering by rowid lists the tables as they were added to the schema table.
  auto r = jet_testkit::Python(
      "import sqlite3,sys\n"
      "c=sqlite3.connect(sys.argv[1])\n"
      "for (t,) in c.execute(\"SELECT name FROM sqlite_schema WHERE type='table' ORDER BY rowid\"):\n"
      "  cols=['%s:%s' % (r[1],r[2]) for r in c.execute('PRAGMA table_info(\"%s\")' % t)]\n"
      "  print(t,' '.join(cols))\n",
      {db});
  EXPECT_EQ(r.status, 0) << r.out;
  return r.out;
}

TEST_F(FreshDatabase, HasTheSixteenTablesInTheirPhysicalOrder) {
  EXPECT_EQ(root_.GetLastResult(), S_OK);
  EXPECT_TRUE(root_.IsOpen());
  for (std::size_t c = 0; c < Cindral::schema::kColumnCount; ++c)
    EXPECT_TRUE(root_.HasColumn(static_cast<Cindral::schema::Column>(c))) << "column " << c;
  // Closed first, because the checks below read the file from another process and count what is
  // left in the folder.
  root_.Close();
  std::string layout = LayoutOf(path_);
  EXPECT_EQ(layout, ExpectedLayout());
  std::size_t columns = 0;
  // LayoutOf prints each column as name:type, which puts one colon in the text per column, so
  // counting colons counts columns.
  for (char ch : layout) columns += ch == ':' ? 1 : 0;
  EXPECT_EQ(columns, 117u);
  // Nothing but the data file is left beside it.
  std::size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_.path())) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1u);
}

TEST_F(FreshDatabase, HoldsOnlyTheVersionRow) {
  root_.Close();
  // sqlite3 separates values with a bar. The leading typeof proves that the major version is
  // stored as an integer and not as the text "1"; the whole row follows it.
  EXPECT_EQ(Sqlite3(path_, "SELECT typeof(FldCommonSchemaMajorVersion), * FROM TblCommonSchemaVersion").out,
            "integer|1|22|122|1.22R\n");
  std::string counts;
  for (const Method& m : Methods()) {
    if (std::string(m.table) == "TblCommonSchemaVersion") continue;
    counts += Sqlite3(path_, std::string("SELECT count(*) FROM ") + m.table).out;
  }
  // Sixteen tables less the version table leave fifteen counts, each printed as a zero and a
  // newline. The comparison thus also fails if Methods() lists too few tables.
  std::string fifteen_zeros;
  for (int i = 0; i < 15; ++i) fifteen_zeros += "0\n";
  EXPECT_EQ(counts, fifteen_zeros);
}

TEST_F(FreshDatabase, CreateReplacesAnExistingDatabase) {
  // Any nonzero index would do: an empty table answers 0 from GetLastThreadIndex, so 41 showing up
  // later would mean the old row survived.
  std::int32_t index = 41;
  ASSERT_EQ(root_.ThreadsRecord(PrTActionInsert, &index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr),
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
  ASSERT_EQ(root_.ThreadsRecord(PrTActionInsert, &index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr),
            S_OK);
  ASSERT_EQ(root_.ThreadsRecord(PrTActionMoveFirst, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr),
            S_OK);
  // Taken while root_ is still open and compared after its Close, so the test also requires that
  // closing adds nothing to the file.
  std::string before = ReadFile(path_);

  // Open in another root: refused, and the open root keeps working.
  CindralRoot other;
  // Here the return value and GetLastResult differ: Create answers E_FAIL while the stored result
  // stays S_OK. Callers learn the cause from the error text.
  EXPECT_EQ(other.Create(W(path_), u""), E_FAIL);
  EXPECT_EQ(other.GetLastResult(), S_OK) << "a file that cannot be deleted leaves the word 0";
  EXPECT_NE(other.GetLastErrorText().find("in use"), std::string::npos) << other.GetLastErrorText();
  EXPECT_FALSE(other.IsOpen());
  EXPECT_EQ(root_.GetLastThreadIndex(), 7);
  root_.Close();
  EXPECT_EQ(ReadFile(path_), before);

  // Read-only: refused as well.
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  // On Linux a file's own mode does not prevent its replacement by a rename, which depends on the
  // folder's permissions. The refusal therefore has to come from Create examining the file itself.
  EXPECT_EQ(other.Create(W(path_), u""), E_FAIL);
  EXPECT_NE(other.GetLastErrorText().find("read-only"), std::string::npos) << other.GetLastErrorText();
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
  // Unlike the case of a file that cannot be deleted, the stored result here equals the returned
  // one.
  EXPECT_EQ(root.GetLastResult(), hr);
  EXPECT_NE(root.GetLastErrorText().find("folder does not exist"), std::string::npos) << root.GetLastErrorText();
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(OpenBadFiles, ClearFailuresThatNameTheCauseAndTheFileUntouched) {
  jet_testkit::ScratchDir dir;
  // A real database, cut after its first page.
  std::string good = dir.File("good.sdb");
  {
    // The inner scope ends this root before the bytes are read, so the cut copies come from a
    // finished database.
    CindralRoot root;
    ASSERT_EQ(root.Create(W(good), u""), S_OK);
  }
  std::string whole = ReadFile(good);
  ASSERT_EQ(::mkdir(dir.File("folder.sdb").c_str(), 0700), 0);
  // The kind decides the handling in the loop: kFile is written first and compared byte for byte
  // afterwards, kMissing must still be absent, and kThere is neither written nor compared, as a
  // folder or device has no such content.
  enum class Kind { kMissing, kFile, kThere };  // kThere: a path that is there already
  struct Case {
    const char* name;
    Kind kind;
    std::string bytes;
    const char* cause;  // what the error text must say
  };
  // The last two cases keep the beginning of a real database, so they are recognised as one and
  // reported as damaged. The others lack that beginning and are reported as not being a database
  // at all.
  const Case cases[] = {
      {"missing.sdb", Kind::kMissing, "", "file not found"},
      {"text.sdb", Kind::kFile, "FldVersion,1.22R\nthis is a text file\n", "is not a sampling database"},
      {"empty.sdb", Kind::kFile, "", "is not a sampling database"},
      {"one.sdb", Kind::kFile, "x", "is not a sampling database"},
      {"folder.sdb", Kind::kThere, "", "is not a sampling database"},
      {"/dev/null", Kind::kThere, "", "is not a sampling database"},
      {"truncated.sdb", Kind::kFile, whole.substr(0, 4096), "is damaged"},
      {"halved.sdb", Kind::kFile, whole.substr(0, whole.size() / 2), "is damaged"},
  };
  for (const Case& c : cases) {
    // An absolute name such as /dev/null is used as it stands; the rest are placed in the scratch
    // folder.
    std::string path = c.name[0] == '/' ? c.name : dir.File(c.name);
    if (c.kind == Kind::kFile) jet_testkit::WriteFile(path, c.bytes);
    CindralRoot root;
    HRESULT hr = root.Open(W(path), u"");
    EXPECT_TRUE(FAILED(hr)) << c.name;
    EXPECT_EQ(root.GetLastResult(), hr) << c.name;
    EXPECT_NE(root.GetLastErrorText().find(c.cause), std::string::npos) << c.name << ": " << root.GetLastErrorText();
    // Record methods on what could not be opened answer a failure, no crash.
    EXPECT_TRUE(FAILED(root.SamplesOverTimeRecord(PrTActionMoveFirst, nullptr, nullptr, nullptr))) << c.name;
    // Close comes before the file is compared, so a write made only on closing would be noticed as
    // well.
    root.Close();
    if (c.kind == Kind::kMissing) {
      EXPECT_FALSE(std::filesystem::exists(path)) << "Open must not create " << c.name;
    } else if (c.kind == Kind::kFile) {
      EXPECT_EQ(ReadFile(path), c.bytes) << c.name;
    }
  }
}

TEST_F(FreshDatabase, CreateOverAFileAnotherProcessHasOpenSaysSo) {
  // Closed before the fork, so the child inherits no open database and the file is held only by
  // the root that the child opens itself.
  root_.Close();
  std::string before = ReadFile(path_);
  // Two pipes keep the processes in step: the child reports on ready once its Open has finished,
  // then waits on done. Create thus runs while the file is certainly held.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    CindralRoot root;
    // The child sends its result as one byte, because a test expectation failing in the child
    // would not be counted in the parent.
    char c = root.Open(W(path_), u"") == S_OK ? '1' : '0';
    // _exit skips destructors and exit handlers, which in the child would act on copies of the
    // parent's test state. Status 2 means that a pipe call failed.
    if (::write(ready[1], &c, 1) != 1 || ::read(done[0], &c, 1) < 0) _exit(2);
    _exit(0);
  }
  char opened = 0;
  // Blocks until the child has tried to open the file; without this wait Create could run first
  // and succeed.
  ASSERT_EQ(::read(ready[0], &opened, 1), 1);
  EXPECT_EQ(opened, '1');
  CindralRoot other;
  EXPECT_EQ(other.Create(W(path_), u""), E_FAIL);
  EXPECT_EQ(other.GetLastResult(), S_OK) << "a file that cannot be deleted leaves the word 0";
  EXPECT_NE(other.GetLastErrorText().find("in use by another process"), std::string::npos) << other.GetLastErrorText();
  // This byte lets the child go and must come before waitpid, or the two processes would wait for
  // each other forever.
  EXPECT_EQ(::write(done[1], "x", 1), 1);
  int status = 0;
  ::waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(path_), before);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

// A small file system of its own mounted over a folder, for as long as the
// object lives. Mounting needs root; mounted() says whether it worked.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const std::string& size) : folder_(folder) {
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    // errno is copied at once, since later calls may overwrite it before the test prints the
    // reason for skipping.
    error_ = mounted_ ? 0 : errno;
  }
  ~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even if a file on it is still open, where a plain
    // unmount would fail as busy.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  int error() const { return error_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  int error_ = 0;
};

// Fills the disk that `filler` is on, then gives `room` bytes back.
void FillLeaving(const std::string& filler, off_t room) {
  // Repeated calls reopen the same filler, and O_APPEND makes it grow from its present end. Each
  // call first uses up the room left by the one before and then frees its own amount.
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(fd, 0);
  std::string block(4096, 'f');
  // A short write still counts as progress; the loop ends at the first write that stores nothing.
  // The ENOSPC check then makes sure that a full disk was the reason.
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(errno, ENOSPC);
  off_t size = ::lseek(fd, 0, SEEK_END);
  // Shortening the filler frees the space: a room of 8192 gives back two blocks of 4096, and 0
  // leaves the disk full. A filler no larger than the room is emptied.
  ASSERT_EQ(::ftruncate(fd, size > room ? size - room : 0), 0);
  ::close(fd);
}

TEST(CreateOnAFullDisk, FailsSayingSoAndKeepsTheOldFile) {
  jet_testkit::ScratchDir dir;
  std::string disk = dir.File("disk");
  ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
  // Declared after dir, so it is destroyed first and the mount is gone before the scratch folder
  // is cleaned up.
  SmallDisk small(disk, "1m");
  if (!small.mounted()) GTEST_SKIP() << "a small file system cannot be mounted here: " << std::strerror(small.error());
  std::string path = disk + "/result.sdb";
  {
    CindralRoot root;
    ASSERT_EQ(root.Create(W(path), u""), S_OK) << root.GetLastErrorText();
    std::int32_t index = 7;
    ASSERT_EQ(root.ThreadsRecord(PrTActionInsert, &index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr),
              S_OK);
  }
  std::string before = ReadFile(path);
  // Less room each time than a database takes, so the build runs out at
  // different steps.
  for (off_t room : {off_t{0}, off_t{8192}, off_t{24576}, off_t{49152}}) {
    FillLeaving(disk + "/filler", room);
    CindralRoot root;
    HRESULT hr = root.Create(W(path), u"");
    EXPECT_TRUE(FAILED(hr)) << room;
    EXPECT_NE(root.GetLastErrorText().find("disk full"), std::string::npos) << room << ": " << root.GetLastErrorText();
    EXPECT_FALSE(root.IsOpen()) << room;
    EXPECT_EQ(ReadFile(path), before) << room;
    // The prefix leaves the filler out of the list but would catch a temporary file named after
    // the database.
    EXPECT_EQ(testkit::EntriesStartingWith(disk, "result"), std::vector<std::string>{"result.sdb"})
        << room << ": nothing half-built is left";
  }
}

TEST(CreateThroughALink, BuildsBesideTheFileItNamesAndKeepsTheLink) {
  jet_testkit::ScratchDir dir;
  ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0700), 0);
  std::string target = dir.File("real/result.sdb");
  std::string link = dir.File("link.sdb");
  // The first pass replaces an existing database through the link. In the second the link points
  // to nothing, and Create must still build the file at the place it names.
  for (bool target_exists : {true, false}) {
    if (target_exists) {
      CindralRoot old;
      ASSERT_EQ(old.Create(W(target), u""), S_OK);
      std::int32_t index = 7;
      ASSERT_EQ(old.ThreadsRecord(PrTActionInsert, &index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
                S_OK);
    }
    // The system resolves this text from the link's folder, so code that took it from the working
    // directory would build in the wrong place.
    ASSERT_EQ(::symlink("real/result.sdb", link.c_str()), 0);  // relative to the link's folder
    CindralRoot root;
    ASSERT_EQ(root.Create(W(link), u""), S_OK) << target_exists << ": " << root.GetLastErrorText();
    EXPECT_EQ(root.GetLastThreadIndex(), 0) << target_exists;
    root.Close();
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << target_exists;
    EXPECT_EQ(Sqlite3(target, "SELECT FldVersion FROM TblCommonSchemaVersion").out, "1.22R\n") << target_exists;
    // The two listings cover both places where a temporary file could remain: next to the link,
    // under its name, and next to the target.
    EXPECT_EQ(testkit::EntriesStartingWith(dir.path(), "link"), std::vector<std::string>{"link.sdb"});
    EXPECT_EQ(testkit::EntriesStartingWith(dir.File("real"), "result"), std::vector<std::string>{"result.sdb"});
    // Both go, so that the second pass finds no target and symlink does not fail on an existing
    // name.
    std::filesystem::remove(link);
    std::filesystem::remove(target);
  }
}

TEST(CreateKilled, TheNextCreateRemovesWhatAKilledOneLeft) {
  jet_testkit::ScratchDir dir;
  std::string path = dir.File("result.sdb");
  std::vector<std::string> left = testkit::KillWriterInTheMiddle(dir.path(), "result.sdb.new-", [&] {
    CindralRoot root;
    root.Create(W(path), u"");
  });
  // Without a leftover file there would be nothing for the next Create to remove, and the test
  // would pass without proving anything. It also makes left[0] valid below.
  ASSERT_FALSE(left.empty()) << "no kill caught a Create in the middle";
  CindralRoot root;
  ASSERT_EQ(root.Create(W(path), u""), S_OK) << root.GetLastErrorText();
  // Comparing the schema shows that the new database is complete, not merely that Create returned
  // success.
  EXPECT_EQ(root.CheckCompatibility(nullptr, nullptr), Cindral::PrTSchemaIdentical);
  root.Close();
  // The prefix "result" also matches "result.sdb.new-", so a leftover that was not removed would
  // appear in this list.
  EXPECT_EQ(testkit::EntriesStartingWith(dir.path(), "result"), std::vector<std::string>{"result.sdb"}) << left[0];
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
      // Types come from the parameter letters, and all text becomes CHAR(255) whatever its real
      // size. The columns join up as "FldThreadIndex INT, FldTID INT".
      cols += (cols.empty() ? "" : ", ") + name +
              (p.type == 'i'   ? " INT"
               : p.type == 'b' ? " BIT"
               : p.type == 'd' ? " DATETIME"
                               : " CHAR(255)");
    }
    if (table == "TblActivitySummary") cols += ", FldCPUSpeedMHz INT, FldNumCPUs INT";
    sql += "CREATE TABLE " + table + " (" + cols + ");";
  }
  // Columns not named in an INSERT stay NULL, which the reading test relies on. No row goes into
  // TblPrivilegeLevelSummary, so the same statements work with and without that table.
  sql +=
      "INSERT INTO TblCommonSchemaVersion VALUES (1, 21, 121, '1.21R');"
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
  // The file says 1.21 against the current 1.22: same major version, different minor one.
  EXPECT_EQ(root.CheckCompatibility(nullptr, nullptr), Cindral::PrTSchemaOtherMinor);

  const Method& m = MethodFor("TblActivitySummary");
  Values v(m);
  // The marker separates two outcomes: a column missing from the file leaves -99 in place, while a
  // column that is there but NULL overwrites it with 0.
  for (auto& i : v.ints) i = -99;  // what a skipped column keeps
  // Moving needs no values, so it gets one null pointer per parameter; the temporary vector lives
  // until the call returns.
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
  // Fill supplies values for the whole current parameter list, including FldMfgTID, which this
  // file lacks; the insert must drop that one and still succeed.
  tv.Fill(t, 5);
  ASSERT_EQ(t.call(root, PrTActionInsert, tv.ptrs.data()), S_OK) << root.GetLastErrorText();
  EXPECT_EQ(root.GetLastThreadIndex(), tv.ints[0]);
}

TEST(OpenOlderSchema, AMissingTableIsReportedEvenWhenLaterTablesOpen) {
  jet_testkit::ScratchDir dir;
  std::string path = dir.File("partial.sdb");
  WriteOlderSchema(path, true);
  CindralRoot root;
  // The dropped table stands first in kOpenOrder, so its error has to outlast the later tables
  // that open without trouble.
  EXPECT_EQ(root.Open(W(path), u""), Ombrath::DB_E_NOTABLE);
  EXPECT_EQ(root.GetLastResult(), Ombrath::DB_E_NOTABLE);
  // The tables that are there can still be read.
  EXPECT_EQ(root.GetLastThreadIndex(), 1);
  // The failed Open leaves the root usable in part: methods of tables that are there work, and the
  // one whose table is missing answers E_UNEXPECTED.
  EXPECT_EQ(root.PrivilegeLevelSummaryRecord(PrTActionMoveFirst, nullptr, nullptr, nullptr), E_UNEXPECTED);
}

}  // namespace
}  // namespace cindral_test
