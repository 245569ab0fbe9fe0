// Module-file server tests: PE32 and ELF32 modules built by the installed
// assembler and linker, read back and compared with objdump's section table,
// image base and symbol table; damaged images never open and never read out
// of bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "base/hresult.h"
#include "base/regex.h"
#include "base/text.h"
#include "module_fixture.h"
#include "com/runtime.h"
#include "modulefileserver/module_file.h"
#include "modulefileserver/module_file_server.h"

using namespace modfile;
using namespace modfile_test;

namespace {

// Checks the module-file server against an independent reader: the assembly text below is built
// into PE32 and ELF32 modules, and objdump's output, parsed by Sections and ImageBase, supplies
// the expected values. The fixture opens a new module for each parameterized test. Separate tests
// compare the COM class with a plain server, try files that must not open, and feed randomly
// damaged images straight to ParseModule.
const char kSource[] =
    ".text\n.globl _start\n_start: call func\n jmp _start\nfunc: mov %ebx,%eax\n ret\n"
    "named_caf\xc3\xa9: nop\n.data\nval: .long 0\n";

struct ObjdumpSection {
  uint32_t number, vma, size;
  bool code;
};

// Each match spans two lines of objdump -h: the row with index, name, size and address, then the
// line of flags. Index 0 with size 0000001a, address 00401000 and a CODE flag becomes {1,
// 0x401000, 0x1a, true}; the added 1 matches the server's numbering.
std::vector<ObjdumpSection> Sections(const std::string& path) {
  std::vector<ObjdumpSection> out;
  const std::string text = testkit::RunProgram({"objdump", "-h", path}).output;
  std::regex row(R"(\n\s*(\d+)\s+\S+\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+[0-9a-f]+\s+\S+\s*\n\s*([^\n]*))");
  for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it) {
    out.push_back(
        {static_cast<uint32_t>(std::stoul((*it)[1])) + 1, static_cast<uint32_t>(std::stoul((*it)[3], nullptr, 16)),
         static_cast<uint32_t>(std::stoul((*it)[2], nullptr, 16)), (*it)[4].str().find("CODE") != std::string::npos});
  }
  return out;
}

// ELF stores no image base, so the first LOAD address is rounded down to a 4 KiB page: 0x08048054
// gives 0x08048000. All bits set means that objdump's output had no match, which makes the
// comparison fail.
uint64_t ImageBase(const std::string& path, Kind kind) {
  if (kind == Kind::kPe32) {
    std::smatch m;
    const std::string text = testkit::RunProgram({"objdump", "-p", path}).output;
    if (std::regex_search(text, m, std::regex(R"(ImageBase\s+([0-9a-f]+))"))) return std::stoull(m[1], nullptr, 16);
    return ~0ull;
  }
  std::smatch m;
  const std::string text = testkit::RunProgram({"objdump", "-p", path}).output;
  if (std::regex_search(text, m, std::regex(R"(LOAD off\s+0x[0-9a-f]+ vaddr 0x([0-9a-f]+))")))
    return std::stoull(m[1], nullptr, 16) & ~0xfffull;
  return ~0ull;
}

