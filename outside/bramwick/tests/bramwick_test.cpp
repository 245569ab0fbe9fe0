// The column-layout dialog driven as a user would: move, hide, scale,
// unscale, each format, an unchanged confirm, Cancel and Apply; the records
// it answers and the 1025 messages its owner gets; and its picture.
#include <gtest/gtest.h>

#include <functional>

#include "bramwick/bramwick.h"
#include "gdi/render.h"
#include "testkit/testkit.h"
#include "window/system.h"

namespace {

using namespace bramwick;

// The owner: counts 1025 and keeps the dialog's records as they were then.
struct Owner {
  HWND hwnd = nullptr;
  int applies = 0;
  // Copies made while the message is handled, because a later Cancel may change the dialog's own
  // records and the dialog itself is gone once Play returns.
  std::vector<tagBRAMWICK> seen;
};
Owner* g_owner = nullptr;

// The dialog passes its own address in wParam, so its records are read back through GetColumn
// before this returns 1. While g_owner is null, as during window creation and destruction, even
// 1025 goes to the default procedure.
LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kApplyMessage && g_owner) {
    auto* dialog = reinterpret_cast<CBramwick*>(w);
    ++g_owner->applies;
    // Emptied at each message, so that seen holds the state of the latest one and not a running
    // total.
    g_owner->seen.clear();
    for (int i = 0; i < dialog->GetColumnsCount(); ++i) {
      tagBRAMWICK c{};
      dialog->GetColumn(i, &c);
      g_owner->seen.push_back(c);
    }
    return 1;
  }
  return DefWindowProcA(h, m, w, l);
}

// Builds a record by field order, so a change in the order of tagBRAMWICK's fields breaks this.
// The fifth field is derived: codes 1 and 2 give 3, any other code gives itself. Column("Address",
// 2, 3, 4, 4) therefore yields code 2, decimals 3, 0, 3, position 4, scaled 0, id 4 and a final 1.
tagBRAMWICK Column(const char* title, int code, int decimals, int position, int id, int scaled = 0) {
  return tagBRAMWICK{RegisterTitle(title), code, decimals, 0, code == 1 || code == 2 ? 3 : code, position, scaled, id,
                     id > 1 ? 1 : 0};
}

class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &OwnerProc;
    wc.lpszClassName = "BramwickTestOwner";
    // Runs before each test, so from the second test on the name is already registered. The result
    // is not checked; what has to succeed is the window creation below.
    RegisterClassA(&wc);
    owner_.hwnd = CreateWindowExA(0, "BramwickTestOwner", "Hot spots", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 420,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_.hwnd, nullptr);
    g_owner = &owner_;
  }
  void TearDown() override {
    // The script holds references to locals of a Play call that has ended, so it is dropped before
    // anything else is torn down.
    window::SetModalScript(nullptr);
    g_owner = nullptr;
    DestroyWindow(owner_.hwnd);
  }
  // Runs the dialog over four columns given out of order; `act` plays the
  // user once the dialog is up, then `close` (OK, Cancel) is clicked.
  int Play(const std::function<void(HWND)>& act, int close, std::vector<tagBRAMWICK>* out) {
    CBramwick dialog(owner_.hwnd);
    dialog.SetColumn(Column("CPU %", 4, 2, 3, 3));
    dialog.SetColumn(Column("Module", 0, 3, 1, 1));
    dialog.SetColumn(Column("Address", 2, 3, 4, 4));
    dialog.SetColumn(Column("Samples(1)", 1, 3, 2, 2, 1));
    // The columns went in with ids 3, 1, 4, 2. Sorting makes the list rows 0 to 3 Module,
    // Samples(1), CPU %, Address, and the cases pick rows by these indexes.
    dialog.SortByID();
    bool done = false;
    window::SetModalScript([&](HWND dlg) {
      if (done) return;
      // Set before act runs, so that if the script is called again, even from within one of act's
      // own clicks, the user's steps are not played twice.
      done = true;
      act(dlg);
      window::input::ClickButton(GetDlgItem(dlg, close));
    });
    // Returns only after the script's closing click: 1 for OK and 0 for Cancel, as the cases
    // expect. The records are read after it, so they show what Cancel put back.
    int answer = dialog.Run();
    out->clear();
    for (int i = 0; i < dialog.GetColumnsCount(); ++i) {
      tagBRAMWICK c{};
      EXPECT_TRUE(dialog.GetColumn(i, &c));
      out->push_back(c);
    }
    tagBRAMWICK none{};
    // The index one past the end must be refused, which proves that the loop above saw the whole
    // range.
    EXPECT_FALSE(dialog.GetColumn(dialog.GetColumnsCount(), &none));
    return answer;
  }
  static std::vector<std::string> Titles(const std::vector<tagBRAMWICK>& cs) {
    std::vector<std::string> out;
    for (const tagBRAMWICK& c : cs) out.push_back(TitleText(c.title));
    return out;
  }
  // Serves the column list as well as the format and decimals lists; the index counts from 0 in
  // each.
  static void Pick(HWND dlg, int id, int index) { window::input::ChooseListItem(GetDlgItem(dlg, id), index); }
  static void Press(HWND dlg, int id) { window::input::ClickButton(GetDlgItem(dlg, id)); }

  Owner owner_;
};

