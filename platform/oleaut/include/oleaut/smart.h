// Owning wrappers: CComBSTR holds one BSTR, CComVariant is a VARIANT that
// clears itself.
//
// Both copy deeply, move without copying, and free what they hold when
// destroyed or reassigned. operator& of CComBSTR hands out the slot for an
// out-parameter and requires it to be empty. Allocation failures leave a
// CComBSTR empty (null) and a CComVariant of type VT_ERROR holding
// E_OUTOFMEMORY, as the platform's wrappers do.
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <memory>
#include <utility>

#include "com/unknown.h"
#include "oleaut/bstr.h"
#include "oleaut/dispatch.h"
#include "oleaut/variant.h"

class CComBSTR {
 public:
  CComBSTR() noexcept = default;
  CComBSTR(std::nullptr_t) noexcept {}
  CComBSTR(LPCOLESTR text) : m_str(SysAllocString(text)) {}
  CComBSTR(int nSize, LPCOLESTR text) : m_str(SysAllocStringLen(text, static_cast<UINT>(nSize))) {}
  CComBSTR(std::u16string_view text) : m_str(oleaut::AllocBstr(text)) {}
  // From UTF-8 (the class library's text).
  explicit CComBSTR(const char* utf8) : m_str(utf8 ? oleaut::AllocBstrUtf8(utf8) : nullptr) {}
  explicit CComBSTR(std::string_view utf8) : m_str(oleaut::AllocBstrUtf8(utf8)) {}
  CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
  CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
  ~CComBSTR() { SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& other) {
    if (this != std::addressof(other)) Reset(other.Copy());
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    if (this != std::addressof(other)) Reset(std::exchange(other.m_str, nullptr));
    return *this;
  }
  CComBSTR& operator=(LPCOLESTR text) {
    Reset(SysAllocString(text));
    return *this;
  }

  UINT Length() const noexcept { return SysStringLen(m_str); }
  UINT ByteLength() const noexcept { return SysStringByteLen(m_str); }
  operator BSTR() const noexcept { return m_str; }
  BSTR* operator&() noexcept {
    assert(!m_str && "an out-parameter slot must be empty");
    return &m_str;
  }
  bool operator!() const noexcept { return m_str == nullptr; }
  std::u16string_view View() const noexcept { return oleaut::BstrView(m_str); }
  std::string Utf8() const { return oleaut::BstrToUtf8(m_str); }

  // A new BSTR with the same text (null for an empty wrapper).
  BSTR Copy() const { return m_str ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_str), ByteLength()) : nullptr; }
  HRESULT CopyTo(BSTR* out) const {
    if (!out) return E_POINTER;
    *out = Copy();
    return (*out || !m_str) ? S_OK : E_OUTOFMEMORY;
  }
  void Attach(BSTR b) noexcept { Reset(b); }
  BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
  void Empty() noexcept { Reset(nullptr); }

  HRESULT Append(std::u16string_view text);
  HRESULT Append(LPCOLESTR text) { return Append(text ? std::u16string_view(text) : std::u16string_view()); }
  HRESULT Append(const CComBSTR& other) { return Append(other.View()); }
  CComBSTR& operator+=(const CComBSTR& other) {
    Append(other.View());
    return *this;
  }
  CComBSTR& operator+=(LPCOLESTR text) {
    Append(text);
    return *this;
  }

  // Equal texts (null and "" are equal, as BSTR semantics have it).
  friend bool operator==(const CComBSTR& a, const CComBSTR& b) noexcept { return a.View() == b.View(); }
  friend bool operator==(const CComBSTR& a, LPCOLESTR b) noexcept {
    return a.View() == (b ? std::u16string_view(b) : std::u16string_view());
  }

  BSTR m_str = nullptr;

 private:
  void Reset(BSTR b) noexcept {
    BSTR old = std::exchange(m_str, b);
    if (old != b) SysFreeString(old);
  }
};

