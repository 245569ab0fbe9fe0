// Windows as objects: creation, the destroy order with self-deleting views,
// message-map handlers, reflection of child notifications and owner-draw
// requests, per-thread temporaries, the idle update
// of control bars, and destroying a window inside its own handler.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "classlib/view.h"
#include "controls/commctrl.h"
#include "window/system.h"

namespace {

// One log shared by all the objects, so a test can check the order of events between windows.
// Tests clear it after setup to drop the creation messages.
std::vector<std::string> gLog;

// Writes "name:event" for the messages it handles. The create and destroy handlers log first and
// then call CWnd, so the framework's own work still happens; OnSize logs without passing the
// message on.
class Probe : public CWnd {
 public:
  explicit Probe(const char* name) : name_(name) {}
  int OnCreate(LPCREATESTRUCT cs) {
    gLog.push_back(name_ + ":create");
    return CWnd::OnCreate(cs);
  }
  void OnDestroy() {
    gLog.push_back(name_ + ":destroy");
    CWnd::OnDestroy();
  }
  void OnNcDestroy() {
    gLog.push_back(name_ + ":ncdestroy");
    CWnd::OnNcDestroy();
  }
  void OnSize(UINT, int cx, int cy) {
    gLog.push_back(name_ + ":size " + std::to_string(cx) + "x" + std::to_string(cy));
  }
  // Answers 70 where Reflecting answers 77, so the result of a WM_NOTIFY shows which of the two
  // objects handled code 7.
  void OnNotify7(NMHDR* hdr, LRESULT* r) {
    gLog.push_back(name_ + ":notify7 from " + std::to_string(hdr->idFrom));
    *r = 70;
  }
  void OnNotify8(NMHDR*, LRESULT* r) {
    gLog.push_back(name_ + ":notify8");
    *r = 80;
  }
  void OnZoom() { gLog.push_back(name_ + ":zoom"); }
  std::string name_;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Probe, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_NCDESTROY()
ON_WM_SIZE()
ON_NOTIFY(7, 11, OnNotify7)
ON_NOTIFY(8, 11, OnNotify8)
ON_COMMAND(32835, OnZoom)
END_MESSAGE_MAP()

// A control that takes notification 7 itself when its parent is sent it.
class Reflecting : public Probe {
 public:
  using Probe::Probe;
  void OnReflected7(NMHDR*, LRESULT* r) {
    gLog.push_back(name_ + ":reflected7");
    *r = 77;
  }
  DECLARE_MESSAGE_MAP()
};
// Chains to Probe's map, so a Reflecting object still logs creation, size and destruction. Code 8
// has no reflected entry here, which leaves it to the parent.
BEGIN_MESSAGE_MAP(Reflecting, Probe)
ON_NOTIFY_REFLECT(7, OnReflected7)
END_MESSAGE_MAP()

int gViewsAlive = 0;
// Counts its live instances in gViewsAlive, which lets a test see that a view has been freed
// without touching a pointer to it.
class SelfDeletingView : public CView {
  DECLARE_DYNCREATE(SelfDeletingView)
 public:
  SelfDeletingView() { ++gViewsAlive; }
  ~SelfDeletingView() override { --gViewsAlive; }
  void OnInitialUpdate() override { gLog.push_back("view:initialupdate"); }
  void OnLButtonDown(UINT, CPoint) {
    gLog.push_back("view:click");
    DestroyWindow();  // the object is gone after this line
  }
  // Must pass the message on to CView after logging; the log entry shows that the window went
  // through its normal destruction even when it began inside OnLButtonDown.
  void OnDestroy() {
    gLog.push_back("view:destroy");
    CView::OnDestroy();
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(SelfDeletingView, CView)
BEGIN_MESSAGE_MAP(SelfDeletingView, CView)
ON_WM_LBUTTONDOWN()
ON_WM_DESTROY()
END_MESSAGE_MAP()

class Fixture : public ::testing::Test {
 protected:
  // Takes the window count before the test body creates anything, and resets the globals that
  // earlier tests may have changed.
  void SetUp() override {
    baseline_ = window::LiveWindowCount();
    gLog.clear();
    gViewsAlive = 0;
  }
  void TearDown() override {
    // Pending messages and idle work run before the counts are compared, since temporaries are
    // freed at idle time.
    window::PumpUntilIdle();
    EXPECT_EQ(window::LiveWindowCount(), baseline_);
    EXPECT_EQ(gViewsAlive, 0) << "every view freed itself";
  }
  std::size_t baseline_ = 0;
};

using Windows = Fixture;

TEST_F(Windows, TreeOfObjectsIsDestroyedChildrenFirstAndViewsFreeThemselves) {
  Probe top("top");
  ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr));
  Probe child("child");
  ASSERT_TRUE(child.Create(nullptr, "child", WS_VISIBLE, CRect(0, 0, 50, 40), &top, 11));
  CCreateContext ctx;
  // The context names the class of the view being created; the object itself is made through the
  // same run-time class and not with new, which exercises DECLARE_DYNCREATE.
  ctx.m_pNewViewClass = RUNTIME_CLASS(SelfDeletingView);
  auto* view = static_cast<CView*>(RUNTIME_CLASS(SelfDeletingView)->CreateObject());
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 100, 100), &top, 0xE900, &ctx));
  // No frame is involved here to send the initial update, so the test sends it by hand.
  view->SendMessage(WM_INITIALUPDATE);
  EXPECT_EQ(CWnd::FromHandlePermanent(view->m_hWnd), view);
  EXPECT_EQ(top.GetDlgItem(11), &child);
  EXPECT_EQ(child.GetParent(), &top);
  EXPECT_EQ(gLog, (std::vector<std::string>{"top:create", "top:size 300x200", "child:create", "child:size 50x40",
                                            "view:initialupdate"}));
  gLog.clear();
  // Copied now because child.m_hWnd is null once the window is gone, and the handle is needed for
  // the lookup after the destruction.
  HWND childHandle = child.m_hWnd;
  top.DestroyWindow();
  // WM_DESTROY goes from the parent down, WM_NCDESTROY comes back from the children up, so top
  // opens and closes the list. The view, created after child, is destroyed before it. It has no
  // ncdestroy entry because SelfDeletingView does not log that message.
  EXPECT_EQ(gLog, (std::vector<std::string>{"top:destroy", "view:destroy", "child:destroy", "child:ncdestroy",
                                            "top:ncdestroy"}));
  EXPECT_EQ(top.m_hWnd, nullptr);
  EXPECT_EQ(child.m_hWnd, nullptr) << "the object let go of its dead window";
  EXPECT_EQ(CWnd::FromHandle(childHandle), nullptr);
  EXPECT_EQ(gViewsAlive, 0);
}

