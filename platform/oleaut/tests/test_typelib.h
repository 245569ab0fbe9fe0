// The type library of the tests: a dual interface with a method and a
// property, and a class implementing it. Shared by the tests and the module
// that exports it for loading through the registry.
#pragma once

#include "oleaut/typeinfo.h"

struct ITally : IDispatch {
  virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
  virtual HRESULT get_Base(LONG* value) = 0;
  virtual HRESULT put_Base(LONG value) = 0;
};
PELORIN_INTERFACE_ID(ITally, "{6D0F4A10-1E2B-4C3D-8E4F-5A6B7C8D9E10}");

inline constexpr CLSID CLSID_Tally = MakeGuid("{6D0F4A10-1E2B-4C3D-8E4F-5A6B7C8D9E11}");

namespace tally {

inline HRESULT CallAdd(void* self, DISPPARAMS* params, VARIANT* result) {
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  HRESULT hr = oleaut::ArgAs(params, 0, VT_I4, &a);
  if (SUCCEEDED(hr)) hr = oleaut::ArgAs(params, 1, VT_I4, &b);
  if (FAILED(hr)) return hr;
  LONG sum = 0;
  hr = static_cast<ITally*>(self)->Add(a.lVal, b.lVal, &sum);
  if (result) {
    result->vt = VT_I4;
    result->lVal = sum;
  }
  return hr;
}
inline HRESULT CallGetBase(void* self, DISPPARAMS*, VARIANT* result) {
  LONG v = 0;
  HRESULT hr = static_cast<ITally*>(self)->get_Base(&v);
  if (result) {
    result->vt = VT_I4;
    result->lVal = v;
  }
  return hr;
}
inline HRESULT CallPutBase(void* self, DISPPARAMS* params, VARIANT*) {
  VARIANT v;
  VariantInit(&v);
  HRESULT hr = oleaut::ArgAs(params, 0, VT_I4, &v);
  return FAILED(hr) ? hr : static_cast<ITally*>(self)->put_Base(v.lVal);
}

inline constexpr oleaut::TypeParam kAddParams[] = {{u"a", VT_I4}, {u"b", VT_I4}};
inline constexpr oleaut::TypeParam kPutParams[] = {{u"value", VT_I4}};
inline constexpr oleaut::DispatchMember kMembers[] = {
    {1, u"Add", DISPATCH_METHOD, 2, &CallAdd, kAddParams, VT_I4, u"method Add"},
    {2, u"Base", DISPATCH_PROPERTYGET, 0, &CallGetBase, {}, VT_I4, u"property Base"},
    {2, u"Base", DISPATCH_PROPERTYPUT, 1, &CallPutBase, kPutParams, VT_EMPTY, u"property Base"},
};
inline constexpr const GUID* kTallyBase[] = {&IID_IDispatch};
inline constexpr const GUID* kClassInterfaces[] = {&IID_ITally};
inline constexpr INT kClassFlags[] = {IMPLTYPEFLAG_FDEFAULT};

inline constexpr oleaut::TypeDescription kTypes[] = {
    {&IID_ITally, u"ITally", TKIND_INTERFACE, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE,
     u"ITally Interface", kMembers, kTallyBase},
    {&CLSID_Tally, u"Tally", TKIND_COCLASS, TYPEFLAG_FCANCREATE, u"Tally Class", {}, kClassInterfaces, kClassFlags},
};

// Two libraries with the same types: one added in-process by the tests, one
// exported by the test module and found through the registry.
inline constexpr GUID kLocalLibid = MakeGuid("{6D0F4A10-1E2B-4C3D-8E4F-5A6B7C8D9E20}");
inline constexpr GUID kModuleLibid = MakeGuid("{6D0F4A10-1E2B-4C3D-8E4F-5A6B7C8D9E21}");
inline constexpr oleaut::TypeLibrary kLocalLibrary{&kLocalLibid, u"TALLYLib", 1, 0, 0, u"Tally 1.0 Type Library",
                                                   kTypes};
inline constexpr oleaut::TypeLibrary kModuleLibrary{
    &kModuleLibid, u"TALLYMODLib", 1, 2, 0, u"Tally Module 1.2 Type Library", kTypes};

}  // namespace tally
