// Whole-file reads, atomic replacement and folder locks (see os/file_store.h).
#include "os/file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace pelorin::os {
namespace {

// Reads whole files, replaces files by renaming a finished copy over them, and locks folders. A
// replacement resolves symbolic links, writes a temporary file in the target's folder and renames
// it over the target. The temporary's name carries the writer's process id, which the cleanup uses
// to tell leftovers from files that may still be in use. Apart from the counter that numbers
// temporaries, the functions share no state in memory.
void SetError(int* error, int value) {
  if (error) *error = value;
}

// A write may accept only part of the data, so each pass drops what was taken and sends the rest;
// a call interrupted by a signal (EINTR) is repeated.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The file a replacement writes: the one a symbolic link names, or the path.
std::string Target(const std::string& link_or_path) {
  std::string path = link_or_path;
  // realpath needs an existing file; when it fails, as for a file yet to be created, the path is
  // used as given.
  if (char* real = ::realpath(link_or_path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  return path;
}

std::string BaseOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What every temporary file of a replacement of `base` begins with.
std::string TemporaryPrefix(const std::string& base) { return "." + base + ".tmp."; }

// The process id of a temporary file's name after its prefix ("PID.N"), or 0.
pid_t WriterOf(std::string_view rest) {
  // "412.7" gives 412; "412", ".7", "412." and "4.1.2" give 0, which the cleanup skips.
  auto dot = rest.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot + 1 == rest.size()) return 0;
  for (std::size_t i = 0; i < rest.size(); ++i)
    if (i != dot && (rest[i] < '0' || rest[i] > '9')) return 0;
  if (dot > 9) return 0;  // more digits than a process id has
  pid_t pid = 0;
  for (char c : rest.substr(0, dot)) pid = pid * 10 + (c - '0');
  return pid;
}

}  // namespace

ReadStatus ReadWholeFile(const std::string& path, std::string* out, int* error) {
  out->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, errno);
    return errno == ENOENT || errno == ENOTDIR ? ReadStatus::kMissing : ReadStatus::kFailed;
  }
  // Opening a folder read-only succeeds, so it has to be recognised here to be reported as EISDIR.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetError(error, EISDIR);
    return ReadStatus::kFailed;
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, errno);
      ::close(fd);
      return ReadStatus::kFailed;
    }
    if (n == 0) break;
    out->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ReadStatus::kOk;
}

std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A path that cannot be examined, such as a missing file, counts as writable, so ReplaceFile can
// create new files. The mode bits are tested as well as access because access grants root writing
// even when no write bit is set.
bool IsReadOnly(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

bool ReplaceFile(const std::string& link_or_path, std::string_view data, int* error, ReplaceSync sync) {
  static std::atomic<unsigned> counter{0};
  // Through a symbolic link the file it names is replaced; the link stays.
  std::string path = Target(link_or_path);
  // A rename needs write permission on the folder, not on the file it replaces, so without this
  // check a read-only file would be overwritten.
  if (IsReadOnly(path)) {
    SetError(error, EACCES);
    return false;
  }
  std::string folder = FolderOf(path);
  std::string temp = folder + "/" + TemporaryPrefix(BaseOf(path)) + std::to_string(::getpid()) + "." +
                     std::to_string(counter.fetch_add(1));
  mode_t mode = 0644;
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;
  // O_EXCL refuses a name that already exists. The file stays private at 0600 until fchmod gives
  // it the final mode, which the umask does not reduce.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetError(error, errno);
    return false;
  }
  // The data is synced before the rename, so that after a crash the target's name does not lead to
  // content that never reached the disk.
  bool ok = WriteAll(fd, data) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // close may change errno, so the value left by the write steps is set aside first.
  int saved = errno;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) {
    if (sync == ReplaceSync::kOldOrNew) return true;
    // Syncing the folder makes the rename itself durable. The new file is already in place by now,
    // so a failure here does not change the result.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return true;
  }
  SetError(error, ok ? errno : saved);
  ::unlink(temp.c_str());
  return false;
}

void RemoveTemporariesOfEndedWriters(const std::string& link_or_path) {
  std::string path = Target(link_or_path);
  std::string prefix = TemporaryPrefix(BaseOf(path));
  DIR* dir = ::opendir(FolderOf(path).c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    pid_t writer = WriterOf(name.substr(prefix.size()));
    // Only a process that is gone: one that exists, even if it is not ours to
    // signal (EPERM), may still be writing.
    if (writer <= 0 || writer == ::getpid()) continue;
    // Signal 0 delivers nothing and only asks whether the process exists.
    if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

bool MakeDirectories(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = FolderOf(path);
  if (parent != path && parent != "." && parent != "/" && !MakeDirectories(parent, mode)) return false;
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  // The folder may have appeared since the first stat, made by another process or by the
  // recursion: for "a/b/" the parent is "a/b", so the folder exists when its own mkdir runs.
  // Anything but a folder still fails.
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

FolderLock::FolderLock(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  // Blocks until the current holder lets go. fd_ is set only once the lock is held, so a failed
  // constructor leaves just error_ behind.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error_ = errno;
    ::close(fd);
    return;
  }
  fd_ = fd;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

}  // namespace pelorin::os