class ModuleFileTest : public ::testing::TestWithParam<Kind> {
 protected:
  // A fatal failure here keeps the test body from running, so the tests may rely on an open
  // module.
  void SetUp() override {
    folder_ = ScratchFolder();
    path_ = BuildModule(folder_, "m", kSource, GetParam());
    ASSERT_FALSE(path_.empty());
    ASSERT_EQ(server_->OpenNarrow(path_), S_OK);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string folder_, path_;
  std::unique_ptr<ModuleFileServer> server_ = CreateModuleFileServer();
};

TEST_P(ModuleFileTest, InformationAndSegmentsMatchObjdump) {
  ModuleInformation info;
  ASSERT_EQ(server_->GetModuleInformation(&info), S_OK);
  EXPECT_EQ(info.architecture, kArchitectureX86);
  EXPECT_EQ(info.format, GetParam() == Kind::kPe32 ? kFormatPe : kFormatElf);
  EXPECT_EQ(info.image_base, ImageBase(path_, GetParam()));

  std::map<uint32_t, SegmentRecord> ours;
  SegmentRecord seg;
  ASSERT_EQ(server_->ResetSegments(), S_OK);
  while (server_->NextSegment(&seg) == S_OK) ours[seg.number] = seg;
  const auto theirs = Sections(path_);
  ASSERT_FALSE(theirs.empty());
  // The loop runs over objdump's sections, so extra segments reported by the server do not fail
  // the test.
  for (const ObjdumpSection& s : theirs) {
    SCOPED_TRACE(s.number);
    ASSERT_TRUE(ours.count(s.number));
    // objdump prints absolute addresses, while segment starts are relative to the image base.
    EXPECT_EQ(ours[s.number].start, s.vma - info.image_base);
    EXPECT_EQ(ours[s.number].size, s.size);
    EXPECT_EQ(ours[s.number].code, s.code ? 1u : 0u);
  }
  // The bytes of the code segment equal objdump's dump of it.
  std::vector<uint8_t> bytes;
  // Takes objdump's first section to be .text, the section dumped below.
  ASSERT_EQ(server_->ReadSegment(theirs[0].number, &bytes), S_OK);
  const std::string dump = testkit::RunProgram({"objdump", "-s", "-j", ".text", path_}).output;
  std::string hex;
  // Captures up to four groups of hex digits after the address. The last group of a dump may be
  // short, hence two to eight digits, and the text column stays out of the match.
  std::regex line(R"(\n [0-9a-f]+ ((?:[0-9a-f]{2,8} ){1,4}))");
  for (std::sregex_iterator it(dump.begin(), dump.end(), line), end; it != end; ++it)
    for (char c : (*it)[1].str())
      if (c != ' ') hex.push_back(c);
  std::string ours_hex;
  char b[3];
  for (uint8_t v : bytes) snprintf(b, sizeof b, "%02x", v), ours_hex += b;
  EXPECT_EQ(ours_hex, hex);
}

TEST_P(ModuleFileTest, SymbolsMatchObjdumpAndConvert) {
  std::vector<SymbolRecord> symbols;
  ASSERT_EQ(server_->GetSymbols(kSymbolQuery, &symbols), S_OK);
  std::map<std::string, SymbolRecord> byname;
  // A later symbol of the same name replaces an earlier one.
  for (const auto& s : symbols) byname[Utf16ToUtf8(s.name)] = s;
  ModuleInformation info;
  server_->GetModuleInformation(&info);
  // (name, section, offset in the section) from the source.
  const struct {
    const char* name;
    uint32_t segment, offset;
  } want[] = {{"_start", 1, 0}, {"func", 1, 7}, {"named_caf\xc3\xa9", 1, 10}, {"val", 2, 0}};
  // The offsets follow from the instruction lengths: call takes 5 bytes and the short jmp 2, so
  // func is at 7; mov takes 2 and ret 1, so the next label is at 10. The accented name also checks
  // that UTF-8 survives the trip through UTF-16.
  for (const auto& w : want) {
    SCOPED_TRACE(w.name);
    ASSERT_TRUE(byname.count(w.name));
    EXPECT_EQ(byname[w.name].segment, w.segment);
    EXPECT_EQ(byname[w.name].offset, w.offset);
    // The address conversion agrees with the symbol's place.
    uint64_t flat = 0;
    ASSERT_EQ(server_->ToFlat(w.segment, w.offset, &flat), S_OK);
    uint32_t seg = 0, off = 0;
    // Feeds ToFlat's result back, so the two conversions must be inverses for these places.
    ASSERT_EQ(server_->Convert(kConvertRva32, flat, &seg, &off), S_OK);
    EXPECT_EQ(seg, w.segment);
    EXPECT_EQ(off, w.offset);
  }
  uint32_t seg, off;
  EXPECT_EQ(server_->Convert(kConvertRva32, 0x7fffffff, &seg, &off), E_FAIL);
  // The null output shows that an unknown number has to be refused before any bytes are delivered.
  EXPECT_EQ(server_->ReadSegment(99, nullptr), E_FAIL);
}

INSTANTIATE_TEST_SUITE_P(Formats, ModuleFileTest, ::testing::Values(Kind::kPe32, Kind::kElf32));

// The COM class answers as the server it wraps: created by class id with
// the context value the analyzer uses, bytes in task memory, names in BSTRs.
TEST(ModuleFile, ComClassForwardsToTheServer) {
  // Registration has to come first, since CoCreateInstance finds the class by its id.
  ASSERT_TRUE(RegisterModuleServer());
  const std::string path = BuildModule(ScratchFolder(), "c", kSource, Kind::kElf32);
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  IModuleFileServer* server = nullptr;
  ASSERT_EQ(
      CoCreateInstance(CLSID_ModuleFileServer, nullptr, 0x17, IID_IModuleFileServer, reinterpret_cast<void**>(&server)),
      S_OK);
  const std::u16string wide = Utf8ToUtf16(path);
  ASSERT_EQ(server->OpenWide(wide.c_str(), u""), S_OK);
  // A second server, used without COM, opens the same file and supplies the expected answers.
  auto plain = CreateModuleFileServer();
  ASSERT_EQ(plain->OpenNarrow(path), S_OK);
  modfile::ModuleInformation a, b;
  ASSERT_EQ(server->GetModuleInformation(&a), S_OK);
  ASSERT_EQ(plain->GetModuleInformation(&b), S_OK);
  EXPECT_EQ(a.image_base, b.image_base);
  EXPECT_EQ(a.architecture, b.architecture);
  BYTE* bytes = nullptr;
  DWORD size = 0;
  ASSERT_EQ(server->ReadSegment(1, &bytes, &size), S_OK);
  std::vector<uint8_t> want;
  ASSERT_EQ(plain->ReadSegment(1, &want), S_OK);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), want);
  CoTaskMemFree(bytes);
  DWORD count = 0;
  // Fills the object's symbol list; GetSymbol would refuse index 0 without it.
  ASSERT_EQ(server->LoadSymbols(kSymbolQuery, &count), S_OK);
  std::vector<SymbolRecord> symbols;
  plain->GetSymbols(kSymbolQuery, &symbols);
  ASSERT_EQ(count, symbols.size());
  BSTR name = nullptr;
  DWORD flags, segment, offset, length;
  ASSERT_EQ(server->GetSymbol(0, &name, &flags, &segment, &offset, &length), S_OK);
  EXPECT_EQ(std::u16string(name, SysStringLen(name)), symbols[0].name);
  SysFreeString(name);
  // The index equal to the count is the first invalid one. The call returns before writing any
  // output, so the name freed above is not used again.
  EXPECT_EQ(server->GetSymbol(count, &name, &flags, &segment, &offset, &length), E_INVALIDARG);
  EXPECT_EQ(server->OpenNarrow("/nonexistent"), E_FAIL);
  // The interface has to be released while COM is still initialized.
  server->Release();
  CoUninitialize();
}

