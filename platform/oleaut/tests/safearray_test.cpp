// SAFEARRAY bounds, element access, ownership and bad input.
#include <gtest/gtest.h>

#include <vector>

#include "counted.h"
#include "oleaut/safearray.h"
#include "oleaut/smart.h"

namespace {

// Checks arrays through the public SAFEARRAY calls: a table of shapes drives the bounds and index
// checks, and separate tests cover memory order, ownership of elements, resizing and rejected
// arguments. Dimensions are written here in the caller's order, first to last, while the
// descriptor keeps them reversed. Tests that put strings or objects in an array also release their
// own copies, since the array holds its own.
struct Dim {
  ULONG count;
  LONG lower;
};

struct BoundsCase {
  const char* label;
  std::vector<Dim> dims;                   // first dimension first
  std::vector<std::vector<LONG>> inside;   // index vectors that must be accepted
  std::vector<std::vector<LONG>> outside;  // and ones that must not
};

// In the two-dimensional case the first index runs from 1 to 3 and the second from -1 to 0. So {0,
// 0} and {4, 0} fail on the first index, {1, 1} and {1, -2} on the second.
const BoundsCase kBounds[] = {
    {"vector from 0", {{3, 0}}, {{0}, {2}}, {{-1}, {3}}},
    {"vector from -2", {{2, -2}}, {{-2}, {-1}}, {{0}, {-3}}},
    {"empty vector", {{0, 5}}, {}, {{5}, {4}}},
    {"two dimensions", {{3, 1}, {2, -1}}, {{1, -1}, {3, 0}}, {{0, 0}, {4, 0}, {1, 1}, {1, -2}}},
};

TEST(SafeArrayBoundsTable, BoundsAndIndexChecks) {
  for (const BoundsCase& c : kBounds) {
    SCOPED_TRACE(c.label);
    std::vector<SAFEARRAYBOUND> bounds;
    for (const Dim& d : c.dims) bounds.push_back({d.count, d.lower});
    SAFEARRAY* psa = SafeArrayCreate(VT_I4, static_cast<UINT>(bounds.size()), bounds.data());
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(psa), c.dims.size());
    EXPECT_EQ(SafeArrayGetElemsize(psa), 4u);
    for (UINT d = 0; d < c.dims.size(); ++d) {
      LONG lower = 0, upper = 0;
      ASSERT_EQ(SafeArrayGetLBound(psa, d + 1, &lower), S_OK);
      ASSERT_EQ(SafeArrayGetUBound(psa, d + 1, &upper), S_OK);
      EXPECT_EQ(lower, c.dims[d].lower);
      // The upper bound is inclusive: two elements from -2 end at -1. The empty vector from 5 ends
      // at 4, below its lower bound, so no index can be valid.
      EXPECT_EQ(upper, c.dims[d].lower + static_cast<LONG>(c.dims[d].count) - 1);
      // Stored from the last dimension to the first.
      EXPECT_EQ(psa->rgsabound[c.dims.size() - 1 - d].lLbound, c.dims[d].lower);
    }
    // Dimensions are numbered from 1, so 0 and one past the count are the nearest bad values.
    LONG unused;
    EXPECT_EQ(SafeArrayGetLBound(psa, 0, &unused), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(psa, static_cast<UINT>(c.dims.size()) + 1, &unused), DISP_E_BADINDEX);
    // Each index vector is copied because the table is const and the calls take a pointer to
    // mutable LONGs.
    for (auto index : c.inside) {
      LONG value = 77;
      EXPECT_EQ(SafeArrayPutElement(psa, index.data(), &value), S_OK);
      LONG back = 0;
      EXPECT_EQ(SafeArrayGetElement(psa, index.data(), &back), S_OK);
      EXPECT_EQ(back, 77);
    }
    for (auto index : c.outside) {
      LONG value = 1;
      EXPECT_EQ(SafeArrayPutElement(psa, index.data(), &value), DISP_E_BADINDEX);
      EXPECT_EQ(SafeArrayGetElement(psa, index.data(), &value), DISP_E_BADINDEX);
      void* cell = nullptr;
      EXPECT_EQ(SafeArrayPtrOfIndex(psa, index.data(), &cell), DISP_E_BADINDEX);
    }
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  }
}

