// Decoding: status, id and length for the edge cases of the rules, the fields
// of the telling encodings, prefixes and mandatory prefixes, and the flag words
// of the rows whose values are stated.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

using x86test::Decoder;
using x86test::hex;

// One decode with its full expected outcome. The id and length are stated for failures too, since
// a rejected instruction can still be identified; id 0 goes with input for which no instruction
// was identified.
struct StatusCase {
  const char* name;
  int cpu, mode;
  const char* bytes;
  int length;  // -1: all the bytes
  int status;
  uint32_t id;
  uint32_t length_field;
};

class DecodeStatus : public ::testing::TestWithParam<StatusCase> {};

// The record is compared whatever the status is, so a change that leaves id or length unfilled on
// an error path fails here.
TEST_P(DecodeStatus, StatusIdAndLength) {
  const StatusCase& c = GetParam();
  Decoder d(c.cpu, c.mode);
  x86_decode_record r;
  EXPECT_EQ(d.decode(hex(c.bytes), r, c.length), c.status);
  EXPECT_EQ(r.id, c.id);
  EXPECT_EQ(r.length, c.length_field);
}

std::string repeat66(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "66 ";
  return s;
}
// Fourteen prefixes and one opcode byte make exactly 15 bytes, the longest x86 instruction. These
// strings live at namespace scope because the cases below keep only their c_str() pointers.
const std::string kFourteen = repeat66(14) + "90";
// One byte over the limit. The case expects length 16 and id 0, so the decoder gives up before it
// names the instruction.
const std::string kFifteen = repeat66(15) + "90";
// Again 15 bytes, this time with a two-byte instruction. The expected id is 32 and not the 33 of a
// plain 01 D8, because the 66 prefix selects the 16-bit form.
const std::string kThirteenAdd = repeat66(13) + "01 D8";

