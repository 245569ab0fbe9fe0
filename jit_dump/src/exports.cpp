// The exported functions: method events, agent start and stop, module
// registration, directory changes and the read-only dump file queries.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "agent.h"
#include "jit_file.h"
#include "names.h"
#include "process.h"
#include "report.h"
#include "jotwell/jotwell.h"
#include "os/sync.h"

namespace jotwell {
namespace {

// Set by TBS_Close; method events are refused while set.
std::atomic<bool> g_closed{false};
// Events are written but not forwarded to the agent while set.
std::atomic<bool> g_agentCallsDisabled{false};

// Held across a directory change in any process. A change holds the locks of
// the old dump files while it takes those of the new ones, so two processes
// moving between two folders in opposite directions would each wait for a
// file the other holds. The name cannot come from a path: those begin "_".
class DirectoryChangeLock {
 public:
  DirectoryChangeLock() : mutex_(::CreateMutex(nullptr, FALSE, "jotwell-directory-change")) {
    result_ = mutex_ ? WaitForSingleObject(mutex_, INFINITE) : WAIT_FAILED;
  }
  ~DirectoryChangeLock() {
    if (result_ == WAIT_OBJECT_0 || result_ == WAIT_ABANDONED) ReleaseMutex(mutex_);
    if (mutex_) CloseHandle(mutex_);
  }
  DirectoryChangeLock(const DirectoryChangeLock&) = delete;
  DirectoryChangeLock& operator=(const DirectoryChangeLock&) = delete;

 private:
  HANDLE mutex_;
  DWORD result_;
};

// Scoped lookup of a module's object with its file lock held.
class FoundObject {
 public:
  explicit FoundObject(std::uint32_t key) : object_(FindObject(key, true, &taken_)) {}
  ~FoundObject() {
    if (object_) object_->Lock().Release(taken_);
  }
  FoundObject(const FoundObject&) = delete;
  FoundObject& operator=(const FoundObject&) = delete;
  DumpFile* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  bool taken_ = false;
  DumpFile* object_;
};

std::string FullName(const JotwellMethodLoadEvent& e) {
  if (e.methodName == nullptr) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "%llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(e.codeAddress)));
    return std::string(e.className ? e.className : "<unknown class>") + hex;
  }
  if (e.className == nullptr || std::strchr(e.methodName, '.') != nullptr) return e.methodName;
  return std::string(e.className) + "." + e.methodName;
}

// Offers every section with a bound id to the agent, in position order, until
// one is refused. Runs with the object's file lock held.
void AnnounceAll(DumpFile& object) {
  AgentFunctions agent = Agent();
  const std::uint32_t count = object.Count();
  if (!agent.methodLoadEvent) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (object.PositionOfId(object.IdAt(i)) == 0) continue;
    const SectionHeader& h = object.Header(i);
    const void* address = reinterpret_cast<const void*>(std::uintptr_t{h.w[kWordCodeAddress]});
    if (agent.methodLoadEvent(object.relativePath.c_str(), address, h.w[kWordCodeSize], i + 1) != 0) return;
    object.SetAnnounced(i);
  }
}

std::string CurrentDirectory() {
  ProcessState& p = Process();
  std::lock_guard<std::recursive_mutex> lock(p.tableLock);
  return p.jitDirectory;
}

}  // namespace

std::string FullNameForTesting(const JotwellMethodLoadEvent& e) { return FullName(e); }

}  // namespace jotwell

using namespace jotwell;

