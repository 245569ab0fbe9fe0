// The selection pane over a presentation window that answers its requests:
// trees from three kinds of selection, tick propagation by real clicks on
// the tick boxes (the control flips the clicked box after telling the pane),
// "Sync" enabled only while the ticks differ, the read-back handed on by
// Sync, the layout at 115 and 116 pixels, a subject window that is gone, and
// the pictures.
#include <gtest/gtest.h>

#include "brevik/windows.h"
#include "maltrove/presentations/navigator.h"
#include "maltrove/presentations/selection_pane.h"
#include "selection_fixtures.h"
#include "window/system.h"
#include "window_test_support.h"

namespace {

using windows_test::Item;
using windows_test::SubjectWindow;

// The pane's parent (the navigator's place): records the commands it gets.
class Frame : public CWnd {
 public:
  // The first value is the wParam, whose low word is the command id, and the second is the lParam,
  // the control's window handle. CancelAsksTheParentToShrink reads both.
  std::vector<std::pair<WPARAM, LPARAM>> commands;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.emplace_back(wParam, lParam);
    return TRUE;
  }
};

// A test calls Open before anything else: until then there are no windows and pane is null, so
// Tree and SyncEnabled have nothing to work on.
class PaneFixture : public ::testing::Test {
 protected:
  // height is meant for the client area, so the caption's height is added to the frame. The pane
  // is then sized from the client rectangle as it really came out.
  void Open(const PrSamInfo& selection, int level, int height = 360) {
    ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)),
                               "Sampling - Selected Items", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 260,
                               height + GetSystemMetrics(SM_CYCAPTION), nullptr, nullptr));
    ASSERT_TRUE(subject.Make(&frame));
    // The answer is filled in before SetSubject, because the pane can ask as soon as it knows the
    // window. Loaded later, the first tree would be built from an empty selection.
    subject.selection = selection;
    subject.level = level;
    pane = DYNAMIC_DOWNCAST(SamSelection, CreateMFCView(RUNTIME_CLASS(SamSelection), 0x52000000, frame.m_hWnd, 1989));
    ASSERT_NE(pane, nullptr);
    CRect client;
    frame.GetClientRect(&client);
    pane->MoveWindow(0, 0, client.Width(), client.Height());
    pane->SetSubject(subject.m_hWnd);
    window::PumpUntilIdle();
  }
  // Destroying the frame takes the subject and the pane with it, as both are its children. The
  // handle is tested because Open may have stopped before the frame existed. The fixture does not
  // delete pane itself.
  void TearDown() override {
    if (frame.m_hWnd) frame.DestroyWindow();
  }
  SamNavTree& Tree() { return pane->Tree(); }
  HTREEITEM Find(const char* text, int nth = 0) {
    // nth counts down only on a matching text, since && skips the decrement otherwise. With
    // "Thread 7" and 1, the first match compares 1 with 0 and leaves 0, and the second match is
    // returned. Too few matches give null.
    for (const auto& n : Tree().Nodes())
      if (n.data.m_strFirst == text && nth-- == 0) return n.item;
    return nullptr;
  }
  HTREEITEM Root() { return Tree().GetRootItem(); }
  // Clicks the item's tick box as a user would.
  void ClickBox(HTREEITEM item) {
    CRect label;
    // TRUE asks for the rectangle of the text alone, so the tick box has to lie somewhere left of
    // label.left.
    ASSERT_TRUE(Tree().GetItemRect(item, &label, TRUE));
    int x = -1;
    // The box's place is found by asking the control, not by assuming an indent: the scan goes
    // right along the label's middle line until a point belongs to this item's state icon. That
    // works at each depth of the tree.
    for (int probe = 0; probe < label.left; ++probe) {
      UINT flags = 0;
      if (Tree().HitTest(CPoint(probe, label.CenterPoint().y), &flags) == item && (flags & TVHT_ONITEMSTATEICON)) {
        // Three pixels past the first hit puts the click inside the box and not on its edge.
        x = probe + 3;
        break;
      }
    }
    ASSERT_GE(x, 0) << "the tick box is hit-tested";
    POINT p{x, label.CenterPoint().y};
    ::ClientToScreen(Tree().m_hWnd, &p);
    window::input::MouseButton(WM_LBUTTONDOWN, p);
    window::input::MouseButton(WM_LBUTTONUP, p);
    // The messages that follow the click are handled here, so a caller may read Boxes and
    // SyncEnabled straight away.
    window::PumpUntilIdle();
  }
  // "1" for each ticked box, "0" for each unticked, depth first.
  std::string Boxes(HTREEITEM item = nullptr) {
    std::string out;
    // A null item starts at the root and any other at its first child. The recursion below passes
    // only real items, so it cannot fall back to the root. An empty tree gives an empty string.
    for (HTREEITEM i = item ? Tree().GetChildItem(item) : Root(); i; i = Tree().GetNextSiblingItem(i)) {
      out += Tree().GetCheck(i) ? "1" : "0";
      const std::string below = Boxes(i);
      // Children go in brackets after their parent and a leaf gets none: "1(01)" is a ticked root
      // with an unticked and a ticked child.
      if (!below.empty()) out += "(" + below + ")";
    }
    return out;
  }
  bool SyncEnabled() { return pane->SyncButton().IsWindowEnabled() != FALSE; }

  Frame frame;
  SubjectWindow subject;
  SamSelection* pane = nullptr;
};

