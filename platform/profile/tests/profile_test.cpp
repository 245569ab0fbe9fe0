// INI tests: tables of reads and of writes (the file's bytes after each
// write), the lists, integers, buffer cuts, refused writes, binary and huge
// files, two processes writing one file at once, a reader beside a writer
// (never a text half written), a write that changes nothing (the file left
// untouched), and what a writer killed in the middle of a write leaves for
// the next one.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/error.h"
#include "os/file_store.h"
#include "profile/profile.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

using testkit::ReadFileBytes;
using testkit::WriteFileBytes;

// Each test gets a new empty folder, and file_ is only a path inside it: the file does not exist
// until a test or a write makes it. Because the path holds a "/", ResolvePath takes it as it
// stands and the per-user profile folder plays no part.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/pelorin-profile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    file_ = (dir_ / "sampling.ini").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The default "<d>" is a text no test stores, so an absent key can be told from a key whose
  // value is empty. Values longer than 255 characters would come back cut.
  std::string Get(const char* section, const char* key, const char* deflt = "<d>") {
    char buf[256];
    GetPrivateProfileString(section, key, deflt, buf, sizeof buf, file_.c_str());
    return buf;
  }
  fs::path dir_;
  std::string file_;
};

// The rows of kReads and the list test both depend on this text. The lower-case [general] at the
// end repeats the first section, so its entry must stay out of reach and its name must not be
// listed twice. A new section or a new key under Processes-Table also changes the byte counts in
// ListsOfSectionsAndKeysAndCuts.
const char kSample[] =
    ";; General options\r\n"
    "[General]\r\n"
    "Remember settings=No\r\n"
    "  Display PID as Hex   =   Yes  \r\n"
    "Default Theme=Modules\r\n"
    "; Default Theme=Threads\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"x\r\n"
    "Empty=\r\n"
    "Twice=first\r\n"
    "TWICE=second\r\n"
    "no equals sign\r\n"
    "\r\n"
    ";; Process views\r\n"
    "[ Processes-Table ]\r\n"
    "ColOrder=Process,Process ID\r\n"
    "HiddenCol=\r\n"
    "[general]\r\n"
    "OnlyInSecond=1\r\n";

struct ReadCase {
  const char* section;
  const char* key;
  const char* expected;
};

// An expected "<d>" means the lookup must fail. "OnlyInSecond" shows why: FindSection stops at the
// first [General], whose range ends at the next header, so the entry under the later [general] is
// not searched.
const ReadCase kReads[] = {
    {"General", "Remember settings", "No"},
    {"GENERAL", "display pid as hex", "Yes"},  // names without case, blanks trimmed
    {"General", "Default Theme", "Modules"},   // the comment line is not an entry
    {"General", "Quoted", "  spaced  "},       // one pair of quotes stripped
    {"General", "Single", "x"},
    {"General", "Half", "\"x"},  // no matching pair: as it stands
    {"General", "Empty", ""},
    {"General", "Twice", "first"},  // the first of duplicate keys
    {"General", "no equals sign", "<d>"},
    {"Processes-Table", "ColOrder", "Process,Process ID"},  // blanks inside brackets trimmed
    {"Processes-Table", "HiddenCol", ""},
    {"General", "OnlyInSecond", "<d>"},  // only the first section of a name counts
    {"Missing", "ColOrder", "<d>"},
    {"General", "Missing", "<d>"},
};

TEST_F(ProfileTest, ReadsFollowThePrivateProfileRules) {
  WriteFileBytes(file_, kSample);
  for (const auto& c : kReads) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(Get(c.section, c.key), c.expected);
  }
  // A null default reads as "", and a default loses its trailing blanks.
  EXPECT_EQ(Get("General", "Missing", nullptr), "");
  EXPECT_EQ(Get("General", "Missing", "dflt  "), "dflt");
}

// expected is unsigned like the function's result, so a negative number is compared in its wrapped
// form: -3 is read as 0 - 3, which is 4294967293.
struct IntCase {
  const char* stored;  // null: no such key
  INT deflt;
  UINT expected;
};

