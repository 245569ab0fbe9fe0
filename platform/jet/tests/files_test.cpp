// Replacing database files: never one that a connection has open, here or in
// another process; never a read-only one; never leaving a stale journal; and
// what a builder killed on the way leaves goes with the next claim.
#include "jet/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <filesystem>

#include "jet_testkit/scratch.h"

namespace {

using jet_testkit::ReadFile;
using jet_testkit::ScratchDir;
using jet_testkit::WriteFile;

// Another program holding a lock on a file until it is told to stop.
class LockHolder {
 public:
  // Returns once the lock is held, because the script creates the ready file after flock succeeds.
  // Each holder therefore needs a ready name that does not exist yet. The mode is "SH" for a
  // shared lock or "EX" for an exclusive one.
  LockHolder(const std::string& file, const char* mode, const std::string& ready) {
    std::string script = "import fcntl,sys\nf=open(sys.argv[1],'rb')\nfcntl.flock(f,fcntl.LOCK_" + std::string(mode) +
                         ")\nopen(sys.argv[2],'w').close()\nsys.stdin.read()\n";
    std::string command = "python3 -c " + jet_testkit::ShellQuote(script) + " " + jet_testkit::ShellQuote(file) + " " +
                          jet_testkit::ShellQuote(ready);
    pipe_ = ::popen(command.c_str(), "w");
    // Wait for the lock itself, not for a time.
    while (pipe_ && !std::filesystem::exists(ready)) ::usleep(10000);
  }
  ~LockHolder() { Stop(); }
  // Closing the pipe ends the script's read of its input, so it exits and its lock goes. pclose
  // waits for that exit, so the file is free on return. The null pointer makes the destructor
  // harmless after an explicit Stop.
  void Stop() {
    if (pipe_) ::pclose(pipe_);
    pipe_ = nullptr;
  }

