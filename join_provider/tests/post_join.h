// Post-join operations asked of a joined rowset as a consumer asks them.
#pragma once

#include "join_provider/lattisk.h"
#include "oleaut/safearray.h"

namespace lattisk::testing {

// Sets the rowset's sort keys to one output column (SetSortInfo).
inline HRESULT SortByColumn(IPostJoinOperations* post, LONG column, LONG ascending) {
  VARIANT cols, flags;
  VariantInit(&cols);
  VariantInit(&flags);
  cols.vt = flags.vt = VT_ARRAY | VT_I4;
  cols.parray = SafeArrayCreateVector(VT_I4, 0, 1);
  flags.parray = SafeArrayCreateVector(VT_I4, 0, 1);
  LONG at = 0;
  SafeArrayPutElement(cols.parray, &at, &column);
  SafeArrayPutElement(flags.parray, &at, &ascending);
  const HRESULT hr = post->SetSortInfo(cols, flags);
  VariantClear(&cols);
  VariantClear(&flags);
  return hr;
}

}  // namespace lattisk::testing
