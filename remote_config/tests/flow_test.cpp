// End-to-end runs of the ferrowin program against a fresh simulated machine:
// (starting state, arguments, input) -> exit status, messages shown and the
// machine afterwards; every permission value is read back by samba.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "ferrowin/app.h"
#include "ferrowin/helper.h"
#include "ferrowin/strings.h"
#include "fixture.h"

namespace ferrowin::testing {
namespace {

// Runs the ferrowin program through the shell against a machine folder prepared for each case,
// then compares exit status, messages and everything the run left on the machine. Command passes
// the folders to the child in environment variables, because the directories set in this process
// don't reach it; Messages and the fixture's readers then look at the files the child wrote.
// Further tests compare snapshots around configuration and removal, start several runs at once,
// drive the application object in this process to answer its restart question, and check the
// command line parser alone.
constexpr const char* kAdmin = "S-1-5-21-1000-2000-3000-500";

// The SID of an account or group of the simulated computer. A fresh machine hands out 1000 first,
// then counts up.
std::string Sid(int rid) { return "S-1-5-21-1000-2000-3000-" + std::to_string(rid); }

// Builds the text that samba's reading of a permission value must equal, so the order of the SIDs
// matters. Each gets one allow entry, and the final number counts them: four SIDs end in "present
// 2 4". Aliases such as "SY" are passed through as they stand.
std::string Dacl(std::vector<std::string> sids) {
  std::string s = "O:" + std::string(kAdmin) + "G:" + kAdmin + "D:";
  for (auto& sid : sids) s += "(A;;CC;;;" + sid + ")";
  return s + " present 2 " + std::to_string(sids.size());
}

struct Message {
  std::string caption, text;
  bool operator==(const Message&) const = default;
};
// Lets GoogleTest print readable messages when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Message& m) { return o << "[" << m.caption << "] " << m.text; }

class Flow : public MachineTest {
 protected:
  // The shell command of one run, reading `input` and writing its standard
  // error to stderr<tag>.txt.
  std::string Command(const std::string& args, const std::string& input, const std::string& tag = "") {
    // The input goes through a file, so an empty string means end of input at once and nothing
    // waits for a terminal. The tag keeps the files of simultaneous runs apart.
    std::ofstream(root_ / ("stdin" + tag + ".txt")) << input;
    const char* bin = std::getenv("PELORIN_BIN");
    // The paths are quoted here, but args is inserted as it is: the shell splits it, so callers
    // must quote an argument that holds spaces, semicolons or backslashes.
    return "PELORIN_MACHINE_DIR='" + machine().string() + "' PELORIN_REGISTRY_DIR='" + registry().string() + "' '" +
           std::string(bin ? bin : ".") + "/ferrowin' " + args + " < '" + (root_ / ("stdin" + tag + ".txt")).string() +
           "' 2> '" + (root_ / ("stderr" + tag + ".txt")).string() + "'";
  }
  // A run ended by a signal gives -1, which no case expects.
  static int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
  // Runs the program; its exit status.
  int Run(const std::string& args, const std::string& input = "") {
    return ExitStatus(std::system(Command(args, input).c_str()));
  }
  // Reads the messages from the event log and then deletes it, so each call returns only what was
  // logged since the one before.
  std::vector<Message> Messages() {
    std::vector<Message> out;
    for (const std::string& line : pelorin::security::ReadEvents()) {
      if (line.rfind("message\t", 0) != 0) continue;
      // The caption starts at 8, after "message" and a tab. In "message\tferrowin\t16\tHello" a is
      // 16 and b is 19, so the field between them is skipped and the text starts at 20.
      std::size_t a = line.find('\t', 8), b = line.find('\t', a + 1);
      out.push_back({line.substr(8, a - 8), line.substr(b + 1)});
    }
    std::remove((machine() / "events.log").c_str());
    return out;
  }
  std::string Stderr(const std::string& tag = "") const {
    std::ifstream in(root_ / ("stderr" + tag + ".txt"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // What a configuration may change, as text: the two hives, the accounts
  // (without the RID counter, which moves on purpose), the rights and the
  // stored secrets.
  std::string Snapshot() const {
    std::string s;
    for (const char* hive : {"HKEY_LOCAL_MACHINE.hive", "HKEY_CLASSES_ROOT.hive"}) {
      std::ifstream in(registry() / hive);
      std::stringstream t;
      t << in.rdbuf();
      s += t.str();
    }
    // A file that doesn't exist reads as empty text, so a store that was never created and an
    // empty one compare equal.
    std::istringstream accounts(File("accounts.txt"));
    for (std::string line; std::getline(accounts, line);)
      if (line.rfind("next-rid", 0) != 0) s += line + "\n";
    return s + File("lsa-rights.txt") + File("lsa-secrets.bin");
  }
  std::string ForceGuest() const {
    auto v = ReadValue(HKEY_LOCAL_MACHINE, kLsaKey, "ForceGuest");
    // The first byte is enough to tell 0 from 1, since the DWORD is stored with its low byte
    // first.
    return v ? std::to_string(v->data[0]) : "missing";
  }
  std::string EnableDcom() const {
    auto v = ReadValue(HKEY_LOCAL_MACHINE, kOleKey, "EnableDCOM");
    // Returns the raw bytes, including a stored null. The installed machine's value is therefore
    // the two characters "N\0", while the cases expect a plain "Y" after a configuration.
    return v ? std::string(v->data.begin(), v->data.end()) : "missing";
  }
};

TEST_F(Flow, Runs) {
  // On a fresh machine the account gets 1000, and in server mode the group gets 1001.
  // Reconfiguring a client creates no group, so there the second account gets 1001; on a server it
  // gets 1002. That is why G and D2 have the same value.
  const std::string D = Sid(1000), G = Sid(1001), D2 = Sid(1001);
  const std::string title = "ferrowin";
  // clang-format off
  struct Case {
    const char* name;
    std::string conf;                      // added to the installed machine's fixture
    // Each of these runs must end with 0. Their messages are thrown away before the run under
    // test.
    std::vector<std::string> before;       // runs made first (arguments)
    // The args are shell text. The input holds one line per prompt, such as the password and its
    // repetition; with no lines at all an interactive run counts as cancelled.
    std::string args, input;
    // 0 is success, 1 a refused or failed run, and 2 a dialog that was cancelled.
    int exit;
    std::vector<Message> messages;
    // After a reconfiguration the old account's SID is still expected beside the new one: a client
    // run twice gives kAdmin, 1000, 1001, SY and IU.
    std::string access, launch;            // samba's reading of the two values
    bool account, group;
    // Compared in order and as a whole. A server's account has SeSystemProfilePrivilege in
    // addition to a client's rights.
    std::vector<std::string> members, rights;
    // A client configuration sets 1 of them, the client's own, and a server configuration sets 6.
    int runAs;                             // AppIDs with a "RunAs" value and a stored password
    // In the cases with a refused password or a cancelled dialog these are expected as "Y" and "0"
    // although no account exists, so such an ending does not put the two settings back. A run
    // refused earlier, for example for an empty password, leaves them as installed.
    std::string dcom, forceGuest;
  } cases[] = {
      {"not the NT platform", "version\t1\t4\t10\t2222\n", {}, "-silent:Pw-12345", "", 1,
       {{title, std::string(kNotNt)}}, "missing", "missing", false, false, {}, {}, 0, std::string("N\0", 2), "1"},
      {"filtered administrator", "token-group\tS-1-5-32-544\t16\n", {}, "-silent:Pw-12345", "", 1,
       {{title, std::string(kNotAdministrator)}}, "missing", "missing", false, false, {}, {}, 0, std::string("N\0", 2), "1"},
      {"silent client", "", {}, "-silent:Pw-12345", "", 0, {}, Dacl({kAdmin, D, "SY", "IU"}), Dacl({kAdmin, D, "SY", "IU"}),
       true, false, {}, {"SeBatchLogonRight", "SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyRemoteInteractiveLogonRight"},
       1, "Y", "0"},
      {"silent client ignores the list", "", {}, "-silent:Pw-12345 'CORP\\ann'", "", 0, {}, Dacl({kAdmin, D, "SY", "IU"}),
       Dacl({kAdmin, D, "SY", "IU"}), true, false, {}, {"SeBatchLogonRight", "SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyRemoteInteractiveLogonRight"},
       1, "Y", "0"},
      {"silent server with a list", "", {}, "/s -silent:Pw-12345 'CORP\\ann;LAB\\Testers'", "", 0, {},
       Dacl({kAdmin, D, G, "SY", "IU"}), Dacl({kAdmin, D, G, "SY", "IU"}), true, true, {"CORP\\ann", "LAB\\Testers"},
       {"SeBatchLogonRight", "SeSystemProfilePrivilege", "SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyRemoteInteractiveLogonRight"},
       6, "Y", "0"},
      {"silent server without a list asks nothing", "", {}, "/s -silent:Pw-12345", "", 0, {},
       Dacl({kAdmin, D, G, "SY", "IU"}), Dacl({kAdmin, D, G, "SY", "IU"}), true, true, {},
       {"SeBatchLogonRight", "SeSystemProfilePrivilege", "SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyRemoteInteractiveLogonRight"},
       6, "Y", "0"},
      {"silent server, an entry that does not exist, takes back", "", {}, "/s -silent:Pw123456 'NOSUCH\\nobody;;;'", "", 1,
       {{title, std::string(kNoSuchUser) + "NOSUCH\\nobody"}, {title, std::string(kTakenBack) + std::string(kGroupStays)}}, "missing",
       "missing", false, true, {}, {}, 0, std::string("N\0", 2), "1"},
      {"silent reconfiguration, a refused entry, keeps the new account", "", {"/s -silent:Pw-1 'CORP\\ann'"},
       "/s -silent:Pw-2 'FAR\\cid'", "", 1,
       {{title, std::string(kNoTrust) + "FAR\\cid"}, {title, std::string(kAccountStays) + std::string(kGroupStays)}},
       Dacl({kAdmin, D, G, Sid(1002), "SY", "IU"}), Dacl({kAdmin, D, G, Sid(1002), "SY", "IU"}), true, true, {"CORP\\ann"},
       {"SeBatchLogonRight", "SeSystemProfilePrivilege", "SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyRemoteInteractiveLogonRight"},
       6, "Y", "0"},
      {"empty password", "", {}, "-silent:", "", 1, {{title, std::string(kEmptyPassword)}}, "missing", "missing", false, false,
       {}, {}, 0, std::string("N\0", 2), "1"},
      {"empty password line", "", {}, "-silent:-", "\n", 1, {{title, std::string(kEmptyPassword)}}, "missing", "missing", false,
       false, {}, {}, 0, std::string("N\0", 2), "1"},
      {"nothing on standard input", "", {}, "-silent:-", "", 1, {{title, std::string(kNoPasswordInput)}}, "missing", "missing",
       false, false, {}, {}, 0, std::string("N\0", 2), "1"},
      {"password from standard input", "", {}, "-silent:-", "Pw-from-stdin\n", 0, {}, Dacl({kAdmin, D, "SY", "IU"}),
       Dacl({kAdmin, D, "SY", "IU"}), true, false, {}, {"SeBatchLogonRight", "SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyRemoteInteractiveLogonRight"},
       1, "Y", "0"},
      {"refused password", "min-password-length\t9\n", {}, "-silent:short", "", 1,
       {{"", pelorin::security::ErrorText(NERR_PasswordTooShort)}}, "missing", "missing", false, false, {}, {}, 0, "Y", "0"},
      {"reconfigured client", "", {"-silent:Pw-1"}, "-silent:Pw-2", "", 0, {}, Dacl({kAdmin, D, D2, "SY", "IU"}),
       Dacl({kAdmin, D, D2, "SY", "IU"}), true, false, {}, {"SeBatchLogonRight", "SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyRemoteInteractiveLogonRight"},
       1, "Y", "0"},
      {"reconfigured server", "", {"/s -silent:Pw-1 'CORP\\ann'"}, "/s -silent:Pw-2 'LAB\\bob'", "", 0, {},
       Dacl({kAdmin, D, Sid(1002), G, "SY", "IU"}), Dacl({kAdmin, D, Sid(1002), G, "SY", "IU"}), true, true,
       {"CORP\\ann", "LAB\\bob"},
       {"SeBatchLogonRight", "SeSystemProfilePrivilege", "SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyRemoteInteractiveLogonRight"},
       6, "Y", "0"},
      {"DCOM already on: no restart offered", "", {"-silent:Pw-1"}, "", "Pw-2\nPw-2\n", 0, {},
       Dacl({kAdmin, D, Sid(1001), "SY", "IU"}), Dacl({kAdmin, D, Sid(1001), "SY", "IU"}), true, false, {},
       {"SeBatchLogonRight", "SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyRemoteInteractiveLogonRight"},
       1, "Y", "0"},
      {"client after a server", "", {"/s -silent:Pw-1 'CORP\\ann'"}, "-silent:Pw-2", "", 1, {{"Error", std::string(kAlreadyInstalled)}},
       Dacl({kAdmin, D, G, "SY", "IU"}), Dacl({kAdmin, D, G, "SY", "IU"}), true, true, {"CORP\\ann"},
       {"SeBatchLogonRight", "SeSystemProfilePrivilege", "SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyRemoteInteractiveLogonRight"},
       6, "Y", "0"},
      {"server removal keeps the account", "", {"/s -silent:Pw-1 'CORP\\ann'"}, "/u /s", "", 0, {},
       Dacl({kAdmin, D, "SY", "IU"}), Dacl({kAdmin, D, "SY", "IU"}), true, false, {},
       {"SeBatchLogonRight", "SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyRemoteInteractiveLogonRight"},
       1, "Y", "0"},
      {"removal", "", {"/s -silent:Pw-1 'CORP\\ann'"}, "/u", "", 0, {}, "missing", "missing", false, false, {}, {}, 0,
       std::string("N\0", 2), "1"},
      {"removal without a product", "", {"-silent:Pw-1"}, "/u", "", 0, {}, "missing", "missing", false, false, {}, {}, 0,
       std::string("N\0", 2), "1"},
      {"a password holding /u is only a password", "", {"-silent:Pw-1"}, "-silent:a/ub", "", 0, {}, Dacl({kAdmin, D, D2, "SY", "IU"}),
       Dacl({kAdmin, D, D2, "SY", "IU"}), true, false, {}, {"SeBatchLogonRight", "SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyRemoteInteractiveLogonRight"},
       1, "Y", "0"},
      {"interactive client", "", {}, "", "Pw-12345\nPw-12345\n", 0, {{title, std::string(kRebootQuestion)}},
       Dacl({kAdmin, D, "SY", "IU"}), Dacl({kAdmin, D, "SY", "IU"}), true, false, {},
       {"SeBatchLogonRight", "SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyRemoteInteractiveLogonRight"},
       1, "Y", "0"},
      {"interactive server", "", {}, "/s", "Pw-1\nPw-2\nPw-1\nPw-1\nt CORP\\ann\nok\n", 0,
       {{title, std::string(kPasswordsDiffer)}}, Dacl({kAdmin, D, G, "SY", "IU"}), Dacl({kAdmin, D, G, "SY", "IU"}), true,
       true, {"CORP\\ann"},
       {"SeBatchLogonRight", "SeSystemProfilePrivilege", "SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyRemoteInteractiveLogonRight"},
       6, "Y", "0"},
      {"interactive cancel", "", {}, "", "", 2, {{title, std::string(kRebootQuestion)}}, "missing", "missing", false, false,
       {}, {}, 0, "Y", "0"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // GoogleTest has already called SetUp once for the test; calling it for each case gives every
    // case an unused machine.
    SetUp();
    bool noProduct = std::string(c.name) == "removal without a product";
    Install(std::string(kDomainConf) + c.conf);
    for (const std::string& args : c.before) ASSERT_EQ(Run(args), 0) << c.name << "\n" << Stderr();
    // Replaces the configuration after the earlier runs, this time without the product line of
    // kBaseConf, so that the removal meets a configured machine on which the product is no longer
    // registered.
    if (noProduct) std::ofstream(machine() / "machine.conf") << "computer\tPC\nclock\tsimulated\n" << kDomainConf;
    // Empties the log, so that the comparison below sees the tested run alone.
    Messages();
    EXPECT_EQ(Run(c.args, c.input), c.exit) << c.name << "\n" << Stderr();
    EXPECT_EQ(Messages(), c.messages) << c.name;
    EXPECT_EQ(Permission(kDefaultAccessValue), c.access) << c.name;
    EXPECT_EQ(Permission(kDefaultLaunchValue), c.launch) << c.name;
    EXPECT_EQ(UserExists(u"DoRuzedo"), c.account) << c.name;
    EXPECT_EQ(GroupExists(u"Pelorin Remote Users"), c.group) << c.name;
    EXPECT_EQ(Members(u"Pelorin Remote Users"), c.members) << c.name;
    EXPECT_EQ(Rights("DoRuzedo"), c.rights) << c.name;
    int runAs = 0;
    for (const char* appId : kAppIds) {
      // The account name and its stored password belong together: an AppID must have both or
      // neither.
      EXPECT_EQ(RunAs(appId).has_value(), Secret(appId).has_value()) << c.name << " " << appId;
      if (auto v = RunAs(appId)) {
        ++runAs;
        // The value is expected to be the 8 bytes of the name, without a terminator.
        EXPECT_EQ(v->data, Bytes("DoRuzedo")) << c.name;
      }
    }
    EXPECT_EQ(runAs, c.runAs) << c.name;
    if (c.runAs == 1) {
      EXPECT_TRUE(RunAs(kAppIds[kClientAppIdIndex])) << c.name;
    }
    EXPECT_EQ(EnableDcom(), c.dcom) << c.name;
    EXPECT_EQ(ForceGuest(), c.forceGuest) << c.name;
    // The password is nowhere in the clear but in the owner-only private data.
    EXPECT_EQ(Stderr().find("Pw-"), std::string::npos) << c.name;
    for (const char* file : {"accounts.txt", "lsa-rights.txt", "events.log", "machine.conf"})
      EXPECT_EQ(File(file).find("Pw-"), std::string::npos) << c.name << " " << file;
    // The file may be missing, for example after a run refused before it stored a password. Where
    // it exists, its permissions must be exactly read and write for the owner.
    if (fs::exists(machine() / "lsa-secrets.bin")) {
      EXPECT_EQ(fs::status(machine() / "lsa-secrets.bin").permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write)
          << c.name;
    }
  }
}

// Configure then remove gives back the starting machine, with or without
// permission values of its own; only the RID counter has moved.
TEST_F(Flow, RemovalRestoresTheStartingState) {
  // Four combinations: client and server, each with and without permission values that were there
  // before.
  for (bool ownValues : {false, true}) {
    for (const char* configure : {"-silent:Pw-1", "/s -silent:Pw-1 'CORP\\ann;LAB\\bob'"}) {
      SetUp();
      Install(kDomainConf);
      USER_INFO_1 alice{u"alice", u"Alice-1", 0, USER_PRIV_USER, nullptr, nullptr, 0x10001, nullptr};
      ASSERT_EQ(NetUserAdd(nullptr, 1, &alice, nullptr), 0u);
      // Another account holds one of the rights that a configuration grants to DoRuzedo. Removal
      // must take the right from DoRuzedo and leave alice's.
      ASSERT_EQ(RemoteConfigHelper().GrantAccountRight("alice", "SeBatchLogonRight"), 0u);
      if (ownValues) {
        // A permission value of the machine's own, with two allow entries. Removal has to bring
        // back these bytes; merely deleting the value would fail the snapshot comparison.
        pelorin::security::SecurityDescriptor sd;
        sd.owner = *pelorin::security::Sid::FromString("S-1-5-32-544");
        sd.group = sd.owner;
        sd.daclPresent = true;
        sd.dacl = pelorin::security::Acl{
            2,
            {pelorin::security::Ace::Allowed(*pelorin::security::Sid::FromString("S-1-5-18"), 7),
             pelorin::security::Ace::Allowed(*pelorin::security::Sid::FromString("S-1-1-0"), 1)}};
        auto blob = pelorin::security::MakeSelfRelative(sd);
        WriteValue(HKEY_LOCAL_MACHINE, kOleKey, kDefaultAccessValue, REG_BINARY, blob);
        WriteValue(HKEY_LOCAL_MACHINE, kOleKey, kDefaultLaunchValue, REG_BINARY, blob);
      }
      // Taken after all preparation, so that alice and the prepared values belong to the state
      // that must come back.
      std::string start = Snapshot();
      std::string label = std::string(configure[0] == '/' ? "server" : "client") + (ownValues ? " with values" : "");
      ASSERT_EQ(Run(configure), 0) << label << Stderr();
      // The second run finds the first run's values in place. If it took those for the original
      // ones, the removal would restore the wrong state.
      ASSERT_EQ(Run(configure), 0) << label << Stderr();  // reconfigured
      // Shows that configuring changed something; otherwise the equality after the removal would
      // prove nothing.
      EXPECT_NE(Snapshot(), start) << label;
      ASSERT_EQ(Run("/u"), 0) << label << Stderr();
      EXPECT_EQ(Snapshot(), start) << label;
      // Checked separately, so that alice is known to be usable and not merely listed.
      EXPECT_TRUE(pelorin::security::CheckUserPassword("alice", u"Alice-1"));
    }
  }
}

// A password given as one argument is the account's and the stored run-as
// password byte for byte; only what stands outside that argument is
// searched for options and the account list.
TEST_F(Flow, PasswordArgumentIsTakenWhole) {
  // clang-format off
  struct Case {
    // The single quotes are for the shell and never reach the program. In '-silent:Pw-a /u b' the
    // program gets one argument, and the /u inside it must not start a removal.
    std::string args;  // as a POSIX shell reads them
    std::string password;
    std::vector<std::string> members;  // in server mode
  } cases[] = {
      {"'-silent:Pw-with spaces'", "Pw-with spaces", {}},
      {"'-silent:Pw-tab\there'", "Pw-tab\there", {}},
      {"'-silent:Pw-\"quoted\"'", "Pw-\"quoted\"", {}},
      {"'-silent:Pw-back\\slash\\'", "Pw-back\\slash\\", {}},
      {"'-silent:Pw-\\\" a\\'", "Pw-\\\" a\\", {}},
      {"'-silent:Pw-a /u b'", "Pw-a /u b", {}},
      {"/s '-silent:Pw-two words' 'CORP\\ann;LAB\\bob'", "Pw-two words", {"CORP\\ann", "LAB\\bob"}},
      {"/s -silent:Pw-1 'CORP\\Domain Users;'", "Pw-1", {"CORP\\Domain Users"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SetUp();
    // Adds a group with a space in its name, for the case in which the account list itself
    // contains one.
    Install(std::string(kDomainConf) + "domain-group\tCORP\tDomain Users\tS-1-5-21-7-7-7-513\tEveryone of CORP\n");
    // The expected mode is read from the beginning of args, so a server case must start with "/s "
    // for the group check to be right.
    bool server = c.args.rfind("/s ", 0) == 0;
    ASSERT_EQ(Run(c.args), 0) << c.args << "\n" << Stderr();
    EXPECT_TRUE(pelorin::security::CheckUserPassword("DoRuzedo", Utf8ToUtf16(c.password))) << c.args;
    // The stored password counts its terminating null, whereas the account's password above is
    // compared without one.
    EXPECT_EQ(Secret(kAppIds[kClientAppIdIndex]), Utf8ToUtf16(c.password) + u'\0') << c.args;
    EXPECT_EQ(GroupExists(u"Pelorin Remote Users"), server) << c.args;
    EXPECT_EQ(Members(u"Pelorin Remote Users"), c.members) << c.args;
  }
}

// Six server configurations started at once on a configured machine run one
// after the other: each ends with 0, the runs that had to wait say so, and
// the account's password and every stored run-as password are one run's.
TEST_F(Flow, ConcurrentRunsAreSerialised) {
  // The wait described below has to take real time for the runs to overlap, so this asks for a
  // real clock after the base configuration's simulated one.
  Install(std::string(kDomainConf) + "clock\treal\n");
  // Uses up 1000 for the account and 1001 for the group, which the SID check at the end relies on.
  ASSERT_EQ(Run("/s -silent:Pw-first"), 0) << Stderr();
  constexpr int kRuns = 6;
  std::vector<pid_t> pids;
  for (int i = 0; i < kRuns; ++i) {
    // The number serves as password suffix and as file tag, so each run has its own input and
    // error file and its password can be traced back to it.
    std::string command = Command("/s -silent:Pass" + std::to_string(i), "", std::to_string(i));
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so 0 is the success to test for. It doesn't
    // wait for the shell, which lets the six runs overlap.
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    pids.push_back(pid);
  }
  int waited = 0;
  for (int i = 0; i < kRuns; ++i) {
    int status = 0;
    // Collects the runs in starting order. One that ended earlier keeps its status until it is
    // asked for.
    ASSERT_EQ(waitpid(pids[i], &status, 0), pids[i]);
    EXPECT_EQ(ExitStatus(status), 0) << "run " << i << "\n" << Stderr(std::to_string(i));
    std::string err = Stderr(std::to_string(i));
    // Counts the runs that reported having to wait for another.
    if (err.find("waiting") != std::string::npos) ++waited;
    // The passwords all start with "Pass", so this finds any of them in the error output.
    EXPECT_EQ(err.find("Pass"), std::string::npos) << err;
  }
  // Every run but the first to get in holds the lock for a second or more
  // (the account's deletion waits), so the others come to a closed door.
  EXPECT_GE(waited, 1);

  // The passwords differ, so at most one can be the account's. Which run comes last is open, so
  // the winner is looked up and not assumed.
  std::optional<int> winner;
  for (int i = 0; i < kRuns; ++i)
    if (pelorin::security::CheckUserPassword("DoRuzedo", Utf8ToUtf16("Pass" + std::to_string(i)))) winner = i;
  ASSERT_TRUE(winner) << "the account's password is none of the runs'";
  // The stored text counts its terminating null.
  const std::u16string password = Utf8ToUtf16("Pass" + std::to_string(*winner)) + u'\0';
  // A different password under a single AppID would mean that two runs had mixed their writes.
  for (const char* appId : kAppIds) {
    EXPECT_EQ(Secret(appId), password) << appId;
    EXPECT_EQ(RunAs(appId)->data, Bytes("DoRuzedo")) << appId;
  }
  // The account is the last one created: one new account per run.
  pelorin::security::Sid sid;
  ASSERT_TRUE(LookupAccountNameA(nullptr, "DoRuzedo", &sid, nullptr, nullptr));
  // The first run took 1000 and 1001, and the six runs then took 1002 to 1007, which is 1001 +
  // kRuns. A lower number would mean that a run created no account.
  EXPECT_EQ(sid.ToString(), Sid(1001 + kRuns));
  EXPECT_EQ(Rights("DoRuzedo"),
            (std::vector<std::string>{"SeBatchLogonRight", "SeSystemProfilePrivilege", "SeDenyInteractiveLogonRight",
                                      "SeDenyServiceLogonRight", "SeDenyRemoteInteractiveLogonRight"}));
  EXPECT_TRUE(GroupExists(u"Pelorin Remote Users"));
}

// A "Yes" to the restart question asks for a restart, which the machine
// records (it never happens).
TEST_F(Flow, RestartIsRequested) {
  for (int answer : {IDYES, IDNO}) {
    SetUp();
    Install();
    ScriptedUi ui;
    // The single queued answer goes to the restart question, the only message expected in this
    // run.
    ui.answers = {answer};
    // Plays the user in the password dialog: both fields match, so OnOK is accepted and the run
    // gets as far as the question.
    ui.passwordScript = [](PasswordDialog& d) {
      d.password = d.confirmation = "Pw-12345";
      d.OnOK();
    };
    RemoteConfigApp app(ui, "ferrowin", "ferrowin");
    // False is the normal outcome, also on success: as in MFC, it means that no message loop is to
    // follow. The outcome is read from ExitCode.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.ExitCode(), kExitSuccess);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].type, MB_YESNO | MB_ICONINFORMATION);
    auto events = pelorin::security::ReadEvents();
    // Matches the whole event line, so a changed timeout, force or reboot value counts as no
    // restart.
    bool shutdown = std::find(events.begin(), events.end(), "shutdown timeout=0 force=1 reboot=1") != events.end();
    EXPECT_EQ(shutdown, answer == IDYES);
  }
}

// A path such as /usr/sbin/ferrowin itself contains "/u", the removal option. Searching the full
// line would turn an ordinary run into a removal, so the text up to the end of the program path is
// cut off first, including a quoted path with spaces.
TEST(CommandLine, ProgramPathIsNotSearched) {
  // clang-format off
  struct Case {
    const char* line;
    const char* searched;
  } cases[] = {
      {"/usr/sbin/ferrowin -silent:pw", " -silent:pw"},
      {"\"/srv/my tools/ferrowin\" /u", " /u"},
      {"/usr/bin/ferrowin", ""},
      {"ferrowin /s", " /s"},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(SearchedText(c.line), c.searched) << c.line;
    CommandLine cl = AnalyzeCommandLine(SearchedText(c.line));
    // The expectation comes from the remaining text: the quoted path followed by /u must ask for
    // removal, and /usr/bin/ferrowin alone must not.
    EXPECT_EQ(cl.remove, std::string_view(c.searched).find("/u") != std::string_view::npos) << c.line;
  }
}

TEST(CommandLine, Analysis) {
  // clang-format off
  struct Case {
    const char* line;  // after the program path
    // An option counts only after a space: " /u" removes, while "/u" at the very start does not.
    // "-silent:" is recognised even inside a word, as in "x-silent:pw".
    bool remove, server, silent;
    // Expected after quotes and backslashes are resolved: inside a quoted argument \" stands for a
    // quote, and the doubled backslash before the closing quote stands for one.
    const char* password;
    // nullopt means that nothing followed the password. Otherwise the remaining arguments are
    // joined by single spaces with their quotes removed, so "CORP\ann; LAB\x y" followed by z
    // becomes "CORP\ann; LAB\x y z".
    std::optional<std::string> list;
  } cases[] = {
      {" /u", true, false, false, "", std::nullopt},
      {" /u /s", true, true, false, "", std::nullopt},
      {"/u", false, false, false, "", std::nullopt},
      {" -silent:pw   A\\b;C\\d;", false, false, true, "pw", "A\\b;C\\d;"},
      {" -silent:pw", false, false, true, "pw", std::nullopt},
      // An option after the password sets its mode and is in the list.
      {" -silent:pw /s", false, true, true, "pw", "/s"},
      {" /s -silent:pw \"A\\b c;\"", false, true, true, "pw", "A\\b c;"},
      // The password argument is taken whole and never searched.
      {" -silent:p/uw", false, false, true, "p/uw", std::nullopt},
      {" \"-silent:pw /u with /s\"", false, false, true, "pw /u with /s", std::nullopt},
      {" \"-silent:t\tq\\\"x\\\\\" /s", false, true, true, "t\tq\"x\\", "/s"},
      {" \"-silent:a b\" \"CORP\\ann; LAB\\x y\" z", false, false, true, "a b", "CORP\\ann; LAB\\x y z"},
      {" x-silent:pw", false, false, true, "pw", std::nullopt},
      {" -silent:", false, false, true, "", std::nullopt},
      {" -silent: CORP\\ann", false, false, true, "", "CORP\\ann"},
  };
  // clang-format on
  for (const Case& c : cases) {
    CommandLine cl = AnalyzeCommandLine(c.line);
    EXPECT_EQ(cl.remove, c.remove) << c.line;
    EXPECT_EQ(cl.server, c.server) << c.line;
    EXPECT_EQ(cl.silent, c.silent) << c.line;
    EXPECT_EQ(cl.password, c.password) << c.line;
    EXPECT_EQ(cl.accountList, c.list) << c.line;
  }
}

}  // namespace
}  // namespace ferrowin::testing
