// Dialogs from templates driven by a script, the built-in controls' state
// and notifications, and the message-box service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/resources.h"
#include "window/system.h"
#include "window/winuser.h"

namespace {

constexpr char kScript[] = R"(
DIALOG 133 0 0 274 184 STYLE 0x80C80000 CAPTION "Options" FONT 8 "MS Sans Serif"
  CONTROL 201 "Button" "Show legend" 7 7 100 10 STYLE 0x50010003
  CONTROL 202 "Button" "Table" 7 20 100 10 STYLE 0x50030009
  CONTROL 203 "Button" "Chart" 7 32 100 10 STYLE 0x50000009
  CONTROL 204 "ComboBox" "" 7 50 100 60 STYLE 0x50210103
  CONTROL 205 "Edit" "" 7 70 100 12 STYLE 0x50812080
  CONTROL 1 "Button" "OK" 160 160 50 14 STYLE 0x50010001
  CONTROL 2 "Button" "Cancel" 215 160 50 14 STYLE 0x50010000
END
)";

struct Seen {
  std::vector<std::string> events;
  UINT legend = 9;
  UINT table = 9, chart = 9;
  std::string combo, edit;
} gSeen;

INT_PTR OptionsProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_INITDIALOG: {
      gSeen.events.push_back("init " + std::to_string(l));
      HWND combo = GetDlgItem(d, 204);
      for (const char* s : {"Threads", "Hotspots", "Modules", "Processes"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      CheckRadioButton(d, 202, 203, 202);
      return TRUE;
    }
    case WM_COMMAND:
      gSeen.events.push_back("command " + std::to_string(LOWORD(w)) + "/" + std::to_string(HIWORD(w)));
      if (LOWORD(w) == IDOK) {
        gSeen.legend = IsDlgButtonChecked(d, 201);
        gSeen.table = IsDlgButtonChecked(d, 202);
        gSeen.chart = IsDlgButtonChecked(d, 203);
        char buf[64];
        GetDlgItemTextA(d, 204, buf, sizeof buf);
        gSeen.combo = buf;
        GetDlgItemTextA(d, 205, buf, sizeof buf);
        gSeen.edit = buf;
        EndDialog(d, IDOK);
        return TRUE;
      }
      if (LOWORD(w) == IDCANCEL) {
        EndDialog(d, IDCANCEL);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = window::RegisterModuleScript("dialogtest.dll", kScript);
    gSeen = Seen{};
    baseline_ = window::LiveWindowCount();
  }
  void TearDown() override {
    window::SetModalScript(nullptr);
    EXPECT_EQ(window::LiveWindowCount(), baseline_);
  }
  HINSTANCE module_;
  std::size_t baseline_;
};

TEST_F(Dialogs, ModalDialogDrivenByAScript) {
  int runs = 0;
  window::SetModalScript([&](HWND d) {
    ++runs;
    window::input::ClickButton(GetDlgItem(d, 201));
    window::input::ClickButton(GetDlgItem(d, 203));
    window::input::ChooseListItem(GetDlgItem(d, 204), 1);
    SetFocus(GetDlgItem(d, 205));
    for (char c : std::string("12x3")) SendMessageA(GetDlgItem(d, 205), WM_CHAR, static_cast<BYTE>(c), 1);
    window::input::ClickButton(GetDlgItem(d, IDOK));
  });
  INT_PTR r = DialogBoxParamA(module_, MAKEINTRESOURCEA(133), nullptr, OptionsProc, 77);
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(gSeen.events.front(), "init 77");
  EXPECT_EQ(gSeen.legend, BST_CHECKED);
  EXPECT_EQ(gSeen.table, BST_UNCHECKED) << "an automatic radio button unchecks its group";
  EXPECT_EQ(gSeen.chart, BST_CHECKED);
  EXPECT_EQ(gSeen.combo, "Modules") << "the sorted list: Hotspots, Modules, Processes, Threads";
  EXPECT_EQ(gSeen.edit, "123") << "a number edit refuses letters";
  auto has = [&](const std::string& e) {
    return std::find(gSeen.events.begin(), gSeen.events.end(), e) != gSeen.events.end();
  };
  EXPECT_TRUE(has("command 201/0"));
  EXPECT_TRUE(has("command 204/1")) << "CBN_SELCHANGE from the user's choice";
  EXPECT_TRUE(has("command 205/768")) << "EN_CHANGE";
}

TEST_F(Dialogs, EscapeCancelsAndAMissingTemplateFails) {
  window::SetModalScript([](HWND d) {
    MSG m{GetDlgItem(d, 205), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    IsDialogMessageA(d, &m);
  });
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(133), nullptr, OptionsProc, 0), IDCANCEL);
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(999), nullptr, OptionsProc, 0), -1);
  EXPECT_EQ(window::LastError(), window::kErrorResourceNameNotFound);
}

