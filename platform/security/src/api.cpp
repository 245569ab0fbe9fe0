// The platform-shaped entry points of security/security.h over the machine
// store: accounts and groups, name lookup, the LSA policy, the process token,
// the version, installed products and the recorded shutdown.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "base/guid.h"
#include "base/text.h"
#include "os/error.h"
#include "security/codepage.h"
#include "security/machine.h"
#include "security/security.h"
#include "store.h"

using pelorin::security::Sid;
namespace st = pelorin::security::store;

namespace {

// One name-or-SID match, as both lookup directions return it. `domain` holds the computer name,
// BUILTIN, NT AUTHORITY or a configured domain, and `name` carries the stored spelling rather than
// the caller's.
struct Resolved {
  Sid sid;
  std::string domain;
  std::string name;
  SID_NAME_USE use;
};

// The SID is kept as its parts, so each use builds it with Sid::Make: authority 5 with the single
// sub-authority 18 gives S-1-5-18.
struct WellKnown {
  const char* name;
  std::uint64_t authority;
  std::initializer_list<std::uint32_t> subs;
};
const WellKnown kWellKnown[] = {
    {"SYSTEM", 5, {18}},
    {"INTERACTIVE", 5, {4}},
    {"NETWORK", 5, {2}},
    {"Everyone", 1, {0}},
};
constexpr const char* kNtAuthority = "NT AUTHORITY";
constexpr const char* kBuiltin = "BUILTIN";

// Looks at the last byte of the identifier authority and the first sub-authority, so S-1-5-32-544
// is builtin and S-1-5-21-... is not. The empty test must come before the index.
bool IsBuiltin(const Sid& sid) {
  return sid.authority[5] == 5 && !sid.subAuthorities.empty() && sid.subAuthorities[0] == 32;
}

// Accepts 1 to 256 bytes of UTF-8, so a character outside ASCII uses up more than one of them. The
// backslash has to stay out because Resolve splits on it: an account named with one could not be
// found again.
bool ValidName(std::string_view s) {
  if (s.empty() || s.size() > 256) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '"' || c == ';' || c == ',') return false;
  return true;
}

