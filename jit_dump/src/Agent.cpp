// Binding of the sampling agent and lookup of the run-time support library.
#include "Agent.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

namespace jotwell {
namespace {

// Guards the handle, the function table and the path override. SystemName takes g_nameLock first
// and then this one through Agent(), so code holding this lock must not ask for the system name.
std::mutex g_agentLock;
void* g_agent = nullptr;
AgentFunctions g_functions;
std::string g_agentPathOverride;

std::mutex g_nameLock;
bool g_nameAsked = false;
std::string g_systemName;

// Finds the binary that contains this very function by its address and returns its folder with the
// slash, or an empty text on failure.
std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  if (path.empty() || path[0] != '/') {
    // Linked into the program itself, which the loader names as it was started.
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    // readlink adds no terminating zero, so the length it returned is used.
    path.assign(exe, static_cast<std::size_t>(n));
  }
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool LoadAgent() {
  std::lock_guard<std::mutex> lock(g_agentLock);
  if (g_agent) return true;
  std::string path = g_agentPathOverride.empty() ? OwnFolder() + kAgentFile : g_agentPathOverride;
  // Stops a bare file name, left when OwnFolder found nothing, from reaching dlopen's own library
  // search.
  if (path.empty() || path[0] != '/') return false;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  AgentFunctions f;
  f.registerAgent = reinterpret_cast<decltype(f.registerAgent)>(dlsym(handle, "TbsRegister"));
  f.registerCallbacks = reinterpret_cast<decltype(f.registerCallbacks)>(dlsym(handle, "TbsRegisterCallbacks"));
  f.methodLoadEvent = reinterpret_cast<decltype(f.methodLoadEvent)>(dlsym(handle, "TbsMethodLoadEvent"));
  f.getSystemName = reinterpret_cast<decltype(f.getSystemName)>(dlsym(handle, "TbsGetSystemName"));
  // getSystemName may be missing; the other three are required. A failure leaves the globals
  // untouched, so a later call can try again.
  if (!f.registerAgent || !f.registerCallbacks || !f.methodLoadEvent) {
    dlclose(handle);
    return false;
  }
  g_agent = handle;
  g_functions = f;
  return true;
}

void UnloadAgent() {
  std::lock_guard<std::mutex> lock(g_agentLock);
  if (g_agent) dlclose(g_agent);
  g_agent = nullptr;
  g_functions = {};
}

// Returns a copy, so the lock is not held while a caller runs agent code. Without an agent the
// pointers are null.
AgentFunctions Agent() {
  std::lock_guard<std::mutex> lock(g_agentLock);
  return g_functions;
}

std::string SystemName() {
  std::lock_guard<std::mutex> lock(g_nameLock);
  if (!g_nameAsked) {
    // Set before asking, so an absent agent is remembered too, as an empty name.
    g_nameAsked = true;
    AgentFunctions f = Agent();
    if (f.getSystemName) {
      char buf[512] = {};
      f.getSystemName(buf, 511);
      buf[511] = '\0';
      g_systemName = buf;
      for (char& c : g_systemName) {
        if (c == '.') c = '_';
      }
    }
  }
  return g_systemName;
}

std::string RecordFileDirectory() {
  // RTLD_NOLOAD gives a handle if the library is already in the process and loads nothing
  // otherwise.
  void* handle = dlopen(kRunTimeSupportFile, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return {};
  auto underMonitor = reinterpret_cast<int (*)()>(dlsym(handle, "RT_process_is_under_monitor"));
  auto recordFile = reinterpret_cast<const char* (*)()>(dlsym(handle, "RT_record_file_name"));
  std::string dir;
  if (underMonitor && recordFile && underMonitor() != 0) {
    const char* text = recordFile();
    if (text) dir = text;
    auto slash = dir.rfind('/');
    // Keeps the folder with its slash: "/r/a.rec" gives "/r/", and "a.rec" gives an empty text.
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
  }
  dlclose(handle);  // drops only the reference RTLD_NOLOAD added
  return dir;
}

namespace testing {
void SetAgentPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_agentLock);
  g_agentPathOverride = path;
}
void ResetSystemName() {
  std::lock_guard<std::mutex> lock(g_nameLock);
  g_nameAsked = false;
  g_systemName.clear();
}
}  // namespace testing

}  // namespace jotwell
