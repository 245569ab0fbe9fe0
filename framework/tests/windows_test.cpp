// Framework windows: the hidden window, hook chains and the active
// presentation, the creation helpers, paths, the system version, and the
// tooltip agent on a manual clock against a recording tooltip window.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fixtures.h"
#include "controls/models.h"
#include "os/file.h"

namespace {

// A plain window whose procedure records the messages that reach it.
std::vector<std::string> gTrail;
// WM_USER leaves "window" in the trail, so that entry proves a message got through the whole hook
// chain down to the window itself.
LRESULT CALLBACK_Plain(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) gTrail.push_back("window");
  return DefWindowProcA(h, m, w, l);
}
HWND PlainWindow(HWND parent = nullptr) {
  // The flag lasts for the whole process because a class name can be registered once; a second
  // RegisterClassA with the same name would fail.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = CALLBACK_Plain;
    wc.lpszClassName = "fixture plain";
    RegisterClassA(&wc);
    registered = true;
  }
  // With a parent the window becomes a child of it, without one a top-level window; both are
  // visible from the start.
  return CreateWindowExA(0, "fixture plain", "", parent ? WS_CHILD | WS_VISIBLE : WS_VISIBLE, 0, 0, 50, 50, parent,
                         nullptr, nullptr, nullptr);
}

// Writes its name before it calls the base class, which passes the message on. The trail therefore
// lists the hooks in the order they were entered, not the order they returned.
class Named : public CSubclassWnd {
 public:
  explicit Named(std::string name) : name_(std::move(name)) {}
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_USER) gTrail.push_back(name_);
    // Recorded so that the destroy test can tell a hook that was detached in time from one that
    // still received this message.
    if (m == WM_NCDESTROY) gTrail.push_back(name_ + " saw ncdestroy");
    return CSubclassWnd::WindowProc(m, w, l);
  }

 private:
  std::string name_;
};

TEST(Hooks, ChainRunsNewestFirstAndUnhooksFromAnyPlace) {
  struct Case {
    const char* what;
    int unhook;  // index into a, b, c (c is newest), -1 none
    std::vector<std::string> trail;
  };
  // The hooks are attached in the order a, b, c, so a message visits c, b, a and then the window.
  // Detaching b, for example, must join its neighbours and leave c, a, window.
  const Case cases[] = {
      {"three hooks", -1, {"c", "b", "a", "window"}},
      {"oldest unhooked", 0, {"c", "b", "window"}},
      {"middle unhooked", 1, {"c", "a", "window"}},
      {"newest unhooked", 2, {"b", "a", "window"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND w = PlainWindow();
    // Taken before the first hook goes on, to compare with the procedure found after the last one
    // comes off.
    const LONG_PTR own = GetWindowLongPtrA(w, GWLP_WNDPROC);
    Named a("a"), b("b"), cc("c");
    a.AttachHook(w);
    b.AttachHook(w);
    cc.AttachHook(w);
    Named* hooks[] = {&a, &b, &cc};
    // Attaching to null is how a hook detaches. The index follows the order in hooks, so 0 is the
    // oldest.
    if (c.unhook >= 0) hooks[c.unhook]->AttachHook(nullptr);
    // The trail is global and still holds the entries of the previous case.
    gTrail.clear();
    SendMessageA(w, WM_USER, 0, 0);
    EXPECT_EQ(gTrail, c.trail);
    // In three of the four cases one hook is already detached here, so this also checks that
    // detaching twice does no harm to the others.
    for (Named* h : hooks) h->AttachHook(nullptr);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), own);  // restored when the last one goes
    EXPECT_EQ(CSubclassWnd::FirstHook(w), nullptr);
    DestroyWindow(w);
  }
}

// The hooks live on the heap and outlive the window. Destroying the window has to detach them and
// clear their handles, so that deleting them afterwards has no window left to touch.
TEST(Hooks, NcDestroyUnhooksEveryHookBeforeTheWindowGoes) {
  HWND w = PlainWindow();
  auto* a = new Named("a");
  auto* b = new Named("b");
  a->AttachHook(w);
  b->AttachHook(w);
  gTrail.clear();
  DestroyWindow(w);
  EXPECT_EQ(gTrail, std::vector<std::string>{});  // no hook sees WM_NCDESTROY itself
  EXPECT_EQ(a->GetHookedWindow(), nullptr);
  EXPECT_EQ(b->GetHookedWindow(), nullptr);
  EXPECT_EQ(CSubclassWnd::FirstHook(w), nullptr);
  delete a;
  delete b;
}

