// The host stand-in's objects: data object, its class factory, shell, user-
// interface service, progress meter, add-in manager and utilities add-in.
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
#include "os/memory.h"

namespace host {
namespace {

#define PAD(n) \
  HRESULT Slot##n() override { return E_NOTIMPL; }

struct OwnedVariant {
  VARIANT v;
  OwnedVariant() { VariantInit(&v); }
  explicit OwnedVariant(const VARIANT& from) {
    VariantInit(&v);
    VariantCopy(&v, &from);
  }
  OwnedVariant(const OwnedVariant& o) : OwnedVariant(o.v) {}
  OwnedVariant& operator=(const OwnedVariant& o) {
    if (this != &o) VariantCopy(&v, &o.v);
    return *this;
  }
  ~OwnedVariant() { VariantClear(&v); }
};

// Answered only by this stand-in's data objects, so FillFrom can read the
// other object's values directly without trusting an arbitrary pointer.
inline constexpr IID kOwnDataObject = MakeGuid("{4A04F0A0-E066-11D3-9397-00A0C9BBBA48}");

class DataObject : public com::ObjectRoot, public NoDispatch<IPrDataObject>, public IDataObject {
 public:
  using Interfaces = com::InterfaceTable<DataObject, IPrDataObject, com::Via<IDispatch, IPrDataObject>, IDataObject,
                                         com::AnswerAs<&kOwnDataObject, IPrDataObject>>;
  PAD(7) PAD(8) PAD(9) PAD(10) PAD(11) PAD(12) PAD(13) PAD(14) PAD(15) PAD(16) PAD(17)
  PAD(19) PAD(20) PAD(21) PAD(22) PAD(24) PAD(25) PAD(26) PAD(27) PAD(28)

  HRESULT HasFormat(WORD format, LONG* count) override {
    if (!count) return E_POINTER;
    auto it = formats_.find(format);
    *count = it == formats_.end() ? 0 : static_cast<LONG>(it->second.size());
    return S_OK;
  }
  HRESULT GetData(WORD format, VARIANT* value) override {
    if (!value) return E_POINTER;
    VariantInit(value);
    auto it = formats_.find(format);
    if (it == formats_.end() || it->second.empty()) return DV_E_FORMATETC;
    return VariantCopy(value, &it->second.front().v);
  }
  HRESULT PutData(WORD format, VARIANT value) override {
    formats_[format].emplace_back(value);
    return S_OK;
  }
  HRESULT PutDataByName(BSTR name, VARIANT value) override {
    if (!name) return E_INVALIDARG;
    named_[std::u16string(oleaut::BstrView(name))] = OwnedVariant(value);
    return S_OK;
  }
  HRESULT FillFrom(IPrDataObject* other) override {
    if (!other) return E_POINTER;
    IPrDataObject* own = nullptr;
    if (FAILED(other->QueryInterface(kOwnDataObject, reinterpret_cast<void**>(&own)))) return E_NOINTERFACE;
    auto* from = static_cast<DataObject*>(own);
    if (from == this) {
      own->Release();
      return S_OK;
    }
    for (const auto& [format, values] : from->formats_)
      for (const auto& v : values) formats_[format].push_back(v);
    for (const auto& [name, v] : from->named_) named_[name] = v;
    own->Release();
    return S_OK;
  }
  HRESULT GetDataByName(BSTR name, VARIANT* value) override {
    if (!value) return E_POINTER;
    VariantInit(value);
    auto it = named_.find(std::u16string(oleaut::BstrView(name)));
    if (it == named_.end()) return DV_E_FORMATETC;
    return VariantCopy(value, &it->second.v);
  }

  // IDataObject: what a drag carries. A format whose first value is a text
  // is offered in global memory as its UTF-8 bytes with a closing zero; the
  // receivers of a dragged result read the object itself (IPrDataObject).
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_INVALIDARG;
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
    texts_[format->cfFormat] = oleaut::BstrToUtf8(it->second.front().v.bstrVal);
    *text = &texts_[format->cfFormat];
    return S_OK;
  }

  std::map<WORD, std::vector<OwnedVariant>> formats_;
  std::map<std::u16string, OwnedVariant> named_;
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

class ProgressMeter : public com::ObjectRoot, public NoDispatch<IPrProgressMeter> {
 public:
  using Interfaces = com::InterfaceTable<ProgressMeter, IPrProgressMeter, com::Via<IDispatch, IPrProgressMeter>>;
  ProgressMeter(std::shared_ptr<ShellRecord> record, std::size_t index) : record_(std::move(record)), index_(index) {}
  PAD(8)
  HRESULT SetPosition(LONG position) override {
    record_->meters[index_].positions.push_back(position);
    return S_OK;
  }
  HRESULT End() override {
    record_->meters[index_].ended = true;
    return S_OK;
  }

