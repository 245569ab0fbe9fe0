// Tests of the 64-bit bundle decoder stand-in: decoded bundles printed in the
// assembler's syntax and compared with GNU objdump's disassembly of the same
// bytes (binutils-multiarch), static information, and bad input.
#include "rundex/rundex.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "rundex/test_bundles.h"
#include "testkit/testkit.h"

namespace {

using rundex_testing::kBundles;
using testkit::FromHex;

// Indexed by the full 5-bit template, so names come in pairs that differ just in their final stop.
// The empty entries are reserved templates, which the decoder refuses before a name is needed.
const char* kTemplateNames[32] = {"MII", "MII", "MII", "MII", "MLX", "MLX", "",    "",    "MMI", "MMI", "MMI",
                                  "MMI", "MFI", "MFI", "MMF", "MMF", "MIB", "MIB", "MBB", "MBB", "",    "",
                                  "BBB", "BBB", "MMB", "MMB", "",    "",    "MFB", "MFB", "",    ""};

std::string Hex(std::uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

// Puts the two stored halves back together. The cast restores the sign, so two words of all ones
// read as -1.
std::int64_t Imm(const KqOperand& op) {
  return static_cast<std::int64_t>(std::uint64_t{op.imm_high} << 32 | op.imm_low);
}

// A class without a letter prints as "?", which shows up as a mismatch against the listing.
std::string Reg(std::uint32_t cls, std::uint32_t n) {
  const char* prefix = cls == kRegClassGeneral     ? "r"
                       : cls == kRegClassFloat     ? "f"
                       : cls == kRegClassPredicate ? "p"
                       : cls == kRegClassBranch    ? "b"
                                                   : "?";
  return prefix + std::to_string(n);
}

// `hex` changes immediates alone; an IP-relative operand prints as the absolute hexadecimal
// address of its target.
std::string Operand(const KqOperand& op, std::uint64_t bundle, bool hex) {
  switch (op.kind) {
    case kOperandRegister: return Reg(op.reg_class, op.reg_number);
    case kOperandMemory: return "[" + Reg(op.base_class, op.base_number) + "]";
    case kOperandImmediate: return hex ? Hex(static_cast<std::uint64_t>(Imm(op))) : std::to_string(Imm(op));
    case kOperandIpRelative:
      // The displacement is widened as a signed number before the add: 0xFFFFFFE0 is -32, so from
      // a bundle at 0x40 the target is 0x20.
      return Hex(bundle +
                 static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(op.displacement))));
  }
  return "?";
}

