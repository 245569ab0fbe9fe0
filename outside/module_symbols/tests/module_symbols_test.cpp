// The module symbol object through its registration: the option word, symbol
// ids read from module files and remembered by absolute path, and refusals
// that come at once.
#include "module_symbols/module_symbols.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <random>
#include <string>

#include "base/text.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "oleaut/smart.h"
#include "testkit/testkit.h"

// The tests reach the object only through COM: the fixture registers both servers, creates the
// object by class id and calls it through IPrMH. Lookup wraps one call and gathers its outputs
// into an Answer, which the tests compare with files they write in a scratch folder. Each test
// gets a new object, so the option word and the remembered ids start empty.
extern "C" HRESULT DllRegisterServer();

namespace {

class ModuleSymbols : public ::testing::Test {
 protected:
  // Registration must come before creation, and the module-file server is needed as well because
  // reading lookups create it by class id.
  void SetUp() override {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const std::string failure = testkit::RegisterServerLibrary("liboutside_modulefileserver.so");
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_EQ(CoCreateInstance(CLSID_PrMH, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IPrMH,
                               reinterpret_cast<void**>(&prmh.p)),
              S_OK);
  }
  struct Answer {
    HRESULT hr;
    PrModuleID id;
    DWORD state;
    std::u16string path;
  };
  Answer Lookup(const std::string& name, DWORD process = 0, DWORD records = 1) {
    // The outputs start with values no lookup here should answer, such as state 99, so an output
    // the object forgot to write shows up.
    Answer a{E_FAIL, {0xFFFFFFFF, 1, 1}, 99, {}};
    CComBSTR path;
    a.hr = prmh->LookupSymbolId(process, 0, CComBSTR(Utf8ToUtf16(name)), &path.m_str, &a.id, records, &a.state);
    a.path = path.View();
    return a;
  }
  void Options(DWORD options) { ASSERT_EQ(prmh->SetOptions(options), S_OK); }
  testkit::ScratchHome home{"module-symbols"};
  testkit::ScratchDir dir{"module-symbols-files"};
  CComPtr<IPrMH> prmh;
};

TEST_F(ModuleSymbols, TheOptionWordIsKept) {
  // Starts at 1 so that the 0 expected below must have been written by the call.
  DWORD options = 1;
  ASSERT_EQ(prmh->GetOptions(&options), S_OK);
  EXPECT_EQ(options, 0u);
  // 0 | 0x40 | 1 gives 0x41: a bit the object does not act on must be kept too.
  Options(options | kPrMHReadModuleFiles | 1);
  ASSERT_EQ(prmh->GetOptions(&options), S_OK);
  EXPECT_EQ(options, 0x41u);
  EXPECT_EQ(prmh->GetOptions(nullptr), E_POINTER);
  EXPECT_EQ(prmh->Slot7(), E_NOTIMPL);
}

TEST_F(ModuleSymbols, IdsAreReadWithTheOptionAndRememberedByAbsolutePath) {
  const std::filesystem::path file = std::filesystem::path(dir.path()) / "libcheck.so";
  testkit::WriteFileBytes(file, "123456789");
  const std::u16string absolute = Utf8ToUtf16(file.string());
  // A roundabout name of the same file.
  const std::string roundabout = dir.path() + "/sub/../libcheck.so";

  Answer a = Lookup(file.string());
  EXPECT_EQ(a.hr, S_FALSE);  // nothing remembered, and reading is not asked for
  EXPECT_EQ(a.state, kPrMHNotFound);
  EXPECT_EQ(a.id.symbolId, 0u);
  EXPECT_EQ(a.id.fileSize, 0u);
  EXPECT_EQ(a.path, absolute);

  Options(kPrMHReadModuleFiles);
  // The folder sub is never created, so this succeeds only if the name is folded before the file
  // is touched.
  a = Lookup(roundabout);
  ASSERT_EQ(a.hr, S_OK);
  EXPECT_EQ(a.state, kPrMHReadFromFile);
  EXPECT_EQ(a.id.symbolId, 0xCBF43926u);  // the CRC-32 check value of "123456789"
  EXPECT_EQ(a.id.reserved, 0u);
  EXPECT_EQ(a.id.fileSize, 9u);
  EXPECT_EQ(a.path, absolute);

  // The file changes: without reading, the remembered id; with it, the new one.
  std::string bytes(200000, '\0');
  // A fixed seed gives the same 200000 bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (char& c : bytes) c = static_cast<char>(random());
  testkit::WriteFileBytes(file, bytes);
  Options(0);
  a = Lookup(file.string());
  ASSERT_EQ(a.hr, S_OK);
  EXPECT_EQ(a.state, kPrMHRemembered);
  EXPECT_EQ(a.id.symbolId, 0xCBF43926u);
  Options(kPrMHReadModuleFiles);
  // This reading must replace the remembered record, not answer from it.
  a = Lookup(file.string());
  ASSERT_EQ(a.hr, S_OK);
  EXPECT_EQ(a.state, kPrMHReadFromFile);
  EXPECT_EQ(a.id.symbolId, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                                            static_cast<uInt>(bytes.size()))));
  EXPECT_EQ(a.id.fileSize, bytes.size());
}

TEST_F(ModuleSymbols, BadLookupsFailAtOnce) {
  Options(kPrMHReadModuleFiles);
  const std::string pipe = dir.path() + "/pipe";
  // No writer ever opens the pipe, so a blocking open for reading would hang the test instead of
  // failing it.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The file x is never created: those two cases must be refused on their arguments, before any
  // file is looked at.
  struct Case {
    const char* what;
    std::string name;
    DWORD process;
    DWORD records;
    HRESULT hr;
  } cases[] = {
      {"empty name", "", 0, 1, E_INVALIDARG},
      {"no records", dir.path() + "/x", 0, 0, E_INVALIDARG},
      {"missing file", dir.path() + "/missing.so", 0, 1, E_INVALIDARG},
      {"a folder", dir.path(), 0, 1, E_INVALIDARG},
      {"a named pipe", pipe, 0, 1, E_INVALIDARG},
      {"by process and base", dir.path() + "/x", 4, 1, E_NOTIMPL},
  };
  for (const Case& c : cases) {
    const Answer a = Lookup(c.name, c.process, c.records);
    EXPECT_EQ(a.hr, c.hr) << c.what;
    // Lookup preset the state to 99, so this also proves that a failing call resets it.
    EXPECT_EQ(a.state, kPrMHNotFound) << c.what;
    EXPECT_TRUE(a.path.empty()) << c.what;
  }
  PrModuleID id{};
  DWORD state = 0;
  // The null path is refused first, although the name and the other arguments are usable.
  EXPECT_EQ(prmh->LookupSymbolId(0, 0, CComBSTR(u"x"), nullptr, &id, 1, &state), E_POINTER);
}

}  // namespace
