// PrPollard: the aggregatable wizard object, its run, its class factory, the
// type library POLLARDLib as tables, and the server's exports.

#include "classlib/module.h"
#include "com/factory.h"
#include "com/registration.h"
#include "com/runtime.h"
#include "dialog.h"
#include "merge_wizard/pollard.h"
#include "oleaut/bstr.h"
#include "oleaut/errorinfo.h"
#include "oleaut/propertybag.h"
#include "oleaut/typeinfo_dispatch.h"

namespace pollard {
namespace {

const GUID* const kInterfaceBase[] = {&IID_IDispatch};
const GUID* const kClassInterfaces[] = {&IID_IPrPollard};
const INT kClassInterfaceFlags[] = {IMPLTYPEFLAG_FDEFAULT};
const oleaut::TypeDescription kTypes[] = {
    {&IID_IPrPollard,
     u"IPrPollard",
     TKIND_DISPATCH,
     static_cast<WORD>(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION),
     u"IPrPollard Interface",
     {},
     kInterfaceBase},
    {&CLSID_PrPollard,
     u"PrPollard",
     TKIND_COCLASS,
     TYPEFLAG_FCANCREATE,
     u"PrPollard Class",
     {},
     kClassInterfaces,
     kClassInterfaceFlags},
};
const oleaut::TypeLibrary kLibrary{&LIBID_POLLARDLib, u"POLLARDLib", 1, 0, 0x409, u"Pollard 1.0 Type Library", kTypes};

// The string belongs to this function: VariantClear frees it after the write, whether the write
// succeeded or not.
HRESULT WriteText(IPropertyBag* bag, const char16_t* key, const CString& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = oleaut::AllocBstrUtf8(static_cast<const char*>(text));
  HRESULT hr = bag->Write(key, &v);
  VariantClear(&v);
  return hr;
}

// A VT_I4 value owns no memory, so nothing needs clearing afterwards.
HRESULT WriteNumber(IPropertyBag* bag, const char16_t* key, int value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return bag->Write(key, &v);
}

// Shell -> Addin Manager -> the help add-in by ProgID -> its help service.
void FindHelpService(IPrShell* shell, PrHelpService** help) {
  // Each failure on the way returns silently and leaves the caller's pointer as it was. The dialog
  // then runs with its help requests doing nothing.
  CComPtr<IPrAddinManager> manager;
  if (FAILED(shell->GetAddinManager(&manager)) || !manager) return;
  LPOLESTR progId = nullptr;
  if (FAILED(ProgIDFromCLSID(CLSID_PrHelpAddin, &progId)) || !progId) return;
  // The ProgID comes in task memory while GetAddin is given a BSTR, so the text is copied and each
  // form is freed by its own function.
  BSTR name = SysAllocString(progId);
  CoTaskMemFree(progId);
  CComPtr<IUnknown> addin;
  HRESULT hr = manager->GetAddin(name, &addin);
  SysFreeString(name);
  if (FAILED(hr) || !addin) return;
  addin->QueryInterface(IID_PrHelpService, reinterpret_cast<void**>(help));
}

// One object with two IUnknown faces. The methods inherited through the public interfaces forward
// to outer_, which is the aggregate's controlling object or, standing alone, the object's own
// inner_. Only inner_ really counts references and finds interfaces.
class PrPollard final : public oleaut::DispatchFromTypeLibrary<IPrWizard, &LIBID_PrHostLib>,
                        public oleaut::DispatchFromTypeLibrary<IPrPollard, &LIBID_POLLARDLib>,
                        public ISupportErrorInfo {
 public:
  // outer: the controlling object of an aggregate, or null.
  explicit PrPollard(IUnknown* outer) : inner_(this), outer_(outer ? outer : &inner_) { com::ThisModule().Lock(); }
  // Pairs with the Lock in the constructor, so the module's lock count covers the object's whole
  // life.
  ~PrPollard() { com::ThisModule().Unlock(); }
  PrPollard(const PrPollard&) = delete;
  PrPollard& operator=(const PrPollard&) = delete;

  // The way past the forwarding: the factory needs the object's own unknown, because the public
  // methods would lead to the outer object.
  IUnknown* Inner() { return &inner_; }

  HRESULT QueryInterface(REFIID riid, void** out) override { return outer_->QueryInterface(riid, out); }
  ULONG AddRef() override { return outer_->AddRef(); }
  ULONG Release() override { return outer_->Release(); }

  // Answers E_INVALIDARG without a property bag, S_FALSE when the dialog ends with anything but
  // OK, and otherwise S_OK or the first failed write.
  HRESULT Run(LONG_PTR, IUnknown* shell, IUnknown* bagObject, LONG_PTR, LONG_PTR, LONG_PTR) override {
    // Must come before the library guard, which changes and later restores the resource handle of
    // whichever module is current. Locals die in reverse order, so the guard still finds this
    // module current when it ends.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CComPtr<IPropertyBag> bag;
    if (!bagObject || FAILED(bagObject->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(&bag))) || !bag)
      return E_INVALIDARG;
    // Declared before the dialog so that the library's resources stay in use until the dialog is
    // gone.
    ResourceLibraryGuard library(ProgramFile());
    MergeOptionsDlg dialog;
    VARIANT name;
    VariantInit(&name);
    // A missing key leaves the result name empty, and so does a value that is not a string.
    if (bag->Read(kResultName, &name, nullptr) == S_OK) {
      dialog.m_resultName = "";
      // The text keeps every character: this system's strings are UTF-8.
      if (name.vt == VT_BSTR) dialog.m_resultName = oleaut::BstrToUtf8(name.bstrVal).c_str();
    }
    VariantClear(&name);
    // The shell is optional: without it m_help stays null and the dialog still works.
    if (shell) {
      shell->QueryInterface(IID_IPrShell, reinterpret_cast<void**>(&dialog.m_shell.p));
      if (dialog.m_shell) FindHelpService(dialog.m_shell, &dialog.m_help);
    }
    // Leaving here on Cancel keeps the caller's bag exactly as it was, since nothing has been
    // written yet.
    if (dialog.DoModal() != IDOK) return S_FALSE;
    // Every key is written; the first failed write is the answer, so a
    // caller never takes a half-written bag for a complete one.
    const HRESULT results[] = {
        WriteText(bag, kResultName, dialog.m_resultName),
        WriteNumber(bag, kModuleCheck, dialog.m_moduleId),
        WriteNumber(bag, kProcessCheck, dialog.m_processId),
        WriteNumber(bag, kMergeModuleInstances, dialog.m_uniteModules),
        WriteNumber(bag, kMergeProcessInstances, dialog.m_uniteProcesses),
        WriteNumber(bag, kShowLog, dialog.m_showLog),
        WriteNumber(bag, kShowInfo, dialog.m_showInfo),
    };
    // Braced initialisers run left to right, so the array is in writing order. If the second and
    // fifth writes fail, the second one's code is returned, although all seven were attempted.
    for (HRESULT hr : results)
      if (FAILED(hr)) return hr;
    return S_OK;
  }
  HRESULT Configure(LONG_PTR) override { return E_NOTIMPL; }

