// The Wendrel server: the type library WENDRELLib as tables, the dispatch of
// ISVGeneralConsumer over them, the module's one control factory and the
// four exports.
#include "com/factory.h"
#include "com/registration.h"
#include "consumer.h"
#include "oleaut/typeinfo.h"

namespace wendrel {
namespace {

// The void pointer must be an ISVGeneralConsumer pointer, as ConsumerDispatch::Invoke passes it. A
// cast from void* adjusts nothing, so a pointer to another base of the multiply inherited consumer
// would reach the wrong vtable.
ISVGeneralConsumer* Self(void* instance) { return static_cast<ISVGeneralConsumer*>(instance); }

// Converts the first argument to VT_BOOL and writes *out only on success, so callers must test the
// result before they read the value. The local variant needs no VariantClear because a boolean
// owns nothing.
HRESULT BoolArg(DISPPARAMS* params, VARIANT_BOOL* out) {
  VARIANT v;
  VariantInit(&v);
  HRESULT hr = oleaut::ArgAs(params, 0, VT_BOOL, &v);
  if (FAILED(hr)) return hr;
  *out = v.boolVal;
  return S_OK;
}

// The two by-reference arguments of the update methods.
HRESULT UpdateArgs(DISPPARAMS* params, BSTR** text, LONG** state) {
  // Positions count from the first parameter, while rgvarg is stored last first. With two
  // arguments, position 0 is rgvarg[1], the text, and position 1 is rgvarg[0], the state.
  VARIANTARG* a = oleaut::PositionalArg(params, 0);
  VARIANTARG* b = oleaut::PositionalArg(params, 1);
  if (!a || !b) return DISP_E_BADPARAMCOUNT;
  // The types must match exactly, with no coercion, because the method writes through these
  // pointers. A converted copy would take the result instead of the caller's own variable.
  if (a->vt != (VT_BSTR | VT_BYREF) || b->vt != (VT_I4 | VT_BYREF)) return DISP_E_TYPEMISMATCH;
  *text = a->pbstrVal;
  *state = b->plVal;
  return S_OK;
}

// Makes the table entry for a method without arguments; whatever the caller passes in params or
// result is ignored by the lambda.
#define WENDREL_NOARG(name) [](void* self, DISPPARAMS*, VARIANT*) -> HRESULT { return Self(self)->name(); }

// Parameter lists run in declaration order, the reverse of rgvarg. The number before each lambda
// in kMembers has to stay equal to the length of the list that entry names: 1, 2, or 0 for the
// empty ones.
const oleaut::TypeParam kShellParam[] = {{u"pShell", VT_UNKNOWN}};
const oleaut::TypeParam kRedrawParam[] = {{u"bRedraw", VT_BOOL}};
const oleaut::TypeParam kCopyParams[] = {{u"newText", VT_BSTR | VT_BYREF}, {u"stateFlag", VT_I4 | VT_BYREF}};
const oleaut::TypeParam kFindNextParams[] = {{u"pText", VT_BSTR | VT_BYREF}, {u"pState", VT_I4 | VT_BYREF}};

// One table serves three readers: the type description in kTypes, GetIDsOfNames and Invoke. A
// changed id or name therefore shows in the type library and in late-bound calls alike.
const oleaut::DispatchMember kMembers[] = {
    {kDispSetShellReference, u"SetShellReference", DISPATCH_METHOD, 1,
     [](void* self, DISPPARAMS* p, VARIANT*) -> HRESULT {
       VARIANT v;
       VariantInit(&v);
       HRESULT hr = oleaut::ArgAs(p, 0, VT_UNKNOWN, &v);
       if (FAILED(hr)) return hr;
       // The method borrows the pointer held in v. Its result is kept in hr, since VariantClear,
       // which then drops the reference, returns a result of its own.
       hr = Self(self)->SetShellReference(v.punkVal);
       VariantClear(&v);
       return hr;
     },
     kShellParam, VT_EMPTY, u"method SetShellReference"},
    {kDispSetVisualProperties, u"SetVisualProperties", DISPATCH_METHOD, 1,
     [](void* self, DISPPARAMS* p, VARIANT*) -> HRESULT {
       // Left unset on purpose: it is read only after BoolArg has succeeded.
       VARIANT_BOOL b;
       HRESULT hr = BoolArg(p, &b);
       return FAILED(hr) ? hr : Self(self)->SetVisualProperties(b);
     },
     kRedrawParam, VT_EMPTY, u"method SetVisualProperties"},
    {kDispSetHighlightScheme, u"SetHighlightScheme", DISPATCH_METHOD, 1,
     [](void* self, DISPPARAMS* p, VARIANT*) -> HRESULT {
       VARIANT_BOOL b;
       HRESULT hr = BoolArg(p, &b);
       return FAILED(hr) ? hr : Self(self)->SetHighlightScheme(b);
     },
     kRedrawParam, VT_EMPTY, u"method SetHighlightScheme"},
    {kDispGetTuningAdvice,
     u"GetTuningAdvice",
     DISPATCH_METHOD,
     0,
     WENDREL_NOARG(GetTuningAdvice),
     {},
     VT_EMPTY,
     u"method GetTuningAdvice"},
    {kDispFind, u"Find", DISPATCH_METHOD, 0, WENDREL_NOARG(Find), {}, VT_EMPTY, u"method Find"},
    {kDispSelectAll, u"SelectAll", DISPATCH_METHOD, 0, WENDREL_NOARG(SelectAll), {}, VT_EMPTY, u"method SelectAll"},
    {kDispExport, u"Export", DISPATCH_METHOD, 0, WENDREL_NOARG(Export), {}, VT_EMPTY, u"method Export"},
    {kDispPrint, u"Print", DISPATCH_METHOD, 0, WENDREL_NOARG(Print), {}, VT_EMPTY, u"method Print"},
    {kDispCopy, u"Copy", DISPATCH_METHOD, 0, WENDREL_NOARG(Copy), {}, VT_EMPTY, u"method Copy"},
    {kDispOnUpdateCopy, u"OnUpdateCopy", DISPATCH_METHOD, 2,
     [](void* self, DISPPARAMS* p, VARIANT*) -> HRESULT {
       // Both pointers lead into the caller's variants, so what OnUpdateCopy writes lands there
       // without a copy back. They stay unset when UpdateArgs fails, and the method is then not
       // called.
       BSTR* text;
       LONG* state;
       HRESULT hr = UpdateArgs(p, &text, &state);
       return FAILED(hr) ? hr : Self(self)->OnUpdateCopy(text, state);
     },
     kCopyParams, VT_EMPTY, u"method OnUpdateCopy"},
    {kDispFindNext, u"FindNext", DISPATCH_METHOD, 0, WENDREL_NOARG(FindNext), {}, VT_EMPTY, u"method FindNext"},
    {kDispOnUpdateFindNext, u"OnUpdateFindNext", DISPATCH_METHOD, 2,
     [](void* self, DISPPARAMS* p, VARIANT*) -> HRESULT {
       BSTR* text;
       LONG* state;
       HRESULT hr = UpdateArgs(p, &text, &state);
       return FAILED(hr) ? hr : Self(self)->OnUpdateFindNext(text, state);
     },
     kFindNextParams, VT_EMPTY, u"method OnUpdateFindNext"},
};
#undef WENDREL_NOARG

// kClassInterfaces and kClassInterfaceFlags run in parallel: flag i belongs to interface i. An
// interface added to the class needs a flag at the same index.
const GUID* const kInterfaceBase[] = {&IID_IDispatch};
const GUID* const kClassInterfaces[] = {&IID_ISVGeneralConsumer};
const INT kClassInterfaceFlags[] = {IMPLTYPEFLAG_FDEFAULT};

// The interface entry carries the members and its base, the class entry only the interfaces it
// implements. GetTypeInfo looks the interface up by its GUID, not by its place here.
const oleaut::TypeDescription kTypes[] = {
    {&IID_ISVGeneralConsumer, u"ISVGeneralConsumer", TKIND_DISPATCH,
     static_cast<WORD>(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION), u"ISVGeneralConsumer Interface", kMembers,
     kInterfaceBase},
    {&CLSID_SVGeneralConsumer,
     u"SVGeneralConsumer",
     TKIND_COCLASS,
     TYPEFLAG_FCANCREATE,
     u"SVGeneralConsumer Class",
     {},
     kClassInterfaces,
     kClassInterfaceFlags},
};

// Shared by GetTypeInfo, the exported table pointer and registration. The version 1, 0 ends up in
// the registry as the key "1.0" under the library's GUID.
const oleaut::TypeLibrary kLibrary{&LIBID_WENDRELLib, u"WENDRELLib", 1, 0, 0, u"Wendrel 1.0 Type Library", kTypes};

// --- the class and its factory ------------------------------------------------

HRESULT CreateConsumer(REFIID riid, void** out) { return com::Object<SVGeneralConsumer>::CreateInstance(riid, out); }

// Runs as the second hook of the control factory and gives a new consumer its factory and
// identity. The downcast is valid only because kOwnConsumer is answered by SVGeneralConsumer
// alone, through its ISVGeneralConsumer base; a control that refuses it is left as it is.
void AttachConsumer(IUnknown* control, ctlhost::ControlFactory* factory, LONG identity) {
  ISVGeneralConsumer* consumer = nullptr;
  if (FAILED(control->QueryInterface(kOwnConsumer, reinterpret_cast<void**>(&consumer))) || !consumer) return;
  static_cast<SVGeneralConsumer*>(consumer)->AttachFactory(factory, identity);
  consumer->Release();
}

// Created on the first call and never deleted, which is what lets consumers keep an uncounted
// pointer to it. Since there is one instance, a sink advised on it hears of consumers made through
// any class object pointer.
ctlhost::ControlFactory& Factory() {
  // The module's own reference, kept for the life of the process.
  static auto* factory = new ctlhost::ControlFactory({&CreateConsumer, &AttachConsumer}, &com::ThisModule());
  return *factory;
}

// Adds the reference that the caller will release, so the module's own one is never given away.
IClassFactory* MakeFactory() {
  Factory().AddRef();
  return &Factory();
}

// The single list that class lookup, registration and unregistration read, so a class added here
// is covered by all three.
const com::ServerClass kClasses[] = {
    {{&CLSID_SVGeneralConsumer, "SVGeneralConsumer Class", "Wendrel.SVGeneralConsumer.1", "Wendrel.SVGeneralConsumer",
      com::kThreadingApartment, &LIBID_WENDRELLib, true},
     &MakeFactory},
};

}  // namespace

// The count of 1 goes with GetTypeInfo, which accepts index 0 only.
HRESULT ConsumerDispatch::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}
HRESULT ConsumerDispatch::GetTypeInfo(UINT index, LCID, ITypeInfo** out) {
  // Cleared before the index check, so *out is null when a bad index is refused.
  if (!out) return E_POINTER;
  *out = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  CComPtr<ITypeLib> library;
  HRESULT hr = oleaut::CreateTypeLib(&kLibrary, &library);
  return FAILED(hr) ? hr : library->GetTypeInfoOfGuid(IID_ISVGeneralConsumer, out);
}
// The locale is ignored: names resolve alike for every LCID. IDispatch reserves riid, which has to
// be IID_NULL.
HRESULT ConsumerDispatch::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  return oleaut::TableGetIDsOfNames(kMembers, names, count, ids);
}
HRESULT ConsumerDispatch::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                 EXCEPINFO*, UINT* argErr) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  // The cast picks the very base that Self expects back from the void pointer. The EXCEPINFO is
  // left untouched, so a failure is told by the HRESULT alone.
  return oleaut::TableInvoke(kMembers, static_cast<ISVGeneralConsumer*>(this), id, flags, params, result, argErr);
}

}  // namespace wendrel

