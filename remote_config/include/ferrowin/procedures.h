// The three procedures of a configuration: the remote account, the remote
// users group and the removal of both (over RemoteConfigHelper).
//
// Choices where the platform's steps would leave the machine wrong:
//   - remote interactive logon is denied to the account on every version
//     (the deny rights are one table, AccountDenyRights);
//   - recreating the account first removes its run-as identities, so a
//     failed creation leaves no run-as value naming a deleted account and no
//     stored password;
//   - the group is removed whether or not the account still exists;
//   - a full removal (not server mode) puts back the machine settings
//     configuration changed (ferrowin/saved.h);
//   - the computer name is stripped from an entry only as its prefix;
//   - empty list entries are skipped; entries longer than 259 characters
//     are refused as text 12;
//   - an empty password is refused before anything is changed;
//   - a server run whose account list was refused can be taken back
//     (TakeBackServerConfiguration).
#pragma once

#include <string>
#include <vector>

#include "ferrowin/session.h"

namespace ferrowin {

// The deny rights of the account for the running version, in granting order.
std::vector<const char*> AccountDenyRights(int majorVersion, bool xpFamily);

// Splits an account list on ";" (empty entries skipped).
std::vector<std::string> SplitAccountList(const std::string& list);
// `entry` without a leading "<computer>\" (compared without case), or as
// it is.
std::string StripComputerName(const std::string& entry, const std::string& computer);

bool ConfigureRemoteAccount(Session& session, const std::string& password);
bool CreateRemoteUsersGroup(Session& session, const std::string& accountList);
// True when nothing of what the removal takes out is left.
bool RemoveRemoteConfiguration(Session& session, bool serverMode);

// What a configuration run found before it changed anything.
struct MachineBefore {
  bool account = false;  // "DoRuzedo" existed
  bool group = false;    // the remote users group existed
};
MachineBefore ReadMachineBefore();
// After ConfigureRemoteAccount succeeded and CreateRemoteUsersGroup refused
// an entry: takes out what the run configured, as a removal would, and says
// so. The group and the members added so far stay, as the group procedure
// leaves them. An account that existed before was already replaced by the
// new one, which then stays configured; the machine settings go back only
// when the run was the machine's first configuration.
void TakeBackServerConfiguration(Session& session, const MachineBefore& before);

}  // namespace ferrowin