// The selection has three entries, but the two for notepad.exe share name and id and become one
// node. Nodes does not count the root, hence 2.
TEST_F(PaneFixture, ProcessTreeMergesProcessesByTheirTextForm) {
  Open(windows_test::ProcessSelection(), 1);
  EXPECT_EQ(subject.requests, 1);
  EXPECT_EQ(Tree().GetKind(), SamNavTree::kProcesses);
  ASSERT_EQ(Tree().Nodes().size(), 2u);
  EXPECT_EQ(Tree().GetItemText(Root()), "") << "level 1 has no root text";
  EXPECT_EQ(Tree().GetItemText(Tree().GetChildItem(Root())), "explorer.exe") << "sorted";
  // The root is ticked although explorer.exe below it is not: an unselected child does not untick
  // the root when the tree is built.
  EXPECT_EQ(Boxes(), "1(01)");
  int image = -1, selected = -1;
  Tree().GetItemImage(Find("notepad.exe"), image, selected);
  EXPECT_EQ(image, 1);
  EXPECT_TRUE(Tree().GetStyle() & TVS_CHECKBOXES) << "added after creation";
  EXPECT_EQ(Tree().GetImageList(TVSIL_NORMAL)->GetImageCount(), 4);
  EXPECT_FALSE(SyncEnabled());
}

TEST_F(PaneFixture, ThreadTreeKeepsRepeatedThreadsApart) {
  Open(windows_test::ThreadSelection(), 3);
  EXPECT_EQ(Tree().GetKind(), SamNavTree::kThreads);
  EXPECT_EQ(Tree().GetItemText(Root()), "Thread View");
  EXPECT_EQ(Boxes(), "1(1(1)1(11))") << "mixer.exe sorts before render.exe, which holds Thread 7 twice";
  // Two processes and three threads. The two equal render.exe entries share a node, while their
  // equal threads each keep their own.
  ASSERT_EQ(Tree().Nodes().size(), 5u);
  EXPECT_NE(Find("Thread 7", 0), Find("Thread 7", 1));
  EXPECT_EQ(Tree().GetParentItem(Find("Thread 7", 1)), Find("render.exe"));
  int image = -1, selected = -1;
  Tree().GetItemImage(Find("Thread 9"), image, selected);
  EXPECT_EQ(image, 2);
}

TEST_F(PaneFixture, ModuleTreesMergeModules) {
  Open(windows_test::ModuleSelection(), 4);
  EXPECT_EQ(Tree().GetKind(), SamNavTree::kModules);
  EXPECT_EQ(Tree().GetItemText(Root()), "Module View");
  ASSERT_EQ(Tree().Nodes().size(), 4u) << "two processes, two modules";
  // The lists run in parallel: the process at an index owns the module at the same index. libgl.so
  // stands at 0 and 1 beside render.exe, libc.so at 2 beside mixer.exe.
  EXPECT_EQ(Tree().GetParentItem(Find("libgl.so")), Find("render.exe"));
  EXPECT_EQ(Tree().GetParentItem(Find("libc.so")), Find("mixer.exe"));
  int image = -1, selected = -1;
  Tree().GetItemImage(Find("libc.so"), image, selected);
  EXPECT_EQ(image, 3);
}

