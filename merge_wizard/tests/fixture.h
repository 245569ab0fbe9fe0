// Test doubles of a wizard run: a property bag that records its writes and
// can refuse one key, a shell whose add-in manager hands out the help
// add-in by its ProgID, scripted dialog steps, and a fixture that makes the
// wizard through its class factory in a registry of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "com/object.h"
#include "com/registration.h"
#include "com/runtime.h"
#include "host/standin.h"
#include "host/views.h"
#include "merge_wizard/pollard.h"
#include "oleaut/bstr.h"
#include "oleaut/propertybag.h"
#include "registry/registry.h"
#include "window/system.h"

// A test run goes from Run, which installs a script on the modal dialog and calls the wizard, to
// Play, which turns Step values into clicks, text and key presses. What the wizard then writes
// lands in Bag::writes, and tests compare that list with the one Keys builds. Shell and the
// managers it creates share one HelpRecord, so a test holding the shell can read what the help
// add-in recorded. SetUp has to point PELORIN_HOME at a new directory before COM starts and the
// first registry text is written.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out);
extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();

namespace pollard_test {

// A value in a bag: text or a 32-bit number.
struct Value {
  VARTYPE vt = VT_EMPTY;
  std::string text{};
  LONG number = 0;
  // The type takes part in the comparison, so Text("") and Number(0) differ although both hold an
  // empty text and a zero.
  bool operator==(const Value&) const = default;
};
inline Value Text(std::string s) { return {VT_BSTR, std::move(s), 0}; }
inline Value Number(LONG n) { return {VT_I4, {}, n}; }
// GoogleTest prints values through this when a comparison fails: Number(5) appears as 5 (vt 3).
inline std::ostream& operator<<(std::ostream& o, const Value& v) {
  return v.vt == VT_BSTR ? o << '"' << v.text << '"' : o << v.number << " (vt " << v.vt << ")";
}

class Bag : public com::ObjectRoot, public IPropertyBag {
 public:
  using Interfaces = com::InterfaceTable<Bag, IPropertyBag>;
  // Read answers from here. Write leaves it alone, so a written value is not read back.
  std::map<std::u16string, Value> held;
  // In call order with duplicates kept, so comparing it also checks the order of the keys.
  std::vector<std::pair<std::u16string, Value>> writes;
  std::u16string refuse;  // Write of this key fails
  // The type the caller put in v is ignored and the stored one wins. A missing key leaves v
  // untouched; a text is a new BSTR that the caller has to free.
  HRESULT Read(LPCOLESTR name, VARIANT* v, IErrorLog*) override {
    auto it = held.find(name);
    if (it == held.end()) return E_INVALIDARG;
    v->vt = it->second.vt;
    if (v->vt == VT_BSTR)
      v->bstrVal = oleaut::AllocBstrUtf8(it->second.text);
    else
      v->lVal = it->second.number;
    return S_OK;
  }
  // The write is recorded before the refusal is decided, so a refused key appears in writes as
  // well.
  HRESULT Write(LPCOLESTR name, VARIANT* v) override {
    // Types other than text and VT_I4 keep just their vt, which still makes them unequal to an
    // expected value.
    Value value{.vt = v->vt};
    if (v->vt == VT_BSTR) value.text = oleaut::BstrToUtf8(v->bstrVal);
    if (v->vt == VT_I4) value.number = v->lVal;
    writes.emplace_back(name, value);
    return name == refuse ? STG_E_ACCESSDENIED : S_OK;
  }
};

inline constexpr const char* kHelpProgId = "Pelorin.HelpService.1";

class AddinManager : public com::ObjectRoot, public IPrAddinManager {
 public:
  using Interfaces = com::InterfaceTable<AddinManager, IPrAddinManager>;
  std::shared_ptr<host::HelpRecord> record;
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  // The result is cleared first, so an unknown ProgID leaves the caller with null and not an old
  // pointer.
  HRESULT GetAddin(BSTR progId, IUnknown** addin) override {
    *addin = nullptr;
    if (oleaut::BstrToUtf8(progId) != kHelpProgId) return E_FAIL;
    return host::CreateHelpAddin(record, addin);
  }
  HRESULT IsAddinLoaded(BSTR, BSTR*) override { return S_OK; }
};

class Shell : public com::ObjectRoot, public IPrShell {
 public:
  using Interfaces = com::InterfaceTable<Shell, IPrShell>;
  std::shared_ptr<host::HelpRecord> record = std::make_shared<host::HelpRecord>();
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT GetUIService(IPrUIService**) override { return E_NOTIMPL; }
  // Each call makes a new manager, but all of them point to this shell's record.
  HRESULT GetAddinManager(IPrAddinManager** manager) override {
    com::Object<AddinManager>* m = nullptr;
    HRESULT hr = com::Object<AddinManager>::CreateInstance(&m);
    if (FAILED(hr)) return hr;
    m->record = record;
    // This reference belongs to the caller, who has to release it.
    m->AddRef();
    *manager = m;
    return S_OK;
  }
};

// EXPECT is used because ASSERT needs a function without a return value. After a failed creation
// the caller gets a null pointer.
template <class T>
CComPtr<T> Make() {
  com::Object<T>* object = nullptr;
  EXPECT_EQ(com::Object<T>::CreateInstance(&object), S_OK);
  return CComPtr<T>(object);
}

// One scripted user action in the dialog.
struct Step {
  enum Kind { Click, Type, Escape } kind;
  int id = 0;
  std::string text{};
};
inline Step Click(int id) { return {Step::Click, id, {}}; }
// Replaces the whole text of control 320 instead of adding to it.
inline Step Type(std::string text) { return {Step::Type, 320, std::move(text)}; }

inline void Play(HWND dialog, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    if (s.kind == Step::Click) window::input::ClickButton(GetDlgItem(dialog, s.id));
    if (s.kind == Step::Type) SetDlgItemTextA(dialog, s.id, s.text.c_str());
    if (s.kind == Step::Escape) {
      // Key presses go to the window with the focus, so it is first put on a control inside the
      // dialog.
      SetFocus(GetDlgItem(dialog, 320));
      window::input::KeyDown(VK_ESCAPE);
      window::input::KeyUp(VK_ESCAPE);
    }
  }
}

