// Both printers: line layout with its columns, operands, prefixes, name
// substitutions, symbols through the callback, setup and result codes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"
#include "x86_decoder/x86_dis.h"

namespace {

using x86test::hex;

// Blanks up to column `to`, at least one (as the printers pad).
std::string pad(const std::string& s, size_t to) {
  // The blank is added before the width test, so text that already reaches column `to` still gets
  // one separator: "repne scasb" from column 22 ends at 33, past 30, and is followed by a single
  // blank.
  std::string out = s + ' ';
  // The test also guards the subtraction, which is unsigned and would wrap for text longer than
  // `to`. The 12 characters of "000401000h: " become 13 above, and nine more blanks make 22.
  if (out.size() < to) out.append(to - out.size(), ' ');
  return out;
}

// Builds the expected line from its columns: mnemonic at 22, operands at 30.
std::string columns(const std::string& address, const std::string& mnemonic, const std::string& operands) {
  // Operands in the tables carry their own leading blank, so the first operand character lands one
  // past column 30. With empty operands the line still ends in padding: "insb" fills 22 to 25 and
  // four blanks follow.
  return pad(pad(address, 22) + mnemonic, 30) + operands;
}

// Printer settings are global to the process, not held by the fixture, so each test calls use()
// first to replace what an earlier test left behind. The separator is the exception: its option
// bit flips the state, and the zero options passed by use() do not reset it.
class Printer : public ::testing::Test {
 protected:
  // Tests that invert the separator restore it before they end.
  void use(int syntax, int radix = 4, x86_symbol_callback cb = x86_dis_default_symbol) {
    // A failed ASSERT here returns from use() only; the calling test carries on with whatever
    // settings are in force.
    ASSERT_EQ(x86_dis_setup(9, 5, 0, radix, syntax, cb), X86_DIS_OK);
  }
  // Mode 0 in the print call keeps the mode chosen by use(). A failed call gives an empty string,
  // so a line comparison fails instead of reading an unfilled buffer; tests that care about the
  // code itself pass `result`.
  static std::string print(const std::string& bytes, uint32_t address = 0x401000, int* result = nullptr) {
    auto b = hex(bytes);
    uint32_t addr[2] = {address, 0};
    char text[1024];
    uint32_t size = sizeof text;
    uint32_t length = 0;
    int r = x86_dis_inst(addr, 0, b.data(), static_cast<uint32_t>(b.size()), &length, text, &size, nullptr);
    if (result) *result = r;
    return r == X86_DIS_OK ? std::string(text) : std::string();
  }
};

// The same three columns serve both syntaxes; the address column is not stored because it differs
// only by syntax, and every case prints at 0x401000.
struct LineCase {
  const char* bytes;
  const char* mnemonic;
  const char* operands;
};

class DestFirst : public Printer, public ::testing::WithParamInterface<LineCase> {};

TEST_P(DestFirst, Line) {
  use(X86_SYNTAX_DEST_FIRST);
  const LineCase& c = GetParam();
  EXPECT_EQ(print(c.bytes), columns("000401000h: ", c.mnemonic, c.operands));
}

// Short jumps print relative to the start of the instruction, so the length is added to the
// displacement: EB 05 is 2 + 5 = 7, and EB F7 is 2 - 9 = -7. Compare predicates 2 and 7 fold into
// the mnemonic, while 9 stays as an immediate. A segment prefix on a register-only form has no
// memory operand to attach to and moves to a trailing "; es:". The byte F0 as a displacement is
// sign-extended to -16.
INSTANTIATE_TEST_SUITE_P(
    Lines, DestFirst,
    ::testing::Values(
        LineCase{"01 D8", "add", " eax, ebx"}, LineCase{"66 90", "xchg", " ax, ax"},
        LineCase{"F3 A5", "repe movsd", ""}, LineCase{"0F C2 C1 02", "cmpleps", " xmm0, xmm1"},
        LineCase{"0F C2 C1 09", "cmpps", " xmm0, xmm1, 09h"}, LineCase{"F2 0F C2 C1 07", "cmpordsd", " xmm0, xmm1"},
        LineCase{"26 8B 03", "mov", " eax, DWORD PTR es:[ebx]"}, LineCase{"26 8B C3", "mov", " eax, ebx        ; es:"},
        LineCase{"8B 45 F0", "mov", " eax, DWORD PTR [ebp-16]"},
        LineCase{"8B 44 8D 10", "mov", " eax, DWORD PTR [ebp+ecx*4+010h]"},
        LineCase{"8B 04 4D 10 00 00 00", "mov", " eax, DWORD PTR [ecx*2+010h]"},
        LineCase{"8B 04 0B", "mov", " eax, DWORD PTR [ebx+ecx]"},
        LineCase{"A1 78 56 34 12", "mov", " eax, DWORD PTR [012345678h]"},
        LineCase{"0F 12 C1", "movhlps", " xmm0, xmm1"}, LineCase{"0F 12 01", "movlps", " xmm0, MMWORD PTR [ecx]"},
        LineCase{"0F 16 C1", "movlhps", " xmm0, xmm1"}, LineCase{"DD 01", "fld", " QWORD PTR [ecx]"},
        LineCase{"DB 29", "fld", " TBYTE PTR [ecx]"}, LineCase{"F7 F3", "div", " ebx"},
        LineCase{"E4 12", "in", " al, 18"}, LineCase{"EC", "in", " al, dx"}, LineCase{"EE", "out", " dx, al"},
        LineCase{"6C", "insb", ""}, LineCase{"F0 01 18", "lock add", " DWORD PTR [eax], ebx"},
        LineCase{"F2 AE", "repne scasb", ""}, LineCase{"83 C0 FF", "add", " eax, -1"},
        LineCase{"6A 0A", "push", " 0ah"}, LineCase{"EB 05", "jmp", " $+07h"}, LineCase{"EB F7", "jmp", " $-7"},
        LineCase{"EB 00", "jmp", " +0"}, LineCase{"EA 78 56 34 12 08 00", "jmp", " 08h:012345678h"},
        LineCase{"D1 E0", "shl", " eax, 01h"}, LineCase{"CC", "int", " 03h"},
        LineCase{"0F A5 D8", "shld", " eax, ebx, cl"}, LineCase{"69 C1 00 01 00 00", "imul", " eax, ecx, 0100h"},
        LineCase{"66 0F 70 C1 81", "pshufd", " xmm0, xmm1, 081h"}, LineCase{"0F 0B", "UD2", ""}));

class Att : public Printer, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Att, Line) {
  use(X86_SYNTAX_ATT);
  const LineCase& c = GetParam();
  EXPECT_EQ(print(c.bytes), columns("0x00401000: ", c.mnemonic, c.operands));
}

