// The dialogs' window bindings (see ferrowin/windows.h).
#include "ferrowin/windows.h"

#include <algorithm>
#include <string>

#include "classlib/module.h"

#include "security/machine.h"

namespace ferrowin {
namespace {

// Connects the password and accounts dialog models to real dialog windows. The OK, list, button
// and combo box handlers copy the controls into the model, let the model act, write the model back
// to the controls and, on OK, close the window only if the model says it has ended. Cancelling
// skips the copying and closes at once. The accounts window also remembers the domains and rows it
// last drew, so that Push rebuilds a list only when its contents differ from the model's.
std::string FieldText(HWND dialog, int id) {
  char buffer[260] = {};
  // At most 259 characters and a terminator fit, so a longer entry is cut; n excludes the
  // terminator and is 0 for an empty field.
  UINT n = ::GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
  std::string text(buffer, n);
  pelorin::security::Wipe(buffer, sizeof buffer);
  return text;
}

// Asks for the length first, reads into a buffer with one extra place for the terminator, then
// shrinks to what was really copied: "PC\Ann;" needs 8 places and ends as 7 characters. A failed
// read gives an empty string.
std::string WindowText(HWND h) {
  int n = ::GetWindowTextLengthA(h);
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  n = ::GetWindowTextA(h, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return text;
}

// The list's rows differ in what is shown (selection aside).
bool SameRows(const std::vector<AccountItem>& a, const std::vector<AccountItem>& b) {
  // The four-iterator form also reports lists of different length as unequal. Leaving out the
  // selection keeps a mere click from rebuilding the list.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const AccountItem& x, const AccountItem& y) {
    return x.text == y.text && x.description == y.description && x.image == y.image;
  });
}

// The network enumerations run under the wait cursor.
class WaitCursor {
 public:
  WaitCursor() : old_(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { ::SetCursor(old_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR old_;
};

}  // namespace

BOOL PasswordDialogWindow::OnInitDialog() {
  CDialog::OnInitDialog();
  model_.OnInitDialog();
  Show();
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return TRUE;
}

void PasswordDialogWindow::OnOK() {
  // Both boxes must reach the model before it judges them. CDialog::OnOK is not called, because it
  // would close the window even after a refusal.
  model_.password = FieldText(m_hWnd, PasswordDialog::kPasswordId);
  model_.confirmation = FieldText(m_hWnd, PasswordDialog::kConfirmId);
  model_.OnOK();
  Show();
  if (model_.Ended()) EndDialog(model_.result);
}

void PasswordDialogWindow::OnCancel() {
  model_.OnCancel();
  EndDialog(IDCANCEL);
}

// The password boxes are written too, so passwords the model has cleared disappear from the
// screen. Focus is set last, to the control the model names.
void PasswordDialogWindow::Show() {
  ::SetDlgItemTextA(m_hWnd, PasswordDialog::kMessageId, model_.messageText.c_str());
  ::SetDlgItemTextA(m_hWnd, PasswordDialog::kConfirmLabelId, model_.confirmLabel.c_str());
  ::SetDlgItemTextA(m_hWnd, PasswordDialog::kPasswordId, model_.password.c_str());
  ::SetDlgItemTextA(m_hWnd, PasswordDialog::kConfirmId, model_.confirmation.c_str());
  ::SetFocus(::GetDlgItem(m_hWnd, model_.focus));
}

// ---------------------------------------------------------------- accounts

BEGIN_MESSAGE_MAP(AccountsDialogWindow, CDialog)
ON_CBN_SELCHANGE(AccountsDialog::kDomainId, OnSelChangeDomain)
ON_BN_CLICKED(AccountsDialog::kShowUsersId, OnShowUsers)
ON_BN_CLICKED(AccountsDialog::kAddUsersId, OnAddUsers)
ON_NOTIFY(NM_CLICK, AccountsDialog::kListId, OnClickList)
ON_NOTIFY(NM_DBLCLK, AccountsDialog::kListId, OnDblClickList)
END_MESSAGE_MAP()

AccountsDialogWindow::~AccountsDialogWindow() {
  if (images_) ImageList_Destroy(images_);
}

BOOL AccountsDialogWindow::OnInitDialog() {
  CDialog::OnInitDialog();
  HWND list = ::GetDlgItem(m_hWnd, AccountsDialog::kListId);
  const char* titles[] = {"Account", "Description"};
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNA column{
        LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM, LVCFMT_LEFT, 200, const_cast<LPSTR>(titles[i]), 0, i, 0, 0};
    ::SendMessageA(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
  if (!images_) {
    images_ = ImageList_Create(16, 16, ILC_COLOR8, 2, 1);
    // The loading order fixes the image index that a row's image field refers to:
    // AccountsDialog::kIconId becomes 0 and PasswordDialog::kIconId becomes 1.
    for (UINT id : {AccountsDialog::kIconId, PasswordDialog::kIconId}) {
      auto icon = static_cast<HICON>(
          ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
      if (icon) {
        // The image list keeps its own copy, so the icon can be destroyed right after.
        ImageList_AddIcon(images_, icon);
        ::DestroyIcon(icon);
      }
    }
  }
  ::SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_));
  // The controls of a newly opened window are empty. Rows remembered from an earlier opening of
  // this object would look up to date to Push, which would then leave the lists blank.
  shownDomains_.clear();
  shownItems_.clear();
  {
    WaitCursor wait;
    model_.OnInitDialog();
  }
  Push();
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return TRUE;
}

void AccountsDialogWindow::OnSelChangeDomain() {
  // Without this, the Push below would replace text the user has typed with the model's older
  // text.
  Pull();
  {
    WaitCursor wait;
    model_.OnSelChangeDomain(
        static_cast<int>(::SendDlgItemMessageA(m_hWnd, AccountsDialog::kDomainId, CB_GETCURSEL, 0, 0)));
  }
  Push();
}

void AccountsDialogWindow::OnShowUsers() {
  Pull();
  {
    WaitCursor wait;
    model_.OnShowUsers();
  }
  Push();
}

void AccountsDialogWindow::OnAddUsers() {
  Pull();
  model_.OnAddUsers();
  Push();
}

void AccountsDialogWindow::OnClickList(NMHDR*, LRESULT* result) {
  Pull();
  model_.OnListClick();
  Push();
  if (result) *result = 0;
}

void AccountsDialogWindow::OnDblClickList(NMHDR*, LRESULT* result) {
  HWND list = ::GetDlgItem(m_hWnd, AccountsDialog::kListId);
  LVHITTESTINFO hit{};
  ::GetCursorPos(&hit.pt);
  ::ScreenToClient(list, &hit.pt);
  // The result is -1 when the pointer is on no row, and it goes to the model as it is.
  int item = static_cast<int>(::SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  Pull();
  model_.OnListDblClick(item);
  Push();
  if (result) *result = 0;
}

void AccountsDialogWindow::OnOK() {
  Pull();
  model_.OnOK();
  Push();
  if (model_.Ended()) EndDialog(model_.result);
}

void AccountsDialogWindow::OnCancel() {
  model_.OnCancel();
  EndDialog(IDCANCEL);
}

void AccountsDialogWindow::Pull() {
  model_.editText = WindowText(::GetDlgItem(m_hWnd, AccountsDialog::kEditId));
  HWND list = ::GetDlgItem(m_hWnd, AccountsDialog::kListId);
  // Row i of the control stands for items[i], which holds because Push inserts the rows in model
  // order.
  for (std::size_t i = 0; i < model_.items.size(); ++i)
    model_.items[i].selected =
        ::SendMessageA(list, LVM_GETITEMSTATE, i, static_cast<LPARAM>(LVIS_SELECTED)) & LVIS_SELECTED;
}

void AccountsDialogWindow::Push() {
  HWND combo = ::GetDlgItem(m_hWnd, AccountsDialog::kDomainId);
  if (shownDomains_ != model_.domains) {
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // The model keeps the sorted order with this computer on top: inserted
    // at the end, not sorted in again.
    for (const std::string& d : model_.domains)
      ::SendMessageA(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(d.c_str()));
    shownDomains_ = model_.domains;
  }
  ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(model_.selectedDomain), 0);
  HWND list = ::GetDlgItem(m_hWnd, AccountsDialog::kListId);
  // Rebuilding loses the control's selection, so the loop further down sets it again from the
  // model.
  if (!SameRows(shownItems_, model_.items)) {
    ::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t i = 0; i < model_.items.size(); ++i) {
      AccountItem& item = model_.items[i];
      LVITEMA row{LVIF_TEXT | LVIF_IMAGE, static_cast<int>(i), 0, 0, 0, item.text.data(), 0, item.image, 0, 0};
      ::SendMessageA(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&row));
      LVITEMA sub{LVIF_TEXT, static_cast<int>(i), 1, 0, 0, item.description.data(), 0, 0, 0, 0};
      ::SendMessageA(list, LVM_SETITEMTEXT, i, reinterpret_cast<LPARAM>(&sub));
    }
    shownItems_ = model_.items;
  }
  for (std::size_t i = 0; i < model_.items.size(); ++i) {
    LVITEMA state{LVIF_STATE,
                  static_cast<int>(i),
                  0,
                  model_.items[i].selected ? LVIS_SELECTED : 0u,
                  LVIS_SELECTED,
                  nullptr,
                  0,
                  0,
                  0,
                  0};
    // Only rows whose state differs get a message, which spares the list needless change
    // notifications.
    if ((::SendMessageA(list, LVM_GETITEMSTATE, i, static_cast<LPARAM>(LVIS_SELECTED)) & LVIS_SELECTED) != state.state)
      ::SendMessageA(list, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&state));
  }
  ::EnableWindow(::GetDlgItem(m_hWnd, AccountsDialog::kAddUsersId), model_.addUsersEnabled);
  ::EnableWindow(::GetDlgItem(m_hWnd, AccountsDialog::kShowUsersId), model_.showUsersEnabled);
  HWND edit = ::GetDlgItem(m_hWnd, AccountsDialog::kEditId);
  // Setting the same text again would throw the caret back to the start while the user is typing.
  if (WindowText(edit) != model_.editText) ::SetWindowTextA(edit, model_.editText.c_str());
}

}  // namespace ferrowin
