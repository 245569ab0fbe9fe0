// SAFEARRAY storage: one block holding [16-byte prefix, element type in its
// last 4 bytes][descriptor with its bounds], and one zeroed data block.
#include "oleaut/safearray.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "oleaut/bstr.h"

namespace {

// Creates, copies, resizes and frees multi-dimensional arrays whose elements may own strings,
// interface references or VARIANTs. SafeArrayCreate sets fFeatures from the element type, and from
// then on CopyElement and ClearElements choose by those flags how a cell is duplicated or freed.
// CellOf turns indices into an address for the element calls. An all-zero cell means empty, so new
// storage is zeroed and cleared cells are zeroed again. While cLocks is above zero,
// SafeArrayDestroy and SafeArrayRedim refuse to run.
constexpr std::size_t kPrefix = 16;
constexpr ULONG kMaxLocks = 65535;

std::size_t DescriptorSize(UINT dims) { return offsetof(SAFEARRAY, rgsabound) + dims * sizeof(SAFEARRAYBOUND); }

USHORT FeaturesFor(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR: return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN: return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH: return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT: return FADF_HAVEVARTYPE | FADF_VARIANT;
    default: return FADF_HAVEVARTYPE;
  }
}

// The bound of dimension d (0 = first) in the reversed stored order.
const SAFEARRAYBOUND& BoundOf(const SAFEARRAY* psa, UINT d) { return psa->rgsabound[psa->cDims - 1 - d]; }

bool TotalElements(const SAFEARRAY* psa, std::size_t* count) {
  std::size_t n = 1;
  for (UINT d = 0; d < psa->cDims; ++d) {
    const std::size_t c = psa->rgsabound[d].cElements;
    if (c != 0 && n > SIZE_MAX / c) return false;
    n *= c;
  }
  *count = n;
  return true;
}

// Frees the owned content of count elements starting at data.
void ClearElements(USHORT features, ULONG size, void* data, std::size_t count) {
  auto* bytes = static_cast<unsigned char*>(data);
  for (std::size_t i = 0; i < count; ++i) {
    void* cell = bytes + i * size;
    if (features & FADF_BSTR) {
      SysFreeString(*static_cast<BSTR*>(cell));
    } else if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
      if (auto* u = *static_cast<IUnknown**>(cell)) u->Release();
    } else if (features & FADF_VARIANT) {
      VariantClear(static_cast<VARIANT*>(cell));
    }
  }
  std::memset(data, 0, count * size);
}

// Copies one element into an empty (zeroed) cell, duplicating owned content.
HRESULT CopyElement(USHORT features, ULONG size, void* dst, const void* src) {
  if (features & FADF_BSTR) {
    BSTR text = *static_cast<const BSTR*>(src);
    // Copying by byte length keeps embedded nulls and odd byte counts; a null BSTR stays null.
    BSTR copy = text ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text)) : nullptr;
    if (text && !copy) return E_OUTOFMEMORY;
    *static_cast<BSTR*>(dst) = copy;
  } else if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* u = *static_cast<IUnknown* const*>(src);
    if (u) u->AddRef();
    *static_cast<IUnknown**>(dst) = u;
  } else if (features & FADF_VARIANT) {
    VariantInit(static_cast<VARIANT*>(dst));
    return VariantCopy(static_cast<VARIANT*>(dst), static_cast<const VARIANT*>(src));
  } else {
    std::memcpy(dst, src, size);
  }
  return S_OK;
}

// The first index varies fastest. With 3 elements from 1 and 2 elements from 0, indices {2, 1}
// give offset 1*1 + 1*3 = 4, so the cell lies 4 * cbElements into pvData. indices must hold cDims
// values.
HRESULT CellOf(SAFEARRAY* psa, const LONG* indices, void** cell) {
  if (!psa || !indices) return E_INVALIDARG;
  std::size_t offset = 0, stride = 1;
  for (UINT d = 0; d < psa->cDims; ++d) {
    const SAFEARRAYBOUND& b = BoundOf(psa, d);
    const long long i = static_cast<long long>(indices[d]) - b.lLbound;
    if (i < 0 || i >= static_cast<long long>(b.cElements)) return DISP_E_BADINDEX;
    offset += static_cast<std::size_t>(i) * stride;
    stride *= b.cElements;
  }
  *cell = static_cast<unsigned char*>(psa->pvData) + offset * psa->cbElements;
  return S_OK;
}

}  // namespace

