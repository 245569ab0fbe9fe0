// Dialogs from templates driven by a script, the built-in controls' state
// and notifications, and the message-box service.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "window/resources.h"
#include "window/system.h"
#include "window/winuser.h"

namespace {

// A text template is registered under a module handle, and dialogs are built from it with
// OptionsProc as their procedure. For a modal dialog the test first installs a callback with
// window::SetModalScript, because DialogBoxParamA returns only after the dialog has ended. The
// callback plays the user, and OptionsProc copies the controls' state into gSeen on IDOK so that
// it can be checked after the dialog is gone. Modeless dialogs stay open after creation and are
// measured directly. The combo box and message box tests need neither the template nor the
// fixture.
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
  // 9 is neither BST_CHECKED nor BST_UNCHECKED, so a field that was not copied cannot pass for a
  // button state.
  UINT legend = 9;
  UINT table = 9, chart = 9;
  std::string combo, edit;
} gSeen;

// TRUE means the message was handled here, and FALSE leaves it to the dialog's default handling.
INT_PTR OptionsProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_INITDIALOG: {
      // l is the last argument of the call that created the dialog, so a test passing 77 finds
      // "init 77".
      gSeen.events.push_back("init " + std::to_string(l));
      HWND combo = GetDlgItem(d, 204);
      // Added out of order on purpose: the test picks an entry by index and so depends on the list
      // having sorted them.
      for (const char* s : {"Threads", "Hotspots", "Modules", "Processes"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      // Clears the buttons from 202 to 203 and checks 202, so the dialog opens with "Table"
      // chosen.
      CheckRadioButton(d, 202, 203, 202);
      return TRUE;
    }
    case WM_COMMAND:
      gSeen.events.push_back("command " + std::to_string(LOWORD(w)) + "/" + std::to_string(HIWORD(w)));
      // Everything is read before EndDialog, because the controls go away with the dialog.
      if (LOWORD(w) == IDOK) {
        gSeen.legend = IsDlgButtonChecked(d, 201);
        gSeen.table = IsDlgButtonChecked(d, 202);
        gSeen.chart = IsDlgButtonChecked(d, 203);
        char buf[64];
        GetDlgItemTextA(d, 204, buf, sizeof buf);
        // Copied out here because the same buffer is filled again for the edit control.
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
      // Other commands, such as notifications from the combo box and the edit, are logged but not
      // handled.
      return FALSE;
  }
  return FALSE;
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = window::RegisterModuleScript("dialogtest.dll", kScript);
    // gSeen is shared by the tests, so the events and values of an earlier one are dropped first.
    gSeen = Seen{};
    baseline_ = window::LiveWindowCount();
  }
  void TearDown() override {
    // A script may hold references to locals of the finished test and must not stay installed.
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
    // Index 1 counts in the sorted list, where it is "Modules". In the order of adding it would be
    // "Hotspots".
    window::input::ChooseListItem(GetDlgItem(d, 204), 1);
    SetFocus(GetDlgItem(d, 205));
    // The characters go in one at a time, so the edit can refuse the x and still take the 3 after
    // it.
    for (char c : std::string("12x3")) SendMessageA(GetDlgItem(d, 205), WM_CHAR, static_cast<BYTE>(c), 1);
    // Must come last, since OptionsProc ends the dialog on this click.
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
  // Looks for an event anywhere in the log, so the checks below do not depend on the order or
  // number of notifications.
  auto has = [&](const std::string& e) {
    return std::find(gSeen.events.begin(), gSeen.events.end(), e) != gSeen.events.end();
  };
  EXPECT_TRUE(has("command 201/0"));
  EXPECT_TRUE(has("command 204/1")) << "CBN_SELCHANGE from the user's choice";
  EXPECT_TRUE(has("command 205/768")) << "EN_CHANGE";
}

TEST_F(Dialogs, EscapeCancelsAndAMissingTemplateFails) {
  window::SetModalScript([](HWND d) {
    // The key is addressed to the edit control, not to the dialog. IsDialogMessageA turns Escape
    // into an IDCANCEL command, and OptionsProc ends the dialog with that value.
    MSG m{GetDlgItem(d, 205), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    IsDialogMessageA(d, &m);
  });
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(133), nullptr, OptionsProc, 0), IDCANCEL);
  // -1 reports that no dialog could be made, which keeps it apart from the values passed to
  // EndDialog here.
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(999), nullptr, OptionsProc, 0), -1);
  EXPECT_EQ(window::LastError(), window::kErrorResourceNameNotFound);
}