// Looser than ValidName, for comments: empty text and punctuation pass, while control characters,
// tab and newline among them, are refused.
bool ValidText(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Null and empty both come out as an empty string, so a caller that must tell them apart tests the
// pointer first.
std::string Narrow(LPCWSTR text) { return text ? Utf16ToUtf8(text) : std::string(); }

// Null, an empty string, the computer name and the computer name after two backslashes all mean
// this machine; case is ignored.
bool IsLocalServer(LPCWSTR server) {
  if (!server || !*server) return true;
  std::string name = Narrow(server);
  if (name.rfind("\\\\", 0) == 0) name = name.substr(2);
  return EqualsNoCase(name, pelorin::security::ComputerName());
}

// The workgroup name doubles as the machine's domain name. The result is null when no domain is
// configured under it, as with a plain workgroup.
const st::Domain* MachineDomain(const st::Config& config) { return config.FindDomain(config.workgroup); }

// True when this machine accepts accounts of `domain`: its own workgroup or
// domain and every domain that one trusts.
bool Trusted(const st::Config& config, std::string_view domain) {
  if (EqualsNoCase(domain, config.workgroup)) return true;
  // Trust goes one level deep: the domains that a trusted domain trusts in turn are not followed.
  if (const st::Domain* own = MachineDomain(config))
    for (const std::string& t : own->trusts)
      if (EqualsNoCase(t, domain)) return true;
  return false;
}

// Turns a name into a SID, trying well-known names, then local users, local groups and last one
// domain. An empty `domain` means the name was unqualified and may fall through all these stages;
// a qualified name is confined to the stage its domain selects. The order decides which account
// wins when the same name exists in several places.
std::optional<Resolved> ResolveIn(const st::Config& config, st::Accounts& acc, std::string_view domain,
                                  std::string_view name) {
  if (domain.empty() || EqualsNoCase(domain, kNtAuthority)) {
    for (const WellKnown& w : kWellKnown)
      if (EqualsNoCase(name, w.name))
        return Resolved{Sid::Make(w.authority, w.subs), kNtAuthority, w.name, SidTypeWellKnownGroup};
    // A name qualified with NT AUTHORITY has to be in the table. Only an unqualified one goes on
    // to the local accounts.
    if (!domain.empty()) return std::nullopt;
  }
  bool local = domain.empty() || EqualsNoCase(domain, config.computer) || EqualsNoCase(domain, kBuiltin);
  if (local) {
    if (st::User* u = acc.FindUser(name)) {
      // Users belong to the computer name, so BUILTIN\alice ends here even though a local user
      // alice exists.
      if (!domain.empty() && !EqualsNoCase(domain, config.computer)) return std::nullopt;
      return Resolved{config.machineSid.WithRid(u->rid), config.computer, u->name, SidTypeUser};
    }
    if (st::Group* g = acc.FindGroup(name)) {
      bool builtin = IsBuiltin(g->sid);
      // The qualifier must fit the kind of group: a builtin group answers to BUILTIN and not to
      // the computer name, and a group created on this machine the other way round.
      if (!domain.empty() && builtin != EqualsNoCase(domain, kBuiltin)) return std::nullopt;
      return Resolved{g->sid, builtin ? kBuiltin : config.computer, g->name, SidTypeAlias};
    }
    // A qualifier that names this machine stops here, so a missing local account is not looked for
    // in a domain.
    if (!domain.empty()) return std::nullopt;
  }
  // An unqualified name that matched nothing local is tried in the workgroup's domain, which
  // Trusted accepts by definition. Other trusted domains are searched only when the name is
  // qualified with them.
  std::string_view dname = domain.empty() ? std::string_view(config.workgroup) : domain;
  if (!Trusted(config, dname)) return std::nullopt;
  if (const st::Domain* d = config.FindDomain(dname)) {
    // Users come before groups, so a user hides a domain group of the same name.
    for (const st::NamedSid& u : d->users)
      if (EqualsNoCase(u.name, name)) return Resolved{u.sid, d->name, u.name, SidTypeUser};
    for (const st::NamedSid& g : d->groups)
      if (EqualsNoCase(g.name, name)) return Resolved{g.sid, d->name, g.name, SidTypeGroup};
  }
  return std::nullopt;
}

// Splits at the backslash: "CORP\alice" becomes domain "CORP" and name "alice", and text without a
// backslash is passed on as unqualified.
std::optional<Resolved> Resolve(const st::Config& config, st::Accounts& acc, std::string_view full) {
  std::size_t slash = full.find('\\');
  if (slash == std::string_view::npos) return ResolveIn(config, acc, {}, full);
  // A leading backslash must fail here, since the empty domain before it would otherwise reach
  // ResolveIn as an unqualified name. A second backslash is refused too.
  if (slash == 0 || full.find('\\', slash + 1) != std::string_view::npos) return std::nullopt;
  return ResolveIn(config, acc, full.substr(0, slash), full.substr(slash + 1));
}

// The opposite of ResolveIn, in the same order of stages. It goes through every configured domain
// and does not ask Trusted, so a SID from a domain that is no longer trusted still gets its name.
// Local users are stored by RID, so each one's full SID is built from the machine SID for the
// comparison.
std::optional<Resolved> ReverseLookup(const st::Config& config, st::Accounts& acc, const Sid& sid) {
  for (const WellKnown& w : kWellKnown)
    if (Sid::Make(w.authority, w.subs) == sid) return Resolved{sid, kNtAuthority, w.name, SidTypeWellKnownGroup};
  for (const st::User& u : acc.users)
    if (config.machineSid.WithRid(u.rid) == sid) return Resolved{sid, config.computer, u.name, SidTypeUser};
  for (const st::Group& g : acc.groups)
    if (g.sid == sid) return Resolved{sid, IsBuiltin(sid) ? kBuiltin : config.computer, g.name, SidTypeAlias};
  for (const st::Domain& d : config.domains) {
    for (const st::NamedSid& u : d.users)
      if (u.sid == sid) return Resolved{sid, d.name, u.name, SidTypeUser};
    for (const st::NamedSid& g : d.groups)
      if (g.sid == sid) return Resolved{sid, d.name, g.name, SidTypeGroup};
  }
  return std::nullopt;
}

// Stands in front of the account changes and of LSA handles with more than view access. Membership
// of S-1-5-32-544 counts only while the group is enabled in the token; a deny-only entry does not.
bool TokenIsAdmin(const st::Config& config) {
  for (auto& [sid, attrs] : config.tokenGroups)
    if (sid == Sid::Make(5, {32, 544}) && (attrs & SE_GROUP_ENABLED) && !(attrs & SE_GROUP_USE_FOR_DENY_ONLY))
      return true;
  return false;
}

// ---- LSA handles.
struct Policy {
  // The mask asked for at open time. Later calls test their needed bits against it and do not look
  // at the token again.
  ACCESS_MASK access;
  std::string domain;  // empty: this machine
};
// Guards both gPolicies and gNextPolicy.
std::mutex gPolicyMutex;
std::map<LSA_HANDLE, Policy> gPolicies;
// Counts up from 1 and is not wound back on close, so the number of a closed handle is not handed
// out to the next caller.
LSA_HANDLE gNextPolicy = 1;

// Returns a copy, so the caller can go on using it after the lock is released, even if another
// thread closes the handle meanwhile.
std::optional<Policy> FindPolicy(LSA_HANDLE h) {
  std::lock_guard lock(gPolicyMutex);
  auto it = gPolicies.find(h);
  if (it == gPolicies.end()) return std::nullopt;
  return it->second;
}

// Both lengths are in bytes and must be even, as the text is UTF-16: "ab" has Length 4. A null
// Buffer is accepted only with Length 0, and a null `s` is invalid.
bool ValidString(const LSA_UNICODE_STRING* s) {
  return s && s->Length % 2 == 0 && s->MaximumLength % 2 == 0 && s->Length <= s->MaximumLength &&
         (s->Length == 0 || s->Buffer);
}

// Halves the byte count to get characters, so Length 4 gives 2. The string must have passed
// ValidString first, and no terminator is needed.
std::u16string Text(const LSA_UNICODE_STRING& s) { return std::u16string(s.Buffer, s.Length / 2); }

// The names LsaAddAccountRights accepts, compared with exact case.
const char* const kRights[] = {
    "SeBatchLogonRight",
    "SeServiceLogonRight",
    "SeInteractiveLogonRight",
    "SeNetworkLogonRight",
    "SeRemoteInteractiveLogonRight",
    "SeDenyInteractiveLogonRight",
    "SeDenyServiceLogonRight",
    "SeDenyBatchLogonRight",
    "SeDenyNetworkLogonRight",
    "SeDenyRemoteInteractiveLogonRight",
    "SeSystemProfilePrivilege",
    "SeShutdownPrivilege",
    "SeProfileSingleProcessPrivilege",
    "SeDebugPrivilege",
    "SeBackupPrivilege",
    "SeRestorePrivilege",
    "SeSecurityPrivilege",
    "SeTakeOwnershipPrivilege",
};

// Privileges a token can hold, by LUID (their index + 1).
const char* const kPrivileges[] = {"SeShutdownPrivilege", "SeSystemProfilePrivilege", "SeDebugPrivilege",
                                   "SeBackupPrivilege",   "SeRestorePrivilege",       "SeSecurityPrivilege"};

// Guards gEnabled, which AdjustTokenPrivileges writes and InitiateSystemShutdownA reads.
std::mutex gTokenMutex;
std::map<std::string, bool> gEnabled;  // privilege name -> enabled in this process's token

// One fixed value stands for the process token. The token functions compare against it and never
// dereference it.
HANDLE const kTokenHandle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7E0000A1u));

}  // namespace

// ---------------------------------------------------------------- NetAPI

NET_API_STATUS NetUserGetInfo(LPCWSTR server, LPCWSTR name, DWORD level, USER_INFO_0* info) {
  if (level != 0 || !name) return ERROR_INVALID_PARAMETER;
  if (!IsLocalServer(server)) return ERROR_ACCESS_DENIED;
  std::string n = Narrow(name);
  return st::WithAccounts([&](const st::Config&, st::Accounts& acc) {
    // `info` is optional, so a caller may pass null just to learn whether the user exists.
    st::User* u = acc.FindUser(n);
    if (!u) return st::Change{NERR_UserNotFound};
    if (info) info->usri0_name = Utf8ToUtf16(u->name);
    return st::Change{};
  });
}

