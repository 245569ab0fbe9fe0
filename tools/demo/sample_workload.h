// The bundled sample result: a small, fixed sampling run (processes, threads,
// modules, one event and its samples) made from a seed, so every run of the
// demo writes the same database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct SampleProcess {
  std::int32_t pid;
  std::u16string path, name;
};
struct SampleThread {
  std::int32_t tid;
  std::int32_t process;  // index into processes
};
struct SampleModule {
  std::u16string path, name;
  std::int32_t process;  // index into processes
  std::uint32_t load_address;
  std::int32_t size;
};
struct Sample {
  std::int32_t thread;  // index into threads
  std::int32_t module;  // index into modules
  std::uint32_t rva;
  std::int32_t count;
};

struct SampleResult {
  std::vector<SampleProcess> processes;
  std::vector<SampleThread> threads;
  std::vector<SampleModule> modules;
  std::vector<Sample> samples;
  std::u16string event_name;
  std::int32_t sample_rate;
  // The code of the hottest function of module 0, at rva `hot_rva`.
  std::vector<std::uint8_t> hot_code;
  std::uint32_t hot_rva;
};

SampleResult MakeSampleResult();

}  // namespace demo
