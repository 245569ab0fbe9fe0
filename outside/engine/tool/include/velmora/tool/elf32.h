// Small ELF32 x86 shared objects written byte by byte: one loadable code
// section ".text" and, unless stripped, a symbol table whose file entries
// each precede the functions of that source file (all local, as static
// functions are), with their sizes.
//
// Layout: ELF header, one PT_LOAD program header, ".text" at file offset and
// address kTextAddress, then ".symtab", ".strtab", ".shstrtab" and the
// section headers. Costs: O(bytes) in memory, one write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::tool {

inline constexpr std::uint32_t kTextAddress = 0x1000;

struct ElfFunction {
  std::string name;       // as linked (possibly a mangled C++ name)
  std::uint32_t address;  // inside .text
  std::uint32_t size;
};

struct ElfSource {
  std::string file;  // the STT_FILE entry
  std::vector<ElfFunction> functions;
};

struct ElfImage {
  std::vector<std::uint8_t> text;  // placed at kTextAddress
  std::vector<ElfSource> sources;
  bool stripped = false;  // no .symtab or .strtab at all
};

// The file's bytes.
std::vector<std::uint8_t> BuildElf32(const ElfImage& image);

}  // namespace velmora::tool
