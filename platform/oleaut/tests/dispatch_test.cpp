// Late-bound calls over a member table: names, reversed positional
// arguments, property get/put, and the errors of a bad call.
#include <gtest/gtest.h>

#include "com/object.h"
#include "com/ptr.h"
#include "oleaut/dispatch.h"
#include "oleaut/smart.h"

namespace {

// Exercises late-bound calls from both ends. Calculator lists its members in a table, and
// DispatchOverTable turns GetIDsOfNames and Invoke into calls to static thunks, which convert the
// arguments, call the typed method and hand back a VARIANT. The fixture drives this through a
// plain IDispatch pointer, with arguments in rgvarg order, last one first. The later tests cover
// reading an object's value property during conversion, and the sending side, where InvokeMethod
// and FireEvent deliver calls to sinks that record what they received.
struct ICalculator : IDispatch {
  virtual HRESULT Subtract(LONG a, LONG b, LONG* result) = 0;
  virtual HRESULT get_Offset(LONG* value) = 0;
  virtual HRESULT put_Offset(LONG value) = 0;
  virtual HRESULT Label(BSTR text, VARIANT optional, BSTR* result) = 0;
};
}  // namespace
PELORIN_INTERFACE_ID(ICalculator, "{5E6A1C10-77D2-4A0B-9C61-0A1B2C3D4E5F}");

namespace {

class Calculator : public com::ObjectRoot, public oleaut::DispatchOverTable<Calculator, ICalculator> {
 public:
  using Interfaces = com::InterfaceTable<Calculator, ICalculator, com::Via<IDispatch, ICalculator>>;

  // The offset makes a property put visible through another member: with offset 100, Subtract(10,
  // 3) gives 107 instead of 7.
  HRESULT Subtract(LONG a, LONG b, LONG* result) override {
    *result = a - b + offset_;
    return S_OK;
  }
  HRESULT get_Offset(LONG* value) override {
    *value = offset_;
    return S_OK;
  }
  HRESULT put_Offset(LONG value) override {
    offset_ = value;
    return S_OK;
  }
  // Adds "!" only when the optional argument was given. Detach passes ownership of the new string
  // to the caller.
  HRESULT Label(BSTR text, VARIANT optional, BSTR* result) override {
    CComBSTR out(text);
    out += oleaut::IsMissing(&optional) ? u"" : u"!";
    *result = out.Detach();
    return S_OK;
  }

  static std::span<const oleaut::DispatchMember> DispatchMembers() {
    // Offset has two rows under the same id, told apart by the flag; the number after the flag is
    // the argument count. The table is static, so the returned span stays valid after the call.
    static constexpr oleaut::DispatchMember kMembers[] = {
        {1, u"Subtract", DISPATCH_METHOD, 2, &CallSubtract},
        {2, u"Offset", DISPATCH_PROPERTYGET, 0, &CallGetOffset},
        {2, u"Offset", DISPATCH_PROPERTYPUT, 1, &CallPutOffset},
        {3, u"Label", DISPATCH_METHOD, 2, &CallLabel},
    };
    return kMembers;
  }

