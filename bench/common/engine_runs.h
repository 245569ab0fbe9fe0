// What the benchmarks over the data engine's results share: failing loudly,
// making a database look new to the engine (its copy of a database is kept
// by path, size and modification time), fetching every row of a rowset, and
// a main that runs the benchmarks and then cleans up.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "host/standin.h"
#include "oledb/rowset.h"

namespace bench {

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// Sets the file's times to now, so the next execute reads it anew.
inline void Touch(const std::string& path) {
  struct timespec now[2];
  clock_gettime(CLOCK_REALTIME, &now[0]);
  now[1] = now[0];
  ::utimensat(AT_FDCWD, path.c_str(), now, 0);
}

// The number of rows, every handle fetched and released.
inline std::size_t FetchEveryRow(IRowset* rowset) {
  std::size_t n = 0;
  HROW handles[256];
  for (;;) {
    DBCOUNTITEM got = 0;
    HROW* p = handles;
    const HRESULT hr = rowset->GetNextRows(0, 0, 256, &got, &p);
    if (got) rowset->ReleaseRows(got, handles, nullptr, nullptr, nullptr);
    n += got;
    if (hr != S_OK) break;
  }
  return n;
}

// Runs the benchmarks the command line names, then revokes the host's data
// object class and removes the scratch folder.
inline int RunAndCleanUp(int argc, char** argv, const std::string& scratch) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  host::RevokeDataObjectClass();
  std::filesystem::remove_all(scratch);
  return 0;
}

}  // namespace bench
