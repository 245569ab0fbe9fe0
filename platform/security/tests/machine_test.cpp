// The simulated machine: accounts and their stored form, local groups and
// members with their answers, name lookup, LSA rights and private data, the
// token, the version, products and the recorded shutdown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/text.h"
#include "os/error.h"
#include "os/sync.h"
#include "security/machine.h"
#include "security/security.h"

using namespace pelorin::security;
namespace fs = std::filesystem;

namespace {

// Drives the simulated account, group, LSA, token, product and shutdown calls against a folder
// made new for each test. SetUp points the machine at that folder, Conf writes its settings before
// the calls that depend on them, and File reads back what those calls stored. The Add helpers wrap
// one call each and hand its status back, so that tables of cases can compare it. The current
// machine directory is shared state outside the fixture, which is why TearDown sets it again after
// each test.
class Machine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the test's name, so two tests of this fixture do not work in the same
    // one.
    dir_ = fs::path(::testing::TempDir()) /
           ("machine-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // TearDown leaves the folder on disk, so accounts or groups from an earlier run would still be
    // here and change the answers.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SetMachineDirectory(dir_.string());
  }
  void TearDown() override { SetMachineDirectory(""); }
  // Each call replaces the whole file, so settings that belong together go in one string, as the
  // paging test does. The temporary stream closes at the end of the statement, so the text is on
  // disk before the next call.
  void Conf(const std::string& text) { std::ofstream(dir_ / "machine.conf") << text; }
  // A file that does not exist reads as an empty string, the same as an empty file.
  std::string File(const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The values follow the field order of USER_INFO_1: name, password, password age, privilege,
  // home folder, comment, flags, script path.
  NET_API_STATUS AddUser(const char16_t* name, const char16_t* password) {
    USER_INFO_1 info{name, password, 0, USER_PRIV_USER, nullptr, nullptr, UF_SCRIPT | UF_DONT_EXPIRE_PASSWD, nullptr};
    return NetUserAdd(nullptr, 1, &info, nullptr);
  }
  // Level 3 names the member by text, such as CORP\ann, and not by SID. The count of 1 matches the
  // single structure passed.
  NET_API_STATUS AddMember(const char16_t* group, const std::u16string& member) {
    LOCALGROUP_MEMBERS_INFO_3 m{member};
    return NetLocalGroupAddMembers(nullptr, group, 3, &m, 1);
  }
  NET_API_STATUS AddGroup(const char16_t* name) {
    LOCALGROUP_INFO_1 g{name, u"comment"};
    return NetLocalGroupAdd(nullptr, 1, &g, nullptr);
  }
  fs::path dir_;
};

// Fields are separated by tabs. The one trust line links CORP to LAB; FAR has a controller and a
// user but no trust, and the member, lookup and trust tests depend on that difference.
const char* kDomainConf =
    "computer\tPC\n"
    "workgroup\tCORP\n"
    "domain\tCORP\t\\\\DC1\n"
    "domain-user\tCORP\tann\tS-1-5-21-7-7-7-1105\n"
    "domain-group\tCORP\tAnalysts\tS-1-5-21-7-7-7-1200\tPeople who profile\n"
    "trust\tCORP\tLAB\n"
    "domain\tLAB\t\\\\LABDC\n"
    "domain-user\tLAB\tbob\tS-1-5-21-8-8-8-1300\n"
    "domain\tFAR\t\\\\FARDC\n"
    "domain-user\tFAR\tcid\tS-1-5-21-9-9-9-1400\n";

}  // namespace

TEST_F(Machine, AccountStoreKeepsOnlyASaltedHash) {
  ASSERT_EQ(AddUser(u"Remote", u"Secret-Pass-1"), 0u);
  // This copy is kept for the comparison after the account has been deleted and made again.
  std::string accounts = File("accounts.txt");
  EXPECT_EQ(accounts.find("Secret-Pass-1"), std::string::npos);
  EXPECT_TRUE(CheckUserPassword("Remote", u"Secret-Pass-1"));
  EXPECT_FALSE(CheckUserPassword("Remote", u"Secret-Pass-2"));
  // The same password twice gives two different stored hashes (a salt).
  ASSERT_EQ(NetUserDel(nullptr, u"Remote"), 0u);
  // The delete above has to come first, because adding a name that is still taken answers
  // NERR_UserExists.
  ASSERT_EQ(AddUser(u"Remote", u"Secret-Pass-1"), 0u);
  EXPECT_NE(File("accounts.txt"), accounts);
  EXPECT_TRUE(CheckUserPassword("Remote", u"Secret-Pass-1"));
}

