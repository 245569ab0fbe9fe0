// COleDataObject: formats held in global memory, read through IDataObject.
#include "classlib/oledata.h"

#include <cstring>

// Reads clipboard formats from a data object behind an IDataObject pointer. Whether the wrapper
// releases that pointer is settled at Attach, which adds no reference itself; Detach hands the
// pointer back without releasing it. Every read first fills in a format description, and
// GetGlobalData builds on GetData to return a block the caller must free.
COleDataObject::~COleDataObject() { Release(); }

void COleDataObject::Attach(IDataObject* dataObject, BOOL autoRelease) {
  Release();
  object_ = dataObject;
  autoRelease_ = autoRelease;
}

IDataObject* COleDataObject::Detach() {
  IDataObject* o = object_;
  object_ = nullptr;
  autoRelease_ = FALSE;
  return o;
}

void COleDataObject::Release() {
  if (object_ && autoRelease_) object_->Release();
  object_ = nullptr;
  autoRelease_ = FALSE;
}

IDataObject* COleDataObject::GetIDataObject(BOOL addRef) {
  if (object_ && addRef) object_->AddRef();
  return object_;
}

namespace {
FORMATETC Fill(CLIPFORMAT format, const FORMATETC* given) {
  // Only the format is replaced in a given description; its aspect and medium are kept.
  if (given) {
    FORMATETC f = *given;
    f.cfFormat = format;
    return f;
  }
  return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}
}  // namespace

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format, FORMATETC* formatEtc) {
  if (!object_) return FALSE;
  FORMATETC f = Fill(format, formatEtc);
  // Compared with S_OK exactly, because S_FALSE would pass a SUCCEEDED test.
  return object_->QueryGetData(&f) == S_OK;
}

BOOL COleDataObject::GetData(CLIPFORMAT format, STGMEDIUM* medium, FORMATETC* formatEtc) {
  if (!object_ || !medium) return FALSE;
  FORMATETC f = Fill(format, formatEtc);
  *medium = STGMEDIUM{};
  return SUCCEEDED(object_->GetData(&f, medium));
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format, FORMATETC* formatEtc) {
  STGMEDIUM m{};
  if (!GetData(format, &m, formatEtc)) return nullptr;
  if (m.tymed != TYMED_HGLOBAL || !m.hGlobal) {
    // The data may have come in another medium, which still has to be released.
    ReleaseStgMedium(&m);
    return nullptr;
  }
  // A copy the caller owns: the medium's block may belong to the object.
  SIZE_T n = GlobalSize(m.hGlobal);
  // A movable block of size 0 cannot be locked, so an empty source gets one byte.
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, n ? n : 1);
  const void* src = GlobalLock(m.hGlobal);
  void* dst = copy ? GlobalLock(copy) : nullptr;
  if (src && dst && n) std::memcpy(dst, src, n);
  if (dst) GlobalUnlock(copy);
  if (src) GlobalUnlock(m.hGlobal);
  // Comes after the copy, as it may free the source block.
  ReleaseStgMedium(&m);
  // If either lock failed the copy was not filled, so it is freed rather than returned.
  if (!src || !dst) {
    if (copy) GlobalFree(copy);
    return nullptr;
  }
  return copy;
}
