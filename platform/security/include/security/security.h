// The security services of one simulated machine: accounts and local groups
// (NetAPI), name and SID lookup, the LSA policy (account rights, private
// data, trusted domains), the current process token, the system version,
// installed products and system shutdown.
//
// The machine is a folder: $PELORIN_MACHINE_DIR, else $PELORIN_HOME/machine
// (pelorin::security::SetMachineDirectory overrides both). It never touches
// the host's users, groups or settings. Files:
//   machine.conf     fixture, read only: computer name, machine SID, version,
//                    token, products, workgroup and domain data (machine.h)
//   accounts.txt     users (salted password hash only), local groups, members
//   lsa-rights.txt   account rights by SID
//   lsa-secrets.bin  LSA private data, mode 0600: the one place a secret that
//                    must be given back (a run-as password) is kept
//   events.log       shutdown requests and whatever callers record; never a
//                    secret
// Registry values go through the registry layer (its own folder).
//
// Invariants: each change reads the state fresh under an exclusive lock of
// machine.lock and replaces the file with a temporary file and a rename, so
// a reader sees the old or the new state; a damaged file answers an error and
// is never rewritten. Costs: every call reads the small state files once.
//
// Names are UTF-8 in the store; the ANSI entry points take CP1252 text
// (security/codepage.h). Results use C++ containers where the platform hands
// out buffers to free, so there is nothing to release.
#pragma once

#include <string>
#include <vector>

#include "base/types.h"
#include "os/types.h"
#include "security/descriptor.h"

#define SEC_ERROR(name, value, text) inline constexpr DWORD name = value;
#include "security/secerror.def"
#undef SEC_ERROR

using NET_API_STATUS = DWORD;
using NTSTATUS = LONG;
using ACCESS_MASK = DWORD;
using LSA_HANDLE = ULONG_PTR;  // a small number of this layer's handle table

inline constexpr NET_API_STATUS NERR_Success = 0;
inline constexpr DWORD MAX_PREFERRED_LENGTH = 0xFFFFFFFFu;
inline constexpr DWORD FILTER_NORMAL_ACCOUNT = 0x0002;
inline constexpr DWORD USER_PRIV_GUEST = 0, USER_PRIV_USER = 1, USER_PRIV_ADMIN = 2;
inline constexpr DWORD UF_SCRIPT = 0x0001, UF_DONT_EXPIRE_PASSWD = 0x10000;

inline constexpr NTSTATUS STATUS_SUCCESS = 0;
inline constexpr NTSTATUS STATUS_NO_MORE_ENTRIES = static_cast<NTSTATUS>(0x8000001Au);
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008u);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000Du);
inline constexpr NTSTATUS STATUS_ACCESS_DENIED = static_cast<NTSTATUS>(0xC0000022u);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034u);
inline constexpr NTSTATUS STATUS_NO_SUCH_PRIVILEGE = static_cast<NTSTATUS>(0xC0000060u);
inline constexpr NTSTATUS STATUS_NONE_MAPPED = static_cast<NTSTATUS>(0xC0000073u);
inline constexpr NTSTATUS STATUS_INTERNAL_DB_CORRUPTION = static_cast<NTSTATUS>(0xC00000E4u);

inline constexpr ACCESS_MASK POLICY_VIEW_LOCAL_INFORMATION = 0x0001;
inline constexpr ACCESS_MASK POLICY_CREATE_ACCOUNT = 0x0010;
inline constexpr ACCESS_MASK POLICY_CREATE_SECRET = 0x0020;
inline constexpr ACCESS_MASK POLICY_LOOKUP_NAMES = 0x0800;

inline constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD SE_PRIVILEGE_ENABLED = 0x0002;
inline constexpr DWORD SE_GROUP_MANDATORY = 0x0001;
inline constexpr DWORD SE_GROUP_ENABLED_BY_DEFAULT = 0x0002;
inline constexpr DWORD SE_GROUP_ENABLED = 0x0004;
inline constexpr DWORD SE_GROUP_USE_FOR_DENY_ONLY = 0x0010;

inline constexpr DWORD VER_PLATFORM_WIN32s = 0, VER_PLATFORM_WIN32_WINDOWS = 1, VER_PLATFORM_WIN32_NT = 2;

enum SID_NAME_USE : int {
  SidTypeUser = 1,
  SidTypeGroup,
  SidTypeDomain,
  SidTypeAlias,
  SidTypeWellKnownGroup,
  SidTypeDeletedAccount,
  SidTypeInvalid,
  SidTypeUnknown,
  SidTypeComputer,
};