// Operands are reversed against the other syntax, but enter and ljmp keep their order. E8 with
// 0x10 is five bytes long, hence 5 + 0x10 = 0x15. The immediate's encoded width decides its sign:
// 83 C0 FF extends a byte to -1, while 81 C0 carries the full 32-bit 0xff and stays positive.
INSTANTIATE_TEST_SUITE_P(
    Lines, Att,
    ::testing::Values(LineCase{"01 D8", "addl", " %ebx, %eax"}, LineCase{"F7 F3", "divl", " %ebx"},
                      LineCase{"EC", "inb", "( %dx)"}, LineCase{"EE", "outb", "( %dx)"},
                      LineCase{"E4 12", "inb", " $18"}, LineCase{"FF D0", "call", " * %eax"},
                      LineCase{"FF 10", "call", " * (%eax)"}, LineCase{"E8 10 00 00 00", "call", " .+0x15"},
                      LineCase{"EB F7", "jmp", " .-7"}, LineCase{"26 8B 03", "movl", " %es:(%ebx), %eax"},
                      LineCase{"8B 44 8D 10", "movl", " 0x10(%ebp, %ecx, 4), %eax"},
                      LineCase{"8B 44 0D F0", "movl", " -16(%ebp, %ecx, 1), %eax"},
                      LineCase{"8B 04 25 78 56 34 12", "movl", " 0x12345678, %eax"},
                      LineCase{"8B 04 8D 10 00 00 00", "movl", " 0x10(, %ecx, 4), %eax"},
                      LineCase{"69 C1 78 56 34 12", "imull", " $0x12345678, %ecx, %eax"},
                      LineCase{"C8 10 00 01", "enter", " $0x10, $0x1"},
                      LineCase{"EA 78 56 34 12 08 00", "ljmp", " $0x8, $0x12345678"},
                      LineCase{"D0 E0", "shlb", " 0x1, %al"}, LineCase{"83 C0 FF", "addl", " $-1, %eax"},
                      LineCase{"81 C0 FF 00 00 00", "addl", " $0xff, %eax"},
                      LineCase{"0F C2 C1 02", "cmpleps", " %xmm1, %xmm0"},
                      LineCase{"DC F9", "fdivr", " %st(0), %st(1)"}, LineCase{"0F AE 10", "ldmxcsr", " (%eax)"}));

