// VariantChangeType and VarCmp.
//
// A source is first reduced to a Scalar (an exact integer, a real, a text, a
// flag, an object...), then written as the target type with the platform's
// range checks. Integers travel as 128-bit values so every 64-bit signed and
// unsigned value converts exactly; reals round half to even on the way to an
// integer.
#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "base/text.h"
#include "com/ptr.h"
#include "oleaut/dispatch.h"
#include "oleaut/safearray.h"
#include "oleaut/variant.h"
#include "variant_detail.h"

namespace {

using Int = __int128;

// Object is also what ScalarOf's default case gives, so it covers types without a scalar reading.
enum class Kind { Empty, Null, Integer, Real, Bool, Text, Error, Object };

struct Scalar {
  Kind kind = Kind::Empty;
  Int integer = 0;          // Integer, Bool (-1/0), Error (the code)
  double real = 0;          // Real
  VARTYPE from = VT_EMPTY;  // the source type, for text forms
  std::u16string text;      // Text
};

constexpr double kMinDate = -657434.0;       // 0100-01-01
constexpr double kMaxDate = 2958465.999999;  // 9999-12-31 23:59:59

// Reads the value of a by-value, non-array, non-object VARIANT.
Scalar ScalarOf(const VARIANT& v) {
  // The source type is kept because a kind alone is too coarse for TextOf: dates, currency and
  // plain reals all arrive as Real but print differently.
  Scalar s;
  s.from = v.vt;
  // clang-format off
  switch (v.vt) {
    case VT_EMPTY: s.kind = Kind::Empty; break;
    case VT_NULL: s.kind = Kind::Null; break;
    // Whether plain char is signed depends on the platform, so the cast fixes the reading: the
    // byte 0xFF becomes -1.
    case VT_I1: s.kind = Kind::Integer; s.integer = static_cast<signed char>(v.cVal); break;
    case VT_UI1: s.kind = Kind::Integer; s.integer = v.bVal; break;
    case VT_I2: s.kind = Kind::Integer; s.integer = v.iVal; break;
    case VT_UI2: s.kind = Kind::Integer; s.integer = v.uiVal; break;
    case VT_I4: case VT_INT: s.kind = Kind::Integer; s.integer = v.lVal; break;
    case VT_UI4: case VT_UINT: s.kind = Kind::Integer; s.integer = v.ulVal; break;
    case VT_I8: s.kind = Kind::Integer; s.integer = v.llVal; break;
    case VT_UI8: s.kind = Kind::Integer; s.integer = v.ullVal; break;
    case VT_R4: s.kind = Kind::Real; s.real = v.fltVal; break;
    case VT_R8: case VT_DATE: s.kind = Kind::Real; s.real = v.dblVal; break;
    // Currency is stored as ten-thousandths: 12345 becomes 1.2345.
    case VT_CY: s.kind = Kind::Real; s.real = static_cast<double>(v.cyVal.int64) / 10000.0; break;
    // Any nonzero flag is normalised to -1, so a stored 1 prints and compares the same as
    // VARIANT_TRUE.
    case VT_BOOL: s.kind = Kind::Bool; s.integer = v.boolVal ? -1 : 0; break;
    case VT_ERROR: s.kind = Kind::Error; s.integer = v.scode; break;
    case VT_BSTR: s.kind = Kind::Text; s.text = std::u16string(oleaut::BstrView(v.bstrVal)); break;
    default: s.kind = Kind::Object; break;
  }
  // clang-format on
  return s;
}

// Only spaces and tabs count as blanks, and a text made of nothing else comes back empty.
std::u16string Trim(std::u16string_view t) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  return std::u16string(t);
}

