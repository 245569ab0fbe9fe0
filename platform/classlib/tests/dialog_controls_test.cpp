// A program that links the class library and the window system's dialogs and
// nothing of the controls layer: its dialog's toolbar, tree and list view are
// created and work all the same, because the class library initialises the
// common controls itself. (Only the controls' names and messages are taken
// from their header.)
#include <gtest/gtest.h>

#include <string>

#include "classlib/dialog.h"
#include "classlib/module.h"
#include "controls/commctrl.h"
#include "window/system.h"

namespace {

constexpr int kToolbar = 301, kTree = 302, kList = 303;

std::string ClassOf(HWND h) {
  char name[64] = {};
  GetClassNameA(h, name, sizeof name);
  return name;
}

TEST(DialogControls, AToolbarTreeAndListViewShowWithoutTheProgramLinkingTheControls) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  struct Seen {
    std::string className;
    bool visible = false;
    LRESULT count = -1;  // items the control holds after one was added
  } toolbar, tree, list;
  window::SetModalScript([&](HWND d) {
    HWND bar = GetDlgItem(d, kToolbar), branches = GetDlgItem(d, kTree), rows = GetDlgItem(d, kList);
    toolbar = {ClassOf(bar), IsWindowVisible(bar) != FALSE, -1};
    tree = {ClassOf(branches), IsWindowVisible(branches) != FALSE, -1};
    list = {ClassOf(rows), IsWindowVisible(rows) != FALSE, -1};

    SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    TBBUTTON button{0, 40001, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0};
    if (SendMessageA(bar, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&button)))
      toolbar.count = SendMessageA(bar, TB_BUTTONCOUNT, 0, 0);

    TVINSERTSTRUCTA branch{};
    branch.hParent = TVI_ROOT;
    branch.hInsertAfter = TVI_LAST;
    branch.item.mask = TVIF_TEXT;
    branch.item.pszText = const_cast<LPSTR>("libc.so.6");
    if (SendMessageA(branches, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&branch)))
      tree.count = SendMessageA(branches, TVM_GETCOUNT, 0, 0);

    LVITEMA row{};
    row.mask = LVIF_TEXT;
    row.pszText = const_cast<LPSTR>("memcpy");
    if (SendMessageA(rows, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row)) == 0)
      list.count = SendMessageA(rows, LVM_GETITEMCOUNT, 0, 0);

    window::input::ClickButton(GetDlgItem(d, IDOK));
  });
  CDialog dialog(140);
  EXPECT_EQ(dialog.DoModal(), IDOK) << "the dialog could not be created";
  window::SetModalScript(nullptr);
  const struct {
    const Seen& seen;
    const char* className;
  } expected[] = {{toolbar, TOOLBARCLASSNAME}, {tree, WC_TREEVIEW}, {list, WC_LISTVIEW}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.className);
    EXPECT_EQ(e.seen.className, e.className);
    EXPECT_TRUE(e.seen.visible);
    EXPECT_EQ(e.seen.count, 1) << "the control answers its own messages";
  }
}

}  // namespace
