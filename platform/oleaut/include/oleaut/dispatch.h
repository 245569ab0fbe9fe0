// IDispatch and late-bound calls: the interface, its argument blocks, and
// dispatch over a hand-written member table.
//
// Arguments arrive as the platform passes them: rgvarg holds the positional
// arguments in reverse order (the last argument at index 0); named arguments
// (only DISPID_PROPERTYPUT for a property put) come first in rgvarg.
// oleaut::PositionalArg(params, i) gives argument i in call order.
//
// A member table lists each member once: its DISPID, name (matched without
// ASCII case by GetIDsOfNames), the invoke kinds it answers, and a thunk that
// decodes the arguments and calls the C++ method. DispatchOverTable runs
// GetIDsOfNames and Invoke over such a table: an unknown name answers
// DISP_E_UNKNOWNNAME (its DISPID slot DISPID_UNKNOWN), an unknown DISPID or a
// kind the member does not answer DISP_E_MEMBERNOTFOUND, and a wrong argument
// count DISP_E_BADPARAMCOUNT.
#pragma once

#include <span>
#include <string_view>

#include "com/connection.h"
#include "com/unknown.h"
#include "oleaut/variant.h"

struct ITypeInfo;

using DISPID = LONG;
using MEMBERID = DISPID;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;
inline constexpr DISPID DISPID_EVALUATE = -5;

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

struct DISPPARAMS {
  VARIANTARG* rgvarg;         // arguments, last first
  DISPID* rgdispidNamedArgs;  // DISPIDs of the named ones (the first cNamedArgs of rgvarg)
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
  virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};
using LPDISPATCH = IDispatch*;
PELORIN_INTERFACE_ID(IDispatch, "{00020400-0000-0000-C000-000000000046}");

namespace oleaut {

// Calls the member on `instance` (the interface pointer the table belongs to).
// params is never null; result may be null when the caller wants none.
using MemberThunk = HRESULT (*)(void* instance, DISPPARAMS* params, VARIANT* result);

// A parameter as type information describes it.
struct TypeParam {
  std::u16string_view name;
  VARTYPE vt;
};

// One member. A property with get and put may be two entries with one DISPID.
struct DispatchMember {
  DISPID id;
  std::u16string_view name;
  WORD kinds;     // DISPATCH_* bits answered
  UINT argCount;  // positional arguments expected
  MemberThunk call;
  std::span<const TypeParam> params = {};  // for type information only
  VARTYPE result = VT_EMPTY;               // the result type type information reports
  std::u16string_view doc = {};            // help string
};

// Positional argument i (0 = first in call order), or null when absent.
// Named arguments are skipped.
VARIANTARG* PositionalArg(DISPPARAMS* params, UINT i);
// Argument i converted to the type (a by-reference argument is read through);
// DISP_E_PARAMNOTFOUND when absent, DISP_E_TYPEMISMATCH when it cannot be
// converted. *out must be initialised; it is cleared and then filled.
HRESULT ArgAs(DISPPARAMS* params, UINT i, VARTYPE vt, VARIANT* out);
// Whether an optional argument was left out (VT_ERROR DISP_E_PARAMNOTFOUND).
bool IsMissing(const VARIANT* arg);

HRESULT TableGetIDsOfNames(std::span<const DispatchMember> table, LPOLESTR* names, UINT count, DISPID* ids);
HRESULT TableInvoke(std::span<const DispatchMember> table, void* instance, DISPID id, WORD flags, DISPPARAMS* params,
                    VARIANT* result, UINT* argErr);

// IDispatch for class T (deriving from Base, an IDispatch-based interface)
// over T::DispatchMembers(), a span of DispatchMember whose thunks receive
// the Base pointer. GetTypeInfoCount answers 0 unless T provides type info
// (T::TypeInfoFor(ITypeInfo**)).
template <class T, class Base>
class DispatchOverTable : public Base {
 public:
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = HasTypeInfo() ? 1 : 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    if constexpr (requires(T * t, ITypeInfo * *o) { t->TypeInfoFor(o); })
      return static_cast<T*>(this)->TypeInfoFor(out);
    else
      return DISP_E_BADINDEX;
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return TableGetIDsOfNames(T::DispatchMembers(), names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argErr) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return TableInvoke(T::DispatchMembers(), static_cast<Base*>(this), id, flags, params, result, argErr);
  }

 private:
  static constexpr bool HasTypeInfo() {
    return requires(T * t, ITypeInfo * *o) { t->TypeInfoFor(o); };
  }
};

// Calls dispatch sink `sink` with the arguments in call order, the way event
// sources fire: IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, positional
// arguments only, no result, no exception information.
HRESULT InvokeMethod(IDispatch* sink, DISPID id, std::span<const VARIANT> argsInCallOrder);

// InvokeMethod on every sink of a connection point whose interface is a
// dispatch interface, position by position as ForEachSink walks them; the
// sinks' answers are not looked at.
void FireEvent(const com::ConnectionPoint& point, DISPID id, std::span<const VARIANT> argsInCallOrder);

}  // namespace oleaut
