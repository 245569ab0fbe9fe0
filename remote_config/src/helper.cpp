// RemoteConfigHelper over the registry and security layers.
#include "ferrowin/helper.h"

#include <algorithm>
#include <vector>

#include "base/guid.h"
#include "base/text.h"
#include "ferrowin/ids.h"
#include "ferrowin/saved.h"
#include "os/error.h"
#include "security/codepage.h"
#include "security/descriptor.h"
#include "security/machine.h"

namespace ferrowin {
namespace {

using pelorin::security::Ace;
using pelorin::security::Acl;
using pelorin::security::SecurityDescriptor;
using pelorin::security::Sid;

// Carries out single changes to DCOM permissions, run-as identities, account rights, accounts and
// groups, and answers small queries about the system. A permission change reads the stored
// descriptor or builds a default one, edits its entries in memory and writes the whole value back,
// remembering the old contents first. A run-as identity has two halves, a registry value under the
// AppID and a password in LSA private data, and setting or removing one handles both.
// RemoteConfigHelper keeps no state, so what one call leaves for the next is in the registry, the
// LSA store or the account database.
constexpr USHORT kLsaKeyMaximumLength = 86;

struct ReadDescriptor {
  DWORD code = 0;  // nonzero: stop, nothing written
  // Set when there was no stored value, in which case sd holds the default descriptor. Removal
  // tests it so that it does not create a value merely by removing from it.
  bool isNew = false;
  SecurityDescriptor sd;
};

// code is written only on failure; callers start it at 0 and read it when no SID comes back.
std::optional<Sid> Resolve(const std::string& principal, DWORD* code) {
  Sid sid;
  if (!LookupAccountNameA(nullptr, principal.c_str(), &sid, nullptr, nullptr)) {
    *code = GetLastError();
    return std::nullopt;
  }
  return sid;
}

// The descriptor of ferrowin's own making for a missing value: owner, group
// and one entry for the user of the process token, then SYSTEM and
// INTERACTIVE.
DWORD DefaultDescriptor(SecurityDescriptor* sd) {
  HANDLE token = nullptr;
  Sid user;
  if (!OpenProcessToken(nullptr, TOKEN_QUERY, &token) || !GetTokenUser(token, &user)) return GetLastError();
  sd->owner = user;
  sd->group = user;
  sd->daclPresent = true;
  sd->dacl = Acl{};
  sd->dacl->aces.push_back(Ace::Allowed(user, pelorin::security::COM_RIGHTS_EXECUTE));
  for (const char* name : {"SYSTEM", "INTERACTIVE"}) {
    DWORD code = 0;
    auto sid = Resolve(name, &code);
    // One unresolved name fails the whole descriptor, so a default lacking SYSTEM or INTERACTIVE
    // is not written.
    if (!sid) return code;
    sd->dacl->aces.push_back(Ace::Allowed(*sid, pelorin::security::COM_RIGHTS_EXECUTE));
  }
  return 0;
}

// Produces the descriptor an edit starts from. A missing key is treated like a missing value and
// yields the default; another error on opening the key is passed on, and the caller then stops
// before writing.
ReadDescriptor ReadPermission(HKEY root, const char* path, const char* value) {
  ReadDescriptor r;
  HKEY key = nullptr;
  LSTATUS open = RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key);
  std::vector<BYTE> data;
  bool have = false;
  if (open == ERROR_SUCCESS) {
    DWORD size = 0, type = 0;
    // The first query only asks for the size, the second fetches the bytes, and the buffer is then
    // cut to what was actually read so that the parser sees no padding.
    if (RegQueryValueExA(key, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      data.resize(size);
      have = RegQueryValueExA(key, value, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
      data.resize(have ? size : 0);
    }
    RegCloseKey(key);
  } else if (open != ERROR_FILE_NOT_FOUND) {
    r.code = static_cast<DWORD>(open);
    return r;
  }
  if (!have) {
    r.isNew = true;
    r.code = DefaultDescriptor(&r.sd);
    return r;
  }
  auto sd = pelorin::security::ParseSelfRelative(data);
  if (!sd) {
    r.code = ERROR_INVALID_DATA;
    return r;
  }
  r.sd = std::move(*sd);
  return r;
}

DWORD WritePermission(HKEY root, const char* path, const char* value, const SecurityDescriptor& sd) {
  std::vector<std::uint8_t> blob = pelorin::security::MakeSelfRelative(sd);
  // Has to come before the write, because afterwards the value to be put back is gone.
  RememberSetting(root, path, value);
  HKEY key = nullptr;
  // The class parameter is a pointer to non-const characters, so a string literal cannot be passed
  // directly.
  char noClass[] = "";
  // Creates the key or opens an existing one; it may be absent when the descriptor is the default
  // made for a missing value.
  LSTATUS s = RegCreateKeyExA(root, path, 0, noClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (s != ERROR_SUCCESS) return static_cast<DWORD>(s);
  s = RegSetValueExA(key, value, 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
  RegCloseKey(key);
  // Called only after a successful write, since it is given no data and has to find the new
  // contents in place. A restore later compares against this note.
  if (s == ERROR_SUCCESS) NoteWritten(root, path, value);
  return static_cast<DWORD>(s);
}

// True when there is no DACL to restrict access. Callers must ask before touching dacl->aces,
// because in that case there is no list behind it.
bool IsOpen(const SecurityDescriptor& sd) { return !sd.daclPresent || !sd.dacl; }

// Length leaves out the terminating NUL and MaximumLength includes it: "SeBatchLogonRight" has 17
// characters, giving 34 and 36. The result points into text, which must stay alive and unchanged
// while it is used.
LSA_UNICODE_STRING RightString(std::u16string& text) {
  auto length = static_cast<USHORT>(text.size() * 2);
  return LSA_UNICODE_STRING{length, static_cast<USHORT>(length + 2), text.data()};
}

// Answers a Windows error code, 0 for success, whether the policy, the name or the right itself
// was the problem. The policy handle is closed on the path where the name does not resolve as
// well.
DWORD ChangeRight(const std::string& account, const char* right, bool grant) {
  LSA_OBJECT_ATTRIBUTES attributes{};
  attributes.Length = 24;
  LSA_HANDLE policy = 0;
  NTSTATUS s = LsaOpenPolicy(nullptr, &attributes, POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES, &policy);
  if (s != STATUS_SUCCESS) return LsaNtStatusToWinError(s);
  DWORD code = 0;
  if (auto sid = Resolve(account, &code)) {
    std::u16string text = Utf8ToUtf16(right);
    LSA_UNICODE_STRING name = RightString(text);
    // FALSE limits the removal to the named right; TRUE would strip the account of its other
    // rights too.
    s = grant ? LsaAddAccountRights(policy, *sid, &name, 1) : LsaRemoveAccountRights(policy, *sid, FALSE, &name, 1);
    code = LsaNtStatusToWinError(s);
  }
  LsaClose(policy);
  return code;
}

// Stores (data non-null) or deletes the private data "SCM:" + appId.
NTSTATUS StoreRunAsSecret(const std::string& appId, const std::u16string* password) {
  LSA_OBJECT_ATTRIBUTES attributes{};
  attributes.Length = 24;
  LSA_HANDLE policy = 0;
  NTSTATUS s = LsaOpenPolicy(nullptr, &attributes, POLICY_CREATE_SECRET, &policy);
  if (s != STATUS_SUCCESS) return s;
  std::u16string key = u"SCM:" + Utf8ToUtf16(appId);
  // The length counts the terminating NUL here, unlike in RightString. With a 38-character AppID
  // the key has 4 + 38 characters, and (42 + 1) * 2 = 86 bytes, exactly the maximum length.
  LSA_UNICODE_STRING keyString{static_cast<USHORT>((key.size() + 1) * 2), kLsaKeyMaximumLength, key.data()};
  std::u16string secret = password ? *password : std::u16string();
  // The terminator is stored as part of the password data: "abc" takes 8 bytes.
  LSA_UNICODE_STRING data{static_cast<USHORT>((secret.size() + 1) * 2), static_cast<USHORT>((secret.size() + 1) * 2),
                          secret.data()};
  // A null data pointer tells LSA to delete the entry. An empty password is different, since it is
  // passed as data.
  s = LsaStorePrivateData(policy, &keyString, password ? &data : nullptr);
  // Only after the store call, because data points into this buffer.
  pelorin::security::WipeString(secret);
  LsaClose(policy);
  return s;
}

// 38 is 32 hexadecimal digits, 4 hyphens and 2 braces. The length is tested apart from the parse
// because the LSA key above has a fixed maximum.
bool ValidAppId(const std::string& appId) { return appId.size() == 38 && ParseGuid(appId).has_value(); }

}  // namespace

// Removing first keeps a repeated call from piling up entries for the same principal. The
// removal's answer is dropped; an obstacle such as an unreadable value or unknown name meets the
// addition as well, and its answer is returned.
DWORD RemoteConfigHelper::AllowDefaultAccess(const std::string& principal) const {
  RemovePermissionEntry(HKEY_LOCAL_MACHINE, kOleKey, kDefaultAccessValue, principal);
  return AddPermissionEntry(HKEY_LOCAL_MACHINE, kOleKey, kDefaultAccessValue, principal);
}
DWORD RemoteConfigHelper::RemoveDefaultAccess(const std::string& principal) const {
  return RemovePermissionEntry(HKEY_LOCAL_MACHINE, kOleKey, kDefaultAccessValue, principal);
}
DWORD RemoteConfigHelper::AllowDefaultLaunch(const std::string& principal) const {
  RemovePermissionEntry(HKEY_LOCAL_MACHINE, kOleKey, kDefaultLaunchValue, principal);
  return AddPermissionEntry(HKEY_LOCAL_MACHINE, kOleKey, kDefaultLaunchValue, principal);
}
DWORD RemoteConfigHelper::RemoveDefaultLaunch(const std::string& principal) const {
  return RemovePermissionEntry(HKEY_LOCAL_MACHINE, kOleKey, kDefaultLaunchValue, principal);
}

// Appends without looking for an existing entry, so callers that want just one remove first. With
// no stored value the result has four entries: the current user, SYSTEM, INTERACTIVE and the
// principal.
DWORD RemoteConfigHelper::AddPermissionEntry(HKEY root, const char* path, const char* value,
                                             const std::string& principal) const {
  ReadDescriptor r = ReadPermission(root, path, value);
  if (r.code) return r.code;
  // Success without a write, since the principal already has access through the open descriptor.
  if (IsOpen(r.sd)) return 0;
  DWORD code = 0;
  auto sid = Resolve(principal, &code);
  if (!sid) return code;
  r.sd.dacl->aces.push_back(Ace::Allowed(*sid, pelorin::security::COM_RIGHTS_EXECUTE));
  return WritePermission(root, path, value, r.sd);
}

DWORD RemoteConfigHelper::RemovePermissionEntry(HKEY root, const char* path, const char* value,
                                                const std::string& principal) const {
  ReadDescriptor r = ReadPermission(root, path, value);
  if (r.code) return r.code;
  if (r.isNew || IsOpen(r.sd)) return 0;
  DWORD code = 0;
  auto sid = Resolve(principal, &code);
  if (!sid) return code;
  // The mask is not compared, so allowed entries with other rights go too. An entry without a SID
  // cannot match and is kept.
  std::erase_if(r.sd.dacl->aces, [&](const Ace& ace) {
    return ace.type == pelorin::security::ACCESS_ALLOWED_ACE_TYPE && ace.sid && *ace.sid == *sid;
  });
  // Written even when no entry matched, so the value also counts as one ferrowin wrote.
  return WritePermission(root, path, value, r.sd);
}

// Works in the order value, password, batch logon right and stops at the first failure. Earlier
// steps are not undone: after kRunAsPassword the "RunAs" value already names the account, and
// RemoveRunAs is the way to clear it.
DWORD RemoteConfigHelper::SetRunAs(const std::string& appId, const std::string& account,
                                   const std::string& password) const {
  if (!ValidAppId(appId)) return kRunAsNoKey;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ("APPID\\" + appId).c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return kRunAsNoKey;
  LSTATUS s = RegSetValueExA(key, "RunAs", 0, REG_SZ, reinterpret_cast<const BYTE*>(account.data()),
                             static_cast<DWORD>(account.size()));
  RegCloseKey(key);
  if (s != ERROR_SUCCESS) return kRunAsValue;
  auto wide = pelorin::security::AnsiToWide(password, true);
  if (!wide) return kRunAsPassword;
  NTSTATUS stored = StoreRunAsSecret(appId, &*wide);
  // Wiped before the result is examined, so the wide copy is cleared on failure as well.
  pelorin::security::WipeString(*wide);
  if (stored != STATUS_SUCCESS) return kRunAsPassword;
  return GrantAccountRight(account, "SeBatchLogonRight") == 0 ? kRunAsDone : kRunAsPassword;
}

DWORD RemoteConfigHelper::RemoveRunAs(const std::string& appId, const std::string& account) const {
  (void)account;
  // The one early exit: without a well-formed AppID there is no key name under which a password
  // could be looked up.
  if (!ValidAppId(appId)) return kRunAsNoKey;
  DWORD result = kRunAsDone;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ("APPID\\" + appId).c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    result = kRunAsNoKey;
  } else {
    LSTATUS s = RegDeleteValueA(key, "RunAs");
    RegCloseKey(key);
    // A value that is already gone counts as removed, so the call can be repeated.
    if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND) result = kRunAsValue;
  }
  NTSTATUS s = StoreRunAsSecret(appId, nullptr);
  // An earlier failure takes precedence: if the key could not be opened and the password could not
  // be deleted either, the answer is kRunAsNoKey.
  if (s != STATUS_SUCCESS && s != STATUS_OBJECT_NAME_NOT_FOUND && result == kRunAsDone) result = kRunAsPassword;
  return result;
}

DWORD RemoteConfigHelper::SetRunAsForAllAppIds(const std::string& account, const std::string& password) const {
  // Each AppID is tried whatever the one before answered. The 0 returned does not reflect the
  // single results; a caller that needs them has to call SetRunAs per AppID.
  for (const char* appId : kAppIds) SetRunAs(appId, account, password);
  return 0;
}

DWORD RemoteConfigHelper::RemoveRunAsForAllAppIds(const std::string& account) const {
  // As in the setting loop, one AppID that fails does not keep the passwords of the rest from
  // being deleted.
  for (const char* appId : kAppIds) RemoveRunAs(appId, account);
  return 0;
}

DWORD RemoteConfigHelper::GrantAccountRight(const std::string& account, const char* right) const {
  return ChangeRight(account, right, true);
}
DWORD RemoteConfigHelper::RevokeAccountRight(const std::string& account, const char* right) const {
  return ChangeRight(account, right, false);
}

NET_API_STATUS RemoteConfigHelper::CreateAccount(const std::u16string& name, const std::u16string& password) const {
  // The structure borrows both strings' buffers for the duration of the call. The flags give a
  // normal account whose password does not expire, so the run-as identities do not stop working
  // through its age.
  USER_INFO_1 info{
      name.c_str(), password.c_str(), 0, USER_PRIV_USER, nullptr, nullptr, UF_SCRIPT | UF_DONT_EXPIRE_PASSWD, nullptr};
  return NetUserAdd(nullptr, 1, &info, nullptr);
}

NET_API_STATUS RemoteConfigHelper::DeleteAccount(const std::u16string& name) const {
  return NetUserDel(nullptr, name.c_str());
}

LONG RemoteConfigHelper::AddToAdministrators(const std::string& account) const {
  std::u16string group, domain;
  // S-1-5-32-544 is the built-in Administrators group. Its name differs between language versions
  // of Windows, so it is looked up from the SID and not written out.
  if (!LookupAccountSidW(nullptr, Sid::Make(5, {32, 544}), &group, &domain, nullptr)) return -1;
  auto wide = pelorin::security::AnsiToWide(account, true);
  if (!wide) return 0;
  LOCALGROUP_MEMBERS_INFO_3 member{*wide};
  NetLocalGroupAddMembers(nullptr, group.c_str(), 3, &member, 1);
  return 0;
}

// Fetches the members in portions, with resume carrying the position from one call to the next.
// ERROR_MORE_DATA means another round.
bool RemoteConfigHelper::CopyGroupMembers(const std::u16string& source, const std::u16string& target) const {
  DWORD_PTR resume = 0;
  while (true) {
    std::vector<LOCALGROUP_MEMBERS_INFO_3> members;
    DWORD read = 0, total = 0;
    NET_API_STATUS s =
        NetLocalGroupGetMembers(nullptr, source.c_str(), 3, MAX_PREFERRED_LENGTH, &members, &read, &total, &resume);
    if (s != NERR_Success && s != ERROR_MORE_DATA) return false;
    // Members are added one at a time and the answers ignored, so one that is already in the
    // target does not hold up the others. This comes before the end test, or the last portion
    // would be lost.
    for (const LOCALGROUP_MEMBERS_INFO_3& m : members) NetLocalGroupAddMembers(nullptr, target.c_str(), 3, &m, 1);
    if (s == NERR_Success) return true;
  }
}

DWORD RemoteConfigHelper::EnablePrivilege(HANDLE token, const char* privilege, bool enable) const {
  LUID luid{};
  if (!LookupPrivilegeValueA(nullptr, privilege, &luid)) return GetLastError();
  // This call can succeed without assigning the privilege, so success here is not enough and the
  // last error has to be read in both cases.
  if (!AdjustTokenPrivileges(token, FALSE, luid, enable ? SE_PRIVILEGE_ENABLED : 0)) return GetLastError();
  return GetLastError();  // ERROR_NOT_ALL_ASSIGNED when the token does not hold it
}

int RemoteConfigHelper::GetWindowsMajorVersion() const {
  OSVERSIONINFOA info{};
  // The structure's size must be filled in before the call; Windows uses it to tell which form of
  // the structure it was given.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return -2;
  if (info.dwPlatformId != VER_PLATFORM_WIN32_NT) return -1;
  return static_cast<int>(info.dwMajorVersion);
}

bool RemoteConfigHelper::IsWindowsXpFamily() const {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return false;
  // Covers 5.1 and 5.2. Windows 2000, which is 5.0, and 6.0 onward are not part of this family.
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 5 && info.dwMinorVersion >= 1;
}

bool RemoteConfigHelper::IsAdministrator() const {
  HANDLE token = nullptr;
  std::vector<SID_AND_ATTRIBUTES> groups;
  if (!OpenProcessToken(nullptr, TOKEN_QUERY, &token) || !GetTokenGroups(token, &groups)) return false;
  // The same S-1-5-32-544 as in AddToAdministrators, compared by SID so that the group's local
  // name does not matter.
  const Sid admins = Sid::Make(5, {32, 544});
  return std::any_of(groups.begin(), groups.end(), [&](const SID_AND_ATTRIBUTES& g) {
    // A filtered token still lists the group, but marked for deny only; membership alone would
    // then report rights the process does not have.
    return g.Sid == admins && (g.Attributes & SE_GROUP_ENABLED) && !(g.Attributes & SE_GROUP_USE_FOR_DENY_ONLY);
  });
}

bool RemoteConfigHelper::ValueExists(HKEY root, const char* path, const char* value) const {
  HKEY key = nullptr;
  if (RegOpenKeyA(root, path, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // Without a data buffer the query reports only whether the value is there, whatever its type or
  // length.
  bool found = RegQueryValueExA(key, value, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}

void RemoteConfigHelper::SetDwordValue(HKEY root, const char* path, const char* value, DWORD number) const {
  HKEY key = nullptr;
  // Opens an existing key and does not create one; where the key is missing nothing is written and
  // the caller is not told.
  if (RegOpenKeyA(root, path, &key) != ERROR_SUCCESS) return;
  // REG_DWORD data is stored low byte first: 0x01020304 becomes 04 03 02 01.
  BYTE bytes[4] = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), static_cast<BYTE>(number >> 16),
                   static_cast<BYTE>(number >> 24)};
  RememberSetting(root, path, value);
  if (RegSetValueExA(key, value, 0, REG_DWORD, bytes, 4) == ERROR_SUCCESS) NoteWritten(root, path, value);
  RegCloseKey(key);
}

}  // namespace ferrowin
