// The option pages as the host's options dialog drives them: created by
// class id from the registered library, given a site, activated in a frame,
// driven by the mouse and the combo box, applied, and their settings read
// back from "sampling.ini" by an independent INI reader; page information,
// groups, What's-This help and the dirty notices; each page rendered.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MaltroveAI/ids.h"
#include "MaltroveAI/pages.h"
#include "base/text.h"
#include "classlib/module.h"
#include "com/runtime.h"
#include "gdi/render.h"
#include "host/views.h"
#include "maltrove/data/settings.h"
#include "maltrove/module.h"
#include "maltrove/sampling.h"
#include "testkit/page_site.h"
#include "testkit/testkit.h"
#include "window/system.h"

#ifndef MALTROVEAI_TEST_SOURCE_DIR
// Used when the build passes no source folder; the script is then looked for in the directory the
// test is started from.
#define MALTROVEAI_TEST_SOURCE_DIR "."
#endif

namespace {

using maltroveai::SamPropertyPage;

// Runs the INI oracle; its standard output.
std::string Ini(std::vector<std::string> args) {
  args.insert(args.begin(), {"python3", MALTROVEAI_TEST_SOURCE_DIR "/ini_tool.py"});
  const testkit::ProgramOutcome run = testkit::RunProgram(std::move(args));
  // The mark keeps a failed run from passing as a good one: Fixture expects empty output, so a
  // script that fails silently still breaks its assertion.
  return run.status == 0 ? run.output : run.output + "<failed>";
}

// (section, key) -> value, sections and keys compared as written.
using IniMap = std::map<std::pair<std::string, std::string>, std::string>;
// Reads the oracle's lines of section, key and value parted by tabs. "General", "Default Theme"
// and "Modules" become {"general", "Default Theme"} -> "Modules", so tests must look sections up
// in lower case but keys exactly as written.
IniMap Dump(const std::string& file) {
  IniMap map;
  const std::string text = Ini({"dump", file});
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line feed ends with the text and is still read.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // Without a first tab, a + 1 wraps round to 0 and the second search finds nothing either, so
    // the condition below skips the line. The value is all that follows the second tab and may
    // contain tabs itself.
    const std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
    // Sections match without regard to case, as the settings files' readers match them.
    if (a != std::string::npos && b != std::string::npos)
      map[{AsciiLower(line.substr(0, a)), line.substr(a + 1, b - a - 1)}] = line.substr(b + 1);
    start = end + 1;
  }
  return map;
}
// The entries that differ between two dumps.
IniMap Changed(const IniMap& before, const IniMap& after) {
  // Collects keys that are new or have another value, with the later value, and then the keys that
  // disappeared. Comparing this map as a whole lets a test show that nothing else in the file was
  // touched.
  IniMap out;
  for (const auto& [k, v] : after) {
    auto i = before.find(k);
    if (i == before.end() || i->second != v) out[k] = v;
  }
  for (const auto& [k, v] : before)
    if (!after.count(k)) out[k] = "<gone>";
  return out;
}

using RecordingSite = testkit::RecordingPageSite;

// Makes the host's help add-in for CoCreateInstance by its class id.
class HelpFactory : public com::ObjectRoot, public IClassFactory {
 public:
  using Interfaces = com::InterfaceTable<HelpFactory, IClassFactory>;
  explicit HelpFactory(std::shared_ptr<host::HelpRecord> record) : record_(std::move(record)) {}
  // The query gives the caller its own reference and the creating one is then released. If the
  // interface is refused, that release frees the add-in, and the error goes back to the caller.
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* addin = nullptr;
    HRESULT hr = host::CreateHelpAddin(record_, &addin);
    if (FAILED(hr)) return hr;
    hr = addin->QueryInterface(riid, out);
    addin->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  // Shared with the fixture, so calls made on any add-in from this factory end up in the one
  // record the tests read.
  std::shared_ptr<host::HelpRecord> record_;
};