NET_API_STATUS NetUserAdd(LPCWSTR server, DWORD level, const USER_INFO_1* info, DWORD* parmError) {
  if (parmError) *parmError = 0;
  if (level != 1 || !info || !info->usri1_name) return ERROR_INVALID_PARAMETER;
  if (!IsLocalServer(server)) return ERROR_ACCESS_DENIED;
  std::string name = Narrow(info->usri1_name);
  if (!ValidName(name) || info->usri1_priv > USER_PRIV_ADMIN) return ERROR_INVALID_PARAMETER;
  // A null password is treated as an empty one, which then has to meet the minimum length like any
  // other.
  std::u16string password = info->usri1_password ? std::u16string(info->usri1_password) : std::u16string();
  std::string utf8 = Utf16ToUtf8(password);
  DWORD code = st::WithAccounts([&](const st::Config& config, st::Accounts& acc) {
    if (!TokenIsAdmin(config)) return st::Change{ERROR_ACCESS_DENIED};
    // Users and groups share one set of names, because an unqualified lookup could not tell them
    // apart. Either clash is reported as an existing user.
    if (acc.FindUser(name) || acc.FindGroup(name)) return st::Change{NERR_UserExists};
    // The length is counted in UTF-16 units, not in the UTF-8 bytes that get hashed.
    if (password.size() < config.minPasswordLength) return st::Change{NERR_PasswordTooShort};
    std::string hash = st::HashPassword(utf8);
    // An empty hash means hashing failed; storing it would leave an account without a usable
    // password record.
    if (hash.empty()) return st::Change{ERROR_NOT_ENOUGH_MEMORY};
    // The RID is taken only after every check has passed, so a refused request does not use one
    // up.
    acc.users.push_back({acc.nextRid++, name, info->usri1_flags, info->usri1_priv, hash});
    return st::Change{0, true};
  });
  // The callback's result is kept in `code` so that both local copies of the password are wiped
  // before returning, whether the user was added or refused.
  pelorin::security::WipeString(utf8);
  pelorin::security::WipeString(password);
  return code;
}

NET_API_STATUS NetUserDel(LPCWSTR server, LPCWSTR name) {
  if (!name) return ERROR_INVALID_PARAMETER;
  if (!IsLocalServer(server)) return ERROR_ACCESS_DENIED;
  std::string n = Narrow(name);
  return st::WithAccounts([&](const st::Config& config, st::Accounts& acc) {
    if (!TokenIsAdmin(config)) return st::Change{ERROR_ACCESS_DENIED};
    auto it =
        std::find_if(acc.users.begin(), acc.users.end(), [&](const st::User& u) { return EqualsNoCase(u.name, n); });
    if (it == acc.users.end()) return st::Change{NERR_UserNotFound};
    // The SID has to be worked out before the erase, which invalidates `it`. It is then needed to
    // take the user out of the local groups, where members are held by SID.
    Sid sid = config.machineSid.WithRid(it->rid);
    acc.users.erase(it);
    for (st::Group& g : acc.groups) std::erase(g.members, sid);
    return st::Change{0, true};
  });
}

NET_API_STATUS NetUserEnum(LPCWSTR server, DWORD level, DWORD filter, std::vector<USER_INFO_0>* users) {
  if (level != 0 || !users) return ERROR_INVALID_PARAMETER;
  users->clear();
  (void)filter;
  // Unlike the other user calls, this one also answers for another machine, provided it is the
  // controller of a configured domain; the list is then that domain's users.
  bool local = IsLocalServer(server);
  std::string controller = Narrow(server);
  return st::WithAccounts([&](const st::Config& config, st::Accounts& acc) {
    if (local) {
      for (const st::User& u : acc.users) users->push_back({Utf8ToUtf16(u.name)});
      return st::Change{};
    }
    // An unknown server gives ERROR_BADDB's neighbour case of a missing path, not an access error,
    // and `users` stays empty.
    const st::Domain* d = config.FindController(controller);
    if (!d) return st::Change{ERROR_BAD_NETPATH};
    for (const st::NamedSid& u : d->users) users->push_back({Utf8ToUtf16(u.name)});
    return st::Change{};
  });
}

NET_API_STATUS NetLocalGroupGetInfo(LPCWSTR server, LPCWSTR group, DWORD level, LOCALGROUP_INFO_1* info) {
  if (level != 1 || !group) return ERROR_INVALID_PARAMETER;
  if (!IsLocalServer(server)) return ERROR_ACCESS_DENIED;
  std::string n = Narrow(group);
  return st::WithAccounts([&](const st::Config&, st::Accounts& acc) {
    st::Group* g = acc.FindGroup(n);
    if (!g) return st::Change{NERR_GroupNotFound};
    // The group's existence can be tested with a null `info`; otherwise name and comment come back
    // as stored.
    if (info) *info = {Utf8ToUtf16(g->name), Utf8ToUtf16(g->comment)};
    return st::Change{};
  });
}

NET_API_STATUS NetLocalGroupAdd(LPCWSTR server, DWORD level, const LOCALGROUP_INFO_1* info, DWORD* parmError) {
  if (parmError) *parmError = 0;
  if (level != 1 || !info) return ERROR_INVALID_PARAMETER;
  if (!IsLocalServer(server)) return ERROR_ACCESS_DENIED;
  std::string name = Utf16ToUtf8(info->lgrpi1_name), comment = Utf16ToUtf8(info->lgrpi1_comment);
  if (!ValidName(name) || !ValidText(comment)) return ERROR_INVALID_PARAMETER;
  return st::WithAccounts([&](const st::Config& config, st::Accounts& acc) {
    if (!TokenIsAdmin(config)) return st::Change{ERROR_ACCESS_DENIED};
    // The code tells the caller what holds the name: ERROR_ALIAS_EXISTS for a local group,
    // NERR_GroupExists for a user.
    if (acc.FindGroup(name)) return st::Change{ERROR_ALIAS_EXISTS};
    if (acc.FindUser(name)) return st::Change{NERR_GroupExists};
    // Groups draw their RIDs from the same counter as users, which keeps a new group's SID apart
    // from that of a user created here.
    acc.groups.push_back({config.machineSid.WithRid(acc.nextRid++), name, comment, {}});
    return st::Change{0, true};
  });
}

