// Analyzer tests: context lifecycle and argument checks, static lines of
// modules built by the installed assembler and linker compared with objdump's
// listing, labels and code map, error and data lines, and tables of short
// instruction sequences with the pairings, cycles and stalls the models' rules
// give (worked by hand from the rules).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/regex.h"
#include "module_fixture.h"
#include "vosk/vosk.h"

using namespace modfile_test;

namespace {

struct Line {
  uint32_t status = 0, error = 0, offset = 0, pairing = 0, stalls = 0, penalties = 0, uops = 0;
  std::string label, address, hex, instruction, cycles, penalty, whole;
};

std::string Text(int h, uint32_t id) {
  char buf[VOSK_INFO_TEXT_MAX];
  buf[0] = 0;
  EXPECT_EQ(vosk_get_info(h, id, buf), 1);
  return buf;
}

uint32_t Word(int h, uint32_t id) {
  uint32_t v = 0xdeadbeef;
  EXPECT_EQ(vosk_get_info(h, id, &v), 1);
  return v;
}

std::vector<Line> ReadLines(int h, size_t limit = 100000) {
  std::vector<Line> out;
  while (out.size() < limit) {
    const uint32_t st = vosk_generate_static_line(h);
    if (st & VOSK_LINE_END) break;
    Line l;
    l.status = st;
    l.error = Word(h, 31);
    l.offset = Word(h, 0);
    l.label = Text(h, 2);
    l.address = Text(h, 6);
    l.hex = Text(h, 5);
    l.instruction = Text(h, 8);
    l.cycles = Text(h, 4);
    l.penalty = Text(h, 34);
    l.pairing = Word(h, 19);
    l.stalls = Word(h, 20);
    l.penalties = Word(h, 18);
    l.uops = Word(h, 9);
    l.whole = Text(h, 1);
    out.push_back(l);
  }
  return out;
}

class Analyzer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterModuleServer());
    folder_ = ScratchFolder();
  }
  void TearDown() override {
    for (int h : handles_) vosk_close(h);
    std::filesystem::remove_all(folder_);
  }
  std::string Build(const std::string& body, Kind kind = Kind::kElf32, const std::string& name = "m") {
    const std::string source = ".text\n.globl _start\n_start:\n" + body + "\n.data\nval: .long 0\n";
    return BuildModule(folder_, name + std::to_string(counter_++), source, kind);
  }
  // Opens, configures and loads the first code segment.
  int Open(const std::string& path, uint32_t flags, uint32_t cpu) {
    const int h = vosk_open(path.c_str(), "", flags);
    EXPECT_GT(h, 0);
    if (h <= 0) return h;
    handles_.push_back(h);
    if (cpu) {
      EXPECT_EQ(vosk_configure(h, cpu), 1);
    }
    uint32_t seg = 0, start = 0;
    EXPECT_GT(vosk_load_next_segment(h, 1, &seg, &start), 0);
    return h;
  }
  std::vector<Line> Lines(const std::string& body, uint32_t flags, uint32_t cpu) {
    const std::string path = Build(body);
    if (path.empty()) return {};
    return ReadLines(Open(path, flags, cpu));
  }
  std::string folder_;
  std::vector<int> handles_;
  int counter_ = 0;
};

TEST_F(Analyzer, BadHandlesAndArgumentsAnswerTheirFailureValues) {
  char buf[16] = "unchanged";
  uint32_t seg = 7, start = 7;
  for (int h : {-1, 0x7fffffff, 255, 200}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(vosk_configure(h, 4), 0);
    EXPECT_EQ(vosk_get_architecture(h), 0);
    EXPECT_EQ(vosk_get_info(h, 1, buf), 0);
    EXPECT_EQ(vosk_close(h), 0);
    EXPECT_EQ(vosk_load_next_segment(h, 1, &seg, &start), -1);
    EXPECT_EQ(seg, 0u);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(vosk_load_specific_segment(h, 1, 0, 0, 0, &start), -1);
    EXPECT_EQ(vosk_set_info(h, "x", 4096), -1);
    EXPECT_EQ(vosk_generate_static_line(h), VOSK_LINE_FAILED);
  }
  EXPECT_STREQ(buf, "unchanged");
  EXPECT_EQ(vosk_open("/nonexistent/module", "", 0), -1);
  const std::string path = Build(" ret");
  const int h = Open(path, 0, 0);
  EXPECT_EQ(vosk_configure(0, 4), 0);  // the template is never configured
  for (uint32_t bad : {0u, 3u, 5u, 0x200u, 0x20000u}) EXPECT_EQ(vosk_configure(h, bad), 0) << bad;
  EXPECT_EQ(vosk_set_info(h, "Vosk", 128), -1);
  EXPECT_EQ(vosk_set_info(h, "Vosk", 32768), -1);
  EXPECT_EQ(vosk_set_info(h, "Vosk", 129), 0);
  std::strcpy(buf, "unchanged");
  EXPECT_EQ(vosk_get_info(h, 22, buf), 1);
  EXPECT_EQ(vosk_get_info(h, 40, buf), 1);
  EXPECT_STREQ(buf, "unchanged");
  EXPECT_EQ(vosk_get_info(h, 27, buf), 0);
  EXPECT_EQ(vosk_get_info(h, 0x10000 + 13, buf), 1);  // only the low 16 bits count
  uint32_t one = 0;
  vosk_get_info(h, 13, &one);
  EXPECT_EQ(one, 1u);
  EXPECT_EQ(vosk_get_architecture(h), 1);
}

