// Helpers shared by the VARIANT sources: type validity and reading through a
// by-reference value.
#pragma once

#include "oleaut/variant.h"

namespace oleaut::detail {
// A type code a VARIANT may carry (known base; arrays of element types;
// references to non-empty types; VT_VARIANT only by reference).
bool IsValidType(VARTYPE vt);
// Byte size of a by-value scalar of the base type (0 for others).
ULONG ScalarSize(VARTYPE base);
// A duplicate of the value a VT_BYREF source points at.
HRESULT ReadThrough(const VARIANT* src, VARIANT* out);
}  // namespace oleaut::detail