// A text as a number: an exact integer when it is one, else a real.
HRESULT ParseNumber(const std::u16string& raw, Scalar* out) {
  const std::u16string t = Trim(raw);
  // A blank text is a mismatch, not zero. This differs from VT_EMPTY, which StoreNumber writes as
  // 0.
  if (t.empty()) return DISP_E_TYPEMISMATCH;
  std::string ascii;
  for (char16_t c : t) {
    // Refusing non-ASCII units keeps one char per unit, so the narrowing cast below loses nothing.
    if (c > 0x7F) return DISP_E_TYPEMISMATCH;
    ascii += static_cast<char>(c);
  }
  std::size_t i = 0;
  bool negative = false;
  // The empty check above guarantees that a first character exists. For "-42" this leaves i at 1
  // and negative set; the scan below then ends at 3 and the result is -42.
  if (ascii[i] == '+' || ascii[i] == '-') negative = ascii[i++] == '-';
  std::size_t digits = i;
  while (digits < ascii.size() && ascii[digits] >= '0' && ascii[digits] <= '9') ++digits;
  // Thirty digits stay below 10^30, well inside the signed 128-bit range, so the accumulation
  // cannot overflow. Longer digit runs are parsed as reals. A lone sign fails digits > i and is
  // rejected after strtod.
  if (digits == ascii.size() && digits > i && digits - i <= 30) {
    Int value = 0;
    for (std::size_t k = i; k < digits; ++k) value = value * 10 + (ascii[k] - '0');
    out->kind = Kind::Integer;
    out->integer = negative ? -value : value;
    return S_OK;
  }
  // Only plain decimal forms: no hex floats, infinities or NaN from the text.
  for (char c : ascii)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
      return DISP_E_TYPEMISMATCH;
  // strtod sets errno only on a range error and does not reset it, so a stale ERANGE has to be
  // cleared first.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(ascii.c_str(), &end);
  // The whole text must be consumed: "1.2.3" stops at the second point and "+" converts nothing,
  // so both are mismatches.
  if (end != ascii.c_str() + ascii.size()) return DISP_E_TYPEMISMATCH;
  // ERANGE can also report underflow, which is accepted with the tiny or zero value returned. Only
  // an infinite result, as from "1e999", is an overflow.
  if (errno == ERANGE && std::isinf(value)) return DISP_E_OVERFLOW;
  out->kind = Kind::Real;
  out->real = value;
  return S_OK;
}

// Round half to even, the platform's rule for reals becoming integers.
bool RealToInt(double r, Int* out) {
  // NaN and infinities have no integer value, and casting them would be undefined behaviour.
  if (!std::isfinite(r)) return false;
  // 2.5 becomes 2 and 3.5 becomes 4. This relies on the thread's floating-point rounding mode
  // being the default.
  const double rounded = std::nearbyint(r);  // default mode: to nearest, ties to even
  if (std::fabs(rounded) > 1.8e19) return false;
  *out = static_cast<Int>(rounded);
  return true;
}

std::u16string Ascii(const char* s) { return Utf8ToUtf16(s); }

// %G drops trailing zeros and turns to an exponent once the value needs more than the given
// digits: with 7 digits, 1234567 prints unchanged but 12345678 prints as 1.234568E+07.
std::u16string FormatReal(double r, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", digits, r);
  return Ascii(buf);
}

// printf has no conversion for 128-bit integers, so digits are peeled off from the low end and
// inserted at the front. Zero needs its own return because the loop would produce no digits.
std::u16string FormatInt(Int v) {
  if (v == 0) return u"0";
  bool negative = v < 0;
  // Values come from sources of at most 64 bits, so negating even the smallest LONGLONG fits in
  // the wider type.
  unsigned __int128 m = negative ? static_cast<unsigned __int128>(-v) : static_cast<unsigned __int128>(v);
  std::u16string out;
  while (m) {
    out.insert(out.begin(), static_cast<char16_t>(u'0' + static_cast<int>(m % 10)));
    m /= 10;
  }
  return negative ? u"-" + out : out;
}

