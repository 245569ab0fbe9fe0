// RemoteConfigHelper: permission edits (every descriptor written is read back
// by samba), run-as values and stored passwords byte for byte, rights, the
// administrator check and the version queries.
#include "ferrowin/helper.h"

#include "ferrowin/procedures.h"
#include "fixture.h"
#include "security/descriptor.h"

namespace ferrowin::testing {
namespace {

using pelorin::security::Ace;
using pelorin::security::Acl;
using pelorin::security::SecurityDescriptor;
using pelorin::security::Sid;

// Calls the helper against the fixture's machine, whose state sits in a registry and in files such
// as machine.conf, and compares return codes and what is left behind with fixed expectations. One
// const helper serves all the tests, so what varies between them is the machine: a test sets it
// up, calls the helper, then reads back values, secrets, rights or members. The descriptor tests
// write their starting value directly and the version and administrator tests rewrite
// machine.conf, so the helper has to look at the current state on each call.
const RemoteConfigHelper helper;
constexpr const char* kAdmin = "S-1-5-21-1000-2000-3000-500";  // the token's user
// The edits name this account as CORP\ann, so the expected texts also depend on the name being
// resolved to this SID.
constexpr const char* kAnn = "S-1-5-21-7-7-7-1105";

// The entry is built as an allow entry and its type is then overwritten, so deny and audit entries
// come from the same builder. The SID text must parse, because the result is dereferenced
// unchecked.
Ace Entry(std::uint8_t type, const char* sid, std::uint32_t mask) {
  Ace a = Ace::Allowed(*Sid::FromString(sid), mask);
  a.type = type;
  return a;
}

class Permissions : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    Install(kDomainConf);
  }
  // Writes the registry value without going through the helper, so an edit meets a descriptor that
  // it did not build itself.
  void Store(const SecurityDescriptor& sd) {
    std::vector<std::uint8_t> blob = pelorin::security::MakeSelfRelative(sd);
    WriteValue(HKEY_LOCAL_MACHINE, kOleKey, kDefaultAccessValue, REG_BINARY, blob);
  }
};

TEST_F(Permissions, EditsOfTheAccessList) {
  // Owner, group and audit entry differ from what the helper puts into a descriptor of its own,
  // where owner and group are kAdmin. An edit that rebuilt the descriptor instead of changing its
  // access list would therefore show up in the text.
  SecurityDescriptor base;
  base.owner = *Sid::FromString("S-1-5-32-544");
  base.group = *Sid::FromString("S-1-5-18");
  base.daclPresent = true;
  base.saclPresent = true;
  base.sacl = Acl{2, {Entry(pelorin::security::SYSTEM_AUDIT_ACE_TYPE, kAnn, 1)}};
  auto with = [&](std::vector<Ace> aces) {
    SecurityDescriptor sd = base;
    sd.dacl = Acl{2, std::move(aces)};
    return std::optional<SecurityDescriptor>(sd);
  };
  const std::string head = "O:BAG:SYD:";
  const std::string sacl = "S:(AU;;CC;;;" + std::string(kAnn) + ")";
  // The last number in a reading is the count of access entries. For "allow again", the list {ann,
  // SYSTEM} becomes {SYSTEM, ann}: the old entry goes and a new one is appended, so the count
  // stays 2. Removal goes by account and entry type, not by mask: ann's allow entries with masks 1
  // and 7 both go, while a deny entry for ann stays.
  struct Case {
    const char* name;
    std::optional<SecurityDescriptor> before;  // nullopt: no value
    bool allow;
    const char* principal;
    DWORD code;
    std::string after;  // samba's reading; "missing" for no value
  } cases[] = {
      {"allow on a missing value", std::nullopt, true, "CORP\\ann", 0,
       "O:" + std::string(kAdmin) + "G:" + kAdmin + "D:(A;;CC;;;" + kAdmin + ")(A;;CC;;;SY)(A;;CC;;;IU)(A;;CC;;;" +
           kAnn + ") present 2 4"},
      {"remove from a missing value writes nothing", std::nullopt, false, "CORP\\ann", 0, "missing"},
      {"allow again leaves one entry, last", with({Entry(0, kAnn, 1), Entry(0, "S-1-5-18", 1)}), true, "CORP\\ann", 0,
       head + "(A;;CC;;;SY)(A;;CC;;;" + kAnn + ")" + sacl + " present 2 2"},
      {"remove without an entry rewrites the same", with({Entry(0, "S-1-5-18", 1)}), false, "CORP\\ann", 0,
       head + "(A;;CC;;;SY)" + sacl + " present 2 1"},
      {"remove never turns a deny into an allow", with({Entry(1, kAnn, 1), Entry(0, kAnn, 1)}), false, "CORP\\ann", 0,
       head + "(D;;CC;;;" + kAnn + ")" + sacl + " present 2 1"},
      {"remove takes every allow entry", with({Entry(0, kAnn, 1), Entry(0, "S-1-5-18", 1), Entry(0, kAnn, 7)}), false,
       "CORP\\ann", 0, head + "(A;;CC;;;SY)" + sacl + " present 2 1"},
      {"an unknown principal changes nothing", with({Entry(0, "S-1-5-18", 1)}), true, "CORP\\nobody", ERROR_NONE_MAPPED,
       head + "(A;;CC;;;SY)" + sacl + " present 2 1"},
  };
  for (const Case& c : cases) {
    // Each row needs a machine without a stored value; otherwise the descriptor written by the
    // first row would still be there when the second expects "missing".
    SetUp();
    if (c.before) Store(*c.before);
    DWORD code = c.allow ? helper.AllowDefaultAccess(c.principal) : helper.RemoveDefaultAccess(c.principal);
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(Permission(kDefaultAccessValue), c.after) << c.name;
    // The access and launch defaults are separate values, and an edit of the first must not create
    // the second.
    EXPECT_EQ(Permission(kDefaultLaunchValue), "missing") << c.name;
  }
}

