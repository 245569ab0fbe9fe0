// The password and accounts dialogs driven as a user would.
#include "ferrowin/dialogs.h"

#include <cstdlib>
#include <memory>

#include "classlib/module.h"
#include "ferrowin/strings.h"
#include "ferrowin/windows.h"
#include "gdi/render.h"
#include "window/system.h"
#include "fixture.h"

namespace ferrowin::testing {
namespace {

// Checks the password and accounts dialogs at two levels. Some tests set the model's fields and
// call its handlers directly; others open the real window with DoModal and let a modal script
// click, type and read back the controls. Both levels share the fixture's session, whose scripted
// interface records the messages shown, and both finish by looking at the simulated machine's
// accounts and group members. The derived fixtures add accounts to that machine and then helpers
// for working the list with the mouse.
class Dialogs : public SessionTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // The base SetUp must come first, since it creates the folder into which this writes
    // machine.conf. The added line admits short passwords such as "Abc-1".
    Begin(std::string(kDomainConf) + "min-password-length\t1\n");
  }
};

TEST_F(Dialogs, PasswordDialog) {
  struct Step {
    const char* password;
    const char* confirmation;
  };
  struct Case {
    const char* name;
    bool server;
    // The steps are successive presses of OK on one dialog, so a case can be refused first and
    // accepted afterwards.
    std::vector<Step> steps;
    // Messages from all steps together. In the last case "Abc-1" against "abc-1" gives one
    // message, showing that the comparison heeds letter case, and the matching second step adds
    // none.
    std::vector<std::string> messages;
    int result;  // 0: still open
    bool account;
  } cases[] = {
      {"mismatch keeps the dialog open", false, {{"Abc-1", "Abc-2"}}, {std::string(kPasswordsDiffer)}, 0, false},
      {"empty password is refused", false, {{"", ""}}, {std::string(kEmptyPassword)}, 0, false},
      {"mismatch then a match",
       true,
       {{"Abc-1", "abc-1"}, {"Abc-1", "Abc-1"}},
       {std::string(kPasswordsDiffer)},
       IDOK,
       true},
  };
  for (const Case& c : cases) {
    // A fresh machine for each case, so an account created by one case can't satisfy the check of
    // another.
    SetUp();
    // Set before the dialog is built, because the prompt depends on the mode.
    session.serverMode = c.server;
    PasswordDialog dialog(session);
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.messageText, c.server ? kServerPasswordPrompt : kClientPasswordPrompt) << c.name;
    EXPECT_EQ(dialog.confirmLabel, kConfirmPasswordLabel);
    EXPECT_TRUE(dialog.topmost);
    for (const Step& s : c.steps) {
      dialog.password = s.password;
      dialog.confirmation = s.confirmation;
      // Focus starts on the wrong field on purpose; the check below then shows that OnOK moved it
      // back to the password.
      dialog.focus = PasswordDialog::kConfirmId;
      dialog.OnOK();
    }
    std::vector<std::string> shown;
    for (auto& m : ui.messages) shown.push_back(m.text);
    EXPECT_EQ(shown, c.messages) << c.name;
    EXPECT_EQ(dialog.result, c.result) << c.name;
    // Both fields are expected empty after a refusal and after success alike, so no typed password
    // stays in the model.
    EXPECT_TRUE(dialog.password.empty() && dialog.confirmation.empty()) << c.name;
    EXPECT_EQ(dialog.focus, PasswordDialog::kPasswordId) << c.name;
    EXPECT_EQ(UserExists(u"DoRuzedo"), c.account) << c.name;
    if (c.account) {
      EXPECT_TRUE(pelorin::security::CheckUserPassword("DoRuzedo", u"Abc-1"));
    }
  }
}