// Prints one decoded instruction as the assembler writes it.
std::string Format(const KqDecodedInst& d, const KqStaticInfo& info, std::uint64_t bundle) {
  static const char* const kWhether[] = {".sptk", ".spnt", ".dptk", ".dpnt"};
  std::string m = info.mnemonic;
  std::string text;
  const KqOperand* src = d.sources;
  auto list = [&](const KqOperand* ops, std::uint32_t n, bool hex) {
    std::string s;
    for (std::uint32_t i = 0; i < n; ++i) s.append(i ? "," : "").append(Operand(ops[i], bundle, hex));
    return s;
  };
  const std::string dests = list(d.destinations, d.destination_count, false);
  // rfind with position 0 can match at the start alone, so this is a prefix test that takes in the
  // nop of each unit.
  if (m.rfind("nop", 0) == 0) {
    text = m + " " + Hex(static_cast<std::uint64_t>(Imm(src[0])));
  } else if (m == "movl") {
    text = m + " " + dests + "=" + Hex(static_cast<std::uint64_t>(Imm(src[0])));
  } else if (m == "alloc") {
    // ar.pfs is an implicit source and not a stored operand, so its name is written out here,
    // followed by the three frame sizes.
    text = m + " " + dests + "=ar.pfs," + list(src, 3, false);
  } else if (d.id == 386) {  // move to a branch register, with its tag
    const char* wh[] = {".sptk", "", ".dptk", ""};
    // Bits 0-1 of the hints choose the suffix and bit 4 adds ".imp". The tag is stored relative to
    // the bundle, so the bundle address is added back.
    text = m + wh[d.hints & 3] + ((d.hints & 16) ? ".imp" : "") + " " + dests + "=" + Operand(src[0], bundle, false) +
           "," + Hex(bundle + static_cast<std::uint64_t>(Imm(src[1])));
  } else if (m.rfind("br.", 0) == 0) {
    std::string name = m;
    // An unconditional br.cond with hint 0 is spelled plain "br", without ".sptk"; with any other
    // hint or predicate it keeps its full name.
    if (m == "br.cond" && d.qp == 0 && (d.hints & 3) == 0)
      name = "br";
    else
      name += kWhether[d.hints & 3];
    name += (d.hints & 4) ? ".many" : ".few";
    if (d.hints & 8) name += ".clr";
    text = name + " " + (d.destination_count ? dests + "=" : "") + list(src, d.source_count, false);
  } else if (m.rfind("fma", 0) == 0) {
    text = m + ".s" + std::to_string(d.hints & 3) + " " + dests + "=" + list(src, d.source_count, false);
  } else if ((d.id == 13 && Imm(src[0]) == 0) || (d.id == 18 && src[1].reg_number == 0)) {
    // Two ids have a "mov" spelling. Id 13 takes it when its immediate is 0, and then source 1 is
    // the register to show; id 18 takes it when its second register is number 0, and then source 0
    // is.
    text = "mov " + dests + "=" + Operand(d.id == 13 ? src[1] : src[0], bundle, false);
  } else {
    text = m + " " + dests + "=" + list(src, d.source_count, false);
  }
  if (d.qp != 0) {
    char qp[16];
    // Two digits, as in "(p07) ". Predicate 0 is left out altogether.
    std::snprintf(qp, sizeof qp, "(p%02u) ", d.qp);
    text = qp + text;
  }
  if (d.placement & kPlaceStop) text += ";;";
  return text;
}

// Reduces each run of spaces or tabs to one space. Both sides go through it, so column padding in
// the listing cannot cause a mismatch.
std::string Normalize(const std::string& s) {
  std::istringstream in(s);
  std::string word, out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

// Asks in two ways, through the list of targets and through the help text, and one hit is enough.
// The shell returns the status of grep, which is 0 on a match.
bool ObjdumpKnowsBundles() {
  return std::system("objdump -i 2>/dev/null | grep -q '^ia64$'") == 0 ||
         std::system("objdump --help 2>/dev/null | grep -q ia64") == 0;
}

class Decoder : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = kq_decoder_open();
    ASSERT_GE(handle_, 0);
  }
  void TearDown() override { EXPECT_EQ(kq_decoder_close(handle_), kRundexOk); }
  // Answers null for an unknown id. The result points into the decoder's own table and must not be
  // freed.
  const KqStaticInfo* Info(std::uint32_t id) {
    std::uintptr_t out[3] = {};
    if (kq_decoder_inst_static_info(handle_, id, out) != kRundexOk) return nullptr;
    return reinterpret_cast<const KqStaticInfo*>(out[1]);
  }
  std::int32_t handle_ = -1;
};