TEST_F(Analyzer, X86_64ModulesDoNotOpen) {
  // PE32+ and ELF64 of x86-64 report architecture 0: the open fails and
  // their bytes reach no decoder.
  std::ofstream(folder_ + "/w.s") << ".text\n.globl _start\n_start: ret\n";
  const std::string base = folder_ + "/w";
  const std::string cmd = "as --64 " + base + ".s -o " + base + ".o && ld -m i386pep -e _start " + base + ".o -o " +
                          base + ".exe && ld -m elf_x86_64 -e _start " + base + ".o -o " + base + ".elf";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_NE(testkit::RunProgram({"objdump", "-p", base + ".exe"}).output.find("Magic\t\t\t020b"), std::string::npos);
  EXPECT_EQ(vosk_open((base + ".exe").c_str(), "", 0), -1);
  EXPECT_EQ(vosk_open((base + ".elf").c_str(), "", 0), -1);
  EXPECT_EQ(vosk_open(("*" + base + ".elf").c_str(), "", 0), -1);  // the narrow-name route
  const std::string x86 = Build(" ret");
  const int h = vosk_open(("*" + x86).c_str(), "", 0);
  EXPECT_GT(h, 0);
  EXPECT_EQ(vosk_get_architecture(h), 1);
  EXPECT_EQ(vosk_close(h), 1);
}

// Only regular files are opened: a named pipe fails at once instead of
// waiting for a writer, a folder fails too, and neither keeps a slot.
TEST_F(Analyzer, FilesThatAreNotRegularDoNotOpen) {
  const std::string pipe = folder_ + "/pipe.exe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Should an open wait, writers come from 5 s on so that the test ends.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; !done; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (i < 50) continue;
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  });
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(vosk_open(pipe.c_str(), "", 0), -1);
  EXPECT_EQ(vosk_open(("*" + pipe).c_str(), "", 0), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(4));
  done = true;
  writer.join();
  EXPECT_EQ(vosk_open(folder_.c_str(), "", 0), -1);
  const int h = vosk_open(Build(" ret").c_str(), "", 0);
  EXPECT_EQ(h, 1);
  vosk_close(h);
}

// A code section whose memory size is far beyond its raw data: the segment
// answers its start and memory size, but only the bytes the file holds are
// walked, as a disassembler reads them; the zero fill is not.
TEST_F(Analyzer, CodeIsTheBytesTheFileHolds) {
  const std::string path = Build(" mov %eax,%ebx\n add $1,%eax\n ret\n", Kind::kPe32);
  ASSERT_FALSE(path.empty());
  std::vector<uint8_t> image = ReadFile(path);
  uint32_t pe = 0, raw_size = 0;
  uint16_t optional_size = 0;
  std::memcpy(&pe, image.data() + 0x3c, 4);
  std::memcpy(&optional_size, image.data() + pe + 20, 2);
  const size_t text = pe + 24 + optional_size;  // the first section header, .text
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(image.data() + text), 5), ".text");
  std::memcpy(&raw_size, image.data() + text + 16, 4);
  auto walk = [&](const std::string& file, uint32_t* size, uint32_t* start) {
    const int h = vosk_open(file.c_str(), "", VOSK_OPEN_NO_SYMBOLS);
    EXPECT_GT(h, 0);
    handles_.push_back(h);
    uint32_t seg = 0;
    *size = static_cast<uint32_t>(vosk_load_next_segment(h, 1, &seg, start));
    return h;
  };
  uint32_t size = 0, start = 0;
  const auto whole = ReadLines(walk(path, &size, &start));
  ASSERT_GE(whole.size(), 3u);
  ASSERT_LT(size, raw_size);

  const uint32_t huge = 0x10000000;
  std::memcpy(image.data() + text + 8, &huge, 4);
  const std::string big = folder_ + "/big.exe";
  std::ofstream(big, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  uint32_t big_size = 0, big_start = 0;
  const int h = walk(big, &big_size, &big_start);
  EXPECT_EQ(big_size, huge);
  EXPECT_EQ(big_start, start);
  const auto lines = ReadLines(h, 1000);
  ASSERT_GE(lines.size(), whole.size());
  ASSERT_LE(lines.size(), raw_size);
  // The same code, up to the last line of the short segment (whose bytes
  // may decode longer where the raw data goes on).
  for (size_t i = 0; i + 1 < whole.size(); ++i) EXPECT_EQ(lines[i].instruction, whole[i].instruction);
  // The raw data's own padding is walked, up to its end and not beyond.
  uint32_t end = 0;
  for (const Line& l : lines) end = l.offset + static_cast<uint32_t>(l.hex.size() / 2);
  EXPECT_EQ(end, raw_size);
  // A window inside the memory size but past the file's bytes holds no code.
  uint32_t at = 0;
  EXPECT_EQ(vosk_load_specific_segment(h, 1, raw_size, 0, 0, &at), -1);
  EXPECT_EQ(vosk_load_specific_segment(h, 1, 0x100000, 0, 0, &at), -1);
  EXPECT_EQ(vosk_load_specific_segment(h, 1, 0, 0, 0, &at), static_cast<int>(huge));
  EXPECT_EQ(ReadLines(h, 1000).size(), lines.size());
}

