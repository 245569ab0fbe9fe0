// Storage media release and the FORMATETC enumerator.
#include "com/data.h"

#include <cstring>

#include "com/enumerator.h"
#include "com/runtime.h"
#include "os/memory.h"

namespace com {

// Target devices are copied into task memory with each FORMATETC.
bool FormatEtcPolicy::Copy(FORMATETC* to, const FORMATETC& from) {
  *to = from;
  // Cleared before the allocation, so that a failed copy does not leave the source's device
  // pointer in an item whose Destroy would free it.
  to->ptd = nullptr;
  if (from.ptd) {
    // The block is never smaller than the structure, even when tdSize claims less, while the copy
    // below reads no more than tdSize bytes from the source.
    const DWORD size = from.ptd->tdSize < sizeof(DVTARGETDEVICE) ? sizeof(DVTARGETDEVICE) : from.ptd->tdSize;
    to->ptd = static_cast<DVTARGETDEVICE*>(CoTaskMemAlloc(size));
    if (!to->ptd) return false;
    std::memcpy(to->ptd, from.ptd, from.ptd->tdSize < sizeof(DVTARGETDEVICE) ? from.ptd->tdSize : size);
  }
  return true;
}

void FormatEtcPolicy::Destroy(FORMATETC& item) {
  CoTaskMemFree(item.ptd);
  item.ptd = nullptr;
}

namespace {
using FormatEnumerator = Enumerator<IEnumFORMATETC, FORMATETC, FormatEtcPolicy>;
}  // namespace

// A null array is accepted only with count 0, which gives an empty enumeration. The formats are
// copied into the list, so the caller's array need not outlive the call.
HRESULT CreateFormatEnumerator(const FORMATETC* formats, ULONG count, IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (count && !formats) return E_INVALIDARG;
  auto list = std::make_shared<FormatEnumerator::List>();
  for (ULONG i = 0; i < count; ++i)
    if (!list->Add(formats[i])) return E_OUTOFMEMORY;
  return FormatEnumerator::Create(std::move(list), out);
}

}  // namespace com

// With pUnkForRelease set, global memory and file names belong to that object and are left to its
// Release; streams and storages are released in either case. The fields are reset at the end, so a
// second call on the same medium frees nothing.
void ReleaseStgMedium(STGMEDIUM* pmedium) {
  if (!pmedium) return;
  IUnknown* releaser = pmedium->pUnkForRelease;
  switch (pmedium->tymed) {
    case TYMED_HGLOBAL:
      if (!releaser && pmedium->hGlobal) GlobalFree(pmedium->hGlobal);
      break;
    case TYMED_FILE:
      if (!releaser) CoTaskMemFree(pmedium->lpszFileName);
      break;
    case TYMED_ISTREAM:
      if (pmedium->pstm) pmedium->pstm->Release();
      break;
    case TYMED_ISTORAGE:
      if (pmedium->pstg) pmedium->pstg->Release();
      break;
    default: break;
  }
  if (releaser) releaser->Release();
  pmedium->tymed = TYMED_NULL;
  pmedium->hGlobal = nullptr;
  pmedium->pUnkForRelease = nullptr;
}