TEST_F(Machine, RecreatedAccountGetsANewSid) {
  Sid first, second;
  ASSERT_EQ(AddUser(u"Remote", u"p"), 0u);
  ASSERT_TRUE(LookupAccountNameA(nullptr, "Remote", &first, nullptr, nullptr));
  ASSERT_EQ(NetUserDel(nullptr, u"Remote"), 0u);
  ASSERT_EQ(AddUser(u"Remote", u"p"), 0u);
  ASSERT_TRUE(LookupAccountNameA(nullptr, "Remote", &second, nullptr, nullptr));
  // The number of a deleted account must not be handed out again, or whatever was granted to the
  // old SID would pass to the new account of the same name.
  EXPECT_NE(first, second);
}

TEST_F(Machine, UserAnswers) {
  // With a minimum of 4, "abcd" is just long enough and "abc" is one character short.
  Conf("min-password-length\t4\n");
  struct Case {
    const char16_t* name;
    const char16_t* password;
    NET_API_STATUS status;
  } cases[] = {{u"Remote", u"abcd", 0},
               {u"remote", u"abcd", NERR_UserExists},
               {u"Short", u"abc", NERR_PasswordTooShort},
               {u"Administrators", u"abcd", NERR_UserExists},
               {u"Bad\\Name", u"abcd", ERROR_INVALID_PARAMETER}};
  // The cases run in order on one machine: "remote" is refused because "Remote" was added just
  // before it, which also shows that case is ignored. Administrators collides with a built-in
  // group and not with a user.
  for (const Case& c : cases) EXPECT_EQ(AddUser(c.name, c.password), c.status) << Utf16ToUtf8(c.name);
  USER_INFO_0 info;
  EXPECT_EQ(NetUserGetInfo(nullptr, u"REMOTE", 0, &info), 0u);
  // The lookup ignores case, but the answer keeps the spelling the account was created with.
  EXPECT_EQ(info.usri0_name, u"Remote");
  // The add refused for its short password must have left no account behind.
  EXPECT_EQ(NetUserGetInfo(nullptr, u"Short", 0, &info), NERR_UserNotFound);
  EXPECT_EQ(NetUserDel(nullptr, u"Short"), NERR_UserNotFound);
}

TEST_F(Machine, FilteredAdministratorTokenIsRefused) {
  // This line puts the Administrators SID into the token with attribute 16. Without such a line
  // the other tests make the same two calls successfully.
  Conf("token-group\tS-1-5-32-544\t16\n");
  EXPECT_EQ(AddUser(u"Remote", u"p"), ERROR_ACCESS_DENIED);
  LSA_OBJECT_ATTRIBUTES attrs{};
  LSA_HANDLE policy = 0;
  // The same refusal comes back as an NTSTATUS here, while the Net call above answers with a Win32
  // error code.
  EXPECT_EQ(LsaOpenPolicy(nullptr, &attrs, POLICY_CREATE_SECRET, &policy), STATUS_ACCESS_DENIED);
}

