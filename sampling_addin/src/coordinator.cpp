// The coordinator.
#include "coordinator.h"

#include "com/runtime.h"
#include "maltrove/data/formats.h"
#include "oleaut/typeinfo_dispatch.h"

namespace maltroveai {
namespace {

// The kinds, in the coordinator's own order.
bool (*const kKinds[])(IUnknown*&) = {GetSAMActivityResultEnum, GetSAMWorkLoadEnum,  GetSAMEventNodeEnum,
                                      GetSAMSubsetNodeEnum,     GetSAMDrillDownEnum, GetSAMActivitySDBEnum,
                                      GetPrExcelReportEnum,     GetSAMProcessEnum};

}  // namespace

HRESULT SampCoordinator::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}
// The pointer is cleared before the index check, so a caller that passes a bad index gets null
// back along with the error. Index 0 is the sole valid one, matching the count of 1 reported
// above.
HRESULT SampCoordinator::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return oleaut::CachedTypeInfo(LIBID_RAVARADIVLib, 1, 0, IID_ISampCoordinator, info);
}
HRESULT SampCoordinator::GetIDsOfNames(REFIID riid, LPOLESTR*, UINT count, LCID, DISPID* ids) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  // Each requested id is filled with DISPID_UNKNOWN before the failure is returned, so a caller
  // that reads the array finds no stale values. A null array is tolerated.
  for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}
HRESULT SampCoordinator::Invoke(DISPID, REFIID riid, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return riid != IID_NULL ? DISP_E_UNKNOWNINTERFACE : DISP_E_MEMBERNOTFOUND;
}

// Returns S_OK on every path: a missing ProgID or a kind that cannot be registered does not make
// the connection fail.
HRESULT SampCoordinator::OnConnect() {
  LPOLESTR progId = nullptr;
  if (FAILED(ProgIDFromCLSID(kViewerClsid, &progId)) || !progId) return S_OK;
  for (auto kind : kKinds) {
    IUnknown* made = nullptr;
    kind(made);
    CComPtr<IUnknown> hold;
    // Attach takes over the reference the kind function handed out, so it is released at the end
    // of each pass, including the passes that end in continue.
    hold.Attach(made);
    CComQIPtr<IEnumFORMATETC> formats(made);
    CComPtr<IUnknown> object;
    if (!formats || !Shell() || FAILED(Shell()->GetKindService(&object.p)) || !object) continue;
    CComQIPtr<PrObjectKindService> kinds(object.p);
    if (!kinds) continue;
    LPCOLESTR viewers[] = {progId};
    LONG cookie = 0;
    kinds->RegisterViewers(formats, 1, viewers, &cookie);
  }
  // ProgIDFromCLSID allocates the text with the COM task allocator. It is freed only after the
  // loop, because viewers points at it in every pass.
  CoTaskMemFree(progId);
  return S_OK;
}

}  // namespace maltroveai