TEST_F(Windows, NotificationsAreReflectedToTheChildFirst) {
  Probe top("top");
  ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr));
  Reflecting ctl("ctl");
  ASSERT_TRUE(ctl.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 10, 10), &top, 11));
  gLog.clear();
  // Three outcomes: code 7 is taken by the control (77) and top's own handler, which would give
  // 70, stays silent; code 8 is not reflected by the control, so top answers 80; code 9 has no
  // handler in either, giving 0 and an empty log.
  struct Case {
    UINT code;
    LRESULT answer;
    const char* handler;
  } cases[] = {{7, 77, "ctl:reflected7"}, {8, 80, "top:notify8"}, {9, 0, nullptr}};
  for (auto c : cases) {
    gLog.clear();
    NMHDR hdr{ctl.m_hWnd, 11, c.code};
    EXPECT_EQ(top.SendMessage(WM_NOTIFY, 11, reinterpret_cast<LPARAM>(&hdr)), c.answer) << c.code;
    EXPECT_EQ(gLog, c.handler ? std::vector<std::string>{c.handler} : std::vector<std::string>{});
  }
  // A notification from a window with no object (the framework's sender)
  // goes straight to the map.
  HWND plain =
      CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 1, 1, top.m_hWnd, reinterpret_cast<HMENU>(11), nullptr, nullptr);
  gLog.clear();
  // Same id 11 and code 7 as the first case above, but the sender has no object whose map could
  // take the reflection, so the answer is 70 and not 77.
  NMHDR hdr{plain, 11, 7};
  EXPECT_EQ(top.SendMessage(WM_NOTIFY, 11, reinterpret_cast<LPARAM>(&hdr)), 70);
  EXPECT_EQ(gLog, std::vector<std::string>{"top:notify7 from 11"});
  // A menu command (no control) reaches ON_COMMAND.
  gLog.clear();
  top.SendMessage(WM_COMMAND, MAKEWPARAM(32835, 0), 0);
  EXPECT_EQ(gLog, std::vector<std::string>{"top:zoom"});
  top.DestroyWindow();
}