// C linkage keeps the plain names that a loader looks up, and default visibility keeps them
// exported even when the build hides symbols.
#define WENDREL_EXPORT extern "C" __attribute__((visibility("default")))

// Hands out the static table itself: the caller must not free it and may use it only while the
// module stays loaded.
WENDREL_EXPORT const oleaut::TypeLibrary* PelorinTypeLibrary() { return &wendrel::kLibrary; }

WENDREL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  return com::ServerGetClassObject(wendrel::kClasses, clsid, riid, out);
}
WENDREL_EXPORT HRESULT DllCanUnloadNow() { return com::ServerCanUnloadNow(); }
// The class keys come first, and the type library is registered only when they were written.
WENDREL_EXPORT HRESULT DllRegisterServer() {
  HRESULT hr = com::ServerRegister(wendrel::kClasses, reinterpret_cast<const void*>(&DllGetClassObject));
  if (FAILED(hr)) return hr;
  return oleaut::RegisterTypeLibrary(&wendrel::kLibrary, reinterpret_cast<const void*>(&DllGetClassObject));
}
// Both steps run even if the first fails, so a missing class key does not leave the type library
// registered. The first failure is the one returned.
WENDREL_EXPORT HRESULT DllUnregisterServer() {
  HRESULT hr = com::ServerUnregister(wendrel::kClasses);
  HRESULT typeLib = oleaut::UnregisterTypeLibrary(&wendrel::kLibrary);
  return FAILED(hr) ? hr : typeLib;
}
