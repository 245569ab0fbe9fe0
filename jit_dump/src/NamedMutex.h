// A mutex named by a text, shared by every process of the user, with the
// ownership rules the dump writer's file lock relies on:
// - owned by one thread; the owner may wait again on any handle of the same
//   name and must release as often as it waited;
// - excludes every other thread of this process and every other process;
// - released by the system when the owning process dies, so a waiter goes on.
//
// Layout: one process-wide entry per name {owner thread, count, descriptor}
// over flock(2) on a file named after the mutex in a per-user folder in
// shared memory (/dev/shm, else the temporary folder). The outermost wait in
// the process takes the flock, the last release drops it. A forked child gets
// fresh descriptors and owns nothing. Waits have no time limit.
#pragma once

#include <memory>
#include <string>

namespace jotwell {

class NamedMutex {
 public:
  NamedMutex() = default;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  ~NamedMutex();

  // Opens or creates the mutex, unowned; false leaves it unusable (errno set).
  bool Create(const std::string& name);
  bool IsValid() const { return entry_ != nullptr; }
  // 0 when this thread now owns the mutex, -1 on failure.
  int Wait();
  // False when this thread does not own it.
  bool Release();
  void Close();

  struct Entry;

 private:
  std::shared_ptr<Entry> entry_;
};

// The folder that holds the lock files (made on first use).
std::string NamedMutexFolder();

}  // namespace jotwell
