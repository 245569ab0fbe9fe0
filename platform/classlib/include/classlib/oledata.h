// COleDataObject: a wrapper over a data object that reads a clipboard format
// held in global memory. Attach borrows (or, with autoRelease, keeps a
// reference it releases); IsDataAvailable asks the object; GetGlobalData
// answers a copy of the memory block that the caller frees with GlobalFree.
#pragma once

#include "classlib/cstring.h"
#include "com/data.h"
#include "os/memory.h"

class COleDataObject {
 public:
  COleDataObject() = default;
  ~COleDataObject();
  COleDataObject(const COleDataObject&) = delete;
  COleDataObject& operator=(const COleDataObject&) = delete;
  void Attach(IDataObject* dataObject, BOOL autoRelease = TRUE);
  IDataObject* Detach();
  void Release();
  IDataObject* GetIDataObject(BOOL addRef);
  BOOL IsDataAvailable(CLIPFORMAT format, FORMATETC* formatEtc = nullptr);
  // A copy of the format's global memory; null when it is not offered in
  // global memory.
  HGLOBAL GetGlobalData(CLIPFORMAT format, FORMATETC* formatEtc = nullptr);
  BOOL GetData(CLIPFORMAT format, STGMEDIUM* medium, FORMATETC* formatEtc = nullptr);

 private:
  IDataObject* object_ = nullptr;
  BOOL autoRelease_ = FALSE;
};
