// Dump file names and the names file: the name form, stable names across
// runs, modules that share a file name, hostile names files, temporary
// names, and moving every dump file when the directory changes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "agent.h"
#include "file_lock.h"
#include "jit_file.h"
#include "names.h"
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
      elsewhere / "victim.jit", Dir() + "../victim.jit", Dir() + "sub/victim.jit", "victim.jit", Dir(), Dir() + "..",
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

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Stored values that cannot be a dump file are replaced by a new name, which
// names.ini then keeps; what they named is not written through or to. A
// plain file that is not a dump file is set aside with its bytes.
TEST_F(NamesTest, BadStoredValuesAreReplaced) {
  ScratchDir elsewhere;
  const std::string victim = elsewhere / "victim.jit";
  const std::vector<std::uint8_t> keep = {'k', 'e', 'e', 'p'};
  struct Case {
    const char* what;
    std::string value;
    const char* report;
  };
  const Case cases[] = {
      {"link", Dir() + "l.jit", "names.ini names a link, a folder or another thing that is not a plain file"},
      {"folder", Dir() + "f.jit", "names.ini names a link, a folder or another thing that is not a plain file"},
      {"names.ini itself", Dir() + "names.ini", "names.ini names itself as a dump file"},
      {"not a dump file", Dir() + "n.jit", "names.ini names a file that is not a dump file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteBytes(victim, keep);
    const std::string text = "[modules]\n/opt/b.dll=" + c.value + "\n";
    test::WriteBytes(Dir() + "names.ini", std::vector<std::uint8_t>(text.begin(), text.end()));
    if (c.value == Dir() + "l.jit") {
      ASSERT_EQ(::symlink(victim.c_str(), c.value.c_str()), 0);
    }
    if (c.value == Dir() + "f.jit") {
      ASSERT_EQ(::mkdir(c.value.c_str(), 0755), 0);
    }
    if (c.value == Dir() + "n.jit") test::WriteBytes(c.value, keep);
    test::ReportCapture reports;
    auto object = MakeObject("/opt/b.dll", Dir(), 1, false);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->dumpPath, Dir() + "b.dll.00A1B2C3.jit");
    EXPECT_EQ(NamesFileValue(Dir() + "names.ini", "/opt/b.dll"), object->dumpPath);
    EXPECT_TRUE(reports.Contains("Qmv_SetFileName: " + std::string(c.report))) << reports.Text();
    ASSERT_TRUE(object->Open());
    object->Close();
    EXPECT_EQ(RunDumpCheck(object->dumpPath).status, 0);
    EXPECT_EQ(ReadBytes(victim), keep);
    if (c.value == Dir() + "n.jit") {
      EXPECT_FALSE(test::FileExists(c.value));
      EXPECT_EQ(ReadBytes(c.value + ".damaged-1"), keep);
    }
    std::remove(object->dumpPath.c_str());
  }
}

// What is found only on opening: a dump file damaged beyond what a crash
// leaves, or a link planted after the name was made. The module moves to a
// new file and names.ini follows.
TEST_F(NamesTest, FilesFoundBadOnOpenAreReplaced) {
  ScratchDir elsewhere;
  const std::string victim = elsewhere / "victim.jit";
  test::WriteBytes(victim, {'k', 'e', 'e', 'p'});
  const std::vector<std::uint8_t> damaged = {'Q', 'm', 'v', '0', '1', 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2};
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "link" : "damaged dump file");
    std::remove((Dir() + "names.ini").c_str());
    auto object = MakeObject(link ? "/opt/k.dll" : "/opt/d.dll", Dir(), 1, false);
    ASSERT_NE(object, nullptr);
    const std::string first = object->dumpPath;
    if (link) {
      ASSERT_EQ(::symlink(victim.c_str(), first.c_str()), 0);
    } else {
      test::WriteBytes(first, damaged);
    }
    tick_ += 100;
    test::ReportCapture reports;
    ASSERT_TRUE(object->Open());
    EXPECT_NE(object->dumpPath, first);
    EXPECT_EQ(object->Lock().MutexName(), FileLock::MutexNameFor(object->dumpPath));
    EXPECT_EQ(NamesFileValue(Dir() + "names.ini", link ? "/opt/k.dll" : "/opt/d.dll"), object->dumpPath);
    test::LowCode code({0x90, 0xC3});
    SectionInput in;
    in.id = 1;
    in.code = code.data();
    in.codeSize = code.size();
    in.fullName = "m";
    EXPECT_EQ(object->WriteSection(in), 1);
    object->Close();
    EXPECT_EQ(RunDumpCheck(object->dumpPath).status, 0);
    EXPECT_EQ(ReadBytes(victim), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    if (link) {
      EXPECT_TRUE(reports.Contains("Qmv_Init: " + first + " is not a plain file; the module's dump file is now " +
                                   object->dumpPath));
    } else {
      EXPECT_EQ(ReadBytes(first + ".damaged-1"), damaged);
      EXPECT_TRUE(reports.Contains("Qmv_Init: not a valid dump file, set aside as " + first + ".damaged-1"));
    }
  }
}

