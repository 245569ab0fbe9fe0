// The sqlite3 command line's road from raw samples to a sampling database,
// the peer the data engine's conversion and cut are measured against: the
// samples written as CSV (one line per sample: section, process, thread,
// event, address, code mode, processor, level; indexes from 1), then a
// script that ".import"s them into a table and makes TblSamples of an empty
// database from the record layer with one INSERT ... SELECT ... GROUP BY.
// Writing the CSV is setup, never timed.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "base/text.h"
#include "cindral/cindral.h"
#include "velmora/raw/reader.h"

namespace bench {

// The samples with ordinals [first, last) of a raw result as CSV.
inline void WriteSamplesCsv(const std::string& raw, const std::string& csv, std::uint64_t first = 0,
                            std::uint64_t last = ~0ull) {
  std::string error;
  velmora::raw::RawReader reader;
  if (!reader.Open(velmora::raw::OpenFileSource(raw, &error), true, &error)) std::abort();
  const auto& t = reader.tables();
  std::FILE* out = std::fopen(csv.c_str(), "w");
  if (!out) std::abort();
  reader.ForEachSample(
      first, last,
      [&](std::span<const velmora::raw::Sample> block, std::uint64_t) {
        for (const auto& s : block)
          std::fprintf(out, "%u,%u,%u,%u,%016llX,%u,%u,%u\n", s.section + 1, t.threads[s.thread].process + 1,
                       s.thread + 1, s.event + 1u, static_cast<unsigned long long>(s.address), unsigned{s.code_mode},
                       unsigned{s.processor}, unsigned{s.privilege});
        return true;
      },
      &error);
  std::fclose(out);
  ::sync();  // the files' write-back must not fall into a timed run
}

// An empty sampling database at `path` (an older one goes first).
inline std::string FreshDatabase(const std::string& path) {
  std::filesystem::remove(path);
  Cindral::CindralRoot root;
  if (root.Create(Utf8ToUtf16(path), u"") != S_OK) std::abort();
  return path;
}

// The script for `sqlite3 -batch DATABASE < script` that imports `csv`.
inline void WritePeerScript(const std::string& script, const std::string& csv) {
  std::ofstream(script)
      << "CREATE TABLE RawSamples (Section INTEGER, Process INTEGER, Thread INTEGER, Event INTEGER, Address TEXT, "
         "CodeMode INTEGER, CPU INTEGER, Level INTEGER);\n"
         ".mode csv\n"
         ".import "
      << csv
      << " RawSamples\n"
         "INSERT INTO TblSamples (FldSampleIndex, FldModuleSectionIndex, FldProcessIndex, FldThreadIndex, "
         "FldEventIndex, FldEIP64, FldCodeMode, FldCPU, FldPrivilegeLevel, FldTotalSamples) "
         "SELECT row_number() OVER (), Section, Process, Thread, Event, Address, CodeMode, CPU, Level, COUNT(*) "
         "FROM RawSamples GROUP BY Section, Process, Thread, Event, Address, CodeMode, CPU, Level;\n"
         "DROP TABLE RawSamples;\n";
}

}  // namespace bench
