// The dump file writer: open and validate, pick up, append, patch, table.
#include "jit_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "report.h"

// Keeps one dump file and its in-memory mirror in step: the arrays and maps describe the sections,
// and tableOffset_ is both the table's place and where the next section goes. WriteSection opens
// the file, rereads the table, then patches a matching section or appends a new one over the old
// table, with a fresh table behind it. Opening validates through ReadTable, then tries Recover,
// and last sets the file aside and asks renamer for a path. Operations that use the file hold the
// recursive lock and may nest; the private helpers rely on their caller for it.
static_assert(std::endian::native == std::endian::little, "the dump format is little-endian");

namespace jotwell {
namespace {

// Writes size bytes at the file position. A failed call is reported with its
// system text under `failed`, a short write without it under `cut`.
bool WriteReported(DumpIo& io, const void* data, std::size_t size, const char* failed, const char* cut, int line) {
  const long n = io.Write(data, size);
  if (n == static_cast<long>(size)) return true;
  Report(n < 0 ? failed : cut, __FILE__, line, n < 0 ? errno : -1);
  return false;
}
#define WRITE_REPORTED(io, data, size, failed, cut) WriteReported(io, data, size, failed, cut, __LINE__)

// Smallest doubling of 128 that holds n: 0 to 128 give 128, and 129 gives 256.
std::uint32_t Capacity(std::size_t n) {
  std::size_t cap = 128;
  while (cap < n) cap *= 2;
  return static_cast<std::uint32_t>(cap);
}

}  // namespace

// Has the kernel copy the range out of this very process, so a bad address shows up as a failed or
// short count instead of a fault. The copied bytes are discarded; the buffer is per thread so that
// concurrent probes do not write to the same memory.
bool IsReadable(const void* p, std::size_t size) {
  if (size == 0) return true;
  if (p == nullptr) return false;
  static thread_local char scratch[4096];
  auto addr = reinterpret_cast<std::uintptr_t>(p);
  // A range that wraps past the top of the address space is refused before the loop steps through
  // it.
  if (addr + size < addr) return false;
  while (size > 0) {
    std::size_t chunk = std::min(size, sizeof scratch);
    iovec local{scratch, chunk};
    iovec remote{reinterpret_cast<void*>(addr), chunk};
    ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    if (n != static_cast<ssize_t>(chunk)) return false;
    addr += chunk;
    size -= chunk;
  }
  return true;
}

// Close still takes the lock to flush, so the named mutex has to outlive it.
DumpFile::~DumpFile() {
  Close();
  lock_.CloseMutex();
}

// With headers_ empty, the next ReadTable treats each section as new and checks it in full.
// failedPath_ is left alone, so reopening does not repeat a report already made.
void DumpFile::Reset() {
  ids_.clear();
  headers_.clear();
  names_.clear();
  announced_.clear();
  idMap_.Clear();
  sigMap_.clear();
  tableOffset_ = kFileHeaderSize;
}

bool IsForeignFile(const std::string& path) {
  // A link in the last path component is refused rather than followed, and a pipe without a writer
  // cannot block the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  char head[sizeof kDumpMagic] = {};
  // A file that cannot be examined counts as not foreign, while a regular file of 1 to 5 bytes is
  // foreign because the magic cannot be read whole.
  const bool foreign = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                       (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
                        std::memcmp(head, kDumpMagic, sizeof head) != 0);
  ::close(fd);
  return foreign;
}

std::string SetAside(const std::string& path) {
  for (int n = 1; n < 1000; ++n) {
    std::string aside = path + ".damaged-" + std::to_string(n);
    // The test for a free name and the rename are one step, so an earlier set-aside file is not
    // overwritten even when two processes race. Only a taken name moves on to the next number.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno != EEXIST) break;
  }
  JOTWELL_REPORT_SYS(("Qmv_Init: " + path + " could not be set aside").c_str(), errno);
  return {};
}

// Compares with the last reported path only. A successful open clears that path, so a later
// failure of the same file is reported again.
bool DumpFile::FirstFailureOfFile() {
  if (failedPath_ == dumpPath) return false;
  failedPath_ = dumpPath;
  return true;
}

bool DumpFile::Open() {
  FileLockGuard guard(lock_);
  // An open file is not reread here; callers that need other writers' sections call ReadTable
  // themselves.
  if (io_.IsOpen()) return true;
  if (dumpPath.empty()) return false;
  Reset();
  // Another process may have set the module's file aside and named a new one.
  struct stat st;
  // lstat also finds a dangling link, which then goes to OpenFile and is refused there. The
  // renamer's answer is not needed, since OpenFile tries whatever dumpPath holds afterwards.
  if (!readOnly && renamer && ::lstat(dumpPath.c_str(), &st) != 0) renamer(*this, {});
  return OpenFile(true);
}

// The retries pass false for mayReplace, which ends the recursion after one replacement.
bool DumpFile::OpenFile(bool mayReplace) {
  if (!io_.Open(dumpPath, readOnly)) {
    const int err = errno;
    // A link or a folder in the file's place is not written through: the
    // module gets a new file instead.
    if (!readOnly && mayReplace && renamer && (err == ELOOP || err == EISDIR)) {
      // A copy, because the renamer may change dumpPath while it is still being told which path to
      // avoid.
      const std::string refused = dumpPath;
      // The path must really differ, as the refused link or folder is still in its place and would
      // fail the same way again.
      if (renamer(*this, refused) && dumpPath != refused) {
        JOTWELL_REPORT_SYS(
            ("Qmv_Init: " + refused + " is not a plain file; the module's dump file is now " + dumpPath).c_str(), err);
        return OpenFile(false);
      }
    }
    if (!readOnly && FirstFailureOfFile()) JOTWELL_REPORT_SYS("Qmv_Init(1)", err);
    return false;
  }
  std::int64_t size = io_.Size();
  if (size < 0) {
    if (FirstFailureOfFile()) JOTWELL_REPORT_SYS("Qmv_Init(3)", errno);
    io_.Close();
    return false;
  }
  if (size == 0 && readOnly) {
    io_.Close();
    return false;
  }
  // An empty file becomes a valid dump file of no sections: magic at 0 and T = 16 at byte 6. When
  // the header cannot be written whole, the file is cut to zero bytes so that the next open starts
  // from the same state.
  if (size == 0) {
    unsigned char header[kFileHeaderSize] = {};
    std::memcpy(header, kDumpMagic, sizeof kDumpMagic);
    const std::uint32_t t = kFileHeaderSize;
    std::memcpy(header + 6, &t, 4);
    if (!WRITE_REPORTED(io_, header, sizeof header, "Qmv_Init(4)", "Qmv_Init(2)")) {
      io_.Truncate(0);
      io_.Close();
      return false;
    }
    failedPath_.clear();
    return true;
  }
  bool sound = ReadTable();
  if (!sound && !readOnly && Recover()) {
    JOTWELL_REPORT("Qmv_Init: a section cut short was dropped; the file ends at its last complete table again");
    // The second ReadTable must start with no known sections, so that it loads and checks the
    // recovered table from the first header on.
    Reset();
    sound = ReadTable();
  }
  if (!sound) {
    io_.Close();
    Reset();
    if (!readOnly && mayReplace && renamer) {
      const std::string refused = dumpPath;
      const std::string aside = SetAside(refused);
      if (!aside.empty()) {
        // Unlike a refused link, the bad file has been moved away by now, so the same path may be
        // opened again and made anew.
        JOTWELL_REPORT(("Qmv_Init: not a valid dump file, set aside as " + aside).c_str());
        // A new name; or the same path anew when the names file cannot be used.
        if (renamer(*this, refused)) return OpenFile(false);
      }
    }
    if (FirstFailureOfFile()) JOTWELL_REPORT("Qmv_Init: not a valid dump file");
    return false;
  }
  ids_.reserve(Capacity(ids_.size()));
  headers_.reserve(Capacity(headers_.size()));
  failedPath_.clear();
  return true;
}

// The only zero byte must be the last one: "ab\0" passes, "a\0b\0" and an item of no bytes do not.
// The table offset t serves as both the end limit and the size limit.
bool DumpFile::IsText(std::uint32_t offset, std::uint32_t t, std::string* text) {
  std::vector<std::uint8_t> bytes;
  if (!ReadItemBefore(t, offset, &bytes, t) || bytes.empty() || bytes.back() != 0 ||
      std::memchr(bytes.data(), 0, bytes.size() - 1) != nullptr) {
    return false;
  }
  if (text) text->assign(reinterpret_cast<const char*>(bytes.data()), bytes.size() - 1);
  return true;
}

bool DumpFile::SectionIsSound(const SectionHeader& h, std::uint32_t start, std::uint32_t t, std::string* name) {
  // The smallest section size is 88, a length word and the header copy. As each accepted size is
  // above zero, walks from section to section always move forward.
  if (h.w[kWordOffset] != start || h.w[kWordSize] < 4 + kHeaderBytes || !HeaderIsSound(h, t)) return false;
  for (std::uint32_t word : {0u, 11u, 12u, 14u, 15u, 18u, 19u, 20u}) {
    if (h.w[word] != 0) return false;
  }
  std::uint32_t length;
  // The code item must directly follow the header copy and the name must directly follow the code.
  // For a section at 16 with 10 code bytes, the code item is at 104 and the name at 104 + 4 + 10 =
  // 118. The sums use 64 bits so that large offsets cannot wrap round to a match.
  if (h.w[kWordCode] != start + 4 + kHeaderBytes || !io_.ReadAt(h.w[kWordCode], &length, 4) ||
      length != h.w[kWordCodeSize] ||
      std::uint64_t{h.w[kWordName]} != std::uint64_t{h.w[kWordCode]} + 4 + h.w[kWordCodeSize]) {
    return false;
  }
  if (!IsText(h.w[kWordName], t, name)) return false;
  if (h.w[kWordClass] != 0 && !IsText(h.w[kWordClass], t, nullptr)) return false;
  if (h.w[kWordSource] != 0 && !IsText(h.w[kWordSource], t, nullptr)) return false;
  // A line table comes with its source, and holds the line count's entries.
  if ((h.w[kWordLineTable] != 0) != (h.w[kWordSource] != 0)) return false;
  if (h.w[kWordLineTable] != 0 && (!io_.ReadAt(h.w[kWordLineTable], &length, 4) ||
                                   std::uint64_t{length} != std::uint64_t{h.w[kWordLineCount]} * 8)) {
    return false;
  }
  // The section ends where its last item does.
  std::uint32_t last = 0;
  // Absent items have offset 0 and cannot win, so the largest offset is that of the last item
  // present.
  for (std::uint32_t word : {kWordCode, kWordName, kWordClass, kWordSource, kWordLineTable, kWordExtra}) {
    last = std::max(last, h.w[word]);
  }
  return io_.ReadAt(last, &length, 4) && std::uint64_t{last} + 4 + length == std::uint64_t{start} + h.w[kWordSize];
}

// Rebuilds the table from the header copies inside the sections. Nothing is written until the walk
// has landed exactly on T, which is why a refusal leaves the file as it was.
bool DumpFile::Recover() {
  const std::int64_t size = io_.Size();
  unsigned char fileHeader[kFileHeaderSize];
  if (size < kFileHeaderSize || !io_.ReadAt(0, fileHeader, sizeof fileHeader) ||
      std::memcmp(fileHeader, kDumpMagic, sizeof kDumpMagic) != 0) {
    return false;
  }
  std::uint32_t t;
  std::memcpy(&t, fileHeader + 6, 4);
  if (t < kFileHeaderSize || t > size) return false;
  std::vector<SectionHeader> sections;
  std::uint32_t at = kFileHeaderSize;
  while (at < t) {
    std::uint32_t length;
    SectionHeader h;
    if (std::uint64_t{at} + 4 + kHeaderBytes > t || !io_.ReadAt(at, &length, 4) || length != kHeaderBytes ||
        !io_.ReadAt(std::uint64_t{at} + 4, h.w.data(), kHeaderBytes) || !SectionIsSound(h, at, t, nullptr)) {
      return false;
    }
    sections.push_back(h);
    // SectionIsSound has already bounded start plus size by t, so this sum stays within 32 bits
    // and at does not pass t.
    at += h.w[kWordSize];
  }
  if (at != t) return false;
  // The first section was the one cut short. ReadTable accepts a file without sections only as the
  // bare 16 bytes, not as a table of none.
  if (sections.empty()) return io_.Truncate(kFileHeaderSize);
  // The table goes over the start of the cut section, and WriteHeaders drops what remains behind
  // it.
  return WriteHeaders(t, sections);
}

bool DumpFile::HeaderIsSound(const SectionHeader& h, std::uint32_t t) const {
  // The length word counts too: an item at 100 with 20 bytes needs t to be at least 124. Adding in
  // 64 bits keeps a huge length from wrapping.
  auto itemFits = [&](std::uint32_t offset, std::uint64_t length) {
    return offset >= kFileHeaderSize && std::uint64_t{offset} + 4 + length <= t;
  };
  const std::uint32_t start = h.w[kWordOffset];
  if (!itemFits(start, kHeaderBytes) || std::uint64_t{start} + h.w[kWordSize] > t) return false;
  if (!itemFits(h.w[kWordCode], h.w[kWordCodeSize])) return false;
  // A name has at least its terminating zero, hence length 1; the optional items may be empty, and
  // their offset 0 means absent.
  if (!itemFits(h.w[kWordName], 1)) return false;
  for (std::uint32_t word : {kWordClass, kWordSource, kWordExtra}) {
    if (h.w[word] != 0 && !itemFits(h.w[word], 0)) return false;
  }
  if (h.w[kWordLineTable] != 0 && !itemFits(h.w[kWordLineTable], std::uint64_t{h.w[kWordLineCount]} * 8)) {
    return false;
  }
  return true;
}

// The known sections and maps are changed only after every header has passed, so a table that
// fails a check leaves them as they were.
bool DumpFile::ReadTable() {
  std::int64_t size = io_.Size();
  unsigned char fileHeader[kFileHeaderSize];
  if (size < kFileHeaderSize || !io_.ReadAt(0, fileHeader, sizeof fileHeader)) return false;
  if (std::memcmp(fileHeader, kDumpMagic, sizeof kDumpMagic) != 0) return false;
  std::uint32_t t;
  // T lies at byte 6, which is not aligned for a 32-bit read, so it is copied out.
  std::memcpy(&t, fileHeader + 6, 4);
  std::uint32_t n = 0;
  if (size == kFileHeaderSize) {
    if (t != kFileHeaderSize) return false;
  } else {
    std::uint32_t tableBytes;
    if (t < kFileHeaderSize || !io_.ReadAt(t, &tableBytes, 4)) return false;
    n = tableBytes / kHeaderBytes;
    // The table must be whole headers and end the file: T = 500 with two headers has tableBytes
    // 168 and a file size of 672.
    if (tableBytes % kHeaderBytes != 0 || n == 0 || std::int64_t{t} + 4 + tableBytes != size) return false;
  }
  if (n < headers_.size()) return false;              // the file lost sections this object knows
  std::vector<SectionHeader>& table = tableScratch_;  // kept: a large table is read before every write
  table.resize(n);
  if (n > 0 && !io_.ReadAt(std::uint64_t{t} + 4, table.data(), std::size_t{n} * kHeaderBytes)) return false;
  // New sections: each follows the one before, its own header copy agrees
  // with the table (but for the code address, which a patch may be writing),
  // and its items are those of a sound section. Known sections were checked
  // when they were read.
  const auto known = static_cast<std::uint32_t>(headers_.size());
  // Sections lie without gaps, so the first new one must start where the last known one ends, or
  // at 16 when none is known.
  std::uint32_t next =
      known == 0 ? kFileHeaderSize : headers_[known - 1].w[kWordOffset] + headers_[known - 1].w[kWordSize];
  std::vector<std::string> newNames(n - known);
  for (std::uint32_t i = known; i < n; ++i) {
    const SectionHeader& h = table[i];
    std::uint32_t length;
    SectionHeader own;
    if (!io_.ReadAt(h.w[kWordOffset], &length, 4) || length != kHeaderBytes ||
        !io_.ReadAt(std::uint64_t{h.w[kWordOffset]} + 4, own.w.data(), kHeaderBytes)) {
      return false;
    }
    own.w[kWordCodeAddress] = h.w[kWordCodeAddress];
    if (own.w != h.w || !SectionIsSound(h, next, t, &newNames[i - known])) return false;
    next = h.w[kWordOffset] + h.w[kWordSize];
  }
  // The last new section has to end exactly where the table begins.
  if (n > known && next != t) return false;
  // Known sections: only the code address may have moved (another writer's patch).
  for (std::uint32_t i = 0; i < headers_.size(); ++i) {
    headers_[i].w[kWordCodeAddress] = table[i].w[kWordCodeAddress];
  }
  for (std::uint32_t i = static_cast<std::uint32_t>(headers_.size()), k = 0; i < n; ++i, ++k) {
    SectionHeader h = table[i];
    h.w[0] = 0;
    h.w[18] = 0;
    headers_.push_back(h);
    ids_.push_back(h.w[kWordId]);
    names_.push_back(std::move(newNames[k]));
    announced_.push_back(0);
    // Positions are index + 1, which leaves 0 free to mean "none"; sigMap_ holds plain indices.
    idMap_.Insert(h.w[kWordId], i + 1, false);
    sigMap_[h.w[kWordSignature]].push_back(i);
  }
  tableOffset_ = t;
  // Leaves the file position at the table, where an append begins.
  return io_.Seek(t);
}

bool DumpFile::ReadItem(std::uint32_t offset, std::vector<std::uint8_t>* bytes, std::uint32_t maxSize) {
  FileLockGuard guard(lock_);
  return Open() && ReadItemBefore(tableOffset_, offset, bytes, maxSize);
}

bool DumpFile::ReadItemBefore(std::uint32_t end, std::uint32_t offset, std::vector<std::uint8_t>* bytes,
                              std::uint32_t maxSize) {
  std::uint32_t length;
  if (offset < kFileHeaderSize || std::uint64_t{offset} + 4 > end || !io_.ReadAt(offset, &length, 4)) return false;
  // The stored length is bounded before the resize, so a damaged length word cannot ask for a huge
  // buffer.
  if (length > maxSize || std::uint64_t{offset} + 4 + length > end) return false;
  bytes->resize(length);
  return length == 0 || io_.ReadAt(std::uint64_t{offset} + 4, bytes->data(), length);
}

// The arrays and maps outlive the close and are cleared by the next Open. A failed flush is
// reported but does not keep the file from being closed.
void DumpFile::Close() {
  FileLockGuard guard(lock_);
  if (!io_.IsOpen()) return;
  if (!io_.Flush()) JOTWELL_REPORT_SYS("Qmv_SetFileName: FlushFileBuffers()", errno);
  if (!io_.Close()) JOTWELL_REPORT_SYS("Qmv_SetFileName: CloseHandle()", errno);
}

std::uint32_t DumpFile::Count() {
  FileLockGuard guard(lock_);
  if (!Open()) return 0;
  ReadTable();  // sections other writers added since; a damaged table keeps what is known
  return SectionCount();
}

int DumpFile::HeaderWordOf(std::uint32_t index, int selector) {
  FileLockGuard guard(lock_);
  // The index is judged against the sections already known; Count is the call that picks up newer
  // ones.
  if (!Open() || index >= headers_.size()) return 0;
  const SectionHeader& h = headers_[index];
  switch (selector) {
    case 1: return static_cast<int>(h.w[kWordCodeSize]);
    // Skips the item's length word: a code item at 104 gives 108.
    case 2: return static_cast<int>(h.w[kWordCode] + 4);
    case 3: return static_cast<int>(h.w[kWordSignature]);
    default: return -1;
  }
}

std::uint32_t DumpFile::PositionOfId(std::uint32_t id) const {
  const std::uint32_t* pos = idMap_.Lookup(id);
  return pos ? *pos : 0;
}

// The signature only narrows the search; code size and full name must match as well. Going from
// the newest back makes the latest of several equal sections the one that is patched.
int DumpFile::FindExisting(const SectionInput& in) const {
  auto it = sigMap_.find(in.signature);
  if (it == sigMap_.end()) return -1;
  for (auto i = it->second.rbegin(); i != it->second.rend(); ++i) {  // newest first
    const SectionHeader& h = headers_[*i];
    if (h.w[kWordCodeSize] == in.codeSize && h.w[kWordOffset] != 0 && names_[*i] == in.fullName) {
      return static_cast<int>(*i);
    }
  }
  return -1;
}

int DumpFile::WriteSection(const SectionInput& in) {
  FileLockGuard guard(lock_);
  if (!Open()) return 0;
  if (!ReadTable()) {
    // Another writer died half-way through a section, or the file was set
    // aside or damaged: open it again, which brings it back or replaces it.
    Close();
    if (!Open() || !ReadTable()) {
      if (FirstFailureOfFile()) JOTWELL_REPORT("Qmv_WriteSection: the dump file changed into an invalid one");
      return 0;
    }
  }
  const int existing = FindExisting(in);
  if (existing < 0) return Append(in);

  const auto index = static_cast<std::uint32_t>(existing);
  const std::uint32_t position = index + 1;
  // The section was stored under another id. If that id is still bound to this position the write
  // is refused, otherwise the section takes the new id. With id 7 at position 3 and input id 9,
  // the answer is 0 while 7 maps to 3; once 7 maps elsewhere, 9 takes its place. The new id is
  // kept in memory only, as Patch writes no id.
  if (ids_[index] != in.id) {
    const std::uint32_t* bound = idMap_.Lookup(ids_[index]);
    if (bound && *bound == position) return 0;
    ids_[index] = in.id;
  } else if (headers_[index].w[kWordCodeAddress] == in.codeAddress) {
    // Same id and same address: binding the id is enough, and the file is not written.
    idMap_.Insert(in.id, position, false);
    return static_cast<int>(position);
  }
  idMap_.Insert(in.id, position, false);
  return Patch(index, in);
}

int DumpFile::Patch(std::uint32_t index, const SectionInput& in) {
  SectionHeader& h = headers_[index];
  const std::uint32_t position = index + 1;
  // The section's own copy and the table entry, so every writer sees the address.
  const std::uint64_t offsets[] = {
      std::uint64_t{h.w[kWordOffset]} + 4 + 4 * kWordCodeAddress,
      std::uint64_t{tableOffset_} + 4 + std::uint64_t{index} * kHeaderBytes + 4 * kWordCodeAddress};
  // For the first section, at 16, and a table at 500, the two places are bytes 32 and 516.
  for (std::uint64_t at : offsets) {
    if (!io_.Seek(at)) {
      JOTWELL_REPORT_SYS("Qmv_WriteSection: SetFilePointer(4)", errno);
      io_.Seek(tableOffset_);
      return -1;
    }
    if (!WRITE_REPORTED(io_, &in.codeAddress, 4, "write(3)", "write(4)")) {
      io_.Seek(tableOffset_);
      return -1;
    }
  }
  // Memory follows only after both copies in the file have been written.
  h.w[kWordCodeAddress] = in.codeAddress;
  const std::uint32_t lines = in.lineCount;
  // The line table is overwritten in place, so its size must not change: only an equal line count
  // qualifies. The upper limit keeps lines * 8 within 32 bits, at most 0xFFFFFFF8.
  if (lines != 0 && lines == h.w[kWordLineCount] && h.w[kWordLineTable] != 0 && lines <= 0x1FFFFFFF &&
      (!in.check || IsReadable(in.lineTable, std::size_t{lines} * 8)) && in.lineTable != nullptr) {
    if (io_.Seek(h.w[kWordLineTable])) WriteItem(in.lineTable, lines * 8);
  }
  io_.Seek(tableOffset_);
  return static_cast<int>(position);
}

// Items start at 16 or later, so offset 0 can stand for failure. An item of size 0 is just its
// length word and its data pointer is not used.
std::uint32_t DumpFile::WriteItem(const void* data, std::uint32_t size) {
  const std::uint32_t at = io_.Tell();
  if (!WRITE_REPORTED(io_, &size, 4, "write(1)", "write(2)")) return 0;
  if (size != 0 && !WRITE_REPORTED(io_, data, size, "write(3)", "write(4)")) return 0;
  return at;
}

// The section is written over the old table, so until WriteHeaders is done the file has no
// complete table. The caller's memory is therefore probed before the first write, and each failure
// after that goes through Restore.
int DumpFile::Append(const SectionInput& in) {
  const std::uint32_t oldTable = tableOffset_;
  const std::uint32_t index = SectionCount();
  if (in.check && !IsReadable(in.code, in.codeSize)) {
    JOTWELL_REPORT("Qmv_WriteSection: Invalid Method address");
    return -1;
  }
  if (in.code == nullptr && in.codeSize != 0) return -1;
  // A missing or unreadable line table drops the source and line items but not the section; extra
  // data is treated the same way.
  const bool lines = in.sourceFile != nullptr && in.lineCount != 0 && in.lineCount <= 0x1FFFFFFF &&
                     in.lineTable != nullptr && (!in.check || IsReadable(in.lineTable, std::size_t{in.lineCount} * 8));
  const bool extra = in.extra != nullptr && in.extraSize != 0 && (!in.check || IsReadable(in.extra, in.extraSize));

  auto fail = [&] {
    Restore(oldTable);
    return -1;
  };
  if (!io_.Seek(oldTable)) {
    JOTWELL_REPORT_SYS("Qmv_WriteSection: SetFilePointer(1)", errno);
    return fail();
  }
  SectionHeader h;
  // An empty header holds the place, because the offsets it has to carry are known only once the
  // items are written.
  const std::uint32_t start = WriteItem(&h, kHeaderBytes);
  if (start == 0) return fail();
  if (!io_.Seek(std::uint64_t{start} + 4 + kHeaderBytes)) {
    JOTWELL_REPORT_SYS("Qmv_WriteSection: SetFilePointer(2)", errno);
    return fail();
  }
  h.w[kWordId] = in.id;
  h.w[kWordCodeAddress] = in.codeAddress;
  h.w[kWordCodeSize] = in.codeSize;
  h.w[kWordLineCount] = in.lineCount;
  h.w[kWordSignature] = in.signature;
  h.w[kWordOffset] = start;
  // Cut at the first zero byte, since IsText refuses a text with a zero inside. names_ gets this
  // same text, so later lookups compare with what the file holds.
  const std::string name(in.fullName.substr(0, in.fullName.find('\0')));
  auto text = [](const char* s) { return static_cast<std::uint32_t>(std::strlen(s) + 1); };
  // The order is part of the format: SectionIsSound expects the code right after the header and
  // the name right after the code.
  if ((h.w[kWordCode] = WriteItem(in.code, in.codeSize)) == 0) return fail();
  if ((h.w[kWordName] = WriteItem(name.c_str(), static_cast<std::uint32_t>(name.size() + 1))) == 0) return fail();
  if (in.className && (h.w[kWordClass] = WriteItem(in.className, text(in.className))) == 0) return fail();
  if (lines) {
    if ((h.w[kWordSource] = WriteItem(in.sourceFile, text(in.sourceFile))) == 0) return fail();
    if ((h.w[kWordLineTable] = WriteItem(in.lineTable, in.lineCount * 8)) == 0) return fail();
  }
  if (extra && (h.w[kWordExtra] = WriteItem(in.extra, in.extraSize)) == 0) return fail();
  const std::uint32_t end = io_.Tell();
  if (!io_.Seek(end)) {
    JOTWELL_REPORT_SYS("Qmv_WriteSection: SetFilePointer(3)", errno);
    return fail();
  }
  // With start 16, 10 code bytes and the name "ab", the name item at 118 ends at 125, so the size
  // is 109.
  h.w[kWordSize] = end - start;
  if (!io_.Seek(start)) {
    JOTWELL_REPORT_SYS("Qmv_WriteSection: SetFilePointer(4)", errno);
    return fail();
  }
  // Writes over the empty header with the same length, now with its offsets and size filled in.
  if (WriteItem(&h, kHeaderBytes) == 0) return fail();
  if (!io_.Seek(end)) {
    JOTWELL_REPORT_SYS("Qmv_WriteSection: SetFilePointer(5)", errno);
    return fail();
  }
  if (ids_.size() == ids_.capacity()) {
    ids_.reserve(Capacity(ids_.size() + 1));
    headers_.reserve(Capacity(headers_.size() + 1));
  }
  headers_.push_back(h);  // the table is written from the headers in memory
  if (!WriteHeaders(end, headers_)) {
    // Restore writes the table from headers_, so the new header has to be gone before fail runs.
    headers_.pop_back();
    return fail();
  }
  // The other arrays and the maps are filled only after the table is written, so a failed append
  // has nothing to undo in them.
  ids_.push_back(in.id);
  names_.push_back(name);
  announced_.push_back(0);
  idMap_.Insert(in.id, index + 1, false);
  sigMap_[in.signature].push_back(index);
  return static_cast<int>(index + 1);
}

// Rewrites just the six magic bytes, leaving T behind them untouched, and returns to the earlier
// position.
bool DumpFile::WriteId() {
  if (!io_.IsOpen()) {
    JOTWELL_REPORT("WriteID:bad Handle");
    return false;
  }
  const std::uint32_t back = io_.Tell();
  if (!io_.Seek(0)) {
    JOTWELL_REPORT_SYS("WriteID: SetFilePointer(1)", errno);
    return false;
  }
  if (!WRITE_REPORTED(io_, kDumpMagic, sizeof kDumpMagic, "WriteID(1)", "WriteID(2)")) return false;
  if (!io_.Seek(back)) {
    JOTWELL_REPORT_SYS("WriteID: SetFilePointer(2)", errno);
    return false;
  }
  return true;
}

// Needs at least one header, since ReadTable refuses an empty table. The headers are written first
// and T last, so the file header does not name the new place before the table has been written
// there.
bool DumpFile::WriteHeaders(std::uint32_t at, const std::vector<SectionHeader>& headers) {
  const auto n = static_cast<std::uint32_t>(headers.size());
  const std::uint32_t bytes = n * kHeaderBytes;
  if (!io_.Seek(at)) {
    JOTWELL_REPORT_SYS("WriteHeaders: SetFilePointer(1)", errno);
    return false;
  }
  // Header 0 goes as an item whose length word is then set to the table size.
  const long written = io_.Write(&kHeaderBytes, 4, headers.data(), bytes);
  if (written != static_cast<long>(4 + std::size_t{bytes})) {
    Report("WriteHeaders(1)", __FILE__, __LINE__, written < 0 ? errno : -1);
    return false;
  }
  if (!WriteId()) return false;
  // For two headers the length word goes from 84 to 168, and then T at byte 6 is set to at.
  for (auto [offset, value] : {std::pair<std::uint32_t, std::uint32_t>{at, bytes}, {6, at}}) {
    if (!io_.Seek(offset)) {
      JOTWELL_REPORT_SYS("WriteHeaders: SetFilePointer(1)", errno);
      return false;
    }
    if (!WRITE_REPORTED(io_, &value, 4, "WriteHeaders(2)", "WriteHeaders(3)")) return false;
  }
  // Anything beyond the table is left over from a write that failed.
  io_.Truncate(std::uint64_t{at} + 4 + bytes);
  tableOffset_ = at;
  if (!io_.Seek(at)) {
    JOTWELL_REPORT_SYS("WriteHeaders: SetFilePointer(2)", errno);
    return false;
  }
  return true;
}

void DumpFile::Restore(std::uint32_t oldTable) {
  bool ok;
  // Without sections the file goes back to its bare 16-byte form, which is the only empty form
  // ReadTable accepts.
  if (headers_.empty()) {
    const std::uint32_t t = kFileHeaderSize;
    ok = io_.Seek(6) && io_.Write(&t, 4) == 4 && io_.Truncate(kFileHeaderSize);
  } else {
    ok = WriteHeaders(oldTable, headers_);
  }
  // Set even when the writes failed, so the object still describes the sections it had before the
  // append.
  tableOffset_ = oldTable;
  io_.Seek(oldTable);
  if (!ok) JOTWELL_REPORT_SYS("Qmv_WriteSection: the earlier table could not be put back", errno);
}

}  // namespace jotwell