TEST_F(Analyzer, SlotsFillUpAndTheTemplateComesBack) {
  const std::string path = Build(" ret");
  std::vector<int> opened;
  for (int i = 0; i < 254; ++i) {
    const int h = vosk_open(path.c_str(), "", VOSK_OPEN_NO_SYMBOLS);
    ASSERT_EQ(h, i + 1);
    opened.push_back(h);
  }
  EXPECT_EQ(vosk_open(path.c_str(), "", 0), -1);
  for (int h : opened) EXPECT_EQ(vosk_close(h), 1);
  EXPECT_EQ(vosk_open("/nonexistent/module", "", 0), -1);
  // A failed open leaves no slot taken: the next open gets slot 1.
  const int h = vosk_open(path.c_str(), "", 0);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(vosk_close(h), 1);
  // Closing the template: the next open makes it again, with its defaults.
  EXPECT_EQ(vosk_close(0), 1);
  EXPECT_EQ(vosk_set_info(0, "x", 4096), -1);
  const int again = vosk_open(path.c_str(), "", 0);
  EXPECT_EQ(again, 1);
  EXPECT_EQ(vosk_set_info(0, "Vosk", 20480), 0);
  vosk_close(again);
}

TEST(AnalyzerNames, ErrorNamesAndVersion) {
  const std::map<uint32_t, const char*> want = {{0, "No_error"},          {9, "Probably_Data"},
                                                {10, "No_static_info"},   {11, "Probably_Data"},
                                                {17, "Unknown_CPU_type"}, {21, "Address_List_overflow"}};
  for (auto [code, name] : want) EXPECT_STREQ(vosk_error_name(code), name);
  EXPECT_EQ(vosk_error_name(22), nullptr);
  char text[8];
  uint32_t major = 0, minor = 9;
  EXPECT_EQ(vosk_get_version(text, sizeof text, &major, &minor), 0x10000);
  EXPECT_STREQ(text, "VOSK32 ");  // cut to the buffer
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 0u);
}

// Every line against objdump's listing of the same module: the virtual
// address, the bytes; every call target of the listing is a function entry.
class AgainstObjdump : public Analyzer, public ::testing::WithParamInterface<Kind> {};

