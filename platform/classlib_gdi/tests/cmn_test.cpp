// The control wrappers: each drives its control through its own calls and
// the control's model shows the result; the tool bar's update pass; the
// owner-drawn combo box drawing through a reflected WM_DRAWITEM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib_gdi/afxcmn.h"
#include "controls/models.h"
#include "gdi/render.h"
#include "window/system.h"

namespace {

// Drives the common-control wrappers against live controls. The Host fixture opens a fresh popup
// window for each of its tests; a test creates a control inside it, calls the wrapper and compares
// the answers with the model behind the control, so a wrapper that merely echoed its arguments
// would be caught. Model pointers are fetched once and read again after later calls, so they must
// stay valid while the control lives. The combo box test brings its own parent, which has to
// reflect WM_DRAWITEM, and the splitter test checks pane windows instead of a model.
constexpr COLORREF kRed = RGB(255, 0, 0);

// A top-level window hosting the controls; destroyed with the fixture.
class Host : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests can rely on a live
  // host.
  void SetUp() override {
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
  }
  void TearDown() override { host.DestroyWindow(); }
  CWnd host;
};

// Keeps the order of `items`, so a comparison checks the sorting as well as the texts. Each handle
// must still be in the model.
std::vector<std::string> Texts(const controls::TreeModel& m, const std::vector<HTREEITEM>& items) {
  std::vector<std::string> out;
  for (HTREEITEM i : items) out.push_back(m.Node(i)->text);
  return out;
}

TEST_F(Host, TreeItemsChecksExpansionGeometryAndImageLists) {
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS, CRect(0, 0, 200, 200), &host, 59648));
  EXPECT_TRUE(tree.GetStyle() & WS_CHILD);  // added by the wrapper
  // TVI_SORT compares without regard to case: "alpha" ends up before "Beta" although it is
  // inserted later, where a plain byte comparison would put 'B' (66) before 'a' (97).
  HTREEITEM b = tree.InsertItem("Beta", TVI_ROOT, TVI_SORT);
  HTREEITEM a = tree.InsertItem("alpha", TVI_ROOT, TVI_SORT);
  HTREEITEM c = tree.InsertItem("Gamma", TVI_ROOT, TVI_LAST);
  // Callback images and a null insert-after: kept in insertion order.
  HTREEITEM b1 = tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_SELECTEDIMAGE, "first", I_IMAGECALLBACK,
                                 I_IMAGECALLBACK, 0, 0, 77, b, nullptr);
  HTREEITEM b2 = tree.InsertItem("second", 1, 2, b, nullptr);
  const controls::TreeModel* m = controls::TreeOf(tree);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Texts(*m, m->roots), (std::vector<std::string>{"alpha", "Beta", "Gamma"}));
  EXPECT_EQ(Texts(*m, m->Node(b)->kids), (std::vector<std::string>{"first", "second"}));
  // Three roots and two children: the count covers all levels.
  EXPECT_EQ(tree.GetCount(), 5u);
  EXPECT_EQ(tree.GetRootItem(), a);
  EXPECT_EQ(tree.GetNextSiblingItem(a), b);
  EXPECT_EQ(tree.GetChildItem(b), b1);
  EXPECT_EQ(tree.GetParentItem(b2), b);
  EXPECT_EQ(tree.GetNextSiblingItem(c), nullptr);
  EXPECT_EQ(tree.GetItemData(b1), 77u);
  EXPECT_TRUE(tree.SetItemData(b1, 78));
  EXPECT_EQ(m->Node(b1)->lParam, 78);
  EXPECT_EQ(std::string(tree.GetItemText(c)), "Gamma");
  EXPECT_TRUE(tree.SetItemText(c, "Delta"));
  EXPECT_EQ(m->Node(c)->text, "Delta");
  int image = 0, selected = 0;
  ASSERT_TRUE(tree.GetItemImage(b2, image, selected));
  EXPECT_EQ(image, 1);
  EXPECT_EQ(selected, 2);

  // Check boxes added after creation: state images 1 (clear) and 2 (set).
  tree.ModifyStyle(0, TVS_CHECKBOXES, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_FALSE(tree.GetCheck(a));
  EXPECT_TRUE(tree.SetCheck(a));
  EXPECT_TRUE(tree.GetCheck(a));
  // The state image index sits in bits 12 to 15, so image 2 reads as 0x2000 and image 1 as 0x1000.
  EXPECT_EQ(m->Node(a)->state & TVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
  tree.SetCheck(a, FALSE);
  EXPECT_EQ(m->Node(a)->state & TVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));

  // The children have to be visible before the rectangle and hit tests below can find b1 on a row.
  EXPECT_TRUE(tree.Expand(b, TVE_EXPAND));
  EXPECT_TRUE(m->Node(b)->state & TVIS_EXPANDED);
  EXPECT_TRUE(tree.GetItemState(b, TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_TRUE(tree.SelectItem(b2));
  EXPECT_EQ(tree.GetSelectedItem(), b2);
  EXPECT_EQ(m->selected, b2);

  // Rows: the whole row spans the client width; a hit in it finds the item.
  CRect row, label;
  ASSERT_TRUE(tree.GetItemRect(b1, &row, FALSE));
  ASSERT_TRUE(tree.GetItemRect(b1, &label, TRUE));
  EXPECT_EQ(row.left, 0);
  EXPECT_EQ(row.right, 200);
  EXPECT_EQ(row.top, label.top);
  // The label of a child starts after the indent for lines and buttons, while the row starts at
  // the client's left edge.
  EXPECT_GT(label.left, row.left);
  UINT flags = 0;
  EXPECT_EQ(tree.HitTest(label.CenterPoint(), &flags), b1);
  EXPECT_TRUE(flags & TVHT_ONITEMLABEL);
  HTREEITEM hidden = tree.InsertItem("deep", b1);
  CRect none;
  EXPECT_FALSE(tree.GetItemRect(hidden, &none, FALSE));  // under a collapsed parent

  // SetImageList answers the list it replaced.
  CImageList first, second;
  first.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 4);
  second.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 4);
  EXPECT_EQ(tree.SetImageList(&first, TVSIL_NORMAL), nullptr);
  // The answer must be the wrapper object itself, not just another object for the same handle.
  EXPECT_EQ(tree.SetImageList(&second, TVSIL_NORMAL), &first);
  EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL), &second);
  EXPECT_EQ(m->normal, second.m_hImageList);
  // The lists are declared after the tree and so are destroyed before it; clearing the list here
  // keeps the tree from holding a dead handle.
  tree.SetImageList(nullptr, TVSIL_NORMAL);

  EXPECT_TRUE(tree.DeleteItem(b));
  // By now there are six items; deleting b takes b1, b2 and "deep" with it, which leaves two.
  EXPECT_EQ(tree.GetCount(), 2u);
  EXPECT_TRUE(tree.DeleteAllItems());
  EXPECT_TRUE(m->roots.empty());
}

