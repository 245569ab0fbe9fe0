// The collection through the slots its readers use, and copies that keep the
// state of the moment they were added.
#include <gtest/gtest.h>

#include "com/ptr.h"
#include "com/runtime.h"
#include "oleaut/bstr.h"
#include "rowset_columns/rowset_columns.h"
#include "testkit/testkit.h"

// The fixture calls the registration entry point itself, because CoCreateInstance can only find
// the class once it has been registered.
extern "C" HRESULT DllRegisterServer();

namespace {

class Columns : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_PrRowsetColumns_, nullptr, CLSCTX_ALL, IID_IPrRowsetColumns,
                               reinterpret_cast<void**>(&cols_.p)),
              S_OK);
  }
  void TearDown() override { cols_.Release(); }
  // Fetches column i as IUnknown and asks it for the column interface. It uses EXPECT_EQ because
  // gtest's ASSERT macros return without a value and so need a void function.
  CComPtr<IPrRowsetColumn> At(ULONG i) {
    CComPtr<IUnknown> unk;
    EXPECT_EQ(cols_->Item(i, &unk.p), S_OK);
    CComQIPtr<IPrRowsetColumn> c(unk.p);
    return CComPtr<IPrRowsetColumn>(c.p);
  }
  testkit::ScratchHome home_{"rowset-columns"};
  CComPtr<IPrRowsetColumns> cols_;
};

// The sampling views call these by vtable position: call them the same way.
template <class Fn, class I>
Fn Slot(I* object, int slot) {
  // The object's first word points at its table of functions, and this picks entry `slot`. Entries
  // count from 0, with IUnknown's three methods in 0 to 2, so moving a method in the interface
  // breaks the calls below.
  return reinterpret_cast<Fn>((*reinterpret_cast<void***>(object))[slot]);
}

TEST_F(Columns, ReadersFindTheirSlots) {
  BSTR name = oleaut::AllocBstr(u"cpu0");
  ASSERT_EQ(cols_->AddNewColumn(name, 5, 3, 0x20000), S_OK);
  SysFreeString(name);
  ULONG count = 0;
  ASSERT_EQ((Slot<HRESULT (*)(IPrRowsetColumns*, ULONG*)>(cols_.p, 15)(cols_.p, &count)), S_OK);
  EXPECT_EQ(count, 1u);
  IUnknown* unk = nullptr;
  ASSERT_EQ((Slot<HRESULT (*)(IPrRowsetColumns*, ULONG, IUnknown**)>(cols_.p, 13)(cols_.p, 0, &unk)), S_OK);
  CComPtr<IPrRowsetColumn> c;
  ASSERT_EQ(unk->QueryInterface(IID_IPrRowsetColumn, reinterpret_cast<void**>(&c.p)), S_OK);
  // QueryInterface gave `c` a reference of its own, so the raw one obtained through slot 13 is
  // released by hand.
  unk->Release();
  ULONG flags = 0;
  ASSERT_EQ((Slot<HRESULT (*)(IPrRowsetColumn*, ULONG*)>(c.p, 16)(c.p, &flags)), S_OK);
  EXPECT_EQ(flags, 0x20000u);
  BSTR got = nullptr;
  ASSERT_EQ((Slot<HRESULT (*)(IPrRowsetColumn*, BSTR*)>(c.p, 20)(c.p, &got)), S_OK);
  EXPECT_EQ(oleaut::BstrView(got), u"cpu0");
  SysFreeString(got);
  c->SetSecondFlags(0x208);
  ASSERT_EQ((Slot<HRESULT (*)(IPrRowsetColumn*, ULONG*)>(c.p, 24)(c.p, &flags)), S_OK);
  EXPECT_EQ(flags, 0x208u);
  VARIANT format;
  VariantInit(&format);
  ASSERT_EQ((Slot<HRESULT (*)(IPrRowsetColumn*, VARIANT*)>(c.p, 26)(c.p, &format)), S_OK);
  // A format that was never set still reads with S_OK and gives an empty variant, while the
  // missing result below answers E_FAIL.
  EXPECT_EQ(format.vt, VT_EMPTY);
  IUnknown* result = nullptr;
  EXPECT_EQ((Slot<HRESULT (*)(IPrRowsetColumn*, IUnknown**)>(c.p, 29)(c.p, &result)), E_FAIL);  // none set
  // Slot 17 writes the flags word that slot 16 reads.
  ASSERT_EQ((Slot<HRESULT (*)(IPrRowsetColumn*, ULONG)>(c.p, 17)(c.p, 0x20020u)), S_OK);
  ASSERT_EQ((Slot<HRESULT (*)(IPrRowsetColumn*, ULONG*)>(c.p, 16)(c.p, &flags)), S_OK);
  EXPECT_EQ(flags, 0x20020u);
}

TEST_F(Columns, AddedColumnsKeepTheirStateAndSlots) {
  BSTR name = oleaut::AllocBstr(u"Clockticks");
  ASSERT_EQ(cols_->AddNewColumn(name, 5, 0, 0x28), S_OK);
  SysFreeString(name);
  CComPtr<IPrRowsetColumn> original = At(0);
  original->SetType(12);
  // The stored column is a fresh copy of what was added.
  ASSERT_EQ(cols_->AddColumn(original.p), S_OK);
  // Changed after the add, so the stored copy must still say 12 below and not 3.
  original->SetType(3);
  // Acts on the column added last, index 1 here, which is why the copy reports position 7.
  ASSERT_EQ(cols_->SetLastPosition(7), S_OK);
  ULONG count = 0;
  ASSERT_EQ(cols_->Count(&count), S_OK);
  EXPECT_EQ(count, 2u);
  CComPtr<IPrRowsetColumn> copy = At(1);
  USHORT type = 0;
  ULONG position = 0, flags = 0;
  copy->GetType(&type);
  copy->GetPosition(&position);
  copy->GetFlags(&flags);
  EXPECT_EQ(type, 12);
  EXPECT_EQ(position, 7u);
  EXPECT_EQ(flags, 0x28u);
  BSTR got = nullptr;
  ASSERT_EQ(copy->GetName(&got), S_OK);
  EXPECT_EQ(oleaut::BstrView(got), u"Clockticks");
  SysFreeString(got);
  CComPtr<IUnknown> none;
  // Two columns make 0 and 1 the valid indexes, so 2 is the first one refused.
  EXPECT_EQ(cols_->Item(2, &none.p), E_INVALIDARG);
  // Starts at 9 so that reading 1 afterwards proves IsKey wrote the answer.
  LONG key = 9;
  copy->SetKey(1);
  copy->IsKey(1, &key);
  EXPECT_EQ(key, 1);
}

}  // namespace
