// The module-file server: one opened executable module file, as the static
// code analyzer asks about it.
//
// Operations: open by narrow or wide name; module information (format value,
// 64-bit image base, architecture value); the format query; a segment
// enumerator (reset, next) over the file's sections, numbered from 1 in the
// file's section-table order; the bytes of one segment; address conversions
// (32-bit or 64-bit relative address to (segment, offset), segment start to a
// flat relative address); the symbols. Opening reads and checks the whole file
// once (O(size)); every later call is O(sections) or O(symbols).
//
// Invariants: a module file is outside input. Every offset, size and count of
// a header or table is checked against the file before it is read; a file that
// fails a check does not open (E_FAIL) and nothing of it is kept; only regular
// files are opened (a named pipe or a device fails at once, E_FAIL). A
// segment's bytes are those the file holds for it, as a disassembler reads
// them: a section's memory size may exceed them, and the zero fill beyond is
// not handed out. Architecture 1 is 32-bit x86, 2 the 64-bit bundle
// architecture, 0 anything else (x86-64 modules report 0).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"

namespace modfile {

// Format values of the module information.
inline constexpr uint32_t kFormatPe = 3;    // the format query then answers kQueryPe
inline constexpr uint32_t kFormatElf = 11;  // the platform whose listings put the source first
inline constexpr uint32_t kQueryPe = 1;

inline constexpr uint32_t kArchitectureOther = 0;
inline constexpr uint32_t kArchitectureX86 = 1;
inline constexpr uint32_t kArchitectureBundle64 = 2;

// Address kinds of Convert.
inline constexpr uint32_t kConvertRva32 = 1;
inline constexpr uint32_t kConvertRva64 = 2;

// Symbol flags.
inline constexpr uint32_t kSymbolBlockName = 0x2;    // a name of a block rather than a function
inline constexpr uint32_t kSymbolDataRange = 0x200;  // data inside a code segment, with a size
inline constexpr uint32_t kSymbolFunction = 0x4;     // a function, with its size when the file gives one

// The query value that asks for the symbol enumerator.
inline constexpr uint32_t kSymbolQuery = 0x64f;

// Largest module file read (bigger files do not open).
inline constexpr uint64_t kMaxFileSize = 1ull << 30;

struct ModuleInformation {
  uint32_t format = 0;
  uint64_t image_base = 0;
  uint32_t architecture = 0;
};

struct SegmentRecord {
  uint32_t number = 0;  // from 1, in section-table order
  uint32_t start = 0;   // relative to the image base
  uint32_t size = 0;    // memory size in bytes
  uint32_t code = 0;    // 1 for code
};

struct SymbolRecord {
  std::u16string name;
  std::u16string source;  // the source file of the file entry before it in the table ("" for none)
  uint32_t flags = 0;
  uint32_t segment = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

class ModuleFileServer {
 public:
  virtual ~ModuleFileServer() = default;
  virtual HRESULT OpenNarrow(std::string_view name) = 0;
  virtual HRESULT OpenWide(std::u16string_view name, std::u16string_view symbol_path) = 0;
  virtual HRESULT GetModuleInformation(ModuleInformation* info) = 0;
  virtual HRESULT QueryFormat(uint32_t* value) = 0;
  virtual HRESULT ResetSegments() = 0;
  // S_OK with the next segment, S_FALSE past the last one.
  virtual HRESULT NextSegment(SegmentRecord* segment) = 0;
  // The segment's bytes present in the file (at most its memory size; none
  // for a segment the file holds no bytes of).
  virtual HRESULT ReadSegment(uint32_t number, std::vector<uint8_t>* bytes) = 0;
  // kConvertRva32 / kConvertRva64: relative address to (segment, offset).
  virtual HRESULT Convert(uint32_t kind, uint64_t address, uint32_t* segment, uint32_t* offset) = 0;
  // Flat relative address of (segment, offset).
  virtual HRESULT ToFlat(uint32_t segment, uint32_t offset, uint64_t* flat) = 0;
  virtual HRESULT GetSymbols(uint32_t query, std::vector<SymbolRecord>* symbols) = 0;
};

std::unique_ptr<ModuleFileServer> CreateModuleFileServer();

// Parsing an image held in memory (used by the server and by tests that damage
// images): fills the parsed module or answers false.
struct ParsedSection {
  SegmentRecord record;
  uint64_t file_offset = 0;
  uint64_t file_size = 0;  // raw bytes present in the file (<= record.size)
  uint64_t address = 0;    // absolute address (ELF) or relative (PE)
};

struct ParsedModule {
  ModuleInformation info;
  std::vector<ParsedSection> sections;
  std::vector<SymbolRecord> symbols;
};

bool ParseModule(const std::vector<uint8_t>& image, ParsedModule* module);

}  // namespace modfile