NET_API_STATUS NetLocalGroupDel(LPCWSTR server, LPCWSTR group) {
  if (!group) return ERROR_INVALID_PARAMETER;
  if (!IsLocalServer(server)) return ERROR_ACCESS_DENIED;
  std::string n = Narrow(group);
  return st::WithAccounts([&](const st::Config& config, st::Accounts& acc) {
    if (!TokenIsAdmin(config)) return st::Change{ERROR_ACCESS_DENIED};
    auto it =
        std::find_if(acc.groups.begin(), acc.groups.end(), [&](const st::Group& g) { return EqualsNoCase(g.name, n); });
    if (it == acc.groups.end()) return st::Change{NERR_GroupNotFound};
    // Builtin groups cannot be deleted, not even by an administrator.
    if (IsBuiltin(it->sid)) return st::Change{ERROR_ACCESS_DENIED};
    acc.groups.erase(it);
    return st::Change{0, true};
  });
}

// Adds the members one at a time and stops at the first failure. It is not all or nothing: with
// three entries of which the second is unknown, the first stays in the group and the call still
// returns ERROR_NO_SUCH_MEMBER.
NET_API_STATUS NetLocalGroupAddMembers(LPCWSTR server, LPCWSTR group, DWORD level,
                                       const LOCALGROUP_MEMBERS_INFO_3* members, DWORD count) {
  if (level != 3 || !group || (count && !members)) return ERROR_INVALID_PARAMETER;
  if (!IsLocalServer(server)) return ERROR_ACCESS_DENIED;
  std::string n = Narrow(group);
  return st::WithAccounts([&](const st::Config& config, st::Accounts& acc) {
    if (!TokenIsAdmin(config)) return st::Change{ERROR_ACCESS_DENIED};
    // `write` becomes true with the first member added, and each error return below passes it on,
    // so that earlier additions are still marked for saving.
    st::Change result{0, false};
    for (DWORD i = 0; i < count; ++i) {
      st::Group* g = acc.FindGroup(n);
      if (!g) return st::Change{NERR_GroupNotFound, result.write};
      std::string entry = Utf16ToUtf8(members[i].lgrmi3_domainandname);
      std::size_t slash = entry.find('\\');
      if (slash != std::string::npos) {
        std::string domain = entry.substr(0, slash);
        // These three qualifiers are never configured domains to be trusted or not, so the trust
        // test below is skipped for them and Resolve decides.
        bool local = EqualsNoCase(domain, config.computer) || EqualsNoCase(domain, kBuiltin) ||
                     EqualsNoCase(domain, kNtAuthority);
        // A trust failure is reported only for a domain that is configured but not trusted. One
        // that is not known at all goes on to Resolve and ends as ERROR_NO_SUCH_MEMBER.
        if (!local && config.FindDomain(domain) && !Trusted(config, domain))
          return st::Change{ERROR_TRUSTED_RELATIONSHIP_FAILURE, result.write};
      }
      auto r = Resolve(config, acc, entry);
      if (!r) return st::Change{ERROR_NO_SUCH_MEMBER, result.write};
      // Local groups cannot be nested. Users, domain groups and well-known names such as Everyone
      // are accepted.
      if (r->use == SidTypeAlias) return st::Change{ERROR_INVALID_MEMBER, result.write};
      g = acc.FindGroup(n);
      // The comparison is by SID, so the same account written as "alice" and "PC\alice" counts as
      // a duplicate, also within one request.
      if (std::find(g->members.begin(), g->members.end(), r->sid) != g->members.end())
        return st::Change{ERROR_MEMBER_IN_ALIAS, result.write};
      g->members.push_back(r->sid);
      result.write = true;
    }
    return result;
  });
}

// Returns the members in pages. `resume` is an index into the member list: the caller starts with
// 0 and passes the value back for as long as it gets ERROR_MORE_DATA. With a page size of 2 and 5
// members, three calls return 2, 2 and 1 names and leave `resume` at 2, 4 and 0.
NET_API_STATUS NetLocalGroupGetMembers(LPCWSTR server, LPCWSTR group, DWORD level, DWORD prefMaxLen,
                                       std::vector<LOCALGROUP_MEMBERS_INFO_3>* members, DWORD* entriesRead,
                                       DWORD* totalEntries, DWORD_PTR* resume) {
  if (level != 3 || !group || !members) return ERROR_INVALID_PARAMETER;
  if (!IsLocalServer(server)) return ERROR_ACCESS_DENIED;
  members->clear();
  if (entriesRead) *entriesRead = 0;
  if (totalEntries) *totalEntries = 0;
  std::string n = Narrow(group);
  return st::WithAccounts([&](const st::Config& config, st::Accounts& acc) {
    st::Group* g = acc.FindGroup(n);
    if (!g) return st::Change{ERROR_NO_SUCH_ALIAS};
    std::vector<std::u16string> names;
    for (const Sid& m : g->members) {
      auto r = ReverseLookup(config, acc, m);
      // A member whose account can no longer be found is listed by its SID text, so it stays
      // visible and still counts towards the page.
      names.push_back(Utf8ToUtf16(r ? r->domain + "\\" + r->name : m.ToString()));
    }
    std::size_t start = resume ? *resume : 0;
    // The group may have shrunk between two calls. Clamping gives an empty last page and keeps the
    // subtraction for totalEntries from wrapping.
    if (start > names.size()) start = names.size();
    std::size_t budget = prefMaxLen;  // bytes, as the platform counts them: text and one pointer each
    std::size_t i = start;
    while (i < names.size()) {
      // A configured page size of 0 means no limit on the number of entries.
      if (config.pageSize && i - start >= config.pageSize) break;
      // Two bytes per character including the terminator, plus the pointer: "PC\bob" costs (6 + 1)
      // * 2 + 8 = 22 bytes where pointers have 8.
      std::size_t cost = (names[i].size() + 1) * 2 + sizeof(void*);
      // The first entry of a page is returned even when it exceeds the budget. Otherwise a small
      // prefMaxLen would yield empty pages and the caller would never get past that entry.
      if (prefMaxLen != MAX_PREFERRED_LENGTH && i > start && cost > budget) break;
      // An oversized first entry brings the budget down to 0; the unsigned subtraction would wrap
      // without the min.
      if (prefMaxLen != MAX_PREFERRED_LENGTH) budget -= std::min(budget, cost);
      members->push_back({names[i]});
      ++i;
    }
    if (entriesRead) *entriesRead = static_cast<DWORD>(members->size());
    // Counts what is left from `start`, including this page, not the whole group: 5 members
    // resumed at 2 give 3.
    if (totalEntries) *totalEntries = static_cast<DWORD>(names.size() - start);
    // Back to 0 once the list is done, so the same variable can start a new enumeration.
    if (resume) *resume = i < names.size() ? i : 0;
    return st::Change{i < names.size() ? ERROR_MORE_DATA : 0u};
  });
}