// Uses pad() and not columns(), because this line must stop right after the mnemonic, without the
// blanks that other operand-free lines such as "insb" keep.
TEST_F(Printer, NopAloneEndsTheLine) {
  use(X86_SYNTAX_DEST_FIRST);
  EXPECT_EQ(print("90"), pad("000401000h: ", 22) + "nop");
  use(X86_SYNTAX_ATT);
  EXPECT_EQ(print("90"), pad("0x00401000: ", 22) + "nop");
}

TEST_F(Printer, SeparatorTogglesWithBit30) {
  use(X86_SYNTAX_ATT);
  // Zero for cpu, mode, radix and syntax, and a null callback, leave those settings alone, so this
  // call changes only the options. The bit flips the state, so the identical call below brings the
  // blank after the comma back.
  ASSERT_EQ(x86_dis_setup(0, 0, X86_DIS_OPTION_SEPARATOR, 0, 0, nullptr), X86_DIS_OK);
  EXPECT_EQ(print("01 D8"), columns("0x00401000: ", "addl", " %ebx,%eax"));
  ASSERT_EQ(x86_dis_setup(0, 0, X86_DIS_OPTION_SEPARATOR, 0, 0, nullptr), X86_DIS_OK);
  EXPECT_EQ(print("01 D8"), columns("0x00401000: ", "addl", " %ebx, %eax"));
}

// Radix 6 prints hex without an "h" and zero-fills to the width of the encoded field: two digits
// for a byte, eight for a 32-bit displacement. The port 12 is hex here, where radix 4 prints the
// same byte as decimal 18.
TEST_F(Printer, RadixSixPadsToWidth) {
  use(X86_SYNTAX_DEST_FIRST, 6);
  EXPECT_EQ(print("6A 05"), columns("000401000h: ", "push", " 05"));
  EXPECT_EQ(print("8B 80 10 00 00 00"), columns("000401000h: ", "mov", " eax, DWORD PTR [eax+00000010]"));
  EXPECT_EQ(print("EB 00"), columns("000401000h: ", "jmp", " $+00"));
  EXPECT_EQ(print("E4 12"), columns("000401000h: ", "in", " al, 12"));
}

// A callback that names one address and leaves the rest unnamed, returning a
// garbage offset for those: the printer must print its own value.
int name_one(uint32_t lo, uint32_t, int32_t, char* name, uint32_t* size, uint32_t offset[2]) {
  // 0x401015 is where E8 10 00 00 00 at 0x401000 lands: 0x401000 + 5 + 0x10.
  if (lo == 0x401000 || lo == 0x401015) {
    std::snprintf(name, *size, "%s", lo == 0x401000 ? "start" : "target");
    offset[0] = offset[1] = 0;
    return 0;
  }
  // A name with a nonzero offset: the printer has to append the 2 itself, giving "start+02h".
  if (lo == 0x401002) {
    std::snprintf(name, *size, "start");
    offset[0] = 2;
    offset[1] = 0;
    return 0;
  }
  // A nonzero return means no name was found. 0xBAD would be visible in the output if the printer
  // used the offset without looking at the return value.
  offset[0] = 0xBAD;
  offset[1] = 0;
  return 6;
}

