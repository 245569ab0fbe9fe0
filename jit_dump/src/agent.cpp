// Binding of the sampling agent and lookup of the run-time support library.
#include "agent.h"

#include <mutex>

#include "os/module.h"

namespace jotwell {
namespace {

std::mutex g_agentLock;
HMODULE g_agent = nullptr;
AgentFunctions g_functions;
std::string g_agentPathOverride;

// Separate from g_agentLock because SystemName calls Agent() while holding it; the order is name
// lock first, then agent lock.
std::mutex g_nameLock;
bool g_nameAsked = false;
std::string g_systemName;

// Finds the folder through this function's own address: "/opt/x/lib.so" gives "/opt/x/". Without a
// slash the result is empty, and LoadAgent then refuses the relative path.
std::string OwnFolder() {
  std::string path = pelorin::os::ModulePathFromAddress(reinterpret_cast<const void*>(&OwnFolder));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

template <class F>
F Bind(HMODULE module, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

}  // namespace

bool LoadAgent() {
  std::lock_guard<std::mutex> lock(g_agentLock);
  if (g_agent) return true;
  // Only ever by absolute path: a bare name would let the search path choose the code.
  std::string path = g_agentPathOverride.empty() ? OwnFolder() + kAgentFile : g_agentPathOverride;
  if (path.empty() || path[0] != '/') return false;
  HMODULE module = LoadLibrary(path.c_str());
  if (!module) return false;
  AgentFunctions f;
  f.registerAgent = Bind<decltype(f.registerAgent)>(module, "TbsRegister");
  f.registerCallbacks = Bind<decltype(f.registerCallbacks)>(module, "TbsRegisterCallbacks");
  f.methodLoadEvent = Bind<decltype(f.methodLoadEvent)>(module, "TbsMethodLoadEvent");
  f.getSystemName = Bind<decltype(f.getSystemName)>(module, "TbsGetSystemName");
  // getSystemName may be missing, since SystemName checks for it; the globals are set only once
  // the other three are bound.
  if (!f.registerAgent || !f.registerCallbacks || !f.methodLoadEvent) {
    FreeLibrary(module);
    return false;
  }
  g_agent = module;
  g_functions = f;
  return true;
}

// Copies handed out earlier by Agent() still point into the freed module, so none may be called
// after this.
void UnloadAgent() {
  std::lock_guard<std::mutex> lock(g_agentLock);
  if (g_agent) FreeLibrary(g_agent);
  g_agent = nullptr;
  g_functions = {};
}

AgentFunctions Agent() {
  std::lock_guard<std::mutex> lock(g_agentLock);
  return g_functions;
}

std::string SystemName() {
  std::lock_guard<std::mutex> lock(g_nameLock);
  if (!g_nameAsked) {
    // Set before asking, so a missing agent or function is remembered as an empty name and later
    // calls do not ask again.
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
  // Never loaded here: only found when the process already has it.
  HMODULE module = GetModuleHandle(kRunTimeSupportFile);
  if (!module) return {};
  auto underMonitor = Bind<int (*)()>(module, "RT_process_is_under_monitor");
  auto recordFile = Bind<const char* (*)()>(module, "RT_record_file_name");
  std::string dir;
  // Both functions must be found and the monitor call must answer nonzero; "/tmp/rec/run.dat" then
  // gives "/tmp/rec/", while a null name gives an empty result.
  if (underMonitor && recordFile && underMonitor() != 0) {
    const char* text = recordFile();
    if (text) dir = text;
    auto slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
  }
  return dir;
}

namespace testing {
// An agent already loaded stays in use; the new path counts from the next load after UnloadAgent.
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
