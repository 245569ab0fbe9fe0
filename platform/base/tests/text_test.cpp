// UTF-8/UTF-16 conversion and ASCII folding.
#include <gtest/gtest.h>

#include "base/text.h"

namespace {

// Checks that text survives the trip from UTF-8 to UTF-16 and back, that malformed input on either
// side turns into U+FFFD, and that case folding and caseless comparison work on ASCII letters.
TEST(Text, RoundTripsValidText) {
  const char* samples[] = {"", "Hotspots",
                           "Gr\xC3\xBC\xC3\x9F"
                           "e",
                           "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80 astral"};
  for (const char* s : samples) {
    SCOPED_TRACE(s);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
  }
  // U+1F600 lies above U+FFFF and takes a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose upper
  // ten bits give D83D and lower ten DE00.
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\xD83D\xDE00"));
}

TEST(Text, MalformedSequencesBecomeReplacementCharacters) {
  // Each rejected byte gives its own U+FFFD, so the two-byte overlong form yields two and the
  // three-byte surrogate three.
  struct {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\xC3", u"a\uFFFD"},                    // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(Text, AsciiFoldingLeavesOtherBytesAlone) {
  EXPECT_EQ(AsciiLower("Sampling.INI \xC3\x84"), "sampling.ini \xC3\x84");
  EXPECT_EQ(AsciiUpper(u"abc\u00e4"), u"ABC\u00e4");
  EXPECT_TRUE(EqualsNoCase("Reuse Window", "REUSE window"));
  EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_GT(CompareNoCase(u"b", u"A"), 0);
  EXPECT_EQ(Utf16Length(nullptr), 0u);
  EXPECT_EQ(Utf16Length(u"four"), 4u);
}

}  // namespace
