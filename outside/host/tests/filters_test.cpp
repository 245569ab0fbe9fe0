// The host's filter collection and sorter: creation by class id, items and
// keys as added and refused, deep copies of values, and sort objects that
// answer IPrSorter with the keys of the moment they were taken.
#include "host/filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/object.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "oleaut/smart.h"

namespace {

// Checks the host's filter collection and sorter through their COM interfaces: a read side that
// counts and returns entries, and an edit side reached by QueryInterface on the same object.
// ItemsOf and KeysOf read a whole object back so that the tests can compare it with what was put
// in. The fixture opens COM for each test and revokes the classes afterwards. Probe is a bare
// IUnknown whose reference count shows whether a copy of it is still held.
class Probe : public com::ObjectRoot, public IUnknown {
 public:
  using Interfaces = com::InterfaceTable<Probe, IUnknown>;
};

class FiltersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override {
    // Only one test registers the classes; the others call the Create functions directly, so this
    // also runs with nothing registered. It comes before CoUninitialize, which closes COM, and
    // runs even when an ASSERT ended the test body early.
    host::RevokeFilterClasses();
    CoUninitialize();
  }
};

struct Item {
  std::u16string column, op;
  CComVariant value;
  bool negated;
};

std::vector<Item> ItemsOf(IPrFilters* filters) {
  // Starting at -1 means that a Count which fails without writing n gives an empty result, since
  // the loop then runs zero times.
  LONG n = -1;
  EXPECT_EQ(filters->Count(&n), S_OK);
  std::vector<Item> out;
  for (LONG i = 0; i < n; ++i) {
    CComBSTR column, op;
    VARIANT value;
    VARIANT_BOOL negated = VARIANT_FALSE;
    EXPECT_EQ(filters->Item(i, &column.m_str, &op.m_str, &value, &negated), S_OK);
    CComVariant kept;
    // Attach takes over the value as it is, without copying, so kept frees it. Once kept has gone,
    // each returned Item holds exactly one copy, which the reference counts checked in
    // ValuesAreCopiesHeldUntilTheCollectionGoes depend on.
    kept.Attach(&value);
    out.push_back({std::u16string(column.View()), std::u16string(op.View()), kept, negated != VARIANT_FALSE});
  }
  return out;
}

std::vector<std::pair<std::u16string, bool>> KeysOf(IPrSorter* sorter) {
  LONG n = -1;
  EXPECT_EQ(sorter->KeyCount(&n), S_OK);
  std::vector<std::pair<std::u16string, bool>> out;
  for (LONG i = 0; i < n; ++i) {
    CComBSTR column;
    VARIANT_BOOL descending = VARIANT_FALSE;
    EXPECT_EQ(sorter->Key(i, &column.m_str, &descending), S_OK);
    out.emplace_back(std::u16string(column.View()), descending != VARIANT_FALSE);
  }
  return out;
}

TEST_F(FiltersTest, BothAreCreatableByClassIdWhileRegistered) {
  CComPtr<IPrFilters> filters;
  EXPECT_EQ(CoCreateInstance(CLSID_PrFilters, nullptr, CLSCTX_INPROC_SERVER, IID_IPrFilters,
                             reinterpret_cast<void**>(&filters.p)),
            REGDB_E_CLASSNOTREG);
  ASSERT_EQ(host::RegisterFilterClasses(), S_OK);
  // Registering twice has to succeed, and the single revoke further down must still undo it.
  ASSERT_EQ(host::RegisterFilterClasses(), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_PrFilters, nullptr, CLSCTX_INPROC_SERVER, IID_IPrFilters,
                             reinterpret_cast<void**>(&filters.p)),
            S_OK);
  CComPtr<IPrSorter> sorter;
  ASSERT_EQ(CoCreateInstance(CLSID_PrSorter, nullptr, CLSCTX_INPROC_SERVER, IID_IPrSorter,
                             reinterpret_cast<void**>(&sorter.p)),
            S_OK);
  CComQIPtr<IPrFilterEdit> filterEdit(filters.p);
  CComQIPtr<IPrSorterEdit> sorterEdit(sorter.p);
  EXPECT_TRUE(filterEdit && sorterEdit);
  CComQIPtr<IDispatch> dispatch(filters.p);
  EXPECT_TRUE(dispatch);
  host::RevokeFilterClasses();
  CComPtr<IPrSorter> after;
  EXPECT_EQ(CoCreateInstance(CLSID_PrSorter, nullptr, CLSCTX_INPROC_SERVER, IID_IPrSorter,
                             reinterpret_cast<void**>(&after.p)),
            REGDB_E_CLASSNOTREG);
}

