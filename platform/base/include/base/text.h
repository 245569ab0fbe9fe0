// Text conversions of the platform layer.
//
// Class-library strings are UTF-8 bytes (the "ANSI code page" of this build);
// OLE text is UTF-16. Conversions never fail: a malformed sequence becomes
// U+FFFD. Case folding is ASCII only, as the platform's case-blind compares of
// names and keys behave for the texts the system uses.
#pragma once

#include <string>
#include <string_view>

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Length of a terminated UTF-16 text (0 for null).
std::size_t Utf16Length(const char16_t* text);

constexpr char AsciiToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char16_t AsciiToLower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}
constexpr char16_t AsciiToUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

std::string AsciiLower(std::string_view s);
std::string AsciiUpper(std::string_view s);
std::u16string AsciiLower(std::u16string_view s);
std::u16string AsciiUpper(std::u16string_view s);

// <0, 0, >0 comparing ASCII-folded bytes (code units for UTF-16).
int CompareNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::u16string_view a, std::u16string_view b);
inline bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }
inline bool EqualsNoCase(std::u16string_view a, std::u16string_view b) { return CompareNoCase(a, b) == 0; }