// ---- Accounts and groups (names UTF-16; server null or empty: this
// machine; "\\NAME" a domain controller of the fixture).
struct USER_INFO_0 {
  std::u16string usri0_name;
};
struct USER_INFO_1 {
  LPCWSTR usri1_name;
  LPCWSTR usri1_password;
  DWORD usri1_password_age;
  DWORD usri1_priv;
  LPCWSTR usri1_home_dir;
  LPCWSTR usri1_comment;
  DWORD usri1_flags;
  LPCWSTR usri1_script_path;
};
struct LOCALGROUP_INFO_1 {
  std::u16string lgrpi1_name;
  std::u16string lgrpi1_comment;
};
struct LOCALGROUP_MEMBERS_INFO_3 {
  std::u16string lgrmi3_domainandname;
};
struct GROUP_INFO_1 {
  std::u16string grpi1_name;
  std::u16string grpi1_comment;
};
struct WKSTA_INFO_100 {
  DWORD wki100_platform_id;
  std::u16string wki100_computername;
  std::u16string wki100_langroup;
  DWORD wki100_ver_major;
  DWORD wki100_ver_minor;
};

// Level 0 only; NERR_UserNotFound when missing.
NET_API_STATUS NetUserGetInfo(LPCWSTR server, LPCWSTR name, DWORD level, USER_INFO_0* info);
// Level 1 only. NERR_UserExists, NERR_PasswordTooShort (shorter than the
// fixture's minimum), ERROR_ACCESS_DENIED when the token is not an enabled
// administrator. Only a salted hash of the password is kept.
NET_API_STATUS NetUserAdd(LPCWSTR server, DWORD level, const USER_INFO_1* info, DWORD* parmError);
// Also drops the account from every local group, as the platform does.
NET_API_STATUS NetUserDel(LPCWSTR server, LPCWSTR name);
// One call answers every account (level 0).
NET_API_STATUS NetUserEnum(LPCWSTR server, DWORD level, DWORD filter, std::vector<USER_INFO_0>* users);
NET_API_STATUS NetLocalGroupGetInfo(LPCWSTR server, LPCWSTR group, DWORD level, LOCALGROUP_INFO_1* info);
// ERROR_ALIAS_EXISTS when a local group of that name exists, NERR_GroupExists
// when a user has the name.
NET_API_STATUS NetLocalGroupAdd(LPCWSTR server, DWORD level, const LOCALGROUP_INFO_1* info, DWORD* parmError);
NET_API_STATUS NetLocalGroupDel(LPCWSTR server, LPCWSTR group);
// Level 3 ("DOMAIN\name" or a plain name). Answers 0, ERROR_MEMBER_IN_ALIAS,
// ERROR_NO_SUCH_MEMBER (the name does not resolve), ERROR_INVALID_MEMBER (a
// local group), ERROR_TRUSTED_RELATIONSHIP_FAILURE (a domain this machine
// does not trust) or NERR_GroupNotFound; members before a failed one stay.
NET_API_STATUS NetLocalGroupAddMembers(LPCWSTR server, LPCWSTR group, DWORD level,
                                       const LOCALGROUP_MEMBERS_INFO_3* members, DWORD count);
// Level 3, in membership order. Answers ERROR_MORE_DATA with the first
// entries when more remain than one call hands out (the fixture's page size,
// or what prefMaxLen bytes hold); *resume carries on. ERROR_NO_SUCH_ALIAS
// for a name that is not a local group.
NET_API_STATUS NetLocalGroupGetMembers(LPCWSTR server, LPCWSTR group, DWORD level, DWORD prefMaxLen,
                                       std::vector<LOCALGROUP_MEMBERS_INFO_3>* members, DWORD* entriesRead,
                                       DWORD* totalEntries, DWORD_PTR* resume);
NET_API_STATUS NetLocalGroupEnum(LPCWSTR server, DWORD level, std::vector<LOCALGROUP_INFO_1>* groups);
// Global groups of a domain controller (level 1).
NET_API_STATUS NetGroupEnum(LPCWSTR server, DWORD level, std::vector<GROUP_INFO_1>* groups);
NET_API_STATUS NetWkstaGetInfo(LPCWSTR server, DWORD level, WKSTA_INFO_100* info);
// "\\NAME" of the domain's controller, or NERR_DCNotFound.
NET_API_STATUS NetGetDCName(LPCWSTR server, LPCWSTR domain, std::u16string* controller);

