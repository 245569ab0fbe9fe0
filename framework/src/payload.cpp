// Framework payloads, the framework's clipboard formats and the packing of
// an SFInfo into a host data object through the add-in's sampling object.
#include "brevik/payload.h"

#include <cstring>

#include "brevik/component.h"
#include "brevik/samobject.h"
#include "classlib/oledata.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "os/clipboard.h"
#include "os/memory.h"

// Carries an SFInfo through a host data object and reads it back. Packing wraps the payload
// pointer in an in-process sampling object and stores that as an IUnknown variant under a
// registered clipboard format; reading reverses the steps and checks the payload's type. An SFInfo
// owns its create context but merely refers to its data source and theme. Its name lookups go
// through the factory found by the info's GUID.
SFCreateContext::SFCreateContext(int themeIndex, int presentationIndex, bool searchLive, bool createOnTheme,
                                 bool anySourceOfFactory, SFTheme* theme)
    : m_nThemeIndex(themeIndex),
      m_pTheme(theme),
      m_nPresentationIndex(presentationIndex),
      m_bSearchLive(searchLive),
      m_bCreateOnTheme(createOnTheme),
      m_bAnySourceOfFactory(anySourceOfFactory) {}

SFInfo::SFInfo(const GUID* factoryId) : m_FactoryID(factoryId ? *factoryId : GUID_NULL) {}

// The create context is cloned because each SFInfo deletes its own; sharing it would free it
// twice. The data source and theme pointers are shared with the original.
SFInfo::SFInfo(const SFInfo& other)
    : SFObject(other),
      m_FactoryID(other.m_FactoryID),
      m_pDataSource(other.m_pDataSource),
      m_pTheme(other.m_pTheme),
      m_strKey(other.m_strKey),
      m_pCreateContext(other.m_pCreateContext ? new SFCreateContext(*other.m_pCreateContext) : nullptr) {}

SFInfo& SFInfo::operator=(const SFInfo& other) {
  if (this == &other) return *this;
  m_FactoryID = other.m_FactoryID;
  m_pDataSource = other.m_pDataSource;
  m_pTheme = other.m_pTheme;
  m_strKey = other.m_strKey;
  SetCreateContext(other.m_pCreateContext ? new SFCreateContext(*other.m_pCreateContext) : nullptr);
  return *this;
}

SFInfo::~SFInfo() { delete m_pCreateContext; }

// Takes ownership of context and frees the previous one; null just clears it.
void SFInfo::SetCreateContext(SFCreateContext* context) {
  // Setting the pointer already held must do nothing, or the delete below would leave the member
  // pointing at freed memory.
  if (context == m_pCreateContext) return;
  delete m_pCreateContext;
  m_pCreateContext = context;
}

namespace {
// A negative lookup result becomes 0 while 3 stays 3, so callers cannot tell a failed lookup from
// index 0.
int NonNegative(int v) { return v < 0 ? 0 : v; }
}  // namespace

int SFInfo::GetThemeIDByName(CString& name) {
  SFComponentFactory* f = SFComponentRepository::Instance()->GetComponentFactory(&m_FactoryID);
  return f ? NonNegative(f->GetThemeIDFromName(name)) : 0;
}

int SFInfo::GetPresentationIDByName(int theme, CString& name) {
  SFComponentFactory* f = SFComponentRepository::Instance()->GetComponentFactory(&m_FactoryID);
  return f ? NonNegative(f->GetPresIDFromName(theme, name)) : 0;
}

int SFInfo::GetPresentationIDByName(CString& theme, CString& name) {
  SFComponentFactory* f = SFComponentRepository::Instance()->GetComponentFactory(&m_FactoryID);
  // The theme index reaches the second lookup as found; only the final presentation index is
  // raised to 0.
  return f ? NonNegative(f->GetPresIDFromName(f->GetThemeIDFromName(theme), name)) : 0;
}

BrevikCFFormat* BrevikCFFormat::m_pInstance = nullptr;

BrevikCFFormat::BrevikCFFormat() {
  // Registering the same name again yields the same id, which lets separately built modules agree
  // on a format; registered ids fit in a WORD.
  for (int i = 0; i < kCount; ++i) m_formats[i] = static_cast<WORD>(RegisterClipboardFormatA(kBrevikFormatNames[i]));
}

