// The host type library: registered with the host's classes, loaded by its
// LIBID from the registry, and serving the late-bound calls (GetIDsOfNames,
// then Invoke) of a view and a wizard that take their type information from
// it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/object.h"
#include "com/registration.h"
#include "host/host_typelib.h"
#include "host/standin.h"
#include "host/views.h"
#include "oleaut/smart.h"
#include "oleaut/typeinfo_dispatch.h"
#include "registry/registry.h"
#include "testkit/testkit.h"

namespace {

// A view and a wizard answering through the host type library; each call
// is written down with its arguments.
class RecordingView : public com::ObjectRoot,
                      public oleaut::DispatchFromTypeLibrary<IPrHostView, &LIBID_PrHostLib>,
                      public oleaut::DispatchFromTypeLibrary<IPrWizard, &LIBID_PrHostLib> {
 public:
  using Interfaces = com::InterfaceTable<RecordingView, IPrHostView, IPrWizard, com::Via<IDispatch, IPrHostView>>;
  HRESULT ShowDataObject(IUnknown* object) override {
    calls.push_back("show " + std::string(object ? "object" : "none"));
    shown = object;
    return object ? S_OK : E_FAIL;
  }
  HRESULT SetViewOption(LONG_PTR value, void* data) override {
    // The pointer is recorded as a number and is not dereferenced, so a test can pass plain values
    // such as 0 or 1 for it.
    calls.push_back("set " + std::to_string(value) + " " + std::to_string(reinterpret_cast<LONG_PTR>(data)));
    // Both outcomes are failures, but different ones, so the caller can tell from the result alone
    // whether a null or a non-null pointer came through Invoke.
    return data ? E_NOTIMPL : E_POINTER;
  }
  HRESULT GetViewOption(LONG* value) override {
    calls.push_back("get");
    *value = 42;
    return S_OK;
  }
  HRESULT Run(LONG_PTR first, IUnknown* shell, IUnknown* bag, LONG_PTR, LONG_PTR, LONG_PTR last) override {
    // The fourth and fifth arguments are left out of the text. Run(1, null, object, 4, 5, 6) is
    // written as "run 1 - bag 6", which shows that the first, third and last arguments landed in
    // their own places.
    calls.push_back("run " + std::to_string(first) + (shell ? " shell" : " -") + (bag ? " bag " : " - ") +
                    std::to_string(last));
    return bag ? S_OK : E_INVALIDARG;
  }
  HRESULT Configure(LONG_PTR) override {
    calls.push_back("configure");
    return E_NOTIMPL;
  }
  std::vector<std::string> calls;
  // Borrowed without a reference, so it serves for comparing identity while the caller still holds
  // the object.
  IUnknown* shown = nullptr;
};

VARIANT Word(LONGLONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I8;
  x.llVal = v;
  return x;
}
VARIANT Object(IUnknown* p) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_UNKNOWN;
  x.punkVal = p;  // not held: the caller's reference covers the call
  return x;
}

// Finds the member by name and invokes it with the arguments in call order.
HRESULT CallByName(IDispatch* d, const char16_t* name, std::vector<VARIANT> args, VARIANT* result = nullptr) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, 0, &id); FAILED(hr)) return hr;
  // DISPPARAMS carries its arguments last to first, so the call order is turned round here. These
  // are shallow copies that are not cleared, and what they point at stays with the caller.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  // The result passes on what the method itself returned, such as E_POINTER from SetViewOption, as
  // well as the errors of the dispatch layer.
  return d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

class HostTypeLibrary : public ::testing::Test {
 protected:
  // Set up before each test body, so every test starts with a registry in which the host's library
  // is not yet registered.
  testkit::ScratchHome home{"host-typelib"};
};

