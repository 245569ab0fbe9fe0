// 64-bit bundle lines: an ELF64 module of the bundle architecture written
// here (no linker for it on this machine), checked with objdump's section
// table, then walked line by line: one line per instruction slot, only the
// bundle's last slot advances the offset, slot 0 texts carry the address or
// label, branch targets become code-map entries, undecodable slots are data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "testkit/testkit.h"
#include "vosk/vosk.h"

using namespace modfile_test;
using testkit::FromHex;

namespace {

template <typename T>
void Put(std::vector<uint8_t>& out, size_t at, T value) {
  if (out.size() < at + sizeof(T)) out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

constexpr uint64_t kBase = 0x10000, kTextAddress = 0x10100;

// ELF64, machine 50: .text holding the bundles at 0x10100, a symbol "entry"
// at the bundle 0x20 into it.
std::string WriteModule(const std::string& folder, const std::vector<std::vector<uint8_t>>& bundles) {
  std::vector<uint8_t> f(0x100, 0);
  const uint8_t ident[16] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
  std::memcpy(f.data(), ident, 16);
  Put<uint16_t>(f, 16, 2);   // executable
  Put<uint16_t>(f, 18, 50);  // the bundle architecture
  Put<uint32_t>(f, 20, 1);
  Put<uint64_t>(f, 32, 64);  // program headers
  Put<uint16_t>(f, 52, 64);
  Put<uint16_t>(f, 54, 56);
  Put<uint16_t>(f, 56, 1);
  Put<uint16_t>(f, 58, 64);
  Put<uint16_t>(f, 62, 4);  // section names in section 4
  Put<uint32_t>(f, 64, 1);  // PT_LOAD
  Put<uint64_t>(f, 64 + 16, kBase);
  const size_t text = 0x100;
  for (const auto& b : bundles) f.insert(f.end(), b.begin(), b.end());
  const size_t text_size = f.size() - text;
  const size_t symtab = f.size();
  f.resize(symtab + 48, 0);
  Put<uint32_t>(f, symtab + 24, 1);        // name "entry"
  Put<uint8_t>(f, symtab + 24 + 4, 0x12);  // global function
  Put<uint16_t>(f, symtab + 24 + 6, 1);
  Put<uint64_t>(f, symtab + 24 + 8, kTextAddress + 0x20);
  const size_t strtab = f.size();
  const char strings[] = "\0entry\0";
  f.insert(f.end(), strings, strings + sizeof strings);
  const size_t shstrtab = f.size();
  const char names[] = "\0.text\0.symtab\0.strtab\0.shstrtab\0";
  f.insert(f.end(), names, names + sizeof names);
  while (f.size() % 8) f.push_back(0);
  const size_t shoff = f.size();
  Put<uint64_t>(f, 40, shoff);
  Put<uint16_t>(f, 60, 5);
  f.resize(shoff + 5 * 64, 0);
  auto section = [&](int i, uint32_t name, uint32_t type, uint64_t flags, uint64_t addr, uint64_t off, uint64_t size,
                     uint32_t link, uint64_t entsize) {
    const size_t at = shoff + i * 64;
    Put<uint32_t>(f, at, name);
    Put<uint32_t>(f, at + 4, type);
    Put<uint64_t>(f, at + 8, flags);
    Put<uint64_t>(f, at + 16, addr);
    Put<uint64_t>(f, at + 24, off);
    Put<uint64_t>(f, at + 32, size);
    Put<uint32_t>(f, at + 40, link);
    Put<uint32_t>(f, at + 44, link ? 1 : 0);
    Put<uint64_t>(f, at + 48, 16);
    Put<uint64_t>(f, at + 56, entsize);
  };
  section(1, 1, 1, 0x6, kTextAddress, text, text_size, 0, 0);
  section(2, 7, 2, 0, 0, symtab, 48, 3, 24);
  section(3, 15, 3, 0, 0, strtab, sizeof strings, 0, 0);
  section(4, 23, 3, 0, 0, shstrtab, sizeof names, 0, 0);
  const std::string path = folder + "/bundles.elf";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
  return path;
}

TEST(BundleLines, SlotsLabelsAndData) {
  ASSERT_TRUE(RegisterModuleServer());
  const char* const hex[] = {
      "004024140020b060340a40c0f1803c80",  // MII
      "0400000001809a78563412600497f766",  // MLX: a long instruction fills two slots
      "1020014a0810603001808303e0ffff48",  // MIB with a branch
      "00000000000010100c00400000000070",  // slots the decoder does not know
  };
  std::vector<std::vector<uint8_t>> bundles;
  for (const char* h : hex) bundles.push_back(FromHex(h));
  const std::string folder = ScratchFolder();
  const std::string path = WriteModule(folder, bundles);
  const std::string sections = testkit::RunProgram({"objdump", "-h", path}).output;
  ASSERT_NE(sections.find(".text"), std::string::npos) << sections;

  const int h = vosk_open(path.c_str(), "", VOSK_OPEN_VIRTUAL_ADDRESSES);
  ASSERT_GT(h, 0);
  EXPECT_EQ(vosk_get_architecture(h), 2);
  EXPECT_EQ(vosk_configure(h, 0x10000), 1);
  uint32_t seg = 0, start = 0;
  ASSERT_EQ(vosk_load_next_segment(h, 1, &seg, &start), 64);
  EXPECT_EQ(seg, 1u);
  EXPECT_EQ(start, 0x100u);
  struct Seen {
    uint32_t status, offset;
    std::string label, address, hex, text;
  };
  std::vector<Seen> lines;
  for (int i = 0; i < 20; ++i) {
    const uint32_t st = vosk_generate_static_line(h);
    if (st & VOSK_LINE_END) break;
    Seen s;
    s.status = st;
    char buf[VOSK_INFO_TEXT_MAX];
    vosk_get_info(h, 0, &s.offset);
    vosk_get_info(h, 2, buf), s.label = buf;
    vosk_get_info(h, 6, buf), s.address = buf;
    vosk_get_info(h, 5, buf), s.hex = buf;
    vosk_get_info(h, 8, buf), s.text = buf;
    lines.push_back(s);
  }
  // 3 + 2 + 3 instruction lines, then the unknown bundle's slots as data.
  ASSERT_GE(lines.size(), 9u);
  const uint32_t want_offsets[] = {0, 1, 2, 0x10, 0x11, 0x20, 0x21, 0x22};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(lines[i].status & VOSK_LINE_INSTRUCTION);
    EXPECT_EQ(lines[i].offset, want_offsets[i]);
    EXPECT_EQ((lines[i].status & VOSK_LINE_DECODE_GROUP) != 0, want_offsets[i] % 16 == 0);
    EXPECT_EQ(lines[i].hex.empty(), want_offsets[i] % 16 != 0);
  }
  EXPECT_EQ(lines[0].address, "0x10100");
  EXPECT_EQ(lines[4].address, "0x10111");
  EXPECT_EQ(lines[5].label, "entry:");
  EXPECT_TRUE(lines[5].status & VOSK_LINE_FUNCTION);
  EXPECT_EQ(lines[0].text.substr(0, 9), "         ");  // aligned with predicated ones
  EXPECT_NE(lines[4].text.find("movl"), std::string::npos) << lines[4].text;
  EXPECT_TRUE(lines[8].status & VOSK_LINE_ERROR);
  EXPECT_EQ(lines[8].text.substr(0, 5), "data ");
  EXPECT_EQ(lines[8].hex, "00000000000010100C00400000000070");
  EXPECT_EQ(vosk_close(h), 1);
}

// Cycle texts of evaluated blocks, and one connection shared by two contexts:
// closing one leaves the other evaluating.
TEST(BundleLines, BlocksEvaluateOnTheSharedConnection) {
  ASSERT_TRUE(RegisterModuleServer());
  std::vector<std::vector<uint8_t>> bundles;
  for (const char* h :
       {"004024140020b060340a40c0f1803c80", "0b00180a801100401c102320382008c0", "08a0002a181060415c3028c080c91ce0"})
    bundles.push_back(FromHex(h));
  const std::string path = WriteModule(ScratchFolder(), bundles);
  auto cycles = [&](int h) {
    uint32_t seg, start;
    EXPECT_GT(vosk_load_next_segment(h, 1, &seg, &start), 0);
    std::vector<std::string> texts;
    for (int i = 0; i < 12; ++i) {
      const uint32_t st = vosk_generate_static_line(h);
      if (st & VOSK_LINE_END) break;
      EXPECT_TRUE(st & VOSK_LINE_INSTRUCTION) << i;
      char buf[VOSK_INFO_TEXT_MAX];
      vosk_get_info(h, 4, buf);
      texts.push_back(buf);
      vosk_get_info(h, 1, buf);
      EXPECT_NE(std::string(buf).find(texts.back()), std::string::npos);
    }
    return texts;
  };
  const int a = vosk_open(path.c_str(), "", 0), b = vosk_open(path.c_str(), "", 0);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ASSERT_EQ(vosk_configure(a, 0x10000), 1);
  ASSERT_EQ(vosk_configure(b, 0x10000), 1);
  const auto first = cycles(a);
  ASSERT_EQ(first.size(), 9u);
  int total = 0;
  for (const std::string& t : first) {
    ASSERT_FALSE(t.empty());
    EXPECT_TRUE(std::all_of(t.begin(), t.end(), ::isdigit)) << t;
    total += std::stoi(t);
  }
  EXPECT_GT(total, 0);  // the block takes cycles
  EXPECT_EQ(vosk_close(a), 1);
  EXPECT_EQ(cycles(b), first);  // same block, same model answers after the other closed
  EXPECT_EQ(vosk_close(b), 1);
}

}  // namespace
