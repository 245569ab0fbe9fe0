// Static lines per second over the text segment of a generated module of a
// few megabytes (ELF32, built with the installed assembler and linker), for
// disassembly only, the pairing model and the decode/retire model; and the
// whole-process time of objdump -d on the same module. Counters report
// instructions per second, so the two rates compare per instruction.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "vosk/vosk.h"

extern "C" int32_t DllRegisterServer();

namespace {

// Generated once per run: a mix of integer, memory, branch, x87 and
// mm-register instructions with calls between functions.
const std::string& Module() {
  static const std::string path = [] {
    char dir[] = "/tmp/vosk-bench-XXXXXX";
    if (!mkdtemp(dir)) return std::string();
    static const std::string base = dir;
    // The generated module and its scratch home go when the run ends.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(base, ec);
    });
    // The analyzer creates the module-file server through COM: register it
    // in a per-user home of this run.
    setenv("PELORIN_HOME", (base + "/home").c_str(), 1);
    if (DllRegisterServer() != 0) return std::string();
    std::ofstream s(base + "/big.s");
    s << ".text\n.globl _start\n_start:\n";
    std::mt19937 rng(7);
    const char* forms[] = {"add %eax,%ebx", "mov 8(%esi),%ecx", "mov %edx,12(%edi)",  "lea 4(%eax,%ecx,2),%edx",
                           "cmp $5,%eax",   "xor %ebx,%ebx",    "push %ebp",          "pop %ebp",
                           "shl $2,%eax",   "imul %ecx,%edx",   "movzbl (%esi),%eax", "fadd %st(1),%st",
                           "fxch %st(1)",   "paddb %mm1,%mm0",  "inc %ecx",           "sub $0x1000,%esp",
                           "test %eax,%eax"};
    const int functions = 6000;
    for (int f = 0; f < functions; ++f) {
      s << "f" << f << ":\n";
      for (int i = 0; i < 120; ++i) {
        s << " " << forms[rng() % (sizeof forms / sizeof forms[0])] << "\n";
        if (i % 17 == 16) s << " jne 1f\n nop\n1:\n";
      }
      s << " call f" << rng() % functions << "\n ret\n";
    }
    s.close();
    const std::string cmd = "as --32 " + base + "/big.s -o " + base + "/big.o && ld -m elf_i386 -e _start " + base +
                            "/big.o -o " + base + "/big.elf";
    if (std::system(cmd.c_str()) != 0) return std::string();
    return base + "/big.elf";
  }();
  return path;
}

void Lines(benchmark::State& state, uint32_t cpu, bool texts) {
  const std::string& path = Module();
  if (path.empty()) {
    state.SkipWithError("could not build the module");
    return;
  }
  const int h = vosk_open(path.c_str(), "", 0);
  if (h <= 0 || (cpu && vosk_configure(h, cpu) != 1)) {
    state.SkipWithError("open failed");
    return;
  }
  uint64_t lines = 0;
  char buf[VOSK_INFO_TEXT_MAX];
  for (auto _ : state) {
    uint32_t seg = 0, start = 0;
    vosk_load_next_segment(h, 1, &seg, &start);
    for (;;) {
      const uint32_t st = vosk_generate_static_line(h);
      if (st & (VOSK_LINE_END | VOSK_LINE_FAILED)) break;
      if (texts) vosk_get_info(h, 1, buf);
      ++lines;
    }
  }
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
  vosk_close(h);
}

void BM_LinesNoModel(benchmark::State& s) { Lines(s, 1, false); }
void BM_LinesWithTextNoModel(benchmark::State& s) { Lines(s, 1, true); }
void BM_LinesWithTextPairing(benchmark::State& s) { Lines(s, 4, true); }
void BM_LinesWithTextDecodeRetire(benchmark::State& s) { Lines(s, 16, true); }

// objdump -d of the same module, whole process, output discarded; the
// instruction count is the analyzer's.
void BM_ObjdumpDisassembly(benchmark::State& state) {
  const std::string& path = Module();
  if (path.empty()) {
    state.SkipWithError("could not build the module");
    return;
  }
  const std::string count_cmd = "objdump -d " + path + " | grep -c '^ *[0-9a-f]*:'";
  FILE* p = popen(count_cmd.c_str(), "r");
  unsigned long count = 0;
  if (p) {
    if (std::fscanf(p, "%lu", &count) != 1) count = 0;
    pclose(p);
  }
  const std::string cmd = "objdump -d " + path + " > /dev/null";
  uint64_t lines = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("objdump failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    lines += count;
  }
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LinesNoModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesWithTextNoModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesWithTextPairing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesWithTextDecodeRetire)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjdumpDisassembly)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
