// Wide-integer arithmetic and number texts (see x86_wide.h). Division is
// shift-and-subtract over 128 bits; texts are built in 134-byte scratch
// buffers on the stack.
#include "x86_decoder/x86_wide.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace x86wide {

namespace {

// A 12-byte width is refused although it would fit, because the resize functions work only between
// the 4, 8 and 16 byte sizes.
bool valid_width(int bytes) { return bytes == 4 || bytes == 8 || bytes == 16; }

void copy(const Wide src, Wide dst) { std::memcpy(dst, src, sizeof(Wide)); }

bool is_zero(const Wide v) { return (v[0] | v[1] | v[2] | v[3]) == 0; }

// Unsigned order. The walk starts at the most significant word, index 3, so the first word that
// differs decides.
int compare(const Wide a, const Wide b) {
  for (int i = 3; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// Computes a - b modulo 2^128 in place. divide calls it only when a is at least b, so no borrow is
// left over there.
void subtract(Wide a, const Wide b) {
  uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    uint64_t d = static_cast<uint64_t>(a[i]) - b[i] - borrow;
    a[i] = static_cast<uint32_t>(d);
    // A negative difference wraps in 64 bits and sets bit 63. For 0 - 1 the stored word is
    // 0xFFFFFFFF and the borrow is 1.
    borrow = (d >> 63) & 1;
  }
}

void shift_left1(Wide v) {
  // Goes from the top word down, so v[i - 1] still holds its old top bit when that bit is carried
  // into v[i].
  for (int i = 3; i > 0; --i) v[i] = (v[i] << 1) | (v[i - 1] >> 31);
  v[0] <<= 1;
}

// Divides v in place by a small divisor, returning the remainder.
uint32_t divide_small(Wide v, uint32_t divisor) {
  uint64_t rem = 0;
  for (int i = 3; i >= 0; --i) {
    uint64_t cur = (rem << 32) | v[i];
    // The remainder is always below the divisor, so this quotient fits in 32 bits. The divisor
    // must not be zero.
    v[i] = static_cast<uint32_t>(cur / divisor);
    rem = cur % divisor;
  }
  return static_cast<uint32_t>(rem);
}

void strip_leading_zeros(char* text) {
  size_t n = count_leading_zeros(text);
  size_t len = std::strlen(text);
  // Text made only of zeros keeps its last one, so "000" becomes "0" and not an empty string.
  if (n == len && len > 0) n = len - 1;
  std::memmove(text, text + n, len - n + 1);
}

// Copies all of the text or nothing: a null or too small buffer gives 1 and is left unwritten.
int finish(const char* text, char* out, size_t size) {
  size_t len = std::strlen(text);
  if (out == nullptr || len + 1 > size) return 1;
  std::memcpy(out, text, len + 1);
  return 0;
}

}  // namespace

int resize(const uint32_t* src, int n_bytes, uint32_t* dst, int m_bytes) {
  if (!valid_width(n_bytes) || !valid_width(m_bytes)) return 1;
  if (src == dst) return 0;
  int n = n_bytes / 4, m = m_bytes / 4;
  int overflow = 0;
  for (int i = m; i < n; ++i) overflow |= src[i] != 0;
  // The zero fill supplies the upper words when the value is widened. When it is narrowed, dst
  // still gets the low words even if the result reports overflow.
  uint32_t tmp[4] = {};
  for (int i = 0; i < n && i < 4; ++i) tmp[i] = src[i];
  for (int i = 0; i < m; ++i) dst[i] = tmp[i];
  return overflow;
}

// Extends the source to 128 bits by its sign first, so widening and narrowing share one path and
// src may be the same array as dst.
int resize_signed(const uint32_t* src, int n_bytes, uint32_t* dst, int m_bytes) {
  if (!valid_width(n_bytes) || !valid_width(m_bytes)) return 1;
  int n = n_bytes / 4, m = m_bytes / 4;
  Wide v;
  uint32_t fill = (src[n - 1] >> 31) ? 0xFFFFFFFFu : 0;
  for (int i = 0; i < 4; ++i) v[i] = i < n ? src[i] : fill;
  // The dropped words must all copy the sign of the kept part.
  uint32_t kept_sign = (v[m - 1] >> 31) ? 0xFFFFFFFFu : 0;
  int overflow = 0;
  // Narrowing 8 bytes to 4, {0x80000000, 0} overflows because the kept word reads as negative
  // while the dropped word is 0. {0xFFFFFFFF, 0xFFFFFFFF} is -1 in both widths and fits.
  for (int i = m; i < 4; ++i) overflow |= v[i] != kept_sign;
  for (int i = 0; i < m; ++i) dst[i] = v[i];
  return overflow;
}

// The sum is modulo 2^128, with the last carry dropped. Each word is read before it is written, so
// out may be a or b.
void add(const Wide a, const Wide b, Wide out) {
  uint64_t carry = 0;
  for (int i = 0; i < 4; ++i) {
    uint64_t s = static_cast<uint64_t>(a[i]) + b[i] + carry;
    out[i] = static_cast<uint32_t>(s);
    carry = s >> 32;
  }
}

// Two's complement: invert, then add one through the initial carry. Zero stays zero, and 2^127
// maps to itself.
void negate(Wide v) {
  uint64_t carry = 1;
  for (int i = 0; i < 4; ++i) {
    uint64_t s = static_cast<uint64_t>(~v[i]) + carry;
    v[i] = static_cast<uint32_t>(s);
    carry = s >> 32;
  }
}

// Binary long division, unsigned. A zero divisor returns 1 with a zero quotient and the dividend
// as remainder. Results are built in locals and stored last, so an output may share storage with
// an input, but not with the other output.
int divide(const Wide dividend, const Wide divisor, Wide quotient, Wide remainder) {
  Wide n, q = {}, r = {};
  copy(dividend, n);
  if (is_zero(divisor)) {
    copy(n, remainder);
    std::memset(quotient, 0, sizeof(Wide));
    return 1;
  }
  for (int bit = 127; bit >= 0; --bit) {
    // Brings down the next dividend bit. For 7 / 2 the last three steps make r 1, then 3 less 2,
    // then 3 less 2, leaving quotient 3 and remainder 1. Before each shift r is below 2^127, so no
    // bit is lost.
    shift_left1(r);
    r[0] |= (n[bit / 32] >> (bit % 32)) & 1;
    if (compare(r, divisor) >= 0) {
      subtract(r, divisor);
      q[bit / 32] |= 1u << (bit % 32);
    }
  }
  copy(q, quotient);
  copy(r, remainder);
  return 0;
}

void reverse(char* text) {
  size_t len = std::strlen(text);
  for (size_t i = 0; i < len / 2; ++i) {
    char c = text[i];
    text[i] = text[len - 1 - i];
    text[len - 1 - i] = c;
  }
}

size_t count_leading_zeros(const char* text) {
  size_t n = 0;
  while (text[n] == '0') ++n;
  return n;
}

// Text of zeros only would end up empty. to_text avoids that by answering a zero value before it
// gets here.
void drop_trailing_zeros(char* text) {
  size_t len = std::strlen(text);
  while (len > 0 && text[len - 1] == '0') text[--len] = '\0';
}

// Base 100 stands for signed decimal, with bit 127 as the sign. Every other base reads the value
// as unsigned.
int to_text(const Wide value, char* out, int base, size_t size) {
  char text[kTextSize + 8];
  Wide v;
  copy(value, v);
  bool minus = false;
  if (base == 100) {
    if (v[3] >> 31) {
      negate(v);
      minus = true;
    }
    base = 10;
  }
  // Needed because the digit loops below stop at zero and would produce no digit.
  if (is_zero(v)) return finish("0", out, size);
  static constexpr char kDigits[] = "0123456789abcdef";
  size_t len = 0;
  if (v[2] == 0 && v[3] == 0 && (base == 16 || base == 10 || base == 8 || base == 2)) {
    // Values within 64 bits: the same digits straight from one word.
    uint64_t u = (static_cast<uint64_t>(v[1]) << 32) | v[0];
    char digits[80];
    size_t n = 0;
    while (u) {
      digits[n++] = kDigits[u % static_cast<unsigned>(base)];
      u /= static_cast<unsigned>(base);
    }
    if (minus) digits[n++] = '-';
    for (size_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = '\0';
    return finish(text, out, size);
  }
  switch (base) {
    case 16:
      // The lower words are padded to eight digits to keep their inner zeros. The zeros this
      // leaves in front are stripped afterwards.
      std::snprintf(text, sizeof text, "%" PRIx32 "%08" PRIx32 "%08" PRIx32 "%08" PRIx32, v[3], v[2], v[1], v[0]);
      strip_leading_zeros(text);
      return finish(text, out, size);
    case 10:
    case 8: {
      // Each 128-bit division yields a block of digits: 10^9 gives nine decimal digits and
      // 0x40000000, which is 8^10, gives ten octal ones.
      uint32_t chunk = base == 10 ? 1000000000u : 0x40000000u;
      int digits = base == 10 ? 9 : 10;
      while (!is_zero(v)) {
        uint32_t rem = divide_small(v, chunk);
        // Writes the full digit count even when rem reaches 0, since zeros inside the number
        // matter. Those of the topmost block are dropped later.
        for (int i = 0; i < digits; ++i) {
          text[len++] = kDigits[rem % base];
          rem /= base;
        }
      }
      break;
    }
    case 2:
      for (int bit = 0; bit < 128; ++bit) text[len++] = ((v[bit / 32] >> (bit % 32)) & 1) ? '1' : '0';
      break;
    default:
      if (base < 2 || base > 16) return 1;
      while (!is_zero(v)) text[len++] = kDigits[divide_small(v, static_cast<uint32_t>(base))];
      break;
  }
  text[len] = '\0';
  // Digits are least significant first: the zeros to remove sit at the end.
  drop_trailing_zeros(text);
  len = std::strlen(text);
  if (minus) {
    // The sign goes last, after the zeros are dropped, because the reversal turns the end into the
    // front.
    text[len++] = '-';
    text[len] = '\0';
  }
  reverse(text);
  return finish(text, out, size);
}

int u64_to_text(uint64_t v, char* out, int base, size_t size) {
  Wide w = {static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32), 0, 0};
  return to_text(w, out, base, size);
}

int s64_to_text(int64_t v, char* out, int base, size_t size) {
  uint64_t u = static_cast<uint64_t>(v);
  // Sign extension to 128 bits lets base 100 see the sign in bit 127. In other bases a negative
  // value prints its 128-bit pattern, so -1 in base 16 is 32 f's.
  uint32_t fill = v < 0 ? 0xFFFFFFFFu : 0;
  Wide w = {static_cast<uint32_t>(u), static_cast<uint32_t>(u >> 32), fill, fill};
  return to_text(w, out, base, size);
}

namespace {

// Appends src to out (capacity size), always zero-terminated.
void append(char* out, size_t size, size_t& len, const char* src) {
  while (*src && len + 1 < size) out[len++] = *src++;
  out[len] = '\0';
}

// The width is in bits, four to a hex digit: at width 32, "1f" becomes "0000001f". Longer text is
// not cut.
void pad_digits(char* digits, uint32_t width) {
  size_t want = width / 4, len = std::strlen(digits);
  if (want <= len || want >= kTextSize) return;
  std::memmove(digits + (want - len), digits, len + 1);
  std::memset(digits, '0', want - len);
}

}  // namespace

// dest_first selects suffix notation such as 0ffh over prefix notation such as 0xff. Text that
// does not fit is cut, and the returned length is that of the cut text.
size_t number_text(bool dest_first, int style, Form form, int64_t value, uint32_t width, char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  out[0] = '\0';
  size_t len = 0;
  char digits[kTextSize];
  bool negative = value < 0 && form != Form::Unsigned;
  const bool pad = dest_first && style == 6 && width != 0;
  auto digits_of = [&](uint64_t v, int base) {
    u64_to_text(v, digits, base, sizeof digits);
    if (pad) pad_digits(digits, width);
    return digits;
  };
  uint64_t u = static_cast<uint64_t>(value);
  char low[16];
  if (negative && (style == 5 || style == 6)) {
    // Negative values in these styles show their low 32 bits, so -16 becomes "fffffff0".
    u64_to_text(static_cast<uint32_t>(u), low, 16, sizeof low);
    if (pad) pad_digits(low, width);
  } else {
    low[0] = '\0';
  }
  const char* plus = form == Form::Offset ? "+" : "";
  if (!dest_first) {
    switch (style) {
      case 1:
        append(out, size, len, "0b");
        // Binary and octal ignore the sign and print the 64-bit pattern, so -1 gives 64 ones.
        append(out, size, len, digits_of(u, 2));
        break;
      case 2:
        append(out, size, len, "0");
        append(out, size, len, digits_of(u, 8));
        break;
      case 3:
        if (negative)
          s64_to_text(value, digits, 100, sizeof digits), append(out, size, len, digits);
        else
          append(out, size, len, digits_of(u, 10));
        break;
      case 5:
        append(out, size, len, "0x");
        append(out, size, len, negative ? low : digits_of(u, 16));
        break;
      // Negative values switch to signed decimal: 16 prints as 0x10 but -16 as -16.
      default:  // 4 and 6
        if (negative)
          s64_to_text(value, digits, 100, sizeof digits), append(out, size, len, digits);
        else
          append(out, size, len, "0x"), append(out, size, len, digits_of(u, 16));
        break;
    }
    return len;
  }
  switch (style) {
    case 1:
    case 2:
      append(out, size, len, form == Form::Offset ? "+0" : "0");
      append(out, size, len, digits_of(u, style == 1 ? 2 : 8));
      append(out, size, len, style == 1 ? "b" : "o");
      break;
    case 3:
      if (negative) {
        s64_to_text(value, digits, 100, sizeof digits);
        append(out, size, len, digits);
      } else {
        append(out, size, len, plus);
        append(out, size, len, digits_of(u, 10));
      }
      break;
    case 4:
      if (negative) {
        s64_to_text(value, digits, 100, sizeof digits);
        append(out, size, len, digits);
      } else {
        // The leading 0 keeps a hex number from starting with a letter: 255 becomes 0ffh.
        append(out, size, len, form == Form::Offset ? "+0" : "0");
        append(out, size, len, digits_of(u, 16));
        append(out, size, len, "h");
      }
      break;
    case 5:
      // An offset gets its plus here even when negative, because the digits are a bit pattern
      // without a sign: -16 becomes +0fffffff0h.
      append(out, size, len, form == Form::Offset ? "+0" : "0");
      append(out, size, len, negative ? low : digits_of(u, 16));
      append(out, size, len, "h");
      break;
    default:  // 6
      append(out, size, len, plus);
      append(out, size, len, negative ? low : digits_of(u, 16));
      break;
  }
  return len;
}

}  // namespace x86wide
