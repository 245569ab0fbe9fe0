// Bounds-checked little-endian reads over a module image. Every read answers
// false instead of touching a byte outside the image.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace modfile {

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& image) : data_(image.data()), size_(image.size()) {}

  bool Has(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  template <typename T>
  bool Get(uint64_t offset, T* value) const {
    if (!Has(offset, sizeof(T))) return false;
    std::memcpy(value, data_ + offset, sizeof(T));
    return true;
  }
  // A zero-terminated text starting at offset, at most `limit` bytes long, all
  // inside [offset, end).
  bool Text(uint64_t offset, uint64_t end, std::string* text, size_t limit = 4096) const {
    if (end > size_ || offset >= end) return false;
    const uint8_t* p = data_ + offset;
    uint64_t n = 0;
    while (offset + n < end && p[n] != 0) {
      if (++n > limit) return false;
    }
    if (offset + n >= end) return false;
    text->assign(reinterpret_cast<const char*>(p), n);
    return true;
  }
  uint64_t size() const { return size_; }

 private:
  const uint8_t* data_;
  uint64_t size_;
};

// Latin-1/UTF-8 bytes of a file's symbol table to a wide name: UTF-8 when the
// bytes are valid UTF-8, else byte by byte.
std::u16string WideName(const std::string& bytes);

bool ParsePe(const Reader& r, struct ParsedModule* module);
bool ParseElf(const Reader& r, struct ParsedModule* module);

}  // namespace modfile