// Fixture that plays the options dialog: a frame window, a recording site and a registered help
// factory around one page at a time. The component is started once for the whole suite, whereas
// the home, the settings file and the windows are new for each test.
class PagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A function-local static, so the component lives to the end of the process and not just to
    // the end of one test.
    static PrSampling component;  // the add-in starts it when it connects
    ASSERT_TRUE(component.InitInstance());
  }
  void SetUp() override {
    ASSERT_FALSE(home.path().empty());
    // Registered once per test: the scratch home is a fresh registry.
    const std::string failure = testkit::RegisterServerLibrary("libMaltroveAI.so");
    ASSERT_TRUE(failure.empty()) << failure;
    CString dir = CString(home.path().c_str()) + "/";
    // Has to come before GetGeneralINIFile below, because that call writes the default file into
    // the folder set here.
    SetShellUserProfileDir(dir);
    ini = home.path() + "/sampling.ini";
    ASSERT_FALSE(GetGeneralINIFile().IsEmpty());  // written from the defaults
    help = std::make_shared<host::HelpRecord>();
    helpFactory = com::ObjectNoLock<HelpFactory>::Create(help);
    // With the factory registered under the add-in's class id, a page that creates the help add-in
    // in this process gets the recording one.
    ASSERT_EQ(CoRegisterClassObject(CLSID_PrHelpAddin, helpFactory, CLSCTX_INPROC_SERVER, 0, &helpCookie), S_OK);
    site = com::ObjectNoLock<RecordingSite>::Create();
    ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)),
                               "Options - Sampling", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 440, 340, nullptr,
                               nullptr));
  }
  // Takes the page down in the reverse order of Open: deactivated while its parent frame exists,
  // then parted from the site, then released. Tests that close their page themselves set the
  // pointer to null, which skips this step.
  void TearDown() override {
    if (page) {
      page->Deactivate();
      page->SetPageSite(nullptr);
      page->Release();
    }
    frame.DestroyWindow();
    CoRevokeClassObject(helpCookie);
    helpFactory->Release();
    site->Release();
  }
  // Writes each entry into the settings file.
  struct Entry {
    std::string section, key, value;
  };
  // Writes all entries with a single run of the outside script, as "set", the file, then section,
  // key and value for each. It bypasses the settings code under test and can also play another
  // program writing while a page is open.
  void Fixture(const std::vector<Entry>& entries) {
    std::vector<std::string> args{"set", ini};
    for (const Entry& e : entries) args.insert(args.end(), {e.section, e.key, e.value});
    ASSERT_EQ(Ini(std::move(args)), "");
  }
  // Creates, sites and activates a page; its window object.
  SamPropertyPage* Open(const CLSID& clsid) {
    // The interface goes into the fixture's member, so TearDown can still clean up when a test
    // stops early. The returned object is the window behind that interface and is not to be
    // released separately.
    EXPECT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<IPropertyPage>(), reinterpret_cast<void**>(&page)),
        S_OK);
    if (!page) return nullptr;
    EXPECT_EQ(page->SetPageSite(site), S_OK);
    PROPPAGEINFO info{};
    EXPECT_EQ(page->GetPageInfo(&info), S_OK);
    // GetPageInfo allocates both texts with the COM task allocator and leaves them to the caller;
    // CoTaskMemFree accepts null.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
    // The options dialog sizes itself to its page, with a margin.
    CRect window, client;
    frame.GetWindowRect(&window);
    frame.GetClientRect(&client);
    // The difference between window and client size is the frame's border and caption. The added
    // 16 is the margin of 8 on each side that the rectangle below leaves around the page.
    frame.SetWindowPos(nullptr, 20, 20, info.size.cx + 16 + window.Width() - client.Width(),
                       info.size.cy + 16 + window.Height() - client.Height(), SWP_NOZORDER);
    const RECT r{8, 8, 8 + info.size.cx, 8 + info.size.cy};
    EXPECT_EQ(page->Activate(frame.m_hWnd, &r, FALSE), S_OK);
    EXPECT_EQ(page->Show(SW_SHOW), S_OK);
    // The page's dialog is the frame's first child window, which works because an earlier page is
    // deactivated before the next is opened. The permanent handle map then yields the page's own
    // object and not a temporary wrapper.
    HWND dialog = ::GetWindow(frame.m_hWnd, GW_CHILD);
    return dynamic_cast<SamPropertyPage*>(CWnd::FromHandlePermanent(dialog));
  }
  // The tree item reached by following texts from the root level.
  static HTREEITEM Item(SamPropertyPage* p, const std::vector<std::string>& path) {
    CTreeCtrl& tree = p->Tree();
    HTREEITEM item = tree.GetRootItem();
    HTREEITEM found = nullptr;
    // Searches one level for each text, then goes down to the children of the match. For
    // {"Sampling Views", "Display sample counts"} it finds the root item first and then looks
    // among its children; a text with no match ends the search with null.
    for (const std::string& text : path) {
      while (item && std::string(static_cast<LPCTSTR>(tree.GetItemText(item))) != text)
        item = tree.GetNextSiblingItem(item);
      if (!item) return nullptr;
      found = item;
      item = tree.GetChildItem(item);
    }
    return found;
  }
  static int Image(SamPropertyPage* p, HTREEITEM item) {
    PrOptionNode* node = item ? p->Tree().NodeOf(item) : nullptr;
    // Images run from 0 to 4, so -1 for a missing item can't be mistaken for a real one in a
    // comparison.
    return node ? node->GetImageIndex() : -1;
  }
  static void Click(SamPropertyPage* p, HTREEITEM item) {
    ASSERT_NE(item, nullptr);
    // Scrolls the item into view first; the rectangle query fails for an item that isn't visible,
    // and the click needs a point on the screen.
    p->Tree().EnsureVisible(item);
    CRect label;
    // TRUE asks for the rectangle of the text alone, so its centre lies on the label and not in
    // the empty part of the row.
    ASSERT_TRUE(p->Tree().GetItemRect(item, &label, TRUE));
    POINT at{label.CenterPoint().x, label.CenterPoint().y};
    ::ClientToScreen(p->Tree().m_hWnd, &at);
    window::input::MouseButton(WM_LBUTTONDOWN, at);
    window::input::MouseButton(WM_LBUTTONUP, at);
    // Lets the page handle the click before the caller looks at the tree, the site or the
    // settings.
    window::PumpUntilIdle();
  }
  static std::string ComboText(SamPropertyPage* p) {
    CString text;
    const int i = p->Combo().GetCurSel();
    // Without a selection the index is negative and the text stays empty, which the tests see as
    // no entry chosen.
    if (i >= 0) p->Combo().GetLBText(i, text);
    return static_cast<LPCTSTR>(text);
  }
  static std::vector<std::string> ComboEntries(SamPropertyPage* p) {
    std::vector<std::string> out;
    for (int i = 0; i < p->Combo().GetCount(); ++i) {
      CString text;
      p->Combo().GetLBText(i, text);
      out.emplace_back(static_cast<LPCTSTR>(text));
    }
    return out;
  }
  void Render(const std::string& name) {
    const gdi::Image image = gdi::RenderWindow(frame.m_hWnd);
    ASSERT_GT(image.width, 0);
    std::map<COLORREF, int> colours;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) ++colours[image.At(x, y)];
    // Counting distinct colours catches a blank or barely painted page without tying the test to
    // exact pixels.
    EXPECT_GT(colours.size(), 3u) << "a picture of more than a background";
    std::string error;
    ASSERT_TRUE(gdi::WritePng(image, testkit::ProgramFolder() + "/../" + name, &error)) << error;
  }

  testkit::ScratchHome home{"maltroveai-pages"};
  std::string ini;
  std::shared_ptr<host::HelpRecord> help;
  com::ObjectNoLock<HelpFactory>* helpFactory = nullptr;
  DWORD helpCookie = 0;
  com::ObjectNoLock<RecordingSite>* site = nullptr;
  CWnd frame;
  // The one reference the fixture owns. A test that opens several pages must release it and set it
  // to null before the next Open, or TearDown would release it again.
  IPropertyPage* page = nullptr;
};