  // Only IPrPollard is reported as giving rich error information; IPrWizard gets S_FALSE.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_IPrPollard ? S_OK : S_FALSE; }

 private:
  // The object's own IUnknown: counts and answers for the whole object.
  struct InnerUnknown final : IUnknown {
    explicit InnerUnknown(PrPollard* o) : owner(o) {}
    // Asking for IUnknown yields this inner object, while other interfaces come from the owner.
    // Both dispatch bases derive from IDispatch, so a plain IDispatch request is settled in favour
    // of IPrPollard.
    HRESULT QueryInterface(REFIID riid, void** out) override {
      if (!out) return E_POINTER;
      *out = nullptr;
      if (riid == IID_IUnknown)
        *out = static_cast<IUnknown*>(this);
      else if (riid == IID_IPrWizard)
        *out = static_cast<IPrWizard*>(owner);
      else if (riid == IID_IPrPollard || riid == IID_IDispatch)
        *out = static_cast<IPrPollard*>(owner);
      else if (riid == IID_ISupportErrorInfo)
        *out = static_cast<ISupportErrorInfo*>(owner);
      else
        return E_NOINTERFACE;
      // The call is virtual, so the reference lands where it belongs: for IUnknown on refs here,
      // for the other interfaces on outer_ through the owner's AddRef.
      static_cast<IUnknown*>(*out)->AddRef();
      return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    // This object is a member of its owner and dies in the delete, so the count is returned from a
    // local copy.
    ULONG Release() override {
      ULONG n = --refs;
      if (n == 0) delete owner;
      return n;
    }
    PrPollard* owner;
    std::atomic<ULONG> refs{0};
  };

