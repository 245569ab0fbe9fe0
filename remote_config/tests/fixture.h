// Tests only: a fresh simulated machine per test (its own machine folder and
// registry folder), the registry's starting state of a machine with the
// product installed, a scripted user interface, and readers of the state.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "ferrowin/dialogs.h"
#include "ferrowin/ids.h"
#include "ferrowin/session.h"
#include "registry/registry.h"
#include "security/machine.h"
#include "security/samba_reader.h"
#include "security/security.h"
#include "testkit/testkit.h"

namespace ferrowin::testing {

namespace fs = std::filesystem;

// Supplies the simulated machine that the tests run against and the readers that inspect it
// afterwards. SetUp makes a scratch folder and directs the security and registry layers to it;
// Install then writes machine.conf and the starting registry values, so it has to come after
// SetUp. SessionTest's Begin adds a session tied to a scripted interface, which records messages
// and answers from a queue. The readers turn a missing key, account or group into an empty or
// "missing" result, so a test can compare absence like any other state.
inline constexpr const char* kBaseConf =
    "computer\tPC\n"
    "clock\tsimulated\n"
    "product\t{6AF50251-7C1E-4F0A-9D2B-3E5A10000002}\tC:\\Agent\\\n";

// Holds one domain of each kind the tests need: CORP is the machine's own, LAB is trusted, FAR
// exists without a trust, and GONE is only a known name.
inline constexpr const char* kDomainConf =
    "workgroup\tCORP\n"
    "domain\tCORP\t\\\\DC1\n"
    "domain-user\tCORP\tann\tS-1-5-21-7-7-7-1105\n"
    "domain-user\tCORP\tDoRuzedo\tS-1-5-21-7-7-7-1106\n"
    "domain-group\tCORP\tAnalysts\tS-1-5-21-7-7-7-1200\tPeople who profile\n"
    "trust\tCORP\tLAB\n"
    "domain\tLAB\t\\\\LABDC\n"
    "domain-group\tLAB\tTesters\tS-1-5-21-8-8-8-1300\tLab testers\n"
    "domain-user\tLAB\tbob\tS-1-5-21-8-8-8-1301\n"
    "domain\tFAR\t\\\\FARDC\n"
    "domain-user\tFAR\tcid\tS-1-5-21-9-9-9-1400\n"
    "domain-known\tGONE\n";

struct Recorded {
  std::string text, caption;
  UINT type;
};

class ScriptedUi : public Ui {
 public:
  int ShowMessage(std::string_view text, std::string_view caption, UINT type) override {
    messages.push_back({std::string(text), std::string(caption), type});
    // The low four bits of the type hold the button set: MB_YESNO | MB_ICONINFORMATION is 0x44,
    // and masking leaves 4, which is MB_YESNO. With no answer queued, a question gets No and other
    // messages get OK.
    if (answers.empty()) return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
    int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  int RunPasswordDialog(PasswordDialog& d) override {
    d.OnInitDialog();
    if (passwordScript) passwordScript(d);
    // A script that leaves the dialog open, or no script, counts as a cancel, so a result is there
    // for the caller.
    if (!d.Ended()) d.OnCancel();
    return d.result;
  }
  int RunAccountsDialog(AccountsDialog& d) override {
    d.OnInitDialog();
    if (accountsScript) accountsScript(d);
    if (!d.Ended()) d.OnCancel();
    return d.result;
  }
  std::vector<Recorded> messages;
  std::vector<int> answers;
  std::function<void(PasswordDialog&)> passwordScript;
  std::function<void(AccountsDialog&)> accountsScript;
};

struct RegValue {
  DWORD type;
  std::vector<BYTE> data;
  bool operator==(const RegValue&) const = default;
};

// Asks for the size first and then for the data. A missing key and a missing value both give
// nullopt, whereas a value without data gives an empty vector.
inline std::optional<RegValue> ReadValue(HKEY root, const std::string& path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  RegValue v{};
  DWORD size = 0;
  std::optional<RegValue> out;
  if (RegQueryValueExA(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
    v.data.resize(size);
    if (RegQueryValueExA(key, name, nullptr, &v.type, v.data.data(), &size) == ERROR_SUCCESS) out = v;
  }
  RegCloseKey(key);
  return out;
}

// A failed assertion leaves this helper only; the calling test goes on and is marked as failed.
inline void WriteValue(HKEY root, const std::string& path, const char* name, DWORD type,
                       const std::vector<BYTE>& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Adds no terminator, and a plain literal ends at its first null. To store a null, pass a view
// with its length, as Install does for the two bytes of "N\0".
inline std::vector<BYTE> Bytes(std::string_view s) { return std::vector<BYTE>(s.begin(), s.end()); }

class MachineTest : public ::testing::Test {
 protected:
  // Each call starts a fresh machine in a folder of its own, so that runs of
  // the same test in other builds or worktrees never share it.
  void SetUp() override {
    // The folder carries suite and test name, for example "ferrowin-Dialogs.PasswordDialog". Tests
    // that loop over cases call SetUp again to start over.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch_.reset();
    scratch_.emplace("ferrowin-" + std::string(info->test_suite_name()) + "." + info->name());
    ASSERT_FALSE(scratch_->path().empty());
    root_ = scratch_->path();
    fs::create_directories(machine());
    pelorin::security::SetMachineDirectory(machine().string());
    pelorin::registry::SetDirectory(registry().string());
  }
  void TearDown() override {
    pelorin::security::SetMachineDirectory("");
    pelorin::registry::SetDirectory("");
  }
  fs::path machine() const { return root_ / "machine"; }
  fs::path registry() const { return root_ / "registry"; }

  // A machine where the agent is installed, its AppIDs registered, DCOM
  // switched off and guest network logons forced.
  void Install(const std::string& extraConf = "") {
    // Opening the stream replaces an earlier file, and it is closed by the end of the statement,
    // before a dialog or program reads it.
    std::ofstream(machine() / "machine.conf") << kBaseConf << extraConf;
    for (const char* appId : kAppIds)
      WriteValue(HKEY_CLASSES_ROOT, std::string("APPID\\") + appId, "", REG_SZ, Bytes("server\0"));
    WriteValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Ole", "EnableDCOM", REG_SZ, Bytes(std::string_view("N\0", 2)));
    // The number 1 as a little-endian DWORD.
    WriteValue(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Lsa", "ForceGuest", REG_DWORD, {1, 0, 0, 0});
  }

  std::string File(const char* name) const {
    std::ifstream in(machine() / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // SDDL of a DCOM permission value as samba reads it; "missing" when absent.
  std::string Permission(const char* value) const {
    auto v = ReadValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Ole", value);
    if (!v) return "missing";
    return pelorin::security::testing::SambaSddl(v->data);
  }

  static bool UserExists(const char16_t* name) {
    USER_INFO_0 info;
    return NetUserGetInfo(nullptr, name, 0, &info) == 0;
  }
  static bool GroupExists(const char16_t* name) {
    LOCALGROUP_INFO_1 info;
    return NetLocalGroupGetInfo(nullptr, name, 1, &info) == 0;
  }
  // A group that doesn't exist also gives an empty list, so use GroupExists to tell the two apart.
  static std::vector<std::string> Members(const char16_t* group) {
    std::vector<LOCALGROUP_MEMBERS_INFO_3> m;
    DWORD read = 0, total = 0;
    DWORD_PTR resume = 0;
    std::vector<std::string> out;
    if (NetLocalGroupGetMembers(nullptr, group, 3, MAX_PREFERRED_LENGTH, &m, &read, &total, &resume) != 0) return out;
    for (auto& e : m) out.push_back(Utf16ToUtf8(e.lgrmi3_domainandname));
    return out;
  }
  static std::vector<std::string> Rights(const char* account) {
    pelorin::security::Sid sid;
    std::vector<std::string> out;
    if (!LookupAccountNameA(nullptr, account, &sid, nullptr, nullptr)) return out;
    LSA_OBJECT_ATTRIBUTES attrs{};
    LSA_HANDLE policy = 0;
    if (LsaOpenPolicy(nullptr, &attrs, POLICY_LOOKUP_NAMES, &policy) != 0) return out;
    std::vector<std::u16string> rights;
    LsaEnumerateAccountRights(policy, sid, &rights);
    LsaClose(policy);
    for (auto& r : rights) out.push_back(Utf16ToUtf8(r));
    return out;
  }
  // The stored run-as password of an AppID, or nullopt.
  static std::optional<std::u16string> Secret(const char* appId) {
    LSA_OBJECT_ATTRIBUTES attrs{};
    LSA_HANDLE policy = 0;
    if (LsaOpenPolicy(nullptr, &attrs, POLICY_CREATE_SECRET, &policy) != 0) return std::nullopt;
    std::u16string key = u"SCM:" + Utf8ToUtf16(appId), data;
    // LSA strings count bytes, not characters: a key of 42 characters has length 84. The structure
    // points into key, which must outlive the call.
    LSA_UNICODE_STRING k{static_cast<USHORT>(key.size() * 2), static_cast<USHORT>(key.size() * 2), key.data()};
    NTSTATUS s = LsaRetrievePrivateData(policy, &k, &data);
    LsaClose(policy);
    if (s != 0) return std::nullopt;
    return data;
  }
  static std::optional<RegValue> RunAs(const char* appId) {
    return ReadValue(HKEY_CLASSES_ROOT, std::string("APPID\\") + appId, "RunAs");
  }

  std::optional<testkit::ScratchDir> scratch_;
  fs::path root_;
};

// A machine with a run's session whose messages the scripted interface takes.
class SessionTest : public MachineTest {
 protected:
  void Begin(const std::string& conf) {
    Install(conf);
    ui = ScriptedUi{};
    session = Session{};
    // Points at the fixture's own ui member, so messages recorded there can be read after the
    // dialog is gone.
    session.ui = &ui;
    session.appTitle = "ferrowin";
  }
  ScriptedUi ui;
  Session session;
};

}  // namespace ferrowin::testing