TEST_F(PagesTest, GeneralOffersTheMarkedThemesAndFallsBackToTheFirstTheme) {
  // Threads is a real theme but lacks the 0x20000000 flag that puts a theme on this page, so it
  // falls back just as the empty and the unknown name do.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Modules", "Modules"}, {"Threads", "Processes"}, {"", "Processes"}, {"Bogus", "Processes"}};
  for (const auto& [stored, shown] : cases) {
    Fixture({{"General", "Default Theme", stored}});
    SamPropertyPage* p = Open(maltroveai::CLSID_SamGeneralPP);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ComboEntries(p), (std::vector<std::string>{"Modules", "Processes"})) << stored;
    EXPECT_EQ(ComboText(p), shown) << stored;
    // Nothing was chosen by hand, yet Apply stores what the combo box shows: a stored "Threads"
    // becomes "Processes" in the file.
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ((Dump(ini)[{"general", "Default Theme"}]), shown) << "Apply writes the selected entry";
    page->Deactivate();
    page->Release();
    page = nullptr;
  }
}

TEST_F(PagesTest, GeneralThreadOptionShowsItsRadioAndApplyWritesTheStoredValueBack) {
  struct Case {
    std::string stored;
    int shown;  // 4, 5, or 0 for none
    std::string written;
  };
  // The stored 3 matches neither radio button but is kept and written back as 3. The unreadable
  // "x" is loaded as 1, so it shows the first button and is written as "1".
  const std::vector<Case> cases = {{"1", 4, "1"}, {"2", 5, "2"}, {"3", 0, "3"}, {"x", 4, "1"}};
  for (const Case& c : cases) {
    Fixture({{"General", "Thread Display Option", c.stored}});
    SamPropertyPage* p = Open(maltroveai::CLSID_SamGeneralPP);
    ASSERT_NE(p, nullptr);
    HTREEITEM on = Item(p, {"Sampling Views", "Threading Information", "Display thread information"});
    HTREEITEM off = Item(p, {"Sampling Views", "Threading Information", "Don't display thread information"});
    ASSERT_TRUE(on && off);
    // The 4 and 5 compared with c.shown name the radio buttons, while the 3 and 4 on the right are
    // tree images for chosen and not chosen. For "2" the first line expects image 4 and the second
    // image 3.
    EXPECT_EQ(Image(p, on), c.shown == 4 ? 3 : 4) << c.stored;
    EXPECT_EQ(Image(p, off), c.shown == 5 ? 3 : 4) << c.stored;
    for (int i = 0; i < 2; ++i) {  // twice: the page keeps its own choice
      EXPECT_EQ(page->Apply(), S_OK);
      EXPECT_EQ((Dump(ini)[{"general", "Thread Display Option"}]), c.written) << c.stored << " apply " << i;
    }
    page->Deactivate();
    page->Release();
    page = nullptr;
  }
}

