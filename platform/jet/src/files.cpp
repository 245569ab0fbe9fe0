// The process table of open database files, their advisory locks, and the
// claim that replaces a file by renaming a new one over it.
#include "jet/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace jet {
namespace {

using Key = std::pair<unsigned long long, unsigned long long>;

struct Entry {
  int fd = -1;         // holds the advisory lock; closed with the last user
  int shares = 0;      // connections of this process on the file
  bool claimed = false;  // a FileClaim holds it exclusively
};

std::mutex& TableLock() {
  static std::mutex m;
  return m;
}
// Leaked on purpose: connections may close from static destructors.
std::map<Key, Entry>& Table() {
  static auto* t = new std::map<Key, Entry>();
  return *t;
}

Status FromErrno(int err, std::string_view what, const std::string& path) {
  Code code = Code::kFailed;
  if (err == ENOENT || err == ENOTDIR) code = Code::kNotFound;
  if (err == EACCES || err == EPERM || err == EROFS) code = Code::kAccessDenied;
  return {code, std::string(what) + " \"" + path + "\": " + std::strerror(err)};
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Status RemoveIfPresent(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return FromErrno(errno, "cannot remove", path);
  return Status::Ok();
}

}  // namespace

Status FileShare::Acquire(const std::string& path, std::unique_ptr<FileShare>* share) {
  std::lock_guard<std::mutex> guard(TableLock());
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return FromErrno(errno, "cannot open", path);
  if (!S_ISREG(st.st_mode)) return {Code::kNotADatabase, "\"" + path + "\" is not a file"};
  Key key{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
  auto& table = Table();
  auto it = table.find(key);
  if (it != table.end()) {
    if (it->second.claimed) return {Code::kInUse, "\"" + path + "\" is being replaced"};
    ++it->second.shares;
  } else {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno, "cannot open", path);
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
      int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) return {Code::kInUse, "\"" + path + "\" is being replaced by another program"};
      return FromErrno(err, "cannot lock", path);
    }
    table.emplace(key, Entry{fd, 1, false});
  }
  share->reset(new FileShare(key.first, key.second));
  return Status::Ok();
}

FileShare::~FileShare() {
  std::lock_guard<std::mutex> guard(TableLock());
  auto& table = Table();
  auto it = table.find({device_, inode_});
  if (it == table.end()) return;
  if (--it->second.shares == 0 && !it->second.claimed) {
    ::close(it->second.fd);
    table.erase(it);
  }
}

FileClaim::~FileClaim() { Abandon(); }

Status FileClaim::Acquire(const std::string& path) {
  Abandon();
  path_ = path;
  std::lock_guard<std::mutex> guard(TableLock());
  std::string folder = FolderOf(path);
  if (::access(folder.c_str(), W_OK) != 0) return FromErrno(errno, "cannot write in the folder of", path);
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      existed_ = false;
      return Status::Ok();
    }
    return FromErrno(errno, "cannot reach", path);
  }
  existed_ = true;
  if (!S_ISREG(st.st_mode)) return {Code::kAccessDenied, "\"" + path + "\" is not a file"};
  // A file without any write permission is read-only, whoever asks: even a
  // user allowed to override modes must not replace it.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
    return {Code::kAccessDenied, "\"" + path + "\" is read-only"};
  Key key{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
  auto& table = Table();
  if (table.count(key)) return {Code::kInUse, "\"" + path + "\" is open"};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno, "cannot open", path);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return {Code::kInUse, "\"" + path + "\" is open in another program"};
    return FromErrno(err, "cannot lock", path);
  }
  table.emplace(key, Entry{fd, 0, true});
  device_ = key.first;
  inode_ = key.second;
  held_ = true;
  return Status::Ok();
}

Status FileClaim::MakeSiblingPath(std::string* sibling) {
  if (path_.empty()) return {Code::kMisuse, "no file is claimed"};
  if (!sibling_.empty()) {
    *sibling = sibling_;
    return Status::Ok();
  }
  std::string pattern = path_ + ".new-XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return FromErrno(errno, "cannot create a file beside", path_);
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  sibling_ = pattern;
  *sibling = sibling_;
  return Status::Ok();
}

Status FileClaim::Install() {
  if (sibling_.empty()) return {Code::kMisuse, "nothing to install"};
  // The old file's journals would be rolled into the new file on its first
  // open; nobody has the old file open, so they are stale.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    Status s = RemoveIfPresent(path_ + suffix);
    if (!s.ok()) return s;
  }
  if (::rename(sibling_.c_str(), path_.c_str()) != 0) return FromErrno(errno, "cannot replace", path_);
  sibling_.clear();
  Release();
  return Status::Ok();
}

void FileClaim::Abandon() {
  if (!sibling_.empty()) {
    ::unlink(sibling_.c_str());
    for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((sibling_ + suffix).c_str());
    sibling_.clear();
  }
  Release();
}

void FileClaim::Release() {
  if (!held_) return;
  std::lock_guard<std::mutex> guard(TableLock());
  auto& table = Table();
  auto it = table.find({device_, inode_});
  if (it != table.end()) {
    ::close(it->second.fd);
    table.erase(it);
  }
  held_ = false;
}

}  // namespace jet
