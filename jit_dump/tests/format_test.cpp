// Dump file format and writer: the worked example byte for byte, items,
// patching, validation of damaged files, failures half-way through a section,
// and picking up the sections of another writer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dump_io.h"
#include "jit_file.h"
#include "test_support.h"

namespace jotwell {
namespace {

using test::ReadBytes;
using test::RunDumpCheck;
using test::ScratchDir;

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> Code(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> code(n);
  for (std::size_t i = 0; i < n; ++i) code[i] = static_cast<std::uint8_t>(seed + 3 * i);
  return code;
}

SectionInput Method(std::uint32_t id, const std::vector<std::uint8_t>& code, std::string_view name,
                    std::uint32_t address) {
  SectionInput in;
  in.id = id;
  in.codeAddress = address;
  in.code = code.data();
  in.codeSize = static_cast<std::uint32_t>(code.size());
  in.signature = 0x5A5A0000u + static_cast<std::uint32_t>(code.size());
  in.fullName = name;
  return in;
}

class DumpFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<DumpFile> NewObject() {
    auto object = std::make_unique<DumpFile>(1);
    object->dumpPath = path_;
    object->Lock().CreateMutex(path_);
    return object;
  }
  ScratchDir dir_;
  std::string path_ = dir_ / "m.jit";
};

TEST_F(DumpFileTest, WorkedExampleIsWrittenByteForByteAndReadBack) {
  const auto code = Code(16, 0x40);
  {
    auto object = NewObject();
    ASSERT_EQ(object->WriteSection(Method(7, code, "abc", 0x00401000)), 1);
  }
  // The example: T = 132, section at 16 of 116 bytes, code item at 104, name at 124.
  std::vector<std::uint32_t> header = {0, 7, 116, 0x00401000, 16, 16,          124, 0, 0, 0, 0,
                                       0, 0, 104, 0,          0,  0x5A5A0010u, 0,   0, 0, 0};
  std::vector<std::uint8_t> expected = {'Q', 'm', 'v', '0', '1', 0};
  Put32(expected, 132);
  Put32(expected, 0);
  expected.push_back(0);
  expected.push_back(0);
  Put32(expected, 84);
  for (auto w : header) Put32(expected, w);
  Put32(expected, 16);
  expected.insert(expected.end(), code.begin(), code.end());
  Put32(expected, 4);
  for (char c : std::string("abc")) expected.push_back(static_cast<std::uint8_t>(c));
  expected.push_back(0);
  Put32(expected, 84);
  for (auto w : header) Put32(expected, w);
  ASSERT_EQ(expected.size(), 220u);
  EXPECT_EQ(ReadBytes(path_), expected);
  EXPECT_EQ(RunDumpCheck(path_).status, 0) << RunDumpCheck(path_).output;

  auto reread = NewObject();
  ASSERT_EQ(reread->Count(), 1u);
  EXPECT_EQ(reread->HeaderWordOf(0, 1), 16);
  EXPECT_EQ(reread->HeaderWordOf(0, 2), 108);
  EXPECT_EQ(reread->HeaderWordOf(0, 3), static_cast<int>(0x5A5A0010u));
  EXPECT_EQ(reread->HeaderWordOf(0, 4), -1);
  EXPECT_EQ(reread->HeaderWordOf(1, 1), 0);  // beyond the count
  EXPECT_EQ(reread->Name(0), "abc");
  EXPECT_EQ(reread->PositionOfId(7), 1u);
}

TEST_F(DumpFileTest, SameMethodAgainWritesNothingAndNewAddressPatchesWordThree) {
  const auto code = Code(24, 1);
  auto object = NewObject();
  ASSERT_EQ(object->WriteSection(Method(3, code, "A.run", 0x1000)), 1);
  ASSERT_EQ(object->WriteSection(Method(4, Code(8, 9), "A.other", 0x2000)), 2);
  const auto before = ReadBytes(path_);
  EXPECT_EQ(object->WriteSection(Method(3, code, "A.run", 0x1000)), 1);
  EXPECT_EQ(ReadBytes(path_), before);

  EXPECT_EQ(object->WriteSection(Method(3, code, "A.run", 0x7000)), 1);
  const auto after = ReadBytes(path_);
  ASSERT_EQ(after.size(), before.size());
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i]) changed.push_back(i);
  }
  // Word 3 of the section's own copy (16 + 4 + 12) and of its table entry.
  const std::size_t table = object->TableOffset();
  EXPECT_EQ(changed, (std::vector<std::size_t>{33, table + 4 + 13}));
  auto json = RunDumpCheck(path_, true);
  ASSERT_EQ(json.status, 0) << json.output;
  EXPECT_NE(json.output.find("\"address\": 28672, \"own_address\": 28672"), std::string::npos) << json.output;
}

