// Differential check of instruction lengths against GNU objdump over a corpus
// that walks the opcode maps: every one-byte and 0F opcode with every ModRM
// byte, the mandatory-prefix forms, every SIB byte, the 66 and 67 prefixes,
// the repeat, lock and segment prefixes, the x87 escapes, in 32-bit and
// 16-bit modes. Wherever the decoder accepts an encoding, objdump must decode
// it too, with the same length. Skipped with a message when objdump is not
// installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "objdump_oracle.h"
#include "test_support.h"
#include "x86_decoder/x86_dis.h"

namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t kTail[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D};

bool is_prefix(uint8_t b) {
  switch (b) {
    case 0x26:
    case 0x2E:
    case 0x36:
    case 0x3E:
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x67:
    case 0xF0:
    case 0xF2:
    case 0xF3: return true;
    default: return false;
  }
}

Bytes make(std::initializer_list<uint8_t> head) {
  Bytes b(head);
  b.insert(b.end(), std::begin(kTail), std::end(kTail));
  if (b.size() > 15) b.resize(15);
  return b;
}

std::vector<Bytes> corpus() {
  std::vector<Bytes> cases;
  const uint8_t some_modrm[] = {0x00, 0x05, 0x0C, 0x14, 0x1D, 0x24, 0x2B, 0x34, 0x3F, 0x44, 0x4D, 0x56, 0x64, 0x7E,
                                0x84, 0x8D, 0x95, 0xBC, 0xC0, 0xC1, 0xCA, 0xD3, 0xDC, 0xE5, 0xEE, 0xF7, 0xF8, 0xFF};
  for (int op = 0; op < 256; ++op) {
    if (is_prefix(static_cast<uint8_t>(op)) || op == 0x0F) continue;
    for (int m = 0; m < 256; ++m) cases.push_back(make({uint8_t(op), uint8_t(m)}));
    for (uint8_t m : some_modrm) {
      cases.push_back(make({0x66, uint8_t(op), m}));
      cases.push_back(make({0x67, uint8_t(op), m}));
    }
  }
  for (int op = 0; op < 256; ++op) {
    for (int m = 0; m < 256; ++m) cases.push_back(make({0x0F, uint8_t(op), uint8_t(m)}));
    for (uint8_t p : {0x66, 0xF2, 0xF3}) {
      for (uint8_t m : some_modrm) cases.push_back(make({p, 0x0F, uint8_t(op), m}));
    }
    for (uint8_t m : some_modrm) cases.push_back(make({0x67, 0x0F, uint8_t(op), m}));
  }
  for (uint8_t m : {0x04, 0x44, 0x84}) {
    for (int sib = 0; sib < 256; ++sib) cases.push_back(make({0x8B, m, uint8_t(sib)}));
  }
  // Prefixes that change what a one-byte opcode means or whether it is
  // accepted: the repeat prefixes (string forms, pause), lock, and segment
  // overrides on a memory operand.
  for (int op = 0; op < 256; ++op) {
    if (is_prefix(static_cast<uint8_t>(op)) || op == 0x0F) continue;
    for (uint8_t p : {0xF2, 0xF3}) {
      cases.push_back(make({p, uint8_t(op), 0x00}));
      cases.push_back(make({p, 0x66, uint8_t(op), 0x00}));
    }
    for (uint8_t m : some_modrm) cases.push_back(make({0xF0, uint8_t(op), m}));
    for (uint8_t seg : {0x26, 0x64}) cases.push_back(make({seg, uint8_t(op), 0x44}));
  }
  // Compare predicates the scalar form accepts (0 to 7) in every ModRM form,
  // the predicate placed after 32-bit addressing (the SIB byte 11 has no
  // displacement of its own).
  for (int m = 0; m < 256; ++m) {
    int mod = m >> 6, rm = m & 7;
    size_t at = 4 + (mod != 3 && rm == 4 ? 1 : 0) + (mod == 1 ? 1 : mod == 2 || (mod == 0 && rm == 5) ? 4 : 0);
    Bytes b = make({0xF3, 0x0F, 0xC2, uint8_t(m)});
    b[at] = static_cast<uint8_t>(m & 7);
    cases.push_back(b);
  }
  return cases;
}

