// The decoder wrapper of a dump file object: one handle of the reduced x86
// decoder, set to processor 9 with the mode left as opened. Decoding runs
// under the process-wide decoder lock, since the decoder's working state is
// shared by all handles. The decoder has 20 handles per process; a wrapper
// that got none answers failure for every instruction.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jotwell {

struct DecodedInstruction {
  std::uint16_t id;
  std::uint32_t length;
};

class DecoderWrapper {
 public:
  DecoderWrapper();
  ~DecoderWrapper();
  DecoderWrapper(const DecoderWrapper&) = delete;
  DecoderWrapper& operator=(const DecoderWrapper&) = delete;

  bool HasHandle() const { return handle_ >= 0; }
  // Decodes one instruction at code, reading at most available bytes;
  // false (length 0) when it does not decode.
  bool Decode(const std::uint8_t* code, std::size_t available, DecodedInstruction* out);

 private:
  int handle_ = -1;
};

// Code signature of code bytes: 2m exclusive-or'ed with the words
// id[2j] | id[2j+1] << 16 for j >= 1 while 2j < m, where m counts the decoded
// ids without trailing 31s (the first id is never dropped); -1 when decoding
// stops before the end of the code.
std::uint32_t CodeSignature(DecoderWrapper& decoder, const std::uint8_t* code, std::uint32_t size);
// The same rule over ids already decoded.
std::uint32_t SignatureOfIds(const std::uint16_t* ids, std::size_t count, bool complete);

}  // namespace jotwell