TEST_F(FiltersTest, ItemsComeBackInOrderAndBadOnesAreRefused) {
  CComPtr<IPrFilters> filters;
  ASSERT_EQ(host::CreateFilters(&filters.p), S_OK);
  CComQIPtr<IPrFilterEdit> edit(filters.p);
  ASSERT_TRUE(edit);
  struct Case {
    const char16_t* column;
    const char16_t* op;
    CComVariant value;
    bool negated;
    HRESULT hr;
  };
  // Four rows are accepted and three refused: the operator "like", an empty operator and an empty
  // column. The last row shows that an empty text is still a valid value.
  const Case cases[] = {
      {u"Clockticks", u">=", CComVariant(6.5), false, S_OK},
      {u"ProcessName", u"CONTAINS", CComVariant(u"app"), true, S_OK},
      {u"ThreadID", u"<>", CComVariant(12), false, S_OK},
      {u"ThreadID", u"like", CComVariant(12), false, E_INVALIDARG},
      {u"ThreadID", u"", CComVariant(12), false, E_INVALIDARG},
      {u"", u"=", CComVariant(1), false, E_INVALIDARG},
      {u"ModuleName", u"=", CComVariant(u""), false, S_OK},
  };
  std::vector<const Case*> kept;
  for (const Case& c : cases) {
    EXPECT_EQ(edit->Add(CComBSTR(c.column), CComBSTR(c.op), c.value, c.negated ? VARIANT_TRUE : VARIANT_FALSE), c.hr)
        << CComBSTR(c.column).Utf8() << " " << CComBSTR(c.op).Utf8();
    if (c.hr == S_OK) kept.push_back(&c);
  }
  const std::vector<Item> items = ItemsOf(filters);
  // Has to be fatal, because the loop below indexes both vectors with the same i.
  ASSERT_EQ(items.size(), kept.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].column, kept[i]->column);
    EXPECT_EQ(items[i].op, kept[i]->op);  // kept as given
    EXPECT_TRUE(items[i].value == kept[i]->value) << i;
    EXPECT_EQ(items[i].negated, kept[i]->negated);
  }

  BSTR column = nullptr, op = nullptr;
  VARIANT value;
  VARIANT_BOOL negated;
  // With four items kept, the indexes tried are -1 and 4, just outside 0 to 3. The check after the
  // loop wants column still null, so a refused call may not hand out a string.
  for (LONG index : {LONG(-1), static_cast<LONG>(kept.size())})
    EXPECT_EQ(filters->Item(index, &column, &op, &value, &negated), E_INVALIDARG) << index;
  EXPECT_EQ(column, nullptr);
  EXPECT_EQ(filters->Item(0, nullptr, &op, &value, &negated), E_POINTER);
  EXPECT_EQ(filters->Count(nullptr), E_POINTER);
  EXPECT_EQ(edit->Clear(), S_OK);
  EXPECT_TRUE(ItemsOf(filters).empty());
}

