// The host stand-in's data object and its class factory.
#include "host/standin.h"

#include <cstring>
#include <map>
#include <string>
#include <mutex>

#include "com/data.h"
#include "com/factory.h"
#include "com/object.h"
#include "com/runtime.h"
#include "host/dispatch_stub.h"
#include "internal.h"
#include "os/clipboard.h"
#include "os/memory.h"
#include "oleaut/safearray.h"

namespace host {
namespace {

// Keeps lists of VARIANT values per clipboard format, together with a list of attached
// IDataObjects, and gives COM a class factory that makes such objects. A lookup tries the object's
// own values first and then the attachments in the order they were added, reading another object
// of this class directly and an outside one through global memory. The IDataObject side goes the
// other way and turns a stored text into UTF-8 bytes. Registering and revoking the class share one
// cookie under one mutex.
#define PAD(n) \
  HRESULT Slot##n() override { return E_NOTIMPL; }

using detail::OwnedVariant;

// Answered only by this stand-in's data objects, so FillFrom can read the
// other object's values directly without trusting an arbitrary pointer.
inline constexpr IID kOwnDataObject = MakeGuid("{4A04F0A0-E066-11D3-9397-00A0C9BBBA48}");

// The interface table answers the private IID with the IPrDataObject base of this class. FillFrom
// and OwnOf rely on that when they static_cast the pointer back to DataObject, so the entry must
// keep naming that base.
class DataObject : public com::ObjectRoot, public NoDispatch<IPrDataObject>, public IDataObject {
 public:
  using Interfaces = com::InterfaceTable<DataObject, IPrDataObject, com::Via<IDispatch, IPrDataObject>, IDataObject,
                                         com::AnswerAs<&kOwnDataObject, IPrDataObject>>;
  // clang-format off
  PAD(7) PAD(8) PAD(9) PAD(10) PAD(11) PAD(12) PAD(14) PAD(15) PAD(17)
  PAD(19) PAD(20) PAD(21) PAD(25) PAD(26) PAD(27) PAD(28)
      // clang-format on