TEST_F(Permissions, OpenAndDamagedDescriptorsAreLeftAlone) {
  SecurityDescriptor open;
  open.owner = *Sid::FromString("S-1-5-18");
  open.daclPresent = true;  // a null DACL: everyone
  Store(open);
  auto before = ReadValue(HKEY_LOCAL_MACHINE, kOleKey, kDefaultAccessValue);
  // A null DACL admits everyone, so appending ann would replace it with a list that admits nobody
  // else. Both edits therefore report success and write nothing.
  EXPECT_EQ(helper.AllowDefaultAccess("CORP\\ann"), 0u);
  EXPECT_EQ(helper.RemoveDefaultAccess("SYSTEM"), 0u);
  EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kOleKey, kDefaultAccessValue), before);

  // Eight bytes are shorter than the fixed 20-byte header of a self-relative descriptor, so this
  // cannot be parsed. The edits must return an error and keep the bytes, not treat the value as
  // missing and write a default over it.
  std::vector<BYTE> damaged = {1, 0, 4, 0x80, 99, 0, 0, 0};
  WriteValue(HKEY_LOCAL_MACHINE, kOleKey, kDefaultAccessValue, REG_BINARY, damaged);
  EXPECT_EQ(helper.AllowDefaultAccess("CORP\\ann"), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_EQ(helper.RemoveDefaultAccess("CORP\\ann"), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kOleKey, kDefaultAccessValue)->data, damaged);
}

TEST_F(Permissions, RunAsValueAndStoredPassword) {
  ASSERT_EQ(helper.CreateAccount(u"DoRuzedo", u"Pw-1"), 0u);
  const char* appId = kAppIds[0];
  ASSERT_EQ(helper.SetRunAs(appId, "DoRuzedo", "Pw-1"), 0u);
  auto runAs = RunAs(appId);
  ASSERT_TRUE(runAs);
  EXPECT_EQ(runAs->type, REG_SZ);
  EXPECT_EQ(runAs->data, Bytes("DoRuzedo"));  // 8 bytes, no terminator
  // Unlike the RunAs value, the stored password includes its terminating null, so "Pw-1" is five
  // UTF-16 units here.
  EXPECT_EQ(Secret(appId), std::u16string(u"Pw-1") + u'\0');
  // The right is present without a GrantAccountRight call in this test; COM logs a RunAs identity
  // on as a batch job and needs it.
  EXPECT_EQ(Rights("DoRuzedo"), std::vector<std::string>{"SeBatchLogonRight"});
  EXPECT_EQ(File("accounts.txt").find("Pw-1"), std::string::npos);

  // The first id is well formed but unknown, the second lacks its braces and the third has a
  // character after the closing brace. A refusal must come before the password is stored.
  struct Case {
    const char* appId;
    DWORD code;
  } refused[] = {{"{6AF50251-7C1E-4F0A-9D2B-3E5A299999FF}", 1},
                 {"6AF50251-7C1E-4F0A-9D2B-3E5A20000001", 1},
                 {"{6AF50251-7C1E-4F0A-9D2B-3E5A20000001}x", 1}};
  for (const Case& c : refused) {
    EXPECT_EQ(helper.SetRunAs(c.appId, "DoRuzedo", "Pw-1"), c.code) << c.appId;
    EXPECT_FALSE(Secret(c.appId)) << c.appId;
  }
  // Refusing an unknown id must not leave a newly created key behind either.
  EXPECT_FALSE(ReadValue(HKEY_CLASSES_ROOT, "APPID\\{6AF50251-7C1E-4F0A-9D2B-3E5A299999FF}", ""));

  // The password goes with the identity, also when the value is gone already.
  HKEY key = nullptr;
  // Deletes the value behind the helper's back, so that RemoveRunAs has only the secret left to
  // clear and must still return 0.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, (std::string("APPID\\") + appId).c_str(), 0, KEY_ALL_ACCESS, &key), 0);
  RegDeleteValueA(key, "RunAs");
  RegCloseKey(key);
  EXPECT_EQ(helper.RemoveRunAs(appId, "DoRuzedo"), 0u);
  EXPECT_FALSE(Secret(appId));
  // One byte is searched for because the password is held as UTF-16, where a search for "Pw-1"
  // would miss the text on account of the zero bytes between the letters.
  EXPECT_EQ(File("lsa-secrets.bin").find('P'), std::string::npos);
}

