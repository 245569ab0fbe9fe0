// A modal dialog driven by a script, with data exchange both ways and a
// failed exchange that keeps the dialog open.
#include <gtest/gtest.h>

#include "classlib/dialog.h"
#include "classlib/module.h"
#include "window/system.h"

namespace {

// Serves several tests below: the members start with values that the controls must show, and the
// same DoDataExchange carries values to the controls when the dialog opens and back to the members
// on OK. A new member needs just one DDX line for both directions.
class DataDialog : public CDialog {
 public:
  DataDialog() : CDialog(133) {}
  int check = 1;
  int radio = 2;
  int number = 7;
  CString choice = "Modules";
  int inits = 0;
  BOOL OnInitDialog() override {
    ++inits;
    // The list is filled before the base call, because the base's OnInitDialog runs the exchange
    // that selects choice, and "Modules" has to be in the list by then.
    for (const char* s : {"Threads", "Hotspots", "Modules"})
      SendDlgItemMessageA(m_hWnd, 206, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Check(dx, 201, check);
    // The member is a zero-based index into the radio group that starts at 202, so the initial 2
    // stands for button 204.
    DDX_Radio(dx, 202, radio);
    DDX_Text(dx, 205, number);
    DDX_CBString(dx, 206, choice);
  }
};

struct DialogFixture : ::testing::Test {
  void SetUp() override {
    // The tests' module stays current for as long as this object lives, so that dialog templates
    // are looked up there; TearDown ends it by resetting the pointer.
    state_ = std::make_unique<AFX_MAINTAIN_STATE2>(AfxGetStaticModuleState());
    // Taking the records empties them, so a test counts just its own message boxes.
    window::TakeMessageBoxRecords();
  }
  void TearDown() override {
    // The scripts capture locals of the test body by reference and must not outlive it.
    window::SetModalScript(nullptr);
    state_.reset();
  }
  std::unique_ptr<AFX_MAINTAIN_STATE2> state_;
};

TEST_F(DialogFixture, ControlsShowTheMembersAndOkReadsThemBack) {
  DataDialog dlg;
  bool sawInitialState = false;
  // The script runs while DoModal is still on the stack, with the dialog window alive; its click
  // on OK is what lets DoModal return.
  window::SetModalScript([&](HWND d) {
    sawInitialState = IsDlgButtonChecked(d, 201) == BST_CHECKED && IsDlgButtonChecked(d, 204) == BST_CHECKED &&
                      GetDlgItemInt(d, 205, nullptr, TRUE) == 7;
    char text[32];
    GetDlgItemTextA(d, 206, text, sizeof text);
    sawInitialState = sawInitialState && std::string(text) == "Modules";
    // One click turns the box from 1 to 0, and choosing button 202 makes the radio index 0.
    window::input::ClickButton(GetDlgItem(d, 201));
    window::input::ClickButton(GetDlgItem(d, 202));
    SetDlgItemTextA(d, 205, "-42");
    window::input::ChooseListItem(GetDlgItem(d, 206), 0);  // sorted: Hotspots
    window::input::ClickButton(GetDlgItem(d, IDOK));
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(sawInitialState);
  EXPECT_EQ(dlg.inits, 1);
  EXPECT_EQ(dlg.check, 0);
  EXPECT_EQ(dlg.radio, 0);
  EXPECT_EQ(dlg.number, -42);
  EXPECT_STREQ(dlg.choice, "Hotspots");
  EXPECT_EQ(dlg.m_hWnd, nullptr) << "the dialog window is gone after the run";
}

TEST_F(DialogFixture, ANumberThatDoesNotParseKeepsTheDialogOpenAndTheMember) {
  DataDialog dlg;
  int round = 0;
  HWND focusAfterFailure = nullptr;
  HWND edit = nullptr;
  window::SetModalScript([&](HWND d) {
    // The script is called again while the dialog stays open. Round 0 tries OK with text that is
    // no integer; round 1 cancels, so that DoModal can return.
    if (round++ == 0) {
      edit = GetDlgItem(d, 205);
      SetDlgItemTextA(d, 205, "4x2");
      window::input::ClickButton(GetDlgItem(d, IDOK));
      // The focus is noted here because the edit control no longer exists once DoModal has
      // returned.
      focusAfterFailure = GetFocus();
    } else {
      window::input::ClickButton(GetDlgItem(d, IDCANCEL));
    }
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(round, 2) << "OK did not end the dialog";
  // A failed parse leaves the old value in place; "4x2" does not become 4.
  EXPECT_EQ(dlg.number, 7);
  EXPECT_EQ(focusAfterFailure, edit);
  auto boxes = window::TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Please enter an integer.");
}

TEST_F(DialogFixture, MissingTemplateAnswersMinusOne) {
  CDialog none(4242);
  // No window was made, so the answer is -1, which no button id such as IDOK or IDCANCEL shares.
  EXPECT_EQ(none.DoModal(), -1);
}

TEST_F(DialogFixture, ModelessChildDialogLivesInItsParent) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr));
  DataDialog page;
  ASSERT_TRUE(page.Create(133, &parent));
  EXPECT_EQ(page.GetParent(), &parent) << "a popup template: its parent is its owner";
  EXPECT_EQ(::GetWindow(page.m_hWnd, GW_OWNER), parent.m_hWnd);
  EXPECT_EQ(page.inits, 1);
  EXPECT_EQ(GetDlgItemInt(page.m_hWnd, 205, nullptr, TRUE), 7u);
  // The page goes first, since destroying an owner window also destroys the windows it owns.
  page.DestroyWindow();
  parent.DestroyWindow();
}

}  // namespace

#include "classlib/ctrls.h"

namespace {

// A dialog whose controls are joined to wrapper objects by data exchange.
class WrappedDialog : public CDialog {
 public:
  WrappedDialog() : CDialog(133) {}
  // The wrappers have no window until DDX_Control joins them to their controls during the first
  // exchange.
  CComboBox combo;
  CButton check;
  CEdit edit;
  CString picked;
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, 206, combo);
    DDX_Control(dx, 201, check);
    DDX_Control(dx, 205, edit);
  }
  BOOL OnInitDialog() override {
    // The base call comes first here, unlike in DataDialog: its exchange attaches the wrappers,
    // and the lines below would have no control to talk to without it.
    CDialog::OnInitDialog();
    for (const char* s : {"Threads", "Hotspots", "Modules"}) combo.AddString(s);
    combo.SetCurSel(combo.FindString(-1, "Mod"));
    check.SetCheck(BST_CHECKED);
    return TRUE;
  }
  void OnOK() override {
    // The text is copied while the combo box still exists; picked is a plain string and can be
    // read after the dialog is gone.
    combo.GetLBText(combo.GetCurSel(), picked);
    CDialog::OnOK();
  }
};

TEST_F(DialogFixture, WrappersDriveTheirControls) {
  WrappedDialog dlg;
  int count = -1, checked = -1;
  // A non-empty start value shows that the failed read really clears the text.
  CString outOfRange = "unchanged";
  window::SetModalScript([&](HWND d) {
    count = dlg.combo.GetCount();
    checked = dlg.check.GetCheck();
    dlg.combo.GetLBText(9, outOfRange);
    window::input::ClickButton(GetDlgItem(d, IDOK));
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(checked, BST_CHECKED);
  EXPECT_STREQ(dlg.picked, "Modules");
  EXPECT_STREQ(outOfRange, "") << "a bad index gives an empty text";
  EXPECT_EQ(dlg.combo.m_hWnd, nullptr) << "wrappers let go when the dialog goes";
}

}  // namespace

namespace {

class Modeless : public DataDialog {
 public:
  int cancels = 0;
  void OnCancel() override {
    // Counts the Escape key's way to OnCancel; the base call then hides the window.
    ++cancels;
    DataDialog::OnCancel();
  }
};

TEST_F(DialogFixture, ModelessDialogKeysWorkInTheOrdinaryPump) {
  Modeless dlg;
  ASSERT_TRUE(dlg.Create(133));
  dlg.ShowWindow(SW_SHOW);
  ::SetFocus(::GetDlgItem(dlg.m_hWnd, 205));
  // The key is only queued here; the pump below delivers it and moves the focus from 205 to 206.
  window::input::KeyDown(VK_TAB);
  window::PumpUntilIdle();
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, 206)) << "Tab moves to the next tab stop";
  window::input::KeyDown(VK_ESCAPE);
  window::PumpUntilIdle();
  EXPECT_EQ(dlg.cancels, 1);
  EXPECT_FALSE(dlg.IsWindowVisible()) << "ending a modeless dialog hides it";
  // Cancelling has hidden the window but not destroyed it, so that is left to the caller.
  dlg.DestroyWindow();
}

}  // namespace
