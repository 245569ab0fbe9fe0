// The decoder wrapper over the reduced x86 decoder, and the code signature.
#include "decoder.h"

#include <mutex>
#include <vector>

#include "process.h"
#include "x86_decoder/x86_decoder.h"

namespace jotwell {
namespace {

constexpr int kProcessorModel = 9;
constexpr int kModeUnchanged = 0;
// The id zero-filled bytes decode to (the byte-sized add, 00 /r).
constexpr std::uint16_t kZeroFillId = 31;

}  // namespace

// When the environment cannot be set, the handle is given back and marked -1, so Decode refuses
// everything and the destructor does not close it twice.
DecoderWrapper::DecoderWrapper() {
  std::lock_guard<std::mutex> lock(Process().decoderLock);
  handle_ = x86_decoder_open();
  if (handle_ >= 0 && x86_decoder_setenv(handle_, kProcessorModel, kModeUnchanged) != 0) {
    x86_decoder_close(handle_);
    handle_ = -1;
  }
}

DecoderWrapper::~DecoderWrapper() {
  if (handle_ < 0) return;
  std::lock_guard<std::mutex> lock(Process().decoderLock);
  x86_decoder_close(handle_);
}

bool DecoderWrapper::Decode(const std::uint8_t* code, std::size_t available, DecodedInstruction* out) {
  out->id = 0;
  out->length = 0;
  if (handle_ < 0 || code == nullptr || available == 0) return false;
  std::uint32_t id = 0;
  std::uint32_t length = 0;
  // An x86 instruction is at most 15 bytes long; capping first also keeps the cast from cutting a
  // large size.
  const auto bound = static_cast<std::uint32_t>(available > 15 ? 15 : available);
  int status;
  {
    std::lock_guard<std::mutex> lock(Process().decoderLock);
    status = x86_decoder_decode_short(handle_, code, bound, &id, &length);
  }
  // A zero length counts as failure, since CodeSignature would otherwise never advance.
  if (status != 0 || length == 0) return false;
  out->id = static_cast<std::uint16_t>(id);
  out->length = length;
  return true;
}

// Ids {5, 7, 9, 31, 31} lose both trailing 31s, so m is 3 and the start value 6. Only j = 1 runs:
// idAt(2) is 9, idAt(3) is 0 because it lies past the kept ids, and 6 ^ 9 gives 15. The first two
// ids count only through m; no ids at all give 0.
std::uint32_t SignatureOfIds(const std::uint16_t* ids, std::size_t count, bool complete) {
  if (!complete) return 0xFFFFFFFFu;
  std::size_t m = count;
  while (m > 1 && ids[m - 1] == kZeroFillId) --m;
  auto idAt = [&](std::size_t i) -> std::uint32_t { return i < m ? ids[i] : 0; };
  std::uint32_t signature = static_cast<std::uint32_t>(2 * m);
  for (std::size_t j = 1; 2 * j < m; ++j) signature ^= idAt(2 * j) + 65536u * idAt(2 * j + 1);
  return signature;
}

std::uint32_t CodeSignature(DecoderWrapper& decoder, const std::uint8_t* code, std::uint32_t size) {
  std::vector<std::uint16_t> ids;
  std::uint32_t decoded = 0;
  DecodedInstruction insn;
  // Passing only the remaining bytes bounds each decode by the end of the code.
  while (decoded < size && decoder.Decode(code + decoded, size - decoded, &insn)) {
    ids.push_back(insn.id);
    decoded += insn.length;
  }
  return SignatureOfIds(ids.data(), ids.size(), decoded >= size);
}

}  // namespace jotwell
