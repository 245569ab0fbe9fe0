// The password dialog as a class-library dialog built from template 102:
// it shows the model's texts and fields (ferrowin/dialogs.h), hands the
// user's OK and Cancel to the model and ends when the model has ended.
// The fields' texts are wiped from the buffers that carried them.
#pragma once

#include "classlib/dialog.h"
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

}  // namespace ferrowin