NET_API_STATUS NetLocalGroupEnum(LPCWSTR server, DWORD level, std::vector<LOCALGROUP_INFO_1>* groups) {
  if (level != 1 || !groups) return ERROR_INVALID_PARAMETER;
  if (!IsLocalServer(server)) return ERROR_ACCESS_DENIED;
  groups->clear();
  return st::WithAccounts([&](const st::Config&, st::Accounts& acc) {
    for (const st::Group& g : acc.groups) groups->push_back({Utf8ToUtf16(g.name), Utf8ToUtf16(g.comment)});
    return st::Change{};
  });
}

NET_API_STATUS NetGroupEnum(LPCWSTR server, DWORD level, std::vector<GROUP_INFO_1>* groups) {
  if (level != 1 || !groups) return ERROR_INVALID_PARAMETER;
  groups->clear();
  auto config = st::LoadConfig();
  if (!config) return ERROR_BADDB;
  // Domain groups live with a domain's controller, so there is no local case here: the server has
  // to match the controller of a configured domain. Local groups come from NetLocalGroupEnum.
  const st::Domain* d = config->FindController(Narrow(server));
  if (!d) return ERROR_BAD_NETPATH;
  for (const st::NamedSid& g : d->groups) groups->push_back({Utf8ToUtf16(g.name), Utf8ToUtf16(g.comment)});
  return 0;
}

NET_API_STATUS NetWkstaGetInfo(LPCWSTR server, DWORD level, WKSTA_INFO_100* info) {
  if (level != 100 || !info) return ERROR_INVALID_PARAMETER;
  if (!IsLocalServer(server)) return ERROR_ACCESS_DENIED;
  auto config = st::LoadConfig();
  if (!config) return ERROR_BADDB;
  *info = {500, Utf8ToUtf16(config->computer), Utf8ToUtf16(config->workgroup), config->major, config->minor};
  return 0;
}

NET_API_STATUS NetGetDCName(LPCWSTR server, LPCWSTR domain, std::u16string* controller) {
  if (!controller) return ERROR_INVALID_PARAMETER;
  (void)server;
  auto config = st::LoadConfig();
  if (!config) return ERROR_BADDB;
  // A null domain means the machine's own.
  const st::Domain* d = config->FindDomain(domain ? Narrow(domain) : config->workgroup);
  // An unknown domain and a domain without a recorded controller give the same code.
  if (!d || d->controller.empty()) return NERR_DCNotFound;
  *controller = Utf8ToUtf16(d->controller);
  return 0;
}

// ---------------------------------------------------------------- names

BOOL LookupAccountNameA(LPCSTR system, LPCSTR name, Sid* sid, std::string* domain, SID_NAME_USE* use) {
  (void)system;
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Filled from inside the callback. The code returned by WithAccounts only tells whether the
  // store could be used, so `found` has to be tested separately.
  std::optional<Resolved> found;
  DWORD code = st::WithAccounts([&](const st::Config& config, st::Accounts& acc) {
    found = Resolve(config, acc, name);
    return st::Change{};
  });
  if (code != 0 || !found) {
    // A store failure takes precedence; ERROR_NONE_MAPPED means that the store was read and has no
    // such name.
    SetLastError(code ? code : ERROR_NONE_MAPPED);
    return FALSE;
  }
  // Each output is optional and is written only on success.
  if (sid) *sid = found->sid;
  if (domain) *domain = found->domain;
  if (use) *use = found->use;
  return TRUE;
}

BOOL LookupAccountSidW(LPCWSTR system, const Sid& sid, std::u16string* name, std::u16string* domain,
                       SID_NAME_USE* use) {
  (void)system;
  // Same pattern as LookupAccountNameA, with ReverseLookup giving the answer.
  std::optional<Resolved> found;
  DWORD code = st::WithAccounts([&](const st::Config& config, st::Accounts& acc) {
    found = ReverseLookup(config, acc, sid);
    return st::Change{};
  });
  if (code != 0 || !found) {
    SetLastError(code ? code : ERROR_NONE_MAPPED);
    return FALSE;
  }
  if (name) *name = Utf8ToUtf16(found->name);
  if (domain) *domain = Utf8ToUtf16(found->domain);
  if (use) *use = found->use;
  return TRUE;
}

// ---------------------------------------------------------------- LSA

