// Per-thread error objects, the support answer, and the memory property bag.
#include <gtest/gtest.h>

#include <thread>

#include "com/ptr.h"
#include "oleaut/errorinfo.h"
#include "oleaut/propertybag.h"
#include "oleaut/smart.h"

namespace {

// Covers the error object a thread leaves for its caller, the answer a class gives about which
// interfaces report errors, and a property bag held in memory. An error goes from ReportError into
// the calling thread's slot and out through GetErrorInfo, which empties the slot, so the order of
// calls in the first test matters. The same GUID serves as the source of the reported error and as
// the one entry in the supporter's list.
const IID kSource = MakeGuid("{7B5BB478-0000-4000-8000-00A0C96173C9}");
const IID kOther = MakeGuid("{7B5BB479-0000-4000-8000-00A0C96173C9}");

TEST(ErrorInfoTest, ReportedErrorIsTakenOnceOnItsThread) {
  // The code passed in comes back as the result, so a failing method can report and return in one
  // statement.
  EXPECT_EQ(oleaut::ReportError(kSource, u"No data for this view", E_FAIL, u"Viewer"), E_FAIL);
  // Checked before this thread takes the error; afterwards an empty slot would prove nothing about
  // separate threads. The join makes the flag readable here.
  bool otherThreadSawNone = false;
  std::thread([&] {
    CComPtr<IErrorInfo> none;
    otherThreadSawNone = GetErrorInfo(0, &none) == S_FALSE && !none;
  }).join();
  EXPECT_TRUE(otherThreadSawNone);
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  CComBSTR description, source;
  GUID guid{};
  info->GetDescription(&description);
  info->GetSource(&source);
  info->GetGUID(&guid);
  EXPECT_EQ(description, u"No data for this view");
  EXPECT_EQ(source, u"Viewer");
  EXPECT_EQ(guid, kSource);
  CComPtr<IErrorInfo> again;
  EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);  // taken
  EXPECT_EQ(SetErrorInfo(0, info), S_OK);
  EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);  // cleared
  EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
}

struct Supporter : oleaut::SupportErrorInfoFor<Supporter> {
  static std::span<const IID* const> ErrorInfoInterfaces() {
    // Static because the returned span only points at the list and must outlive the call.
    static const IID* const kList[] = {&kSource};
    return kList;
  }
  HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};

TEST(SupportErrorInfoTest, AnswersOnlyTheListedInterfaces) {
  Supporter s;
  EXPECT_EQ(s.InterfaceSupportsErrorInfo(kSource), S_OK);
  EXPECT_EQ(s.InterfaceSupportsErrorInfo(kOther), S_FALSE);
  EXPECT_EQ(s.InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST(MemoryPropertyBagTest, WritesReadsAndConverts) {
  CComPtr<IPropertyBag> bag;
  ASSERT_EQ(oleaut::CreateMemoryPropertyBag(&bag), S_OK);
  CComVariant name(u"merged.tb5"), check(1);
  ASSERT_EQ(bag->Write(u"MA_ResultName", &name), S_OK);
  ASSERT_EQ(bag->Write(u"MA_ModuleCheck", &check), S_OK);
  CComVariant read;
  ASSERT_EQ(bag->Read(u"ma_resultname", &read, nullptr), S_OK);  // names without case
  EXPECT_TRUE(read == name);
  CComVariant asText;
  asText.vt = VT_BSTR;  // asks for a text
  asText.bstrVal = nullptr;
  ASSERT_EQ(bag->Read(u"MA_ModuleCheck", &asText, nullptr), S_OK);
  EXPECT_TRUE(asText == CComVariant(u"1"));
  CComVariant replaced(0);
  // Same name in another case, so this must replace the 1 with 0 rather than add a second entry.
  ASSERT_EQ(bag->Write(u"MA_MODULECHECK", &replaced), S_OK);
  CComVariant number;
  ASSERT_EQ(bag->Read(u"MA_ModuleCheck", &number, nullptr), S_OK);
  EXPECT_TRUE(number == CComVariant(0));
  CComVariant missing(7);
  missing.vt = VT_EMPTY;
  EXPECT_EQ(bag->Read(u"MA_ShowLog", &missing, nullptr), E_INVALIDARG);
  // "merged.tb5" does not parse as a number, unlike the 1 that became text above.
  CComVariant wrong;
  wrong.vt = VT_I4;
  EXPECT_EQ(bag->Read(u"MA_ResultName", &wrong, nullptr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bag->Read(nullptr, &wrong, nullptr), E_POINTER);
}

}  // namespace
