// The password dialog's window binding (see ferrowin/windows.h).
#include "ferrowin/windows.h"

#include <string>

#include "security/machine.h"

namespace ferrowin {
namespace {

std::string FieldText(HWND dialog, int id) {
  char buffer[260] = {};
  UINT n = ::GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
  std::string text(buffer, n);
  pelorin::security::Wipe(buffer, sizeof buffer);
  return text;
}

}  // namespace

BOOL PasswordDialogWindow::OnInitDialog() {
  CDialog::OnInitDialog();
  model_.OnInitDialog();
  Show();
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return TRUE;
}

void PasswordDialogWindow::OnOK() {
  model_.password = FieldText(m_hWnd, PasswordDialog::kPasswordId);
  model_.confirmation = FieldText(m_hWnd, PasswordDialog::kConfirmId);
  model_.OnOK();
  Show();
  if (model_.Ended()) EndDialog(model_.result);
}

void PasswordDialogWindow::OnCancel() {
  model_.OnCancel();
  EndDialog(IDCANCEL);
}

void PasswordDialogWindow::Show() {
  ::SetDlgItemTextA(m_hWnd, PasswordDialog::kMessageId, model_.messageText.c_str());
  ::SetDlgItemTextA(m_hWnd, PasswordDialog::kConfirmLabelId, model_.confirmLabel.c_str());
  ::SetDlgItemTextA(m_hWnd, PasswordDialog::kPasswordId, model_.password.c_str());
  ::SetDlgItemTextA(m_hWnd, PasswordDialog::kConfirmId, model_.confirmation.c_str());
  ::SetFocus(::GetDlgItem(m_hWnd, model_.focus));
}

}  // namespace ferrowin