TEST_F(FiltersTest, ValuesAreCopiesHeldUntilTheCollectionGoes) {
  com::Object<Probe>* probe = nullptr;
  ASSERT_EQ(com::Object<Probe>::CreateInstance(&probe), S_OK);
  CComPtr<IUnknown> unknown(static_cast<IUnknown*>(probe));
  // AddRef returns the new count, so one less is the count before it, and the Release restores it.
  // Measuring this baseline avoids assuming how many references creation left.
  const ULONG alone = unknown->AddRef() - 1;
  unknown->Release();
  {
    CComPtr<IPrFilters> filters;
    ASSERT_EQ(host::CreateFilters(&filters.p), S_OK);
    CComQIPtr<IPrFilterEdit> edit(filters.p);
    {
      CComVariant text(u"worker");
      ASSERT_EQ(edit->Add(CComBSTR(u"ThreadName"), CComBSTR(u"="), text, VARIANT_FALSE), S_OK);
      // The temporary variant lets go of its reference at the end of the statement, so whatever
      // remains belongs to the collection.
      ASSERT_EQ(edit->Add(CComBSTR(u"Object"), CComBSTR(u"="), CComVariant(unknown.p), VARIANT_FALSE), S_OK);
    }  // the caller's text is gone; the collection's copy stays
    const std::vector<Item> items = ItemsOf(filters);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].value.vt, VT_BSTR);
    EXPECT_EQ(oleaut::BstrView(items[0].value.bstrVal), u"worker");
    EXPECT_EQ(items[1].value.punkVal, unknown.p);
    EXPECT_EQ(unknown->AddRef() - 1, alone + 2);  // the collection's copy and the item read
    unknown->Release();
  }
  // The items, the edit pointer and the collection all went with the block, so the count must be
  // back at the baseline.
  EXPECT_EQ(unknown->AddRef() - 1, alone);
  unknown->Release();
}

TEST_F(FiltersTest, TheSortObjectAnswersIPrSorterWithTheKeysOfItsMoment) {
  CComPtr<IPrSorter> sorter;
  ASSERT_EQ(host::CreateSorter(&sorter.p), S_OK);
  CComQIPtr<IPrSorterEdit> edit(sorter.p);
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->AddKey(CComBSTR(u"ProcessName"), VARIANT_TRUE), S_OK);
  EXPECT_EQ(edit->AddKey(CComBSTR(u"ThreadID"), VARIANT_FALSE), S_OK);
  EXPECT_EQ(edit->AddKey(CComBSTR(u""), VARIANT_FALSE), E_INVALIDARG);
  // The refused empty column must leave no key behind, so two keys are expected after three calls.
  const std::vector<std::pair<std::u16string, bool>> keys = {{u"ProcessName", true}, {u"ThreadID", false}};
  EXPECT_EQ(KeysOf(sorter), keys);

  CComPtr<IUnknown> object;
  ASSERT_EQ(sorter->GetSortObject(&object.p), S_OK);
  CComQIPtr<IPrSorter> sort(object.p);
  ASSERT_TRUE(sort);
  EXPECT_FALSE(CComQIPtr<IPrSorterEdit>(object.p));  // an engine cannot change it
  EXPECT_EQ(KeysOf(sort), keys);

  // Editing the sorter afterwards changes neither the object taken before...
  EXPECT_EQ(edit->Clear(), S_OK);
  EXPECT_EQ(edit->AddKey(CComBSTR(u"Clockticks"), VARIANT_TRUE), S_OK);
  EXPECT_EQ(KeysOf(sort), keys);
  // ...nor is it the object taken now.
  CComPtr<IUnknown> second;
  ASSERT_EQ(sorter->GetSortObject(&second.p), S_OK);
  CComQIPtr<IPrSorter> secondSort(second.p);
  EXPECT_EQ(KeysOf(secondSort), (std::vector<std::pair<std::u16string, bool>>{{u"Clockticks", true}}));

  // The sort object's own slot 7 gives the object itself.
  CComPtr<IUnknown> again;
  ASSERT_EQ(sort->GetSortObject(&again.p), S_OK);
  EXPECT_EQ(again.p, object.p);

  BSTR column = nullptr;
  VARIANT_BOOL descending;
  // The sort object still has its two keys, so 2 is the first index past the end, although the
  // sorter itself now has only one.
  for (LONG index : {LONG(-1), LONG(2)}) EXPECT_EQ(sort->Key(index, &column, &descending), E_INVALIDARG) << index;
  EXPECT_EQ(column, nullptr);
  EXPECT_EQ(sorter->Key(0, &column, nullptr), E_POINTER);
  EXPECT_EQ(sorter->GetSortObject(nullptr), E_POINTER);
}

}  // namespace
