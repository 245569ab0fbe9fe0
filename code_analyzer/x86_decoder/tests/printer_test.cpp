// Printers as objects: two printers with their own syntax, radix and naming
// callback walk two byte streams on two threads at once, and each prints
// exactly what it prints alone; the exported functions keep their own
// default printer's settings meanwhile.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "x86_decoder/x86_dis.h"

namespace {

using x86test::hex;

// Code whose lines depend on the syntax, the radix and the names: calls and
// jumps into the stream, absolute memory, immediates of each width.
const char* const kPieces[] = {
    "E8 10 00 00 00",
    "A1 40 10 40 00",
    "B8 78 56 34 12",
    "8B 45 F0",
    "EB 02",
    "66 B8 34 12",
    "6A FE",
    "81 C3 00 01 00 00",
    "C7 05 44 10 40 00 05 00 00 00",
    "0F 84 F0 FF FF FF",
    "FF 15 48 10 40 00",
    "C3",
};

std::vector<uint8_t> Stream(int rounds) {
  std::vector<uint8_t> code;
  for (int i = 0; i < rounds; ++i)
    for (const char* piece : kPieces) {
      const auto bytes = hex(piece);
      code.insert(code.end(), bytes.begin(), bytes.end());
    }
  return code;
}

// Names every address that ends in 0 after the printer's own prefix.
int NameWithPrefix(void* user, uint32_t lo, uint32_t, int32_t, char* name, uint32_t* size, uint32_t offset[2]) {
  if ((lo & 0xF) != 0) return 6;
  const int n = std::snprintf(name, *size, "%s_%x", static_cast<const char*>(user), lo);
  if (n < 0 || static_cast<uint32_t>(n) >= *size) return 6;
  *size = static_cast<uint32_t>(n + 1);
  offset[0] = offset[1] = 0;
  return 0;
}

// A destination-first line from its columns: mnemonic at 22, operands at 30.
std::string columnsOf(const std::string& address, const std::string& mnemonic, const std::string& operands) {
  std::string line = address;
  line.append(line.size() < 22 ? 22 - line.size() : 1, ' ');
  line += mnemonic;
  line.append(line.size() < 30 ? 30 - line.size() : 1, ' ');
  return line + operands;
}

struct Setting {
  int syntax;
  int radix;
  const char* prefix;
};

void Configure(x86dis::Printer& p, const Setting& s) {
  ASSERT_EQ(p.Setup(9, 5, X86_DIS_OPTION_OFFSETS, s.radix, s.syntax, nullptr), X86_DIS_OK);
  p.SetSymbolFunction(NameWithPrefix, const_cast<char*>(s.prefix));
}

std::vector<std::string> Walk(x86dis::Printer& p, const std::vector<uint8_t>& code, uint32_t base) {
  std::vector<std::string> lines;
  for (uint32_t at = 0; at < code.size();) {
    const uint32_t address[2] = {base + at, 0};
    char text[1024];
    uint32_t size = sizeof text, length = 0;
    const int r =
        p.Inst(address, 0, code.data() + at, static_cast<uint32_t>(code.size() - at), &length, text, &size, nullptr);
    if (r != X86_DIS_OK || length == 0) {
      lines.push_back("undecodable");
      ++at;
      continue;
    }
    lines.emplace_back(text);
    at += length;
  }
  return lines;
}

TEST(PrinterObjects, TwoPrintersOnTwoThreadsPrintAsAlone) {
  const std::vector<uint8_t> first = Stream(300), second = Stream(250);
  const Setting settings[2] = {{X86_SYNTAX_ATT, 4, "one"}, {X86_SYNTAX_DEST_FIRST, 6, "two"}};

  std::vector<std::string> alone[2];
  {
    x86dis::Printer a, b;
    Configure(a, settings[0]);
    Configure(b, settings[1]);
    alone[0] = Walk(a, first, 0x401000);
    alone[1] = Walk(b, second, 0x401000);
  }
  // The two settings really print differently, names included.
  ASSERT_FALSE(alone[0].empty());
  ASSERT_FALSE(alone[1].empty());
  EXPECT_NE(alone[0][0], alone[1][0]);
  EXPECT_NE(alone[0][0].find("one_"), std::string::npos) << alone[0][0];
  EXPECT_NE(alone[1][0].find("two_"), std::string::npos) << alone[1][0];

  // Meanwhile the default printer keeps settings of its own.
  ASSERT_EQ(x86_dis_setup(9, 5, 0, 4, X86_SYNTAX_DEST_FIRST, x86_dis_default_symbol), X86_DIS_OK);
  const auto kMove = hex("B8 78 56 34 12");
  const uint32_t kDefaultAt[2] = {0x1000, 0};
  const std::string kDefaultLine = std::string(columnsOf("000001000h: ", "mov", " eax, 012345678h"));

  std::vector<std::string> together[2][4];
  {
    x86dis::Printer a, b;
    Configure(a, settings[0]);
    Configure(b, settings[1]);
    std::thread ta([&] {
      for (auto& run : together[0]) run = Walk(a, first, 0x401000);
    });
    std::thread tb([&] {
      for (auto& run : together[1]) run = Walk(b, second, 0x401000);
    });
    // The default printer prints on this thread at the same time, with
    // its own syntax and radix.
    for (int i = 0; i < 2000; ++i) {
      char text[128];
      uint32_t size = sizeof text;
      ASSERT_EQ(x86_dis_inst(kDefaultAt, 0, kMove.data(), 5, nullptr, text, &size, nullptr), X86_DIS_OK);
      ASSERT_EQ(std::string(text), kDefaultLine);
    }
    ta.join();
    tb.join();
  }
  for (int p = 0; p < 2; ++p)
    for (const auto& run : together[p]) EXPECT_EQ(run, alone[p]) << "printer " << p;
}

}  // namespace