TEST_F(Decoder, BundlesMatchObjdumpDisassembly) {
  if (!ObjdumpKnowsBundles()) GTEST_SKIP() << "objdump without the 64-bit bundle target (binutils-multiarch)";
  // The process id in the name keeps test runs at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("rundex-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto bin = dir / "bundles.bin";
  {
    // The inner block closes the stream, so the bytes are on disk before objdump opens the file.
    std::ofstream f(bin, std::ios::binary);
    for (const char* hex : kBundles) {
      const auto bytes = FromHex(hex);
      f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
  const auto listing = dir / "listing.txt";
  // A raw binary is listed from address 0, so bundle b lies at b * 16, the same address that
  // Format is given below.
  const std::string cmd = "objdump -D -b binary -m ia64 " + bin.string() + " > " + listing.string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Each instruction line is "addr:<TAB>bytes<TAB>text"; long-instruction tails have no text.
  std::vector<std::string> theirs;
  std::ifstream in(listing);
  for (std::string line; std::getline(in, line);) {
    const auto first = line.find('\t');
    // Drops headings and blank lines. A missing colon gives npos, which is greater than any tab
    // position, so such lines are skipped too.
    if (first == std::string::npos || line.find(':') > first) continue;
    const auto second = line.find('\t', first + 1);
    if (second == std::string::npos) continue;
    const std::string text = Normalize(line.substr(second + 1));
    if (!text.empty()) theirs.push_back(text);
  }
  std::filesystem::remove_all(dir);

  std::vector<std::string> ours;
  // Runs in step with `ours` and marks the entries the decoder could not name, whose text is just
  // "?".
  std::vector<bool> unknown;
  for (std::size_t b = 0; b < std::size(kBundles); ++b) {
    const auto bytes = FromHex(kBundles[b]);
    KqBundle bundle{};
    ASSERT_EQ(kq_decoder_decode_bundle(handle_, bytes.data(), 16, &bundle), kRundexOk) << kBundles[b];
    for (std::uint32_t i = 0; i < bundle.count; ++i) {
      const KqDecodedInst& d = bundle.inst[i];
      std::string text = "?";
      if (bundle.error[i] == 0) {
        const KqStaticInfo* info = Info(d.id);
        ASSERT_NE(info, nullptr) << d.id;
        text = Format(d, *info, b * 16);
      }
      // The listing shows the template in brackets before the first instruction of a bundle, so it
      // is added for index 0 alone.
      if (i == 0) text = "[" + std::string(kTemplateNames[bundle.template_number]) + "] " + text;
      ours.push_back(Normalize(text));
      unknown.push_back(bundle.error[i] != 0);
    }
  }
  // The loop pairs the lists by index, so one extra or missing line would shift all that follow. A
  // long instruction counts once on either side.
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (unknown[i]) {
      // What the table lacks must be something it does not claim to know.
      EXPECT_TRUE(theirs[i].find("break") != std::string::npos || theirs[i].find("data8") != std::string::npos)
          << theirs[i];
    } else {
      EXPECT_EQ(ours[i], theirs[i]) << "instruction " << i;
    }
  }
}

TEST_F(Decoder, PlacementSpanAndSlotKinds) {
  // MLX with a stop: the long instruction sits in slot 1, spans two slots, ends the bundle.
  auto bytes = FromHex("0528000c00d6ffffffff7f20f0f7ff6f");
  KqBundle b{};
  ASSERT_EQ(kq_decoder_decode_bundle(handle_, bytes.data(), 16, &b), kRundexOk);
  ASSERT_EQ(b.count, 2u);
  EXPECT_EQ(b.inst[1].id, 1977u);
  EXPECT_EQ(b.inst[1].slot, 1u);
  EXPECT_EQ(b.inst[1].span, 2u);
  EXPECT_EQ(b.inst[1].slot_kind, kSlotKindLong);
  EXPECT_EQ(b.inst[1].placement, kPlaceStop | kPlaceLastInBundle | kPlaceLong);
  // The stop after slot 2 belongs to the long instruction, so slot 0 has no placement bits.
  EXPECT_EQ(b.inst[0].placement, 0u);
  EXPECT_EQ(b.inst[0].flags & kInstBaseUpdate, kInstBaseUpdate);

  // M;;MI;;: stops after slots 0 and 2; ALU compare in the integer slot.
  bytes = FromHex("0b00180a801100401c102320382008c0");
  ASSERT_EQ(kq_decoder_decode_bundle(handle_, bytes.data(), 16, &b), kRundexOk);
  EXPECT_EQ(b.stop_mask, 5u);
  EXPECT_EQ(b.inst[0].placement, kPlaceStop);
  EXPECT_EQ(b.inst[1].placement, 0u);
  EXPECT_EQ(b.inst[2].placement, kPlaceStop | kPlaceLastInBundle);
  EXPECT_EQ(b.inst[0].slot_kind, kSlotKindMemory);
  EXPECT_EQ(b.inst[2].slot_kind, kSlotKindAlu);

  // The single-instruction call gives the same record as the bundle's slot.
  KqDecodedInst one{};
  ASSERT_EQ(kq_decoder_decode(handle_, bytes.data(), 16, 0x1002, 0, &one), kRundexOk);
  // Comparing whole records works because DecodeSlot clears all 644 bytes first and stores no part
  // of the address.
  EXPECT_EQ(std::memcmp(&one, &b.inst[2], sizeof one), 0);
}

TEST_F(Decoder, QualifyingPredicateAndBranchFlags) {
  // (p07) br.cond in slot 2 of an MIB bundle.
  const auto bytes = FromHex("1020014a0810603001808303e0ffff48");
  KqBundle b{};
  ASSERT_EQ(kq_decoder_decode_bundle(handle_, bytes.data(), 16, &b), kRundexOk);
  const KqDecodedInst& br = b.inst[2];
  EXPECT_EQ(br.id, 1301u);
  EXPECT_EQ(br.qp, 7u);
  EXPECT_NE(br.predicated, 0u);
  EXPECT_EQ(br.flags & kInstBranch, kInstBranch);
  EXPECT_EQ(br.sources[0].kind, kOperandIpRelative);
  // The analyzer reads the displacement at byte 88 of the record.
  std::int32_t displacement = 0;
  // 88 is the start of the sources, 20, plus the displacement's offset of 68 within an operand.
  std::memcpy(&displacement, reinterpret_cast<const char*>(&br) + 88, 4);
  EXPECT_EQ(displacement, -32);
}

// One expected row. Two codes are enough to check the first code and the 0 that ends the list.
struct StaticCase {
  std::uint32_t id;
  const char* mnemonic;
  std::uint32_t call_kind;
  std::array<std::uint8_t, 2> dests;  // first two implicit destination codes
  std::array<std::uint8_t, 2> srcs;
  std::uint32_t attributes;
};

TEST_F(Decoder, StaticInformationOfKnownIds) {
  const StaticCase cases[] = {
      {2, "add", kCallKindNone, {0, 0}, {0, 0}, 0},
      {9, "cmp.eq.unc", kCallKindNone, {0, 0}, {0, 0}, kStaticAnyPredicate},
      {21, "alloc", kCallKindNone, {0, 0}, {15, 0}, 0},
      {406, "ld8", kCallKindNone, {0, 0}, {0, 0}, 0},
      {1302, "br.call", kCallKindCall, {15, 0}, {14, 0}, 0},
      {1303, "br.ret", kCallKindReturn, {14, 0}, {15, 0}, 0},
      {1304, "br.cloop", kCallKindLoop, {1, 0}, {1, 0}, 0},
      {1977, "movl", kCallKindNone, {0, 0}, {0, 0}, 0},
  };
  for (const auto& c : cases) {
    std::uintptr_t out[3] = {};
    ASSERT_EQ(kq_decoder_inst_static_info(handle_, c.id, out), kRundexOk) << c.id;
    EXPECT_EQ(out[0], c.id);
    EXPECT_EQ(out[2], sizeof(KqStaticInfo));
    // Reads by byte offset and not by field name, so a moved field fails here even if the code
    // that uses its name still compiles.
    const auto* raw = reinterpret_cast<const std::uint8_t*>(out[1]);
    ASSERT_NE(raw, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(raw + 16), c.mnemonic);
    std::uint32_t word = 0;
    std::memcpy(&word, raw + 4, 4);
    EXPECT_EQ(word, c.call_kind) << c.id;
    EXPECT_EQ(raw[92], c.dests[0]) << c.id;
    EXPECT_EQ(raw[93], c.dests[1]) << c.id;
    EXPECT_EQ(raw[100], c.srcs[0]) << c.id;
    EXPECT_EQ(raw[101], c.srcs[1]) << c.id;
    std::memcpy(&word, raw + 136, 4);
    EXPECT_EQ(word, c.attributes) << c.id;
  }
}

TEST_F(Decoder, UnknownIdsHaveNoStaticInformation) {
  // 2010 is the last index of the decoder's id table and 2011 the first beyond it, so both the
  // empty entry and the range check are tested. The last value is kRundexNoId itself.
  for (std::uint32_t id : {0u, 1u, 191u, 1000u, 2010u, 2011u, 0xFFFFFFFFu}) {
    // Filled with 7 so that a 0 in out[1] proves the call wrote it.
    std::uintptr_t out[3] = {7, 7, 7};
    EXPECT_EQ(kq_decoder_inst_static_info(handle_, id, out), kRundexUnknownId) << id;
    EXPECT_EQ(out[1], 0u) << id;
  }
}

TEST_F(Decoder, BadInputIsRefused) {
  // A bundle with a valid template, so each refusal below comes from the argument that was
  // changed.
  const auto bytes = FromHex("004024140020b060340a40c0f1803c80");
  KqBundle b{};
  KqDecodedInst d{};
  std::uintptr_t out[3];
  EXPECT_EQ(kq_decoder_decode_bundle(handle_, nullptr, 16, &b), kRundexBadArgument);
  EXPECT_EQ(kq_decoder_decode_bundle(handle_, bytes.data(), 15, &b), kRundexBadArgument);
  EXPECT_EQ(kq_decoder_decode_bundle(handle_, bytes.data(), 16, nullptr), kRundexBadArgument);
  EXPECT_EQ(kq_decoder_decode(handle_, bytes.data(), 16, 3, 0, &d), kRundexBadArgument);
  EXPECT_EQ(kq_decoder_inst_static_info(handle_, 2, nullptr), kRundexBadArgument);
  // 16 is the first number past the handle table, and -1 is what a failed open returns.
  for (std::int32_t bad : {-1, 99, static_cast<std::int32_t>(kRundexMaxHandles)}) {
    EXPECT_EQ(kq_decoder_decode_bundle(bad, bytes.data(), 16, &b), kRundexBadHandle);
    EXPECT_EQ(kq_decoder_decode(bad, bytes.data(), 16, 0, 0, &d), kRundexBadHandle);
    EXPECT_EQ(kq_decoder_inst_static_info(bad, 2, out), kRundexBadHandle);
    EXPECT_EQ(kq_decoder_setenv(bad, 4, 5), kRundexBadHandle);
    EXPECT_EQ(kq_decoder_close(bad), kRundexBadHandle);
  }
  EXPECT_EQ(kq_decoder_setenv(handle_, 4, 8), kRundexOk);
  // Reserved templates decode nothing; the slot of a long instruction's
  // immediate half starts no instruction.
  for (std::uint8_t reserved : {6, 7, 0x14, 0x15, 0x1A, 0x1B, 0x1E, 0x1F}) {
    auto r = bytes;
    // Replaces the five template bits and keeps the upper three, which already belong to slot 0.
    r[0] = static_cast<std::uint8_t>((r[0] & 0xE0) | reserved);
    EXPECT_EQ(kq_decoder_decode_bundle(handle_, r.data(), 16, &b), kRundexReservedTemplate);
    // The record is cleared before the template is looked at, so `b` holds no count from an
    // earlier decode.
    EXPECT_EQ(b.count, 0u);
  }
  const auto mlx = FromHex("0400000001809a78563412600497f766");
  EXPECT_EQ(kq_decoder_decode(handle_, mlx.data(), 16, 2, 0, &d), kRundexBadArgument);
}

TEST(DecoderHandles, TableIsBoundedAndReusable) {
  std::vector<std::int32_t> handles;
  // Opens until the table is full. The count of 16 holds only if no other handle is open, which is
  // why the fixture closes its own after each test.
  for (std::int32_t h; (h = kq_decoder_open()) >= 0;) handles.push_back(h);
  EXPECT_EQ(handles.size(), kRundexMaxHandles);
  EXPECT_EQ(kq_decoder_open(), -1);
  ASSERT_EQ(kq_decoder_close(handles.back()), kRundexOk);
  EXPECT_EQ(kq_decoder_close(handles.back()), kRundexBadHandle);
  // The handle just closed is the single free entry, so open must return that number again.
  EXPECT_EQ(kq_decoder_open(), handles.back());
  // Empties the table again, so tests that run later in this process can still open a handle.
  for (std::int32_t h : handles) EXPECT_EQ(kq_decoder_close(h), kRundexOk);
}

}  // namespace