TEST_F(Windows, DestroyingAViewInsideItsOwnHandler) {
  Probe top("top");
  ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  auto* view = new SelfDeletingView;
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 100, 100), &top, 0xE901));
  // Saved before the click, because the view is freed while the click is handled and view may not
  // be dereferenced afterwards.
  HWND h = view->m_hWnd;
  gLog.clear();
  // The point 10,10 lies inside top and inside the view's 100 x 100 area, and both are visible, so
  // the click goes to the view. The pump below delivers it.
  window::input::MouseButton(WM_LBUTTONDOWN, POINT{10, 10});
  window::PumpUntilIdle();
  EXPECT_EQ(gLog, (std::vector<std::string>{"view:click", "view:destroy"}));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(gViewsAlive, 0);
  EXPECT_EQ(SendMessageA(h, WM_LBUTTONDOWN, 0, 0), 0) << "a message to the dead window fails cleanly";
  top.DestroyWindow();
}

TEST_F(Windows, DeletingTheObjectDestroysItsWindow) {
  auto* p = new Probe("doomed");
  ASSERT_TRUE(p->CreateEx(0, nullptr, "x", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr));
  // Read before the delete, since p cannot be used to reach the handle afterwards.
  HWND h = p->m_hWnd;
  delete p;
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(Windows, AttachMapsWithoutSubclassingAndTemporariesStandInForUnknownWindows) {
  HWND plain = CreateWindowExA(0, "Static", "plain", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // FromHandle makes a temporary object for a window nobody has mapped; FromHandlePermanent looks
  // up mapped objects only, and so answers null for the same handle.
  CWnd* temp = CWnd::FromHandle(plain);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
  CString text;
  temp->GetWindowText(text);
  EXPECT_STREQ(text, "plain");
  Probe attached("attached");
  // Remembered so that the check after Attach can prove the window procedure was left as it was.
  LONG_PTR procBefore = GetWindowLongPtrA(plain, GWLP_WNDPROC);
  ASSERT_TRUE(attached.Attach(plain));
  EXPECT_FALSE(Probe("again").Attach(plain)) << "one object per window";
  EXPECT_EQ(CWnd::FromHandle(plain), &attached);
  EXPECT_EQ(GetWindowLongPtrA(plain, GWLP_WNDPROC), procBefore) << "attach, not subclass";
  gLog.clear();
  MoveWindow(plain, 0, 0, 20, 20, FALSE);
  EXPECT_TRUE(gLog.empty()) << "an attached window's messages do not reach the object";
  // The window must be released before SubclassWindow, as a window accepts one object at a time.
  // It also keeps the destructor of attached from destroying the window.
  EXPECT_EQ(attached.Detach(), plain);
  Probe sub("sub");
  // Unlike Attach, this routes the window's messages through the object, so the same kind of move
  // that left the log empty now adds an entry.
  ASSERT_TRUE(sub.SubclassWindow(plain));
  MoveWindow(plain, 0, 0, 30, 30, FALSE);
  EXPECT_EQ(gLog, std::vector<std::string>{"sub:size 30x30"});
  // Gives the bare handle back, so the window can be destroyed by handle below with no object
  // bound to it.
  EXPECT_EQ(sub.UnsubclassWindow(), plain);
  DestroyWindow(plain);
  window::PumpUntilIdle();  // frees the temporary
}

TEST_F(Windows, TemporariesAreKeptPerThreadAndFreedAtThatThreadsIdle) {
  // A temporary is marked by giving it an owner, which a fresh temporary of a
  // top-level window never has: a fresh object is told apart from the marked
  // one whatever address the allocator hands out again. (A temporary dropped
  // without being deleted fails the sanitizer build's leak check.)
  HWND plain = CreateWindowExA(0, "Static", "plain", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  auto marked = [](CWnd* w) { return w->GetOwner() != nullptr; };
  CWnd* mine = CWnd::FromHandle(plain);
  ASSERT_NE(mine, nullptr);
  ASSERT_FALSE(marked(mine));
  // Any non-null owner would serve as the mark; using the object itself avoids creating a second
  // window.
  mine->SetOwner(mine);
  ASSERT_TRUE(marked(CWnd::FromHandle(plain)));
  // Both start as true, the failing value, so the checks after the join cannot pass unless the
  // thread really stored its results.
  bool theirsMarked = true, theirsMarkedAfterIdle = true;
  std::thread other([&] {
    CWnd* theirs = CWnd::FromHandle(plain);
    theirsMarked = marked(theirs);
    theirs->SetOwner(theirs);
    window::PumpUntilIdle();  // the other thread's idle time
    theirsMarkedAfterIdle = marked(CWnd::FromHandle(plain));
    // The lookup just above made another temporary on this thread; it has to be freed before the
    // thread ends.
    window::PumpUntilIdle();
  });
  // The thread's results are read only after this join, which makes the plain bools safe to share.
  other.join();
  EXPECT_FALSE(theirsMarked) << "each thread has its own temporary";
  EXPECT_FALSE(theirsMarkedAfterIdle) << "the other thread's idle freed its own temporary";
  EXPECT_EQ(mine->m_hWnd, plain);
  EXPECT_TRUE(marked(CWnd::FromHandle(plain))) << "the other thread's idle left this thread's temporary alone";
  window::PumpUntilIdle();
  EXPECT_FALSE(marked(CWnd::FromHandle(plain))) << "this thread's idle freed its temporary";
  DestroyWindow(plain);
}

// A control that handles the owner-draw requests for its own items.
class OwnerDrawn : public CWnd {
 public:
  // Returning TRUE marks the request as handled and makes *result the answer of the parent's
  // SendMessage: -1 for a comparison, TRUE for drawing and deleting. Other messages go to the base
  // class, which here lets WM_MEASUREITEM reach the parent's map.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message != WM_DRAWITEM && message != WM_COMPAREITEM && message != WM_DELETEITEM)
      return CWnd::OnChildNotify(message, wParam, lParam, result);  // measuring is left to the parent
    seen.push_back(message);
    // The three structures handled here start with two UINTs, the control type and the control id,
    // so element 1 is the id whichever message came in.
    auto* head = reinterpret_cast<const UINT*>(lParam);
    ids.push_back(head[1]);
    *result = message == WM_COMPAREITEM ? -1 : TRUE;
    return TRUE;
  }
  std::vector<UINT> seen;
  std::vector<UINT> ids;
};

// Its answers, 5 for drawing and 6 for measuring, differ from the control's TRUE and -1, so the
// result alone tells who handled a request.
class OwnerDrawParent : public CWnd {
 public:
  LRESULT OnDraw(WPARAM, LPARAM) {
    parentSaw.push_back(WM_DRAWITEM);
    return 5;
  }
  LRESULT OnMeasure(WPARAM, LPARAM) {
    parentSaw.push_back(WM_MEASUREITEM);
    return 6;
  }
  std::vector<UINT> parentSaw;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(OwnerDrawParent, CWnd)
ON_MESSAGE(WM_DRAWITEM, OnDraw)
ON_MESSAGE(WM_MEASUREITEM, OnMeasure)
END_MESSAGE_MAP()

TEST_F(Windows, OwnerDrawRequestsReachTheNamedControlFirst) {
  OwnerDrawParent parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr));
  OwnerDrawn list, other;
  ASSERT_TRUE(list.Create(nullptr, "list", WS_VISIBLE, CRect(0, 0, 50, 40), &parent, 21));
  ASSERT_TRUE(other.Create(nullptr, "other", WS_VISIBLE, CRect(0, 50, 50, 90), &parent, 22));

  DRAWITEMSTRUCT draw{ODT_LISTBOX, 21, 0, ODA_DRAWENTIRE, 0, list.m_hWnd, nullptr, {}, 0};
  EXPECT_EQ(parent.SendMessage(WM_DRAWITEM, 21, reinterpret_cast<LPARAM>(&draw)), TRUE);
  COMPAREITEMSTRUCT compare{ODT_LISTBOX, 22, other.m_hWnd, 0, 1, 1, 2, 0};
  EXPECT_EQ(parent.SendMessage(WM_COMPAREITEM, 22, reinterpret_cast<LPARAM>(&compare)), -1)
      << "the control's answer is the parent's result";
  // Lays out type, id, item, window and data as the delete request carries them; OwnerDrawn reads
  // just the second field, 21.
  struct {
    UINT CtlType, CtlID, itemID;
    HWND hwndItem;
    ULONG_PTR itemData;
  } deleted{ODT_LISTBOX, 21, 3, list.m_hWnd, 0};
  EXPECT_EQ(parent.SendMessage(WM_DELETEITEM, 21, reinterpret_cast<LPARAM>(&deleted)), TRUE);
  EXPECT_EQ(list.seen, (std::vector<UINT>{WM_DRAWITEM, WM_DELETEITEM}));
  EXPECT_EQ(list.ids, (std::vector<UINT>{21, 21}));
  EXPECT_EQ(other.seen, std::vector<UINT>{WM_COMPAREITEM});
  EXPECT_TRUE(parent.parentSaw.empty());

  // Declined by the control, a menu item, or an id no child has: the
  // parent's own map answers.
  MEASUREITEMSTRUCT measure{ODT_LISTBOX, 21, 0, 0, 0, 0};
  // OwnerDrawn passes this message to its base class, which does not claim it, so OnMeasure
  // answers 6.
  EXPECT_EQ(parent.SendMessage(WM_MEASUREITEM, 21, reinterpret_cast<LPARAM>(&measure)), 6);
  // Carries id 21 just as list does, so finding the control by that id alone would send it to the
  // wrong place; the answer 5 shows that the parent drew it.
  DRAWITEMSTRUCT menuItem{1 /* a menu's item */, 21, 0, ODA_DRAWENTIRE, 0, nullptr, nullptr, {}, 0};
  EXPECT_EQ(parent.SendMessage(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&menuItem)), 5);
  DRAWITEMSTRUCT stranger{ODT_BUTTON, 99, 0, ODA_DRAWENTIRE, 0, nullptr, nullptr, {}, 0};
  EXPECT_EQ(parent.SendMessage(WM_DRAWITEM, 99, reinterpret_cast<LPARAM>(&stranger)), 5);
  EXPECT_EQ(parent.parentSaw, (std::vector<UINT>{WM_MEASUREITEM, WM_DRAWITEM, WM_DRAWITEM}));
  // Still the draw and delete requests from before: none of the three later messages was recorded
  // by list.
  EXPECT_EQ(list.seen.size(), 2u);
  parent.DestroyWindow();
}