TEST_F(Machine, GroupMemberAnswers) {
  Conf(kDomainConf);
  ASSERT_EQ(AddUser(u"Remote", u"p"), 0u);
  ASSERT_EQ(AddGroup(u"Profilers"), 0u);
  ASSERT_EQ(AddGroup(u"Local Team"), 0u);
  // Group names ignore case as well. The code tells what is in the way: ERROR_ALIAS_EXISTS for a
  // local group, NERR_GroupExists on the next line for a user account.
  EXPECT_EQ(AddGroup(u"profilers"), ERROR_ALIAS_EXISTS);
  EXPECT_EQ(AddGroup(u"Remote"), NERR_GroupExists);
  // The order matters, since the second CORP\ann fails only because the first was stored. Local
  // groups, whether made here or built in, cannot be members of a local group.
  struct Case {
    const char16_t* member;
    NET_API_STATUS status;
  } cases[] = {
      {u"CORP\\ann", 0},
      {u"CORP\\ann", ERROR_MEMBER_IN_ALIAS},
      {u"corp\\Analysts", 0},
      {u"LAB\\bob", 0},                                   // trusted by the machine's domain
      {u"FAR\\cid", ERROR_TRUSTED_RELATIONSHIP_FAILURE},  // known, not trusted
      {u"NOWHERE\\x", ERROR_NO_SUCH_MEMBER},
      {u"CORP\\nobody", ERROR_NO_SUCH_MEMBER},
      {u"PC\\Local Team", ERROR_INVALID_MEMBER},
      {u"Users", ERROR_INVALID_MEMBER},
      {u"PC\\Remote", 0},
      {u"SYSTEM", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AddMember(u"Profilers", c.member), c.status) << Utf16ToUtf8(c.member);
  // The member itself is valid, so the answer has to come from the missing group.
  EXPECT_EQ(AddMember(u"Missing", u"CORP\\ann"), NERR_GroupNotFound);

  std::vector<LOCALGROUP_MEMBERS_INFO_3> members;
  DWORD read = 0, total = 0;
  // Zero asks for the list from its start.
  DWORD_PTR resume = 0;
  ASSERT_EQ(NetLocalGroupGetMembers(nullptr, u"Profilers", 3, MAX_PREFERRED_LENGTH, &members, &read, &total, &resume),
            0u);
  std::vector<std::u16string> names;
  for (auto& m : members) names.push_back(m.lgrmi3_domainandname);
  // Five of the eleven adds succeeded, and they come back in the order they were added. Names are
  // given in their full stored form: corp\Analysts returns as CORP\Analysts, and SYSTEM gains its
  // NT AUTHORITY prefix.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"CORP\\ann", u"CORP\\Analysts", u"LAB\\bob", u"PC\\Remote",
                                                u"NT AUTHORITY\\SYSTEM"}));
  // Deleting an account takes it out of its groups.
  ASSERT_EQ(NetUserDel(nullptr, u"Remote"), 0u);
  // The resume value from the finished call is passed in again, so a completed listing has to
  // leave it ready to start over; otherwise fewer than four names would come back.
  ASSERT_EQ(NetLocalGroupGetMembers(nullptr, u"Profilers", 3, MAX_PREFERRED_LENGTH, &members, &read, &total, &resume),
            0u);
  EXPECT_EQ(read, 4u);
  // Analysts exists, but as a domain group, and this call answers for local groups.
  EXPECT_EQ(
      NetLocalGroupGetMembers(nullptr, u"CORP\\Analysts", 3, MAX_PREFERRED_LENGTH, &members, &read, &total, &resume),
      ERROR_NO_SUCH_ALIAS);
  // A built-in group is refused with its own code, so it cannot be confused with a group that is
  // not there.
  EXPECT_EQ(NetLocalGroupDel(nullptr, u"Administrators"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(NetLocalGroupDel(nullptr, u"Profilers"), 0u);
  // Deleting a second time shows that the first delete took effect.
  EXPECT_EQ(NetLocalGroupDel(nullptr, u"Profilers"), NERR_GroupNotFound);
}

TEST_F(Machine, MemberEnumerationPagesWithTheResumeHandle) {
  // Five members in pages of two make pages of 2, 2 and 1, so the first two calls answer
  // ERROR_MORE_DATA and the third answers 0.
  Conf(std::string(kDomainConf) + "page-size\t2\n");
  ASSERT_EQ(AddGroup(u"Team"), 0u);
  for (const char16_t* m : {u"CORP\\ann", u"CORP\\Analysts", u"LAB\\bob", u"SYSTEM", u"INTERACTIVE"})
    ASSERT_EQ(AddMember(u"Team", m), 0u);
  std::vector<std::u16string> seen;
  std::vector<NET_API_STATUS> answers;
  // The handle lives outside the loop because it carries the position from one call to the next,
  // while the page and its counts start fresh each time.
  DWORD_PTR resume = 0;
  // The limit of ten ends the test even if the handle never moves forward.
  for (int call = 0; call < 10; ++call) {
    std::vector<LOCALGROUP_MEMBERS_INFO_3> page;
    DWORD read = 0, total = 0;
    NET_API_STATUS s =
        NetLocalGroupGetMembers(nullptr, u"Team", 3, MAX_PREFERRED_LENGTH, &page, &read, &total, &resume);
    answers.push_back(s);
    EXPECT_EQ(read, page.size());
    for (auto& m : page) seen.push_back(m.lgrmi3_domainandname);
    if (s != ERROR_MORE_DATA) break;
  }
  EXPECT_EQ(answers, (std::vector<NET_API_STATUS>{ERROR_MORE_DATA, ERROR_MORE_DATA, 0}));
  // Exactly five names in total means that no member was skipped or repeated where one page ends
  // and the next begins.
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen.back(), u"NT AUTHORITY\\INTERACTIVE");
}