TEST_F(PagesTest, GeneralLoadsEveryValueAndApplyWritesTheTreeAsToggled) {
  // Yes and No are mixed, so an option bound to the wrong key is likely to show the wrong image.
  // Each radio pair shares one setting: "Reuse Window" set to Yes gives 3 for the existing window
  // and 4 for the new one.
  Fixture({{"General", "Remember settings", "No"},
           {"General", "BarChart Auto Scaling", "Yes"},
           {"General", "Display TBx Name", "No"},
           {"General", "Display PID as Hex", "Yes"},
           {"General", "Display TID as Hex", "No"},
           {"General", "Display Samples", "Yes"},
           {"General", "Caculate Events Percentage", "No"},
           {"General", "Reuse Window", "Yes"},
           {"General", "Tabbed Window", "No"}});
  SamPropertyPage* p = Open(maltroveai::CLSID_SamGeneralPP);
  ASSERT_NE(p, nullptr);
  // Taken after the page has loaded and before any click, so the comparison at the end shows only
  // what Apply wrote.
  const IniMap before = Dump(ini);
  struct Row {
    std::vector<std::string> path;
    int image;  // as loaded
  };
  const std::string root = "Sampling Views";
  const std::vector<Row> rows = {
      {{root, "Remember last view settings/state"}, 2},
      {{root, "Enable auto scaling in bar-chart"}, 1},
      {{root, "Display tb5 file name in Legend"}, 2},
      {{root, "Display Process ID value in HEX format"}, 1},
      {{root, "Display Thread ID value in HEX format"}, 2},
      {{root, "Display sample counts"}, 1},
      {{root, "Display sample percentages"}, 2},
      {{root, "Drill-down operations", "Reuse existing window"}, 3},
      {{root, "Drill-down operations", "Open new window"}, 4},
      {{root, "Open view as", "A new window"}, 3},
      {{root, "Open view as", "Tabbed with parent window"}, 4},
      {{root}, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(Image(p, Item(p, r.path)), r.image) << r.path.back();

  Click(p, Item(p, {root, "Display Thread ID value in HEX format"}));
  Click(p, Item(p, {root, "Display sample counts"}));
  Click(p, Item(p, {root, "Open view as", "Tabbed with parent window"}));
  Click(p, Item(p, {root, "Drill-down operations", "Open new window"}));
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  ASSERT_EQ(page->Apply(), S_OK);
  // The four clicked settings come out reversed, such as thread ids from No to Yes, and the other
  // five keep their values. An extra or missing write would make the maps differ.
  EXPECT_EQ(Changed(before, Dump(ini)), (IniMap{{{"general", "Display TID as Hex"}, "Yes"},
                                                {{"general", "Display Samples"}, "No"},
                                                {{"general", "Tabbed Window"}, "Yes"},
                                                {{"general", "Reuse Window"}, "No"}}));
}

TEST_F(PagesTest, HotspotLogScalingUnderClassChangesOnlyThatSection) {
  SamPropertyPage* p = Open(maltroveai::CLSID_SamHotSpotPP);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ComboEntries(p), (std::vector<std::string>{"Horizontal Bar Chart", "Table"}));
  const IniMap before = Dump(ini);
  // No fixture sets this value, so the test reads the default and later expects its opposite. The
  // access throws if the key is absent, which also shows that the defaults contain it.
  const std::string old = before.at({"hotspots-horizontal bar chart-class", "LogScale"});
  HTREEITEM log = Item(p, {"Hotspot View", "Group by Class", "Horizontal Bar Chart", "Log scaling"});
  ASSERT_NE(log, nullptr);
  Click(p, log);
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(Changed(before, Dump(ini)),
            (IniMap{{{"hotspots-horizontal bar chart-class", "LogScale"}, old == "Yes" ? "No" : "Yes"}}));
}

TEST_F(PagesTest, ModuleHierarchicalTableLandsInTheTableSection) {
  Fixture({{"Modules-Table", "Hierarchical Grid", "No"}});
  SamPropertyPage* p = Open(maltroveai::CLSID_SamModulePP);
  ASSERT_NE(p, nullptr);
  const IniMap before = Dump(ini);
  Click(p, Item(p, {"Module View", "Table", "Display modules in a hierarchical tree view"}));
  ASSERT_EQ(page->Apply(), S_OK);
  const IniMap after = Dump(ini);
  EXPECT_EQ(Changed(before, after), (IniMap{{{"modules-table", "Hierarchical Grid"}, "Yes"}}));
  // The same option has no place among the bar chart's settings, so the key must not turn up there
  // even with an unchanged value.
  EXPECT_EQ(after.count({"modules-horizontal bar chart", "Hierarchical Grid"}), 0u);
}

TEST_F(PagesTest, ViewPagesShowTheStoredPresentationAndApplyOverwritesChangesMadeMeanwhile) {
  Fixture(
      {{"Threads-General", "Default Presentation", "Horizontal Bar Chart"}, {"Threads-General", "Legend Table", "No"}});
  SamPropertyPage* p = Open(maltroveai::CLSID_SamThreadPP);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ComboText(p), "Horizontal Bar Chart");
  // Someone else writes while the page is open; Apply writes the page's values.
  Fixture({{"Threads-General", "Legend Table", "Yes"}, {"Threads-General", "Default Presentation", "Table"}});
  ASSERT_EQ(page->Apply(), S_OK);
  // Not const, because the bracket access below would insert an empty value for a missing key; the
  // comparison then fails instead of failing to compile.
  IniMap after = Dump(ini);
  EXPECT_EQ((after[{"threads-general", "Default Presentation"}]), "Horizontal Bar Chart");
  EXPECT_EQ((after[{"threads-general", "Legend Table"}]), "No");

  // A name no presentation has: the first presentation of the first theme.
  page->Deactivate();
  page->Release();
  page = nullptr;
  // The fallback is the presentation with id 0, the table, and not the one used last.
  Fixture({{"Processes-General", "Default Presentation", "Bogus"}});
  p = Open(maltroveai::CLSID_SamProcessPP);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ComboText(p), "Table");
}