// Days since 1899-12-30 to a civil date (proleptic Gregorian).
void CivilFromDays(long long z, int* y, unsigned* m, unsigned* d) {
  // Years are counted from March, which puts the leap day at the end of a year. Day 2 becomes
  // 693901: era 4, day of era 109513, year of era 299, day of year 306, month index 10, hence
  // 1/1/1900.
  z += 693899;  // 1899-12-30 as days since 0000-03-01
  // The adjustment for negative z makes the division round down, so the day of era stays within 0
  // to 146096.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // The month index runs from 0 for March to 11 for February; January and February therefore
  // belong to the next civil year, which the last line adds.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

std::u16string FormatDate(double date) {
  // The fraction is the time of day whatever the sign of the day count.
  long long days = static_cast<long long>(std::trunc(date));
  // For -1.25 the day is -1 and the fraction 0.25, giving 21600 seconds: 12/29/1899 6:00:00 AM.
  long long seconds = std::llround(std::fabs(date - static_cast<double>(days)) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    days += date < 0 ? -1 : 1;
  }
  char buf[64];
  std::string out;
  // Day 0 stands for a time without a date, so 0.5 prints just "12:00:00 PM".
  if (days != 0) {
    int y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    std::snprintf(buf, sizeof buf, "%u/%u/%d", m, d, y);
    out = buf;
  }
  // Midnight is left out after a date, so 2.0 prints "1/1/1900". With day 0 the time is printed
  // even at midnight, otherwise 0.0 would give an empty text.
  if (seconds != 0 || days == 0) {
    const int h = static_cast<int>(seconds / 3600);
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60), h < 12 ? "AM" : "PM");
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return Ascii(out.c_str());
}

std::u16string TextOf(const Scalar& s, USHORT flags) {
  switch (s.kind) {
    case Kind::Integer: return FormatInt(s.integer);
    case Kind::Bool:
      if (flags & VARIANT_ALPHABOOL) return s.integer ? u"True" : u"False";
      return s.integer ? u"-1" : u"0";
    case Kind::Real:
      if (s.from == VT_DATE) return FormatDate(s.real);
      // Four decimals are printed, then trailing zeros and a bare point removed: 1.5 goes from
      // "1.5000" to "1.5". The point stops the trimming, so 100 keeps its own zeros.
      if (s.from == VT_CY) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.4f", s.real);
        std::string t = buf;
        while (t.back() == '0') t.pop_back();
        if (t.back() == '.') t.pop_back();
        return Ascii(t.c_str());
      }
      return FormatReal(s.real, s.from == VT_R4 ? 7 : 15);
    default: return {};
  }
}

bool InRange(Int v, Int lo, Int hi) { return v >= lo && v <= hi; }