// Many cases are pairs on either side of a limit: cmov is refused on model 3 and accepted on 4,
// and predicate 7 passes where 8 does not, with the same id and length both times. A cut
// instruction reports the length it needs: 8B 83 takes a four-byte displacement, so four supplied
// bytes still give length 6. A refused memory form may report less: F2 0F D6 05 stops at 4,
// without its displacement.
INSTANTIATE_TEST_SUITE_P(
    Rules, DecodeStatus,
    ::testing::Values(StatusCase{"add_reg_reg", 9, 5, "01 D8", -1, X86_OK, 33, 2},
                      StatusCase{"lock_on_register_dest", 9, 5, "F0 01 D8", -1, X86_BAD_LOCK, 33, 3},
                      StatusCase{"lock_on_memory_dest", 9, 5, "F0 01 18", -1, X86_OK, 33, 3},
                      StatusCase{"lock_xchg_87", 9, 5, "F0 87 18", -1, X86_OK, 571, 3},
                      StatusCase{"lock_xchg_86", 9, 5, "F0 86 18", -1, X86_OK, 569, 3},
                      StatusCase{"lock_nop", 9, 5, "F0 90", -1, X86_BAD_LOCK, 568, 2},
                      StatusCase{"lock_on_cmp_memory", 9, 5, "F0 39 18", -1, X86_BAD_LOCK, 135, 3},
                      StatusCase{"fourteen_prefixes_fit", 9, 5, kFourteen.c_str(), -1, X86_OK, 567, 15},
                      StatusCase{"fifteen_prefixes_too_long", 9, 5, kFifteen.c_str(), -1, X86_TOO_LONG, 0, 16},
                      StatusCase{"thirteen_prefixes_add", 9, 5, kThirteenAdd.c_str(), -1, X86_OK, 32, 15},
                      StatusCase{"cut_displacement", 9, 5, "8B 83 01 02", 4, X86_NEED_BYTES, 294, 6},
                      StatusCase{"true_length_is_enough", 9, 5, "8B 83 01 02 03 04", 6, X86_OK, 294, 6},
                      StatusCase{"one_short", 9, 5, "8B 83 01 02 03 04", 5, X86_NEED_BYTES, 294, 6},
                      StatusCase{"no_bytes_at_all", 9, 5, "90", 0, X86_NEED_BYTES, 0, 1},
                      StatusCase{"prefix_then_nothing", 9, 5, "66", -1, X86_NEED_BYTES, 0, 2},
                      StatusCase{"two_byte_cut", 9, 5, "0F", -1, X86_NEED_BYTES, 0, 2},
                      StatusCase{"no_entry", 9, 5, "0F FF", -1, X86_NO_ENTRY, 0, 2},
                      StatusCase{"no_entry_0f38", 9, 5, "0F 38 00 C0", -1, X86_NO_ENTRY, 0, 2},
                      StatusCase{"ud2_model_9", 9, 5, "0F 0B", -1, X86_OK, 1010, 2},
                      StatusCase{"ud2_model_2_filled", 2, 5, "0F 0B", -1, X86_NO_ENTRY, 1010, 2},
                      StatusCase{"cmov_model_3", 3, 5, "0F 44 C1", -1, X86_OK, 112, 3},
                      StatusCase{"cmov_model_4", 4, 5, "0F 44 C1", -1, X86_NO_ENTRY, 112, 3},
                      StatusCase{"arpl_mode_2", 9, 2, "63 C1", -1, X86_NO_ENTRY, 52, 2},
                      StatusCase{"arpl_mode_6", 9, 6, "63 C1", -1, X86_NO_ENTRY, 52, 2},
                      StatusCase{"arpl_mode_5", 9, 5, "63 C1", -1, X86_OK, 52, 2},
                      StatusCase{"fcomi_mode_3", 9, 3, "DB F0", -1, X86_NO_ENTRY, 611, 2},
                      StatusCase{"sreg_6", 9, 5, "8E F0", -1, X86_BAD_OPERAND, 297, 2},
                      StatusCase{"mov_to_cs", 9, 5, "8E C8", -1, X86_BAD_OPERAND, 297, 2},
                      StatusCase{"cr1", 9, 5, "0F 22 C8", -1, X86_BAD_OPERAND, 304, 3},
                      StatusCase{"cr4", 9, 5, "0F 22 E0", -1, X86_OK, 304, 3},
                      StatusCase{"cr5", 9, 5, "0F 20 E8", -1, X86_BAD_OPERAND, 305, 3},
                      StatusCase{"lea_register", 9, 5, "8D C0", -1, X86_BAD_OPERAND, 267, 2},
                      StatusCase{"memory_only_with_disp_kept_length", 9, 5, "0F 01 C8", -1, X86_BAD_OPERAND, 511, 3},
                      StatusCase{"register_only_memory_form", 9, 5, "F2 0F D6 05 00 00 00 00", -1, X86_BAD_OPERAND, 921,
                                 4},
                      StatusCase{"maskmovdqu_memory", 9, 5, "66 0F F7 00", -1, X86_BAD_OPERAND, 1003, 4},
                      StatusCase{"cmpss_predicate_8", 9, 5, "F3 0F C2 C1 08", -1, X86_BAD_OPERAND, 835, 5},
                      StatusCase{"cmpss_predicate_7", 9, 5, "F3 0F C2 C1 07", -1, X86_OK, 835, 5},
                      StatusCase{"cmpps_predicate_9", 9, 5, "0F C2 C1 09", -1, X86_OK, 834, 4},
                      StatusCase{"prefetch_register_form", 9, 5, "0F 18 C8", -1, X86_BAD_OPERAND, 859, 3},
                      StatusCase{"zalloc_register_form", 9, 5, "0F C7 D0", -1, X86_BAD_OPERAND, 735, 3},
                      StatusCase{"fxsave_model_5", 5, 5, "0F AE 00", -1, X86_NO_ENTRY, 794, 3},
                      StatusCase{"fxsave_model_6", 6, 5, "0F AE 00", -1, X86_OK, 794, 3},
                      StatusCase{"emms_model_3", 3, 5, "0F 77", -1, X86_NO_ENTRY, 736, 2},
                      StatusCase{"emms_model_4", 4, 5, "0F 77", -1, X86_OK, 736, 2},
                      StatusCase{"addps_model_6", 6, 5, "0F 58 C1", -1, X86_NO_ENTRY, 809, 3},
                      StatusCase{"addps_model_7", 7, 5, "0F 58 C1", -1, X86_OK, 809, 3},
                      StatusCase{"addpd_model_8", 8, 5, "66 0F 58 C1", -1, X86_NO_ENTRY, 863, 4},
                      StatusCase{"addpd_model_9", 9, 5, "66 0F 58 C1", -1, X86_OK, 863, 4},
                      StatusCase{"addpd_model_10", 10, 5, "66 0F 58 C1", -1, X86_OK, 863, 4},
                      StatusCase{"no_none_form", 9, 5, "0F D6 C1", -1, X86_NO_ENTRY, 0, 2},
                      StatusCase{"sfence_owns_modrm", 9, 5, "0F AE F8", -1, X86_OK, 797, 3},
                      StatusCase{"clflush_memory", 9, 5, "0F AE 38", -1, X86_OK, 1001, 3},
                      StatusCase{"clflush_reads_its_displacement", 9, 5, "0F AE 7D 10", -1, X86_OK, 1001, 4},
                      StatusCase{"clflush_sib_disp32", 9, 5, "0F AE BC 8D 00 01 00 00", -1, X86_OK, 1001, 8},
                      StatusCase{"lfence", 9, 5, "0F AE E8", -1, X86_OK, 1002, 3},
                      StatusCase{"fp_memory_form_unused_reg", 9, 5, "D9 08", -1, X86_NO_ENTRY, 0, 2},
                      StatusCase{"psrlw_xmm_memory_form_no_disp", 9, 5, "66 0F 71 50 04", -1, X86_OK, 978, 5},
                      StatusCase{"mm_shift_needs_register", 9, 5, "0F 71 50 04 00", -1, X86_BAD_OPERAND, 774, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// ModRM D8 is mod 3, reg 3, r/m 0, so the instruction is add eax, ebx. The destination is expected
// in operand3 and the source in operand1.
TEST(DecodeFields, AddRegisterRegister) {
  Decoder d;
  x86_decode_record r;
  ASSERT_EQ(d.decode(hex("01 D8"), r), X86_OK);
  EXPECT_EQ(r.operand3.kind, X86_OPERAND_REGISTER);
  EXPECT_EQ(r.operand3.reg_id, X86_REG_EAX);
  // The same value 1 is expected for other destinations that are read as well as written; a plain
  // load expects 0.
  EXPECT_EQ(r.operand3.access, 1u);
  EXPECT_EQ(r.operand1.reg_id, X86_REG_EBX);
  EXPECT_EQ(r.operand1.reg_class, X86_CLASS_GENERAL);
  EXPECT_EQ(r.operand1.reg_number, 3u);
  EXPECT_EQ(r.modrm, 0xD8);
  EXPECT_EQ(r.modrm_state, 1u);
  EXPECT_EQ(r.first_operand_size, 32u);
  EXPECT_EQ(r.opcode_kind, 1u);
  // This size counts bytes, while first_operand_size and address_size count bits, so 4 and 32
  // describe the same default width.
  EXPECT_EQ(r.operand_size, 4u);
  EXPECT_EQ(r.address_size, 32u);
  // The record holds a reference that this call resolves to register lists. The null check must be
  // an ASSERT because the lines after it dereference the result. EAX and EBX are explicit operands
  // and so do not appear in the lists.
  const x86_implicit_register_use* use = x86_implicit_registers(r.implicit_registers);
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->read_count, 0u);
  ASSERT_EQ(use->write_count, 1u);
  EXPECT_EQ(use->written[0], X86_REG_EFLAGS);
}

// 26 selects ES and 2E selects CS. Only the later one takes effect, but both count as prefixes,
// and the choice must also replace the DS default of the [ebx] operand.
TEST(DecodeFields, SegmentOverridesLastWins) {
  Decoder d;
  x86_decode_record r;
  ASSERT_EQ(d.decode(hex("26 2E 8B 03"), r), X86_OK);
  EXPECT_EQ(r.segment_override, X86_REG_CS);
  EXPECT_EQ(r.segment_count, 2);
  EXPECT_EQ(r.prefix_count, 2);
  EXPECT_EQ(r.operand1.seg_id, X86_REG_CS);
  EXPECT_EQ(r.operand1.seg_number, 1u);
}

TEST(DecodeFields, FloatingPointForms) {
  Decoder d;
  // The record is reused for every decode below, so each call has to overwrite what the previous
  // one left in the checked fields.
  x86_decode_record r;
  ASSERT_EQ(d.decode(hex("DD 30"), r), X86_OK);
  EXPECT_EQ(r.id, 685u);
  EXPECT_EQ(r.opcode_kind, 2u);
  EXPECT_EQ(r.modrm_state, 2u);
  // The x87 state image is 108 bytes, and here the field counts bytes, unlike the 32 bits expected
  // for a general register.
  EXPECT_EQ(r.first_operand_size, 108u);
  // The value fits (first byte - 0xD8) * 256 plus the second byte: DD is 5 above D8, and 30
  // follows.
  EXPECT_EQ(r.fp_opcode, 0x530u);
  EXPECT_EQ(r.operand3.mem_size, 108u);
  ASSERT_EQ(d.decode(hex("D9 E8"), r), X86_OK);
  EXPECT_EQ(r.id, 659u);
  EXPECT_EQ(r.opcode_kind, 3u);
  EXPECT_EQ(r.fp_opcode, 0x1E8u);
  ASSERT_EQ(d.decode(hex("9B"), r), X86_OK);
  // The same arithmetic with no second byte: 0x9B - 0xD8 is -0x3D, and -0x3D00 as an unsigned
  // 32-bit number is 0xFFFFC300.
  EXPECT_EQ(r.fp_opcode, 0xFFFFC300u);
  ASSERT_EQ(d.decode(hex("D8 C3"), r), X86_OK);  // fadd st(0), st(3)
  EXPECT_EQ(r.id, 592u);
  // The low three bits of C3 select the stack register, 3.
  EXPECT_EQ(r.operand1.reg_id, X86_REG_ST3);
  EXPECT_EQ(r.modrm, 0xC3);
  EXPECT_EQ(r.modrm_state, 3u);
  // Back to bits: an x87 stack register is 80 bits wide.
  EXPECT_EQ(r.first_operand_size, 80u);
}

// A base or index of 0 means the address has none. A disp_size of 0 means no displacement bytes,
// which differs from a displacement that is present and zero, as in 8B 45 00 with size 8.
struct MemoryCase {
  const char* name;
  int mode;
  const char* bytes;
  uint32_t seg, base, index, scale, disp_size;
  int32_t disp;
};

class DecodeMemory : public ::testing::TestWithParam<MemoryCase> {};

// All the cases are 8B loads, so the memory operand is the source and sits in operand1. The checks
// cover the address parts and not the destination register.
TEST_P(DecodeMemory, AddressingForm) {
  const MemoryCase& c = GetParam();
  Decoder d(9, c.mode);
  x86_decode_record r;
  ASSERT_EQ(d.decode(hex(c.bytes), r), X86_OK);
  const x86_operand& m = r.operand1;
  ASSERT_EQ(m.kind, X86_OPERAND_MEMORY);
  EXPECT_EQ(m.seg_id, c.seg);
  EXPECT_EQ(m.base_id, c.base);
  EXPECT_EQ(m.base_present, c.base ? 1u : 0u);
  EXPECT_EQ(m.index_id, c.index);
  EXPECT_EQ(m.scale, c.scale);
  EXPECT_EQ(m.disp_size, c.disp_size);
  EXPECT_EQ(m.disp, c.disp);
  // Both displacement fields must hold the same sign-extended number, so a byte F0 reads as -16 in
  // each.
  EXPECT_EQ(m.disp_value, c.disp);
}

// BP, EBP and ESP bases default to SS, and the others to DS, unless a segment prefix replaces it.
// In 8B 44 8D F0 the SIB byte 8D splits into scale 4, index ECX and base EBP. SIB 24 has an index
// field of 4, meaning no index, and SIB 25 under mod 0 means no base but a 32-bit displacement.
// The 16-bit pairs such as BP+SI report scale 1, while an address without an index reports 0.
INSTANTIATE_TEST_SUITE_P(
    Forms, DecodeMemory,
    ::testing::Values(MemoryCase{"ebp_disp8_zero", 5, "8B 45 00", X86_REG_SS, X86_REG_EBP, 0, 0, 8, 0},
                      MemoryCase{"esp_sib", 5, "8B 04 24", X86_REG_SS, X86_REG_ESP, 0, 0, 0, 0},
                      MemoryCase{"sib_no_base", 5, "8B 04 25 78 56 34 12", X86_REG_DS, 0, 0, 0, 32, 0x12345678},
                      MemoryCase{"sib_scaled_index", 5, "8B 44 8D F0", X86_REG_SS, X86_REG_EBP, X86_REG_ECX, 4, 8, -16},
                      MemoryCase{"disp32_only", 5, "8B 05 00 00 00 80", X86_REG_DS, 0, 0, 0, 32, INT32_MIN},
                      MemoryCase{"mode4_bp_si", 4, "8B 42 10", X86_REG_SS, X86_REG_BP, X86_REG_SI, 1, 8, 16},
                      MemoryCase{"mode4_disp16", 4, "8B 06 34 12", X86_REG_DS, 0, 0, 0, 16, 0x1234},
                      MemoryCase{"mode2_bx_di", 2, "8B 01", X86_REG_DS, X86_REG_BX, X86_REG_DI, 1, 0, 0},
                      MemoryCase{"addr16_in_mode5", 5, "67 8B 47 FF", X86_REG_DS, X86_REG_BX, 0, 0, 8, -1},
                      MemoryCase{"override_replaces_ss", 5, "64 8B 45 04", X86_REG_FS, X86_REG_EBP, 0, 0, 8, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// The implicit size is in bytes and the address size in bits.
struct ImplicitSizeCase {
  const char* name;
  const char* bytes;
  uint32_t implicit_size, address_size;
};

class ImplicitSize : public ::testing::TestWithParam<ImplicitSizeCase> {};

TEST_P(ImplicitSize, PrefixAdjustment) {
  const ImplicitSizeCase& c = GetParam();
  Decoder d;
  x86_decode_record r;
  ASSERT_EQ(d.decode(hex(c.bytes), r), X86_OK);
  EXPECT_EQ(r.implicit_size, c.implicit_size);
  EXPECT_EQ(r.address_size, c.address_size);
}

// A repeated 66 does not switch back: 66 66 50 still gives 2. The 67 prefix changes only the
// address size, so movs keeps its 4. An x87 load keeps 10 bytes under 66, because its stack
// registers do not follow the operand size.
INSTANTIATE_TEST_SUITE_P(Rules, ImplicitSize,
                         ::testing::Values(ImplicitSizeCase{"pop_es_16", "66 07", 2, 32},
                                           ImplicitSizeCase{"push_es_both_prefixes", "67 66 06", 2, 16},
                                           ImplicitSizeCase{"push_two_66", "66 66 50", 2, 32},
                                           ImplicitSizeCase{"push_plain", "50", 4, 32},
                                           ImplicitSizeCase{"movs_addr16", "67 A5", 4, 16},
                                           ImplicitSizeCase{"segment_pop_16", "66 1F", 2, 32},
                                           ImplicitSizeCase{"segment_pop_32", "0F A9", 4, 32},
                                           ImplicitSizeCase{"aaa_swapped_by_66", "66 37", 4, 32},
                                           ImplicitSizeCase{"fld_keeps_10", "66 D9 00", 10, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected counts are those left after decoding. A prefix that served to select the
// instruction is consumed and no longer counted.
struct PrefixCase {
  const char* name;
  int cpu;
  const char* bytes;
  uint32_t id, repeat_prefix, repeat_count, prefix_count, operand_size_count, operand_size;
};

class MandatoryPrefix : public ::testing::TestWithParam<PrefixCase> {};

// The id shows which form was selected. The counts and the operand size show whether the selecting
// prefix was taken out again.
TEST_P(MandatoryPrefix, SelectionAndConsumption) {
  const PrefixCase& c = GetParam();
  Decoder d(c.cpu, 5);
  x86_decode_record r;
  ASSERT_EQ(d.decode(hex(c.bytes), r), X86_OK);
  EXPECT_EQ(r.id, c.id);
  EXPECT_EQ(r.repeat_prefix, c.repeat_prefix);
  EXPECT_EQ(r.repeat_count, c.repeat_count);
  EXPECT_EQ(r.prefix_count, c.prefix_count);
  EXPECT_EQ(r.operand_size_count, c.operand_size_count);
  EXPECT_EQ(r.operand_size, c.operand_size);
}

// F3 90 on model 9 is a separate instruction and consumes its F3; on model 7 it is id 568 and the
// F3 stays as a repeat prefix. When F2 and 66 meet, F2 selects in either order and 66 stays, so
// the operand size becomes 2. With F3 F2, F3 selects although F2 comes later, leaving one counted
// prefix. A lone 66 that selects a form is removed, and the operand size returns to 4.
INSTANTIATE_TEST_SUITE_P(States, MandatoryPrefix,
                         ::testing::Values(PrefixCase{"pause", 9, "F3 90", 1009, 0, 0, 0, 0, 4},
                                           PrefixCase{"pause_keeps_66", 9, "F3 66 90", 1008, 0, 0, 1, 1, 2},
                                           PrefixCase{"xchg_ax_keeps_66", 9, "66 90", 567, 0, 0, 1, 1, 2},
                                           PrefixCase{"model_7_repeat_nop", 7, "F3 90", 568, 1, 1, 1, 0, 4},
                                           PrefixCase{"pause_model_10", 10, "F3 90", 1009, 0, 0, 0, 0, 4},
                                           PrefixCase{"model_10_prefixed_form", 10, "F3 0F 58 C1", 810, 0, 0, 0, 0, 4},
                                           PrefixCase{"f2_over_66", 9, "F2 66 0F 58 C1", 864, 0, 0, 1, 1, 2},
                                           PrefixCase{"66_then_f2", 9, "66 F2 0F 58 C1", 864, 0, 0, 1, 1, 2},
                                           PrefixCase{"f3_over_f2", 9, "F3 F2 0F 58 C1", 810, 0, 0, 1, 0, 4},
                                           PrefixCase{"66_consumed", 9, "66 0F 58 C1", 863, 0, 0, 0, 0, 4},
                                           PrefixCase{"model_6_unprefixed_form", 6, "66 0F 77", 736, 0, 0, 1, 1, 2},
                                           PrefixCase{"movq_f3", 9, "F3 0F 7E C1", 923, 0, 0, 0, 0, 4},
                                           PrefixCase{"group_then_prefix", 9, "66 0F 73 F9 01", 965, 0, 0, 0, 0, 4},
                                           PrefixCase{"repe_string_kept", 9, "F3 A5", 310, 1, 1, 1, 0, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeFields, ImmediatesSignedAndUnsigned) {
  Decoder d;
  x86_decode_record r;
  ASSERT_EQ(d.decode(hex("CD 81"), r), X86_OK);
  EXPECT_EQ(r.operand1.kind, X86_OPERAND_IMMEDIATE);
  EXPECT_EQ(r.operand1.value, -127);
  // The byte 0x81 is sign-extended to 64 bits: 129 - 256 is -127, so the high word is all ones.
  EXPECT_EQ(r.operand1.value_lo, 0xFFFFFF81u);
  EXPECT_EQ(r.operand1.value_hi, 0xFFFFFFFFu);
  EXPECT_EQ(r.operand1.imm_present, 1u);
  EXPECT_EQ(r.operand1.value_size, 8u);
  // The same byte as an unsigned immediate stays 129 with a zero high word, and imm_present is 0
  // here.
  ASSERT_EQ(d.decode(hex("0F 70 C1 81"), r), X86_OK);
  EXPECT_EQ(r.operand2.value, 129);
  EXPECT_EQ(r.operand2.value_hi, 0u);
  EXPECT_EQ(r.operand2.imm_present, 0u);
}

TEST(DecodeFields, BranchFarPortAndConstants) {
  Decoder d;
  x86_decode_record r;
  ASSERT_EQ(d.decode(hex("E8 10 00 00 00"), r), X86_OK);
  EXPECT_EQ(r.operand1.kind, X86_OPERAND_RELATIVE);
  EXPECT_EQ(r.operand1.branch_disp, 16);
  EXPECT_EQ(r.operand1.value, 16);
  // A branch target fills branch_disp and value but leaves the immediate's own fields at zero, so
  // code that reads value_lo would not see the 16.
  EXPECT_EQ(r.operand1.value_lo, 0u);
  EXPECT_EQ(r.operand1.imm_present, 0u);
  ASSERT_EQ(d.decode(hex("EA 78 56 34 12 08 00"), r), X86_OK);
  EXPECT_EQ(r.operand1.kind, X86_OPERAND_FAR);
  // The bytes hold the offset first and the selector after it, both little-endian. The value_size
  // of 32 is the width of the offset alone.
  EXPECT_EQ(r.operand1.far_offset, 0x12345678u);
  EXPECT_EQ(r.operand1.far_selector, 8u);
  EXPECT_EQ(r.operand1.value_size, 32u);
  ASSERT_EQ(d.decode(hex("E4 12"), r), X86_OK);
  EXPECT_EQ(r.operand1.kind, X86_OPERAND_PORT);
  EXPECT_EQ(r.operand1.port, 0x12u);
  ASSERT_EQ(d.decode(hex("D1 E0"), r), X86_OK);  // shl eax, 1
  // D1 has no immediate byte. The count of 1 is implied by the opcode, hence a constant operand
  // and not an immediate; CC below yields its 3 in the same way.
  EXPECT_EQ(r.operand1.kind, X86_OPERAND_CONSTANT);
  EXPECT_EQ(r.operand1.value, 1);
  ASSERT_EQ(d.decode(hex("CC"), r), X86_OK);
  EXPECT_EQ(r.id, 188u);
  EXPECT_EQ(r.operand1.value, 3);
  ASSERT_EQ(d.decode(hex("EC"), r), X86_OK);  // in al, dx
  // As a port number DX gets a register class of its own, apart from the general registers.
  EXPECT_EQ(r.operand1.reg_class, X86_CLASS_PORT_DX);
  ASSERT_EQ(d.decode(hex("43"), r), X86_OK);  // inc ebx: register in the opcode
  EXPECT_EQ(r.operand3.reg_id, X86_REG_EBX);
  // There is no ModRM byte here, so the field holds the opcode byte, whose low three bits name
  // register 3. State 4 tells this apart from state 1 of a real ModRM byte.
  EXPECT_EQ(r.modrm, 0x43);
  EXPECT_EQ(r.modrm_state, 4u);
  ASSERT_EQ(d.decode(hex("0F CB"), r), X86_OK);  // bswap ebx
  EXPECT_EQ(r.modrm_state, 3u);
  ASSERT_EQ(d.decode(hex("87 D8"), r), X86_OK);  // xchg: both written
  // The second operand of xchg is written too, and its access value is 2 where the destination has
  // 1.
  EXPECT_EQ(r.operand3.access, 1u);
  EXPECT_EQ(r.operand1.access, 2u);
}

// The register form of movss replaces only the low 32 bits of the destination and so depends on
// its old value. The load clears the rest, so the old value does not matter. Both the shape, in
// bits 24 to 27 of flags, and the access value have to follow the operand kind.
TEST(DecodeFields, MoveScalarShapeFollowsOperand) {
  Decoder d;
  x86_decode_record r;
  ASSERT_EQ(d.decode(hex("F3 0F 10 C1"), r), X86_OK);
  EXPECT_EQ((r.flags >> 24) & 0xF, 6u);
  EXPECT_EQ(r.operand3.access, 1u);
  ASSERT_EQ(d.decode(hex("F3 0F 10 01"), r), X86_OK);
  EXPECT_EQ((r.flags >> 24) & 0xF, 5u);
  EXPECT_EQ(r.operand3.access, 0u);
}

// Rows whose flag words are stated.
struct FlagRow {
  const char* bytes;
  uint32_t id, flags, flags2;
};

class TellingRows : public ::testing::TestWithParam<FlagRow> {};

// Both words are compared whole, so one stray bit fails the row. Bits 14 and 28, which
// x86_tables.h keeps internal, are clear in every expected value.
TEST_P(TellingRows, FlagWords) {
  const FlagRow& c = GetParam();
  Decoder d;
  x86_decode_record r;
  d.decode(hex(c.bytes), r);
  EXPECT_EQ(r.id, c.id);
  EXPECT_EQ(r.flags, c.flags) << std::hex << r.flags;
  EXPECT_EQ(r.flags2, c.flags2) << std::hex << r.flags2;
}

// The test names come from the ids, so each row needs a different id, or the names would clash.
INSTANTIATE_TEST_SUITE_P(
    Stated, TellingRows,
    ::testing::Values(FlagRow{"37", 3, 0xe0800a7f, 0x20040}, FlagRow{"80 10 01", 7, 0xe69808ff, 0x20040},
                      FlagRow{"66 FF 18", 76, 0xe148a27f, 0x21c40}, FlagRow{"66 0F 47 C1", 92, 0xa588897b, 0x20041},
                      FlagRow{"0F C3 08", 1007, 0x25900063, 0x60}, FlagRow{"F3 66 90", 1008, 0x20800063, 0x60},
                      FlagRow{"0F 0B", 1010, 0xe080087b, 0x20040}),
    [](const auto& info) { return "id_" + std::to_string(info.param.id); });

}  // namespace

#include "bounds_property.h"

namespace {

// Each round decodes one random string at every length from 0 to 15. The generator has a fixed
// seed, so a failing round can be repeated, and more than 750 of the 3000 must decode as valid.
TEST(DecodeBounds, TruncationAndExactBuffers) {
  x86test::Decoder d;
  x86test::check_truncation_property(d.handle, 3000);
}

// Encodings whose missing bytes the decoder cannot detect by reading:
// nothing is read at or past the count, however many bytes the form needs.
TEST(DecodeBounds, NoReadPastTheCount) {
  x86test::Decoder d;
  // The first string is 13 bytes: two prefixes, opcode, ModRM, SIB, a four-byte displacement and a
  // four-byte immediate. The others end in a far pointer, the two immediates of enter, a shift
  // count after a mandatory prefix, and an x87 displacement.
  const char* longest[] = {"F0 26 81 84 8D 00 01 00 00 78 56 34 12", "9A 78 56 34 12 08 00", "C8 10 00 01",
                           "66 0F 73 F9 01", "DD 34 25 00 00 00 00"};
  for (const char* text : longest) {
    auto b = x86test::hex(text);
    x86_decode_record r;
    // Every shorter count, zero included, must ask for more bytes. Each attempt gets a fresh heap
    // buffer, so a read past n lands outside the allocation, except at n = 0, which still
    // allocates one byte.
    for (uint32_t n = 0; n < b.size(); ++n) {
      EXPECT_EQ(x86test::decode_exact(d.handle, b.data(), n, r), X86_NEED_BYTES) << text << " with " << n;
      // The length reported for a cut instruction covers at least the bytes supplied, even when
      // the rest of its form is not yet known.
      EXPECT_GE(r.length, n);
    }
    EXPECT_EQ(x86test::decode_exact(d.handle, b.data(), static_cast<uint32_t>(b.size()), r), X86_OK) << text;
    EXPECT_EQ(r.length, b.size()) << text;
  }
}

}  // namespace

namespace {

// Modes as a table: default sizes and the instructions each restricts.
struct ModeCase {
  // The operand size is in bytes and the address size in bits. The three statuses belong to the
  // probes 63 C1, DB F0 and 0F 0A.
  int mode;
  uint32_t operand_size, address_size;
  int arpl_status, fcomi_status, cflsh_status;
};

class Modes : public ::testing::TestWithParam<ModeCase> {};

// Only the mode varies, with the CPU model fixed at 9, so a different status comes from the mode
// and not from the model.
TEST_P(Modes, DefaultsAndRestrictions) {
  const ModeCase& c = GetParam();
  x86test::Decoder d(9, c.mode);
  x86_decode_record r;
  ASSERT_EQ(d.decode(x86test::hex("01 D8"), r), X86_OK);
  EXPECT_EQ(r.operand_size, c.operand_size);
  EXPECT_EQ(r.address_size, c.address_size);
  EXPECT_EQ(d.decode(x86test::hex("63 C1"), r), c.arpl_status);
  EXPECT_EQ(d.decode(x86test::hex("DB F0"), r), c.fcomi_status);
  EXPECT_EQ(d.decode(x86test::hex("0F 0A"), r), c.cflsh_status);
}

// Modes 2 to 4 default to 16 bits and 5 to 7 to 32. Modes 2 and 6 refuse 63 C1, while mode 3 alone
// refuses the other two probes. Test names use the mode number, so each mode may appear once.
INSTANTIATE_TEST_SUITE_P(Table, Modes,
                         ::testing::Values(ModeCase{2, 2, 16, X86_NO_ENTRY, X86_OK, X86_OK},
                                           ModeCase{3, 2, 16, X86_OK, X86_NO_ENTRY, X86_NO_ENTRY},
                                           ModeCase{4, 2, 16, X86_OK, X86_OK, X86_OK},
                                           ModeCase{5, 4, 32, X86_OK, X86_OK, X86_OK},
                                           ModeCase{6, 4, 32, X86_NO_ENTRY, X86_OK, X86_OK},
                                           ModeCase{7, 4, 32, X86_OK, X86_OK, X86_OK}),
                         [](const auto& info) { return "mode_" + std::to_string(info.param.mode); });

}  // namespace

namespace {

// Encodings of later extensions that objdump decodes and the tables do not
// hold: status 2, or 5 where the form requires memory.
struct AbsentCase {
  const char* bytes;
  int status;
};

class AbsentEncodings : public ::testing::TestWithParam<AbsentCase> {};

// Only the status is compared, since these encodings have no id of their own to expect.
TEST_P(AbsentEncodings, Rejected) {
  x86test::Decoder d;
  x86_decode_record r;
  EXPECT_EQ(d.decode(x86test::hex(GetParam().bytes), r), GetParam().status) << GetParam().bytes;
}

// The last three have a ModRM byte with mod 3. Their reg field reaches an existing memory-only
// instruction, so the operand is refused and not the opcode. For 0F AE the split goes the other
// way: the memory form 28 has no entry, while the register form E8 decodes as lfence in the status
// cases.
INSTANTIATE_TEST_SUITE_P(
    LaterExtensions, AbsentEncodings,
    ::testing::Values(AbsentCase{"0F 05", X86_NO_ENTRY}, AbsentCase{"0F 07", X86_NO_ENTRY},
                      AbsentCase{"0F 0D 00", X86_NO_ENTRY}, AbsentCase{"0F 1F 00", X86_NO_ENTRY},
                      AbsentCase{"0F 19 C0", X86_NO_ENTRY}, AbsentCase{"0F 78 C0", X86_NO_ENTRY},
                      AbsentCase{"66 0F 7C C0", X86_NO_ENTRY}, AbsentCase{"66 0F D0 C0", X86_NO_ENTRY},
                      AbsentCase{"F2 0F F0 00", X86_NO_ENTRY}, AbsentCase{"F3 0F B8 C0", X86_NO_ENTRY},
                      AbsentCase{"0F B9 C0", X86_NO_ENTRY}, AbsentCase{"0F FF C0", X86_NO_ENTRY},
                      AbsentCase{"0F AE 20", X86_NO_ENTRY}, AbsentCase{"0F AE 28", X86_NO_ENTRY},
                      AbsentCase{"0F AE 30", X86_NO_ENTRY}, AbsentCase{"0F C7 30", X86_NO_ENTRY},
                      AbsentCase{"0F C7 38", X86_NO_ENTRY}, AbsentCase{"0F 3A 0F C1 00", X86_NO_ENTRY},
                      AbsentCase{"0F 01 C8", X86_BAD_OPERAND}, AbsentCase{"0F 01 D0", X86_BAD_OPERAND},
                      AbsentCase{"0F 01 F8", X86_BAD_OPERAND}));

}  // namespace
