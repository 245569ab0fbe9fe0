// Objects and their interface tables, class factories, the module lock and
// the run time's apartment state, class table and ProgID lookups.
#include <gtest/gtest.h>

#include <thread>

#include "base/text.h"
#include "com/factory.h"
#include "com/object.h"
#include "com/registration.h"
#include "com/runtime.h"
#include "registry/registry.h"
#include "scratch.h"
#include "test_interfaces.h"

namespace {

// Sends one small class, Square, through direct creation, class factories and creation by CLSID,
// checking results, identity and lock counts on the way. Lock counts are compared with a value
// read earlier in the same test, not with zero, so locks held elsewhere do not matter. Tests that
// need the registry use a fixture that sets up a scratch registry and then initializes COM, and
// undoes both in reverse order. The switch that makes Square fail is static, so the test that sets
// it must put it back.
struct IShape : IUnknown {
  virtual HRESULT Sides(LONG* n) = 0;
};
struct IColored : IUnknown {
  virtual HRESULT Color(DWORD* c) = 0;
};
// Single inheritance puts Sides before Name in one vtable, so an INamed pointer also serves as an
// IShape pointer.
struct INamed : IShape {
  virtual HRESULT Name(const char** n) = 0;
};
}  // namespace
// The unnamed namespace is closed around these lines, which stand at global scope. Each GUID must
// be distinct, since QueryInterface tells interfaces apart by nothing else.
PELORIN_INTERFACE_ID(IShape, "{A1B2C3D4-0001-4000-8000-000000000001}");
PELORIN_INTERFACE_ID(IColored, "{A1B2C3D4-0001-4000-8000-000000000002}");
PELORIN_INTERFACE_ID(INamed, "{A1B2C3D4-0001-4000-8000-000000000003}");

namespace {

// INamed and IColored each bring their own IUnknown base, so a plain conversion to IUnknown would
// be ambiguous; the interface table has to settle on one as the identity.
class Square : public com::ObjectRoot, public INamed, public IColored {
 public:
  // IShape is answered through INamed, which derives from it.
  using Interfaces = com::InterfaceTable<Square, INamed, com::Via<IShape, INamed>, IColored>;
  HRESULT Sides(LONG* n) override {
    *n = 4;
    return S_OK;
  }
  HRESULT Name(const char** n) override {
    *n = "square";
    return S_OK;
  }
  HRESULT Color(DWORD* c) override {
    *c = 0xFF;
    return S_OK;
  }
  // Runs as part of CreateInstance, and a failure code from here becomes the result of the
  // creation.
  HRESULT FinalConstruct() { return failConstruct ? E_OUTOFMEMORY : S_OK; }
  // Static because it has to be set before the object exists.
  static inline bool failConstruct = false;
};

// Releases the reference at once, so the result is good only for comparing, and only while the
// caller still holds the object.
template <class I>
IUnknown* IdentityOf(I* p) {
  IUnknown* u = nullptr;
  p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u));
  u->Release();
  return u;
}

TEST(ObjectTable, AnswersExactlyTheListedInterfacesWithOneIdentity) {
  const LONG before = com::ThisModule().LockCount();
  CComPtr<INamed> named;
  ASSERT_EQ(com::Object<Square>::CreateInstance(IID_INamed, reinterpret_cast<void**>(&named)), S_OK);
  EXPECT_EQ(com::ThisModule().LockCount(), before + 1);  // a live object locks the module
  CComPtr<IShape> shape;
  CComPtr<IColored> colored;
  ASSERT_EQ(named.QueryInterface(&shape), S_OK);
  ASSERT_EQ(named.QueryInterface(&colored), S_OK);
  // The interface pointers themselves differ in address, so sameness has to be judged by the
  // IUnknown that each one returns.
  EXPECT_EQ(IdentityOf(named.get()), IdentityOf(colored.get()));
  EXPECT_EQ(IdentityOf(shape.get()), IdentityOf(colored.get()));
  LONG sides = 0;
  shape->Sides(&sides);
  EXPECT_EQ(sides, 4);
  // Starts as a non-null value, so that finding null afterwards proves the failing call cleared
  // it.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(named->QueryInterface(IID_ITestCounter, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(named->QueryInterface(IID_IShape, nullptr), E_POINTER);
  named = nullptr;
  shape = nullptr;
  colored = nullptr;
  EXPECT_EQ(com::ThisModule().LockCount(), before);  // the last release destroyed it
}