TEST(ModuleFile, MissingAndForeignFilesDoNotOpen) {
  auto server = CreateModuleFileServer();
  EXPECT_EQ(server->OpenNarrow("/nonexistent/module.exe"), E_FAIL);
  ModuleInformation info;
  EXPECT_EQ(server->GetModuleInformation(&info), E_FAIL);
  const std::string folder = ScratchFolder();
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the open. Its 26 bytes end before offset 0x3c, where ParsePe looks for the header position.
  std::ofstream(folder + "/text.exe") << "MZ but not a module at all";
  EXPECT_EQ(server->OpenNarrow(folder + "/text.exe"), E_FAIL);
}

// Random corruption of the headers and tables of both formats: every image
// either parses or is refused; under the address sanitizer a read outside
// the image fails the test.
TEST(ModuleFile, DamagedImagesAreRefusedOrParsedWithinBounds) {
  const std::string folder = ScratchFolder();
  for (Kind kind : {Kind::kPe32, Kind::kElf32}) {
    const std::string path = BuildModule(folder, kind == Kind::kPe32 ? "p" : "e", kSource, kind);
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> good = ReadFile(path);
    ParsedModule parsed;
    ASSERT_TRUE(ParseModule(good, &parsed));
    // Fixed seeds give the same damaged images on every run, so a failure can be repeated.
    std::mt19937 rng(kind == Kind::kPe32 ? 1 : 2);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
      std::vector<uint8_t> bad = good;
      const int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits; ++e) {
        // Mostly the first 1 KiB (headers, section table); sometimes anywhere.
        const size_t limit = (rng() % 4) ? std::min<size_t>(bad.size(), 1024) : bad.size();
        const size_t at = rng() % limit;
        // One edit in three writes 0xff, which tends to push counts and offsets far beyond the
        // image.
        bad[at] = (rng() % 3 == 0) ? 0xff : static_cast<uint8_t>(rng());
      }
      // About one image in ten is also cut short, to anything from 0 bytes to one less than its
      // full size.
      if (rng() % 10 == 0) bad.resize(rng() % bad.size());
      ParsedModule m;
      if (!ParseModule(bad, &m)) {
        ++refused;
        EXPECT_TRUE(m.sections.empty());
        continue;
      }
      for (const ParsedSection& s : m.sections) {
        // A parsed section must never claim more file bytes than its size in memory, nor a range
        // that leaves the image, as code copying segment bytes may depend on both.
        EXPECT_LE(s.file_size, s.record.size);
        EXPECT_LE(s.file_offset + s.file_size, bad.size());
      }
    }
    // Guards the test itself: if no image were refused, the damage would not be reaching the
    // checks.
    EXPECT_GT(refused, 0);
  }
}

}  // namespace