 private:
  // self must have been made from an ICalculator pointer, since a cast back from void* can't
  // adjust for a different base class.
  static HRESULT CallSubtract(void* self, DISPPARAMS* params, VARIANT* result) {
    CComVariant a, b;
    // ArgAs counts in call order, so index 0 is a even though a sits last in rgvarg.
    HRESULT hr = oleaut::ArgAs(params, 0, VT_I4, &a);
    if (SUCCEEDED(hr)) hr = oleaut::ArgAs(params, 1, VT_I4, &b);
    if (FAILED(hr)) return hr;
    LONG r = 0;
    hr = static_cast<ICalculator*>(self)->Subtract(a.lVal, b.lVal, &r);
    // result is null when the caller doesn't want the value; otherwise Detach moves it out without
    // leaving a second owner.
    if (result) CComVariant(r).Detach(result);
    return hr;
  }
  static HRESULT CallGetOffset(void* self, DISPPARAMS*, VARIANT* result) {
    LONG v = 0;
    HRESULT hr = static_cast<ICalculator*>(self)->get_Offset(&v);
    if (result) CComVariant(v).Detach(result);
    return hr;
  }
  // The new value is the single argument, read by position although the caller names it
  // DISPID_PROPERTYPUT.
  static HRESULT CallPutOffset(void* self, DISPPARAMS* params, VARIANT*) {
    CComVariant v;
    HRESULT hr = oleaut::ArgAs(params, 0, VT_I4, &v);
    return FAILED(hr) ? hr : static_cast<ICalculator*>(self)->put_Offset(v.lVal);
  }
  static HRESULT CallLabel(void* self, DISPPARAMS* params, VARIANT* result) {
    CComVariant text;
    HRESULT hr = oleaut::ArgAs(params, 0, VT_BSTR, &text);
    if (FAILED(hr)) return hr;
    BSTR out = nullptr;
    // The optional argument is passed on unconverted, because ArgAs would report a missing one as
    // an error. Dereferencing it relies on the table's count of two arguments for Label.
    hr = static_cast<ICalculator*>(self)->Label(text.bstrVal, *oleaut::PositionalArg(params, 1), &out);
    if (result) {
      result->vt = VT_BSTR;
      result->bstrVal = out;
    } else {
      // Nobody takes the string when no result is wanted, so it is freed here.
      SysFreeString(out);
    }
    return hr;
  }
  LONG offset_ = 0;
};

class DispatchTest : public ::testing::Test {
 protected:
  // Each test gets a new Calculator, so the offset starts at 0. A failed assertion here keeps the
  // test body from running.
  void SetUp() override {
    ASSERT_EQ(com::Object<Calculator>::CreateInstance(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  }
  DISPID IdOf(const char16_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    // A start value that matches no member, so a lookup that writes nothing can't pass for a hit.
    DISPID id = 12345;
    dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
  }
  // The arguments must already be in rgvarg order. named may be only 0 or 1, because a single id
  // backs the named-argument array. Passing the vector's data as a VARIANT array relies on
  // CComVariant adding no data of its own.
  HRESULT Call(DISPID id, WORD flags, std::vector<CComVariant> reversed, VARIANT* result, UINT named = 0) {
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), named ? &put : nullptr,
                      static_cast<UINT>(reversed.size()), named};
    return dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
  }
  CComPtr<IDispatch> dispatch;
};

TEST_F(DispatchTest, NamesMatchWithoutCase) {
  EXPECT_EQ(IdOf(u"Subtract"), 1);
  EXPECT_EQ(IdOf(u"sUBTRACT"), 1);
  EXPECT_EQ(IdOf(u"offset"), 2);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Multiply")};
  DISPID id = 0;
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  // A failed lookup still writes the id, replacing the 0 set above.
  EXPECT_EQ(id, DISPID_UNKNOWN);
  const IID other = MakeGuid("{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(dispatch->GetIDsOfNames(other, names, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, PositionalArgumentsArriveLastFirst) {
  CComVariant result;
  // Subtract(10, 3): rgvarg[0] is the last argument.
  ASSERT_EQ(Call(1, DISPATCH_METHOD, {CComVariant(3), CComVariant(10)}, &result), S_OK);
  // 10 - 3; arguments taken in the wrong order would give -7.
  EXPECT_TRUE(result == CComVariant(7));
  // Arguments convert to the member's types.
  ASSERT_EQ(Call(1, DISPATCH_METHOD, {CComVariant(u"1"), CComVariant(2.0)}, &result), S_OK);
  // The first argument is 2.0 and the last is the text "1", so 2 - 1 = 1.
  EXPECT_TRUE(result == CComVariant(1));
}

TEST_F(DispatchTest, PropertyGetAndPut) {
  CComVariant result;
  // The trailing 1 sends the value as the named argument DISPID_PROPERTYPUT, as a property put
  // requires.
  ASSERT_EQ(Call(2, DISPATCH_PROPERTYPUT, {CComVariant(100)}, nullptr, 1), S_OK);
  ASSERT_EQ(Call(2, DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_TRUE(result == CComVariant(100));
  ASSERT_EQ(Call(1, DISPATCH_METHOD, {CComVariant(3), CComVariant(10)}, &result), S_OK);
  // 10 - 3 + 100, which shows that the put reached the object itself.
  EXPECT_TRUE(result == CComVariant(107));
}

TEST_F(DispatchTest, OptionalArgumentMayBeMissing) {
  CComVariant result;
  // A VT_ERROR holding DISP_E_PARAMNOTFOUND stands for an omitted argument. It comes first in the
  // list because the optional parameter is the last one.
  ASSERT_EQ(Call(3, DISPATCH_METHOD,
                 {CComVariant(static_cast<int>(DISP_E_PARAMNOTFOUND), VT_ERROR), CComVariant(u"go")}, &result),
            S_OK);
  EXPECT_TRUE(result == CComVariant(u"go"));
  // Any other value counts as given, so the 1 is not used as text but still adds the "!".
  ASSERT_EQ(Call(3, DISPATCH_METHOD, {CComVariant(1), CComVariant(u"go")}, &result), S_OK);
  EXPECT_TRUE(result == CComVariant(u"go!"));
}

TEST_F(DispatchTest, BadCallsAreRefused) {
  CComVariant result;
  struct Bad {
    const char* label;
    DISPID id;
    WORD flags;
    std::vector<CComVariant> args;
    UINT named;
    HRESULT hr;
  };
  // Each row is meant to break one rule. The property call on Subtract also passes no arguments,
  // yet must fail as an unknown member, so the member and flag are matched before the arguments
  // are counted. The text "x" is refused where "1" converts, because it holds no number.
  const Bad cases[] = {
      {"unknown member", 99, DISPATCH_METHOD, {}, 0, DISP_E_MEMBERNOTFOUND},
      {"method called as a property", 1, DISPATCH_PROPERTYGET, {}, 0, DISP_E_MEMBERNOTFOUND},
      {"too few arguments", 1, DISPATCH_METHOD, {CComVariant(1)}, 0, DISP_E_BADPARAMCOUNT},
      {"too many arguments", 2, DISPATCH_PROPERTYGET, {CComVariant(1)}, 0, DISP_E_BADPARAMCOUNT},
      {"argument of the wrong type", 1, DISPATCH_METHOD, {CComVariant(1), CComVariant(u"x")}, 0, DISP_E_TYPEMISMATCH},
      {"named argument on a method", 1, DISPATCH_METHOD, {CComVariant(1), CComVariant(2)}, 1, DISP_E_NONAMEDARGS},
      {"missing required argument",
       1,
       DISPATCH_METHOD,
       {CComVariant(1), CComVariant(static_cast<int>(DISP_E_PARAMNOTFOUND), VT_ERROR)},
       0,
       DISP_E_PARAMNOTFOUND},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Call(c.id, c.flags, c.args, &result, c.named), c.hr);
  }
  // Blocks whose counts promise arrays that are not there.
  CComVariant value(100);
  DISPID put = DISPID_PROPERTYPUT;
  const struct {
    const char* label;
    DISPPARAMS params;
  } hollow[] = {
      {"positional count without arguments", {nullptr, nullptr, 2, 0}},
      {"named count without names", {&value, nullptr, 1, 1}},
      {"named count without arguments", {nullptr, &put, 1, 1}},
  };
  for (const auto& c : hollow) {
    SCOPED_TRACE(c.label);
    DISPPARAMS params = c.params;
    // Picks the member and flag that fit the counts: Offset put for one named value, Subtract for
    // two positional ones. That leaves the null arrays as the reason for the refusal.
    const WORD flags = params.cNamedArgs ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD;
    EXPECT_EQ(dispatch->Invoke(params.cNamedArgs ? 2 : 1, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, nullptr,
                               nullptr, nullptr),
              E_INVALIDARG);
  }
  // Starts at 5 so that the 0 below must have been written by the call; 0 means the object offers
  // no type information.
  UINT count = 5;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
}

// An object whose value property (DISPID 0) is 7.
class Valued : public com::ObjectRoot, public oleaut::DispatchOverTable<Valued, IDispatch> {
 public:
  using Interfaces = com::InterfaceTable<Valued, IDispatch>;
  static std::span<const oleaut::DispatchMember> DispatchMembers() {
    static constexpr oleaut::DispatchMember kMembers[] = {
        {DISPID_VALUE, u"Value", DISPATCH_PROPERTYGET, 0, [](void*, DISPPARAMS*, VARIANT* result) -> HRESULT {
           // The lambda captures nothing, so it converts to a plain function pointer and can sit
           // in the constexpr table.
           if (result) CComVariant(7).Detach(result);
           return S_OK;
         }}};
    return kMembers;
  }
};

TEST(DispatchValue, ConversionReadsTheValueProperty) {
  CComPtr<IDispatch> object;
  ASSERT_EQ(com::Object<Valued>::CreateInstance(IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
  CComVariant holder(object.get());
  CComVariant text;
  // The object has no text of its own; the conversion reads DISPID_VALUE, gets 7 and turns that
  // into "7".
  ASSERT_EQ(VariantChangeType(&text, &holder, 0, VT_BSTR), S_OK);
  EXPECT_TRUE(text == CComVariant(u"7"));
  // VARIANT_NOVALUEPROP forbids reading the value property, which leaves nothing to convert.
  EXPECT_EQ(VariantChangeType(&text, &holder, VARIANT_NOVALUEPROP, VT_BSTR), DISP_E_TYPEMISMATCH);
  CComVariant unknown;
  ASSERT_EQ(VariantChangeType(&unknown, &holder, 0, VT_UNKNOWN), S_OK);
  CComVariant number;
  ASSERT_EQ(VariantChangeType(&number, &unknown, 0, VT_R8), S_OK);  // through IDispatch again
  EXPECT_TRUE(number == CComVariant(7.0));
}

// Records what a sink received, to check the order events are fired in.
class RecordingSink : public com::ObjectRoot, public IDispatch {
 public:
  using Interfaces = com::InterfaceTable<RecordingSink, IDispatch>;
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Keeps only the latest call, since every field is overwritten and args is cleared first.
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT*) override {
    lastId = id;
    lastLcid = lcid;
    lastFlags = flags;
    // True only if the call used IID_NULL, wanted neither a result nor exception details, and
    // named no arguments.
    sawNull = riid == IID_NULL && result == nullptr && excep == nullptr && params->cNamedArgs == 0;
    args.clear();
    // Stores copies, because the caller's argument array is only good for the length of the call.
    for (UINT i = 0; i < params->cArgs; ++i) args.emplace_back(params->rgvarg[i]);
    return S_OK;
  }
  DISPID lastId = 0;
  LCID lastLcid = 0;
  WORD lastFlags = 0;
  bool sawNull = false;
  std::vector<CComVariant> args;  // as received in rgvarg
};

TEST(InvokeMethodTest, FiresWithReversedArguments) {
  com::Object<RecordingSink>* sink = nullptr;
  ASSERT_EQ(com::Object<RecordingSink>::CreateInstance(&sink), S_OK);
  // hold keeps the object alive while its recorded fields are read through the raw pointer.
  CComPtr<IDispatch> hold(sink);
  CComVariant first(u"viewer"), second(42);
  // These are plain bitwise copies that own nothing; first and second keep the string and must
  // outlive the call.
  const VARIANT inCallOrder[] = {first, second};
  ASSERT_EQ(oleaut::InvokeMethod(hold, 1, inCallOrder), S_OK);
  EXPECT_EQ(sink->lastId, 1);
  EXPECT_EQ(sink->lastLcid, LOCALE_USER_DEFAULT);
  EXPECT_EQ(sink->lastFlags, DISPATCH_METHOD);
  EXPECT_TRUE(sink->sawNull);
  ASSERT_EQ(sink->args.size(), 2u);
  // InvokeMethod takes the arguments in call order and reverses them itself, so 42 arrives at
  // index 0 and "viewer" at index 1.
  EXPECT_TRUE(sink->args[0] == second);
  EXPECT_TRUE(sink->args[1] == first);
}

}  // namespace

namespace {

// A dispatch event interface: no C++ type, sinks answer it with IDispatch.
constexpr IID IID_FactoryEvents = MakeGuid("{5E6A1C10-77D2-4A0B-9C61-0A1B2C3D4E60}");

// A connection point asks a sink for its event interface; this table answers that id with the
// sink's IDispatch pointer, so Advise can accept it.
class EventSink : public RecordingSink {
 public:
  using Interfaces = com::InterfaceTable<EventSink, IDispatch, com::AnswerAs<&IID_FactoryEvents, IDispatch>>;
};

TEST(FireEventTest, ReachesEverySinkInPositionOrder) {
  // Lives on the stack, so its reference counts are fixed numbers and Release never deletes it.
  struct Owner : IUnknown {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
  } owner;
  com::ConnectionPoint point(&owner, nullptr, IID_FactoryEvents);
  com::Object<EventSink>*a = nullptr, *b = nullptr;
  com::Object<EventSink>::CreateInstance(&a);
  com::Object<EventSink>::CreateInstance(&b);
  CComPtr<IDispatch> ha(static_cast<IDispatch*>(a)), hb(static_cast<IDispatch*>(b));
  DWORD ca = 0, cb = 0;
  ASSERT_EQ(point.Advise(ha, &ca), S_OK);
  ASSERT_EQ(point.Advise(hb, &cb), S_OK);
  CComVariant identity(7);
  const VARIANT args[] = {identity};
  oleaut::FireEvent(point, 2, args);
  EXPECT_EQ(a->lastId, 2);
  EXPECT_EQ(b->lastId, 2);
  ASSERT_EQ(b->args.size(), 1u);
  EXPECT_TRUE(b->args[0] == identity);
  ASSERT_EQ(point.Unadvise(ca), S_OK);
  // Both ids are cleared so that a leftover 2 from the first event can't be mistaken for a new
  // delivery.
  b->lastId = 0;
  a->lastId = 0;
  oleaut::FireEvent(point, 1, args);
  EXPECT_EQ(a->lastId, 0);  // unadvised
  EXPECT_EQ(b->lastId, 1);
  // b is still connected here; this drops its connection before the point and its owner go out of
  // scope.
  point.UnadviseAll();
}

}  // namespace
