// Critical sections, mutexes, waits and time (see os/sync.h).
#include "os/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "handles.h"
#include "os/error.h"
#include "os/file_store.h"

// ---- critical sections ---------------------------------------------------

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  // A recursive mutex lets the owning thread enter again; it must leave as many times as it
  // entered.
  cs->impl = new std::recursive_mutex;
  cs->spin_count = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD dwSpinCount) {
  InitializeCriticalSection(cs);
  cs->spin_count = dwSpinCount;  // kept for callers that read it; the mutex spins as it sees fit
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->lock(); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  return static_cast<std::recursive_mutex*>(cs->impl)->try_lock() ? TRUE : FALSE;
}
void LeaveCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->unlock(); }
void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  // No thread may hold or wait for the section here, and it must be initialized again before
  // further use.
  delete static_cast<std::recursive_mutex*>(cs->impl);
  cs->impl = nullptr;
}

// ---- mutexes ---------------------------------------------------------------

namespace pelorin::os {
namespace {

// One per mutex of the process, shared by its handles.
struct MutexState {
  std::string name;
  std::mutex m;
  std::condition_variable cv;
  // The default id means free. A set owner with depth 0 marks a thread that has claimed the mutex
  // in this process but is still waiting for the file lock.
  std::thread::id owner;
  unsigned depth = 0;
  // All threads share this one descriptor, and flock belongs to the open file, so it shuts out
  // other processes but not other threads; owner does that.
  int fd = -1;  // lock file of a named mutex
  unsigned handles = 0;
};

struct MutexObject : KernelObject {
  std::shared_ptr<MutexState> state;
  void OnClose() override;
};

struct Names {
  std::mutex mutex;
  // Keyed by lock file path. The weak pointers let a state go once its handles and users are gone;
  // the expired entry stays and is filled again by the next CreateMutex.
  std::map<std::string, std::weak_ptr<MutexState>> by_name;
};
Names& GetNames() {
  static Names* names = new Names;
  return *names;
}

std::atomic<GlobalObjectFolder> gGlobalObjectFolder{nullptr};

// A lock file's folder must be this user's own and closed to others, or
// another account could take or swap our locks; "" when it is not.
std::string PrivateFolder(std::string folder) {
  MakeDirectories(folder, 0700);
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in the folder's place is refused. Mode 0700
  // passes; 0750 leaves 050 under the mask and fails.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return {};
  return folder;
}

std::string LockFolder(std::string_view name) {
  if (name.starts_with("Global\\")) {
    if (GlobalObjectFolder machine = gGlobalObjectFolder.load()) {
      // An empty answer falls through to the per-user folder, but a folder that fails the privacy
      // check gives "" with no fallback.
      if (std::string folder = machine(); !folder.empty()) return PrivateFolder(std::move(folder));
    }
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // For user 1000 without XDG_RUNTIME_DIR this is "/tmp/pelorin-1000-mutex".
  return PrivateFolder(std::string(runtime && *runtime ? runtime : "/tmp") + "/pelorin-" + std::to_string(::getuid()) +
                       "-mutex");
}

std::string LockFileName(const std::string& name) {
  // Keep the name readable, but only with characters safe in one file name.
  std::string file;
  // Unsigned, because a negative char would widen to more hex digits than buf holds. "Global\App"
  // becomes "Global%5CApp"; "%" itself becomes "%25", so an escape cannot be confused with literal
  // text.
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-') {
      file += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      file += buf;
    }
  }
  // The hash covers the whole name, so long names that share their first 180 characters still get
  // different files in practice. With at most 20 digits the result has 201 characters, within the
  // usual limit of 255.
  if (file.size() > 200) file = file.substr(0, 180) + "~" + std::to_string(std::hash<std::string>{}(name));
  return file;
}

// The lock file of a name; "" when its folder is not fit for locks.
std::string LockPath(const std::string& name) {
  std::string folder = LockFolder(name);
  return folder.empty() ? folder : folder + "/" + LockFileName(name);
}

// The caller must hold s.m. Waking one thread is enough, since only one can claim the mutex.
void ReleaseOwnership(MutexState& s) {
  if (s.fd >= 0) ::flock(s.fd, LOCK_UN);
  s.owner = std::thread::id();
  s.depth = 0;
  s.cv.notify_one();
}

void MutexObject::OnClose() {
  std::lock_guard lock(state->m);
  // Only the last handle gives up ownership and the lock file; closing an earlier one leaves the
  // mutex owned as it was.
  if (--state->handles == 0) {
    if (state->depth) ReleaseOwnership(*state);
    if (state->fd >= 0) ::close(state->fd);
    state->fd = -1;
  }
}

// Acquires in two stages: first against the threads of this process through owner and cv, then
// against other processes through the lock file. One deadline covers both stages. With ms 0, each
// stage is tried once without sleeping.
DWORD Wait(MutexState& s, DWORD ms) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock lock(s.m);
  auto me = std::this_thread::get_id();
  if (s.owner == me) {
    // The owner already holds the file lock, so taking the mutex again only counts; each such wait
    // needs its own ReleaseMutex.
    ++s.depth;
    return WAIT_OBJECT_0;
  }
  auto free = [&] { return s.owner == std::thread::id(); };
  if (ms == INFINITE) {
    s.cv.wait(lock, free);
  } else if (!s.cv.wait_until(lock, deadline, free)) {
    return WAIT_TIMEOUT;
  }
  // The claim has to come before flock: on the shared descriptor a second thread's flock would
  // succeed at once, and both would believe they own the mutex.
  s.owner = me;  // claimed in this process; other threads now wait on cv
  if (s.fd >= 0) {
    int fd = s.fd;
    // s.m is released while waiting for the file, so other threads can still time out or be
    // refused by ReleaseMutex meanwhile.
    lock.unlock();
    bool got = false;
    if (ms == INFINITE) {
      while (!(got = ::flock(fd, LOCK_EX) == 0) && errno == EINTR) {
      }
    } else {
      for (;;) {
        // flock has no timeout, so a limited wait polls about every millisecond. Trying before
        // looking at the clock gives even an expired deadline one attempt.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
          got = true;
          break;
        }
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    lock.lock();
    if (!got) {
      // Gives the claim back and wakes a waiting thread, which would otherwise sleep on although
      // nobody owns the mutex.
      s.owner = std::thread::id();
      s.cv.notify_one();
      return WAIT_TIMEOUT;
    }
  }
  s.depth = 1;
  return WAIT_OBJECT_0;
}

}  // namespace

