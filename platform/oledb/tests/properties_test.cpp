// Property store: partial success, read-only properties, values read back.
#include <gtest/gtest.h>

#include "oleaut/bstr.h"
#include "oledb/provider.h"

namespace pelorin::oledb {
namespace {

// Drives one store through mixed Set and Get calls and checks both the overall result and the
// status of each property. I4 builds the long values used for defaults and requests.
VARIANT I4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

TEST(PropertyStore, UndeclaredPropertiesArePartialSuccess) {
  PropertyStore store;
  store.Declare(DBPROPSET_DBINIT, DBPROP_INIT_MODE, VT_I4, DBPROPFLAGS_DBINIT | DBPROPFLAGS_READ | DBPROPFLAGS_WRITE,
                u"Mode", I4(0));
  store.Declare(DBPROPSET_DBINIT, DBPROP_INIT_LCID, VT_I4, DBPROPFLAGS_DBINIT | DBPROPFLAGS_READ, u"Locale Identifier",
                I4(0));
  struct {
    DBPROPID id;
    VARIANT value;
    DBPROPSTATUS status;
  } cases[] = {
      {DBPROP_INIT_MODE, I4(16), DBPROPSTATUS_OK},
      {DBPROP_AUTH_CACHE_AUTHINFO, I4(1), DBPROPSTATUS_NOTSUPPORTED},  // not declared
      {DBPROP_INIT_LCID, I4(1033), DBPROPSTATUS_NOTSETTABLE},          // read-only
  };
  DBPROP props[3] = {};
  for (int i = 0; i < 3; ++i) props[i].dwPropertyID = cases[i].id, props[i].vValue = cases[i].value;
  DBPROPSET set{props, 3, DBPROPSET_DBINIT};
  // One of the three is accepted, which makes the call a partial success.
  EXPECT_EQ(store.Set(1, &set), DB_S_ERRORSOCCURRED);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(props[i].dwStatus, cases[i].status) << i;
  DBPROPSET only_bad{props + 1, 1, DBPROPSET_DBINIT};
  // The same undeclared property sent alone leaves nothing accepted, so the result turns into a
  // failure.
  EXPECT_EQ(store.Set(1, &only_bad), DB_E_ERRORSOCCURRED);
  // The accepted value must outlast both the refusals beside it and the failed call after it.
  EXPECT_EQ(store.Find(DBPROPSET_DBINIT, DBPROP_INIT_MODE)->lVal, 16);

  // The second id is not declared, so Get has one value to return and one to refuse.
  DBPROPID ids[] = {DBPROP_INIT_MODE, 0x777};
  DBPROPIDSET want{ids, 2, DBPROPSET_DBINIT};
  ULONG count = 0;
  DBPROPSET* got = nullptr;
  EXPECT_EQ(store.Get(1, &want, &count, &got), DB_S_ERRORSOCCURRED);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(got[0].rgProperties[0].vValue.lVal, 16);
  EXPECT_EQ(got[0].rgProperties[1].dwStatus, DBPROPSTATUS_NOTSUPPORTED);
  FreePropertySets(count, got);
}

}  // namespace
}  // namespace pelorin::oledb