TEST_P(AgainstObjdump, AddressesBytesAndCallTargets) {
  const std::string body =
      " call f1\n jmp 2f\n nop\n2: mov %ebx,%eax\n lea 4(%eax,%ecx,2),%edx\n call f2\n"
      " movsx %ax,%bx\n movzx %ax,%bx\n rep movsl\n lock addl $1,(%ecx)\n ret\n"
      "f1: push %ebp\n mov %esp,%ebp\n cmp $5,%eax\n jae 3f\n fld %st(1)\n fmul %st(2),%st\n"
      "3: pop %ebp\n ret\nf2: xor %eax,%eax\n paddb %mm1,%mm0\n ret\n";
  const std::string path = Build(body, GetParam());
  ASSERT_FALSE(path.empty());
  const int h = Open(path, VOSK_OPEN_VIRTUAL_ADDRESSES | VOSK_OPEN_NO_SYMBOLS, 4);
  const auto lines = ReadLines(h);
  std::vector<std::string> objdump{"objdump", "-d", "-z", "--insn-width=15"};
  if (GetParam() == Kind::kPe32) objdump.insert(objdump.end(), {"-M", "intel"});
  objdump.push_back(path);
  const std::string listing = testkit::RunProgram(std::move(objdump)).output;
  std::regex row(R"(\n\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t([^\n]*))");
  std::vector<std::pair<std::string, std::string>> theirs;
  std::set<uint32_t> call_targets;
  size_t last_ret = 0;
  for (std::sregex_iterator it(listing.begin(), listing.end(), row), end; it != end; ++it) {
    std::string bytes = (*it)[2];
    bytes.erase(std::remove(bytes.begin(), bytes.end(), ' '), bytes.end());
    theirs.push_back({(*it)[1], bytes});
    std::smatch m;
    const std::string text = (*it)[3];
    if (text.rfind("ret", 0) == 0) last_ret = theirs.size();
    if (std::regex_search(text, m, std::regex(R"(^call\s+([0-9a-f]+))")))
      call_targets.insert(static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)));
  }
  // The listing goes on past the code written here (the linker's tables).
  theirs.resize(last_ret);
  ASSERT_GE(theirs.size(), 20u);
  std::map<uint32_t, uint32_t> status_at;
  size_t k = 0;
  for (const Line& l : lines) {
    const uint32_t address = static_cast<uint32_t>(std::stoul(l.address, nullptr, 16));
    status_at[address] = l.status;
    if (k >= theirs.size()) break;
    SCOPED_TRACE(l.whole);
    ASSERT_FALSE(l.status & VOSK_LINE_FAILED);
    EXPECT_EQ(l.address, "0x" + theirs[k].first + " ");
    std::string lower = l.hex;
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    EXPECT_EQ(lower, theirs[k].second);
    // Every line is an instruction; the one after the jump is unreachable.
    if (l.status & VOSK_LINE_ERROR) {
      EXPECT_TRUE(l.penalties & 0x800);
    } else {
      EXPECT_TRUE(l.status & VOSK_LINE_INSTRUCTION);
    }
    ++k;
  }
  EXPECT_EQ(k, theirs.size());
  ASSERT_EQ(call_targets.size(), 2u);
  for (uint32_t target : call_targets) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(status_at.count(target));
    EXPECT_TRUE(status_at[target] & VOSK_LINE_FUNCTION);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, AgainstObjdump, ::testing::Values(Kind::kElf32, Kind::kPe32));

TEST_F(Analyzer, SynthesizedAndSymbolNames) {
  const std::string body = " call f\n jmp _start\nf: mov %ebx,%eax\n jne 1f\n nop\n1: ret\n";
  const std::string path = Build(body);
  struct Case {
    uint32_t flags;
    std::vector<std::string> labels;  // info id 2 of each line
  } cases[] = {
      // The jump back makes the segment start a block.
      {VOSK_OPEN_NO_SYMBOLS, {"Block1_0:", "Block1_5:", "Func1_7:", "", "Label1_b:", "Block1_c:"}},
      {VOSK_OPEN_NO_SYMBOLS | VOSK_OPEN_SHORT_NAMES, {"B_0:", "B_5:", "F_7:", "", "L_b:", "B_c:"}},
      {0, {"_start:", "_start+5:", "f:", "", "f+4:", "f+5:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const auto lines = ReadLines(Open(path, c.flags, 0));
    ASSERT_EQ(lines.size(), c.labels.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].label, c.labels[i]) << i;
    // Names read twice are the same: naming never changes the map.
    EXPECT_EQ(lines[4].status & VOSK_LINE_LABEL, VOSK_LINE_LABEL);
    EXPECT_EQ(lines[2].status & 0x1a, 0x1au);
  }
}

TEST_F(Analyzer, CallsThroughAJumpStubNameTheStub) {
  // The call's target starts with a jump to a named function: the stub is
  // named after it instead of becoming a function of its own.
  const std::string path = Build(" call stub\n ret\nstub_area:\n nop\nstub: .byte 0xeb, 0x01\n nop\nf: ret\n");
  const auto lines = ReadLines(Open(path, 0, 0));
  ASSERT_GE(lines.size(), 5u);
  std::string stub_label;
  for (const Line& l : lines)
    if (l.offset == 7) stub_label = l.label;
  EXPECT_EQ(stub_label, "stub:");  // the module's own symbol comes first
  const auto plain = ReadLines(Open(Build(" call 1f\n ret\n nop\n1: .byte 0xeb, 0x01\n nop\nf: ret\n"), 0, 0));
  std::string label;
  for (const Line& l : plain)
    if (l.offset == 7) label = l.label;
  EXPECT_EQ(label, "jmp_to_f:");
}

TEST_F(Analyzer, ErrorDataAndEndLines) {
  // 0xd6 0x0f 0xff: the decoder rejects 0f ff; a 40-byte object inside the
  // code is a data range from the symbols.
  const std::string body =
      " nop\n .byte 0x0f, 0xff\n nop\n.type blob,@object\nblob: .fill 40,1,0x90\n.size blob,40\n ret\n";
  const std::string path = Build(body);
  const int h = Open(path, 0, 0);
  const auto lines = ReadLines(h);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1].status, VOSK_LINE_ERROR);
  EXPECT_EQ(lines[1].error, 9u);
  EXPECT_EQ(lines[1].instruction, "DB       0fh");
  EXPECT_EQ(lines[1].hex, "0F");
  EXPECT_EQ(lines[2].offset, 2u);  // the next line starts at the following byte
  const Line* data = nullptr;
  for (const Line& l : lines)
    if (l.status == VOSK_LINE_ERROR && l.error == VOSK_DATA_FROM_SYMBOLS) data = &l;
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->instruction, "*** Unsupported Disassembly ***");
  EXPECT_EQ(data->hex, "00");
  EXPECT_EQ(data->label, "blob:");
  EXPECT_EQ(lines.back().instruction, "ret");
  EXPECT_EQ(lines.back().offset, data->offset + 40);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(vosk_generate_static_line(h), VOSK_LINE_END);
  // Without a processor model the whole line ends in two empty fields.
  const std::string& whole = lines.back().whole;
  EXPECT_EQ(whole.substr(whole.size() - 5), "\t \t \r");
}

