// The configuration flow (see ferrowin/app.h).
#include "ferrowin/app.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "base/text.h"
#include "ferrowin/dialogs.h"
#include "ferrowin/helper.h"
#include "ferrowin/ids.h"
#include "ferrowin/procedures.h"
#include "ferrowin/saved.h"
#include "ferrowin/strings.h"
#include "os/command_line.h"
#include "os/error.h"
#include "os/sync.h"
#include "security/machine.h"
#include "security/security.h"

namespace ferrowin {
namespace {

// Carries one configuration or removal from the command line to an exit code. InitInstance hands
// over to Run, which cuts the program's own name off the line, reads the options, checks platform
// and administrator rights, and then holds the machine-wide lock until it returns. A removal
// branches off there; otherwise the machine settings are applied and the work goes on silently or
// through the dialogs. The steps share session_, and one that failed without stopping the run
// marks session_.incomplete, which Run turns into a failing exit code.
const RemoteConfigHelper kHelper;

bool ProductInstalled(const char* code) {
  char location[260] = {};
  DWORD cch = sizeof location;
  return MsiGetProductInfoA(code, "InstallLocation", location, &cch) == ERROR_SUCCESS;
}

// The machine's configuration lock, held for the rest of one run. A run
// that finds it taken says so and waits.
class ConfigurationLock {
 public:
  // Created without initial ownership, so the first run and a later one both take the mutex
  // through the same wait below.
  ConfigurationLock() : mutex_(CreateMutexA(nullptr, FALSE, kConfigurationMutex)) {
    if (!mutex_) {
      error_ = GetLastError();
      return;
    }
    // A zero timeout only asks whether the mutex is free, so the notice appears before the run
    // blocks and not when there is nothing to wait for.
    DWORD got = WaitForSingleObject(mutex_, 0);
    if (got == WAIT_TIMEOUT) {
      std::cerr << "Another configuration of this machine is running; waiting for it to end.\n" << std::flush;
      got = WaitForSingleObject(mutex_, INFINITE);
    }
    // WAIT_ABANDONED means the previous holder ended without releasing the mutex; ownership has
    // still passed to this run, so it must be released like a normal one.
    owned_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
    if (!owned_) error_ = GetLastError();
  }
  ~ConfigurationLock() {
    // Only the owner may release; after a failed wait the handle is merely closed.
    if (owned_) ReleaseMutex(mutex_);
    if (mutex_) CloseHandle(mutex_);
  }
  // A copy would release and close the same mutex a second time.
  ConfigurationLock(const ConfigurationLock&) = delete;
  ConfigurationLock& operator=(const ConfigurationLock&) = delete;
  bool owned() const { return owned_; }
  DWORD error() const { return error_; }