// Returns null on failure and leaves no block behind. The result points at the descriptor, 16
// bytes into its block, so it must go to SafeArrayDestroy and not to free.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  const ULONG size = oleaut::ElementSize(vt);
  if (size == 0 || cDims == 0 || cDims > 0xFFFF || !rgsabound) return nullptr;
  auto* block = static_cast<unsigned char*>(std::calloc(1, kPrefix + DescriptorSize(cDims)));
  if (!block) return nullptr;
  const DWORD storedType = vt;
  std::memcpy(block + kPrefix - 4, &storedType, 4);
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
  psa->cDims = static_cast<USHORT>(cDims);
  psa->fFeatures = FeaturesFor(vt);
  psa->cbElements = size;
  // Bounds are stored last dimension first: for two dimensions, rgsabound[0] goes to slot 1.
  // BoundOf undoes this.
  for (UINT d = 0; d < cDims; ++d) psa->rgsabound[cDims - 1 - d] = rgsabound[d];
  std::size_t count;
  if (!TotalElements(psa, &count) || count > SIZE_MAX / size) {
    std::free(block);
    return nullptr;
  }
  // An empty array still gets one element of storage, so a null from calloc means only lack of
  // memory.
  psa->pvData = std::calloc(count ? count : 1, size);
  if (!psa->pvData) {
    std::free(block);
    return nullptr;
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND bound{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

// Null is a success and a locked array is left whole. The descriptor's block is freed from its
// true start, kPrefix bytes before psa.
HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  std::size_t count = 0;
  TotalElements(psa, &count);
  if (psa->pvData) {
    ClearElements(psa->fFeatures, psa->cbElements, psa->pvData, count);
    std::free(psa->pvData);
  }
  std::free(reinterpret_cast<unsigned char*>(psa) - kPrefix);
  return S_OK;
}

// With FADF_HAVEVARTYPE the type is read from the 4 bytes just before the descriptor. Without it
// those bytes are not touched and the ownership flags decide; an array with neither gives
// E_INVALIDARG.
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  if (psa->fFeatures & FADF_HAVEVARTYPE) {
    DWORD stored;
    std::memcpy(&stored, reinterpret_cast<unsigned char*>(psa) - 4, 4);
    *pvt = static_cast<VARTYPE>(stored);
  } else if (psa->fFeatures & FADF_BSTR) {
    *pvt = VT_BSTR;
  } else if (psa->fFeatures & FADF_UNKNOWN) {
    *pvt = VT_UNKNOWN;
  } else if (psa->fFeatures & FADF_DISPATCH) {
    *pvt = VT_DISPATCH;
  } else if (psa->fFeatures & FADF_VARIANT) {
    *pvt = VT_VARIANT;
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  VARTYPE vt;
  HRESULT hr = SafeArrayGetVartype(psa, &vt);
  if (FAILED(hr)) return hr;
  SAFEARRAYBOUND bounds[64];
  if (psa->cDims > 64) return E_INVALIDARG;
  // BoundOf yields call order, which SafeArrayCreate reverses again, so the copy's stored bounds
  // match and the cells line up one to one.
  for (UINT d = 0; d < psa->cDims; ++d) bounds[d] = BoundOf(psa, d);
  SAFEARRAY* copy = SafeArrayCreate(vt, psa->cDims, bounds);
  if (!copy) return E_OUTOFMEMORY;
  std::size_t count = 0;
  TotalElements(psa, &count);
  for (std::size_t i = 0; i < count; ++i) {
    hr = CopyElement(psa->fFeatures, psa->cbElements, static_cast<unsigned char*>(copy->pvData) + i * psa->cbElements,
                     static_cast<unsigned char*>(psa->pvData) + i * psa->cbElements);
    if (FAILED(hr)) {
      // The cells not reached are still zero, so destroying the partial copy frees just what was
      // duplicated.
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = BoundOf(psa, nDim - 1).lLbound;
  return S_OK;
}

// nDim counts from 1. Ten elements from 1 give 10; an empty dimension from 0 gives -1, one below
// its lower bound.
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = BoundOf(psa, nDim - 1);
  *plUbound = static_cast<LONG>(static_cast<long long>(b.lLbound) + b.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks >= kMaxLocks) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

// Each success adds a lock that SafeArrayUnaccessData must drop. Until then the pointer stays
// good, since SafeArrayRedim and SafeArrayDestroy refuse a locked array.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
  if (!ppvData) return E_INVALIDARG;
  return CellOf(psa, rgIndices, ppvData);
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!pv) return E_INVALIDARG;
  void* cell = nullptr;
  HRESULT hr = CellOf(psa, rgIndices, &cell);
  if (FAILED(hr)) return hr;
  // pv is treated as raw memory: what it held is overwritten, not freed. The caller owns the copy
  // it receives.
  if (psa->fFeatures & FADF_VARIANT) VariantInit(static_cast<VARIANT*>(pv));
  SafeArrayLock(psa);
  hr = CopyElement(psa->fFeatures, psa->cbElements, pv, cell);
  SafeArrayUnlock(psa);
  return hr;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  void* cell = nullptr;
  HRESULT hr = CellOf(psa, rgIndices, &cell);
  if (FAILED(hr)) return hr;
  const USHORT f = psa->fFeatures;
  // BSTR and interface elements are passed by value; others by address.
  const void* source = pv;
  // For these kinds pv is itself the element, so &pv is the address of a cell holding it, and a
  // null pv stores a null element.
  if (f & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH))
    source = &pv;
  else if (!pv)
    return E_INVALIDARG;
  if (f & FADF_VARIANT) {
    VARIANT copy;
    VariantInit(&copy);
    // Copied before the old value is cleared, so a failed copy leaves the cell as it was and a
    // source inside this same cell survives. The assignment below moves ownership into the cell,
    // so copy must not be cleared.
    hr = VariantCopy(&copy, static_cast<const VARIANT*>(source));
    if (FAILED(hr)) return hr;
    SafeArrayLock(psa);
    VariantClear(static_cast<VARIANT*>(cell));
    *static_cast<VARIANT*>(cell) = copy;
    SafeArrayUnlock(psa);
    return S_OK;
  }
  unsigned char fresh[8] = {};
  hr = CopyElement(f, psa->cbElements, fresh, source);  // owned kinds are pointer-sized
  if (FAILED(hr)) return hr;
  SafeArrayLock(psa);
  if (f & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH)) {
    // fresh already holds its own string or reference, so storing the object the cell holds now
    // cannot release it to zero in between.
    ClearElements(f, psa->cbElements, cell, 1);
    std::memcpy(cell, fresh, psa->cbElements);
  } else {
    std::memcpy(cell, source, psa->cbElements);
  }
  SafeArrayUnlock(psa);
  return S_OK;
}