void SetGlobalObjectFolder(GlobalObjectFolder folder) { gGlobalObjectFolder.store(folder); }

}  // namespace pelorin::os

using pelorin::os::MutexObject;
using pelorin::os::MutexState;

HANDLE CreateMutex(const SECURITY_ATTRIBUTES*, BOOL bInitialOwner, LPCSTR lpName) {
  auto object = std::make_shared<MutexObject>();
  bool existed = false;
  if (lpName && *lpName) {
    // Keyed by the lock file: a machine-wide name is another mutex once the
    // machine's folder changes.
    std::string path = pelorin::os::LockPath(lpName);
    if (path.empty()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    auto& names = pelorin::os::GetNames();
    // Held from the lookup until the new state is stored, so two threads creating the same name
    // end up with one state and one descriptor.
    std::lock_guard lock(names.mutex);
    auto& slot = names.by_name[path];
    object->state = slot.lock();
    if (object->state) {
      existed = true;
    } else {
      object->state = std::make_shared<MutexState>();
      object->state->name = lpName;
      // O_NOFOLLOW refuses a symbolic link in the lock file's place.
      object->state->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (object->state->fd < 0) {
        SetLastError(pelorin::os::ErrorFromErrno(errno));
        return nullptr;
      }
      slot = object->state;
    }
  } else {
    object->state = std::make_shared<MutexState>();
  }
  {
    std::lock_guard lock(object->state->m);
    ++object->state->handles;
  }
  // An existing mutex is not taken even if bInitialOwner is set; the caller has to wait for it.
  // For a new state this can block while another process holds the file lock.
  if (bInitialOwner && !existed) pelorin::os::Wait(*object->state, INFINITE);
  HANDLE h = pelorin::os::AddHandle(object);
  // Set last, since callers tell a new mutex from an existing one by this code and not by the
  // handle.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenMutex(DWORD, BOOL, LPCSTR lpName) {
  if (!lpName || !*lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<MutexObject>();
  {
    auto& names = pelorin::os::GetNames();
    std::lock_guard lock(names.mutex);
    // A folder unfit for locks gives an empty path, which CreateMutex never stores, so the lookup
    // finds nothing.
    auto it = names.by_name.find(pelorin::os::LockPath(lpName));
    if (it != names.by_name.end()) object->state = it->second.lock();
  }
  if (!object->state) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  {
    std::lock_guard lock(object->state->m);
    ++object->state->handles;
  }
  return pelorin::os::AddHandle(object);
}

BOOL ReleaseMutex(HANDLE hMutex) {
  auto object = pelorin::os::FindHandleAs<MutexObject>(hMutex);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  MutexState& s = *object->state;
  std::lock_guard lock(s.m);
  // Only the owning thread may release; a handle to the mutex is not enough.
  if (s.owner != std::this_thread::get_id() || s.depth == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  // After two successful waits, the first release leaves depth 1 and keeps the mutex; the second
  // frees it for other threads and processes.
  if (--s.depth == 0) pelorin::os::ReleaseOwnership(s);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  // Only mutex handles can be waited on; a handle of another type is refused like an unknown one.
  // The local reference keeps the state alive through the wait.
  auto object = pelorin::os::FindHandleAs<MutexObject>(hHandle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return pelorin::os::Wait(*object->state, dwMilliseconds);
}

// ---- time and identity -----------------------------------------------------

namespace {
std::atomic<pelorin::os::SleepHandler> gSleepHandler{nullptr};
}  // namespace

void pelorin::os::SetSleepHandler(SleepHandler handler) { gSleepHandler.store(handler); }

void Sleep(DWORD dwMilliseconds) {
  // A handler replaces the real sleep completely, also for 0. It is loaded once, so the pointer
  // tested is the one called.
  if (pelorin::os::SleepHandler handler = gSleepHandler.load()) {
    handler(dwMilliseconds);
    return;
  }
  if (dwMilliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

ULONGLONG GetTickCount64() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 5 s and 250999999 ns give 5250: the fraction is cut, not rounded.
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000 + static_cast<ULONGLONG>(ts.tv_nsec / 1000000);
}

// Keeps the low 32 bits, so it wraps to 0 after about 49.7 days; unsigned subtraction of two
// readings still gives the right span across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

LONG InterlockedIncrement(LONG volatile* addend) { return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* addend) { return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
  // On a mismatch the builtin writes the current value into comparand; on a match they are equal
  // already. Either way comparand ends as the previous value: with 7 stored and 5 expected, 7
  // comes back and nothing is written.
  __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
