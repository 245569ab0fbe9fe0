// The host stand-in: values kept per format in order and per name, deep
// copies released with the object, filling from another object, creation by
// class id, and the shell's meters and add-ins as recorded.
#include <gtest/gtest.h>

#include "com/data.h"
#include "com/object.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "host/standin.h"
#include "os/memory.h"

namespace {

// An object that counts its references, to see what the data object holds.
class Probe : public com::ObjectRoot, public IUnknown {
 public:
  using Interfaces = com::InterfaceTable<Probe, IUnknown>;
};

VARIANT Int(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

class HostTest : public ::testing::Test {
 protected:
  // COM is started before the data object is made, and TearDown goes the other way: it releases
  // the object first and then closes COM.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(host::CreateDataObject(&ido), S_OK);
  }
  void TearDown() override {
    // The pointer may be null here, because a test that releases the object itself clears it to
    // prevent a second release.
    if (ido) ido->Release();
    CoUninitialize();
  }
  LONG Count(WORD f) {
    LONG n = -1;
    EXPECT_EQ(ido->HasFormat(f, &n), S_OK);
    return n;
  }
  IPrDataObject* ido = nullptr;
};

TEST_F(HostTest, FormatsCountTheirValuesAndGetAnswersTheFirst) {
  struct Step {
    WORD format;
    LONG value;
    LONG countAfter;
    LONG firstAfter;
  };
  // Format 0xC001 receives 5, 6 and 7, so its count climbs from 1 to 3 while the first value stays
  // 5. The 9 under 0xC002 comes in between and must leave the other format's values alone.
  const Step steps[] = {{0xC001, 5, 1, 5}, {0xC001, 6, 2, 5}, {0xC002, 9, 1, 9}, {0xC001, 7, 3, 5}};
  for (const Step& s : steps) {
    ASSERT_EQ(ido->PutData(s.format, Int(s.value)), S_OK);
    EXPECT_EQ(Count(s.format), s.countAfter);
    VARIANT got;
    ASSERT_EQ(ido->GetData(s.format, &got), S_OK);
    EXPECT_EQ(got.vt, VT_I4);
    EXPECT_EQ(got.lVal, s.firstAfter);
  }
  EXPECT_EQ(Count(0xC003), 0);
  // Left uninitialised on purpose of the check below: a failing GetData still has to set the
  // variant to VT_EMPTY, so that a caller may clear it without harm.
  VARIANT none;
  EXPECT_EQ(ido->GetData(0xC003, &none), DV_E_FORMATETC);
  EXPECT_EQ(none.vt, VT_EMPTY);
  LONG ignored;
  EXPECT_EQ(ido->HasFormat(0xC001, nullptr), E_POINTER);
  (void)ignored;
}

// A drag carries the data object as an IDataObject of the same identity;
// texts under a format are offered in global memory, anything else is not.
TEST_F(HostTest, TheObjectIsAlsoADataObjectOfferingItsTexts) {
  // Querying to IDataObject and back must return the very pointer the test started with, so both
  // interfaces belong to one object.
  CComQIPtr<IDataObject> data(ido);
  ASSERT_TRUE(data);
  CComQIPtr<IPrDataObject> back(data.get());
  EXPECT_EQ(back.get(), ido) << "one identity";
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"Hot spots");
  ASSERT_EQ(ido->PutData(0xC010, text), S_OK);
  // The test's own string is freed before the text is read back, so the data object must have made
  // a copy in PutData.
  VariantClear(&text);
  ASSERT_EQ(ido->PutData(0xC011, Int(3)), S_OK);