TEST_F(PaneFixture, TogglesPropagateAndSyncFollowsTheDifference) {
  Open(windows_test::ThreadSelection(), 3);
  // Boxes: root(mixer(Thread 9) render(Thread 7, Thread 7)).
  struct Step {
    const char* item;  // "" the root
    int nth;
    const char* boxes;
    bool sync;
  };
  // The steps build on each other, each starting from the boxes the one before it left, so their
  // order matters. Sync goes back to false whenever the ticks equal those the tree was built with,
  // however many clicks led there.
  const Step steps[] = {
      {"Thread 9", 0, "1(0(0)1(11))", true},    // the only ticked thread unticks its process
      {"Thread 9", 0, "1(1(1)1(11))", false},   // ticking it ticks the process: as remembered
      {"Thread 7", 0, "1(1(1)1(01))", true},    // a second ticked thread keeps the process
      {"Thread 7", 1, "1(1(1)0(00))", true},    // the last one unticks it
      {"", 0, "0(0(0)0(00))", true},            // the root unticks everything
      {"", 0, "1(1(1)1(11))", false},           // and ticks everything again
      {"render.exe", 0, "1(1(1)0(00))", true},  // a process takes its threads along
  };
  for (const Step& s : steps) {
    // The root is named by an empty string and fetched directly, since Find would look for that
    // text among the nodes.
    ClickBox(*s.item ? Find(s.item, s.nth) : Root());
    EXPECT_EQ(Boxes(), s.boxes) << s.item << " " << s.nth;
    EXPECT_EQ(SyncEnabled(), s.sync) << s.item << " " << s.nth;
  }
  // The entries agree with the boxes.
  for (const auto& n : Tree().Nodes()) EXPECT_EQ(n.data.m_bSelected, Tree().GetCheck(n.item) != FALSE);
}

TEST_F(PaneFixture, TickingAModuleTicksItsThreadProcessAndRoot) {
  PrSamInfo info = windows_test::ModuleThreadSelection();
  // The fixture's modules are unselected already. Clearing processes and threads too leaves only
  // the root ticked, so each tick seen later comes from the click.
  for (auto* list : {&info.m_Modules.m_Processes, &info.m_Modules.m_Threads})
    for (auto& item : *list) item.m_bSelected = false;
  Open(info, 4);
  // The root is ticked at every build; everything else as selected.
  EXPECT_EQ(Boxes(), "1(0(0(0)0(0)))");
  ClickBox(Find("libgl.so"));
  // The tick climbs from libgl.so through Thread 7 to render.exe. Thread 8 and its libc.so are on
  // another branch and stay unticked.
  EXPECT_EQ(Boxes(), "1(1(1(1)0(0)))");
  EXPECT_TRUE(SyncEnabled());
}

TEST_F(PaneFixture, SyncHandsTheReadBackToThePresentationAndRebuilds) {
  Open(windows_test::ModuleThreadSelection(), 4);
  ClickBox(Find("libc.so"));
  ASSERT_TRUE(SyncEnabled());
  window::input::ClickButton(pane->SyncButton().m_hWnd);
  window::PumpUntilIdle();
  ASSERT_EQ(subject.synced.size(), 1u);
  const PrSamModuleObjects& back = subject.synced[0].m_Modules;
  // The read-back has one entry per module in each list: index 0 is render.exe, Thread 7, libgl.so
  // and index 1 is render.exe, Thread 8, libc.so. Each entry carries its module's tick, so
  // render.exe comes back once unselected and once selected though it is a single node.
  ASSERT_EQ(back.m_Modules.size(), 2u);
  EXPECT_EQ(back.m_Modules[0].m_strFirst, "libgl.so");
  EXPECT_FALSE(back.m_Modules[0].m_bSelected);
  EXPECT_TRUE(back.m_Modules[1].m_bSelected);
  ASSERT_EQ(back.m_Threads.size(), 2u);
  EXPECT_EQ(back.m_Threads[1].m_strFirst, "Thread 8");
  EXPECT_TRUE(back.m_Threads[1].m_bSelected) << "the module's tick state";
  EXPECT_FALSE(back.m_Threads[0].m_bSelected);
  ASSERT_EQ(back.m_Processes.size(), 2u);
  EXPECT_EQ(back.m_Processes[0].m_strFirst, "render.exe");
  EXPECT_FALSE(back.m_Processes[0].m_bSelected);
  EXPECT_TRUE(back.m_Processes[1].m_bSelected);
  EXPECT_EQ(subject.requests, 2) << "the pane rebuilt from the presentation";
  // The subject only records what it receives and answers again with its unchanged selection. The
  // rebuilt tree therefore loses the tick on libc.so and has no difference left to sync.
  EXPECT_FALSE(SyncEnabled());
  // The read-back of a process tree and of a thread tree.
  PrSamInfo processes;
  SamNavTree& tree = Tree();
  tree.SetContent(&subject.selection, 4);
  PrSamInfo threads = windows_test::ThreadSelection();
  tree.SetContent(&threads, 3);
  ASSERT_TRUE(tree.GetContent(&processes));
  EXPECT_EQ(processes.m_Threads.m_Threads.size(), 3u);
  EXPECT_EQ(processes.m_Threads.m_Processes.size(), 3u);
  // mixer.exe is last here, as in the selection, although the tree shows it first: the read-back
  // does not follow the sorted display.
  EXPECT_EQ(processes.m_Threads.m_Processes[2].m_strFirst, "mixer.exe");
  tree.SetContent(nullptr, -1);
  EXPECT_FALSE(tree.GetContent(&processes)) << "no tree";
}