TEST_F(Analyzer, WordSizedExtensionsHaveTimingRows) {
  // 66 0f bf and 66 0f b7 are one line each, not an error and a 32-bit form.
  const auto lines = Lines(" movsx %ax,%bx\n movzx %ax,%bx\n ret\n", 0, 4);
  ASSERT_EQ(lines.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(lines[i].error, 0u);
    EXPECT_EQ(lines[i].hex.size(), 8u);
    EXPECT_TRUE(lines[i].status & VOSK_LINE_INSTRUCTION);
  }
}

TEST_F(Analyzer, SizedInfoCutsTexts) {
  const std::string path = Build(" movl $0x12345678,0x11223344(%eax,%ebx,4)\n");
  const int h = Open(path, 0, 0);
  vosk_generate_static_line(h);
  const std::string full = Text(h, 5);
  ASSERT_EQ(full.size(), 22u);
  char small[6];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(vosk_get_info_sized(h, 5, small, 5), 1);
  EXPECT_STREQ(small, full.substr(0, 4).c_str());
  EXPECT_EQ(small[5], 'x');
}

TEST_F(Analyzer, HeadingsAndNumbers) {
  const std::string path = Build(" nop\n");
  const int pairing = Open(path, 0, 4), retire = Open(path, VOSK_OPEN_NO_UOPS, 16), none = Open(path, 0, 1);
  EXPECT_EQ(Text(pairing, 29),
            "Total Cycles Count\tCycles\t\xb5-ops\tPenalties and Warnings\tPairing Issues\t\t\t\t\t\t\t\t\t");
  EXPECT_EQ(Text(retire, 29),
            "Total Cycles Count\tRetirement Cycles  \tDecode Cycles  \t\xb5-ops  \tPenalties  \tWarnings  \t"
            "Source Dependency  \t\t\t\t\t\t");
  char buf[8] = "same";
  EXPECT_EQ(vosk_get_info(none, 29, buf), 1);
  EXPECT_STREQ(buf, "same");
  vosk_generate_static_line(retire);
  EXPECT_EQ(Word(retire, 9), 0u);
  const std::string record = Text(retire, 26);
  std::vector<std::string> fields;
  size_t p = 0;
  for (size_t q; (q = record.find('\t', p)) != std::string::npos; p = q + 1) fields.push_back(record.substr(p, q - p));
  // The disassembly field begins with its own tab.
  ASSERT_GE(fields.size(), 10u);
  EXPECT_EQ(fields[0], "0");
  EXPECT_EQ(fields[5], " nop");
  EXPECT_EQ(fields[8], "0");  // micro-operations not computed
  uint64_t base = 0;
  vosk_get_info(pairing, 30, &base);
  EXPECT_EQ(base, 0x8048000u);
}

// Pairing model (processor code 4), sequences worked by hand from the rules.
struct PairCase {
  const char* name;
  const char* body;
  int line;             // the line checked
  bool v_pipe;          // status bit 0x4
  const char* cycles;   // cycles text
  const char* penalty;  // penalty text before the tab
  const char* issues;   // pairing issues after the tab
};

class Pairing : public Analyzer, public ::testing::WithParamInterface<PairCase> {};

TEST_P(Pairing, Sequence) {
  const PairCase& c = GetParam();
  // The first line carries the segment-start entry; a nop absorbs it.
  const auto lines = Lines(std::string(" nop\n nop\n") + c.body + "\n ret\n", 0, 4);
  ASSERT_GT(lines.size(), static_cast<size_t>(c.line + 2));
  const Line& l = lines[c.line + 2];
  SCOPED_TRACE(l.whole);
  EXPECT_EQ((l.status & VOSK_LINE_V_PIPE) != 0, c.v_pipe);
  EXPECT_EQ(l.cycles, c.cycles);
  const size_t tab = l.penalty.find('\t');
  ASSERT_NE(tab, std::string::npos);
  EXPECT_EQ(l.penalty.substr(0, tab), c.penalty);
  EXPECT_EQ(l.penalty.substr(tab + 1), c.issues);
}