// Encodings the decoder accepts that objdump calls bad, on purpose: reserved
// forms, x87 aliases, and the xmm shift groups' memory forms (whose
// displacement the decoder does not consume).
bool excluded(const Bytes& b, const x86_decode_record& r) {
  size_t i = 0;
  while (i < b.size() && is_prefix(b[i])) ++i;
  uint8_t op = b[i], next = i + 1 < b.size() ? b[i + 1] : 0, modrm = i + 2 < b.size() ? b[i + 2] : 0;
  if (op == 0xD6) return true;
  if (op == 0x0F && (next == 0x0A || (next == 0xC7 && ((modrm >> 3) & 7) == 2))) return true;
  if (op == 0x0F && next >= 0x71 && next <= 0x73 && (modrm >> 6) != 3) return true;
  static const std::set<uint16_t> x87_aliases = {0xD9D8, 0xDCD0, 0xDCD8, 0xDED0, 0xDDC8, 0xDFC8, 0xDFD0, 0xDFD8};
  if (op >= 0xD8 && op <= 0xDF && x87_aliases.count(static_cast<uint16_t>(op << 8 | (next & 0xF8)))) return true;
  (void)r;
  return false;
}

// Where objdump says "(bad)" for forms the tables accept, by design:
//  - a 66, F2 or F3 before a 0F opcode without prefixed forms here: objdump
//    reads the prefix as selecting an instruction of a later extension;
//  - the fences with a non-zero r/m field (0F AE E8-FF);
//  - maskmovq with a memory operand, movlpd/movhpd with a register operand.
bool oracle_rejects_on_purpose(const Bytes& b, uint32_t id) {
  size_t i = 0;
  bool simd_prefix = false;
  while (i < b.size() && is_prefix(b[i])) simd_prefix |= b[i] == 0x66 || b[i] == 0xF2 || b[i] == 0xF3, ++i;
  if (i + 2 >= b.size() + 1 || b[i] != 0x0F) return false;
  uint8_t op = b[i + 1], modrm = i + 2 < b.size() ? b[i + 2] : 0;
  if (simd_prefix) return true;
  if (op == 0xAE && modrm >= 0xE8 && (modrm & 7) != 0) return true;
  if (id == 844 && (modrm >> 6) != 3) return true;
  if (id >= 894 && id <= 897 && (modrm >> 6) == 3) return true;
  return false;
}

std::string hex_text(const Bytes& b) {
  std::string out;
  for (uint8_t v : b) {
    char h[4];
    std::snprintf(h, sizeof h, "%02X ", v);
    out += h;
  }
  return out;
}

// The encodings the decoder accepts, cut to their decoded length, without
// repeats; objdump then sees each one followed by nop padding.
struct Accepted {
  std::vector<Bytes> bytes;
  std::vector<uint32_t> ids;
};

Accepted accepted_cases(int mode) {
  Accepted a;
  std::set<std::string> seen;  // the accepted encodings, as byte strings
  x86test::Decoder d(9, mode);
  for (const Bytes& c : corpus()) {
    Bytes slot(16, 0x90);
    std::copy(c.begin(), c.end(), slot.begin());
    x86_decode_record r;
    if (d.decode(slot, r, 16) != X86_OK || excluded(c, r)) continue;
    Bytes cut(slot.begin(), slot.begin() + r.length);
    if (!seen.emplace(cut.begin(), cut.end()).second) continue;
    a.bytes.push_back(cut);
    a.ids.push_back(r.id);
  }
  return a;
}

