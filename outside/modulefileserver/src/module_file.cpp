// The module-file server over one parsed module: file reading, the segment
// enumerator, segment bytes, address conversions and symbols.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/hresult.h"
#include "base/text.h"
#include "modulefileserver/module_file.h"
#include "reader.h"

namespace modfile {

// An open reads the whole file into memory, picks a parser by its first bytes and keeps both the
// raw image and the parsed module; later calls answer from these without touching the file. The
// parsed sections hold offsets into the image, so the two must come from the same open, and open_
// tells whether they do. Until an open succeeds, the queries answer E_FAIL. WideName turns the
// narrow names met in parsing into UTF-16.
std::u16string WideName(const std::string& bytes) {
  // Valid UTF-8 keeps its characters; anything else is taken byte by byte.
  size_t i = 0;
  bool valid = true;
  while (i < bytes.size() && valid) {
    const uint8_t c = static_cast<uint8_t>(bytes[i]);
    // The lead byte gives the length of the character: 0xC3 >> 5 is 6, so 2 bytes. A stray
    // continuation byte or 0xFF gives 0 and ends the check.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > bytes.size()) valid = false;
    for (size_t k = 1; valid && k < n; ++k)
      if ((static_cast<uint8_t>(bytes[i + k]) >> 6) != 2) valid = false;
    i += n;
  }
  if (valid) return ::Utf8ToUtf16(bytes);
  std::u16string wide;
  // The step through uint8_t stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  for (char c : bytes) wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  return wide;
}

bool ParseModule(const std::vector<uint8_t>& image, ParsedModule* module) {
  *module = ParsedModule{};
  Reader r(image);
  uint8_t magic[4] = {};
  for (int i = 0; i < 4; ++i)
    if (!r.Get(i, &magic[i])) return false;
  bool ok = false;
  if (magic[0] == 'M' && magic[1] == 'Z') ok = ParsePe(r, module);
  if (magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') ok = ParseElf(r, module);
  // A parser may have added sections before it met the bad one, so the partial result is thrown
  // away.
  if (!ok) *module = ParsedModule{};
  return ok;
}

namespace {

// The whole of a regular file of 1 byte to kMaxFileSize. Anything else is
// refused without reading: a named pipe would block the open until a writer
// came, a device might never end. Opening does not wait (O_NONBLOCK).
bool ReadRegularFile(const std::string& path, std::vector<uint8_t>* image) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // The checks use the open descriptor rather than the path, so they hold for the very file that
  // is read.
  struct stat st {};
  bool ok =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<uint64_t>(st.st_size) <= kMaxFileSize;
  if (ok) image->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (ok && done < image->size()) {
    const ssize_t n = ::read(fd, image->data() + done, image->size() - done);
    // An interrupted read has moved nothing and is tried again.
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 bytes means the file became shorter after its size was taken, and this counts as
    // a failure.
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (!ok) image->clear();
  return ok;
}

class Server final : public ModuleFileServer {
 public:
  HRESULT OpenNarrow(std::string_view name) override { return Open(std::string(name)); }
  HRESULT OpenWide(std::u16string_view name, std::u16string_view) override { return Open(::Utf16ToUtf8(name)); }
  HRESULT GetModuleInformation(ModuleInformation* info) override {
    if (!open_ || !info) return E_FAIL;
    *info = module_.info;
    return S_OK;
  }
  HRESULT QueryFormat(uint32_t* value) override {
    if (!open_ || !value) return E_FAIL;
    *value = module_.info.format == kFormatPe ? kQueryPe : 0;
    return S_OK;
  }
  HRESULT ResetSegments() override {
    if (!open_) return E_FAIL;
    cursor_ = 0;
    return S_OK;
  }
  HRESULT NextSegment(SegmentRecord* segment) override {
    if (!open_ || !segment) return E_FAIL;
    // The cursor stays at the end, so further calls keep answering S_FALSE until a reset or a new
    // open.
    if (cursor_ >= module_.sections.size()) return S_FALSE;
    *segment = module_.sections[cursor_++].record;
    return S_OK;
  }
  HRESULT ReadSegment(uint32_t number, std::vector<uint8_t>* bytes) override {
    const ParsedSection* s = Find(number);
    if (!s || !bytes) return E_FAIL;
    // The range needs no test here because parsing checked it against this same image. A section
    // without file bytes gives an empty vector.
    bytes->assign(image_.begin() + static_cast<std::ptrdiff_t>(s->file_offset),
                  image_.begin() + static_cast<std::ptrdiff_t>(s->file_offset + s->file_size));
    return S_OK;
  }
  HRESULT Convert(uint32_t kind, uint64_t address, uint32_t* segment, uint32_t* offset) override {
    if (!open_ || !segment || !offset || (kind != kConvertRva32 && kind != kConvertRva64)) return E_FAIL;
    // The 32-bit kind drops the upper half: 0x100001000 is looked up as 0x1000.
    if (kind == kConvertRva32) address &= 0xffffffffu;
    for (const ParsedSection& s : module_.sections) {
      // An ELF start of 0 is what sections that are not loaded carry, and without this skip they
      // would claim low addresses.
      if (s.record.size == 0 || (s.record.start == 0 && module_.info.format == kFormatElf)) continue;
      // Subtracting instead of adding start and size avoids a 32-bit overflow. With start 0x1000
      // and size 0x200, 0x11ff gives offset 0x1ff and 0x1200 is outside. The first match in table
      // order wins.
      if (address >= s.record.start && address - s.record.start < s.record.size) {
        *segment = s.record.number;
        *offset = static_cast<uint32_t>(address - s.record.start);
        return S_OK;
      }
    }
    return E_FAIL;
  }
  // The sum is made in 64 bits, so it cannot wrap. The offset is not compared with the segment's
  // size.
  HRESULT ToFlat(uint32_t segment, uint32_t offset, uint64_t* flat) override {
    const ParsedSection* s = Find(segment);
    if (!s || !flat) return E_FAIL;
    *flat = uint64_t{s->record.start} + offset;
    return S_OK;
  }
  HRESULT GetSymbols(uint32_t query, std::vector<SymbolRecord>* symbols) override {
    if (!open_ || !symbols || query != kSymbolQuery) return E_FAIL;
    *symbols = module_.symbols;
    return S_OK;
  }

 private:
  HRESULT Open(const std::string& path) {
    // Cleared first, so a failed open leaves the server closed and the previous module is gone
    // too.
    open_ = false;
    image_.clear();
    if (!ReadRegularFile(path, &image_)) return E_FAIL;
    if (!ParseModule(image_, &module_)) {
      image_.clear();
      return E_FAIL;
    }
    open_ = true;
    cursor_ = 0;
    return S_OK;
  }
  // Answers null both for an unknown number and when nothing is open, so its callers need no test
  // of open_.
  const ParsedSection* Find(uint32_t number) const {
    if (!open_) return nullptr;
    for (const ParsedSection& s : module_.sections)
      if (s.record.number == number) return &s;
    return nullptr;
  }

  bool open_ = false;
  std::vector<uint8_t> image_;
  ParsedModule module_;
  // The position of the next section in the vector, counted from 0, unlike segment numbers.
  size_t cursor_ = 0;
};

}  // namespace

std::unique_ptr<ModuleFileServer> CreateModuleFileServer() { return std::make_unique<Server>(); }

}  // namespace modfile
