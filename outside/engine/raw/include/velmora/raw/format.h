// The raw result files the sampling agent writes and the data engine converts
// into sampling databases: ".tb5" (64-bit addresses, a processor and a
// privilege level per sample) and ".tb3" (32-bit addresses, processor 0).
//
// Byte layout (little-endian, every record fixed-width, every table 8-byte
// aligned):
//
//   FileHeader                       at offset 0, header_size bytes
//   tables, in any order             processes, threads, modules, sections,
//                                    events, processors, the string pool;
//                                    each wholly before the samples
//   samples                          sample_count records, ending the file
//
// A table is (offset from the start of the file, record count, record size);
// the record size must equal the size below for the file's version. Texts are
// StringRefs into the string pool: UTF-8 bytes, no terminator.
//
// Validity (checked by the reader, every check before the value is used):
// - magic "VRT5" (.tb5) or "VRT3" (.tb3), version 1, header_size as below,
//   header_crc the CRC-32 (zlib's) of the header with that field zero,
//   body_crc the CRC-32 of every byte after the header;
// - each table lies inside the file, after the header, before the samples
//   and overlaps no other; the samples end exactly at the end of the file;
// - every index names an existing record: a thread's process, a section's
//   process and module, a sample's thread, section, event and processor; a
//   sample's section belongs to its thread's process and its address lies
//   inside the section; reserved fields are zero;
// - every text is valid UTF-8 and fits its database column (TextLimit);
// - code modes are kCodeMode16/32/64, privilege levels 0 to 3, at most 256
//   events and 256 processors; ".tb3" has one processor and 32-bit sections;
// - sample_count fits a signed 32-bit count (the database's INT), and the
//   tables (everything between the header and the samples) take at most
//   256 MB.
//
// Meaning:
// - Samples stand in the order they were taken: sample n (from 0) is the
//   n-th sample of the run, which is what marks record as a "sample count".
// - A section is one loaded code section of a module in one process: it
//   spans [load_address, load_address + size) and starts `rva` bytes after
//   the module's image base, so a sample's RVA is rva + (address -
//   load_address), the value the module's symbol table uses.
// - Module paths are folders ending in "/"; the module file is path + name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::raw {

inline constexpr char kMagicTb5[4] = {'V', 'R', 'T', '5'};
inline constexpr char kMagicTb3[4] = {'V', 'R', 'T', '3'};
inline constexpr std::uint16_t kVersion = 1;

// Code modes of sections and samples (TblSamples.FldCodeMode).
inline constexpr std::uint8_t kCodeMode16 = 0;
inline constexpr std::uint8_t kCodeMode32 = 1;
inline constexpr std::uint8_t kCodeMode64 = 2;

inline constexpr std::uint8_t kMaxPrivilegeLevel = 3;

// Header flags.
inline constexpr std::uint32_t kFlagThreadIdsRecorded = 0x1;

struct StringRef {
  std::uint32_t offset;  // from the start of the string pool
  std::uint32_t length;  // bytes
};
static_assert(sizeof(StringRef) == 8);

struct TableRef {
  std::uint64_t offset;       // from the start of the file
  std::uint32_t count;        // records
  std::uint32_t record_size;  // bytes per record
};
static_assert(sizeof(TableRef) == 16);

struct FileHeader {
  char magic[4];
  std::uint16_t version;
  std::uint16_t header_size;
  std::uint32_t header_crc;
  std::uint32_t body_crc;
  std::uint32_t flags;  // kFlag...
  std::uint32_t reserved0;
  TableRef processes;
  TableRef threads;
  TableRef modules;
  TableRef sections;
  TableRef events;
  TableRef processors;
  std::uint64_t strings_offset;
  std::uint64_t strings_size;
  std::uint64_t samples_offset;
  std::uint64_t sample_count;
  double start_time;               // OLE Automation date of the first sample
  std::uint32_t duration_ms;       // length of the run
  std::uint32_t cpu_architecture;  // TblActivitySummary.FldCPUArchitecture
  std::uint32_t memory_mb;
  std::uint32_t platform;  // TblActivitySummary.FldPlatform
  StringRef host_name;
  StringRef comment;
  StringRef platform_description;
  StringRef ip_address;
};
static_assert(sizeof(FileHeader) == 208);
static_assert(offsetof(FileHeader, header_crc) == 8);
static_assert(offsetof(FileHeader, processes) == 24);
static_assert(offsetof(FileHeader, strings_offset) == 120);
static_assert(offsetof(FileHeader, sample_count) == 144);
static_assert(offsetof(FileHeader, start_time) == 152);
static_assert(offsetof(FileHeader, host_name) == 176);

struct ProcessRecord {
  std::uint32_t pid;
  std::uint32_t pid_instance;  // tells apart processes that reused a pid
  StringRef path;              // folder of the executable, ending in "/"
  StringRef name;
};
static_assert(sizeof(ProcessRecord) == 24);

struct ThreadRecord {
  std::uint32_t process;  // index into processes
  std::uint32_t tid;
  std::uint32_t tid_instance;
  std::uint32_t reserved;
};
static_assert(sizeof(ThreadRecord) == 16);

struct ModuleRecord {
  StringRef path;  // folder, ending in "/"
  StringRef name;
};
static_assert(sizeof(ModuleRecord) == 16);

struct SectionRecord {
  std::uint64_t load_address;
  std::uint32_t process;  // index into processes
  std::uint32_t module;   // index into modules
  std::uint32_t size;     // bytes; not 0
  std::uint32_t rva;      // section start relative to the module's image base
  std::uint16_t number;   // the section's number in its module, from 1
  std::uint8_t code_mode;
  std::uint8_t reserved0;
  std::uint32_t reserved1;
  StringRef name;  // ".text"
};
static_assert(sizeof(SectionRecord) == 40);
static_assert(offsetof(SectionRecord, number) == 24);
static_assert(offsetof(SectionRecord, name) == 32);

struct EventRecord {
  std::uint32_t sample_rate;  // events per sample
  std::uint32_t help_id;
  StringRef name;       // may carry a "(...)" suffix
  StringRef help_file;  // empty: the event has no help
};
static_assert(sizeof(EventRecord) == 24);

struct ProcessorRecord {
  std::uint32_t package;
  std::uint32_t hardware_thread;
  std::uint32_t speed_mhz;
  std::uint32_t l2_cache_kb;
  std::uint32_t signature;  // processor signature (family, model, stepping)
  std::uint32_t features;   // feature bits
};
static_assert(sizeof(ProcessorRecord) == 24);

struct Sample5Record {
  std::uint64_t address;
  std::uint32_t thread;    // index into threads
  std::uint32_t section;   // index into sections
  std::uint8_t event;      // index into events
  std::uint8_t processor;  // index into processors
  std::uint8_t privilege;
  std::uint8_t code_mode;
  std::uint32_t reserved;
};
static_assert(sizeof(Sample5Record) == 24);
static_assert(offsetof(Sample5Record, event) == 16);

// ".tb3": the code mode is the section's, the processor 0.
struct Sample3Record {
  std::uint32_t address;
  std::uint32_t thread;
  std::uint16_t section;
  std::uint8_t event;
  std::uint8_t privilege;
};
static_assert(sizeof(Sample3Record) == 12);
static_assert(offsetof(Sample3Record, event) == 10);

// Longest texts, in UTF-16 units, as the database columns take them.
inline constexpr std::size_t kNameLimit = 255;            // paths, names, event names
inline constexpr std::size_t kShortLimit = 50;            // help file, section, host, platform, address
inline constexpr std::size_t kNoLimit = ~std::size_t{0};  // the comment

}  // namespace velmora::raw
