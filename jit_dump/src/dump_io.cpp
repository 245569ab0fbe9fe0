// File access of a dump file over POSIX descriptors, with fault injection.
#include "dump_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace jotwell {
namespace {

std::atomic<int> g_faultKind{0};
std::atomic<int> g_faultCountdown{0};

// True when this operation of this kind is the one armed to fail.
bool FaultHits(testing::IoFault kind) {
  if (g_faultKind.load() != static_cast<int>(kind)) return false;
  // fetch_sub returns the value before the subtraction: armed with 3, the calls see 3, 2 and 1,
  // and the third one fails. The kind is then cleared, so a fault strikes once.
  if (g_faultCountdown.fetch_sub(1) != 1) return false;
  g_faultKind.store(0);
  return true;
}

}  // namespace

namespace testing {
void InjectIoFault(IoFault kind, int nth) {
  // The count goes in before the kind, so an operation that sees the new kind also finds its
  // count.
  g_faultCountdown.store(nth);
  g_faultKind.store(static_cast<int>(kind));
}
}  // namespace testing

bool DumpIo::Open(const std::string& path, bool readOnly) {
  Close();
  // A dump file that is written is a plain file: a link planted in its place
  // must not steer the writes elsewhere.
  int flags = O_CLOEXEC | (readOnly ? O_RDONLY : O_RDWR | O_CREAT | O_NOFOLLOW);
  fd_ = ::open(path.c_str(), flags, 0644);
  pos_ = 0;
  return fd_ >= 0;
}

std::int64_t DumpIo::Size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool DumpIo::Seek(std::uint64_t offset) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  // A refused seek leaves the position alone. An offset out of range is not counted towards an
  // armed fault.
  if (offset > 0xFFFFFFFFull || FaultHits(testing::IoFault::kSeek)) {
    errno = EINVAL;
    return false;
  }
  pos_ = static_cast<std::uint32_t>(offset);
  return true;
}

bool DumpIo::WriteAllowed(std::size_t size) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (FaultHits(testing::IoFault::kFailedWrite)) {
    errno = EIO;
    return false;
  }
  // Adding in 64 bits avoids wrapping: at position 0xFFFFFFF0 a write of 15 bytes passes and one
  // of 16 is refused.
  if (std::uint64_t{pos_} + size > 0xFFFFFFFFull) {
    errno = EFBIG;
    return false;
  }
  return true;
}

long DumpIo::Write(const void* data, std::size_t size) {
  if (!WriteAllowed(size)) return -1;
  std::size_t want = size;
  if (size > 0 && FaultHits(testing::IoFault::kShortWrite)) want = size - 1;
  return Transfer(const_cast<void*>(data), want, true);
}

long DumpIo::Write(const void* first, std::size_t firstSize, const void* second, std::size_t secondSize) {
  const std::size_t size = firstSize + secondSize;
  if (!WriteAllowed(size)) return -1;
  // The dropped byte comes off the end, so the file receives a leading part of the data, as in a
  // real short write.
  if (size > 0 && FaultHits(testing::IoFault::kShortWrite)) {
    if (secondSize > 0) {
      --secondSize;
    } else {
      --firstSize;
    }
  }
  iovec parts[2] = {{const_cast<void*>(first), firstSize}, {const_cast<void*>(second), secondSize}};
  ssize_t n;
  do {
    n = ::pwritev(fd_, parts, 2, static_cast<off_t>(pos_));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  // A partial gather is a short write, which the caller reports.
  pos_ += static_cast<std::uint32_t>(n);
  return static_cast<long>(n);
}

long DumpIo::Read(void* data, std::size_t size) {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  return Transfer(data, size, false);
}

long DumpIo::Transfer(void* data, std::size_t size, bool write) {
  std::size_t done = 0;
  char* p = static_cast<char*>(data);
  while (done < size) {
    const off_t at = static_cast<off_t>(pos_) + static_cast<off_t>(done);
    ssize_t n = write ? ::pwrite(fd_, p + done, size - done, at) : ::pread(fd_, p + done, size - done, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error after some bytes have moved is reported as a short count; -1 means nothing moved.
      if (done == 0) return -1;
      break;
    }
    // End of file ends a read: asking for 100 bytes at position 40 of a 100-byte file returns 60
    // and leaves the position at 100.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  pos_ += static_cast<std::uint32_t>(done);
  return static_cast<long>(done);
}

bool DumpIo::ReadAt(std::uint64_t offset, void* data, std::size_t size) {
  if (fd_ < 0 || offset > 0xFFFFFFFFull) return false;
  // Transfer works at pos_, so the position is borrowed here and put back even on failure; a short
  // read counts as failure.
  const std::uint32_t back = pos_;
  pos_ = static_cast<std::uint32_t>(offset);
  const long n = Transfer(data, size, false);
  pos_ = back;
  return n == static_cast<long>(size);
}

bool DumpIo::Truncate(std::uint64_t size) { return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

bool DumpIo::Flush() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool DumpIo::Close() {
  if (fd_ < 0) return true;
  int rc = ::close(fd_);
  // Forgotten even when close fails, so the destructor cannot close a number that may since belong
  // to another file.
  fd_ = -1;
  pos_ = 0;
  return rc == 0;
}

}  // namespace jotwell
