// What one run of ferrowin shares between the flow, the procedures and the
// dialogs: the user interface (message boxes and the two modal dialogs), the
// configuration mode, the application title, the password form while it is
// open, and whether every step of the run did what it should (the exit
// status).
#pragma once

#include <string>
#include <string_view>

#include "base/types.h"
#include "window/winuser.h"

namespace ferrowin {

class PasswordDialog;
class AccountsDialog;

class Ui {
 public:
  virtual ~Ui() = default;
  // An empty caption is "no caption given" (the system's default caption).
  virtual int ShowMessage(std::string_view text, std::string_view caption, UINT type) = 0;
  // Modal: IDOK or IDCANCEL.
  virtual int RunPasswordDialog(PasswordDialog& dialog) = 0;
  virtual int RunAccountsDialog(AccountsDialog& dialog) = 0;
};

// The fields of the password dialog as a procedure reaches into them.
class PasswordForm {
 public:
  virtual ~PasswordForm() = default;
  // Empties both password fields and puts the focus into the first.
  virtual void ResetPasswordFields() = 0;
};

struct Session {
  Ui* ui = nullptr;
  std::string appTitle;
  bool serverMode = false;
  PasswordForm* openPasswordForm = nullptr;
  // Set by any step whose failure the flow goes on past.
  bool incomplete = false;

  // Every message goes through here: recorded in the machine's event log
  // (never a secret), then shown.
  int Message(std::string_view text, std::string_view caption, UINT type);
};

}  // namespace ferrowin
