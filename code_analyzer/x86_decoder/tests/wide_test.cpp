// Wide-integer arithmetic against the compiler's 128-bit integers, value texts
// in every base, and the number texts of the radix styles in both syntaxes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "x86_decoder/x86_wide.h"

namespace {

using u128 = unsigned __int128;
using x86wide::Form;

// Words run from least to most significant, so {0, 0, 1, 0} is 2^64. Each upper word is widened
// before its shift, because shifting a 32-bit value by 32 or more is undefined.
u128 to128(const uint32_t* w) {
  return (static_cast<u128>(w[3]) << 96) | (static_cast<u128>(w[2]) << 64) | (static_cast<u128>(w[1]) << 32) | w[0];
}

void from128(u128 v, uint32_t* w) {
  for (int i = 0; i < 4; ++i) w[i] = static_cast<uint32_t>(v >> (32 * i));
}

// Reference digits by plain repeated division (independent of the library's
// chunked method).
std::string reference_text(u128 v, int base) {
  // Zero needs its own answer, since the loop below would produce no digits for it.
  if (v == 0) return "0";
  std::string s;
  while (v) {
    // Remainders come lowest digit first, so each goes in at the front: 10 in base 2 yields 0, 1,
    // 0, 1 and reads "1010".
    s.insert(s.begin(), "0123456789abcdef"[static_cast<int>(v % base)]);
    v /= base;
  }
  return s;
}

// The fixed seed makes a failure repeatable, and as the fixture is built anew for each test, one
// test's draws do not shift another's.
class WideRandom : public ::testing::Test {
 protected:
  std::mt19937_64 rng{20261227};
  u128 next() {
    // Mix magnitudes so that small, word-boundary and full-width values occur.
    u128 v = (static_cast<u128>(rng()) << 64) | rng();
    // About a quarter of the draws are cut to a random length, a quarter are a single set bit (a
    // shift of 32 lands on the lowest bit of the second word), and the rest keep full width. Zero
    // can occur, so callers that divide must check for it.
    switch (rng() % 4) {
      case 0: return v >> (rng() % 128);
      case 1: return static_cast<u128>(1) << (rng() % 128);
      default: return v;
    }
  }
};

// The reference is unsigned, so sums and negations wrap modulo 2^128, just as a four-word result
// that drops its last carry does.
TEST_F(WideRandom, AddNegateDivideMatchInt128) {
  for (int i = 0; i < 2000; ++i) {
    u128 a = next(), b = next();
    uint32_t wa[4], wb[4], out[4], q[4], r[4];
    from128(a, wa);
    from128(b, wb);
    x86wide::add(wa, wb, out);
    EXPECT_TRUE(to128(out) == a + b);
    // negate works in place, so out is loaded with a again after holding the sum.
    from128(a, out);
    x86wide::negate(out);
    EXPECT_TRUE(to128(out) == -a);
    // The built-in division below is undefined for zero; the library's answer to a zero divisor
    // has its own test.
    if (b == 0) continue;
    EXPECT_EQ(x86wide::divide(wa, wb, q, r), 0);
    EXPECT_TRUE(to128(q) == a / b);
    EXPECT_TRUE(to128(r) == a % b);
  }
}

TEST(Wide, DivideByZeroReportsAndKeepsDividend) {
  uint32_t a[4] = {5, 6, 7, 8}, zero[4] = {}, q[4], r[4];
  EXPECT_EQ(x86wide::divide(a, zero, q, r), 1);
  EXPECT_TRUE(to128(r) == to128(a));
}

TEST_F(WideRandom, TextInEveryBase) {
  for (int i = 0; i < 500; ++i) {
    u128 v = next();
    uint32_t w[4];
    from128(v, w);
    for (int base : {2, 8, 10, 16}) {
      char text[x86wide::kTextSize];
      ASSERT_EQ(x86wide::to_text(w, text, base, sizeof text), 0);
      EXPECT_EQ(std::string(text), reference_text(v, base)) << base;
    }
    // Base 100 selects signed decimal: the top bit is the sign, so all ones reads "-1". Negating
    // the unsigned value gives the magnitude even for 2^127, which is its own negation.
    char text[x86wide::kTextSize];
    ASSERT_EQ(x86wide::to_text(w, text, 100, sizeof text), 0);
    bool negative = (v >> 127) != 0;
    std::string want = negative ? std::string("-").append(reference_text(-v, 10)) : reference_text(v, 10);
    EXPECT_EQ(std::string(text), want);
  }
}

TEST(Wide, TextEdgeCases) {
  char text[x86wide::kTextSize];
  for (int base : {2, 8, 10, 16, 100}) {
    ASSERT_EQ(x86wide::u64_to_text(0, text, base, sizeof text), 0);
    EXPECT_STREQ(text, "0");
  }
  ASSERT_EQ(x86wide::s64_to_text(-1, text, 100, sizeof text), 0);
  EXPECT_STREQ(text, "-1");
  ASSERT_EQ(x86wide::u64_to_text(~0ull, text, 16, sizeof text), 0);
  EXPECT_STREQ(text, "ffffffffffffffff");
  uint32_t two64[4] = {0, 0, 1, 0};
  ASSERT_EQ(x86wide::to_text(two64, text, 10, sizeof text), 0);
  EXPECT_STREQ(text, "18446744073709551616");
  // The text and its zero must fit; nothing is written otherwise.
  char small[4] = {'x', 'x', 'x', 'x'};
  // "255" takes three characters and a terminating zero, so size 3 is refused and size 4 is just
  // enough.
  EXPECT_EQ(x86wide::u64_to_text(255, small, 10, 3), 1);
  EXPECT_EQ(small[0], 'x');
  EXPECT_EQ(x86wide::u64_to_text(255, small, 10, 4), 0);
  EXPECT_STREQ(small, "255");
  // This is the longest plain text, 128 binary digits, so kTextSize has to be at least 129.
  uint32_t all_ones[4] = {~0u, ~0u, ~0u, ~0u};
  ASSERT_EQ(x86wide::to_text(all_ones, text, 2, sizeof text), 0);
  EXPECT_EQ(std::string(text), std::string(128, '1'));
}

// from and to are sizes in bytes, while src and dst hold 32-bit words, lowest first. overflow is 1
// when the value does not survive the narrowing; dst then still expects the low words.
struct ResizeCase {
  const char* name;
  uint32_t src[4];
  int from, to;
  bool is_signed;
  uint32_t dst[4];
  int overflow;
};

class Resize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(Resize, CopiesAndReports) {
  const ResizeCase& c = GetParam();
  // The filler exposes a destination word that was never written, such as the upper words of a
  // widening that must become 0 or ~0. Only to / 4 words are compared, so words past the target
  // size go unchecked.
  uint32_t dst[4] = {0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA};
  int got = c.is_signed ? x86wide::resize_signed(c.src, c.from, dst, c.to) : x86wide::resize(c.src, c.from, dst, c.to);
  EXPECT_EQ(got, c.overflow);
  for (int i = 0; i < c.to / 4; ++i) EXPECT_EQ(dst[i], c.dst[i]) << i;
}

// The signed overflow rows sit just outside the 32-bit range: 0x7FFFFFFF under a word of ones is
// -2147483649, one below the minimum, and 0x80000000 under zero is 2147483648, one above the
// maximum.
INSTANTIATE_TEST_SUITE_P(
    Cases, Resize,
    ::testing::Values(ResizeCase{"widen_zero_fills", {0x80000000, 0, 0, 0}, 4, 16, false, {0x80000000, 0, 0, 0}, 0},
                      ResizeCase{"narrow_fits", {7, 0, 0, 0}, 16, 4, false, {7}, 0},
                      ResizeCase{"narrow_drops", {7, 1, 0, 0}, 8, 4, false, {7}, 1},
                      ResizeCase{"signed_widen", {0xFFFFFFFE, 0, 0, 0}, 4, 16, true, {0xFFFFFFFE, ~0u, ~0u, ~0u}, 0},
                      ResizeCase{"signed_narrow_fits", {0xFFFFFFFE, ~0u, 0, 0}, 8, 4, true, {0xFFFFFFFE}, 0},
                      ResizeCase{"signed_narrow_overflow", {0x7FFFFFFF, ~0u, 0, 0}, 8, 4, true, {0x7FFFFFFF}, 1},
                      ResizeCase{"signed_positive_too_big", {0x80000000, 0, 0, 0}, 8, 4, true, {0x80000000}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Style 1 spells a negative value as all 64 bits, unlike style 5, whose rows below show -1 as
// eight hex digits.
TEST(Wide, NegativeBinaryIsTheSixtyFourBitPattern) {
  char out[x86wide::kTextSize];
  x86wide::number_text(true, 1, Form::Signed, -1, 0, out, sizeof out);
  EXPECT_EQ(std::string(out), "0" + std::string(64, '1') + "b");
}

// Each step edits the same buffer, so the order matters: reverse sees "0012", not the original
// text.
TEST(Wide, StringHelpers) {
  char t[] = "00120";
  EXPECT_EQ(x86wide::count_leading_zeros(t), 2u);
  x86wide::drop_trailing_zeros(t);
  EXPECT_STREQ(t, "0012");
  x86wide::reverse(t);
  EXPECT_STREQ(t, "2100");
}

// width counts bits and matters in the padded style 6 rows: 8 pads 5 to two hex digits, "05", and
// 32 pads 16 to eight. A width of 0 asks for no padding.
struct NumberCase {
  bool dest_first;
  int style;
  Form form;
  int64_t value;
  uint32_t width;
  const char* text;
};

class NumberText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberText, ByStyle) {
  const NumberCase& c = GetParam();
  char out[x86wide::kTextSize];
  size_t n = x86wide::number_text(c.dest_first, c.style, c.form, c.value, c.width, out, sizeof out);
  EXPECT_STREQ(out, c.text);
  // The returned length leaves out the terminating zero.
  EXPECT_EQ(n, std::strlen(c.text));
}

constexpr bool D = true, A = false;
// Style 4 writes non-negative values in hex but negative ones in decimal, so 10 is "0ah" and -16
// is "-16". Style 5 writes the 32-bit pattern instead, and Offset still puts a plus before it: -2
// becomes "+0fffffffeh". Destination-first texts in styles 1, 2, 4 and 5 carry a leading 0 and a
// base letter at the end, where the other syntax uses a prefix.
INSTANTIATE_TEST_SUITE_P(
    Styles, NumberText,
    ::testing::Values(
        // destination-first, unsigned / signed / offset, both signs
        NumberCase{D, 1, Form::Unsigned, 5, 0, "0101b"}, NumberCase{D, 1, Form::Offset, 5, 0, "+0101b"},
        NumberCase{D, 2, Form::Unsigned, 8, 0, "010o"}, NumberCase{D, 2, Form::Offset, 8, 0, "+010o"},
        NumberCase{D, 3, Form::Unsigned, 10, 0, "10"}, NumberCase{D, 3, Form::Signed, -5, 0, "-5"},
        NumberCase{D, 3, Form::Offset, 5, 0, "+5"}, NumberCase{D, 3, Form::Offset, -5, 0, "-5"},
        NumberCase{D, 4, Form::Unsigned, 10, 0, "0ah"}, NumberCase{D, 4, Form::Signed, 10, 0, "0ah"},
        NumberCase{D, 4, Form::Signed, -16, 0, "-16"}, NumberCase{D, 4, Form::Offset, 16, 0, "+010h"},
        NumberCase{D, 4, Form::Offset, -16, 0, "-16"}, NumberCase{D, 5, Form::Signed, -1, 0, "0ffffffffh"},
        NumberCase{D, 5, Form::Offset, -2, 0, "+0fffffffeh"}, NumberCase{D, 5, Form::Offset, 26, 0, "+01ah"},
        NumberCase{D, 6, Form::Unsigned, 5, 8, "05"}, NumberCase{D, 6, Form::Offset, 16, 32, "+00000010"},
        NumberCase{D, 6, Form::Signed, -1, 0, "ffffffff"}, NumberCase{D, 6, Form::Offset, -1, 0, "+ffffffff"},
        // the other syntax
        NumberCase{A, 1, Form::Unsigned, 5, 0, "0b101"}, NumberCase{A, 2, Form::Unsigned, 8, 0, "010"},
        NumberCase{A, 3, Form::Signed, -9, 0, "-9"}, NumberCase{A, 4, Form::Signed, -1, 0, "-1"},
        NumberCase{A, 4, Form::Signed, 255, 0, "0xff"}, NumberCase{A, 5, Form::Signed, -1, 0, "0xffffffff"},
        NumberCase{A, 6, Form::Signed, -3, 8, "-3"}, NumberCase{A, 6, Form::Unsigned, 26, 8, "0x1a"}));

}  // namespace
