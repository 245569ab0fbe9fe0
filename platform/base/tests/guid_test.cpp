// GUID text and byte forms, checked against bytes_le values from an
// independent implementation (python3's uuid module).
#include <gtest/gtest.h>

#include "base/guid.h"
#include "base/hresult.h"

namespace {

std::string Hex(const std::array<BYTE, 16>& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (BYTE x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}

struct GuidCase {
  const char* text;      // as written, any case
  const char* bytes_le;  // the 16 stored bytes
};

const GuidCase kCases[] = {
    {"{6AF50251-0000-0000-C000-000000000046}", "5102f56a00000000c000000000000046"},
    {"{00000000-0000-0000-0000-000000000000}", "00000000000000000000000000000000"},
    {"{19CF02DA-1C49-11D4-AFE2-006094EB321B}", "da02cf19491cd411afe2006094eb321b"},
    {"{608e8b11-3690-11d1-8fd4-00aa00bd091c}", "118b8e609036d1118fd400aa00bd091c"},
    {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", "ffffffffffffffffffffffffffffffff"},
};

TEST(Guid, TextAndBytesAgreeWithIndependentImplementation) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto g = ParseGuid(std::string_view(c.text));
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(Hex(GuidBytes(*g)), c.bytes_le);
    // Formatting gives upper case, and the round trip is exact.
    std::string upper = c.text;
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(FormatGuid(*g), upper);
    EXPECT_EQ(GuidFromBytes(GuidBytes(*g)), *g);
    EXPECT_EQ(ParseGuid(FormatGuidW(*g)), g);
  }
}

TEST(Guid, MalformedTextIsRefused) {
  const char* bad[] = {
      "",
      "6AF50251-0000-0000-C000-000000000046",     // no braces
      "{6AF50251-0000-0000-C000-00000000004}",    // short
      "{6AF50251-0000-0000-C000-0000000000466}",  // long
      "{6AF50251+0000-0000-C000-000000000046}",   // wrong separator
      "{6AF5025G-0000-0000-C000-000000000046}",   // not a hex digit
      "{6AF50251-0000-0000-C000-00000000004 }",
  };
  for (const char* text : bad) EXPECT_FALSE(ParseGuid(std::string_view(text)).has_value()) << text;
  EXPECT_FALSE(ParseGuid(std::u16string_view(u"{6AF50251-0000-0000-C000-00000000004\u00e9}")).has_value());
}

TEST(Guid, CompileTimeLiteralMatchesRuntimeParse) {
  constexpr GUID g = MakeGuid("{19CF02DA-1C49-11D4-AFE2-006094EB321B}");
  static_assert(g.Data1 == 0x19CF02DA && g.Data2 == 0x1C49 && g.Data4[7] == 0x1B);
  EXPECT_EQ(ParseGuid(std::string_view("{19cf02da-1c49-11d4-afe2-006094eb321b}")), g);
  EXPECT_FALSE(g == GUID_NULL);
  EXPECT_TRUE(GUID_NULL < g);
}

TEST(HResult, NamesAndPlatformValues) {
  struct {
    HRESULT hr;
    const char* name;
    std::uint32_t value;
  } cases[] = {
      {S_OK, "S_OK", 0},
      {E_FAIL, "E_FAIL", 0x80004005u},
      {E_POINTER, "E_POINTER", 0x80004003u},
      {E_INVALIDARG, "E_INVALIDARG", 0x80070057u},
      {E_HANDLE, "E_HANDLE", 0x80070006u},
      {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION", 0x80040110u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(c.hr), c.value);
    EXPECT_EQ(HResultName(c.hr), c.name);
  }
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_EQ(HRESULT_FROM_WIN32(2), static_cast<HRESULT>(0x80070002u));
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_TRUE(HResultName(0x12345678).empty());
}

}  // namespace