TEST(ObjectTable, FailingFinalConstructCreatesNothing) {
  const LONG before = com::ThisModule().LockCount();
  Square::failConstruct = true;
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(com::Object<Square>::CreateInstance(IID_IShape, &out), E_OUTOFMEMORY);
  // Reset before the remaining checks, so that later tests can create a Square whatever those
  // checks find.
  Square::failConstruct = false;
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(com::ThisModule().LockCount(), before);
}

TEST(ClassFactoryTest, CreatesRefusesAggregationAndLocks) {
  const LONG before = com::ThisModule().LockCount();
  CComPtr<IClassFactory> factory;
  // Attach takes over the reference returned by Make; assigning the pointer would add a second one
  // and leak the factory.
  factory.Attach(com::ClassFactory<Square>::Make());
  EXPECT_EQ(com::ThisModule().LockCount(), before);  // a factory alone holds no lock
  CComPtr<IShape> a, b;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShape, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShape, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_NE(a.get(), b.get());
  void* out = reinterpret_cast<void*>(1);
  // Asks for IUnknown, the one interface COM allows when aggregating, so the refusal can only be
  // due to the outer object.
  EXPECT_EQ(factory->CreateInstance(a, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestCounter, &out), E_NOINTERFACE);
  a = nullptr;
  b = nullptr;
  factory->LockServer(TRUE);
  // Both squares are gone by now, so the lock taken by LockServer alone is what keeps the server
  // loaded.
  EXPECT_EQ(com::ServerCanUnloadNow(), S_FALSE);
  factory->LockServer(FALSE);
  EXPECT_EQ(com::ThisModule().LockCount(), before);
}