TEST_F(Machine, NameLookup) {
  Conf(kDomainConf);
  ASSERT_EQ(AddUser(u"Remote", u"p"), 0u);
  // A bare "ann" is found through the machine's domain. FAR\cid is in the settings but does not
  // resolve, as no trust reaches FAR, and PC\Users fails because Users belongs to BUILTIN and not
  // to PC. Remote gets 1000 as the first account in a new folder.
  struct Case {
    const char* name;
    const char* sid;  // null: does not resolve
    const char* domain;
    SID_NAME_USE use;
  } cases[] = {
      {"SYSTEM", "S-1-5-18", "NT AUTHORITY", SidTypeWellKnownGroup},
      {"INTERACTIVE", "S-1-5-4", "NT AUTHORITY", SidTypeWellKnownGroup},
      {"administrators", "S-1-5-32-544", "BUILTIN", SidTypeAlias},
      {"BUILTIN\\Users", "S-1-5-32-545", "BUILTIN", SidTypeAlias},
      {"PC\\Remote", "S-1-5-21-1000-2000-3000-1000", "PC", SidTypeUser},
      {"ann", "S-1-5-21-7-7-7-1105", "CORP", SidTypeUser},
      {"LAB\\bob", "S-1-5-21-8-8-8-1300", "LAB", SidTypeUser},
      {"FAR\\cid", nullptr, "", SidTypeUser},
      {"nobody", nullptr, "", SidTypeUser},
      {"PC\\Users", nullptr, "", SidTypeUser},
  };
  for (const Case& c : cases) {
    Sid sid;
    std::string domain;
    SID_NAME_USE use{};
    // Cleared for each case, so that ERROR_NONE_MAPPED below must come from this lookup and not
    // from an earlier one.
    SetLastError(0);
    BOOL ok = LookupAccountNameA(nullptr, c.name, &sid, &domain, &use);
    ASSERT_EQ(ok != 0, c.sid != nullptr) << c.name;
    if (!ok) {
      EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
      continue;
    }
    EXPECT_EQ(sid.ToString(), c.sid) << c.name;
    EXPECT_EQ(domain, c.domain) << c.name;
    EXPECT_EQ(use, c.use) << c.name;
  }
  std::u16string name, domain;
  // The opposite direction, from SID to name; the caller may pass null for the kind of account.
  ASSERT_TRUE(LookupAccountSidW(nullptr, Sid::Make(5, {32, 544}), &name, &domain, nullptr));
  EXPECT_EQ(name, u"Administrators");
}

