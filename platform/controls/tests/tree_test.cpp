// The tree view: sorted and ordered insertion, navigation, check boxes added
// after creation, hit testing down to the state icon, and the order of
// notifications for clicks (NM_CLICK before the box flips and before the
// selection moves), keys (TVN_KEYDOWN, then the selection by keyboard) and
// refusable expansion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "controls/commctrl.h"
#include "controls/models.h"
#include "recorder.h"

namespace {

using testing_support::Event;
using testing_support::Recorder;

struct Tree {
  Recorder parent;
  HWND hwnd;
  explicit Tree(DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT) {
    hwnd = CreateWindowExA(0, WC_TREEVIEW, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 300, 200, parent.hwnd(),
                           reinterpret_cast<HMENU>(59648), nullptr, nullptr);
  }
  HTREEITEM Insert(HTREEITEM parentItem, const char* text, HTREEITEM after = TVI_LAST, LPARAM data = 0) {
    TVINSERTSTRUCTA ins{};
    ins.hParent = parentItem;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = const_cast<char*>(text);
    ins.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(SendMessageA(hwnd, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  }
  HTREEITEM Next(WPARAM code, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(SendMessageA(hwnd, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  std::string Text(HTREEITEM item) {
    char buf[64] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    SendMessageA(hwnd, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return buf;
  }
  std::vector<std::string> Children(HTREEITEM item) {
    std::vector<std::string> out;
    for (HTREEITEM c = Next(TVGN_CHILD, item); c; c = Next(TVGN_NEXT, c)) out.push_back(Text(c));
    return out;
  }
  UINT StateImage(HTREEITEM item) {
    return static_cast<UINT>(
               SendMessageA(hwnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK)) >>
           12;
  }
  RECT Rect(HTREEITEM item, bool label) {
    // The item handle goes in the rectangle's first bytes.
    RECT r{};
    std::memcpy(&r, &item, sizeof item);
    SendMessageA(hwnd, TVM_GETITEMRECT, label, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  void Click(int x, int y) {
    SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  }
};

TEST(TreeView, InsertionOrderSortedAndNavigation) {
  Tree t;
  HTREEITEM root = t.Insert(TVI_ROOT, "Events");
  for (const char* name : {"beta", "Alpha", "gamma", "alpha2"}) t.Insert(root, name, TVI_SORT);
  EXPECT_EQ(t.Children(root), (std::vector<std::string>{"Alpha", "alpha2", "beta", "gamma"}));
  // A null insert-after keeps the order of insertion, as TVI_LAST does.
  HTREEITEM opts = t.Insert(TVI_ROOT, "Options");
  for (const char* name : {"zeta", "eta", "theta"}) t.Insert(opts, name, nullptr);
  EXPECT_EQ(t.Children(opts), (std::vector<std::string>{"zeta", "eta", "theta"}));
  HTREEITEM first = t.Insert(opts, "first", TVI_FIRST);
  EXPECT_EQ(t.Next(TVGN_CHILD, opts), first);
  EXPECT_EQ(t.Next(TVGN_ROOT, nullptr), root);
  EXPECT_EQ(t.Next(TVGN_NEXT, root), opts);
  EXPECT_EQ(t.Next(TVGN_PARENT, first), opts);
  EXPECT_EQ(t.Next(TVGN_NEXT, opts), nullptr);
  EXPECT_EQ(SendMessageA(t.hwnd, TVM_GETCOUNT, 0, 0), 10);
  // Deleting the root deletes everything, each item reported.
  t.parent.Clear();
  EXPECT_TRUE(SendMessageA(t.hwnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  EXPECT_EQ(SendMessageA(t.hwnd, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(t.parent.events.size(), 10u);
}

// Many sorted inserts with repeated texts in mixed case: the order of a
// stable case-blind sort of the arrivals. Walks forward and back, nested
// walks and walks across inserts and deletions reach every sibling once.
TEST(TreeView, SortedInsertsOrderLikeAStableSortAndWalksSurviveChanges) {
  Tree t;
  HTREEITEM root = t.Insert(TVI_ROOT, "Modules");
  std::vector<std::pair<std::string, LPARAM>> arrivals;
  unsigned seed = 12345;
  for (LPARAM i = 0; i < 300; ++i) {
    seed = seed * 1103515245u + 12345u;
    std::string name = "mod" + std::to_string((seed >> 16) % 40);
    if (i % 3 == 0) name[0] = 'M';
    arrivals.emplace_back(name, i);
    t.Insert(root, name.c_str(), TVI_SORT, i);
  }
  auto blind = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::stable_sort(arrivals.begin(), arrivals.end(),
                   [&](const auto& a, const auto& b) { return blind(a.first) < blind(b.first); });
  auto dataOf = [&](HTREEITEM item) {
    TVITEMA it{};
    it.mask = TVIF_PARAM;
    it.hItem = item;
    SendMessageA(t.hwnd, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return it.lParam;
  };
  std::vector<HTREEITEM> forward;
  for (HTREEITEM c = t.Next(TVGN_CHILD, root); c; c = t.Next(TVGN_NEXT, c)) forward.push_back(c);
  ASSERT_EQ(forward.size(), arrivals.size());
  for (std::size_t i = 0; i < forward.size(); ++i) EXPECT_EQ(dataOf(forward[i]), arrivals[i].second) << i;
  // Backwards from the last.
  std::vector<HTREEITEM> back;
  for (HTREEITEM c = forward.back(); c; c = t.Next(TVGN_PREVIOUS, c)) back.push_back(c);
  EXPECT_EQ(std::vector<HTREEITEM>(back.rbegin(), back.rend()), forward);
  // A walk that inserts under each child, deletes a sibling ahead and
  // inserts one behind still meets every sibling left, once.
  HTREEITEM ahead = forward[150], behind = forward[10];
  std::vector<HTREEITEM> met;
  for (HTREEITEM c = t.Next(TVGN_CHILD, root); c; c = t.Next(TVGN_NEXT, c)) {
    met.push_back(c);
    t.Insert(c, "kid", TVI_SORT);
    EXPECT_EQ(t.Children(c), std::vector<std::string>{"kid"}) << "a nested walk";
    if (c == forward[100]) {
      SendMessageA(t.hwnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(ahead));
      t.Insert(root, "aaa", TVI_SORT);  // lands before the walk's place
    }
    if (met.size() > 400) break;
  }
  std::vector<HTREEITEM> expected = forward;
  expected.erase(std::find(expected.begin(), expected.end(), ahead));
  EXPECT_EQ(met, expected);
  EXPECT_EQ(t.Text(t.Next(TVGN_CHILD, root)), "aaa");
  EXPECT_NE(std::find(met.begin(), met.end(), behind), met.end());
}

TEST(TreeView, CheckBoxesAddedAfterCreationFlipAfterTheClickNotification) {
  Tree t(TVS_HASLINES | TVS_HASBUTTONS);
  HTREEITEM a = t.Insert(TVI_ROOT, "Clockticks");
  HTREEITEM b = t.Insert(TVI_ROOT, "Cache misses");
  EXPECT_EQ(t.StateImage(a), 0u);
  SetWindowLongA(t.hwnd, GWL_STYLE, GetWindowLongA(t.hwnd, GWL_STYLE) | TVS_CHECKBOXES);
  SetWindowPos(t.hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(t.StateImage(a), 1u);  // unchecked
  EXPECT_EQ(t.StateImage(b), 1u);
  RECT row = t.Rect(a, false), label = t.Rect(a, true);
  EXPECT_EQ(row.left, 0);
  EXPECT_EQ(row.right, 300);                                                    // the whole row
  TVHITTESTINFO hit{{label.left - 8, (row.top + row.bottom) / 2}, 0, nullptr};  // inside the 16-pixel box
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(t.hwnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))), a);
  EXPECT_EQ(hit.flags, TVHT_ONITEMSTATEICON);
  SetFocus(t.hwnd);  // so focus notifications stay out of the record
  t.parent.Clear();
  UINT stateAtClick = 99;
  t.parent.onEvent = [&](Event& e, LPARAM) {
    if (e.code == NM_CLICK) stateAtClick = t.StateImage(a);
  };
  t.Click(hit.pt.x, hit.pt.y);
  ASSERT_FALSE(t.parent.events.empty());
  EXPECT_EQ(t.parent.events[0].code, NM_CLICK);
  EXPECT_EQ(t.parent.events[0].id, 59648u);
  EXPECT_EQ(stateAtClick, 1u);  // not yet flipped when the parent hears
  EXPECT_EQ(t.StateImage(a), 2u);
  // The box click does not select.
  EXPECT_EQ(controls::TreeOf(t.hwnd)->selected, nullptr);
  t.Click(hit.pt.x, hit.pt.y);
  EXPECT_EQ(t.StateImage(a), 1u);
  // The parent can stop the flip.
  t.parent.answers[NM_CLICK] = 1;
  t.Click(hit.pt.x, hit.pt.y);
  EXPECT_EQ(t.StateImage(a), 1u);
}

TEST(TreeView, ClickSelectsAfterNmClickWithTheMouseAction) {
  Tree t;
  HTREEITEM a = t.Insert(TVI_ROOT, "one");
  HTREEITEM b = t.Insert(TVI_ROOT, "two");
  SendMessageA(t.hwnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a));
  t.parent.Clear();
  HTREEITEM selectedAtClick = nullptr;
  UINT action = 99;
  t.parent.onEvent = [&](Event& e, LPARAM l) {
    if (e.code == NM_CLICK) selectedAtClick = controls::TreeOf(t.hwnd)->selected;
    if (e.code == TVN_SELCHANGEDA) action = reinterpret_cast<NMTREEVIEWA*>(l)->action;
  };
  RECT label = t.Rect(b, true);
  t.Click(label.left + 2, label.top + 2);
  std::vector<UINT> codes;
  for (const auto& e : t.parent.events)
    if (e.code != NM_SETFOCUS && e.code != NM_KILLFOCUS) codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<UINT>{NM_CLICK, TVN_SELCHANGINGA, TVN_SELCHANGEDA}));
  EXPECT_EQ(selectedAtClick, a);
  EXPECT_EQ(action, TVC_BYMOUSE);
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(t.hwnd, TVM_GETNEXTITEM, TVGN_CARET, 0)), b);
  // A refused change keeps the old selection.
  t.parent.answers[TVN_SELCHANGINGA] = 1;
  label = t.Rect(a, true);
  t.Click(label.left + 2, label.top + 2);
  EXPECT_EQ(controls::TreeOf(t.hwnd)->selected, b);
}

TEST(TreeView, KeysMoveTheSelectionByKeyboard) {
  Tree t;
  HTREEITEM a = t.Insert(TVI_ROOT, "one");
  HTREEITEM child = t.Insert(a, "child");
  HTREEITEM b = t.Insert(TVI_ROOT, "two");
  SendMessageA(t.hwnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a));
  UINT action = 99;
  WORD key = 0;
  t.parent.onEvent = [&](Event& e, LPARAM l) {
    if (e.code == TVN_SELCHANGEDA) action = reinterpret_cast<NMTREEVIEWA*>(l)->action;
    if (e.code == TVN_KEYDOWN) key = reinterpret_cast<NMTVKEYDOWN*>(l)->wVKey;
  };
  t.parent.Clear();
  SendMessageA(t.hwnd, WM_KEYDOWN, VK_DOWN, 0);  // collapsed: the child is skipped
  EXPECT_EQ(t.parent.Codes(), (std::vector<UINT>{TVN_KEYDOWN, TVN_SELCHANGINGA, TVN_SELCHANGEDA}));
  EXPECT_EQ(key, VK_DOWN);
  EXPECT_EQ(action, TVC_BYKEYBOARD);
  EXPECT_EQ(controls::TreeOf(t.hwnd)->selected, b);
  SendMessageA(t.hwnd, WM_KEYDOWN, VK_UP, 0);
  SendMessageA(t.hwnd, WM_KEYDOWN, VK_RIGHT, 0);  // expands
  EXPECT_TRUE(SendMessageA(t.hwnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED));
  SendMessageA(t.hwnd, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(controls::TreeOf(t.hwnd)->selected, child);
}

TEST(TreeView, ExpansionCanBeRefused) {
  Tree t;
  HTREEITEM a = t.Insert(TVI_ROOT, "group");
  t.Insert(a, "option");
  t.parent.Clear();
  std::vector<UINT> actions;
  t.parent.onEvent = [&](Event& e, LPARAM l) {
    if (e.code == TVN_ITEMEXPANDINGA) actions.push_back(reinterpret_cast<NMTREEVIEWA*>(l)->action);
  };
  // The first programmatic expansion is told to the parent.
  EXPECT_TRUE(SendMessageA(t.hwnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a)));
  EXPECT_EQ(t.parent.Codes(), (std::vector<UINT>{TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA}));
  // A parent that refuses every collapse (as the option pages do) still
  // lets the button expand: the action it hears is the resolved one.
  t.parent.onEvent = [&](Event& e, LPARAM l) {
    if (e.code != TVN_ITEMEXPANDINGA) return;
    UINT act = reinterpret_cast<NMTREEVIEWA*>(l)->action;
    actions.push_back(act);
    t.parent.answers[TVN_ITEMEXPANDINGA] =
        (act == TVE_COLLAPSE || act == TVE_TOGGLE || (act & TVE_COLLAPSERESET)) ? 1 : 0;
  };
  actions.clear();
  RECT row = t.Rect(a, false);
  auto button = [&] { t.Click(19 / 2, (row.top + row.bottom) / 2); };  // a root item's button, lines at root
  button();
  EXPECT_TRUE(SendMessageA(t.hwnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED));  // refused
  SendMessageA(t.hwnd, WM_KEYDOWN, VK_LEFT, 0);  // keyboard collapse of the selection: none selected yet
  SendMessageA(t.hwnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a));
  SendMessageA(t.hwnd, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_TRUE(SendMessageA(t.hwnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED));  // refused
  EXPECT_EQ(actions, (std::vector<UINT>{TVE_COLLAPSE, TVE_COLLAPSE}));
  // Without refusals the button collapses and expands again.
  t.parent.onEvent = nullptr;
  t.parent.answers.clear();
  button();
  EXPECT_FALSE(SendMessageA(t.hwnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED));
  t.parent.onEvent = [&](Event& e, LPARAM l) {
    if (e.code == TVN_ITEMEXPANDINGA) actions.push_back(reinterpret_cast<NMTREEVIEWA*>(l)->action);
  };
  actions.clear();
  button();
  EXPECT_TRUE(SendMessageA(t.hwnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED));
  EXPECT_EQ(actions, std::vector<UINT>{TVE_EXPAND});
}

TEST(TreeView, ImagesAskedOfTheParentWhenPainted) {
  Tree t;
  HIMAGELIST list = ImageList_Create(16, 16, ILC_MASK, 0, 5);
  ImageList_SetImageCount(list, 4);
  SendMessageA(t.hwnd, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list));
  TVINSERTSTRUCTA ins{};
  ins.hParent = TVI_ROOT;
  ins.item.mask = 0x27;
  ins.item.pszText = const_cast<char*>("option");
  ins.item.iImage = I_IMAGECALLBACK;
  ins.item.iSelectedImage = I_IMAGECALLBACK;
  ins.item.lParam = 77;
  SendMessageA(t.hwnd, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins));
  LPARAM asked = 0;
  UINT mask = 0;
  t.parent.onEvent = [&](Event& e, LPARAM l) {
    if (e.code != TVN_GETDISPINFOA) return;
    auto* di = reinterpret_cast<NMTVDISPINFOA*>(l);
    asked = di->item.lParam;
    mask = di->item.mask;
    di->item.iImage = 2;
  };
  InvalidateRect(t.hwnd, nullptr, TRUE);
  UpdateWindow(t.hwnd);
  EXPECT_EQ(asked, 77);
  EXPECT_TRUE(mask & TVIF_IMAGE);
  ImageList_Destroy(list);
}

}  // namespace
