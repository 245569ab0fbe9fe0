// IDispatch for an object's dual interface, served from the type information
// of a registered type library: GetTypeInfoCount answers 1, GetTypeInfo the
// interface's type information (E_POINTER without an out argument), and
// GetIDsOfNames and Invoke go through it, Invoke on the interface itself.
// The type information is loaded on first use (LoadTypeInfo) and kept for
// the life of the process, once per library and interface; a failed load
// answers the loader's failure and is tried again on the next call.
#pragma once

#include "com/ptr.h"
#include "oleaut/typeinfo.h"

namespace oleaut {

// The kept type information of `iid` in library `libid` (one reference for
// the caller).
HRESULT CachedTypeInfo(const GUID& libid, WORD major, WORD minor, const IID& iid, ITypeInfo** out);

template <class I, const GUID* Lib, WORD Major = 1, WORD Minor = 0>
class DispatchFromTypeLibrary : public I {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return CachedTypeInfo(*Lib, Major, Minor, IidOf<I>(), out);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    CComPtr<ITypeInfo> info;
    HRESULT hr = GetTypeInfo(0, 0, &info.p);
    return FAILED(hr) ? hr : info->GetIDsOfNames(names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT* argErr) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    CComPtr<ITypeInfo> info;
    HRESULT hr = GetTypeInfo(0, 0, &info.p);
    return FAILED(hr) ? hr : info->Invoke(static_cast<I*>(this), id, flags, params, result, excep, argErr);
  }
};

}  // namespace oleaut
