// String pool of the row store: BSTR-layout strings (4-byte byte length, UTF-16
// text, terminating zero) kept in 100000-byte blocks filled one after another.
//
// Place() copies a text and answers a pointer to its first character; the
// pointer stays valid until the pool is destroyed. A text that does not fit in
// the rest of the current block (byte length + 6) starts a new block; a text
// longer than a whole block gets a block of its own size, so no text is lost.
// Amortised O(length).
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace lattisk {

class StringPool {
 public:
  static constexpr std::size_t kBlockBytes = 100000;

  // Null when memory runs out.
  const char16_t* Place(std::u16string_view text);
  std::size_t BlockCount() const { return blocks_.size(); }

 private:
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  std::size_t used_ = kBlockBytes;  // bytes used in the last block
  std::size_t last_size_ = kBlockBytes;
};

}  // namespace lattisk
