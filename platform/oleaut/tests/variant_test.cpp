// VARIANT init/clear/copy, VariantChangeType and VarCmp as tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "counted.h"
#include "oleaut/safearray.h"
#include "oleaut/smart.h"
#include "oleaut/variant.h"

namespace {

// Pins down how VARIANTs convert, compare, copy and give up what they own. Small builders turn
// literals into CComVariants, two tables pair them with expected outcomes, and one loop per table
// runs the rows under SCOPED_TRACE so a failure names its row. The other tests cover in-place
// calls, references, object counts, locked arrays and refused type codes. A CountedUnknown is
// declared before the variants that hold it, so they release it before it leaves the stack; keep
// that order.
CComVariant Bool(bool b) { return CComVariant(b); }
CComVariant I4(LONG v) { return CComVariant(v); }
CComVariant R8(double v) { return CComVariant(v); }
CComVariant Text(const char16_t* t) { return CComVariant(t); }
// Writes all eight bytes of the union and relies on little-endian layout for narrower types:
// Typed(VT_I2, 2) reads back as iVal 2. With VT_BSTR or an object type the destructor would take
// the bits for a pointer to release.
CComVariant Typed(VARTYPE vt, LONGLONG bits) {
  CComVariant v;
  v.vt = vt;
  v.llVal = bits;
  return v;
}
// VT_R4 needs its own branch because a float's bits differ from a double's. The other branch also
// serves VT_DATE, a day count stored as a double.
CComVariant Real(VARTYPE vt, double value) {
  CComVariant v;
  v.vt = vt;
  if (vt == VT_R4)
    v.fltVal = static_cast<float>(value);
  else
    v.dblVal = value;
  return v;
}
CComVariant Null() { return Typed(VT_NULL, 0); }
CComVariant Error(HRESULT hr) { return CComVariant(static_cast<int>(hr), VT_ERROR); }

struct ChangeCase {
  const char* label;
  CComVariant source;
  VARTYPE target;
  USHORT flags;
  HRESULT hr;
  CComVariant expected;  // compared by type and value when hr succeeds
};

std::vector<ChangeCase> ChangeCases() {
  // Dates count days from 30 December 1899, with the fraction giving the time of day. For a
  // negative date the fraction still runs forward: -1.25 is day -1, 29 December, plus a quarter
  // day, 6 AM. 3e6 lies beyond 2958465, the last day of year 9999. An error code keeps its 32 bits
  // as an I4.
  return {
      {"integer to text", I4(-42), VT_BSTR, 0, S_OK, Text(u"-42")},
      {"real to text, 15 digits", R8(0.1 + 0.2), VT_BSTR, 0, S_OK, Text(u"0.3")},
      {"large real to text", R8(1e20), VT_BSTR, 0, S_OK, Text(u"1E+20")},
      {"single to text, 7 digits", Real(VT_R4, 1.1), VT_BSTR, 0, S_OK, Text(u"1.1")},
      {"half rounds to even (down)", R8(2.5), VT_I4, 0, S_OK, I4(2)},
      {"half rounds to even (up)", R8(3.5), VT_I4, 0, S_OK, I4(4)},
      {"negative half", R8(-2.5), VT_I4, 0, S_OK, I4(-2)},
      {"real too big for I4", R8(3e9), VT_I4, 0, DISP_E_OVERFLOW, {}},
      {"NaN to integer", R8(std::nan("")), VT_I4, 0, DISP_E_OVERFLOW, {}},
      {"I4 too big for UI1", I4(300), VT_UI1, 0, DISP_E_OVERFLOW, {}},
      {"negative to unsigned", I4(-1), VT_UI4, 0, DISP_E_OVERFLOW, {}},
      {"UI4 max to I4", Typed(VT_UI4, 0xFFFFFFFFll), VT_I4, 0, DISP_E_OVERFLOW, {}},
      {"UI4 max to I8", Typed(VT_UI4, 0xFFFFFFFFll), VT_I8, 0, S_OK, Typed(VT_I8, 0xFFFFFFFFll)},
      {"text with blanks to I4", Text(u"  123 "), VT_I4, 0, S_OK, I4(123)},
      {"I8 max from text, exact", Text(u"9223372036854775807"), VT_I8, 0, S_OK, Typed(VT_I8, INT64_MAX)},
      {"decimal text rounds", Text(u"2.5"), VT_I2, 0, S_OK, Typed(VT_I2, 2)},
      {"text with trailing junk", Text(u"12abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
      {"hex float text refused", Text(u"0x10"), VT_R8, 0, DISP_E_TYPEMISMATCH, {}},
      {"empty text to number", Text(u""), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
      {"huge text to real", Text(u"1e400"), VT_R8, 0, DISP_E_OVERFLOW, {}},
      {"True text any case", Text(u"tRUE"), VT_BOOL, 0, S_OK, Bool(true)},
      {"numeric text to bool", Text(u"0"), VT_BOOL, 0, S_OK, Bool(false)},
      {"nonzero to bool", I4(7), VT_BOOL, 0, S_OK, Bool(true)},
      {"bool to I4", Bool(true), VT_I4, 0, S_OK, I4(-1)},
      {"bool to text", Bool(true), VT_BSTR, 0, S_OK, Text(u"-1")},
      {"bool to text, alpha", Bool(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, Text(u"False")},
      {"empty to I4", CComVariant(), VT_I4, 0, S_OK, I4(0)},
      {"empty to text", CComVariant(), VT_BSTR, 0, S_OK, Text(u"")},
      {"null to I4", Null(), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
      {"null to null", Null(), VT_NULL, 0, S_OK, Null()},
      {"anything to empty", I4(5), VT_EMPTY, 0, S_OK, CComVariant()},
      {"date to text, date only", Real(VT_DATE, 36526.0), VT_BSTR, 0, S_OK, Text(u"1/1/2000")},
      {"date to text, time only", Real(VT_DATE, 0.75), VT_BSTR, 0, S_OK, Text(u"6:00:00 PM")},
      {"date zero", Real(VT_DATE, 0.0), VT_BSTR, 0, S_OK, Text(u"12:00:00 AM")},
      {"date and time", Real(VT_DATE, 1.5), VT_BSTR, 0, S_OK, Text(u"12/31/1899 12:00:00 PM")},
      {"date before the epoch", Real(VT_DATE, -1.25), VT_BSTR, 0, S_OK, Text(u"12/29/1899 6:00:00 AM")},
      {"real out of date range", R8(3e6), VT_DATE, 0, DISP_E_OVERFLOW, {}},
      {"missing argument to I4", Error(DISP_E_PARAMNOTFOUND), VT_I4, 0, S_OK,
       I4(static_cast<LONG>(DISP_E_PARAMNOTFOUND))},
      {"error to text", Error(E_FAIL), VT_BSTR, 0, DISP_E_TYPEMISMATCH, {}},
      {"integer to error", I4(1), VT_ERROR, 0, DISP_E_TYPEMISMATCH, {}},
      {"currency to text", Typed(VT_CY, 12345), VT_BSTR, 0, S_OK, Text(u"1.2345")},
      {"real to currency", R8(1.5), VT_CY, 0, S_OK, Typed(VT_CY, 15000)},
      {"to an unknown type code", I4(1), 0x7F, 0, DISP_E_BADVARTYPE, {}},
      {"text to an array", Text(u"x"), VT_ARRAY | VT_BSTR, 0, DISP_E_TYPEMISMATCH, {}},
  };
}

TEST(VariantChangeTypeTable, ConvertsAsThePlatform) {
  for (const ChangeCase& c : ChangeCases()) {
    SCOPED_TRACE(c.label);
    CComVariant out;
    const HRESULT hr = VariantChangeType(&out, &c.source, c.flags, c.target);
    EXPECT_EQ(hr, c.hr) << HResultName(hr);
    if (SUCCEEDED(c.hr) && SUCCEEDED(hr)) {
      EXPECT_EQ(out.vt, c.expected.vt);
      // The null row relies on operator== counting two VT_NULLs as equal, although VarCmp answers
      // VARCMP_NULL when one side is null. The message reads bstrVal just when vt says the union
      // holds a text.
      EXPECT_TRUE(out == c.expected) << (out.vt == VT_BSTR ? CComBSTR(out.bstrVal).Utf8() : std::string());
    }
  }
}

TEST(VariantChangeType, FailureLeavesDestinationAlone) {
  CComVariant dest(u"kept");
  CComVariant source(u"not a number");
  // The conversion has to succeed before dest is cleared; freeing the old text first would lose it
  // on this failure.
  EXPECT_EQ(VariantChangeType(&dest, &source, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_TRUE(dest == Text(u"kept"));
}

TEST(VariantChangeType, InPlaceAndThroughReference) {
  CComVariant v(u"17");
  // Source and destination are the same VARIANT, so the text must be parsed before it is freed and
  // overwritten.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  EXPECT_TRUE(v == I4(17));
  LONG target = 9;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &target;
  CComVariant out;
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_R8), S_OK);
  EXPECT_TRUE(out == R8(9.0));
}

TEST(VariantChangeType, ObjectsConvertByQueryInterface) {
  CountedUnknown object;
  CComVariant v(static_cast<IUnknown*>(&object));
  EXPECT_EQ(object.refs, 2u);
  CComVariant out;
  // The object answers no IDispatch, so neither the value property nor the
  // dispatch form is available.
  EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_DISPATCH), E_NOINTERFACE);
  ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_UNKNOWN), S_OK);
  // One count is the object's own, one is v's and one is out's; the failed conversions above must
  // not have left another behind.
  EXPECT_EQ(object.refs, 3u);
  out.Clear();
  v.Clear();
  EXPECT_EQ(object.refs, 1u);
}

// VARCMP_* codes are HRESULTs, so one field holds either an ordering or an error. VARCMP_LT is 0,
// like S_OK, so success does not mean equal.
struct CompareCase {
  const char* label;
  CComVariant left, right;
  ULONG flags;
  HRESULT result;
};

TEST(VarCmpTable, OrdersAsThePlatform) {
  // Texts compare by letter first, then by case: a sorts before B although its code unit 0x61 is
  // above 0x42, and aBc sorts after abC because lower case wins at the first case difference. An
  // empty side acts as 0 against numbers and as an empty text against texts. Large integers must
  // compare as integers: 2^53 + 1 would round to 2^53 as a double and come out equal.
  const CompareCase cases[] = {
      {"integer and real equal", I4(1), R8(1.0), 0, VARCMP_EQ},
      {"integer below real", I4(1), R8(1.5), 0, VARCMP_LT},
      {"number below any text", I4(2), Text(u"1"), 0, VARCMP_LT},
      {"text above any number", Text(u""), R8(1e300), 0, VARCMP_GT},
      {"letters before case", Text(u"a"), Text(u"B"), 0, VARCMP_LT},
      {"letters before case, reversed", Text(u"B"), Text(u"a"), 0, VARCMP_GT},
      {"lower case first", Text(u"abc"), Text(u"ABC"), 0, VARCMP_LT},
      {"first case difference decides", Text(u"aBc"), Text(u"abC"), 0, VARCMP_GT},
      {"non-letters by code unit", Text(u"a_"), Text(u"a-"), 0, VARCMP_GT},
      {"texts without case", Text(u"abc"), Text(u"ABC"), NORM_IGNORECASE, VARCMP_EQ},
      {"shorter text first", Text(u"ab"), Text(u"abc"), 0, VARCMP_LT},
      {"null left", Null(), I4(1), 0, VARCMP_NULL},
      {"null right", Text(u"a"), Null(), 0, VARCMP_NULL},
      {"empty is zero", CComVariant(), I4(0), 0, VARCMP_EQ},
      {"empty below positive", CComVariant(), R8(0.5), 0, VARCMP_LT},
      {"empty is empty text", CComVariant(), Text(u""), 0, VARCMP_EQ},
      {"empty below text", CComVariant(), Text(u"a"), 0, VARCMP_LT},
      {"true is minus one", Bool(true), I4(-1), 0, VARCMP_EQ},
      {"UI8 max above I8 -1", Typed(VT_UI8, -1), Typed(VT_I8, -1), 0, VARCMP_GT},
      {"I8 exact beyond doubles", Typed(VT_I8, (1ll << 53) + 1), Typed(VT_I8, 1ll << 53), 0, VARCMP_GT},
      {"error values do not compare", Error(E_FAIL), I4(1), 0, DISP_E_TYPEMISMATCH},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(VarCmp(&c.left, &c.right, LOCALE_USER_DEFAULT, c.flags), c.result);
  }
}

TEST(VarCmp, ObjectsAndArraysAreRefused) {
  CountedUnknown object;
  CComVariant unknown(static_cast<IUnknown*>(&object));
  CComVariant number(1);
  EXPECT_EQ(VarCmp(&unknown, &number, 0, 0), DISP_E_TYPEMISMATCH);
  CComVariant array;
  array.vt = VT_ARRAY | VT_I4;
  array.parray = SafeArrayCreateVector(VT_I4, 0, 1);
  EXPECT_EQ(VarCmp(&array, &array, 0, 0), DISP_E_TYPEMISMATCH);
}

TEST(VariantLifecycle, CopyDuplicatesOwnedValues) {
  CountedUnknown object;
  CComVariant text(u"copy me");
  CComVariant copy;
  ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
  EXPECT_NE(copy.bstrVal, text.bstrVal);
  EXPECT_TRUE(copy == text);
  CComVariant unknown(static_cast<IUnknown*>(&object));
  ASSERT_EQ(VariantCopy(&copy, &unknown), S_OK);  // the text copy is freed first
  EXPECT_EQ(object.refs, 3u);
  ASSERT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(copy.vt, VT_EMPTY);
  EXPECT_EQ(object.refs, 2u);
}

TEST(VariantLifecycle, CopyIndReadsThroughReferences) {
  BSTR held = SysAllocString(u"by reference");
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &held;
  CComVariant shallow, deep;
  // VariantCopy copies the reference itself, so shallow still points at held; VariantCopyInd below
  // makes a text of its own.
  ASSERT_EQ(VariantCopy(&shallow, &ref), S_OK);
  EXPECT_EQ(shallow.vt, VT_BYREF | VT_BSTR);
  EXPECT_EQ(shallow.pbstrVal, &held);
  ASSERT_EQ(VariantCopyInd(&deep, &ref), S_OK);
  EXPECT_EQ(deep.vt, VT_BSTR);
  EXPECT_NE(deep.bstrVal, held);
  EXPECT_EQ(oleaut::BstrView(deep.bstrVal), u"by reference");
  shallow.Clear();  // a reference owns nothing
  SysFreeString(held);

  CComVariant inner(5);
  VARIANT refVariant;
  VariantInit(&refVariant);
  refVariant.vt = VT_BYREF | VT_VARIANT;
  refVariant.pvarVal = &inner;
  // refVariant is both source and destination, so pvarVal must be followed before the result
  // overwrites it. It ends as a plain I4 and needs no clearing.
  ASSERT_EQ(VariantCopyInd(&refVariant, &refVariant), S_OK);  // in place
  EXPECT_TRUE(CComVariant(refVariant) == I4(5));
}

TEST(VariantBadInput, WrongTypesGiveClearErrors) {
  // Kept as a raw VARIANT because a CComVariant would try to clear these type codes in its
  // destructor.
  VARIANT bad;
  VariantInit(&bad);
  bad.vt = VT_VARIANT;  // only valid by reference
  CComVariant out;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&out, &bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantChangeType(&out, &bad, 0, VT_I4), DISP_E_BADVARTYPE);
  bad.vt = VT_BYREF | VT_EMPTY;
  EXPECT_EQ(VariantCopyInd(&out, &bad), DISP_E_BADVARTYPE);
  bad.vt = 0x7F;
  EXPECT_EQ(VariantChangeType(&out, &bad, 0, VT_I4), DISP_E_BADVARTYPE);
  // out started empty and no call above succeeded in filling it, so the error comes from bad.
  EXPECT_EQ(VarCmp(&bad, &out, 0, 0), DISP_E_BADVARTYPE);
  bad.vt = VT_ARRAY | VT_NULL;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
  EXPECT_EQ(oleaut::VarTypeName(VT_ARRAY | VT_BSTR), "ARRAY|BSTR");
  EXPECT_EQ(oleaut::VarTypeName(0x7F), "0x007F");
}

TEST(VariantArrays, ClearAndCopyOwnTheArray) {
  CComVariant files;
  files.vt = VT_ARRAY | VT_BSTR;
  files.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  // The second of two elements; element 0 stays a null text, so copying the array also covers a
  // null entry.
  LONG i = 1;
  BSTR name = SysAllocString(u"b.tb5");
  ASSERT_EQ(SafeArrayPutElement(files.parray, &i, name), S_OK);
  // SafeArrayPutElement stored a copy, so this text is still the caller's to free.
  SysFreeString(name);
  CComVariant copy(files);
  ASSERT_EQ(copy.vt, VT_ARRAY | VT_BSTR);
  EXPECT_NE(copy.parray, files.parray);
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(copy.parray, &i, &got), S_OK);
  EXPECT_EQ(oleaut::BstrView(got), u"b.tb5");
  SysFreeString(got);
  // A locked array cannot be cleared; the VARIANT keeps it.
  ASSERT_EQ(SafeArrayLock(copy.parray), S_OK);
  EXPECT_EQ(copy.Clear(), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(copy.vt, VT_ARRAY | VT_BSTR);
  // Must come before copy goes out of scope, or its destructor would meet the same lock and leave
  // the array unfreed.
  SafeArrayUnlock(copy.parray);
}

}  // namespace
