// The library's load and its module values: message maps completed before
// start-up, the start-up steps in order, the caption, the module defaults,
// the shell's references and the COM entry points.
#include <gtest/gtest.h>

#include "brevik/windows.h"
#include "classlib/cmdtarget.h"
#include "maltrove/data/formats.h"
#include "maltrove/module.h"
#include "testkit/testkit.h"
#include "window/resources.h"

// A target with two slots for entries completed at run time.
class Target : public CCmdTarget {
 public:
  // The bodies stay empty because the test compares handler addresses and sends no notification.
  void OnFirst(NMHDR*, LRESULT*) {}
  void OnSecond(NMHDR*, LRESULT*) {}
  void OnThird(NMHDR*, LRESULT*) {}
  DECLARE_MESSAGE_MAP()
};
// Two slots are the limit the reserved-entries test relies on: it offers three entries, so the
// third must find no place.
BEGIN_MESSAGE_MAP(Target, CCmdTarget)
ON_RUNTIME_SLOTS_2
END_MESSAGE_MAP()

namespace {

TEST(Load, CompletesMessageMapsBeforeStartUpThenRunsTheNineSteps) {
  const std::vector<std::string> expected = {"message maps", "step 1", "step 2", "step 3", "step 4", "step 5",
                                             "step 6",       "step 7", "step 8", "step 9", "loaded"};
  // The whole list is compared, so a step that is missing, repeated or out of order fails the
  // test.
  EXPECT_EQ(maltrove::LoadTrace(), expected);
  EXPECT_TRUE(maltrove::LoadSucceeded());
  // Reading the hidden window's id at load created it.
  ASSERT_NE(SFGenericCWnd::m_pInstance, nullptr);
  EXPECT_NE(SFGenericCWnd::m_pInstance->GetHandle(), nullptr);
}

TEST(Load, StartUpFailsWhenTheExtensionModuleCannotStart) {
  std::vector<std::string> trace;
  // With a null module instance the start-up stops early, and nothing after step 4 enters the
  // trace.
  EXPECT_FALSE(maltrove::CheckStartUp(nullptr, trace));
  EXPECT_EQ(trace, (std::vector<std::string>{"step 1", "step 2", "step 3", "step 4"}));
  // Emptied so that the count of nine below belongs to the second run alone.
  trace.clear();
  // A module registered just for this test gives a valid instance, so all nine steps can run
  // without using the library's own.
  const HINSTANCE other = window::RegisterModuleScript("maltrove-startup-probe", "STRING 1 \"probe\"\n");
  EXPECT_TRUE(maltrove::CheckStartUp(other, trace));
  EXPECT_EQ(trace.size(), 9u);
  // The two trial runs must leave the result of the real load, and the caption checked below, as
  // they were.
  EXPECT_TRUE(maltrove::LoadSucceeded());
  AFX_MANAGE_STATE(maltrove::ModuleState());
  EXPECT_STREQ(AfxGetAppName(), "Pelorin(TM) Performance Analyzer - Sampling");
}

TEST(Load, SetsTheCaptionAndTheModuleDefaults) {
  {
    // The macro switches the MFC module state until the end of the block. AfxGetAppName answers
    // for the current state, so without the switch it would not be asking about the library.
    AFX_MANAGE_STATE(maltrove::ModuleState());
    EXPECT_STREQ(AfxGetAppName(), "Pelorin(TM) Performance Analyzer - Sampling");
  }
  // Starts with a text that must vanish, which shows that the getter overwrites its argument even
  // when no directory has been set.
  CString dir = "stale";
  GetShellUserProfileDir(dir);
  EXPECT_EQ(dir, "C:\\");
  // This must run before the setter below: the default "C:\" is reported while the flag still says
  // that nothing was set.
  EXPECT_FALSE(maltrove::IsShellUserProfileDirSet());
  EXPECT_EQ(CString(static_cast<const OLECHAR*>(maltrove::GetHelpFileName())), "Sampling.chm");
  EXPECT_FALSE(GetShell());
  // Kept exactly as given: no separator added or removed.
  CString given = "/home/u/profile";
  SetShellUserProfileDir(given);
  GetShellUserProfileDir(dir);
  EXPECT_EQ(dir, "/home/u/profile");
  EXPECT_TRUE(maltrove::IsShellUserProfileDirSet());
  EXPECT_TRUE(maltrove::GetLibraryFilePath().Find("maltrove") >= 0);
}

TEST(Load, CompletesReservedEntriesWithTheHiddenWindowsId) {
  // The id is known only once the hidden window exists, which is why such entries cannot be filled
  // in at compile time.
  const UINT id = SFGenericCWnd::Instance()->GetCtrlID();
  const maltrove::LoadTimeMapEntry entries[] = {
      {&Target::GetThisMessageMap, 57253, AfxSig_vNMHDRpl, AfxPmsg(&Target::OnFirst)},
      {&Target::GetThisMessageMap, 57257, AfxSig_vNMHDRpl, AfxPmsg(&Target::OnSecond)},
      {&Target::GetThisMessageMap, 57258, AfxSig_vNMHDRpl, AfxPmsg(&Target::OnThird)},  // no slot left
  };
  // The result counts the entries that found a slot: two of the three.
  EXPECT_EQ(maltrove::CompleteLoadTimeMessageMaps(entries), 2);
  const AFX_MSGMAP_ENTRY* first = AfxFindMessageEntry(Target::GetThisMessageMap(), WM_NOTIFY, 57253, id);
  ASSERT_NE(first, nullptr);
  // First and last id are equal, so the entry covers a range of one control; the lookup with id +
  // 1 below therefore finds nothing.
  EXPECT_EQ(first->nID, id);
  EXPECT_EQ(first->nLastID, id);
  EXPECT_EQ(first->pfn, AfxPmsg(&Target::OnFirst));
  EXPECT_NE(AfxFindMessageEntry(Target::GetThisMessageMap(), WM_NOTIFY, 57257, id), nullptr);
  EXPECT_EQ(AfxFindMessageEntry(Target::GetThisMessageMap(), WM_NOTIFY, 57258, id), nullptr);
  EXPECT_EQ(AfxFindMessageEntry(Target::GetThisMessageMap(), WM_NOTIFY, 57253, id + 1), nullptr);
}

// A shell that counts its references.
class CountingShell : public IPrShell {
 public:
  // One pointer serves all three interface ids. A reference is added before success is returned,
  // since the caller must release what it gets, and a refusal nulls the output.
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IPrShell) {
      *out = static_cast<IPrShell*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Reaching zero does not delete the object. The shells live on the test's stack, so their count
  // can still be read after the last release.
  ULONG Release() override { return --refs; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT GetUIService(IPrUIService**) override { return E_NOTIMPL; }
  HRESULT GetAddinManager(IPrAddinManager**) override { return E_NOTIMPL; }
  ULONG refs = 0;
};

TEST(ModuleValues, TheShellIsHeldOnceAndHandedOutWithAReferenceEach) {
  CountingShell shell, other;
  // The temporary pointer adds a reference and drops it at the end of the statement, so the one
  // left belongs to the module.
  SetShell(CComPtr<IPrShell>(&shell));
  EXPECT_EQ(shell.refs, 1u);
  SetShell(CComPtr<IPrShell>(&shell));  // the same pointer again
  EXPECT_EQ(shell.refs, 1u);
  {
    CComPtr<IPrShell> a = GetShell();
    CComPtr<IPrShell> b = GetShell();
    EXPECT_EQ(a.get(), &shell);
    EXPECT_EQ(b.get(), &shell);
    // One reference held by the module plus one each for a and b makes three.
    EXPECT_EQ(shell.refs, 3u);
  }
  SetShell(CComPtr<IPrShell>(&other));
  EXPECT_EQ(shell.refs, 0u);
  EXPECT_EQ(other.refs, 1u);
  // Setting null gives up the last reference before the stack objects go away, and leaves no shell
  // behind for other tests.
  SetShell(nullptr);
  EXPECT_EQ(other.refs, 0u);
  EXPECT_FALSE(GetShell());
}

TEST(ComEntryPoints, ServeNoClassAndCannotUnloadWhileAnObjectLives) {
  testkit::ScratchHome home("maltrove-com");
  // A non-null start value shows that the refused call clears the output.
  void* factory = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(CLSID_PrDataObject, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(DllRegisterServer(), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  IUnknown* formats = nullptr;
  ASSERT_TRUE(GetSAMProcessEnum(formats));
  // The enumerator obtained above is still referenced, and that alone keeps the library loaded;
  // its release turns the answer back to S_OK.
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  formats->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

}  // namespace
