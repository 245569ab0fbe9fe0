// jotwell: records the JIT-compiled methods of a managed run time in one dump
// file per module and forwards each method to the time-based sampling agent.
//
// Operations: module registration (Qmv_AddFileName), method events
// (TBSJIT_MethodLoaded), agent start and stop (TBS_*), and read-only queries
// on dump files (the other Qmv_* functions).
//
// Every function may be called from any thread. Answers follow one rule:
// 1 or 0, positions counted from 1 with 0 for none, -1 for a failed write,
// null for a missing text. Texts handed out stay valid until the library is
// unloaded, also after a directory change replaced the module's object.
// Paths are this system's: "/" separates folders; every path is at most 259
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#define JOTWELL_API extern "C" __attribute__((visibility("default")))

// What the run time reports for one compiled method. The record is the run
// time's own; pointers are native.
struct JotwellMethodLoadEvent {
  std::uint32_t methodId;   // becomes the section id
  const char* methodName;   // may be null
  const void* codeAddress;  // must lie below 4 GiB: the dump file keeps 32 bits
  std::uint32_t codeSize;
  std::uint32_t lineCount;
  const void* lineTable;   // lineCount entries of 8 bytes, copied unread
  std::uint32_t reserved;  // not read
  const char* className;   // may be null
  const char* sourceFile;  // may be null
  const void* extraData;   // may be null
  std::uint32_t extraSize;
};

// Agent callback words are handed through unchanged, so they are pointer-sized.
using JotwellWord = std::uintptr_t;

JOTWELL_API int TBSJIT_MethodLoaded(std::uint32_t moduleKey, const JotwellMethodLoadEvent* event);
JOTWELL_API int TBS_Close();
JOTWELL_API void TBS_DisableTBSCalls();
JOTWELL_API void TBS_EnableTBSCalls();
JOTWELL_API int TBS_Init(JotwellWord a, JotwellWord b, JotwellWord c, JotwellWord d);
JOTWELL_API int TBS_MethodLoaded(const char* relativePath, const void* codeAddress, std::uint32_t codeSize,
                                 std::uint32_t position);
JOTWELL_API const char* Qmv_AddFileName(const char* modulePath, std::uint32_t moduleKey, int temporaryName);
JOTWELL_API int Qmv_CompareJITFiles(const char* first, const char* second);
JOTWELL_API int Qmv_EnumerateSections(std::uint32_t moduleKey, std::uint32_t ignored);
JOTWELL_API const char* Qmv_GetFileName(std::uint32_t moduleKey);
JOTWELL_API int Qmv_GetFunctionJitRVA(std::uint32_t moduleKey, std::uint32_t sectionId);
JOTWELL_API int Qmv_GetSectionInfo(std::uint32_t moduleKey, std::uint32_t sectionId, int selector);
JOTWELL_API int Qmv_GetSectionInfoById(std::uint32_t moduleKey, std::uint32_t sectionIndex, int selector);
JOTWELL_API int Qmv_SectionNameWithId(std::uint32_t moduleKey, std::uint32_t sectionId);
JOTWELL_API int Qmv_SetJITFilesDirectory(const char* directory, int temporaryNames);
// buffer must hold JOTWELL_MAX_PATH bytes; a longer directory leaves it empty.
JOTWELL_API void Qmv_getPRFDir(char* buffer);

inline constexpr std::size_t JOTWELL_MAX_PATH = 260;

namespace jotwell {

// One row of the export table: what a module-definition file for the 32-bit
// platform would list.
struct ExportEntry {
  int ordinal;
  std::string_view name;
  int argumentBytes;
  bool calleePops;  // exported as "_name@argumentBytes"
};

inline constexpr ExportEntry kExports[] = {
#define JOTWELL_EXPORT(ordinal, name, argBytes, calleePops) {ordinal, #name, argBytes, calleePops},
#include "jotwell/exports.def"
#undef JOTWELL_EXPORT
};

}  // namespace jotwell