// Records the number of update calls and the arguments of the latest one, so the test can check
// that idle time reached the bar and which frame was passed.
class CountingBar : public CControlBar {
 public:
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disable) override {
    ++updates;
    lastTarget = target;
    lastDisable = disable;
  }
  int updates = 0;
  CFrameWnd* lastTarget = nullptr;
  BOOL lastDisable = FALSE;
};

TEST_F(Windows, IdleUpdateReachesControlBarsWithTheirFrame) {
  // Allocated with new because destroying the frame window also deletes the object; a frame on the
  // stack would be freed twice.
  auto* frame = new CFrameWnd;
  ASSERT_TRUE(frame->Create(nullptr, "frame", WS_OVERLAPPED | WS_VISIBLE));
  CountingBar bar;
  // The side and the height are set before the window exists, ready for the frame's layout to use
  // them.
  bar.m_dwStyle = CControlBar::CBRS_ALIGN_BOTTOM;
  bar.m_nFixedHeight = 20;
  ASSERT_TRUE(bar.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 10, 10), frame, AFX_IDW_STATUS_BAR));
  window::PumpUntilIdle();
  EXPECT_GE(bar.updates, 1);
  EXPECT_EQ(bar.lastTarget, frame);
  EXPECT_TRUE(bar.lastDisable);
  frame->MoveWindow(0, 0, 500, 300);
  CRect r;
  bar.GetWindowRect(&r);
  // The frame is 300 high with its top at 0 and the bar is 20 high, so the bar starts at 300 - 20
  // = 280.
  EXPECT_EQ(r.top, 280) << "a bottom bar sits at the bottom";
  EXPECT_EQ(r.Height(), 20);
  frame->DestroyWindow();  // the frame deletes itself
  EXPECT_EQ(bar.m_hWnd, nullptr);
}

}  // namespace

