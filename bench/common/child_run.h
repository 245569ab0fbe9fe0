// What the data engine's benchmarks share: the sample count from the
// environment, a scratch folder removed by the caller, and running a program
// as a child process timed by the wall clock with its peak resident memory
// (wait4), so ours and the peer are measured alike. A child that fails
// aborts the benchmark.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

inline std::uint64_t SamplesFromEnvironment() {
  const char* v = std::getenv("VELMORA_BENCH_SAMPLES");
  return v ? std::strtoull(v, nullptr, 10) : 10'000'000ull;
}

// A folder made once per program under the temporary folder.
inline const std::string& ScratchFolder(const char* prefix) {
  static std::string dir = [prefix] {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return dir;
}

struct ChildRun {
  double seconds;
  long peak_kb;
};

// Runs argv with standard input from `stdin_path` (none when empty) and its
// output thrown away.
inline ChildRun SpawnTimed(const std::vector<std::string>& argv, const std::string& stdin_path) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!stdin_path.empty() && !std::freopen(stdin_path.c_str(), "r", stdin)) _exit(127);
    if (!std::freopen("/dev/null", "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::abort();
  }
  return {seconds, usage.ru_maxrss};
}

}  // namespace bench
