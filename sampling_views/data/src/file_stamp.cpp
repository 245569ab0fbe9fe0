// File stamps of database files.
#include "maltrove/data/file_stamp.h"

#include <fcntl.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Just enough of the header to reach the end of the four-byte counter: 24 + 4 = 28.
constexpr std::size_t kHeaderBytes = 28;
constexpr std::size_t kWriteVersionAt = 18;  // 2 (as the read version) in write-ahead-log mode
constexpr std::size_t kCounterAt = 24;
constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero, the header's first 16 bytes

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

PrFileStamp StampOf(const struct stat& st) {
  PrFileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.modified = Nanoseconds(st.st_mtim);
  stamp.changed = Nanoseconds(st.st_ctim);
  return stamp;
}

}  // namespace

// Answers false and leaves the result untouched when no stamp can be given. Without readCounter
// the file is not opened and the counter keeps its default.
bool ReadFileStamp(const CString& path, PrFileStamp* out, bool readCounter) {
  if (!out || path.IsEmpty()) return false;
  if (!readCounter) {
    struct stat st {};
    if (::stat(path.GetString(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *out = StampOf(st);
    return true;
  }
  const int fd = ::open(path.GetString(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a pipe never blocks the open
  if (fd < 0) return false;
  struct stat st {};
  unsigned char header[kHeaderBytes] = {};
  // The status comes from the open descriptor and not from the path, so stamp and header describe
  // the same file even if the path is replaced meanwhile.
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const ssize_t got = regular ? ::pread(fd, header, sizeof header, 0) : -1;
  ::close(fd);
  if (got < 0) return false;
  PrFileStamp stamp = StampOf(st);
  // A file that is too short or starts differently is still stamped, just without a counter; the
  // loop stops at the first byte that differs.
  bool store = static_cast<std::size_t>(got) == sizeof header;
  for (std::size_t i = 0; store && i < sizeof kMagic; ++i) store = header[i] == static_cast<unsigned char>(kMagic[i]);
  if (store) {
    if (header[kWriteVersionAt] == 2) return false;  // commits live in the log beside the file
    // The counter is stored with its highest byte first: bytes 0, 0, 1, 2 give 258.
    stamp.counter = static_cast<std::uint32_t>(header[kCounterAt]) << 24 |
                    static_cast<std::uint32_t>(header[kCounterAt + 1]) << 16 |
                    static_cast<std::uint32_t>(header[kCounterAt + 2]) << 8 | header[kCounterAt + 3];
  }
  *out = stamp;
  return true;
}

// A file written twice within the resolution of its timestamps can show the same stamp for
// different contents, so both times must lie further back than the settle time. A time in the
// future counts as not settled.
bool IsSettled(const PrFileStamp& stamp) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t settled = Nanoseconds(now) - std::chrono::nanoseconds(kFileSettleTime).count();
  return stamp.modified < settled && stamp.changed < settled;
}
