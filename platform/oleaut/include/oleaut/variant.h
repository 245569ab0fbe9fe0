// VARIANT: OLE Automation's tagged value, with init, clear, copy,
// copy-indirect, change-type and compare.
//
// Layout: the 2-byte type, three reserved words, then the 8-byte-aligned
// value union (24 bytes in all on this 64-bit build). A value of VT_BSTR owns
// its BSTR, VT_UNKNOWN/VT_DISPATCH one reference, VT_ARRAY|x its SAFEARRAY;
// VT_BYREF|x points at a value it does not own. VariantClear frees what is
// owned and leaves VT_EMPTY.
//
// Conversion (VariantChangeType) follows the platform's rules for the types
// of vartype.def: numbers convert with range checks (DISP_E_OVERFLOW) and
// reals round half to even; VT_BOOL is -1/0 (VARIANT_TRUE/FALSE), and any
// nonzero number becomes VARIANT_TRUE; texts parse as decimal numbers,
// "True"/"False" (any case) for VT_BOOL, leading and trailing blanks allowed
// (anything else: DISP_E_TYPEMISMATCH; date texts are not parsed); reals
// print with 15 significant digits (VT_R4 with 7, exponents as "1E+20"),
// VT_BOOL as "-1"/"0" unless VARIANT_ALPHABOOL asks for "True"/"False",
// VT_DATE as "M/D/YYYY", "h:mm:ss AM" or both (the locale is not consulted);
// VT_EMPTY
// becomes 0, "" or FALSE; VT_NULL converts only to VT_NULL and VT_EMPTY;
// VT_UNKNOWN and VT_DISPATCH convert to each other by QueryInterface and a
// dispatch object to other types through its value property (DISPID 0);
// VT_ERROR converts only to itself, VT_I4 and VT_UI4. A by-reference source
// converts as its target value. Unknown types: DISP_E_BADVARTYPE.
//
// VarCmp returns VARCMP_LT/EQ/GT, or VARCMP_NULL when either side is NULL.
// Numbers (VT_BOOL and VT_EMPTY as numbers) compare by value across types; a
// number is less than any text; texts compare by UTF-16 code units with
// ASCII letters folded ("a" < "B"), and when they differ only in case, lower
// case first ("abc" < "ABC"), unless NORM_IGNORECASE makes them equal; the
// locale is not consulted further. VT_EMPTY against a text is "".
#pragma once

#include <string>

#include "base/types.h"
#include "com/unknown.h"
#include "oleaut/bstr.h"

struct IDispatch;
struct SAFEARRAY;
struct IRecordInfo;

using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using DATE = double;  // days since 1899-12-30, time as the fraction

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Type codes.
enum VARENUM : VARTYPE {
#define VARTYPE_CODE(name, value, size, text) name = value,
#include "oleaut/vartype.def"
#undef VARTYPE_CODE
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_TYPEMASK = 0x0FFF,
};

union CY {
  struct {
    ULONG Lo;
    LONG Hi;
  } s;
  LONGLONG int64;  // value * 10000
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    CY* pcyVal;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
    struct {
      void* pvRecord;
      IRecordInfo* pRecInfo;
    } record;
  };
};
static_assert(sizeof(VARIANT) == 24 && offsetof(VARIANT, lVal) == 8);
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

// VariantChangeType(Ex) flags.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x1;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x2;
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x4;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

// VarCmp results and flags.
inline constexpr HRESULT VARCMP_LT = 0;
inline constexpr HRESULT VARCMP_EQ = 1;
inline constexpr HRESULT VARCMP_GT = 2;
inline constexpr HRESULT VARCMP_NULL = 3;
inline constexpr ULONG NORM_IGNORECASE = 0x1;

void VariantInit(VARIANTARG* pvarg);
// DISP_E_BADVARTYPE for a type this layer does not know (the value is kept).
HRESULT VariantClear(VARIANTARG* pvarg);
// Clears dest, then copies src deeply (BSTR and arrays duplicated, interfaces
// counted); a by-reference src is copied as a reference.
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// As VariantCopy, but a by-reference src is copied as the value it points at.
HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
// Converts src to vt into dest (dest may be src). On failure dest is left as
// it was.
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt);
HRESULT VarCmp(const VARIANT* pvarLeft, const VARIANT* pvarRight, LCID lcid, ULONG dwFlags);

namespace oleaut {
// The text of a type code ("I4", "ARRAY|BSTR", "BYREF|VARIANT"), for messages.
std::string VarTypeName(VARTYPE vt);
// Whether vt is a base type of vartype.def.
bool IsKnownBaseType(VARTYPE base);
// Byte size of one SAFEARRAY element of the base type (0 when not allowed).
ULONG ElementSize(VARTYPE base);
}  // namespace oleaut
