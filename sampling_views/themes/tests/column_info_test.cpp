// The column-information objects: Count and Item bounds, item copies, every
// property read directly and through IDispatch by name, and the module lock
// while any object lives.
#include "maltrove/presentations/column_info.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "com/runtime.h"
#include "maltrove/module.h"
#include "oleaut/smart.h"
#include "oleaut/typeinfo.h"

namespace {

// Two records that differ in nearly every field. The second has distinct non-zero values, such as
// position 7 and activity 42, so a getter that returns the wrong field shows up.
std::vector<ColumnInfo> TwoColumns() {
  return {ColumnInfo("Process", "Process", "Table", 0, 130, 2, false, 0, 0, 1.0),
          ColumnInfo("Clockticks %", "Clockticks %", "Table", 0, 5, 7, true, 42, -1, 100.0 / 3000.0)};
}

CComPtr<IPrColumnInfoCollection> Make(const std::vector<ColumnInfo>& columns) {
  CComPtr<IUnknown> made;
  // Assigned straight to the raw member so that made adopts the returned reference without adding
  // another. The query then takes its own, and the result is null if the interface is not
  // supported.
  made.p = CreateColumnInfoCollection(columns);
  CComQIPtr<IPrColumnInfoCollection> collection(made.p);
  return CComPtr<IPrColumnInfoCollection>(collection.p);
}

TEST(ColumnInfoCollection, CountAndItemBounds) {
  struct Case {
    std::vector<ColumnInfo> columns;
    LONG count;
  } cases[] = {{{}, 0}, {TwoColumns(), 2}};
  for (const Case& c : cases) {
    CComPtr<IPrColumnInfoCollection> collection = Make(c.columns);
    ASSERT_TRUE(collection);
    // A value no collection could report, so a get_Count that leaves it untouched fails.
    LONG count = -5;
    EXPECT_EQ(collection->get_Count(&count), S_OK);
    EXPECT_EQ(count, c.count);
    // Just below the range, just past its end and far beyond. For the empty collection the middle
    // index is 0, so even the first item is refused.
    for (LONG index : {LONG(-1), c.count, LONG(1000)}) {
      // Starts as a non-null junk pointer to prove that Item itself clears the output when it
      // fails.
      IPrColumnInfo* item = reinterpret_cast<IPrColumnInfo*>(1);
      EXPECT_EQ(collection->Item(index, &item), E_INVALIDARG) << index;
      EXPECT_EQ(item, nullptr);
    }
    IUnknown* enumerator = nullptr;
    // Enumeration is not offered, so clients have to walk the collection with Count and Item.
    EXPECT_EQ(collection->get_NewEnum(&enumerator), E_NOTIMPL);
  }
}

TEST(ColumnInfoCollection, EachItemIsANewCopyWithEveryField) {
  CComPtr<IPrColumnInfoCollection> collection = Make(TwoColumns());
  CComPtr<IPrColumnInfo> a, b;
  ASSERT_EQ(collection->Item(1, &a.p), S_OK);
  ASSERT_EQ(collection->Item(1, &b.p), S_OK);
  EXPECT_NE(a.p, b.p) << "two calls give two objects";
  for (IPrColumnInfo* item : {a.p, b.p}) {
    CComBSTR name, caption, table;
    // None of the expected values is 9, so a getter that returns S_OK without writing is caught.
    LONG first = 9, type = 9, position = 9, activity = 9, second = 9;
    VARIANT_BOOL flag = 9;
    double scale = 0;
    EXPECT_EQ(item->get_Name(&name), S_OK);
    EXPECT_EQ(item->get_Caption(&caption), S_OK);
    EXPECT_EQ(item->get_Table(&table), S_OK);
    EXPECT_EQ(item->get_FirstNumber(&first), S_OK);
    EXPECT_EQ(item->get_DataType(&type), S_OK);
    EXPECT_EQ(item->get_Position(&position), S_OK);
    EXPECT_EQ(item->get_Flag(&flag), S_OK);
    EXPECT_EQ(item->get_ActivityID(&activity), S_OK);
    EXPECT_EQ(item->get_SecondNumber(&second), S_OK);
    EXPECT_EQ(item->get_Scale(&scale), S_OK);
    EXPECT_EQ(name.Utf8(), "Clockticks %");
    EXPECT_EQ(caption.Utf8(), "Clockticks %");
    EXPECT_EQ(table.Utf8(), "Table");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(position, 7);
    // VARIANT_TRUE is -1, while a C++ true converts to 1; a flag copied over without conversion
    // would fail here.
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(activity, 42);
    EXPECT_EQ(second, -1);
    EXPECT_DOUBLE_EQ(scale, 100.0 / 3000.0);
  }
  CComPtr<IPrColumnInfo> plain;
  ASSERT_EQ(collection->Item(0, &plain.p), S_OK);
  VARIANT_BOOL flag = 9;
  ASSERT_EQ(plain->get_Flag(&flag), S_OK);
  EXPECT_EQ(flag, 0) << "a record built with false";
  // The second identifier answers the same interface.
  void* other = nullptr;
  ASSERT_EQ(plain->QueryInterface(IID_IPrColumnInfo1, &other), S_OK);
  EXPECT_EQ(other, static_cast<void*>(plain.p));
  // Balances the reference QueryInterface added; without it the object would outlive the test and
  // keep the module locked for the unload test.
  static_cast<IUnknown*>(other)->Release();
}

// A property read late-bound, by name.
CComVariant ByName(IDispatch* object, const char16_t* name, DISPPARAMS* params = nullptr) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 12345;
  CComVariant result;
  // A name that can't be resolved returns an empty variant, which the callers notice through their
  // check of vt.
  if (object->GetIDsOfNames(IID_NULL, names, 1, 0, &id) != S_OK) return result;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // Passing both flags lets one helper read plain properties and also call Item with an argument.
  object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, params ? params : &none, &result, nullptr,
                 nullptr);
  return result;
}

