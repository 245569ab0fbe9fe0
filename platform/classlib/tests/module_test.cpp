// Module state: per-library strings whose ids collide, the current-module
// switch, the resource chain, and message boxes by string id.
#include <gtest/gtest.h>

#include "classlib/app.h"
#include "classlib/menu.h"
#include "classlib/module.h"
#include "window/system.h"

namespace {

AFX_MODULE_STATE* OtherModule() {
  // Built on the first call and kept until the program ends. Its construction makes the module
  // findable by name, and its id 109 deliberately collides with the tests' own string.
  static AFX_MODULE_STATE state("MaltroveAI.dll", "STRING 109 \"Sampling\"\nSTRING 300 \"only there\"\n");
  return &state;
}

TEST(ModuleState, TheCurrentModuleDecidesWhichStringAnIdMeans) {
  EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());
  {
    // The macro declares a guard that restores the previous module when its scope closes, so
    // nested switches unwind in reverse order.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    EXPECT_STREQ(AfxLoadString(109), "tests-own");
    {
      AFX_MANAGE_STATE(OtherModule());
      EXPECT_STREQ(AfxLoadString(109), "Sampling");
      EXPECT_EQ(AfxGetResourceHandle(), window::FindModule("MaltroveAI.dll"));
    }
    EXPECT_STREQ(AfxLoadString(109), "tests-own") << "the switch ends with its scope";
    EXPECT_STREQ(AfxLoadString(300), "") << "not in this module nor in the chain";
  }
  EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());
}

TEST(ModuleState, ExtensionLibrariesJoinTheResourceChainInOrder) {
  AFX_EXTENSION_MODULE bad;
  // Without an instance handle there is no module to describe, and the call refuses.
  EXPECT_FALSE(AfxInitExtensionModule(bad, nullptr));
  AFX_EXTENSION_MODULE own, other;
  ASSERT_TRUE(AfxInitExtensionModule(own, AfxGetStaticModuleState()->m_hCurrentInstanceHandle));
  ASSERT_TRUE(AfxInitExtensionModule(other, OtherModule()->m_hCurrentInstanceHandle));
  // No module switch is made in this test, so lookups start at the program's module, which has no
  // strings, and go on to the chain.
  CString s;
  EXPECT_FALSE(s.LoadString(109)) << "the program's module has no strings";
  {
    // A library is in the chain for the lifetime of its CDynLinkLibrary object. Both define 109,
    // and the first one wins; 300 is missing in the first, so the search goes on to the second.
    CDynLinkLibrary first(own);
    CDynLinkLibrary second(other);
    EXPECT_TRUE(s.LoadString(109));
    EXPECT_STREQ(s, "tests-own") << "the library added first is searched first";
    EXPECT_TRUE(s.LoadString(300));
    EXPECT_STREQ(s, "only there");
    CMenu menu;
    EXPECT_TRUE(menu.LoadMenu(1400));
    // Positions count from zero: the second item of the first popup.
    EXPECT_EQ(menu.GetSubMenu(0)->GetMenuItemID(1), 32836u);
  }
  EXPECT_FALSE(s.LoadString(300)) << "libraries leave the chain";
}

TEST(ModuleState, MessageBoxesByIdUseTheModuleTextAndTheApplicationCaption) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CWinApp app;
  app.SetAppName(AfxLoadString(61487));
  // Empties the records, so that the two boxes below are the whole list.
  window::TakeMessageBoxRecords();
  // One answer is scripted, for the first box; the second box gets none and answers IDOK.
  window::ScriptMessageBoxAnswers({IDCANCEL});
  EXPECT_EQ(AfxMessageBox(130, MB_OKCANCEL | MB_ICONINFORMATION), IDCANCEL);
  EXPECT_EQ(AfxMessageBox("literal"), IDOK);
  auto boxes = window::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Unable to open window");
  EXPECT_EQ(boxes[0].caption, "Pelorin(TM) Performance Analyzer - Sampling");
  EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_ICONINFORMATION);
  EXPECT_EQ(boxes[1].text, "literal");
  EXPECT_EQ(AfxGetApp(), &app);
}

}  // namespace

#include "classlib/wnd.h"

namespace {

// A program whose whole flow runs inside InitInstance, as a configuration
// tool does, and one that runs a main window until it quits.
class FlowApp : public CWinApp {
 public:
  // Picks between the two flows: without a window InitInstance answers FALSE and AfxRunApp gives
  // -1, with one the message loop is entered and AfxRunApp gives what ExitInstance returns.
  bool withWindow = false;
  CString caption;
  std::vector<std::string> steps;
  BOOL InitInstance() override {
    steps.push_back("init");
    // Loaded inside the run, to show that the program's own resources are current there.
    caption = AfxLoadString(61487);
    if (withWindow) {
      auto* w = new CWnd;
      w->CreateEx(0, nullptr, "main", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr);
      m_pMainWnd = w;
      // The quit message waits before the loop starts, so the loop ends at once. Its code 4 does
      // not reach the caller, as ExitInstance's 9 takes its place.
      PostQuitMessage(4);
      return TRUE;
    }
    return FALSE;  // the flow is over
  }
  int ExitInstance() override {
    steps.push_back("exit");
    if (m_pMainWnd) {
      // The window is destroyed before its wrapper is deleted, and the pointer is cleared so that
      // nothing reaches the freed object through it.
      m_pMainWnd->DestroyWindow();
      delete m_pMainWnd;
      m_pMainWnd = nullptr;
    }
    return 9;
  }
};

TEST(Program, RunsItsApplicationObjectWithItsOwnResources) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  struct Case {
    bool withWindow;
    int answer;
  } cases[] = {{false, -1}, {true, 9}};
  for (auto c : cases) {
    // A fresh object for each case; steps would otherwise carry over.
    FlowApp app;
    app.withWindow = c.withWindow;
    EXPECT_EQ(AfxRunApp(app), c.answer);
    EXPECT_EQ(app.steps, (std::vector<std::string>{"init", "exit"}));
    EXPECT_STREQ(app.caption, "Pelorin(TM) Performance Analyzer - Sampling");
    EXPECT_EQ(AfxGetApp(), &app);
  }
}

}  // namespace

namespace {

TEST(ModuleState, AResourceModuleByFileNameServesTheCurrentResources) {
  // Asked before the state switch below on purpose: the lookup by name must not depend on it.
  EXPECT_NE(AfxLoadResourceModule("classlib_tests.dll"), nullptr)
      << "embedded resources are registered when the module loads, before its state is used";
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  AFX_MODULE_STATE* other = OtherModule();  // as that library's load does
  HINSTANCE res = AfxLoadResourceModule("MaltroveAI.dll");
  ASSERT_EQ(res, other->m_hCurrentInstanceHandle);
  EXPECT_EQ(AfxLoadResourceModule("Skelbrook.dll"), nullptr);
  EXPECT_EQ(AfxLoadResourceModule(nullptr), nullptr);
  // AfxSetResourceHandle has no scope to undo it, so the old handle is kept and put back by hand.
  // It redirects the resource lookup while the current module state stays.
  HINSTANCE own = AfxGetResourceHandle();
  AfxSetResourceHandle(res);
  EXPECT_STREQ(AfxLoadString(109), "Sampling");
  AfxSetResourceHandle(own);
  EXPECT_STREQ(AfxLoadString(109), "tests-own");
}

}  // namespace