TEST(LayoutRecord, NineWordsWithATitleHandle) {
  EXPECT_EQ(sizeof(tagBRAMWICK), 36u);
  std::uint32_t a = RegisterTitle("Samples(2)"), b = RegisterTitle("Samples(2)");
  EXPECT_EQ(a, b) << "one handle per text";
  EXPECT_NE(RegisterTitle("Other"), a);
  EXPECT_EQ(TitleText(a), "Samples(2)");
  EXPECT_EQ(TitleText(0), "");
  // A number that was not handed out as a handle reads as empty text, the same as 0.
  EXPECT_EQ(TitleText(0xFFFFFF), "");
}

// Plays each case on a fresh dialog. OK answers 1 and sends one message, Cancel answers 0 and
// sends none, and Apply followed by Cancel answers 0 but has still sent one. The case that moves
// Module picks it once and presses Down twice, expecting it to go from row 0 to row 2, so the
// selection has to travel with the moved column.
TEST_F(Layout, ScriptedEditsComeBackInTheRecordsAndThrough1025) {
  struct Case {
    const char* what;
    std::function<void(HWND)> act;
    int close;
    int answer;
    int applies;
    std::vector<std::string> order;
    std::function<void(const std::vector<tagBRAMWICK>&)> check;
  };
  const std::vector<std::string> original = {"Module", "Samples(1)", "CPU %", "Address"};
  // clang-format off
  const Case cases[] = {
      {"an unchanged confirm", [](HWND) {}, IDOK, 1, 1, original,
       [](const std::vector<tagBRAMWICK>& cs) {
         // Positions count from 1 while the records are indexed from 0.
         for (int i = 0; i < 4; ++i) EXPECT_EQ(cs[static_cast<std::size_t>(i)].position, i + 1);
         EXPECT_EQ(cs[2].formatCode, 4);
         EXPECT_EQ(cs[2].decimals, 2);
         EXPECT_EQ(cs[1].scaled, 1);
         EXPECT_EQ(cs[0].hidden, 0);
       }},
      {"move CPU % up", [](HWND d) { Pick(d, kList, 2); Press(d, kUp); }, IDOK, 1, 1,
       {"Module", "CPU %", "Samples(1)", "Address"},
       [](const std::vector<tagBRAMWICK>& cs) {
         // The id stays with its column while the position follows the row: CPU % keeps id 3 and
         // goes from position 3 to 2, and Samples(1) goes from 2 to 3.
         EXPECT_EQ(cs[1].columnId, 3);
         EXPECT_EQ(cs[1].position, 2);
         EXPECT_EQ(cs[2].position, 3);
       }},
      {"move Module down twice", [](HWND d) { Pick(d, kList, 0); Press(d, kDown); Press(d, kDown); }, IDOK, 1, 1,
       {"Samples(1)", "CPU %", "Module", "Address"}, [](const std::vector<tagBRAMWICK>&) {}},
      {"hide Address", [](HWND d) { Pick(d, kList, 3); Press(d, kShown); }, IDOK, 1, 1, original,
       [](const std::vector<tagBRAMWICK>& cs) { EXPECT_EQ(cs[3].hidden, 1); }},
      {"scale CPU %", [](HWND d) { Pick(d, kList, 2); Press(d, kScale); }, IDOK, 1, 1, original,
       [](const std::vector<tagBRAMWICK>& cs) { EXPECT_EQ(cs[2].scaled, 1); }},
      {"unscale Samples", [](HWND d) { Pick(d, kList, 1); Press(d, kScale); }, IDOK, 1, 1, original,
       [](const std::vector<tagBRAMWICK>& cs) { EXPECT_EQ(cs[1].scaled, 0); }},
      {"whole number", [](HWND d) { Pick(d, kList, 0); Pick(d, kFormat, 1); }, IDOK, 1, 1, original,
       [](const std::vector<tagBRAMWICK>& cs) { EXPECT_EQ(cs[0].formatCode, 1); }},
      {"hexadecimal", [](HWND d) { Pick(d, kList, 2); Pick(d, kFormat, 2); }, IDOK, 1, 1, original,
       [](const std::vector<tagBRAMWICK>& cs) { EXPECT_EQ(cs[2].formatCode, 2); }},
      {"real with four decimals", [](HWND d) { Pick(d, kList, 1); Pick(d, kFormat, 3); Pick(d, kDecimals, 4); }, IDOK,
       1, 1, original,
       [](const std::vector<tagBRAMWICK>& cs) {
         // The row picked in the format list is not always the code stored: row 3 gives 4 and row
         // 0 gives 32, while rows 1 and 2 give 1 and 2.
         EXPECT_EQ(cs[1].formatCode, 4);
         EXPECT_EQ(cs[1].decimals, 4);
       }},
      {"general drops a format", [](HWND d) { Pick(d, kList, 3); Pick(d, kFormat, 0); }, IDOK, 1, 1, original,
       [](const std::vector<tagBRAMWICK>& cs) { EXPECT_EQ(cs[3].formatCode, 32); }},
      {"cancel puts everything back", [](HWND d) { Pick(d, kList, 0); Press(d, kShown); Press(d, kDown); }, IDCANCEL,
       0, 0, original, [](const std::vector<tagBRAMWICK>& cs) { EXPECT_EQ(cs[0].hidden, 0); }},
      {"apply then cancel", [](HWND d) { Pick(d, kList, 3); Press(d, kShown); Press(d, kApply); }, IDCANCEL, 0, 1,
       original, [](const std::vector<tagBRAMWICK>& cs) { EXPECT_EQ(cs[3].hidden, 0); }},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One owner serves all cases, and a Cancel sends no message that would refresh seen, so
    // leftovers of the case before must be cleared here.
    owner_.applies = 0;
    owner_.seen.clear();
    std::vector<tagBRAMWICK> records;
    EXPECT_EQ(Play(c.act, c.close, &records), c.answer);
    EXPECT_EQ(owner_.applies, c.applies);
    EXPECT_EQ(Titles(records), c.order);
    c.check(records);
    // Compared for confirms only. A plain Cancel leaves seen empty, and after Apply then Cancel it
    // holds the applied state while the records hold the restored one.
    if (c.answer == 1) {
      ASSERT_EQ(owner_.seen.size(), records.size());
      EXPECT_EQ(Titles(owner_.seen), c.order) << "1025 carried the records as confirmed";
    }
  }
}