TEST_F(FrameworkTest, HiddenWindowIsMadeOnceAndNeverShown) {
  SFGenericCWnd* hidden = SFGenericCWnd::Instance();
  EXPECT_EQ(hidden, SFGenericCWnd::Instance());
  ASSERT_NE(hidden->GetHandle(), nullptr);
  EXPECT_TRUE(::IsWindow(hidden->GetHandle()));
  EXPECT_FALSE(::IsWindowVisible(hidden->GetHandle()));
  EXPECT_EQ(::GetParent(hidden->GetHandle()), nullptr);
  // Compares the id the object keeps with the id the window system holds for the same window.
  EXPECT_EQ(static_cast<int>(hidden->GetCtrlID()), ::GetDlgCtrlID(hidden->GetHandle()));
  EXPECT_TRUE(hidden->GetCWnd()->IsKindOf(CRuntimeClass::FromName("Window")));
  // Copied out first, because after Cleanup the object can no longer be asked for its handle.
  HWND h = hidden->GetHandle();
  SFGenericCWnd::Cleanup();
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_EQ(SFGenericCWnd::m_pInstance, nullptr);
}

// Covers the window going away behind the owner's back: the object and its CWnd have to stay, both
// with a null handle, until Cleanup takes them.
TEST_F(FrameworkTest, HiddenWindowDestroyedFromOutsideLeavesAnObjectWithNoHandle) {
  SFGenericCWnd* hidden = SFGenericCWnd::Instance();
  HWND h = hidden->GetHandle();
  ASSERT_TRUE(::IsWindow(h));
  ::DestroyWindow(h);  // not through Cleanup: the window goes, its object stays owned by the framework
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_EQ(hidden->GetHandle(), nullptr);
  ASSERT_NE(hidden->GetCWnd(), nullptr);
  EXPECT_EQ(hidden->GetCWnd()->GetSafeHwnd(), nullptr);
  SFGenericCWnd::Cleanup();  // the object goes once
  EXPECT_EQ(SFGenericCWnd::m_pInstance, nullptr);
  // The next use makes a new window.
  EXPECT_TRUE(::IsWindow(SFGenericCWnd::Instance()->GetHandle()));
}

