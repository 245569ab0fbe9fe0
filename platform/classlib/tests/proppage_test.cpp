// A property page over a dialog template in a frame window: page
// information at the template font's base units, activation as a child at
// the given rectangle, the dirty state told to the site on each change,
// Apply, and the page rendered inside its frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "classlib/module.h"
#include "classlib/proppage.h"
#include "com/object.h"
#include "com/runtime.h"
#include "gdi/render.h"
#include "testkit/page_site.h"
#include "testkit/testkit.h"

namespace {

using RecordingSite = testkit::RecordingPageSite;

// Counts the calls to OnInitDialog and OnApply and samples the dirty flag inside OnApply, so a
// test can tell how often, and in which state, the base class made them.
class ColourPage : public COlePropertyPage {
 public:
  ColourPage() : COlePropertyPage(141, 142) { SetHelpInfo(143, 1305); }
  BOOL OnInitDialog() override {
    ++inits;
    for (const char* s : {"Red", "Green", "Blue"})
      SendDlgItemMessageA(m_hWnd, 201, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // The index is zero-based, so 1 selects "Green". This text and the tick below give the
    // rendering test something black to find.
    SendDlgItemMessageA(m_hWnd, 201, CB_SETCURSEL, 1, 0);
    CheckDlgButton(m_hWnd, 203, BST_CHECKED);
    return TRUE;
  }
  void OnApply() override {
    ++applies;
    dirtyDuringApply = IsModified();
  }
  int inits = 0;
  int applies = 0;
  BOOL dirtyDuringApply = FALSE;
};

struct PropertyPageTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)), "Options",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 360, 260, nullptr, nullptr));
    // The fixture owns this reference and TearDown returns it. TearDown also runs when SetUp stops
    // early, which is why it checks for null.
    site = com::ObjectNoLock<RecordingSite>::Create();
    ASSERT_NE(site, nullptr);
  }
  void TearDown() override {
    frame.DestroyWindow();
    if (site) site->Release();
  }
  // Declared first so that the module state is in force before the other members are built and is
  // restored after they are gone.
  AFX_MAINTAIN_STATE2 state{AfxGetStaticModuleState()};
  testkit::ScratchHome home{"classlib-proppage"};
  CWnd frame;
  com::ObjectNoLock<RecordingSite>* site = nullptr;
};

std::string Narrow(LPOLESTR text) { return text ? Utf16ToUtf8(text) : std::string("<null>"); }

TEST_F(PropertyPageTest, PageInfoGivesTitleHelpAndTheTemplateSizeInPixels) {
  ColourPage page;
  EXPECT_EQ(page.GetPageInfo(nullptr), E_POINTER);
  PROPPAGEINFO info{};
  // Asked before any window exists, so the page has to work out its size from the template alone.
  ASSERT_EQ(page.GetPageInfo(&info), S_OK);
  EXPECT_EQ(Narrow(info.pszTitle), "Page Title");
  EXPECT_EQ(Narrow(info.pszHelpFile), "Page.chm");
  EXPECT_EQ(info.pszDocString, nullptr);
  EXPECT_EQ(info.dwHelpContext, 1305u);
  // The same size the window system gives the template's rectangle in the
  // page's own window.
  const RECT r{0, 0, 300, 200};
  ASSERT_EQ(page.Activate(frame.m_hWnd, &r, FALSE), S_OK);
  // The template's size in dialog units. MapDialogRect scales it by the font of the live page, and
  // the result must match what was computed without a window.
  RECT units{0, 0, 160, 90};
  ASSERT_TRUE(MapDialogRect(page.m_hWnd, &units));
  EXPECT_EQ(info.size.cx, units.right);
  EXPECT_EQ(info.size.cy, units.bottom);
  // Rules out a size handed back in dialog units without scaling.
  EXPECT_GT(info.size.cx, 160);
  // The strings in PROPPAGEINFO come from the COM task allocator and belong to the caller.
  CoTaskMemFree(info.pszTitle);
  CoTaskMemFree(info.pszHelpFile);
  page.Deactivate();
}

TEST_F(PropertyPageTest, ActivatesAsAChildAtTheRectangleAndDeactivates) {
  ColourPage page;
  const RECT r{8, 6, 308, 206};
  // Show and Move need a window, so they fail until Activate has made one.
  EXPECT_EQ(page.Show(SW_SHOW), E_UNEXPECTED) << "no window yet";
  EXPECT_EQ(page.Move(&r), E_UNEXPECTED);
  EXPECT_EQ(page.Activate(frame.m_hWnd, nullptr, FALSE), E_POINTER);
  ASSERT_EQ(page.Activate(frame.m_hWnd, &r, FALSE), S_OK);
  EXPECT_EQ(page.inits, 1);
  EXPECT_EQ(page.Activate(frame.m_hWnd, &r, FALSE), E_UNEXPECTED) << "already active";
  EXPECT_EQ(::GetParent(page.m_hWnd), frame.m_hWnd);
  EXPECT_TRUE(GetWindowLongA(page.m_hWnd, GWL_STYLE) & WS_CHILD);
  // GetWindowRect answers in screen coordinates. Mapping both corners into the frame's client area
  // makes them comparable with the rectangle passed in: left 8 and right 308 give a width of 300.
  RECT placed{};
  ::GetWindowRect(page.m_hWnd, &placed);
  ::MapWindowPoints(nullptr, frame.m_hWnd, reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.left, 8);
  EXPECT_EQ(placed.top, 6);
  EXPECT_EQ(placed.right - placed.left, 300);
  const RECT moved{20, 10, 320, 210};
  EXPECT_EQ(page.Move(&moved), S_OK);
  ::GetWindowRect(page.m_hWnd, &placed);
  ::MapWindowPoints(nullptr, frame.m_hWnd, reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.left, 20);
  EXPECT_EQ(page.Show(SW_HIDE), S_OK);
  EXPECT_FALSE(::IsWindowVisible(page.m_hWnd));
  // Kept so the old handle can still be tested after Deactivate.
  HWND made = page.m_hWnd;
  EXPECT_EQ(page.Deactivate(), S_OK);
  EXPECT_FALSE(::IsWindow(made));
  EXPECT_EQ(page.Deactivate(), E_UNEXPECTED);
  // Again, from the template once more.
  ASSERT_EQ(page.Activate(frame.m_hWnd, &r, FALSE), S_OK);
  // The counter is never reset, so 2 shows that the second activation ran OnInitDialog on a new
  // window.
  EXPECT_EQ(page.inits, 2);
}

