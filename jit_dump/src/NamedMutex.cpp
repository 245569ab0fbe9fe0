// Named mutexes over flock(2), with thread ownership kept per process.
#include "NamedMutex.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace jotwell {

struct NamedMutex::Entry {
  std::string name;
  std::string path;
  int fd = -1;
  std::mutex m;
  std::condition_variable cv;
  std::thread::id owner;  // default id: nobody
  unsigned count = 0;
};

namespace {

std::mutex g_registryLock;
// Weak so that a name's entry goes when its last handle closes.
std::map<std::string, std::weak_ptr<NamedMutex::Entry>>& Registry() {
  static auto* registry = new std::map<std::string, std::weak_ptr<NamedMutex::Entry>>;
  return *registry;
}

// Lock file name for a mutex name: safe bytes kept, others escaped; long
// names end in a hash so that the file name stays within the system's limit.
std::string FileNameFor(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  if (out.empty() || out[0] == '.') out.insert(0, "m");
  if (out.size() > 200) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the full name
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char buf[24];
    std::snprintf(buf, sizeof buf, "~%016llx", static_cast<unsigned long long>(h));
    out = out.substr(0, 180) + buf;
  }
  return out;
}

void AtForkPrepare() { g_registryLock.lock(); }
void AtForkParent() { g_registryLock.unlock(); }
// The child shares the parent's open file descriptions, and with them the
// parent's flock: give it its own descriptors, owning nothing.
void AtForkChild() {
  for (auto& [name, weak] : Registry()) {
    if (auto e = weak.lock()) {
      new (&e->m) std::mutex;
      new (&e->cv) std::condition_variable;
      if (e->fd >= 0) ::close(e->fd);
      e->fd = ::open(e->path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      e->owner = std::thread::id();
      e->count = 0;
    }
  }
  new (&g_registryLock) std::mutex;
}

void InstallForkHandlers() {
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(AtForkPrepare, AtForkParent, AtForkChild); });
}

}  // namespace

std::string NamedMutexFolder() {
  struct stat st;
  std::string base = (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) ? "/dev/shm" : "/tmp";
  std::string dir = base + "/pelorin-mutex-" + std::to_string(::getuid());
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

NamedMutex::~NamedMutex() { Close(); }

bool NamedMutex::Create(const std::string& name) {
  Close();
  InstallForkHandlers();
  std::lock_guard<std::mutex> lock(g_registryLock);
  auto& slot = Registry()[name];
  if (auto existing = slot.lock()) {
    entry_ = existing;
    return true;
  }
  auto e = std::make_shared<Entry>();
  e->name = name;
  e->path = NamedMutexFolder() + "/" + FileNameFor(name);
  e->fd = ::open(e->path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (e->fd < 0) {
    Registry().erase(name);
    return false;
  }
  slot = e;
  entry_ = e;
  return true;
}

int NamedMutex::Wait() {
  if (!entry_) return -1;
  Entry& e = *entry_;
  const auto me = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(e.m);
  if (e.owner == me) {
    ++e.count;
    return 0;
  }
  e.cv.wait(lock, [&] { return e.owner == std::thread::id(); });
  e.owner = me;
  e.count = 1;
  lock.unlock();
  // Other threads of this process now wait on the owner field; the flock
  // waits for other processes.
  while (::flock(e.fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    lock.lock();
    e.owner = std::thread::id();
    e.count = 0;
    e.cv.notify_one();
    return -1;
  }
  return 0;
}

bool NamedMutex::Release() {
  if (!entry_) return false;
  Entry& e = *entry_;
  std::lock_guard<std::mutex> lock(e.m);
  if (e.owner != std::this_thread::get_id() || e.count == 0) return false;
  if (--e.count == 0) {
    ::flock(e.fd, LOCK_UN);
    e.owner = std::thread::id();
    e.cv.notify_one();
  }
  return true;
}

void NamedMutex::Close() {
  if (!entry_) return;
  std::lock_guard<std::mutex> lock(g_registryLock);
  if (entry_.use_count() == 1) {
    if (entry_->fd >= 0) ::close(entry_->fd);
    entry_->fd = -1;
    Registry().erase(entry_->name);
  }
  entry_.reset();
}

}  // namespace jotwell
