// Dump file names and the names file: the name form, stable names across
// runs, modules that share a file name, hostile names files, temporary
// names, and moving every dump file when the directory changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "Agent.h"
#include "JITFile.h"
#include "Names.h"
#include "jotwell/jotwell.h"
#include "sabrelin/sabrelin.h"
#include "test_support.h"

namespace jotwell {
namespace {

using test::ReadBytes;
using test::RunDumpCheck;
using test::ScratchDir;

// Reads names.ini with Python's own INI parser ("=" only, keys as written).
std::string NamesFileValue(const std::string& namesFile, const std::string& key) {
  return test::RunPython(
      "import configparser,sys\n"
      "c=configparser.ConfigParser(delimiters=('=',),interpolation=None)\n"
      "c.optionxform=str\n"
      "c.read(sys.argv[1])\n"
      "print(c.get('modules',sys.argv[2],fallback='<none>'),end='')\n",
      {namesFile, key});
}

class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::SetTickSource([this] { return tick_; });
    UnloadAgent();
    testing::ResetSystemName();
  }
  void TearDown() override {
    testing::SetTickSource(nullptr);
    testing::ResetSystemName();
    sabrelin_set_system_name(nullptr);
  }
  std::string Dir() const { return dir_.path() + "/"; }

  std::uint32_t tick_ = 0x00A1B2C3;
  ScratchDir dir_;
};

TEST_F(NamesTest, NameFormAndNamesFile) {
  auto object = MakeObject("/opt/app/./bin/Mod.dll", Dir(), 1, false);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->dumpPath, Dir() + "Mod.dll.00A1B2C3.jit");
  EXPECT_EQ(object->relativePath, "../../JITFiles/Mod.dll.00A1B2C3.jit");
  EXPECT_EQ(NamesFileValue(Dir() + "names.ini", "/opt/app/bin/Mod.dll"), object->dumpPath);
  EXPECT_FALSE(test::FileExists(object->dumpPath));  // made on first use only
}

TEST_F(NamesTest, SystemNameSuffixHasNoDots) {
  sabrelin_set_system_name("build.lab.example");
  ASSERT_TRUE(LoadAgent());
  auto object = MakeObject("/opt/m.dll", Dir(), 1, false);
  EXPECT_EQ(object->dumpPath, Dir() + "m.dll.00A1B2C3_build_lab_example.jit");
  UnloadAgent();
}

TEST_F(NamesTest, LaterRunsReuseTheStoredName) {
  const std::string first = MakeObject("/opt/app/a.dll", Dir(), 1, false)->dumpPath;
  tick_ += 5000;
  EXPECT_EQ(MakeObject("/opt/app/a.dll", Dir(), 1, false)->dumpPath, first);
  EXPECT_EQ(MakeObject("/opt/app/x/../a.dll", Dir(), 2, false)->dumpPath, first);
}

TEST_F(NamesTest, ModulesWithOneFileNameGetTwoFiles) {
  // Both named within the same tick.
  const std::string a = MakeObject("/opt/one/lib.dll", Dir(), 1, false)->dumpPath;
  test::WriteBytes(a, {});  // the first module's file exists by now
  const std::string b = MakeObject("/opt/two/lib.dll", Dir(), 2, false)->dumpPath;
  EXPECT_NE(a, b);
  EXPECT_EQ(NamesFileValue(Dir() + "names.ini", "/opt/one/lib.dll"), a);
  EXPECT_EQ(NamesFileValue(Dir() + "names.ini", "/opt/two/lib.dll"), b);
}

