// The account, group and removal procedures (see ferrowin/procedures.h).
#include "ferrowin/procedures.h"

#include "base/text.h"
#include "ferrowin/helper.h"
#include "ferrowin/ids.h"
#include "ferrowin/saved.h"
#include "ferrowin/strings.h"
#include "security/codepage.h"
#include "security/machine.h"

namespace ferrowin {
namespace {

// Texts go through 260-character conversion buffers.
constexpr std::size_t kMaxText = 259;
// Pause between taking away the account's rights and identities and deleting the account itself,
// both when it is replaced and when it is removed.
constexpr DWORD kDeleteWaitMs = 1000;

const RemoteConfigHelper kHelper;

// The rows are not alternatives: each row whose test holds adds its rights to the result.
struct DenyRow {
  bool (*applies)(int major, bool xp);
  std::vector<const char*> rights;
};
// Remote interactive logon is denied wherever the account exists, not only
// on the 5.1/5.2 family: newer versions would otherwise let this
// administrator account log on through a remote desktop.
const DenyRow kDenyRows[] = {
    {[](int major, bool) { return major >= 5; }, {"SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight"}},
    {[](int major, bool xp) { return xp || major >= 5; },
     {"SeDenyInteractiveLogonRight", "SeDenyRemoteInteractiveLogonRight"}},
};

// Granting and revoking both use this list, so on an unchanged system the rights taken back are
// the same ones that were given.
std::vector<const char*> DenyRights() {
  return AccountDenyRights(kHelper.GetWindowsMajorVersion(), kHelper.IsWindowsXpFamily());
}

std::u16string GroupNameWide() { return Utf8ToUtf16(kGroupName); }

// Only NERR_Success counts as existing; a lookup that fails for another reason reads as absent
// too.
bool AccountExists(const std::u16string& account) {
  USER_INFO_0 info;
  return NetUserGetInfo(nullptr, account.c_str(), 0, &info) == NERR_Success;
}

bool GroupExists() {
  LOCALGROUP_INFO_1 info;
  return NetLocalGroupGetInfo(nullptr, GroupNameWide().c_str(), 1, &info) == NERR_Success;
}

// Records a failed step without stopping the run: the remaining steps still take place and the
// session is marked incomplete. Zero is success for both Win32 and network management codes.
void Note(Session& session, DWORD code) {
  if (code != 0) session.incomplete = true;
}

// Skips the client's AppID, because a server-only removal keeps that identity. RemoveAccount takes
// it out in a full one.
void RemoveServerRunAs(const std::string& account) {
  for (std::size_t i = 0; i < kAppIds.size(); ++i)
    if (i != kClientAppIdIndex) kHelper.RemoveRunAs(kAppIds[i], account);
}

// What a full removal takes out of an existing account's configuration
// after the server part, the account itself last.
void RemoveAccount(const std::string& account, const std::u16string& accountWide) {
  // The helper finds the account by name, so rights, permissions and identity are cleared while
  // the name still resolves.
  for (const char* right : DenyRights()) kHelper.RevokeAccountRight(account, right);
  kHelper.RevokeAccountRight(account, "SeBatchLogonRight");
  kHelper.RemoveDefaultAccess(account);
  kHelper.RemoveDefaultLaunch(account);
  kHelper.RemoveRunAs(kAppIds[kClientAppIdIndex], account);
  pelorin::security::Wait(kDeleteWaitMs);
  kHelper.DeleteAccount(accountWide);
}

// In each pair, true means default access and false default launch.
void AllowAll(Session& session, const std::vector<std::pair<bool, std::string>>& steps) {
  for (const auto& [access, principal] : steps)
    Note(session, access ? kHelper.AllowDefaultAccess(principal) : kHelper.AllowDefaultLaunch(principal));
}

}  // namespace

// With major version 6 both rows apply, giving four entries with SeDenyInteractiveLogonRight among
// them twice; duplicates are not removed. With major version 4 outside the XP family the list is
// empty.
std::vector<const char*> AccountDenyRights(int majorVersion, bool xpFamily) {
  std::vector<const char*> rights;
  for (const DenyRow& row : kDenyRows)
    if (row.applies(majorVersion, xpFamily)) rights.insert(rights.end(), row.rights.begin(), row.rights.end());
  return rights;
}

// Empty entries are dropped but blanks are not trimmed: "A;;B;" gives "A" and "B", and an empty
// list gives nothing. After a final ';' start equals the size, which substr still accepts.
std::vector<std::string> SplitAccountList(const std::string& list) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t semi = list.find(';', start);
    std::string entry = list.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    if (!entry.empty()) entries.push_back(entry);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return entries;
}

