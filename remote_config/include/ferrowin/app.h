// RemoteConfigApp: one run of the configuration flow, from the command line
// to the restart offer, and the analysis of the command line.
//
// The command line is searched as one text, case-sensitively: "/u" and "/s"
// anywhere after the first character, "-silent:" anywhere, with the text
// after it being the password, a blank and the ";"-separated account list.
// The password "-" is read from standard input instead (the command line is
// visible to every local user).
//
// Where the flow differs from a plain reading, for soundness:
//   - the program path is not searched (SearchedText);
//   - the password is the rest of the argument that holds "-silent:", taken
//     whole as the platform's argument rules read it (blanks, tabs, quotes
//     and backslashes included); "/u" and "/s" are searched for only in
//     the text outside that argument, so a password never changes the mode;
//   - the account list is the arguments after the password's, joined by
//     blanks, without the quotes the platform's command line puts around
//     an argument with a blank;
//   - an empty password, or "-silent:-" with nothing to read, is refused
//     with a message before anything is changed;
//   - the run's outcome is the exit status (kExit*);
//   - a silent run shows no dialog: a server run without an account list
//     configures the account and an empty group;
//   - a silent server run whose account list is refused takes back the
//     account it created (TakeBackServerConfiguration) and says what stays;
//   - a restart that cannot be started is reported in the exit status;
//   - one run at a time changes a machine: from the administrator check on,
//     a run holds the machine-wide mutex kConfigurationMutex, and a run
//     that finds it taken says so on standard error and waits.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/types.h"
#include "classlib/app.h"
#include "ferrowin/session.h"

namespace ferrowin {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitCancelled = 2;

struct CommandLine {
  bool remove = false;
  bool server = false;
  bool silent = false;
  std::string password;                    // after "-silent:", in its argument
  std::optional<std::string> accountList;  // the text after that argument, when there is any
  ~CommandLine();                          // wipes the password
};
// `commandLine` is the text after the program path (SearchedText).
CommandLine AnalyzeCommandLine(std::string_view commandLine);
// The command line without the program path (quoted or not), from the blank
// after it on. Program paths here are written with "/", so searching them
// would find "/u" or "/s" in "/usr/..." or "/srv/...".
std::string_view SearchedText(std::string_view commandLine);

// The class library's application object of the program; its title (the
// caption of its messages) is the executable's name.
class RemoteConfigApp : public CWinApp {
 public:
  RemoteConfigApp(Ui& ui, std::string commandLine, std::string appTitle);
  ~RemoteConfigApp() override;

  // Runs the whole flow; always answers FALSE (the program then ends).
  BOOL InitInstance() override;
  // The run's exit status.
  int ExitInstance() override { return exitCode_; }
  bool IsServerMode() const { return session_.serverMode; }
  int ExitCode() const { return exitCode_; }

  // Reads the password for "-silent:-" (default: one line of standard input).
  std::function<std::optional<std::string>()> readPassword;

 private:
  int Run();
  void ApplySettings();
  bool SilentPassword(const std::string& given, std::string* password);
  int Silent(const std::string& password, const std::optional<std::string>& accountList);
  int Interactive();

  Session session_;
  std::string commandLine_;
  bool rebootNeeded_ = false;
  int exitCode_ = kExitSuccess;
};

}  // namespace ferrowin
