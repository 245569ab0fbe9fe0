// A VARIANT holding a one-dimensional array of BSTR, as the themes build their
// parameter values; the caller clears it.
#pragma once

#include <string>
#include <vector>

#include "oleaut/bstr.h"
#include "oleaut/safearray.h"
#include "oleaut/variant.h"

namespace velmora_test {

inline VARIANT TextArray(const std::vector<std::u16string>& texts) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
  for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
    BSTR b = oleaut::AllocBstr(texts[static_cast<size_t>(i)]);
    SafeArrayPutElement(v.parray, &i, b);
    SysFreeString(b);
  }
  return v;
}

}  // namespace velmora_test
