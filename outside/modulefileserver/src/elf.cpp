// ELF32 and ELF64 little-endian files: the section table as segments (section
// index = segment number), the image base from the loadable program headers,
// and the symbol tables. Every header field that locates something is checked
// against the file before it is followed.
#include <algorithm>
#include <limits>

#include "modulefileserver/module_file.h"
#include "reader.h"

namespace modfile {
namespace {

// ParseElf walks the file in a fixed order: file header, program headers, section headers, then
// one symbol table. The order matters, because segment starts need the image base and symbols need
// the section array. A bad header or section makes the parse fail, while a missing or unusable
// symbol table still gives a module, only without symbols. A failed parse can leave the output
// partly filled, and ParseModule clears it.
constexpr uint16_t kMachineX86 = 3;
constexpr uint16_t kMachineBundle64 = 50;
constexpr uint32_t kShtSymtab = 2, kShtNobits = 8, kShtDynsym = 11;
constexpr uint64_t kShfAlloc = 0x2, kShfExec = 0x4;
// 256 MiB. The limit also keeps an accepted section size within the 32 bits of the segment record.
constexpr uint64_t kMaxSectionSize = 256u << 20;
constexpr uint64_t kMaxSymbols = 1u << 22;

// One shape for both classes: 32-bit fields are widened when read, so the code after the section
// loop need not care which class the file has.
struct Shdr {
  uint32_t name, type, link;
  uint64_t flags, addr, offset, size, entsize;
};

}  // namespace

bool ParseElf(const Reader& r, ParsedModule* m) {
  uint8_t cls = 0, data = 0;
  // Byte 4 is the class (1 for 32-bit, 2 for 64-bit) and byte 5 the byte order, where 1 is
  // little-endian.
  if (!r.Get(4, &cls) || !r.Get(5, &data) || data != 1 || (cls != 1 && cls != 2)) return false;
  const bool wide = cls == 2;
  uint16_t type = 0, machine = 0, phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
  uint64_t phoff = 0, shoff = 0;
  // These two reads go unchecked because a file too short for them is also too short for the
  // checked reads that follow.
  r.Get(16, &type);
  r.Get(18, &machine);
  if (wide) {
    if (!r.Get(32, &phoff) || !r.Get(40, &shoff) || !r.Get(54, &phentsize) || !r.Get(56, &phnum) ||
        !r.Get(58, &shentsize) || !r.Get(60, &shnum))
      return false;
  } else {
    uint32_t ph32 = 0, sh32 = 0;
    if (!r.Get(28, &ph32) || !r.Get(32, &sh32) || !r.Get(42, &phentsize) || !r.Get(44, &phnum) ||
        !r.Get(46, &shentsize) || !r.Get(48, &shnum))
      return false;
    phoff = ph32;
    shoff = sh32;
  }
  const uint16_t want_sh = wide ? 64 : 40, want_ph = wide ? 56 : 32;
  // Entry 0 is the reserved null section, so a file with real sections has at least 2. Checking
  // the whole table once here lets the loop below read its entries without further tests.
  if (shnum < 2 || shentsize != want_sh || !r.Has(shoff, uint64_t{shnum} * shentsize)) return false;
  // Image base: the lowest loadable address, page aligned.
  uint64_t base = std::numeric_limits<uint64_t>::max();
  if (phnum > 0) {
    if (phentsize != want_ph || !r.Has(phoff, uint64_t{phnum} * phentsize)) return false;
    for (uint32_t i = 0; i < phnum; ++i) {
      const uint64_t at = phoff + uint64_t{i} * phentsize;
      uint32_t ptype = 0;
      uint64_t vaddr = 0;
      r.Get(at, &ptype);
      if (wide) {
        r.Get(at + 16, &vaddr);
      } else {
        uint32_t v = 0;
        r.Get(at + 8, &v);
        vaddr = v;
      }
      // Type 1 is a loadable segment. The mask rounds down to a 4 KiB page: 0x401234 gives
      // 0x401000.
      if (ptype == 1) base = std::min(base, vaddr & ~uint64_t{0xfff});
    }
  }
  // With no loadable segment, as in a relocatable object file, section addresses are taken as they
  // are.
  if (base == std::numeric_limits<uint64_t>::max()) base = 0;
  std::vector<Shdr> sh(shnum);
  for (uint32_t i = 0; i < shnum; ++i) {
    const uint64_t at = shoff + uint64_t{i} * shentsize;
    Shdr& s = sh[i];
    r.Get(at, &s.name);
    r.Get(at + 4, &s.type);
    if (wide) {
      r.Get(at + 8, &s.flags);
      r.Get(at + 16, &s.addr);
      r.Get(at + 24, &s.offset);
      r.Get(at + 32, &s.size);
      r.Get(at + 40, &s.link);
      r.Get(at + 56, &s.entsize);
    } else {
      uint32_t f = 0, a = 0, o = 0, z = 0, e = 0;
      r.Get(at + 8, &f);
      r.Get(at + 12, &a);
      r.Get(at + 16, &o);
      r.Get(at + 20, &z);
      r.Get(at + 24, &s.link);
      r.Get(at + 36, &e);
      s.flags = f, s.addr = a, s.offset = o, s.size = z, s.entsize = e;
    }
    // Entry 0 stays in the array so that indexes equal section numbers, but it is not handed out
    // as a segment.
    if (i == 0) continue;
    if (s.size > kMaxSectionSize) return false;
    // A section without file bytes, such as .bss, keeps its memory size, and its offset is not
    // checked because it is never followed.
    const uint64_t file_size = s.type == kShtNobits ? 0 : s.size;
    if (file_size > 0 && !r.Has(s.offset, file_size)) return false;
    ParsedSection p;
    p.record.number = i;
    const bool alloc = (s.flags & kShfAlloc) != 0;
    // With base 0x400000, address 0x401000 gives 0x1000. Sections that are not loaded get 0, which
    // Convert skips for ELF.
    p.record.start = alloc && s.addr >= base ? static_cast<uint32_t>(s.addr - base) : 0;
    p.record.size = static_cast<uint32_t>(s.size);
    p.record.code = alloc && (s.flags & kShfExec) ? 1 : 0;
    p.file_offset = file_size > 0 ? s.offset : 0;
    p.file_size = file_size;
    p.address = s.addr;
    m->sections.push_back(p);
  }
  m->info.format = kFormatElf;
  m->info.image_base = base;
  m->info.architecture = machine == kMachineX86        ? kArchitectureX86
                         : machine == kMachineBundle64 ? kArchitectureBundle64
                                                       : kArchitectureOther;
  // Symbols: the full table, else the dynamic one.
  int table = -1;
  // There is no break, so the last table of the kind wins.
  for (uint32_t i = 1; i < shnum; ++i)
    if (sh[i].type == kShtSymtab) table = static_cast<int>(i);
  if (table < 0)
    for (uint32_t i = 1; i < shnum; ++i)
      if (sh[i].type == kShtDynsym) table = static_cast<int>(i);
  if (table < 0) return true;
  const Shdr& st = sh[table];
  const uint64_t entry = wide ? 24 : 16;
  if (st.link == 0 || st.link >= shnum || sh[st.link].type == kShtNobits) return true;
  const Shdr& strings = sh[st.link];
  // The section loop has already checked the table's bytes against the file. A partial entry at
  // the end is dropped: 50 bytes at 24 each count as 2.
  const uint64_t count = st.size / entry;
  if (count > kMaxSymbols) return true;
  std::u16string source;  // the latest file entry
  for (uint64_t i = 1; i < count; ++i) {
    const uint64_t at = st.offset + i * entry;
    uint32_t name = 0;
    uint8_t info = 0;
    uint16_t shndx = 0;
    uint64_t value = 0, size = 0;
    r.Get(at, &name);
    if (wide) {
      r.Get(at + 4, &info);
      r.Get(at + 6, &shndx);
      r.Get(at + 8, &value);
      r.Get(at + 16, &size);
    } else {
      uint32_t v = 0, z = 0;
      r.Get(at + 4, &v);
      r.Get(at + 8, &z);
      r.Get(at + 12, &info);
      r.Get(at + 14, &shndx);
      value = v, size = z;
    }
    const uint8_t kind = info & 0xf;
    if (kind == 4) {  // a file entry names the source of the symbols after it
      std::string file;
      // A file entry without a usable name clears the source, so the symbols after it are not
      // credited to the previous file.
      source = name != 0 && name < strings.size && r.Text(strings.offset + name, strings.offset + strings.size, &file)
                   ? WideName(file)
                   : std::u16string();
      continue;
    }
    // Index 0 marks an undefined symbol. The upper test guards the array access and drops special
    // indexes beyond the table.
    if (kind == 3 || shndx == 0 || shndx >= shnum) continue;  // sections
    std::string text;
    if (name == 0 || name >= strings.size || !r.Text(strings.offset + name, strings.offset + strings.size, &text) ||
        text.empty())
      continue;
    const Shdr& home = sh[shndx];
    const bool relocatable = type == 1;
    // In a relocatable file the value is already an offset into its section; otherwise it is an
    // address, so 0x401010 in a section at 0x401000 gives 0x10. A value below the section wraps
    // around here and is dropped by the next line.
    const uint64_t offset = relocatable ? value : value - home.addr;
    if (!relocatable && (value < home.addr || offset > home.size)) continue;
    SymbolRecord sym;
    sym.name = WideName(text);
    sym.source = source;
    sym.segment = shndx;
    sym.offset = static_cast<uint32_t>(offset);
    if (kind == 2) {
      sym.flags |= kSymbolFunction;
      // The size is cut at the section's end: offset 0xf0 and size 0x40 in a section of 0x100
      // bytes leave 0x10. The inner minimum keeps the subtraction from wrapping when a relocatable
      // file's offset lies past the end.
      sym.size = static_cast<uint32_t>(std::min<uint64_t>(size, home.size - std::min(offset, home.size)));
    } else if (kind == 1 && (home.flags & kShfExec) && size > 0) {
      sym.flags |= kSymbolDataRange;
      sym.size = static_cast<uint32_t>(std::min<uint64_t>(size, home.size - std::min(offset, home.size)));
    }
    m->symbols.push_back(std::move(sym));
  }
  return true;
}

}  // namespace modfile
