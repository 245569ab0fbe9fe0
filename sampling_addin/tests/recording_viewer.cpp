// The recording viewer.
#include "recording_viewer.h"

#include <mutex>

#include "MaltroveAI/ids.h"
#include "brevik/payload.h"
#include "com/connection.h"
#include "com/object.h"
#include "com/registration.h"
#include "com/runtime.h"
#include "ctlhost/control_base.h"
#include "ctlhost/factory.h"
#include "host/dispatch_stub.h"
#include "host/views.h"
#include "maltrove/data/formats.h"
#include "oleaut/smart.h"
#include "window/winuser.h"

namespace recording_viewer {
namespace {

// Implements a COM list-box control that logs host calls into a shared record, which a test reads
// afterwards. Register stores the record and offers the class through a control factory. A new
// viewer takes the record in its constructor, and AttachViewer then hands it the factory and its
// identity. FireOpen and WindowOf go from an interface pointer back to the C++ object through this
// private id, which the viewer's interface table answers with its IPrHostView face.
inline constexpr IID kOwnViewer = MakeGuid("{6AF502FF-D071-11D3-B82D-0080C7DD9973}");

// Process-wide state behind one mutex. A nonzero cookie means the class object is registered; the
// factory is created once and outlives Revoke, so a later Register reuses it.
struct Registration {
  std::mutex mutex;
  std::shared_ptr<ViewerRecord> record;
  DWORD cookie = 0;
  ctlhost::ControlFactory* factory = nullptr;
};
Registration& TheRegistration() {
  static Registration r;
  return r;
}

class Viewer : public com::ObjectRoot,
               public IPrHostView,
               public IRAVAradiv,
               public ctlhost::WindowControl,
               public com::ConnectionPointContainer {
 public:
  using Interfaces = com::InterfaceTable<Viewer, IPrHostView, com::Via<IDispatch, IPrHostView>, IRAVAradiv,
                                         CTLHOST_WINDOW_CONTROL_ENTRIES, IConnectionPointContainer,
                                         com::AnswerAs<&kOwnViewer, IPrHostView>>;
  Viewer() : point_(static_cast<IPrHostView*>(this), this, IID_IPrViewEvents) {
    AddConnectionPoint(&point_);
    std::lock_guard lock(TheRegistration().mutex);
    // The record is fixed here for the viewer's lifetime, so a later Register affects new viewers
    // only. With none registered a fresh one is made, which lets the methods use record_ without a
    // null check.
    record_ = TheRegistration().record ? TheRegistration().record : std::make_shared<ViewerRecord>();
  }
  // Subscribers are dropped and the window is destroyed before the factory announces the end under
  // this identity. factory_ is still null if AttachViewer never reached the object.
  void FinalRelease() {
    point_.UnadviseAll();
    DestroyControlWindow();
    if (factory_) factory_->FireDestroyed(identity_);
  }
  void Attach(ctlhost::ControlFactory* factory, LONG identity) {
    factory_ = factory;
    identity_ = identity;
  }

  // IDispatch of both faces: reached by slot only.
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return E_NOTIMPL;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  // IPrHostView
  HRESULT ShowDataObject(IUnknown* dataObject) override {
    record_->calls.push_back("ShowDataObject");
    CComQIPtr<IPrDataObject> data(dataObject);
    if (!data) return E_FAIL;
    Shown shown;
    for (int i = 0; i < PrSamCFFormat::kCount; ++i) {
      LONG n = 0;
      // Both a success code and a positive count are needed: S_OK with n at 0 counts as absent.
      if (SUCCEEDED(data->HasFormat(PrSamCFFormat::Instance()->GetFormat(i), &n)) && n > 0) shown.formats.push_back(i);
    }
    LONG n = 0;
    shown.framework =
        SUCCEEDED(data->HasFormat(static_cast<WORD>(RegisterClipboardFormat(kBrevikFormatNames[0])), &n)) && n > 0;
    if (const SFInfo* info = GetBREVIKInfoFromIDO(data)) shown.key = info->m_strKey.GetString();
    record_->shown.push_back(shown);
    // The list only displays the entry already stored, so a viewer without a window records and
    // answers the same. Formats 0 and 2 give one line: the word Shown, then both names, each
    // closed by a semicolon.
    if (window_) {
      std::string line = "Shown:";
      for (int f : shown.formats) line.append(" ").append(PrSamCFFormat::kNames[f]).append(";");
      SendMessageA(window_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
      SendMessageA(window_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("Key: " + shown.key).c_str()));
    }
    // Only S_OK itself keeps the data object; with another answer, S_FALSE included, the one held
    // before stays.
    if (record_->showAnswer == S_OK) shownData_ = data;
    return record_->showAnswer;
  }
  HRESULT SetViewOption(LONG_PTR, void* data) override { return data ? E_NOTIMPL : E_POINTER; }
  HRESULT GetViewOption(LONG* value) override { return value ? E_NOTIMPL : E_POINTER; }

  // IRAVAradiv
  HRESULT SetChildFrame(IUnknown* frame) override {
    record_->calls.push_back("SetChildFrame");
    record_->frame = frame;
    return S_OK;
  }
  HRESULT GetChildFrame(IUnknown**) override {
    record_->calls.push_back("GetChildFrame");
    return S_OK;
  }
  HRESULT GetCaption(BSTR* caption) override {
    record_->calls.push_back("GetCaption");
    if (!caption) return E_POINTER;
    *caption = oleaut::AllocBstr(record_->caption);
    return S_OK;
  }
  HRESULT GetHwnd(ULONG* hwnd) override {
    record_->calls.push_back("GetHwnd");
    if (!hwnd) return E_POINTER;
    *hwnd = static_cast<ULONG>(reinterpret_cast<UINT_PTR>(window_));
    return S_OK;
  }

  // The control window: a list of what it was shown.
  HWND ControlWindow() const override { return window_; }
  bool CreateControlWindow(HWND parent, const RECT& r) override {
    // WS_CHILD needs a parent, and without WS_VISIBLE the list starts hidden. The rectangle holds
    // edges while the call wants sizes: left 10 and right 110 give a width of 100.
    window_ = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VSCROLL, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    return window_ != nullptr;
  }
  void DestroyControlWindow() override {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
  }
  HRESULT SetClientSite(IOleClientSite* site) override {
    record_->calls.push_back(site ? "SetClientSite" : "SetClientSite(null)");
    return WindowControl::SetClientSite(site);
  }
  HRESULT Close(DWORD option) override {
    record_->calls.push_back("Close");
    return WindowControl::Close(option);
  }

  // Calls each subscriber that offers IPrViewEvents and goes on after a failure, keeping the first
  // one: S_OK, E_FAIL, E_POINTER yield E_FAIL. No subscribers yields S_OK.
  HRESULT Fire(IUnknown* dataObject) {
    HRESULT first = S_OK;
    point_.ForEachSink([&](IUnknown* sink) {
      CComQIPtr<IPrViewEvents> events(sink);
      if (!events) return;
      const HRESULT hr = events->OpenDataObject(dataObject);
      if (FAILED(hr) && first == S_OK) first = hr;
    });
    return first;
  }

 private:
  std::shared_ptr<ViewerRecord> record_;
  com::ConnectionPoint point_;
  HWND window_ = nullptr;
  ctlhost::ControlFactory* factory_ = nullptr;  // not counted: kept for the process
  LONG identity_ = 0;
  CComPtr<IPrDataObject> shownData_;
};

// An object that refuses the private id is not a Viewer and gives null, which is what permits the
// downcast. The returned pointer carries no reference, since own lets go on return, so the
// caller's reference must keep the object alive.
Viewer* Own(IUnknown* viewer) {
  if (!viewer) return nullptr;
  CComPtr<IPrHostView> own;
  if (FAILED(viewer->QueryInterface(kOwnViewer, reinterpret_cast<void**>(&own.p)))) return nullptr;
  return static_cast<Viewer*>(own.p);
}

HRESULT CreateViewer(REFIID riid, void** out) { return com::Object<Viewer>::CreateInstance(riid, out); }
void AttachViewer(IUnknown* control, ctlhost::ControlFactory* factory, LONG identity) {
  if (Viewer* v = Own(control)) v->Attach(factory, identity);
}

}  // namespace

HRESULT Register(std::shared_ptr<ViewerRecord> record) {
  std::lock_guard lock(TheRegistration().mutex);
  // The record is swapped before the registration steps, so the new one stays in place even when
  // an error is returned.
  TheRegistration().record = std::move(record);
  const com::ClassRegistration cls{&maltroveai::kViewerClsid,
                                   "PrRavAradiv Class",
                                   maltroveai::kViewerProgId,
                                   maltroveai::kViewerVersionIndependentProgId,
                                   nullptr,
                                   &maltroveai::LIBID_RAVARADIVLib,
                                   true};
  HRESULT hr = com::RegisterServerClass(cls, com::ModulePathOf(reinterpret_cast<const void*>(&Register)));
  // A live cookie means an earlier call already offered the class object, so it is not offered
  // twice.
  if (FAILED(hr) || TheRegistration().cookie) return hr;
  if (!TheRegistration().factory)
    TheRegistration().factory = new ctlhost::ControlFactory({&CreateViewer, &AttachViewer}, &com::ThisModule());
  return CoRegisterClassObject(maltroveai::kViewerClsid, static_cast<IClassFactory*>(TheRegistration().factory),
                               CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &TheRegistration().cookie);
}

// Living viewers keep their own share of the record; only the registration's share is dropped.
// Zeroing the cookie makes a repeated call skip the revocation and lets Register offer the class
// again.
void Revoke() {
  std::lock_guard lock(TheRegistration().mutex);
  if (TheRegistration().cookie) CoRevokeClassObject(TheRegistration().cookie);
  TheRegistration().cookie = 0;
  TheRegistration().record.reset();
}

HRESULT FireOpen(IUnknown* viewer, IUnknown* dataObject) {
  Viewer* v = Own(viewer);
  return v ? v->Fire(dataObject) : E_INVALIDARG;
}

HWND__* WindowOf(IUnknown* viewer) {
  Viewer* v = Own(viewer);
  return v ? v->ControlWindow() : nullptr;
}

}  // namespace recording_viewer
