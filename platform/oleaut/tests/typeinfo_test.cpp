// Type information from hand-written tables: descriptions, names, invoking
// through ITypeInfo, registration under TypeLib and loading by LIBID.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "com/object.h"
#include "com/ptr.h"
#include "com/registration.h"
#include "oleaut/smart.h"
#include "oleaut/typeinfo.h"
#include "registry/registry.h"
#include "test_typelib.h"

namespace {

// Drives hand-written type tables through the ITypeLib and ITypeInfo interfaces, both from a
// library added in-process and from a module found through the registry. This object is the target
// of the invocations: the type information picks a table row, whose function unpacks the arguments
// and calls the matching ITally method. The first fixture loads the local library and its
// interface description before each test. The second points the registry at a temporary directory,
// so registration there starts empty and is discarded afterwards.
class Tally : public com::ObjectRoot, public oleaut::DispatchOverTable<Tally, ITally> {
 public:
  using Interfaces = com::InterfaceTable<Tally, ITally, com::Via<IDispatch, ITally>>;
  HRESULT Add(LONG a, LONG b, LONG* sum) override {
    *sum = a + b + base_;
    return S_OK;
  }
  HRESULT get_Base(LONG* v) override {
    *v = base_;
    return S_OK;
  }
  HRESULT put_Base(LONG v) override {
    base_ = v;
    return S_OK;
  }
  static std::span<const oleaut::DispatchMember> DispatchMembers() { return tally::kMembers; }
  // Serves its interface's description from the library, as a class serving
  // a host-defined interface does.
  HRESULT TypeInfoFor(ITypeInfo** out) { return oleaut::LoadTypeInfo(tally::kLocalLibid, 1, 0, IID_ITally, out); }

 private:
  // Added to each sum, so its zero start is what makes Add(40, 2) give exactly 42.
  LONG base_ = 0;
};

class TypeInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the load, which finds the library by its LIBID without any registration.
    // It runs for each test, so the same table can be added more than once in a process.
    oleaut::AddTypeLibrary(&tally::kLocalLibrary);
    ASSERT_EQ(LoadRegTypeLib(tally::kLocalLibid, 1, 0, 0, &lib), S_OK);
    ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_ITally, &info), S_OK);
  }
  CComPtr<ITypeLib> lib;
  CComPtr<ITypeInfo> info;
};

TEST_F(TypeInfoTest, DescribesTheInterface) {
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, IID_ITally);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  // The getter and setter of Base count separately although they share one member id.
  EXPECT_EQ(attr->cFuncs, 3);
  EXPECT_EQ(attr->cImplTypes, 1);
  EXPECT_EQ(attr->cbSizeVft, (7 + 3) * sizeof(void*));  // IDispatch's seven, then its own
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  info->ReleaseTypeAttr(attr);

  struct FuncCase {
    UINT index;
    MEMBERID id;
    INVOKEKIND kind;
    SHORT params;
    SHORT slot;
    VARTYPE result;
  };
  // Own methods start at slot 7, after IDispatch's 0 to 6. The description gives a byte offset, so
  // slot 8 is 64 with 8-byte pointers.
  const FuncCase cases[] = {{0, 1, INVOKE_FUNC, 2, 7, VT_I4},
                            {1, 2, INVOKE_PROPERTYGET, 0, 8, VT_I4},
                            {2, 2, INVOKE_PROPERTYPUT, 1, 9, VT_EMPTY}};
  for (const FuncCase& c : cases) {
    SCOPED_TRACE(c.index);
    FUNCDESC* desc = nullptr;
    ASSERT_EQ(info->GetFuncDesc(c.index, &desc), S_OK);
    EXPECT_EQ(desc->memid, c.id);
    EXPECT_EQ(desc->invkind, c.kind);
    EXPECT_EQ(desc->cParams, c.params);
    EXPECT_EQ(desc->oVft, c.slot * static_cast<SHORT>(sizeof(void*)));
    EXPECT_EQ(desc->elemdescFunc.tdesc.vt, c.result);
    if (c.params) {
      EXPECT_EQ(desc->lprgelemdescParam[0].tdesc.vt, VT_I4);
    }
    info->ReleaseFuncDesc(desc);
  }
  FUNCDESC* none = nullptr;
  EXPECT_EQ(info->GetFuncDesc(3, &none), TYPE_E_ELEMENTNOTFOUND);

  // The method's name comes first, then its parameters: "Add", "a", "b". There is room for four,
  // and only the three filled entries are owned by the caller and freed.
  BSTR names[4] = {};
  UINT count = 0;
  ASSERT_EQ(info->GetNames(1, names, 4, &count), S_OK);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(oleaut::BstrView(names[0]), u"Add");
  EXPECT_EQ(oleaut::BstrView(names[2]), u"b");
  for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
  CComBSTR name, doc;
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(name, u"ITally");
  EXPECT_EQ(doc, u"ITally Interface");
  EXPECT_EQ(info->GetDocumentation(99, nullptr, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

  // The first name is the member and the rest are its parameters, matched without regard to case.
  // A parameter's id is its zero-based position, so the 1 for "B" is unrelated to Add's member id,
  // also 1.
  LPOLESTR lookup[] = {const_cast<LPOLESTR>(u"add"), const_cast<LPOLESTR>(u"B")};
  MEMBERID ids[2] = {};
  ASSERT_EQ(info->GetIDsOfNames(lookup, 2, ids), S_OK);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 1);  // the second parameter
}

