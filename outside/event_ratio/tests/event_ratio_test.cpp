// The manager's ratio columns, the evaluator's values and the single release
// of a cookie, with the manager and the column metadata registered by name.
#include <gtest/gtest.h>

#include "com/ptr.h"
#include "com/runtime.h"
#include "event_ratio/event_ratio.h"
#include "oleaut/bstr.h"
#include "oleaut/safearray.h"
#include "rowset_columns/rowset_columns.h"
#include "testkit/testkit.h"

// Uses the ratio manager as a client would: finds it by its registered name, creates it through
// COM and takes it through one full cookie life. The steps depend on each other: the columns go
// into CreateRatios, its cookie opens the evaluator, and the release comes last to show that the
// cookie is then refused. The registration function is declared here by hand so that the fixture
// can call it directly.
extern "C" HRESULT DllRegisterServer();

namespace {

class Ratios : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // The column objects live in a server library of their own. Both the test and CreateRatios
    // create them through COM, so it must be registered before either runs.
    const std::string failure = testkit::RegisterServerLibrary("liboutside_rowset_columns.so");
    ASSERT_TRUE(failure.empty()) << failure;
  }
  testkit::ScratchHome home_{"event-ratio"};
};

TEST_F(Ratios, EachEventOverTheFirst) {
  CComPtr<IPrRowsetColumns> cols;
  ASSERT_EQ(CoCreateInstance(CLSID_PrRowsetColumns_, nullptr, CLSCTX_ALL, IID_IPrRowsetColumns,
                             reinterpret_cast<void**>(&cols.p)),
            S_OK);
  VARIANT events;
  VariantInit(&events);
  events.vt = VT_ARRAY | VT_UNKNOWN;
  events.parray = SafeArrayCreateVector(VT_UNKNOWN, 0, 3);
  const char16_t* names[] = {u"Clockticks", u"Instructions", u"Misses"};
  for (LONG i = 0; i < 3; ++i) {
    BSTR n = oleaut::AllocBstr(names[i]);
    cols->AddNewColumn(n, VT_R8, ULONG(i), 0x28);
    SysFreeString(n);
    IUnknown* item = nullptr;
    cols->Item(ULONG(i), &item);
    SafeArrayPutElement(events.parray, &i, item);
    // The array keeps its own reference, so the one from Item is given back.
    item->Release();
  }
  CComPtr<IEventRatioObjectsMgr> m;
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"Keswin.EventRatioObjectsMgr", &clsid), S_OK);
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IEventRatioObjectsMgr, reinterpret_cast<void**>(&m.p)),
            S_OK);
  VARIANT ratios;
  ULONG cookie = 0;
  ASSERT_EQ(m->CreateRatios(events, &ratios, &cookie), S_OK);
  ASSERT_EQ(ratios.vt, VT_ARRAY | VT_UNKNOWN);
  LONG hi = -1;
  SafeArrayGetUBound(ratios.parray, 1, &hi);
  // An upper bound of 1 means two ratios for three events, as the first event serves only as the
  // divisor.
  ASSERT_EQ(hi, 1);
  // Index 1 is the second ratio, which belongs to the third event, so a shift by one in the naming
  // would show.
  LONG at = 1;
  IUnknown* second = nullptr;
  SafeArrayGetElement(ratios.parray, &at, &second);
  CComQIPtr<IPrRowsetColumn> column(second);
  second->Release();
  BSTR name = nullptr;
  column->GetName(&name);
  EXPECT_EQ(oleaut::BstrView(name), u"Misses per Clockticks");
  SysFreeString(name);

  CComPtr<IUnknown> unk;
  ASSERT_EQ(m->GetEvaluator(cookie, events, &unk.p), S_OK);
  CComQIPtr<ICustomEvaluator> evaluator(unk.p);
  // The field first is the expected ratio at index 0, that is in[1] / in[0]: 2 / 4 = 0.5. The
  // second case divides by 0 and expects an empty value, so its number is not compared.
  struct {
    double in[3];
    VARTYPE vt;
    double first;
  } cases[] = {{{4, 2, 1}, VT_R8, 0.5}, {{0, 3, 1}, VT_EMPTY, 0}};
  for (auto& c : cases) {
    VARIANT in, out;
    VariantInit(&in);
    in.vt = VT_ARRAY | VT_R8;
    in.parray = SafeArrayCreateVector(VT_R8, 0, 3);
    for (LONG i = 0; i < 3; ++i) SafeArrayPutElement(in.parray, &i, &c.in[i]);
    ASSERT_EQ(evaluator->Evaluate(in, &out), S_OK);
    LONG zero = 0;
    VARIANT r;
    VariantInit(&r);
    SafeArrayGetElement(out.parray, &zero, &r);
    EXPECT_EQ(r.vt, c.vt);
    if (c.vt == VT_R8) {
      // An exact comparison works because 0.5 has an exact binary form.
      EXPECT_EQ(r.dblVal, c.first);
    }
    VariantClear(&in);
    VariantClear(&out);
  }
  EXPECT_EQ(m->ReleaseCookie(cookie), S_OK);
  EXPECT_EQ(m->ReleaseCookie(cookie), E_INVALIDARG);
  CComPtr<IUnknown> late;
  // After the release the cookie no longer opens an evaluator, even with the same columns.
  EXPECT_EQ(m->GetEvaluator(cookie, events, &late.p), E_INVALIDARG);
  VariantClear(&ratios);
  VariantClear(&events);
}

}  // namespace
