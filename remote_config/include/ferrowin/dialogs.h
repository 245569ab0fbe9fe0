// The password dialog (resource 102) and the accounts dialog (resource 129)
// as models: the state of their controls and the handlers of their
// messages. A binding shows them and feeds them the user's events; tests
// drive them directly. Field ids are those of the dialog resources.
//
// PasswordDialog: fields 1001/1002 (password style) are compared exactly; a
// match runs ConfigureRemoteAccount, which empties both fields itself when
// the account cannot be made. The fields are wiped when they are emptied and
// when the dialog goes.
//
// AccountsDialog: the domain combo 1001 (sorted, this computer inserted at
// the top), the report list 1029 (groups image 0, users image 1, users
// ahead of the groups in enumeration order), Add Users 1040, Show Users
// 1031 and the multi-line edit 1010 that collects "DOMAIN\name;" entries.
// An entry already in the edit box (compared as a whole entry) is not
// added again.
#pragma once

#include <string>
#include <vector>

#include "base/types.h"
#include "ferrowin/session.h"

namespace ferrowin {

class PasswordDialog : public PasswordForm {
 public:
  static constexpr UINT kTemplateId = 102;
  static constexpr UINT kIconId = 138;
  static constexpr int kMessageId = 1000, kPasswordId = 1001, kConfirmId = 1002, kConfirmLabelId = 1003;

  explicit PasswordDialog(Session& session) : session_(session) {}
  ~PasswordDialog() override;
  PasswordDialog(const PasswordDialog&) = delete;
  PasswordDialog& operator=(const PasswordDialog&) = delete;

  BOOL OnInitDialog();
  void OnOK();
  void OnCancel();
  void ResetPasswordFields() override;
  bool Ended() const { return result != 0; }

  std::string messageText = "Input Password Message.";
  std::string confirmLabel = "Confirm password";
  std::string password;      // field 1001
  std::string confirmation;  // field 1002
  int focus = kPasswordId;
  bool topmost = false;
  int result = 0;  // IDOK or IDCANCEL once the dialog has ended

 private:
  void End(int code);
  Session& session_;
};

struct AccountItem {
  std::string text;         // column 0
  std::string description;  // column 1
  int image = 0;            // 0 group, 1 user
  bool selected = false;
};

class AccountsDialog {
 public:
  static constexpr UINT kTemplateId = 129;
  static constexpr UINT kIconId = 135;
  static constexpr int kDomainId = 1001, kListId = 1029, kAddUsersId = 1040, kShowUsersId = 1031, kEditId = 1010;
  static constexpr std::size_t kMaxLine = 2080;

  explicit AccountsDialog(Session& session) : session_(session) {}

  BOOL OnInitDialog();
  // The user picked combo entry `index` (CBN_SELCHANGE).
  void OnSelChangeDomain(int index);
  void OnShowUsers();
  // NM_CLICK after the selection changed; NM_DBLCLK on item `hit` (-1: none).
  void OnListClick();
  void OnListDblClick(int hit);
  void OnAddUsers();
  void OnOK();
  void OnCancel();
  void AppendAccountEntry(int item);
  bool Ended() const { return result != 0; }

  std::vector<std::string> domains;  // combo 1001
  int selectedDomain = -1;
  std::vector<AccountItem> items;  // list 1029
  bool addUsersEnabled = true;
  bool showUsersEnabled = true;
  std::string editText;  // edit 1010; lines end with "\r\n"
  bool localMachine = false;
  bool topmost = false;
  int result = 0;

 private:
  std::string SelectedDomain() const;
  Session& session_;
  std::string computer_;
};

}  // namespace ferrowin