// The factories are separate objects, yet both return the same Square, so the instance is shared
// between them and not kept per factory.
TEST(ClassFactoryTest, SingletonHandsOutOneInstance) {
  CComPtr<IClassFactory> f1, f2;
  f1.Attach(com::SingletonClassFactory<Square>::Make());
  f2.Attach(com::SingletonClassFactory<Square>::Make());
  CComPtr<IShape> a;
  CComPtr<IColored> b;
  ASSERT_EQ(f1->CreateInstance(nullptr, IID_IShape, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(f2->CreateInstance(nullptr, IID_IColored, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(IdentityOf(a.get()), IdentityOf(b.get()));
  const LONG held = com::ThisModule().LockCount();
  a = nullptr;
  // The count drops although b still keeps the object alive; for an ordinary object it would
  // change only at the last release.
  EXPECT_EQ(com::ThisModule().LockCount(), held - 1);  // each reference holds a lock
}

TEST(ServerTable, UnknownClassIsNotAvailable) {
  const com::ServerClass classes[] = {
      com::MakeServerClass<Square>({&CLSID_TestCounter, "x", nullptr, nullptr, nullptr, nullptr, false})};
  void* out = nullptr;
  EXPECT_EQ(com::ServerGetClassObject(classes, CLSID_TestSingleton, IID_IClassFactory, &out),
            CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(com::ServerGetClassObject(classes, CLSID_TestCounter, IID_IClassFactory, &out), S_OK);
  // IClassFactory derives singly from IUnknown, so the untyped pointer can be used as an IUnknown
  // pointer without adjustment.
  static_cast<IUnknown*>(out)->Release();
}

TEST(Apartments, PerThreadCountsAndModel) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  // S_FALSE still counts as an initialization and must be balanced, while the refused change of
  // model does not count. That gives 2, and two calls of CoUninitialize bring it back to 0.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(com::ThreadInitCount(), 2u);
  HRESULT otherThread = S_OK;
  // This thread never initializes COM, and the main thread's state does not help it. The join
  // comes before otherThread is read, so the two threads do not race.
  std::thread([&] {
    void* out = nullptr;
    otherThread = CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_IUnknown, &out);
  }).join();
  EXPECT_EQ(otherThread, CO_E_NOTINITIALIZED);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(com::ThreadInitCount(), 0u);
}

class RuntimeTest : public ScratchRegistry {
 protected:
  void SetUp() override {
    ScratchRegistry::SetUp();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    ScratchRegistry::TearDown();
  }
};

TEST_F(RuntimeTest, ClassContextsWithInprocServerAreServed) {
  CComPtr<IClassFactory> factory;
  factory.Attach(com::ClassFactory<Square>::Make());
  DWORD cookie = 0;
  // Enters the factory in the run time's class table, so the class can be created without any
  // registry entry.
  ASSERT_EQ(CoRegisterClassObject(CLSID_TestCounter, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  struct Case {
    DWORD context;
    HRESULT hr;
  };
  // A context is served when it contains the bit CLSCTX_INPROC_SERVER, which is 1. Both 0x17 and 7
  // contain it; the handler bit 2 and the local server bit 4 do not.
  const Case cases[] = {{0x17, S_OK},
                        {7, S_OK},
                        {CLSCTX_ALL, S_OK},
                        {CLSCTX_INPROC_SERVER, S_OK},
                        {CLSCTX_INPROC_HANDLER, REGDB_E_CLASSNOTREG},
                        {CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
                        {CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, REGDB_E_CLASSNOTREG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    CComPtr<IShape> shape;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, c.context, IID_IShape, reinterpret_cast<void**>(&shape)),
              c.hr);
    EXPECT_EQ(shape.get() != nullptr, SUCCEEDED(c.hr));
  }
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  void* out = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_IShape, &out), REGDB_E_CLASSNOTREG);
}

// Returns "<missing>" both for an absent key and for a key without the value, so a test that must
// tell these apart has to open the key itself.
std::string RegistryText(const std::string& key, const char* value = nullptr) {
  std::string text = "<missing>";
  com::ReadRegistryText(HKEY_CLASSES_ROOT, key, value, &text);
  return text;
}

TEST_F(RuntimeTest, RegistrationWritesTheKeysAndProgIdsResolve) {
  const GUID libid = LIBID_TestServer;
  const com::ClassRegistration cls{
      &CLSID_TestCounter, "Test counter", "PelorinTest.Counter.1", "PelorinTest.Counter", "Apartment", &libid, true};
  // Registering only writes keys and does not load the library, so a path that leads nowhere is
  // accepted here and fails later, on creation.
  ASSERT_EQ(com::RegisterServerClass(cls, "/nowhere/libmissing.so"), S_OK);
  const std::string key = "CLSID\\" + FormatGuid(CLSID_TestCounter);
  EXPECT_EQ(RegistryText(key), "Test counter");
  EXPECT_EQ(RegistryText(key + "\\ProgID"), "PelorinTest.Counter.1");
  EXPECT_EQ(RegistryText(key + "\\VersionIndependentProgID"), "PelorinTest.Counter");
  EXPECT_EQ(RegistryText(key + "\\InprocServer32"), "/nowhere/libmissing.so");
  EXPECT_EQ(RegistryText(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(RegistryText(key + "\\TypeLib"), FormatGuid(libid));
  EXPECT_EQ(RegistryText(key + "\\Programmable"), "<missing>");  // an empty key: no default value
  HKEY programmable = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, (key + "\\Programmable").c_str(), 0, KEY_READ, &programmable),
            ERROR_SUCCESS);
  RegCloseKey(programmable);
  EXPECT_EQ(RegistryText("PelorinTest.Counter\\CurVer"), "PelorinTest.Counter.1");

  struct ProgIdCase {
    const char16_t* text;
    HRESULT hr;
  };
  // A complete CLSID in braces is accepted in place of a ProgID, but a shortened one is rejected
  // with the same code as an unknown name.
  const ProgIdCase cases[] = {{u"PelorinTest.Counter.1", S_OK},
                              {u"PelorinTest.Counter", S_OK},
                              {u"pelorintest.counter", S_OK},  // keys compare without case
                              {u"{3C1E7F20-5B8A-4D3E-9F10-2A6B7C8D9E03}", S_OK},
                              {u"PelorinTest.Nothing", CO_E_CLASSSTRING},
                              {u"CLSID\\..", CO_E_CLASSSTRING},
                              {u"{3C1E7F20-5B8A}", CO_E_CLASSSTRING},
                              {u"", CO_E_CLASSSTRING}};
  for (const ProgIdCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(c.text, &clsid), c.hr);
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(clsid, CLSID_TestCounter);
    }
  }
  // The versioned ProgID comes back, not the independent one, in task memory that the caller
  // frees.
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_TestCounter, &progId), S_OK);
  EXPECT_EQ(std::u16string_view(progId), u"PelorinTest.Counter.1");
  CoTaskMemFree(progId);

  void* out = nullptr;
  // The class is registered but its library cannot be found, which is reported differently from a
  // class that is not registered.
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_IUnknown, &out), CO_E_DLLNOTFOUND);

  ASSERT_EQ(com::UnregisterServerClass(cls), S_OK);
  EXPECT_EQ(RegistryText(key), "<missing>");
  EXPECT_EQ(RegistryText("PelorinTest.Counter.1"), "<missing>");
  HKEY clsidRoot = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &clsidRoot), ERROR_SUCCESS);  // kept
  RegCloseKey(clsidRoot);
  EXPECT_EQ(ProgIDFromCLSID(CLSID_TestCounter, &progId), REGDB_E_CLASSNOTREG);
}