TEST_F(PagesTest, DirtyNoticesFollowTheComboTheTreeAndApply) {
  SamPropertyPage* p = Open(maltroveai::CLSID_SamGeneralPP);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE) << "loading is no change";
  EXPECT_TRUE(site->changes.empty());
  // Entry 1 is "Processes", since the list is in alphabetical order. The site gets 3 for a change
  // made by the user and 0 once Apply has stored it.
  window::input::ChooseListItem(p->Combo().m_hWnd, 1);
  EXPECT_EQ(site->changes, (std::vector<DWORD>{3}));
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(site->changes, (std::vector<DWORD>{3, 0}));
  Click(p, Item(p, {"Sampling Views", "Display sample counts"}));
  EXPECT_EQ(site->changes, (std::vector<DWORD>{3, 0, 3}));
  // The space bar on the selected item toggles and marks the page too.
  page->Apply();
  ::SetFocus(p->Tree().m_hWnd);
  // Keys go to the window with the focus, hence the SetFocus just before; without it the tree
  // would not see the space bar.
  window::input::KeyDown(VK_SPACE);
  window::input::KeyUp(VK_SPACE);
  window::PumpUntilIdle();
  EXPECT_EQ(site->changes, (std::vector<DWORD>{3, 0, 3, 0, 3}));
}