const PairCase kPairCases[] = {
    {"independent_uv_pair", " add $1,%eax\n add $1,%ebx", 1, true, "1 - 1", "", ""},
    {"first_of_pair_waits", " add $1,%eax\n add $1,%ebx", 0, false, "1", "", ""},
    {"np_issues_alone", " cld\n add $1,%eax", 1, false, "1", "", "Prev_PV/NP"},
    {"np_itself", " cld\n add $1,%eax", 0, false, "2", "", "NP_Inst"},
    {"flow_dependency", " mov %eax,%ebx\n add %ebx,%ecx", 1, false, "1", "", "Exp_Flow_Dep"},
    {"explicit_interlock", " mov (%ebx),%eax\n mov (%eax),%ecx", 1, false, "2", "Exp_AGI_U_Pen:1", "Exp_AGI"},
    {"both_interlocks", " pop %eax\n mov (%esp,%eax),%ecx", 1, false, "2", "Imp_AGI_U_Pen:1, Exp_AGI_U_Pen:0",
     "Exp_AGI"},
    {"fadd_fxch_pair", " fadd %st(1),%st\n fxch %st(1)", 1, true, "1 - 1", "", ""},
    {"fadd_waits", " fadd %st(1),%st\n fadd %st(2),%st", 0, false, "1 + 2", "", "FP_Doesnt_Pair"},
    {"fadd_after_fadd", " fadd %st(1),%st\n fadd %st(2),%st", 1, false, "3 + 2", "FP_Dep:st(0)_2",
     "FP_Doesnt_Pair, Prev_NP_FP"},
    {"fld_after_fadd", " fadd %st(1),%st\n fld %st(2)", 1, false, "1", "", "FP_Doesnt_Pair, Prev_NP_FP"},
    {"fp_dependency", " fadd %st(1),%st\n fxch %st(1)\n fadd %st(1),%st", 2, false, "3 + 2", "FP_Dep:st(1)_2",
     "FP_Doesnt_Pair"},
    {"imm_and_disp", " movl $1,4(%ebx)\n add $1,%eax", 0, false, "1", "", "Imm_Disp"},
    {"prefix_in_v", " add $1,%eax\n add $1,%bx", 1, false, "1", "", "Prefix"},
    {"pu_in_u_then_pair", " adc $1,%eax\n add $1,%ebx", 1, true, "1 - 1", "", ""},
    {"pu_alone_waits", " add $1,%eax\n adc $1,%ebx", 1, false, "1", "", "PU_Inst"},
};

INSTANTIATE_TEST_SUITE_P(Rules, Pairing, ::testing::ValuesIn(kPairCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Analyzer, ErrorLineBreaksPairingAndUnreachableFiller) {
  const std::string body =
      " add $1,%eax\n.type gap,@object\ngap: .byte 0x90,0x90\n.size gap,2\n add $1,%ebx\n"
      " jmp 1f\n nop\n1: ret\n";
  const std::string path = Build(body);
  for (uint32_t flags : {0u, static_cast<uint32_t>(VOSK_OPEN_FILLER_STATUS)}) {
    SCOPED_TRACE(flags);
    const auto lines = ReadLines(Open(path, flags, 4));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1].error, VOSK_DATA_FROM_SYMBOLS);
    EXPECT_FALSE(lines[2].status & VOSK_LINE_V_PIPE);  // would pair without the data line
    const Line& filler = lines[4];
    EXPECT_TRUE(filler.status & VOSK_LINE_ERROR);
    EXPECT_FALSE(filler.status & VOSK_LINE_INSTRUCTION);
    EXPECT_EQ((filler.status & VOSK_LINE_FILLER) != 0, flags != 0);
    // The unreachable and filler bits are penalty bits of the line.
    EXPECT_EQ(filler.penalties & 0x8800u, 0x8800u);
    EXPECT_TRUE(filler.status & VOSK_LINE_PENALTY);
    EXPECT_TRUE(lines[5].status & VOSK_LINE_INSTRUCTION);
  }
}

TEST_F(Analyzer, EveryPairingCodeProducesInstructionLines) {
  // Code 256 runs the pairing rules of code 4; code 2 has its own rules.
  const std::string path = Build(" add $1,%eax\n add $1,%ebx\n mov (%eax,%ebx,4),%ecx\n ret\n");
  for (uint32_t cpu : {2u, 4u, 8u, 256u}) {
    SCOPED_TRACE(cpu);
    const auto lines = ReadLines(Open(path, 0, cpu));
    ASSERT_EQ(lines.size(), 4u);
    for (const Line& l : lines) EXPECT_EQ(l.status & (VOSK_LINE_INSTRUCTION | VOSK_LINE_ERROR), VOSK_LINE_INSTRUCTION);
    if (cpu == 2) {
      EXPECT_NE(lines[2].penalty.find("Quorl_Index:1"), std::string::npos) << lines[2].penalty;
    }
    if (cpu == 256) {
      EXPECT_TRUE(lines[1].status & VOSK_LINE_V_PIPE);
    }
  }
}