 private:
  std::shared_ptr<ShellRecord> record_;
  std::size_t index_;
};

class UIService : public com::ObjectRoot, public NoDispatch<IPrUIService> {
 public:
  using Interfaces = com::InterfaceTable<UIService, IPrUIService, com::Via<IDispatch, IPrUIService>>;
  explicit UIService(std::shared_ptr<ShellRecord> record) : record_(std::move(record)) {}
  PAD(7) PAD(8) PAD(9) PAD(10)
  HRESULT CreateProgressMeter(LPCWSTR title, LONG low, LONG high, IPrProgressMeter** meter) override {
    if (!meter) return E_POINTER;
    *meter = nullptr;
    if (record_->refuseMeters) return E_FAIL;
    record_->meters.push_back(ProgressRecord{title ? std::u16string(title) : std::u16string(), low, high, {}, false});
    return com::Object<ProgressMeter>::CreateInstance(IID_IPrProgressMeter, reinterpret_cast<void**>(meter),
                                                      record_, record_->meters.size() - 1);
  }

 private:
  std::shared_ptr<ShellRecord> record_;
};

class AnalyzerUtils : public com::ObjectRoot, public NoDispatch<IPrAnalyzerUtils> {
 public:
  using Interfaces = com::InterfaceTable<AnalyzerUtils, IPrAnalyzerUtils, com::Via<IDispatch, IPrAnalyzerUtils>>;
  explicit AnalyzerUtils(std::shared_ptr<ShellRecord> record) : record_(std::move(record)) {}
  PAD(7) PAD(8) PAD(9) PAD(10) PAD(11) PAD(12) PAD(14) PAD(15) PAD(16) PAD(17) PAD(18) PAD(19)
  HRESULT CopyActiveView() override {
    ++record_->copyRequests;
    return S_OK;
  }
  HRESULT GetCopyState(LONG, LONG* flags) override {
    if (!flags) return E_POINTER;
    *flags = record_->copyFlags;
    return S_OK;
  }

 private:
  std::shared_ptr<ShellRecord> record_;
};

class AddinManager : public com::ObjectRoot, public NoDispatch<IPrAddinManager> {
 public:
  using Interfaces = com::InterfaceTable<AddinManager, IPrAddinManager, com::Via<IDispatch, IPrAddinManager>>;
  explicit AddinManager(std::shared_ptr<ShellRecord> record) : record_(std::move(record)) {}
  HRESULT GetAddin(BSTR progId, IUnknown** addin) override {
    if (!addin) return E_POINTER;
    *addin = nullptr;
    std::u16string id(oleaut::BstrView(progId));
    record_->asked.push_back(id);
    if (!record_->loaded.count(id) || id != kAnalyzerUtilsProgId) return E_FAIL;
    return com::Object<AnalyzerUtils>::CreateInstance(IID_IUnknown, reinterpret_cast<void**>(addin), record_);
  }
  HRESULT IsAddinLoaded(BSTR progId) override {
    std::u16string id(oleaut::BstrView(progId));
    record_->asked.push_back(id);
    return record_->loaded.count(id) ? S_OK : S_FALSE;
  }

 private:
  std::shared_ptr<ShellRecord> record_;
};

class Shell : public com::ObjectRoot, public NoDispatch<IPrShell> {
 public:
  using Interfaces = com::InterfaceTable<Shell, IPrShell, com::Via<IDispatch, IPrShell>>;
  explicit Shell(std::shared_ptr<ShellRecord> record) : record_(std::move(record)) {}
  HRESULT GetUIService(IPrUIService** service) override {
    if (!service) return E_POINTER;
    return com::Object<UIService>::CreateInstance(IID_IPrUIService, reinterpret_cast<void**>(service), record_);
  }
  HRESULT GetAddinManager(IPrAddinManager** manager) override {
    if (!manager) return E_POINTER;
    return com::Object<AddinManager>::CreateInstance(IID_IPrAddinManager, reinterpret_cast<void**>(manager),
                                                     record_);
  }

 private:
  std::shared_ptr<ShellRecord> record_;
};

struct Registration {
  std::mutex mu;
  DWORD cookie = 0;
};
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
  if (TheRegistration().cookie) return S_OK;
  auto* factory = com::ObjectNoLock<DataObjectFactory>::Create();
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = CoRegisterClassObject(CLSID_PrDataObject, static_cast<IClassFactory*>(factory), CLSCTX_INPROC_SERVER,
                                     REGCLS_MULTIPLEUSE, &TheRegistration().cookie);
  factory->Release();
  return hr;
}

void RevokeDataObjectClass() {
  std::lock_guard lock(TheRegistration().mu);
  if (!TheRegistration().cookie) return;
  CoRevokeClassObject(TheRegistration().cookie);
  TheRegistration().cookie = 0;
}

HRESULT CreateShell(std::shared_ptr<ShellRecord> record, IPrShell** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!record) return E_INVALIDARG;
  return com::Object<Shell>::CreateInstance(IID_IPrShell, reinterpret_cast<void**>(out), std::move(record));
}

}  // namespace host
