// The type library RAVARADIVLib as tables: the add-in's ISamplingAddin, the
// coordinator's ISampCoordinator and its event interface, their classes,
// then the viewer's entries. The module adds it to the process when it loads.
#include "MaltroveAI/typelib.h"

#include <vector>

#include "MaltroveAI/ids.h"
#include "oleaut/smart.h"
#include "viewer_typelib.h"

namespace maltroveai {
namespace {

// Describes the add-in's interfaces and classes in static tables and turns late-bound calls into
// calls on ISamplingAddin. Each row of kAddinMembers pairs a dispatch id and name with a lambda
// that gets the object as an untyped pointer and the call's arguments; the creator rows unpack
// these through TwoObjects. The lambdas must be given an ISamplingAddin pointer, because Self
// casts without a check. TypeLibrary joins kTypes with the viewer's entries on first use, and
// SamplingAddinMembers hands out the same member table.
ISamplingAddin* Self(void* self) { return static_cast<ISamplingAddin*>(self); }

// The two object arguments of the creator methods (call order).
HRESULT TwoObjects(DISPPARAMS* p, IUnknown** first, IUnknown** second) {
  *first = *second = nullptr;
  for (UINT i = 0; i < 2; ++i) {
    VARIANTARG* arg = oleaut::PositionalArg(p, i);
    if (!arg) return DISP_E_PARAMNOTFOUND;
    // An argument may be a variant passed by reference; one level is unwrapped before its type is
    // looked at.
    VARIANT* v = arg->vt == (VT_BYREF | VT_VARIANT) ? arg->pvarVal : arg;
    IUnknown* value = nullptr;
    if (v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) {
      // The pointer is borrowed, with no reference added, so it lasts only as long as the caller's
      // arguments. punkVal also reads a VT_DISPATCH value, since IDispatch derives from IUnknown
      // and both share the union's slot.
      value = v->punkVal;
    } else if (v->vt == (VT_BYREF | VT_UNKNOWN) || v->vt == (VT_BYREF | VT_DISPATCH)) {
      value = v->ppunkVal ? *v->ppunkVal : nullptr;
    } else if (v->vt != VT_EMPTY && v->vt != VT_NULL && !oleaut::IsMissing(v)) {
      // Empty, null and omitted arguments pass as null objects; a number or a string ends here.
      return DISP_E_TYPEMISMATCH;
    }
    (i == 0 ? *first : *second) = value;
  }
  return S_OK;
}

const oleaut::TypeParam kCreatorParams[] = {{u"dataObj", VT_UNKNOWN}, {u"propBag", VT_UNKNOWN}};

const oleaut::DispatchMember kAddinMembers[] = {
    {kDispidOnCreateSamplingInstance, u"OnCreateSamplingInstance", DISPATCH_METHOD, 2,
     [](void* self, DISPPARAMS* p, VARIANT*) -> HRESULT {
       IUnknown *data, *bag;
       const HRESULT hr = TwoObjects(p, &data, &bag);
       return FAILED(hr) ? hr : Self(self)->OnCreateSamplingInstance(data, bag);
     },
     kCreatorParams, VT_EMPTY, u"method OnCreateSamplingInstance"},
    {kDispidOnOpenFile,
     u"OnOpenFile",
     DISPATCH_METHOD,
     0,
     [](void* self, DISPPARAMS*, VARIANT*) -> HRESULT { return Self(self)->OnOpenFile(); },
     {},
     VT_EMPTY,
     u"method OnOpenFile"},
    {kDispidOnCreateSamplingPane, u"OnCreateSamplingPane", DISPATCH_METHOD, 2,
     [](void* self, DISPPARAMS* p, VARIANT*) -> HRESULT {
       IUnknown *data, *bag;
       const HRESULT hr = TwoObjects(p, &data, &bag);
       return FAILED(hr) ? hr : Self(self)->OnCreateSamplingPane(data, bag);
     },
     kCreatorParams, VT_EMPTY, u"method OnCreateSamplingPane"},
};

const GUID* const kDispatchBase[] = {&IID_IDispatch};
const GUID* const kAddinClass[] = {&IID_ISamplingAddin};
const GUID* const kCoordinatorClass[] = {&IID_ISampCoordinator, &DIID__ISampCoordinatorEvents};
const INT kDefault[] = {IMPLTYPEFLAG_FDEFAULT};
// The flags pair by position with kCoordinatorClass: the first interface is the default one, the
// second the default event source.
const INT kDefaultAndSource[] = {IMPLTYPEFLAG_FDEFAULT, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE};
constexpr WORD kDual = static_cast<WORD>(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION);

const oleaut::TypeDescription kTypes[] = {
    {&IID_ISamplingAddin, u"ISamplingAddin", TKIND_DISPATCH, kDual, u"ISamplingAddin Interface", kAddinMembers,
     kDispatchBase},
    {&IID_ISampCoordinator,
     u"ISampCoordinator",
     TKIND_DISPATCH,
     kDual,
     u"ISampCoordinator Interface",
     {},
     kDispatchBase},
    {&DIID__ISampCoordinatorEvents,
     u"_ISampCoordinatorEvents",
     TKIND_DISPATCH,
     0,
     u"_ISampCoordinatorEvents Interface",
     {},
     kDispatchBase},
    {&kSamplingAddinClsid,
     u"SamplingAddin",
     TKIND_COCLASS,
     TYPEFLAG_FCANCREATE,
     u"SamplingAddin Class",
     {},
     kAddinClass,
     kDefault},
    {&kCoordinatorClsid,
     u"SampCoordinator",
     TKIND_COCLASS,
     TYPEFLAG_FCANCREATE,
     u"SampCoordinator Class",
     {},
     kCoordinatorClass,
     kDefaultAndSource},
};

}  // namespace

const oleaut::TypeLibrary& TypeLibrary() {
  // Built once, on the first call. types is declared before library, so it is ready when library
  // is made and is destroyed after it.
  static const std::vector<oleaut::TypeDescription> types = [] {
    std::vector<oleaut::TypeDescription> all(std::begin(kTypes), std::end(kTypes));
    const auto viewer = ViewerTypeDescriptions();
    all.insert(all.end(), viewer.begin(), viewer.end());
    return all;
  }();
  static const oleaut::TypeLibrary library{
      &LIBID_RAVARADIVLib, u"RAVARADIVLib", 1, 0, 0, u"RavAradiv 1.0 Type Library", types};
  return library;
}
const std::span<const oleaut::DispatchMember> SamplingAddinMembers() { return kAddinMembers; }

}  // namespace maltroveai
