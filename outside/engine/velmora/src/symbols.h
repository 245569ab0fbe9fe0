// Symbols of module binaries, read through the module-file server and kept
// for the life of the process per (file, size, modification time).
//
// A module's functions: start (RVA, relative to the image base), size (the
// file's, else up to the next function of the same segment), segment and
// offset, the demangled name, its class (the demangled name before its last
// "::", outside parentheses and template brackets; empty for none) and its
// source file (the file entry it follows; empty for none). Sorted by start;
// an address belongs to the function whose [start, start + size) holds it.
//
// Costs: the first look-up of a file reads it once (O(size)); later ones are
// one map look-up. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

struct Function {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
  std::int32_t segment = 0;
  std::uint32_t offset = 0;
  std::u16string name;  // demangled
  std::u16string cls;   // "" when none
  std::u16string file;  // "" when none
};

struct ModuleSymbols {
  std::vector<Function> functions;  // by rva
  bool has_classes = false;
  bool has_files = false;
  // The function holding `rva`, or null.
  const Function* At(std::uint32_t rva) const;
};

enum class SymbolState { kNoFile, kNoFunctions, kReady };

// The symbols of the binary at `path` (UTF-8). kNoFile for a file that does
// not exist or does not open as a module; kNoFunctions when it has none.
SymbolState LookUpSymbols(const std::string& path, std::shared_ptr<const ModuleSymbols>* out);

// The class part of a demangled name ("" when it has none).
std::u16string ClassOf(std::u16string_view demangled);

}  // namespace velmora