TEST_F(PagesTest, WhatsThisAsksTheHelpServiceForTheControlsTopic) {
  SamPropertyPage* p = Open(maltroveai::CLSID_SamGeneralPP);
  ASSERT_NE(p, nullptr);
  struct Case {
    int control;
    LONG topic;
  };
  // The last case is a control without a topic of its own: the help service is still asked, with
  // topic 0.
  for (const Case& c : {Case{201, 1331}, Case{204, 1332}, Case{65535, 0}}) {
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = c.control;
    // Sent and not posted, so the help call is already in the record when this returns.
    EXPECT_EQ(::SendMessageA(p->m_hWnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), 0);
    ASSERT_FALSE(help->calls.empty());
    const host::HelpCall& call = help->calls.back();
    EXPECT_TRUE(call.whatsThis);
    EXPECT_EQ(call.path, u"Sampling.chm::/Sampling_Whats_This.txt");
    EXPECT_EQ(call.controlId, c.control);
    EXPECT_EQ(call.topic, c.topic) << c.control;
    EXPECT_EQ(call.flag, 0);
    // An optional automation argument that is left out travels as an error variant holding
    // DISP_E_PARAMNOTFOUND, and that pair is what the record must show.
    EXPECT_EQ(call.optionalType, VT_ERROR);
    EXPECT_EQ(call.optionalCode, DISP_E_PARAMNOTFOUND);
  }
  EXPECT_EQ(help->calls.size(), 3u);
}