void compare_lengths(int mode, const char* machine) {
  if (!x86test::objdump_available()) GTEST_SKIP() << "objdump is not installed; length oracle skipped";
  Accepted a = accepted_cases(mode);
  std::vector<x86test::OracleLine> oracle = x86test::objdump_slots(a.bytes, machine, "intel");
  size_t mismatches = 0;
  std::set<uint32_t> ids;
  for (size_t k = 0; k < a.bytes.size(); ++k) {
    ids.insert(a.ids[k]);
    const x86test::OracleLine& o = oracle[k];
    bool bad = o.text.find("(bad)") != std::string::npos || o.text.rfind(".byte", 0) == 0;
    if (bad && oracle_rejects_on_purpose(a.bytes[k], a.ids[k])) continue;
    if (bad || o.length != a.bytes[k].size()) {
      if (++mismatches <= 25) {
        ADD_FAILURE() << "id " << a.ids[k] << " bytes " << hex_text(a.bytes[k]) << "ours " << a.bytes[k].size()
                      << ", objdump " << o.length << " \"" << o.text << "\"";
      }
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << a.bytes.size() << " accepted encodings";
  // The corpus reaches every id but the reserved forms and x87 aliases that
  // objdump does not know (cflsh, salc, zalloc, fstpnce and the aliases).
  static const std::set<uint32_t> not_known_to_objdump = {86, 493, 604, 608, 609, 698, 699, 700, 728, 729, 735};
  for (uint32_t id = X86_FIRST_ID; id <= X86_LAST_ID; ++id) {
    EXPECT_EQ(ids.count(id), not_known_to_objdump.count(id) ? 0u : 1u) << "id " << id << " in mode " << mode;
  }
}

TEST(ObjdumpLengths, ThirtyTwoBitMode) { compare_lengths(5, "i386"); }
TEST(ObjdumpLengths, SixteenBitMode) { compare_lengths(4, "i8086"); }

}  // namespace

namespace {

// Text of the register forms against objdump's destination-first syntax
// (-M intel), after the known, intended differences are normalised away:
//   - blanks and the separator: operands are split on commas and trimmed;
//   - mnemonic aliases (objdump's name on the right), case ignored;
//   - objdump writes st(0) as "st"; implicit st(0) operands are dropped on
//     both sides, as the tables list only the explicit st(i);
//   - xchg's two operands are compared as a set.
std::string objdump_name(std::string ours) {
  static const std::map<std::string, std::string> aliases = {{"jnz", "jne"},         {"jnge", "jl"},
                                                             {"loopz", "loope"},     {"loopnz", "loopne"},
                                                             {"jcxz", "jecxz"},      {"wait", "fwait"},
                                                             {"pushad", "pusha"},    {"popad", "popa"},
                                                             {"pushfd", "pushf"},    {"popfd", "popf"},
                                                             {"ud2", "ud2"},         {"fdisi", "fndisi(8087"},
                                                             {"feni", "fneni(8087"}, {"fsetpm", "fnsetpm(287"},
                                                             {"movhlps", "movhlps"}};
  for (char& c : ours) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = aliases.find(ours);
  return it == aliases.end() ? ours : it->second;
}

std::vector<std::string> split_operands(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text + ",") {
    if (c == ',') {
      size_t a = cur.find_first_not_of(' '), b = cur.find_last_not_of(' ');
      std::string t = a == std::string::npos ? "" : cur.substr(a, b - a + 1);
      if (t == "st") t = "st(0)";
      if (!t.empty() && t != "st(0)") out.push_back(t);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

struct Parsed {
  std::string mnemonic;
  std::vector<std::string> operands;
};

Parsed parse(const std::string& text) {
  Parsed p;
  std::string t = text;
  size_t a = t.find_first_not_of(' ');
  t = a == std::string::npos ? "" : t.substr(a);
  size_t sp = t.find(' ');
  p.mnemonic = t.substr(0, sp);
  if (sp != std::string::npos) p.operands = split_operands(t.substr(sp + 1));
  return p;
}

bool string_instruction(uint32_t id) {
  static const std::set<uint32_t> ids = {139, 140, 141, 184, 185, 186, 274, 275, 276, 308, 309,
                                         310, 349, 350, 351, 490, 491, 492, 527, 528, 529, 572};
  return ids.count(id) != 0;
}

void compare_register_forms(int mode, const char* machine) {
  ASSERT_EQ(x86_dis_setup(9, mode, 0, 4, X86_SYNTAX_DEST_FIRST, x86_dis_default_symbol), X86_DIS_OK);
  Accepted all = accepted_cases(mode);
  Accepted regs;
  x86test::Decoder d(9, mode);
  for (size_t k = 0; k < all.bytes.size(); ++k) {
    x86_decode_record r;
    d.decode(all.bytes[k], r);
    bool only_registers = r.operand1.kind <= 1 && r.operand2.kind <= 1 && r.operand3.kind <= 1;
    bool plain = r.prefix_count == 0 && r.id != 493 && r.id != 86 && r.id != 735 && r.id != 698;
    if (only_registers && plain && !oracle_rejects_on_purpose(all.bytes[k], r.id)) {
      regs.bytes.push_back(all.bytes[k]);
      regs.ids.push_back(r.id);
    }
  }
  std::vector<x86test::OracleLine> oracle = x86test::objdump_slots(regs.bytes, machine, "intel");
  size_t mismatches = 0;
  for (size_t k = 0; k < regs.bytes.size(); ++k) {
    uint32_t addr[2] = {0, 0};
    char text[512];
    uint32_t size = sizeof text;
    ASSERT_EQ(x86_dis_inst(addr, 0, regs.bytes[k].data(), static_cast<uint32_t>(regs.bytes[k].size()), nullptr, text,
                           &size, nullptr),
              X86_DIS_OK);
    std::string line(text);
    Parsed ours = parse(line.substr(line.find(": ") + 2));
    Parsed theirs = parse(oracle[k].text);
    ours.mnemonic = objdump_name(ours.mnemonic);
    if (ours.mnemonic == "xchg" || ours.mnemonic == "nop") {
      std::sort(ours.operands.begin(), ours.operands.end());
      std::sort(theirs.operands.begin(), theirs.operands.end());
    }
    if (ours.mnemonic == "nop" && theirs.mnemonic == "xchg") continue;  // 90: the line says nop
    if (string_instruction(regs.ids[k])) {
      // objdump spells out the implicit operands and drops the size letter.
      if (regs.ids[k] != 572) ours.mnemonic.pop_back();
      ours.operands.clear();
      theirs.operands.clear();
    }
    if (regs.ids[k] == 723) ours.operands.clear();  // fucompp: st(1) is in the record, not in objdump's text
    if (regs.ids[k] == 630 || regs.ids[k] == 631 || regs.ids[k] == 686) theirs.operands.clear();  // "(8087 only)"
    // bswap names its 32-bit register in every mode; objdump follows the operand size.
    if (regs.ids[k] == 59 && mode == 4) continue;
    if (regs.ids[k] == 297 && mode == 5) {
      // mov sreg, r/m16: the tables name the 16-bit register, objdump the 32-bit one.
      for (auto& o : ours.operands)
        if (o.size() == 2 && o[1] != 's') o = "e" + o;
    }
    if (ours.mnemonic != theirs.mnemonic || ours.operands != theirs.operands) {
      if (++mismatches <= 25) {
        ADD_FAILURE() << "id " << regs.ids[k] << " " << hex_text(regs.bytes[k]) << ": ours \"" << line
                      << "\", objdump \"" << oracle[k].text << "\"";
      }
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << regs.bytes.size() << " register forms";
  x86_dis_setup(9, 5, X86_DIS_OPTION_KEEP, 0, 0, nullptr);
}

TEST(ObjdumpText, RegisterFormsDestinationFirst) {
  if (!x86test::objdump_available()) GTEST_SKIP() << "objdump is not installed; text oracle skipped";
  compare_register_forms(5, "i386");
}

TEST(ObjdumpText, RegisterFormsSixteenBit) {
  if (!x86test::objdump_available()) GTEST_SKIP() << "objdump is not installed; text oracle skipped";
  compare_register_forms(4, "i8086");
}

}  // namespace

namespace {

// Round trip through the assembler: the other syntax's text in radix style 4
// assembles with `as --32`, and objdump then reads the same instruction back
// from gas's object as from the original bytes (the encodings may differ).
// Each instruction is aligned to 16 bytes on both sides so branch targets
// ("." relative) land on the same addresses. The text fixes below stand for
// known spelling differences, one per line.
std::string for_gas(std::string line, const x86_decode_record& r) {
  std::string t;
  for (char c : line)
    if (!(c == ' ' && (t.empty() || t.back() == ' '))) t += c;
  size_t space = t.find(' ');
  std::string name = t.substr(0, space), operands = space == std::string::npos ? "" : t.substr(space + 1);
  bool memory = r.operand1.kind == X86_OPERAND_MEMORY || r.operand3.kind == X86_OPERAND_MEMORY;
  if (name == "jmpf") name = "ljmp";                                                        // far jump through memory
  if (name == "leaven") name = "leavew";                                                    // 16-bit leave
  if (name == "fdisi" || name == "feni" || name == "fsetpm") name = "fn" + name.substr(1);  // no fwait
  if (name == "int" && operands == "0x3") return "int3";                                    // the breakpoint constant
  if (name == "int" && operands == "0x1") return "int1";
  if (operands.rfind("0x1, ", 0) == 0 && r.operand1.kind == X86_OPERAND_CONSTANT) {
    operands = operands.substr(5);  // the shift-by-one constant is implicit
  }
  if (name.rfind("fcmov", 0) == 0) operands += ", %st";  // gas names the st(0) destination
  if (name == "fucompp") operands.clear();               // st(1) is implicit for gas
  if (name.rfind("bound", 0) == 0) {                     // gas keeps the register first here
    size_t comma = operands.rfind(", %");
    operands = operands.substr(comma + 2) + ", " + operands.substr(0, comma);
  }
  if (memory && (name == "sldtl" || name == "strl" || name == "smswl")) name.pop_back();  // memory is 16-bit
  if (memory && r.id == 296) name = "movw";  // a segment register stored to memory
  std::string out = name + (operands.empty() ? "" : " " + operands);
  if (r.id == 199 && r.address_size == 32) out = "jecxz " + operands;  // one name for E3 here
  // 16-bit addressing in 32-bit code (jcxz carries it in its name).
  bool counts_cx = (r.id >= 277 && r.id <= 279) || string_instruction(r.id);
  if (r.address_size == 16 && (memory || counts_cx)) out = "addr16 " + out;
  return out;
}

// Encodings whose text reads back as an equivalent but different
// instruction: the 16-bit branch and stack forms whose names carry no size,
// x87 forms with st(0) on both sides, xchg eax with itself, int with 3, and
// segment loads (gas writes the 32-bit register form).
bool gas_picks_another_form(const Bytes& b, uint32_t id) {
  static const std::set<uint32_t> unsized_16 = {76,  78,  80,  82,  159, 245, 247, 249, 251,
                                                434, 435, 436, 437, 667, 682, 684, 702};
  bool has66 = std::find(b.begin(), b.end(), 0x66) != b.end() && b[0] == 0x66;
  if (has66 && unsized_16.count(id)) return true;
  if (b.size() >= 2 && b[b.size() - 2] == 0xDC && b.back() >= 0xC0 && (b.back() & 7) == 0) return true;
  if ((id == 568 || id == 571) && b.back() == 0xC0) return true;
  if (id == 189 && b.back() == 0x03) return true;
  return id == 297;
}

bool has_segment_override(const Bytes& b) {
  for (uint8_t v : b) {
    if (!is_prefix(v)) return false;
    if (v == 0x26 || v == 0x2E || v == 0x36 || v == 0x3E || v == 0x64 || v == 0x65) return true;
  }
  return false;
}

bool has_program(const char* name) {
  return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

// Destination-first names carry no operand size: the 16-bit stack forms
// without a register or memory operand cannot say they are 16-bit.
bool unsized_in_dest_first(const Bytes& b, uint32_t id) {
  static const std::set<uint32_t> ids = {193, 268, 356, 358, 360, 362, 364, 366, 368, 374,
                                         376, 378, 380, 382, 384, 386, 388, 390, 392};
  return b[0] == 0x66 && ids.count(id) != 0;
}

using GasFix = std::string (*)(std::string, const x86_decode_record&);

void round_trip(int syntax, int radix, GasFix fix, const char* directive) {
  ASSERT_EQ(x86_dis_setup(9, 5, 0, radix, syntax, x86_dis_default_symbol), X86_DIS_OK);
  Accepted all = accepted_cases(5);
  // Reserved forms gas does not know, and repeat prefixes it accepts only on
  // string instructions.
  static const std::set<uint32_t> not_assemblable = {86, 493, 735, 698};
  Accepted picked;
  std::vector<std::string> lines;
  x86test::Decoder d(9, 5);
  for (size_t k = 0; k < all.bytes.size(); ++k) {
    x86_decode_record r;
    d.decode(all.bytes[k], r);
    if (not_assemblable.count(r.id) || r.repeat_prefix != 0 || r.lock_count != 0) continue;
    if (oracle_rejects_on_purpose(all.bytes[k], r.id)) continue;
    uint32_t addr[2] = {0, 0};
    char text[512];
    uint32_t size = sizeof text;
    ASSERT_EQ(x86_dis_inst(addr, 0, all.bytes[k].data(), static_cast<uint32_t>(all.bytes[k].size()), nullptr, text,
                           &size, nullptr),
              X86_DIS_OK);
    std::string line(text);
    lines.push_back(fix(line.substr(line.find(": ") + 2), r));
    picked.bytes.push_back(all.bytes[k]);
    picked.ids.push_back(r.id);
  }
  char dir[] = "/tmp/x86gasXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      if (!std::getenv("X86_KEEP")) std::system(("rm -rf " + dir).c_str());
    }
  } cleanup{dir};
  std::string src = std::string(dir) + "/t.s", obj = std::string(dir) + "/t.o", errors = std::string(dir) + "/err";
  {
    std::ofstream f(src);
    f << directive << "\n";
    for (const auto& l : lines) f << ".p2align 4, 0x90\n" << l << "\n";
    f << ".p2align 4, 0x90\n";
  }
  int rc = std::system(("as --32 -o " + obj + " " + src + " 2> " + errors).c_str());
  std::ifstream err(errors);
  std::string e, first_errors;
  int error_count = 0;
  while (std::getline(err, e)) {
    if (e.find("Error") != std::string::npos && ++error_count <= 10) first_errors += e + "\n";
  }
  ASSERT_EQ(rc, 0) << error_count << " lines rejected:\n" << first_errors;
  // objdump of gas's object, slot by slot.
  FILE* p = popen(("objdump -d -z -M att --insn-width=15 " + obj).c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<x86test::OracleLine> back_lines = x86test::read_slots(p, lines.size());
  pclose(p);
  std::vector<std::string> back(lines.size());
  for (size_t k = 0; k < lines.size(); ++k) back[k] = back_lines[k].text;
  std::vector<x86test::OracleLine> original = x86test::objdump_slots(picked.bytes, "i386", "att");
  size_t mismatches = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    // Collapse runs of blanks: gas may pick an encoding whose text spaces alike.
    // Collapse blanks and drop the size-prefix words objdump prints for
    // prefixes that change nothing (the text cannot carry them).
    auto squeeze = [](std::string s) {
      std::string out;
      for (char c : s)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
      // No index is written ",%eiz,N" by objdump for a SIB byte with index 4.
      for (const char* scale : {",%eiz,1", ",%eiz,2", ",%eiz,4", ",%eiz,8"}) {
        size_t p;
        while ((p = out.find(scale)) != std::string::npos) out.erase(p, std::strlen(scale));
      }
      for (const char* empty : {"(,)", "()"}) {
        size_t p;
        while ((p = out.find(empty)) != std::string::npos) out.erase(p, std::strlen(empty));
      }
      // The other syntax has no text for a segment override that no memory
      // operand uses; objdump writes it as a word in front.
      for (const char* word : {"es ", "cs ", "ss ", "ds ", "fs ", "gs "}) {
        if (out.rfind(word, 0) == 0) out.erase(0, 3);
      }
      for (const char* word : {"data16 ", "addr16 ", "addr32 "}) {
        size_t p;
        while ((p = out.find(word)) != std::string::npos) out.erase(p, std::strlen(word));
      }
      // xchg of two registers: gas may encode them the other way round.
      if (out.rfind("xchg", 0) == 0 && out.find('(') == std::string::npos) {
        size_t sp = out.find(' '), comma = out.find(',');
        if (sp != std::string::npos && comma != std::string::npos) {
          std::string a = out.substr(sp + 1, comma - sp - 1), b = out.substr(comma + 1);
          if (b < a) std::swap(a, b);
          out = out.substr(0, sp + 1) + a + "," + b;
        }
      }
      return out;
    };
    if (gas_picks_another_form(picked.bytes[k], picked.ids[k])) continue;
    if (syntax == X86_SYNTAX_DEST_FIRST && unsized_in_dest_first(picked.bytes[k], picked.ids[k])) continue;
    // A string instruction prints its name alone in the other syntax, which
    // has no segment comment: an override of its source cannot show.
    if (syntax == X86_SYNTAX_ATT && string_instruction(picked.ids[k]) && has_segment_override(picked.bytes[k]))
      continue;
    if (squeeze(back[k]) != squeeze(original[k].text) && ++mismatches <= 25) {
      ADD_FAILURE() << "id " << picked.ids[k] << " " << hex_text(picked.bytes[k]) << ": \"" << lines[k]
                    << "\" came back as \"" << back[k] << "\", original \"" << original[k].text << "\"";
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << lines.size() << " lines";
}

// Destination-first text in radix style 3 under gas's destination-first
// syntax (.intel_syntax). Fixes: the "; es:" comment becomes an "es" prefix
// word in front, jcxz with a 32-bit address is jecxz, and fdisi/feni/fsetpm
// take their no-wait names.
std::string for_gas_intel(std::string line, const x86_decode_record& r) {
  std::string t;
  for (char c : line)
    if (!(c == ' ' && (t.empty() || t.back() == ' '))) t += c;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  size_t comment = t.find(" ; ");
  std::string seg;
  if (comment != std::string::npos) {
    seg = t.substr(comment + 3, 2) + " ";
    t = t.substr(0, comment);
  }
  if (r.id == 187 || r.id == 188) return seg + "int" + t.substr(4);  // the one-byte forms F1 and CC
  t = seg + t;
  for (const char* name : {"fdisi", "feni", "fsetpm"}) {
    if (t == name) t = std::string("fn") + (name + 1);
  }
  if (r.id == 199 && r.address_size == 32) t.replace(t.find("jcxz"), 4, "jecxz");
  if (t.rfind("fcmov", 0) == 0) t.insert(t.find(' ') + 1, "st, ");  // the st(0) destination
  if (t == "fucompp st(1)") t = "fucompp";
  // A zero displacement prints "+0": the target is the next instruction.
  if (t.size() > 3 && t.compare(t.size() - 3, 3, " +0") == 0) {
    t = t.substr(0, t.size() - 2) + "$+" + std::to_string(r.length);
  }
  // Size words the tables give where gas wants another or none (far pointers,
  // descriptor-table images, bound pairs, 16-bit selector operands, x87
  // environments): the instruction implies the size.
  static const std::set<uint32_t> implied_size = {53,  54,  76,  192, 251, 254, 255, 256, 257, 258, 259, 260, 261,
                                                  262, 263, 264, 265, 266, 267, 270, 271, 280, 281, 295, 296, 510,
                                                  511, 520, 521, 522, 523, 530, 531, 667, 668, 702, 703};
  if (r.id == 77 || r.id == 252) {
    // Far jumps and calls through memory: gas reads the far pointer's size.
    size_t p = t.find("DWORD PTR ");
    if (p != std::string::npos) t.replace(p, 10, "FWORD PTR ");
  }
  if (implied_size.count(r.id)) {
    for (const char* word : {"DWORD PTR ", "WORD PTR "}) {
      size_t p = t.find(word);
      if (p != std::string::npos) t.erase(p, std::strlen(word));
    }
  }
  bool memory = r.operand1.kind == X86_OPERAND_MEMORY || r.operand3.kind == X86_OPERAND_MEMORY;
  bool counts_cx = (r.id >= 277 && r.id <= 279) || string_instruction(r.id);
  if (r.address_size == 16 && (memory || counts_cx)) t = "addr16 " + t;
  return t;
}

TEST(GasRoundTrip, OtherSyntaxAssemblesBack) {
  if (!x86test::objdump_available() || !has_program("as")) GTEST_SKIP() << "binutils missing; round trip skipped";
  round_trip(X86_SYNTAX_ATT, 4, for_gas, "");
}

TEST(GasRoundTrip, DestinationFirstAssemblesBack) {
  if (!x86test::objdump_available() || !has_program("as")) GTEST_SKIP() << "binutils missing; round trip skipped";
  round_trip(X86_SYNTAX_DEST_FIRST, 3, for_gas_intel, ".intel_syntax noprefix");
}

}  // namespace
