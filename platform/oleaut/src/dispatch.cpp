// Late-bound calls over member tables, argument access in call order, and
// firing a method at a dispatch sink.
#include "oleaut/dispatch.h"

#include <vector>

#include "base/text.h"

namespace oleaut {

VARIANTARG* PositionalArg(DISPPARAMS* params, UINT i) {
  if (!params || !params->rgvarg || params->cArgs < params->cNamedArgs) return nullptr;
  const UINT positional = params->cArgs - params->cNamedArgs;
  // rgvarg: named arguments first, then the positional ones last-to-first.
  if (i < positional) return &params->rgvarg[params->cArgs - 1 - i];
  // The value of a property put comes after its indices in call order.
  if (i == positional && params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
      params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT)
    return &params->rgvarg[0];
  return nullptr;
}

bool IsMissing(const VARIANT* arg) { return !arg || (arg->vt == VT_ERROR && arg->scode == DISP_E_PARAMNOTFOUND); }

HRESULT ArgAs(DISPPARAMS* params, UINT i, VARTYPE vt, VARIANT* out) {
  if (!out) return E_POINTER;
  VARIANTARG* arg = PositionalArg(params, i);
  if (IsMissing(arg)) return DISP_E_PARAMNOTFOUND;
  HRESULT hr = VariantChangeType(out, arg, 0, vt);
  if (FAILED(hr)) return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
  return S_OK;
}

HRESULT TableGetIDsOfNames(std::span<const DispatchMember> table, LPOLESTR* names, UINT count, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  if (count == 0) return S_OK;
  HRESULT hr = S_OK;
  // The first name is the member; the others name its parameters.
  const DispatchMember* member = nullptr;
  for (const DispatchMember& m : table)
    if (names[0] && EqualsNoCase(std::u16string_view(names[0]), m.name)) {
      member = &m;
      break;
    }
  ids[0] = member ? member->id : DISPID_UNKNOWN;
  if (!member) hr = DISP_E_UNKNOWNNAME;
  for (UINT k = 1; k < count; ++k) {
    ids[k] = DISPID_UNKNOWN;
    if (member && names[k])
      for (std::size_t p = 0; p < member->params.size(); ++p)
        if (EqualsNoCase(std::u16string_view(names[k]), member->params[p].name)) ids[k] = static_cast<DISPID>(p);
    if (ids[k] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT TableInvoke(std::span<const DispatchMember> table, void* instance, DISPID id, WORD flags, DISPPARAMS* params,
                    VARIANT* result, UINT* argErr) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  bool known = false;
  for (const DispatchMember& m : table) {
    if (m.id != id) continue;
    known = true;
    if (!(m.kinds & flags)) continue;
    // A property put names its value DISPID_PROPERTYPUT; other named
    // arguments are not served by table members.
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (params->cNamedArgs > (put ? 1u : 0u)) return DISP_E_NONAMEDARGS;
    // Argument blocks that promise more than they carry are refused before use.
    if ((params->cArgs && !params->rgvarg) || (params->cNamedArgs && !params->rgdispidNamedArgs)) return E_INVALIDARG;
    if (params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_NONAMEDARGS;
    if (params->cArgs != m.argCount) {
      if (argErr) *argErr = 0;
      return DISP_E_BADPARAMCOUNT;
    }
    // The caller's result starts empty (callers pass an initialised VARIANT).
    if (result) VariantClear(result);
    return m.call(instance, params, result);
  }
  (void)known;  // an unknown DISPID and a kind not answered fail alike
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT InvokeMethod(IDispatch* sink, DISPID id, std::span<const VARIANT> argsInCallOrder) {
  if (!sink) return E_POINTER;
  // Shallow copies in reverse: the caller keeps ownership of the values.
  std::vector<VARIANT> reversed(argsInCallOrder.rbegin(), argsInCallOrder.rend());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  return sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

void FireEvent(const com::ConnectionPoint& point, DISPID id, std::span<const VARIANT> argsInCallOrder) {
  // Sinks are held as the point's interface, which derives from IDispatch.
  point.ForEachSink([&](IUnknown* sink) { InvokeMethod(static_cast<IDispatch*>(sink), id, argsInCallOrder); });
}

}  // namespace oleaut
