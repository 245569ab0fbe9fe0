// Data conversion: identity, numbers, texts, BSTR copies and VARIANTs.
#include "oledb/convert.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/text.h"
#include "oleaut/bstr.h"

namespace pelorin::oledb {
namespace {

// Converts one source value into a consumer's buffer and answers a status for it. CanConvert
// decides from the two types alone, and Convert then applies the same table to a real value.
// Numbers pass through a long double (NumberOf, then StoreNumber), and numbers bound as text go
// through NumberText. Texts are UTF-8 when narrow and UTF-16 when wide, and a VARIANT source is
// unwrapped into an inner value that Convert is called on again. No state is kept between calls,
// but a BSTR or VARIANT result can hold memory that passes to the receiver.
bool IsNumber(DBTYPE t) {
  switch (t) {
    case DBTYPE_I1:
    case DBTYPE_I2:
    case DBTYPE_I4:
    case DBTYPE_I8:
    case DBTYPE_UI1:
    case DBTYPE_UI2:
    case DBTYPE_UI4:
    case DBTYPE_UI8:
    case DBTYPE_R4:
    case DBTYPE_R8:
    case DBTYPE_BOOL: return true;
    default: return false;
  }
}
bool IsText(DBTYPE t) { return t == DBTYPE_STR || t == DBTYPE_WSTR || t == DBTYPE_BSTR; }
// BOOL counts as an integer here, so NumberText has to exclude it by name before printing digits.
bool IsInteger(DBTYPE t) { return IsNumber(t) && t != DBTYPE_R4 && t != DBTYPE_R8; }

// Copies the bytes because p may not be aligned for T. The caller must pick T to match the type
// tag, since nothing here checks it.
template <class T>
T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A number as a long double wide enough for every 64-bit integer.
long double NumberOf(DBTYPE t, const void* p) {
  switch (t) {
    case DBTYPE_I1: return Load<std::int8_t>(p);
    case DBTYPE_I2: return Load<std::int16_t>(p);
    case DBTYPE_I4: return Load<std::int32_t>(p);
    case DBTYPE_I8: return Load<std::int64_t>(p);
    case DBTYPE_UI1: return Load<std::uint8_t>(p);
    case DBTYPE_UI2: return Load<std::uint16_t>(p);
    case DBTYPE_UI4: return Load<std::uint32_t>(p);
    case DBTYPE_UI8: return Load<std::uint64_t>(p);
    case DBTYPE_R4: return Load<float>(p);
    case DBTYPE_R8: return Load<double>(p);
    // Reduces any nonzero stored value to -1, so a stored 1 converted to I4 gives -1.
    case DBTYPE_BOOL: return Load<std::int16_t>(p) ? -1 : 0;
    default: return 0;
  }
}

// Rounds first and checks the range afterwards: for an int8, 127.4 becomes 127 and fits, while
// 127.5 becomes 128 and overflows. In the default rounding mode halves go to the even neighbour,
// so 2.5 gives 2 and 3.5 gives 4. Infinities fail the range check, and dst is left untouched on
// failure.
template <class T>
DBSTATUS StoreInteger(long double v, void* dst) {
  if (std::isnan(v)) return DBSTATUS_E_CANTCONVERTVALUE;
  const long double r = std::nearbyint(v);
  if (r < static_cast<long double>(std::numeric_limits<T>::min()) ||
      r > static_cast<long double>(std::numeric_limits<T>::max()))
    return DBSTATUS_E_DATAOVERFLOW;
  const T out = static_cast<T>(r);
  std::memcpy(dst, &out, sizeof out);
  return DBSTATUS_S_OK;
}

DBSTATUS StoreNumber(long double v, DBTYPE to, void* dst) {
  switch (to) {
    case DBTYPE_I1: return StoreInteger<std::int8_t>(v, dst);
    case DBTYPE_I2: return StoreInteger<std::int16_t>(v, dst);
    case DBTYPE_I4: return StoreInteger<std::int32_t>(v, dst);
    case DBTYPE_I8: return StoreInteger<std::int64_t>(v, dst);
    case DBTYPE_UI1: return StoreInteger<std::uint8_t>(v, dst);
    case DBTYPE_UI2: return StoreInteger<std::uint16_t>(v, dst);
    case DBTYPE_UI4: return StoreInteger<std::uint32_t>(v, dst);
    case DBTYPE_UI8: return StoreInteger<std::uint64_t>(v, dst);
    case DBTYPE_R4: {
      const float f = static_cast<float>(v);
      std::memcpy(dst, &f, 4);
      return DBSTATUS_S_OK;
    }
    case DBTYPE_R8: {
      const double d = static_cast<double>(v);
      std::memcpy(dst, &d, 8);
      return DBSTATUS_S_OK;
    }
    case DBTYPE_BOOL: {
      // Tested without rounding, so 0.4 is true here although the same value stored as I4 is 0.
      const std::int16_t b = v != 0 ? -1 : 0;
      std::memcpy(dst, &b, 2);
      return DBSTATUS_S_OK;
    }
    default: return DBSTATUS_E_CANTCONVERTVALUE;
  }
}

std::string NumberText(DBTYPE t, const void* p) {
  if (IsInteger(t) && t != DBTYPE_BOOL) {
    const long double v = NumberOf(t, p);
    // Two casts cover both ends of the 64-bit range: the signed one serves negative values, the
    // unsigned one lets a UI8 of 18446744073709551615 print in full.
    return v < 0 ? std::to_string(static_cast<long long>(v)) : std::to_string(static_cast<unsigned long long>(v));
  }
  if (t == DBTYPE_BOOL) return NumberOf(t, p) ? "True" : "False";
  // Fifteen significant digits print a double 0.1 as "0.1". The longest result, such as
  // -1.23456789012345e-308, is 22 characters, so 32 bytes hold it with its terminator.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", static_cast<double>(NumberOf(t, p)));
  return buf;
}

bool IsWide(DBTYPE t) { return t == DBTYPE_WSTR || t == DBTYPE_BSTR; }

// The value as UTF-16: a wide text's own characters are used where they lie,
// anything else is converted into `held`.
std::u16string_view WideOf(const SourceValue& v, std::u16string& held) {
  // The view points either into the source or into held, so both must outlive its use.
  if (IsWide(v.type)) return v.wide;
  // The temporary string from NumberText lives until this statement ends. Storing the view in a
  // variable first would leave it dangling.
  held = Utf8ToUtf16(v.type == DBTYPE_STR ? v.narrow : std::string_view(NumberText(v.type, v.data)));
  return held;
}

}  // namespace

// The equality test comes first so that DBTYPE_EMPTY and DBTYPE_NULL are refused even to
// themselves. I4 to WSTR is allowed but WSTR to I4 is not. A VARIANT source is accepted for a
// number or a text because its content is unknown here, so Convert may still refuse the value.
bool CanConvert(DBTYPE from, DBTYPE to) {
  if (from == to) return from != DBTYPE_EMPTY && from != DBTYPE_NULL;
  if (to == DBTYPE_VARIANT) return IsNumber(from) || IsText(from);
  if (IsNumber(from) && IsNumber(to)) return true;
  if ((IsNumber(from) || IsText(from)) && IsText(to)) return true;
  if (from == DBTYPE_VARIANT) return IsNumber(to) || IsText(to);
  return false;
}

// Lengths are in bytes, and length may be null. cbMaxLen limits only STR and WSTR targets; for
// others dst must have room for the whole value.
DBSTATUS Convert(const SourceValue& src, DBTYPE to, void* dst, DBLENGTH cbMaxLen, DBLENGTH* length) {
  DBLENGTH ignored;
  if (!length) length = &ignored;
  *length = 0;
  // The source's own status is answered before its data is looked at, so a null or failed value
  // needs no valid data pointer.
  if (src.status == DBSTATUS_S_ISNULL) return DBSTATUS_S_ISNULL;
  if (src.status != DBSTATUS_S_OK) return src.status;
  // A fixed-size value bound as its own type is its bytes.
  if (to == src.type && to != DBTYPE_VARIANT && !IsText(to)) {
    // Texts and VARIANTs are kept out because they involve pointers or varying lengths. A type
    // with width 0 falls through and is refused further down.
    if (const std::uint32_t w = FixedWidth(to)) {
      std::memcpy(dst, src.data, w);
      *length = w;
      return DBSTATUS_S_OK;
    }
  }
  if (!CanConvert(src.type, to)) return DBSTATUS_E_CANTCONVERTVALUE;

  if (src.type == DBTYPE_VARIANT) {
    // Through the VARIANT's own type.
    const auto* v = static_cast<const VARIANT*>(src.data);
    // inner.data may point into tmp, so tmp has to live until the recursive call returns. It only
    // ever receives a double, which owns nothing to clear.
    VARIANT tmp;
    VariantInit(&tmp);
    SourceValue inner;
    inner.status = DBSTATUS_S_OK;
    if (v->vt == VT_EMPTY || v->vt == VT_NULL) return DBSTATUS_S_ISNULL;
    if (v->vt == VT_BSTR) {
      inner.type = DBTYPE_BSTR;
      inner.wide = oleaut::BstrView(v->bstrVal);
    } else if (SUCCEEDED(VariantChangeType(&tmp, v, 0, VT_R8))) {
      inner.type = DBTYPE_R8;
      inner.data = &tmp.dblVal;
      // These three keep their own type and are read in place, so a VT_I4 bound as I4 is a plain
      // copy. Other types that change to a double stay one.
      if (v->vt == VT_I4 || v->vt == VT_UI4 || v->vt == VT_I2) {
        inner.type = v->vt == VT_UI4 ? DBTYPE_UI4 : v->vt == VT_I2 ? DBTYPE_I2 : DBTYPE_I4;
        // The union's members share one address, so lVal's address serves all three, and an I2 is
        // read from its first two bytes.
        inner.data = &v->lVal;
      }
    } else {
      return DBSTATUS_E_CANTCONVERTVALUE;
    }
    if (to == DBTYPE_VARIANT) {
      *length = sizeof(VARIANT);
      auto* out = static_cast<VARIANT*>(dst);
      // VariantCopy clears its destination first, and dst may hold arbitrary bytes, so it must be
      // made a valid empty VARIANT beforehand.
      VariantInit(out);
      return SUCCEEDED(VariantCopy(out, v)) ? DBSTATUS_S_OK : DBSTATUS_E_CANTCONVERTVALUE;
    }
    // Goes one level deep, since inner is never a VARIANT. A VT_BSTR bound as I4 ends here with
    // DBSTATUS_E_CANTCONVERTVALUE, because text to number is refused.
    return Convert(inner, to, dst, cbMaxLen, length);
  }

  if (to == DBTYPE_VARIANT) {
    auto* out = static_cast<VARIANT*>(dst);
    VariantInit(out);
    *length = sizeof(VARIANT);
    switch (src.type) {
      case DBTYPE_I4: out->vt = VT_I4, out->lVal = Load<std::int32_t>(src.data); return DBSTATUS_S_OK;
      case DBTYPE_UI4: out->vt = VT_UI4, out->ulVal = Load<std::uint32_t>(src.data); return DBSTATUS_S_OK;
      case DBTYPE_I2: out->vt = VT_I2, out->iVal = Load<std::int16_t>(src.data); return DBSTATUS_S_OK;
      case DBTYPE_BOOL: out->vt = VT_BOOL, out->boolVal = Load<std::int16_t>(src.data); return DBSTATUS_S_OK;
      default: break;
    }
    if (IsText(src.type)) {
      std::u16string held;
      // vt is set only once the allocation has succeeded, so a failure leaves an empty VARIANT and
      // not a VT_BSTR with a null string.
      out->bstrVal = oleaut::AllocBstr(WideOf(src, held));
      if (!out->bstrVal) return DBSTATUS_E_CANTCREATE;
      out->vt = VT_BSTR;
      return DBSTATUS_S_OK;
    }
    // The number types without a case above become doubles: a UI1 of 7 becomes 7.0. Integers are
    // exact up to 2^53.
    out->vt = VT_R8;
    out->dblVal = static_cast<double>(NumberOf(src.type, src.data));
    return DBSTATUS_S_OK;
  }

  if (to == src.type && !IsText(to)) return DBSTATUS_E_CANTCONVERTVALUE;  // no width of its own
  if (IsNumber(src.type) && IsNumber(to)) {
    *length = FixedWidth(to);
    return StoreNumber(NumberOf(src.type, src.data), to, dst);
  }
  if (IsText(src.type) && IsNumber(to)) return DBSTATUS_E_CANTCONVERTVALUE;

  // Texts.
  if (to == DBTYPE_BSTR) {
    std::u16string held;
    // dst receives the pointer, not the characters, and the string's ownership goes with it. The
    // length reported is therefore the pointer's size.
    BSTR b = oleaut::AllocBstr(WideOf(src, held));
    if (!b) return DBSTATUS_E_CANTCREATE;
    std::memcpy(dst, &b, sizeof b);
    *length = sizeof b;
    return DBSTATUS_S_OK;
  }
  if (to == DBTYPE_STR) {
    std::string held;
    if (src.type != DBTYPE_STR) held = IsText(src.type) ? Utf16ToUtf8(src.wide) : NumberText(src.type, src.data);
    const std::string_view text = src.type == DBTYPE_STR ? src.narrow : std::string_view(held);
    *length = text.size();
    // Without this return, cbMaxLen - 1 would wrap to a huge count. The length set above is
    // already the full size, so a caller can learn the room needed.
    if (cbMaxLen == 0) return DBSTATUS_S_TRUNCATED;
    // One byte is kept for the terminator: "hello" with cbMaxLen 4 stores "hel" and a null,
    // reports length 5 and answers truncated.
    const std::size_t n = std::min<std::size_t>(text.size(), cbMaxLen - 1);
    if (n) std::memcpy(dst, text.data(), n);  // an empty text may have no characters at all
    static_cast<char*>(dst)[n] = 0;
    return n < text.size() ? DBSTATUS_S_TRUNCATED : DBSTATUS_S_OK;
  }
  if (to == DBTYPE_WSTR) {
    std::u16string held;
    const std::u16string_view text = WideOf(src, held);
    *length = text.size() * 2;
    if (cbMaxLen < 2) return DBSTATUS_S_TRUNCATED;
    // Works in whole characters: "abc" with cbMaxLen 7 gives 7 / 2 - 1 = 2, so "ab" and a null are
    // stored, the odd byte stays unused and the length is still 6. With 8 bytes it all fits.
    const std::size_t n = std::min<std::size_t>(text.size(), cbMaxLen / 2 - 1);
    if (n) std::memcpy(dst, text.data(), n * 2);
    static_cast<char16_t*>(dst)[n] = 0;
    return n < text.size() ? DBSTATUS_S_TRUNCATED : DBSTATUS_S_OK;
  }
  return DBSTATUS_E_CANTCONVERTVALUE;
}

}  // namespace pelorin::oledb
