// Rich error information: IErrorInfo, ICreateErrorInfo and ISupportErrorInfo
// (every slot in order), the per-thread error object, and the helpers a class
// uses to report an error and to say for which interfaces it does.
//
// SetErrorInfo replaces the calling thread's error object (null clears it);
// GetErrorInfo hands it to the caller and clears it, answering S_FALSE when
// there is none. An object sets it just before returning a failure from a
// method of an interface for which its InterfaceSupportsErrorInfo answers
// S_OK; callers look only then.
#pragma once

#include <initializer_list>
#include <span>

#include "com/unknown.h"
#include "oleaut/bstr.h"

struct IErrorInfo : IUnknown {
  virtual HRESULT GetGUID(GUID* pGUID) = 0;
  virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};
PELORIN_INTERFACE_ID(IErrorInfo, "{1CF2B120-547D-101B-8E65-08002B2BD119}");

struct ICreateErrorInfo : IUnknown {
  virtual HRESULT SetGUID(REFGUID rguid) = 0;
  virtual HRESULT SetSource(LPOLESTR szSource) = 0;
  virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
  virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;
};
PELORIN_INTERFACE_ID(ICreateErrorInfo, "{22F03340-547D-101B-8E65-08002B2BD119}");

struct ISupportErrorInfo : IUnknown {
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};
PELORIN_INTERFACE_ID(ISupportErrorInfo, "{DF0B3D60-548F-101B-8E65-08002B2BD119}");

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

namespace oleaut {

// Sets the thread's error object (description, source, the interface it came
// from) and answers hr, so a method can `return ReportError(...)`.
HRESULT ReportError(REFIID source, std::u16string_view description, HRESULT hr, std::u16string_view sourceName = {});

// InterfaceSupportsErrorInfo answering S_OK for exactly the listed IIDs and
// S_FALSE for any other. Derived class T provides
//   static std::span<const IID* const> ErrorInfoInterfaces();
template <class T>
class SupportErrorInfoFor : public ISupportErrorInfo {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    for (const IID* iid : T::ErrorInfoInterfaces())
      if (*iid == riid) return S_OK;
    return S_FALSE;
  }
};

}  // namespace oleaut
