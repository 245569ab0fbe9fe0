// PE32 and PE32+ images: headers, the section table as segments, COFF symbols
// and the export table. Every header field that locates something is checked
// against the image before it is followed.
#include <algorithm>

#include "modulefileserver/module_file.h"
#include "reader.h"

namespace modfile {
namespace {

// Turns a PE image into a ParsedModule. ParsePe follows the header chain, records the sections,
// and then lets ReadCoffSymbols and ReadExports append to one symbol list. Both depend on the
// sections already being in the module, as they tie symbols to section numbers. Damage in the
// headers or section table refuses the image, while damage in the symbol or export tables merely
// costs symbols.
constexpr uint16_t kMachineX86 = 0x14c;
constexpr uint16_t kMachineBundle64 = 0x200;
constexpr uint32_t kScnCode = 0x20;
constexpr uint32_t kScnExecute = 0x20000000;
// These limits are checked before the counts drive a loop, so a damaged header cannot ask for
// billions of steps.
constexpr uint32_t kMaxSections = 96;
constexpr uint32_t kMaxSectionSize = 256u << 20;
constexpr uint32_t kMaxSymbols = 1u << 22;
constexpr uint32_t kMaxExports = 1u << 20;

struct Section {
  uint32_t virtual_address, size, raw_size, raw_pointer;
};

// File offset of a relative address that lies in a section's raw data.
bool RvaToFile(const std::vector<Section>& sections, uint32_t rva, uint64_t* offset, uint64_t* available) {
  for (const Section& s : sections) {
    if (rva >= s.virtual_address && rva - s.virtual_address < s.raw_size) {
      *offset = uint64_t{s.raw_pointer} + (rva - s.virtual_address);
      *available = s.raw_size - (rva - s.virtual_address);
      return true;
    }
  }
  return false;
}

// Unlike RvaToFile this measures against the size in memory, so an address in a section's
// zero-filled tail still resolves.
bool SectionOf(const ParsedModule& m, uint64_t rva, uint32_t* number, uint32_t* offset) {
  for (const ParsedSection& s : m.sections) {
    if (rva >= s.record.start && rva - s.record.start < s.record.size) {
      *number = s.record.number;
      *offset = static_cast<uint32_t>(rva - s.record.start);
      return true;
    }
  }
  return false;
}

void ReadCoffSymbols(const Reader& r, uint32_t pointer, uint32_t count, ParsedModule* m) {
  if (pointer == 0 || count == 0 || count > kMaxSymbols) return;
  const uint64_t table_size = uint64_t{count} * 18;
  // The whole table is proved to be inside the image here, which is why the field reads in the
  // loop ignore their results.
  if (!r.Has(pointer, table_size)) return;
  const uint64_t strings = pointer + table_size;
  uint32_t strings_size = 0;
  // With a size of 0 the string table ends where it starts, so Text refuses long names while short
  // ones still work.
  if (!r.Get(strings, &strings_size) || !r.Has(strings, strings_size)) strings_size = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = pointer + uint64_t{i} * 18;
    uint32_t zeroes = 0, name_offset = 0, value = 0;
    int16_t section = 0;
    uint8_t storage = 0, aux = 0;
    r.Get(at, &zeroes);
    r.Get(at + 4, &name_offset);
    r.Get(at + 8, &value);
    r.Get(at + 12, &section);
    r.Get(at + 16, &storage);
    r.Get(at + 17, &aux);
    // Auxiliary records follow their symbol and hold no symbol of their own. Record 5 with two of
    // them makes record 8 the next one read. This must come before the continue statements, or a
    // skipped symbol's auxiliary records would be read as symbols.
    i += aux;
    // External, static and label symbols of a real section.
    if (section < 1 || static_cast<uint32_t>(section) > m->sections.size()) continue;
    if (storage != 2 && storage != 3 && storage != 6) continue;
    std::string name;
    if (zeroes == 0) {
      // A long name is stored as four zero bytes and an offset into the string table. The offset
      // counts from the table's 4-byte size field, so values below 4 would point into that field.
      if (name_offset < 4 || !r.Text(strings + name_offset, strings + strings_size, &name)) continue;
    } else {
      // A name of exactly eight characters has no terminator in the file; the ninth byte supplies
      // it.
      char raw[9] = {};
      for (int k = 0; k < 8; ++k) r.Get(at + k, reinterpret_cast<uint8_t*>(&raw[k]));
      name = raw;
    }
    if (name.empty()) continue;
    SymbolRecord sym;
    sym.name = WideName(name);
    sym.segment = static_cast<uint32_t>(section);
    sym.offset = value;
    m->symbols.push_back(std::move(sym));
  }
}

// Walks the names, so functions exported by ordinal alone are not listed. Entry i of the name
// table pairs with entry i of the ordinal table, whose value indexes the function table directly,
// without the ordinal base. For i = 2 and ordinal 5 the reads are at names + 8, ordinals + 4 and
// functions + 20.
void ReadExports(const Reader& r, const std::vector<Section>& sections, uint32_t dir_rva, uint32_t dir_size,
                 ParsedModule* m) {
  uint64_t dir = 0, avail = 0;
  if (dir_rva == 0 || !RvaToFile(sections, dir_rva, &dir, &avail) || avail < 40) return;
  uint32_t function_count = 0, name_count = 0, functions = 0, names = 0, ordinals = 0;
  r.Get(dir + 20, &function_count);
  r.Get(dir + 24, &name_count);
  r.Get(dir + 28, &functions);
  r.Get(dir + 32, &names);
  r.Get(dir + 36, &ordinals);
  if (name_count > kMaxExports || function_count > kMaxExports) return;
  for (uint32_t i = 0; i < name_count; ++i) {
    uint64_t at = 0, left = 0;
    uint32_t name_rva = 0, function_rva = 0;
    uint16_t ordinal = 0;
    // Leaving a table's stored bytes ends the walk, whereas an unusable single entry is skipped
    // further down.
    if (!RvaToFile(sections, names + i * 4, &at, &left) || left < 4 || !r.Get(at, &name_rva)) return;
    if (!RvaToFile(sections, ordinals + i * 2, &at, &left) || left < 2 || !r.Get(at, &ordinal)) return;
    if (ordinal >= function_count) continue;
    if (!RvaToFile(sections, functions + ordinal * 4u, &at, &left) || left < 4 || !r.Get(at, &function_rva)) return;
    // An address inside the export directory leads to a text naming another module's function, not
    // to code here.
    if (function_rva >= dir_rva && function_rva - dir_rva < dir_size) continue;  // forwarder
    std::string name;
    if (!RvaToFile(sections, name_rva, &at, &left) || !r.Text(at, at + left, &name) || name.empty()) continue;
    SymbolRecord sym;
    if (!SectionOf(*m, function_rva, &sym.segment, &sym.offset)) continue;
    sym.name = WideName(name);
    m->symbols.push_back(std::move(sym));
  }
}

}  // namespace

