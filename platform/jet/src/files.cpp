// The process table of open database files, their advisory locks, and the
// claim that replaces a file by renaming a new one over it.
#include "jet/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

namespace jet {
namespace {

using Key = std::pair<unsigned long long, unsigned long long>;

struct Entry {
  int fd = -1;           // holds the advisory lock; closed with the last user
  int shares = 0;        // connections of this process on the file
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
  if (err == ENOSPC || err == EDQUOT) code = Code::kDiskFull;
  std::string cause = code == Code::kDiskFull ? "disk full" : std::strerror(err);
  return {code, std::string(what) + " \"" + path + "\": " + cause};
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

// The journals the engine may keep beside a database file.
constexpr const char* kJournalSuffixes[] = {"-journal", "-wal", "-shm"};

// The file that `path` names once its symbolic links are followed (a link to
// a file that does not exist yet names that file). A path that is no link,
// or a chain too long to follow, stays as it is.
std::string ThroughLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char target[PATH_MAX];
    ssize_t n = ::readlink(current.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return current;
    std::string next(target, static_cast<std::size_t>(n));
    current = next[0] == '/' ? next : FolderOf(current) + "/" + next;
  }
  return current;
}

std::string BaseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For "PID-XXXXXX" with an optional journal suffix after it: the process id,
// and the length of "PID-XXXXXX"; 0 for any other text.
pid_t BuilderOf(std::string_view rest, std::size_t* stem) {
  std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || rest.size() < dash + 7) return 0;
  pid_t pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (char c : rest.substr(dash + 1, 6))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return 0;
  std::string_view suffix = rest.substr(dash + 7);
  bool known = suffix.empty();
  for (const char* s : kJournalSuffixes) known = known || suffix == s;
  if (!known) return 0;
  *stem = dash + 7;
  return pid;
}

bool HasEnded(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the siblings of `path` (with their journals) whose builders no
// longer exist. A sibling some connection has open, in this process or
// another, stays: its lock says it is in use, whatever its name says.
void RemoveSiblingsOfEndedBuilders(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string prefix = BaseOf(path) + ".new-";
  std::set<std::string> stale;  // sibling names, each once
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name.substr(0, prefix.size()) != prefix) continue;
      std::size_t stem = 0;
      pid_t builder = BuilderOf(name.substr(prefix.size()), &stem);
      if (builder > 0 && HasEnded(builder)) stale.emplace(name.substr(0, prefix.size() + stem));
    }
    ::closedir(dir);
  }
  for (const std::string& name : stale) {
    const std::string sibling = folder + "/" + name;
    int fd = -1;
    struct stat st {};
    if (::lstat(sibling.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) continue;
      // Closing a descriptor drops the engine's locks of this process on the
      // file, so a file a connection here has open is never opened at all.
      if (Table().count({static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)}))
        continue;
      fd = ::open(sibling.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        continue;
      }
    }
    // Journals first: while the sibling's name exists nobody can make a new
    // sibling of that name, so its journal names stay the dead builder's.
    for (const char* suffix : kJournalSuffixes) ::unlink((sibling + suffix).c_str());
    ::unlink(sibling.c_str());
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace

Status FileShare::Acquire(const std::string& path, std::unique_ptr<FileShare>* share) {
  std::lock_guard<std::mutex> guard(TableLock());
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FromErrno(errno, "cannot open", path);
  if (!S_ISREG(st.st_mode)) return {Code::kNotADatabase, "\"" + path + "\" is a folder or a device, not a file"};
  Key key{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
  auto& table = Table();
  auto it = table.find(key);
  if (it != table.end()) {
    if (it->second.claimed) return {Code::kInUse, "\"" + path + "\" is in use: this process is replacing it"};
    ++it->second.shares;
  } else {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno, "cannot open", path);
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
      int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK)
        return {Code::kInUse, "\"" + path + "\" is in use by another process, which is replacing it"};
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

Status FileClaim::Acquire(const std::string& link_or_path) {
  Abandon();
  path_ = ThroughLinks(link_or_path);
  const std::string& path = path_;
  std::lock_guard<std::mutex> guard(TableLock());
  std::string folder = FolderOf(path);
  if (::access(folder.c_str(), W_OK) != 0) return FromErrno(errno, "cannot write in the folder of", path);
  struct stat st {};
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
  if (table.count(key)) return {Code::kInUse, "\"" + path + "\" is in use: this process has it open"};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno, "cannot open", path);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return {Code::kInUse, "\"" + path + "\" is in use by another process"};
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
  {
    std::lock_guard<std::mutex> guard(TableLock());
    RemoveSiblingsOfEndedBuilders(path_);
  }
  std::string pattern = path_ + ".new-" + std::to_string(::getpid()) + "-XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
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
  for (const char* suffix : kJournalSuffixes) {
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
    // Journals first: while the sibling's name exists no new one can take it.
    for (const char* suffix : kJournalSuffixes) ::unlink((sibling_ + suffix).c_str());
    ::unlink(sibling_.c_str());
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