TEST_F(Dialogs, ModalDialogDisablesItsOwnerUntilItEnds) {
  HWND owner = CreateWindowExA(0, "Static", "owner", WS_OVERLAPPED, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
  // Starts as TRUE, so the check after the dialog fails if the script did not run.
  BOOL enabledDuring = TRUE;
  window::SetModalScript([&](HWND d) {
    enabledDuring = IsWindowEnabled(owner);
    EXPECT_EQ(GetWindow(d, GW_OWNER), owner);
    // Ends the dialog without going through OptionsProc's commands. The 42 becomes the result of
    // DialogBoxParamA.
    EndDialog(d, 42);
  });
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(133), owner, OptionsProc, 0), 42);
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST_F(Dialogs, ModelessChildDialogAndDialogUnits) {
  HWND parent = CreateWindowExA(0, "Static", "p", WS_OVERLAPPED, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  // A copy, so the style change below does not alter the registered template that other tests use.
  window::DialogTemplate t = *window::FindDialogTemplate(module_, MAKEINTRESOURCEA(133));
  t.style = WS_CHILD | DS_CONTROL;
  HWND page = CreateDialogIndirectParamA(module_, &t, parent, OptionsProc, 5);
  ASSERT_TRUE(page);
  EXPECT_EQ(GetParent(page), parent);
  RECT r;
  GetClientRect(page, &r);
  // No drawing layer here: the units of the 8-point face the templates were
  // laid out for.
  EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(6, 13));
  // Four horizontal units make one base width and eight vertical units one base height: 274 * 6 /
  // 4 = 411 and 184 * 13 / 8 = 299.
  EXPECT_EQ(r.right, 274 * 6 / 4);
  EXPECT_EQ(r.bottom, 184 * 13 / 8);
  EXPECT_EQ(GetNextDlgTabItem(page, nullptr, FALSE), GetDlgItem(page, 201)) << "tab order is template order";
  DestroyWindow(parent);
  EXPECT_FALSE(IsWindow(page));
}

// A measurer as a drawing layer would install: units by the font named.
class FakeMeasurer : public window::DialogFontMeasurer {
 public:
  SIZE BaseUnits(WORD pointSize, const std::string& face) override {
    // Logged before the answer is chosen, so requests that cannot be measured are recorded too.
    asked.push_back(face + " " + std::to_string(pointSize));
    if (face == "MS Sans Serif" && pointSize == 8) return {7, 14};
    if (pointSize == 0) return {5, 11};  // the default font
    return {};                           // cannot measure: the fixed units stay
  }
  std::vector<std::string> asked;
};

