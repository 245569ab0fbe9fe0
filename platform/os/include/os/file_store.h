// Whole-file storage shared between processes: the layer under the registry
// hives and the INI files.
//
// Operations: read a whole file; replace a whole file atomically; hold an
// exclusive lock on a folder while reading, changing and replacing a file in
// it; remove what writers killed in the middle of a replace left; make a
// folder and its parents.
//
// Invariants: a replaced file is written to a temporary file in the same
// folder (".NAME.tmp.PID.N": the writer's process id and a count), synced and
// renamed over the old one, so a reader sees either the old or the new bytes,
// never a mixture; the old file's permission bits carry over. A writer killed
// before its rename leaves its temporary file; the next writer under the same
// lock removes it. The folder lock is an advisory lock (flock) on the folder itself: it
// excludes every other holder in this and other processes and vanishes with
// its holder, so no lock file is left behind. Costs: one open and one flock per
// lock; a replace costs a full write, an fsync and a rename, and one more
// fsync (of the folder) when the rename must be durable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelorin::os {

enum class ReadStatus { kOk, kMissing, kFailed };

// Reads the file into *out. errno-style detail goes to *error when given.
ReadStatus ReadWholeFile(const std::string& path, std::string* out, int* error = nullptr);

// How far a replacement has reached the disk when ReplaceFile answers.
// kDurable: the new bytes, then the folder holding their rename, are synced,
// so the new bytes survive a power cut from then on. kOldOrNew: only the new
// bytes are synced, before the rename: after a crash the file holds the old or
// the new bytes whole, never a torn or empty file, but a rename not yet
// written out may be lost and the old bytes come back.
enum class ReplaceSync { kDurable, kOldOrNew };

// Replaces (or creates) path with data. False on failure, leaving the old
// file. A read-only file (see IsReadOnly) is refused with EACCES; through a
// symbolic link, the file it names is replaced and the link stays.
bool ReplaceFile(const std::string& path, std::string_view data, int* error = nullptr,
                 ReplaceSync sync = ReplaceSync::kDurable);

// Removes the temporary files that replacements of path (through a link: of
// the file it names) left in processes that no longer exist. Call it under
// the lock that every writer of path holds, so no replacement is under way;
// temporary files of living processes stay. Costs one pass over the folder.
void RemoveTemporariesOfEndedWriters(const std::string& path);

// True for an existing file this process may not write, or one with no write
// permission bit at all (read-only even to the superuser, as the platform's
// read-only attribute is).
bool IsReadOnly(const std::string& path);

// mkdir -p with the given mode for the folders it creates.
bool MakeDirectories(const std::string& path, unsigned mode = 0700);

// The folder part of a path ("." when it has none).
std::string FolderOf(const std::string& path);

// Identity of a file's current content: changes whenever the file is
// replaced or rewritten. Equal stamps mean a cached parse is still good.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = -1;  // -1: the file does not exist
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

// Exclusive lock on a folder, held from construction to destruction. The
// folder must exist; ok() is false when it could not be opened or locked.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool ok() const { return fd_ >= 0; }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace pelorin::os