  FORMATETC f{0xC010, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(data->QueryGetData(&f), S_OK);
  STGMEDIUM m{};
  ASSERT_EQ(data->GetData(&f, &m), S_OK);
  ASSERT_EQ(m.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
  // The text was put in as a UTF-16 BSTR but is offered as a narrow string with a closing zero.
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(m.hGlobal)), "Hot spots");
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);

  FORMATETC number{0xC011, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(data->GetData(&number, &m), DV_E_FORMATETC) << "a number is no text";
  FORMATETC missing{0xC012, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(data->QueryGetData(&missing), DV_E_FORMATETC);
  // The format is the one that just worked, and only the medium differs. The error is therefore
  // DV_E_TYMED and not DV_E_FORMATETC, which means that the format itself is missing.
  FORMATETC stream{0xC010, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
  EXPECT_EQ(data->QueryGetData(&stream), DV_E_TYMED);
}

TEST_F(HostTest, HeldInterfacesAreCountedAndReleasedWithTheObject) {
  com::Object<Probe>* probe = nullptr;
  ASSERT_EQ(com::Object<Probe>::CreateInstance(&probe), S_OK);
  // CreateInstance returns the object with a count of zero, so this takes the test's own
  // reference. Without it, the first Release elsewhere could destroy the probe.
  probe->AddRef();
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  // The variant borrows the pointer without a reference, so v must not be cleared. Doing so would
  // give away the test's own count.
  v.punkVal = probe;
  ASSERT_EQ(ido->PutData(0xC010, v), S_OK);
  BSTR name = oleaut::AllocBstr(u"probe");
  ASSERT_EQ(ido->PutDataByName(name, v), S_OK);
  SysFreeString(name);
  EXPECT_EQ(probe->AddRef(), 4u);  // ours, the format's, the name's, this one
  probe->Release();
  VARIANT got;
  ASSERT_EQ(ido->GetData(0xC010, &got), S_OK);
  EXPECT_EQ(got.punkVal, static_cast<IUnknown*>(probe));
  // GetData handed out a counted pointer. If it were not released here, the last Release of the
  // test would return 1 instead of 0.
  VariantClear(&got);
  ido->Release();
  // Cleared so that TearDown does not release the object a second time.
  ido = nullptr;
  EXPECT_EQ(probe->Release(), 0u);  // the data object let go of both
}

TEST_F(HostTest, NamedValuesReplaceAndFillCopiesEverything) {
  BSTR name = oleaut::AllocBstr(u"Tuning");
  ASSERT_EQ(ido->PutDataByName(name, Int(1)), S_OK);
  // A second value under the same name replaces the first, while PutData under a format adds to a
  // list. That is why 2 is read back by name further down.
  ASSERT_EQ(ido->PutDataByName(name, Int(2)), S_OK);
  ASSERT_EQ(ido->PutData(0xC020, Int(3)), S_OK);
  IPrDataObject* other = nullptr;
  ASSERT_EQ(host::CreateDataObject(&other), S_OK);
  ASSERT_EQ(other->PutData(0xC020, Int(4)), S_OK);
  // Filling adds to what the target already has: its own 4 under 0xC020 is joined by the 3 from
  // the source, which makes the count 2.
  ASSERT_EQ(other->FillFrom(ido, 0), S_OK);
  LONG n = 0;
  other->HasFormat(0xC020, &n);
  EXPECT_EQ(n, 2);
  VARIANT got;
  ASSERT_EQ(other->GetDataByName(name, &got), S_OK);
  EXPECT_EQ(got.lVal, 2);
  // Names are format names: compared as the clipboard compares them.
  BSTR folded = oleaut::AllocBstr(u"tuning");
  ASSERT_EQ(other->GetDataByName(folded, &got), S_OK);
  EXPECT_EQ(got.lVal, 2);
  SysFreeString(folded);
  EXPECT_EQ(other->FillFrom(nullptr, 0), E_POINTER);
  other->Release();
  SysFreeString(name);
}

TEST_F(HostTest, DataObjectClassIsCreatableByClassIdOnceRegistered) {
  IPrDataObject* made = nullptr;
  // Revoked first so that the expected failure does not depend on whether the class was registered
  // before this test ran.
  host::RevokeDataObjectClass();
  EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_PrDataObject, nullptr, CLSCTX_INPROC_SERVER, IID_IPrDataObject,
                                      reinterpret_cast<void**>(&made))));
  ASSERT_EQ(host::RegisterDataObjectClass(), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_PrDataObject, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                             IID_IPrDataObject, reinterpret_cast<void**>(&made)),
            S_OK);
  LONG n = -1;
  EXPECT_EQ(made->HasFormat(1, &n), S_OK);
  EXPECT_EQ(n, 0);
  // The instance is released before its class is revoked again, which leaves the class
  // unregistered at the end of the test.
  made->Release();
  host::RevokeDataObjectClass();
}

TEST_F(HostTest, ShellRecordsMetersAndAnswersForLoadedAddins) {
  auto record = std::make_shared<host::ShellRecord>();
  // The loaded set, the copy flags and the refusal of meters are all plain fields of the record,
  // and the shell's answers below follow from them.
  record->loaded.insert(kAnalyzerUtilsProgId);
  record->copyFlags = 0;
  CComPtr<IPrShell> shell;
  ASSERT_EQ(host::CreateShell(record, &shell.p), S_OK);
  CComPtr<IPrUIService> ui;
  ASSERT_EQ(shell->GetUIService(&ui.p), S_OK);
  CComPtr<IPrProgressMeter> meter;
  ASSERT_EQ(ui->CreateProgressMeter(u"Creating Request", 0, 100, &meter.p), S_OK);
  meter->SetPosition(40);
  meter->End();
  ASSERT_EQ(record->meters.size(), 1u);
  EXPECT_EQ(record->meters[0].title, u"Creating Request");
  EXPECT_EQ(record->meters[0].high, 100);
  // Only the position that was set is listed. The range's low and high ends are kept apart from
  // it, and End sets a flag without adding a position.
  EXPECT_EQ(record->meters[0].positions, std::vector<LONG>{40});
  EXPECT_TRUE(record->meters[0].ended);

  CComPtr<IPrAddinManager> addins;
  ASSERT_EQ(shell->GetAddinManager(&addins.p), S_OK);
  BSTR utils = oleaut::AllocBstr(kAnalyzerUtilsProgId);
  BSTR other = oleaut::AllocBstr(u"Pelorin.Other.1");
  EXPECT_EQ(addins->IsAddinLoaded(utils), S_OK);
  // An add-in that is not loaded gives S_FALSE, which is a success code, so the exact value has to
  // be compared.
  EXPECT_EQ(addins->IsAddinLoaded(other), S_FALSE);
  CComPtr<IUnknown> addin;
  ASSERT_EQ(addins->GetAddin(utils, &addin.p), S_OK);
  CComPtr<IPrAnalyzerUtils> u;
  ASSERT_EQ(addin.QueryInterface(&u.p), S_OK);
  LONG flags = -1;
  EXPECT_EQ(u->GetCopyState(0, &flags), S_OK);
  EXPECT_EQ(flags, 0);
  u->CopyActiveView();
  EXPECT_EQ(record->copyRequests, 1);
  SysFreeString(utils);
  SysFreeString(other);

  // Changed after the shell and its UI service were made, and still obeyed, because they read the
  // shared record at the time of the call.
  record->refuseMeters = true;
  CComPtr<IPrProgressMeter> refused;
  EXPECT_EQ(ui->CreateProgressMeter(u"x", 0, 1, &refused.p), E_FAIL);
  EXPECT_EQ(refused.p, nullptr);
}

}  // namespace