TEST_F(FrameworkTest, PresentationHookTracksTheActivePresentation) {
  SFComponentRepository::Instance()->AddComponentFab(new Factory(nullptr, ".tb", kFactoryId, "f"));
  SFDataSource* ds = SFComponentRepository::Instance()->GetSFDataSource(NewDataObject("r", nullptr));
  CWnd* view =
      ds->QueryPresentation(NewDataObject("r", new SFCreateContext(0, 0, false, false, false, nullptr)), 0, true);
  ASSERT_NE(view, nullptr);
  // Kept to read the activation counter, which the later checks compare before and after a focus
  // change.
  auto* record = static_cast<TableView*>(view)->record.get();
  HWND frame = PlainWindow();
  view->SetParent(CWnd::FromHandle(frame));  // as the viewer moves it into its window
  HWND other = PlainWindow(frame);
  // Starts with no active presentation, so the first step has to set it rather than find it set.
  SFSetActivePresentation(nullptr);
  struct Step {
    const char* what;
    UINT message;
    WPARAM wParam;
    bool active;  // the view is the active presentation afterwards
  };
  // The steps share one view and run in order, each starting from the state the last one left.
  // Gains and losses alternate so that each change shows. The final step starts out active, so it
  // proves that state 3 does not clear the presentation, not that it sets it.
  const Step steps[] = {{"focus", WM_SETFOCUS, 0, true},
                        {"focus lost", WM_KILLFOCUS, 0, false},
                        {"activated", WM_ACTIVATE, WA_ACTIVE, true},
                        {"inactive", WM_ACTIVATE, WA_INACTIVE, false},
                        {"click-activated", WM_ACTIVATE, WA_CLICKACTIVE, true},
                        {"other state", WM_ACTIVATE, 3, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Sends the message straight to the view without moving the focus; real focus changes are
    // checked after the loop.
    view->SendMessage(s.message, s.wParam, 0);
    EXPECT_EQ(SFGetActivePresentationHandle() == view->GetSafeHwnd(), s.active);
  }
  ::SetFocus(other);
  // The focus now rests on the other window and nothing is active, so the next SetFocus is a real
  // change with a visible effect.
  SFSetActivePresentation(nullptr);
  // The steps above may have raised the counter already, so the checks below compare against this
  // value and not against zero.
  const int activations = record->activations;
  ::SetFocus(view->GetSafeHwnd());
  EXPECT_EQ(::GetFocus(), view->GetSafeHwnd());
  EXPECT_EQ(SFGetActivePresentation(), view);
  EXPECT_EQ(record->activations, activations + 1);
  ::SetFocus(other);  // focus moving to a window that is no presentation
  EXPECT_EQ(SFGetActivePresentation(), nullptr);
  // Losing the focus clears the active presentation but must not count as another activation.
  EXPECT_EQ(record->activations, activations + 1);
  // The view is a child of the frame, so it goes first, while its parent still exists.
  view->DestroyWindow();
  DestroyWindow(frame);
}

TEST(Paths, SplitLikeTheRunTimeLibrary) {
  struct Case {
    const char* path;
    const char *drive, *dir, *name, *ext;
  };
  // The directory keeps its last separator and the extension keeps its dot. The last dot after the
  // last separator splits: "a.b.c" gives "a.b" and ".c", while the dot in "dir.x\\file" belongs to
  // the folder. Both kinds of slash separate, and a network share has no drive.
  const Case cases[] = {
      {"C:\\a\\b.c", "C:", "\\a\\", "b", ".c"},
      {"a.b.c", "", "", "a.b", ".c"},
      {".hidden", "", "", "", ".hidden"},
      {"dir.x\\file", "", "dir.x\\", "file", ""},
      {"/u/p.tb5", "", "/u/", "p", ".tb5"},
      {"C:", "C:", "", "", ""},
      {"\\\\srv\\sh\\f.txt", "", "\\\\srv\\sh\\", "f", ".txt"},
      {"C:\\dir\\", "C:", "\\dir\\", "", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    // Filled with "x" so that a part that should be empty has to be written as empty; one left
    // untouched would fail the comparison.
    CString drive("x"), dir("x"), name("x"), ext("x");
    SplitFullPath(c.path, &drive, &dir, &name, &ext);
    EXPECT_EQ(drive, c.drive) << c.path;
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
    // The same parts as the platform layer's own splitter.
    char d[_MAX_DRIVE], di[_MAX_DIR], n[_MAX_FNAME], e[_MAX_EXT];
    ASSERT_EQ(_splitpath_s(c.path, d, sizeof d, di, sizeof di, n, sizeof n, e, sizeof e), 0);
    EXPECT_EQ(drive, d);
    EXPECT_EQ(dir, di);
    EXPECT_EQ(name, n);
    EXPECT_EQ(ext, e);
    CString path(c.path);
    EXPECT_EQ(GetFileExtension(&path), c.ext);
  }
  // Each output may be null when the caller does not want that part. There is nothing to compare;
  // the call has to return.
  SplitFullPath("C:\\a\\b.c", nullptr, nullptr, nullptr, nullptr);
  // No length limit: a 5000-character path splits whole.
  std::string longDir(5000, 'd');
  CString dir, ext;
  SplitFullPath(CString("/" + longDir + "/run.tb3"), nullptr, &dir, nullptr, &ext);
  // The 5000 letters plus the slash on each side make 5002.
  EXPECT_EQ(dir.GetLength(), 5002);
  EXPECT_EQ(ext, ".tb3");
}

TEST(Paths, FileExistence) {
  // The process id in the name keeps test runs going on at the same time from seeing each other's
  // file.
  const std::string file =
      (std::filesystem::temp_directory_path() / ("brevik-exists-" + std::to_string(getpid()))).string();
  EXPECT_FALSE(IsFileExists(file.c_str()));
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // next check.
  std::ofstream(file) << "x";
  EXPECT_TRUE(IsFileExists(file.c_str()));
  std::filesystem::remove(file);
  EXPECT_FALSE(IsFileExists(nullptr));
  EXPECT_FALSE(IsFileExists(""));
}

TEST(Version, Win98OrLaterOnlyOnTheConsumerPlatform) {
  // Of the platforms tried, 1 alone may answer true, and there the version has to be at least
  // 4.10. The major number decides first: 5.0 passes although its minor number is below 10. The
  // same 4.10 on platform 2 or 0 answers false.
  const struct {
    DWORD platform, major, minor;
    bool later;
  } cases[] = {{1, 4, 0, false},  {1, 4, 10, true}, {1, 4, 90, true}, {1, 5, 0, true},
               {2, 4, 10, false}, {2, 5, 1, false}, {0, 4, 10, false}};
  for (const auto& c : cases)
    EXPECT_EQ(SystemVersion(c.major, c.minor, 0, c.platform, "").IsWin98OrLater(), c.later)
        << c.platform << " " << c.major << "." << c.minor;
  SystemVersion* running = SystemVersion::Instance();
  EXPECT_EQ(running, SystemVersion::Instance());
  EXPECT_EQ(running->GetPlatformId(), 2u);
  EXPECT_FALSE(running->IsWin98OrLater());
}

// Logs its own destruction, which lets the creation test count who freed a document and how often.
class CountingDocument : public CDocument {
  DECLARE_DYNCREATE(CountingDocument)
 public:
  ~CountingDocument() override { Log().push_back("document-"); }
};
IMPLEMENT_DYNCREATE(CountingDocument, CDocument)

TEST_F(FrameworkTest, CreationHelpersAnswerNoneAndDeleteOnlyWhatTheyMade) {
  HWND parent = PlainWindow();
  CWnd* view = CreateMFCView(RUNTIME_CLASS(TableView), WS_CHILD | WS_VISIBLE, parent, 1987);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetDlgCtrlID(), 1987);
  // The caller passed no extended style, so the client edge comes from the helper.
  EXPECT_TRUE(view->GetExStyle() & WS_EX_CLIENTEDGE);
  EXPECT_EQ(static_cast<TableView*>(view)->record->initialUpdates, 1);
  EXPECT_EQ(CreateMFCView(static_cast<CRuntimeClass*>(nullptr), 0, parent, 1), nullptr);
  EXPECT_EQ(CreateMFCView(RUNTIME_CLASS(CView), 0, parent, 1), nullptr);  // not creatable

  // The view can fail before its window exists or while the window is being made. Both ways have
  // to end with null and one freed view, neither leaked nor freed twice.
  for (auto script : {ViewScript::RefuseBeforeWindow, ViewScript::FailInCreate}) {
    Log().clear();
    // Set once per round, so the script has to hold for all three attempts to create a TableView
    // below.
    NextView() = script;
    EXPECT_EQ(CreateMFCView(RUNTIME_CLASS(TableView), WS_CHILD, parent, 2), nullptr);
    EXPECT_EQ(Count("view-"), 1);  // freed once either way

    // The caller's document survives a view that fails.
    auto* doc = new CountingDocument;
    EXPECT_EQ(CreateViewInDocument(doc, RUNTIME_CLASS(TableView), WS_VISIBLE, CWnd::FromHandle(parent), 3), nullptr);
    EXPECT_EQ(CreateViewInDocumentEx(doc, RUNTIME_CLASS(CView), WS_CHILD, parent, 3), nullptr);
    EXPECT_EQ(Count("document-"), 0);
    delete doc;

    // A document made here goes with its failed view.
    CView* out = reinterpret_cast<CView*>(1);
    EXPECT_EQ(
        CreateMFCDocAndViewPair(RUNTIME_CLASS(CountingDocument), RUNTIME_CLASS(TableView), WS_CHILD, parent, 4, &out),
        nullptr);
    // The variable started as a non-null dummy, so null here shows that the helper cleared it on
    // failure.
    EXPECT_EQ(out, nullptr);
    // One entry comes from the delete above and one from the document the helper made and freed
    // itself: 1 + 1 = 2.
    EXPECT_EQ(Count("document-"), 2);
  }
  NextView() = ViewScript::Succeed;
  CView* out = nullptr;
  CDocument* doc =
      CreateMFCDocAndViewPair(RUNTIME_CLASS(CountingDocument), RUNTIME_CLASS(TableView), WS_CHILD, parent, 5, &out);
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetDocument(), doc);
  // Destroying the parent also destroys the child views made in it.
  DestroyWindow(parent);
  window::PumpUntilIdle();
}