// The callback is consulted for the line's own address, branch targets and memory displacements.
// Immediates join them only while the offsets option is on.
TEST_F(Printer, SymbolsFromTheCallback) {
  use(X86_SYNTAX_DEST_FIRST, 4, name_one);
  EXPECT_EQ(print("E8 10 00 00 00"), columns("start: ", "call", " target"));
  EXPECT_EQ(print("90", 0x401002), pad("start+02h: ", 22) + "nop");
  EXPECT_EQ(print("8B 80 00 10 40 00"), columns("start: ", "mov", " eax, DWORD PTR [eax + start]"));
  EXPECT_EQ(print("A1 02 10 40 00"), columns("start: ", "mov", " eax, DWORD PTR [start+02h]"));
  // Unnamed: the record's own values, not the callback's offset.
  EXPECT_EQ(print("8B 40 10", 0x500000), columns("000500000h: ", "mov", " eax, DWORD PTR [eax+010h]"));
  // The target 0x500007 has no name, so the relative form is printed.
  EXPECT_EQ(print("EB 05", 0x500000), columns("000500000h: ", "jmp", " $+07h"));
  use(X86_SYNTAX_ATT, 4, name_one);
  EXPECT_EQ(print("E8 10 00 00 00"), columns("start: ", "call", " target"));
  EXPECT_EQ(print("E8 10 00 00 00", 0x500000), columns("0x00500000: ", "call", " .+0x15"));
  // The null callback keeps name_one installed and only the option changes, so the immediate
  // 0x401015 is now looked up and printed by name.
  ASSERT_EQ(x86_dis_setup(0, 0, X86_DIS_OPTION_OFFSETS, 0, X86_SYNTAX_DEST_FIRST, nullptr), X86_DIS_OK);
  EXPECT_EQ(print("68 15 10 40 00", 0x500000), columns("000500000h: ", "push", " offset32 target"));
  // Unlike the separator bit, the offsets option is taken from the argument as it is, so zero
  // turns it off. name_one is still installed, yet the immediate prints as a number again.
  ASSERT_EQ(x86_dis_setup(0, 0, 0, 0, 0, nullptr), X86_DIS_OK);
  EXPECT_EQ(print("68 15 10 40 00", 0x500000), columns("000500000h: ", "push", " 0401015h"));
}

// A callback that writes a name of exactly its buffer size without a zero.
int long_name(uint32_t, uint32_t, int32_t, char* name, uint32_t* size, uint32_t offset[2]) {
  // Fills the buffer to its last byte, so a printer that relied on a terminator would read past
  // it.
  std::memset(name, 'n', *size);
  offset[0] = offset[1] = 0;
  return 0;
}

TEST_F(Printer, LongNamesStayInsideTheBuffer) {
  use(X86_SYNTAX_ATT, 4, long_name);
  std::string t = print("E8 10 00 00 00");
  // The printer must end the name itself, keeping 127 characters, and the ": " checked next must
  // follow directly.
  EXPECT_EQ(t.substr(0, 127), std::string(127, 'n'));
  EXPECT_EQ(t.substr(127, 2), ": ");
}

// The size argument works both ways: it gives the capacity going in and, on this failure, returns
// the capacity needed including the zero. Here the line has 30 + 9 = 39 characters, so 39 is
// refused and 40 comes back. The null length and token arguments are accepted.
TEST_F(Printer, TextTooSmallReportsTheSize) {
  use(X86_SYNTAX_DEST_FIRST);
  std::string full = print("01 D8");
  auto b = hex("01 D8");
  uint32_t addr[2] = {0x401000, 0};
  char text[64];
  std::memset(text, 'x', sizeof text);
  uint32_t size = static_cast<uint32_t>(full.size());  // one short of the zero
  EXPECT_EQ(x86_dis_inst(addr, 0, b.data(), 2, nullptr, text, &size, nullptr), X86_DIS_TEXT_TOO_SMALL);
  EXPECT_EQ(size, full.size() + 1);
  // The marker byte survives, so a refused call leaves no partial line behind.
  EXPECT_EQ(text[0], 'x');
  // Passes the size just reported unchanged, proving that it is enough for the retry.
  EXPECT_EQ(x86_dis_inst(addr, 0, b.data(), 2, nullptr, text, &size, nullptr), X86_DIS_OK);
  EXPECT_EQ(std::string(text), full);
}

// `name` becomes the suffix of the test's name, so it may hold only letters, digits and
// underscores and must be unique within the suite.
struct ResultCase {
  const char* name;
  const char* bytes;
  int result;
};

class PrintResult : public Printer, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(PrintResult, MapsDecoderStatus) {
  use(X86_SYNTAX_DEST_FIRST);
  int r = -1;
  print(GetParam().bytes, 0x401000, &r);
  EXPECT_EQ(r, GetParam().result);
}

