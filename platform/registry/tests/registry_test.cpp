// Registry tests: values of every type round-trip with their exact bytes and
// their hive text, the size protocol, keys and enumeration, rights, damaged
// hives, two processes writing one hive at once, and what a writer killed in
// the middle of a write leaves for the next one.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "registry/registry.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

struct Value {
  DWORD type;
  std::string data;
};

// The header line that every hand-made hive below starts with, except those meant to fail on it.
const char* kHiveBytes() { return "pelorin-registry-hive 1\n"; }

using testkit::ReadFileBytes;
using testkit::WriteFileBytes;

// Gives each test an empty folder of its own, so no test sees another's hives or the user's real
// ones.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array and not a literal, because mkdtemp writes the chosen name into it.
    char pattern[] = "/tmp/pelorin-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    pelorin::registry::SetDirectory(dir_.string());
  }
  void TearDown() override {
    // The override is dropped before the folder goes, so it does not keep pointing at a removed
    // path.
    pelorin::registry::SetDirectory("");
    fs::remove_all(dir_);
  }
  // A failure is recorded without stopping the test, and the returned handle is then null.
  HKEY Create(HKEY root, const char* path, REGSAM sam = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, 0, sam, nullptr, &key, nullptr), ERROR_SUCCESS);
    return key;
  }
  std::string Hive(const char* file) { return ReadFileBytes(dir_ / file); }
  // In a child process: a copy of the hive in a folder of its own, so the
  // key is read from the file's text and not from what this process holds.
  HKEY OpenFreshCopy(const char* file, HKEY root, const char* path) {
    // The process id keeps the folder name apart from those of other children. A new path has no
    // entry in the hive cache, which is what forces the parse.
    fs::path fresh = dir_ / ("fresh-" + std::to_string(getpid()));
    fs::create_directory(fresh);
    // Must come before the new folder is opened: a hive without a file would be taken as a fresh
    // one and the key would be missing.
    fs::copy_file(dir_ / file, fresh / file);
    pelorin::registry::SetDirectory(fresh.string());
    HKEY key = nullptr;
    return RegOpenKeyEx(root, path, 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr;
  }
  fs::path dir_;
};

struct ValueCase {
  const char* label;
  DWORD type;
  // The exact bytes handed to RegSetValueEx, with any terminating NUL written out.
  std::string bytes;
  const char* line;  // how the value stands in the hive text
};

// Takes ints so that bytes such as 0xff and 0 can be listed without casts.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Lengths are given explicitly because a NUL would end the literal early: "Apartment\0" is 9
// letters and the NUL, so 10. The quoted forms appear only when the bytes end as the type expects;
// a missing or inner NUL falls back to hex with the type number, so that nothing is lost. The
// dword bytes 2a 00 00 80 are little-endian and stand as 8000002a.
const ValueCase kValueCases[] = {
    {"sz", REG_SZ, std::string("Apartment\0", 10), "\"v\"=sz:\"Apartment\""},
    {"sz escapes", REG_SZ, std::string("a\"b\\c\nd\x01\0", 9), "\"v\"=sz:\"a\\\"b\\\\c\\nd\\x01\""},
    {"sz utf8", REG_SZ, std::string("Gr\xC3\xBC\xC3\x9F\0", 7), "\"v\"=sz:\"Gr\xC3\xBC\xC3\x9F\""},
    {"sz without NUL", REG_SZ, "Y", "\"v\"=hex(1):59"},
    {"sz with inner NUL", REG_SZ, std::string("a\0b\0", 4), "\"v\"=hex(1):61,00,62,00"},
    {"sz empty text", REG_SZ, std::string("\0", 1), "\"v\"=sz:\"\""},
    {"sz no bytes", REG_SZ, "", "\"v\"=hex(1):"},
    {"expand", REG_EXPAND_SZ, std::string("%HOME%/x\0", 9), "\"v\"=expand:\"%HOME%/x\""},
    {"multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9), "\"v\"=multi:\"one\",\"two\""},
    {"multi empty", REG_MULTI_SZ, std::string("\0", 1), "\"v\"=multi:"},
    {"multi unterminated", REG_MULTI_SZ, std::string("one\0two", 7), "\"v\"=hex(7):6f,6e,65,00,74,77,6f"},
    {"dword", REG_DWORD, B({0x2a, 0, 0, 0x80}), "\"v\"=dword:8000002a"},
    {"dword short", REG_DWORD, B({1, 2}), "\"v\"=hex(4):01,02"},
    {"binary", REG_BINARY, B({0, 0xff, 0x10}), "\"v\"=hex:00,ff,10"},
    {"binary empty", REG_BINARY, "", "\"v\"=hex:"},
    {"qword", REG_QWORD, B({1, 2, 3, 4, 5, 6, 7, 8}), "\"v\"=hex(b):01,02,03,04,05,06,07,08"},
    {"none", REG_NONE, B({7}), "\"v\"=hex(0):07"},
};

