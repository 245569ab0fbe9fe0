// Several processes and threads writing methods of one module into one dump
// file at once: every section of every writer is there, the table is sound
// and nothing was overwritten.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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

void ExpectAllNames(const std::string& path, const std::vector<std::string>& names) {
  auto json = RunDumpCheck(path, true);
  ASSERT_EQ(json.status, 0) << json.output;
  for (const auto& name : names) {
    EXPECT_NE(json.output.find("\"name\": \"" + name + "\""), std::string::npos) << name;
  }
  std::size_t sections = 0;
  for (std::size_t at = json.output.find("\"id\""); at != std::string::npos; at = json.output.find("\"id\"", at + 1)) {
    ++sections;
  }
  EXPECT_EQ(sections, names.size());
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
                  std::uint32_t first, std::uint32_t count) {
  const std::string args[] = {JOTWELL_WRITER, dir,    module, std::to_string(key), prefix, std::to_string(first),
                              std::to_string(count)};
  char* argv[8] = {};
  for (int i = 0; i < 7; ++i) argv[i] = const_cast<char*>(args[i].c_str());
  pid_t pid = -1;
  return posix_spawn(&pid, JOTWELL_WRITER, nullptr, nullptr, argv, environ) == 0 ? pid : -1;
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
    const std::string args[] = {JOTWELL_WRITER, from, module, "0x7200", w == 0 ? "l" : "r", w == 0 ? "100" : "200",
                                "5", "7", to, std::to_string(kMoves)};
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
    for (std::uint32_t i = 0; i < kPerThread; ++i) names.push_back("t" + std::to_string(1000 * (t + 1) + i));
  }
  ExpectAllNames(path, names);
}

}  // namespace
}  // namespace jotwell
