// libFuzzer entry for the decoder and both printers (checks in
// x86_fuzz_check.h). Built only with clang, e.g.
//   cmake -S . -B <build> -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
//   cmake --build <build> --target x86_decoder_fuzz
//   <build>/bin/x86_decoder_fuzz -max_total_time=300 code_analyzer/x86_decoder/tests/fuzz/corpus
// The corpus folder is kept small; the tests replay it in every build.
#include <cstddef>
#include <cstdint>

#include "x86_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  x86fuzz::run_one(data, size);
  return 0;
}