TEST_F(RuntimeTest, IndependentProgIdWithOnlyCurVerResolves) {
  // There is no CLSID key under Only.Current, so the lookup must go on through CurVer to
  // Only.Current.2 and read the CLSID there.
  ASSERT_TRUE(com::WriteRegistryText(HKEY_CLASSES_ROOT, "Only.Current\\CurVer", nullptr, "Only.Current.2"));
  ASSERT_TRUE(
      com::WriteRegistryText(HKEY_CLASSES_ROOT, "Only.Current.2\\CLSID", nullptr, FormatGuid(CLSID_TestSingleton)));
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"Only.Current", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestSingleton);
  // A stored CLSID that cannot be parsed gives the same error as an unknown ProgID.
  ASSERT_TRUE(com::WriteRegistryText(HKEY_CLASSES_ROOT, "Bad.Clsid\\CLSID", nullptr, "not a guid"));
  EXPECT_EQ(CLSIDFromProgID(u"Bad.Clsid", &clsid), CO_E_CLASSSTRING);
}

TEST_F(RuntimeTest, LibraryWithoutEntryPointIsAnErrorInTheLibrary) {
  const std::string bin = BinFolder();
  // With an empty folder the path below would point at the root directory, and the test would meet
  // a missing library instead of a missing entry point.
  ASSERT_FALSE(bin.empty());
  // The base library loads but exports no DllGetClassObject.
  const com::ClassRegistration cls{&CLSID_TestSingleton, "x", nullptr, nullptr, nullptr, nullptr, false};
  ASSERT_EQ(com::RegisterServerClass(cls, bin + "/libpelorin_base.so"), S_OK);
  void* out = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestSingleton, nullptr, CLSCTX_ALL, IID_IUnknown, &out), CO_E_ERRORINDLL);
}

TEST(GuidTexts, StringFormsRoundTrip) {
  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(CLSID_TestCounter, &text), S_OK);
  EXPECT_EQ(std::u16string_view(text), u"{3C1E7F20-5B8A-4D3E-9F10-2A6B7C8D9E03}");
  CLSID back{};
  ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_EQ(back, CLSID_TestCounter);
  CoTaskMemFree(text);
  // The text has 32 hex digits, 4 hyphens and 2 braces, 38 characters, and needs one more for the
  // terminator. The count returned includes that terminator.
  OLECHAR buffer[39];
  EXPECT_EQ(StringFromGUID2(CLSID_TestCounter, buffer, 38), 0);  // no room for the terminator
  EXPECT_EQ(StringFromGUID2(CLSID_TestCounter, buffer, 39), 39);
  GUID a{}, b{};
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_NE(a, b);
  // The top four bits of Data3 hold the GUID version, and 4 marks a randomly generated one.
  EXPECT_EQ(a.Data3 >> 12, 4);
}

}  // namespace