 private:
  HANDLE mutex_;
  bool owned_ = false;
  DWORD error_ = ERROR_SUCCESS;
};

std::optional<std::string> ReadLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  // Input with CRLF line ends would otherwise leave a carriage return as the last character of the
  // password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

CommandLine::~CommandLine() { pelorin::security::WipeString(password); }

// Splits the line around the argument that holds "-silent:". For " -silent:pw A;B" the option is
// found at 1, the password is "pw", before is " ", after is " A;B" and the account list is "A;B".
// The switches are searched only in before and after, so a password containing "/u" does not start
// a removal.
CommandLine AnalyzeCommandLine(std::string_view commandLine) {
  CommandLine c;
  std::size_t silent = commandLine.find("-silent:");
  c.silent = silent != std::string_view::npos;
  std::string_view before = commandLine, after;
  if (c.silent) {
    std::vector<pelorin::os::CommandLineArgument> args = pelorin::os::SplitCommandLine(commandLine);
    std::size_t end = commandLine.size();
    for (pelorin::os::CommandLineArgument& arg : args) {
      if (arg.begin <= silent && silent < arg.end) {
        c.password.reserve(arg.text.size());  // no copy left behind by growing
        // from[i] is the offset in the command line that text[i] came from. Characters from 8 past
        // the option's start, the length of "-silent:", belong to the password; in the example
        // above that is offset 9 onward.
        for (std::size_t i = 0; i < arg.text.size(); ++i)
          if (arg.from[i] >= silent + 8) c.password += arg.text[i];
        before = commandLine.substr(0, arg.begin);
        after = commandLine.substr(arg.end);
        end = arg.end;
        // The list exists only when something follows the password argument. An argument can begin
        // beyond end only in that case, so the dereferences in the next branch have a value to
        // work on.
        if (!after.empty()) c.accountList.emplace();
      } else if (arg.begin > end) {
        // The list as the arguments say it: the quotes that the platform's
        // command line puts around an entry with a blank are not part of it.
        if (!c.accountList->empty()) *c.accountList += ' ';
        *c.accountList += arg.text;
      }
      pelorin::security::WipeString(arg.text);
    }
  }
  auto found = [&](std::string_view option) {
    // The search in before starts at 1 because the text begins with the blank that follows the
    // program's name.
    return before.find(option, 1) != std::string_view::npos || after.find(option) != std::string_view::npos;
  };
  c.remove = found("/u");
  c.server = found("/s");
  return c;
}

// Drops the program's path so that a "/s" or "/u" inside it is not taken for a switch: "\"C:\\a
// b\\x.exe\" /s" becomes " /s". An opening quote without a closing one leaves nothing to search.
std::string_view SearchedText(std::string_view commandLine) {
  std::size_t end = 0;
  if (!commandLine.empty() && commandLine[0] == '"') {
    end = commandLine.find('"', 1);
    end = end == std::string_view::npos ? commandLine.size() : end + 1;
  } else {
    end = std::min(commandLine.find(' '), commandLine.size());
  }
  return commandLine.substr(end);
}

RemoteConfigApp::RemoteConfigApp(Ui& ui, std::string commandLine, std::string appTitle)
    : CWinApp(appTitle.c_str()), readPassword(ReadLine), commandLine_(std::move(commandLine)) {
  SetAppName(appTitle.c_str());
  session_.ui = &ui;
  session_.appTitle = std::move(appTitle);
}

// The command line may hold the password.
RemoteConfigApp::~RemoteConfigApp() { pelorin::security::WipeString(commandLine_); }

BOOL RemoteConfigApp::InitInstance() {
  rebootNeeded_ = false;
  exitCode_ = Run();
  return FALSE;
}

void RemoteConfigApp::ApplySettings() {
  // ForceGuest is set to 0 only where it already exists; a machine without the value does not get
  // one.
  if (kHelper.ValueExists(HKEY_LOCAL_MACHINE, kLsaKey, "ForceGuest"))
    kHelper.SetDwordValue(HKEY_LOCAL_MACHINE, kLsaKey, "ForceGuest", 0);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOleKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  BYTE data[260] = {};
  DWORD size = sizeof data, type = 0;
  // A missing EnableDCOM is left missing and asks for no restart.
  if (RegQueryValueExA(key, "EnableDCOM", nullptr, &type, data, &size) == ERROR_SUCCESS) {
    // Compared as a multibyte string: up to the first NUL, or all bytes read.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    if (text != "Y") {
      RememberSetting(HKEY_LOCAL_MACHINE, kOleKey, "EnableDCOM");
      // One byte is written, without a terminating NUL; the comparison above accepts "Y" with or
      // without one.
      if (RegSetValueExA(key, "EnableDCOM", 0, REG_SZ, reinterpret_cast<const BYTE*>("Y"), 1) == ERROR_SUCCESS)
        NoteWritten(HKEY_LOCAL_MACHINE, kOleKey, "EnableDCOM");
      rebootNeeded_ = true;
    }
  }
  RegCloseKey(key);
}

int RemoteConfigApp::Run() {
  CommandLine cl = AnalyzeCommandLine(SearchedText(commandLine_));
  if (kHelper.GetWindowsMajorVersion() < 0) {
    session_.Message(kNotNt, session_.appTitle, MB_ICONERROR);
    return kExitFailure;
  }
  if (!kHelper.IsAdministrator()) {
    session_.Message(kNotAdministrator, session_.appTitle, MB_ICONERROR);
    return kExitFailure;
  }
  // Everything from here on reads and changes the machine's accounts and
  // settings: one run at a time.
  ConfigurationLock lock;
  if (!lock.owned()) {
    session_.Message(std::string(kNoConfigurationLock) + pelorin::security::ErrorText(lock.error()), session_.appTitle,
                     MB_ICONERROR);
    return kExitFailure;
  }
  // Comes before the product lookup, so a removal still works once both products are uninstalled.
  if (cl.remove) return RemoveRemoteConfiguration(session_, cl.server) ? kExitSuccess : kExitFailure;
  if (!ProductInstalled(kAnalyzerProductCode) && !ProductInstalled(kRemoteAgentProductCode)) {
    session_.Message(kNoProduct, kErrorCaption, MB_ICONERROR);
    return kExitFailure;
  }
  if (cl.server) {
    session_.serverMode = true;
  } else {
    LOCALGROUP_INFO_1 info;
    // Outside server mode an existing group means the machine is already configured, and the run
    // stops. A server run may be repeated over an existing group.
    if (NetLocalGroupGetInfo(nullptr, Utf8ToUtf16(kGroupName).c_str(), 1, &info) == NERR_Success) {
      session_.Message(kAlreadyInstalled, kErrorCaption, MB_ICONERROR);
      return kExitFailure;
    }
    session_.serverMode = false;
  }
  std::string password;
  // Must come before ApplySettings: a run without a usable password then ends with the machine
  // settings untouched.
  if (cl.silent && !SilentPassword(cl.password, &password)) return kExitFailure;
  ApplySettings();
  int code = cl.silent ? Silent(password, cl.accountList) : Interactive();
  pelorin::security::WipeString(password);
  // Only a success is downgraded; a cancelled run keeps its own code.
  if (code == kExitSuccess && session_.incomplete) code = kExitFailure;
  return code;
}

// The password of a silent run ("-" reads it from standard input); false,
// with the reason shown, when there is none.
bool RemoteConfigApp::SilentPassword(const std::string& given, std::string* password) {
  // "-" on the command line is a request to read, so a password that is itself "-" can only come
  // in through the input. An unset readPassword counts as no input.
  if (given == "-") {
    std::optional<std::string> line = readPassword ? readPassword() : std::nullopt;
    if (!line) {
      session_.Message(kNoPasswordInput, session_.appTitle, MB_ICONERROR);
      return false;
    }
    *password = std::move(*line);
    pelorin::security::WipeString(*line);
  } else {
    *password = given;
  }
  if (password->empty()) {
    session_.Message(kEmptyPassword, session_.appTitle, MB_ICONERROR);
    return false;
  }
  return true;
}

int RemoteConfigApp::Silent(const std::string& password, const std::optional<std::string>& accountList) {
  // Has to be read first: once ConfigureRemoteAccount has run, the account exists and its earlier
  // state can no longer be told.
  const MachineBefore before = ReadMachineBefore();
  bool ok = ConfigureRemoteAccount(session_, password);
  if (session_.serverMode) {
    bool grouped = CreateRemoteUsersGroup(session_, accountList.value_or(""));
    // Only a run whose account succeeded and whose list was refused is taken back; if the account
    // step failed, the group step still runs but the answer is a failure either way.
    if (ok && !grouped) TakeBackServerConfiguration(session_, before);
    ok = ok && grouped;
  }
  return ok ? kExitSuccess : kExitFailure;
}

int RemoteConfigApp::Interactive() {
  AccountsDialog accounts(session_);
  PasswordDialog password(session_);
  int code = kExitCancelled;
  if (session_.ui->RunPasswordDialog(password) == IDOK) {
    code = kExitSuccess;
    // Cancelling the accounts dialog makes the whole run count as cancelled, even though the
    // password dialog has already configured the account.
    if (session_.serverMode) code = session_.ui->RunAccountsDialog(accounts) == IDOK ? kExitSuccess : kExitCancelled;
  }
  // Depends on the changed DCOM setting and not on the dialog's outcome, so the question also
  // follows a cancelled password dialog.
  if (rebootNeeded_ && !session_.serverMode &&
      session_.Message(kRebootQuestion, session_.appTitle, MB_YESNO | MB_ICONINFORMATION) == IDYES) {
    HANDLE token = nullptr;
    // The order matters: the shutdown call needs the privilege enabled in the token first. Its
    // arguments ask for no delay, applications closed by force, and a restart.
    bool started = OpenProcessToken(nullptr, TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token) &&
                   kHelper.EnablePrivilege(token, "SeShutdownPrivilege", true) == 0 &&
                   InitiateSystemShutdownA(nullptr, nullptr, 0, TRUE, TRUE);
    if (!started) session_.incomplete = true;
  }
  return code;
}

}  // namespace ferrowin