TEST_F(Machine, PrivateDataLivesInAnOwnerOnlyFile) {
  LSA_OBJECT_ATTRIBUTES attrs{};
  LSA_HANDLE policy = 0;
  ASSERT_EQ(LsaOpenPolicy(nullptr, &attrs, POLICY_CREATE_SECRET, &policy), STATUS_SUCCESS);
  std::u16string key = u"SCM:{6AF50251-0000-0000-0000-000000000001}";
  std::u16string secret = u"Secret-Pass-1";
  // Both lengths count bytes, not characters. The key has 42 characters, so with its NUL it takes
  // 43 * 2 = 86, which is the maximum length given beside it.
  LSA_UNICODE_STRING k{static_cast<USHORT>((key.size() + 1) * 2), 86, key.data()};
  LSA_UNICODE_STRING d{static_cast<USHORT>((secret.size() + 1) * 2), static_cast<USHORT>((secret.size() + 1) * 2),
                       secret.data()};
  ASSERT_EQ(LsaStorePrivateData(policy, &k, &d), STATUS_SUCCESS);
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "lsa-secrets.bin").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(File("accounts.txt").find("Secret"), std::string::npos);
  EXPECT_EQ(File("lsa-rights.txt").find("Secret"), std::string::npos);
  std::u16string back;
  // The key is the same item whether its length counts the NUL or not.
  LSA_UNICODE_STRING k2{static_cast<USHORT>(key.size() * 2), static_cast<USHORT>(key.size() * 2), key.data()};
  ASSERT_EQ(LsaRetrievePrivateData(policy, &k2, &back), STATUS_SUCCESS);
  // The data was stored with a length that counts its NUL, so 14 units come back for 13 characters
  // of text.
  EXPECT_EQ(back, secret + u'\0');
  // Three bytes cannot be a whole number of 16-bit characters.
  LSA_UNICODE_STRING odd{3, 86, key.data()};
  EXPECT_EQ(LsaStorePrivateData(policy, &odd, &d), STATUS_INVALID_PARAMETER);
  // A length of 90 goes beyond the stated maximum of 86.
  LSA_UNICODE_STRING over{90, 86, key.data()};
  EXPECT_EQ(LsaStorePrivateData(policy, &over, &d), STATUS_INVALID_PARAMETER);
  // Null data deletes the item, so the same call repeated finds nothing to delete.
  ASSERT_EQ(LsaStorePrivateData(policy, &k, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(LsaStorePrivateData(policy, &k, nullptr), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(LsaRetrievePrivateData(policy, &k, &back), STATUS_OBJECT_NAME_NOT_FOUND);
  // Both the key and the secret begin with S, so a file without that byte holds neither of them
  // after the delete.
  EXPECT_EQ(File("lsa-secrets.bin").find('S'), std::string::npos);
  EXPECT_EQ(LsaClose(policy), STATUS_SUCCESS);
  // Once closed, the handle value must no longer be accepted, even for a call that worked before.
  EXPECT_EQ(LsaStorePrivateData(policy, &k, &d), STATUS_INVALID_HANDLE);
}

TEST_F(Machine, AccountRights) {
  LSA_OBJECT_ATTRIBUTES attrs{};
  LSA_HANDLE policy = 0, secretOnly = 0;
  ASSERT_EQ(LsaOpenPolicy(nullptr, &attrs, POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES, &policy), STATUS_SUCCESS);
  // Each handle keeps the access it was opened with, so the add through secretOnly is refused
  // while the same add through policy succeeds.
  ASSERT_EQ(LsaOpenPolicy(nullptr, &attrs, POLICY_CREATE_SECRET, &secretOnly), STATUS_SUCCESS);
  Sid who = Sid::Make(5, {21, 1, 2, 3, 1000});
  // The result points into the string passed in, so that string has to outlive it and stay
  // unchanged. The length leaves out the NUL and the maximum counts it: 34 and 36 for the 17
  // characters of SeBatchLogonRight.
  auto right = [](std::u16string& s) {
    return LSA_UNICODE_STRING{static_cast<USHORT>(s.size() * 2), static_cast<USHORT>(s.size() * 2 + 2), s.data()};
  };
  std::u16string batch = u"SeBatchLogonRight", profile = u"SeSystemProfilePrivilege", bogus = u"SeMadeUpRight";
  LSA_UNICODE_STRING b = right(batch), p = right(profile), x = right(bogus);
  EXPECT_EQ(LsaAddAccountRights(secretOnly, who, &b, 1), STATUS_ACCESS_DENIED);
  EXPECT_EQ(LsaAddAccountRights(policy, who, &x, 1), STATUS_NO_SUCH_PRIVILEGE);
  ASSERT_EQ(LsaAddAccountRights(policy, who, &b, 1), STATUS_SUCCESS);
  // Adding a right already held succeeds and does not stack: the single remove below takes it away
  // completely.
  ASSERT_EQ(LsaAddAccountRights(policy, who, &b, 1), STATUS_SUCCESS);
  ASSERT_EQ(LsaAddAccountRights(policy, who, &p, 1), STATUS_SUCCESS);
  ASSERT_EQ(LsaRemoveAccountRights(policy, who, FALSE, &b, 1), STATUS_SUCCESS);
  std::vector<std::u16string> held;
  ASSERT_EQ(LsaEnumerateAccountRights(policy, who, &held), STATUS_SUCCESS);
  EXPECT_EQ(held, std::vector<std::u16string>{profile});
  // With TRUE the call removes every right of the account, so no list is needed.
  ASSERT_EQ(LsaRemoveAccountRights(policy, who, TRUE, nullptr, 0), STATUS_SUCCESS);
  // An account without rights answers "not found" and not success with an empty list.
  EXPECT_EQ(LsaEnumerateAccountRights(policy, who, &held), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(LsaNtStatusToWinError(STATUS_OBJECT_NAME_NOT_FOUND), ERROR_FILE_NOT_FOUND);
}

TEST_F(Machine, DomainsControllersAndTrusts) {
  Conf(kDomainConf);
  WKSTA_INFO_100 w{};
  ASSERT_EQ(NetWkstaGetInfo(nullptr, 100, &w), 0u);
  EXPECT_EQ(w.wki100_langroup, u"CORP");
  std::u16string dc;
  ASSERT_EQ(NetGetDCName(nullptr, u"CORP", &dc), 0u);
  EXPECT_EQ(dc, u"\\\\DC1");
  EXPECT_EQ(NetGetDCName(nullptr, u"NOWHERE", &dc), NERR_DCNotFound);
  // dc is still used below as CORP's controller, so the failed lookup before this line must leave
  // it unchanged.
  std::u16string dcText = dc;
  LSA_UNICODE_STRING system{static_cast<USHORT>(dcText.size() * 2), static_cast<USHORT>(dcText.size() * 2),
                            dcText.data()};
  LSA_OBJECT_ATTRIBUTES attrs{};
  LSA_HANDLE policy = 0;
  // The controller refuses the right to create secrets but allows viewing, although the local
  // machine grants both kinds of access in other tests.
  EXPECT_EQ(LsaOpenPolicy(&system, &attrs, POLICY_CREATE_SECRET, &policy), STATUS_ACCESS_DENIED);
  ASSERT_EQ(LsaOpenPolicy(&system, &attrs, POLICY_VIEW_LOCAL_INFORMATION, &policy), STATUS_SUCCESS);
  // Zero starts the enumeration. The call moves the context on, so the same call made again
  // answers STATUS_NO_MORE_ENTRIES.
  LSA_ENUMERATION_HANDLE ctx = 0;
  std::vector<std::u16string> names;
  ULONG count = 0;
  ASSERT_EQ(LsaEnumerateTrustedDomains(policy, &ctx, &names, 64556, &count), STATUS_SUCCESS);
  // FAR is missing here because no trust line names it.
  EXPECT_EQ(names, std::vector<std::u16string>{u"LAB"});
  EXPECT_EQ(LsaEnumerateTrustedDomains(policy, &ctx, &names, 64556, &count), STATUS_NO_MORE_ENTRIES);
  std::vector<GROUP_INFO_1> groups;
  ASSERT_EQ(NetGroupEnum(dc.c_str(), 1, &groups), 0u);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].grpi1_comment, u"People who profile");
  std::vector<USER_INFO_0> users;
  // The server name selects the domain, so only LAB's user is listed.
  ASSERT_EQ(NetUserEnum(u"\\\\LABDC", 0, FILTER_NORMAL_ACCOUNT, &users), 0u);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].usri0_name, u"bob");
}

