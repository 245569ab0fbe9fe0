// File access of a dump file: one descriptor with a current position, the way
// the writer's algorithms are stated (seek, then write or read at the
// position). Reads and writes are positioned (pread/pwrite), so two objects on
// one file in one process never disturb each other's position.
//
// Fault injection: tests make the n-th seek fail, or the n-th write come back
// short, to drive every failure report of the writer. Counting is process-wide
// and off unless armed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace jotwell {

class DumpIo {
 public:
  DumpIo() = default;
  DumpIo(const DumpIo&) = delete;
  DumpIo& operator=(const DumpIo&) = delete;
  ~DumpIo() { Close(); }

  // Opens for reading and writing and makes a missing file, or opens an
  // existing file for reading only. Sets errno.
  bool Open(const std::string& path, bool readOnly);
  bool IsOpen() const { return fd_ >= 0; }
  // File size, -1 on failure.
  std::int64_t Size() const;
  // Absolute seek; offsets stay within 32 bits, as the format's are.
  bool Seek(std::uint64_t offset);
  std::uint32_t Tell() const { return pos_; }
  // Bytes moved; fewer than asked is a short transfer (errno set on -1).
  long Write(const void* data, std::size_t size);
  // Two pieces written as one, back to back.
  long Write(const void* first, std::size_t firstSize, const void* second, std::size_t secondSize);
  long Read(void* data, std::size_t size);
  // Reads at an offset, leaving the position as it was.
  bool ReadAt(std::uint64_t offset, void* data, std::size_t size);
  bool Truncate(std::uint64_t size);
  bool Flush();
  bool Close();

 private:
  // Moves size bytes at the position, across partial transfers.
  long Transfer(void* data, std::size_t size, bool write);
  // Checks shared by the writes; false with errno set when nothing may be written.
  bool WriteAllowed(std::size_t size);

  int fd_ = -1;
  std::uint32_t pos_ = 0;
};

namespace testing {
enum class IoFault { kNone, kSeek, kShortWrite, kFailedWrite };
// Makes the nth operation of that kind (1 = the next one) fail; kNone disarms.
void InjectIoFault(IoFault kind, int nth);
}  // namespace testing

}  // namespace jotwell