// A names file that cannot be read (a folder, or one over the profile
// layer's size limit) is reported once, and each module keeps one dump file
// across runs: its name comes from the module's path, not the tick count.
TEST_F(NamesTest, UnusableNamesFileIsReportedOnceAndOneFileIsUsed) {
  for (bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "folder" : "over 64 MB");
    const std::string dir = Dir() + (folder ? "a/" : "b/");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string namesFile = dir + "names.ini";
    if (folder) {
      ASSERT_EQ(::mkdir(namesFile.c_str(), 0755), 0);
    } else {
      test::WriteBytes(namesFile, {});
      ASSERT_EQ(::truncate(namesFile.c_str(), (64 << 20) + 1), 0);
    }
    test::ReportCapture reports;
    const std::string a = MakeObject("/opt/u/one.dll", dir, 1, false)->dumpPath;
    tick_ += 5000;  // a later run
    const std::string again = MakeObject("/opt/u/one.dll", dir, 2, false)->dumpPath;
    const std::string other = MakeObject("/opt/v/one.dll", dir, 4, false)->dumpPath;
    EXPECT_EQ(again, a);
    EXPECT_NE(other, a);
    EXPECT_EQ(a.rfind(dir + "one.dll.", 0), 0u) << a;
    EXPECT_EQ(Occurrences(reports.Text(), namesFile + " cannot be read"), 1u) << reports.Text();
  }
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

// A section that has a line count but no source file has no line table to
// move: the copy keeps the count and invents no source or lines.
TEST_F(DirectoryChangeTest, LineCountWithoutSourceMovesAsItIs) {
  const std::uint32_t key = 0x6003;
  const char* oldPath = Qmv_AddFileName("/opt/move/nosource.dll", key, 0);
  ASSERT_NE(oldPath, nullptr);
  test::LowCode code({0x55, 0x89, 0xE5, 0xC3});
  const std::uint32_t lines[6] = {1, 0, 2, 4, 3, 8};
  JotwellMethodLoadEvent e{};
  e.methodId = 1;
  e.methodName = "N";
  e.className = "K";
  e.codeAddress = code.data();
  e.codeSize = code.size();
  e.lineTable = lines;
  e.lineCount = 3;
  ASSERT_EQ(TBSJIT_MethodLoaded(key, &e), 1);
  const auto oldJson = RunDumpCheck(oldPath, true);
  ASSERT_EQ(oldJson.status, 0) << oldJson.output;
  EXPECT_NE(oldJson.output.find("\"source\": null, \"line_count\": 3"), std::string::npos) << oldJson.output;
  ASSERT_EQ(Qmv_SetJITFilesDirectory(to_.path().c_str(), 0), 1);
  const auto newJson = RunDumpCheck(Qmv_GetFileName(key), true);
  ASSERT_EQ(newJson.status, 0) << newJson.output;
  EXPECT_EQ(newJson.output, oldJson.output);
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