  InnerUnknown inner_;
  IUnknown* outer_;
};

class PollardFactory : public com::FactoryRoot {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // An aggregating caller must ask for IUnknown, the one interface that reaches the inner object
    // without passing through the outer.
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) PrPollard(outer);
    if (!object) return E_OUTOFMEMORY;
    IUnknown* inner = object->Inner();
    // A new object starts at 0 references. The temporary one takes it to 1, a successful query to
    // 2, and the release back to 1. If the query fails, the same release reaches 0 and deletes the
    // object.
    inner->AddRef();
    HRESULT hr = inner->QueryInterface(riid, out);
    inner->Release();
    return hr;
  }
  static IClassFactory* Make() { return com::ObjectNoLock<PollardFactory>::Create(); }
};

const com::ServerClass kClasses[] = {
    {{&CLSID_PrPollard, "PrPollard Class", "Pollard.PrPollard.1", "Pollard.PrPollard", com::kThreadingApartment,
      &LIBID_POLLARDLib, true},
     &PollardFactory::Make},
};

// The library's own type information is found in this process without the
// registry too, while the library is loaded: the table leaves the process's
// list when the library is unloaded, so no later lookup reads unmapped memory.
struct OwnTypeLibrary {
  OwnTypeLibrary() { oleaut::AddTypeLibrary(&kLibrary); }
  ~OwnTypeLibrary() { oleaut::RemoveTypeLibrary(&kLibrary); }
  OwnTypeLibrary(const OwnTypeLibrary&) = delete;
  OwnTypeLibrary& operator=(const OwnTypeLibrary&) = delete;
};
const OwnTypeLibrary kOwnTypeLibrary;

}  // namespace
}  // namespace pollard

#define POLLARD_EXPORT extern "C" __attribute__((visibility("default")))

POLLARD_EXPORT const oleaut::TypeLibrary* PelorinTypeLibrary() { return &pollard::kLibrary; }
POLLARD_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  return com::ServerGetClassObject(pollard::kClasses, clsid, riid, out);
}
POLLARD_EXPORT HRESULT DllCanUnloadNow() { return com::ServerCanUnloadNow(); }
POLLARD_EXPORT HRESULT DllRegisterServer() {
  HRESULT hr = com::ServerRegister(pollard::kClasses, reinterpret_cast<const void*>(&DllGetClassObject));
  // The type library is registered only once the classes are in place.
  if (FAILED(hr)) return hr;
  return oleaut::RegisterTypeLibrary(&pollard::kLibrary, reinterpret_cast<const void*>(&DllGetClassObject));
}
POLLARD_EXPORT HRESULT DllUnregisterServer() {
  // Both removals are attempted even if the first fails; the class failure takes precedence in the
  // answer.
  HRESULT hr = com::ServerUnregister(pollard::kClasses);
  HRESULT typeLib = oleaut::UnregisterTypeLibrary(&pollard::kLibrary);
  return FAILED(hr) ? hr : typeLib;
}
