// The pattern matcher the join provider's pattern filters use: an in-process
// COM object that holds one text and one pattern and answers whether the
// pattern occurs in the text.
//
// Patterns are ECMAScript regular expressions (the syntax of std::regex's
// default grammar), matched anywhere in the text, case-sensitive; texts and
// patterns are UTF-16 and matched as UTF-8. An invalid pattern is refused
// with E_INVALIDARG and leaves the previous one in place. Result is O(text)
// for ordinary patterns.
#pragma once

#include "base/guid.h"
#include "com/unknown.h"
#include "oleaut/bstr.h"

inline constexpr CLSID CLSID_RegExpMatcher_ = MakeGuid("{DCC463A1-4B19-11D3-BD95-D426EF2C7949}");

struct IRegExpMatcher : IUnknown {
  virtual HRESULT SetText(BSTR text) = 0;
  virtual HRESULT SetPattern(BSTR pattern) = 0;
  // 1 when the pattern occurs in the text, 0 when not (or no pattern yet).
  virtual HRESULT Result(LONG* matched) = 0;
};
PELORIN_INTERFACE_ID(IRegExpMatcher, "{DCC463A0-4B19-11D3-BD95-D426EF2C7949}");
