// Property bags: IPropertyBag and IErrorLog (every slot in order), and a
// bag of our own kept in memory.
//
// The memory bag holds named VARIANTs (names compared without ASCII case,
// kept in insertion order). Write stores a copy; Read hands out a copy,
// converted to the type the caller's VARIANT carries when it is not
// VT_EMPTY (DISP_E_TYPEMISMATCH-class errors come back unchanged, the
// caller's VARIANT untouched), and answers E_INVALIDARG for a missing name.
#pragma once

#include "com/unknown.h"
#include "oleaut/variant.h"

struct IErrorLog : IUnknown {
  virtual HRESULT AddError(LPCOLESTR pszPropName, void* pExcepInfo) = 0;
};
PELORIN_INTERFACE_ID(IErrorLog, "{3127CA40-446E-11CE-8135-00AA004BB851}");

struct IPropertyBag : IUnknown {
  virtual HRESULT Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) = 0;
  virtual HRESULT Write(LPCOLESTR pszPropName, VARIANT* pVar) = 0;
};
PELORIN_INTERFACE_ID(IPropertyBag, "{55272A00-42CB-11CE-8135-00AA004BB851}");

namespace oleaut {
// A new empty memory bag with one reference for the caller.
HRESULT CreateMemoryPropertyBag(IPropertyBag** out);
}  // namespace oleaut