#include "classlib/menu.h"

namespace {

class MenuView : public CView {
 public:
  void OnZoom() {}
  // Changes the item through the CCmdUI passed in, without knowing that it is a menu. The new
  // check mark and text are what the test looks for in the popup.
  void OnUpdateZoom(CCmdUI* ui) {
    ui->SetCheck(1);
    ui->SetText("Zoom in");
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MenuView, CView)
ON_COMMAND(32835, OnZoom)
ON_UPDATE_COMMAND_UI(32835, OnUpdateZoom)
END_MESSAGE_MAP()

TEST_F(Windows, PopupItemsAreUpdatedThroughTheFrameBeforeTheChoice) {
  auto* frame = new CFrameWnd;
  ASSERT_TRUE(frame->Create(nullptr, "frame", WS_OVERLAPPED | WS_VISIBLE));
  auto* view = new MenuView;
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 10, 10), frame, AFX_IDW_PANE_FIRST));
  // Makes the view part of the frame's command routing; the popup is tracked with the frame as its
  // window, so the view's handlers are reached through it.
  frame->SetActiveView(view);
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 32835, "Zoom");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, 32836, "Unhandled");
  UINT zoomState = 0, otherState = 0;
  char text[32] = {};
  // Stands in for the user. It runs after the items have been updated, so the states and text it
  // reads are the updated ones, and then it picks 32836, the item without a handler.
  window::SetPopupChooser([&](HMENU m, POINT, HWND) {
    zoomState = GetMenuState(m, 32835, MF_BYCOMMAND);
    otherState = GetMenuState(m, 32836, MF_BYCOMMAND);
    GetMenuStringA(m, 32835, text, sizeof text, MF_BYCOMMAND);
    return 32836u;
  });
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 5, 5, frame), 0) << "a greyed item cannot be chosen";
  // The chooser refers to local variables of this test, so it must be removed before they go out
  // of scope.
  window::SetPopupChooser(nullptr);
  EXPECT_EQ(zoomState & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(zoomState & MF_GRAYED, 0u);
  EXPECT_STREQ(text, "Zoom in");
  EXPECT_EQ(otherState & MF_GRAYED, MF_GRAYED) << "no handler: greyed";
  frame->DestroyWindow();
}

}  // namespace