// False can come after some sections were appended, so the contents of m count only when the
// answer is true.
bool ParsePe(const Reader& r, ParsedModule* m) {
  uint32_t header = 0, signature = 0;
  if (!r.Get(0x3c, &header) || !r.Get(header, &signature) || signature != 0x00004550) return false;
  const uint64_t coff = uint64_t{header} + 4;
  uint16_t machine = 0, section_count = 0, optional_size = 0, magic = 0;
  uint32_t symbol_pointer = 0, symbol_count = 0;
  if (!r.Get(coff, &machine) || !r.Get(coff + 2, &section_count) || !r.Get(coff + 8, &symbol_pointer) ||
      !r.Get(coff + 12, &symbol_count) || !r.Get(coff + 16, &optional_size))
    return false;
  const uint64_t opt = coff + 20;
  if (section_count == 0 || section_count > kMaxSections || !r.Get(opt, &magic)) return false;
  uint64_t image_base = 0;
  uint32_t dir_count = 0;
  uint64_t dirs = 0;
  if (magic == 0x10b) {
    uint32_t base32 = 0;
    // The size test keeps the fixed fields and the directory count within the declared optional
    // header. PE32+ widens the image base to 8 bytes, which moves its directories from offset 96
    // to 112.
    if (optional_size < 96 || !r.Get(opt + 28, &base32) || !r.Get(opt + 92, &dir_count)) return false;
    image_base = base32;
    dirs = opt + 96;
  } else if (magic == 0x20b) {
    if (optional_size < 112 || !r.Get(opt + 24, &image_base) || !r.Get(opt + 108, &dir_count)) return false;
    dirs = opt + 112;
  } else {
    return false;
  }
  uint32_t export_rva = 0, export_size = 0;
  // Without a complete first directory entry export_rva stays 0, and ReadExports then returns at
  // once.
  if (dir_count >= 1 && dirs + 8 <= opt + optional_size) {
    r.Get(dirs, &export_rva);
    r.Get(dirs + 4, &export_size);
  }
  const uint64_t table = opt + optional_size;
  if (!r.Has(table, uint64_t{section_count} * 40)) return false;
  std::vector<Section> raw;
  for (uint32_t i = 0; i < section_count; ++i) {
    const uint64_t at = table + uint64_t{i} * 40;
    Section s{};
    uint32_t characteristics = 0;
    r.Get(at + 8, &s.size);
    r.Get(at + 12, &s.virtual_address);
    r.Get(at + 16, &s.raw_size);
    r.Get(at + 20, &s.raw_pointer);
    r.Get(at + 36, &characteristics);
    // Has to precede the clamp below, which would otherwise cut the raw size to 0.
    if (s.size == 0) s.size = s.raw_size;
    if (s.size > kMaxSectionSize) return false;
    if (s.raw_size > 0 && !r.Has(s.raw_pointer, s.raw_size)) return false;
    // Raw data is padded to the file alignment: 0x1a bytes in memory may occupy 0x200 in the file,
    // and the padding is dropped here. This keeps file_size within record.size.
    s.raw_size = std::min(s.raw_size, s.size);
    raw.push_back(s);
    ParsedSection p;
    // Numbers start at 1, as the section numbers in COFF symbols do.
    p.record.number = i + 1;
    p.record.start = s.virtual_address;
    p.record.size = s.size;
    p.record.code = (characteristics & (kScnCode | kScnExecute)) ? 1 : 0;
    // The raw pointer of a section without file data was not checked, so it is replaced by 0.
    p.file_offset = s.raw_size > 0 ? s.raw_pointer : 0;
    p.file_size = s.raw_size;
    p.address = s.virtual_address;
    m->sections.push_back(p);
  }
  m->info.format = kFormatPe;
  m->info.image_base = image_base;
  m->info.architecture = machine == kMachineX86        ? kArchitectureX86
                         : machine == kMachineBundle64 ? kArchitectureBundle64
                                                       : kArchitectureOther;
  ReadCoffSymbols(r, symbol_pointer, symbol_count, m);
  ReadExports(r, raw, export_rva, export_size, m);
  return true;
}

}  // namespace modfile