TEST_F(Machine, VersionProductsAndShutdown) {
  // In the version line, the 1 comes back as dwPlatformId and the 10 as dwMinorVersion.
  Conf(
      "version\t1\t4\t10\t2222\nproduct\t{6AF50251-0000-0000-0000-0000000000AA}\tC:\\Pelorin\\\n"
      "token-privilege\tSeShutdownPrivilege\n");
  OSVERSIONINFOA v{};
  // The caller has to state the structure's size before the call; the wrong size of 4 further down
  // is refused.
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
  EXPECT_EQ(v.dwMinorVersion, 10u);
  v.dwOSVersionInfoSize = 4;
  EXPECT_FALSE(GetVersionExA(&v));

  struct Case {
    const char* code;
    const char* property;
    DWORD room;
    UINT status;
    DWORD cch;
  } cases[] = {
      {"{6AF50251-0000-0000-0000-0000000000AA}", "InstallLocation", 260, 0, 11},
      {"{6af50251-0000-0000-0000-0000000000aa}", "InstallLocation", 260, 0, 11},
      {"{6AF50251-0000-0000-0000-0000000000AA}", "InstallLocation", 11, ERROR_MORE_DATA, 11},
      {"{6AF50251-0000-0000-0000-0000000000AA}", "Version", 260, ERROR_UNKNOWN_PROPERTY, 260},
      {"{6AF50251-0000-0000-0000-0000000000BB}", "InstallLocation", 260, ERROR_UNKNOWN_PRODUCT, 260},
      {"not a code", "InstallLocation", 260, ERROR_INVALID_PARAMETER, 260},
  };
  for (const Case& c : cases) {
    char buf[260] = {};
    // The count goes in as room and comes out as length, so it has to be set again for each case.
    DWORD cch = c.room;
    EXPECT_EQ(MsiGetProductInfoA(c.code, c.property, buf, &cch), c.status) << c.code << " " << c.room;
    EXPECT_EQ(cch, c.cch) << c.code << " " << c.room;
    if (c.status == 0) {
      EXPECT_STREQ(buf, "C:\\Pelorin\\");
    }
  }

  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(nullptr, TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  // The settings give the token this privilege, but it starts out disabled, and holding it is not
  // enough for a shutdown.
  EXPECT_FALSE(InitiateSystemShutdownA(nullptr, nullptr, 0, TRUE, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
  LUID luid{};
  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &luid));
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, luid, SE_PRIVILEGE_ENABLED));
  // The call can return TRUE without enabling anything, so the last error has to be checked as
  // well.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(InitiateSystemShutdownA(nullptr, nullptr, 0, TRUE, TRUE));
  // A single event is expected, so the refused attempt above must not have been recorded.
  EXPECT_EQ(ReadEvents(), std::vector<std::string>{"shutdown timeout=0 force=1 reboot=1"});
  // Attributes of 0 switch the privilege off again.
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, luid, 0));
}

