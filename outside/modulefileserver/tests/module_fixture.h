// Test fixtures: small modules assembled and linked by the installed binutils
// (PE32 through the i386pe emulation, ELF32 through elf_i386), the output of
// objdump on them, and a fresh scratch folder per fixture.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/testkit.h"

extern "C" int32_t DllRegisterServer();

namespace modfile_test {

inline std::string ScratchFolder() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp ? tmp : "/tmp") + "/modfile-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  const char* made = mkdtemp(buf.data());
  return made ? made : "";
}

enum class Kind { kPe32, kElf32 };

// Assembles `source` (32-bit, source-first syntax) and links it; returns the
// module's path, or "" when a tool failed.
inline std::string BuildModule(const std::string& folder, const std::string& name, const std::string& source,
                               Kind kind) {
  const std::string s = folder + "/" + name + ".s", o = folder + "/" + name + ".o";
  const std::string out = folder + "/" + name + (kind == Kind::kPe32 ? ".exe" : ".elf");
  std::ofstream(s) << source;
  const std::string emulation = kind == Kind::kPe32 ? "i386pe" : "elf_i386";
  testkit::ProgramOutcome built = testkit::RunProgram({"as", "--32", s, "-o", o}, testkit::StandardError::kKept);
  if (built.status == 0)
    built = testkit::RunProgram({"ld", "-m", emulation, "-e", "_start", o, "-o", out}, testkit::StandardError::kKept);
  std::ifstream check(out);
  if (!check) {
    ADD_FAILURE() << "building " << name << " failed: " << built.output;
    return "";
  }
  return out;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Registers the module-file server's COM class once per process, in a fresh
// per-user home of its own.
inline bool RegisterModuleServer() {
  static const bool done = [] {
    const std::string home = ScratchFolder();
    if (home.empty()) return false;
    setenv("PELORIN_HOME", home.c_str(), 1);
    return DllRegisterServer() == 0;
  }();
  return done;
}

}  // namespace modfile_test
