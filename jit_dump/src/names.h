// Dump file names and the names file.
//
// Each module gets one dump file in the JIT files directory, named
//   <dir>/<module file name>.<8 uppercase hex digits of the tick count>[_<system name>].jit
// and remembered in <dir>/names.ini, section "modules", key = the module's
// full path, so later runs append to the same file. A stored value that does
// not name a plain file inside the directory (a link, a folder, names.ini
// itself) is refused and replaced; a stored file that is not a dump file is
// set aside and replaced. A names file that cannot be read (a folder, one over
// the profile layer's size limit) is reported once, and each module's file is
// then named from its full path instead of the tick count, so all runs still
// share one file. Names are looked up and made under a named mutex of the
// names file; a dump file object's lock is named from its dump file.
// The name announced to the agent is "../../JITFiles/" + the name inside the
// directory. With temporary naming the file is a fresh unique file in the
// directory and is not remembered.
//
// No dump file or names file is ever made without a directory, nor in "/".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace jotwell {

class DumpFile;

inline constexpr const char* kNamesFile = "names.ini";
inline constexpr const char* kNamesSection = "modules";
inline constexpr const char* kRelativePrefix = "../../JITFiles/";

// The object for a module in directory (ending with "/"); its paths stay
// empty when either is empty. Null when the paths are too long or the
// directory is refused (reported).
std::unique_ptr<DumpFile> MakeObject(const std::string& modulePath, const std::string& directory, std::uint32_t key,
                                     bool temporaryName);

// The object's copy in another directory with every section, or null when it
// is already there or has nothing to move; *failed tells a copy that stopped.
std::unique_ptr<DumpFile> MoveObject(DumpFile& object, const std::string& directory, bool temporaryName, bool* failed);

// directory with one "/" at its end.
std::string WithSlash(const std::string& directory);

namespace testing {
// Replaces the tick count used in dump names (null: the system's).
void SetTickSource(std::function<std::uint32_t()> ticks);
}  // namespace testing

}  // namespace jotwell