TEST_F(Machine, PrivilegeNotHeldIsReported) {
  Conf("token-privilege\tnone\n");
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(nullptr, TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  LUID luid{};
  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &luid));
  // TRUE is expected even though nothing was enabled; the missing privilege shows only in the last
  // error, and the shutdown stays refused.
  EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, luid, SE_PRIVILEGE_ENABLED));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ALL_ASSIGNED);
  EXPECT_FALSE(InitiateSystemShutdownA(nullptr, nullptr, 0, TRUE, TRUE));
  EXPECT_TRUE(ReadEvents().empty());
}

// A machine-wide mutex is the machine's: its lock file lives in the
// machine's folder, and another machine's mutex of that name is another one.
TEST_F(Machine, GlobalMutexesLiveWithTheMachine) {
  // The backslash and the space cannot stay as they are in the lock file's name, where they appear
  // as %5C and %20.
  const char* name = "Global\\configuration run";
  HANDLE held = CreateMutexA(nullptr, TRUE, name);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(fs::exists(dir_ / "objects" / "Global%5Cconfiguration%20run"));
  // This folder lies beside the test's own and not inside it, so SetUp would not clear it and the
  // test has to remove it at the end.
  fs::path other = dir_.string() + "-other";
  SetMachineDirectory(other.string());
  HANDLE elsewhere = CreateMutexA(nullptr, FALSE, name);
  ASSERT_NE(elsewhere, nullptr);
  // The first mutex is still open here, so success without ERROR_ALREADY_EXISTS shows that a
  // separate object was made.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(fs::exists(other / "objects" / "Global%5Cconfiguration%20run"));
  SetMachineDirectory(dir_.string());
  HANDLE again = CreateMutexA(nullptr, FALSE, name);
  // Back on the first machine, the name meets the mutex that is still held.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The mutex was created already owned by this thread, so it is released before its handle is
  // closed.
  ReleaseMutex(held);
  for (HANDLE h : {held, elsewhere, again}) CloseHandle(h);
  fs::remove_all(other);
}

TEST_F(Machine, DamagedStateIsRefusedAndKept) {
  std::ofstream(dir_ / "accounts.txt") << "user\tnot enough fields\n";
  // The store has to be refused before anything is written, because a rewrite from a failed read
  // would lose the line that could not be understood.
  EXPECT_EQ(AddUser(u"Remote", u"p"), ERROR_BADDB);
  EXPECT_EQ(File("accounts.txt"), "user\tnot enough fields\n");
  Conf("no-such-setting\t1\n");
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  // A setting with an unknown name makes the call fail and is not skipped.
  EXPECT_FALSE(GetVersionExA(&v));
}
