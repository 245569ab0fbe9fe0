// Private: the files of the simulated machine, read into plain structs and
// written back whole (temporary file, sync, rename) under machine.lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/types.h"
#include "security/descriptor.h"

namespace pelorin::security::store {

struct NamedSid {
  std::string name;
  Sid sid;
  std::string comment;
};

struct Domain {
  std::string name;
  std::string controller;  // "\\NAME"; empty when no controller answers
  std::vector<NamedSid> users;
  std::vector<NamedSid> groups;
  std::vector<std::string> trusts;
};

struct Config {
  std::string computer = "WORKSTATION";
  Sid machineSid = Sid::Make(5, {21, 1000, 2000, 3000});
  bool versionReadable = true;
  DWORD platform = 2, major = 5, minor = 1, build = 2600;
  std::optional<Sid> tokenUser;  // default: machine SID + 500
  std::vector<std::pair<Sid, DWORD>> tokenGroups;
  bool tokenGroupsGiven = false;
  std::vector<std::string> privileges{"SeShutdownPrivilege"};
  bool privilegesGiven = false;
  std::vector<std::pair<std::string, std::string>> products;
  std::string workgroup = "WORKGROUP";
  std::size_t minPasswordLength = 0;
  std::size_t pageSize = 0;  // 0: everything in one call
  bool simulatedClock = false;
  std::vector<Domain> domains;

  Sid TokenUser() const { return tokenUser ? *tokenUser : machineSid.WithRid(500); }
  const Domain* FindDomain(std::string_view name) const;
  const Domain* FindController(std::string_view controller) const;
};

struct User {
  std::uint32_t rid = 0;
  std::string name;
  DWORD flags = 0;
  DWORD priv = 0;
  std::string hash;
};

struct Group {
  Sid sid;
  std::string name;
  std::string comment;
  std::vector<Sid> members;
};

struct Accounts {
  std::uint32_t nextRid = 1000;
  std::vector<User> users;
  std::vector<Group> groups;
  User* FindUser(std::string_view name);
  Group* FindGroup(std::string_view name);
};

struct Lsa {
  std::vector<std::pair<std::string, std::string>> rights;                 // SID text, right
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> secrets;  // key (UTF-8), data
};

// The fixture; a damaged file gives nullopt.
std::optional<Config> LoadConfig();

// Runs `change` on the state read fresh under the machine lock; when it
// answers `write` true, the state is written back. Answers ERROR_BADDB when a
// state file is damaged (nothing is written then), else the change's code.
struct Change {
  DWORD code = 0;
  bool write = false;
};
DWORD WithAccounts(const std::function<Change(const Config&, Accounts&)>& change);
DWORD WithLsa(const std::function<Change(const Config&, Accounts&, Lsa&)>& change);

// The SID and kind of a local account or group of `accounts`.
std::optional<std::pair<Sid, int>> LocalSid(const Config& config, Accounts& accounts, std::string_view name);

// Password hashing (a salted one-way hash from the C library's crypt).
std::string HashPassword(const std::string& utf8Password);
bool VerifyPassword(const std::string& utf8Password, const std::string& hash);

}  // namespace pelorin::security::store