NTSTATUS LsaOpenPolicy(const LSA_UNICODE_STRING* system, const LSA_OBJECT_ATTRIBUTES* attributes, ACCESS_MASK access,
                       LSA_HANDLE* policy) {
  // `attributes` has to be present, though nothing in it is read. A null or empty `system` means
  // this machine.
  if (!policy || !attributes || (system && !ValidString(system))) return STATUS_INVALID_PARAMETER;
  auto config = st::LoadConfig();
  if (!config) return STATUS_INTERNAL_DB_CORRUPTION;
  Policy p{access, {}};
  if (system && system->Length) {
    std::string target = Utf16ToUtf8(Text(*system));
    // The computer name is accepted with or without the two leading backslashes.
    std::string bare = target.rfind("\\\\", 0) == 0 ? target.substr(2) : target;
    if (!EqualsNoCase(bare, config->computer)) {
      // Controllers are looked up in the form with backslashes, so "DC1" is searched for as
      // "\\DC1".
      const st::Domain* d = config->FindController(target.rfind("\\\\", 0) == 0 ? target : "\\\\" + target);
      if (!d) return static_cast<NTSTATUS>(0xC0000236u);  // the connection was refused
      // On another machine's policy nothing beyond viewing is granted, whatever the token holds.
      if (access & ~POLICY_VIEW_LOCAL_INFORMATION) return STATUS_ACCESS_DENIED;
      // A non-empty domain marks the handle as remote. LocalPolicy refuses such handles, while
      // LsaEnumerateTrustedDomains uses the name to pick the domain.
      p.domain = d->name;
    }
  }
  // Viewing the local policy is open to anyone; each further access bit takes an administrator's
  // token. This is the only place where the token is checked, as later calls rely on the mask
  // stored with the handle.
  if ((access & ~POLICY_VIEW_LOCAL_INFORMATION) && p.domain.empty() && !TokenIsAdmin(*config))
    return STATUS_ACCESS_DENIED;
  // Taking the number and storing the entry happen under one lock, so two threads opening at once
  // cannot get the same handle.
  std::lock_guard lock(gPolicyMutex);
  *policy = gNextPolicy++;
  gPolicies[*policy] = p;
  return STATUS_SUCCESS;
}

NTSTATUS LsaClose(LSA_HANDLE policy) {
  std::lock_guard lock(gPolicyMutex);
  // erase returns the number of entries removed, so closing a handle twice gives
  // STATUS_INVALID_HANDLE the second time.
  return gPolicies.erase(policy) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}

namespace {

// Produces the UTF-8 name under which a secret is kept, or nothing if the key cannot be used.
std::optional<std::string> SecretKey(const LSA_UNICODE_STRING* key) {
  if (!ValidString(key) || key->Length == 0) return std::nullopt;
  std::u16string k = Text(*key);
  // Some callers count the terminator in Length. Dropping one trailing NUL makes "key" with Length
  // 6 and with Length 8 the same secret; a NUL anywhere else is refused below.
  if (!k.empty() && k.back() == u'\0') k.pop_back();
  if (k.empty() || k.find(u'\0') != std::u16string::npos) return std::nullopt;
  return Utf16ToUtf8(k);
}

// Turns the store's error codes into LSA statuses. Any code without its own case is reported as a
// damaged database, so a callback that returns a new code needs a new case here.
NTSTATUS ToStatus(DWORD code) {
  switch (code) {
    case 0: return STATUS_SUCCESS;
    case ERROR_ACCESS_DENIED: return STATUS_ACCESS_DENIED;
    case ERROR_FILE_NOT_FOUND: return STATUS_OBJECT_NAME_NOT_FOUND;
    case ERROR_NO_SUCH_PRIVILEGE: return STATUS_NO_SUCH_PRIVILEGE;
    default: return STATUS_INTERNAL_DB_CORRUPTION;
  }
}

// The common gate for calls that work on this machine's policy. All bits in `needed` must have
// been granted at open; with `needed` 0 any open local handle will do. Success is 0, which lets
// callers write `if (NTSTATUS s = ...) return s`.
NTSTATUS LocalPolicy(LSA_HANDLE policy, ACCESS_MASK needed) {
  auto p = FindPolicy(policy);
  if (!p) return STATUS_INVALID_HANDLE;
  if (!p->domain.empty() || (p->access & needed) != needed) return STATUS_ACCESS_DENIED;
  return STATUS_SUCCESS;
}

}  // namespace

// Creates, replaces or deletes a secret. A null `data` deletes it, while a string of Length 0
// stores an empty value.
NTSTATUS LsaStorePrivateData(LSA_HANDLE policy, const LSA_UNICODE_STRING* key, const LSA_UNICODE_STRING* data) {
  if (NTSTATUS s = LocalPolicy(policy, POLICY_CREATE_SECRET)) return s;
  auto name = SecretKey(key);
  if (!name || (data && !ValidString(data))) return STATUS_INVALID_PARAMETER;
  DWORD code = st::WithLsa([&](const st::Config&, st::Accounts&, st::Lsa& lsa) {
    // Secret names are compared with exact case, unlike account names.
    auto it = std::find_if(lsa.secrets.begin(), lsa.secrets.end(), [&](auto& s) { return s.first == *name; });
    if (!data) {
      if (it == lsa.secrets.end()) return st::Change{ERROR_FILE_NOT_FOUND};
      // The bytes are wiped before the erase, since freeing the vector would leave them in memory.
      pelorin::security::Wipe(it->second.data(), it->second.size());
      lsa.secrets.erase(it);
      return st::Change{0, true};
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data->Buffer);
    // Length is already in bytes, so it is not halved here as it is in Text.
    std::vector<std::uint8_t> value(bytes, bytes + data->Length);
    if (it == lsa.secrets.end()) {
      lsa.secrets.emplace_back(*name, std::move(value));
    } else {
      // The move below replaces the old buffer, so the old value has to be wiped while it can
      // still be reached.
      pelorin::security::Wipe(it->second.data(), it->second.size());
      it->second = std::move(value);
    }
    return st::Change{0, true};
  });
  return ToStatus(code);
}

NTSTATUS LsaRetrievePrivateData(LSA_HANDLE policy, const LSA_UNICODE_STRING* key, std::u16string* data) {
  if (NTSTATUS s = LocalPolicy(policy, POLICY_CREATE_SECRET)) return s;
  auto name = SecretKey(key);
  if (!name || !data) return STATUS_INVALID_PARAMETER;
  DWORD code = st::WithLsa([&](const st::Config&, st::Accounts&, st::Lsa& lsa) {
    for (auto& [k, v] : lsa.secrets) {
      if (k != *name) continue;
      // The value is kept as bytes and returned as UTF-16, two bytes per character. The copy is
      // bounded by the size of the destination, so an odd last byte would be left out. For an
      // unknown key `data` is not touched.
      data->assign(v.size() / 2, u'\0');
      std::memcpy(data->data(), v.data(), data->size() * 2);
      return st::Change{};
    }
    return st::Change{ERROR_FILE_NOT_FOUND};
  });
  return ToStatus(code);
}