TEST_F(RegistryTest, EveryTypeKeepsItsBytesInFileAndInAFreshProcessView) {
  for (const auto& c : kValueCases) {
    SCOPED_TRACE(c.label);
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Test");
    ASSERT_EQ(RegSetValueEx(key, "v", 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                            static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS);
    std::string hive = Hive("HKEY_CURRENT_USER.hive");
    // The key line, the value line and its line end are searched as one piece. The value must
    // follow its key directly, and a longer line such as "hex:00" cannot pass for "hex:".
    EXPECT_NE(hive.find(std::string("[Software\\Test]\n") + c.line + "\n"), std::string::npos) << hive;

    // A child process parses the file afresh.
    EXPECT_TRUE(testkit::InChildProcesses(1, [&](int) {
      HKEY fresh = OpenFreshCopy("HKEY_CURRENT_USER.hive", HKEY_CURRENT_USER, "Software\\Test");
      if (!fresh) return false;
      // Starts at a type that no case uses, so a query that leaves it unset is noticed.
      DWORD type = 99, size = 0;
      std::vector<BYTE> buf(64);
      size = static_cast<DWORD>(buf.size());
      // Asks for "V" where "v" was set, which checks the case-blind lookup on the parsed tree as
      // well.
      LSTATUS st = RegQueryValueEx(fresh, "V", nullptr, &type, buf.data(), &size);
      return st == ERROR_SUCCESS && type == c.type && size == c.bytes.size() &&
             std::memcmp(buf.data(), c.bytes.data(), size) == 0;
    }));
    RegCloseKey(key);
    // Removes the key again, so the next case starts without the old value and its line comes
    // right after the key line.
    ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software"), ERROR_SUCCESS);
  }
}

TEST_F(RegistryTest, AFreshRegistryHasSoftwareUnderUserAndMachine) {
  struct Case {
    HKEY root;
    LSTATUS expected;
  } const cases[] = {{HKEY_CURRENT_USER, ERROR_SUCCESS},
                     {HKEY_LOCAL_MACHINE, ERROR_SUCCESS},
                     {HKEY_CLASSES_ROOT, ERROR_FILE_NOT_FOUND},
                     {HKEY_USERS, ERROR_FILE_NOT_FOUND}};
  for (const auto& c : cases) {
    HKEY key = nullptr;
    // The upper-case spelling must find "Software". The other two roots start empty and so answer
    // that the key is not there.
    EXPECT_EQ(RegOpenKeyEx(c.root, "SOFTWARE", 0, 0x2001F, &key), c.expected);
    if (key) RegCloseKey(key);
  }
  EXPECT_TRUE(fs::is_empty(dir_));  // opening writes nothing
}

// Names and data with every awkward byte survive the hive text: a child
// process, parsing the file afresh, reads back what was set.
TEST_F(RegistryTest, RandomNamesAndBytesSurviveTheText) {
  // The fixed seed gives the same names and bytes in every run, so a failure can be repeated.
  std::mt19937 random(20261227);
  auto bytes = [&](std::size_t n, bool no_nul) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      char c = static_cast<char>(random() % 256);
      // Names are passed as C strings, so a NUL would cut them short. The backslash put in its
      // place is itself a character that the text form has to escape.
      if (no_nul && c == '\0') c = '\\';
      out.push_back(c);
    }
    return out;
  };
  const DWORD types[] = {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_BINARY, REG_QWORD, 0x1234};
  std::vector<std::pair<std::string, Value>> set;
  // Quotes and brackets in the key name test the key line, where brackets also mark the ends.
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Random \"keys\" [x]");
  for (int i = 0; i < 150; ++i) {
    // The index in front keeps a name from being empty, which would mean the default value.
    std::string name = std::to_string(i) + bytes(random() % 12, true);
    // At most 39 bytes, and at most 20 in the form below, so the child's buffer of 64 is large
    // enough for every value.
    Value v{types[random() % std::size(types)], bytes(random() % 40, false)};
    // Well-formed texts too, so the short forms are exercised.
    if (i % 3 == 0 && v.type != REG_BINARY) v.data = bytes(random() % 20, true) + std::string(1, '\0');
    ASSERT_EQ(RegSetValueEx(key, name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                            static_cast<DWORD>(v.data.size())),
              ERROR_SUCCESS);
    set.emplace_back(name, v);
  }
  EXPECT_TRUE(testkit::InChildProcesses(1, [&](int) {
    HKEY fresh = OpenFreshCopy("HKEY_CURRENT_USER.hive", HKEY_CURRENT_USER, "Software\\Random \"keys\" [x]");
    if (!fresh) return false;
    for (const auto& [name, v] : set) {
      // Set anew for each value, because the query overwrites the size with the length it found.
      DWORD type = 0, size = 64;
      BYTE buf[64];
      if (RegQueryValueEx(fresh, name.c_str(), nullptr, &type, buf, &size) != ERROR_SUCCESS || type != v.type ||
          std::string(reinterpret_cast<char*>(buf), size) != v.data)
        return false;
    }
    return true;
  }));
  RegCloseKey(key);
}