// Writes a numeric scalar (Integer, Real, Bool, Empty) as target type vt.
HRESULT StoreNumber(const Scalar& s, VARTYPE vt, VARIANT* out) {
  const bool real = s.kind == Kind::Real;
  const Int whole = s.kind == Kind::Empty ? 0 : s.integer;
  // Rounding comes before the range check: for VT_UI1, 254.5 becomes 254 and fits, while 255.5
  // becomes 256 and overflows. On failure *v is untouched.
  auto integer = [&](Int lo, Int hi, Int* v) -> HRESULT {
    Int value = whole;
    if (real && !RealToInt(s.real, &value)) return DISP_E_OVERFLOW;
    if (!InRange(value, lo, hi)) return DISP_E_OVERFLOW;
    *v = value;
    return S_OK;
  };
  // v starts at 0 because the cases below store it before hr is examined. The type is set only
  // after success, so a failed result does not claim to hold a value.
  Int v = 0;
  HRESULT hr = S_OK;
  VariantInit(out);
  // clang-format off
  switch (vt) {
    case VT_I1: hr = integer(-128, 127, &v); out->cVal = static_cast<CHAR>(v); break;
    case VT_UI1: hr = integer(0, 255, &v); out->bVal = static_cast<BYTE>(v); break;
    case VT_I2: hr = integer(-32768, 32767, &v); out->iVal = static_cast<SHORT>(v); break;
    case VT_UI2: hr = integer(0, 65535, &v); out->uiVal = static_cast<USHORT>(v); break;
    case VT_I4: case VT_INT:
      hr = integer(std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(), &v);
      out->lVal = static_cast<LONG>(v);
      break;
    case VT_UI4: case VT_UINT:
      hr = integer(0, std::numeric_limits<ULONG>::max(), &v);
      out->ulVal = static_cast<ULONG>(v);
      break;
    case VT_I8:
      hr = integer(std::numeric_limits<LONGLONG>::min(), std::numeric_limits<LONGLONG>::max(), &v);
      out->llVal = static_cast<LONGLONG>(v);
      break;
    case VT_UI8:
      hr = integer(0, static_cast<Int>(std::numeric_limits<ULONGLONG>::max()), &v);
      out->ullVal = static_cast<ULONGLONG>(v);
      break;
    case VT_R4: {
      const double r = real ? s.real : static_cast<double>(whole);
      // A finite value beyond FLT_MAX is refused before the narrowing cast; infinities and NaN
      // pass through as they are.
      if (std::isfinite(r) && std::fabs(r) > FLT_MAX) return DISP_E_OVERFLOW;
      out->fltVal = static_cast<float>(r);
      break;
    }
    case VT_R8: out->dblVal = real ? s.real : static_cast<double>(whole); break;
    case VT_DATE: {
      const double r = real ? s.real : static_cast<double>(whole);
      // The range test is written as a negation so that NaN, for which both comparisons are false,
      // is refused too.
      if (!(r >= kMinDate && r <= kMaxDate)) return DISP_E_OVERFLOW;
      out->date = r;
      break;
    }
    case VT_CY: {
      // Scaling precedes rounding, so 1.5 is stored as 15000 and the range check applies to the
      // scaled value.
      const double r = (real ? s.real : static_cast<double>(whole)) * 10000.0;
      Int scaled;
      if (!RealToInt(r, &scaled) ||
          !InRange(scaled, std::numeric_limits<LONGLONG>::min(), std::numeric_limits<LONGLONG>::max()))
        return DISP_E_OVERFLOW;
      out->cyVal.int64 = static_cast<LONGLONG>(scaled);
      break;
    }
    // Reals are tested without rounding: 0.5 is VARIANT_TRUE although it would round to 0 as an
    // integer.
    case VT_BOOL: out->boolVal = (real ? s.real != 0 : whole != 0) ? VARIANT_TRUE : VARIANT_FALSE; break;
    default: return DISP_E_TYPEMISMATCH;
  }
  // clang-format on
  if (FAILED(hr)) return hr;
  out->vt = vt;
  return S_OK;
}

// Keep this list in step with the cases of StoreNumber: Convert answers DISP_E_BADVARTYPE for a
// type missing here and does not reach StoreNumber.
bool IsNumericTarget(VARTYPE vt) {
  // clang-format off
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_DATE: case VT_CY: case VT_BOOL:
      return true;
    default:
      return false;
  }
  // clang-format on
}

