// A process of its own that writes methods of one module through jotwell's
// exports, for the tests and benchmarks of several writers on one dump file.
// Usage: jotwell_writer DIR MODULE KEY PREFIX FIRST COUNT [SIZE [DIR2 MOVES]]
// Method i (FIRST <= i < FIRST + COUNT) is named PREFIX<i> and has SIZE bytes
// of code (at least 7, default 7) that differ per method. With DIR2, the
// writer then changes the dump directory MOVES times, to DIR2 and back.
// Exit status 0 when every event was recorded and every change succeeded.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "jotwell/jotwell.h"

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8 && argc != 10) {
    std::fprintf(stderr, "usage: %s DIR MODULE KEY PREFIX FIRST COUNT [SIZE [DIR2 MOVES]]\n", argv[0]);
    return 2;
  }
  std::uint32_t size = argc >= 8 ? static_cast<std::uint32_t>(std::strtoul(argv[7], nullptr, 0)) : 7;
  if (size < 7 || size > 4096) return 2;
  const auto key = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 0));
  const std::string prefix = argv[4];
  const auto first = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 0));
  const auto count = static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 0));
  if (Qmv_SetJITFilesDirectory(argv[1], 0) != 1 || TBS_Init(0, 0, 0, 0) != 1) return 3;
  if (!Qmv_AddFileName(argv[2], key, 0)) return 4;
  // Code below 2 GiB: the dump file keeps 32-bit addresses.
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (page == MAP_FAILED) return 5;
  auto* code = static_cast<std::uint8_t*>(page);
  int failures = 0;
  for (std::uint32_t i = first; i < first + count; ++i) {
    // mov eax, i / nop ... / ret
    const std::uint8_t head[] = {0xB8, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                                 static_cast<std::uint8_t>(i >> 16), 0};
    for (std::size_t b = 0; b < sizeof head; ++b) code[b] = head[b];
    for (std::uint32_t b = sizeof head; b + 1 < size; ++b) code[b] = 0x90;
    code[size - 1] = 0xC3;
    const std::string name = prefix + std::to_string(i);
    JotwellMethodLoadEvent e{};
    e.methodId = i;
    e.methodName = name.c_str();
    e.codeAddress = code;
    e.codeSize = size;
    if (TBSJIT_MethodLoaded(key, &e) != 1) ++failures;
  }
  const unsigned long moves = argc == 10 ? std::strtoul(argv[9], nullptr, 0) : 0;
  for (unsigned long m = 0; m < moves; ++m) {
    if (Qmv_SetJITFilesDirectory(m % 2 == 0 ? argv[8] : argv[1], 0) != 1) ++failures;
  }
  TBS_Close();
  return failures == 0 ? 0 : 1;
}
