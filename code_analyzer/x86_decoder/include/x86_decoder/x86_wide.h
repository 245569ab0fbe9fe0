// Wide integers and number texts of the disassembler.
//
// A wide value is an array of 32-bit words, least significant first: 1, 2 or
// 4 words (4, 8 or 16 bytes); signed values are two's complement. The 16-byte
// form is the working width, so an address plus a displacement plus a length
// cannot overflow. All routines work in caller storage: no allocation.
//
// The radix-style texts (x86_number_text) are the ones both printers use:
// styles 1 to 6 for destination-first and the other syntax, for unsigned
// numbers, signed numbers and offsets after a register or symbol.
#pragma once

#include <cstddef>
#include <cstdint>

namespace x86wide {

using Wide = uint32_t[4];

// Copies n bytes into m bytes (4, 8 or 16). Returns 1 when narrowing drops a
// non-zero byte, else 0.
int resize(const uint32_t* src, int n_bytes, uint32_t* dst, int m_bytes);
// Sign-extends n bytes to 16 and stores m bytes; 1 when the value does not fit.
int resize_signed(const uint32_t* src, int n_bytes, uint32_t* dst, int m_bytes);
void add(const Wide a, const Wide b, Wide out);  // wraps at 2^128
void negate(Wide v);
// Unsigned 128-bit division; 1 for a zero divisor (remainder = dividend).
int divide(const Wide dividend, const Wide divisor, Wide quotient, Wide remainder);
// Base 2, 8, 10, 16, or 100 for signed decimal. Returns 1, writing nothing,
// when the text and its zero do not fit `size`.
int to_text(const Wide v, char* out, int base, size_t size);
int u64_to_text(uint64_t v, char* out, int base, size_t size);
int s64_to_text(int64_t v, char* out, int base, size_t size);

void reverse(char* text);
size_t count_leading_zeros(const char* text);  // leading '0' characters
void drop_trailing_zeros(char* text);

inline constexpr size_t kTextSize = 134;

enum class Form { Unsigned, Signed, Offset };

// The number text of a radix style (1 to 6). `width` is the field width in
// bits for the zero padding of style 6 in destination-first text (0: none).
// Writes at most `size` bytes including the zero; returns the text length.
size_t number_text(bool dest_first, int style, Form form, int64_t value, uint32_t width, char* out, size_t size);

}  // namespace x86wide