TEST_F(TypeInfoTest, InvokesThroughTheDescription) {
  CComPtr<ITally> tally;
  ASSERT_EQ(com::Object<Tally>::CreateInstance(IID_ITally, reinterpret_cast<void**>(&tally)), S_OK);
  CComVariant args[] = {CComVariant(2), CComVariant(40)};  // Add(40, 2), last first
  DISPPARAMS params{args, nullptr, 2, 0};
  CComVariant result;
  // The instance travels as an untyped pointer and CallAdd casts it back to ITally*, so exactly
  // that interface pointer must be passed. Member 1 as a method selects CallAdd, giving 40 + 2 +
  // 0.
  ASSERT_EQ(info->Invoke(static_cast<ITally*>(tally), 1, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_TRUE(result == CComVariant(42));
  // The object hands out the same description through IDispatch.
  UINT count = 0;
  ASSERT_EQ(tally->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  CComPtr<ITypeInfo> served;
  ASSERT_EQ(tally->GetTypeInfo(0, LOCALE_USER_DEFAULT, &served), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(served->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, IID_ITally);
  served->ReleaseTypeAttr(attr);
  CComPtr<ITypeInfo> beyond;
  EXPECT_EQ(tally->GetTypeInfo(1, 0, &beyond), DISP_E_BADINDEX);
}

TEST_F(TypeInfoTest, ClassNamesItsDefaultInterface) {
  CComPtr<ITypeInfo> cls;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_Tally, &cls), S_OK);
  // The handle has meaning only to the type information that issued it, so the same object
  // resolves it below.
  HREFTYPE href = 0;
  ASSERT_EQ(cls->GetRefTypeOfImplType(0, &href), S_OK);
  INT flags = 0;
  ASSERT_EQ(cls->GetImplTypeFlags(0, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
  CComPtr<ITypeInfo> iface;
  ASSERT_EQ(cls->GetRefTypeInfo(href, &iface), S_OK);
  CComBSTR name;
  iface->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
  EXPECT_EQ(name, u"ITally");
  EXPECT_EQ(cls->GetRefTypeOfImplType(1, &href), TYPE_E_ELEMENTNOTFOUND);
  void* out = nullptr;
  // Only a class can be instantiated, and this description is of an interface.
  EXPECT_EQ(info->CreateInstance(nullptr, IID_IUnknown, &out), TYPE_E_WRONGTYPEKIND);

  EXPECT_EQ(lib->GetTypeInfoCount(), 2u);
  TYPEKIND kind;
  ASSERT_EQ(lib->GetTypeInfoType(1, &kind), S_OK);
  EXPECT_EQ(kind, TKIND_COCLASS);
  BOOL found = FALSE;
  // The search covers member names as well as type names and ignores case, so "base" finds the
  // property Base.
  ASSERT_EQ(lib->IsName(const_cast<LPOLESTR>(u"base"), 0, &found), S_OK);
  EXPECT_TRUE(found);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, tally::kLocalLibid);
  lib->ReleaseTLibAttr(attr);
}

TEST_F(TypeInfoTest, VersionsMustMatch) {
  CComPtr<ITypeLib> other;
  // The library is 1.0. A different major version never matches, and a minor version newer than
  // the one available is refused too.
  EXPECT_EQ(LoadRegTypeLib(tally::kLocalLibid, 2, 0, 0, &other), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(LoadRegTypeLib(tally::kLocalLibid, 1, 1, 0, &other), TYPE_E_LIBNOTREGISTERED);
}

// Gives each test a private registry directory and the path of the module that exports the
// library. PELORIN_BIN must name the directory with the built modules, or setup fails.
class RegisteredTypeLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("PELORIN_HOME");
    std::filesystem::path base = home ? home : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    std::string pattern = (base / "typelib-XXXXXX").string();
    // Replaces the X's in place, so the string's own buffer is passed and holds the final name
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    setenv("PELORIN_REGISTRY_DIR", dir.c_str(), 1);
    const char* bin = std::getenv("PELORIN_BIN");
    ASSERT_NE(bin, nullptr);
    module = std::string(bin) + "/liboleaut_test_typelib.so";
  }
  void TearDown() override {
    unsetenv("PELORIN_REGISTRY_DIR");
    std::filesystem::remove_all(dir);
  }
  // The marker survives when the key or value cannot be read, which lets the tests tell an absent
  // entry from an empty one.
  std::string Text(const std::string& key, const char* value = nullptr) {
    std::string t = "<missing>";
    com::ReadRegistryText(HKEY_CLASSES_ROOT, key, value, &t);
    return t;
  }
  std::filesystem::path dir;
  std::string module;
};

// A library cut short is refused before the loader maps it (it would fault
// on the segments past the end).
TEST_F(RegisteredTypeLibTest, CutLibraryIsRefused) {
  std::ifstream in(std::string(std::getenv("PELORIN_BIN")) + "/libpelorin_com.so", std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Keeps every size below a real cut; a shorter file would be written out whole.
  ASSERT_GT(whole.size(), 20000u);
  const std::string cut = (dir / "libcut.so").string();
  for (std::size_t size : {1000u, 8000u, 20000u}) {
    SCOPED_TRACE(size);
    // The unnamed stream is closed at the end of the statement, so the bytes are on file before
    // the load opens it.
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, size);
    CComPtr<ITypeLib> lib;
    EXPECT_EQ(LoadTypeLib(Utf8ToUtf16(cut).c_str(), &lib), TYPE_E_CANTLOADLIBRARY);
  }
}

TEST_F(RegisteredTypeLibTest, RegisterLoadByLibidAndUnregister) {
  CComPtr<ITypeLib> none;
  // Shows that nothing is registered yet, so the later success must come from RegisterTypeLib.
  EXPECT_EQ(LoadRegTypeLib(tally::kModuleLibid, 1, 0, 0, &none), TYPE_E_LIBNOTREGISTERED);
  CComPtr<ITypeLib> fromFile;
  ASSERT_EQ(LoadTypeLib(Utf8ToUtf16(module).c_str(), &fromFile), S_OK);
  ASSERT_EQ(RegisterTypeLib(fromFile, Utf8ToUtf16(module).c_str(), nullptr), S_OK);
  // The version is part of the key, so versions of one library can be registered side by side.
  const std::string key = "TypeLib\\" + FormatGuid(tally::kModuleLibid) + "\\1.2";
  EXPECT_EQ(Text(key), "Tally Module 1.2 Type Library");
  EXPECT_EQ(Text(key + "\\0\\win32"), module);
  EXPECT_EQ(Text(key + "\\FLAGS"), "0");
  EXPECT_EQ(Text(key + "\\HELPDIR"), std::filesystem::path(module).parent_path().string());
  const std::string iface = "Interface\\" + FormatGuid(IID_ITally);
  EXPECT_EQ(Text(iface), "ITally");
  EXPECT_EQ(Text(iface + "\\TypeLib"), FormatGuid(tally::kModuleLibid));
  EXPECT_EQ(Text(iface + "\\TypeLib", "Version"), "1.2");
  EXPECT_EQ(Text(iface + "\\ProxyStubClsid32"), "{00020424-0000-0000-C000-000000000046}");

  // Found by LIBID: an older minor version asked for is served by 1.2.
  CComPtr<ITypeLib> loaded;
  ASSERT_EQ(LoadRegTypeLib(tally::kModuleLibid, 1, 0, LOCALE_USER_DEFAULT, &loaded), S_OK);
  CComPtr<ITypeInfo> info;
  EXPECT_EQ(loaded->GetTypeInfoOfGuid(IID_ITally, &info), S_OK);

  ASSERT_EQ(UnRegisterTypeLib(tally::kModuleLibid, 1, 2, 0, SYS_WIN32), S_OK);
  EXPECT_EQ(Text(key), "<missing>");
  EXPECT_EQ(Text(iface), "<missing>");
  // With its only version removed, the library's own key must go as well, not just the 1.2 below
  // it.
  HKEY gone = nullptr;
  EXPECT_EQ(
      RegOpenKeyEx(HKEY_CLASSES_ROOT, ("TypeLib\\" + FormatGuid(tally::kModuleLibid)).c_str(), 0, KEY_READ, &gone),
      ERROR_FILE_NOT_FOUND);
  CComPtr<ITypeLib> after;
  EXPECT_EQ(LoadRegTypeLib(tally::kModuleLibid, 1, 0, 0, &after), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(UnRegisterTypeLib(tally::kModuleLibid, 1, 2, 0, SYS_WIN32), TYPE_E_REGISTRYACCESS);
}

TEST_F(RegisteredTypeLibTest, BadModulesCannotBeLoaded) {
  // Written by hand because RegisterTypeLib needs a loaded library, which these files cannot
  // supply. The entry is found, so the error concerns loading rather than a missing registration.
  const std::string key = "TypeLib\\" + FormatGuid(tally::kModuleLibid) + "\\1.0\\0\\win32";
  struct Case {
    const char* label;
    std::string path;
  };
  const Case cases[] = {
      {"missing file", (dir / "absent.so").string()},
      {"module without the export", std::filesystem::path(module).parent_path().string() + "/libpelorin_base.so"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(com::WriteRegistryText(HKEY_CLASSES_ROOT, key, nullptr, c.path));
    CComPtr<ITypeLib> lib;
    EXPECT_EQ(LoadRegTypeLib(tally::kModuleLibid, 1, 0, 0, &lib), TYPE_E_CANTLOADLIBRARY);
  }
}

}  // namespace
