// Differential check of instruction lengths against GNU objdump over a corpus
// that walks the opcode maps: every one-byte and 0F opcode with every ModRM
// byte, the mandatory-prefix forms, every SIB byte, the 66 and 67 prefixes,
// the x87 escapes, in 32-bit and 16-bit modes. Wherever the decoder accepts an
// encoding, objdump must decode it too, with the same length. Skipped with a
// message when objdump is not installed.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "objdump_oracle.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t kTail[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D};

bool is_prefix(uint8_t b) {
  switch (b) {
    case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:
    case 0x66: case 0x67: case 0xF0: case 0xF2: case 0xF3: return true;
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
  const uint8_t some_modrm[] = {0x00, 0x05, 0x0C, 0x14, 0x1D, 0x24, 0x2B, 0x34, 0x3F, 0x44, 0x4D,
                                0x56, 0x64, 0x7E, 0x84, 0x8D, 0x95, 0xBC, 0xC0, 0xC1, 0xCA,
                                0xD3, 0xDC, 0xE5, 0xEE, 0xF7, 0xF8, 0xFF};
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
  std::set<Bytes> seen;
  x86test::Decoder d(9, mode);
  for (const Bytes& c : corpus()) {
    Bytes slot(16, 0x90);
    std::copy(c.begin(), c.end(), slot.begin());
    x86_decode_record r;
    if (d.decode(slot, r, 16) != X86_OK || excluded(c, r)) continue;
    Bytes cut(slot.begin(), slot.begin() + r.length);
    if (!seen.insert(cut).second) continue;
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
        ADD_FAILURE() << "id " << a.ids[k] << " bytes " << hex_text(a.bytes[k]) << "ours "
                      << a.bytes[k].size() << ", objdump " << o.length << " \"" << o.text << "\"";
      }
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << a.bytes.size() << " accepted encodings";
  // The corpus reaches nearly every id (the excluded reserved forms aside).
  EXPECT_GT(ids.size(), 990u);
}

TEST(ObjdumpLengths, ThirtyTwoBitMode) { compare_lengths(5, "i386"); }
TEST(ObjdumpLengths, SixteenBitMode) { compare_lengths(4, "i8086"); }

}  // namespace
