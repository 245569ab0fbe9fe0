// The error object (one class answering IErrorInfo and ICreateErrorInfo) and
// the per-thread slot that SetErrorInfo and GetErrorInfo use.
#include "oleaut/errorinfo.h"

#include <string>

#include "com/object.h"
#include "com/ptr.h"

namespace {

// Carries error details from failing code to its caller beside the HRESULT. ReportError creates an
// ErrorObject, fills it through ICreateErrorInfo, asks it for IErrorInfo and stores that in
// t_error. A later GetErrorInfo on the same thread takes the object out and leaves the slot empty.
// The setters copy their text and the getters give out new BSTRs, so neither side shares memory
// with the object.
class ErrorObject : public com::ObjectRoot, public IErrorInfo, public ICreateErrorInfo {
 public:
  using Interfaces = com::InterfaceTable<ErrorObject, IErrorInfo, ICreateErrorInfo>;

  HRESULT GetGUID(GUID* out) override {
    if (!out) return E_INVALIDARG;
    *out = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return Give(source_, out); }
  HRESULT GetDescription(BSTR* out) override { return Give(description_, out); }
  HRESULT GetHelpFile(BSTR* out) override { return Give(helpFile_, out); }
  HRESULT GetHelpContext(DWORD* out) override {
    if (!out) return E_INVALIDARG;
    *out = helpContext_;
    return S_OK;
  }
  HRESULT SetGUID(REFGUID g) override {
    guid_ = g;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR s) override { return Take(s, &source_); }
  HRESULT SetDescription(LPOLESTR s) override { return Take(s, &description_); }
  HRESULT SetHelpFile(LPOLESTR s) override { return Take(s, &helpFile_); }
  HRESULT SetHelpContext(DWORD c) override {
    helpContext_ = c;
    return S_OK;
  }

 private:
  static HRESULT Give(const std::u16string& text, BSTR* out) {
    if (!out) return E_INVALIDARG;
    *out = oleaut::AllocBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  // Null text is stored as an empty string, so passing null clears a field.
  static HRESULT Take(LPCOLESTR text, std::u16string* into) {
    *into = text ? std::u16string(text) : std::u16string();
    return S_OK;
  }
  GUID guid_{};
  std::u16string source_, description_, helpFile_;
  DWORD helpContext_ = 0;
};

// The thread's error object; dropped when the thread ends.
thread_local CComPtr<IErrorInfo> t_error;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  return com::Object<ErrorObject>::CreateInstance(IID_ICreateErrorInfo, reinterpret_cast<void**>(pperrinfo));
}

// Replaces what the slot held; null empties it. The slot takes its own reference and the caller
// keeps its own.
HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
  t_error = perrinfo;
  return S_OK;
}

// Detach hands the slot's reference to the caller, so a second call in a row gives null and
// S_FALSE.
HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = t_error.Detach();
  return *pperrinfo ? S_OK : S_FALSE;
}

namespace oleaut {

HRESULT ReportError(REFIID source, std::u16string_view description, HRESULT hr, std::u16string_view sourceName) {
  CComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(&create))) return hr;
  create->SetGUID(source);
  // The views need not end in a null and the setters take mutable, null-terminated pointers, hence
  // the local copies.
  std::u16string text(description), name(sourceName);
  create->SetDescription(text.data());
  create->SetSource(name.data());
  CComQIPtr<IErrorInfo> info(create.get());
  SetErrorInfo(0, info);
  return hr;
}

}  // namespace oleaut
