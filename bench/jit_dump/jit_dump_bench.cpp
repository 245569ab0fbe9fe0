// Method-load events per second through jotwell's exports: one thread, eight
// threads of one process, two processes on one dump file; and the cost of one
// event with 100, 1,000 and 10,000 sections already in the file. Methods are
// 200 to 2,000 bytes of code placed below 2 GiB.
//
// Run: jit_dump_bench [--benchmark_filter=...]; scratch files go to $TMPDIR.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "jotwell/jotwell.h"

extern char** environ;

namespace {

// One code block of 2,000 bytes: short instructions, so that every size cut
// from its start decodes whole.
const std::uint8_t* Code() {
  static std::uint8_t* code = [] {
    void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    auto* bytes = static_cast<std::uint8_t*>(p);
    const std::uint8_t pattern[] = {0x55, 0x89, 0xE5, 0x31, 0xC0, 0x40, 0x90, 0x5D};
    for (int i = 0; i < 2000; ++i) bytes[i] = pattern[i % 8];
    return bytes;
  }();
  return code;
}

std::string ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp ? tmp : "/tmp") + "/jotwell-benchXXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

std::atomic<std::uint32_t> g_nextKey{1};
std::atomic<std::uint32_t> g_nextId{1};

std::uint32_t NewModule(const std::string& dir) {
  const std::uint32_t key = g_nextKey++;
  Qmv_SetJITFilesDirectory(dir.c_str(), 0);
  TBS_Init(0, 0, 0, 0);
  Qmv_AddFileName(("/opt/bench/m" + std::to_string(key) + ".dll").c_str(), key, 0);
  return key;
}

// One new method of 200..2000 bytes.
void LoadOne(std::uint32_t key, std::uint32_t n) {
  const std::string name = "Bench.Method" + std::to_string(n);
  JotwellMethodLoadEvent e{};
  e.methodId = n;
  e.methodName = name.c_str();
  e.codeAddress = Code();
  e.codeSize = 200 + (n * 7919u) % 1801u;
  if (TBSJIT_MethodLoaded(key, &e) != 1) std::abort();
}

struct Module {
  std::string dir = ScratchDir();
  std::uint32_t key = NewModule(dir);
  ~Module() {
    TBS_Close();
    std::filesystem::remove_all(dir);
  }
};

void BM_EventsOneProcess(benchmark::State& state) {
  static Module* module = nullptr;
  if (state.thread_index() == 0) module = new Module;
  for (auto _ : state) LoadOne(module->key, g_nextId++);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    // Every thread's iterations are done once thread 0 leaves its loop.
    delete module;
    module = nullptr;
  }
}
BENCHMARK(BM_EventsOneProcess)->Iterations(2000)->Threads(1)->UseRealTime();
BENCHMARK(BM_EventsOneProcess)->Iterations(250)->Threads(8)->UseRealTime();

// Two writer processes of their own (the platform's named mutex is per
// process, so a fork would not make a second writer), 1,000 events of
// 1,000 bytes each; the time includes starting them.
void BM_EventsTwoProcesses(benchmark::State& state) {
  constexpr int kEach = 1000;
  for (auto _ : state) {
    Module module;
    const std::string moduleName = "/opt/bench/m" + std::to_string(module.key) + ".dll";
    const auto start = std::chrono::steady_clock::now();
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
      const std::string args[] = {JOTWELL_WRITER,
                                  module.dir,
                                  moduleName,
                                  std::to_string(module.key),
                                  w == 0 ? "one" : "two",
                                  std::to_string(100000 * (w + 1)),
                                  std::to_string(kEach),
                                  "1000"};
      char* argv[9] = {};
      for (int i = 0; i < 8; ++i) argv[i] = const_cast<char*>(args[i].c_str());
      if (posix_spawn(&writers[w], JOTWELL_WRITER, nullptr, nullptr, argv, environ) != 0) std::abort();
    }
    for (pid_t pid : writers) {
      int status = 0;
      waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kEach);
}
BENCHMARK(BM_EventsTwoProcesses)->Iterations(3)->UseManualTime();

void BM_EventWithSectionsInFile(benchmark::State& state) {
  Module module;
  const auto sections = static_cast<std::uint32_t>(state.range(0));
  const std::uint32_t base = g_nextId.fetch_add(sections + 1000000);
  for (std::uint32_t i = 0; i < sections; ++i) LoadOne(module.key, base + i);
  std::uint32_t n = base + sections;
  for (auto _ : state) LoadOne(module.key, n++);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventWithSectionsInFile)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
