// GUID text and byte forms.
#include "base/guid.h"

#include <cstdio>

#include "base/text.h"

std::optional<GUID> ParseGuid(std::u16string_view text) {
  if (text.size() != 38) return std::nullopt;
  std::string narrow(38, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    // This check has to come before the narrowing cast, which keeps only the low byte: U+0130
    // would otherwise turn into '0' (0x30) and pass as a hex digit.
    if (text[i] > 0x7F) return std::nullopt;
    narrow[i] = static_cast<char>(text[i]);
  }
  return ParseGuid(std::string_view(narrow));
}

std::string FormatGuid(const GUID& g) {
  // Room for 38 characters and the terminator. Each field's width in the format is the most digits
  // its type can give, so the text is exactly 38 long.
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return std::string(buf, 38);
}

std::u16string FormatGuidW(const GUID& g) { return Utf8ToUtf16(FormatGuid(g)); }

// Shifting takes the lowest byte first, so a Data1 of 0x12345678 gives 78 56 34 12. GuidFromBytes
// reverses this, and Data4 is copied in order both ways.
std::array<BYTE, 16> GuidBytes(const GUID& g) {
  std::array<BYTE, 16> out{};
  // Stored little-endian on the platform whatever the host order is.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(g.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[4 + i] = static_cast<BYTE>(g.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[6 + i] = static_cast<BYTE>(g.Data3 >> (8 * i));
  std::memcpy(out.data() + 8, g.Data4, 8);
  return out;
}

GUID GuidFromBytes(const std::array<BYTE, 16>& b) {
  GUID g{};
  g.Data1 = static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16) |
            (static_cast<DWORD>(b[3]) << 24);
  g.Data2 = static_cast<WORD>(b[4] | (b[5] << 8));
  g.Data3 = static_cast<WORD>(b[6] | (b[7] << 8));
  std::memcpy(g.Data4, b.data() + 8, 8);
  return g;
}
