// The data-view part through a view double that records which method each
// host slot reaches, with which arguments and under which module state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "classlib/cmdtarget.h"
#include "classlib/module.h"
#include "com/runtime.h"
#include "maltrove/module.h"
#include "maltrove/presentations/data_view.h"
#include "maltrove/presentations/subjects.h"
#include "oleaut/safearray.h"

namespace {

// Pins which view method each position of the host's IPrDataView interface leads to. ViewDouble is
// both the reference-counted object and the implementation behind its embedded PrDataViewPart: a
// host call enters the part, which forwards it to an override, and the override notes its number,
// arguments and module state in one shared record that the test then compares. That record is
// reset before each call in the slot table. The remaining tests cover members that forward
// nothing, the COM identity shared with the view, and the helpers that build arrays for callers.
std::string Words(std::initializer_list<LONG_PTR> words) {
  std::string text;
  for (LONG_PTR w : words) {
    if (!text.empty()) text += ',';
    text += std::to_string(w);
  }
  return text;
}

// Answers every method with a distinct HRESULT (0x100 + its number) and
// records the call.
class ViewDouble : public CCmdTarget, public PrDataViewImpl {
 public:
  struct Call {
    // Stays -1 when no method was reached; 0 cannot serve for that, as it is the number of
    // GetColumnsInfo.
    int method = -1;
    std::string args;
    bool ourState = false;
  };
  Call last;
  // Both arguments are this same object, which is at once the command target and the
  // implementation. The member's name matters too: the interface map below finds it as m_x
  // followed by the part name DataView.
  PrDataViewPart m_xDataView{this, this};

  // The module state has to be read here, inside the forwarded call, because the part puts the old
  // one back before returning. The results are positive and so count as success codes, yet differ
  // per method, which shows up a part that answers with a plain S_OK instead of passing the result
  // on.
  HRESULT Record(int method, std::string args) {
    last = {method, std::move(args), AfxGetModuleState() == maltrove::ModuleState()};
    return static_cast<HRESULT>(0x100 + method);
  }
  HRESULT GetColumnsInfo(LONG_PTR k, IUnknown** o) override { return Record(0, Words({k, P(o)})); }
  HRESULT SetFilters(LONG_PTR k, IUnknown* f) override { return Record(1, Words({k, P(f)})); }
  HRESULT GetFilters(LONG_PTR k, IUnknown** f) override { return Record(2, Words({k, P(f)})); }
  HRESULT HasMultipleSelection(LONG_PTR k, VARIANT_BOOL* m) override { return Record(3, Words({k, P(m)})); }
  HRESULT SetSorter(LONG_PTR k, IPrSorter* s) override { return Record(4, Words({k, P(s)})); }
  HRESULT GetSorter(LONG_PTR k, IPrSorter** s) override { return Record(5, Words({k, P(s)})); }
  HRESULT GetViewNames(VARIANT* n) override { return Record(6, Words({P(n)})); }
  HRESULT IsViewKind(LONG c, VARIANT_BOOL* a) override { return Record(7, Words({c, P(a)})); }
  HRESULT Method8(LONG_PTR a, LONG_PTR b) override { return Record(8, Words({a, b})); }
  HRESULT GetViewKind(LONG c, VARIANT* a) override { return Record(9, Words({c, P(a)})); }
  HRESULT GetGridHandle(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG* g) override {
    return Record(10, Words({a, b, c, d, e, f, P(g)}));
  }
  HRESULT CanCopy(LONG_PTR k, VARIANT_BOOL* a) override { return Record(11, Words({k, P(a)})); }
  HRESULT GetCellText(LONG_PTR a, LONG row, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, BSTR* t) override {
    return Record(12, Words({a, row, c, d, e, f, P(t)}));
  }
  HRESULT Method13(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG_PTR g) override {
    return Record(13, Words({a, b, c, d, e, f, g}));
  }
  HRESULT Method14() override { return Record(14, ""); }
  HRESULT GetHeaderText(LONG_PTR o) override { return Record(15, Words({o})); }
  HRESULT Method16(LONG_PTR a) override { return Record(16, Words({a})); }
  HRESULT Method17(LONG_PTR a, LONG_PTR b) override { return Record(17, Words({a, b})); }
  HRESULT Method18(LONG_PTR a, LONG_PTR b) override { return Record(18, Words({a, b})); }
  HRESULT Method19(LONG_PTR a, LONG_PTR b) override { return Record(19, Words({a, b})); }
  HRESULT Method20(LONG_PTR a, LONG_PTR b) override { return Record(20, Words({a, b})); }
  HRESULT Method21(LONG_PTR a) override { return Record(21, Words({a})); }
  // The SHORT arguments are widened again when recorded, so the slot table passes numbers that fit
  // in 16 bits.
  HRESULT FindText(LONG_PTR a, SHORT b, SHORT c, SHORT d, const OLECHAR* t) override {
    return Record(22, Words({a, b, c, d, P(t)}));
  }
  HRESULT Method23() override { return Record(23, ""); }
  // These last three, 24 to 26, are reached by no row of the slot table, which covers 0 to 23 once
  // each. They record all the same, so that a part calling one would be noticed.
  HRESULT BuildColumnRecords(std::vector<ColumnInfo>&) override { return Record(24, ""); }
  HRESULT GetItemNames(std::vector<CString>&) override { return Record(25, ""); }
  HRESULT GetItemNumbers(std::vector<LONG>&) override { return Record(26, ""); }