// Decode/retire model (processor code 16).
struct RetireCase {
  const char* name;
  const char* body;
  int line;
  uint32_t stall;    // stall bits expected (0: none)
  const char* text;  // expected penalty text before the tab
};

class Retire : public Analyzer, public ::testing::WithParamInterface<RetireCase> {};

TEST_P(Retire, Sequence) {
  const RetireCase& c = GetParam();
  const auto lines = Lines(std::string(" nop\n") + c.body + "\n ret\n", 0, 16);
  ASSERT_GT(lines.size(), static_cast<size_t>(c.line + 1));
  const Line& l = lines[c.line + 1];
  SCOPED_TRACE(l.whole);
  EXPECT_EQ(l.stalls, c.stall);
  EXPECT_EQ(l.penalty.substr(0, l.penalty.find('\t')), c.text);
}

const RetireCase kRetireCases[] = {
    {"partial_stall", " mov $1,%al\n add %eax,%ebx", 1, 0x1, "Tarvel_Partial_Stall:eax_12-16"},
    {"zeroed_first", " xor %eax,%eax\n mov $1,%al\n add %eax,%ebx", 2, 0, ""},
    {"narrow_store_then_load", " mov %al,(%ebx)\n mov (%ebx),%ecx", 1, 0x20, "Tarvel_Mem_Stall:6-9"},
    {"same_size_store_then_load", " mov %eax,(%ebx)\n mov (%ebx),%ecx", 1, 0, ""},
    {"vexel_after_x87", " fld %st(0)\n paddb %mm1,%mm0", 1, 0x40, "Tarvel_Vexel_Trans:3-7"},
    {"segment_write", " mov %ax,%ds", 0, 0x2, "Tarvel_Seg_Reg:8-12"},
    {"partial_flags", " inc %eax\n adc $0,%ebx", 1, 0x800, "Tarvel_EFLAGS_stall:12-16"},
    {"serializing", " cpuid", 0, 0x100, "Tarvel_Serialized"},
};

INSTANTIATE_TEST_SUITE_P(Rules, Retire, ::testing::ValuesIn(kRetireCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Analyzer, DecodeGroupsTakeTwoSimpleInstructions) {
  // One two-micro-operation instruction and then single ones: the group's
  // two simple decoders take the next two, the third opens a new group.
  const auto lines = Lines(" add (%ebx),%eax\n add $1,%ecx\n add $1,%edx\n add $1,%esi\n add $1,%edi\n", 0, 16);
  ASSERT_GE(lines.size(), 5u);
  const bool want[] = {true, false, false, true, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ((lines[i].status & VOSK_LINE_DECODE_GROUP) != 0, want[i]) << i;
}

TEST_F(Analyzer, SpecificSegmentWindowsMoveByInstructions) {
  const std::string path = Build(" nop\n mov %eax,%ebx\n add $1,%eax\n ret\n");
  const int h = Open(path, VOSK_OPEN_NO_SYMBOLS, 0);
  uint32_t start = 0;
  struct Case {
    uint32_t offset, length;
    int32_t delta;
    uint32_t first;
    size_t count;
  } cases[] = {{0, 0, 0, 0, 4}, {2, 0, 0, 3, 2}, {1, 0, 1, 3, 2}, {6, 0, -2, 1, 3}, {1, 2, 0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset * 100 + c.delta);
    ASSERT_GT(vosk_load_specific_segment(h, 1, c.offset, c.length, c.delta, &start), 0);
    const auto lines = ReadLines(h);
    ASSERT_EQ(lines.size(), c.count);
    EXPECT_EQ(lines[0].offset, c.first);
  }
  EXPECT_EQ(vosk_load_specific_segment(h, 1, 100, 0, 0, &start), -1);
  EXPECT_EQ(vosk_load_specific_segment(h, 9, 0, 0, 0, &start), -1);
}

TEST_F(Analyzer, OpenFlagsAndFurtherModels) {
  const std::string path = Build(" call f\n ret\nf: jmp 1f\n1: div %ecx\n cld\n ret\n");
  // Names of referenced addresses followed by the address.
  {
    const auto lines = ReadLines(Open(path, VOSK_OPEN_NAME_ADDRESS, 0));
    ASSERT_GE(lines.size(), 1u);
    EXPECT_NE(lines[0].instruction.find("f (1:6)"), std::string::npos) << lines[0].instruction;
  }
  // A jump to the next instruction costs the pipeline refill; flag 0x40 keeps
  // the penalty out of the whole line, not out of info id 34.
  for (uint32_t flags : {0u, static_cast<uint32_t>(VOSK_OPEN_NO_PENALTY_TEXT)}) {
    const auto lines = ReadLines(Open(path, flags, 4));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2].penalty.substr(0, lines[2].penalty.find('\t')), "Uncond_JMP_To_Next:4");
    EXPECT_EQ(lines[2].cycles, "5");
    EXPECT_EQ(lines[2].whole.find("Uncond_JMP_To_Next") != std::string::npos, flags == 0);
  }
  // The 64-bit processor running x86 code: long latency of a divide,
  // serializing instructions.
  const auto lines = ReadLines(Open(path, 0, 0x10000));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_TRUE(lines[3].status & VOSK_LINE_LATENCY);
  EXPECT_EQ(lines[3].penalty.substr(0, lines[3].penalty.find('\t')), "Latency");
  EXPECT_FALSE(lines[4].status & VOSK_LINE_LATENCY);
}