int TBSJIT_MethodLoaded(std::uint32_t moduleKey, const JotwellMethodLoadEvent* event) {
  if (g_closed.load() || event == nullptr) return 0;
  FoundObject object(moduleKey);
  if (!object || !object->Open()) return 0;
  const auto address = reinterpret_cast<std::uintptr_t>(event->codeAddress);
  if (address > 0xFFFFFFFFu) {
    JOTWELL_REPORT("TBSJIT_MethodLoaded: code address does not fit the dump file's 32 bits");
    return 0;
  }
  const auto* code = static_cast<const std::uint8_t*>(event->codeAddress);
  // Unreadable code is refused by the section write; it must not be decoded.
  const std::uint32_t signature =
      IsReadable(code, event->codeSize) ? CodeSignature(object->Decoder(), code, event->codeSize) : 0xFFFFFFFFu;
  const std::string name = FullName(*event);
  SectionInput in;
  in.id = event->methodId;
  in.codeAddress = static_cast<std::uint32_t>(address);
  in.code = code;
  in.codeSize = event->codeSize;
  in.signature = signature;
  in.fullName = name;
  in.lineCount = event->lineCount;
  in.lineTable = event->lineTable;
  in.sourceFile = event->sourceFile;
  in.className = event->className;
  in.extra = event->extraData;
  in.extraSize = event->extraSize;
  in.check = true;
  const int position = object->WriteSection(in);
  if (position <= 0) return 0;  // nothing was recorded for this event
  const auto index = static_cast<std::uint32_t>(position - 1);
  if (!object->Announced(index) && !g_agentCallsDisabled.load()) {
    AgentFunctions agent = Agent();
    if (agent.methodLoadEvent && agent.methodLoadEvent(object->relativePath.c_str(), event->codeAddress,
                                                       event->codeSize, static_cast<std::uint32_t>(position)) == 0) {
      object->SetAnnounced(index);
    }
  }
  return 1;
}

int TBS_Close() {
  g_closed.store(true);
  g_agentCallsDisabled.store(true);
  CloseAll();
  return 1;
}

void TBS_DisableTBSCalls() { g_agentCallsDisabled.store(true); }

void TBS_EnableTBSCalls() { g_agentCallsDisabled.store(false); }

int TBS_Init(JotwellWord a, JotwellWord b, JotwellWord c, JotwellWord d) {
  g_closed.store(false);
  LoadAgent();
  AgentFunctions agent = Agent();
  if (agent.registerAgent && agent.registerAgent() != 0) return 0;
  if (agent.registerCallbacks && agent.registerCallbacks(a, b, c, d) != 0) return 0;
  return 1;
}

int TBS_MethodLoaded(const char* relativePath, const void* codeAddress, std::uint32_t codeSize,
                     std::uint32_t position) {
  AgentFunctions agent = Agent();
  return agent.methodLoadEvent ? agent.methodLoadEvent(relativePath, codeAddress, codeSize, position) : -1;
}

const char* Qmv_AddFileName(const char* modulePath, std::uint32_t moduleKey, int temporaryName) {
  const std::string directory = CurrentDirectory();
  if (directory.empty()) {
    JOTWELL_REPORT("Qmv_AddFileName: no JIT files directory is set");
    return nullptr;
  }
  if (modulePath != nullptr && std::strlen(modulePath) >= JOTWELL_MAX_PATH) {
    JOTWELL_REPORT("Qmv_AddFileName: path too long");
    return nullptr;
  }
  // Under the table lock: the new object's mutex may be one that registered
  // objects share, and the lock order is table lock first.
  ProcessState& p = Process();
  std::lock_guard<std::recursive_mutex> lock(p.tableLock);
  std::unique_ptr<DumpFile> object =
      MakeObject(modulePath ? modulePath : "", WithSlash(directory), moduleKey, temporaryName != 0);
  if (!object) return nullptr;
  const char* text = KeepText(object->dumpPath);
  if (!RegisterObject(std::move(object))) {
    JOTWELL_REPORT("Qmv_AddFileName: the file table is full");
    return nullptr;
  }
  return text;
}

int Qmv_CompareJITFiles(const char* first, const char* second) {
  DumpFile a(0), b(0);
  a.readOnly = b.readOnly = true;
  a.dumpPath = first ? first : "";
  b.dumpPath = second ? second : "";
  if (!a.dumpPath.empty()) a.Lock().CreateMutex(a.dumpPath);
  if (!b.dumpPath.empty()) b.Lock().CreateMutex(b.dumpPath);
  const std::uint32_t countA = a.Count();
  const std::uint32_t countB = b.Count();
  const std::uint32_t m = countA < countB ? countA : countB;
  for (std::uint32_t i = 0; i < m; ++i) {
    for (int selector = 1; selector <= 3; ++selector) {
      if (a.HeaderWordOf(i, selector) != b.HeaderWordOf(i, selector)) return 3;
    }
  }
  if (countA == countB) return 0;
  return m == countA ? 1 : 2;
}

