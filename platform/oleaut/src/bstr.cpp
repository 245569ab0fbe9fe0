// BSTR allocation: one heap block per text, [4 unused][4-byte byte count]
// [text][2 zero bytes], the BSTR pointing 8 bytes into the block.
#include "oleaut/bstr.h"

#include <cstdlib>
#include <cstring>

#include "base/text.h"

namespace {

// The byte count sits in the last four header bytes, directly before the text, so SysStringByteLen
// reads it at offset 4 of the block.
constexpr std::size_t kHeader = 8;
constexpr std::size_t kMaxBytes = 0x7FFFFFF0u;

// Null data gives zero-filled text of the requested size. The count excludes the two closing zero
// bytes: "ab" stores 4 and takes 8 + 4 + 2 = 14 bytes.
BSTR AllocBytes(const void* data, std::size_t bytes) {
  if (bytes > kMaxBytes) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(kHeader + bytes + 2));
  if (!block) return nullptr;
  std::memset(block, 0, 4);
  const UINT count = static_cast<UINT>(bytes);
  std::memcpy(block + 4, &count, 4);
  if (data)
    std::memcpy(block + kHeader, data, bytes);
  else
    std::memset(block + kHeader, 0, bytes);
  block[kHeader + bytes] = 0;
  block[kHeader + bytes + 1] = 0;
  return reinterpret_cast<BSTR>(block + kHeader);
}

unsigned char* BlockOf(BSTR b) { return reinterpret_cast<unsigned char*>(b) - kHeader; }

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  return AllocBytes(psz, Utf16Length(psz) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT cch) {
  if (cch > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return AllocBytes(strIn, std::size_t{cch} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocBytes(psz, len); }

// A failed allocation returns FALSE with *pbstr still holding its old text. A null psz yields len
// zero units.
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  // psz may point into the old text, so copy before freeing.
  BSTR fresh = SysAllocStringLen(psz, len);
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  // A null psz is no error here: the old text is freed and the BSTR becomes null.
  if (!psz) {
    SysFreeString(*pbstr);
    *pbstr = nullptr;
    return TRUE;
  }
  return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(Utf16Length(psz)));
}

void SysFreeString(BSTR bstrString) {
  if (bstrString) std::free(BlockOf(bstrString));
}

// The stored count is read, not a terminator searched for, so embedded zeros are included.
UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  UINT count;
  std::memcpy(&count, BlockOf(bstr) + 4, 4);
  return count;
}

// An odd byte count rounds down: 5 bytes give length 2.
UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }

namespace oleaut {

// Empty text still gets a block, so a null result means the allocation failed.
BSTR AllocBstr(std::u16string_view text) {
  return AllocBytes(text.empty() ? nullptr : text.data(), text.size() * sizeof(OLECHAR));
}

BSTR AllocBstrUtf8(std::string_view text) { return AllocBstr(Utf8ToUtf16(text)); }

std::string BstrToUtf8(BSTR b) { return Utf16ToUtf8(BstrView(b)); }

}  // namespace oleaut
