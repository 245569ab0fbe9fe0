// Several processes and threads writing methods of one module into one dump
// file at once: every section of every writer is there, the table is sound
// and nothing was overwritten.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "jotwell/jotwell.h"
#include "test_support.h"

extern char** environ;

namespace jotwell {
namespace {

using test::LowCode;
using test::RunDumpCheck;
using test::ScratchDir;

// Code that differs per method (a mov with the method's number, then ret),
// so that no two methods share a signature, size and name.
std::vector<std::uint8_t> MethodCode(std::uint32_t n) {
  return {0xB8, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), 0, 0, 0x90, 0xC3};
}

bool WriteMethods(std::uint32_t key, const std::string& prefix, std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t i = first; i < first + count; ++i) {
    LowCode code(MethodCode(i));
    const std::string name = prefix + std::to_string(i);
    JotwellMethodLoadEvent e{};
    e.methodId = i;
    e.methodName = name.c_str();
    e.codeAddress = code.data();
    e.codeSize = code.size();
    if (TBSJIT_MethodLoaded(key, &e) != 1) return false;
  }
  return true;
}

std::size_t SectionsIn(const std::string& json);

void ExpectAllNames(const std::string& path, const std::vector<std::string>& names) {
  auto json = RunDumpCheck(path, true);
  ASSERT_EQ(json.status, 0) << json.output;
  for (const auto& name : names) {
    EXPECT_NE(json.output.find("\"name\": \"" + name + "\""), std::string::npos) << name;
  }
  EXPECT_EQ(SectionsIn(json.output), names.size());
}

class WritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Qmv_SetJITFilesDirectory(dir_.path().c_str(), 0), 1);
    TBS_Init(0, 0, 0, 0);
  }
  void TearDown() override { TBS_Close(); }
  ScratchDir dir_;
};