class CComVariant : public VARIANT {
 public:
  CComVariant() noexcept { VariantInit(this); }
  ~CComVariant() { Clear(); }
  CComVariant(const VARIANT& src) {
    VariantInit(this);
    InternalCopy(&src);
  }
  CComVariant(const CComVariant& src) : CComVariant(static_cast<const VARIANT&>(src)) {}
  CComVariant(CComVariant&& src) noexcept {
    *static_cast<VARIANT*>(this) = src;
    VariantInit(&src);
  }
  CComVariant(LPCOLESTR text) { SetBstr(SysAllocString(text), text != nullptr); }
  CComVariant(const CComBSTR& text) { SetBstr(text.Copy(), text.m_str != nullptr); }
  CComVariant(std::u16string_view text) { SetBstr(oleaut::AllocBstr(text), true); }
  // From UTF-8. Not explicit, so a text literal never becomes a VT_BOOL.
  CComVariant(const char* utf8) { SetBstr(utf8 ? oleaut::AllocBstrUtf8(utf8) : nullptr, utf8 != nullptr); }
  CComVariant(bool b) noexcept {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  }
  // VT_I4, or VT_ERROR when asked (an HRESULT for a missing argument).
  CComVariant(int value, VARTYPE type = VT_I4) noexcept {
    VariantInit(this);
    if (type == VT_ERROR) {
      vt = VT_ERROR;
      scode = value;
    } else {
      vt = VT_I4;
      lVal = value;
    }
  }
  CComVariant(BYTE value) noexcept { Set(VT_UI1, &VARIANT::bVal, value); }
  CComVariant(SHORT value) noexcept { Set(VT_I2, &VARIANT::iVal, value); }
  CComVariant(USHORT value) noexcept { Set(VT_UI2, &VARIANT::uiVal, value); }
  CComVariant(UINT value) noexcept { Set(VT_UI4, &VARIANT::ulVal, value); }
  CComVariant(LONGLONG value) noexcept { Set(VT_I8, &VARIANT::llVal, value); }
  CComVariant(ULONGLONG value) noexcept { Set(VT_UI8, &VARIANT::ullVal, value); }
  CComVariant(float value) noexcept { Set(VT_R4, &VARIANT::fltVal, value); }
  CComVariant(double value, VARTYPE type = VT_R8) noexcept {
    Set(type == VT_DATE ? VT_DATE : VT_R8, &VARIANT::dblVal, value);
  }
  // A counted reference (VT_EMPTY-free: a null pointer is kept as null).
  CComVariant(IUnknown* unknown) noexcept {
    Set(VT_UNKNOWN, &VARIANT::punkVal, unknown);
    if (unknown) unknown->AddRef();
  }
  CComVariant(IDispatch* dispatch) noexcept {
    Set(VT_DISPATCH, &VARIANT::pdispVal, dispatch);
    if (dispatch) dispatch->AddRef();
  }

  CComVariant& operator=(const CComVariant& src) {
    if (this != &src) InternalCopy(&src);
    return *this;
  }
  CComVariant& operator=(CComVariant&& src) noexcept {
    if (this != &src) {
      Clear();
      *static_cast<VARIANT*>(this) = src;
      VariantInit(&src);
    }
    return *this;
  }
  CComVariant& operator=(const VARIANT& src) {
    if (this != &src) InternalCopy(&src);
    return *this;
  }
  template <class V>
  requires(!std::is_same_v<std::decay_t<V>, CComVariant> && !std::is_same_v<std::decay_t<V>, VARIANT>) CComVariant&
  operator=(V&& value) {
    return *this = CComVariant(std::forward<V>(value));
  }

  // Same type and equal value (texts compared exactly, interfaces by pointer).
  bool operator==(const VARIANT& other) const noexcept;

  HRESULT Clear() { return VariantClear(this); }
  HRESULT Copy(const VARIANT* src) { return src ? VariantCopy(this, src) : E_POINTER; }
  HRESULT CopyTo(BSTR* out) const;
  // Takes over src's value, leaving src empty.
  HRESULT Attach(VARIANT* src) {
    if (!src) return E_INVALIDARG;
    HRESULT hr = Clear();
    if (FAILED(hr)) return hr;
    *static_cast<VARIANT*>(this) = *src;
    src->vt = VT_EMPTY;
    return S_OK;
  }
  // Hands the value to dest (cleared first), leaving this empty.
  HRESULT Detach(VARIANT* dest) {
    if (!dest) return E_POINTER;
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    *dest = *this;
    vt = VT_EMPTY;
    return S_OK;
  }
  // Converts in place, or from src into this when src is given.
  HRESULT ChangeType(VARTYPE type, const VARIANT* src = nullptr) {
    return VariantChangeType(this, src ? src : this, 0, type);
  }

 private:
  template <class M, class V>
  void Set(VARTYPE type, M VARIANT::*member, V value) noexcept {
    VariantInit(this);
    vt = type;
    this->*member = value;
  }
  void SetBstr(BSTR b, bool wanted) noexcept {
    VariantInit(this);
    if (wanted && !b) {
      vt = VT_ERROR;
      scode = static_cast<SCODE>(0x8007000Eu);
      return;
    }
    vt = VT_BSTR;
    bstrVal = b;
  }
  void InternalCopy(const VARIANT* src) {
    HRESULT hr = VariantCopy(this, src);
    if (FAILED(hr)) {
      VariantClear(this);
      vt = VT_ERROR;
      scode = hr;
    }
  }
};
static_assert(sizeof(CComVariant) == sizeof(VARIANT));