  // Pointers are recorded as plain numbers and not followed, which lets the tests pass made-up
  // addresses.
  static LONG_PTR P(const void* p) { return reinterpret_cast<LONG_PTR>(p); }
  DECLARE_INTERFACE_MAP()
};

BEGIN_INTERFACE_MAP(ViewDouble, CCmdTarget)
INTERFACE_PART(ViewDouble, IID_IPrDataView, DataView)
END_INTERFACE_MAP()

struct SlotCase {
  // Used only to label a failure; the lambda picks the member. Positions count from zero, with the
  // three of IUnknown and the four of IDispatch first, so the table starts at 7.
  int slot;
  std::function<HRESULT(IPrDataView*)> call;
  int method;
  std::string args;
};

TEST(DataViewPart, EachHostSlotReachesItsMethodWithItsArgumentsUnderTheLibraryState) {
  ViewDouble view;
  IPrDataView* part = &view.m_xDataView;
  // Not a real address: it is only compared, as 4660 in the recorded text, so neither the part nor
  // an override may write through it.
  const LONG_PTR p = 0x1234;  // an out pointer the part passes through
  // Numbers in the names do not line up between the two interfaces: the host's Method8 reaches
  // GetFilters, while the view's Method8 is reached through the host's Method4. SetValue likewise
  // arrives at GetCellText, with 42 as the row. The arguments within a row differ from each other,
  // so a swapped pair would change the recorded text.
  const std::vector<SlotCase> cases = {
      {7, [&](IPrDataView* v) { return v->ViewNames(reinterpret_cast<VARIANT*>(p)); }, 6, Words({p})},
      {8, [&](IPrDataView* v) { return v->ViewKinds(4, reinterpret_cast<VARIANT*>(p)); }, 9, Words({4, p})},
      {9, [&](IPrDataView* v) { return v->Method3(3, p); }, 7, Words({3, p})},
      {10, [](IPrDataView* v) { return v->Method4(1, 2); }, 8, "1,2"},
      {11, [&](IPrDataView* v) { return v->Columns(5, reinterpret_cast<IUnknown**>(p)); }, 0, Words({5, p})},
      {12, [&](IPrDataView* v) { return v->Method6(6, p); }, 3, Words({6, p})},
      {13, [&](IPrDataView* v) { return v->Method7(7, p); }, 1, Words({7, p})},
      {14, [&](IPrDataView* v) { return v->Method8(8, p); }, 2, Words({8, p})},
      {15, [&](IPrDataView* v) { return v->Method9(9, p); }, 4, Words({9, p})},
      {16, [&](IPrDataView* v) { return v->Method10(10, p); }, 5, Words({10, p})},
      {17, [&](IPrDataView* v) { return v->GetValue(1, 2, 3, 4, 5, 6, reinterpret_cast<LONG*>(p)); }, 10,
       Words({1, 2, 3, 4, 5, 6, p})},
      {18, [&](IPrDataView* v) { return v->SetValue(1, 42, 3, 4, 5, 6, p); }, 12, Words({1, 42, 3, 4, 5, 6, p})},
      {19, [](IPrDataView* v) { return v->Method13(13); }, 16, "13"},
      {20, [](IPrDataView* v) { return v->Method14(1, 2); }, 17, "1,2"},
      {21, [](IPrDataView* v) { return v->Method15(3, 4); }, 18, "3,4"},
      {22, [](IPrDataView* v) { return v->Method16(5, 6); }, 19, "5,6"},
      {23, [](IPrDataView* v) { return v->Method17(7, 8); }, 20, "7,8"},
      {24, [](IPrDataView* v) { return v->Method18(9); }, 21, "9"},
      {25, [&](IPrDataView* v) { return v->Method19(1, 2, 3, 4, p); }, 22, Words({1, 2, 3, 4, p})},
      {26, [](IPrDataView* v) { return v->Method20(); }, 23, ""},
      {27, [&](IPrDataView* v) { return v->Method21(2, p); }, 11, Words({2, p})},
      {28, [](IPrDataView* v) { return v->Method22(1, 2, 3, 4, 5, 6, 7); }, 13, "1,2,3,4,5,6,7"},
      {29, [](IPrDataView* v) { return v->Method23(); }, 14, ""},
      {30, [&](IPrDataView* v) { return v->Method24(p); }, 15, Words({p})},
  };
  // The states must differ beforehand, or the check inside the loop would hold even if the part
  // never switched.
  ASSERT_NE(AfxGetModuleState(), maltrove::ModuleState());
  for (const SlotCase& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot));
    // Without the reset, a call that reached nothing would be compared with the previous row's
    // record.
    view.last = {};
    EXPECT_EQ(c.call(part), static_cast<HRESULT>(0x100 + c.method));
    EXPECT_EQ(view.last.method, c.method);
    EXPECT_EQ(view.last.args, c.args);
    EXPECT_TRUE(view.last.ourState);
  }
  // The switch lasts only for the call; the caller's own state is back afterwards.
  EXPECT_NE(AfxGetModuleState(), maltrove::ModuleState());
}

