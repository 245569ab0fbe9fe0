// Reading raw result files (format.h): the header and tables at once, the
// samples as a stream of fixed-width records.
//
// RawReader::Open checks the header and every table (counts, offsets,
// indexes, texts) and keeps the tables decoded; ForEachSample then streams
// the samples in blocks, checks each one and hands it on. The body CRC is
// checked as the stream passes, so a garbled sample is only known at the end:
// callers build their output aside and keep it only when ForEachSample
// succeeded.
//
// Costs: Open is O(size of the tables); ForEachSample is one pass over the
// samples with O(block) memory. Every failure is an Error with a message
// naming what was wrong; nothing is thrown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "velmora/raw/format.h"

namespace velmora::raw {

// Where the bytes of a raw file come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads exactly `out.size()` bytes at `offset`; false when they are not there.
  virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// A file opened for reading; null with a message when it cannot be opened.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, std::string* error);
// Bytes in memory (not copied: they must outlive the source).
std::unique_ptr<ByteSource> MemorySource(std::span<const std::uint8_t> bytes);

enum class Format { kTb3, kTb5 };

struct Process {
  std::uint32_t pid, pid_instance;
  std::u16string path, name;
};
struct Thread {
  std::uint32_t process, tid, tid_instance;
};
struct Module {
  std::u16string path, name;
};
struct Section {
  std::uint64_t load_address;
  std::uint32_t process, module, size, rva;
  std::uint16_t number;
  std::uint8_t code_mode;
  std::u16string name;
};
struct Event {
  std::uint32_t sample_rate, help_id;
  std::u16string name, help_file;
};

// One sample in the widened form both formats read into.
struct Sample {
  std::uint64_t address;
  std::uint32_t thread, section;
  std::uint8_t event, processor, privilege, code_mode;
};

struct RawTables {
  Format format = Format::kTb5;
  FileHeader header{};
  std::vector<Process> processes;
  std::vector<Thread> threads;
  std::vector<Module> modules;
  std::vector<Section> sections;
  std::vector<Event> events;
  std::vector<ProcessorRecord> processors;
  std::u16string host_name, comment, platform_description, ip_address;
};

class RawReader {
 public:
  // Samples handed over per call of the sink, at most.
  static constexpr std::size_t kBlock = 1 << 15;

  // `check_body_crc` false reads a file whose samples were edited on purpose
  // (the fuzz target); every structural check still runs.
  bool Open(std::unique_ptr<ByteSource> source, bool check_body_crc, std::string* error);

  const RawTables& tables() const { return tables_; }
  std::uint64_t sample_count() const { return tables_.header.sample_count; }

  // Streams the samples with ordinals in [first, last) (clipped to the
  // count) to `sink` in order, a block at a time; `sink` answers false to
  // stop (the answer is then false with an empty error). The whole file is
  // still read and checked, so an answer of true means every sample and the
  // CRC were sound.
  using Sink = std::function<bool(std::span<const Sample> block, std::uint64_t first_ordinal)>;
  bool ForEachSample(std::uint64_t first, std::uint64_t last, const Sink& sink, std::string* error);

 private:
  bool ReadTables(std::string* error);

  std::unique_ptr<ByteSource> source_;
  RawTables tables_;
  bool check_body_crc_ = true;
  std::uint32_t crc_ = 0;  // running CRC of the body up to the samples
};

// CRC-32 as zlib computes it, continued from `crc` (0 to start).
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace velmora::raw