TEST_F(RegistryTest, SizeQueryAndTooSmallBuffer) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Ole");
  const char text[] = "hello";
  // The 6 bytes are the five letters and the NUL.
  ASSERT_EQ(RegSetValueEx(key, "EnableDCOM", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 6), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  // A null buffer asks for the size only.
  EXPECT_EQ(RegQueryValueEx(key, "enabledcom", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 6u);

  // The filling shows whether a refused copy touched the buffer: the call must report the needed 6
  // and leave all four characters alone.
  char small[4] = {'x', 'x', 'x', 'x'};
  size = sizeof small;
  EXPECT_EQ(RegQueryValueEx(key, "EnableDCOM", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::string(small, 4), "xxxx");

  char exact[6];
  size = sizeof exact;
  EXPECT_EQ(RegQueryValueEx(key, "EnableDCOM", nullptr, nullptr, reinterpret_cast<BYTE*>(exact), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(exact, 6), std::string("hello\0", 6));

  // A buffer without a size cannot be used, since the call would not know how much fits.
  EXPECT_EQ(RegQueryValueEx(key, "EnableDCOM", nullptr, nullptr, reinterpret_cast<BYTE*>(exact), nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // The null name asks for the default value, which was not set on this key.
  EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DefaultValueThroughShortForms) {
  // Creates both levels of the path on the way and puts the value on the last one only.
  ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Corvane.Pelorin5.SamplingViewer\\CurVer", REG_SZ,
                        "Corvane.Pelorin5.SamplingViewer.1", 0),
            ERROR_SUCCESS);
  char buf[64];
  LONG size = sizeof buf;
  ASSERT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "corvane.pelorin5.samplingviewer\\curver", buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "Corvane.Pelorin5.SamplingViewer.1");
  // The text has 33 characters, and the NUL makes 34.
  EXPECT_EQ(size, 34);

  // A key without a default value reads as "".
  size = sizeof buf;
  // The upper key exists only because the path through it was created, so it has no default value.
  // The answer is the lone NUL, which is why the size is 1.
  ASSERT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "Corvane.Pelorin5.SamplingViewer", buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(size, 1);

  // Too small for 34 bytes, so the call must report the size needed.
  size = 4;
  EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "Corvane.Pelorin5.SamplingViewer\\CurVer", buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 34);
  EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "NoSuchKey", buf, &size), ERROR_FILE_NOT_FOUND);
  // The short form takes REG_SZ only, and the type is checked before any key is created.
  EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "X", REG_DWORD, "1", 0), ERROR_INVALID_PARAMETER);

  // The default value shows as "@" in the hive.
  EXPECT_NE(Hive("HKEY_CLASSES_ROOT.hive").find("[Corvane.Pelorin5.SamplingViewer\\CurVer]\n@=sz:"), std::string::npos);
}

