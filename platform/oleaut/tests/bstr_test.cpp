// BSTR layout and the SysAllocString family.
#include <gtest/gtest.h>

#include <cstring>

#include "oleaut/bstr.h"
#include "oleaut/smart.h"

namespace {

// Checks the memory layout of a BSTR and the functions that allocate, resize and free it, then the
// CComBSTR wrapper. StoredCount reads the four-byte length prefix directly, so the layout test can
// compare the raw memory with what SysStringByteLen reports. Strings made by the raw functions are
// freed by hand, while the wrappers free their own.
UINT StoredCount(BSTR b) {
  UINT count;
  std::memcpy(&count, reinterpret_cast<const char*>(b) - 4, 4);
  return count;
}

struct LayoutCase {
  const char* label;
  BSTR (*make)();
  UINT chars;
  UINT bytes;
};

// The character count is the byte count halved and rounded down: 3 bytes give 1 character, 5 bytes
// give 2.
const LayoutCase kLayout[] = {
    {"text", [] { return SysAllocString(u"Sampling"); }, 8, 16},
    {"empty text", [] { return SysAllocString(u""); }, 0, 0},
    {"length with embedded zero", [] { return SysAllocStringLen(u"a\0b", 3); }, 3, 6},
    {"length without source", [] { return SysAllocStringLen(nullptr, 4); }, 4, 8},
    {"odd byte length", [] { return SysAllocStringByteLen("abc", 3); }, 1, 3},
    {"bytes without source", [] { return SysAllocStringByteLen(nullptr, 5); }, 2, 5},
    {"from UTF-8", [] { return oleaut::AllocBstrUtf8("h\xC3\xA9llo"); }, 5, 10},
};

TEST(BstrLayout, CountPrefixAndTerminator) {
  for (const LayoutCase& c : kLayout) {
    SCOPED_TRACE(c.label);
    BSTR b = c.make();
    ASSERT_NE(b, nullptr);
    // The text itself is 8-byte aligned, so the prefix starts 4 bytes past a multiple of 8.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 8, 0u);
    EXPECT_EQ(StoredCount(b), c.bytes);
    EXPECT_EQ(SysStringByteLen(b), c.bytes);
    EXPECT_EQ(SysStringLen(b), c.chars);
    const auto* bytes = reinterpret_cast<const unsigned char*>(b);
    // The terminator is two zero bytes even after an odd length; for "abc" they sit at offsets 3
    // and 4.
    EXPECT_EQ(bytes[c.bytes], 0);
    EXPECT_EQ(bytes[c.bytes + 1], 0);
    SysFreeString(b);
  }
}

TEST(BstrLayout, ContentIsCopiedAndZeroFilledWhenAbsent) {
  BSTR b = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(oleaut::BstrView(b), std::u16string_view(u"a\0b", 3));
  SysFreeString(b);
  b = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(oleaut::BstrView(b), std::u16string_view(u"\0\0\0", 3));
  SysFreeString(b);
}

TEST(BstrNull, ReadsAsEmpty) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_TRUE(oleaut::BstrView(nullptr).empty());
  SysFreeString(nullptr);
}

TEST(BstrLimits, OversizeRequestsFailWithoutAllocating) {
  // 0x40000000 characters would take 0x80000000 bytes.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x40000000u), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
  BSTR b = SysAllocString(u"kept");
  // A failed resize returns FALSE and must leave the old string usable.
  EXPECT_EQ(SysReAllocStringLen(&b, nullptr, 0x7FFFFFFFu), FALSE);
  EXPECT_EQ(oleaut::BstrView(b), u"kept");
  SysFreeString(b);
}

TEST(BstrRealloc, SourceMayBeTheOldText) {
  BSTR b = SysAllocString(u"profile");
  ASSERT_EQ(SysReAllocString(&b, b + 3), TRUE);  // "file", read from the block being replaced
  EXPECT_EQ(oleaut::BstrView(b), u"file");
  // Source and target are the same string here, cut from four characters to two.
  ASSERT_EQ(SysReAllocStringLen(&b, b, 2), TRUE);
  EXPECT_EQ(oleaut::BstrView(b), u"fi");
  // A null source counts as success and leaves a null string.
  ASSERT_EQ(SysReAllocString(&b, nullptr), TRUE);
  EXPECT_EQ(b, nullptr);
}

TEST(CComBSTRTest, CopiesAppendsAndCompares) {
  CComBSTR a(u"Pro");
  CComBSTR b = a;
  b += u"cess";
  EXPECT_EQ(a, u"Pro");
  EXPECT_EQ(b, u"Process");
  EXPECT_NE(a.m_str, b.m_str);
  CComBSTR empty;
  EXPECT_EQ(empty, u"");  // null and "" are the same text
  CComBSTR odd;
  // Attach takes over the string, so no SysFreeString follows.
  odd.Attach(SysAllocStringByteLen("abc", 3));
  CComBSTR copy(odd);
  EXPECT_EQ(copy.ByteLength(), 3u);  // byte length survives a copy
  BSTR out = nullptr;
  ASSERT_EQ(b.CopyTo(&out), S_OK);
  EXPECT_EQ(oleaut::BstrView(out), u"Process");
  SysFreeString(out);
  EXPECT_EQ(CComBSTR("h\xC3\xA9").Utf8(), "h\xC3\xA9");
  // A text literal is a text, never a flag.
  CComVariant fromLiteral = "h\xC3\xA9";
  // A pointer converts implicitly to bool, so the literal must pick a text constructor to arrive
  // as VT_BSTR.
  ASSERT_EQ(fromLiteral.vt, VT_BSTR);
  EXPECT_EQ(oleaut::BstrView(fromLiteral.bstrVal), u"h\u00E9");
}

}  // namespace