// A window that answers the text request, counting the requests.
int gRequests = 0;
const char* gAnswer = "Samples: 42";
bool gAnswerById = false;  // answer with a string id of the framework's module
// Counts a request when it names the hidden window as its sender, so a text request from another
// window, such as the tooltip control itself, falls through to default handling.
LRESULT AskedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == TTN_NEEDTEXT &&
      reinterpret_cast<NMHDR*>(l)->hwndFrom == SFGenericCWnd::Instance()->GetHandle()) {
    ++gRequests;
    auto* t = reinterpret_cast<TOOLTIPTEXTA*>(l);
    if (gAnswerById) {
      // The pointer field carries a resource number here, not an address, so hinst has to name the
      // module whose string table holds it.
      t->lpszText = const_cast<LPSTR>(MAKEINTRESOURCEA(48640));
      t->hinst = BrevikModuleState()->m_hCurrentInstanceHandle;
    } else {
      std::snprintf(t->szText, sizeof t->szText, "%s", gAnswer);  // filled in place, not through the pointer
    }
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// The agent against the tooltip control of the platform layer, read
// through the control's model.
class ToolTipTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    // Both globals outlive a test, so each one starts again from no requests and a plain text
    // answer.
    gRequests = 0;
    gAnswerById = false;
    WNDCLASSA asked{};
    asked.lpfnWndProc = AskedProc;
    asked.lpszClassName = "fixture asked";
    // The result is not looked at: if the class is still registered from an earlier test, the call
    // fails and the existing class serves.
    RegisterClassA(&asked);
    target = CreateWindowExA(0, "fixture asked", "", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    agent = SFToolTipAgent::Instance();
  }
  // Hands the agent a mouse move directly instead of through the message queue, so the test
  // decides exactly when a pause begins.
  void Move(HWND w) {
    MSG msg{w, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2), 0, {}};
    agent->RelayEvent(w, &msg);
  }
  // Moving the clock makes timers due; pumping then delivers their messages. Without the pump a
  // due timer would have no effect yet.
  void Advance(ULONGLONG ms) {
    clock->Advance(ms);
    window::PumpUntilIdle();
  }
  const controls::TooltipModel& Tip() {
    const controls::TooltipModel* m = controls::TooltipOf(agent->GetToolTipWindow());
    EXPECT_NE(m, nullptr);
    // Stands in when the control has no model, so the check above reports the failure and the
    // caller still gets a valid reference.
    static controls::TooltipModel none;
    return m ? *m : none;
  }
  // The marker keeps a missing tool apart from a tool whose text is empty.
  std::string ToolText() { return Tip().tools.empty() ? std::string("(no tool)") : Tip().tools.front().text; }
  HWND target = nullptr;
  SFToolTipAgent* agent = nullptr;
};