TEST_F(RegistryTest, KeysOpenCreateDeleteAndEnumerate) {
  DWORD disposition = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "CLSID\\{A}\\InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  RegCloseKey(key);
  // The same key in other letter case and with a trailing separator must be found, not made a
  // second time.
  ASSERT_EQ(
      RegCreateKeyEx(HKEY_CLASSES_ROOT, "clsid\\{a}\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  HKEY child = Create(key, "Programmable");
  RegCloseKey(child);
  // Goes in under "{A}" although it is spelled "{a}" here, so the enumeration below sees it as a
  // third subkey.
  HKEY other = Create(HKEY_CLASSES_ROOT, "CLSID\\{a}\\aaa");
  RegCloseKey(other);

  // Subkeys come in case-blind name order with the case they were made with.
  std::vector<std::string> names;
  // Room for the longest component that a path may have, plus the NUL.
  char name[MAX_KEY_LENGTH + 1];
  for (DWORD i = 0;; ++i) {
    // Given anew on each round, because the call replaces the buffer size with the name's length.
    DWORD cch = sizeof name;
    LSTATUS st = RegEnumKeyEx(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (st == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(st, ERROR_SUCCESS);
    EXPECT_EQ(cch, std::strlen(name));
    names.push_back(name);
  }
  // By raw bytes "InprocServer32" would come first, since capitals sort before small letters. The
  // lowered names put "aaa" ahead of it.
  EXPECT_EQ(names, (std::vector<std::string>{"aaa", "InprocServer32", "Programmable"}));
  // Entry 1 is "InprocServer32", which needs 15 characters with its NUL.
  DWORD cch = 3;
  EXPECT_EQ(RegEnumKeyEx(key, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  // A key with subkeys is not deleted by RegDeleteKey; RegDeleteTree does it.
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "CLSID\\{A}"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(key, "Programmable"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(key, "Programmable"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "CLSID\\{A}"), ERROR_SUCCESS);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID\\{A}", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  // Deleting the tree removes "{A}" and what is under it, while its parent stays.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &gone), ERROR_SUCCESS);
  RegCloseKey(gone);

  // The open handle now names a deleted key.
  EXPECT_EQ(RegSetValueEx(key, "x", 0, REG_BINARY, nullptr, 0), ERROR_KEY_DELETED);
  // Reading through the handle gives the same answer as writing, and not "no more items".
  EXPECT_EQ(RegEnumKeyEx(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  // Deleting the key did not take its handle out of the table. It still has to be closed, and only
  // a second close is an error.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  // An empty path on a root names the root itself, which cannot be deleted.
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, ValuesEnumerateInFirstSetOrder) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Corvane\\Pelorin\\General");
  DWORD one = 1;
  const char text[] = "Modules";
  ASSERT_EQ(RegSetValueEx(key, "Zeta", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, "Alpha", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 8), ERROR_SUCCESS);
  // Same name in other case: this must replace the first value, keep its place and its spelling,
  // and not add a third.
  ASSERT_EQ(RegSetValueEx(key, "ZETA", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);

  char name[32];
  BYTE data[16];
  DWORD cch = sizeof name, cb = sizeof data, type = 0;
  ASSERT_EQ(RegEnumValue(key, 0, name, &cch, nullptr, &type, data, &cb), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Zeta");
  EXPECT_EQ(type, REG_DWORD);
  cch = sizeof name;
  // The name fits but the data does not. The call must report the 8 bytes of "Modules" with its
  // NUL.
  cb = 2;
  EXPECT_EQ(RegEnumValue(key, 1, name, &cch, nullptr, &type, data, &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, 8u);
  cch = sizeof name;
  // Index 2 equals the number of values, so it is the first one past the end.
  EXPECT_EQ(RegEnumValue(key, 2, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // Starts away from the expected 0, so the check fails if the call does not write it.
  DWORD subkeys = 9, values = 0, max_name = 0, max_data = 0;
  ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, &max_name, &max_data,
                            nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 0u);
  EXPECT_EQ(values, 2u);
  // "Alpha" is the longest name with 5 characters; the NUL is not counted here, while in the data
  // size it is.
  EXPECT_EQ(max_name, 5u);
  EXPECT_EQ(max_data, 8u);

  EXPECT_EQ(RegDeleteValue(key, "zeta"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key, "zeta"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryTest, RightsOfAKeyAreEnforced) {
  HKEY made = Create(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet");
  RegCloseKey(made);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD v = 1, size = 4;
  EXPECT_EQ(RegSetValueEx(key, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  // There is no value "x", so this also shows that rights are checked before the lookup: otherwise
  // the answer would be that the value was not found.
  EXPECT_EQ(RegDeleteValue(key, "x"), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  // The key was opened for reading only, so a missing component cannot be added under it.
  EXPECT_EQ(RegCreateKeyEx(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
  // Opening an existing subkey needs no creation right.
  EXPECT_EQ(RegCreateKeyEx(key, "CurrentControlSet", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_SUCCESS);
  RegCloseKey(sub);
  RegCloseKey(key);

  // The opposite case: this handle may set values but not read them.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueEx(key, "x", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
}

TEST_F(RegistryTest, BadArgumentsAndHandles) {
  HKEY key = nullptr;
  // The value lies outside the roots and cannot be an issued handle either: those are multiples of
  // 4, and 0x12345 leaves 1.
  EXPECT_EQ(RegOpenKeyEx(reinterpret_cast<HKEY>(0x12345), "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyEx(nullptr, "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "\\lead", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_BAD_PATHNAME);
  // Two separators in a row make an empty component in the middle of the path.
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "a\\\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "line\nbreak", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  // One byte over the limit, the shortest name that must be refused.
  std::string long_name(MAX_KEY_LENGTH + 1, 'k');
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, long_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  // Null data with a size of 4 has nothing to copy from, so it is refused before the hive is
  // looked at.
  EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "x", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
  // None of the refused calls wrote a hive.
  EXPECT_FALSE(fs::exists(dir_ / "HKEY_CURRENT_USER.hive"));
}

TEST_F(RegistryTest, DamagedHiveAnswersBadDbAndIsKeptAsItWas) {
  // Each text breaks one rule: no header, a string that is not closed, a value before any key, a
  // dword with too few digits, a digit that is not hex, a text cut in the middle of a line, and
  // plain binary.
  const std::string damaged[] = {
      "not a hive\n",
      std::string(kHiveBytes()) + "[Software]\n\"v\"=sz:\"unterminated\n",
      std::string(kHiveBytes()) + "\"orphan\"=dword:00000001\n",
      std::string(kHiveBytes()) + "[Software]\n\"v\"=dword:123\n",
      std::string(kHiveBytes()) + "[Software]\n\"v\"=hex:0g\n",
      std::string(kHiveBytes()) + "[Software]\n\"v\"=sz:\"cut",  // no final line end
      std::string("\0\xff\xfe binary", 10),
  };
  for (const auto& bytes : damaged) {
    SCOPED_TRACE(bytes);
    WriteFileBytes(dir_ / "HKEY_CURRENT_USER.hive", bytes);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_BADDB);
    // Creating is the risky call: if a damaged hive were taken as an empty one, this write would
    // replace it and the user's data would be lost.
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BADDB);
    EXPECT_EQ(RegSetValue(HKEY_CURRENT_USER, "Other", REG_SZ, "x", 0), ERROR_BADDB);
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, nullptr), ERROR_BADDB);
    // After the refused create, set and delete, the file must still hold the same bytes.
    EXPECT_EQ(Hive("HKEY_CURRENT_USER.hive"), bytes);
  }
  // Another root is not affected.
  EXPECT_EQ(RegSetValue(HKEY_LOCAL_MACHINE, "Software", REG_SZ, "x", 0), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ReadOnlyHiveIsReadButNotWritten) {
  ASSERT_EQ(RegSetValue(HKEY_LOCAL_MACHINE, "Software", REG_SZ, "kept", 0), ERROR_SUCCESS);
  std::string before = Hive("HKEY_LOCAL_MACHINE.hive");
  fs::permissions(dir_ / "HKEY_LOCAL_MACHINE.hive", fs::perms::owner_read);
  // The root handle has all rights, so this status comes from the file itself and not from a
  // rights check on the handle.
  EXPECT_EQ(RegSetValue(HKEY_LOCAL_MACHINE, "Software", REG_SZ, "lost", 0), ERROR_ACCESS_DENIED);
  char buf[16];
  LONG size = sizeof buf;
  // The failed write worked on a copy, so the cached tree must still give the old text and not
  // "lost".
  ASSERT_EQ(RegQueryValue(HKEY_LOCAL_MACHINE, "Software", buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "kept");
  EXPECT_EQ(Hive("HKEY_LOCAL_MACHINE.hive"), before);
}

TEST_F(RegistryTest, HandEditedHiveIsRead) {
  // Differs from what the writer produces: an empty line after the header, a capital hex digit,
  // and a key whose parents have no lines of their own.
  WriteFileBytes(dir_ / "HKEY_LOCAL_MACHINE.hive", std::string(kHiveBytes()) +
                                                       "\n[Software\\Microsoft\\Ole]\n\"EnableDCOM\"=sz:\"N\"\n"
                                                       "\"Count\"=dword:0000000A\n");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\microsoft\\OLE", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  DWORD n = 0, size = 4, type = 0;
  ASSERT_EQ(RegQueryValueEx(key, "count", nullptr, &type, reinterpret_cast<BYTE*>(&n), &size), ERROR_SUCCESS);
  // The text 0000000A is hex, hence 10.
  EXPECT_EQ(n, 10u);
  // Writing the one byte "Y" without NUL keeps exactly that byte.
  ASSERT_EQ(RegSetValueEx(key, "EnableDCOM", 0, REG_SZ, reinterpret_cast<const BYTE*>("Y"), 1), ERROR_SUCCESS);
  char c[4] = {};
  size = sizeof c;
  ASSERT_EQ(RegQueryValueEx(key, "EnableDCOM", nullptr, &type, reinterpret_cast<BYTE*>(c), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(c[0], 'Y');
  RegCloseKey(key);
}

TEST_F(RegistryTest, TheFolderFollowsTheEnvironment) {
  // The fixture's override would win over the environment, so it has to go first.
  pelorin::registry::SetDirectory("");
  fs::path a = dir_ / "a", b = dir_ / "b";
  setenv("PELORIN_REGISTRY_DIR", a.c_str(), 1);
  EXPECT_EQ(pelorin::registry::Directory(), a.string());
  // Folder "a" does not exist yet; the first write has to create it.
  ASSERT_EQ(RegSetValue(HKEY_CURRENT_USER, "K", REG_SZ, "in a", 0), ERROR_SUCCESS);
  setenv("PELORIN_REGISTRY_DIR", b.c_str(), 1);
  char buf[16];
  LONG size = sizeof buf;
  // The value was just written under "a", so finding it here would mean that the tree of the old
  // folder was used for the new one.
  EXPECT_EQ(RegQueryValue(HKEY_CURRENT_USER, "K", buf, &size), ERROR_FILE_NOT_FOUND);
  unsetenv("PELORIN_REGISTRY_DIR");
  const char* home = std::getenv("PELORIN_HOME");
  if (home) {
    EXPECT_EQ(pelorin::registry::Directory(), std::string(home) + "/registry");
  }
  EXPECT_TRUE(fs::exists(a / "HKEY_CURRENT_USER.hive"));
  // Looking for a key in a folder that is not there must not create it.
  EXPECT_FALSE(fs::exists(b));
}

TEST_F(RegistryTest, AChangeByAnotherProcessIsSeenAtOnce) {
  ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Kind", REG_SZ, "before", 0), ERROR_SUCCESS);
  char buf[16];
  LONG size = sizeof buf;
  ASSERT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "Kind", buf, &size), ERROR_SUCCESS);  // now cached here
  // Opened here and kept open while the child deletes the key behind it.
  HKEY open = Create(HKEY_CLASSES_ROOT, "Doomed");
  ASSERT_TRUE(testkit::InChildProcesses(1, [](int) {
    return RegSetValue(HKEY_CLASSES_ROOT, "Kind", REG_SZ, "after", 0) == ERROR_SUCCESS &&
           RegDeleteKey(HKEY_CLASSES_ROOT, "Doomed") == ERROR_SUCCESS;
  }));
  size = sizeof buf;
  // This process still holds the tree with "before". The changed file stamp has to make it parse
  // again.
  ASSERT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "Kind", buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "after");
  DWORD values = 0;
  // The handle is still in this process's table, but its path leads nowhere in the new tree.
  EXPECT_EQ(RegQueryInfoKey(open, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, nullptr),
            ERROR_KEY_DELETED);
  RegCloseKey(open);
}

TEST_F(RegistryTest, DeleteTreeWithoutSubkeyEmptiesTheKey) {
  HKEY key = Create(HKEY_CLASSES_ROOT, "TypeLib\\{6AF50241-0000-0000-0000-000000000000}\\1.0");
  ASSERT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("lib"), 4), ERROR_SUCCESS);
  // Creates two levels below the key, so that the delete has a real subtree to remove.
  HKEY child = Create(key, "0\\win32");
  RegCloseKey(child);
  // Null empties the key but keeps it, so the handle must still work in the calls that follow.
  ASSERT_EQ(RegDeleteTree(key, nullptr), ERROR_SUCCESS);
  DWORD subkeys = 9, values = 9;
  FILETIME written{};
  ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, &written),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 0u);
  EXPECT_EQ(values, 0u);
  EXPECT_NE(written.dwHighDateTime, 0u);  // the hive's last write, after 1601
  RegCloseKey(key);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kPerProcess = 60;
  // Each write is a read, change and replace of the whole file. If a process worked from an old
  // tree, its replace would drop what the other had just added, and the counts below would fall
  // short.
  EXPECT_TRUE(testkit::InChildProcesses(2, [&](int p) {
    bool ok = true;
    for (int i = 0; i < kPerProcess; ++i) {
      std::string key = "Software\\P" + std::to_string(p);
      std::string name = std::string("v").append(std::to_string(i));
      HKEY k = nullptr;
      ok &= RegCreateKeyEx(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) ==
            ERROR_SUCCESS;
      // Unique to process and round, such as 1005 for process 1 in round 5, so a mixed-up value is
      // noticed and not only a lost one.
      DWORD v = static_cast<DWORD>(p * 1000 + i);
      ok &= RegSetValueEx(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) == ERROR_SUCCESS;
      // Both also write one shared key.
      ok &= RegSetValueEx(HKEY_CURRENT_USER, (std::to_string(p) + "-" + name).c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&v), 4) == ERROR_SUCCESS;
      RegCloseKey(k);
    }
    return ok;
  }));
  for (int p = 0; p < 2; ++p) {
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, ("Software\\P" + std::to_string(p)).c_str(), 0, KEY_READ, &k),
              ERROR_SUCCESS);
    for (int i = 0; i < kPerProcess; ++i) {
      DWORD v = 0, size = 4;
      ASSERT_EQ(RegQueryValueEx(k, std::string("v").append(std::to_string(i)).c_str(), nullptr, nullptr,
                                reinterpret_cast<BYTE*>(&v), &size),
                ERROR_SUCCESS);
      EXPECT_EQ(v, static_cast<DWORD>(p * 1000 + i));
    }
    RegCloseKey(k);
  }
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKey(HKEY_CURRENT_USER, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                            nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // Both processes put 60 names on the root, kept apart by their number in front, so 120 must be
  // there.
  EXPECT_EQ(values, 2u * kPerProcess);
  // No temporary file is left beside the hive.
  int files = 0;
  // Adds 1 for each regular file. The hive is the only one expected.
  for (const auto& entry : fs::directory_iterator(dir_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(RegistryTest, TheNextWriterRemovesTheTemporaryFileOfAKilledOne) {
  // A large value, so that a replace takes long enough to be caught in.
  std::string big(1 << 20, '\x5a');
  unsigned round = 0;
  auto write = [&] {
    // The cast wraps after 256 rounds, but a write still differs from the one before it.
    big[0] = static_cast<char>(++round);  // every write changes the hive
    RegSetValueEx(HKEY_CURRENT_USER, "Big", 0, REG_BINARY, reinterpret_cast<const BYTE*>(big.data()),
                  static_cast<DWORD>(big.size()));
  };
  const std::string prefix = ".HKEY_CURRENT_USER.hive.tmp.";
  std::vector<std::string> left = testkit::KillWriterInTheMiddle(dir_.string(), prefix, write);
  // Without a leftover file the checks below would pass without having tested anything.
  ASSERT_FALSE(left.empty()) << "no kill caught a write in the middle";

  DWORD v = 7;
  // An ordinary write is all it takes: it clears the leftovers under the folder lock before it
  // reads the hive.
  ASSERT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "After", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
            ERROR_SUCCESS);
  EXPECT_EQ(testkit::EntriesStartingWith(dir_.string(), prefix), std::vector<std::string>{}) << left[0];
  DWORD read = 0, size = 4;
  // The hive must also have stayed readable, since a kill in the middle of a replace may not
  // damage the file in place.
  EXPECT_EQ(RegQueryValueEx(HKEY_CURRENT_USER, "After", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(read, 7u);
}

}  // namespace