// The same dialog as a window of template 102, driven through its controls.
TEST_F(Dialogs, PasswordDialogWindow) {
  // Makes this module's resources the current ones until the end of the scope, so that the dialog
  // template is found.
  AFX_MAINTAIN_STATE2 state(AfxGetStaticModuleState());
  PasswordDialog model(session);
  PasswordDialogWindow dialog(model);
  std::vector<std::string> seen;
  // The script runs while DoModal has the window open and takes the user's place; without it
  // nobody would press OK.
  window::SetModalScript([&](HWND d) {
    char text[512] = {};
    GetDlgItemTextA(d, PasswordDialog::kMessageId, text, sizeof text);
    seen.push_back(text);
    GetDlgItemTextA(d, PasswordDialog::kConfirmLabelId, text, sizeof text);
    seen.push_back(text);
    SetDlgItemTextA(d, PasswordDialog::kPasswordId, "Abc-1");
    SetDlgItemTextA(d, PasswordDialog::kConfirmId, "Abc-2");
    // The two entries differ, so the window must stay open for the second attempt below.
    window::input::ClickButton(GetDlgItem(d, IDOK));
    GetDlgItemTextA(d, PasswordDialog::kPasswordId, text, sizeof text);
    // The text after the colon is what is left in the box. The expected list below ends in a bare
    // "after mismatch: ", so the box must have been cleared on screen and not just in the model.
    seen.push_back(std::string("after mismatch: ") + text);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, PasswordDialog::kPasswordId));
    SetDlgItemTextA(d, PasswordDialog::kPasswordId, "Abc-1");
    SetDlgItemTextA(d, PasswordDialog::kConfirmId, "Abc-1");
    window::input::ClickButton(GetDlgItem(d, IDOK));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // The script refers to local variables of this test, so it must not remain installed after they
  // are gone.
  window::SetModalScript(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{std::string(kClientPasswordPrompt), std::string(kConfirmPasswordLabel),
                                            "after mismatch: "}));
  // One message for two presses of OK: the mismatch reported itself and the match was silent.
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, kPasswordsDiffer);
  EXPECT_TRUE(pelorin::security::CheckUserPassword("DoRuzedo", u"Abc-1"));
}

TEST_F(Dialogs, CancelChangesNothing) {
  PasswordDialog dialog(session);
  dialog.OnInitDialog();
  // The passwords match, so OK would have created the account; its absence afterwards is due to
  // the cancel alone.
  dialog.password = dialog.confirmation = "Abc-1";
  dialog.OnCancel();
  EXPECT_EQ(dialog.result, IDCANCEL);
  EXPECT_FALSE(UserExists(u"DoRuzedo"));
  EXPECT_EQ(session.openPasswordForm, nullptr);
}

// A machine with the remote users group, the remote account and one user.
class WithAccounts : public Dialogs {
 protected:
  // The group starts without members, which lets the tests compare its whole member list after OK.
  // The temporary group record lives until the end of the full expression, long enough for the
  // call.
  void SetUp() override {
    Dialogs::SetUp();
    ASSERT_EQ(NetLocalGroupAdd(
                  nullptr, 1,
                  std::make_unique<LOCALGROUP_INFO_1>(LOCALGROUP_INFO_1{u"Pelorin Remote Users", u""}).get(), nullptr),
              0u);
    USER_INFO_1 remote{u"DoRuzedo", u"Abc-1", 0, USER_PRIV_USER, nullptr, nullptr, 0x10001, nullptr};
    USER_INFO_1 ann{u"Ann", u"Abc-1", 0, USER_PRIV_USER, nullptr, nullptr, 0x10001, nullptr};
    ASSERT_EQ(NetUserAdd(nullptr, 1, &remote, nullptr), 0u);
    ASSERT_EQ(NetUserAdd(nullptr, 1, &ann, nullptr), 0u);
  }
};