TEST_F(Host, HeaderItemsAndImageList) {
  CHeaderCtrl header;
  ASSERT_TRUE(header.Create(WS_VISIBLE | HDS_BUTTONS | HDS_FULLDRAG, CRect(0, 0, 300, 19), &host, 9008));
  char name[] = "Name";
  char count[] = "Count";
  HDITEM item{};
  item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
  item.fmt = HDF_STRING;
  item.cxy = 120;
  item.pszText = name;
  EXPECT_EQ(header.InsertItem(0, &item), 0);
  // The same structure is used again: mask and format carry over from the first column, and only
  // width and text change.
  item.cxy = 60;
  item.pszText = count;
  EXPECT_EQ(header.InsertItem(1, &item), 1);
  EXPECT_EQ(header.GetItemCount(), 2);
  const controls::HeaderModel* m = controls::HeaderOf(header);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->items.size(), 2u);
  EXPECT_EQ(m->items[1].text, "Count");
  CRect r;
  ASSERT_TRUE(header.GetItemRect(1, &r));
  // The second column begins where the first ends, at 120, and ends at 120 + 60 = 180.
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.right, 180);
  HDITEM set{};
  // HDI_TEXT is left out of the mask, so the null text pointer in `set` is not looked at.
  set.mask = HDI_WIDTH | HDI_IMAGE | HDI_FORMAT;
  set.cxy = 90;
  set.iImage = 2;
  set.fmt = HDF_STRING | HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
  EXPECT_TRUE(header.SetItem(0, &set));
  EXPECT_EQ(m->items[0].width, 90);
  EXPECT_EQ(m->items[0].image, 2);
  HDITEM got{};
  got.mask = HDI_WIDTH | HDI_FORMAT;
  ASSERT_TRUE(header.GetItem(0, &got));
  EXPECT_EQ(got.cxy, 90);
  EXPECT_EQ(got.fmt, HDF_STRING | HDF_IMAGE | HDF_BITMAP_ON_RIGHT);
  CImageList list;
  list.Create(16, 16, ILC_MASK, 3, 3);
  EXPECT_EQ(header.SetImageList(&list), nullptr);
  EXPECT_EQ(m->images, list.m_hImageList);
  EXPECT_EQ(header.GetImageList(), &list);
  // The list is destroyed before the header, so it is taken out first.
  header.SetImageList(nullptr);
  EXPECT_TRUE(header.DeleteItem(0));
  EXPECT_EQ(m->items.size(), 1u);
}