// The dialog as the user sees it, with a column selected.
TEST_F(Layout, Picture) {
  std::string path = testkit::ProgramFolder() + "/../column_layout_dialog.png";
  bool written = false;
  gdi::Image img;
  POINT okFace{0, 0};
  int listTop = 0, listBottom = 0, listX = 0;
  std::vector<tagBRAMWICK> records;
  Play(
      [&](HWND d) {
        // Hides Address first, then goes back to the third row, so that the picture shows a hidden
        // column and a selected one at once.
        Pick(d, kList, 2);
        Pick(d, kList, 3);
        Press(d, kShown);
        Pick(d, kList, 2);
        std::string error;
        written = gdi::SnapshotWindow(d, path, &error);
        EXPECT_TRUE(written) << error;
        // The picture is taken within the script because the dialog is up only while Run is. This
        // copy in memory is the one whose pixels are tested below.
        img = gdi::RenderWindow(d);
        // Where the selected row, the OK button and the Shown tick box are, in the picture.
        RECT dialog, list, ok;
        GetWindowRect(d, &dialog);
        GetWindowRect(GetDlgItem(d, kList), &list);
        GetWindowRect(GetDlgItem(d, IDOK), &ok);
        // Added to y coordinates only. If the image were 20 pixels taller than the window's
        // rectangle, a list starting 50 pixels down in the window would start at 70 in the
        // picture.
        const int dy = img.height - (dialog.bottom - dialog.top);  // the caption stands above the window's rectangle
        listTop = list.top - dialog.top + dy;
        listBottom = list.bottom - dialog.top + dy;
        // The scan below reads a single column of pixels, 12 in from the list's right edge.
        listX = list.right - dialog.left - 12;
        okFace = POINT{ok.left - dialog.left + 4, ok.top - dialog.top + 4 + dy};
      },
      IDCANCEL, &records);
  ASSERT_TRUE(written);
  EXPECT_GT(img.width, 300);
  EXPECT_GT(img.height, 200);
  // The selected column (the third) is the only highlighted band of the list, below its first rows.
  int first = -1, rows = 0;
  // Counts every highlighted pixel down that column, whether or not they adjoin, so a second
  // highlighted row would raise the count. With none found, first stays -1 and the next check
  // fails.
  for (int y = listTop; y < listBottom; ++y)
    if (img.At(listX, y) == GetSysColor(COLOR_HIGHLIGHT)) {
      if (first < 0) first = y;
      ++rows;
    }
  EXPECT_GT(first, listTop + 20) << "below the first two rows";
  // Together with the next line this accepts a band of 9 to 29 pixels.
  EXPECT_GT(rows, 8) << "a whole row highlighted";
  EXPECT_LT(rows, 30) << "one row only";
  EXPECT_EQ(img.At(okFace.x, okFace.y), GetSysColor(COLOR_BTNFACE)) << "a button face";
}

}  // namespace