TEST_F(Dialogs, TheTemplatesFontSetsTheDialogsUnits) {
  auto measurer = std::make_shared<FakeMeasurer>();
  // Applies to the whole process, not to one dialog, so it is removed again at the end of the
  // test.
  window::SetDialogFontMeasurer(measurer);
  HWND parent = CreateWindowExA(0, "Static", "p", WS_OVERLAPPED, 0, 0, 900, 900, nullptr, nullptr, nullptr, nullptr);
  window::DialogTemplate t = *window::FindDialogTemplate(module_, MAKEINTRESOURCEA(133));
  t.style = WS_CHILD | DS_CONTROL;
  const struct {
    const char* what;
    WORD points;
    const char* face;
    // The last case expects 6 by 13, the fixed units, because the measurer returns an empty size
    // for that font.
    int cx, cy;  // the base units the dialog must use
  } cases[] = {
      {"the face and size the template names", 8, "MS Sans Serif", 7, 14},
      {"no font: the default font's", 0, "", 5, 11},
      {"a font that cannot be measured", 9, "Nowhere Sans", 6, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    t.pointSize = c.points;
    t.faceName = c.face;
    HWND page = CreateDialogIndirectParamA(module_, &t, parent, OptionsProc, 5);
    ASSERT_TRUE(page);
    RECT r;
    GetClientRect(page, &r);
    // Division truncates: for 7 by 14 the width is 1918 / 4 = 479, and the height is 2576 / 8 =
    // 322.
    EXPECT_EQ(r.right, 274 * c.cx / 4);
    EXPECT_EQ(r.bottom, 184 * c.cy / 8);
    // "Show legend" at 7, 7, 100 x 10 dialog units.
    RECT item;
    GetWindowRect(GetDlgItem(page, 201), &item);
    POINT at{item.left, item.top};
    ScreenToClient(page, &at);
    EXPECT_EQ(at.x, 7 * c.cx / 4);
    EXPECT_EQ(at.y, 7 * c.cy / 8);
    EXPECT_EQ(item.right - item.left, 107 * c.cx / 4 - 7 * c.cx / 4);
    // Both edges are converted and then subtracted, which can differ from converting the size
    // alone. With a base height of 11 the edges are 187 / 8 = 23 and 77 / 8 = 9, a height of 14,
    // while 10 * 11 / 8 would give 13.
    EXPECT_EQ(item.bottom - item.top, 17 * c.cy / 8 - 7 * c.cy / 8);
    // MapDialogRect on the dialog answers in the dialog's own units.
    RECT d{4, 8, 40, 16};
    // The rectangle is converted in place. For 7 by 14 the values 4, 8, 40, 16 become 7, 14, 70,
    // 28.
    ASSERT_TRUE(MapDialogRect(page, &d));
    EXPECT_EQ(d.left, c.cx);
    EXPECT_EQ(d.top, c.cy);
    EXPECT_EQ(d.right, 10 * c.cx);
    EXPECT_EQ(d.bottom, 2 * c.cy);
    DestroyWindow(page);
  }
  EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(5, 11)) << "the default font's units";
  EXPECT_NE(std::find(measurer->asked.begin(), measurer->asked.end(), "MS Sans Serif 8"), measurer->asked.end());
  window::SetDialogFontMeasurer(nullptr);
  DestroyWindow(parent);
}

TEST(Controls, ComboFindStringIsAPrefixMatchFromAfterTheStart) {
  HWND c =
      CreateWindowExA(0, "ComboBox", "", CBS_DROPDOWNLIST | CBS_SORT, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // Sorting ignores case, so the list becomes Alpha, alphabet, beta, gamma with indexes 0 to 3.
  // The expected indexes below refer to that order.
  for (const char* s : {"beta", "Alpha", "alphabet", "gamma"})
    SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  struct Case {
    // The search begins at the entry after this index, so -1 starts at the top. From 0, "alp"
    // finds alphabet at 1; from 1 it passes beta and gamma and comes back to Alpha at 0.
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
  // The message carries no buffer size, so the buffer must be large enough for the entry and its
  // terminator.
  SendMessageA(c, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "beta");
  // An index past the end selects nothing, which the next line confirms.
  EXPECT_EQ(SendMessageA(c, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(c, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(buf)), CB_ERR);
  DestroyWindow(c);
}

TEST(MessageBoxes, ScriptedAnswersAreUsedInOrderThenTheDefaultButton) {
  // The records outlive a single test, so older ones are thrown away before counting.
  window::TakeMessageBoxRecords();
  // One answer is queued and the first box uses it up. The boxes after it fall back to their
  // default button, which MB_DEFBUTTON2 moves from Yes to No.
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
  // One scripted box and four unscripted ones, recorded in the order they were shown.
  ASSERT_EQ(rec.size(), 5u);
  EXPECT_EQ(rec[0].text, "Save?");
  EXPECT_EQ(rec[0].answer, IDNO);
  EXPECT_EQ(rec[1].caption, "Info");
  EXPECT_EQ(rec[2].type, MB_YESNO | MB_ICONQUESTION);
  // Taking the records also empties the list.
  EXPECT_TRUE(window::TakeMessageBoxRecords().empty());
}

}  // namespace
