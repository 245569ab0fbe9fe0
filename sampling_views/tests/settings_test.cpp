// Settings: the general file's place and default text, the per-result file
// names and key texts, INI reads and writes through the setting functions,
// the file rules of the view options, the embedded templates and the known
// DLLs from the registry.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "maltrove/data/descriptor.h"
#include "maltrove/data/file_stamp.h"
#include "maltrove/data/settings.h"
#include "maltrove/module.h"
#include "profile/profile.h"
#include "registry/registry.h"
#include "testkit/testkit.h"

#ifndef MALTROVE_TEST_SOURCE_DIR
// The two tests that use this path append "/../data/templates/sampling.ini" and
// "/settings_names.py" to it, so with the fallback "." they resolve against the working directory
// the tests are started from.
#define MALTROVE_TEST_SOURCE_DIR "."
#endif

namespace {

namespace fs = std::filesystem;

std::string DefaultText() {
  // The length is passed explicitly because the resource is a run of bytes, not a zero-terminated
  // string. Line ends stay as they are stored, which the byte-for-byte comparisons rely on.
  const auto bytes = FindTemplateResource(kDefaultSettingsTemplate);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A scratch home whose folder is also the host's profile directory.
class SettingsTest : public ::testing::Test {
 protected:
  // The scratch home is a member, so it is already constructed when this runs and its path can be
  // used. The directory is passed with its closing slash, as in the tests that expect exactly one
  // slash before "sampling.ini".
  void SetUp() override {
    CString dir = CString(home.path()) + "/";
    SetShellUserProfileDir(dir);
  }
  std::string General() const { return home.path() + "/sampling.ini"; }
  // A test that calls this before its first setting function starts from this text, not from the
  // default text that a first load would write.
  void WriteGeneral(const std::string& text) { testkit::WriteFileBytes(General(), text); }
  testkit::ScratchHome home{"maltrove-settings"};
};

// A plain test without the fixture, because the fixture sets a profile directory before the body
// runs and the per-user folder could then not be observed.
TEST(GeneralFile, LivesInThePerUserFolderUntilAProfileDirectoryIsSet) {
  testkit::ScratchHome home("maltrove-general");
  const CString before = GetGeneralINIFile();
  EXPECT_EQ(before, CString(home.path() + "/sampling.ini"));
  EXPECT_EQ(testkit::ReadFileBytes(before.str()), DefaultText());
  // On a POSIX file system this is a relative name containing a backslash, so the check catches a
  // Windows-style default path being created as an oddly named file in the working directory.
  EXPECT_FALSE(fs::exists("C:\\sampling.ini"));

  testkit::ScratchDir profile("maltrove-profile");
  CString dir = CString(profile.path()) + "/";
  SetShellUserProfileDir(dir);
  const CString after = GetGeneralINIFile();  // worked out again for the new directory
  EXPECT_EQ(after, CString(profile.path() + "/sampling.ini"));
  EXPECT_TRUE(fs::exists(after.str()));
}

TEST_F(SettingsTest, FirstLoadWritesTheDefaultTextByteForByte) {
  ASSERT_FALSE(fs::exists(General()));
  // Starts at the opposite of the expected value, so the result has to come from the default text
  // that the load has just written.
  bool pid = false;
  SerializePIDAsHexSetting(pid, false);
  EXPECT_TRUE(pid);
  const std::string written = testkit::ReadFileBytes(General());
  EXPECT_EQ(written, DefaultText());
  // Ties the embedded template to the template in the source tree. The comparison before it shows
  // only that the file equals what is embedded.
  EXPECT_EQ(written, testkit::ReadFileBytes(std::string(MALTROVE_TEST_SOURCE_DIR) + "/../data/templates/sampling.ini"));
  // If the template and its source were both converted to bare line feeds, the two comparisons
  // above would still agree. These searches pin the CRLF line ends separately.
  EXPECT_NE(written.find("\r\n"), std::string::npos);
  EXPECT_NE(written.find("HiddenCol=CPU%\r\n"), std::string::npos);

  CString hidden;
  EXPECT_TRUE(SerializeToINI(GetGeneralINIFile(), "HotSpots-Table-Function", "HiddenCol", hidden, false));
  EXPECT_EQ(hidden, "CPU%");
  CString theme;
  SerializeDefaultThemeState(theme, false);
  EXPECT_EQ(theme, "Modules");
  // Sections match without case: the hotspot theme is "Hotspots".
  int width = 0;
  const CString file = GetGeneralINIFile();
  const CString section = "Hotspots-Horizontal Bar Chart-Function";
  SerializeIndexColWidth(&file, &section, width, false);
  EXPECT_EQ(width, 240);
}

TEST_F(SettingsTest, ReadsBooleansOnlyAsYesInAnyCase) {
  const struct {
    const char* text;
    bool pid;
    bool tid;
  } cases[] = {
      {"[General]\r\nDisplay PID as Hex=yes\r\nDisplay TID as Hex=YES\r\n", true, true},
      {"[general]\ndisplay pid as hex = Yes \ndisplay TID AS HEX=1\n", true, false},
      {"[GENERAL]\n  Display PID as Hex   =   yEs\nDisplay TID as Hex=TRUE\n", true, false},
      {"[General]\nDisplay PID as Hex=No\n", false, false},
      {"[Other]\nDisplay PID as Hex=Yes\n", false, false},
  };
  // Each row is a whole file, and both flags are read from it. Spaces around keys and values are
  // ignored, "1" and "TRUE" count as false, and a key found under another section counts as
  // missing, which also reads false.
  for (const auto& c : cases) {
    WriteGeneral(c.text);
    // Each flag starts at the opposite of its expected value, so a function that left its argument
    // untouched would fail in every row, including those that expect false.
    bool pid = !c.pid, tid = !c.tid;
    SerializePIDAsHexSetting(pid, false);
    SerializeTIDAsHexSetting(tid, false);
    EXPECT_EQ(pid, c.pid) << c.text;
    EXPECT_EQ(tid, c.tid) << c.text;
  }
}

TEST_F(SettingsTest, ThreadOptionReadsOneToThreeElseOne) {
  const struct {
    const char* stored;
    int read;
  } cases[] = {{"3", 3}, {"2", 2}, {"1", 1}, {"0", 1}, {"4", 1}, {"12", 1}, {"", 1}, {"x", 1}};
  // The stored text is judged as a whole number: "12" gives 1 because 12 is out of range, not
  // because its first digit is 1. Empty and non-numeric text end at the same default.
  for (const auto& c : cases) {
    WriteGeneral(std::string("[General]\nThread Display Option=") + c.stored + "\n");
    // 99 lies outside the range that can be read, so an argument left unchanged cannot pass for a
    // result.
    int value = 99;
    SerializeThreadOption(value, false);
    EXPECT_EQ(value, c.read) << c.stored;
  }
  WriteGeneral("[General]\n");
  int value = 99;
  SerializeThreadOption(value, false);
  EXPECT_EQ(value, 1);
  value = 2;
  SerializeThreadOption(value, true);
  // The new key lands inside the existing section and takes the bare line feed this file uses,
  // where the default text has CRLF.
  EXPECT_EQ(testkit::ReadFileBytes(General()), "[General]\nThread Display Option=2\n");
}

// Read system calls this process has made so far (its own reading of the
// count included, the same each time).
long ReadCalls() {
  std::FILE* io = std::fopen("/proc/self/io", "r");
  if (!io) return -1;
  char line[128];
  long calls = -1;
  while (std::fgets(line, sizeof line, io))
    if (std::sscanf(line, "syscr: %ld", &calls) == 1) break;
  std::fclose(io);
  return calls;
}

TEST_F(SettingsTest, ValuesAreKeptUntilTheFileChangesOrIsWritten) {
  // Waits 20 ms beyond the settle time, so the next read finds a file that counts as settled and
  // its value can be kept. The reads made before each call cover the unsettled state.
  auto settle = [] { std::this_thread::sleep_for(kFileSettleTime + std::chrono::milliseconds(20)); };
  auto option = [] {
    int value = 0;
    SerializeThreadOption(value, false);
    return value;
  };
  WriteGeneral("[General]\nThread Display Option=3\n");
  EXPECT_EQ(option(), 3);  // read anew while the file has not settled
  settle();
  EXPECT_EQ(option(), 3);
  // The declarators are initialised from left to right, so the second count follows the first
  // directly. If one count costs 2 read calls, idle is 2, and the ten option reads below must
  // leave the difference at 2. Reading the file each time would add at least ten more.
  const long first = ReadCalls(), idle = ReadCalls() - first;  // what one count costs
  const long before = ReadCalls();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(option(), 3);
  EXPECT_EQ(ReadCalls() - before, idle) << "kept values are answered without reading the file";

  // Rewritten in place by another writer, the same size, its modification
  // time put back: the status-change time tells.
  const auto old_time = fs::last_write_time(General());
  // Mode "r+" neither truncates nor replaces the file. The new text has the same length and
  // differs in one digit, 3 against 2, so size and file identity give no hint of the change.
  if (std::FILE* f = std::fopen(General().c_str(), "r+")) {
    std::fputs("[General]\nThread Display Option=2\n", f);
    // Closing flushes the buffered text, so it must come before the old time is put back. A later
    // flush would set a new modification time and spoil the case being tested.
    std::fclose(f);
  }
  fs::last_write_time(General(), old_time);
  EXPECT_EQ(option(), 2);
  settle();
  EXPECT_EQ(option(), 2);

  // Written through the store by another process's layer, and through this
  // library.
  ASSERT_TRUE(WritePrivateProfileString("General", "Thread Display Option", "1", General().c_str()));
  // This write did not go through the setting functions, yet the very next read must see it
  // without waiting for the file to settle.
  EXPECT_EQ(option(), 1);
  settle();
  EXPECT_EQ(option(), 1);
  int three = 3;
  SerializeThreadOption(three, true);
  // The library's own write must replace the kept value at once: the last value read was 1.
  EXPECT_EQ(option(), 3);
  CString text;
  const CString general = General();
  // The text and integer primitives read the same key directly, and both must agree with what the
  // option function has just returned.
  ASSERT_TRUE(SerializeToINI(general, "General", "Thread Display Option", text, false));
  EXPECT_EQ(text, "3");
  int number = 0;
  ASSERT_TRUE(SerializeToINI(general, "General", "Thread Display Option", number, false));
  EXPECT_EQ(number, 3);

  // A file that goes away is not answered from what was kept.
  settle();
  // Reading after the wait makes sure a kept value exists when the file is removed. Without it the
  // refusal below would not show that the kept value is dropped.
  EXPECT_EQ(option(), 3);
  fs::remove(General());
  EXPECT_FALSE(SerializeToINI(general, "General", "Thread Display Option", text, false));
}

TEST_F(SettingsTest, OneWriteChangesOneLineAndANewSectionGoesAtTheEnd) {
  bool log = false;
  SerializeRememberSetting(log, false);  // creates the general file
  const std::string before = DefaultText();
  const CString file = GetGeneralINIFile();
  const CString section = "Processes-Horizontal Bar Chart";
  log = true;
  SerializeBCLogScaleState(&file, &section, log, true);
  std::string expected = before;
  // The heading is part of the searched text so that the edit to the expected bytes hits this
  // section, wherever else a "LogScale=No" line may stand.
  const std::string from = "[Processes-Horizontal Bar Chart]\r\nFitToWindow=No\r\nLogScale=No\r\n";
  const std::size_t at = expected.find(from);
  ASSERT_NE(at, std::string::npos);
  expected.replace(at, from.size(), "[Processes-Horizontal Bar Chart]\r\nFitToWindow=No\r\nLogScale=Yes\r\n");
  // Comparing the entire file shows that the write keeps all other lines, their order and their
  // line ends.
  EXPECT_EQ(testkit::ReadFileBytes(General()), expected);

  bool system = true;
  SerializeViewSystemModulesState(system, false);
  EXPECT_FALSE(system);  // "Module-General" is not in the default text
  system = true;
  SerializeViewSystemModulesState(system, true);
  // The new section follows the last line directly, with no blank line between, and uses CRLF like
  // the rest of the file.
  EXPECT_EQ(testkit::ReadFileBytes(General()), expected + "[Module-General]\r\nViewSystemModules=Yes\r\n");
  system = false;
  SerializeViewSystemModulesState(system, false);
  EXPECT_TRUE(system);

  // This option is not stored: reading gives false, and writing true resets the argument to false
  // and leaves the file's bytes unchanged.
  bool hidden = true;
  SerializeHiddenColumnState(hidden, false);
  EXPECT_FALSE(hidden);
  hidden = true;
  SerializeHiddenColumnState(hidden, true);
  EXPECT_FALSE(hidden);
  EXPECT_EQ(testkit::ReadFileBytes(General()), expected + "[Module-General]\r\nViewSystemModules=Yes\r\n");
}

TEST_F(SettingsTest, ViewOptionsFollowTheRememberAndGivenFileRules) {
  // 2 x 2: "Remember settings" No / Yes against a boolean (remember rule) and
  // an integer (given-file rule) option, both given the per-result file.
  const std::string result = home.path() + "/run_1.ini";
  const CString resultFile = result;
  const CString section = "Processes-Horizontal Bar Chart";
  for (const bool remember : {false, true}) {
    WriteGeneral(std::string("[General]\r\nRemember settings=") + (remember ? "Yes" : "No") +
                 "\r\n[Processes-Horizontal Bar Chart]\r\nLogScale=No\r\nLastSortCol=1\r\n");
    testkit::WriteFileBytes(result, "[Processes-Horizontal Bar Chart]\r\nLogScale=Yes\r\nLastSortCol=5\r\n");
    // With remember off the general file's No must win, with it on the result file's Yes. Starting
    // at the opposite value makes both outcomes visible.
    bool log = !remember;
    SerializeBCLogScaleState(&resultFile, &section, log, false);
    EXPECT_EQ(log, remember) << "remember " << remember;  // the result file says Yes
    int col = 0;
    SerializeLastSortCol(&resultFile, &section, col, false);
    EXPECT_EQ(col, 5) << "remember " << remember;  // the given file whatever remember says

    log = true;
    SerializeBCLogScaleState(&resultFile, &section, log, true);
    col = 7;
    SerializeLastSortCol(&resultFile, &section, col, true);
    const std::string general = testkit::ReadFileBytes(General());
    const std::string perResult = testkit::ReadFileBytes(result);
    // The boolean was written as Yes, so the general file contains it exactly when remember is
    // off. The integer 7 goes to the per-result file in both rounds and must not appear in the
    // general one.
    EXPECT_EQ(general.find("LogScale=Yes") != std::string::npos, !remember);
    EXPECT_NE(perResult.find("LastSortCol=7"), std::string::npos);
    EXPECT_EQ(general.find("LastSortCol=7"), std::string::npos);
  }
  // No file given, or an empty one: the general file.
  int col = 0;
  const CString empty;
  // The general file still holds LastSortCol=1 from the last round, because the 7 was written to
  // the per-result file.
  SerializeLastSortCol(&empty, &section, col, false);
  EXPECT_EQ(col, 1);
  col = 0;
  SerializeLastSortCol(nullptr, &section, col, false);
  EXPECT_EQ(col, 1);
  // A missing key reads 1 for numbers and "" for texts; a missing file leaves both.
  col = 0;
  SerializeLastSortSeries(nullptr, &section, col, false);
  EXPECT_EQ(col, 1);
  CString pres = "kept";
  const CString missing = home.path() + "/none.ini";
  bool remember = true;
  SerializeRememberSetting(remember, true);
  SerializeDefaultPresState(&missing, &section, pres, false);
  EXPECT_EQ(pres, "kept");
  col = 42;
  SerializeIndexColWidth(&missing, &section, col, false);
  EXPECT_EQ(col, 42);
  // Unlike texts and numbers, a boolean does not keep its value when the file is missing: it
  // becomes false.
  bool fit = true;
  SerializeBCFitToWindowState(&missing, &section, fit, false);
  EXPECT_FALSE(fit);
  EXPECT_FALSE(fs::exists(missing.str()));
}

TEST_F(SettingsTest, PrimitivesRefuseAMissingFileAndCarrySettingsObjects) {
  const CString missing = home.path() + "/missing.ini";
  CString text = "kept";
  int number = 5;
  EXPECT_FALSE(SerializeToINI(missing, "S", "K", text, false));
  // Writing is refused as well: the primitive does not create the file, which the existence check
  // below confirms.
  EXPECT_FALSE(SerializeToINI(missing, "S", "K", text, true));
  EXPECT_FALSE(SerializeToINI(missing, "S", "K", number, false));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(number, 5);
  EXPECT_FALSE(fs::exists(missing.str()));

  // A minimal settings object that shows the contract: Write hands its content out as one text to
  // be stored, and Read takes the stored text back. Two separate objects are used so that the
  // round trip has to pass through the file.
  class Columns : public PrSamSettings {
   public:
    void Write(CString& t) override { t = joined; }
    int Read(const CString& t) override {
      joined = t;
      return t.IsEmpty() ? 0 : 1;
    }
    int GetCount() override { return joined.IsEmpty() ? 0 : 1; }
    void RemoveAll() override { joined.Empty(); }
    CString joined;
  } columns, back;
  WriteGeneral("[Threads-Table]\nColOrder=Thread\n");
  const CString general = General();
  columns.joined = "Thread,Thread ID,Process%";
  // The lower-case names match the existing section and key. The value is replaced in place, and
  // the file keeps its own spelling of both names.
  EXPECT_TRUE(SerializeToINI(general, "threads-table", "colorder", columns, true));
  EXPECT_EQ(testkit::ReadFileBytes(General()), "[Threads-Table]\nColOrder=Thread,Thread ID,Process%\n");
  EXPECT_TRUE(SerializeToINI(general, "Threads-Table", "ColOrder", back, false));
  EXPECT_EQ(back.joined, "Thread,Thread ID,Process%");
  number = -3;
  EXPECT_TRUE(SerializeToINI(general, "Threads-Table", "InsertAfter", number, true));
  number = 0;
  EXPECT_TRUE(SerializeToINI(general, "Threads-Table", "InsertAfter", number, false));
  EXPECT_EQ(number, -3);
}

// The name is the first path without its last extension, then "_", the number of files and ".ini".
// Three files starting with "D:\runs\x.tb5" give "x_3.ini", while "run.v2.tb5" loses only ".tb5".
// An empty list or a null pointer gives an empty name.
TEST(ResultFiles, NamesFromTheFirstFileAndTheCount) {
  const struct {
    std::vector<CString> files;
    const char* name;
  } cases[] = {
      {{"D:\\runs\\a.tb5"}, "D:\\runs\\a_1.ini"},
      {{"D:\\runs\\x.tb5", "D:\\runs\\y.tb5", "E:\\z.tb3"}, "D:\\runs\\x_3.ini"},
      {{"/data/runs/run.sdb"}, "/data/runs/run_1.ini"},
      {{"/data/runs/run.v2.tb5", "/other/b.tb5"}, "/data/runs/run.v2_2.ini"},
      {{"relative.tb3"}, "relative_1.ini"},
      // A name that is all extension, as the path splitter reads it.
      {{"/data/.tb5"}, "/data/_1.ini"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetARINIFileName(&c.files), c.name) << c.name;
  std::vector<CString> none;
  EXPECT_TRUE(GetARINIFileName(&none).IsEmpty());
  EXPECT_TRUE(GetARINIFileName(nullptr).IsEmpty());
  EXPECT_TRUE(GetARKeyText(&none).IsEmpty());
}

TEST(ResultFiles, NamesEqualAnIndependentPathSplitter) {
  const std::vector<std::string> paths = {"D:\\runs\\a.tb5",          "D:\\runs\\x.y.tb5",   "C:run.tb3",
                                          "\\\\server\\share\\r.sdb", "/data/runs/run.sdb",  "relative\\dir/mixed.tb5",
                                          "D:\\no extension",         "E:\\deep\\er\\f.TB5", "/trailing.dot."};
  std::string input;
  // The script gets one line per path, the file count and the path separated by a tab, and is
  // expected to answer with one name per line in the same order.
  for (std::size_t i = 0; i < paths.size(); ++i) input += std::to_string(i + 1) + "\t" + paths[i] + "\n";
  const testkit::ProgramOutcome names =
      testkit::RunProgram({"python3", std::string(MALTROVE_TEST_SOURCE_DIR) + "/settings_names.py"},
                          testkit::StandardError::kDropped, input);
  if (names.status != 0 || names.output.empty()) GTEST_SKIP() << "python3 is not available";
  const std::string& output = names.output;
  std::size_t at = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Fewer answer lines than paths ends the test here, before the position is used to cut out a
    // name.
    const std::size_t end = output.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string expected = output.substr(at, end - at);
    at = end + 1;
    // The count matches the number sent to the script, so each path is tested with a different
    // suffix: the second path is passed twice and its name must end in "_2.ini".
    std::vector<CString> files(i + 1, CString(paths[i]));
    EXPECT_EQ(GetARINIFileName(&files).str(), expected) << paths[i];
  }
}

TEST(ResultFiles, KeyTextsTellResultSetsApartThatShareASettingsFile) {
  const std::vector<CString> ab = {"D:\\runs\\a.tb5", "D:\\runs\\b.tb5"};
  const std::vector<CString> ac = {"D:\\runs\\a.tb5", "D:\\runs\\c.tb5"};
  EXPECT_EQ(GetARINIFileName(&ab), GetARINIFileName(&ac));
  EXPECT_NE(GetARKeyText(&ab), GetARKeyText(&ac));
  // The key is the settings file name followed by every file without its extension, joined by line
  // feeds with none at the end. It therefore differs for the two sets although their settings file
  // is the same.
  EXPECT_EQ(GetARKeyText(&ab), "D:\\runs\\a_2.ini\nD:\\runs\\a\nD:\\runs\\b");
  // As extensions are dropped, a raw result and the database of the same name share one key.
  const std::vector<CString> raw = {"/r/a.tb5"};
  const std::vector<CString> db = {"/r/a.sdb"};
  EXPECT_EQ(GetARKeyText(&raw), GetARKeyText(&db));
}

TEST_F(SettingsTest, ResultFileIsACopyOfTheGeneralFileMadeOnce) {
  WriteGeneral("[General]\r\nRemember settings=Yes\r\n");
  PrSamInfo info;
  // No such database is created in the scratch home: the path serves only to work out the name and
  // folder of the settings file.
  info.m_DBFiles = {CString(home.path() + "/r.sdb")};
  CString path;
  EXPECT_FALSE(GetARINIFile(nullptr, path));
  ASSERT_TRUE(GetARINIFile(&info, path));
  EXPECT_EQ(path, CString(home.path() + "/r_1.ini"));
  EXPECT_EQ(testkit::ReadFileBytes(path.str()), "[General]\r\nRemember settings=Yes\r\n");
  // Result files win over database files; an existing file is kept.
  testkit::WriteFileBytes(home.path() + "/t_1.ini", "mine");
  // The database list is still filled, so getting "t_1.ini" and not "r_1.ini" shows which list is
  // preferred.
  info.m_ResultFiles = {CString(home.path() + "/t.tb5")};
  ASSERT_TRUE(GetARINIFile(&info, path));
  EXPECT_EQ(path, CString(home.path() + "/t_1.ini"));
  EXPECT_EQ(testkit::ReadFileBytes(path.str()), "mine");
  EXPECT_TRUE(CreateARINIFile(path));  // overwrites
  EXPECT_EQ(testkit::ReadFileBytes(path.str()), "[General]\r\nRemember settings=Yes\r\n");
  EXPECT_FALSE(CreateARINIFile(CString(home.path() + "/no/such/folder/x.ini")));
}

TEST_F(SettingsTest, SectionsAndTheThemeSectionOfAnInfoWithoutContext) {
  CString section;
  GetINIThemeGeneralSection("Modules", section);
  EXPECT_EQ(section, "Modules-General");
  GetINIPresentationSection(section, "Hotspots", "Table", "Source File");
  EXPECT_EQ(section, "Hotspots-Table-Source File");
  GetINIPresentationSection(section, "Threads", "Horizontal Bar Chart");
  EXPECT_EQ(section, "Threads-Horizontal Bar Chart");
  const GUID id = MakeGuid("{00000005-0000-1111-0000-00000000008C}");
  SFInfo info(&id);
  // The section text is filled in even though the call reports failure, so a caller has to test
  // the result and not whether the text is empty.
  EXPECT_FALSE(GetThemeSection(&info, section));
  EXPECT_EQ(section, "?~General");
  EXPECT_FALSE(GetThemeSection(nullptr, section));
  EXPECT_FALSE(RestoreDefaultTheme(nullptr, nullptr));
  // Without a selection the theme still comes from the general file; with no
  // factory of that id the name gives index 0, in a new context.
  ASSERT_TRUE(RestoreDefaultTheme(nullptr, &info));
  // A fatal check, because the lines after it dereference the context.
  ASSERT_NE(info.GetCreateContext(), nullptr);
  EXPECT_EQ(info.GetCreateContext()->m_nThemeIndex, 0);
  EXPECT_EQ(info.GetCreateContext()->m_nPresentationIndex, 0);
  EXPECT_TRUE(info.GetCreateContext()->m_bSearchLive);
  EXPECT_TRUE(info.GetCreateContext()->m_bCreateOnTheme);
  EXPECT_FALSE(info.GetCreateContext()->m_bAnySourceOfFactory);
}

TEST_F(SettingsTest, TemplatesAreWrittenByteForByte) {
  const std::string ini = home.path() + "/restored.ini";
  testkit::WriteFileBytes(ini, "old");
  EXPECT_TRUE(RestoreDefaultINI(ini));
  EXPECT_EQ(testkit::ReadFileBytes(ini), DefaultText());
  const std::string xls = home.path() + "/template.xls";
  EXPECT_TRUE(WriteExcelTemplate(xls));
  const auto bytes = FindTemplateResource(kExcelWorkbookTemplate);
  // Without this check, an absent template and an empty written file would compare as equal.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(testkit::ReadFileBytes(xls), std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  EXPECT_FALSE(WriteExcelTemplate(home.path() + "/missing/template.xls"));
  EXPECT_TRUE(FindTemplateResource(1029).empty());
  EXPECT_EQ(GetLibraryFolder().Right(1), "/");
  EXPECT_TRUE(std::filesystem::exists(GetLibraryFolder().str()));
}

TEST(KnownDLLs, EveryStringValueHoweverLong) {
  testkit::ScratchHome home("maltrove-knowndlls");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size includes the terminating zero, as REG_SZ data is stored with it.
  auto set = [&](const char* name, const std::string& data) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
  };
  // With its extension the value is 304 characters long, and the value name set below has 280.
  // Both exceed the 260 characters of MAX_PATH, so a reader with fixed buffers of that size would
  // lose or cut them.
  const std::string longValue(300, 'k');
  set("advapi32", "advapi32.dll");
  set("long", longValue + ".dll");
  // A value that is not a string, placed among the others: it must be left out without ending the
  // enumeration.
  const DWORD number = 7;
  RegSetValueExA(key, "DllDirectory32", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  set(std::string(280, 'n').c_str(), "user32.dll");
  RegCloseKey(key);

  // The old entry shows that passing false clears the list first.
  std::vector<CString> list = {"stale"};
  GetKnownSystemModules(list, false);
  const std::vector<CString> expected = {"advapi32.dll", CString(longValue + ".dll"), "user32.dll"};
  EXPECT_EQ(list, expected);
  GetKnownSystemModules(list, true);
  // Passing true appends to what is there and removes no duplicates: 3 entries plus the same 3
  // again make 6.
  EXPECT_EQ(list.size(), 6u);
}

}  // namespace
