// UTF-8/UTF-16 conversion and ASCII case folding.
#include "base/text.h"

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Expects a code point up to 0x10FFFF that is not a surrogate, which Utf16ToUtf8 ensures before
// calling. The lead byte holds the top bits and each later byte six more: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // The 20 bits left after the subtraction are split ten and ten: U+1F600 leaves 0xF600, giving
    // D83D and DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

template <typename Str, typename View>
Str Fold(View s, bool lower) {
  Str out(s);
  for (auto& c : out) c = lower ? AsciiToLower(c) : AsciiToUpper(c);
  return out;
}

template <typename View>
int CompareFolded(View a, View b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Folding to lower case decides where punctuation sorts: '_' (0x5F) comes before every letter,
    // as 'a' is 0x61. Bytes of 0x80 and up sort after ASCII even where char is signed, since the
    // cast makes them large unsigned values.
    auto x = static_cast<unsigned>(AsciiToLower(a[i]));
    auto y = static_cast<unsigned>(AsciiToLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal folded prefixes the shorter text sorts first, so an empty one precedes any other.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}
}  // namespace

std::u16string Utf8ToUtf16(std::string_view in) {
  std::u16string out;
  // Enough for any input, since no byte yields more than one unit; a four-byte sequence yields
  // two.
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    auto b0 = static_cast<unsigned char>(in[i]);
    // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or a
    // value of 0xF8 and up.
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > in.size()) {
      AppendUtf16(out, kReplacement);
      // Only one byte is skipped, so decoding resumes at the very next one. A text ending in E2 82
      // therefore yields two U+FFFD.
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      auto b = static_cast<unsigned char>(in[i + k]);
      if ((b & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest code point allowed for each length, which rejects overlong forms: C0 80 decodes to
    // 0, below 0x80.
    constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      AppendUtf16(out, kReplacement);
      ++i;
      continue;
    }
    AppendUtf16(out, cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view in) {
  std::string out;
  // Only a starting size: a unit can take up to three bytes.
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    // The bounds test must precede the reads of the next unit. A surrogate without its partner
    // falls through to the replacement below.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::size_t Utf16Length(const char16_t* text) {
  if (!text) return 0;
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

std::string AsciiLower(std::string_view s) { return Fold<std::string>(s, true); }
std::string AsciiUpper(std::string_view s) { return Fold<std::string>(s, false); }
std::u16string AsciiLower(std::u16string_view s) { return Fold<std::u16string>(s, true); }
std::u16string AsciiUpper(std::u16string_view s) { return Fold<std::u16string>(s, false); }
int CompareNoCase(std::string_view a, std::string_view b) { return CompareFolded(a, b); }
int CompareNoCase(std::u16string_view a, std::u16string_view b) { return CompareFolded(a, b); }