TEST_F(WithAccounts, AccountPicking) {
  AccountsDialog dialog(session);
  ASSERT_TRUE(dialog.OnInitDialog());
  // This computer comes first, then its own domain and the trusted one. FAR is in the
  // configuration as well, but no trust line names it, so it is not offered.
  EXPECT_EQ(dialog.domains, (std::vector<std::string>{"PC", "CORP", "LAB"}));
  EXPECT_TRUE(dialog.localMachine);
  EXPECT_FALSE(dialog.addUsersEnabled);
  // Joins image index and name, so that one comparison covers kind, text and order: "1:Ann" is a
  // user and "0:Users" a group.
  auto texts = [&] {
    std::vector<std::string> t;
    for (auto& i : dialog.items) t.push_back(std::to_string(i.image) + ":" + i.text);
    return t;
  };
  // Local groups without the remote users group.
  EXPECT_EQ(texts(), (std::vector<std::string>{"0:Administrators", "0:Users"}));
  ASSERT_TRUE(dialog.showUsersEnabled);
  dialog.OnShowUsers();
  // Users are placed before the groups. The local account DoRuzedo exists on this machine but is
  // left out, while the domain account of that name is listed further down.
  EXPECT_EQ(texts(), (std::vector<std::string>{"1:Administrator", "1:Ann", "0:Administrators", "0:Users"}));
  EXPECT_FALSE(dialog.showUsersEnabled);

  dialog.items[1].selected = true;
  dialog.OnListClick();
  ASSERT_TRUE(dialog.addUsersEnabled);
  // Ann is added by the button twice and by a double-click once, yet the text must hold a single
  // entry.
  dialog.OnAddUsers();
  dialog.OnAddUsers();
  dialog.OnListDblClick(1);
  EXPECT_EQ(dialog.editText, "PC\\Ann;");

  // A domain: its global groups, then its users; an entry that merely ends
  // like one already there is still added.
  dialog.editText = "XPC\\Ann;\r\n";
  dialog.OnSelChangeDomain(1);
  EXPECT_FALSE(dialog.localMachine);
  EXPECT_TRUE(dialog.showUsersEnabled);
  EXPECT_EQ(texts(), (std::vector<std::string>{"0:Analysts"}));
  dialog.OnShowUsers();
  EXPECT_EQ(texts(), (std::vector<std::string>{"1:ann", "1:DoRuzedo", "0:Analysts"}));
  // Rows 0 and 2 are ann and Analysts. Row 7 is past the end of the three rows and must add
  // nothing. The line break in the earlier text is gone once an entry has been appended.
  dialog.OnListDblClick(0);
  dialog.OnListDblClick(2);
  dialog.OnListDblClick(7);
  EXPECT_EQ(dialog.editText, "XPC\\Ann;CORP\\ann;CORP\\Analysts;");

  dialog.OnSelChangeDomain(0);
  // The window passes -1 when a double-click hits no row.
  dialog.OnListDblClick(-1);
  dialog.editText = "CORP\\ann;PC\\Nobody;";
  dialog.OnOK();
  // 0 means still open: one unknown name refuses the whole list, even though CORP\ann exists. The
  // message names the local account without its "PC\" prefix.
  EXPECT_EQ(dialog.result, 0);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, std::string(kNoSuchUser) + "Nobody");
  dialog.editText = "CORP\\ann;CORP\\Analysts;";
  dialog.OnOK();
  EXPECT_EQ(dialog.result, IDOK);
  // CORP\ann stood in the refused list too and must still appear only once.
  EXPECT_EQ(Members(u"Pelorin Remote Users"), (std::vector<std::string>{"CORP\\ann", "CORP\\Analysts"}));
}

TEST_F(Dialogs, DomainWithoutControllerListsNothing) {
  // The temporary stream closes at the end of the statement, so the line is in the file before the
  // dialog reads it. GONE is a known domain name without a controller entry.
  std::ofstream(machine() / "machine.conf", std::ios::app) << "trust\tCORP\tGONE\n";
  AccountsDialog dialog(session);
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.domains, (std::vector<std::string>{"PC", "CORP", "GONE", "LAB"}));
  dialog.OnShowUsers();
  // The button is off after showing PC's users. Index 2 (GONE) must leave it off, and index 3
  // (LAB) must turn it on again and list the one group, Testers.
  ASSERT_FALSE(dialog.showUsersEnabled);
  dialog.OnSelChangeDomain(2);
  EXPECT_TRUE(dialog.items.empty());
  EXPECT_FALSE(dialog.showUsersEnabled);
  dialog.OnSelChangeDomain(3);
  EXPECT_TRUE(dialog.showUsersEnabled);
  EXPECT_EQ(dialog.items.size(), 1u);
}

