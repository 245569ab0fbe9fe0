// The option tree on a property page stand-in that attaches it to its own
// tree control and forwards the tree's notifications, as the add-in's pages
// do: images per node kind, toggles by the mouse (inside and outside the
// selected row, by selecting), by the space bar and never by keyboard
// selection, a radio group, collapse refused and expand allowed, a refused
// item, the node slots, and a picture.
#include <gtest/gtest.h>

#include "maltrove/presentations/option_tree.h"
#include "window/system.h"
#include "window_test_support.h"

namespace {

// The page: its tree control, with the notifications forwarded to the
// attached option tree (the four the tree handles reach it reflected first).
class Page : public CWnd {
 public:
  static constexpr UINT kTreeId = 1001;
  PrOptionTree tree;
  int keys = 0;

  bool Make() {
    if (!CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)), "Sampling Options",
                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 260, nullptr, nullptr))
      return false;
    HWND control =
        ::CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEW, "",
                          WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                          8, 8, 296, 212, m_hWnd, reinterpret_cast<HMENU>(kTreeId), nullptr, nullptr);
    if (!control || !tree.Attach(control)) return false;
    tree.SetImageList(PrOptionNode::GetImageList(), TVSIL_NORMAL);
    return true;
  }

 protected:
  void OnKey(NMHDR* hdr, LRESULT* result) {
    ++keys;
    tree.OnTreeKeyPressed(hdr, result);
  }
  void OnSelChanged(NMHDR* hdr, LRESULT* result) { tree.OnTreeSelChanged(hdr, result); }
  void OnClick(NMHDR* hdr, LRESULT* result) { tree.OnTreeClick(hdr, result); }
  void OnDispInfo(NMHDR* hdr, LRESULT* result) { tree.OnTreeGetDispInfo(hdr, result); }
  void OnExpanding(NMHDR* hdr, LRESULT* result) { tree.OnTreeExpanding(hdr, result); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Page, CWnd)
ON_NOTIFY(TVN_KEYDOWN, Page::kTreeId, OnKey)
ON_NOTIFY(TVN_SELCHANGEDA, Page::kTreeId, OnSelChanged)
ON_NOTIFY(NM_CLICK, Page::kTreeId, OnClick)
ON_NOTIFY(TVN_GETDISPINFOA, Page::kTreeId, OnDispInfo)
ON_NOTIFY(TVN_ITEMEXPANDINGA, Page::kTreeId, OnExpanding)
END_MESSAGE_MAP()

class OptionTreeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(page.Make());
    heading = page.tree.AddItem(nullptr, "Sampling", new PrOptionNode);
    showNames = page.tree.AddItem(heading, "Show thread names", new PrCheckBox(&names));
    autoScale = page.tree.AddItem(heading, "Scale bar charts", new PrCheckBox(&scale));
    group = page.tree.AddItem(heading, "Group hotspots by", new PrOptionNode);
    byFunction = page.tree.AddItem(group, "Function", new PrOption(4, &grouping));
    byAddress = page.tree.AddItem(group, "Address", new PrOption(3, &grouping));
    bySource = page.tree.AddItem(group, "Source file", new PrOption(6, &grouping));
    page.tree.ExpandTree();
    window::PumpUntilIdle();
  }
  void TearDown() override { page.DestroyWindow(); }

  int Image(HTREEITEM item) {
    // As the control asks at each repaint.
    NMTVDISPINFOA request{};
    request.hdr = NMHDR{page.tree.m_hWnd, Page::kTreeId, TVN_GETDISPINFOA};
    request.item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    request.item.hItem = item;
    request.item.lParam = static_cast<LPARAM>(page.tree.GetItemData(item));
    page.tree.OnTreeGetDispInfo(&request.hdr, nullptr);
    EXPECT_EQ(request.item.iImage, request.item.iSelectedImage);
    return request.item.iImage;
  }
  void ClickAt(POINT client) {
    ::ClientToScreen(page.tree.m_hWnd, &client);
    window::input::MouseButton(WM_LBUTTONDOWN, client);
    window::input::MouseButton(WM_LBUTTONUP, client);
    window::PumpUntilIdle();
  }
  void ClickItem(HTREEITEM item) {
    CRect label;
    ASSERT_TRUE(page.tree.GetItemRect(item, &label, TRUE));
    ClickAt(POINT{label.CenterPoint().x, label.CenterPoint().y});
  }
  void Key(int vk) {
    ::SetFocus(page.tree.m_hWnd);
    window::input::KeyDown(vk);
    window::input::KeyUp(vk);
    window::PumpUntilIdle();
  }

  Page page;
  bool names = false, scale = true;
  int grouping = 4;
  HTREEITEM heading{}, showNames{}, autoScale{}, group{}, byFunction{}, byAddress{}, bySource{};
};