// F0 01 D8 puts lock on an add whose destination is a register. In 8B 83 01 the ModRM byte 83
// calls for a four-byte displacement and only one byte is present. 8E F0 selects segment register
// 6, and the valid numbers end at 5, so the opcode is found but its operand cannot be printed.
INSTANTIATE_TEST_SUITE_P(Codes, PrintResult,
                         ::testing::Values(ResultCase{"ok", "01 D8", X86_DIS_OK},
                                           ResultCase{"no_entry", "0F FF", X86_DIS_UNDECODABLE},
                                           ResultCase{"bad_lock", "F0 01 D8", X86_DIS_UNDECODABLE},
                                           ResultCase{"cut", "8B 83 01", X86_DIS_NEED_BYTES},
                                           ResultCase{"bad_operand", "8E F0", X86_DIS_FAILED}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each call nulls one required pointer and keeps the others valid, so no check can hide behind
// another. Length and tokens are null throughout because they are optional.
TEST_F(Printer, NullArguments) {
  use(X86_SYNTAX_ATT);
  uint32_t addr[2] = {0, 0};
  const uint8_t b[] = {0x90};
  char text[64];
  uint32_t size = sizeof text;
  EXPECT_EQ(x86_dis_inst(nullptr, 0, b, 1, nullptr, text, &size, nullptr), X86_DIS_NULL_ARGUMENT);
  EXPECT_EQ(x86_dis_inst(addr, 0, nullptr, 1, nullptr, text, &size, nullptr), X86_DIS_NULL_ARGUMENT);
  EXPECT_EQ(x86_dis_inst(addr, 0, b, 1, nullptr, nullptr, &size, nullptr), X86_DIS_NULL_ARGUMENT);
  EXPECT_EQ(x86_dis_inst(addr, 0, b, 1, nullptr, text, nullptr, nullptr), X86_DIS_NULL_ARGUMENT);
}

TEST_F(Printer, SetupCodes) {
  use(X86_SYNTAX_ATT);
  // The options argument is applied before the radix is checked.
  EXPECT_EQ(x86_dis_setup(0, 0, X86_DIS_OPTION_SEPARATOR, 7, 0, nullptr), X86_DIS_BAD_RADIX);
  EXPECT_EQ(print("01 D8"), columns("0x00401000: ", "addl", " %ebx,%eax"));
  // Flips the separator back, since the rejected call above had already changed it.
  x86_dis_setup(0, 0, X86_DIS_OPTION_SEPARATOR, 0, 0, nullptr);
  // One bad value per call, with zeros for settings that are not under test. The line printed
  // further down still shows AT&T syntax and the ", " separator, so these rejected calls must not
  // disturb either.
  EXPECT_EQ(x86_dis_setup(0, 0, X86_DIS_OPTION_KEEP, 0, 3, nullptr), X86_DIS_BAD_SYNTAX);
  EXPECT_EQ(x86_dis_setup(99, 0, X86_DIS_OPTION_KEEP, 0, 0, nullptr), X86_DIS_BAD_CPU);
  EXPECT_EQ(x86_dis_setup(9, 8, X86_DIS_OPTION_KEEP, 0, 0, nullptr), X86_DIS_BAD_MODE);
  EXPECT_EQ(x86_dis_setup(9, 5, X86_DIS_OPTION_KEEP, 0, 0, nullptr), X86_DIS_OK);
  // Mode 4 through the print call: 16-bit operands.
  auto b = hex("01 D8");
  uint32_t addr[2] = {0x401000, 0};
  char text[256];
  uint32_t size = sizeof text;
  // A nonzero mode in the call overrides the one from setup: the bytes that print as addl with
  // %ebx and %eax in mode 5 become addw with %bx and %ax.
  ASSERT_EQ(x86_dis_inst(addr, 4, b.data(), 2, nullptr, text, &size, nullptr), X86_DIS_OK);
  EXPECT_EQ(std::string(text), columns("0x00401000: ", "addw", " %bx, %ax"));
  size = sizeof text;
  // Finishes with a mode 5 call so that 16-bit mode is not what a later call with mode 0 would
  // keep.
  x86_dis_inst(addr, 5, b.data(), 2, nullptr, text, &size, nullptr);
}

TEST_F(Printer, TokensCoverTheText) {
  use(X86_SYNTAX_DEST_FIRST);
  auto b = hex("8B 44 8D 10");
  uint32_t addr[2] = {0x401000, 0};
  char text[256];
  uint32_t size = sizeof text;
  x86_dis_token tokens[x86_dis_max_tokens];
  ASSERT_EQ(x86_dis_inst(addr, 0, b.data(), 4, nullptr, text, &size, tokens), X86_DIS_OK);
  std::string joined;
  size_t n = 0;
  // The array ends at the first token of kind 0. Tokens point into `text` and are not
  // zero-terminated one by one, so they must be read with their length.
  while (tokens[n].kind != 0) {
    joined.append(tokens[n].text, tokens[n].length);
    ++n;
  }
  std::string no_blanks;
  for (char c : std::string(text))
    if (c != ' ') no_blanks += c;
  // Tokens leave out blanks, so joining them must give the line with its blanks removed; a lost,
  // repeated or reordered piece would show up here.
  EXPECT_EQ(joined, no_blanks);
  // The end token still has a readable, empty text.
  EXPECT_EQ(std::string(tokens[n].text), "");
  EXPECT_EQ(tokens[2].kind, 10u);  // "mov" after the address and ":"
}

// A line printed from a record decoded elsewhere matches the printer's own
// decode (text, tokens, length, result), in both syntaxes, whatever the
// record's caller value; a record from another processor setting is decoded
// again rather than trusted.
TEST_F(Printer, PrintsARecordDecodedElsewhereAsItsOwn) {
  // A handle separate from the printer's decoder, so its cpu can change below without touching the
  // printer's settings.
  const int own = x86_decoder_open();
  ASSERT_GE(own, 0);
  std::mt19937 rng(11);
  // Holds copies, because the tokens point into text buffers that last for one loop round only.
  struct Out {
    int result;
    uint32_t length;
    std::string text;
    std::vector<std::pair<uint32_t, std::string>> tokens;
  };
  // Text and tokens are read only after success; on failure both stay empty, so two failed calls
  // compare by result and length.
  auto collect = [](int result, uint32_t length, const char* text, const x86_dis_token* tokens) {
    Out o{result, length, result == X86_DIS_OK ? text : "", {}};
    for (size_t i = 0; result == X86_DIS_OK && tokens[i].kind != 0; ++i)
      o.tokens.emplace_back(tokens[i].kind, std::string(tokens[i].text, tokens[i].length));
    return o;
  };
  int compared = 0;
  for (int syntax : {X86_SYNTAX_ATT, X86_SYNTAX_DEST_FIRST}) {
    use(syntax);
    // use() set the printer to cpu 9. Records made with 9 match that setting; those made with 2 do
    // not and take the path that decodes the bytes again.
    for (int cpu : {9, 2}) {
      ASSERT_EQ(x86_decoder_setenv(own, cpu, 5), X86_OK);
      for (int i = 0; i < 4000; ++i) {
        uint8_t bytes[15];
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        // Every third input starts with 0f, so two-byte opcodes get far more coverage than random
        // first bytes would give.
        if (i % 3 == 0) bytes[0] = 0x0f;
        x86_decode_record r;
        // Only inputs that the separate handle decodes give a record to print; the rest are
        // skipped and not counted.
        if (x86_decoder_decode(own, bytes, sizeof bytes, &r) != X86_OK || r.length == 0) continue;
        // A random caller value shows that the printed line does not depend on this field.
        r.caller_value = rng();
        uint32_t addr[2] = {0x401000u + static_cast<uint32_t>(i), 0};
        char text_a[1024], text_b[1024];
        uint32_t size_a = sizeof text_a, size_b = sizeof text_b, len_a = 0, len_b = 0;
        x86_dis_token tok_a[x86_dis_max_tokens], tok_b[x86_dis_max_tokens];
        const int a = x86_dis_inst(addr, 5, bytes, sizeof bytes, &len_a, text_a, &size_a, tok_a);
        const int b = x86_dis_inst_decoded(addr, 5, &r, cpu, 5, bytes, sizeof bytes, &len_b, text_b, &size_b, tok_b);
        const Out oa = collect(a, len_a, text_a, tok_a), ob = collect(b, len_b, text_b, tok_b);
        std::string shown;
        // Hex of the input for the failure message, so a mismatch can be reproduced from the log.
        for (uint8_t v : bytes) shown += "0123456789ABCDEF"[v >> 4], shown += "0123456789ABCDEF"[v & 15];
        ASSERT_EQ(oa.result, ob.result) << shown;
        ASSERT_EQ(oa.length, ob.length);
        ASSERT_EQ(oa.text, ob.text);
        ASSERT_EQ(oa.tokens, ob.tokens);
        ++compared;
      }
    }
  }
  // Guards against an empty pass: of 2 x 2 x 4000 = 16000 inputs, more than 2000 must have decoded
  // and been compared.
  EXPECT_GT(compared, 2000);
  x86_decoder_close(own);
}

}  // namespace