TEST(ColumnInfoCollection, NamesAndValuesThroughTheDataViewTypeLibrary) {
  CComPtr<IPrColumnInfoCollection> collection = Make(TwoColumns());
  UINT count = 0;
  EXPECT_EQ(collection->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  // A null output pointer is refused, even for a valid type information index.
  EXPECT_EQ(collection->GetTypeInfo(0, 0, nullptr), E_POINTER);
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(collection->GetTypeInfo(0, 0, &info.p), S_OK);
  CComVariant n = ByName(collection, u"Count");
  EXPECT_EQ(n.vt, VT_I4);
  EXPECT_EQ(n.lVal, 2);
  VARIANT index;
  VariantInit(&index);
  index.vt = VT_I4;
  index.lVal = 1;
  // One positional argument and no named ones. The variant holds a plain integer, so it needs no
  // clearing.
  DISPPARAMS one{&index, nullptr, 1, 0};
  CComVariant item = ByName(collection, u"Item", &one);
  ASSERT_EQ(item.vt, VT_DISPATCH);
  ASSERT_TRUE(item.pdispVal);
  // The text column serves the string rows and number the numeric ones. The Flag row is compared
  // with VARIANT_TRUE directly, so its -1 is not read.
  struct Case {
    const char16_t* name;
    VARTYPE vt;
    const char* text;
    double number;
  } cases[] = {{u"Name", VT_BSTR, "Clockticks %", 0}, {u"Caption", VT_BSTR, "Clockticks %", 0},
               {u"Table", VT_BSTR, "Table", 0},       {u"FirstNumber", VT_I4, nullptr, 0},
               {u"DataType", VT_I4, nullptr, 5},      {u"Position", VT_I4, nullptr, 7},
               {u"Flag", VT_BOOL, nullptr, -1},       {u"ActivityID", VT_I4, nullptr, 42},
               {u"SecondNumber", VT_I4, nullptr, -1}, {u"Scale", VT_R8, nullptr, 100.0 / 3000.0}};
  for (const Case& c : cases) {
    CComVariant v = ByName(item.pdispVal, c.name);
    // Has to stop the test on a mismatch, because the switch below reads the union member that
    // belongs to the expected type.
    ASSERT_EQ(v.vt, c.vt) << Utf16ToUtf8(c.name);
    switch (c.vt) {
      case VT_BSTR: EXPECT_EQ(CComBSTR(v.bstrVal).Utf8(), c.text); break;
      case VT_I4: EXPECT_EQ(v.lVal, static_cast<LONG>(c.number)); break;
      case VT_BOOL: EXPECT_EQ(v.boolVal, VARIANT_TRUE); break;
      default: EXPECT_DOUBLE_EQ(v.dblVal, c.number);
    }
  }
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Nope")};
  DISPID id = 0;
  EXPECT_EQ(item.pdispVal->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

TEST(ColumnInfoCollection, TheModuleStaysLockedWhileAnyObjectLives) {
  // Needs every object of earlier tests in this process to be gone; one leaked reference there
  // makes this first check fail.
  ASSERT_EQ(DllCanUnloadNow(), S_OK);
  CComPtr<IPrColumnInfoCollection> collection = Make(TwoColumns());
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  CComPtr<IPrColumnInfo> item;
  ASSERT_EQ(collection->Item(0, &item.p), S_OK);
  // Drops the collection while its item is still held, which shows that the item takes a lock of
  // its own and does not depend on its parent.
  collection.Release();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "the item alone keeps the lock";
  item.Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

}  // namespace
