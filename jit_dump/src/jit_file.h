// A dump file and its object: the byte format, opening and validation,
// appending and patching sections, picking up other writers' sections and
// writing the header table.
//
// File: 16-byte header {"Qmv01\0", u32 T, u32 0, u16 0}; sections from offset
// 16 on, each a run of items (u32 length, then the bytes): header copy (84),
// code, name, [class], [source, line table], [extra]; at T the table:
// u32 84*n, then the n headers without length words. Little-endian. A file is
// valid when T + 4 + 84n equals its size with n >= 1, or when it is the bare
// 16-byte header with T = 16 (a new file: valid and empty).
//
// Every operation takes the object's file lock for its whole run. A section
// that fails half-way leaves the file and the object as they were before it.
//
// A writer killed half-way through a section leaves the file header naming
// the last complete table, whose place the cut section took. The next writer
// brings such a file back: the sections before that offset are walked through
// their own header copies and their table is written there again, ending the
// file, so only the cut section is lost. A file that cannot be read as a dump
// file is set aside under a new name and never appended to; a module's object
// then starts a new dump file under a new name (see names.h). Failures to open
// are reported once per file, not once per event.
// Before each write the table is read again from the T stored in the file, so
// sections and patched addresses of other processes are seen. Costs: a new
// section rewrites the table, O(n) bytes; a lookup is O(log n).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decoder.h"
#include "dump_io.h"
#include "file_lock.h"
#include "keyed_map.h"

namespace jotwell {

inline constexpr char kDumpMagic[6] = {'Q', 'm', 'v', '0', '1', '\0'};
inline constexpr std::uint32_t kFileHeaderSize = 16;
inline constexpr std::uint32_t kHeaderWords = 21;
inline constexpr std::uint32_t kHeaderBytes = 84;

// Words of a section header.
enum HeaderWord : std::uint32_t {
  kWordId = 1,
  kWordSize = 2,
  kWordCodeAddress = 3,
  kWordCodeSize = 4,
  kWordOffset = 5,
  kWordName = 6,
  kWordClass = 7,
  kWordSource = 8,
  kWordLineCount = 9,
  kWordLineTable = 10,
  kWordCode = 13,
  kWordSignature = 16,
  kWordExtra = 17,
};

struct SectionHeader {
  std::array<std::uint32_t, kHeaderWords> w{};
};
static_assert(sizeof(SectionHeader) == kHeaderBytes);

// What one section write is given.
struct SectionInput {
  std::uint32_t id = 0;
  std::uint32_t codeAddress = 0;  // recorded in word 3
  const void* code = nullptr;     // the bytes written to the code item
  std::uint32_t codeSize = 0;
  std::uint32_t signature = 0;
  std::string_view fullName;
  std::uint32_t lineCount = 0;
  const void* lineTable = nullptr;
  const char* sourceFile = nullptr;
  const char* className = nullptr;
  const void* extra = nullptr;
  std::uint32_t extraSize = 0;
  bool check = false;  // probe the caller's memory before reading it
};

// True when size bytes at p can be read by this process (without touching them).
bool IsReadable(const void* p, std::size_t size);

// True when the file at path exists, is not empty and does not begin with the
// dump file magic: no writer ever leaves a dump file in that state.
bool IsForeignFile(const std::string& path);

// Renames a file that is not a usable dump file to "<path>.damaged-N" (the
// first N free); the new name, empty when it could not be moved (reported).
std::string SetAside(const std::string& path);

class DumpFile {
 public:
  explicit DumpFile(std::uint32_t key) : key_(key) {}
  ~DumpFile();
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;

  // Paths are set once, when the object is made (names file logic).
  std::string modulePath;
  std::string dumpPath;
  std::string relativePath;
  // Readers' objects open without writing: a missing or empty file is not
  // made into a dump file, it just has no sections.
  bool readOnly = false;
  // A module's object: gives it the dump file its module maps to now (paths
  // and lock), with `refused` not to be used again; false when it has none.
  // Unset for other objects, whose bad files are only refused.
  std::function<bool(DumpFile& object, const std::string& refused)> renamer;
  // Keeps other objects of this process from being given the same new name.
  std::shared_ptr<const void> nameClaim;