BrevikCFFormat* BrevikCFFormat::Instance() {
  if (!m_pInstance) m_pInstance = new BrevikCFFormat;
  return m_pInstance;
}

namespace {

// The sampling object held under the framework format: present (count of
// at least one) and answering ISAMObject, else null.
CComPtr<ISAMObject> HeldSamplingObject(IPrDataObject* dataObject, WORD format) {
  CComPtr<ISAMObject> sam;
  VARIANT v;
  // Initialised first so that a failed GetData leaves an empty variant and the function answers
  // null.
  VariantInit(&v);
  dataObject->GetData(format, &v);
  // QueryInterface takes its own reference, so the result outlives the VariantClear below, which
  // drops the variant's.
  if (v.vt == VT_UNKNOWN && v.punkVal) v.punkVal->QueryInterface(IID_ISAMObject, reinterpret_cast<void**>(&sam.p));
  VariantClear(&v);
  return sam;
}

}  // namespace

bool PackPayload2IDO(IPrDataObject* dataObject, WORD format, SFObject* payload) {
  if (!dataObject) return false;
  LONG count = 0;
  if (FAILED(dataObject->HasFormat(format, &count))) return false;
  if (count >= 1) {
    // Only a real sampling object may take the payload; anything else under
    // the format (a drop from elsewhere) leaves the payload with the caller.
    CComPtr<ISAMObject> sam = HeldSamplingObject(dataObject, format);
    if (!sam) return false;
    return SUCCEEDED(sam->SetObject(payload));
  }
  // In-process only: the object will delete a pointer of this process.
  CComPtr<ISAMObject> sam;
  if (FAILED(CoCreateInstance(CLSID_PrSamObject, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_ISAMObject,
                              reinterpret_cast<void**>(&sam.p))) ||
      !sam)
    return false;
  if (FAILED(sam->SetObject(payload))) return false;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = sam.p;
  // The variant needs a reference of its own: VariantClear releases one and sam releases another
  // when it goes out of scope.
  sam.p->AddRef();
  dataObject->PutData(format, v);
  VariantClear(&v);
  return true;
}

SFObject* GetPayloadFromIDO(IPrDataObject* dataObject, WORD format) {
  if (!dataObject) return nullptr;
  LONG count = 0;
  // Exactly one entry is required, which is stricter than packing: a count of 2 is turned away
  // here.
  if (FAILED(dataObject->HasFormat(format, &count)) || count != 1) return nullptr;
  CComPtr<ISAMObject> sam = HeldSamplingObject(dataObject, format);
  if (!sam) return nullptr;
  SFObject* payload = nullptr;
  if (FAILED(sam->GetObject(&payload))) return nullptr;
  // The payload stays with the sampling object held by the data object, so callers borrow the
  // pointer and must not delete it.
  return payload;
}

bool PackBREVIKInfo2IDO(IPrDataObject* dataObject, SFInfo* info) {
  return PackPayload2IDO(dataObject, BrevikCFFormat::Instance()->GetFormat(0), info);
}

SFInfo* GetBREVIKInfoFromIDO(IPrDataObject* dataObject) {
  // A payload of another type gives null, just like a missing one.
  return dynamic_cast<SFInfo*>(GetPayloadFromIDO(dataObject, BrevikCFFormat::Instance()->GetFormat(0)));
}

CString GetOleFileNameFromIDO(COleDataObject* dataObject) {
  if (!dataObject) return CString();
  const CLIPFORMAT format = BrevikCFFormat::Instance()->GetFormat(1);
  if (!dataObject->IsDataAvailable(format)) return CString();
  HGLOBAL block = dataObject->GetGlobalData(format);
  if (!block) return CString();
  CString text;
  if (const char* p = static_cast<const char*>(GlobalLock(block))) {
    // The block need not be terminated: read no further than its size.
    const SIZE_T size = GlobalSize(block);
    // Stops at the first null byte or at the block's end: a 260-byte block starting with "a.txt"
    // and a null gives 5 characters, and a 4-byte block "abcd" without one gives 4.
    text = CString(p, static_cast<int>(strnlen(p, size)));
    GlobalUnlock(block);
  }
  // GetGlobalData hands the block over to the caller, so it is freed here even when locking
  // failed.
  GlobalFree(block);
  return text;
}