// Being listed in the token is not enough: attributes 7 include the enabled bit 4, which 0 and 16
// lack. The row with S-1-5-32-545 shows that an enabled group must also be the right one.
TEST_F(MachineTest, AdministratorCheckNeedsAnEnabledGroup) {
  struct Case {
    const char* conf;
    bool admin;
  } cases[] = {
      {"", true},
      {"token-group\tS-1-5-32-544\t7\n", true},
      {"token-group\tS-1-5-32-544\t0\n", false},
      {"token-group\tS-1-5-32-544\t16\n", false},
      {"token-group\tS-1-5-32-545\t7\n", false},
  };
  for (const Case& c : cases) {
    // Opening without append mode drops the previous row's line, and the temporary stream closes
    // at the end of the statement, so the text is on disk before the helper reads it.
    std::ofstream(machine() / "machine.conf") << c.conf;
    EXPECT_EQ(helper.IsAdministrator(), c.admin) << c.conf;
  }
}

// Negative majors are results that are no version: -1 for platform 1 and -2 when the version is
// "none". Both give an empty deny list, as does major 4. The XP flag holds for 5.1 and 5.2 but not
// for 5.0 or 6.1, so it cannot be derived from the major alone.
TEST_F(MachineTest, VersionQueriesAndDenyRights) {
  struct Case {
    const char* version;
    int major;
    bool xp;
    std::vector<std::string> deny;
  } cases[] = {
      {"2\t5\t0\t2195",
       5,
       false,
       {"SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyInteractiveLogonRight",
        "SeDenyRemoteInteractiveLogonRight"}},
      {"2\t5\t1\t2600",
       5,
       true,
       {"SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyInteractiveLogonRight",
        "SeDenyRemoteInteractiveLogonRight"}},
      {"2\t5\t2\t3790",
       5,
       true,
       {"SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyInteractiveLogonRight",
        "SeDenyRemoteInteractiveLogonRight"}},
      {"2\t6\t1\t7601",
       6,
       false,
       {"SeDenyInteractiveLogonRight", "SeDenyServiceLogonRight", "SeDenyInteractiveLogonRight",
        "SeDenyRemoteInteractiveLogonRight"}},
      {"2\t4\t0\t1381", 4, false, {}},
      {"1\t4\t10\t2222", -1, false, {}},
      {"none", -2, false, {}},
  };
  for (const Case& c : cases) {
    std::ofstream(machine() / "machine.conf") << "version\t" << c.version << "\n";
    EXPECT_EQ(helper.GetWindowsMajorVersion(), c.major) << c.version;
    EXPECT_EQ(helper.IsWindowsXpFamily(), c.xp) << c.version;
    std::vector<std::string> deny;
    for (const char* r : AccountDenyRights(helper.GetWindowsMajorVersion(), helper.IsWindowsXpFamily()))
      deny.push_back(r);
    // Comparing vectors makes order and repeats count, so the list has to match entry by entry.
    EXPECT_EQ(deny, c.deny) << c.version;
  }
}

TEST_F(Permissions, RightsAreGrantedAndRevokedOneByOne) {
  ASSERT_EQ(helper.CreateAccount(u"DoRuzedo", u"Pw-1"), 0u);
  EXPECT_EQ(helper.GrantAccountRight("DoRuzedo", "SeBatchLogonRight"), 0u);
  EXPECT_EQ(helper.GrantAccountRight("DoRuzedo", "SeSystemProfilePrivilege"), 0u);
  EXPECT_EQ(helper.RevokeAccountRight("DoRuzedo", "SeBatchLogonRight"), 0u);
  // Revoking one right must leave the account's other rights in place.
  EXPECT_EQ(Rights("DoRuzedo"), std::vector<std::string>{"SeSystemProfilePrivilege"});
  // Only failure is required for an unknown account; the exact code is left open.
  EXPECT_NE(helper.GrantAccountRight("nobody", "SeBatchLogonRight"), 0u);
  EXPECT_EQ(helper.AddToAdministrators("DoRuzedo"), 0);
  EXPECT_EQ(Members(u"Administrators"), (std::vector<std::string>{"PC\\Administrator", "PC\\DoRuzedo"}));
}

}  // namespace
}  // namespace ferrowin::testing