// With computer "PC1", "PC1\Staff" becomes "Staff", while "PC2\Staff" and a bare "PC1\" come back
// unchanged. The size test runs first and keeps the index of the backslash within the entry.
std::string StripComputerName(const std::string& entry, const std::string& computer) {
  if (entry.size() > computer.size() + 1 && entry[computer.size()] == '\\' &&
      EqualsNoCase(std::string_view(entry).substr(0, computer.size()), computer))
    return entry.substr(computer.size() + 1);
  return entry;
}

// The password is checked in full before an existing account is touched, so a rejected password
// changes nothing on the machine. Once the new account exists the result is true, and later
// failures show only in session.incomplete.
bool ConfigureRemoteAccount(Session& session, const std::string& password) {
  const std::string account(kAccountName);
  std::u16string accountWide = *pelorin::security::AnsiToWide(account, true);
  // Shows the system's text for the code and clears the fields of the password form, if one is
  // open, so that the password can be typed again.
  auto refuse = [&](DWORD code) {
    session.Message(pelorin::security::ErrorText(code), "", MB_ICONERROR);
    if (session.openPasswordForm) session.openPasswordForm->ResetPasswordFields();
    return false;
  };
  if (password.empty()) {
    session.Message(kEmptyPassword, session.appTitle, MB_ICONERROR);
    if (session.openPasswordForm) session.openPasswordForm->ResetPasswordFields();
    return false;
  }
  if (password.size() > kMaxText) return refuse(ERROR_INSUFFICIENT_BUFFER);
  auto passwordWide = pelorin::security::AnsiToWide(password, true);
  if (!passwordWide) return refuse(ERROR_NO_UNICODE_TRANSLATION);

  if (AccountExists(accountWide)) {
    // Windows keeps account rights by security identifier, and the account created below gets a
    // new one. The old entries must therefore go before the deletion, while the name still leads
    // to them.
    for (const char* right : DenyRights()) kHelper.RevokeAccountRight(account, right);
    kHelper.RevokeAccountRight(account, "SeBatchLogonRight");
    kHelper.RevokeAccountRight(account, "SeSystemProfilePrivilege");
    // The run-as identities name the account about to go; they are written
    // anew once the new account exists.
    kHelper.RemoveRunAsForAllAppIds(account);
    pelorin::security::Wait(kDeleteWaitMs);
    kHelper.DeleteAccount(accountWide);
  }
  NET_API_STATUS created = kHelper.CreateAccount(accountWide, *passwordWide);
  // Wiped before the result is tested, so that the failure path leaves no wide copy behind either.
  // The narrow password is still needed for the run-as identities.
  pelorin::security::WipeString(*passwordWide);
  if (created != NERR_Success) return refuse(created);

  // A stored COM default permission list replaces the built-in one, so SYSTEM and INTERACTIVE have
  // to be named beside the account.
  AllowAll(session, {{true, account},
                     {false, account},
                     {false, "SYSTEM"},
                     {false, "INTERACTIVE"},
                     {true, "SYSTEM"},
                     {true, "INTERACTIVE"}});
  // COM starts a server under a run-as account through a batch logon, so the identities written
  // below depend on this right.
  Note(session, kHelper.GrantAccountRight(account, "SeBatchLogonRight"));
  // A server gets the profiling privilege and an identity for all AppIDs; a client gets only the
  // identity at kClientAppIdIndex.
  if (session.serverMode) {
    Note(session, kHelper.GrantAccountRight(account, "SeSystemProfilePrivilege"));
    kHelper.SetRunAsForAllAppIds(account, password);
  } else {
    Note(session, kHelper.SetRunAs(kAppIds[kClientAppIdIndex], account, password));
  }
  Note(session, static_cast<DWORD>(kHelper.AddToAdministrators(account)));
  // None of these rights denies a batch logon, so the account can still run the configured servers
  // while other kinds of logon are refused.
  for (const char* right : DenyRights()) Note(session, kHelper.GrantAccountRight(account, right));
  return true;
}

