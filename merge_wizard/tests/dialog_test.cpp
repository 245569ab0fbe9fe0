// The merge options dialog inside a run: initial state, presets and the
// remembered Custom choices, and help through the host's help service.
#include "fixture.h"

namespace pollard_test {
namespace {

// What a user sees of the choices.
struct Shown {
  std::vector<int> checked;  // of 321-323, 327-332, in id order
  bool choicesEnabled;       // 314, 315, 327-332 all enabled (false: all disabled)
  bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Shown& s) {
  for (int id : s.checked) o << id << ' ';
  return o << (s.choicesEnabled ? "enabled" : "disabled");
}

// Must be called while the dialog is still open, since it reads the live controls.
Shown Look(HWND d) {
  Shown s{{}, true};
  for (int id : {321, 322, 323, 327, 328, 329, 330, 331, 332})
    if (IsDlgButtonChecked(d, id) == BST_CHECKED) s.checked.push_back(id);
  int enabled = 0;
  const int choices[] = {314, 315, 327, 328, 329, 330, 331, 332};
  // Counting shows a mixed state: 0 or 8 is accepted, while 3 enabled controls, say, would fail
  // the check below.
  for (int id : choices) enabled += IsWindowEnabled(GetDlgItem(d, id)) ? 1 : 0;
  EXPECT_TRUE(enabled == 0 || enabled == 8) << "the choices are enabled together";
  s.choicesEnabled = enabled == 8;
  return s;
}

// Each case opens a fresh dialog, plays its clicks and compares what is shown. In the Custom, 332,
// Relaxed, Custom case, Relaxed checks 332 again, yet the final Custom shows it unchecked, because
// only the click was remembered.
TEST_F(Wizard, PresetsSetTheChoicesAndCustomRestoresWhatWasClickedThere) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Shown expected;
  } cases[] = {
      {"opened", {}, {{321, 327, 329, 331, 332}, false}},
      {"Custom right after opening", {Click(323)}, {{323, 327, 329, 331, 332}, true}},
      {"Conservative", {Click(322)}, {{322, 328, 330}, false}},
      {"Custom keeps an unchecked 332 across Relaxed",
       {Click(323), Click(332), Click(321), Click(323)},
       {{323, 327, 329, 331}, true}},
      {"Custom keeps 328 and 330 across Conservative",
       {Click(323), Click(328), Click(330), Click(322), Click(323)},
       {{323, 328, 330, 331, 332}, true}},
      {"a preset does not change what Custom remembers", {Click(322), Click(323)}, {{323, 327, 329, 331, 332}, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shown seen;
    // Starts as true so that the check after the run fails if the script never looked at the
    // dialog.
    bool showInfoVisible = true;
    window::SetModalScript([&](HWND d) {
      // Only the first call of the script plays the steps; the counter is set back to 0 before
      // each run.
      if (shown_++) return;
      Play(d, c.steps);
      seen = Look(d);
      showInfoVisible = IsWindowVisible(GetDlgItem(d, 325));
      // Cancel comes last, after everything has been read, and is why the run is expected to
      // answer S_FALSE.
      Play(d, {Click(IDCANCEL)});
    });
    shown_ = 0;
    EXPECT_EQ(wizard_->Run(0, nullptr, static_cast<IPropertyBag*>(bag_.get()), 0, 0, 0), S_FALSE);
    EXPECT_EQ(seen, c.expected);
    EXPECT_FALSE(showInfoVisible);
  }
}

TEST_F(Wizard, TheInitialTextIsTheBagsResultName) {
  // The umlaut takes two bytes in UTF-8, so the test also covers the conversion from the bag's
  // string to the control's text.
  bag_->held[pollard::kResultName] = Text("Läufe");
  std::string text;
  std::string caption;
  Run(nullptr, {Click(IDCANCEL)}, [&](HWND d) {
    char buffer[64] = {};
    GetDlgItemTextA(d, 320, buffer, sizeof buffer);
    text = buffer;
    GetWindowTextA(d, buffer, sizeof buffer);
    caption = buffer;
  });
  EXPECT_EQ(text, "Läufe");
  EXPECT_EQ(caption, "Merge Activity Results");
}

struct HelpProbe {
  // -1 is neither TRUE nor FALSE, so a help key that was never sent cannot pass for an answer.
  LRESULT helpKey = -1;
};

TEST_F(Wizard, HelpGoesToTheHostsHelpServiceWithInstallationPaths) {
  auto shell = Make<Shell>();
  HelpProbe probe;
  // Five requests are made but four calls are expected, because the context menu on the dialog
  // itself is dropped.
  auto ask = [&](HWND d) {
    Play(d, {Click(312)});
    HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, 331, GetDlgItem(d, 331), 0, {0, 0}};
    probe.helpKey = SendMessageA(d, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageA(d, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(d, 324)), 0);
    SendMessageA(d, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(d), 0);                   // the dialog itself: no call
    SendMessageA(d, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(d, 314)), 0);  // no topic of its own
  };
  EXPECT_EQ(Run(static_cast<IPrShell*>(shell.get()), {Click(IDCANCEL)}, ask), S_FALSE);
  EXPECT_EQ(probe.helpKey, TRUE);
  const auto& calls = shell->record->calls;
  ASSERT_EQ(calls.size(), 4u);
  // The first parent_path removes the program's file name, the second stands for the ".." in the
  // help paths. A program /a/bin/host gives /a, and so /a/Help/QRN.chm.
  const std::string folder = std::filesystem::path(pollard::ProgramFile()).parent_path().parent_path().string();
  // Listed in the order the requests are made. The last value is 1 for the help button and the
  // context menus and 0 for the help key. Control 314 still reaches the service, with topic 0.
  struct {
    bool whatsThis;
    std::string path;
    LONG controlId, topic, flag;
  } expected[] = {
      {false, folder + "/Help/QRN.chm", 0, 2701, 1},
      {true, folder + "/help/QRN.chm::/qrn.txt", 331, 2655, 0},
      {true, folder + "/help/QRN.chm::/qrn.txt", 324, 2666, 1},
      {true, folder + "/help/QRN.chm::/qrn.txt", 314, 0, 1},
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].whatsThis, expected[i].whatsThis);
    EXPECT_EQ(std::string(calls[i].path.begin(), calls[i].path.end()), expected[i].path);
    EXPECT_EQ(calls[i].controlId, expected[i].controlId);
    EXPECT_EQ(calls[i].topic, expected[i].topic);
    EXPECT_EQ(calls[i].flag, expected[i].flag);
    // ShowTopic has no optional argument, so only the What's-This calls are checked for the
    // omitted marker.
    if (calls[i].whatsThis) {
      EXPECT_EQ(calls[i].optionalType, VT_ERROR);
      EXPECT_EQ(calls[i].optionalCode, DISP_E_PARAMNOTFOUND);
    }
  }

  // Emptied so that the final count covers the second run alone, in which the service fails each
  // What's-This request but still records it.
  shell->record->calls.clear();
  shell->record->answer = E_FAIL;
  Run(static_cast<IPrShell*>(shell.get()), {Click(IDCANCEL)}, ask);
  EXPECT_EQ(probe.helpKey, FALSE) << "a failed What's-This answers the help key FALSE";
  EXPECT_EQ(shell->record->calls.size(), 4u);
}

TEST_F(Wizard, WithoutAShellHelpDoesNothing) {
  HelpProbe probe;
  // The help button is clicked before OK, so S_OK also shows that a click without a help service
  // leaves the run undisturbed.
  EXPECT_EQ(Run(nullptr, {Click(312), Click(IDOK)},
                [&](HWND d) {
                  HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, 320, GetDlgItem(d, 320), 0, {0, 0}};
                  probe.helpKey = SendMessageA(d, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
                }),
            S_OK);
  EXPECT_EQ(probe.helpKey, FALSE);
}

}  // namespace
}  // namespace pollard_test