TEST_F(ToolTipTest, OneToolWithTheDelaysAndWidthSet) {
  EXPECT_EQ(agent->Create(target, nullptr), 1);
  ASSERT_EQ(Tip().tools.size(), 1u);
  EXPECT_EQ(Tip().tools[0].hwnd, target);
  // With TTF_IDISHWND the tool is a whole window named by its handle, and TTF_SUBCLASS lets the
  // control watch that window's mouse messages itself.
  EXPECT_EQ(Tip().tools[0].flags, TTF_IDISHWND | TTF_SUBCLASS);
  EXPECT_EQ(Tip().initialMs, 500);
  EXPECT_EQ(Tip().reshowMs, 3000);
  EXPECT_EQ(Tip().autopopMs, 32767);
  // Having a maximum width set is what makes a tooltip break lines at newlines, as the two-line
  // default text of Show needs.
  EXPECT_EQ(Tip().maxWidth, 0x7FFFFFFF);
  EXPECT_EQ(agent->GetCurrentWindow(), target);
  EXPECT_EQ(agent->GetToolWindow(), target);
}

TEST_F(ToolTipTest, PauseAsksForTheTextOnceAndTheTipShowsIt) {
  Move(target);
  EXPECT_EQ(agent->GetTimerId(), kToolTipTimerId);
  // The pause lasts 300 ms: after 299 nothing has been asked, and one more millisecond brings the
  // request.
  Advance(299);
  EXPECT_EQ(gRequests, 0);
  Advance(1);
  EXPECT_EQ(gRequests, 1);
  EXPECT_EQ(ToolText(), gAnswer);
  EXPECT_EQ(agent->GetTimerId(), 0u);  // the timer is gone
  Advance(200);                        // the control's own initial delay
  // 299 + 1 + 200 makes 500 ms since the move.
  EXPECT_TRUE(Tip().shown);
  EXPECT_EQ(Tip().shownText, gAnswer);
  Advance(1000);
  // A tip that is already showing does not ask again while the mouse rests.
  EXPECT_EQ(gRequests, 1);
}

