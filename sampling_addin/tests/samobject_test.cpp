// The sampling object: held payloads deleted when replaced and when the last
// reference goes, the same pointer kept, and the framework's packing round
// trip through the object created by class id from the registered library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MaltroveAI/ids.h"
#include "brevik/payload.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "host/standin.h"
#include "registry/registry.h"

namespace {

// A payload that logs its destruction.
std::vector<int> gDeleted;
// Each destruction appends tag_ to gDeleted, so the vector records which payloads died and in what
// order, and a test can compare it exactly.
class Logged : public SFInfo {
 public:
  explicit Logged(int tag) : SFInfo(nullptr), tag_(tag) {}
  ~Logged() override { gDeleted.push_back(tag_); }

 private:
  int tag_;
};

class SamObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // gDeleted outlives each test in the process; tags left by an earlier one would break the
    // exact comparisons.
    gDeleted.clear();
    const char* home = std::getenv("PELORIN_HOME");
    std::filesystem::path base = home ? home : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    std::string pattern = (base / "scratch-XXXXXX").string();
    // mkdtemp rewrites the X's in place, so pattern has to be a writable string and is copied to
    // dir_ only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Set before the server registers itself below, so that its registry entries go to the scratch
    // directory. setenv copies the text, so the temporary path may die here.
    setenv("PELORIN_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // Register the server the way its installer does: through its own export.
    const char* bin = std::getenv("PELORIN_BIN");
    ASSERT_NE(bin, nullptr);
    // RTLD_NOW resolves every function at load, so a missing one fails here with dlerror's text
    // and not in the middle of a test.
    library_ = dlopen((std::string(bin) + "/libMaltroveAI.so").c_str(), RTLD_NOW);
    ASSERT_NE(library_, nullptr) << dlerror();
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(library_, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
  }
  // gtest runs this even when SetUp stopped at a failed assertion, hence the check on library_.
  // COM is shut down before dlclose, while the server's code is still mapped.
  void TearDown() override {
    CoUninitialize();
    if (library_) dlclose(library_);
    unsetenv("PELORIN_REGISTRY_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // The check is an EXPECT because gtest's ASSERT macros can't be used in a function that returns
  // a value. On failure the pointer comes back null, so callers assert it before use.
  CComPtr<ISAMObject> Create() {
    CComPtr<ISAMObject> sam;
    EXPECT_EQ(CoCreateInstance(CLSID_PrSamObject, nullptr, CLSCTX_INPROC_SERVER, IID_ISAMObject,
                               reinterpret_cast<void**>(&sam.p)),
              S_OK);
    return sam;
  }
  std::filesystem::path dir_;
  void* library_ = nullptr;
};

TEST_F(SamObjectTest, HoldsDeletesAndLendsItsPayload) {
  struct Step {
    int set;  // tag to set (0 sets null, -1 sets the held pointer again)
    std::vector<int> deletedAfter;
  };
  // deletedAfter is cumulative. Setting 1 again deletes nothing, 2 deletes 1, null deletes 2, and
  // 3 finds the slot empty, so the log stays at {1, 2}.
  const std::vector<Step> steps = {{1, {}}, {-1, {}}, {2, {1}}, {0, {1, 2}}, {3, {1, 2}}};
  CComPtr<ISAMObject> sam = Create();
  ASSERT_TRUE(sam);
  SFObject* held = nullptr;
  ASSERT_EQ(sam->GetObject(&held), S_OK);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(sam->GetObject(nullptr), E_POINTER);
  SFObject* current = nullptr;
  for (const Step& s : steps) {
    // A step of -1 matches neither condition, so current keeps its value and the same pointer is
    // handed over again. Ownership passes to the sampling object; the test never deletes a payload
    // itself.
    if (s.set > 0) current = new Logged(s.set);
    if (s.set == 0) current = nullptr;
    EXPECT_EQ(sam->SetObject(current), S_OK);
    EXPECT_EQ(gDeleted, s.deletedAfter);
    ASSERT_EQ(sam->GetObject(&held), S_OK);
    EXPECT_EQ(held, current);
  }
  sam.Release();  // the last reference takes payload 3 with it
  EXPECT_EQ(gDeleted, (std::vector<int>{1, 2, 3}));
}

TEST_F(SamObjectTest, RegistrationNamesTheClassByItsProgIds) {
  for (const char16_t* progId : {u"Pelorin50.SamplingObject.1", u"Pelorin50.SamplingObject"}) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_PrSamObject);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{825F61FF-0000-4A2C-8DF7-A88E82806A44}\\InprocServer32", 0,
                          KEY_READ, &key),
            0);
  DWORD type = 0, size = 0;
  EXPECT_NE(RegQueryValueExA(key, "ThreadingModel", nullptr, &type, nullptr, &size), 0);  // none is written
  RegCloseKey(key);
  char text[128] = {};
  // In and out parameter: the buffer's size going in, the length of the text coming back.
  LONG n = sizeof text;
  ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "CLSID\\{825F61FF-0000-4A2C-8DF7-A88E82806A44}", text, &n), 0);
  EXPECT_STREQ(text, "Corvane Pelorin 5.0 Sampling Object Class");
}

TEST_F(SamObjectTest, AnswersOnlyItsOwnInterfaces) {
  CComPtr<ISAMObject> sam = Create();
  ASSERT_TRUE(sam);
  IUnknown* unk = nullptr;
  // A successful query adds a reference of its own, which the Release below gives back; sam keeps
  // the object alive.
  EXPECT_EQ(sam->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  unk->Release();
  IUnknown* other = nullptr;
  EXPECT_EQ(sam->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

TEST_F(SamObjectTest, PackedInfoRoundTripsAndGoesWithTheDataObject) {
  IPrDataObject* ido = nullptr;
  ASSERT_EQ(host::CreateDataObject(&ido), S_OK);
  // Packing hands the info to the data object. The raw pointer is kept only to compare identity,
  // and must not be used once second has replaced it.
  auto* first = new Logged(1);
  first->m_strKey = "result.ini";
  first->SetCreateContext(new SFCreateContext(2, 1, true, false, false, nullptr));
  ASSERT_TRUE(PackBREVIKInfo2IDO(ido, first));
  SFInfo* lent = GetBREVIKInfoFromIDO(ido);
  ASSERT_EQ(lent, first);
  EXPECT_EQ(lent->m_strKey, "result.ini");
  EXPECT_EQ(lent->GetCreateContext()->m_nThemeIndex, 2);

  // Packing again replaces: one entry, the first info deleted once.
  auto* second = new Logged(2);
  ASSERT_TRUE(PackBREVIKInfo2IDO(ido, second));
  LONG count = 0;
  ido->HasFormat(BrevikCFFormat::Instance()->GetFormat(0), &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(gDeleted, std::vector<int>{1});
  EXPECT_EQ(GetBREVIKInfoFromIDO(ido), second);

  ido->Release();  // the sampling object goes, and the info with it
  EXPECT_EQ(gDeleted, (std::vector<int>{1, 2}));
}

}  // namespace