TEST_F(PagesTest, PageInformationAndGroupsOfTheFivePages) {
  struct Case {
    const CLSID* clsid;
    std::string title;
    DWORD context;
    std::string group;
  };
  const std::vector<Case> cases = {{&maltroveai::CLSID_SamGeneralPP, "Sampling", 1300, ""},
                                   {&maltroveai::CLSID_SamProcessPP, "Process View", 1305, "Sampling"},
                                   {&maltroveai::CLSID_SamThreadPP, "Thread View", 1310, "Sampling"},
                                   {&maltroveai::CLSID_SamModulePP, "Module View", 1315, "Sampling"},
                                   {&maltroveai::CLSID_SamHotSpotPP, "Hotspot View", 1320, "Sampling"}};
  for (const Case& c : cases) {
    // A local pointer, because these pages are neither sited nor activated: title, size and group
    // have to be available before that.
    IPropertyPage* pp = nullptr;
    ASSERT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<IPropertyPage>(),
                               reinterpret_cast<void**>(&pp)),
              S_OK);
    PROPPAGEINFO info{};
    ASSERT_EQ(pp->GetPageInfo(&info), S_OK);
    EXPECT_EQ(Utf16ToUtf8(info.pszTitle), c.title);
    EXPECT_EQ(Utf16ToUtf8(info.pszHelpFile), "Sampling.chm");
    EXPECT_EQ(info.dwHelpContext, c.context);
    EXPECT_GT(info.size.cx, 274);  // dialog units to pixels
    EXPECT_GT(info.size.cy, 184);
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
    IPrPageGroup* group = nullptr;
    ASSERT_EQ(pp->QueryInterface(IidOf<IPrPageGroup>(), reinterpret_cast<void**>(&group)), S_OK);
    EXPECT_EQ(group->GetPageGroup(nullptr), E_POINTER);
    BSTR text = nullptr;
    ASSERT_EQ(group->GetPageGroup(&text), S_OK);
    // The general page belongs to no group, but it must still return an empty string and not a
    // null one.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Utf16ToUtf8(text), c.group);
    // The group text is a BSTR and is freed as one, unlike the page information's texts, which
    // come from the task allocator.
    SysFreeString(text);
    group->Release();
    IUnknown* other = nullptr;
    // A page is not its own site; asking it for the site's interface must be refused, which leaves
    // no reference to release.
    EXPECT_EQ(pp->QueryInterface(IidOf<IPropertyPageSite>(), reinterpret_cast<void**>(&other)), E_NOINTERFACE);
    pp->Release();
  }
}

TEST_F(PagesTest, RendersEachPage) {
  struct Case {
    const CLSID* clsid;
    const char* png;
    const char* root;
  };
  for (const Case& c : {Case{&maltroveai::CLSID_SamGeneralPP, "page_general.png", "Sampling Views"},
                        Case{&maltroveai::CLSID_SamProcessPP, "page_process.png", "Process View"},
                        Case{&maltroveai::CLSID_SamThreadPP, "page_thread.png", "Thread View"},
                        Case{&maltroveai::CLSID_SamModulePP, "page_module.png", "Module View"},
                        Case{&maltroveai::CLSID_SamHotSpotPP, "page_hotspot.png", "Hotspot View"}}) {
    SamPropertyPage* p = Open(*c.clsid);
    ASSERT_NE(p, nullptr);
    // Checks that the page's own tree is filled before the picture is taken, so an image of the
    // wrong page can't pass.
    EXPECT_NE(Item(p, {c.root}), nullptr);
    Render(c.png);
    page->Deactivate();
    page->Release();
    page = nullptr;
  }
}

}  // namespace
