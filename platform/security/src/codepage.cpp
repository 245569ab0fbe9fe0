// Strict UTF-8 / UTF-16 conversion for the ANSI entry points.
#include "security/codepage.h"

#include "base/text.h"

namespace pelorin::security {

// Turns byte strings into UTF-16 and back. With strict set, AnsiToWide decodes by hand and
// WideToAnsi checks surrogate pairing first, so malformed text gives nullopt; otherwise both leave
// the work to the base converters.
std::optional<std::u16string> AnsiToWide(std::string_view ansi, bool strict) {
  if (!strict) return Utf8ToUtf16(ansi);
  std::u16string out;
  for (std::size_t i = 0; i < ansi.size();) {
    auto b = static_cast<unsigned char>(ansi[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > ansi.size()) return std::nullopt;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      auto c = static_cast<unsigned char>(ansi[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Smallest code point allowed for each length n, which rejects overlong forms: C0 80 decodes
    // to 0, below 0x80.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, giving D83D here and DE00 below.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

std::optional<std::string> WideToAnsi(std::u16string_view wide, bool strict) {
  if (strict) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
      char16_t c = wide[i];
      if (c >= 0xD800 && c <= 0xDBFF) {
        if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) return std::nullopt;
        // Skips the low half just checked, or the next round would reject it as unpaired.
        ++i;
      } else if (c >= 0xDC00 && c <= 0xDFFF) {
        return std::nullopt;
      }
    }
  }
  return Utf16ToUtf8(wide);
}

}  // namespace pelorin::security