      HRESULT HasFormat(WORD format, LONG* count) override {
    if (!count) return E_POINTER;
    auto it = formats_.find(format);
    *count = it == formats_.end() ? 0 : static_cast<LONG>(it->second.size());
    // Attachments are asked only when the object has no value of its own. Two PutData calls for
    // one format therefore give 2, whatever the attachments hold, while an outside attachment
    // counts as 1. A format found nowhere is still S_OK with a count of 0, so callers have to read
    // the count.
    if (*count > 0) return S_OK;
    for (const auto& data : attached_) {
      if (DataObject* own = OwnOf(data)) {
        if (SUCCEEDED(own->HasFormat(format, count)) && *count > 0) return S_OK;
        *count = 0;
      } else {
        FORMATETC f{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        if (data->QueryGetData(&f) == S_OK) {
          *count = 1;
          return S_OK;
        }
      }
    }
    return S_OK;
  }
  HRESULT GetData(WORD format, VARIANT* value) override {
    if (!value) return E_POINTER;
    VariantInit(value);
    auto it = formats_.find(format);
    // Only the first value is handed out. After PutData with 1 and then 2 under one format, this
    // returns 1 although HasFormat reports 2.
    if (it != formats_.end() && !it->second.empty()) return VariantCopy(value, &it->second.front().v);
    for (const auto& data : attached_) {
      if (DataObject* own = OwnOf(data)) {
        if (own->GetData(format, value) == S_OK) return S_OK;
      } else if (AttachedText(data, format, value) == S_OK) {
        return S_OK;
      }
    }
    return DV_E_FORMATETC;
  }
  HRESULT GetDataByName(BSTR name, VARIANT* value) override {
    if (!value) return E_POINTER;
    VariantInit(value);
    const WORD word = WordOf(name);
    return word ? GetData(word, value) : DV_E_FORMATETC;
  }
  HRESULT PutData(WORD format, VARIANT value) override {
    formats_[format].emplace_back(value);
    return S_OK;
  }
  HRESULT PutDataByName(BSTR name, VARIANT value) override {
    const WORD word = WordOf(name);
    if (!word) return E_INVALIDARG;
    auto& values = formats_[word];
    // Unlike PutData, which appends, this replaces the whole list, so the new value becomes the
    // one GetData returns.
    values.clear();
    values.emplace_back(value);
    return S_OK;
  }
  HRESULT FillFrom(IPrDataObject* other, LONG) override {
    if (!other) return E_POINTER;
    CComPtr<IPrDataObject> own;
    if (FAILED(other->QueryInterface(kOwnDataObject, reinterpret_cast<void**>(&own.p)))) return E_NOINTERFACE;
    auto* from = static_cast<DataObject*>(own.p);
    // Filling from itself would push into the very vectors being walked below, and a reallocation
    // would invalidate the loop's iterators.
    if (from == this) return S_OK;
    for (const auto& [format, values] : from->formats_)
      for (const auto& v : values) formats_[format].push_back(v);
    for (const auto& data : from->attached_) attached_.push_back(data);
    return S_OK;
  }
  HRESULT GetAttached(VARIANT* objects, LONG* count) override {
    if (!objects || !count) return E_POINTER;
    VariantInit(objects);
    *count = 0;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(attached_.size()));
    if (!array) return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(attached_.size()); ++i) {
      IUnknown* item = attached_[static_cast<std::size_t>(i)];
      HRESULT hr = SafeArrayPutElement(array, &i, item);
      if (FAILED(hr)) {
        // Destroying the array also releases the elements already put in. The variant is filled
        // only after the loop, so a failure leaves it empty with a count of 0.
        SafeArrayDestroy(array);
        return hr;
      }
    }
    objects->vt = VT_ARRAY | VT_UNKNOWN;
    objects->parray = array;
    *count = static_cast<LONG>(attached_.size());
    return S_OK;
  }
  HRESULT Attach(IDataObject* data) override {
    if (!data) return E_POINTER;
    attached_.emplace_back(data);
    return S_OK;
  }

