// The pattern matcher object and its server exports.
#include "regex_matcher/regex_matcher.h"

#include <optional>
#include <string>

#include "base/regex.h"
#include "com/factory.h"
#include "com/object.h"
#include "com/registration.h"

namespace {

// Text and pattern are kept independently, so they may be set in either order and one pattern can
// be tried on many texts.
class RegExpMatcher : public com::ObjectRoot, public IRegExpMatcher {
 public:
  using Interfaces = com::InterfaceTable<RegExpMatcher, IRegExpMatcher>;

  HRESULT SetText(BSTR text) override {
    text_ = oleaut::BstrToUtf8(text);
    return S_OK;
  }
  HRESULT SetPattern(BSTR pattern) override {
    try {
      // Compiling into a local first means that a throwing constructor never touches pattern_;
      // only a finished expression is moved in.
      std::regex compiled(oleaut::BstrToUtf8(pattern), std::regex::ECMAScript);
      pattern_ = std::move(compiled);
    } catch (const std::regex_error&) {
      return E_INVALIDARG;
    }
    return S_OK;
  }
  HRESULT Result(LONG* matched) override {
    if (!matched) return E_POINTER;
    // The test of pattern_ comes first, so without a pattern the search is skipped and the
    // optional is never dereferenced empty. regex_search itself may throw when a match grows too
    // complex.
    try {
      *matched = pattern_ && std::regex_search(text_, *pattern_) ? 1 : 0;
    } catch (const std::regex_error&) {
      // Patterns whose matching would run away answer no match.
      *matched = 0;
    }
    return S_OK;
  }

 private:
  std::string text_;
  std::optional<std::regex> pattern_;
};

const com::ServerClass kClasses[] = {
    com::MakeServerClass<RegExpMatcher>({&CLSID_RegExpMatcher_, "RegExpMatcher Class", "Keswin.RegExpMatcher.1",
                                         "Keswin.RegExpMatcher", "Apartment", nullptr, false}),
};

}  // namespace

PELORIN_SERVER_EXPORTS(kClasses)
