// Helpers shared by the decoder tests: a handle that closes itself, hex-text
// byte strings and a decode call that takes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "x86_decoder/x86_decoder.h"

namespace x86test {

// "0F 22 C8" -> bytes.
inline std::vector<uint8_t> hex(const std::string& text) {
  std::vector<uint8_t> out;
  unsigned value = 0;
  int digits = 0;
  for (char c : text) {
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) continue;
    value = value * 16 + static_cast<unsigned>(d);
    if (++digits == 2) {
      out.push_back(static_cast<uint8_t>(value));
      value = 0;
      digits = 0;
    }
  }
  return out;
}

struct Decoder {
  int handle;
  explicit Decoder(int cpu = 9, int mode = 5) : handle(x86_decoder_open()) { x86_decoder_setenv(handle, cpu, mode); }
  ~Decoder() { x86_decoder_close(handle); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Decodes with exactly the bytes given (or `length` of them when >= 0).
  int decode(const std::vector<uint8_t>& bytes, x86_decode_record& r, int length = -1) const {
    return x86_decoder_decode(handle, bytes.data(),
                              length < 0 ? static_cast<uint32_t>(bytes.size()) : static_cast<uint32_t>(length), &r);
  }
};

}  // namespace x86test
