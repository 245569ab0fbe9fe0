// The out-of-line parts of CComBSTR and CComVariant.
#include "oleaut/smart.h"

#include <cstring>

// Appends to an owned BSTR, compares two VARIANTs for equality, and copies a string VARIANT out to
// a new BSTR.
HRESULT CComBSTR::Append(std::u16string_view text) {
  if (text.empty()) {
    // Appending nothing to a null string still makes a real, empty BSTR, so after a success m_str
    // is not null.
    if (!m_str) {
      m_str = SysAllocStringLen(nullptr, 0);
      return m_str ? S_OK : E_OUTOFMEMORY;
    }
    return S_OK;
  }
  const UINT have = Length();
  if (text.size() > 0x3FFFFFF0u - have) return E_OUTOFMEMORY;
  BSTR joined = SysAllocStringLen(nullptr, have + static_cast<UINT>(text.size()));
  if (!joined) return E_OUTOFMEMORY;
  if (have) std::memcpy(joined, m_str, have * sizeof(OLECHAR));
  std::memcpy(joined + have, text.data(), text.size() * sizeof(OLECHAR));
  // Done last: text may view the current string, which has to live until both parts are copied.
  Reset(joined);
  return S_OK;
}

bool CComVariant::operator==(const VARIANT& other) const noexcept {
  // Nothing is converted: a VT_I2 of 5 and a VT_I4 of 5 are unequal.
  if (vt != other.vt) return false;
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_BSTR: return oleaut::BstrView(bstrVal) == oleaut::BstrView(other.bstrVal);
    case VT_I1:
    case VT_UI1: return bVal == other.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return iVal == other.iVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR: return lVal == other.lVal;
    // Floating-point equality, so a NaN is unequal even to itself.
    case VT_R4: return fltVal == other.fltVal;
    case VT_R8:
    case VT_DATE: return dblVal == other.dblVal;
    default: return llVal == other.llVal;  // 8-byte scalars, pointers, arrays by identity
  }
}

HRESULT CComVariant::CopyTo(BSTR* out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
  // A null BSTR counts as a valid string: out stays null and the call succeeds.
  if (!bstrVal) return S_OK;
  *out = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(bstrVal), SysStringByteLen(bstrVal));
  return *out ? S_OK : E_OUTOFMEMORY;
}
