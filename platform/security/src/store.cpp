// The simulated machine's folder: fixture parsing, state files, the lock,
// atomic replacement, the event log and password hashing.
#include "store.h"

#include <crypt.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "os/error.h"
#include "os/sync.h"
#include "security/machine.h"
#include "security/security.h"

namespace pelorin::security {
namespace {

// Keeps the simulated machine's accounts, rights and secrets in a folder of small files and runs
// each change to them under one lock. WithLsa takes the lock, parses the files into structs, hands
// them to a callback and, when asked, formats and replaces the files; WithAccounts and
// CheckUserPassword go through it. MachineDirectory works out the folder at each call, from an
// override guarded by gDirMutex or from the environment. ComputerName, Wait and the event log do
// not take the machine lock.
std::mutex gDirMutex;
std::string gDirOverride;

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t tab = line.find('\t', start);
    // On the last field tab is npos, and substr cuts the huge length down to the rest of the line.
    // Empty fields are kept, so there is at least one field and f[0] is valid for callers.
    out.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

// Reports through missing whether the path does not exist, because callers start with defaults in
// that case but treat an unreadable file as an error.
std::optional<std::string> ReadFile(const std::string& path, bool* missing) {
  *missing = false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *missing = !std::filesystem::exists(path);
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes `data` to a temporary file next to `path` with `mode`, syncs it and
// renames it over `path`.
bool ReplaceFile(const std::string& path, const std::string& data, mode_t mode) {
  // Placed beside the target because rename replaces a file in one step only within one file
  // system. The process id keeps the names of different processes apart.
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return false;
  // open applies the umask to the mode and ignores it for a file left from an earlier run, so the
  // mode is set again here.
  bool ok = ::fchmod(fd, mode) == 0;
  std::size_t done = 0;
  while (ok && done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // An interrupted write is repeated from the same place; a short write advances done and the
    // loop sends the rest.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  ok = ok && ::fsync(fd) == 0;
  // close comes first in the expression so that it also runs after an earlier failure, and its own
  // error counts too.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// Holds an exclusive flock on machine.lock for its lifetime; closing the descriptor releases it.
// Each instance opens the file anew, so a second one waits for the first even within one process,
// and nesting two on the same thread would block forever.
class MachineLock {
 public:
  MachineLock() {
    std::filesystem::create_directories(MachineDirectory());
    fd_ = ::open((MachineDirectory() + "/machine.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~MachineLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Reads one tab-separated record per line, told apart by first field and field count; an unknown
// record or bad SID rejects the whole text. Must stay in step with FormatAccounts, including the
// bases: flags are hexadecimal, rid and priv decimal.
std::optional<store::Accounts> ParseAccounts(const std::string& text, const store::Config& config) {
  store::Accounts acc;
  std::istringstream in(text);
  std::string line;
  std::map<std::string, store::Group*> byName;
  std::vector<std::pair<std::string, Sid>> members;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> f = SplitTabs(line);
    if (f[0] == "next-rid" && f.size() == 2) {
      acc.nextRid = static_cast<std::uint32_t>(std::strtoul(f[1].c_str(), nullptr, 10));
    } else if (f[0] == "user" && f.size() == 6) {
      acc.users.push_back({static_cast<std::uint32_t>(std::strtoul(f[1].c_str(), nullptr, 10)), f[2],
                           static_cast<DWORD>(std::strtoul(f[3].c_str(), nullptr, 16)),
                           static_cast<DWORD>(std::strtoul(f[4].c_str(), nullptr, 10)), f[5]});
    } else if (f[0] == "group" && f.size() == 4) {
      auto sid = Sid::FromString(f[1]);
      if (!sid) return std::nullopt;
      acc.groups.push_back({*sid, f[2], f[3], {}});
    } else if (f[0] == "member" && f.size() == 3) {
      auto sid = Sid::FromString(f[2]);
      if (!sid) return std::nullopt;
      members.emplace_back(f[1], *sid);
    } else {
      return std::nullopt;
    }
  }
  // Members are attached only now, so a member line may come before its group, and no pointer into
  // acc.groups is held while that vector still grows.
  for (auto& [group, sid] : members) {
    store::Group* g = acc.FindGroup(group);
    if (!g) return std::nullopt;
    g->members.push_back(sid);
  }
  (void)config;
  return acc;
}

std::string FormatAccounts(const store::Accounts& acc) {
  std::ostringstream out;
  out << "next-rid\t" << acc.nextRid << "\n";
  for (const auto& u : acc.users) {
    char flags[16];
    std::snprintf(flags, sizeof flags, "%x", u.flags);
    out << "user\t" << u.rid << "\t" << u.name << "\t" << flags << "\t" << u.priv << "\t" << u.hash << "\n";
  }
  for (const auto& g : acc.groups) out << "group\t" << g.sid.ToString() << "\t" << g.name << "\t" << g.comment << "\n";
  for (const auto& g : acc.groups)
    for (const auto& m : g.members) out << "member\t" << g.name << "\t" << m.ToString() << "\n";
  return out.str();
}

// The state used while accounts.txt does not exist. It reaches the disk only when a change asks
// for a write, and nextRid keeps its default of 1000.
store::Accounts FreshAccounts(const store::Config& config) {
  store::Accounts acc;
  // The hash "!" does not begin with '$', so VerifyPassword refuses every password for this
  // account until a real hash is stored.
  acc.users.push_back({500, "Administrator", UF_SCRIPT | UF_DONT_EXPIRE_PASSWD, USER_PRIV_ADMIN, "!"});
  acc.groups.push_back({Sid::Make(5, {32, 544}),
                        "Administrators",
                        "Members may administer this computer",
                        {config.machineSid.WithRid(500)}});
  acc.groups.push_back({Sid::Make(5, {32, 545}), "Users", "Members may use this computer", {}});
  return acc;
}

constexpr char kSecretsMagic[] = "pelorin-lsa-secrets 1\n";

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A missing file gives an empty list. A secrets record is key length, key, data length, data, with
// little-endian 32-bit lengths: a 2-byte key with 3 bytes of data takes 4 + 2 + 4 + 3 = 13 bytes.
std::optional<store::Lsa> ParseLsa(const std::optional<std::string>& rights,
                                   const std::optional<std::string>& secrets) {
  store::Lsa lsa;
  if (rights) {
    std::istringstream in(*rights);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      std::vector<std::string> f = SplitTabs(line);
      if (f.size() != 2 || !Sid::FromString(f[0])) return std::nullopt;
      lsa.rights.emplace_back(f[0], f[1]);
    }
  }
  if (secrets) {
    const std::string& s = *secrets;
    // Leaves out the terminating zero, which WithLsa does not write to the file either.
    std::size_t magic = sizeof kSecretsMagic - 1;
    if (s.compare(0, magic, kSecretsMagic) != 0) return std::nullopt;
    std::size_t pos = magic;
    auto u32 = [&](std::uint32_t* v) {
      if (pos + 4 > s.size()) return false;
      *v = 0;
      // The step through unsigned char stops bytes from 0x80 up being sign-extended, which would
      // set all higher bits of the length.
      for (int i = 0; i < 4; ++i) *v |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[pos + i])) << (8 * i);
      pos += 4;
      return true;
    };
    while (pos < s.size()) {
      std::uint32_t klen = 0, dlen = 0;
      // Each length is checked against the remaining text before it is used, so a cut-off record
      // rejects the file.
      if (!u32(&klen) || pos + klen > s.size()) return std::nullopt;
      std::string key = s.substr(pos, klen);
      pos += klen;
      if (!u32(&dlen) || pos + dlen > s.size()) return std::nullopt;
      lsa.secrets.emplace_back(key, std::vector<std::uint8_t>(s.begin() + pos, s.begin() + pos + dlen));
      pos += dlen;
    }
  }
  return lsa;
}

}  // namespace

namespace {
// The machine's named objects ("Global\" mutexes) live with the machine
// from the moment this layer is loaded.
std::string GlobalObjectFolder() { return MachineDirectory() + "/objects"; }
// Runs during static initialization. It passes the function rather than a path, so the folder need
// not be settled at load time.
[[maybe_unused]] const bool kGlobalObjectsInstalled = (pelorin::os::SetGlobalObjectFolder(&GlobalObjectFolder), true);
}  // namespace

void SetMachineDirectory(const std::string& folder) {
  std::lock_guard lock(gDirMutex);
  gDirOverride = folder;
}

// The override wins, then PELORIN_MACHINE_DIR, then a folder below PELORIN_HOME, then one below
// HOME. An empty override or empty PELORIN variable counts as unset.
std::string MachineDirectory() {
  {
    std::lock_guard lock(gDirMutex);
    if (!gDirOverride.empty()) return gDirOverride;
  }
  if (const char* dir = std::getenv("PELORIN_MACHINE_DIR"); dir && *dir) return dir;
  if (const char* home = std::getenv("PELORIN_HOME"); home && *home) return std::string(home) + "/machine";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.config/pelorin/machine";
}

std::string ComputerName() {
  auto config = store::LoadConfig();
  // A damaged machine.conf gives the same name as a configuration without a computer line.
  return config ? config->computer : std::string("WORKSTATION");
}

// With the simulated clock the wait is only logged and returns at once. If the configuration
// cannot be loaded, the thread really sleeps.
void Wait(DWORD ms) {
  auto config = store::LoadConfig();
  if (config && config->simulatedClock) {
    RecordEvent("wait " + std::to_string(ms));
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void RecordEvent(std::string_view line) {
  std::filesystem::create_directories(MachineDirectory());
  int fd = ::open((MachineDirectory() + "/events.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string text;
  // One event must stay one line, since ReadEvents splits at line ends. The text is built whole
  // first so that a single appending write carries it.
  for (char c : line) text += (c == '\n' || c == '\r') ? ' ' : c;
  text += '\n';
  ssize_t ignored = ::write(fd, text.data(), text.size());
  (void)ignored;
  ::close(fd);
}

std::vector<std::string> ReadEvents() {
  std::vector<std::string> lines;
  std::ifstream in(MachineDirectory() + "/events.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The result leaves the callback through ok, which stays false for an unknown user or when the
// state cannot be read. The default Change asks for no write.
bool CheckUserPassword(const std::string& name, const std::u16string& password) {
  bool ok = false;
  store::WithAccounts([&](const store::Config&, store::Accounts& acc) {
    if (store::User* u = acc.FindUser(name)) {
      std::string utf8 = Utf16ToUtf8(password);
      ok = store::VerifyPassword(utf8, u->hash);
      WipeString(utf8);
    }
    return store::Change{};
  });
  return ok;
}

std::string ErrorText(DWORD code) {
  // The included table expands to one case per entry, so its texts take precedence over the
  // system's message for the same code.
  switch (code) {
#define SEC_ERROR(name, value, text) \
  case value:                        \
    return text;
#include "security/secerror.def"
#undef SEC_ERROR
    default: break;
  }
  char buffer[260] = {};
  // No arguments are passed, so placeholders in a system message must be left alone, hence
  // IGNORE_INSERTS.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                           nullptr, code, 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // A code unknown to both sources, say 99999, reads "Error 99999."
  return text.empty() ? "Error " + std::to_string(code) + "." : text;
}

void Wipe(void* data, std::size_t size) {
  // explicit_bzero is not optimized away, as a memset on memory about to be freed could be.
  if (data && size) explicit_bzero(data, size);
}

namespace store {

const Domain* Config::FindDomain(std::string_view name) const {
  for (const Domain& d : domains)
    if (EqualsNoCase(d.name, name)) return &d;
  return nullptr;
}

const Domain* Config::FindController(std::string_view controller) const {
  for (const Domain& d : domains)
    if (!d.controller.empty() && EqualsNoCase(d.controller, controller)) return &d;
  return nullptr;
}

// The name is compared without regard to case. The pointer leads into the vector, so adding or
// removing users can invalidate it.
User* Accounts::FindUser(std::string_view name) {
  for (User& u : users)
    if (EqualsNoCase(u.name, name)) return &u;
  return nullptr;
}

Group* Accounts::FindGroup(std::string_view name) {
  for (Group& g : groups)
    if (EqualsNoCase(g.name, name)) return &g;
  return nullptr;
}

// Starts from the defaults in Config and lets each line override or extend them; without a
// machine.conf the defaults stand alone. An unreadable file or a single unrecognized line gives
// nullopt.
std::optional<Config> LoadConfig() {
  Config config;
  bool missing = false;
  auto text = ReadFile(MachineDirectory() + "/machine.conf", &missing);
  if (!text && !missing) return std::nullopt;
  std::istringstream in(text ? *text : std::string());
  std::string line;
  // Finds or creates the domain, so its lines may come in any order. The reference holds only
  // until another domain is added, so use it at once.
  auto domain = [&](const std::string& name) -> Domain& {
    for (Domain& d : config.domains)
      if (EqualsNoCase(d.name, name)) return d;
    config.domains.push_back({name, "", {}, {}, {}});
    return config.domains.back();
  };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = SplitTabs(line);
    const std::string& key = f[0];
    // Base 0 accepts decimal, 0x-prefixed hexadecimal and, with a leading 0, octal.
    auto num = [&](std::size_t i) { return static_cast<DWORD>(std::strtoul(f[i].c_str(), nullptr, 0)); };
    if (key == "computer" && f.size() == 2) {
      config.computer = f[1];
    } else if (key == "machine-sid" && f.size() == 2 && Sid::FromString(f[1])) {
      config.machineSid = *Sid::FromString(f[1]);
    } else if (key == "version" && f.size() == 2 && f[1] == "none") {
      config.versionReadable = false;
    } else if (key == "version" && f.size() == 5) {
      config.platform = num(1), config.major = num(2), config.minor = num(3), config.build = num(4);
    } else if (key == "token-user" && f.size() == 2 && Sid::FromString(f[1])) {
      config.tokenUser = *Sid::FromString(f[1]);
    } else if (key == "token-group" && f.size() == 3 && Sid::FromString(f[1])) {
      config.tokenGroupsGiven = true;
      config.tokenGroups.emplace_back(*Sid::FromString(f[1]), num(2));
    } else if (key == "token-privilege" && f.size() == 2) {
      // The first token-privilege line discards the default list and later ones add to it. A lone
      // "none" therefore leaves no privileges at all.
      if (!config.privilegesGiven) config.privileges.clear();
      config.privilegesGiven = true;
      if (f[1] != "none") config.privileges.push_back(f[1]);
    } else if (key == "product" && f.size() == 3) {
      config.products.emplace_back(f[1], f[2]);
    } else if (key == "workgroup" && f.size() == 2) {
      config.workgroup = f[1];
    } else if (key == "min-password-length" && f.size() == 2) {
      config.minPasswordLength = num(1);
    } else if (key == "page-size" && f.size() == 2) {
      config.pageSize = num(1);
    } else if (key == "clock" && f.size() == 2) {
      config.simulatedClock = f[1] == "simulated";
    } else if (key == "domain" && f.size() == 3) {
      domain(f[1]).controller = f[2];
    } else if (key == "domain-known" && f.size() == 2) {
      domain(f[1]);
    } else if (key == "domain-user" && f.size() == 4 && Sid::FromString(f[3])) {
      domain(f[1]).users.push_back({f[2], *Sid::FromString(f[3]), ""});
    } else if (key == "domain-group" && f.size() == 5 && Sid::FromString(f[3])) {
      domain(f[1]).groups.push_back({f[2], *Sid::FromString(f[3]), f[4]});
    } else if (key == "trust" && f.size() == 3) {
      domain(f[1]).trusts.push_back(f[2]);
    } else {
      // Also reached by a known key with the wrong number of fields or a malformed SID, because
      // those checks are part of the conditions above.
      return std::nullopt;
    }
  }
  // Any token-group line replaces both default groups, so a fixture that wants them as well must
  // list them.
  if (!config.tokenGroupsGiven) {
    config.tokenGroups = {
        {Sid::Make(5, {32, 544}), SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED},
        {Sid::Make(5, {32, 545}), SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED}};
  }
  return config;
}

// Reads everything, runs the callback and writes back, all under one MachineLock. The callback
// must not call WithLsa, WithAccounts or CheckUserPassword, since the second lock would wait for
// the first forever.
DWORD WithLsa(const std::function<Change(const Config&, Accounts&, Lsa&)>& change) {
  MachineLock lock;
  if (!lock.ok()) return ERROR_ACCESS_DENIED;
  auto config = LoadConfig();
  if (!config) return ERROR_BADDB;
  std::string dir = MachineDirectory();
  bool missing = false;
  Accounts accounts;
  auto accText = ReadFile(dir + "/accounts.txt", &missing);
  if (accText) {
    auto parsed = ParseAccounts(*accText, *config);
    if (!parsed) return ERROR_BADDB;
    accounts = std::move(*parsed);
  } else if (missing) {
    accounts = FreshAccounts(*config);
  } else {
    return ERROR_BADDB;
  }
  bool rMissing = false, sMissing = false;
  auto rights = ReadFile(dir + "/lsa-rights.txt", &rMissing);
  auto secrets = ReadFile(dir + "/lsa-secrets.bin", &sMissing);
  // Only a file that does not exist may count as empty. Going on after a read error would let the
  // next write replace existing data with nothing.
  if ((!rights && !rMissing) || (!secrets && !sMissing)) return ERROR_BADDB;
  auto lsa = ParseLsa(rights, secrets);
  // The raw text is cleared before the parse result is examined, so the early return below does
  // not skip it.
  if (secrets) WipeString(*secrets);
  if (!lsa) return ERROR_BADDB;
  // The callback edits these structs in place; without result.write its edits are dropped.
  Change result = change(*config, accounts, *lsa);
  if (result.write) {
    std::string secretData(kSecretsMagic);
    for (auto& [key, data] : lsa->secrets) {
      PutU32(secretData, static_cast<std::uint32_t>(key.size()));
      secretData += key;
      PutU32(secretData, static_cast<std::uint32_t>(data.size()));
      secretData.append(data.begin(), data.end());
    }
    std::string rightsData;
    for (auto& [sid, right] : lsa->rights) rightsData += sid + "\t" + right + "\n";
    // Stops at the first file that fails, leaving those after it as they were.
    bool ok = ReplaceFile(dir + "/accounts.txt", FormatAccounts(accounts), 0600) &&
              ReplaceFile(dir + "/lsa-rights.txt", rightsData, 0600) &&
              ReplaceFile(dir + "/lsa-secrets.bin", secretData, 0600);
    WipeString(secretData);
    // An error code chosen by the callback is kept; a write failure shows only where it reported
    // success.
    if (!ok && result.code == 0) result.code = ERROR_WRITE_FAULT;
  }
  // Clears the decoded secrets whether or not anything was written.
  for (auto& [key, data] : lsa->secrets) Wipe(data.data(), data.size());
  return result.code;
}

DWORD WithAccounts(const std::function<Change(const Config&, Accounts&)>& change) {
  return WithLsa([&](const Config& c, Accounts& a, Lsa&) { return change(c, a); });
}

// Users are tried first, so a name shared with a group yields the user. A user's SID is the
// machine SID plus the rid, by default S-1-5-21-1000-2000-3000-500 for rid 500.
std::optional<std::pair<Sid, int>> LocalSid(const Config& config, Accounts& accounts, std::string_view name) {
  if (User* u = accounts.FindUser(name)) return std::pair{config.machineSid.WithRid(u->rid), int(SidTypeUser)};
  if (Group* g = accounts.FindGroup(name)) return std::pair{g->sid, int(SidTypeAlias)};
  return std::nullopt;
}

// The null prefix and null random bytes let the library choose its default method and draw the
// salt itself. An empty string reports failure.
std::string HashPassword(const std::string& utf8Password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn(nullptr, 0, nullptr, 0, salt, sizeof salt)) return {};
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  const char* hash = crypt_r(utf8Password.c_str(), salt, data.get());
  // The library can report failure with a string starting with '*', which must not be stored as a
  // hash.
  std::string out = (hash && hash[0] != '*') ? hash : "";
  Wipe(data.get(), sizeof(crypt_data));
  return out;
}

bool VerifyPassword(const std::string& utf8Password, const std::string& hash) {
  // Turns away empty hashes and placeholders such as "!" before crypt sees them.
  if (hash.empty() || hash[0] != '$') return false;
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  // The stored hash doubles as the setting: it carries method and salt, so the right password
  // reproduces the same string.
  const char* again = crypt_r(utf8Password.c_str(), hash.c_str(), data.get());
  bool ok = again && hash == again;
  Wipe(data.get(), sizeof(crypt_data));
  return ok;
}

}  // namespace store
}  // namespace pelorin::security
