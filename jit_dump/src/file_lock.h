// The two-level lock of a dump file object: a recursive in-process lock for
// the threads of this process and a named mutex for other processes. Only the
// outermost take in a thread waits for the named mutex and only the matching
// release frees it; nested takes answer "not taken" and just re-enter.
// A named mutex that cannot be created leaves the lock working in-process only.
// The mutex is the platform's: owned by a thread, recursive for it across
// handles of one name, and passed on when its owning process dies; the wait
// has no time limit.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "os/types.h"

namespace jotwell {

class FileLock {
 public:
  // The named mutex of a path: the path made lexically absolute and normal,
  // with every "/" replaced by "_", so two spellings of one path share it.
  static std::string MutexNameFor(const std::string& path);

  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { CloseMutex(); }

  void CreateMutex(const std::string& path);
  // Moves the lock to the mutex of another path (a module whose dump file was
  // replaced). Called by the thread that holds the lock, or with the lock
  // free; a holder leaves the old mutex and waits for the new one.
  void SwitchMutex(const std::string& path);
  void CloseMutex();
  bool HasMutex() const { return mutex_ != nullptr; }
  // The name given by CreateMutex; empty without a named mutex.
  const std::string& MutexName() const { return name_; }

  // Answers whether this call took the lock (and must pass true to Release).
  bool Take();
  void Release(bool taken);

 private:
  std::recursive_mutex inProcess_;
  HANDLE mutex_ = nullptr;
  std::string name_;
  DWORD waitResult_ = kNotHeld;
  static constexpr DWORD kNotHeld = 0xFFFFFFFF;
  bool held_ = false;  // set by the outermost take of the holding thread
};

// Scoped take and release.
class FileLockGuard {
 public:
  explicit FileLockGuard(FileLock& lock) : lock_(lock), taken_(lock.Take()) {}
  ~FileLockGuard() { lock_.Release(taken_); }
  FileLockGuard(const FileLockGuard&) = delete;
  FileLockGuard& operator=(const FileLockGuard&) = delete;

 private:
  FileLock& lock_;
  bool taken_;
};

// The order in which to take several locks at once: their positions sorted by
// mutex name. Every process then takes any two named mutexes in the same
// order, so two processes taking many at once cannot wait on each other.
std::vector<std::size_t> LockOrder(const std::vector<std::string>& mutexNames);

// A lexically absolute, normal form of a path: "." and ".." resolved, repeated
// and trailing "/" dropped; relative paths are taken from the current folder.
// The file need not exist.
std::string FullPath(const std::string& path);

}  // namespace jotwell