TEST_F(NamesTest, StoredNamesOutsideTheDirectoryAreRefused) {
  ScratchDir elsewhere;
  const std::string hostile[] = {
      elsewhere / "victim.jit", Dir() + "../victim.jit", Dir() + "sub/victim.jit", "victim.jit",
      Dir(), Dir() + "..",
  };
  for (const std::string& value : hostile) {
    SCOPED_TRACE(value);
    test::WriteBytes(Dir() + "names.ini", {});
    {
      std::string text = "[modules]\n/opt/h.dll=" + value + "\n";
      test::WriteBytes(Dir() + "names.ini", std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    test::ReportCapture reports;
    auto object = MakeObject("/opt/h.dll", Dir(), 1, false);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->dumpPath, Dir() + "h.dll.00A1B2C3.jit");
    EXPECT_TRUE(object->Open());
    object->Close();
    EXPECT_FALSE(test::FileExists(elsewhere / "victim.jit"));
    EXPECT_TRUE(reports.Contains("Qmv_SetFileName: names.ini names a file outside the JIT files directory"));
    std::remove(object->dumpPath.c_str());
  }
}

TEST_F(NamesTest, LinkInPlaceOfTheDumpFileIsNotFollowed) {
  ScratchDir elsewhere;
  const std::string victim = elsewhere / "victim.jit";
  test::WriteBytes(victim, {'k', 'e', 'e', 'p'});
  const std::string text = "[modules]\n/opt/l.dll=" + Dir() + "l.jit\n";
  test::WriteBytes(Dir() + "names.ini", std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_EQ(::symlink(victim.c_str(), (Dir() + "l.jit").c_str()), 0);
  auto object = MakeObject("/opt/l.dll", Dir(), 1, false);
  ASSERT_NE(object, nullptr);
  test::ReportCapture reports;
  EXPECT_FALSE(object->Open());
  EXPECT_TRUE(reports.Contains("Qmv_Init(1)"));
  EXPECT_EQ(ReadBytes(victim), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
}

TEST_F(NamesTest, TemporaryNamesAreFreshFilesAndNotRemembered) {
  auto a = MakeObject("/opt/t.dll", Dir(), 1, true);
  auto b = MakeObject("/opt/t.dll", Dir(), 1, true);
  EXPECT_NE(a->dumpPath, b->dumpPath);
  EXPECT_EQ(a->dumpPath.rfind(Dir() + "t.dll", 0), 0u);
  EXPECT_EQ(a->relativePath, a->dumpPath);
  EXPECT_FALSE(test::FileExists(Dir() + "names.ini"));
  EXPECT_TRUE(a->Open());
}

TEST_F(NamesTest, NoDirectoryOrTheRootIsRefused) {
  test::ReportCapture reports;
  ASSERT_EQ(Qmv_SetJITFilesDirectory("", 0), 1);
  EXPECT_EQ(Qmv_AddFileName("/opt/r.dll", 0x5001, 0), nullptr);
  EXPECT_TRUE(reports.Contains("Qmv_AddFileName: no JIT files directory is set"));
  ASSERT_EQ(Qmv_SetJITFilesDirectory("/", 0), 1);
  EXPECT_EQ(Qmv_AddFileName("/opt/r.dll", 0x5001, 0), nullptr);
  EXPECT_FALSE(test::FileExists("/names.ini"));
  const std::string tooLong = Dir() + std::string(300, 'p');
  EXPECT_EQ(Qmv_SetJITFilesDirectory(tooLong.c_str(), 0), 0);
}

class DirectoryChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Qmv_SetJITFilesDirectory(from_.path().c_str(), 0), 1);
    TBS_Init(0, 0, 0, 0);
  }
  void TearDown() override { TBS_Close(); }

  int Load(std::uint32_t key, std::uint32_t id, const test::LowCode& code, const char* name) {
    JotwellMethodLoadEvent e{};
    e.methodId = id;
    e.methodName = name;
    e.className = "K";
    e.codeAddress = code.data();
    e.codeSize = code.size();
    const std::uint32_t lines[4] = {1, 0, 7, 3};
    e.lineTable = lines;
    e.lineCount = 2;
    e.sourceFile = "k.cs";
    return TBSJIT_MethodLoaded(key, &e);
  }

  ScratchDir from_, to_;
};

TEST_F(DirectoryChangeTest, EverySectionMovesFromTheOldFile) {
  const std::uint32_t key = 0x6001;
  const char* oldPath = Qmv_AddFileName("/opt/move/m.dll", key, 0);
  ASSERT_NE(oldPath, nullptr);
  test::LowCode a({0x55, 0x89, 0xE5, 0xC3}), b({0x31, 0xC0, 0x40, 0xC3}), c({0x90, 0x90, 0xC3});
  ASSERT_EQ(Load(key, 1, a, "A"), 1);
  ASSERT_EQ(Load(key, 2, b, "B"), 1);
  ASSERT_EQ(Load(key, 3, c, "C"), 1);
  const std::string oldCopy = oldPath;
  const auto oldJson = RunDumpCheck(oldCopy, true);
  // The live code changes after it was recorded: the move must take the file's bytes.
  a.mutable_data()[0] = 0xCC;
  ASSERT_EQ(Qmv_SetJITFilesDirectory(to_.path().c_str(), 0), 1);
  const std::string newPath = Qmv_GetFileName(key);
  EXPECT_EQ(newPath.rfind(to_.path() + "/m.dll.", 0), 0u) << newPath;
  EXPECT_EQ(std::string(oldPath), oldCopy);  // the old pointer is still readable
  auto newJson = RunDumpCheck(newPath, true);
  ASSERT_EQ(newJson.status, 0) << newJson.output;
  EXPECT_EQ(newJson.output, oldJson.output);  // same sections, same items
  EXPECT_EQ(Qmv_EnumerateSections(key, 0), 3);
  // Setting the directory that already holds every file changes nothing.
  const auto bytes = ReadBytes(newPath);
  ASSERT_EQ(Qmv_SetJITFilesDirectory(to_.path().c_str(), 0), 1);
  EXPECT_STREQ(Qmv_GetFileName(key), newPath.c_str());
  EXPECT_EQ(ReadBytes(newPath), bytes);
}

TEST_F(DirectoryChangeTest, UnreadableOldFileStopsTheMoveWithAFailure) {
  const std::uint32_t key = 0x6002;
  const char* oldPath = Qmv_AddFileName("/opt/move/broken.dll", key, 0);
  test::LowCode a({0x55, 0x89, 0xE5, 0xC3}), b({0x31, 0xC0, 0x40, 0xC3});
  ASSERT_EQ(Load(key, 1, a, "A"), 1);
  ASSERT_EQ(Load(key, 2, b, "B"), 1);
  // Someone cuts the old file short while this process holds it open.
  auto bytes = ReadBytes(oldPath);
  bytes.resize(60);
  test::WriteBytes(oldPath, bytes);
  test::ReportCapture reports;
  EXPECT_EQ(Qmv_SetJITFilesDirectory(to_.path().c_str(), 0), 0);
  EXPECT_STREQ(Qmv_GetFileName(key), oldPath);  // the module stays where it was
  EXPECT_TRUE(reports.Contains("Qmv_SetJITFilesDirectory: a section could not be copied"));
}

}  // namespace
}  // namespace jotwell