  // IDataObject: what a drag carries. A format whose first value is a text
  // is offered in global memory as its UTF-8 bytes with a closing zero; the
  // receivers of a dragged result read the object itself (IPrDataObject).
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_INVALIDARG;
    // The medium is emptied before the lookup, so a caller that releases it after an error finds
    // TYMED_NULL. A null pUnkForRelease leaves the receiver to free the block through
    // ReleaseStgMedium.
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
    const std::string* text = nullptr;
    HRESULT hr = TextOf(format, &text);
    if (FAILED(hr)) return hr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text->size() + 1);
    if (!block) return E_OUTOFMEMORY;
    auto* bytes = static_cast<char*>(GlobalLock(block));
    std::memcpy(bytes, text->c_str(), text->size() + 1);
    GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* format) override {
    const std::string* text = nullptr;
    // Runs the same lookup as GetData, so the two agree on what is offered. A format holding a
    // number is refused here even though HasFormat counts it.
    return TextOf(format, &text);
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

  // Both IDispatch-free bases answer through the one identity.
  using NoDispatch<IPrDataObject>::GetData;

 private:
  // The text offered under a format, kept as UTF-8 so the pointer stays valid.
  HRESULT TextOf(FORMATETC* format, const std::string** text) {
    if (!format) return E_INVALIDARG;
    if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    auto it = formats_.find(format->cfFormat);
    if (it == formats_.end() || it->second.empty() || it->second.front().v.vt != VT_BSTR) return DV_E_FORMATETC;
    // Converted anew on each call, so a value replaced through PutDataByName is not answered with
    // old text. Another call for the same format rewrites the string behind an earlier pointer;
    // other formats leave it alone.
    texts_[format->cfFormat] = oleaut::BstrToUtf8(it->second.front().v.bstrVal);
    *text = &texts_[format->cfFormat];
    return S_OK;
  }

  // Zero stands for no format, whether the name is null or empty or the registration failed.
  // GetDataByName turns it into DV_E_FORMATETC and PutDataByName into E_INVALIDARG.
  static WORD WordOf(BSTR name) {
    if (!name || !*name) return 0;
    return static_cast<WORD>(RegisterClipboardFormat(oleaut::BstrToUtf8(name).c_str()));
  }
  // This stand-in's own data object behind an attached one, or null.
  DataObject* OwnOf(IDataObject* data) const {
    CComPtr<IPrDataObject> own;
    if (FAILED(data->QueryInterface(kOwnDataObject, reinterpret_cast<void**>(&own.p)))) return nullptr;
    return static_cast<DataObject*>(own.p);  // the attachment keeps it alive
  }
  // A text an outside data object offers in global memory, as a BSTR.
  static HRESULT AttachedText(IDataObject* data, WORD format, VARIANT* value) {
    FORMATETC f{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&f, &medium) != S_OK) return DV_E_FORMATETC;
    HRESULT hr = DV_E_FORMATETC;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
      const SIZE_T size = GlobalSize(medium.hGlobal);
      const auto* bytes = static_cast<const char*>(GlobalLock(medium.hGlobal));
      if (bytes) {
        // The block may be larger than the text or lack a closing zero, so the scan stops at its
        // size. A 16-byte block starting with "abc" and a zero yields 3 characters.
        std::string text(bytes, strnlen(bytes, size));
        GlobalUnlock(medium.hGlobal);
        value->vt = VT_BSTR;
        value->bstrVal = oleaut::AllocBstrUtf8(text);
        hr = value->bstrVal ? S_OK : E_OUTOFMEMORY;
        if (FAILED(hr)) value->vt = VT_EMPTY;
      }
    }
    // Reached with whatever medium the other object returned, including kinds not read here,
    // because a successful GetData makes this side its owner.
    ReleaseStgMedium(&medium);
    return hr;
  }

  std::map<WORD, std::vector<OwnedVariant>> formats_;
  std::vector<CComPtr<IDataObject>> attached_;
  std::map<WORD, std::string> texts_;
};

class DataObjectFactory : public com::FactoryRoot {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return com::Object<DataObject>::CreateInstance(riid, out);
  }
};

struct Registration {
  std::mutex mu;
  DWORD cookie = 0;
};
// Allocated once and never deleted, so the mutex is still usable while static destructors run.
Registration& TheRegistration() {
  static auto* r = new Registration;
  return *r;
}

}  // namespace

HRESULT CreateDataObject(IPrDataObject** out) {
  if (!out) return E_POINTER;
  return com::Object<DataObject>::CreateInstance(IID_IPrDataObject, reinterpret_cast<void**>(out));
}

HRESULT RegisterDataObjectClass() {
  std::lock_guard lock(TheRegistration().mu);
  // Registrations are not counted: after two calls here a single revoke takes the class away.
  if (TheRegistration().cookie) return S_OK;
  auto* factory = com::ObjectNoLock<DataObjectFactory>::Create();
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = CoRegisterClassObject(CLSID_PrDataObject, static_cast<IClassFactory*>(factory), CLSCTX_INPROC_SERVER,
                                     REGCLS_MULTIPLEUSE, &TheRegistration().cookie);
  // Drops only the reference from Create; COM holds its own on the factory until the class is
  // revoked.
  factory->Release();
  return hr;
}

void RevokeDataObjectClass() {
  std::lock_guard lock(TheRegistration().mu);
  if (!TheRegistration().cookie) return;
  CoRevokeClassObject(TheRegistration().cookie);
  TheRegistration().cookie = 0;
}

}  // namespace host
