// The account, group and removal procedures against a fresh machine.
#include "ferrowin/procedures.h"

#include "ferrowin/helper.h"
#include "ferrowin/strings.h"
#include "fixture.h"

namespace ferrowin::testing {
namespace {

// Checks how account lists are split and cleaned, then runs the procedures that create the remote
// users group, configure the DoRuzedo account and remove both again. The procedures take the
// fixture's session and report problems through its ui, so the tests look at three things: the
// result, the messages collected and the state of the machine. Messages pile up over calls and are
// cleared where a test counts only later ones. Configuration has to come before the removal and
// failure checks, since these look at what was there being kept or cleared.
TEST(AccountList, Splitting) {
  struct Case {
    const char* list;
    std::vector<std::string> entries;
  } cases[] = {
      {"CORP\\ann;CORP\\bob;", {"CORP\\ann", "CORP\\bob"}},
      {"CORP\\ann;CORP\\bob", {"CORP\\ann", "CORP\\bob"}},
      {";CORP\\ann", {"CORP\\ann"}},
      {"CORP\\ann;;CORP\\bob", {"CORP\\ann", "CORP\\bob"}},
      {";;", {}},
      {"", {}},
      {" CORP\\ann ", {" CORP\\ann "}},
  };
  // Empty pieces vanish wherever they stand, so ";;" yields no entries, but blanks are kept: "
  // CORP\ann " stays as it is.
  for (const Case& c : cases) EXPECT_EQ(SplitAccountList(c.list), c.entries) << c.list;
}

// The name must match up to the backslash, ignoring case, and something must follow it. So
// "pc\Team" becomes "Team", while "PCX\Team" and the bare "PC\" stay whole. "CORP\PCADMINS"
// contains the name but does not start with it.
TEST(AccountList, ComputerNameIsStrippedAsAPrefixOnly) {
  struct Case {
    const char* entry;
    const char* computer;
    const char* stripped;
  } cases[] = {
      {"PC\\Team", "PC", "Team"},       {"pc\\Team", "PC", "Team"}, {"CORP\\PCADMINS", "PC", "CORP\\PCADMINS"},
      {"PCX\\Team", "PC", "PCX\\Team"}, {"Team", "PC", "Team"},     {"PC\\", "PC", "PC\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripComputerName(c.entry, c.computer), c.stripped) << c.entry;
}

class Procedures : public SessionTest {
 protected:
  // RemovalMatrix calls this again for each row, so it must give a fresh machine and session even
  // when run repeatedly within one test.
  void SetUp() override {
    MachineTest::SetUp();
    Begin(kDomainConf);
  }
};

TEST_F(Procedures, GroupEntries) {
  // A local group whose members are copied.
  LOCALGROUP_INFO_1 team{u"Team", u""};
  ASSERT_EQ(NetLocalGroupAdd(nullptr, 1, &team, nullptr), 0u);
  LOCALGROUP_MEMBERS_INFO_3 bob{u"LAB\\bob"};
  ASSERT_EQ(NetLocalGroupAddMembers(nullptr, u"Team", 3, &bob, 1), 0u);
  // A bad entry does not stop the rest: "CORP\nobody;CORP\ann" returns false with one message, yet
  // ann becomes a member. A repeated account counts as success and is added once. For "PC\Nothing"
  // the message shows the name after the computer name is stripped, and the 300-character entry is
  // reported uncut.
  struct Case {
    std::string list;
    bool result;
    std::vector<std::string> members;
    std::vector<std::string> messages;
  } cases[] = {
      {"CORP\\ann;CORP\\Analysts;", true, {"CORP\\ann", "CORP\\Analysts"}, {}},
      {"CORP\\ann;CORP\\ann", true, {"CORP\\ann"}, {}},
      {"PC\\Team;", true, {"LAB\\bob"}, {}},
      {"CORP\\nobody;CORP\\ann", false, {"CORP\\ann"}, {std::string(kNoSuchUser) + "CORP\\nobody"}},
      {"FAR\\cid", false, {}, {std::string(kNoTrust) + "FAR\\cid"}},
      {"PC\\Nothing;", false, {}, {std::string(kNoSuchUser) + "Nothing"}},
      {std::string(300, 'x'), false, {}, {std::string(kNoSuchUser) + std::string(300, 'x')}},
  };
  for (const Case& c : cases) {
    // The result is ignored because the group may not exist yet, as in the first row.
    NetLocalGroupDel(nullptr, u"Pelorin Remote Users");
    ui.messages.clear();
    EXPECT_EQ(CreateRemoteUsersGroup(session, c.list), c.result) << c.list;
    EXPECT_EQ(Members(u"Pelorin Remote Users"), c.members) << c.list;
    std::vector<std::string> shown;
    for (auto& m : ui.messages) {
      shown.push_back(m.text);
      EXPECT_EQ(m.caption, "ferrowin");
      EXPECT_EQ(m.type, MB_ICONERROR);
    }
    EXPECT_EQ(shown, c.messages) << c.list;
    LOCALGROUP_INFO_1 info;
    // The group must exist with its comment even when the list was refused.
    ASSERT_EQ(NetLocalGroupGetInfo(nullptr, u"Pelorin Remote Users", 1, &info), 0u);
    EXPECT_EQ(info.lgrpi1_comment, u"All users who can access Pelorin(TM) remotely");
    // Only an accepted list gives the group DCOM rights.
    EXPECT_EQ(Permission(kDefaultAccessValue).find("S-1-5-21-1000-2000-3000-100") != std::string::npos, c.result)
        << c.list;
    // Clears the access value, so that a later refused list is not mistaken for one that was
    // granted rights. The search above uses only the beginning of the group's SID, up to "-100",
    // which the administrator's "-500" does not match.
    RemoveRemoteConfiguration(session, false);
  }
}

// A failed change of password undoes the earlier setup as well. The account is gone afterwards, so
// a remaining RunAs value would name an identity that no longer exists, and its secret would be
// left without a use.
TEST_F(Procedures, FailedReconfigurationLeavesNoRunAs) {
  session.serverMode = true;
  ASSERT_TRUE(ConfigureRemoteAccount(session, "First-1"));
  for (const char* appId : kAppIds) ASSERT_TRUE(RunAs(appId)) << appId;
  // Append mode keeps the domain settings already in the file. The limit is added only now because
  // "First-1" has 7 characters and would itself fall below 10.
  std::ofstream(machine() / "machine.conf", std::ios::app) << "min-password-length\t10\n";
  EXPECT_FALSE(ConfigureRemoteAccount(session, "short"));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, pelorin::security::ErrorText(NERR_PasswordTooShort));
  EXPECT_EQ(ui.messages[0].caption, "");
  EXPECT_FALSE(UserExists(u"DoRuzedo"));
  for (const char* appId : kAppIds) {
    EXPECT_FALSE(RunAs(appId)) << appId;
    EXPECT_FALSE(Secret(appId)) << appId;
  }
}

// The byte 0xff cannot occur in UTF-8 text, and the second password is 260 characters long. Each
// call must show one message and create no account.
TEST_F(Procedures, InvalidPasswordTextIsRefused) {
  EXPECT_FALSE(ConfigureRemoteAccount(session, "bad\xff"));
  EXPECT_FALSE(ConfigureRemoteAccount(session, std::string(260, 'p')));
  EXPECT_FALSE(UserExists(u"DoRuzedo"));
  EXPECT_EQ(ui.messages.size(), 2u);
}

// An empty password is refused before the account is touched.
TEST_F(Procedures, EmptyPasswordLeavesTheAccountAlone) {
  ASSERT_TRUE(ConfigureRemoteAccount(session, "First-1"));
  ui.messages.clear();
  EXPECT_FALSE(ConfigureRemoteAccount(session, ""));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, kEmptyPassword);
  EXPECT_EQ(ui.messages[0].type, MB_ICONERROR);
  // The old password must still log on and still match the stored secret; if only one of them
  // changed, the RunAs identity could not be started.
  EXPECT_TRUE(pelorin::security::CheckUserPassword("DoRuzedo", u"First-1"));
  EXPECT_EQ(Secret(kAppIds[kClientAppIdIndex]), std::u16string(u"First-1") + u'\0');
}

// {group, account} x {server, client}: what a removal leaves.
TEST_F(Procedures, RemovalMatrix) {
  // The outcome follows from the input: the account survives only if it existed and the server is
  // kept, while the client's RunAs value depends on the server flag alone. In {true, false, true}
  // the account is already deleted, yet that value stays.
  struct Case {
    bool group, account, server;
    bool accountAfter;
    bool clientRunAsAfter;
  } cases[] = {
      {true, true, false, false, false},   {true, true, true, true, true},     {true, false, false, false, false},
      {true, false, true, false, true},    {false, true, false, false, false}, {false, true, true, true, true},
      {false, false, false, false, false}, {false, false, true, false, true},
  };
  for (const Case& c : cases) {
    SetUp();
    // Server mode is used for the setup in every row, including the client removals, so that
    // values exist under all the application ids and their removal can be observed.
    session.serverMode = true;
    ASSERT_TRUE(ConfigureRemoteAccount(session, "Pw-12345"));
    ASSERT_TRUE(CreateRemoteUsersGroup(session, "CORP\\ann"));
    if (!c.group) {
      ASSERT_EQ(NetLocalGroupDel(nullptr, u"Pelorin Remote Users"), 0u);
    }
    if (!c.account) {
      ASSERT_EQ(NetUserDel(nullptr, u"DoRuzedo"), 0u);
    }
    std::string label =
        std::string(c.group ? "group " : "") + (c.account ? "account " : "") + (c.server ? "server" : "client");
    // A group or account that is already gone counts as removed: the result is still true, and no
    // message may appear.
    EXPECT_TRUE(RemoveRemoteConfiguration(session, c.server)) << label;
    EXPECT_FALSE(GroupExists(u"Pelorin Remote Users")) << label;
    EXPECT_EQ(UserExists(u"DoRuzedo"), c.accountAfter) << label;
    EXPECT_EQ(RunAs(kAppIds[kClientAppIdIndex]).has_value(), c.clientRunAsAfter) << label;
    EXPECT_EQ(Secret(kAppIds[kClientAppIdIndex]).has_value(), c.clientRunAsAfter) << label;
    for (std::size_t i = 0; i < kAppIds.size(); ++i) {
      // The client's id was checked above; the other ids lose value and secret in both modes.
      if (i == kClientAppIdIndex) continue;
      EXPECT_FALSE(RunAs(kAppIds[i])) << label << " " << i;
      EXPECT_FALSE(Secret(kAppIds[i])) << label << " " << i;
    }
    if (!c.server) {
      EXPECT_EQ(Permission(kDefaultAccessValue), "missing") << label;
      EXPECT_EQ(Permission(kDefaultLaunchValue), "missing") << label;
    } else if (c.account) {
      // A kept account also keeps its rights. The interactive deny right appears once here,
      // although AccountDenyRights can list it twice, since granting a right again adds nothing.
      EXPECT_EQ(Rights("DoRuzedo"),
                (std::vector<std::string>{"SeBatchLogonRight", "SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight",
                                          "SeDenyRemoteInteractiveLogonRight"}))
          << label;
    }
    EXPECT_TRUE(ui.messages.empty()) << label;
  }
}

}  // namespace
}  // namespace ferrowin::testing
