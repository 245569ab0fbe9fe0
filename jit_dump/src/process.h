// Process-wide state of the dump writer: the file table (at most 4096 dump
// file objects in registration order, owned here), the key map from module
// key to object, the table lock and the decoder lock, the JIT files directory,
// and the pool of texts handed to callers (kept until unload, so a pointer
// from Qmv_AddFileName or Qmv_GetFileName outlives a directory change).
// Made at process attach; at detach the dump files are flushed and closed,
// the agent is unloaded and everything here is freed.
//
// Lock order: table lock, then file locks in table order; a file lock holder
// takes only the decoder lock, per instruction.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "keyed_map.h"

namespace jotwell {

class DumpFile;

inline constexpr std::size_t kMaxObjects = 4096;

struct ProcessState {
  std::recursive_mutex tableLock;
  std::mutex decoderLock;
  std::vector<std::unique_ptr<DumpFile>> table;
  KeyedMap<DumpFile*> keyMap;
  std::string jitDirectory;  // guarded by tableLock
};

ProcessState& Process();

// Adds the object to the table and binds its key unless already bound.
// False (object dropped) when the table is full.
bool RegisterObject(std::unique_ptr<DumpFile> object);
// The object of a key; with takeLock its file lock is taken before the table
// lock is left, and *taken tells whether this call took it.
DumpFile* FindObject(std::uint32_t key, bool takeLock, bool* taken);
// Flushes and closes every dump file.
void CloseAll();

// A stable copy of a text, valid until the library is unloaded.
const char* KeepText(const std::string& text);

}  // namespace jotwell