TEST_F(ToolTipTest, SecondMoveRestartsThePause) {
  Move(target);
  Advance(200);
  Move(target);
  Advance(200);
  // 400 ms have passed since the first move but 200 since the second, so the pause is still
  // running. The next 100 complete 300 from the second move.
  EXPECT_EQ(gRequests, 0);
  Advance(100);
  EXPECT_EQ(gRequests, 1);
}

TEST_F(ToolTipTest, TextGivenAsAStringIdIsLoadedFromItsModule) {
  gAnswerById = true;
  Move(target);
  Advance(300);
  EXPECT_EQ(gRequests, 1);
  EXPECT_EQ(ToolText(), "brevik");
}

TEST_F(ToolTipTest, ShowHideAndUpdateIgnoringCase) {
  Move(target);
  // A null text selects the agent's built-in message.
  agent->Show(nullptr);
  EXPECT_EQ(ToolText(), "New Message!!!\nDid you see it?");
  Advance(500);
  EXPECT_TRUE(Tip().shown);
  agent->Hide();
  EXPECT_FALSE(Tip().shown);
  agent->Update("Hot");
  EXPECT_EQ(ToolText(), "Hot");
  agent->Update("HOT");  // same text in other case: left as it is
  EXPECT_EQ(ToolText(), "Hot");
  HWND second = CreateWindowExA(0, "fixture asked", "", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  agent->Update(second, "HOT");  // a new tool window empties the text: set again
  // The new window replaces the old tool instead of adding a second one.
  ASSERT_EQ(Tip().tools.size(), 1u);
  EXPECT_EQ(Tip().tools[0].hwnd, second);
  EXPECT_EQ(ToolText(), "HOT");
  EXPECT_EQ(agent->GetToolWindow(), second);
  MSG leave{nullptr, WM_MOUSEMOVE, 0, 0, 0, {}};
  // Starts a pause on the new window, so that the event without a window has a timer to stop.
  Move(second);
  agent->RelayEvent(nullptr, &leave);  // no window: the pause timer stops
  EXPECT_EQ(agent->GetTimerId(), 0u);
  DestroyWindow(second);
}

}  // namespace

namespace {

TEST(Library, FrameworkModuleIsInTheResourceChain) {
  // Added when the library loaded, under its own module state.
  HINSTANCE found = AfxFindResourceHandle(48640, AfxResourceKind::String);
  ASSERT_NE(found, nullptr);
  // The chain is searched by string id, and the answer has to be the framework's own module.
  EXPECT_EQ(found, BrevikModuleState()->m_hCurrentInstanceHandle);
  EXPECT_EQ(AfxLoadString(48640), "brevik");
  InitXBREVIKCDLL();  // a second call adds nothing
  EXPECT_EQ(AfxFindResourceHandle(48640, AfxResourceKind::String), found);
}

}  // namespace

namespace {

TEST_F(FrameworkTest, ToolTipAgentWithoutTheControlAnswersZero) {
  InitCommonControls();  // registered once, so the agent's own call adds nothing back
  WNDCLASSA cls{};
  // The class can be unregistered with the instance it was registered under, which this lookup
  // supplies.
  ASSERT_TRUE(GetClassInfoA(nullptr, TOOLTIPS_CLASS, &cls));
  ASSERT_TRUE(UnregisterClassA(TOOLTIPS_CLASS, cls.hInstance));  // this test process only
  SFToolTipAgent* agent = SFToolTipAgent::Instance();
  HWND w = CreateWindowExA(0, AfxDefaultWndClass(), "", WS_VISIBLE, 0, 0, 9, 9, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(agent->Create(w, nullptr), 0);
  EXPECT_EQ(agent->GetToolTipWindow(), nullptr);
  MSG msg{w, WM_MOUSEMOVE, 0, 0, 0, {}};
  agent->RelayEvent(w, &msg);  // the pause timer still runs; showing does nothing
  EXPECT_EQ(agent->GetTimerId(), kToolTipTimerId);
  // The text is kept by the agent itself, so it can be read back although no control exists to
  // show it.
  agent->Show("text");
  EXPECT_EQ(agent->GetText(), "text");
  agent->ResetTimer(nullptr);
  DestroyWindow(w);
}

}  // namespace
