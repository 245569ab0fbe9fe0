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
// A stamp only tells states apart once the file has settled: file systems
// take a change's times from a clock that moves in ticks (a few
// milliseconds), so a file changed again within the tick of its last change
// can keep its times. An answer is therefore kept only for a stamp whose
// times lie more than kFileSettleTime in the past; any later change of such
// a file gives it later times.
//
// Cost: one stat and one 28-byte read. Safe from any thread.
#pragma once

#include <chrono>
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
// Without `readCounter` the file is only asked for its status (one stat; the
// counter stays 0 and a write-ahead log is not looked for): enough for files
// that are only ever replaced whole or written by this process's own layer.
bool ReadFileStamp(const CString& path, PrFileStamp* out, bool readCounter = true);

inline constexpr std::chrono::milliseconds kFileSettleTime{100};

// Whether the file's last change (both times) lies more than
// kFileSettleTime before now; false for times in the future.
bool IsSettled(const PrFileStamp& stamp);

// An answer kept with the stamp of the file it was read from.
template <class T>
struct PrStampedAnswer {
  PrFileStamp stamp;
  T value{};
};