int Qmv_EnumerateSections(std::uint32_t moduleKey, std::uint32_t /*ignored*/) {
  if (moduleKey != 0) {
    FoundObject object(moduleKey);
    if (!object) return 0;
    AnnounceAll(*object.operator->());
    return static_cast<int>(object->Count());
  }
  ProcessState& p = Process();
  std::lock_guard<std::recursive_mutex> lock(p.tableLock);
  for (auto& object : p.table) {
    FileLockGuard guard(object->Lock());
    AnnounceAll(*object);
  }
  return 0;
}

const char* Qmv_GetFileName(std::uint32_t moduleKey) {
  FoundObject object(moduleKey);
  return object ? KeepText(object->dumpPath) : nullptr;
}

int Qmv_GetSectionInfo(std::uint32_t moduleKey, std::uint32_t sectionId, int selector) {
  FoundObject object(moduleKey);
  if (!object || !object->Open()) return 0;
  const std::uint32_t position = object->PositionOfId(sectionId);
  return position == 0 ? 0 : object->HeaderWordOf(position - 1, selector);
}

int Qmv_GetFunctionJitRVA(std::uint32_t moduleKey, std::uint32_t sectionId) {
  return Qmv_GetSectionInfo(moduleKey, sectionId, 2);
}

int Qmv_GetSectionInfoById(std::uint32_t moduleKey, std::uint32_t sectionIndex, int selector) {
  FoundObject object(moduleKey);
  return object ? object->HeaderWordOf(sectionIndex, selector) : 0;
}

int Qmv_SectionNameWithId(std::uint32_t moduleKey, std::uint32_t sectionId) {
  FoundObject object(moduleKey);
  if (!object || !object->Open()) return 0;
  return static_cast<int>(object->PositionOfId(sectionId));
}

int Qmv_SetJITFilesDirectory(const char* directory, int temporaryNames) {
  const std::string dir = directory ? directory : "";
  if (dir.size() >= JOTWELL_MAX_PATH) {
    JOTWELL_REPORT("Qmv_SetJITFilesDirectory: path too long");
    return 0;
  }
  ProcessState& p = Process();
  std::vector<std::unique_ptr<DumpFile>> replaced;
  bool failed = false;
  {
    DirectoryChangeLock oneChangeAtATime;
    std::lock_guard<std::recursive_mutex> lock(p.tableLock);
    p.jitDirectory = dir;
    // Every object's lock, taken in the one order all processes share.
    std::vector<DumpFile*> held;
    std::vector<std::string> names;
    for (auto& object : p.table) {
      held.push_back(object.get());
      names.push_back(object->Lock().MutexName());
    }
    const std::vector<std::size_t> order = LockOrder(names);
    std::vector<bool> taken(held.size());
    for (std::size_t i : order) taken[i] = held[i]->Lock().Take();
    for (auto& object : p.table) {
      bool moveFailed = false;
      std::unique_ptr<DumpFile> moved = MoveObject(*object, dir, temporaryNames != 0, &moveFailed);
      failed = failed || moveFailed;
      if (!moved) continue;
      p.keyMap.ReplaceValue(object.get(), moved.get());
      replaced.push_back(std::move(object));
      object = std::move(moved);
    }
    for (auto i = order.rbegin(); i != order.rend(); ++i) held[*i]->Lock().Release(taken[*i]);
    // Nobody can reach a replaced object any more: the table lock is held.
    replaced.clear();
  }
  return failed ? 0 : 1;
}

void Qmv_getPRFDir(char* buffer) {
  if (buffer == nullptr) return;
  buffer[0] = '\0';
  const std::string dir = RecordFileDirectory();
  if (dir.size() < JOTWELL_MAX_PATH) std::memcpy(buffer, dir.c_str(), dir.size() + 1);
}