pid_t SpawnWriter(const std::string& dir, const std::string& module, std::uint32_t key, const char* prefix,
                  std::uint32_t first, std::uint32_t count, std::uint32_t codeSize = 7) {
  const std::string args[] = {
      JOTWELL_WRITER,          dir, module, std::to_string(key), prefix, std::to_string(first), std::to_string(count),
      std::to_string(codeSize)};
  char* argv[9] = {};
  for (int i = 0; i < 8; ++i) argv[i] = const_cast<char*>(args[i].c_str());
  pid_t pid = -1;
  return posix_spawn(&pid, JOTWELL_WRITER, nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// The exit status of a writer that ran to its end, -1 when it did not.
int ExitStatus(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::size_t SectionsIn(const std::string& json) {
  std::size_t n = 0;
  for (std::size_t at = json.find("\"id\""); at != std::string::npos; at = json.find("\"id\"", at + 1)) ++n;
  return n;
}

TEST_F(WritersTest, TwoProcessesAppendToOneFile) {
  constexpr std::uint32_t kPerProcess = 150;
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const std::uint32_t key = 0x7000 + static_cast<std::uint32_t>(round);
    const std::string module = "/opt/shared/r" + std::to_string(round) + ".dll";
    // Names the dump file first, so both writers find it in names.ini.
    const char* path = Qmv_AddFileName(module.c_str(), key, 0);
    ASSERT_NE(path, nullptr);
    const pid_t a = SpawnWriter(dir_.path(), module, key, "one", 10000, kPerProcess);
    const pid_t b = SpawnWriter(dir_.path(), module, key, "two", 20000, kPerProcess);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    for (pid_t pid : {a, b}) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < kPerProcess; ++i) {
      names.push_back("one" + std::to_string(10000 + i));
      names.push_back("two" + std::to_string(20000 + i));
    }
    ExpectAllNames(path, names);
    EXPECT_EQ(Qmv_EnumerateSections(key, 0), static_cast<int>(2 * kPerProcess));
  }
}

// Two processes moving one module's dump file between two folders in
// opposite directions at once: each change holds the file it leaves while it
// takes the one it goes to, so without one change at a time they can wait on
// each other for ever.
TEST_F(WritersTest, OppositeDirectoryChangesInTwoProcessesFinish) {
  const std::string left = dir_ / "left", right = dir_ / "right";
  std::filesystem::create_directories(left);
  std::filesystem::create_directories(right);
  const std::string module = "/opt/shared/mover.dll";
  constexpr int kMoves = 40;
  std::vector<pid_t> pids;
  for (int w = 0; w < 2; ++w) {
    const std::string& from = w == 0 ? left : right;
    const std::string& to = w == 0 ? right : left;
    const std::string args[] = {JOTWELL_WRITER,         from, module, "0x7200", w == 0 ? "l" : "r",
                                w == 0 ? "100" : "200", "5",  "7",    to,       std::to_string(kMoves)};
    char* argv[11] = {};
    for (int i = 0; i < 10; ++i) argv[i] = const_cast<char*>(args[i].c_str());
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, JOTWELL_WRITER, nullptr, nullptr, argv, environ), 0);
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// Writers killed at random points while they append, twenty times over (and
// on until one kill has come in the middle of a section): each time the next
// writer carries on in the same file, every section of a complete table is
// kept, and the independent reader accepts the file.
TEST_F(WritersTest, NextWriterCarriesOnAfterOneWasKilled) {
  const std::string module = "/opt/shared/killed.dll";
  const std::uint32_t key = 0x7300;
  const char* path = Qmv_AddFileName(module.c_str(), key, 0);
  ASSERT_NE(path, nullptr);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMs(20, 300);
  std::size_t kept = 0;
  int leftCut = 0;
  for (std::uint32_t round = 0; round < 20 || (leftCut == 0 && round < 60); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t victim = SpawnWriter(dir_.path(), module, key, "v", 100000 * (round + 1), 90000, 64);
    ASSERT_GT(victim, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    ::kill(victim, SIGKILL);
    EXPECT_EQ(ExitStatus(victim), -1);
    if (test::FileExists(path) && RunDumpCheck(path).status != 0) ++leftCut;

    const std::uint32_t first = 5000000 + 10 * round;
    const pid_t next = SpawnWriter(dir_.path(), module, key, "n", first, 5, 64);
    ASSERT_GT(next, 0);
    EXPECT_EQ(ExitStatus(next), 0);
    const auto json = RunDumpCheck(path, true);
    ASSERT_EQ(json.status, 0) << json.output.substr(0, 2000);
    for (std::uint32_t i = first; i < first + 5; ++i) {
      EXPECT_NE(json.output.find("\"name\": \"n" + std::to_string(i) + "\""), std::string::npos) << i;
    }
    const std::size_t sections = SectionsIn(json.output);
    EXPECT_GE(sections, kept + 5);
    kept = sections;
  }
  EXPECT_GT(leftCut, 0);
  RecordProperty("files_left_cut", leftCut);
}

// names.ini finds its keys without regard to case, so two spellings of one
// module path name one dump file: their writers must share its lock.
TEST_F(WritersTest, TwoSpellingsOfOneModuleShareOneLock) {
  constexpr std::uint32_t kPerProcess = 400;
  const char* path = Qmv_AddFileName("/x/a/ALPHA.dll", 0x7400, 0);
  ASSERT_NE(path, nullptr);
  const pid_t a = SpawnWriter(dir_.path(), "/x/a/ALPHA.dll", 0x7400, "upper", 10000, kPerProcess);
  const pid_t b = SpawnWriter(dir_.path(), "/x/a/alpha.dll", 0x7401, "lower", 20000, kPerProcess);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(ExitStatus(a), 0);
  EXPECT_EQ(ExitStatus(b), 0);
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < kPerProcess; ++i) {
    names.push_back("upper" + std::to_string(10000 + i));
    names.push_back("lower" + std::to_string(20000 + i));
  }
  ExpectAllNames(path, names);
}

TEST_F(WritersTest, ThreadsOfOneProcessAppendToOneFile) {
  const std::uint32_t key = 0x7100;
  const char* path = Qmv_AddFileName("/opt/shared/threads.dll", key, 0);
  ASSERT_NE(path, nullptr);
  constexpr std::uint32_t kThreads = 8, kPerThread = 40;
  std::vector<std::thread> threads;
  std::vector<int> ok(kThreads, 0);
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { ok[t] = WriteMethods(key, "t", 1000 * (t + 1), kPerThread); });
  }
  for (auto& th : threads) th.join();
  std::vector<std::string> names;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(ok[t]) << t;
    for (std::uint32_t i = 0; i < kPerThread; ++i)
      names.push_back(std::string("t").append(std::to_string(1000 * (t + 1) + i)));
  }
  ExpectAllNames(path, names);
}

}  // namespace
}  // namespace jotwell
