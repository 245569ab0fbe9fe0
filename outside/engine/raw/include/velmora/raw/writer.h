// Writing raw result files (format.h), as the sampling agent does: the tables
// first, then the samples as they come, then the header with the counts and
// checksums.
//
// Costs: O(tables) at Begin, O(samples) in Add with a fixed buffer. The file
// is complete only after Finish; a writer dropped before then removes it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "velmora/raw/reader.h"

namespace velmora::raw {

class RawWriter {
 public:
  RawWriter() = default;
  RawWriter(const RawWriter&) = delete;
  RawWriter& operator=(const RawWriter&) = delete;
  ~RawWriter();

  // `tables.format` picks ".tb3" or ".tb5" records; header fields taken from
  // tables.header: flags, start_time, duration_ms, cpu_architecture,
  // memory_mb, platform. Texts are written as UTF-8.
  bool Begin(const std::string& path, const RawTables& tables, std::string* error);
  // Appends samples in the order they were taken. Nothing is checked here:
  // the reader is the one judge of a file.
  bool Add(std::span<const Sample> samples, std::string* error);
  bool Finish(std::string* error);

 private:
  bool Flush(std::string* error);

  std::string path_;
  int fd_ = -1;
  Format format_ = Format::kTb5;
  FileHeader header_{};
  std::uint32_t crc_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t offset_ = 0;
};

// Sets the header and body checksums of a whole file in memory to match its
// bytes (for files edited on purpose: tests and fuzz seeds).
void RewriteChecksums(std::span<std::uint8_t> file);

}  // namespace velmora::raw
