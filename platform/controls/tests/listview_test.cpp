// The list view as a report: columns through the header child, items and
// sub-items, insertion at a position, selection rules with the change
// notifications (refusable) before NM_CLICK, hit testing and double clicks,
// and image lists kept when shared.
#include <gtest/gtest.h>

#include "controls/commctrl.h"
#include "controls/models.h"
#include "recorder.h"

namespace {

using testing_support::Event;
using testing_support::Recorder;

// A list view with its recording parent. There is no destructor here: the control goes when the
// parent member is destroyed, which the image list test at the end relies on.
struct List {
  Recorder parent;
  HWND hwnd;
  // The default style leaves out LVS_SINGLESEL, so several items can be selected at once.
  explicit List(DWORD style = LVS_REPORT | LVS_SHOWSELALWAYS) {
    hwnd = CreateWindowExA(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 400, 200, parent.hwnd(),
                           reinterpret_cast<HMENU>(1029), nullptr, nullptr);
    // Two columns of 200 pixels fill the width of 400, which puts their boundary at x = 200. The
    // divider drag and the sub-item hit test use that number.
    for (int k = 0; k < 2; ++k) {
      LVCOLUMNA col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
      col.pszText = const_cast<char*>(k ? "Description" : "Account");
      col.cx = 200;
      SendMessageA(hwnd, LVM_INSERTCOLUMNA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&col));
    }
  }
  // Works in two steps, since the insert message sets only the item itself: the row is inserted
  // with its text and image, then the second column's text is set on the row index that came back.
  // That index is also the result.
  int Insert(int at, const char* text, const char* desc, int image) {
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = at;
    it.pszText = const_cast<char*>(text);
    it.iImage = image;
    int i = static_cast<int>(SendMessageA(hwnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    LVITEMA sub{};
    sub.iSubItem = 1;
    sub.pszText = const_cast<char*>(desc);
    // The row travels in WPARAM here, so the record needs only the sub-item and the text.
    SendMessageA(hwnd, LVM_SETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&sub));
    return i;
  }
  // Reads one cell. The buffer starts as zeros, so the result is an empty string when nothing is
  // written to it. It holds up to 63 characters.
  std::string Text(int i, int sub) {
    char buf[64] = {};
    LVITEMA it{};
    it.iSubItem = sub;
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    SendMessageA(hwnd, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
    return buf;
  }
  // Finds a point that is sure to be on the row by asking the control, so the tests need not know
  // row heights or where the label starts.
  POINT RowPoint(int i) {
    RECT r{};
    // On the way in, left says which rectangle is wanted; the answer then overwrites it.
    r.left = LVIR_LABEL;
    SendMessageA(hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return POINT{r.left + 5, (r.top + r.bottom) / 2};
  }
  // Sends the button press alone. Selection changes and NM_CLICK are expected from the press,
  // without a release.
  void Click(int i, WPARAM keys = MK_LBUTTON) {
    POINT p = RowPoint(i);
    SendMessageA(hwnd, WM_LBUTTONDOWN, keys, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
  }
  int Selected() { return static_cast<int>(SendMessageA(hwnd, LVM_GETSELECTEDCOUNT, 0, 0)); }
};

TEST(ListView, ColumnsItemsAndInsertionAtAPosition) {
  List l;
  HWND header = reinterpret_cast<HWND>(SendMessageA(l.hwnd, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 2);
  l.Insert(0, "Administrators", "Members can administer", 0);
  l.Insert(1, "Users", "Ordinary users", 0);
  // Users go in front, in their order, ahead of the groups.
  l.Insert(0, "alice", "", 1);
  // Starting from Administrators, Users, the insert of alice at 0 and then bob at 1 gives alice,
  // bob, Administrators, Users.
  l.Insert(1, "bob", "", 1);
  EXPECT_EQ(SendMessageA(l.hwnd, LVM_GETITEMCOUNT, 0, 0), 4);
  EXPECT_EQ(l.Text(0, 0), "alice");
  EXPECT_EQ(l.Text(1, 0), "bob");
  EXPECT_EQ(l.Text(2, 0), "Administrators");
  // The second column's text has to move along with its row, from index 0 to index 2.
  EXPECT_EQ(l.Text(2, 1), "Members can administer");
  EXPECT_EQ(SendMessageA(l.hwnd, LVM_GETCOLUMNWIDTH, 1, 0), 200);
  LVITEMA it{};
  it.mask = LVIF_IMAGE;
  it.iItem = 1;
  ASSERT_TRUE(SendMessageA(l.hwnd, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_EQ(it.iImage, 1);
  // Dragging the header's divider resizes the column.
  SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 5));
  // The first column's divider is at x = 200, so pulling it 50 pixels left makes the column 150
  // wide. The width is read back from the list, which shows that it follows its header child.
  SendMessageA(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 5));
  SendMessageA(header, WM_LBUTTONUP, 0, MAKELPARAM(150, 5));
  EXPECT_EQ(SendMessageA(l.hwnd, LVM_GETCOLUMNWIDTH, 0, 0), 150);
  EXPECT_TRUE(SendMessageA(l.hwnd, LVM_DELETEITEM, 0, 0));
  EXPECT_EQ(l.Text(0, 0), "bob");
  EXPECT_FALSE(SendMessageA(l.hwnd, LVM_DELETEITEM, 9, 0));
}

TEST(ListView, SelectionRulesAndNotificationOrder) {
  List l;
  for (int i = 0; i < 3; ++i) l.Insert(i, ("item" + std::to_string(i)).c_str(), "", 0);
  l.parent.Clear();
  // The starting values cannot be mistaken for answers: -1 is a real item value for a click on
  // empty space, so the item starts at -2.
  int selectedAtClick = -1;
  int clickedItem = -2;
  // The selection count is asked for from inside the notification, since asking afterwards could
  // not tell which of the two came first.
  l.parent.onEvent = [&](Event& e, LPARAM lp) {
    if (e.code == NM_CLICK) {
      selectedAtClick = static_cast<int>(SendMessageA(l.hwnd, LVM_GETSELECTEDCOUNT, 0, 0));
      clickedItem = reinterpret_cast<NMITEMACTIVATE*>(lp)->iItem;
    }
  };
  l.Click(1);
  std::vector<UINT> codes;
  // Focus notifications are left out, because they are no part of the order being checked.
  for (const auto& e : l.parent.events)
    if (e.code != NM_SETFOCUS) codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED, NM_CLICK}));
  EXPECT_EQ(selectedAtClick, 1);  // the click is told after the selection moved
  EXPECT_EQ(clickedItem, 1);
  // A start of -1 searches from before the first item, so this returns the lowest selected index.
  EXPECT_EQ(SendMessageA(l.hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
  // Ctrl adds, a plain click keeps one.
  l.Click(2, MK_LBUTTON | MK_CONTROL);
  EXPECT_EQ(l.Selected(), 2);
  // Items 1 and 2 are selected at this point; the plain click drops both and leaves only item 0.
  l.Click(0);
  EXPECT_EQ(l.Selected(), 1);
  EXPECT_EQ(SendMessageA(l.hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
  // Clicking below the items clears the selection and tells item -1.
  SendMessageA(l.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 190));
  EXPECT_EQ(l.Selected(), 0);
  // The callback is still installed, so it recorded the click at y = 190, below the three rows.
  EXPECT_EQ(clickedItem, -1);
  // A refused change leaves the item as it was.
  l.parent.answers[LVN_ITEMCHANGING] = 1;
  // Nothing is selected beforehand, so had the change gone through the count would be 1.
  l.Click(2);
  EXPECT_EQ(l.Selected(), 0);
}

TEST(ListView, SingleSelectionHitTestAndDoubleClick) {
  List l(LVS_REPORT | LVS_SINGLESEL);
  for (int i = 0; i < 3; ++i) l.Insert(i, "x", "", 0);
  l.Click(0);
  // Ctrl would add item 2 to item 0 in a multiple-selection list. Here the count stays at 1.
  l.Click(2, MK_LBUTTON | MK_CONTROL);
  EXPECT_EQ(l.Selected(), 1);
  POINT p = l.RowPoint(2);
  // The item and sub-item start at -1, so valid indexes afterwards can only come from the hit
  // test.
  LVHITTESTINFO hit{p, 0, -1, -1};
  EXPECT_EQ(SendMessageA(l.hwnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 2);
  EXPECT_TRUE(hit.flags & LVHT_ONITEM);
  // Same row, but 50 pixels into the second column, which starts at 200.
  hit.pt.x = 250;
  SendMessageA(l.hwnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  EXPECT_EQ(hit.iSubItem, 1);
  l.parent.Clear();
  int activated = -2;
  l.parent.onEvent = [&](Event& e, LPARAM lp) {
    if (e.code == NM_DBLCLK) activated = reinterpret_cast<NMITEMACTIVATE*>(lp)->iItem;
  };
  // The double click is sent by itself, with no press before it, and has to report the item under
  // the point.
  SendMessageA(l.hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
  EXPECT_EQ(activated, 2);
}

TEST(ListView, SharedImageListsOutliveTheControl) {
  HIMAGELIST shared = ImageList_Create(16, 16, ILC_COLOR8, 2, 1);
  HIMAGELIST owned = ImageList_Create(16, 16, ILC_COLOR8, 2, 1);
  {
    // Both controls live in this inner block, so they are destroyed before the image lists are
    // looked at again.
    List a(LVS_REPORT | LVS_SHAREIMAGELISTS);
    SendMessageA(a.hwnd, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(shared));
    // Without LVS_SHAREIMAGELISTS the control takes ownership of the image list it is given and
    // destroys it with itself.
    List b(LVS_REPORT);
    SendMessageA(b.hwnd, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(owned));
  }
  EXPECT_EQ(ImageList_GetImageCount(shared), 0);
  // Destroying succeeds only for a live handle, so this shows that the shared list was left alone,
  // and it also releases it.
  EXPECT_TRUE(ImageList_Destroy(shared));
  EXPECT_FALSE(ImageList_Destroy(owned));  // already gone with its control
}

}  // namespace
