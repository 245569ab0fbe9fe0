// Handle slots and the argument checks of the decoder's calls, in their order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "test_support.h"

namespace {

// Closes the handles a test opened (and only those: other users of the
// process-wide table keep theirs).
class HandleTable : public ::testing::Test {
 protected:
  int open() {
    int h = x86_decoder_open();
    if (h >= 0) opened_.push_back(h);
    return h;
  }
  void TearDown() override {
    for (int h : opened_) x86_decoder_close(h);
  }
  std::vector<int> opened_;
};

TEST_F(HandleTable, TwentySlotsLowestFreeFirst) {
  // Slots held elsewhere in this process are skipped; all others are handed
  // out lowest first until the table is full.
  std::vector<int> got;
  int h;
  while ((h = open()) >= 0 && got.size() < 21) got.push_back(h);
  EXPECT_EQ(h, -1);
  ASSERT_GE(got.size(), 19u);
  for (size_t i = 1; i < got.size(); ++i) EXPECT_LT(got[i - 1], got[i]);
  if (got.size() == 20) {
    for (int i = 0; i < 20; ++i) EXPECT_EQ(got[i], i);
  }
  int middle = got[got.size() / 2];
  EXPECT_EQ(x86_decoder_close(middle), X86_OK);
  EXPECT_EQ(open(), middle);
}

TEST_F(HandleTable, CloseChecksTheHandle) {
  int h = open();
  EXPECT_EQ(x86_decoder_close(-1), X86_BAD_HANDLE);
  EXPECT_EQ(x86_decoder_close(20), X86_BAD_HANDLE);
  EXPECT_EQ(x86_decoder_close(h), X86_OK);
  EXPECT_EQ(x86_decoder_close(h), X86_BAD_HANDLE);
}

// setenv stores cpu and mode by its rules; a failed check stores nothing. The
// effect is observed through decoding: cpu 2 rejects cmov, mode 0 decodes
// 16-bit, mode 3 rejects fcomi.
struct SetenvCase {
  const char* name;
  int cpu, mode;
  int status;
  bool cmov_ok;     // 0F 44 C1 valid afterwards
  uint32_t opsize;  // operand size of 01 D8 afterwards
};

class Setenv : public HandleTable, public ::testing::WithParamInterface<SetenvCase> {};

TEST_P(Setenv, StoresByRule) {
  const SetenvCase& c = GetParam();
  int h = open();
  ASSERT_EQ(x86_decoder_setenv(h, 2, 0), X86_OK);  // start from cpu 2, mode 5
  EXPECT_EQ(x86_decoder_setenv(h, c.cpu, c.mode), c.status);
  x86_decode_record r;
  auto cmov = x86test::hex("0F 44 C1");
  EXPECT_EQ(x86_decoder_decode(h, cmov.data(), 3, &r) == X86_OK, c.cmov_ok);
  auto add = x86test::hex("01 D8");
  x86_decoder_decode(h, add.data(), 2, &r);
  EXPECT_EQ(r.operand_size, c.opsize);
}

INSTANTIATE_TEST_SUITE_P(Rules, Setenv,
                         ::testing::Values(SetenvCase{"one_one_gives_defaults", 1, 1, X86_OK, true, 4},
                                           SetenvCase{"zero_zero_changes_nothing", 0, 0, X86_OK, false, 4},
                                           SetenvCase{"cpu_99_rejected_mode_kept", 99, 0, X86_BAD_CPU, false, 4},
                                           SetenvCase{"cpu_99_checked_before_mode", 99, 8, X86_BAD_CPU, false, 4},
                                           SetenvCase{"mode_8_rejected_nothing_stored", 9, 8, X86_BAD_MODE, false, 4},
                                           SetenvCase{"negative_mode_rejected", 9, -1, X86_BAD_MODE, false, 4},
                                           SetenvCase{"cpu_3_mode_0", 3, 0, X86_OK, true, 4},
                                           SetenvCase{"mode_4_is_16_bit", 0, 4, X86_OK, false, 2},
                                           SetenvCase{"negative_cpu_accepts_all", -5, 0, X86_OK, true, 4},
                                           SetenvCase{"cpu_98_accepts_all", 98, 0, X86_OK, true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandleTable, SetInstDataBoundsAndStore) {
  int h = open();
  EXPECT_EQ(x86_decoder_set_inst_data(h, 2, 5), X86_BAD_ID);
  EXPECT_EQ(x86_decoder_set_inst_data(h, 1011, 5), X86_BAD_ID);
  EXPECT_EQ(x86_decoder_set_inst_data(-1, 33, 5), X86_BAD_HANDLE);
  EXPECT_EQ(x86_decoder_set_inst_data(h, 3, 77), X86_OK);
  EXPECT_EQ(x86_decoder_set_inst_data(h, 1010, 78), X86_OK);
  EXPECT_EQ(x86_decoder_set_inst_data(h, 33, 0xDEADBEEF), X86_OK);
  x86_decode_record r;
  auto add = x86test::hex("01 D8");
  ASSERT_EQ(x86_decoder_decode(h, add.data(), 2, &r), X86_OK);
  EXPECT_EQ(r.caller_value, 0xDEADBEEFu);
  auto aaa = x86test::hex("37");
  ASSERT_EQ(x86_decoder_decode(h, aaa.data(), 1, &r), X86_OK);
  EXPECT_EQ(r.caller_value, 77u);
  auto ud2 = x86test::hex("0F 0B");
  ASSERT_EQ(x86_decoder_decode(h, ud2.data(), 2, &r), X86_OK);
  EXPECT_EQ(r.caller_value, 78u);
  // A fresh handle in the same slot starts without values.
  x86_decoder_close(h);
  h = open();
  ASSERT_EQ(x86_decoder_decode(h, add.data(), 2, &r), X86_OK);
  EXPECT_EQ(r.caller_value, 0u);
}

// Argument checks of both decode entry points, in their order; a failed check
// leaves the record untouched.
struct ArgCase {
  const char* name;
  bool good_handle, record, bytes;
  int status;
};

class DecodeArguments : public HandleTable, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(DecodeArguments, CheckedInOrder) {
  const ArgCase& c = GetParam();
  int h = open();
  int handle = c.good_handle ? h : X86_DECODER_SLOTS;
  const uint8_t b[] = {0x90};
  for (auto fn : {&x86_decoder_decode, &x86_decode_instruction}) {
    x86_decode_record r;
    std::memset(&r, 0xAB, sizeof r);
    int status = fn(handle, c.bytes ? b : nullptr, 1, c.record ? &r : nullptr);
    EXPECT_EQ(status, c.status);
    if (status != X86_OK && c.record) {
      EXPECT_EQ(r.id, 0xABABABABu);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Order, DecodeArguments,
                         ::testing::Values(ArgCase{"bad_handle_first", false, false, false, X86_BAD_HANDLE},
                                           ArgCase{"bad_handle_with_record", false, true, true, X86_BAD_HANDLE},
                                           ArgCase{"no_record_before_bytes", true, false, false, X86_NO_RECORD},
                                           ArgCase{"no_bytes", true, true, false, X86_NEED_BYTES},
                                           ArgCase{"all_good", true, true, true, X86_OK}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StatusNames, FromTheList) {
  EXPECT_STREQ(x86_status_name(0), "X86_OK");
  EXPECT_STREQ(x86_status_name(6), "X86_NEED_BYTES");
  EXPECT_EQ(x86_status_name(1), nullptr);
  EXPECT_STREQ(x86_register_name(X86_REG_ST3), "st(3)");
  EXPECT_STREQ(x86_register_name(0), "mm");
  EXPECT_STREQ(x86_register_name(X86_REG_MXCSR), "%mxcsr");
  EXPECT_STREQ(x86_register_name(500), "");
}

}  // namespace
