// The profile store in INI and registry mode: values written and read back,
// the binary letter codec, BOOL texts, long values, deletes, and several
// stores on one file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "brevik/profile.h"
#include "registry/registry.h"

namespace {

using BREVIK_Profile::SFProfile;

// Gives each test that uses it a fresh scratch folder, which holds both its INI file and the
// registry's directory. A store built from one path works on an INI file, and one built from two
// names works on the registry. The tests write through a store and read back through the same
// store, a second store, the raw file text or the registry API, so that an error made alike in
// writing and reading still shows. SetUp has to run before a store is built, because the paths
// come from it.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("PELORIN_HOME");
    std::filesystem::path base = home ? home : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    std::string pattern = (base / "scratch-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern holds
    // the real folder name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    ini = (dir / "result.ini").string();
    // Registry writes of a test land below its own folder and disappear with it.
    pelorin::registry::SetDirectory((dir / "registry").string());
  }
  void TearDown() override {
    pelorin::registry::SetDirectory("");
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(dir, ignored);
  }
  // Returns the raw text with its line ends, or an empty string if the file does not exist.
  std::string FileText() {
    std::ifstream in(ini);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir;
  std::string ini;
};

TEST(ProfileCodec, BinaryLettersLowNibbleFirst) {
  struct Case {
    std::string bytes;
    const char* letters;
  };
  // Each byte becomes two letters, A for 0 up to P for 15. 0x3F has the low nibble 15 and the high
  // nibble 3, which gives "PD"; 0x12 gives "CB". The explicit length 2 is needed because a leading
  // zero byte would otherwise end the string at once.
  const Case cases[] = {{"", ""}, {std::string("\x00\xFF", 2), "AAPP"}, {"\x3F", "PD"}, {"\x12\xAB", "CBLK"}};
  for (const Case& c : cases) {
    EXPECT_EQ(BREVIK_Profile::EncodeProfileBinary(reinterpret_cast<const BYTE*>(c.bytes.data()),
                                                  static_cast<UINT>(c.bytes.size())),
              c.letters);
    EXPECT_EQ(BREVIK_Profile::DecodeProfileBinary(c.letters), c.bytes);
  }
  EXPECT_EQ(BREVIK_Profile::DecodeProfileBinary("PDA"), "\x3F");  // odd letter dropped
}

TEST_F(ProfileTest, IniValuesRoundTripAndTheFileReadsAsWritten) {
  SFProfile store(ini.c_str());
  EXPECT_FALSE(store.IsRegistryMode());
  EXPECT_TRUE(store.WriteProfileInt("Theme", "Width", -42));
  EXPECT_TRUE(store.WriteProfileStringA("Theme", "Columns", "Name,Samples"));
  BYTE bytes[] = {0x00, 0xFF, 0x3F};
  EXPECT_TRUE(store.WriteProfileBinary("Theme", "Blob", bytes, 3));
  EXPECT_TRUE(store.WriteProfileBOOL("Theme", "Legend", TRUE));
  // Pins the file format: CRLF line ends, keys in the order written, and the bytes 00 FF 3F as AA
  // PP PD.
  EXPECT_EQ(FileText(), "[Theme]\r\nWidth=-42\r\nColumns=Name,Samples\r\nBlob=AAPPPD\r\nLegend=TRUE\r\n");
  // The getter returns an unsigned value, so a negative number has to be cast back before it is
  // compared.
  EXPECT_EQ(static_cast<int>(store.GetProfileIntA("Theme", "Width", 7)), -42);
  EXPECT_EQ(store.GetProfileIntA("Theme", "Missing", 7), 7u);
  // Section and key names are matched without regard to letter case.
  EXPECT_EQ(store.GetProfileStringA("theme", "COLUMNS"), "Name,Samples");
  EXPECT_EQ(store.GetProfileStringA("Theme", "Missing"), "");
  EXPECT_EQ(store.GetProfileStringA("Theme", "Missing", "dflt"), "dflt");
  BYTE* data = nullptr;
  UINT size = 0;
  // On success the store allocates the buffer and the caller frees it with delete[].
  ASSERT_TRUE(store.GetProfileBinary("Theme", "Blob", &data, &size));
  ASSERT_EQ(size, 3u);
  EXPECT_EQ(data[1], 0xFF);
  EXPECT_EQ(data[2], 0x3F);
  delete[] data;
  EXPECT_FALSE(store.GetProfileBinary("Theme", "Missing", &data, &size));
  // data still pointed to the buffer freed above, so null here proves that a failed read resets
  // the pointer.
  EXPECT_EQ(data, nullptr);
  EXPECT_FALSE(store.DeleteSectionKey("Theme"));  // INI mode never deletes this way
  // A null value removes the key, so the next read falls back to its default of 9.
  EXPECT_TRUE(store.WriteProfileStringA("Theme", "Width", nullptr));
  EXPECT_EQ(store.GetProfileIntA("Theme", "Width", 9), 9u);
  // A null key removes the whole section with the keys left in it.
  EXPECT_TRUE(store.WriteProfileStringA("Theme", nullptr, nullptr));
  EXPECT_EQ(store.GetProfileStringA("Theme", "Columns"), "");
}

TEST_F(ProfileTest, BoolTextsAndDefaults) {
  SFProfile store(ini.c_str());
  // Only the text TRUE counts as true, in any letter case. The default is used just when the value
  // is missing, so a stored "1" gives FALSE even with the default "TRUE". The default is parsed by
  // the same rule, and a null default means FALSE.
  const struct {
    const char* stored;  // null: not written
    const char* deflt;
    BOOL expect;
  } cases[] = {{"TRUE", "FALSE", TRUE}, {"true", "FALSE", TRUE}, {"TrUe", nullptr, TRUE}, {"FALSE", "TRUE", FALSE},
               {"1", "TRUE", FALSE},    {nullptr, "tRUE", TRUE}, {nullptr, "yes", FALSE}, {nullptr, nullptr, FALSE}};
  for (const auto& c : cases) {
    // For a null entry this call deletes the value left by the case before, which is what makes it
    // missing.
    store.WriteProfileStringA("B", "v", c.stored);
    EXPECT_EQ(store.GetProfileBOOL("B", "v", c.deflt), c.expect) << (c.stored ? c.stored : "(none)");
  }
}

TEST_F(ProfileTest, LongValuesAreReadWhole) {
  SFProfile store(ini.c_str());
  // Each piece carries the length reached before it, as in Column0, Column8, Column16, so a lost
  // or repeated stretch changes the text. At 10000 characters or more, a reader with a small fixed
  // buffer would cut it short.
  std::string columns;
  while (columns.size() < 10000) columns += "Column" + std::to_string(columns.size()) + ",";
  ASSERT_TRUE(store.WriteProfileStringA("P", "Columns", columns.c_str()));
  EXPECT_EQ(store.GetProfileStringA("P", "Columns").str(), columns);
}

TEST_F(ProfileTest, StoresOnOneFileSeeEachOthersWrites) {
  SFProfile a(ini.c_str());
  SFProfile b(ini.c_str());
  a.WriteProfileInt("S", "k", 1);
  // Both stores were opened before this write, so a store that kept the file's contents from its
  // construction would miss it.
  EXPECT_EQ(b.GetProfileIntA("S", "k", 0), 1u);
  b.WriteProfileInt("S", "k", 2);
  EXPECT_EQ(a.GetProfileIntA("S", "k", 0), 2u);
  SFProfile copy(a);
  // Redirecting the copy must leave the original on its own file, as the last check confirms.
  copy.SetINIFile((dir / "other.ini").c_str());
  EXPECT_EQ(copy.GetProfileIntA("S", "k", 5), 5u);
  EXPECT_STREQ(a.GetProfileName(), ini.c_str());
}

TEST_F(ProfileTest, RegistryModeKeepsValuesUnderTheApplicationKey) {
  SFProfile store("Sampling", "Corvane");
  EXPECT_TRUE(store.IsRegistryMode());
  EXPECT_STREQ(store.GetProfileName(), "Sampling");
  EXPECT_TRUE(store.WriteProfileInt("View", "Width", 300));
  EXPECT_TRUE(store.WriteProfileStringA("View", "Name", "Hotspots"));
  BYTE bytes[] = {1, 2, 0xFE};
  EXPECT_TRUE(store.WriteProfileBinary("View", "Blob", bytes, 3));
  EXPECT_TRUE(store.WriteProfileBOOL("View", "Flag", FALSE));

  // Read back through the registry itself.
  HKEY key = nullptr;
  // The key path is Software, then the second constructor argument, then the first, then the
  // section.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Corvane\\Sampling\\View", 0, KEY_READ, &key), 0);
  DWORD type = 0, value = 0, size = sizeof value;
  ASSERT_EQ(RegQueryValueExA(key, "Width", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), 0);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 300u);
  char text[32];
  // size goes in as the buffer's capacity and comes back as the bytes stored, so it must be reset
  // after the previous query.
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), 0);
  EXPECT_EQ(type, REG_SZ);
  // "Hotspots" has 8 characters, plus the zero.
  EXPECT_EQ(size, 9u);  // the terminating zero is stored
  RegCloseKey(key);

  EXPECT_EQ(store.GetProfileIntA("View", "Width", 0), 300u);
  EXPECT_EQ(store.GetProfileStringA("View", "Name"), "Hotspots");
  EXPECT_EQ(store.GetProfileStringA("View", "Missing", "d"), "d");
  EXPECT_FALSE(store.GetProfileBOOL("View", "Flag", "TRUE"));
  BYTE* data = nullptr;
  UINT n = 0;
  ASSERT_TRUE(store.GetProfileBinary("View", "Blob", &data, &n));
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(data[2], 0xFE);
  delete[] data;
  EXPECT_TRUE(store.WriteProfileStringA("View", "Name", nullptr));
  EXPECT_EQ(store.GetProfileStringA("View", "Name", "gone"), "gone");
  // Deleting a section this way works in registry mode, whereas the INI store above returns false
  // for it.
  EXPECT_TRUE(store.DeleteSectionKey("View"));
  EXPECT_EQ(store.GetProfileIntA("View", "Width", 4), 4u);
  EXPECT_FALSE(std::filesystem::exists(ini));  // registry mode never touches INI files
}

TEST_F(ProfileTest, DerivedStoreIsDeletedThroughTheBase) {
  // The counter lives in the test because it is read after the object is gone. The override on the
  // destructor compiles only while the base destructor is virtual, which deleting through the base
  // pointer requires.
  struct Counting : SFProfile {
    explicit Counting(const char* f, int* d) : SFProfile(f), deleted(d) {}
    ~Counting() override { ++*deleted; }
    int* deleted;
  };
  int deleted = 0;
  SFProfile* p = new Counting(ini.c_str(), &deleted);
  delete p;
  EXPECT_EQ(deleted, 1);
}

}  // namespace