TEST_F(HostTypeLibrary, IsLoadedFromTheRegistryOnceTheHostsClassesAreRegistered) {
  CComPtr<ITypeLib> lib;
  EXPECT_EQ(LoadRegTypeLib(LIBID_PrHostLib, 1, 0, 0, &lib.p), TYPE_E_LIBNOTREGISTERED) << "a fresh home has none";
  ASSERT_EQ(host::RegisterHostClasses(), S_OK);
  ASSERT_EQ(LoadRegTypeLib(LIBID_PrHostLib, 1, 0, 0, &lib.p), S_OK);
  BSTR name = nullptr;
  // Member id -1 stands for the library itself, so this reads the library's own name and not that
  // of one of its types.
  ASSERT_EQ(lib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::u16string(oleaut::BstrView(name)), u"PrHostLib");
  SysFreeString(name);
  for (const IID* iid : {&IID_IPrHostView, &IID_IPrWizard}) {
    CComPtr<ITypeInfo> info;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(*iid, &info.p), S_OK);
  }
  // The dual interfaces name the library in their own keys.
  std::string owner;
  ASSERT_TRUE(com::ReadRegistryText(HKEY_CLASSES_ROOT, "Interface\\" + FormatGuid(IID_IPrHostView) + "\\TypeLib",
                                    nullptr, &owner));
  EXPECT_EQ(owner, FormatGuid(LIBID_PrHostLib));
}

TEST_F(HostTypeLibrary, AViewAndAWizardAnswerLateBoundCallsByName) {
  ASSERT_EQ(host::RegisterHostClasses(), S_OK);
  CComPtr<IPrHostView> view;
  auto* own = com::ObjectNoLock<RecordingView>::Create();
  ASSERT_NE(own, nullptr);
  // Attach takes over the reference that Create handed out. The cast names one interface because
  // the object has two dispatch bases, and own stays usable as long as view holds the object.
  view.Attach(static_cast<IPrHostView*>(own));
  // The interface table answers IDispatch through IPrHostView, so this pointer knows the view's
  // names. The wizard's names need the IPrWizard pointer queried further down.
  CComQIPtr<IDispatch> dispatch(view.p);
  ASSERT_TRUE(dispatch);
  CComPtr<IPrDataObject> data;
  ASSERT_EQ(host::CreateDataObject(&data.p), S_OK);

  EXPECT_EQ(CallByName(dispatch, u"ShowDataObject", {Object(data)}), S_OK);
  EXPECT_EQ(own->shown, static_cast<IUnknown*>(data.p));
  // A type mismatch, not an unknown name, shows that the lower-case lookup succeeded. The method
  // itself is not reached, so no second "show" entry appears in calls.
  EXPECT_EQ(CallByName(dispatch, u"showdataobject", {Word(0)}), DISP_E_TYPEMISMATCH) << "names fold case";
  EXPECT_EQ(CallByName(dispatch, u"SetViewOption", {Word(7), Word(0)}), E_POINTER);
  EXPECT_EQ(CallByName(dispatch, u"SetViewOption", {Word(7), Word(1)}), E_NOTIMPL);
  CComVariant value;
  // No argument is passed for the method's out pointer. The 42 written through it comes back as
  // the call's result, typed VT_I4.
  EXPECT_EQ(CallByName(dispatch, u"GetViewOption", {}, &value), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 42);
  EXPECT_EQ(CallByName(dispatch, u"Refresh", {}), DISP_E_UNKNOWNNAME);

  CComQIPtr<IPrWizard> wizard(view.p);
  ASSERT_TRUE(wizard);
  EXPECT_EQ(CallByName(wizard, u"Run", {Word(1), Object(nullptr), Object(data), Word(4), Word(5), Word(6)}), S_OK);
  EXPECT_EQ(CallByName(wizard, u"Configure", {Word(0)}), E_NOTIMPL);
  EXPECT_EQ(CallByName(wizard, u"Run", {Word(1)}), DISP_E_BADPARAMCOUNT);
  // Nine calls by name leave six entries: the mismatched argument, the unknown name and the wrong
  // argument count were all turned away before a method ran.
  EXPECT_EQ(own->calls,
            (std::vector<std::string>{"show object", "set 7 0", "set 7 1", "get", "run 1 - bag 6", "configure"}));
}

}  // namespace
