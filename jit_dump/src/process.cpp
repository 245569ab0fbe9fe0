// Process-wide state: made at load, dump files closed and the agent unloaded
// at unload.
#include "process.h"

#include <set>

#include "agent.h"
#include "jit_file.h"

namespace jotwell {
namespace {

std::mutex g_textLock;
std::set<std::string>* g_texts = nullptr;

// Made at load (or by the first caller, whichever comes first) and freed at
// unload, after every dump file was flushed and closed.
ProcessState* g_state = nullptr;

void ProcessAttach() {
  if (!g_state) g_state = new ProcessState;
  std::lock_guard<std::mutex> lock(g_textLock);
  if (!g_texts) g_texts = new std::set<std::string>;
}

__attribute__((constructor)) void OnLoad() { ProcessAttach(); }

__attribute__((destructor)) void OnUnload() {
  if (g_state) {
    std::vector<std::unique_ptr<DumpFile>> objects;
    {
      std::lock_guard<std::recursive_mutex> lock(g_state->tableLock);
      for (auto& object : g_state->table) object->Close();
      objects.swap(g_state->table);
      g_state->keyMap.Clear();
    }
    objects.clear();  // closes the decoder handles, which takes the decoder lock
  }
  UnloadAgent();
  delete g_state;
  g_state = nullptr;
  std::lock_guard<std::mutex> lock(g_textLock);
  delete g_texts;
  g_texts = nullptr;
}

}  // namespace

ProcessState& Process() {
  if (!g_state) ProcessAttach();
  return *g_state;
}

bool RegisterObject(std::unique_ptr<DumpFile> object) {
  ProcessState& p = Process();
  std::lock_guard<std::recursive_mutex> lock(p.tableLock);
  if (p.table.size() >= kMaxObjects) return false;
  p.keyMap.Insert(object->Key(), object.get(), false);
  p.table.push_back(std::move(object));
  return true;
}

DumpFile* FindObject(std::uint32_t key, bool takeLock, bool* taken) {
  ProcessState& p = Process();
  std::lock_guard<std::recursive_mutex> lock(p.tableLock);
  DumpFile* const* found = p.keyMap.Lookup(key);
  if (!found) return nullptr;
  if (takeLock) *taken = (*found)->Lock().Take();
  return *found;
}

void CloseAll() {
  ProcessState& p = Process();
  std::lock_guard<std::recursive_mutex> lock(p.tableLock);
  for (auto& object : p.table) object->Close();
}

const char* KeepText(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_textLock);
  if (!g_texts) g_texts = new std::set<std::string>;
  return g_texts->insert(text).first->c_str();
}

}  // namespace jotwell
