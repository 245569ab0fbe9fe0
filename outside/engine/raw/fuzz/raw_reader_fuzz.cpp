// Fuzz target of the raw reader: any bytes, read with and without the body
// checksum, must give an answer and never a fault. With the checksum off,
// inputs that a fuzzer makes reach every structural check of the samples.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "velmora/raw/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (bool check_crc : {false, true}) {
    velmora::raw::RawReader reader;
    std::string error;
    if (!reader.Open(velmora::raw::MemorySource({data, size}), check_crc, &error)) continue;
    std::uint64_t seen = 0;
    reader.ForEachSample(
        1, ~0ull,
        [&](std::span<const velmora::raw::Sample> block, std::uint64_t) {
          for (const velmora::raw::Sample& s : block) seen += s.address & 1;
          return true;
        },
        &error);
    if (seen > reader.sample_count()) __builtin_trap();
  }
  return 0;
}
