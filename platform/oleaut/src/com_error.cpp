// The COM error exception.
#include "oleaut/com_error.h"

#include <cstdio>

#include "base/text.h"
#include "com/ptr.h"
#include "oleaut/bstr.h"
#include "oleaut/errorinfo.h"

namespace oleaut {

ComError::ComError(HRESULT hr, const IID& iid, std::u16string description)
    : hr_(hr), iid_(iid), description_(std::move(description)) {
  char code[16];
  // The unsigned cast prints a failure code as eight hex digits: E_POINTER reads 0x80004003.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  what_ = std::string("COM error ") + code + " on " + FormatGuid(iid);
  // The member is read because the parameter has already been moved from.
  if (!description_.empty()) what_ += ": " + Utf16ToUtf8(description_);
}

void ThrowComError(HRESULT hr, const IID& iid) {
  std::u16string description;
  CComPtr<IErrorInfo> info;
  // Having no error object is reported as S_FALSE, which SUCCEEDED would accept, hence the
  // comparison with S_OK.
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR text = nullptr;
    // The text is copied before the BSTR is freed below.
    if (SUCCEEDED(info->GetDescription(&text)) && text) description = BstrView(text);
    SysFreeString(text);
  }
  throw ComError(hr, iid, std::move(description));
}

}  // namespace oleaut
