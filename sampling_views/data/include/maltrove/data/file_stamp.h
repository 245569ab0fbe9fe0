// What tells one state of a database file from another, so that an answer
// read from the file can be kept until the file changes.
//
// A stamp is the file's device, inode, size, modification and status-change
// times (nanoseconds), and the store's change counter (header bytes 24-27,
// big-endian), which every committed write transaction raises: two writes
// within one tick of the file system's clock that leave the size alone still
// give two stamps. A database in write-ahead-log mode keeps its commits
// beside the file, so it gives no stamp, and neither does a missing file or
// anything but a regular file: nothing read from those is kept.
//
// Cost: one stat and one 28-byte read. Safe from any thread.
#pragma once

#include <cstdint>

#include "classlib/cstring.h"

struct PrFileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since the epoch
  std::int64_t changed = 0;   // status change, nanoseconds since the epoch
  std::uint32_t counter = 0;  // the store's change counter; 0 for a file that is no store
  bool operator==(const PrFileStamp&) const = default;
};

// False, and *out untouched, when the file gives no stamp (see above).
bool ReadFileStamp(const CString& path, PrFileStamp* out);

// An answer kept with the stamp of the file it was read from.
template <class T>
struct PrStampedAnswer {
  PrFileStamp stamp;
  T value{};
};