// A command target answering two of the tool bar's four buttons.
class Target : public CCmdTarget {
 public:
  void OnUpdateFirst(CCmdUI* ui) { ui->Enable(FALSE); }
  void OnUpdateSecond(CCmdUI* ui) { ui->SetCheck(1); }
  // The test never runs this command. Its map entry alone counts as a handler, which keeps button
  // 32837 enabled in the update pass.
  void OnThird() {}
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Target, CCmdTarget)
ON_UPDATE_COMMAND_UI(32835, OnUpdateFirst)
ON_UPDATE_COMMAND_UI(32836, OnUpdateSecond)
ON_COMMAND(32837, OnThird)
END_MESSAGE_MAP()

// A bar that answers the update of its last button itself.
class OwnBar : public CToolBar {
 public:
  // The bar is asked before the target. ContinueRouting passes on the buttons it does not answer;
  // without it the target's update handlers would never be reached.
  void OnUpdateOwn(CCmdUI* ui) {
    if (ui->m_nID == 32838)
      ui->SetCheck(1);
    else
      ui->ContinueRouting();
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(OwnBar, CToolBar)
ON_UPDATE_COMMAND_UI_REFLECT(OnUpdateOwn)
END_MESSAGE_MAP()

TEST_F(Host, ToolBarButtonsAndTheUpdatePass) {
  OwnBar bar;
  ASSERT_TRUE(bar.CreateEx(&host, TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS,
                           WS_CHILD | WS_VISIBLE | CControlBar::CBRS_ALIGN_TOP | CControlBar::CBRS_BORDER_BOTTOM));
  EXPECT_EQ(bar.GetBarStyle(), CControlBar::CBRS_ALIGN_TOP | CControlBar::CBRS_BORDER_BOTTOM);
  // The bar styles never reach the control (they share its style bits).
  EXPECT_EQ(bar.GetStyle() & 0xFFFF, TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS);
  // The control wrapper shares the bar's window instead of having one of its own.
  CToolBarCtrl& ctrl = bar.GetToolBarCtrl();
  EXPECT_EQ(ctrl.m_hWnd, bar.m_hWnd);
  EXPECT_TRUE(ctrl.SetBitmapSize(CSize(20, 19)));
  // The strings need a double null at the end; the literal's own terminator supplies the second
  // one.
  int firstString = ctrl.AddStrings("One\0Two\0");
  EXPECT_EQ(firstString, 0);
  TBBUTTON buttons[5] = {};
  int ids[5] = {32835, 32836, 0, 32837, 32838};
  BYTE styles[5] = {BTNS_CHECKGROUP | BTNS_SHOWTEXT, BTNS_CHECKGROUP | BTNS_SHOWTEXT, BTNS_SEP, BTNS_AUTOSIZE,
                    BTNS_CHECK};
  for (int i = 0; i < 5; ++i) {
    buttons[i].iBitmap = i;
    buttons[i].idCommand = ids[i];
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = styles[i];
    // Only the first two buttons refer to the added strings, by index; -1 means no text.
    buttons[i].iString = i < 2 ? i : -1;
  }
  ASSERT_TRUE(ctrl.AddButtons(4, buttons));
  // The fifth button goes in through InsertButton at the end, so both ways of adding are covered.
  ASSERT_TRUE(ctrl.InsertButton(4, &buttons[4]));
  EXPECT_EQ(ctrl.GetButtonCount(), 5);
  TBBUTTON got{};
  // The separator takes up index 2, so index 3 is the button with command 32837.
  ASSERT_TRUE(ctrl.GetButton(3, &got));
  EXPECT_EQ(got.idCommand, 32837);
  const controls::ToolbarModel* m = controls::ToolbarOf(bar);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->bitmapSize.cx, 20);
  EXPECT_EQ(m->buttons[0].text, "One");
  EXPECT_EQ(m->owner, host.m_hWnd);

  // A check group: a click on one clears the other.
  EXPECT_TRUE(ctrl.CheckButton(32835));
  EXPECT_TRUE(ctrl.IsButtonChecked(32835));
  CRect second;
  ASSERT_TRUE(ctrl.GetItemRect(1, &second));
  CPoint at = second.CenterPoint();
  // Raw mouse messages make the control apply the check-group rule itself; the button is checked
  // when the mouse button comes up.
  bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  EXPECT_FALSE(ctrl.IsButtonChecked(32835));
  EXPECT_EQ(ctrl.GetState(32836), TBSTATE_ENABLED | TBSTATE_CHECKED);
  // Cleared so that a check found after the update pass can only come from OnUpdateSecond.
  ctrl.CheckButton(32836, FALSE);
  // The answer is the previous extended style, which is still zero at this point.
  EXPECT_EQ(ctrl.SetExtendedStyle(TBSTYLE_EX_MIXEDBUTTONS | TBSTYLE_EX_HIDECLIPPEDBUTTONS), 0u);
  EXPECT_EQ(m->extendedStyle, TBSTYLE_EX_MIXEDBUTTONS | TBSTYLE_EX_HIDECLIPPEDBUTTONS);

  // The update pass: disabled and checked by the target, the bar's own
  // handler first, a command without an update handler stays enabled.
  Target target;
  bar.UpdateButtons(&target, TRUE);
  EXPECT_FALSE(m->buttons[0].state & TBSTATE_ENABLED);
  EXPECT_TRUE(m->buttons[1].state & TBSTATE_CHECKED);
  EXPECT_TRUE(m->buttons[3].state & TBSTATE_ENABLED);
  EXPECT_TRUE(m->buttons[4].state & TBSTATE_CHECKED);
  EXPECT_TRUE(m->buttons[4].state & TBSTATE_ENABLED);  // the bar took it: the target was not asked
  // A command nobody handles is disabled when asked to.
  ctrl.EnableButton(32835, TRUE);
  CCmdTarget nobody;
  bar.UpdateButtons(&nobody, TRUE);
  EXPECT_FALSE(m->buttons[0].state & TBSTATE_ENABLED);
  // This button stayed enabled in the pass before, through OnThird; with a target that has no
  // handlers it is disabled too.
  EXPECT_FALSE(m->buttons[3].state & TBSTATE_ENABLED);
}

TEST_F(Host, StatusBarPartsAndTexts) {
  CStatusBar status;
  ASSERT_TRUE(status.Create(&host));
  // A right edge of -1 stretches the last part to the end of the bar.
  int rights[2] = {100, -1};
  EXPECT_TRUE(status.SetParts(2, rights));
  EXPECT_TRUE(status.SetPaneText(1, "Ready"));
  EXPECT_EQ(std::string(status.GetPaneText(1)), "Ready");
  int back[2] = {};
  EXPECT_EQ(status.GetParts(2, back), 2);
  EXPECT_EQ(back[0], 100);
  const controls::StatusModel* m = controls::StatusOf(status);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->texts.at(1), "Ready");
  CRect r;
  ASSERT_TRUE(status.GetRect(0, &r));
  // The control may keep some of the 100 pixels for its borders, so only the upper bound is
  // checked.
  EXPECT_EQ(r.right - r.left <= 100, true);
  // Docked along the bottom of its parent.
  CRect wr, pr;
  status.GetWindowRect(&wr);
  host.GetWindowRect(&pr);
  EXPECT_EQ(wr.bottom, pr.bottom);
}