namespace {

// Nests deep inside pane inside top, so a search of direct children and a search of the whole tree
// give different answers for id 1989.
TEST_F(Windows, DescendantsByIdAndCentring) {
  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_OVERLAPPED, 100, 100, 400, 300, nullptr, nullptr));
  CWnd pane, deep;
  ASSERT_TRUE(pane.Create(nullptr, nullptr, 0, CRect(0, 0, 100, 100), &top, 0xE900));
  ASSERT_TRUE(deep.Create(nullptr, nullptr, 0, CRect(0, 0, 20, 10), &pane, 1989));
  EXPECT_EQ(top.GetDescendantWindow(1989), &deep);
  EXPECT_EQ(top.GetDlgItem(1989), nullptr) << "GetDlgItem looks at children only";
  EXPECT_EQ(top.GetDescendantWindow(4242), nullptr);
  deep.CenterWindow();
  CRect r;
  deep.GetWindowRect(&r);
  // Centred in its 100 x 100 parent, the 20 x 10 window sits at (100 - 20) / 2 = 40 and (100 - 10)
  // / 2 = 45; top's own position adds 100 to both in screen coordinates.
  EXPECT_EQ(r.left, 100 + 40);
  EXPECT_EQ(r.top, 100 + 45);
  top.DestroyWindow();
}

}  // namespace

