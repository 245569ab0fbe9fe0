// The host type library's table, registered with the host's classes.
#include "host/host_typelib.h"

#include "host/views.h"
#include "oleaut/variant.h"

namespace host {
namespace {

// Lets late-bound callers reach the view and wizard interfaces. Rows of the member tables tie a
// DISPID and a name to a function here; a function with arguments converts them through Word or
// Unknown, stops at the first failure, and only then calls the typed method on `self`. The member
// tables feed kTypes, which feeds kLibrary, the constant that the two accessors at the end hand
// out.
IPrHostView* View(void* self) { return static_cast<IPrHostView*>(self); }
// A cast from void* adjusts nothing, so `self` must be exactly the IPrWizard pointer and not
// another interface of the same object.
IPrWizard* Wizard(void* self) { return static_cast<IPrWizard*>(self); }

// Argument i as a pointer-sized integer.
HRESULT Word(DISPPARAMS* p, UINT i, LONG_PTR* out) {
  VARIANT v;
  VariantInit(&v);
  const HRESULT hr = oleaut::ArgAs(p, i, VT_I8, &v);
  *out = SUCCEEDED(hr) ? static_cast<LONG_PTR>(v.llVal) : 0;
  // The variant holds a plain integer after a successful conversion, so there is nothing to clear.
  return hr;
}

// Argument i as an interface pointer (empty or null: none), held by `out`.
HRESULT Unknown(DISPPARAMS* p, UINT i, VARIANT* out) {
  const VARIANTARG* arg = oleaut::PositionalArg(p, i);
  // Only an argument that is present and empty counts as "none"; a missing one goes on to ArgAs,
  // whose result is returned.
  if (arg && (arg->vt == VT_EMPTY || arg->vt == VT_NULL)) {
    // `out` is cleared before it is overwritten, so the caller must have initialised it.
    VariantClear(out);
    out->vt = VT_UNKNOWN;
    out->punkVal = nullptr;
    return S_OK;
  }
  return oleaut::ArgAs(p, i, VT_UNKNOWN, out);
}

HRESULT ShowDataObject(void* self, DISPPARAMS* p, VARIANT*) {
  VARIANT object;
  VariantInit(&object);
  HRESULT hr = Unknown(p, 0, &object);
  if (SUCCEEDED(hr)) hr = View(self)->ShowDataObject(object.punkVal);
  VariantClear(&object);
  return hr;
}

HRESULT SetViewOption(void* self, DISPPARAMS* p, VARIANT*) {
  LONG_PTR value = 0, data = 0;
  HRESULT hr = Word(p, 0, &value);
  if (SUCCEEDED(hr)) hr = Word(p, 1, &data);
  return FAILED(hr) ? hr : View(self)->SetViewOption(value, reinterpret_cast<void*>(data));
}

HRESULT GetViewOption(void* self, DISPPARAMS*, VARIANT* result) {
  LONG value = 0;
  const HRESULT hr = View(self)->GetViewOption(&value);
  // A caller that wants no return value passes a null `result`; the view has still been called and
  // its code is returned.
  if (FAILED(hr) || !result) return hr;
  VariantClear(result);
  result->vt = VT_I4;
  result->lVal = value;
  return hr;
}

HRESULT Run(void* self, DISPPARAMS* p, VARIANT*) {
  LONG_PTR words[4] = {};
  VARIANT shell, bag;
  VariantInit(&shell);
  VariantInit(&bag);
  HRESULT hr = Word(p, 0, &words[0]);
  if (SUCCEEDED(hr)) hr = Unknown(p, 1, &shell);
  if (SUCCEEDED(hr)) hr = Unknown(p, 2, &bag);
  // Arguments 1 and 2 are interfaces, so the index shifts by two: arguments 3, 4 and 5 land in
  // words[1], words[2] and words[3].
  for (UINT i = 3; SUCCEEDED(hr) && i < 6; ++i) hr = Word(p, i, &words[i - 2]);
  if (SUCCEEDED(hr)) hr = Wizard(self)->Run(words[0], shell.punkVal, bag.punkVal, words[1], words[2], words[3]);
  // Both variants were initialised before the first conversion, so clearing them is valid on
  // whichever path led here.
  VariantClear(&shell);
  VariantClear(&bag);
  return hr;
}

HRESULT Configure(void* self, DISPPARAMS* p, VARIANT*) {
  LONG_PTR word = 0;
  const HRESULT hr = Word(p, 0, &word);
  return FAILED(hr) ? hr : Wizard(self)->Configure(word);
}

const oleaut::TypeParam kShowParams[] = {{u"dataObject", VT_UNKNOWN}};
const oleaut::TypeParam kSetParams[] = {{u"value", VT_I8}, {u"data", VT_I8}};
const oleaut::TypeParam kRunParams[] = {{u"reserved1", VT_I8}, {u"shell", VT_UNKNOWN}, {u"bag", VT_UNKNOWN},
                                        {u"reserved4", VT_I8}, {u"reserved5", VT_I8},  {u"reserved6", VT_I8}};
const oleaut::TypeParam kConfigureParams[] = {{u"reserved", VT_I8}};

// The number in a row must agree with both its parameter list and the positions its function
// reads: SetViewOption has 2, read as arguments 0 and 1.
const oleaut::DispatchMember kViewMembers[] = {
    {1, u"ShowDataObject", DISPATCH_METHOD, 1, ShowDataObject, kShowParams, VT_EMPTY, u"Shows a data object"},
    {2, u"SetViewOption", DISPATCH_METHOD, 2, SetViewOption, kSetParams},
    {3, u"GetViewOption", DISPATCH_METHOD, 0, GetViewOption, {}, VT_I4},
};

const oleaut::DispatchMember kWizardMembers[] = {
    {1, u"Run", DISPATCH_METHOD, 6, Run, kRunParams, VT_EMPTY, u"Runs the wizard into the caller's property bag"},
    {2, u"Configure", DISPATCH_METHOD, 1, Configure, kConfigureParams},
};

const GUID* const kDispatchBase[] = {&IID_IDispatch};
constexpr WORD kDual = static_cast<WORD>(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION);

const oleaut::TypeDescription kTypes[] = {
    {&IID_IPrHostView, u"IPrHostView", TKIND_DISPATCH, kDual, u"A view the host hands its data object", kViewMembers,
     kDispatchBase},
    {&IID_IPrWizard, u"IPrWizard", TKIND_DISPATCH, kDual, u"A wizard the host runs", kWizardMembers, kDispatchBase},
};

const oleaut::TypeLibrary kLibrary{&LIBID_PrHostLib, u"PrHostLib", 1, 0, 0, u"Pelorin Host 1.0 Type Library", kTypes};

}  // namespace

const oleaut::TypeLibrary& HostTypeLibrary() { return kLibrary; }

}  // namespace host

// What LoadRegTypeLib reads from the library the registration names.
extern "C" __attribute__((visibility("default"))) const oleaut::TypeLibrary* PelorinTypeLibrary() {
  return &host::HostTypeLibrary();
}
