// The ELF32 writer: headers and tables laid out as the format defines them.
#include "velmora/tool/elf32.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace velmora::tool {
namespace {

// Ehdr, Phdr, Shdr and Sym go into the output as raw memory, so member order and widths are the
// file format itself. The header declares little-endian data, which holds only if the host stores
// integers that way too.
struct Ehdr {
  std::uint8_t ident[16];
  std::uint16_t type, machine;
  std::uint32_t version, entry, phoff, shoff, flags;
  std::uint16_t ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
};
static_assert(sizeof(Ehdr) == 52);

struct Phdr {
  std::uint32_t type, offset, vaddr, paddr, filesz, memsz, flags, align;
};
static_assert(sizeof(Phdr) == 32);

struct Shdr {
  std::uint32_t name, type, flags, addr, offset, size, link, info, addralign, entsize;
};
static_assert(sizeof(Shdr) == 40);

struct Sym {
  std::uint32_t name, value, size;
  std::uint8_t info, other;
  std::uint16_t shndx;
};
static_assert(sizeof(Sym) == 16);
// ELF64 puts info right after the name; in ELF32 it follows the three words.
static_assert(offsetof(Sym, info) == 12);

constexpr std::uint16_t kEtDyn = 3, kEm386 = 3;
constexpr std::uint32_t kPtLoad = 1, kPfX = 1, kPfR = 4;
constexpr std::uint32_t kShtProgbits = 1, kShtSymtab = 2, kShtStrtab = 3;
constexpr std::uint32_t kShfAlloc = 2, kShfExecinstr = 4;
constexpr std::uint8_t kSttFunc = 2, kSttFile = 4, kStbLocal = 0;
constexpr std::uint16_t kShnAbs = 0xFFF1;

// The table opens with a zero byte, so offset 0 reads as the empty name. Add returns where a
// string starts: in a fresh table ".text" gets 1 and the next string 7, after five letters and a
// terminator. Equal strings are stored again, not shared.
class Strtab {
 public:
  Strtab() : bytes_(1, 0) {}
  std::uint32_t Add(const std::string& s) {
    auto at = static_cast<std::uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.push_back(0);
    return at;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Copies the object's bytes as they lie in memory, so T must be a plain struct without padding.
template <typename T>
void Put(std::vector<std::uint8_t>* out, const T& v) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  out->insert(out->end(), p, p + sizeof v);
}

void Align(std::vector<std::uint8_t>* out, std::size_t to) {
  while (out->size() % to) out->push_back(0);
}

}  // namespace

// The image grows by appending, and each table's offset is read from out.size() just before its
// bytes go in. Adding bytes between taking an offset and writing its table would break the section
// headers.
std::vector<std::uint8_t> BuildElf32(const ElfImage& image) {
  // Headers are written last, over the zeros in front of the code.
  std::vector<std::uint8_t> out(kTextAddress + image.text.size(), 0);
  std::copy(image.text.begin(), image.text.end(), out.begin() + kTextAddress);
  const auto text_size = static_cast<std::uint32_t>(image.text.size());

  Strtab shstr;
  const std::uint32_t n_text = shstr.Add(".text");
  std::uint32_t n_symtab = 0, n_strtab = 0;
  if (!image.stripped) n_symtab = shstr.Add(".symtab"), n_strtab = shstr.Add(".strtab");
  const std::uint32_t n_shstrtab = shstr.Add(".shstrtab");

  std::vector<Shdr> sections;
  // Section 0 must be the null entry. It makes .text section 1, the index that function symbols
  // carry.
  sections.push_back(Shdr{});
  sections.push_back(
      {n_text, kShtProgbits, kShfAlloc | kShfExecinstr, kTextAddress, kTextAddress, text_size, 0, 0, 16, 0});
  // With symbols the order is null, .text, .symtab, .strtab, .shstrtab. The symbol table's link
  // field is the literal 3, the index of .strtab, so a section inserted earlier must change it.
  if (!image.stripped) {
    Strtab names;
    // Symbol 0 is reserved and stays all zero.
    std::vector<Sym> syms(1, Sym{});
    for (const ElfSource& src : image.sources) {
      syms.push_back({names.Add(src.file), 0, 0, static_cast<std::uint8_t>(kStbLocal << 4 | kSttFile), 0, kShnAbs});
      for (const ElfFunction& f : src.functions)
        syms.push_back(
            {names.Add(f.name), f.address, f.size, static_cast<std::uint8_t>(kStbLocal << 4 | kSttFunc), 0, 1});
    }
    // The code may end at any byte, while symbols hold 32-bit words.
    Align(&out, 4);
    const auto symtab_at = static_cast<std::uint32_t>(out.size());
    for (const Sym& s : syms) Put(&out, s);
    const auto strtab_at = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), names.bytes().begin(), names.bytes().end());
    // sh_info: one past the last local symbol (all are local here).
    sections.push_back({n_symtab, kShtSymtab, 0, 0, symtab_at, static_cast<std::uint32_t>(syms.size() * sizeof(Sym)), 3,
                        static_cast<std::uint32_t>(syms.size()), 4, sizeof(Sym)});
    sections.push_back(
        {n_strtab, kShtStrtab, 0, 0, strtab_at, static_cast<std::uint32_t>(names.bytes().size()), 0, 0, 1, 0});
  }
  const auto shstr_at = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), shstr.bytes().begin(), shstr.bytes().end());
  sections.push_back(
      {n_shstrtab, kShtStrtab, 0, 0, shstr_at, static_cast<std::uint32_t>(shstr.bytes().size()), 0, 0, 1, 0});
  Align(&out, 4);
  const auto shoff = static_cast<std::uint32_t>(out.size());
  for (const Shdr& s : sections) Put(&out, s);

  Ehdr eh{};
  const std::uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1 /*32-bit*/, 1 /*little-endian*/, 1 /*version*/};
  std::memcpy(eh.ident, ident, sizeof ident);
  eh.type = kEtDyn;
  eh.machine = kEm386;
  eh.version = 1;
  eh.phoff = sizeof(Ehdr);
  eh.shoff = shoff;
  eh.ehsize = sizeof(Ehdr);
  eh.phentsize = sizeof(Phdr);
  eh.phnum = 1;
  eh.shentsize = sizeof(Shdr);
  eh.shnum = static_cast<std::uint16_t>(sections.size());
  // .shstrtab is pushed last, so its index is 4 with symbols and 2 when stripped.
  eh.shstrndx = static_cast<std::uint16_t>(sections.size() - 1);
  // The segment starts at offset 0 and address 0, so file offsets equal addresses and the headers
  // are mapped with the code. It ends with the code, which leaves the symbol and string tables
  // unloaded.
  const Phdr load{kPtLoad, 0, 0, 0, kTextAddress + text_size, kTextAddress + text_size, kPfR | kPfX, 0x1000};
  // Both headers take 52 + 32 = 84 bytes, well inside the 0x1000 zeros before the code.
  std::memcpy(out.data(), &eh, sizeof eh);
  std::memcpy(out.data() + sizeof eh, &load, sizeof load);
  return out;
}

}  // namespace velmora::tool