namespace {

// The framework's hidden notification window: a view made by run-time class
// with every style bit but visible, no parent and id 0; presentations are
// made as its children and later moved into a viewer, and notifications name
// it as their sender.
class Viewer : public CWnd {
 public:
  std::vector<std::string> got;
  // Logs the sender's handle and id as text, and answers 1 so that the test can tell a handled
  // notification from an unhandled one, which gives 0.
  void OnOpenView(NMHDR* hdr, LRESULT* r) {
    got.push_back("57292 from " + std::to_string(reinterpret_cast<UINT_PTR>(hdr->hwndFrom)) + " id " +
                  std::to_string(hdr->idFrom));
    *r = 1;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Viewer, CWnd)
ON_RUNTIME_SLOTS_2
END_MESSAGE_MAP()

class HiddenWindowView : public CView {
  DECLARE_DYNCREATE(HiddenWindowView)
};
IMPLEMENT_DYNCREATE(HiddenWindowView, CView)

TEST_F(Windows, HiddenNotificationWindowParentsPresentationsAndSendsNotifications) {
  // Looks the class up by its name as a string, which works because IMPLEMENT_DYNCREATE above
  // registers it.
  auto* hidden = static_cast<CView*>(CRuntimeClass::CreateObject("HiddenWindowView"));
  ASSERT_NE(hidden, nullptr);
  CCreateContext ctx;
  ctx.m_pNewViewClass = RUNTIME_CLASS(HiddenWindowView);
  // 0xEFFFFFFF is all 32 bits except 0x10000000, which is WS_VISIBLE. The child bit is therefore
  // set although no parent is given, and creation must accept that combination.
  ASSERT_TRUE(hidden->CreateEx(WS_EX_CLIENTEDGE, nullptr, nullptr, 0xEFFFFFFF, 0, 0, 100, 100, nullptr, nullptr, &ctx));
  hidden->SendMessage(WM_INITIALUPDATE);
  EXPECT_FALSE(hidden->IsWindowVisible());
  EXPECT_EQ(hidden->GetDlgCtrlID(), 0);
  EXPECT_EQ(static_cast<DWORD>(hidden->GetStyle()), 0xEFFFFFFFu) << "stored as given";

  auto* presentation = new SelfDeletingView;
  ASSERT_TRUE(presentation->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 10, 10), hidden, 0xE900 + 2));
  EXPECT_EQ(presentation->GetParent(), hidden);

  Viewer viewer;
  ASSERT_TRUE(viewer.CreateEx(0, nullptr, "viewer", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr));
  // Binds code 57292 from id 0 to OnOpenView at run time. It has to happen before the notification
  // is sent, as the map written above names no handler for it.
  ASSERT_TRUE(AfxCompleteMessageMap(Viewer::GetThisMessageMap(),
                                    AfxNotifyEntry(57292, static_cast<UINT>(hidden->GetDlgCtrlID()),
                                                   static_cast<UINT>(hidden->GetDlgCtrlID()), &Viewer::OnOpenView)));
  // The viewer takes the presentation into its own window.
  presentation->SetParent(&viewer);
  // Renumbered from 0xE902, its id under the hidden window, to the id by which the viewer is asked
  // for it.
  presentation->SetDlgCtrlID(0xE900);
  EXPECT_EQ(viewer.GetDlgItem(0xE900), presentation);
  // The hidden window has no child left, so destroying it later cannot touch the presentation.
  EXPECT_EQ(::GetWindow(hidden->m_hWnd, GW_CHILD), nullptr);

