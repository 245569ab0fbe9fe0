// The column keys: the names by which themes and presentations find the
// columns of a data-engine rowset, addressed by a small index (0 to 24) for
// the column's role. Filled once, on the first Instance(), which also loads
// the outside resource library Ostrevane from this library's folder (a
// failed load is ignored; nothing of it is used). Never freed.
#pragma once

#include <vector>

#include "classlib/cstring.h"
#include "oleaut/smart.h"

class PrSamColumnKeys {
 public:
  static constexpr int kCount = 25;
  static PrSamColumnKeys* Instance();
  static PrSamColumnKeys* m_pInstance;
  PrSamColumnKeys(const PrSamColumnKeys&) = default;
  PrSamColumnKeys& operator=(const PrSamColumnKeys&) = default;

  // The key of index 0-24 as 8-bit text; false and empty for any other index.
  bool GetKey(int index, CString& out) const;

 private:
  PrSamColumnKeys();
  std::vector<CComBSTR> m_Keys;
};

namespace maltrove {
// How many times the column keys have loaded the resource library (once per
// process; read by tests).
int ResourceLibraryLoadCount();
}  // namespace maltrove