 private:
  FILE* pipe_ = nullptr;
};

// The file is created first because Open does not create one.
jet::Status MakeDatabase(const std::string& path) {
  jet::Status s = jet::Database::CreateEmpty(path);
  if (!s.ok()) return s;
  jet::Database db;
  s = db.Open(path);
  if (!s.ok()) return s;
  return db.Execute("CREATE TABLE T (v CHAR(10)); INSERT INTO T VALUES ('old')");
}

TEST(FileClaim, RefusedWhileAConnectionOfThisProcessHasTheFile) {
  ScratchDir dir;
  std::string path = dir.File("a.sdb");
  ASSERT_TRUE(MakeDatabase(path).ok());
  {
    jet::Database a, b;
    ASSERT_TRUE(a.Open(path).ok());
    ASSERT_TRUE(b.Open(path).ok());
    // Closing one of two connections must not give up the file for the other.
    a.Close();  // one connection left
    jet::FileClaim claim;
    EXPECT_EQ(claim.Acquire(path).code, jet::Code::kInUse);
  }
  jet::FileClaim claim;
  EXPECT_TRUE(claim.Acquire(path).ok());
  // While claimed, nobody may open the old file.
  jet::Database c;
  EXPECT_EQ(c.Open(path).code, jet::Code::kInUse);
}

TEST(FileClaim, SeesLocksOfOtherPrograms) {
  ScratchDir dir;
  std::string path = dir.File("b.sdb");
  ASSERT_TRUE(MakeDatabase(path).ok());
  {
    // A shared lock in another program stops a claim but not a second reader.
    LockHolder reader(path, "SH", dir.File("ready1"));
    jet::FileClaim claim;
    EXPECT_EQ(claim.Acquire(path).code, jet::Code::kInUse);
    // Sharing with another reader is fine.
    jet::Database db;
    EXPECT_TRUE(db.Open(path).ok());
  }
  {
    // An exclusive lock stops even a plain open.
    LockHolder replacer(path, "EX", dir.File("ready2"));
    jet::Database db;
    EXPECT_EQ(db.Open(path).code, jet::Code::kInUse);
  }
  jet::FileClaim claim;
  EXPECT_TRUE(claim.Acquire(path).ok());
}

TEST(FileClaim, ReadOnlyFilesAreNotReplaced) {
  ScratchDir dir;
  std::string path = dir.File("ro.sdb");
  ASSERT_TRUE(MakeDatabase(path).ok());
  std::string before = ReadFile(path);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  jet::FileClaim claim;
  jet::Status s = claim.Acquire(path);
  EXPECT_EQ(s.code, jet::Code::kAccessDenied) << s.message;
  EXPECT_EQ(ReadFile(path), before);
}

TEST(FileClaim, InstallReplacesAndDropsTheOldJournal) {
  ScratchDir dir;
  std::string path = dir.File("c.sdb");
  ASSERT_TRUE(MakeDatabase(path).ok());
  // The engine would take a journal beside the new file for that file's own, so Install has to
  // remove it.
  WriteFile(path + "-journal", "stale journal of the old file");
  jet::FileClaim claim;
  ASSERT_TRUE(claim.Acquire(path).ok());
  EXPECT_TRUE(claim.existed());
  std::string sibling;
  ASSERT_TRUE(claim.MakeSiblingPath(&sibling).ok());
  EXPECT_EQ(std::filesystem::path(sibling).parent_path(), std::filesystem::path(path).parent_path());
  ASSERT_TRUE(jet::Database::CreateEmpty(sibling).ok());
  {
    jet::Database db;
    // The connection lives in its own block so that the sibling is closed before Install moves it.
    ASSERT_TRUE(db.Open(sibling).ok());
    ASSERT_TRUE(db.Execute("CREATE TABLE N (v CHAR(10)); INSERT INTO N VALUES ('new')").ok());
  }
  ASSERT_TRUE(claim.Install().ok());
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  EXPECT_FALSE(std::filesystem::exists(sibling));
  // Read by the separate sqlite3 program, so the check does not depend on the store's own code.
  auto r = jet_testkit::Sqlite3(path, "SELECT v FROM N");
  EXPECT_EQ(r.out, "new\n");
}

TEST(FileClaim, AbandonKeepsTheOldFileAndLeavesNothingBeside) {
  ScratchDir dir;
  std::string path = dir.File("d.sdb");
  ASSERT_TRUE(MakeDatabase(path).ok());
  std::string before = ReadFile(path);
  std::string sibling;
  {
    jet::FileClaim claim;
    ASSERT_TRUE(claim.Acquire(path).ok());
    ASSERT_TRUE(claim.MakeSiblingPath(&sibling).ok());
    // Any bytes will do, as the sibling is never opened. The claim's destructor has to remove it.
    WriteFile(sibling, "half-built");
  }  // dropped without Install
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_FALSE(std::filesystem::exists(sibling));
  jet::Database db;
  EXPECT_TRUE(db.Open(path).ok()) << "the claim is released";
}

TEST(FileClaim, MissingTargetIsFine) {
  ScratchDir dir;
  jet::FileClaim claim;
  ASSERT_TRUE(claim.Acquire(dir.File("new.sdb")).ok());
  EXPECT_FALSE(claim.existed());
  // The same claim object is used again, now for a folder that does not exist. A missing file is
  // fine, a missing folder is not.
  EXPECT_EQ(claim.Acquire(dir.File("nofolder/x.sdb")).code, jet::Code::kNotFound);
}

// What a folder holds, by name, sorted.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileClaim, TheNextClaimRemovesWhatAKilledBuilderLeftAndKeepsALivingOnes) {
  ScratchDir dir;
  std::string path = dir.File("k.sdb");
  std::string ready = dir.File("ready");
  // The child must never return into the test framework, so it ends in an endless pause. SIGKILL
  // runs no destructors, so its sibling and journal stay on disk, as after a real crash.
  pid_t builder = ::fork();
  if (builder == 0) {
    // Halfway through a build: the sibling with an open transaction, so its
    // journal stands beside it.
    jet::FileClaim claim;
    std::string sibling;
    jet::Database db;
    bool ok = claim.Acquire(path).ok() && claim.MakeSiblingPath(&sibling).ok() &&
              jet::Database::CreateEmpty(sibling).ok() && db.Open(sibling).ok() && db.Begin().ok() &&
              db.Execute("CREATE TABLE T (v INT); INSERT INTO T VALUES (1)").ok();
    // Written aside and renamed, so the parent never reads the name half written.
    if (ok) {
      WriteFile(ready + ".part", sibling);
      ::rename((ready + ".part").c_str(), ready.c_str());
    }
    for (;;) ::pause();
  }
  // The limit keeps a builder that failed early from hanging the test.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < give_up) ::usleep(2000);
  // If the wait ran out, the ready file is missing and this is empty, which makes started false.
  std::string sibling = ReadFile(ready);
  bool started = !sibling.empty() && std::filesystem::exists(sibling + "-journal");
  // A failed ASSERT leaves the test at once, so the child has to be killed before it.
  if (!started) ::kill(builder, SIGKILL);
  ASSERT_TRUE(started) << "the builder did not get halfway";

  {
    // The target does not exist yet, and a second claim on it is expected to succeed beside the
    // builder's.
    jet::FileClaim other;
    std::string mine;
    ASSERT_TRUE(other.Acquire(path).ok());
    ASSERT_TRUE(other.MakeSiblingPath(&mine).ok());
    EXPECT_TRUE(std::filesystem::exists(sibling)) << "a living builder's sibling stays";
    EXPECT_TRUE(std::filesystem::exists(sibling + "-journal"));
  }
  ::kill(builder, SIGKILL);
  ::waitpid(builder, nullptr, 0);

  // The builder has been waited for, so it is surely gone and this claim may clear what it left.
  jet::FileClaim next;
  std::string mine;
  ASSERT_TRUE(next.Acquire(path).ok());
  ASSERT_TRUE(next.MakeSiblingPath(&mine).ok());
  // The new sibling is expected on disk although nothing was written to it, so MakeSiblingPath
  // itself creates the file. Its name is not fixed, so the list is sorted the way Entries sorts.
  std::vector<std::string> expected = {std::filesystem::path(mine).filename().string(), "ready"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(dir.path()), expected) << "the killed builder's sibling and journal are gone";
  // Abandon removes the claim's own sibling too, which leaves just the ready file.
  next.Abandon();
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"ready"});
}

}  // namespace