TEST_F(Host, ListCtrlColumnsItemsAndSelection) {
  CListCtrl list;
  // Columns, sub-item texts and the header control need the report view.
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &host, 7));
  EXPECT_EQ(list.InsertColumn(0, "Module", LVCFMT_LEFT, 120), 0);
  EXPECT_EQ(list.InsertColumn(1, "Samples", LVCFMT_RIGHT, 80), 1);
  EXPECT_EQ(list.InsertItem(0, "a.so"), 0);
  EXPECT_EQ(list.InsertItem(1, "b.so"), 1);
  // Item first, then sub-item: column 1 of the second row.
  EXPECT_TRUE(list.SetItemText(1, 1, "42"));
  EXPECT_TRUE(list.SetItemData(1, 9));
  EXPECT_EQ(std::string(list.GetItemText(1, 1)), "42");
  EXPECT_EQ(list.GetItemData(1), 9u);
  EXPECT_EQ(list.GetItemCount(), 2);
  EXPECT_EQ(list.GetColumnWidth(1), 80);
  const controls::ListViewModel* m = controls::ListViewOf(list);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->items[1].texts.at(1), "42");
  EXPECT_EQ(m->columns[1].fmt, LVCFMT_RIGHT);
  EXPECT_TRUE(list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
  EXPECT_EQ(list.GetSelectedCount(), 1u);
  // The search starts after the given index, so -1 includes item 0.
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
  ASSERT_NE(list.GetHeaderCtrl(), nullptr);
  EXPECT_EQ(list.GetHeaderCtrl()->m_hWnd, m->header);
  CRect r;
  ASSERT_TRUE(list.GetItemRect(1, &r, LVIR_BOUNDS));
  // The hit test gets the centre of the row's own rectangle, so no row height or header height is
  // written into the test.
  EXPECT_EQ(list.HitTest(r.CenterPoint()), 1);
  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(Host, TabItemsAndSelection) {
  CTabCtrl tab;
  ASSERT_TRUE(tab.Create(WS_VISIBLE, CRect(0, 0, 300, 100), &host, 8));
  // The first insert is at index 0 and still has to answer true: the result tells success, not the
  // index.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(tab.InsertItem(i, i == 0 ? "General" : i == 1 ? "Process" : "Module"));
  EXPECT_EQ(tab.GetItemCount(), 3);
  tab.SetCurSel(1);
  EXPECT_EQ(tab.GetCurSel(), 1);
  const controls::TabModel* m = controls::TabOf(tab);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->current, 1);
  EXPECT_EQ(m->items[2].text, "Module");
  CRect r0, r1;
  ASSERT_TRUE(tab.GetItemRect(0, &r0));
  ASSERT_TRUE(tab.GetItemRect(1, &r1));
  // Tabs lie side by side without a gap.
  EXPECT_EQ(r1.left, r0.right);
  EXPECT_TRUE(tab.DeleteItem(0));
  EXPECT_EQ(m->items.size(), 2u);
}