// An empty value gives the default because the text read answers 0 characters, while "abc" has
// characters but no leading digit and gives 0. 4294967297 is 2^32 + 1, so the unsigned sum keeps
// 1.
const IntCase kInts[] = {
    {"42", 7, 42u},        {"  -3 ", 7, static_cast<UINT>(-3)},
    {"+8", 7, 8u},         {"12abc", 7, 12u},
    {"abc", 7, 0u},        {"", 7, 7u},
    {nullptr, 7, 7u},      {nullptr, -1, static_cast<UINT>(-1)},
    {"4294967297", 0, 1u},  // wraps past 32 bits
};

TEST_F(ProfileTest, IntegersReadLeadingDigits) {
  for (const auto& c : kInts) {
    SCOPED_TRACE(c.stored ? c.stored : "(missing)");
    // With nothing stored, the file still has section S with an empty N, followed by [T], and the
    // test asks for "Absent". That way the key is what is missing, not the section or the file.
    WriteFileBytes(file_, std::string("[S]\nN=") + (c.stored ? c.stored : "") + "\n" + (c.stored ? "" : "[T]\n"));
    const char* key = c.stored ? "N" : "Absent";
    EXPECT_EQ(GetPrivateProfileInt("S", key, c.deflt, file_.c_str()), c.expected);
  }
}

// The nulls select the operation: a null value deletes the key, a null key deletes the section,
// and neither null writes the entry.
struct WriteCase {
  const char* label;
  const char* before;  // null: no file
  const char* section;
  const char* key;
  const char* value;
  const char* after;  // null: still no file
};

// The expected texts are exact bytes. In the first row "k = old  " becomes "k = new": the text up
// to the first non-blank after "=" is kept and everything to the line end is replaced, trailing
// blanks included. For "[A]\nk=1" the last line has no end, so Apply first adds the file's own LF,
// then "n=2" and another LF.
const WriteCase kWrites[] = {
    {"replace in place keeps the layout", "[A]\r\nk = old  \r\nz=1\r\n", "a", "K", "new", "[A]\r\nk = new\r\nz=1\r\n"},
    {"replace an empty value", "[A]\nk=\nz=1\n", "A", "k", "v", "[A]\nk=v\nz=1\n"},
    {"same value writes nothing new", "[A]\nk=v\n", "A", "k", "v", "[A]\nk=v\n"},
    {"new key after the last entry, before comments", "[A]\r\nk=1\r\n\r\n;; next\r\n[B]\r\nx=2\r\n", "A", "n", "3",
     "[A]\r\nk=1\r\nn=3\r\n\r\n;; next\r\n[B]\r\nx=2\r\n"},
    {"new key in a section with no entries", "[A]\n[B]\n", "A", "n", "3", "[A]\nn=3\n[B]\n"},
    {"new key after an unterminated last line", "[A]\nk=1", "A", "n", " 2 ", "[A]\nk=1\nn=2\n"},
    {"new section at the end, LF file", "[A]\nk=1\n", "B", "n", "v", "[A]\nk=1\n[B]\nn=v\n"},
    {"new section after an unterminated file", "[A]\r\nk=1", "B", "n", "v", "[A]\r\nk=1\r\n[B]\r\nn=v\r\n"},
    {"first write creates the file with CR LF", nullptr, "General", "Default Theme", "Modules",
     "[General]\r\nDefault Theme=Modules\r\n"},
    {"null value deletes the key", "[A]\r\nk=1\r\nz=2\r\n", "A", "K", nullptr, "[A]\r\nz=2\r\n"},
    {"null key deletes the section with its lines", "[A]\nk=1\n;c\n[B]\nz=2\n", "a", nullptr, nullptr, "[B]\nz=2\n"},
    {"deleting the last section", "[A]\nk=1\n[B]\nz=2", "B", nullptr, nullptr, "[A]\nk=1\n"},
    {"deleting a missing key changes nothing", "[A]\nk=1\n", "A", "q", nullptr, "[A]\nk=1\n"},
    {"deleting from no file creates none", nullptr, "A", "q", nullptr, nullptr},
    {"only the first duplicate is written", "[A]\nk=1\nk=2\n[a]\nk=3\n", "A", "k", "9", "[A]\nk=9\nk=2\n[a]\nk=3\n"},
    {"lines outside sections are kept", "junk\n; c\n[A]\nk=1\n", "A", "k", "2", "junk\n; c\n[A]\nk=2\n"},
};

