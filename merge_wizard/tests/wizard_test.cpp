// The wizard's run as a table of (bag, dialog steps) -> answer and keys,
// its refusals, aggregation and type information, the resource library and
// help paths it derives from the program's file name, and registration.
#include <fstream>

#include "fixture.h"
#include "classlib/module.h"
#include "oleaut/errorinfo.h"
#include "oleaut/typeinfo.h"
#include "window/resources.h"

namespace pollard_test {
namespace {

// The fixture tests call the wizard through its COM interfaces and check answers, written keys and
// reference counts; the ResourceLibrary tests need no wizard and work on path functions and a
// temporary library file. In the run table one wizard and one bag serve all cases in turn, so a
// choice left over from an earlier run would show up as a wrong key in a later one. Registration
// is checked in the fixture's temporary registry, where the help class written by SetUp stands for
// a class that must survive unregistering.
TEST_F(Wizard, RunsWriteTheSevenKeysAfterOkAndNothingAfterCancel) {
  struct Case {
    const char* what;
    std::map<std::u16string, Value> bag;
    std::vector<Step> steps;
    HRESULT answer;
    // Left empty where the answer is S_FALSE: a cancelled run must not write even one key.
    std::vector<std::pair<std::u16string, Value>> keys;
  } cases[] = {
      {"OK at once, no name in the bag", {}, {Click(IDOK)}, S_OK, Keys(Text(""), 0, 0, 1, 1, 0, 0)},
      {"the name keeps every character",
       {{pollard::kResultName, Text("Läufe € 3")}},
       {Click(IDOK)},
       S_OK,
       Keys(Text("Läufe € 3"), 0, 0, 1, 1, 0, 0)},
      {"a name that is a number starts empty",
       {{pollard::kResultName, Number(5)}},
       {Click(IDOK)},
       S_OK,
       Keys(Text(""), 0, 0, 1, 1, 0, 0)},
      {"Conservative", {}, {Click(322), Click(IDOK)}, S_OK, Keys(Text(""), 1, 1, 0, 0, 0, 0)},
      {"Custom choices and the log",
       {},
       {Click(323), Click(328), Click(330), Click(331), Click(324), Type("merged"), Click(IDOK)},
       S_OK,
       Keys(Text("merged"), 1, 1, 0, 1, 1, 0)},
      {"a disabled choice cannot be clicked outside Custom",
       {},
       {Click(328), Click(332), Click(IDOK)},
       S_OK,
       Keys(Text(""), 0, 0, 1, 1, 0, 0)},
      {"blank names are taken as they are", {}, {Type("   "), Click(IDOK)}, S_OK, Keys(Text("   "), 0, 0, 1, 1, 0, 0)},
      {"Cancel after editing", {{pollard::kResultName, Text("old")}}, {Type("new"), Click(IDCANCEL)}, S_FALSE, {}},
      {"Escape", {}, {Click(322), {.kind = Step::Escape}}, S_FALSE, {}},
  };
  // Untouched choices give 0, 0, 1, 1, 0, 0. In the Custom case the four clicks on 328, 330, 331
  // and 324 turn four of these over, giving 1, 1, 0, 1, 1, 0. Without the click on 323 the choices
  // are disabled, so clicks on 328 and 332 leave the starting values.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bag_->held = c.bag;
    // The bag is shared by the cases, so the keys of the previous run have to go first.
    bag_->writes.clear();
    EXPECT_EQ(Run(nullptr, c.steps), c.answer);
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(bag_->writes, c.keys);
  }
}

TEST_F(Wizard, WithoutAPropertyBagNothingIsShown) {
  // The fixture's Run passes a bag each time, so this test installs its own script. It presses OK
  // so that a dialog shown by mistake is counted and closed instead of waiting for input.
  window::SetModalScript([&](HWND d) {
    ++shown_;
    Play(d, {Click(IDOK)});
  });
  EXPECT_EQ(wizard_->Run(0, nullptr, nullptr, 0, 0, 0), E_INVALIDARG);
  // The shell goes in where the bag is expected; its interface table lists IPrShell alone, so
  // asking it for IPropertyBag fails.
  auto shell = Make<Shell>();
  EXPECT_EQ(wizard_->Run(0, nullptr, static_cast<IPrShell*>(shell.get()), 0, 0, 0), E_INVALIDARG)
      << "an object without IPropertyBag";
  EXPECT_EQ(shown_, 0);
}

TEST_F(Wizard, AFailedWriteIsTheAnswerAfterEveryKeyWasTried) {
  bag_->refuse = pollard::kShowLog;
  EXPECT_EQ(Run(nullptr, {Click(IDOK)}), STG_E_ACCESSDENIED);
  // kShowLog is the sixth key, so seven recorded writes mean that the seventh was still tried
  // after the failure.
  EXPECT_EQ(bag_->writes.size(), 7u);
}

TEST_F(Wizard, OnlyIUnknownMayBeAskedForInsideAnAggregate) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(DllGetClassObject(CLSID_PrPollard, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  auto outer = Make<Bag>();  // any object can be the controlling one
  // Starts as a non-null value so that the check below proves the failed call cleared it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(outer.get(), IID_IPrWizard, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  IUnknown* inner = nullptr;
  // This is the inner object's own IUnknown, the one pointer that controls its lifetime and does
  // not forward to the outer object.
  ASSERT_EQ(factory->CreateInstance(outer.get(), IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  // Raw pointers are used from here on because the test checks the last count itself.
  IPrWizard* wizard = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IPrWizard, reinterpret_cast<void**>(&wizard)), S_OK);
  // The aggregated interface answers for the outer object.
  IPropertyBag* viaOuter = nullptr;
  EXPECT_EQ(wizard->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(&viaOuter)), S_OK);
  EXPECT_EQ(viaOuter, static_cast<IPropertyBag*>(outer.get()));
  viaOuter->Release();
  wizard->Release();
  // References taken through the aggregated interface are counted on the outer object, so this one
  // was the inner object's last and the count drops to 0.
  EXPECT_EQ(inner->Release(), 0u);
}

TEST_F(Wizard, SecondMethodTypeInformationAndErrorInfo) {
  EXPECT_EQ(wizard_->Configure(0), E_NOTIMPL);
  EXPECT_EQ(wizard_->Configure(12345), E_NOTIMPL);
  UINT count = 0;
  EXPECT_EQ(wizard_->GetTypeInfoCount(&count), S_OK);
  // The count is answered without loading a type library, so it is 1 even though fetching the
  // information then fails.
  EXPECT_EQ(count, 1u);
  CComPtr<ITypeInfo> info;
  EXPECT_EQ(wizard_->GetTypeInfo(0, 0, &info), TYPE_E_LIBNOTREGISTERED) << "no host type library here";
  CComQIPtr<ISupportErrorInfo> errors(wizard_.get());
  ASSERT_TRUE(errors);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IPrWizard), S_FALSE);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IPrPollard), S_OK);
  CComQIPtr<IPrPollard> pollard(wizard_.get());
  ASSERT_TRUE(pollard);
  CComQIPtr<IDispatch> dispatch(wizard_.get());
  // GetTypeInfoCount was called through IPrWizard above, so that interface has dispatch methods
  // too. A query for IDispatch must still lead to the IPrPollard side.
  EXPECT_EQ(dispatch.get(), static_cast<IDispatch*>(pollard.get()));
  LPOLESTR name = const_cast<LPOLESTR>(u"Run");
  DISPID id = 0;
  // Run belongs to the wizard interface, and the dispatch side of IPrPollard does not know the
  // name.
  EXPECT_EQ(pollard->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

TEST(ResourceLibrary, PathsFollowTheProgramFileAndAreBounded) {
  // The suffix is joined to the program name and the dots are resolved:
  // /opt/an/bin/host/../PollardRes.rcs becomes /opt/an/bin/PollardRes.rcs. The two long cases join
  // to 1006 + 18 = 1024 and 1016 + 18 = 1034 characters; the first is accepted and the second
  // gives no path.
  struct {
    std::string program;
    std::optional<std::string> expected;
  } cases[] = {
      {"/opt/an/bin/host", "/opt/an/bin/PollardRes.rcs"},
      {"/opt/an/bin/../bin/host", "/opt/an/bin/PollardRes.rcs"},
      {"", std::nullopt},
      {"/" + std::string(1000, 'a') + "/host", "/" + std::string(1000, 'a') + "/PollardRes.rcs"},
      {"/" + std::string(1010, 'a') + "/host", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pollard::ResourceLibraryPath(c.program, "/../PollardRes.rcs"), c.expected) << c.program.size();
  // Backslashes become slashes and the two dots climb from the program's folder, bin, to /opt/an.
  EXPECT_EQ(pollard::InstallationPath("/opt/an/bin/host", "..\\Help\\QRN.chm"), "/opt/an/Help/QRN.chm");
  // Without a program name there is nothing to resolve against, and the text comes back unchanged,
  // backslashes included.
  EXPECT_EQ(pollard::InstallationPath("", "..\\Help\\QRN.chm"), "..\\Help\\QRN.chm");
}

TEST(ResourceLibrary, TheGuardSwitchesTheResourceHandleForItsLifeOnly) {
  // Makes the Afx handle functions below answer for this module.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  char pattern[] = "/tmp/pollardres-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string program = dir + "/host";
  const HINSTANCE own = AfxGetInstanceHandle();
  {
    // The library file does not exist yet, so the guard must leave the resource handle as it was.
    pollard::ResourceLibraryGuard missing(program);
    EXPECT_EQ(missing.Library(), nullptr);
    EXPECT_EQ(AfxGetResourceHandle(), own);
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before a guard
  // opens it.
  std::ofstream(dir + "/PollardRes.rcs") << "DIALOG 229 0 0 10 10 CAPTION \"x\"\nEND\n";
  // The second round shows that the library can be loaded again after a guard has let go of it.
  for (int run = 0; run < 2; ++run) {
    {
      pollard::ResourceLibraryGuard loaded(program);
      ASSERT_NE(loaded.Library(), nullptr);
      EXPECT_EQ(AfxGetResourceHandle(), loaded.Library());
      EXPECT_NE(window::FindDialogTemplate(loaded.Library(), MAKEINTRESOURCEA(229)), nullptr);
    }
    EXPECT_EQ(AfxGetResourceHandle(), own) << "run " << run;
  }
  // Replaces the valid file under the same name, so a guard that reused the earlier load would be
  // noticed here.
  std::ofstream(dir + "/PollardRes.rcs") << "DIALOG 229 what\n";
  {
    pollard::ResourceLibraryGuard damaged(program);
    EXPECT_EQ(damaged.Library(), nullptr);
    EXPECT_EQ(AfxGetResourceHandle(), own);
  }
  std::filesystem::remove_all(dir);
}

TEST_F(Wizard, RegistrationWritesTheClassKeys) {
  ASSERT_EQ(DllRegisterServer(), S_OK);
  const std::string clsid = "CLSID\\{B7711035-2A26-11D4-8A5E-00A0C9220C97}";
  // A null value name reads the default value of the key.
  struct {
    std::string key;
    const char* value;
    std::string expected;
  } cases[] = {
      {"Pollard.PrPollard.1", nullptr, "PrPollard Class"},
      {"Pollard.PrPollard.1\\CLSID", nullptr, "{B7711035-2A26-11D4-8A5E-00A0C9220C97}"},
      {"Pollard.PrPollard", nullptr, "PrPollard Class"},
      {"Pollard.PrPollard\\CurVer", nullptr, "Pollard.PrPollard.1"},
      {clsid, nullptr, "PrPollard Class"},
      {clsid + "\\ProgID", nullptr, "Pollard.PrPollard.1"},
      {clsid + "\\VersionIndependentProgID", nullptr, "Pollard.PrPollard"},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\TypeLib", nullptr, "{B7711021-2A26-11D4-8A5E-00A0C9220C97}"},
      {"TypeLib\\{B7711021-2A26-11D4-8A5E-00A0C9220C97}\\1.0", nullptr, "Pollard 1.0 Type Library"},
  };
  for (const auto& c : cases) {
    std::string got;
    EXPECT_TRUE(com::ReadRegistryText(HKEY_CLASSES_ROOT, c.key, c.value, &got)) << c.key;
    EXPECT_EQ(got, c.expected) << c.key;
  }
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  std::string gone;
  EXPECT_FALSE(com::ReadRegistryText(HKEY_CLASSES_ROOT, clsid, nullptr, &gone));
  EXPECT_TRUE(
      com::ReadRegistryText(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(CLSID_PrHelpAddin) + "\\ProgID", nullptr, &gone))
      << "other classes stay";
}

}  // namespace
}  // namespace pollard_test
