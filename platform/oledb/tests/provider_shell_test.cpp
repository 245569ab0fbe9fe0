// The provider shell: property tables declared set by set with typed
// defaults, initialisation properties locked once initialised, command text.
#include <gtest/gtest.h>

#include "com/runtime.h"
#include "oleaut/bstr.h"
#include "oledb/provider_shell.h"

namespace pelorin::oledb {
namespace {

// Checks the provider shell's helpers on their own, with no data source behind them. Property
// tests turn one constant row table into a fresh store, then read typed VARIANTs back by set and
// id. The table mixes rows of two sets and starts with a rowset row, so a result that leads with
// the initialisation set must follow the request, not the table. Command text and create checks
// start from out pointers holding junk, which shows that failures reset them.
constexpr PropertyRow kRows[] = {
    {DBPROPSET_ROWSET, 0x12, VT_BOOL, 0x240, u"Fetch Backwards", true},
    {DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE, VT_BSTR, 0x610, u"Data Source", u"x.db"},
    {DBPROPSET_DBINIT, DBPROP_INIT_PROMPT, VT_I2, 0x610, u"Prompt", 4},
    {DBPROPSET_ROWSET, 0x2000, VT_UNKNOWN, 0x640, u"Progress", kNullUnknown},
    {DBPROPSET_DBINIT, DBPROP_INIT_MODE, VT_I4, 0x610, u"Mode", 16},
};

TEST(ProviderShell, DeclaresTheWantedSetsInTheOrderAskedWithTypedDefaults) {
  PropertyStore store = DeclareProperties(kRows, {DBPROPSET_DBINIT, DBPROPSET_ROWSET});
  const std::vector<GUID> sets = store.Sets();
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0], DBPROPSET_DBINIT);
  EXPECT_EQ(sets[1], DBPROPSET_ROWSET);
  const VARIANT* v = store.Find(DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE);
  ASSERT_TRUE(v && v->vt == VT_BSTR);
  EXPECT_EQ(oleaut::BstrView(v->bstrVal), u"x.db");
  v = store.Find(DBPROPSET_DBINIT, DBPROP_INIT_PROMPT);
  ASSERT_TRUE(v && v->vt == VT_I2);
  EXPECT_EQ(v->iVal, 4);
  v = store.Find(DBPROPSET_DBINIT, DBPROP_INIT_MODE);
  ASSERT_TRUE(v && v->vt == VT_I4);
  EXPECT_EQ(v->lVal, 16);
  v = store.Find(DBPROPSET_ROWSET, 0x12);
  ASSERT_TRUE(v && v->vt == VT_BOOL);
  EXPECT_EQ(v->boolVal, VARIANT_TRUE);
  v = store.Find(DBPROPSET_ROWSET, 0x2000);
  ASSERT_TRUE(v && v->vt == VT_UNKNOWN);
  EXPECT_EQ(v->punkVal, nullptr);

  // Rows of a set that was not asked for are dropped, and looking one up gives null rather than an
  // empty VARIANT.
  PropertyStore rowset_only = DeclareProperties(kRows, {DBPROPSET_ROWSET});
  EXPECT_EQ(rowset_only.Find(DBPROPSET_DBINIT, DBPROP_INIT_MODE), nullptr);
}

TEST(ProviderShell, InitialisationPropertiesAreRefusedOnceInitialised) {
  PropertyStore store = DeclareProperties(kRows, {DBPROPSET_DBINIT});
  DBPROP mode{DBPROP_INIT_MODE, DBPROPOPTIONS_REQUIRED, 0, DBID{}, {}};
  VariantInit(&mode.vValue);
  mode.vValue.vt = VT_I4;
  mode.vValue.lVal = 1;
  DBPROPSET set{&mode, 1, DBPROPSET_DBINIT};
  // The bool says whether the source is initialised. The refused call must leave the default 16 in
  // place; the same set then passes with false, so the refusal came from the state and not from
  // the property.
  EXPECT_EQ(SetDataSourceProperties(store, true, 1, &set), DB_E_ALREADYINITIALIZED);
  EXPECT_EQ(store.Find(DBPROPSET_DBINIT, DBPROP_INIT_MODE)->lVal, 16);
  EXPECT_EQ(SetDataSourceProperties(store, false, 1, &set), S_OK);
  EXPECT_EQ(store.Find(DBPROPSET_DBINIT, DBPROP_INIT_MODE)->lVal, 1);
}

TEST(ProviderShell, CommandTextKeepsTheDefaultDialectOnly) {
  CommandText text;
  // A non-null start value proves that a failing Get writes null.
  LPOLESTR out = reinterpret_cast<LPOLESTR>(1);
  EXPECT_EQ(text.Get(nullptr, &out), DB_E_NOCOMMAND);
  EXPECT_EQ(out, nullptr);
  const GUID other = MakeGuid("{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(text.Set(other, u"SELECT 1"), DB_E_DIALECTNOTSUPPORTED);
  EXPECT_TRUE(text.IsEmpty());
  ASSERT_EQ(text.Set(DBGUID_DEFAULT, u"SELECT 1"), S_OK);
  GUID dialect{};
  ASSERT_EQ(text.Get(&dialect, &out), S_OK);
  EXPECT_EQ(std::u16string(out), u"SELECT 1");
  EXPECT_EQ(dialect, DBGUID_DEFAULT);
  // Get hands over a task-memory copy that the caller frees.
  CoTaskMemFree(out);
  EXPECT_EQ(text.Set(DBGUID_DEFAULT, u""), S_OK);  // an empty text clears the command
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(text.Get(nullptr, &out), DB_E_NOCOMMAND);
}

TEST(ProviderShell, CreateCallsTakeAnOutPointerAndNoAggregation) {
  // Addresses 1 and 2 are only markers: refusing the outer object must not touch it, and out must
  // be nulled.
  IUnknown* out = reinterpret_cast<IUnknown*>(1);
  IUnknown* outer = reinterpret_cast<IUnknown*>(2);
  EXPECT_EQ(BeginCreate(nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(BeginCreate(outer, &out), DB_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(AnswerParent(nullptr, IID_IUnknown, &out), E_UNEXPECTED);
}

}  // namespace
}  // namespace pelorin::oledb