TEST_F(DumpFileTest, OptionalItemsFollowTheirRules) {
  struct Case {
    const char* className;
    const char* source;
    std::uint32_t lines;
    std::uint32_t extraSize;
    const char* expectJson;  // fragment the reader must print
  };
  const std::uint32_t lineTable[6] = {1, 0, 2, 4, 3, 9};
  const std::uint8_t extra[5] = {9, 8, 7, 6, 5};
  const Case cases[] = {
      {"Cls", nullptr, 0, 0, "\"class\": \"Cls\", \"source\": null, \"line_count\": 0, \"extra_size\": 0"},
      {nullptr, "a.cs", 3, 0, "\"class\": null, \"source\": \"a.cs\", \"line_count\": 3, \"extra_size\": 0"},
      // A source without lines writes neither item; the count is kept.
      {nullptr, "a.cs", 0, 5, "\"class\": null, \"source\": null, \"line_count\": 0, \"extra_size\": 5"},
      // Lines without a source write no line table, but the count stays in word 9.
      {"C", nullptr, 2, 0, "\"class\": \"C\", \"source\": null, \"line_count\": 2, \"extra_size\": 0"},
      {"C", "b.cs", 3, 5, "\"class\": \"C\", \"source\": \"b.cs\", \"line_count\": 3, \"extra_size\": 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectJson);
    std::remove(path_.c_str());
    auto object = NewObject();
    const auto code = Code(10, 7);
    SectionInput in = Method(1, code, "m", 0x100);
    in.className = c.className;
    in.sourceFile = c.source;
    in.lineCount = c.lines;
    in.lineTable = lineTable;
    in.extra = extra;
    in.extraSize = c.extraSize;
    in.check = true;
    ASSERT_EQ(object->WriteSection(in), 1);
    auto json = RunDumpCheck(path_, true);
    ASSERT_EQ(json.status, 0) << json.output;
    EXPECT_NE(json.output.find(c.expectJson), std::string::npos) << json.output;
  }
}

TEST_F(DumpFileTest, NewFileWithoutSectionsStaysValidAndEmpty) {
  {
    auto object = NewObject();
    EXPECT_EQ(object->Count(), 0u);
  }
  EXPECT_EQ(ReadBytes(path_).size(), 16u);
  EXPECT_EQ(RunDumpCheck(path_).status, 0);
  auto again = NewObject();
  EXPECT_TRUE(again->Open());
  EXPECT_EQ(again->WriteSection(Method(1, Code(4, 0), "f", 1)), 1);
  EXPECT_EQ(RunDumpCheck(path_).status, 0);
}

std::uint32_t TableOffsetOf(const std::vector<std::uint8_t>& file) {
  return file[6] | file[7] << 8 | file[8] << 16 | static_cast<std::uint32_t>(file[9]) << 24;
}

// Damage that no crash leaves: refused, left as it is, and reported once
// however often the file is used.
TEST_F(DumpFileTest, DamagedFilesAreRefusedLeftUntouchedAndReportedOnce) {
  std::vector<std::uint8_t> good;
  {
    auto object = NewObject();
    ASSERT_EQ(object->WriteSection(Method(1, Code(16, 2), "one", 0x10)), 1);
    ASSERT_EQ(object->WriteSection(Method(2, Code(20, 3), "two", 0x20)), 2);
  }
  good = ReadBytes(path_);
  const std::uint32_t t = TableOffsetOf(good);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  auto with = [&](std::vector<std::uint8_t> b, std::size_t at, std::uint8_t value) {
    b[at] = value;
    return b;
  };
  const std::vector<std::uint8_t> tableCut(good.begin(), good.begin() + t + 2);
  const Case cases[] = {
      {"magic changed", with(good, 3, '9')},
      {"T beyond the end", with(good, 9, 0x7F)},
      {"table cut and a section's own header copy damaged", with(tableCut, 16 + 4 + 4 * kWordSize, 0x55)},
      {"table cut and a name item longer than its section", with(tableCut, 16 + 88 + 4 + 16, 0x40)},
      {"a name with a zero inside it", with(good, 16 + 88 + 4 + 16 + 4 + 1, 0)},
      {"bare header with T != 16", {'Q', 'm', 'v', '0', '1', 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"shorter than a header", {'Q', 'm', 'v'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteBytes(path_, c.bytes);
    test::ReportCapture reports;
    auto object = NewObject();
    EXPECT_FALSE(object->Open());
    for (int event = 0; event < 50; ++event) {
      EXPECT_EQ(object->WriteSection(Method(3, Code(8, 1), "three", 0x30)), 0);
    }
    EXPECT_EQ(object->Count(), 0u);
    EXPECT_EQ(ReadBytes(path_), c.bytes);
    const std::string text = reports.Text();
    std::size_t count = 0;
    for (std::size_t at = text.find("In Function: "); at != std::string::npos;
         at = text.find("In Function: ", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, 1u) << text;
    EXPECT_TRUE(reports.Contains("Qmv_Init: not a valid dump file"));
  }
}

// A writer killed half-way through its third section: the file header still
// names the table of two, whose place the cut section took. Whatever point
// the kill came at, the file is brought back to those two sections and the
// next section follows them.
TEST_F(DumpFileTest, FileCutHalfWayThroughASectionIsBroughtBack) {
  const auto one = Code(16, 2), two = Code(20, 3), three = Code(40, 4);
  std::vector<std::uint8_t> two_sections, three_sections;
  {
    auto object = NewObject();
    ASSERT_EQ(object->WriteSection(Method(1, one, "one", 0x10)), 1);
    ASSERT_EQ(object->WriteSection(Method(2, two, "two", 0x20)), 2);
    two_sections = ReadBytes(path_);
    SectionInput in = Method(3, three, "three", 0x30);
    in.className = "K";
    in.extra = three.data();
    in.extraSize = 12;
    ASSERT_EQ(object->WriteSection(in), 3);
    three_sections = ReadBytes(path_);
  }
  const std::uint32_t t = TableOffsetOf(two_sections);
  struct Case {
    std::string what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Every length the file can have while the third section and its table
  // are written, with the header still naming the old table.
  for (std::size_t size = t; size <= three_sections.size(); ++size) {
    std::vector<std::uint8_t> cut(three_sections.begin(), three_sections.begin() + size);
    std::memcpy(cut.data() + 6, &t, 4);
    cases.push_back({"cut at " + std::to_string(size), cut});
  }
  auto with = [&](std::size_t at, std::uint8_t value) {
    auto b = two_sections;
    b[at] = value;
    return b;
  };
  cases.push_back({"last byte cut off", {two_sections.begin(), two_sections.end() - 1}});
  cases.push_back({"table size not a multiple of 84", with(t, 85)});
  cases.push_back({"table entry with a name offset outside the sections", with(t + 4 + 4 * kWordName + 2, 0x40)});
  cases.push_back({"table entry that differs from the section's own copy", with(t + 4 + 4 * kWordSignature, 0x77)});
  cases.push_back({"trailing bytes after the table", [&] {
                     auto b = two_sections;
                     b.insert(b.end(), {1, 2, 3});
                     return b;
                   }()});
  std::vector<std::uint8_t> carried_on;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteBytes(path_, c.bytes);
    test::ReportCapture reports;
    auto object = NewObject();
    ASSERT_TRUE(object->Open());
    EXPECT_EQ(ReadBytes(path_), two_sections);
    EXPECT_TRUE(
        reports.Contains("Qmv_Init: a section cut short was dropped; the file ends at its last complete table again"));
    ASSERT_EQ(object->SectionCount(), 2u);
    EXPECT_EQ(object->Name(1), "two");
    EXPECT_EQ(object->WriteSection(Method(4, Code(9, 7), "four", 0x40)), 3);
    // Every case ends in the same bytes; the reader checks them once.
    if (carried_on.empty()) {
      carried_on = ReadBytes(path_);
      auto check = RunDumpCheck(path_);
      EXPECT_EQ(check.status, 0) << check.output;
    }
    EXPECT_EQ(ReadBytes(path_), carried_on);
  }
}

// The same, met by a writer that has the file open already: the pick-up
// before its next section brings the file back.
TEST_F(DumpFileTest, WriterWithTheFileOpenCarriesOnAfterAnotherWasCut) {
  auto writer = NewObject();
  ASSERT_EQ(writer->WriteSection(Method(1, Code(16, 2), "one", 0x10)), 1);
  const auto before = ReadBytes(path_);
  {
    auto other = NewObject();
    ASSERT_EQ(other->WriteSection(Method(2, Code(30, 3), "two", 0x20)), 2);
  }
  // The other writer's section is cut before its table was written.
  auto cut = ReadBytes(path_);
  cut.resize(TableOffsetOf(before) + 60);
  std::memcpy(cut.data() + 6, before.data() + 6, 4);
  test::WriteBytes(path_, cut);
  test::ReportCapture reports;
  EXPECT_EQ(writer->WriteSection(Method(3, Code(12, 4), "three", 0x30)), 2);
  EXPECT_EQ(writer->SectionCount(), 2u);
  EXPECT_EQ(reports.Text().find("changed into an invalid one"), std::string::npos) << reports.Text();
  auto check = RunDumpCheck(path_);
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(DumpFileTest, FailureHalfWayLeavesFileAndObjectAsBefore) {
  using testing::IoFault;
  struct Case {
    IoFault kind;
    int nth;  // counted from the start of the second section's write
    const char* report;
    bool systemText;  // failed calls carry the system's text, short writes do not
  };
  const Case cases[] = {
      {IoFault::kSeek, 2, "Qmv_WriteSection: SetFilePointer(1)", true},
      {IoFault::kSeek, 3, "Qmv_WriteSection: SetFilePointer(2)", true},
      {IoFault::kSeek, 4, "Qmv_WriteSection: SetFilePointer(3)", true},
      {IoFault::kSeek, 5, "Qmv_WriteSection: SetFilePointer(4)", true},
      {IoFault::kSeek, 6, "Qmv_WriteSection: SetFilePointer(5)", true},
      {IoFault::kSeek, 7, "WriteHeaders: SetFilePointer(1)", true},
      {IoFault::kSeek, 8, "WriteID: SetFilePointer(1)", true},
      {IoFault::kSeek, 9, "WriteID: SetFilePointer(2)", true},
      {IoFault::kSeek, 12, "WriteHeaders: SetFilePointer(2)", true},
      {IoFault::kShortWrite, 1, "write(2)", false},
      {IoFault::kShortWrite, 2, "write(4)", false},
      {IoFault::kFailedWrite, 3, "write(1)", true},
      {IoFault::kFailedWrite, 4, "write(3)", true},
      {IoFault::kShortWrite, 7, "write(2)", false},  // the header item written again at H
      {IoFault::kFailedWrite, 9, "WriteHeaders(1)", true},
      {IoFault::kShortWrite, 10, "WriteID(2)", false},
      {IoFault::kFailedWrite, 10, "WriteID(1)", true},
      {IoFault::kShortWrite, 11, "WriteHeaders(3)", false},
      {IoFault::kFailedWrite, 12, "WriteHeaders(2)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    std::remove(path_.c_str());
    auto object = NewObject();
    const auto first = Code(12, 5);
    ASSERT_EQ(object->WriteSection(Method(1, first, "first", 0x100)), 1);
    const auto before = ReadBytes(path_);
    test::ReportCapture reports;
    const auto second = Code(30, 6);
    testing::InjectIoFault(c.kind, c.nth);
    EXPECT_EQ(object->WriteSection(Method(2, second, "second", 0x200)), -1);
    testing::InjectIoFault(IoFault::kNone, 0);
    EXPECT_TRUE(reports.Contains(c.report)) << reports.Text();
    const std::string systemPart =
        c.kind == IoFault::kSeek ? "\nGetLastError()== Invalid argument\n" : "\nGetLastError()== Input/output error\n";
    EXPECT_EQ(reports.Text().find(systemPart) == 0, c.systemText) << reports.Text();
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_EQ(object->SectionCount(), 1u);
    EXPECT_EQ(object->PositionOfId(2), 0u);
    // The next section is written whole, with no trace of the failed one.
    EXPECT_EQ(object->WriteSection(Method(3, second, "third", 0x300)), 2);
    auto reread = NewObject();
    ASSERT_EQ(reread->Count(), 2u);
    EXPECT_EQ(reread->Name(1), "third");
    EXPECT_EQ(RunDumpCheck(path_).status, 0);
  }
}

TEST_F(DumpFileTest, FailedFileHeaderLeavesAnEmptyFileThatOpensLater) {
  using testing::IoFault;
  const std::pair<IoFault, const char*> cases[] = {{IoFault::kShortWrite, "Qmv_Init(2)"},
                                                   {IoFault::kFailedWrite, "Qmv_Init(4)"}};
  for (const auto& [kind, report] : cases) {
    SCOPED_TRACE(report);
    std::remove(path_.c_str());
    auto object = NewObject();
    test::ReportCapture reports;
    testing::InjectIoFault(kind, 1);
    EXPECT_FALSE(object->Open());
    testing::InjectIoFault(IoFault::kNone, 0);
    EXPECT_TRUE(reports.Contains(report)) << reports.Text();
    EXPECT_EQ(ReadBytes(path_).size(), 0u);
    EXPECT_TRUE(object->Open());
    EXPECT_EQ(ReadBytes(path_).size(), 16u);
  }
}

TEST_F(DumpFileTest, UnreadableCodeIsRefusedBeforeTheFileIsTouched) {
  auto object = NewObject();
  ASSERT_EQ(object->WriteSection(Method(1, Code(4, 1), "ok", 0x10)), 1);
  const auto before = ReadBytes(path_);
  test::LowCode guard({});  // a page whose end is followed by an inaccessible page
  SectionInput in = Method(2, Code(4, 1), "bad", 0x20);
  in.code = guard.data() + 1;  // inside the inaccessible page
  in.codeSize = 64;
  in.check = true;
  test::ReportCapture reports;
  EXPECT_EQ(object->WriteSection(in), -1);
  EXPECT_TRUE(reports.Contains("Qmv_WriteSection: Invalid Method address"));
  EXPECT_EQ(reports.Text().find("GetLastError()"), std::string::npos);  // no system text for this one
  EXPECT_EQ(ReadBytes(path_), before);
}

TEST_F(DumpFileTest, WritersPickUpEachOthersSectionsAndAddresses) {
  // Two objects on one file behave as two processes: neither sees the other's
  // memory, only the file.
  auto a = NewObject();
  auto b = NewObject();
  const auto c1 = Code(16, 1), c2 = Code(17, 2), c3 = Code(18, 3), c4 = Code(19, 4);
  ASSERT_EQ(a->WriteSection(Method(1, c1, "one", 0x100)), 1);
  ASSERT_EQ(b->WriteSection(Method(2, c2, "two", 0x200)), 2);    // b picks up one
  ASSERT_EQ(a->WriteSection(Method(3, c3, "three", 0x300)), 3);  // a's own T is stale
  EXPECT_EQ(a->PositionOfId(2), 2u);
  // a patches one; b's next table must carry the new address.
  ASSERT_EQ(a->WriteSection(Method(1, c1, "one", 0x900)), 1);
  ASSERT_EQ(b->WriteSection(Method(4, c4, "four", 0x400)), 4);
  auto json = RunDumpCheck(path_, true);
  ASSERT_EQ(json.status, 0) << json.output;
  for (const char* name : {"\"one\"", "\"two\"", "\"three\"", "\"four\""}) {
    EXPECT_NE(json.output.find(name), std::string::npos) << name;
  }
  EXPECT_NE(json.output.find("\"address\": 2304"), std::string::npos) << json.output;
  auto reread = NewObject();
  ASSERT_EQ(reread->Count(), 4u);
  EXPECT_EQ(reread->Header(0).w[kWordCodeAddress], 0x900u);
}

TEST_F(DumpFileTest, IdBoundToAnotherMethodIsRefused) {
  auto object = NewObject();
  const auto code = Code(16, 8);
  ASSERT_EQ(object->WriteSection(Method(1, code, "same", 0x100)), 1);
  // Same code, size and name under a new id while the old id is still bound.
  EXPECT_EQ(object->WriteSection(Method(2, code, "same", 0x100)), 0);
  EXPECT_EQ(object->PositionOfId(2), 0u);
  EXPECT_EQ(object->SectionCount(), 1u);
}

}  // namespace
}  // namespace jotwell
