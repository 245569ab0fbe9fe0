// ferrowin: prepares this machine for remote profiling, or clears it again.
//
// The binding of this build is the terminal: message boxes are written to
// standard error (a yes/no question is asked on the terminal and answered
// "No" when there is none), the password dialog reads its two fields
// without echo, and the accounts dialog lists its choices and takes short
// commands. A silent run ("-silent:") never asks anything.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "ferrowin/app.h"
#include "ferrowin/dialogs.h"
#include "ferrowin/strings.h"
#include "os/system.h"
#include "security/machine.h"

namespace {

using namespace ferrowin;

// False means end of input or a read error, and both dialog loops turn that into a cancel. A
// trailing '\r' is dropped so that lines ending in CRLF compare equal to plain ones.
bool ReadLine(std::string* line) {
  if (!std::getline(std::cin, *line)) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// One line without echo when standard input is a terminal.
bool ReadSecret(std::string* line) {
  termios old{};
  bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    // Only the echo bit is cleared, and in a copy, so line editing keeps working and the untouched
    // settings in old can be put back after the read, whether or not it succeeded.
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  bool ok = ReadLine(line);
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    // The Enter key was not echoed either, so the cursor is moved to a new line here.
    std::cerr << "\n";
  }
  return ok;
}

// Dialog labels mark their shortcut letter with '&', which means nothing on a terminal: "&Name" is
// shown as "Name".
std::string Plain(std::string_view label) {
  std::string out;
  for (char c : label)
    if (c != '&') out += c;
  return out;
}

// The dialog objects keep the state and the rules. This class prints their fields, stores what was
// typed and calls their handlers until Ended() is true.
class TerminalUi : public Ui {
 public:
  explicit TerminalUi(bool silent) : silent_(silent) {}

  int ShowMessage(std::string_view text, std::string_view caption, UINT type) override {
    std::cerr << (caption.empty() ? "Error" : caption) << ": " << text << "\n";
    // The low four bits of type select the buttons and higher bits the icon, so the mask lets a
    // yes/no question be recognised whatever icon comes with it.
    if ((type & 0xF) != MB_YESNO) return IDOK;
    if (silent_ || !isatty(STDIN_FILENO)) return IDNO;
    std::cerr << "[Yes/No] ";
    std::string answer;
    // Only the first character counts: "yes" and "Y" give IDYES, while an empty line, leading
    // blanks or end of input give IDNO.
    return ReadLine(&answer) && !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y') ? IDYES : IDNO;
  }

  int RunPasswordDialog(PasswordDialog& dialog) override {
    if (silent_) return IDCANCEL;
    dialog.OnInitDialog();
    while (!dialog.Ended()) {
      std::cerr << kPasswordDialogCaption << "\n" << Plain(dialog.messageText) << "\n" << Plain(kPasswordLabel) << ": ";
      if (!ReadSecret(&dialog.password)) {
        // Without the cancel and the break, the loop would go on asking an input that has already
        // ended.
        dialog.OnCancel();
        break;
      }
      std::cerr << Plain(dialog.confirmLabel) << ": ";
      if (!ReadSecret(&dialog.confirmation)) {
        dialog.OnCancel();
        break;
      }
      // OnOK() need not end the dialog. While Ended() stays false, both fields are asked for
      // again.
      dialog.OnOK();
    }
    return dialog.result;
  }

  int RunAccountsDialog(AccountsDialog& dialog) override {
    if (silent_) return IDCANCEL;
    dialog.OnInitDialog();
    while (!dialog.Ended()) {
      std::cerr << kAccountsDialogCaption << "\n" << kAccountsDialogMessage << "\n" << Plain(kDomainLabel) << "\n";
      for (std::size_t i = 0; i < dialog.domains.size(); ++i)
        std::cerr << (static_cast<int>(i) == dialog.selectedDomain ? " * " : "   ") << i << " " << dialog.domains[i]
                  << "\n";
      for (std::size_t i = 0; i < dialog.items.size(); ++i)
        std::cerr << "   [" << i << "] " << (dialog.items[i].image ? "user  " : "group ") << dialog.items[i].text
                  << "  " << dialog.items[i].description << "\n";
      std::cerr << "Accounts: " << dialog.editText << "\n"
                << "d N: domain, s: " << Plain(kShowUsers) << ", a N...: " << Plain(kAddUsers)
                << ", t TEXT: type, ok, cancel> ";
      std::string line;
      if (!ReadLine(&line)) {
        dialog.OnCancel();
        break;
      }
      std::istringstream words(line);
      std::string command;
      words >> command;
      if (command == "d") {
        int n = -1;
        // The sign is tested before the cast, since -1 as a size_t would be a huge index. "d"
        // without a number leaves the domain as it was.
        if (words >> n && n >= 0 && static_cast<std::size_t>(n) < dialog.domains.size()) dialog.OnSelChangeDomain(n);
      } else if (command == "s" && dialog.showUsersEnabled) {
        dialog.OnShowUsers();
      } else if (command == "a") {
        // Each "a" starts from an empty selection, so "a 0 2" selects exactly items 0 and 2.
        // Numbers out of range are skipped, and reading stops at the first word that is not a
        // number.
        for (auto& item : dialog.items) item.selected = false;
        for (int n; words >> n;)
          if (n >= 0 && static_cast<std::size_t>(n) < dialog.items.size()) dialog.items[n].selected = true;
        // The click is reported before addUsersEnabled is read, so that the flag can follow the
        // new selection.
        dialog.OnListClick();
        if (dialog.addUsersEnabled) dialog.OnAddUsers();
      } else if (command == "t") {
        std::string text;
        std::getline(words >> std::ws, text);
        // Entries are joined as lines of a Windows edit field: "t A" followed by "t B" gives
        // "A\r\nB".
        dialog.editText += (dialog.editText.empty() ? "" : "\r\n") + text;
      } else if (command == "ok") {
        dialog.OnOK();
      } else if (command == "cancel") {
        dialog.OnCancel();
      }
    }
    return dialog.result;
  }

 private:
  bool silent_;
};

// The program's title: the executable's name without folder or extension.
std::string Title(const char* argv0) {
  std::string name = argv0 ? argv0 : "ferrowin";
  // With no separator, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
  // name. "/opt/tool.exe" becomes "tool.exe" here and "tool" below; a name without a dot stays
  // whole.
  name = name.substr(name.find_last_of("/\\") + 1);
  return name.substr(0, name.rfind('.'));
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  std::string commandLine = GetCommandLineA();
  // Silence has to be known before the application exists, because the application is built around
  // this ui.
  TerminalUi ui(AnalyzeCommandLine(SearchedText(commandLine)).silent);
  RemoteConfigApp app(ui, commandLine, Title(argv[0]));
  AfxRunApp(app);
  pelorin::security::WipeString(commandLine);
  return app.ExitCode();
}