// The accounts dialog as a window of template 129, driven through its
// controls as the user would: mouse on the list, clicks on the buttons, a
// pick in the combo box, typing into the edit box.
class AccountsWindow : public WithAccounts {
 protected:
  static HWND List(HWND d) { return GetDlgItem(d, AccountsDialog::kListId); }
  static std::vector<std::string> Rows(HWND d) {
    std::vector<std::string> rows;
    HWND list = List(d);
    for (int i = 0; i < SendMessageA(list, LVM_GETITEMCOUNT, 0, 0); ++i) {
      char text[64] = {};
      // The image starts as -1, so a row whose image the control did not fill in would show up as
      // "-1:" in the result.
      LVITEMA item{LVIF_TEXT | LVIF_IMAGE, i, 0, 0, 0, text, sizeof text, -1, 0, 0};
      SendMessageA(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
      rows.push_back(std::to_string(item.iImage) + ":" + text);
    }
    return rows;
  }
  static std::string Text(HWND d, int id) {
    char text[512] = {};
    GetDlgItemTextA(d, id, text, sizeof text);
    return text;
  }
  // The screen point in the middle of a row's label.
  static POINT RowPoint(HWND d, int row) {
    // LVM_GETITEMRECT takes the wanted part of the row in the left field and overwrites the
    // rectangle with client coordinates, which is why the point is converted to the screen
    // afterwards.
    RECT r{LVIR_LABEL, 0, 0, 0};
    SendMessageA(List(d), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(List(d), &p);
    return p;
  }
  static void ClickRow(HWND d, int row, UINT message = WM_LBUTTONDOWN) {
    POINT p = RowPoint(d, row);
    // The pointer is moved first because the double-click handler finds the row from the cursor
    // position, not from the notification.
    window::input::MouseMove(p);
    window::input::MouseButton(message, p);
    window::input::MouseButton(WM_LBUTTONUP, p);
    // Handles the notifications the click caused, so that checks after this call see their effect.
    window::PumpUntilIdle();
  }
};

TEST_F(AccountsWindow, PickingAccountsFillsTheGroupOnOk) {
  AFX_MAINTAIN_STATE2 state(AfxGetStaticModuleState());
  AccountsDialog model(session);
  AccountsDialogWindow dialog(model);
  // Counts the script's calls. The first ends with a refused OK; as the window is then still open,
  // the script is called again and takes the other branch.
  int step = 0;
  window::SetModalScript([&](HWND d) {
    if (step++ == 0) {
      HWND combo = GetDlgItem(d, AccountsDialog::kDomainId);
      ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
      EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
      EXPECT_EQ(Text(d, AccountsDialog::kDomainId), "PC");
      EXPECT_EQ(Rows(d), (std::vector<std::string>{"0:Administrators", "0:Users"}));
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, AccountsDialog::kAddUsersId)));
      ASSERT_TRUE(IsWindowEnabled(GetDlgItem(d, AccountsDialog::kShowUsersId)));
      window::input::ClickButton(GetDlgItem(d, AccountsDialog::kShowUsersId));
      EXPECT_EQ(Rows(d), (std::vector<std::string>{"1:Administrator", "1:Ann", "0:Administrators", "0:Users"}));
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, AccountsDialog::kShowUsersId)));
      // The icons of the shared image list: users and groups differ.
      gdi::Image picture = gdi::RenderWindow(d);
      // The height of the picture above the client area, added to client coordinates when reading
      // a pixel. A picture 300 high over a client area of 280 gives 20.
      const int bar = picture.height - [&] {
        RECT c;
        GetClientRect(d, &c);
        return static_cast<int>(c.bottom);
      }();
      auto iconPixel = [&](int row, int x, int y) {
        RECT r{LVIR_ICON, 0, 0, 0};
        SendMessageA(List(d), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        // The 16-pixel icon is centred in its row: a row 20 high puts it 2 pixels below the row's
        // top.
        POINT p{r.left + 1 + x, r.top + (r.bottom - r.top - 16) / 2 + y};
        MapWindowPoints(List(d), d, &p, 1);
        return picture.At(p.x, p.y + bar);
      };
      EXPECT_EQ(iconPixel(1, 8, 4), RGB(40, 80, 170)) << "user icon (138)";
      EXPECT_EQ(iconPixel(2, 5, 6), RGB(40, 130, 60)) << "group icon (135)";
      const char* bin = std::getenv("PELORIN_BIN");
      // The variable must be set, because the picture is written beside the directory it names.
      ASSERT_NE(bin, nullptr);
      std::string error;
      EXPECT_TRUE(gdi::WritePng(picture, std::string(bin) + "/../accounts_dialog.png", &error)) << error;

      // Row 1 is Ann, after the users were put ahead of the groups; row 3 below is the group
      // Users.
      ClickRow(d, 1);
      ASSERT_TRUE(IsWindowEnabled(GetDlgItem(d, AccountsDialog::kAddUsersId)));
      window::input::ClickButton(GetDlgItem(d, AccountsDialog::kAddUsersId));
      window::input::ClickButton(GetDlgItem(d, AccountsDialog::kAddUsersId));
      EXPECT_EQ(Text(d, AccountsDialog::kEditId), "PC\\Ann;");
      ClickRow(d, 3, WM_LBUTTONDBLCLK);
      EXPECT_EQ(Text(d, AccountsDialog::kEditId), "PC\\Ann;PC\\Users;");

      window::input::ChooseListItem(GetDlgItem(d, AccountsDialog::kDomainId), 1);
      EXPECT_EQ(Rows(d), (std::vector<std::string>{"0:Analysts"}));
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, AccountsDialog::kShowUsersId)));
      // A line break the user typed goes when an entry is appended.
      SetDlgItemTextA(d, AccountsDialog::kEditId, "PC\\Ann;\r\nPC\\Users;");
      ClickRow(d, 0, WM_LBUTTONDBLCLK);
      EXPECT_EQ(Text(d, AccountsDialog::kEditId), "PC\\Ann;PC\\Users;CORP\\Analysts;");
      // What the user types counts: a refused entry keeps the dialog open.
      SetDlgItemTextA(d, AccountsDialog::kEditId, "PC\\Ann;PC\\Nobody;");
      window::input::ClickButton(GetDlgItem(d, IDOK));
    } else {
      EXPECT_EQ(Text(d, AccountsDialog::kEditId), "PC\\Ann;PC\\Nobody;") << "a refused list stays as it was";
      SetDlgItemTextA(d, AccountsDialog::kEditId, "PC\\Ann;CORP\\Analysts;");
      window::input::ClickButton(GetDlgItem(d, IDOK));
    }
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  window::SetModalScript(nullptr);
  EXPECT_EQ(step, 2);
  EXPECT_EQ(model.result, IDOK);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, std::string(kNoSuchUser) + "Nobody");
  EXPECT_EQ(Members(u"Pelorin Remote Users"), (std::vector<std::string>{"PC\\Ann", "CORP\\Analysts"}));
}

// A double-click only fills the edit box. The group's members change on OK, so cancelling after a
// pick must leave the group empty and show no message.
TEST_F(AccountsWindow, CancelLeavesTheGroupAlone) {
  AFX_MAINTAIN_STATE2 state(AfxGetStaticModuleState());
  AccountsDialog model(session);
  AccountsDialogWindow dialog(model);
  window::SetModalScript([&](HWND d) {
    ClickRow(d, 0, WM_LBUTTONDBLCLK);
    EXPECT_EQ(Text(d, AccountsDialog::kEditId), "PC\\Administrators;");
    window::input::ClickButton(GetDlgItem(d, IDCANCEL));
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  window::SetModalScript(nullptr);
  EXPECT_EQ(model.result, IDCANCEL);
  EXPECT_TRUE(Members(u"Pelorin Remote Users").empty());
  EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace ferrowin::testing