TEST_F(ProfileTest, WritesChangeOnlyTheirPlace) {
  for (const auto& c : kWrites) {
    SCOPED_TRACE(c.label);
    // Rows share one path, so the file of the row before must go; otherwise the rows without a
    // file would start from old text.
    fs::remove(file_);
    if (c.before) WriteFileBytes(file_, c.before);
    // TRUE is expected of every row, also where there is nothing to delete or the value is already
    // stored.
    EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, file_.c_str()), TRUE);
    if (c.after) {
      EXPECT_EQ(ReadFileBytes(file_), c.after);
    } else {
      EXPECT_FALSE(fs::exists(file_));
    }
  }
}

TEST_F(ProfileTest, WrittenValuesReadBack) {
  ASSERT_TRUE(WritePrivateProfileString("General", "Thread Display Option", "3", file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("Processes-Table", "ColOrder", "Process,Process ID", file_.c_str()));
  EXPECT_EQ(GetPrivateProfileInt("general", "thread display option", 1, file_.c_str()), 3u);
  EXPECT_EQ(Get("processes-table", "colorder"), "Process,Process ID");
}

TEST_F(ProfileTest, ListsOfSectionsAndKeysAndCuts) {
  WriteFileBytes(file_, kSample);
  char buf[256];
  DWORD n = GetPrivateProfileString(nullptr, nullptr, nullptr, buf, sizeof buf, file_.c_str());
  // The answer leaves out the closing NUL, so n + 1 bytes take in both NULs at the end: 8 for
  // "General", 16 for "Processes-Table" and 1 more make 25. The literal needs its length given, or
  // the string would stop at its first NUL.
  EXPECT_EQ(std::string(buf, n + 1), std::string("General\0Processes-Table\0\0", 25));
  EXPECT_EQ(buf[n], '\0');

  n = GetPrivateProfileString("Processes-Table", nullptr, nullptr, buf, sizeof buf, file_.c_str());
  EXPECT_EQ(std::string(buf, n + 1), std::string("ColOrder\0HiddenCol\0\0", 20));

  // A cut list ends with two NULs and answers size - 2.
  std::memset(buf, 'x', sizeof buf);
  // Six bytes leave four for text, so the first name is cut to "ColO" and bytes 4 and 5 become the
  // two NULs.
  n = GetPrivateProfileString("Processes-Table", nullptr, nullptr, buf, 6, file_.c_str());
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, 6), std::string("ColO\0\0", 6));

  // Every buffer size: a list that does not fit is its first size - 2 bytes
  // and two NULs, and nothing is written past the buffer.
  const std::string full("General\0Processes-Table\0\0", 25);
  // Sizes run from 2, the smallest that holds two NULs, to 26, one more than the list needs. Size
  // 9 is the delicate one: "General" and its NUL fill 8 bytes, past the size - 2 limit of 7, so
  // CopyList must copy nothing of the second name and end the list at bytes 7 and 8.
  for (DWORD size = 2; size <= full.size() + 1; ++size) {
    SCOPED_TRACE(size);
    std::memset(buf, 'x', sizeof buf);
    n = GetPrivateProfileString(nullptr, nullptr, nullptr, buf, size, file_.c_str());
    const bool fits = size >= full.size();
    const std::string expected = fits ? full : full.substr(0, size - 2) + std::string(2, '\0');
    EXPECT_EQ(n, fits ? full.size() - 1 : size - 2);
    EXPECT_EQ(std::string(buf, expected.size()), expected);
    // The buffer was filled with 'x', so this byte shows a write past the end: past the given size
    // when the list is cut, past the list itself when it fits.
    EXPECT_EQ(buf[fits ? full.size() : size], 'x');
  }

  // A cut value keeps size - 1 characters.
  std::memset(buf, 'x', sizeof buf);
  n = GetPrivateProfileString("General", "Default Theme", "", buf, 4, file_.c_str());
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(buf, 4), std::string("Mod\0", 4));
  // A size of 0 is answered before the buffer is touched, as there is no room even for a
  // terminator.
  EXPECT_EQ(GetPrivateProfileString("General", "Default Theme", "", buf, 0, file_.c_str()), 0u);
}

