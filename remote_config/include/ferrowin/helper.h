// RemoteConfigHelper: every change ferrowin makes to the machine's security
// settings, one stateless operation each: the DACLs of the machine-wide DCOM
// default access and launch permissions, the run-as identities of the
// product's AppIDs (a "RunAs" value plus LSA private data), LSA account
// rights, the remote account, the Administrators group and small system
// queries. Nothing here shows a message; every operation answers a code.
//
// Principals are names ("DoRuzedo", "SYSTEM", "DOMAIN\name") resolved to a
// SID at the time of the call. Entries added are access-allowed, mask 1
// (COM_RIGHTS_EXECUTE), appended after the entries already there; owner,
// group and SACL of a stored descriptor are written back as they were read.
//
// Choices where the platform's behaviour would lose or widen something:
//   - removal takes every access-allowed entry of the principal, never a
//     deny or audit entry, so removing a principal never grants it access;
//   - removing from a permission value that does not exist writes nothing
//     (the platform's default stays in force);
//   - a descriptor whose DACL is absent or null (open to everyone) is left
//     as it is: adding an entry would close it to everybody else;
//   - a stored value that is not a valid descriptor answers
//     ERROR_INVALID_DATA and is not overwritten;
//   - removing a run-as identity removes the stored password even when the
//     "RunAs" value or the AppID key is already gone;
//   - AppIDs must be braced GUID texts (the LSA key length depends on it);
//   - the administrator check counts the Administrators group only when it
//     is enabled in the token and not for deny only.
// Each write of a permission value first remembers the value as it was
// (ferrowin/saved.h) so that a full removal can put it back.
#pragma once

#include <string>

#include "base/types.h"
#include "registry/registry.h"
#include "security/security.h"

namespace ferrowin {

inline constexpr const char* kOleKey = "Software\\Microsoft\\Ole";
inline constexpr const char* kLsaKey = "SYSTEM\\CurrentControlSet\\Control\\Lsa";
inline constexpr const char* kDefaultAccessValue = "DefaultAccessPermission";
inline constexpr const char* kDefaultLaunchValue = "DefaultLaunchPermission";

class RemoteConfigHelper {
 public:
  DWORD AllowDefaultAccess(const std::string& principal) const;
  DWORD RemoveDefaultAccess(const std::string& principal) const;
  DWORD AllowDefaultLaunch(const std::string& principal) const;
  DWORD RemoveDefaultLaunch(const std::string& principal) const;
  DWORD AddPermissionEntry(HKEY root, const char* path, const char* value, const std::string& principal) const;
  DWORD RemovePermissionEntry(HKEY root, const char* path, const char* value, const std::string& principal) const;

  // Answers of the run-as operations.
  enum RunAsResult : DWORD {
    kRunAsDone = 0,
    kRunAsNoKey = 1,     // the AppID is not a braced GUID or its key cannot be opened
    kRunAsValue = 2,     // "RunAs" cannot be written or deleted
    kRunAsPassword = 3,  // the password (private data) cannot be stored or deleted, or the
                         // batch logon right cannot be granted
  };
  // Nothing is written and no key is created when the key cannot be opened.
  DWORD SetRunAs(const std::string& appId, const std::string& account, const std::string& password) const;
  // The private data goes in every case.
  DWORD RemoveRunAs(const std::string& appId, const std::string& account) const;
  DWORD SetRunAsForAllAppIds(const std::string& account, const std::string& password) const;
  DWORD RemoveRunAsForAllAppIds(const std::string& account) const;

  DWORD GrantAccountRight(const std::string& account, const char* right) const;
  DWORD RevokeAccountRight(const std::string& account, const char* right) const;

  NET_API_STATUS CreateAccount(const std::u16string& name, const std::u16string& password) const;
  NET_API_STATUS DeleteAccount(const std::u16string& name) const;
  // 0, or -1 when the group's SID cannot be resolved; the addition's own
  // answer is not reported.
  LONG AddToAdministrators(const std::string& account) const;
  // True when the enumeration of the source group ended successfully.
  bool CopyGroupMembers(const std::u16string& source, const std::u16string& target) const;
  // 0 when the token now has the privilege as asked, else the error.
  DWORD EnablePrivilege(HANDLE token, const char* privilege, bool enable) const;

  // -2: the version cannot be read; -1: not the NT platform; else the major.
  int GetWindowsMajorVersion() const;
  bool IsWindowsXpFamily() const;
  bool IsAdministrator() const;
  bool ValueExists(HKEY root, const char* path, const char* value) const;
  void SetDwordValue(HKEY root, const char* path, const char* value, DWORD number) const;
};

}  // namespace ferrowin
