// The matcher created by class id as its users create it: matches, misses,
// refused patterns.
#include <gtest/gtest.h>

#include "com/ptr.h"
#include "com/runtime.h"
#include "regex_matcher/regex_matcher.h"
#include "testkit/testkit.h"

extern "C" HRESULT DllRegisterServer();

namespace {

class Matcher : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration comes after the scratch home is known to exist and before the class is created
    // by its id.
    ASSERT_FALSE(home_.path().empty());
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_RegExpMatcher_, nullptr, CLSCTX_ALL, IID_IRegExpMatcher,
                               reinterpret_cast<void**>(&matcher_.p)),
              S_OK);
  }
  void TearDown() override { matcher_.Release(); }
  LONG Match(std::u16string_view text) {
    BSTR b = oleaut::AllocBstr(text);
    // SetText converts the text into a string of its own, so the BSTR can be freed before Result
    // is asked.
    matcher_->SetText(b);
    SysFreeString(b);
    // Neither 0 nor 1, so a Result that wrote nothing would be noticed.
    LONG r = -1;
    EXPECT_EQ(matcher_->Result(&r), S_OK);
    return r;
  }
  HRESULT Pattern(std::u16string_view p) {
    BSTR b = oleaut::AllocBstr(p);
    // The code is kept so that the string is freed for refused patterns too.
    const HRESULT hr = matcher_->SetPattern(b);
    SysFreeString(b);
    return hr;
  }
  testkit::ScratchHome home_{"regex-matcher"};
  CComPtr<IRegExpMatcher> matcher_;
};

TEST_F(Matcher, MatchesAnywhereAndCaseSensitively) {
  EXPECT_EQ(Match(u"Empty"), 0);  // no pattern yet
  // The anchors make "xa.dll" fail, the range a to c excludes "d.dll", and "A.dll" fails on case
  // alone.
  ASSERT_EQ(Pattern(u"^[a-c]\\.dll$"), S_OK);
  struct {
    std::u16string_view text;
    LONG matched;
  } cases[] = {{u"a.dll", 1}, {u"b.dll", 1}, {u"A.dll", 0}, {u"d.dll", 0}, {u"xa.dll", 0}, {u"", 0}};
  for (auto& c : cases) EXPECT_EQ(Match(c.text), c.matched) << std::string(c.text.begin(), c.text.end());
  // Replaces the anchored pattern; this one has no anchors and is found in the middle of the word,
  // after "Hart".
  ASSERT_EQ(Pattern(u"k\u00e4se"), S_OK);
  EXPECT_EQ(Match(u"Hartk\u00e4se"), 1);
}

TEST_F(Matcher, AnInvalidPatternIsRefusedAndTheOldOneKept) {
  ASSERT_EQ(Pattern(u"dll"), S_OK);
  EXPECT_EQ(Pattern(u"(unclosed"), E_INVALIDARG);
  EXPECT_EQ(Match(u"a.dll"), 1);
}

}  // namespace
