// The add-in's small rules: the file-type row's layout, claims, event texts,
// mark ranges, marks databases, node names, and what the removal of a result
// deletes on a real tree (mixed case in two folders, a link and a folder
// under raw names, a file that is not raw), checked with python3's os.path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "MaltroveAI/rules.h"
#include "testkit/testkit.h"

namespace {

using namespace maltroveai;

// Runs the rule functions over small tables of inputs and expected answers. The removal test alone
// builds files, in a scratch folder, and its cases work on the same tree one after another. That
// test and the identifier test also start python3, so that the tree and the GUID forms are judged
// by something other than the C++ code under test.
TEST(FileTypes, OneRowThenTheEndRow) {
  // The count leaves out the closing row, which still sits at index 1 and is told by its kind of
  // 1.
  EXPECT_EQ(FileTypeCount(), 1);
  EXPECT_EQ(kFileTypes[0].kind, 0);
  EXPECT_STREQ(kFileTypes[0].module, "MaltroveAI.dll");
  EXPECT_EQ(kFileTypes[0].extensionsId, 101);
  EXPECT_EQ(kFileTypes[0].descriptionId, 102);
  EXPECT_STREQ(kFileTypes[0].progId, "RavAradiv.SamplingAddin.1");
  EXPECT_EQ(kFileTypes[1].kind, 1);
}

// The claim is 3 for all three extensions and 0 otherwise. Only the end of the last path component
// counts: dir.tb5/file has no extension, and .sdbx is not taken for .sdb.
TEST(Claims, RawAndDatabaseExtensionsInAnyCase) {
  const struct {
    const char* path;
    int claim;
  } cases[] = {{"r.TB5", 3}, {"r.tb3", 3},        {"d.Sdb", 3}, {"/a/b/Run.tB5", 3}, {"r.tb4", 0},
               {"noext", 0}, {"dir.tb5/file", 0}, {"", 0},      {".sdbx", 0}};
  for (const auto& c : cases) EXPECT_EQ(ClaimOf(c.path), c.claim) << c.path;
}

// Both halves must be non-empty after trimming, so a lone semicolon between blanks fails. Later
// semicolons stay in the event: f;e;x gives f and e;x.
TEST(EventTexts, SplitAtTheFirstSemicolonAndTrimmed) {
  const struct {
    const char* text;
    bool ok;
    const char* file;
    const char* event;
  } cases[] = {{"f;e", true, "f", "e"},         {" f ; e ", true, "f", "e"}, {"f;", false, "", ""},
               {";e", false, "", ""},           {"fe", false, "", ""},       {"f;e;x", true, "f", "e;x"},
               {"\tf\t;\te\n", true, "f", "e"}, {" ; ", false, "", ""}};
  for (const auto& c : cases) {
    // The dash marks a string as untouched, which the failing cases check below.
    std::string file = "-", event = "-";
    EXPECT_EQ(SplitEventText(c.text, &file, &event), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(file, c.file);
      EXPECT_EQ(event, c.event);
    } else {
      EXPECT_EQ(file, "-") << "nothing written for " << c.text;
    }
  }
}

// 0x00050002 has 0x0002 in its low half and 0x0005 in its high half, hence 2 and 5. The halves
// widen unsigned: 0xFFFF gives 65535, not -1.
TEST(MarkRanges, LowWordFirstHighWordSecond) {
  const struct {
    std::uint32_t value;
    std::int32_t first, second;
  } cases[] = {{0x00050002u, 2, 5}, {0xFFFF0000u, 0, 65535}, {0x0000FFFFu, 65535, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    std::int32_t a = -1, b = -1;
    DecodeMarkRange(c.value, &a, &b);
    EXPECT_EQ(a, c.first);
    EXPECT_EQ(b, c.second);
  }
}

TEST(MarksDatabases, OnlyForMarksFilesInAnyCase) {
  std::string db;
  EXPECT_TRUE(MarksDatabaseOf("/r/run.MRK", &db));
  EXPECT_EQ(db, "/r/run.mdb");
  EXPECT_TRUE(MarksDatabaseOf("/r.x/Run.mrk", &db));
  EXPECT_EQ(db, "/r.x/Run.mdb");
  // A refused path must leave the output as it was, and this one value checks all three refusals.
  // The folder name in /r.mrk/run does not count as an extension.
  db = "kept";
  EXPECT_FALSE(MarksDatabaseOf("/r/run.mdb", &db));
  EXPECT_FALSE(MarksDatabaseOf("/r.mrk/run", &db));
  EXPECT_FALSE(MarksDatabaseOf("", &db));
  EXPECT_EQ(db, "kept");
  EXPECT_EQ(SubsetNodeName(12, 40), "12_to_40");
}

// What python3 sees of the tree: the names that still exist, sorted.
std::string Remaining(const std::string& root) {
  // lexists looks at the link itself, so x.tb5 is still listed once its target b.tb3 has been
  // deleted; exists would drop it.
  const std::string script =
      "import os,sys\nr=sys.argv[1]\nout=[]\nfor d,ds,fs in os.walk(r):\n"
      "  for n in ds+fs:\n    p=os.path.join(d,n)\n"
      "    if os.path.lexists(p): out.append(os.path.relpath(p,r))\nprint(' '.join(sorted(out)))\n";
  std::string out = testkit::RunPython(script, {root}).output;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(Removal, OnlyRegularRawFilesAndTheirDatabasesKeepingTheirCase) {
  testkit::ScratchDir scratch("removal");
  const std::string root = scratch.path() + "/tree";
  std::filesystem::create_directories(root + "/Run1");
  std::filesystem::create_directories(root + "/run2");
  // A.sdb and a.sdb differ only in case, so the tree needs a case-sensitive file system. Only
  // A.sdb goes with A.TB5.
  for (const char* f : {"/Run1/A.TB5", "/Run1/A.sdb", "/Run1/a.sdb", "/run2/b.tb3", "/run2/b.sdb", "/run2/notes.txt",
                        "/run2/notes.sdb"})
    testkit::WriteFileBytes(root + f, "x");
  ASSERT_EQ(symlink((root + "/run2/b.tb3").c_str(), (root + "/run2/x.tb5").c_str()), 0);
  testkit::WriteFileBytes(root + "/run2/x.sdb", "x");
  std::filesystem::create_directories(root + "/run2/y.tb5");
  testkit::WriteFileBytes(root + "/run2/y.sdb", "x");

  const struct {
    std::string path;
    bool withDatabase;
    std::vector<std::string> targets;
  } cases[] = {
      {root + "/Run1/A.TB5", true, {root + "/Run1/A.TB5", root + "/Run1/A.sdb"}},
      {root + "/run2/b.tb3", false, {root + "/run2/b.tb3"}},
      {root + "/run2/x.tb5", true, {}},      // a link: left, and its neighbour too
      {root + "/run2/y.tb5", true, {}},      // a folder
      {root + "/run2/notes.txt", true, {}},  // not raw data
      {root + "/run2/gone.tb5", true, {}},   // nothing there
      {"/dev/null.tb5", true, {}},
  };
  for (const auto& c : cases) {
    const auto targets = RemovalTargets(c.path, c.withDatabase);
    EXPECT_EQ(targets, c.targets) << c.path;
    // RemovalTargets only names paths; the deleting happens here, so each case sees the tree its
    // predecessors left.
    for (const auto& t : targets) unlink(t.c_str());
  }
  // Python sorts by code point, so Run1 comes before run2. run2/b.sdb remains because its case
  // asked for no database.
  EXPECT_EQ(Remaining(root),
            "Run1 Run1/a.sdb run2 run2/b.sdb run2/notes.sdb run2/notes.txt run2/x.sdb run2/x.tb5 "
            "run2/y.sdb run2/y.tb5");
}

}  // namespace

#include "MaltroveAI/ids.h"
#include "com/runtime.h"

namespace {

// Every identifier the module's header holds, against python3's uuid: the
// bytes in memory are bytes_le, the text is the braced upper-case form.
TEST(Identifiers, MatchPythonsUuidBytesAndText) {
  const struct {
    const char* text;
    GUID guid;
  } cases[] = {
      {"6AF50241-D071-11D3-B82D-0080C7DD9973", maltroveai::LIBID_RAVARADIVLib},
      {"825F61FF-0000-4A2C-8DF7-A88E82806A44", maltroveai::kPrSamObjectClsid},
      {"6AF50251-D071-11D3-B82D-0080C7DD9973", maltroveai::kViewerClsid},
      {"6AF50250-D071-11D3-B82D-0080C7DD9973", maltroveai::IID_IPrRavAradiv},
      {"6AF50252-D071-11D3-B82D-0080C7DD9973", maltroveai::DIID__IPrRavAradivEvents},
      {"6AF50253-D071-11D3-B82D-0080C7DD9973", maltroveai::kSamplingAddinClsid},
      {"6AF50254-D071-11D3-B82D-0080C7DD9973", IID_ISamplingAddin},
      {"0FAC2E47-F844-11D3-B82D-0080C7DD9973", maltroveai::kCoordinatorClsid},
      {"A846FAD3-43A7-42D8-8A92-4C22BEA985FC", IID_ISampCoordinator},
      {"A846FAD4-43A7-42D8-8A92-4C22BEA985FC", maltroveai::DIID__ISampCoordinatorEvents},
      {"085007F0-C953-11D3-B82D-0080C7DD9973", IID_IRAVAradiv},
      {"6AF50260-D071-11D3-B82D-0080C7DD9973", maltroveai::kPages[0].clsid},
      {"6AF50264-D071-11D3-B82D-0080C7DD9973", maltroveai::kPages[4].clsid},
  };
  // The script prints one line per identifier in table order, so the loop below pairs them by
  // position. Neither field contains a blank, which lets >> split them.
  std::string script = "import uuid\n";
  for (const auto& c : cases)
    script += std::string("u=uuid.UUID('") + c.text + "');print(u.bytes_le.hex(),'{'+str(u).upper()+'}')\n";
  const testkit::ProgramOutcome read = testkit::RunPython(script);
  ASSERT_EQ(read.status, 0);
  std::istringstream lines(read.output);
  for (const auto& c : cases) {
    std::string hex, text;
    ASSERT_TRUE(lines >> hex >> text) << c.text;
    std::string mine;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&c.guid);
    // The first three GUID fields are little-endian in memory, so a text starting
    // 6AF50241-D071-11D3 gives 4102f56a71d0d311; the last eight bytes keep their order.
    for (int i = 0; i < 16; ++i) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", bytes[i]);
      mine += two;
    }
    EXPECT_EQ(mine, hex) << c.text;
    OLECHAR wide[40] = {};
    // The result counts the terminator: 36 characters of text, two braces and one null make 39.
    ASSERT_EQ(StringFromGUID2(c.guid, wide, 40), 39);
    std::string narrow;
    for (int i = 0; wide[i]; ++i) narrow += static_cast<char>(wide[i]);
    EXPECT_EQ(narrow, text);
  }
}

}  // namespace