TEST(SafeArrayLayout, FirstDimensionVariesFastest) {
  SAFEARRAYBOUND bounds[] = {{3, 1}, {2, -1}};
  SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(psa, nullptr);
  LONG value = 0;
  for (LONG j = -1; j <= 0; ++j)
    for (LONG i = 1; i <= 3; ++i) {
      LONG index[] = {i, j};
      // Encodes both indexes in the value, so a misplaced element shows where it came from: {1,
      // -1} stores 9 and {3, 0} stores 30.
      value = i * 10 + j;
      ASSERT_EQ(SafeArrayPutElement(psa, index, &value), S_OK);
    }
  LONG* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
  // All three values for j = -1 come first, then those for j = 0. The offset is (i - 1) + 3 * (j +
  // 1), so {2, 0} lands at 4 and holds 20.
  const LONG expected[] = {9, 19, 29, 10, 20, 30};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(data[k], expected[k]) << k;
  // The access above holds a lock, and a refused destroy must leave the array intact, since it is
  // still unlocked and destroyed below.
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnaccessData(psa), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArrayElements, OwnedKindsAreCopied) {
  SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 1);
  VARTYPE vt = VT_EMPTY;
  ASSERT_EQ(SafeArrayGetVartype(texts, &vt), S_OK);
  EXPECT_EQ(vt, VT_BSTR);
  LONG zero = 0;
  BSTR text = SysAllocString(u"module.dll");
  // A BSTR is passed itself when putting, but getting takes the address of a BSTR variable, and
  // the caller frees what it receives.
  ASSERT_EQ(SafeArrayPutElement(texts, &zero, text), S_OK);
  text[0] = u'M';  // the array holds its own copy
  BSTR back = nullptr;
  ASSERT_EQ(SafeArrayGetElement(texts, &zero, &back), S_OK);
  EXPECT_EQ(oleaut::BstrView(back), u"module.dll");
  SysFreeString(back);
  SysFreeString(text);
  ASSERT_EQ(SafeArrayPutElement(texts, &zero, nullptr), S_OK);  // a null BSTR replaces (and frees) the old
  EXPECT_EQ(SafeArrayDestroy(texts), S_OK);

  CountedUnknown object;
  SAFEARRAY* objects = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
  ASSERT_EQ(SafeArrayPutElement(objects, &zero, static_cast<IUnknown*>(&object)), S_OK);
  // The count starts at 1 for the local object; the array adds one and its copy another.
  // Destroying both must bring it back to 1.
  EXPECT_EQ(object.refs, 2u);
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(objects, &copy), S_OK);
  EXPECT_EQ(object.refs, 3u);
  SafeArrayDestroy(copy);
  SafeArrayDestroy(objects);
  EXPECT_EQ(object.refs, 1u);

  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  CComVariant value(u"inside");
  ASSERT_EQ(SafeArrayPutElement(variants, &zero, &value), S_OK);
  CComVariant got;
  ASSERT_EQ(SafeArrayGetElement(variants, &zero, &got), S_OK);
  EXPECT_TRUE(got == value);
  // Equal text in different buffers: each VARIANT frees its own string, so sharing one would free
  // it twice.
  EXPECT_NE(got.bstrVal, value.bstrVal);
  SafeArrayDestroy(variants);
}

TEST(SafeArrayRedimTest, LastDimensionGrowsAndShrinks) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 1, 2);
  LONG one = 1, two = 2;
  BSTR a = SysAllocString(u"a"), b = SysAllocString(u"b");
  SafeArrayPutElement(psa, &one, a);
  SafeArrayPutElement(psa, &two, b);
  SysFreeString(a);
  SysFreeString(b);
  // A bound is count first, then lower bound: {1, 1} keeps only index 1, and {3, 1} below covers 1
  // to 3.
  SAFEARRAYBOUND shorter{1, 1};
  ASSERT_EQ(SafeArrayRedim(psa, &shorter), S_OK);  // "b" is freed
  LONG upper;
  SafeArrayGetUBound(psa, 1, &upper);
  EXPECT_EQ(upper, 1);
  SAFEARRAYBOUND longer{3, 1};
  ASSERT_EQ(SafeArrayRedim(psa, &longer), S_OK);
  // Starts as a non-null marker, so the null seen afterwards must have been written by the call.
  BSTR got = reinterpret_cast<BSTR>(1);
  LONG three = 3;
  ASSERT_EQ(SafeArrayGetElement(psa, &three, &got), S_OK);
  EXPECT_EQ(got, nullptr);  // new elements start empty
  ASSERT_EQ(SafeArrayGetElement(psa, &one, &got), S_OK);
  EXPECT_EQ(oleaut::BstrView(got), u"a");
  SysFreeString(got);
  SafeArrayDestroy(psa);
}

TEST(SafeArrayBadInput, ClearErrorsNoCrash) {
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 1), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(0x7F, 0, 1), nullptr);
  SAFEARRAYBOUND none{1, 0};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &none), nullptr);
  // Three dimensions of almost 2^32 elements at 8 bytes each exceed even 64 bits, so the size
  // computation has to notice the overflow instead of allocating a wrapped, smaller size.
  SAFEARRAYBOUND huge[] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_R8, 3, huge), nullptr);
  LONG index = 0, value = 0;
  EXPECT_EQ(SafeArrayGetElement(nullptr, &index, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayPutElement(nullptr, &index, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayAccessData(nullptr, nullptr), E_INVALIDARG);
  // Null is accepted here, unlike in the calls above, so cleanup code need not test for it.
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
  SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, 1);
  EXPECT_EQ(SafeArrayPutElement(psa, &index, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetElement(psa, nullptr, &value), E_INVALIDARG);
  SafeArrayDestroy(psa);
}

}  // namespace