  // A notification with extra data after the header, as in the worker-thread protocol of a header
  // followed by a payload; OnOpenView reads the header alone.
  struct {
    NMHDR hdr;
    LPARAM words[5];
  } note{{hidden->m_hWnd, static_cast<UINT_PTR>(hidden->GetDlgCtrlID()), 57292}, {}};
  EXPECT_EQ(viewer.SendMessage(WM_NOTIFY, note.hdr.idFrom, reinterpret_cast<LPARAM>(&note)), 1);
  ASSERT_EQ(viewer.got.size(), 1u);
  EXPECT_EQ(viewer.got[0], "57292 from " + std::to_string(reinterpret_cast<UINT_PTR>(hidden->m_hWnd)) + " id 0");

  viewer.DestroyWindow();   // takes the presentation with it
  hidden->DestroyWindow();  // the view frees itself
  // Counts the presentation only, since HiddenWindowView does not change gViewsAlive.
  EXPECT_EQ(gViewsAlive, 0);
}

}  // namespace

namespace {

class Relaying : public CWnd {
 public:
  explicit Relaying(const char* name) : name_(name) {}
  // TRUE swallows the message: it is neither offered further out nor dispatched. Mouse moves are
  // logged but return FALSE, so they carry on to the parent and then to WindowProc.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_MOUSEMOVE) gLog.push_back(name_ + ":relay move");
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
      gLog.push_back(name_ + ":ate escape");
      return TRUE;
    }
    return FALSE;
  }
  // Logs what survived pre-translation, so the log shows offers and deliveries in one sequence.
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_MOUSEMOVE || m == WM_KEYDOWN) gLog.push_back(name_ + ":dispatched " + std::to_string(m));
    return CWnd::WindowProc(m, w, l);
  }
  std::string name_;
};

TEST_F(Windows, PumpsOfferMessagesForPreTranslationInnermostFirst) {
  Relaying top("top");
  ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
  Relaying child("child");
  ASSERT_TRUE(child.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 100, 100), &top, 5));
  // Key input goes to the window with the focus, so both keys below are offered to the child
  // first.
  child.SetFocus();
  gLog.clear();
  window::input::MouseMove(POINT{10, 10});
  window::input::KeyDown(VK_ESCAPE);
  window::input::KeyDown(VK_DOWN);
  window::PumpUntilIdle();
  // 512 is WM_MOUSEMOVE and 256 is WM_KEYDOWN. Escape stops at the child, so top never sees it and
  // it is not dispatched. The down key is offered without a log entry and appears once, when it is
  // dispatched.
  EXPECT_EQ(gLog, (std::vector<std::string>{"child:relay move", "top:relay move", "child:dispatched 512",
                                            "child:ate escape", "child:dispatched 256"}));
  top.DestroyWindow();
}

}  // namespace

#include "classlib/ctrls.h"

namespace {

class Scrolled : public CWnd {
 public:
  std::vector<std::string> got;
  std::vector<CScrollBar*> bars;
  // Keeps code and position as "code@position" and stores the bar pointer separately, null
  // included, for a comparison by identity.
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    got.push_back(std::to_string(code) + "@" + std::to_string(pos));
    bars.push_back(bar);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Scrolled, CWnd)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

TEST_F(Windows, ScrollMessagesNameTheScrollBarObject) {
  Scrolled w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "w", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr));
  CScrollBar bar;
  ASSERT_TRUE(bar.Create(0, CRect(0, 0, 10, 100), &w, 7));
  // The range comes first so that the position 42 lies inside it when it is set.
  bar.SetScrollRange(0, 200);
  bar.SetScrollPos(42);
  // The low word carries the code and the high word the position, hence the cast to WORD. The
  // bar's handle in lParam is what the framework turns back into the CScrollBar object.
  w.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(bar.GetScrollPos())),
                reinterpret_cast<LPARAM>(bar.m_hWnd));
  w.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  // SB_THUMBPOSITION is 4 and came with position 42; SB_LINEDOWN is 1 and came with 0.
  EXPECT_EQ(w.got, (std::vector<std::string>{"4@42", "1@0"}));
  EXPECT_EQ(w.bars, (std::vector<CScrollBar*>{&bar, nullptr})) << "the window's own bar has no object";
  w.DestroyWindow();
}

}  // namespace
