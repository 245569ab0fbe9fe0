// The bundled sample result, built from a fixed seed.
#include "sample_workload.h"

#include <random>

namespace demo {

SampleResult MakeSampleResult() {
  SampleResult r;
  r.event_name = u"Clockticks";
  r.sample_rate = 1000000;
  r.processes = {{1204, u"C:\\Work\\render.exe", u"render.exe"},
                 {880, u"C:\\Windows\\System32\\svchost.exe", u"svchost.exe"},
                 {3312, u"C:\\Tools\\compress.exe", u"compress.exe"}};
  r.threads = {{1300, 0}, {1304, 0}, {1310, 0}, {884, 1}, {3316, 2}, {3320, 2}};
  r.modules = {{u"C:\\Work\\render.exe", u"render.exe", 0, 0x00400000u, 0x40000},
               {u"C:\\Windows\\System32\\ntdll.dll", u"ntdll.dll", 0, 0x77F50000u, 0xA0000},
               {u"C:\\Windows\\System32\\kernel32.dll", u"kernel32.dll", 1, 0x77E60000u, 0xE0000},
               {u"C:\\Tools\\compress.exe", u"compress.exe", 2, 0x00400000u, 0x20000},
               {u"C:\\Tools\\zcore.dll", u"zcore.dll", 2, 0x10000000u, 0x18000}};
  // Which module each thread runs in most, and how busy it is.
  struct Load {
    int thread, module, weight;
  } loads[] = {{0, 0, 60}, {1, 0, 35}, {2, 1, 10}, {0, 1, 8}, {3, 2, 12}, {4, 3, 30}, {5, 4, 25}, {4, 4, 9}};
  std::mt19937 rng(20261227);
  for (const auto& l : loads) {
    std::uniform_int_distribution<std::uint32_t> rva(0x1000, static_cast<std::uint32_t>(r.modules[l.module].size) - 16);
    std::geometric_distribution<int> count(0.2);
    for (int i = 0; i < l.weight * 4; ++i) {
      // A few hot addresses take most of the samples, as in a real run.
      std::uint32_t addr = (i % 3 == 0) ? 0x1040u + 4u * static_cast<std::uint32_t>(i % 7) : rva(rng);
      r.samples.push_back({l.thread, l.module, addr, 1 + count(rng)});
    }
  }
  // render.exe's hot loop: sums an array of 32-bit values.
  r.hot_rva = 0x1040;
  r.hot_code = {0x55,              // push ebp
                0x8B, 0xEC,        // mov ebp, esp
                0x8B, 0x4D, 0x08,  // mov ecx, [ebp+8]
                0x8B, 0x55, 0x0C,  // mov edx, [ebp+12]
                0x33, 0xC0,        // xor eax, eax
                0x85, 0xD2,        // test edx, edx
                0x7E, 0x08,        // jle +8
                0x03, 0x01,        // add eax, [ecx]
                0x83, 0xC1, 0x04,  // add ecx, 4
                0x4A,              // dec edx
                0x75, 0xF8,        // jne -8
                0x5D,              // pop ebp
                0xC3};             // ret
  return r;
}

}  // namespace demo
