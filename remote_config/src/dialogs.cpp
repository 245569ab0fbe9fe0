// The handlers of the password and accounts dialogs.
#include "ferrowin/dialogs.h"

#include <algorithm>

#include "base/text.h"
#include "ferrowin/procedures.h"
#include "ferrowin/strings.h"
#include "security/machine.h"
#include "security/security.h"

namespace ferrowin {

// ---------------------------------------------------------------- password

PasswordDialog::~PasswordDialog() {
  pelorin::security::WipeString(password);
  pelorin::security::WipeString(confirmation);
  // The session must not keep a pointer to a dialog that is gone; the test leaves a different form
  // that has registered since alone.
  if (session_.openPasswordForm == this) session_.openPasswordForm = nullptr;
}

BOOL PasswordDialog::OnInitDialog() {
  // 0 stands for a dialog still open; End replaces it with IDOK or IDCANCEL.
  result = 0;
  messageText = std::string(session_.serverMode ? kServerPasswordPrompt : kClientPasswordPrompt);
  confirmLabel = std::string(kConfirmPasswordLabel);
  topmost = true;
  // From here until End, a procedure working with the session can reach this dialog's fields
  // through the pointer.
  session_.openPasswordForm = this;
  return TRUE;
}

void PasswordDialog::ResetPasswordFields() {
  pelorin::security::WipeString(password);
  pelorin::security::WipeString(confirmation);
  focus = kPasswordId;
}

// The dialog ends only when ConfigureRemoteAccount succeeds. After a mismatch both fields are
// emptied, and after a failed configuration result stays 0, so the user can try again.
void PasswordDialog::OnOK() {
  if (password != confirmation) {
    session_.Message(kPasswordsDiffer, session_.appTitle, MB_ICONERROR);
    ResetPasswordFields();
    return;
  }
  if (ConfigureRemoteAccount(session_, password)) End(IDOK);
}

void PasswordDialog::OnCancel() { End(IDCANCEL); }

void PasswordDialog::End(int code) {
  result = code;
  // Runs for OK and Cancel alike, so the typed texts do not stay in the model after the dialog has
  // ended.
  ResetPasswordFields();
  if (session_.openPasswordForm == this) session_.openPasswordForm = nullptr;
}

// ---------------------------------------------------------------- accounts

namespace {

// CBS_SORT order: the platform sorts list entries without case.
void AddSorted(std::vector<std::string>& list, const std::string& text) {
  // upper_bound puts a text after those equal to it without case: "ALPHA" added to "Alpha", "beta"
  // lands between them. Duplicates are kept. The list must already be in this order.
  auto at = std::upper_bound(list.begin(), list.end(), text,
                             [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
  list.insert(at, text);
}

std::optional<std::u16string> Controller(const std::string& domain) {
  std::u16string dc;
  if (NetGetDCName(nullptr, Utf8ToUtf16(domain).c_str(), &dc) != NERR_Success) return std::nullopt;
  return dc;
}

}  // namespace

std::string AccountsDialog::SelectedDomain() const {
  // The sign is tested before the cast, since -1 (no selection) would become a huge index.
  return selectedDomain >= 0 && static_cast<std::size_t>(selectedDomain) < domains.size() ? domains[selectedDomain]
                                                                                          : "";
}

BOOL AccountsDialog::OnInitDialog() {
  result = 0;
  editText.clear();
  addUsersEnabled = false;
  showUsersEnabled = true;
  computer_ = pelorin::security::ComputerName();
  domains.clear();
  WKSTA_INFO_100 info{};
  if (NetWkstaGetInfo(nullptr, 100, &info) == NERR_Success) {
    std::string langroup = Utf16ToUtf8(info.wki100_langroup);
    // The workstation's own domain or workgroup is listed even if no controller answers for it;
    // only the trusted domains depend on one.
    AddSorted(domains, langroup);
    if (auto dc = Controller(langroup)) {
      // Lengths are in bytes, two per UTF-16 unit, so a five-character controller name gives 10.
      // The structure points into dc, which therefore has to outlive the LsaOpenPolicy call.
      LSA_UNICODE_STRING system{static_cast<USHORT>(dc->size() * 2), static_cast<USHORT>(dc->size() * 2), dc->data()};
      LSA_OBJECT_ATTRIBUTES attributes{};
      attributes.Length = 24;
      LSA_HANDLE policy = 0;
      if (LsaOpenPolicy(&system, &attributes, POLICY_VIEW_LOCAL_INFORMATION, &policy) == STATUS_SUCCESS) {
        LSA_ENUMERATION_HANDLE context = 0;
        std::vector<std::u16string> trusted;
        ULONG count = 0;
        if (LsaEnumerateTrustedDomains(policy, &context, &trusted, 64556, &count) == STATUS_SUCCESS)
          for (const std::u16string& name : trusted) AddSorted(domains, Utf16ToUtf8(name));
        LsaClose(policy);
      }
    }
  }
  // Goes in last and unsorted: AddSorted needs an ordered list, and index 0 has to be the local
  // computer for the selection that follows.
  domains.insert(domains.begin(), computer_);
  selectedDomain = 0;
  OnSelChangeDomain(0);
  topmost = true;
  return TRUE;
}

// Rebuilds the list from groups alone, local ones for this computer and the controller's global
// ones for a domain. Users shown earlier disappear with the old items, which is why Show Users is
// enabled again at the end.
void AccountsDialog::OnSelChangeDomain(int index) {
  selectedDomain = index;
  std::string domain = SelectedDomain();
  localMachine = domain == computer_;
  items.clear();
  if (localMachine) {
    std::vector<LOCALGROUP_INFO_1> groups;
    NetLocalGroupEnum(nullptr, 1, &groups);
    for (const LOCALGROUP_INFO_1& g : groups) {
      std::string name = Utf16ToUtf8(g.lgrpi1_name);
      // The product's own group is not offered for selection. The last field is 0 for a group;
      // OnShowUsers gives its users 1.
      if (!EqualsNoCase(name, kGroupName)) items.push_back({name, Utf16ToUtf8(g.lgrpi1_comment), 0});
    }
  } else {
    auto dc = Controller(domain);
    if (!dc) return;  // no controller: the list stays empty and Show Users as it was
    std::vector<GROUP_INFO_1> groups;
    NetGroupEnum(dc->c_str(), 1, &groups);
    for (const GROUP_INFO_1& g : groups) items.push_back({Utf16ToUtf8(g.grpi1_name), Utf16ToUtf8(g.grpi1_comment), 0});
  }
  showUsersEnabled = true;
}

void AccountsDialog::OnShowUsers() {
  std::optional<std::u16string> server;
  if (!localMachine) server = Controller(SelectedDomain());
  if (localMachine || server) {
    std::vector<USER_INFO_0> users;
    NetUserEnum(server ? server->c_str() : nullptr, 0, FILTER_NORMAL_ACCOUNT, &users);
    std::size_t at = 0;
    for (const USER_INFO_0& u : users) {
      std::string name = Utf16ToUtf8(u.usri0_name);
      // Only the local account is skipped; an account of the same name in a domain is a different
      // one and stays in the list.
      if (localMachine && EqualsNoCase(name, kAccountName)) continue;
      // The running position puts users ahead of the groups in the order they were enumerated:
      // users u1, u2 and group g give u1, u2, g. Inserting at the front each time would reverse
      // them.
      items.insert(items.begin() + static_cast<std::ptrdiff_t>(at++), AccountItem{name, "", 1});
    }
  }
  // A second press would insert the same users again; choosing a domain clears the list and allows
  // it once more.
  showUsersEnabled = false;
}

void AccountsDialog::OnListClick() {
  addUsersEnabled = std::any_of(items.begin(), items.end(), [](const AccountItem& i) { return i.selected; });
}

void AccountsDialog::OnListDblClick(int hit) {
  // A double click outside the rows has no valid index and adds nothing.
  if (hit >= 0 && static_cast<std::size_t>(hit) < items.size()) AppendAccountEntry(hit);
}

void AccountsDialog::OnAddUsers() {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].selected) AppendAccountEntry(static_cast<int>(i));
}

// Adds DOMAIN\name to the edit text unless that exact spelling is there. The text is first joined
// into one line: "PC\a;", a line break and "PC\b" plus item c become "PC\a;PC\b;PC\c;". The joined
// form is stored even when the name was already present.
void AccountsDialog::AppendAccountEntry(int item) {
  if (item < 0 || static_cast<std::size_t>(item) >= items.size()) return;
  std::string name = SelectedDomain() + "\\" + items[item].text;
  std::string joined;
  std::size_t start = 0;
  // "<=" lets a text that ends in a line break go through one last, empty line; find then returns
  // npos and the loop ends.
  while (start <= editText.size()) {
    std::size_t end = editText.find("\r\n", start);
    std::string line = editText.substr(start, end == std::string::npos ? std::string::npos : end - start);
    joined += line.substr(0, kMaxLine);
    if (end == std::string::npos) break;
    start = end + 2;
  }
  std::vector<std::string> present = SplitAccountList(joined);
  if (std::find(present.begin(), present.end(), name) == present.end()) {
    // Without this separator a last entry typed with no ";" would run into the new one.
    if (!joined.empty() && joined.back() != ';') joined += ';';
    joined += name + ";";
  }
  editText = joined;
}

void AccountsDialog::OnOK() {
  // A refused list leaves result at 0, so the dialog stays open with the text for correction.
  if (CreateRemoteUsersGroup(session_, editText)) result = IDOK;
}

void AccountsDialog::OnCancel() { result = IDCANCEL; }

}  // namespace ferrowin
