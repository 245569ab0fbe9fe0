// Recording doubles of the data engine's request and parameter objects, for
// tests of what the sampling views hand to a request.
#pragma once

#include <string>
#include <vector>

#include "com/factory.h"
#include "com/object.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "oleaut/smart.h"
#include "velmora/interfaces.h"

namespace testing_engine {

// Fake engine objects that implement the COM interfaces in full but answer just the calls the
// tests need; the remaining methods return E_NOTIMPL, many through the two macros. Request hands
// out Parameter objects and, when one is added, reads it back into a Received copy, so a test can
// inspect names and values afterwards. The Make functions wrap new objects in counted pointers,
// and RegisteredClass lets code that calls CoCreateInstance receive a double. Tests steer and
// inspect the doubles through public members.
#define MALTROVE_TEST_PAD(n) \
  HRESULT Slot##n() override { return E_NOTIMPL; }
// Supplies the four IDispatch methods that the interfaces here inherit. A class using it would
// stay abstract without them, so the macro belongs inside each class body.
#define MALTROVE_TEST_DISPATCH                                                                 \
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }                               \
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                  \
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; } \
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

class Parameter : public com::ObjectRoot, public IPrVelmoraParameter {
 public:
  using Interfaces = com::InterfaceTable<Parameter, IPrVelmoraParameter, com::Via<IDispatch, IPrVelmoraParameter>>;
  MALTROVE_TEST_DISPATCH
  HRESULT Get(BSTR* name, VARIANT* value) override {
    *name = name_.Copy();
    // VariantCopy clears its destination before copying, so the caller must pass an initialised
    // VARIANT. The caller then owns both the name and the value it receives.
    return VariantCopy(value, &value_);
  }
  // Both arguments stay the caller's; the parameter keeps its own copies, so the caller may free
  // them as soon as the call returns.
  HRESULT Set(BSTR name, VARIANT value) override {
    name_ = CComBSTR(oleaut::BstrView(name));
    return VariantCopy(&value_, &value);
  }
  CComBSTR name_;
  CComVariant value_;
};

// One parameter as the request received it: its name and a copy of its value.
struct Received {
  std::string name;
  CComVariant value;
};