TEST_F(ProfileTest, ReadsNeverCreateTheFile) {
  EXPECT_EQ(Get("General", "Default Theme"), "<d>");
  EXPECT_EQ(GetPrivateProfileInt("General", "x", 5, file_.c_str()), 5u);
  // The integer read goes through GetPrivateProfileString, so the missing file is still reported
  // although the default was returned.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(ProfileTest, WritesThatCouldNotReadBackAreRefused) {
  WriteFileBytes(file_, "[A]\nk=1\n");
  // Each row breaks one rule of ValidWrite, except the null section, which is turned down before
  // it. A key of blanks counts as empty once trimmed, and a lone CR is refused in a value just as
  // LF is.
  struct Refused {
    const char* section;
    const char* key;
    const char* value;
  } const cases[] = {
      {"A", "k", "1\n[B]\nz=2"}, {"A", "k", "1\rx"}, {"A", "new\nkey", "1"}, {"A", "a=b", "1"}, {"A", "[B]", "1"},
      {"A", ";c", "1"},          {"A]x", "k", "1"},  {"A\nB", "k", "1"},     {"", "k", "1"},    {nullptr, "k", "1"},
      {"A", "  ", "1"},
  };
  for (const auto& c : cases) {
    // Cleared for each row so that the error left by the row before cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, file_.c_str()), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(ReadFileBytes(file_), "[A]\nk=1\n");
  // The file's folder must exist.
  EXPECT_EQ(WritePrivateProfileString("A", "k", "1", (dir_ / "no" / "x.ini").c_str()), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(ProfileTest, BinaryFileIsReadAndKeptByteForByte) {
  const char raw[] = "\x00\xff[A]\x01\nk=\x00v\n\x7f\x80\xfe junk\n";
  // The explicit length keeps the embedded NULs and drops only the literal's own terminator.
  std::string binary(raw, sizeof raw - 1);
  WriteFileBytes(file_, binary);
  EXPECT_EQ(Get("A", "k"), "<d>");  // "[A]" is not at the start of its line's text
  ASSERT_TRUE(WritePrivateProfileString("B", "n", "1", file_.c_str()));
  // The first LF follows a byte other than CR, so the appended section uses LF line ends. The "k="
  // line lies outside any section and stays as it was.
  EXPECT_EQ(ReadFileBytes(file_), binary + "[B]\nn=1\n");
  EXPECT_EQ(Get("B", "n"), "1");
}

TEST_F(ProfileTest, HugeFileIsRefusedAndLeftAlone) {
  {
    std::ofstream out(file_, std::ios::binary);
    // The file starts with a valid entry, so a later "<d>" shows that the file was refused and not
    // that the key was absent.
    out << "[A]\nk=1\n";
    std::string filler(1 << 20, 'x');
    // The limit shifted by 20 is 64, and the loop includes it: 65 blocks of 1 MiB, which is over
    // the limit. The enclosing block closes the stream, so everything is written out before the
    // size is taken.
    for (std::size_t i = 0; i <= pelorin::profile::kMaxProfileFileBytes >> 20; ++i) out << filler;
  }
  auto size = fs::file_size(file_);
  EXPECT_EQ(Get("A", "k"), "<d>");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
  EXPECT_EQ(WritePrivateProfileString("A", "k", "2", file_.c_str()), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
  EXPECT_EQ(fs::file_size(file_), size);
}

TEST_F(ProfileTest, ReadOnlyFileIsNotWrittenAndALinkStays) {
  WriteFileBytes(file_, "[A]\nk=1\n");
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read);
  // The folder stays writable, and that is all a rename needs, so replacing the file by rename
  // would not by itself respect the file's read-only mode.
  EXPECT_EQ(WritePrivateProfileString("A", "k", "2", file_.c_str()), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadFileBytes(file_), "[A]\nk=1\n");
  EXPECT_EQ(Get("A", "k"), "1");

  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
  fs::path link = dir_ / "link.ini";
  fs::create_symlink(file_, link);
  // A rename onto the link's own path would put a plain file in its place. The checks below want
  // the link kept, its target changed and the target's mode preserved.
  ASSERT_TRUE(WritePrivateProfileString("A", "k", "3", link.c_str()));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(file_), "[A]\nk=3\n");
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ProfileTest, UtfBomIsPassedOver) {
  WriteFileBytes(file_, "\xEF\xBB\xBF[General]\r\nk=v\r\n");
  // Unless Parse starts after the three mark bytes, the first line would not begin with "[" and
  // the section would not be found.
  EXPECT_EQ(Get("General", "k"), "v");
  ASSERT_TRUE(WritePrivateProfileString("General", "k", "w", file_.c_str()));
  EXPECT_EQ(ReadFileBytes(file_), "\xEF\xBB\xBF[General]\r\nk=w\r\n");
}

TEST_F(ProfileTest, BareNameLivesInTheProfileFolder) {
  // The variable stays set after this test. The other tests are not affected, since they pass
  // paths with a "/".
  setenv("PELORIN_HOME", dir_.c_str(), 1);
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", "names.ini"));
  EXPECT_EQ(ReadFileBytes(dir_ / "names.ini"), "[S]\r\nk=v\r\n");
}

// Both processes add keys to one shared section and to a section of their own. If a writer read
// the file before it held the folder lock, it could put back a text without the other's latest
// key, and that key would be missing below.
TEST_F(ProfileTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kPerProcess = 60;
  EXPECT_TRUE(testkit::InChildProcesses(2, [&](int p) {
    bool ok = true;
    for (int i = 0; i < kPerProcess; ++i) {
      std::string key = std::string("k").append(std::to_string(p)).append("_").append(std::to_string(i));
      // "&=" lets the loop go on after a failed write, while the failure still reaches the result.
      ok &= WritePrivateProfileString("Shared", key.c_str(), std::to_string(i).c_str(), file_.c_str()) == TRUE;
      ok &= WritePrivateProfileString(("Own" + std::to_string(p)).c_str(), key.c_str(), "x", file_.c_str()) == TRUE;
    }
    return ok;
  }));
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < kPerProcess; ++i) {
      std::string key = std::string("k").append(std::to_string(p)).append("_").append(std::to_string(i));
      // The default of -1 becomes the largest UINT, which no stored i equals, so a lost key cannot
      // pass.
      EXPECT_EQ(GetPrivateProfileInt("Shared", key.c_str(), -1, file_.c_str()), static_cast<UINT>(i));
      EXPECT_EQ(Get(("Own" + std::to_string(p)).c_str(), key.c_str()), "x");
    }
  }
}