// The value property (DISPID 0) of a dispatch object.
HRESULT ValueProperty(IDispatch* dispatch, VARIANT* out) {
  VariantInit(out);
  if (!dispatch) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  HRESULT hr =
      dispatch->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr);
  // Whatever the object's own failure code, the caller sees a type mismatch. The output is cleared
  // in case the call had already written to it.
  if (FAILED(hr)) {
    VariantClear(out);
    return DISP_E_TYPEMISMATCH;
  }
  // Convert calls itself on this value, so refusing objects here limits the value lookup to one
  // step.
  if (out->vt == VT_DISPATCH || out->vt == VT_UNKNOWN) {  // no endless chains of objects
    VariantClear(out);
    return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

// Converts a by-value source into a fresh VARIANT of type vt.
HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out) {
  VariantInit(out);
  // Identical types are simply copied, arrays included. That is why the array test below only
  // meets arrays whose target type differs.
  if (src.vt == vt) return VariantCopy(out, &src);
  if (vt == VT_EMPTY) return S_OK;
  if ((src.vt & VT_ARRAY) || (vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;

  if (src.vt == VT_UNKNOWN || src.vt == VT_DISPATCH) {
    // Both interface pointers share the same union slot, and IDispatch derives from IUnknown, so
    // one read serves both types.
    IUnknown* unknown = src.punkVal;
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      if (!unknown) {
        out->vt = vt;
        return S_OK;
      }
      // QueryInterface hands over a counted reference, which the result then owns; no further
      // AddRef is needed.
      void* found = nullptr;
      HRESULT hr = unknown->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &found);
      if (FAILED(hr)) return hr;
      out->vt = vt;
      out->punkVal = static_cast<IUnknown*>(found);
      return S_OK;
    }
    if (flags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
    CComPtr<IDispatch> dispatch;
    if (!unknown || FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
      return DISP_E_TYPEMISMATCH;
    VARIANT value;
    HRESULT hr = ValueProperty(dispatch, &value);
    // ValueProperty has already cleared the value when it fails, so nothing is left to free on
    // this return.
    if (FAILED(hr)) return hr;
    hr = Convert(value, flags, vt, out);
    VariantClear(&value);
    return hr;
  }

  Scalar s = ScalarOf(src);
  if (s.kind == Kind::Null) return vt == VT_NULL ? S_OK : DISP_E_TYPEMISMATCH;
  if (vt == VT_NULL) return DISP_E_TYPEMISMATCH;
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    if (s.kind != Kind::Empty) return DISP_E_TYPEMISMATCH;
    out->vt = vt;
    return S_OK;
  }
  // The 32 bits of the code are carried over unchanged, without StoreNumber's range check, which
  // would refuse a negative failure code for VT_UI4.
  if (s.kind == Kind::Error) {
    if (vt == VT_I4 || vt == VT_UI4) {
      out->vt = vt;
      out->lVal = static_cast<LONG>(s.integer);
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }
  if (vt == VT_ERROR) return DISP_E_TYPEMISMATCH;

  if (vt == VT_BSTR) {
    std::u16string text = s.kind == Kind::Empty ? std::u16string() : TextOf(s, flags);
    // AllocBstr gives a real block even for empty text, so null can only mean a failed allocation.
    BSTR b = oleaut::AllocBstr(text);
    if (!b) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = b;
    return S_OK;
  }
  if (!IsNumericTarget(vt)) return DISP_E_BADVARTYPE;
  if (s.kind == Kind::Text) {
    if (vt == VT_DATE) return DISP_E_TYPEMISMATCH;  // date texts are not parsed
    const std::u16string t = Trim(s.text);
    // The words must be tried before ParseNumber, which refuses letters. " true " gives
    // VARIANT_TRUE here, while "2" goes on as a number and becomes VARIANT_TRUE in StoreNumber.
    if (vt == VT_BOOL && (EqualsNoCase(t, u"True") || EqualsNoCase(t, u"False"))) {
      out->vt = VT_BOOL;
      out->boolVal = EqualsNoCase(t, u"True") ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    Scalar number;
    HRESULT hr = ParseNumber(s.text, &number);
    if (FAILED(hr)) return hr;
    return StoreNumber(number, vt, out);
  }
  return StoreNumber(s, vt, out);
}

}  // namespace

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID, USHORT wFlags, VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!oleaut::detail::IsValidType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
  // A by-reference target would need storage to point at, which this call does not provide.
  // VT_EMPTY is let through explicitly, as Convert accepts it for any source.
  if ((vt & VT_BYREF) || (vt != VT_EMPTY && !oleaut::detail::IsValidType(vt))) return DISP_E_BADVARTYPE;
  // Converting from a private copy, with any reference already followed, allows the destination to
  // be the source: clearing it later cannot disturb the input.
  VARIANT source;
  VariantInit(&source);
  HRESULT hr = VariantCopyInd(&source, pvarSrc);
  if (FAILED(hr)) return hr;
  VARIANT result;
  hr = Convert(source, wFlags, vt, &result);
  VariantClear(&source);
  if (FAILED(hr)) return hr;
  // The destination is cleared only once the result exists, so a failed conversion leaves it
  // intact. If clearing fails, the result is freed here; otherwise the plain assignment below
  // passes ownership on and the result must not be cleared.
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

namespace {

template <class T>
HRESULT Order(const T& a, const T& b) {
  return a < b ? VARCMP_LT : (b < a ? VARCMP_GT : VARCMP_EQ);
}

HRESULT CompareScalars(const Scalar& a, const Scalar& b, ULONG flags) {
  auto numeric = [](const Scalar& s) {
    return s.kind == Kind::Integer || s.kind == Kind::Real || s.kind == Kind::Bool;
  };
  const bool aText = a.kind == Kind::Text, bText = b.kind == Kind::Text;
  if (aText || bText) {
    if (aText && bText) {
      // Letters first without case, as the user locale's collation orders
      // them; then, unless case is ignored, lower case before upper case at
      // the first place the texts differ.
      const int c = CompareNoCase(a.text, b.text);
      if (c != 0) return c < 0 ? VARCMP_LT : VARCMP_GT;
      if (flags & NORM_IGNORECASE) return VARCMP_EQ;
      // Texts reaching this loop are equal apart from case and so have the same length, which
      // makes the shared index valid. Lower-case letters have the larger code units ('a' 0x61, 'A'
      // 0x41), so the larger unit sorts first.
      for (std::size_t i = 0; i < a.text.size(); ++i)
        if (a.text[i] != b.text[i]) return a.text[i] > b.text[i] ? VARCMP_LT : VARCMP_GT;
      return VARCMP_EQ;
    }
    const Scalar& other = aText ? b : a;
    if (other.kind == Kind::Empty) {  // empty reads as ""
      const std::u16string& t = aText ? a.text : b.text;
      if (t.empty()) return VARCMP_EQ;
      return aText ? VARCMP_GT : VARCMP_LT;
    }
    // An error code has no order relative to text.
    if (!numeric(other)) return DISP_E_TYPEMISMATCH;
    return aText ? VARCMP_GT : VARCMP_LT;  // a number is less than any text
  }
  // Works on a copy in which empty becomes integer 0, so VT_EMPTY equals both 0 and VARIANT_FALSE.
  // Kinds without a numeric value, such as Error, clear ok.
  auto asNumber = [&](const Scalar& s, bool* ok) {
    Scalar n = s;
    if (n.kind == Kind::Empty) {
      n.kind = Kind::Integer;
      n.integer = 0;
    }
    *ok = numeric(n);
    return n;
  };
  bool okA, okB;
  const Scalar x = asNumber(a, &okA), y = asNumber(b, &okB);
  if (!okA || !okB) return DISP_E_TYPEMISMATCH;
  // Without a real on either side the comparison stays in 128 bits, so the largest VT_UI8 and a
  // VT_I8 of -1 remain distinct. Flags count as -1 and 0, which puts VARIANT_TRUE below
  // VARIANT_FALSE.
  if (x.kind != Kind::Real && y.kind != Kind::Real) return Order(x.integer, y.integer);
  const double dx = x.kind == Kind::Real ? x.real : static_cast<double>(x.integer);
  const double dy = y.kind == Kind::Real ? y.real : static_cast<double>(y.integer);
  return Order(dx, dy);
}

}  // namespace

HRESULT VarCmp(const VARIANT* pvarLeft, const VARIANT* pvarRight, LCID, ULONG dwFlags) {
  if (!pvarLeft || !pvarRight) return E_INVALIDARG;
  if (!oleaut::detail::IsValidType(pvarLeft->vt) || !oleaut::detail::IsValidType(pvarRight->vt))
    return DISP_E_BADVARTYPE;
  // Both are initialised before the first copy because the clean-up at the end clears both, even
  // when that copy fails and b was not filled.
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  HRESULT hr = VariantCopyInd(&a, pvarLeft);
  if (SUCCEEDED(hr)) hr = VariantCopyInd(&b, pvarRight);
  if (SUCCEEDED(hr)) {
    // NULL is tested first, so NULL against an array or object gives VARCMP_NULL and not a
    // mismatch.
    if (a.vt == VT_NULL || b.vt == VT_NULL)
      hr = VARCMP_NULL;
    else if ((a.vt & VT_ARRAY) || (b.vt & VT_ARRAY) || a.vt == VT_UNKNOWN || a.vt == VT_DISPATCH ||
             b.vt == VT_UNKNOWN || b.vt == VT_DISPATCH)
      hr = DISP_E_TYPEMISMATCH;
    else
      hr = CompareScalars(ScalarOf(a), ScalarOf(b), dwFlags);
  }
  // hr now holds either a failure or a VARCMP result, so the outcome of clearing is ignored to
  // keep it.
  VariantClear(&a);
  VariantClear(&b);
  return hr;
}