TEST_F(Host, ToolTipToolsAndSettings) {
  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&host));
  ASSERT_TRUE(tip.AddTool(&host, "Zoom in", CRect(0, 0, 20, 20), 5));
  // This tool stores no text and asks for it when the tip is shown, so the model marks it as a
  // callback.
  ASSERT_TRUE(tip.AddTool(&host, LPSTR_TEXTCALLBACK, CRect(20, 0, 40, 20), 6));
  EXPECT_EQ(tip.GetToolCount(), 2);
  // The answer is the previous width, where -1 means no limit.
  EXPECT_EQ(tip.SetMaxTipWidth(300), -1);
  tip.SetDelayTime(TTDT_INITIAL, 300);
  const controls::TooltipModel* m = controls::TooltipOf(tip);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->maxWidth, 300);
  EXPECT_EQ(m->initialMs, 300);
  EXPECT_EQ(tip.GetDelayTime(TTDT_INITIAL), 300);
  EXPECT_EQ(m->tools[0].text, "Zoom in");
  EXPECT_EQ(m->tools[0].id, 5u);
  EXPECT_TRUE(m->tools[1].callback);
  // A tool is found by its window and id together, so only tool 5 gets the new text.
  tip.UpdateTipText("Zoom out", &host, 5);
  EXPECT_EQ(m->tools[0].text, "Zoom out");
  tip.DelTool(&host, 5);
  EXPECT_EQ(tip.GetToolCount(), 1);
  tip.DestroyWindow();
}

