// VARIANT life cycle: init, clear, copy and copy-indirect, and the type-code
// table (names, element sizes) built from vartype.def.
#include "oleaut/variant.h"

#include <cstdio>
#include <cstring>

#include "oleaut/dispatch.h"
#include "oleaut/safearray.h"
#include "variant_detail.h"

namespace {

// Implements the VARIANT life cycle on top of a table of type codes. Clear, copy and copy-indirect
// first check the type code with IsValidType, which looks its base up in that table. The two copy
// functions build an independent duplicate before they clear the destination, so a failed
// duplication leaves the old value in place. Ownership follows the type code: arrays, strings and
// interface pointers belong to the variant, while a VT_BYREF value owns nothing.
struct TypeRow {
  VARTYPE vt;
  ULONG size;
  const char* text;
};
constexpr TypeRow kTypes[] = {
#define VARTYPE_CODE(name, value, size, text) {value, size, text},
#include "oleaut/vartype.def"
#undef VARTYPE_CODE
};

const TypeRow* FindType(VARTYPE base) {
  for (const TypeRow& row : kTypes)
    if (row.vt == base) return &row;
  return nullptr;
}

}  // namespace

namespace oleaut {

bool IsKnownBaseType(VARTYPE base) { return FindType(base) != nullptr; }

ULONG ElementSize(VARTYPE base) {
  const TypeRow* row = FindType(base);
  return row ? row->size : 0;
}

// Flags come first, then the base name. A base outside the table prints as four hex digits, so an
// unlisted 0xABC with VT_BYREF gives BYREF|0x0ABC.
std::string VarTypeName(VARTYPE vt) {
  std::string out;
  if (vt & VT_BYREF) out += "BYREF|";
  if (vt & VT_ARRAY) out += "ARRAY|";
  const TypeRow* row = FindType(vt & VT_TYPEMASK);
  out += row ? row->text : "0x" + [](unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return std::string(buf);
  }(vt & VT_TYPEMASK);
  return out;
}

namespace detail {

bool IsValidType(VARTYPE vt) {
  if (vt & (VT_RESERVED | 0x1000)) return false;
  const VARTYPE base = vt & VT_TYPEMASK;
  if (!IsKnownBaseType(base)) return false;
  // Arrays are judged before references, so VT_BYREF with VT_ARRAY also needs an element type of
  // nonzero size.
  if (vt & VT_ARRAY) return ElementSize(base) != 0;
  if (vt & VT_BYREF) return base != VT_EMPTY && base != VT_NULL;
  return base != VT_VARIANT;
}

// Zero also tells ReadThrough that a type can't be copied as plain bytes.
ULONG ScalarSize(VARTYPE base) {
  switch (base) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_ERROR:
    case VT_INT:
    case VT_UINT: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    default: return 0;
  }
}

// src must not be null. On failure *out stays VT_EMPTY and owns nothing, so the caller has nothing
// to clear.
HRESULT ReadThrough(const VARIANT* src, VARIANT* out) {
  // *out receives a counted/duplicated copy of the value src refers to.
  VariantInit(out);
  const VARTYPE base = src->vt & static_cast<VARTYPE>(~VT_BYREF);
  if (!src->byref) return E_INVALIDARG;
  if (base == VT_VARIANT) {
    const VARIANT* inner = src->pvarVal;
    // Only one level of indirection is followed; a reference to a variant that is itself a
    // reference is refused.
    if (inner->vt & VT_BYREF) return E_INVALIDARG;
    return VariantCopy(out, inner);
  }
  if (base & VT_ARRAY) {
    SAFEARRAY* copy = nullptr;
    // A null array behind the reference is valid and gives an array-typed result with a null
    // parray.
    if (*src->pparray) {
      HRESULT hr = SafeArrayCopy(*src->pparray, &copy);
      if (FAILED(hr)) return hr;
    }
    out->vt = base;
    out->parray = copy;
    return S_OK;
  }
  switch (base) {
    case VT_BSTR: {
      BSTR text = *src->pbstrVal;
      BSTR copy = text ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text)) : nullptr;
      if (text && !copy) return E_OUTOFMEMORY;
      out->vt = VT_BSTR;
      out->bstrVal = copy;
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* unknown = *src->ppunkVal;
      if (unknown) unknown->AddRef();
      out->vt = base;
      out->punkVal = unknown;
      return S_OK;
    }
    default: {
      const ULONG size = ScalarSize(base);
      if (size == 0) return DISP_E_BADVARTYPE;
      out->vt = base;
      // Reads only as many bytes as the type has: a VT_I2 reference copies two, and the rest of
      // llVal keeps the zeroes from VariantInit.
      std::memcpy(&out->llVal, src->byref, size);
      return S_OK;
    }
  }
}

}  // namespace detail
}  // namespace oleaut

void VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
  pvarg->record = {nullptr, nullptr};
}

// The variant must already be initialized, because its vt decides what gets freed. A VT_BYREF
// value is only reset; what it points at is left alone.
HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  const VARTYPE vt = pvarg->vt;
  if (!oleaut::detail::IsValidType(vt)) return DISP_E_BADVARTYPE;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      if (pvarg->parray) {
        HRESULT hr = SafeArrayDestroy(pvarg->parray);
        // Returning before VariantInit leaves the variant still holding its array.
        if (FAILED(hr)) return hr;
      }
    } else if (vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      if (pvarg->punkVal) pvarg->punkVal->Release();
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!oleaut::detail::IsValidType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  // Starts as a bitwise copy, which is already complete for scalars and references; the branches
  // below replace or count what the variant owns.
  VARIANT copy = *pvargSrc;
  const VARTYPE vt = pvargSrc->vt;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      copy.parray = nullptr;
      if (pvargSrc->parray) {
        HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (vt == VT_BSTR && pvargSrc->bstrVal) {
      // Copying by byte length keeps embedded zeros and odd lengths: a 3-byte string stays 3
      // bytes.
      copy.bstrVal =
          SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal), SysStringByteLen(pvargSrc->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && pvargSrc->punkVal) {
      pvargSrc->punkVal->AddRef();
    }
  }
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    // The destination could not be cleared and keeps its value, so the new duplicate is released
    // here.
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  if (!oleaut::detail::IsValidType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  VARIANT value;
  // From here value shares no ownership with the source, so clearing the destination can't
  // invalidate it.
  HRESULT hr = oleaut::detail::ReadThrough(pvargSrc, &value);
  if (FAILED(hr)) return hr;
  // The source may be the destination: its reference is only dropped now.
  hr = VariantClear(pvarDest);
  if (FAILED(hr)) {
    VariantClear(&value);
    return hr;
  }
  *pvarDest = value;
  return S_OK;
}
