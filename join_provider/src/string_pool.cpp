// String pool: block placement of BSTR-layout strings.
#include "join_provider/string_pool.h"

#include <cstring>
#include <new>

namespace lattisk {

const char16_t* StringPool::Place(std::u16string_view text) {
  const std::size_t bytes = text.size() * 2;
  const std::size_t need = bytes + 6;
  if (used_ + need > last_size_) {
    const std::size_t size = need > kBlockBytes ? need : kBlockBytes;
    auto block = std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size]);
    if (!block) return nullptr;
    blocks_.push_back(std::move(block));
    used_ = 0;
    last_size_ = size;
  }
  unsigned char* at = blocks_.back().get() + used_;
  const auto len = static_cast<std::uint32_t>(bytes);
  std::memcpy(at, &len, 4);
  if (bytes) std::memcpy(at + 4, text.data(), bytes);
  at[4 + bytes] = 0;
  at[5 + bytes] = 0;
  used_ += need;
  // Keep the next string's length word on a 2-byte boundary for the text after it.
  return reinterpret_cast<const char16_t*>(at + 4);
}

}  // namespace lattisk
