// The dump file object's lock, and the path completion its name relies on.
#include "file_lock.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "os/sync.h"

namespace jotwell {

// Maps a dump path to a mutex name and couples a recursive in-process lock with the platform mutex
// of that name. Take enters the in-process lock first and waits for the mutex at the outermost
// level; Release undoes the two in reverse. Take, Release and SwitchMutex touch held_ and
// waitResult_ only inside the in-process lock, which is what guards both fields.
std::string FullPath(const std::string& path) {
  std::string input = path;
  if (input.empty() || input[0] != '/') {
    char cwd[4096];
    std::string base = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    input = base + "/" + input;
  }
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < input.size()) {
    std::size_t j = input.find('/', i);
    if (j == std::string::npos) j = input.size();
    std::string part = input.substr(i, j - i);
    if (part == "..") {
      // At the root ".." has nothing to remove, so "/../a/./b" becomes "/a/b".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string FileLock::MutexNameFor(const std::string& path) {
  std::string name = FullPath(path);
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

void FileLock::CreateMutex(const std::string& path) {
  CloseMutex();
  std::string name = MutexNameFor(path);
  mutex_ = ::CreateMutex(nullptr, FALSE, name.c_str());
  if (mutex_) name_ = std::move(name);
}

void FileLock::SwitchMutex(const std::string& path) {
  std::lock_guard<std::recursive_mutex> self(inProcess_);
  if (HasMutex() && MutexNameFor(path) == name_) return;
  if (!held_) {
    CreateMutex(path);
    return;
  }
  // The old mutex is given up before its handle is closed and before the new wait, so this lock
  // does not own two mutexes while it waits.
  if (waitResult_ == WAIT_OBJECT_0 || waitResult_ == WAIT_ABANDONED) ReleaseMutex(mutex_);
  CreateMutex(path);
  waitResult_ = mutex_ ? WaitForSingleObject(mutex_, INFINITE) : kNotHeld;
}

void FileLock::CloseMutex() {
  if (mutex_) CloseHandle(mutex_);
  mutex_ = nullptr;
  name_.clear();
}

std::vector<std::size_t> LockOrder(const std::vector<std::string>& mutexNames) {
  std::vector<std::size_t> order(mutexNames.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Equal names keep their input order: {"b", "a", "a"} gives 1, 2, 0.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return mutexNames[a] < mutexNames[b]; });
  return order;
}

bool FileLock::Take() {
  inProcess_.lock();
  // The in-process lock stays entered here too, so Release must follow even when the answer is
  // false.
  if (held_) return false;
  held_ = true;
  waitResult_ = mutex_ ? WaitForSingleObject(mutex_, INFINITE) : kNotHeld;
  return true;
}

void FileLock::Release(bool taken) {
  if (taken) {
    // An owner that died passes the mutex on as taken: release it the same way.
    if (waitResult_ == WAIT_OBJECT_0 || waitResult_ == WAIT_ABANDONED) ReleaseMutex(mutex_);
    waitResult_ = kNotHeld;
    held_ = false;
  }
  inProcess_.unlock();
}

}  // namespace jotwell
