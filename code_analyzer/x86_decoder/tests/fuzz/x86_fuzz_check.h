// One fuzz input: the first byte picks mode (bits 0-2; 0 keeps the last one),
// cpu (bits 3-6) and the symbol callback (bit 7); an odd count of instruction
// bytes asks for immediates named as offsets. The rest are the instruction
// bytes, copied to a heap buffer of exactly their size so the address
// sanitizer sees any read past them. Checks: a decode succeeds with a length
// of 1 to 15 within the bytes given, or fails with a decode status; both
// printers agree with the decoder on success and on the length, their text is
// terminated within the size they report, and every token lies inside that
// text. The naming callback fills the whole name buffer without a zero at odd
// addresses, so names as long as their buffer are exercised too. A failed
// check aborts.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "x86_decoder/x86_decoder.h"
#include "x86_decoder/x86_dis.h"

namespace x86fuzz {

inline void check(bool ok) {
  if (!ok) std::abort();
}

// Names every address: a full buffer without a zero at odd addresses, a
// short name with an offset elsewhere.
inline int naming_callback(uint32_t lo, uint32_t, int32_t, char* name, uint32_t* size, uint32_t offset[2]) {
  if (!name || !size || !offset || *size == 0) return 1;
  if (lo & 1) {
    std::memset(name, 'n', *size);
    offset[0] = offset[1] = 0;
  } else {
    std::strncpy(name, "sym", *size);
    name[*size - 1] = '\0';
    offset[0] = lo & 0xFF;
    offset[1] = 0;
  }
  return 0;
}

inline void run_one(const uint8_t* data, size_t size) {
  if (size < 1) return;
  static int handle = x86_decoder_open();
  const int cpus[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};  // 11 accepts every instruction
  int mode = data[0] & 7, cpu = cpus[((data[0] >> 3) & 15) % 10];
  x86_symbol_callback callback = (data[0] & 0x80) ? naming_callback : x86_dis_default_symbol;
  size_t n = size - 1 > 32 ? 32 : size - 1;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[n ? n : 1]);
  std::memcpy(bytes.get(), data + 1, n);
  x86_decoder_setenv(handle, cpu, mode);
  x86_decode_record r;
  int status = x86_decoder_decode(handle, bytes.get(), static_cast<uint32_t>(n), &r);
  if (status == X86_OK) {
    check(r.length >= 1 && r.length <= 15 && r.length <= n);
    check(r.id >= X86_FIRST_ID && r.id <= X86_LAST_ID);
  } else {
    check(status >= X86_NO_ENTRY && status <= X86_NEED_BYTES);
  }
  for (int syntax : {X86_SYNTAX_ATT, X86_SYNTAX_DEST_FIRST}) {
    uint32_t options = (n & 1) ? X86_DIS_OPTION_OFFSETS : 0;
    x86_dis_setup(cpu, mode, options, 1 + data[0] % 6, syntax, callback);
    uint32_t address[2] = {0xFFFFFFF0u | (data[0] & 1), data[0]};
    char text[96];
    uint32_t text_size = sizeof text, length = 0;
    std::memset(text, 0x7F, sizeof text);
    x86_dis_token tokens[x86_dis_max_tokens];
    int result = x86_dis_inst(address, 0, bytes.get(), static_cast<uint32_t>(n), &length, text, &text_size, tokens);
    check((result == X86_DIS_OK || result == X86_DIS_TEXT_TOO_SMALL) == (status == X86_OK));
    if (status == X86_OK) check(length == r.length);
    if (result == X86_DIS_OK) {
      check(std::memchr(text, 0, sizeof text) != nullptr && std::strlen(text) < text_size);
      size_t used = std::strlen(text), k = 0;
      for (; k < x86_dis_max_tokens && tokens[k].kind != 0; ++k) {
        check(tokens[k].text >= text && tokens[k].text + tokens[k].length <= text + used);
      }
      check(k < x86_dis_max_tokens);
    }
    if (result == X86_DIS_TEXT_TOO_SMALL) check(text_size > sizeof text && text[0] == 0x7F);
  }
}

}  // namespace x86fuzz