TEST_F(PaneFixture, CancelAsksTheParentToShrink) {
  Open(windows_test::ProcessSelection(), 1);
  window::input::ClickButton(pane->CancelButton().m_hWnd);
  window::PumpUntilIdle();
  ASSERT_EQ(frame.commands.size(), 1u);
  EXPECT_EQ(LOWORD(frame.commands[0].first), kNavigatorCancel);
  EXPECT_EQ(reinterpret_cast<HWND>(frame.commands[0].second), SFGenericCWnd::Instance()->GetHandle())
      << "with the hidden window as the control";
  EXPECT_EQ(Boxes(), "1(01)") << "the tree is not changed";
}

TEST_F(PaneFixture, LayoutShowsOnlyTheTreeAt115PixelsOrLess) {
  Open(windows_test::ThreadSelection(), 3);
  for (int h : {115, 116, 300}) {
    pane->MoveWindow(0, 0, 240, h);
    // 115 is the last height with the tree alone and 116 the first with everything, so the loop
    // tests both sides of the limit.
    const bool all = h > 115;
    SCOPED_TRACE(h);
    EXPECT_EQ(pane->SyncButton().IsWindowVisible() != FALSE, all);
    EXPECT_EQ(pane->Description()->IsWindowVisible() != FALSE, all);
    CRect tree;
    Tree().GetWindowRect(&tree);
    EXPECT_EQ(tree.Height(), all ? h - 100 : h);
    if (all) {
      CRect cancel;
      pane->CancelButton().GetWindowRect(&cancel);
      pane->ScreenToClient(&cancel);
      // Cancel takes the right half of the 240 pixels, directly under the tree and 25 pixels high.
      // At a height of 116 the tree ends at 16 and the button runs from 16 to 41.
      EXPECT_EQ(cancel, CRect(120, h - 100, 240, h - 75));
    }
  }
}

TEST_F(PaneFixture, ASubjectWindowThatIsGoneGivesAnEmptyTree) {
  Open(windows_test::ThreadSelection(), 3);
  // Sync is enabled first, so that finding it disabled later shows the effect of the lost window
  // and not the state after opening.
  ClickBox(Find("Thread 9"));
  ASSERT_TRUE(SyncEnabled());
  subject.DestroyWindow();
  EXPECT_FALSE(pane->RefreshContent());
  EXPECT_EQ(Tree().GetCount(), 0u);
  EXPECT_EQ(Tree().GetKind(), SamNavTree::kNone);
  EXPECT_FALSE(SyncEnabled());
  window::input::ClickButton(pane->SyncButton().m_hWnd);  // disabled: nothing
  EXPECT_TRUE(subject.synced.empty());
}

TEST_F(PaneFixture, Pictures) {
  Open(windows_test::ModuleThreadSelection(), 4, 330);
  ClickBox(Find("libgl.so"));
  const gdi::Image full = gdi::RenderWindow(frame.m_hWnd);
  windows_test::SavePicture(full, "selection_pane");
  // The tick box of libgl.so is ticked, libc.so's not: they differ.
  CRect a, b;
  Tree().GetItemRect(Find("libgl.so"), &a, TRUE);
  Tree().GetItemRect(Find("libc.so"), &b, TRUE);
  int differ = 0;
  // Both labels are measured from their own left edge, over a strip 20 to 35 pixels to the left.
  // The two items have the same depth and kind, so the tick is what should make the strips differ.
  for (int dx = 20; dx < 36; ++dx)
    for (int dy = 0; dy < a.Height(); ++dy) {
      const POINT pa = windows_test::InFrame(frame.m_hWnd, Tree().m_hWnd, POINT{a.left - dx, a.top + dy});
      const POINT pb = windows_test::InFrame(frame.m_hWnd, Tree().m_hWnd, POINT{b.left - dx, b.top + dy});
      differ += full.At(pa.x, pa.y) != full.At(pb.x, pb.y);
    }
  EXPECT_GT(differ, 5) << "a tick mark shows in one box only";
  // 110 pixels is under the limit of 115, so the second picture shows the tree alone.
  pane->MoveWindow(0, 0, 240, 110);
  window::PumpUntilIdle();
  windows_test::SavePicture(gdi::RenderWindow(frame.m_hWnd), "selection_pane_short");
}

}  // namespace