// Damaged module files reach the analyzer as a clear failure or as lines; a
// read outside the file fails the test under the address sanitizer.
TEST_F(Analyzer, DamagedModulesOpenOrFailCleanly) {
  for (Kind kind : {Kind::kElf32, Kind::kPe32}) {
    const std::string path = Build(" call 1f\n1: mov (%eax),%ebx\n jmp 1b\n ret\n", kind);
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> good = ReadFile(path);
    std::mt19937 rng(kind == Kind::kPe32 ? 11 : 12);
    int opened = 0, refused = 0;
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> bad = good;
      for (int e = 1 + static_cast<int>(rng() % 6); e > 0; --e)
        bad[rng() % std::min<size_t>(bad.size(), 1024)] = static_cast<uint8_t>(rng());
      const std::string damaged = folder_ + "/damaged";
      std::ofstream(damaged, std::ios::binary)
          .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
      const int h = vosk_open(damaged.c_str(), "", 0);
      if (h < 0) {
        ++refused;
        continue;
      }
      ++opened;
      vosk_configure(h, 16);
      uint32_t seg, start;
      for (int first = 1; vosk_load_next_segment(h, first, &seg, &start) >= 0; first = 0) {
        int lines = 0;
        while (!(vosk_generate_static_line(h) & (VOSK_LINE_END | VOSK_LINE_FAILED)) && lines < 5000) {
          char buf[VOSK_INFO_TEXT_MAX];
          vosk_get_info(h, 1, buf);
          ++lines;
        }
      }
      EXPECT_EQ(vosk_close(h), 1);
    }
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
  }
}

// Two contexts print their line texts with printers of their own: a module
// in each syntax (the PE module's destination-first text, the ELF module's
// source-first text), walked on two threads at once, reads exactly as each
// reads alone, names of calls and data included.
TEST_F(Analyzer, ContextsOnTwoThreadsPrintAsAlone) {
  std::string body;
  for (int i = 0; i < 40; ++i) {
    body.append("f").append(std::to_string(i)).append(":\n mov val, %eax\n call f");
    body.append(std::to_string((i + 7) % 40)).append("\n add $0x1234, %ebx\n jne f");
    body.append(std::to_string(i)).append("\n ret\n");
  }
  const std::string paths[2] = {Build(body, Kind::kPe32, "pe"), Build(body, Kind::kElf32, "elf")};
  if (paths[0].empty() || paths[1].empty()) GTEST_SKIP() << "no assembler or linker for both formats";
  std::vector<Line> alone[2];
  for (int m = 0; m < 2; ++m) alone[m] = ReadLines(Open(paths[m], 0, 4));
  ASSERT_FALSE(alone[0].empty());
  ASSERT_FALSE(alone[1].empty());
  EXPECT_NE(alone[0][0].instruction, alone[1][0].instruction);

  std::vector<Line> together[2][3];
  for (int round = 0; round < 3; ++round) {
    const int handles[2] = {Open(paths[0], 0, 4), Open(paths[1], 0, 4)};
    std::thread first([&] { together[0][round] = ReadLines(handles[0]); });
    std::thread second([&] { together[1][round] = ReadLines(handles[1]); });
    first.join();
    second.join();
  }
  for (int m = 0; m < 2; ++m) {
    for (const auto& run : together[m]) {
      ASSERT_EQ(run.size(), alone[m].size()) << "module " << m;
      for (size_t i = 0; i < run.size(); ++i) {
        EXPECT_EQ(run[i].whole, alone[m][i].whole) << "module " << m << " line " << i;
        EXPECT_EQ(run[i].instruction, alone[m][i].instruction) << "module " << m << " line " << i;
      }
    }
  }
}

}  // namespace