TEST_F(Dialogs, ModalDialogDisablesItsOwnerUntilItEnds) {
  HWND owner = CreateWindowExA(0, "Static", "owner", WS_OVERLAPPED, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
  BOOL enabledDuring = TRUE;
  window::SetModalScript([&](HWND d) {
    enabledDuring = IsWindowEnabled(owner);
    EXPECT_EQ(GetWindow(d, GW_OWNER), owner);
    EndDialog(d, 42);
  });
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(133), owner, OptionsProc, 0), 42);
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST_F(Dialogs, ModelessChildDialogAndDialogUnits) {
  HWND parent = CreateWindowExA(0, "Static", "p", WS_OVERLAPPED, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  window::DialogTemplate t = *window::FindDialogTemplate(module_, MAKEINTRESOURCEA(133));
  t.style = WS_CHILD | DS_CONTROL;
  HWND page = CreateDialogIndirectParamA(module_, &t, parent, OptionsProc, 5);
  ASSERT_TRUE(page);
  EXPECT_EQ(GetParent(page), parent);
  RECT r;
  GetClientRect(page, &r);
  EXPECT_EQ(r.right, 274 * window::kDialogBaseX / 4);
  EXPECT_EQ(r.bottom, 184 * window::kDialogBaseY / 8);
  EXPECT_EQ(GetNextDlgTabItem(page, nullptr, FALSE), GetDlgItem(page, 201)) << "tab order is template order";
  DestroyWindow(parent);
  EXPECT_FALSE(IsWindow(page));
}

TEST(Controls, ComboFindStringIsAPrefixMatchFromAfterTheStart) {
  HWND c = CreateWindowExA(0, "ComboBox", "", CBS_DROPDOWNLIST | CBS_SORT, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  for (const char* s : {"beta", "Alpha", "alphabet", "gamma"}) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  struct Case {
    WPARAM start;
    const char* text;
    UINT msg;
    LRESULT index;
  } cases[] = {
      {static_cast<WPARAM>(-1), "alp", CB_FINDSTRING, 0},
      {0, "alp", CB_FINDSTRING, 1},
      {1, "alp", CB_FINDSTRING, 0},  // wraps around
      {static_cast<WPARAM>(-1), "ALPHA", CB_FINDSTRINGEXACT, 0},
      {static_cast<WPARAM>(-1), "delta", CB_FINDSTRING, CB_ERR},
      {static_cast<WPARAM>(-1), "", CB_FINDSTRING, 0},
  };
  for (auto k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(SendMessageA(c, k.msg, k.start, reinterpret_cast<LPARAM>(k.text)), k.index);
  }
  EXPECT_EQ(SendMessageA(c, CB_GETCOUNT, 0, 0), 4);
  char buf[32];
  SendMessageA(c, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "beta");
  EXPECT_EQ(SendMessageA(c, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(c, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(buf)), CB_ERR);
  DestroyWindow(c);
}

TEST(MessageBoxes, ScriptedAnswersAreUsedInOrderThenTheDefaultButton) {
  window::TakeMessageBoxRecords();
  window::ScriptMessageBoxAnswers({IDNO});
  EXPECT_EQ(MessageBoxA(nullptr, "Save?", "Info", MB_YESNO), IDNO);
  struct Case {
    UINT type;
    int answer;
  } unscripted[] = {{MB_OK, IDOK},
                    {MB_YESNO | MB_ICONQUESTION, IDYES},
                    {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
                    {MB_RETRYCANCEL, IDRETRY}};
  for (auto c : unscripted) EXPECT_EQ(MessageBoxA(nullptr, "Unable to open window", "Info", c.type), c.answer);
  auto rec = window::TakeMessageBoxRecords();
  ASSERT_EQ(rec.size(), 5u);
  EXPECT_EQ(rec[0].text, "Save?");
  EXPECT_EQ(rec[0].answer, IDNO);
  EXPECT_EQ(rec[1].caption, "Info");
  EXPECT_EQ(rec[2].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_TRUE(window::TakeMessageBoxRecords().empty());
}

}  // namespace
