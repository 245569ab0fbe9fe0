// The toolbar: bitmap strips, the string pool, buttons and their states,
// check groups acting as radio buttons, commands to the owner, and the
// tooltip text asked of the parent with the button's command as idFrom after
// the initial delay (on a manual clock).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "controls/commctrl.h"
#include "controls/models.h"
#include "gdi/render.h"
#include "recorder.h"
#include "window/system.h"

namespace {

using testing_support::Event;
using testing_support::Recorder;

// A toolbar with six buttons on a recording parent, shared by most tests here. The parent is
// declared first because the constructor body needs its window; destroying the parent window also
// destroys the toolbar, so there is no destructor.
struct Bar {
  Recorder parent{600, 100};
  HWND hwnd;
  explicit Bar(DWORD style = 0x50801900) {
    hwnd = CreateWindowExA(0, TOOLBARCLASSNAME, "", style, 0, 0, 600, 30, parent.hwnd(), reinterpret_cast<HMENU>(59392),
                           nullptr, nullptr);
    // The toolbar must know the size of TBBUTTON before any button is added.
    SendMessageA(hwnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageA(hwnd, TB_SETBITMAPSIZE, 0, MAKELPARAM(20, 19));
    // At the 20-pixel picture width set above, 100 pixels hold exactly five pictures.
    gdi::Image strip{100, 19, std::vector<std::uint32_t>(100 * 19, 0xFFC0C0C0)};
    for (int x = 0; x < 100; ++x) strip.pixels[9 * 100 + x] = 0xFF0000FF;  // a blue line through each
    HBITMAP bm = gdi::CreateBitmapFromImage(strip);
    TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(bm)};
    // The result is the index of the first picture added, so 0 for an empty list.
    EXPECT_EQ(SendMessageA(hwnd, TB_ADDBITMAP, 5, reinterpret_cast<LPARAM>(&add)), 0);
    // The bitmap can go at once: the paint test still finds its blue line afterwards.
    DeleteObject(bm);
    // The list ends at an empty string: the literal's own terminator follows the written \0 and
    // supplies it. The result is the index of the first new string, so two strings here make the
    // next call return 2.
    EXPECT_EQ(SendMessageA(hwnd, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("Hotspots\0Modules\0")), 0);
    EXPECT_EQ(SendMessageA(hwnd, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("Threads\0")), 2);
    SendMessageA(hwnd, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
    // Indexes 0 to 2 are the check group with texts, 3 is the separator, 4 is enabled without
    // text, and 5 has state 0 and so is disabled. The tests address buttons by these positions or
    // by their command numbers, so a change of order breaks them.
    TBBUTTON b[] = {
        {0, 32835, TBSTATE_ENABLED, 0x56, {}, 0, 0},           {1, 32836, TBSTATE_ENABLED, 0x56, {}, 0, 1},
        {2, 32837, TBSTATE_ENABLED, 0x56, {}, 0, 2},           {0, 0, 0, BTNS_SEP, {}, 0, -1},
        {3, 32840, TBSTATE_ENABLED, BTNS_AUTOSIZE, {}, 0, -1}, {4, 32841, 0, BTNS_AUTOSIZE, {}, 0, -1},
    };
    EXPECT_TRUE(SendMessageA(hwnd, TB_ADDBUTTONSA, 6, reinterpret_cast<LPARAM>(b)));
  }
  // The rectangle is in the toolbar's client coordinates, and stays all zeros if the message does
  // not fill it.
  RECT Rect(int index) {
    RECT r{};
    SendMessageA(hwnd, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // Presses and releases at the middle of the button. Both messages are sent, not posted, so their
  // effects can be checked on return without pumping.
  void Click(int index) {
    RECT r = Rect(index);
    LPARAM at = MAKELPARAM(static_cast<WORD>((r.left + r.right) / 2), static_cast<WORD>((r.top + r.bottom) / 2));
    SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(hwnd, WM_LBUTTONUP, 0, at);
  }
  bool Checked(int command) { return SendMessageA(hwnd, TB_ISBUTTONCHECKED, static_cast<WPARAM>(command), 0) != 0; }
};

TEST(Toolbar, ButtonsStatesAndStrings) {
  Bar bar;
  EXPECT_EQ(SendMessageA(bar.hwnd, TB_BUTTONCOUNT, 0, 0), 6);
  TBBUTTON out{};
  ASSERT_TRUE(SendMessageA(bar.hwnd, TB_GETBUTTON, 2, reinterpret_cast<LPARAM>(&out)));
  EXPECT_EQ(out.idCommand, 32837);
  EXPECT_EQ(out.fsStyle, 0x56);
  EXPECT_EQ(out.iString, 2);
  EXPECT_EQ(controls::ToolbarOf(bar.hwnd)->buttons[2].text, "Threads");
  EXPECT_EQ(SendMessageA(bar.hwnd, TB_GETSTATE, 32841, 0), 0);
  // An unknown command gives -1, which keeps it apart from the valid state 0 of the disabled
  // button above.
  EXPECT_EQ(SendMessageA(bar.hwnd, TB_GETSTATE, 99999, 0), -1);
  SendMessageA(bar.hwnd, TB_ENABLEBUTTON, 32841, MAKELPARAM(TRUE, 0));
  EXPECT_EQ(SendMessageA(bar.hwnd, TB_GETSTATE, 32841, 0), TBSTATE_ENABLED);
  SendMessageA(bar.hwnd, TB_CHECKBUTTON, 32840, MAKELPARAM(TRUE, 0));
  EXPECT_TRUE(bar.Checked(32840));
  // Text buttons are wider than the image-only ones; the separator is narrow.
  EXPECT_GT(bar.Rect(0).right - bar.Rect(0).left, bar.Rect(4).right - bar.Rect(4).left);
  // The 20-pixel picture plus 7 pixels.
  EXPECT_EQ(bar.Rect(4).right - bar.Rect(4).left, 27);
  EXPECT_EQ(bar.Rect(3).right - bar.Rect(3).left, 8);
  EXPECT_EQ(SendMessageA(bar.hwnd, TB_GETEXTENDEDSTYLE, 0, 0), static_cast<LRESULT>(TBSTYLE_EX_MIXEDBUTTONS));
}

TEST(Toolbar, CheckGroupActsAsRadioButtonsAndCommandsGoToTheOwner) {
  Bar bar;
  struct Step {
    int click;  // button index
    std::vector<int> checked;
    int command;  // 0: none sent
  };
  // The steps run on one toolbar, so each starts from the state the previous one left: the
  // disabled click in the fourth expects 32837 still checked from the third.
  const Step steps[] = {
      {0, {32835}, 32835}, {2, {32837}, 32837}, {2, {32837}, 32837},  // a checked group button stays checked
      {5, {32837}, 0},                                                // disabled: nothing
      {1, {32836}, 32836},
  };
  for (const auto& s : steps) {
    // Drops the events of earlier steps, so that the count of one below belongs to this click
    // alone.
    bar.parent.Clear();
    bar.Click(s.click);
    for (int c : {32835, 32836, 32837}) {
      bool want = std::find(s.checked.begin(), s.checked.end(), c) != s.checked.end();
      EXPECT_EQ(bar.Checked(c), want) << "click " << s.click << " button " << c;
    }
    if (s.command) {
      ASSERT_EQ(bar.parent.events.size(), 1u);
      EXPECT_EQ(bar.parent.events[0].message, static_cast<UINT>(WM_COMMAND));
      EXPECT_EQ(bar.parent.events[0].id, static_cast<UINT_PTR>(s.command));
      EXPECT_EQ(bar.parent.events[0].code, BN_CLICKED);
      EXPECT_EQ(bar.parent.events[0].from, bar.hwnd);
    } else {
      EXPECT_TRUE(bar.parent.events.empty());
    }
  }
}

TEST(Toolbar, TooltipTextIsAskedOfTheParentAfterTheDelay) {
  // The manual clock is installed before the toolbar exists and stands still until Advance is
  // called, so the delay does not depend on the speed of the machine.
  auto clock = std::make_shared<window::ManualClock>(1000);
  window::SetClock(clock);
  {
    // The inner scope destroys the toolbar and its parent while the manual clock is still
    // installed.
    Bar bar;
    HWND tip = reinterpret_cast<HWND>(SendMessageA(bar.hwnd, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tip, nullptr);
    // Six buttons less the separator; the disabled button counts as a tool too.
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 5);
    // Runs inside the notification, so the text written to szText is there when the tooltip reads
    // the record back. Other notifications pass untouched.
    bar.parent.onEvent = [&](Event& e, LPARAM l) {
      if (e.code != TTN_NEEDTEXTA) return;
      auto* di = reinterpret_cast<NMTTDISPINFOA*>(l);
      std::strcpy(di->szText, e.id == 32836 ? "Group by module" : "other");
    };
    RECT r = bar.Rect(1);
    SendMessageA(bar.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(r.left + 3), static_cast<WORD>(r.top + 3)));
    window::PumpUntilIdle();
    EXPECT_TRUE(bar.parent.events.empty());  // not before the delay
    // Moves the clock from 1000 to 1499, one short of the 500 delay; the next single step reaches
    // it exactly.
    clock->Advance(499);
    window::PumpUntilIdle();
    EXPECT_TRUE(bar.parent.events.empty());
    clock->Advance(1);
    window::PumpUntilIdle();
    ASSERT_FALSE(bar.parent.events.empty());
    EXPECT_EQ(bar.parent.events[0].code, TTN_NEEDTEXTA);
    EXPECT_EQ(bar.parent.events[0].id, 32836u);
    EXPECT_TRUE(controls::TooltipOf(tip)->shown);
    EXPECT_EQ(controls::TooltipOf(tip)->shownText, "Group by module");
    // A click hides the tip.
    bar.Click(1);
    EXPECT_FALSE(controls::TooltipOf(tip)->shown);
  }
  window::SetClock(nullptr);
}

// An idle update sets every button's state again on each pass: a state set
// to what it is leaves nothing to paint, so the pump comes to rest; a change
// repaints.
TEST(Toolbar, OnlyAStateThatChangesAsksForAPaint) {
  // Checks 32840 first, so that the rows setting it to checked change nothing. The cases share
  // this toolbar and their order matters: the rows without effect come before those that alter the
  // same buttons, such as 32841, which is disabled again before it is enabled.
  Bar bar;
  SendMessageA(bar.hwnd, TB_CHECKBUTTON, 32840, MAKELPARAM(TRUE, 0));
  struct Case {
    const char* what;
    UINT message;
    WPARAM command;
    LPARAM value;
    bool repaints;
  };
  // clang-format off
  const Case cases[] = {
      {"enabled again",       TB_ENABLEBUTTON, 32835, MAKELPARAM(TRUE, 0),  false},
      {"disabled again",      TB_ENABLEBUTTON, 32841, MAKELPARAM(FALSE, 0), false},
      {"checked again",       TB_CHECKBUTTON,  32840, MAKELPARAM(TRUE, 0),  false},
      {"unchecked again",     TB_CHECKBUTTON,  32835, MAKELPARAM(FALSE, 0), false},
      {"the same state",      TB_SETSTATE,     32840, TBSTATE_ENABLED | TBSTATE_CHECKED, false},
      {"shown again",         TB_HIDEBUTTON,   32836, MAKELPARAM(FALSE, 0), false},
      {"enabled",             TB_ENABLEBUTTON, 32841, MAKELPARAM(TRUE, 0),  true},
      {"unchecked",           TB_CHECKBUTTON,  32840, MAKELPARAM(FALSE, 0), true},
      {"pressed",             TB_PRESSBUTTON,  32835, MAKELPARAM(TRUE, 0),  true},
      {"another state",       TB_SETSTATE,     32837, TBSTATE_ENABLED | TBSTATE_CHECKED, true},
      {"hidden",              TB_HIDEBUTTON,   32836, MAKELPARAM(TRUE, 0),  true},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Pumping paints whatever the previous case left invalid. Without this, an old update region
    // would pass for a repaint caused by the current message.
    window::PumpUntilIdle();
    RECT update{};
    ASSERT_FALSE(GetUpdateRect(bar.hwnd, &update, FALSE)) << c.what << ": painted before";
    // The message reports success even when the state was already the one asked for; only the
    // update region tells the two apart.
    EXPECT_TRUE(SendMessageA(bar.hwnd, c.message, c.command, c.value)) << c.what;
    EXPECT_EQ(GetUpdateRect(bar.hwnd, &update, FALSE) != FALSE, c.repaints) << c.what;
  }
}

TEST(Toolbar, PaintsImagesAndTheCheckedButton) {
  Bar bar;
  SendMessageA(bar.hwnd, TB_CHECKBUTTON, 32835, MAKELPARAM(TRUE, 0));
  gdi::Image img = gdi::RenderWindow(bar.parent.hwnd());
  RECT r = bar.Rect(4);
  // The image's blue line, shifted by the button's 4-pixel margin; the grey
  // of the strip shows the button face.
  int iy = r.top + (r.bottom - r.top - 19) / 2;
  // The probe is 5 pixels into the picture, on row 9 where the strip has its line; the next one,
  // on row 3, meets only grey.
  EXPECT_EQ(img.At(r.left + 4 + 5, iy + 9), RGB(0, 0, 255));
  EXPECT_EQ(img.At(r.left + 4 + 5, iy + 3), GetSysColor(COLOR_BTNFACE));
  // The disabled button shows its line embossed: shadow over highlight.
  RECT d = bar.Rect(5);
  int dy = d.top + (d.bottom - d.top - 19) / 2;
  EXPECT_EQ(img.At(d.left + 4 + 5, dy + 9), GetSysColor(COLOR_BTNSHADOW));
  // The highlight copy lies one pixel below the shadow, so it shows on row 10, just under the
  // line.
  EXPECT_EQ(img.At(d.left + 4 + 5, dy + 10), GetSysColor(COLOR_BTNHIGHLIGHT));
  // A checked flat button has a sunken edge: shadow on its top-left.
  RECT c = bar.Rect(0);
  // Probed 5 pixels along the top edge, away from the corner.
  EXPECT_EQ(img.At(c.left + 5, c.top), GetSysColor(COLOR_BTNSHADOW));
}

}  // namespace

namespace {

TEST(ToolbarStrip, ANarrowLastPictureStillCountsAsAnImage) {
  Recorder parent{600, 100};
  HWND hwnd = CreateWindowExA(0, TOOLBARCLASSNAME, "", 0x50801900, 0, 0, 600, 30, parent.hwnd(),
                              reinterpret_cast<HMENU>(59392), nullptr, nullptr);
  SendMessageA(hwnd, TB_SETBITMAPSIZE, 0, MAKELPARAM(20, 19));
  // Three pictures of 20, 20 and 16 pixels.
  gdi::Image strip{56, 19, std::vector<std::uint32_t>(56 * 19, 0xFFC0C0C0)};
  // Marks only the narrow third picture, which covers columns 40 to 55.
  for (int x = 40; x < 56; ++x) strip.pixels[9 * 56 + x] = 0xFFFF0000;
  HBITMAP bm = gdi::CreateBitmapFromImage(strip);
  TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(bm)};
  // The strip holds two whole pictures and 16 pixels of a third. Asked for three, the toolbar
  // counts the partial one as well, so the list has 3 images.
  EXPECT_EQ(SendMessageA(hwnd, TB_ADDBITMAP, 3, reinterpret_cast<LPARAM>(&add)), 0);
  DeleteObject(bm);
  const controls::ToolbarModel* model = controls::ToolbarOf(hwnd);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(model->images), 3);
  // Asked for more than the strip holds in part: only the whole ones.
  HBITMAP again = gdi::CreateBitmapFromImage(strip);
  TBADDBITMAP second{nullptr, reinterpret_cast<UINT_PTR>(again)};
  // The new pictures start at index 3. Of the five requested only the two whole ones are added, so
  // the list grows from 3 to 5 and the 16-pixel rest is left out.
  EXPECT_EQ(SendMessageA(hwnd, TB_ADDBITMAP, 5, reinterpret_cast<LPARAM>(&second)), 3);
  DeleteObject(again);
  EXPECT_EQ(ImageList_GetImageCount(model->images), 5);
  DestroyWindow(hwnd);
}

}  // namespace