TEST_F(ProfileTest, AWriteThatChangesNothingLeavesTheFileUntouched) {
  const std::string text = "[A]\nk = 1\nquoted=\"q\"\n[B]\nz=2\n";
  // Quotes are stripped on reading only. Apply compares the raw text, so the "quoted" row must
  // pass its value with the quotes to count as unchanged.
  WriteFileBytes(file_, text);
  struct Write {
    const char* section;
    const char* key;
    const char* value;
  } const unchanged[] = {
      {"A", "k", "1"},          {"a", "K", "  1 "},         // the value as stored, blanks aside
      {"A", "quoted", "\"q\""}, {"A", "missing", nullptr},  // no key to delete
      {"C", nullptr, nullptr},                              // no section to delete
  };
  // Taken once, before all the rows, so a change made by any of them also shows in those after it.
  const pelorin::os::FileStamp before = pelorin::os::StampOf(file_);
  for (const auto& w : unchanged) {
    EXPECT_EQ(WritePrivateProfileString(w.section, w.key, w.value, file_.c_str()), TRUE) << w.section;
    EXPECT_EQ(pelorin::os::StampOf(file_), before) << w.section << " " << (w.key ? w.key : "(section)");
  }
  EXPECT_EQ(ReadFileBytes(file_), text);
  std::vector<std::string> entries;  // no temporary file either
  for (const auto& e : fs::directory_iterator(dir_)) entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"sampling.ini"});
  // A change replaces the file: another inode.
  ASSERT_TRUE(WritePrivateProfileString("A", "k", "2", file_.c_str()));
  // The new file is made while the old one still exists, so the two cannot share an inode number.
  EXPECT_NE(pelorin::os::StampOf(file_).inode, before.inode);
  EXPECT_EQ(Get("A", "k"), "2");
}

