// Settings reads and writes per call: GetPrivateProfileString on a file the
// size of the default sampling settings (about 4 KB, 19 sections), the
// matching write, registry queries and sets, and the floor of reading the
// file's bytes alone.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "os/file_store.h"
#include "profile/profile.h"
#include "registry/registry.h"

namespace {

namespace fs = std::filesystem;

// Holds the files for one run in a fresh temporary folder. The constructor writes the INI file and
// points the registry's storage at a subfolder; the destructor undoes both.
struct Scratch {
  Scratch() {
    // A writable array, since mkdtemp replaces the six X's in place with the name it creates.
    char pattern[] = "/tmp/pelorin-bench-XXXXXX";
    dir = mkdtemp(pattern);
    ini = (dir / "sampling.ini").string();
    std::ofstream out(ini, std::ios::binary);
    for (int s = 0; s < 19; ++s) {
      out << ";; group " << s << "\r\n[Section-" << s << "]\r\n";
      // With s = 18 and k = 7 this writes "Entry Number 7=Value of entry 7" under [Section-18],
      // the last entry in the file.
      for (int k = 0; k < 8; ++k) out << "Entry Number " << k << "=Value of entry " << k << "\r\n";
    }
    pelorin::registry::SetDirectory((dir / "registry").string());
  }
  ~Scratch() {
    // The registry is pointed away from the folder before the folder is deleted.
    pelorin::registry::SetDirectory("");
    fs::remove_all(dir);
  }
  fs::path dir;
  std::string ini;
};

// Built on the first call and shared by later callers, so the replaced entry stays in the file
// until normal exit.
Scratch& Get() {
  static Scratch scratch;
  return scratch;
}

void BM_ReadFileBytesOnly(benchmark::State& state) {
  std::string text;
  for (auto _ : state) {
    pelorin::os::ReadWholeFile(Get().ini, &text);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_ReadFileBytesOnly);

// The names differ from the file's in letter case, so the lookup relies on case-insensitive
// matching, and its target lies behind the 18 other sections.
void BM_GetPrivateProfileString_LastSection(benchmark::State& state) {
  char buf[256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        GetPrivateProfileString("section-18", "entry number 7", "", buf, sizeof buf, Get().ini.c_str()));
  }
}
BENCHMARK(BM_GetPrivateProfileString_LastSection);

void BM_WritePrivateProfileString_Replace(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    // Alternates "0" and "1", so within a run each write changes the value while its length stays
    // at one character.
    std::string v = std::to_string(i++ & 1);
    benchmark::DoNotOptimize(WritePrivateProfileString("Section-9", "Entry Number 3", v.c_str(), Get().ini.c_str()));
  }
}
BENCHMARK(BM_WritePrivateProfileString_Replace);

void BM_RegQueryValueEx(benchmark::State& state) {
  HKEY key = nullptr;
  RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane\\Pelorin\\General", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                 nullptr);
  DWORD v = 1;
  RegSetValueEx(key, "Thread Display Option", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
  for (auto _ : state) {
    // The size is both input and output, so it is set back to 4 before each query.
    DWORD out = 0, size = 4;
    benchmark::DoNotOptimize(
        RegQueryValueEx(key, "Thread Display Option", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), &size));
  }
  RegCloseKey(key);
}
BENCHMARK(BM_RegQueryValueEx);

void BM_RegSetValueEx(benchmark::State& state) {
  HKEY key = nullptr;
  RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane\\Pelorin\\General", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                 nullptr);
  DWORD v = 0;
  for (auto _ : state) {
    // Stores 1, 2, 3 and so on, so no set repeats the value just before it.
    ++v;
    benchmark::DoNotOptimize(RegSetValueEx(key, "Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4));
  }
  RegCloseKey(key);
}
BENCHMARK(BM_RegSetValueEx);

}  // namespace

BENCHMARK_MAIN();