// Records the parameters it is given and lets a test script two failures: giveParameters set to
// false makes CreateParameter fail, and addAnswer is whatever AddParameter should return. The
// numbered pads fill the interface slots that have no named method here.
class Request : public com::ObjectRoot, public IPrVelmoraRequest2 {
 public:
  using Interfaces = com::InterfaceTable<Request, IPrVelmoraRequest2, com::Via<IDispatch, IPrVelmoraRequest2>>;
  MALTROVE_TEST_DISPATCH
  // clang-format off
  MALTROVE_TEST_PAD(7) MALTROVE_TEST_PAD(8) MALTROVE_TEST_PAD(11) MALTROVE_TEST_PAD(13) MALTROVE_TEST_PAD(14)
  MALTROVE_TEST_PAD(15) MALTROVE_TEST_PAD(16) MALTROVE_TEST_PAD(18) MALTROVE_TEST_PAD(19) MALTROVE_TEST_PAD(20)
  MALTROVE_TEST_PAD(21) MALTROVE_TEST_PAD(23) MALTROVE_TEST_PAD(25) MALTROVE_TEST_PAD(29) MALTROVE_TEST_PAD(30)
  MALTROVE_TEST_PAD(31) MALTROVE_TEST_PAD(32) MALTROVE_TEST_PAD(33) MALTROVE_TEST_PAD(35) MALTROVE_TEST_PAD(37)
  MALTROVE_TEST_PAD(38) MALTROVE_TEST_PAD(39) MALTROVE_TEST_PAD(40) MALTROVE_TEST_PAD(41) MALTROVE_TEST_PAD(42)
  MALTROVE_TEST_PAD(43) MALTROVE_TEST_PAD(44) MALTROVE_TEST_PAD(45) MALTROVE_TEST_PAD(48) MALTROVE_TEST_PAD(49)
  MALTROVE_TEST_PAD(50) MALTROVE_TEST_PAD(51) MALTROVE_TEST_PAD(55) MALTROVE_TEST_PAD(57)
      // clang-format on
      HRESULT CreateDrillDownDataObject(IUnknown**) override {
    return E_NOTIMPL;
  }
  HRESULT AddDataObject(IUnknown*) override { return E_NOTIMPL; }
  HRESULT SetKind(LONG) override { return E_NOTIMPL; }
  HRESULT Execute(IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetColumnDataSource(IUnknown*, IPrDataSource1**) override { return E_NOTIMPL; }
  HRESULT GetDataSources(IPrDataSources**) override { return E_NOTIMPL; }
  HRESULT GetDataSourceCollection(IPrDataSourceCollection1**) override { return E_NOTIMPL; }
  HRESULT CreateParameter(IPrVelmoraParameter** out) override {
    // Counted before the failure check, so created is the number of attempts, not of parameters
    // handed out.
    ++created;
    *out = nullptr;
    if (!giveParameters) return E_FAIL;
    com::Object<Parameter>* p = nullptr;
    com::Object<Parameter>::CreateInstance(&p);
    // A new object starts without a reference; this one belongs to the caller, who releases it.
    p->AddRef();
    *out = p;
    return S_OK;
  }
  // Reads the parameter through its interface at the time of the call and keeps no reference to
  // it, so a later change to the parameter does not reach the record.
  HRESULT AddParameter(IPrVelmoraParameter* parameter) override {
    Received r;
    CComBSTR name;
    parameter->Get(&name, &r.value);
    r.name = name.Utf8();
    received.push_back(std::move(r));
    // The parameter has already been recorded, so a failing addAnswer still leaves an entry in
    // received.
    return addAnswer;
  }
  HRESULT AddSort(IUnknown*) override { return E_NOTIMPL; }
  HRESULT AddFilters(IUnknown*) override { return E_NOTIMPL; }
  HRESULT SetProgress(LONG, LONG, LONG, BSTR, LONG, IPrProgressMeter*) override { return E_NOTIMPL; }
  HRESULT AcceptsDataObject(IUnknown*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT SetNamedParameter(BSTR, VARIANT) override { return E_NOTIMPL; }
  HRESULT RemoveNamedParameter(BSTR) override { return E_NOTIMPL; }
  HRESULT ReassociateModules(VARIANT, VARIANT, VARIANT) override { return E_NOTIMPL; }
  HRESULT RenameThread(BSTR, BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
  HRESULT SetProcessor(LONG) override { return E_NOTIMPL; }
  HRESULT RemoveDataObject(IUnknown*) override { return E_NOTIMPL; }

  int created = 0;
  bool giveParameters = true;
  HRESULT addAnswer = S_OK;
  std::vector<Received> received;
};

// A new request double with one reference held by the pointer.
inline CComPtr<com::Object<Request>> MakeRequest() {
  com::Object<Request>* r = nullptr;
  com::Object<Request>::CreateInstance(&r);
  // The pointer's constructor takes the single reference, so no separate AddRef is needed as in
  // CreateParameter.
  return CComPtr<com::Object<Request>>(r);
}

// An engine data source with a name and an identity number.
class DataSource : public com::ObjectRoot, public IPrDataSource1 {
 public:
  using Interfaces = com::InterfaceTable<DataSource, IPrDataSource1, com::Via<IDispatch, IPrDataSource1>>;
  MALTROVE_TEST_DISPATCH
  // clang-format off
  MALTROVE_TEST_PAD(10) MALTROVE_TEST_PAD(11) MALTROVE_TEST_PAD(12) MALTROVE_TEST_PAD(13) MALTROVE_TEST_PAD(14)
  MALTROVE_TEST_PAD(15) MALTROVE_TEST_PAD(16) MALTROVE_TEST_PAD(18) MALTROVE_TEST_PAD(19)
      // clang-format on
      HRESULT OpenList(LONG, IPrEngineList**) override {
    return E_NOTIMPL;
  }
  // Answers with the same text as GetName, so a test cannot tell from the text which of the two
  // was called.
  HRESULT GetDatabaseText(BSTR* text) override { return GetName(text); }
  HRESULT GetName(BSTR* name) override {
    *name = oleaut::AllocBstrUtf8(name_);
    return S_OK;
  }
  HRESULT GetActivityResult(IUnknown**) override { return E_NOTIMPL; }
  HRESULT ExecuteSql(BSTR, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetIdentity(ULONG* id) override {
    *id = identity_;
    return S_OK;
  }
  std::string name_;
  ULONG identity_ = 1;
};

// The fields are set through the concrete type first, because the returned interface pointer gives
// no access to them.
inline CComPtr<IPrDataSource1> MakeDataSource(const std::string& name, ULONG identity) {
  com::Object<DataSource>* s = nullptr;
  com::Object<DataSource>::CreateInstance(&s);
  s->name_ = name;
  s->identity_ = identity;
  return CComPtr<IPrDataSource1>(s);
}

// A collection of engine data sources, in order.
class Collection : public com::ObjectRoot, public IPrDataSourceCollection1 {
 public:
  using Interfaces =
      com::InterfaceTable<Collection, IPrDataSourceCollection1, com::Via<IDispatch, IPrDataSourceCollection1>>;
  MALTROVE_TEST_DISPATCH
  HRESULT Item(LONG index, IPrDataSource1** source) override {
    *source = nullptr;
    // Indexes run from zero: with two items, 0 and 1 succeed, while -1 and 2 give E_INVALIDARG and
    // leave the output null.
    if (index < 0 || index >= static_cast<LONG>(items.size())) return E_INVALIDARG;
    // CopyTo adds a reference for the caller, so the collection keeps its own.
    return items[static_cast<std::size_t>(index)].CopyTo(source);
  }
  HRESULT Count(LONG* count) override {
    *count = static_cast<LONG>(items.size());
    return S_OK;
  }
  std::vector<CComPtr<IPrDataSource1>> items;
};

// An activity result with a name and a number (either may fail).
class ActivityResult : public com::ObjectRoot, public IPrActivityResult {
 public:
  using Interfaces = com::InterfaceTable<ActivityResult, IPrActivityResult, com::Via<IDispatch, IPrActivityResult>>;
  MALTROVE_TEST_DISPATCH
  // clang-format off
  MALTROVE_TEST_PAD(7) MALTROVE_TEST_PAD(9) MALTROVE_TEST_PAD(10) MALTROVE_TEST_PAD(11)
  MALTROVE_TEST_PAD(13) MALTROVE_TEST_PAD(14) MALTROVE_TEST_PAD(15)
      // clang-format on
      HRESULT GetName(BSTR* name) override {
    // An empty name means the call fails, so this double cannot report a result whose name is
    // truly empty.
    if (name_.empty()) return E_FAIL;
    *name = oleaut::AllocBstrUtf8(name_);
    return S_OK;
  }
  HRESULT GetNumber(LONG* number) override {
    // Any negative number means failure. MakeActivityResult("run", -1) thus gives a result whose
    // name can be read but whose number cannot, and a default one fails both.
    if (number_ < 0) return E_FAIL;
    *number = number_;
    return S_OK;
  }
  std::string name_;
  LONG number_ = -1;
};

inline CComPtr<IPrActivityResult> MakeActivityResult(const std::string& name, LONG number) {
  com::Object<ActivityResult>* r = nullptr;
  com::Object<ActivityResult>::CreateInstance(&r);
  r->name_ = name;
  r->number_ = number;
  return CComPtr<IPrActivityResult>(r);
}

// A request that answers the drop test as told, counting the requests made
// and the questions asked.
class AcceptingRequest : public Request {
 public:
  // Static because instances made through a class factory are out of the test's reach. The values
  // carry over from one test to the next, so a test must set them before counting. This created
  // hides the inherited one, which CreateParameter goes on incrementing.
  static inline int created = 0, asked = 0;
  static inline bool accepts = true;
  AcceptingRequest() { ++created; }
  HRESULT AcceptsDataObject(IUnknown* object, VARIANT_BOOL* answer) override {
    // Each question counts, whatever the answer. A null object is refused even while accepts is
    // true.
    ++asked;
    *answer = object && accepts ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
};

// The class T made by CoCreateInstance under `clsid` while this lives.
template <class T>
class RegisteredClass {
 public:
  explicit RegisteredClass(const CLSID& clsid) {
    com::Object<com::ClassFactory<T>>* f = nullptr;
    com::Object<com::ClassFactory<T>>::CreateInstance(&f);
    CComPtr<IUnknown> factory(static_cast<IClassFactory*>(f));
    // The class table holds its own reference to the factory, so the local pointer may go at the
    // end of the constructor. REGCLS_MULTIPLEUSE lets one registration serve repeated creations.
    // On failure the cookie is zero, which makes registered() false and Revoke a no-op.
    if (FAILED(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_))) cookie_ = 0;
  }
  ~RegisteredClass() { Revoke(); }
  // A copy would hold the same cookie and revoke the registration a second time.
  RegisteredClass(const RegisteredClass&) = delete;
  RegisteredClass& operator=(const RegisteredClass&) = delete;
  bool registered() const { return cookie_ != 0; }
  // Clearing the cookie makes a second call harmless, so a test can revoke early and still let the
  // destructor run.
  void Revoke() {
    if (cookie_) CoRevokeClassObject(cookie_);
    cookie_ = 0;
  }

 private:
  DWORD cookie_ = 0;
};

}  // namespace testing_engine