// Changes only the last dimension, both its count and its lower bound; stored slot 0 is that
// dimension. For 3 by 4 elements cut to 3 by 2, slice is 3, newCount is 6, and cells 6 to 11 are
// cleared.
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
  if (!psa || !psaboundNew) return E_INVALIDARG;
  if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  std::size_t oldCount = 0;
  TotalElements(psa, &oldCount);
  // The other dimensions keep their sizes: the new total is their product
  // times the new count of the last dimension (the slowest-varying one).
  std::size_t slice = 1;
  for (UINT d = 1; d < psa->cDims; ++d) slice *= psa->rgsabound[d].cElements;
  if (psaboundNew->cElements != 0 && slice > SIZE_MAX / psaboundNew->cElements) return E_OUTOFMEMORY;
  const std::size_t newCount = slice * psaboundNew->cElements;
  if (newCount > SIZE_MAX / psa->cbElements) return E_OUTOFMEMORY;
  // Dropped cells must free their contents before realloc gives up their memory. They are also
  // zeroed, so if realloc fails the array is still consistent under its old bounds.
  if (newCount < oldCount)
    ClearElements(psa->fFeatures, psa->cbElements,
                  static_cast<unsigned char*>(psa->pvData) + newCount * psa->cbElements, oldCount - newCount);
  void* data = std::realloc(psa->pvData, (newCount ? newCount : 1) * psa->cbElements);
  if (!data) return E_OUTOFMEMORY;
  if (newCount > oldCount)
    std::memset(static_cast<unsigned char*>(data) + oldCount * psa->cbElements, 0,
                (newCount - oldCount) * psa->cbElements);
  psa->pvData = data;
  psa->rgsabound[0] = *psaboundNew;
  return S_OK;
}