// An owner-drawn combo box painting its items through a CDC.
class ImageCombo : public COwnerDrawComboBox {
 public:
  // Records each item drawn and fills its rectangle in one flat colour that can be found in the
  // rendered picture. The CDC from FromHandle is only for use during this call: the context
  // belongs to the control, and temporary objects are freed at idle time.
  void DrawItem(DRAWITEMSTRUCT* item) override {
    drawn.push_back(item->itemID);
    CDC* dc = CDC::FromHandle(item->hDC);
    dc->FillSolidRect(&item->rcItem, kRed);
  }
  std::vector<UINT> drawn;
};

// A parent that reflects WM_DRAWITEM to the control that sent it.
class Reflector : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DRAWITEM) {
      LRESULT r = 0;
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      // Only the permanent lookup will do: it answers the ImageCombo object itself, whose DrawItem
      // override has to run. If there is none, or it does not take the message, the normal
      // handling below follows.
      if (CWnd* c = CWnd::FromHandlePermanent(di->hwndItem); c && c->OnChildNotify(message, wParam, lParam, &r))
        return r;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

TEST(OwnerDrawCombo, ReflectedDrawItemPaintsThroughTheCdc) {
  Reflector parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr));
  ImageCombo combo;
  // For a drop-down combo box the height given includes the open list, so it may reach far below
  // the parent.
  ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, CRect(60, 4, 258, 400), &parent, 59648));
  combo.InsertString(-1, "Process");
  combo.InsertString(-1, "Module");
  // The closed box draws its selected item, so item 1 is the one expected in `drawn`.
  combo.SetCurSel(1);
  EXPECT_EQ(combo.SetDroppedWidth(250), 250);
  EXPECT_EQ(combo.GetDroppedWidth(), 250);
  combo.SetExtendedUI();
  const controls::ComboModel* m = controls::ComboOf(combo);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->extendedUi);
  EXPECT_EQ(m->droppedWidth, 250);
  // Rendering the parent paints the combo box too, which sends WM_DRAWITEM through Reflector to
  // DrawItem.
  gdi::Image img = gdi::RenderWindow(parent);
  ASSERT_FALSE(combo.drawn.empty());
  // The box may have been drawn earlier as well, so only the last drawing is compared.
  EXPECT_EQ(combo.drawn.back(), 1u);
  CRect r;
  combo.GetWindowRect(&r);
  // GetWindowRect answers screen coordinates, while the picture starts at the parent's own corner.
  parent.ScreenToClient(&r);
  // The box spans x from 60 to 258, so the point read is 159 - 20 = 139, well clear of the
  // drop-down button at the right end.
  EXPECT_EQ(img.At(r.CenterPoint().x - 20, r.CenterPoint().y), kRed);
  parent.DestroyWindow();
}

TEST_F(Host, StaticSplitterPanes) {
  CSplitterWnd split;
  ASSERT_TRUE(split.CreateStatic(&host, 1, 2));
  EXPECT_EQ(split.GetRowCount(), 1);
  EXPECT_EQ(split.GetColumnCount(), 2);
  CWnd left, right;
  // The splitter finds its panes by child id, so each window must be created with the id of its
  // row and column.
  ASSERT_TRUE(
      left.Create(nullptr, "l", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), &split, CSplitterWnd::IdFromRowCol(0, 0)));
  ASSERT_TRUE(
      right.Create(nullptr, "r", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), &split, CSplitterWnd::IdFromRowCol(0, 1)));
  // The width takes effect in the layout, so RecalcLayout has to follow before anything is
  // measured.
  split.SetColumnInfo(0, 150);
  split.RecalcLayout();
  EXPECT_EQ(split.GetColumnWidth(0), 150);
  EXPECT_EQ(split.GetPane(0, 1), &right);
  CRect l;
  left.GetClientRect(&l);
  EXPECT_EQ(l.right, 150);
  // The single row takes the full height of the 300 pixel host.
  EXPECT_EQ(l.bottom, 300);
  // Each row spans 16 ids: row 1, column 1 gives 1 * 16 + 1 = 17.
  EXPECT_EQ(CSplitterWnd::IdFromRowCol(1, 1), kSplitterFirstPane + 17);
}

}  // namespace
