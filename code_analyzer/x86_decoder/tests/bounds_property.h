// A property shared by the full and the reduced decoder tests: random byte
// strings decoded from heap buffers of exactly the length given (so the
// address sanitizer catches any read past it). A valid decode of length L
// succeeds again with L bytes; with L - 1 bytes it reports status 6, and when
// the cut byte belongs to a displacement or immediate, the same id and length.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "test_support.h"

namespace x86test {

inline bool ends_in_value_bytes(const x86_decode_record& r) {
  for (const x86_operand* op : {&r.operand1, &r.operand2, &r.operand3}) {
    if (op->kind == X86_OPERAND_IMMEDIATE || op->kind == X86_OPERAND_RELATIVE || op->kind == X86_OPERAND_FAR ||
        op->kind == X86_OPERAND_PORT || (op->kind == X86_OPERAND_MEMORY && op->disp != 0)) {
      return true;
    }
  }
  return false;
}

inline int decode_exact(int handle, const uint8_t* src, uint32_t n, x86_decode_record& r) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 1]);
  std::copy(src, src + n, exact.get());
  return x86_decoder_decode(handle, exact.get(), n, &r);
}

inline void check_truncation_property(int handle, int rounds) {
  std::mt19937 rng(7);
  int valid = 0;
  for (int i = 0; i < rounds; ++i) {
    uint8_t buf[15];
    for (uint8_t& b : buf) b = static_cast<uint8_t>(rng());
    // Bias towards common opcodes: half the cases start with a plain opcode.
    if (rng() & 1) buf[0] = static_cast<uint8_t>(0x80 + rng() % 0x40);
    x86_decode_record r;
    // Every length from 0 to 15 must be safe to decode.
    for (uint32_t n = 0; n <= 15; ++n) decode_exact(handle, buf, n, r);
    if (decode_exact(handle, buf, 15, r) != X86_OK) continue;
    ++valid;
    const uint32_t length = r.length, id = r.id;
    ASSERT_GE(length, 1u);
    ASSERT_LE(length, 15u);
    EXPECT_EQ(decode_exact(handle, buf, length, r), X86_OK);
    EXPECT_EQ(r.length, length);
    x86_decode_record cut;
    EXPECT_EQ(decode_exact(handle, buf, length - 1, cut), X86_NEED_BYTES);
    if (ends_in_value_bytes(r)) {
      EXPECT_EQ(cut.id, id);
      EXPECT_EQ(cut.length, length);
    }
  }
  EXPECT_GT(valid, rounds / 4);
}

}  // namespace x86test