TEST(DataViewPart, DispatchAndTheHostsLaterPositionsLeadToNoMethod) {
  ViewDouble view;
  IPrDataView* part = &view.m_xDataView;
  UINT count = 7;
  EXPECT_EQ(part->GetTypeInfoCount(&count), E_NOTIMPL);
  EXPECT_EQ(part->GetTypeInfo(0, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(part->GetIDsOfNames(IID_IUnknown, nullptr, 0, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(part->Invoke(0, IID_IUnknown, 0, 0, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(part->ColumnRecords(1, 2), E_NOTIMPL);
  EXPECT_TRUE(part->ViewTexts().empty());
  EXPECT_TRUE(part->ViewNumbers(3).empty());
  // Still the initial value, so the part gave these answers itself without consulting the view.
  EXPECT_EQ(view.last.method, -1);
}

TEST(DataViewPart, SharesTheViewsIdentityAndReferenceCount) {
  ViewDouble view;
  IPrDataView* part = &view.m_xDataView;
  void* again = nullptr;
  ASSERT_EQ(part->QueryInterface(IID_IPrDataView, &again), S_OK);
  EXPECT_EQ(again, part);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // COM requires the IUnknown pointer to be the same whichever interface is asked, and here it is
  // the view's own, not the part's.
  EXPECT_EQ(unknown, view.GetControllingUnknown());
  void* none = nullptr;
  EXPECT_EQ(part->QueryInterface(IID_ISAMLegendSubject, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // Two references taken above, one more here: all on the view's count.
  EXPECT_EQ(part->AddRef(), 4u);
  EXPECT_EQ(unknown->Release(), 3u);
  EXPECT_EQ(part->Release(), 2u);
  EXPECT_EQ(part->Release(), 1u);
}

TEST(CallerArrays, ComeFromTheTaskAllocatorAndHoldTheValues) {
  // An empty list gives a null pointer rather than a block of no length, so there is nothing to
  // free.
  EXPECT_EQ(NewCallerArray({}), nullptr);
  // The 0 in the middle must not end the copy, and 70000 does not fit in 16 bits, so a narrowed
  // element would show.
  LONG* rows = NewCallerArray({4, 0, 70000});
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows[0], 4);
  EXPECT_EQ(rows[1], 0);
  EXPECT_EQ(rows[2], 70000);
  // The block belongs to the caller, who must release it with the COM task allocator and not with
  // delete or free.
  CoTaskMemFree(rows);
}

TEST(NameArrays, HoldOneBstrPerNameAndRefuseAnEmptyList) {
  // The out pointer is checked before the list: with both unusable the answer is E_POINTER, not
  // E_NOTIMPL.
  EXPECT_EQ(MakeNameArray({}, nullptr), E_POINTER);
  VARIANT names;
  EXPECT_EQ(MakeNameArray({}, &names), E_NOTIMPL);
  // The variant was not initialised above, so VT_EMPTY shows that it is set even when the call is
  // refused, and a caller may clear it either way.
  EXPECT_EQ(names.vt, VT_EMPTY);
  // The two bytes after "Threads " are one character in UTF-8, expected below as the single UTF-16
  // unit 00e9.
  ASSERT_EQ(MakeNameArray({CString("Modules"), CString("Threads \xc3\xa9")}, &names), S_OK);
  ASSERT_EQ(names.vt, VT_ARRAY | VT_BSTR);
  LONG upper = -1;
  ASSERT_EQ(SafeArrayGetUBound(names.parray, 1, &upper), S_OK);
  // The bound is inclusive: two names occupy indexes 0 and 1.
  EXPECT_EQ(upper, 1);
  for (LONG i = 0; i < 2; ++i) {
    BSTR text = nullptr;
    // SafeArrayGetElement hands out a copy of the string, so each one is freed in the loop, while
    // VariantClear releases the array with its own strings.
    ASSERT_EQ(SafeArrayGetElement(names.parray, &i, &text), S_OK);
    EXPECT_EQ(std::u16string(text), i == 0 ? u"Modules" : u"Threads \u00e9");
    SysFreeString(text);
  }
  VariantClear(&names);
}

}  // namespace