  std::uint32_t Key() const { return key_; }
  FileLock& Lock() { return lock_; }
  DecoderWrapper& Decoder() { return decoder_; }

  bool Open();
  // Flushes and closes; the next operation reopens and re-reads the file.
  void Close();
  bool IsOpen() const { return io_.IsOpen(); }

  // Position (index + 1) of the written or patched section; 0 when refused
  // (file not open, or the section's old id is still bound); -1 on failure.
  int WriteSection(const SectionInput& in);

  // Opens the file when needed and picks up other writers' sections; the
  // number of sections (0 when it cannot open).
  std::uint32_t Count();
  // Selector 1 code size, 2 offset of the code bytes, 3 signature, other -1;
  // 0 for an index at or beyond the count.
  int HeaderWordOf(std::uint32_t index, int selector);
  // Position bound to an id, 0 when none.
  std::uint32_t PositionOfId(std::uint32_t id) const;

  // In-memory state of the sections, in position order.
  std::uint32_t SectionCount() const { return static_cast<std::uint32_t>(headers_.size()); }
  const SectionHeader& Header(std::uint32_t index) const { return headers_[index]; }
  const std::string& Name(std::uint32_t index) const { return names_[index]; }
  std::uint32_t IdAt(std::uint32_t index) const { return ids_[index]; }
  bool Announced(std::uint32_t index) const { return announced_[index] != 0; }
  void SetAnnounced(std::uint32_t index) { announced_[index] = 1; }
  std::uint32_t TableOffset() const { return tableOffset_; }

  // Reads the bytes of the item at offset (without its length word); false
  // when the item does not lie inside the sections or exceeds maxSize.
  bool ReadItem(std::uint32_t offset, std::vector<std::uint8_t>* bytes, std::uint32_t maxSize);

 private:
  void Reset();
  // Opens dumpPath; with mayReplace, a path that cannot be a dump file is
  // replaced through the renamer once.
  bool OpenFile(bool mayReplace);
  // Brings a file cut half-way through a section back to its last complete
  // table; false (file untouched) when its sections do not chain up to it.
  bool Recover();
  // A section at start whose items are what its header says and end it; its
  // name text into *name when given.
  bool SectionIsSound(const SectionHeader& h, std::uint32_t start, std::uint32_t tableOffset, std::string* name);
  // An item holding one zero-terminated text, into *text when given.
  bool IsText(std::uint32_t offset, std::uint32_t tableOffset, std::string* text);
  // True the first time a failure is met for the current dump path.
  bool FirstFailureOfFile();
  // Reads T from the file and every header of its table; new headers join the
  // arrays and maps, known ones take the file's code address.
  bool ReadTable();
  bool ReadItemBefore(std::uint32_t end, std::uint32_t offset, std::vector<std::uint8_t>* bytes, std::uint32_t maxSize);
  bool HeaderIsSound(const SectionHeader& h, std::uint32_t tableOffset) const;
  int FindExisting(const SectionInput& in) const;
  int Patch(std::uint32_t index, const SectionInput& in);
  int Append(const SectionInput& in);
  // Item at the current position; its offset, 0 on failure.
  std::uint32_t WriteItem(const void* data, std::uint32_t size);
  bool WriteHeaders(std::uint32_t at, const std::vector<SectionHeader>& headers);
  bool WriteId();
  // Puts back the table of the sections in memory at the old T.
  void Restore(std::uint32_t oldTable);

  std::uint32_t key_;
  FileLock lock_;
  DecoderWrapper decoder_;
  DumpIo io_;
  std::vector<std::uint32_t> ids_;
  std::vector<SectionHeader> headers_;   // words 0 and 18 stay 0
  std::vector<std::string> names_;       // the name text of each header
  std::vector<std::uint8_t> announced_;  // set once the agent accepted it
  std::uint32_t tableOffset_ = kFileHeaderSize;
  KeyedMap<std::uint32_t> idMap_;                               // id -> position
  std::map<std::uint32_t, std::vector<std::uint32_t>> sigMap_;  // signature -> indices, oldest first
  std::vector<SectionHeader> tableScratch_;                     // the file's table as last read
  std::string failedPath_;                                      // the dump path whose failure was reported last
};

}  // namespace jotwell
