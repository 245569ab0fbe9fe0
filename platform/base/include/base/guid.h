// GUID: the platform's 16-byte identifier (Data1 to Data3 little-endian as
// stored, Data4 as bytes), compared as 16 bytes, with its "{8-4-4-4-12}" text.
//
// ParseGuid accepts the braced form only, in either case; FormatGuid writes
// upper case, as registry keys hold it. MakeGuid parses at compile time, so a
// header can state an identifier as the text the documentation gives.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16 && offsetof(GUID, Data4) == 8);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const GUID&;
using REFCLSID = const GUID&;
using LPGUID = GUID*;
using LPCLSID = CLSID*;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
inline bool IsEqualIID(const GUID& a, const GUID& b) { return a == b; }
inline bool IsEqualCLSID(const GUID& a, const GUID& b) { return a == b; }
// A total order for maps keyed by GUID (byte order of the stored form).
inline bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }

inline constexpr GUID GUID_NULL{};
inline constexpr GUID IID_NULL{};
inline constexpr GUID CLSID_NULL{};

namespace base::detail {
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Reads `n` hex digits at `pos`; false when one is not a digit.
constexpr bool ReadHex(std::string_view s, std::size_t pos, std::size_t n, std::uint64_t& out) {
  out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    int d = HexDigit(s[pos + i]);
    if (d < 0) return false;
    out = out * 16 + static_cast<std::uint64_t>(d);
  }
  return true;
}
constexpr std::optional<GUID> Parse(std::string_view s) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-')
    return std::nullopt;
  GUID g{};
  std::uint64_t v = 0;
  if (!ReadHex(s, 1, 8, v)) return std::nullopt;
  g.Data1 = static_cast<DWORD>(v);
  if (!ReadHex(s, 10, 4, v)) return std::nullopt;
  g.Data2 = static_cast<WORD>(v);
  if (!ReadHex(s, 15, 4, v)) return std::nullopt;
  g.Data3 = static_cast<WORD>(v);
  constexpr std::size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(s, kBytePos[i], 2, v)) return std::nullopt;
    g.Data4[i] = static_cast<BYTE>(v);
  }
  return g;
}
}  // namespace base::detail

// The GUID of a braced text, or nothing when the text is malformed.
constexpr std::optional<GUID> ParseGuid(std::string_view text) { return base::detail::Parse(text); }
std::optional<GUID> ParseGuid(std::u16string_view text);

// A GUID written in a header; a malformed literal fails to compile.
consteval GUID MakeGuid(std::string_view text) {
  auto g = base::detail::Parse(text);
  if (!g) throw "malformed GUID literal";
  return *g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string FormatGuid(const GUID& g);
std::u16string FormatGuidW(const GUID& g);

// The 16 bytes as stored.
std::array<BYTE, 16> GuidBytes(const GUID& g);
GUID GuidFromBytes(const std::array<BYTE, 16>& bytes);

template <>
struct std::hash<GUID> {
  std::size_t operator()(const GUID& g) const noexcept {
    std::uint64_t a, b;
    std::memcpy(&a, &g, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
    return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
  }
};