// A refused entry does not stop the loop, so one run reports all refused names. The result is then
// false, but the group and the members already added stay.
bool CreateRemoteUsersGroup(Session& session, const std::string& accountList) {
  const std::string computer = pelorin::security::ComputerName();
  const std::u16string group = GroupNameWide();
  LOCALGROUP_INFO_1 info{group, Utf8ToUtf16(kGroupComment)};
  // The result is not examined: if the group already exists the call fails, and the members below
  // join the existing group.
  NetLocalGroupAdd(nullptr, 1, &info, nullptr);

  bool failed = false;
  auto refuse = [&](std::string_view text, const std::string& entry) {
    session.Message(std::string(text) + entry, session.appTitle, MB_ICONERROR);
    failed = true;
  };
  for (const std::string& entry : SplitAccountList(accountList)) {
    auto wide = entry.size() <= kMaxText ? pelorin::security::AnsiToWide(entry, true) : std::nullopt;
    if (!wide) {
      refuse(kNoSuchUser, entry);
      continue;
    }
    LOCALGROUP_MEMBERS_INFO_3 member{*wide};
    // Members are added one at a time so that an error can be tied to its entry. One who already
    // belongs gives a code not tested below, so a list can be applied again without a message.
    NET_API_STATUS s = NetLocalGroupAddMembers(nullptr, group.c_str(), 3, &member, 1);
    if (s == ERROR_NO_SUCH_MEMBER || s == ERROR_INVALID_MEMBER) {
      // A local group cannot join another local group: its members do.
      std::string local = StripComputerName(entry, computer);
      if (!kHelper.CopyGroupMembers(Utf8ToUtf16(local), group)) refuse(kNoSuchUser, local);
    } else if (s == ERROR_TRUSTED_RELATIONSHIP_FAILURE) {
      refuse(kNoTrust, entry);
    }
  }
  // The group receives its COM permissions only when no entry was refused.
  if (failed) return false;
  const std::string groupName(kGroupName);
  AllowAll(session, {{true, groupName},
                     {false, groupName},
                     {true, "SYSTEM"},
                     {false, "SYSTEM"},
                     {true, "INTERACTIVE"},
                     {false, "INTERACTIVE"}});
  return true;
}

// Success is judged by looking for the group and the account again at the end, not by the results
// of the single calls. Server mode stops after the server part and leaves the account and the
// client identity in place.
bool RemoveRemoteConfiguration(Session& session, bool serverMode) {
  (void)session;
  const std::string account(kAccountName);
  const std::u16string accountWide = Utf8ToUtf16(account);
  const std::string groupName(kGroupName);
  // Read once, before anything is removed, so that the later branches go by the state found at the
  // start.
  bool accountExists = AccountExists(accountWide);
  if (GroupExists()) {
    // The permissions go first, while the group's name can still be resolved.
    kHelper.RemoveDefaultAccess(groupName);
    kHelper.RemoveDefaultLaunch(groupName);
  }
  if (accountExists) kHelper.RevokeAccountRight(account, "SeSystemProfilePrivilege");
  // The server identities go even when the account was deleted by hand, and
  // their stored passwords with them.
  RemoveServerRunAs(account);
  // The group goes even when the account was removed by hand: a group left
  // behind would block every later client configuration.
  NetLocalGroupDel(nullptr, GroupNameWide().c_str());
  if (serverMode) return !GroupExists();

  if (accountExists) {
    RemoveAccount(account, accountWide);
  } else {
    // The client identity and its stored password outlive an account
    // deleted by hand.
    kHelper.RemoveRunAs(kAppIds[kClientAppIdIndex], account);
  }
  RestoreSettings();
  return !GroupExists() && !AccountExists(accountWide);
}

// To be read before a configuration run changes anything, since TakeBackServerConfiguration
// decides from it what that run added.
MachineBefore ReadMachineBefore() { return {AccountExists(Utf8ToUtf16(kAccountName)), GroupExists()}; }

void TakeBackServerConfiguration(Session& session, const MachineBefore& before) {
  std::string text;
  // If the account was there before the run, nothing is undone and only the message says so.
  if (before.account) {
    text = kAccountStays;
  } else {
    const std::string account(kAccountName);
    // RemoveAccount does not cover this server privilege, and it ends by deleting the account, so
    // the privilege is revoked first.
    kHelper.RevokeAccountRight(account, "SeSystemProfilePrivilege");
    RemoveServerRunAs(account);
    RemoveAccount(account, Utf8ToUtf16(account));
    // With neither account nor group before, this run was the machine's
    // first configuration: its settings go back as a full removal puts them.
    if (!before.group) RestoreSettings();
    text = kTakenBack;
  }
  session.Message(text + std::string(kGroupStays), session.appTitle, MB_ICONEXCLAMATION);
}

}  // namespace ferrowin