// ---- Names and SIDs. The name may be "DOMAIN\name"; a plain name is looked
// up among the well-known names, this machine's accounts, then the
// workgroup's domain. FALSE with ERROR_NONE_MAPPED when nothing matches.
BOOL LookupAccountNameA(LPCSTR system, LPCSTR name, pelorin::security::Sid* sid, std::string* domain,
                        SID_NAME_USE* use);
BOOL LookupAccountSidW(LPCWSTR system, const pelorin::security::Sid& sid, std::u16string* name, std::u16string* domain,
                       SID_NAME_USE* use);

// ---- LSA policy.
struct LSA_UNICODE_STRING {
  USHORT Length;  // bytes, without any terminator the caller counts or not
  USHORT MaximumLength;
  LPWSTR Buffer;
};
struct LSA_OBJECT_ATTRIBUTES {
  ULONG Length;
  HANDLE RootDirectory;
  LSA_UNICODE_STRING* ObjectName;
  ULONG Attributes;
  void* SecurityDescriptor;
  void* SecurityQualityOfService;
};
using LSA_ENUMERATION_HANDLE = ULONG;

// system null: this machine; "\\NAME" a domain controller (view access
// only). Asking for more than view access needs an enabled administrator
// token (STATUS_ACCESS_DENIED).
NTSTATUS LsaOpenPolicy(const LSA_UNICODE_STRING* system, const LSA_OBJECT_ATTRIBUTES* attributes, ACCESS_MASK access,
                       LSA_HANDLE* policy);
NTSTATUS LsaClose(LSA_HANDLE policy);
// Stores `data` under `key` (a trailing NUL of the key is not part of the
// name); null data deletes the item (STATUS_OBJECT_NAME_NOT_FOUND when
// there is none). Lengths must be even and within MaximumLength.
NTSTATUS LsaStorePrivateData(LSA_HANDLE policy, const LSA_UNICODE_STRING* key, const LSA_UNICODE_STRING* data);
NTSTATUS LsaRetrievePrivateData(LSA_HANDLE policy, const LSA_UNICODE_STRING* key, std::u16string* data);
NTSTATUS LsaAddAccountRights(LSA_HANDLE policy, const pelorin::security::Sid& account, const LSA_UNICODE_STRING* rights,
                             ULONG count);
NTSTATUS LsaRemoveAccountRights(LSA_HANDLE policy, const pelorin::security::Sid& account, BOOLEAN allRights,
                                const LSA_UNICODE_STRING* rights, ULONG count);
NTSTATUS LsaEnumerateAccountRights(LSA_HANDLE policy, const pelorin::security::Sid& account,
                                   std::vector<std::u16string>* rights);
// Names of the domains the policy's domain trusts; STATUS_NO_MORE_ENTRIES
// when there are none or *context is past them.
NTSTATUS LsaEnumerateTrustedDomains(LSA_HANDLE policy, LSA_ENUMERATION_HANDLE* context,
                                    std::vector<std::u16string>* names, ULONG prefMaxLen, ULONG* count);
ULONG LsaNtStatusToWinError(NTSTATUS status);

// ---- The process token (a pseudo-handle: nothing to close).
struct LUID {
  DWORD LowPart;
  LONG HighPart;
};
struct SID_AND_ATTRIBUTES {
  pelorin::security::Sid Sid;
  DWORD Attributes;
};
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
BOOL GetTokenUser(HANDLE token, pelorin::security::Sid* user);
BOOL GetTokenGroups(HANDLE token, std::vector<SID_AND_ATTRIBUTES>* groups);
BOOL LookupPrivilegeValueA(LPCSTR system, LPCSTR name, LUID* luid);
// One privilege with SE_PRIVILEGE_ENABLED or 0. TRUE with ERROR_NOT_ALL_ASSIGNED
// as the last error when the token does not hold it, as the platform answers.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, LUID privilege, DWORD attributes);

// ---- System facts.
struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
BOOL GetVersionExA(OSVERSIONINFOA* info);
// Only "InstallLocation". *cch is in characters without the NUL on return.
UINT MsiGetProductInfoA(LPCSTR product, LPCSTR property, LPSTR buffer, DWORD* cch);
// Recorded in events.log, never carried out. Needs SeShutdownPrivilege
// enabled in the process token (ERROR_PRIVILEGE_NOT_HELD).
BOOL InitiateSystemShutdownA(LPCSTR machine, LPCSTR message, DWORD timeout, BOOL forceAppsClosed,
                             BOOL rebootAfterShutdown);
