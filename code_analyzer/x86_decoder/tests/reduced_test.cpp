// The reduced decoder (the JIT dump writer's build): the same ids and
// lengths from a byte count, only id and length handed back, and the fields
// it leaves out stay zero.
#include <gtest/gtest.h>

#include "bounds_property.h"
#include "test_support.h"

namespace {

using x86test::Decoder;
using x86test::hex;

// A negative length hands over every byte of the text; otherwise length is the count passed. id
// and inst_length are the expected outputs, both 0 in rows whose status is a failure.
struct ShortCase {
  const char* name;
  const char* bytes;
  int length;
  int status;
  uint32_t id, inst_length;
};

class ReducedShort : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ReducedShort, IdAndLength) {
  const ShortCase& c = GetParam();
  Decoder d(9, 0);
  auto b = hex(c.bytes);
  // Both start at 99, a value no row expects, so the failure rows also prove that the call writes
  // zeros instead of leaving its outputs untouched.
  uint32_t id = 99, length = 99;
  uint32_t n = c.length < 0 ? static_cast<uint32_t>(b.size()) : static_cast<uint32_t>(c.length);
  EXPECT_EQ(x86_decoder_decode_short(d.handle, b.data(), n, &id, &length), c.status);
  EXPECT_EQ(id, c.id);
  EXPECT_EQ(length, c.inst_length);
}

// Lengths count prefixes and displacement: 8B 84 8D plus four displacement bytes gives 7, and F2
// 0F 58 C1 gives 4. In the cut row, ModRM 83 calls for a four-byte displacement, so the
// instruction needs 6 bytes and has 4.
INSTANTIATE_TEST_SUITE_P(Cases, ReducedShort,
                         ::testing::Values(ShortCase{"add", "01 D8", -1, X86_OK, 33, 2},
                                           ShortCase{"call_rel32", "E8 10 00 00 00", -1, X86_OK, 81, 5},
                                           ShortCase{"sib_disp32", "8B 84 8D 00 01 00 00", -1, X86_OK, 294, 7},
                                           ShortCase{"pause", "F3 90", -1, X86_OK, 1009, 2},
                                           ShortCase{"addsd", "F2 0F 58 C1", -1, X86_OK, 864, 4},
                                           ShortCase{"fnsave", "DD 30", -1, X86_OK, 685, 2},
                                           ShortCase{"cut_is_a_failure", "8B 83 01 02", 4, X86_NEED_BYTES, 0, 0},
                                           ShortCase{"bad_lock", "F0 01 D8", -1, X86_BAD_LOCK, 0, 0},
                                           ShortCase{"no_entry", "0F FF", -1, X86_NO_ENTRY, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reduced, LeavesOutTheListedFields) {
  Decoder d;
  // The value is attached to id 294, the very instruction decoded next, so the zero caller_value
  // below means it was left out and not that none was set.
  x86_decoder_set_inst_data(d.handle, 294, 1234);
  x86_decode_record r;
  // The bytes name everything the zero checks look for: 26 is a segment prefix, and SIB 8D encodes
  // base EBP, index ECX and scale 4. Bytes without them would make those checks pass for the wrong
  // reason.
  ASSERT_EQ(d.decode(hex("26 8B 44 8D 10"), r), X86_OK);
  EXPECT_EQ(r.id, 294u);
  EXPECT_EQ(r.length, 5);
  EXPECT_EQ(r.operand1.kind, X86_OPERAND_MEMORY);
  EXPECT_EQ(r.operand1.disp, 16);
  EXPECT_EQ(r.operand3.reg_id, X86_REG_EAX);
  EXPECT_EQ(r.modrm, 0x44);
  EXPECT_EQ(r.sib, 0x8D);
  EXPECT_EQ(r.segment_count, 1);
  // Left out: base, index, scale, segment, register class and number, value
  // sizes, access marks, caller value.
  EXPECT_EQ(r.operand1.base_id, 0u);
  EXPECT_EQ(r.operand1.index_id, 0u);
  EXPECT_EQ(r.operand1.scale, 0u);
  EXPECT_EQ(r.operand1.seg_id, 0u);
  EXPECT_EQ(r.operand3.reg_class, 0u);
  EXPECT_EQ(r.operand1.disp_size, 0u);
  EXPECT_EQ(r.caller_value, 0u);
  ASSERT_EQ(d.decode(hex("01 D8"), r), X86_OK);
  EXPECT_EQ(r.operand3.access, 0u);
  ASSERT_EQ(d.decode(hex("66 37"), r), X86_OK);  // no implicit-size adjustment
  EXPECT_EQ(r.implicit_size, 2u);
  ASSERT_EQ(d.decode(hex("DD 30"), r), X86_OK);  // no x87 opcode
  EXPECT_EQ(r.fp_opcode, 0u);
  ASSERT_EQ(d.decode(hex("CD 81"), r), X86_OK);  // the value, without its size and 64-bit words
  // The immediate byte 81 is 129 unsigned and is sign-extended to 129 - 256 = -127. The high part
  // stays 0 although the value is negative.
  EXPECT_EQ(r.operand1.value, -127);
  EXPECT_EQ(r.operand1.value_hi, 0u);
}

// A missing entry can come from the environment as well as from the bytes: the first decoder
// lowers the cpu from the helper's default 9 to 2, the second keeps 9 and changes the mode from 5
// to 6.
TEST(Reduced, KeepsTheRules) {
  Decoder d(2, 5);
  uint32_t id = 0, length = 0;
  auto ud2 = hex("0F 0B");
  EXPECT_EQ(x86_decoder_decode_short(d.handle, ud2.data(), 2, &id, &length), X86_NO_ENTRY);
  Decoder d6(9, 6);
  auto arpl = hex("63 C1");
  EXPECT_EQ(x86_decoder_decode_short(d6.handle, arpl.data(), 2, &id, &length), X86_NO_ENTRY);
}

TEST(ReducedBounds, TruncationAndExactBuffers) {
  Decoder d;
  x86test::check_truncation_property(d.handle, 3000);
}

}  // namespace