TEST_F(OptionTreeFixture, ImagesFollowTheBoundValues) {
  EXPECT_EQ(Image(heading), 0);
  EXPECT_EQ(Image(showNames), 2);
  EXPECT_EQ(Image(autoScale), 1);
  EXPECT_EQ(Image(byFunction), 3);
  EXPECT_EQ(Image(byAddress), 4);
  EXPECT_EQ(PrOptionNode::GetImageList()->GetImageCount(), 5);
  EXPECT_EQ(PrOptionNode::GetImageList(), PrOptionNode::GetImageList()) << "one list per process";
  // Inserted in order (a null insert-after), every item expanded.
  EXPECT_EQ(page.tree.GetChildItem(heading), showNames);
  EXPECT_EQ(page.tree.GetNextSiblingItem(group), nullptr);
  EXPECT_TRUE(page.tree.GetItemState(group, TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(OptionTreeFixture, MouseTogglesBySelectingAndInsideTheSelectedRowOnly) {
  ClickItem(showNames);  // selects it: one toggle
  EXPECT_EQ(page.tree.GetSelectedItem(), showNames);
  EXPECT_TRUE(names);
  ClickItem(showNames);  // a click in the selected row
  EXPECT_FALSE(names);
  // Right of the label but in the row: still the row.
  CRect row;
  page.tree.GetItemRect(showNames, &row, FALSE);
  ClickAt(POINT{row.right - 4, row.CenterPoint().y});
  EXPECT_TRUE(names);
  // Below the last item: outside the selected row.
  CRect client;
  page.tree.GetClientRect(&client);
  ClickAt(POINT{40, client.bottom - 4});
  EXPECT_TRUE(names);
  EXPECT_EQ(page.keys, 0);
  // A heading does nothing when selected or clicked.
  ClickItem(heading);
  ClickItem(heading);
  EXPECT_TRUE(names);
  EXPECT_TRUE(scale);
}

TEST_F(OptionTreeFixture, SpaceTogglesAndKeyboardSelectionDoesNot) {
  ClickItem(autoScale);
  EXPECT_FALSE(scale);
  Key(VK_DOWN);  // to "Group hotspots by"
  Key(VK_DOWN);  // to "Function": selected by the keyboard, not toggled
  EXPECT_EQ(page.tree.GetSelectedItem(), byFunction);
  Key(VK_DOWN);
  EXPECT_EQ(page.tree.GetSelectedItem(), byAddress);
  EXPECT_EQ(grouping, 4);
  Key(VK_SPACE);
  EXPECT_EQ(grouping, 3);
  EXPECT_GE(page.keys, 1) << "the page forwarded the key";
  Key(VK_UP);
  Key(VK_UP);
  Key(VK_UP);
  EXPECT_EQ(page.tree.GetSelectedItem(), autoScale);
  Key(VK_SPACE);
  Key(VK_SPACE);
  EXPECT_FALSE(scale) << "twice is back";
}

TEST_F(OptionTreeFixture, ARadioGroupMovesItsChoice) {
  int repaints = 0;
  auto* chosen = page.tree.NodeOf(byFunction);
  ASSERT_NE(chosen, nullptr);
  ::ValidateRect(page.tree.m_hWnd, nullptr);
  chosen->DoToggle(&page.tree);  // already chosen: nothing, no repaint
  RECT update{};
  repaints += ::GetUpdateRect(page.tree.m_hWnd, &update, FALSE) ? 1 : 0;
  EXPECT_EQ(repaints, 0);
  page.tree.NodeOf(bySource)->DoToggle(&page.tree);
  EXPECT_EQ(grouping, 6);
  EXPECT_TRUE(::GetUpdateRect(page.tree.m_hWnd, &update, FALSE)) << "repaint requested";
  EXPECT_EQ(Image(bySource), 3);
  EXPECT_EQ(Image(byFunction), 4);
  EXPECT_EQ(Image(byAddress), 4);
}

TEST_F(OptionTreeFixture, EveryCollapseIsRefused) {
  struct Case {
    UINT action;
    LRESULT result;
  };
  for (const Case c : {Case{TVE_COLLAPSE, 1}, Case{TVE_TOGGLE, 1}, Case{TVE_COLLAPSERESET, 1}, Case{TVE_EXPAND, 0},
                       Case{TVE_COLLAPSE | TVE_COLLAPSERESET, 0}}) {
    NMTREEVIEWA request{};
    request.hdr = NMHDR{page.tree.m_hWnd, Page::kTreeId, TVN_ITEMEXPANDINGA};
    request.action = c.action;
    LRESULT result = -1;
    page.tree.OnTreeExpanding(&request.hdr, &result);
    EXPECT_EQ(result, c.result) << c.action;
  }
  // The user's collapse (the left arrow on an open item): the group stays open.
  page.tree.SelectItem(group);
  Key(VK_LEFT);
  EXPECT_EQ(page.tree.GetSelectedItem(), group);
  EXPECT_TRUE(page.tree.GetItemState(group, TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST(OptionTree, ARefusedItemStaysTheCallersAndNodesKeepTheirSlots) {
  PrOptionTree tree;
  auto* node = new PrOptionNode;
  EXPECT_EQ(tree.AddItem(nullptr, "no window", node), nullptr);
  EXPECT_EQ(tree.NodeOf(nullptr), nullptr);
  delete node;  // still ours
  // The two operations keep the first two slots; the destructor follows.
  bool flag = false;
  PrOptionNode* check = new PrCheckBox(&flag);
  EXPECT_EQ(check->GetImageIndex(), 2);
  check->DoToggle(nullptr);
  EXPECT_TRUE(flag);
  delete check;  // through the base
}

TEST_F(OptionTreeFixture, Picture) {
  ClickItem(showNames);
  page.tree.NodeOf(bySource)->DoToggle(&page.tree);
  window::PumpUntilIdle();
  const gdi::Image image = gdi::RenderWindow(page.m_hWnd);
  windows_test::SavePicture(image, "option_tree");
  // A ticked box's black tick inside the row of "Show thread names".
  CRect label;
  page.tree.GetItemRect(showNames, &label, TRUE);
  const POINT a = windows_test::InFrame(page.m_hWnd, page.tree.m_hWnd, POINT{label.left - 18, label.top});
  EXPECT_GT(windows_test::CountColour(image, RECT{a.x, a.y, a.x + 16, a.y + label.Height()}, RGB(0, 0, 0)), 10);
}

}  // namespace
