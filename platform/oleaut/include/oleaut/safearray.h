// SAFEARRAY: OLE Automation's self-describing arrays, in one or more
// dimensions (the system uses one and two).
//
// Layout, as on the platform: cDims, fFeatures, cbElements, cLocks, pvData,
// then one SAFEARRAYBOUND per dimension stored from the last dimension to the
// first (rgsabound[0] describes dimension cDims). The element type sits in
// the 4 bytes before the descriptor (FADF_HAVEVARTYPE). Elements are laid out
// with the first dimension varying fastest; index vectors (rgIndices) list
// the first dimension first. Functions take dimension numbers from 1.
//
// Elements of VT_BSTR, VT_VARIANT, VT_UNKNOWN and VT_DISPATCH are owned:
// PutElement stores a copy (a new BSTR, a deep VARIANT copy, a new
// reference), GetElement hands out a copy, Destroy frees them.
// Errors: a null array or out-of-range dimension, E_INVALIDARG; an index
// outside the bounds, DISP_E_BADINDEX; destroying a locked array,
// DISP_E_ARRAYISLOCKED; an element type this layer does not allow,
// DISP_E_BADVARTYPE (Create answers null). Lock counts up to 65535.
#pragma once

#include "base/types.h"
#include "oleaut/variant.h"

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};
static_assert(offsetof(SAFEARRAY, pvData) == 16 && offsetof(SAFEARRAY, rgsabound) == 24);
using LPSAFEARRAY = SAFEARRAY*;

inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_EMBEDDED = 0x0004;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_RECORD = 0x0020;
inline constexpr USHORT FADF_HAVEIID = 0x0040;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;

// rgsabound lists the dimensions first to last, as callers write them.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData);
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// Changes the element count and lower bound of the last dimension (new
// elements zeroed, dropped ones freed). The array must not be locked.
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew);
