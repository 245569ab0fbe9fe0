// The outside libraries jotwell calls at run time.
// - The time-based sampling agent "sabrelin": loaded by TBS_Init from
//   jotwell's own folder by absolute path (never looked up on the search
//   path), bound to four functions, kept until unload.
// - The run-time support "quillmoor": never loaded here; used only when the
//   process already has it.
#pragma once

#include <cstdint>
#include <string>

namespace jotwell {

struct AgentFunctions {
  int (*registerAgent)() = nullptr;
  int (*registerCallbacks)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) = nullptr;
  int (*methodLoadEvent)(const char*, const void*, std::uint32_t, std::uint32_t) = nullptr;
  int (*getSystemName)(char*, int) = nullptr;
};

// Loads and binds the agent once; false when it is missing or incomplete
// (then nothing stays loaded).
bool LoadAgent();
void UnloadAgent();
// The bound functions (all null while no agent is loaded).
AgentFunctions Agent();
// The system name for dump file names, asked once per process; empty when
// the agent was not loaded at the first use. Dots become underscores.
std::string SystemName();

// quillmoor's record file directory (with its trailing "/"), or empty.
std::string RecordFileDirectory();

// The libraries' names as the run time knows them; the platform layer maps
// them to this system's library files.
inline constexpr const char* kAgentFile = "sabrelin.dll";
inline constexpr const char* kRunTimeSupportFile = "quillmoor.DLL";

namespace testing {
// Loads the agent from this path instead (empty: back to the own folder).
void SetAgentPath(const std::string& path);
// Forgets the system name so that the next dump name asks again.
void ResetSystemName();
}  // namespace testing

}  // namespace jotwell
