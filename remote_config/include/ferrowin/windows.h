// The two dialogs as class-library dialogs built from their templates (102
// and 129): each shows its model's state (ferrowin/dialogs.h) in the
// controls, hands the user's events to the model and ends when the model has
// ended. Every handler reads the controls into the model first (typed text,
// list selection), runs the model, then writes the model back, so the model
// stays the one owner of what the dialog holds.
//
// PasswordDialogWindow: the fields' texts are wiped from the buffers that
// carried them.
// AccountsDialogWindow: the list 1029 shares its image list (groups icon
// 135, users icon 138), which the window object owns and frees.
#pragma once

#include <string>
#include <vector>

#include "classlib/dialog.h"
#include "controls/commctrl.h"
#include "ferrowin/dialogs.h"

namespace ferrowin {

class PasswordDialogWindow : public CDialog {
 public:
  explicit PasswordDialogWindow(PasswordDialog& model) : CDialog(PasswordDialog::kTemplateId), model_(model) {}
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void Show();
  PasswordDialog& model_;
};

class AccountsDialogWindow : public CDialog {
 public:
  explicit AccountsDialogWindow(AccountsDialog& model) : CDialog(AccountsDialog::kTemplateId), model_(model) {}
  ~AccountsDialogWindow() override;
  AccountsDialogWindow(const AccountsDialogWindow&) = delete;
  AccountsDialogWindow& operator=(const AccountsDialogWindow&) = delete;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnSelChangeDomain();
  void OnShowUsers();
  void OnAddUsers();
  void OnClickList(NMHDR* header, LRESULT* result);
  void OnDblClickList(NMHDR* header, LRESULT* result);

  DECLARE_MESSAGE_MAP()

 private:
  void Pull();
  void Push();
  AccountsDialog& model_;
  HIMAGELIST images_ = nullptr;
  std::vector<std::string> shownDomains_;
  std::vector<AccountItem> shownItems_;
};

}  // namespace ferrowin