TEST_F(ProfileTest, AReaderSeesTheOldOrTheNewTextNeverAPart) {
  // Large values, so that a write in place would be caught half done.
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  // Builds the exact bytes of the file in one of its states; CR LF is right because the first
  // write below creates the file.
  auto whole = [](const std::string& value, bool done) {
    return std::string("[Big]\r\nvalue=").append(value).append("\r\n").append(done ? "done=1\r\n" : "");
  };
  constexpr int kWrites = 24;
  ASSERT_TRUE(WritePrivateProfileString("Big", "value", a.c_str(), file_.c_str()));
  // Odd writes store b and even ones a, so 24 writes end on a. The file starts with a and the
  // first write stores b, so each write changes the text and really replaces the file.
  const std::string last = kWrites % 2 ? b : a;
  // The "done" entry marks the end. The two texts without it keep recurring, so from them alone
  // the reader could not tell that the writer had finished.
  const std::vector<std::string> expected = {whole(a, false), whole(b, false), whole(last, true)};
  EXPECT_TRUE(testkit::InChildProcesses(2, [&](int p) {
    if (p == 0) {
      bool ok = true;
      for (int i = 1; i <= kWrites; ++i)
        ok &= WritePrivateProfileString("Big", "value", (i % 2 ? b : a).c_str(), file_.c_str()) == TRUE;
      // "done" is written before ok is looked at, so the reader can finish even when an earlier
      // write failed.
      return WritePrivateProfileString("Big", "done", "1", file_.c_str()) == TRUE && ok;
    }
    // Reads until the writer's last text shows; every text read is whole.
    for (int reads = 0; reads < 1000000; ++reads) {
      const std::string bytes = ReadFileBytes(file_);
      if (std::find(expected.begin(), expected.end(), bytes) == expected.end()) {
        std::fprintf(stderr, "read %zu bytes, neither the old nor the new text\n", bytes.size());
        return false;
      }
      if (bytes == expected.back()) return true;
    }
    return false;
  }));
  EXPECT_EQ(ReadFileBytes(file_), expected.back());
}

TEST_F(ProfileTest, TheNextWriterRemovesTheTemporaryFileOfAKilledOne) {
  // A long value, so that a replace takes long enough to be caught in.
  std::string big(4 << 20, 'v');
  unsigned round = 0;
  auto write = [&] {
    // The first letter moves on with each call: round 1 gives 'b', round 26 gives 'a'. A write of
    // the text already stored would return before it reached the replace, leaving nothing to
    // interrupt.
    big[0] = static_cast<char>('a' + ++round % 26);  // every write changes the file
    WritePrivateProfileString("Big", "value", big.c_str(), file_.c_str());
  };
  const std::string prefix = ".sampling.ini.tmp.";
  std::vector<std::string> left = testkit::KillWriterInTheMiddle(dir_.string(), prefix, write);
  // Without a leftover file the checks below would pass without testing the removal.
  ASSERT_FALSE(left.empty()) << "no kill caught a write in the middle";

  // This write has to change the text: leftovers are removed only after Apply has found something
  // to write, so an unchanged value would leave them in place.
  ASSERT_TRUE(WritePrivateProfileString("After", "k", "v", file_.c_str()));
  EXPECT_EQ(testkit::EntriesStartingWith(dir_.string(), prefix), std::vector<std::string>{}) << left[0];
  EXPECT_EQ(Get("After", "k"), "v");
}

}  // namespace