TEST_F(PropertyPageTest, TellsTheSiteOfEachChangeOfTheDirtyStateAndApplyClearsIt) {
  ColourPage page;
  ASSERT_EQ(page.SetPageSite(site), S_OK);
  EXPECT_EQ(page.SetPageSite(site), E_UNEXPECTED) << "a second site without taking the first away";
  EXPECT_EQ(page.IsPageDirty(), S_FALSE);
  struct Step {
    BOOL set;
    HRESULT dirty;
    // The whole history of notices up to this step, not just those the step adds.
    std::vector<DWORD> told;
  };
  const DWORD kDirty = PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE;
  const std::vector<Step> steps = {{TRUE, S_OK, {kDirty}},
                                   {TRUE, S_OK, {kDirty}},  // no change, nothing told
                                   {FALSE, S_FALSE, {kDirty, 0}},
                                   {FALSE, S_FALSE, {kDirty, 0}},
                                   {TRUE, S_OK, {kDirty, 0, kDirty}}};
  // Only a change of state adds a notice: setting TRUE twice leaves one entry, the first FALSE
  // appends 0, the second nothing, and the last TRUE makes three.
  for (const Step& s : steps) {
    page.SetModifiedFlag(s.set);
    EXPECT_EQ(page.IsPageDirty(), s.dirty);
    EXPECT_EQ(site->changes, s.told);
  }
  EXPECT_EQ(kDirty, 3u);
  EXPECT_EQ(page.Apply(), S_OK);
  EXPECT_EQ(page.applies, 1);
  EXPECT_TRUE(page.dirtyDuringApply) << "the values are written while the page is still dirty";
  EXPECT_EQ(page.IsPageDirty(), S_FALSE);
  // Clearing the flag in Apply appends 0 as the fourth notice. The second Apply finds the page
  // clean, so the count stays at 4.
  EXPECT_EQ(site->changes.back(), 0u);
  EXPECT_EQ(page.Apply(), S_OK) << "a clean page applies too";
  EXPECT_EQ(page.applies, 2);
  EXPECT_EQ(site->changes.size(), 4u) << "no second clean notice";
  EXPECT_EQ(page.SetPageSite(nullptr), S_OK);
  page.SetModifiedFlag(TRUE);
  EXPECT_EQ(site->changes.size(), 4u) << "a page without a site tells no one";
  EXPECT_EQ(page.Help(u"C:\\help"), E_NOTIMPL);
  // The site serves here merely as a convenient COM object to hand to the page.
  IUnknown* objects[] = {site};
  EXPECT_EQ(page.SetObjects(1, objects), S_OK);
  EXPECT_EQ(page.GetPageObject(0), static_cast<IUnknown*>(site));
  // A null array is an error only when the count promises objects; with a count of 0 it empties
  // the list.
  EXPECT_EQ(page.SetObjects(1, nullptr), E_POINTER);
  EXPECT_EQ(page.SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(page.GetObjectCount(), 0u);
}

TEST_F(PropertyPageTest, RendersInsideItsFrame) {
  ColourPage page;
  PROPPAGEINFO info{};
  ASSERT_EQ(page.GetPageInfo(&info), S_OK);
  // The strings are not used here but still have to be freed.
  CoTaskMemFree(info.pszTitle);
  CoTaskMemFree(info.pszHelpFile);
  // Exactly the size the page asked for, moved by 6 pixels, so that no control is cut off.
  const RECT r{6, 6, 6 + info.size.cx, 6 + info.size.cy};
  ASSERT_EQ(page.Activate(frame.m_hWnd, &r, FALSE), S_OK);
  ASSERT_EQ(page.Show(SW_SHOW), S_OK);
  const gdi::Image image = gdi::RenderWindow(frame.m_hWnd);
  ASSERT_GT(image.width, 0);
  // The check box's tick and the combo box's text are drawn in black.
  int dark = 0;
  // The test asks only for a lower bound, since the exact number of black pixels depends on how
  // the glyphs are drawn.
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.At(x, y) == RGB(0, 0, 0)) ++dark;
  EXPECT_GT(dark, 50);
  std::string error;
  // Written one level above the program's folder, so the rendered page can be looked at after the
  // run.
  ASSERT_TRUE(gdi::WritePng(image, testkit::ProgramFolder() + "/../classlib_property_page.png", &error)) << error;
}

}  // namespace
