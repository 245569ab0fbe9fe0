// The password and accounts dialogs driven as a user would.
#include "ferrowin/dialogs.h"

#include <memory>

#include "classlib/module.h"
#include "ferrowin/strings.h"
#include "ferrowin/windows.h"
#include "window/system.h"
#include "fixture.h"

namespace ferrowin::testing {
namespace {

class Dialogs : public SessionTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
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
    std::vector<Step> steps;
    std::vector<std::string> messages;
    int result;  // 0: still open
    bool account;
  } cases[] = {
      {"mismatch keeps the dialog open", false, {{"Abc-1", "Abc-2"}}, {std::string(kPasswordsDiffer)}, 0, false},
      {"empty password is refused by the policy", false, {{"", ""}}, {pelorin::security::ErrorText(NERR_PasswordTooShort)}, 0, false},
      {"mismatch then a match", true, {{"Abc-1", "abc-1"}, {"Abc-1", "Abc-1"}}, {std::string(kPasswordsDiffer)}, IDOK, true},
  };
  for (const Case& c : cases) {
    SetUp();
    session.serverMode = c.server;
    PasswordDialog dialog(session);
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.messageText, c.server ? kServerPasswordPrompt : kClientPasswordPrompt) << c.name;
    EXPECT_EQ(dialog.confirmLabel, kConfirmPasswordLabel);
    EXPECT_TRUE(dialog.topmost);
    for (const Step& s : c.steps) {
      dialog.password = s.password;
      dialog.confirmation = s.confirmation;
      dialog.focus = PasswordDialog::kConfirmId;
      dialog.OnOK();
    }
    std::vector<std::string> shown;
    for (auto& m : ui.messages) shown.push_back(m.text);
    EXPECT_EQ(shown, c.messages) << c.name;
    EXPECT_EQ(dialog.result, c.result) << c.name;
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
  AFX_MAINTAIN_STATE2 state(AfxGetStaticModuleState());
  PasswordDialog model(session);
  PasswordDialogWindow dialog(model);
  std::vector<std::string> seen;
  window::SetModalScript([&](HWND d) {
    char text[512] = {};
    GetDlgItemTextA(d, PasswordDialog::kMessageId, text, sizeof text);
    seen.push_back(text);
    GetDlgItemTextA(d, PasswordDialog::kConfirmLabelId, text, sizeof text);
    seen.push_back(text);
    SetDlgItemTextA(d, PasswordDialog::kPasswordId, "Abc-1");
    SetDlgItemTextA(d, PasswordDialog::kConfirmId, "Abc-2");
    window::input::ClickButton(GetDlgItem(d, IDOK));
    GetDlgItemTextA(d, PasswordDialog::kPasswordId, text, sizeof text);
    seen.push_back(std::string("after mismatch: ") + text);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, PasswordDialog::kPasswordId));
    SetDlgItemTextA(d, PasswordDialog::kPasswordId, "Abc-1");
    SetDlgItemTextA(d, PasswordDialog::kConfirmId, "Abc-1");
    window::input::ClickButton(GetDlgItem(d, IDOK));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  window::SetModalScript(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{std::string(kClientPasswordPrompt), std::string(kConfirmPasswordLabel),
                                            "after mismatch: "}));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, kPasswordsDiffer);
  EXPECT_TRUE(pelorin::security::CheckUserPassword("DoRuzedo", u"Abc-1"));
}

TEST_F(Dialogs, CancelChangesNothing) {
  PasswordDialog dialog(session);
  dialog.OnInitDialog();
  dialog.password = dialog.confirmation = "Abc-1";
  dialog.OnCancel();
  EXPECT_EQ(dialog.result, IDCANCEL);
  EXPECT_FALSE(UserExists(u"DoRuzedo"));
  EXPECT_EQ(session.openPasswordForm, nullptr);
}

TEST_F(Dialogs, AccountPicking) {
  ASSERT_EQ(NetLocalGroupAdd(nullptr, 1, std::make_unique<LOCALGROUP_INFO_1>(LOCALGROUP_INFO_1{u"Pelorin Remote Users", u""}).get(), nullptr), 0u);
  USER_INFO_1 remote{u"DoRuzedo", u"Abc-1", 0, USER_PRIV_USER, nullptr, nullptr, 0x10001, nullptr};
  USER_INFO_1 ann{u"Ann", u"Abc-1", 0, USER_PRIV_USER, nullptr, nullptr, 0x10001, nullptr};
  ASSERT_EQ(NetUserAdd(nullptr, 1, &remote, nullptr), 0u);
  ASSERT_EQ(NetUserAdd(nullptr, 1, &ann, nullptr), 0u);
  AccountsDialog dialog(session);
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(dialog.domains, (std::vector<std::string>{"PC", "CORP", "LAB"}));
  EXPECT_TRUE(dialog.localMachine);
  EXPECT_FALSE(dialog.addUsersEnabled);
  auto texts = [&] {
    std::vector<std::string> t;
    for (auto& i : dialog.items) t.push_back(std::to_string(i.image) + ":" + i.text);
    return t;
  };
  // Local groups without the remote users group.
  EXPECT_EQ(texts(), (std::vector<std::string>{"0:Administrators", "0:Users"}));
  ASSERT_TRUE(dialog.showUsersEnabled);
  dialog.OnShowUsers();
  EXPECT_EQ(texts(), (std::vector<std::string>{"1:Administrator", "1:Ann", "0:Administrators", "0:Users"}));
  EXPECT_FALSE(dialog.showUsersEnabled);

  dialog.items[1].selected = true;
  dialog.OnListClick();
  ASSERT_TRUE(dialog.addUsersEnabled);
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
  dialog.OnListDblClick(0);
  dialog.OnListDblClick(2);
  dialog.OnListDblClick(7);
  EXPECT_EQ(dialog.editText, "XPC\\Ann;CORP\\ann;CORP\\Analysts;");

  dialog.OnSelChangeDomain(0);
  dialog.OnListDblClick(-1);
  dialog.editText = "CORP\\ann;PC\\Nobody;";
  dialog.OnOK();
  EXPECT_EQ(dialog.result, 0);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, std::string(kNoSuchUser) + "Nobody");
  dialog.editText = "CORP\\ann;CORP\\Analysts;";
  dialog.OnOK();
  EXPECT_EQ(dialog.result, IDOK);
  EXPECT_EQ(Members(u"Pelorin Remote Users"), (std::vector<std::string>{"CORP\\ann", "CORP\\Analysts"}));
}

TEST_F(Dialogs, DomainWithoutControllerListsNothing) {
  std::ofstream(machine() / "machine.conf", std::ios::app) << "trust\tCORP\tGONE\n";
  AccountsDialog dialog(session);
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.domains, (std::vector<std::string>{"PC", "CORP", "GONE", "LAB"}));
  dialog.OnShowUsers();
  ASSERT_FALSE(dialog.showUsersEnabled);
  dialog.OnSelChangeDomain(2);
  EXPECT_TRUE(dialog.items.empty());
  EXPECT_FALSE(dialog.showUsersEnabled);
  dialog.OnSelChangeDomain(3);
  EXPECT_TRUE(dialog.showUsersEnabled);
  EXPECT_EQ(dialog.items.size(), 1u);
}

}  // namespace
}  // namespace ferrowin::testing