NTSTATUS LsaAddAccountRights(LSA_HANDLE policy, const Sid& account, const LSA_UNICODE_STRING* rights, ULONG count) {
  if (NTSTATUS s = LocalPolicy(policy, POLICY_CREATE_ACCOUNT)) return s;
  if (!rights || count == 0) return STATUS_INVALID_PARAMETER;
  std::vector<std::string> names;
  // All names are checked before the store is opened, so one bad name in the list means that no
  // right is added.
  for (ULONG i = 0; i < count; ++i) {
    if (!ValidString(&rights[i])) return STATUS_INVALID_PARAMETER;
    std::string r = Utf16ToUtf8(Text(rights[i]));
    if (std::none_of(std::begin(kRights), std::end(kRights), [&](const char* k) { return r == k; }))
      return STATUS_NO_SUCH_PRIVILEGE;
    names.push_back(r);
  }
  DWORD code = st::WithLsa([&](const st::Config&, st::Accounts&, st::Lsa& lsa) {
    std::string sid = account.ToString();
    // Rights already held are skipped, which makes repeating the call harmless and keeps the list
    // free of duplicate pairs.
    for (const std::string& r : names)
      if (std::find(lsa.rights.begin(), lsa.rights.end(), std::pair{sid, r}) == lsa.rights.end())
        lsa.rights.emplace_back(sid, r);
    return st::Change{0, true};
  });
  return ToStatus(code);
}

NTSTATUS LsaRemoveAccountRights(LSA_HANDLE policy, const Sid& account, BOOLEAN allRights,
                                const LSA_UNICODE_STRING* rights, ULONG count) {
  if (NTSTATUS s = LocalPolicy(policy, POLICY_CREATE_ACCOUNT)) return s;
  if (!allRights && (!rights || count == 0)) return STATUS_INVALID_PARAMETER;
  std::vector<std::string> names;
  // With allRights set, the list is not read at all and may be null. Names are not checked against
  // kRights; an unknown one simply matches nothing.
  for (ULONG i = 0; !allRights && i < count; ++i) {
    if (!ValidString(&rights[i])) return STATUS_INVALID_PARAMETER;
    names.push_back(Utf16ToUtf8(Text(rights[i])));
  }
  DWORD code = st::WithLsa([&](const st::Config&, st::Accounts&, st::Lsa& lsa) {
    std::string sid = account.ToString();
    // An account without any right is reported as not found. One that has rights, but none of
    // those listed, counts as success.
    bool any = std::any_of(lsa.rights.begin(), lsa.rights.end(), [&](auto& e) { return e.first == sid; });
    if (!any) return st::Change{ERROR_FILE_NOT_FOUND};
    std::erase_if(lsa.rights, [&](auto& e) {
      return e.first == sid && (allRights || std::find(names.begin(), names.end(), e.second) != names.end());
    });
    return st::Change{0, true};
  });
  return ToStatus(code);
}

NTSTATUS LsaEnumerateAccountRights(LSA_HANDLE policy, const Sid& account, std::vector<std::u16string>* rights) {
  // No particular access bit is needed, only an open handle to the local policy.
  if (NTSTATUS s = LocalPolicy(policy, 0)) return s;
  if (!rights) return STATUS_INVALID_PARAMETER;
  rights->clear();
  DWORD code = st::WithLsa([&](const st::Config&, st::Accounts&, st::Lsa& lsa) {
    for (auto& [sid, r] : lsa.rights)
      if (sid == account.ToString()) rights->push_back(Utf8ToUtf16(r));
    // Having no rights is an error to the caller, not an empty success: ToStatus turns it into
    // STATUS_OBJECT_NAME_NOT_FOUND.
    return st::Change{rights->empty() ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : 0u};
  });
  return ToStatus(code);
}

NTSTATUS LsaEnumerateTrustedDomains(LSA_HANDLE policy, LSA_ENUMERATION_HANDLE* context,
                                    std::vector<std::u16string>* names, ULONG prefMaxLen, ULONG* count) {
  // Uses FindPolicy rather than LocalPolicy because a handle to a domain controller is valid here.
  auto p = FindPolicy(policy);
  if (!p) return STATUS_INVALID_HANDLE;
  if (!(p->access & POLICY_VIEW_LOCAL_INFORMATION)) return STATUS_ACCESS_DENIED;
  if (!context || !names || !count) return STATUS_INVALID_PARAMETER;
  (void)prefMaxLen;
  names->clear();
  *count = 0;
  auto config = st::LoadConfig();
  if (!config) return STATUS_INTERNAL_DB_CORRUPTION;
  // A local handle lists the trusts of the machine's own domain, a remote one those of the domain
  // it was opened on.
  const st::Domain* d = config->FindDomain(p->domain.empty() ? config->workgroup : p->domain);
  // `context` is the index of the next trust. With 3 trusts the first call returns them all and
  // sets it to 3, and the next call ends the enumeration here. A machine without a domain ends at
  // once.
  if (!d || *context >= d->trusts.size()) return STATUS_NO_MORE_ENTRIES;
  for (std::size_t i = *context; i < d->trusts.size(); ++i) names->push_back(Utf8ToUtf16(d->trusts[i]));
  *count = static_cast<ULONG>(names->size());
  *context = static_cast<ULONG>(d->trusts.size());
  return STATUS_SUCCESS;
}

ULONG LsaNtStatusToWinError(NTSTATUS status) {
  // NTSTATUS is signed and failure codes have the top bit set, so the value is made unsigned to
  // match the literals below.
  switch (static_cast<std::uint32_t>(status)) {
    case 0: return 0;
    case 0x8000001Au: return ERROR_NO_MORE_ITEMS;
    case 0xC0000008u: return ERROR_INVALID_HANDLE;
    case 0xC000000Du: return ERROR_INVALID_PARAMETER;
    case 0xC0000022u: return ERROR_ACCESS_DENIED;
    case 0xC0000034u: return ERROR_FILE_NOT_FOUND;
    case 0xC0000060u: return ERROR_NO_SUCH_PRIVILEGE;
    case 0xC0000073u: return ERROR_NONE_MAPPED;
    case 0xC00000E4u: return ERROR_BADDB;
    default: return 317;  // no text for this status
  }
}

// ---------------------------------------------------------------- token

BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  (void)process;
  // Any bit outside the accepted set fails the call. The mask is not remembered: every successful
  // open yields the same handle.
  if (!token || (access & ~(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY | 0x000F01FFu))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *token = kTokenHandle;
  return TRUE;
}

BOOL GetTokenUser(HANDLE token, Sid* user) {
  auto config = st::LoadConfig();
  if (token != kTokenHandle || !user || !config) {
    // An unreadable configuration is reported ahead of a bad handle or a null output pointer.
    SetLastError(!config ? ERROR_BADDB : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *user = config->TokenUser();
  return TRUE;
}

BOOL GetTokenGroups(HANDLE token, std::vector<SID_AND_ATTRIBUTES>* groups) {
  auto config = st::LoadConfig();
  if (token != kTokenHandle || !groups || !config) {
    SetLastError(!config ? ERROR_BADDB : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  groups->clear();
  // Lists the groups with their attributes as configured, including disabled and deny-only ones;
  // TokenIsAdmin shows how to weigh them.
  for (auto& [sid, attrs] : config->tokenGroups) groups->push_back({sid, attrs});
  return TRUE;
}

BOOL LookupPrivilegeValueA(LPCSTR system, LPCSTR name, LUID* luid) {
  (void)system;
  // The LUID is the table index plus 1, so SeDebugPrivilege at index 2 gets 3.
  // AdjustTokenPrivileges reverses this, so the order of kPrivileges must match in both. A null
  // name or luid skips the loop and fails like an unknown name.
  for (std::size_t i = 0; name && luid && i < std::size(kPrivileges); ++i) {
    if (EqualsNoCase(name, kPrivileges[i])) {
      *luid = {static_cast<DWORD>(i + 1), 0};
      return TRUE;
    }
  }
  SetLastError(ERROR_NO_SUCH_PRIVILEGE);
  return FALSE;
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, LUID privilege, DWORD attributes) {
  auto config = st::LoadConfig();
  if (token != kTokenHandle || !config) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(gTokenMutex);
  // Dropping the entries disables everything, since a missing entry counts as disabled.
  // `privilege` and `attributes` are not read in this case.
  if (disableAll) {
    gEnabled.clear();
    SetLastError(0);
    return TRUE;
  }
  // Valid LUIDs run from 1 to the size of kPrivileges; 0 has to be refused before the subtraction
  // below.
  if (privilege.HighPart != 0 || privilege.LowPart == 0 || privilege.LowPart > std::size(kPrivileges)) {
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return FALSE;
  }
  std::string name = kPrivileges[privilege.LowPart - 1];
  if (std::find(config->privileges.begin(), config->privileges.end(), name) == config->privileges.end()) {
    // The call succeeds although nothing was changed, as on the platform. A caller has to read the
    // last error to learn that the token does not hold the privilege, which is why the full
    // success below sets it to 0.
    SetLastError(ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
  }
  // Attributes without the enabled bit switch the privilege off.
  gEnabled[name] = (attributes & SE_PRIVILEGE_ENABLED) != 0;
  SetLastError(0);
  return TRUE;
}

// ---------------------------------------------------------------- system

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  auto config = st::LoadConfig();
  // The caller must fill in dwOSVersionInfoSize beforehand. A configuration that marks the version
  // as unreadable fails with the same code.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) || !config || !config->versionReadable) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->dwMajorVersion = config->major;
  info->dwMinorVersion = config->minor;
  info->dwBuildNumber = config->build;
  info->dwPlatformId = config->platform;
  info->szCSDVersion[0] = '\0';
  return TRUE;
}

UINT MsiGetProductInfoA(LPCSTR product, LPCSTR property, LPSTR buffer, DWORD* cch) {
  // A product code in braces has 38 characters: 32 hex digits, 4 hyphens and 2 braces. ParseGuid
  // then checks the rest.
  if (!product || !property || (buffer && !cch) || product[0] != '{' || std::strlen(product) != 38)
    return ERROR_INVALID_PARAMETER;
  if (!ParseGuid(product)) return ERROR_INVALID_PARAMETER;
  auto config = st::LoadConfig();
  if (!config) return ERROR_BADDB;
  for (auto& [code, location] : config->products) {
    if (!EqualsNoCase(code, product)) continue;
    // The property is checked only once the product has been found, so an unknown product is
    // reported first. Its name is compared with exact case.
    if (std::strcmp(property, "InstallLocation") != 0) return ERROR_UNKNOWN_PROPERTY;
    if (!cch) return 0;
    // The capacity must be read before *cch is overwritten with the length. That length leaves out
    // the terminator, so a caller allocates one more.
    DWORD room = *cch;
    *cch = static_cast<DWORD>(location.size());
    if (!buffer) return 0;
    // Equal is still too small because of the terminator: a location of 6 characters needs room
    // for 7. The buffer then gets an empty string, unless it has no room even for that.
    if (room <= location.size()) {
      if (room) buffer[0] = '\0';
      return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, location.c_str(), location.size() + 1);
    return 0;
  }
  return ERROR_UNKNOWN_PRODUCT;
}

BOOL InitiateSystemShutdownA(LPCSTR machine, LPCSTR message, DWORD timeout, BOOL forceAppsClosed,
                             BOOL rebootAfterShutdown) {
  (void)message;
  if (machine && *machine && !EqualsNoCase(machine, pelorin::security::ComputerName())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  {
    // The lock is confined to this block, so it is released before the event is recorded.
    std::lock_guard lock(gTokenMutex);
    // The privilege must have been enabled in this process through AdjustTokenPrivileges; holding
    // it in the configuration is not enough.
    auto it = gEnabled.find("SeShutdownPrivilege");
    if (it == gEnabled.end() || !it->second) {
      SetLastError(ERROR_PRIVILEGE_NOT_HELD);
      return FALSE;
    }
  }
  // The request ends as a recorded line such as "shutdown timeout=30 force=1 reboot=0". The flags
  // are reduced to 0 or 1, since a BOOL may hold any non-zero value.
  pelorin::security::RecordEvent("shutdown timeout=" + std::to_string(timeout) +
                                 " force=" + std::to_string(forceAppsClosed ? 1 : 0) +
                                 " reboot=" + std::to_string(rebootAfterShutdown ? 1 : 0));
  return TRUE;
}