class Wizard : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/pollard-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("PELORIN_HOME", home_.c_str(), 1);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_TRUE(com::WriteRegistryText(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(CLSID_PrHelpAddin) + "\\ProgID",
                                       nullptr, kHelpProgId));
    CComPtr<IClassFactory> factory;
    // The factory is fetched straight from the exported function, so the wizard's class need not
    // be registered first.
    ASSERT_EQ(DllGetClassObject(CLSID_PrPollard, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrWizard, reinterpret_cast<void**>(&wizard_)), S_OK);
    bag_ = Make<Bag>();
  }
  void TearDown() override {
    // The script holds a pointer to this fixture, so it is dropped before the fixture goes. The
    // objects are then released while COM is still running, and the directory is removed last.
    window::SetModalScript(nullptr);
    wizard_.Release();
    bag_.Release();
    CoUninitialize();
    std::filesystem::remove_all(home_);
  }
  // Runs the wizard; `inDialog` sees the dialog once, then the steps play.
  HRESULT Run(IUnknown* shell, const std::vector<Step>& steps, std::function<void(HWND)> inDialog = {}) {
    shown_ = 0;
    // The script stays installed after Run returns, so it owns copies of steps and inDialog;
    // references to them would dangle.
    window::SetModalScript([&, steps, inDialog](HWND d) {
      // Later calls are counted but play nothing, so a test can check that shown_ is exactly 1.
      if (shown_++) return;
      if (inDialog) inDialog(d);
      Play(d, steps);
    });
    return wizard_->Run(0, shell, static_cast<IPropertyBag*>(bag_.get()), 0, 0, 0);
  }
  // The order of the entries is part of the expectation, since the lists are compared element by
  // element.
  std::vector<std::pair<std::u16string, Value>> Keys(Value name, LONG module, LONG process, LONG uniteModules,
                                                     LONG uniteProcesses, LONG showLog, LONG showInfo) {
    return {{pollard::kResultName, name},
            {pollard::kModuleCheck, Number(module)},
            {pollard::kProcessCheck, Number(process)},
            {pollard::kMergeModuleInstances, Number(uniteModules)},
            {pollard::kMergeProcessInstances, Number(uniteProcesses)},
            {pollard::kShowLog, Number(showLog)},
            {pollard::kShowInfo, Number(showInfo)}};
  }

  std::string home_;
  CComPtr<IPrWizard> wizard_;
  CComPtr<Bag> bag_;
  int shown_ = 0;
};

}  // namespace pollard_test
