// The processor-information object through its registration: both tables,
// and unknown codes.
#include "processor_info/processor_info.h"

#include <gtest/gtest.h>

#include "com/runtime.h"
#include "oleaut/smart.h"
#include "testkit/testkit.h"

extern "C" HRESULT DllRegisterServer();

namespace {

TEST(ProcessorInfo, TextsOfArchitectureAndProcessorCodes) {
  testkit::ScratchHome home("processor-info");
  // CoCreateInstance finds the class through its registration, so this has to come first, and the
  // scratch home has to exist before it.
  ASSERT_EQ(DllRegisterServer(), S_OK);
  CComPtr<IPrProcessorInfo> info;
  ASSERT_EQ(CoCreateInstance(CLSID_PrProcessorInfo, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                             IID_IPrProcessorInfo, reinterpret_cast<void**>(&info.p)),
            S_OK);
  // Expected texts are UTF-8: \xC2\xAE is the registered sign, and the space after it ends the hex
  // escape.
  struct Case {
    bool architecture;
    LONG code;
    HRESULT hr;
    const char* text;
  } cases[] = {
      {true, 1, S_OK, "OX32"},
      {true, 2, S_OK, "Obrix(TM) Architecture"},
      {true, 9, S_FALSE, "Unknown"},
      {false, 6, S_OK, "Corvane\xC2\xAE Vessar\xC2\xAE II processor"},
      {false, 15, S_OK, "Corvane\xC2\xAE Vessar\xC2\xAE 4 processor"},
      {false, -1, S_FALSE, "Unknown"},
  };
  for (const Case& c : cases) {
    // A new string for each case: the call writes a raw pointer through &text, and the destructor
    // frees it.
    CComBSTR text;
    const HRESULT hr =
        c.architecture ? info->GetArchitectureText(c.code, &text) : info->GetProcessorName(c.code, &text);
    // S_FALSE also counts as success, so the exact code is compared.
    EXPECT_EQ(hr, c.hr) << c.code;
    EXPECT_EQ(text.Utf8(), c.text) << c.code;
  }
  // The null output is refused before the code is looked up.
  EXPECT_EQ(info->GetProcessorName(1, nullptr), E_POINTER);
  EXPECT_EQ(info->Slot7(), E_NOTIMPL);
}

}  // namespace
