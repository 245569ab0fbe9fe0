// The smaller controls: tooltip tools and delays, status bar parts, tabs with
// a refusable change, the static splitter's layout and bar dragging, the
// owner-drawn combo box protocol, scroll-bar clicks, and the painting of the
// built-in button (group boxes leave their inside alone) and password edit,
// and the title bar a captioned top-level window is drawn with.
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

// A child window's id is passed in the menu parameter. Going through UINT_PTR widens the int to
// pointer size before the cast.
HMENU Id(int id) { return reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)); }
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

TEST(InitCommonControls, TheRecordMustNameItsSizeAndThenEveryClassIsThere) {
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
  // One byte short of the full size is enough to be turned down.
  INITCOMMONCONTROLSEX shortRecord{sizeof(INITCOMMONCONTROLSEX) - 1, ICC_WIN95_CLASSES};
  EXPECT_FALSE(InitCommonControlsEx(&shortRecord));
  // Only the list view classes are asked for, yet the loop below expects all the listed classes to
  // be registered.
  INITCOMMONCONTROLSEX lists{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&lists));
  for (const char* name : {WC_LISTVIEW, WC_HEADER, WC_TREEVIEW, TOOLBARCLASSNAME, TOOLTIPS_CLASS, STATUSCLASSNAME,
                           WC_TABCONTROL, WC_SPLITTER}) {
    WNDCLASSA info{};
    EXPECT_TRUE(GetClassInfoA(nullptr, name, &info)) << name;
  }
}

TEST(Tooltip, ToolsDelaysWidthAndSubclassedRelay) {
  auto clock = std::make_shared<window::ManualClock>(0);
  // With a manual clock the delays pass only when the test advances it, so nothing here waits or
  // depends on the speed of the machine. It is set before any window is created.
  window::SetClock(clock);
  {
    Recorder parent;
    HWND target =
        CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, parent.hwnd(), Id(5), nullptr, nullptr);
    HWND tip = CreateWindowExA(0, TOOLTIPS_CLASS, "", WS_POPUP, 0, 0, 0, 0, parent.hwnd(), nullptr, nullptr, nullptr);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND says that uId is a window handle, and TTF_SUBCLASS lets the tip watch that
    // window's mouse messages, so no relaying by the parent is needed.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = parent.hwnd();
    ti.uId = reinterpret_cast<UINT_PTR>(target);
    ti.lpszText = const_cast<char*>("A fixed text");
    ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    // The initial delay of 300 ms is what the clock is advanced by further down, exactly.
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 300);
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 300);
    // The answer is the previous maximum width, and -1 means there was no limit.
    EXPECT_EQ(SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 120), -1);
    EXPECT_EQ(SendMessageA(tip, TTM_GETMAXTIPWIDTH, 0, 0), 120);
    // The mouse over the subclassed tool window reaches the tip by itself.
    SendMessageA(target, WM_MOUSEMOVE, 0, At(5, 5));
    clock->Advance(300);
    // Advancing the clock only makes the timer due. Pumping the messages is what lets it run and
    // show the tip.
    window::PumpUntilIdle();
    ASSERT_TRUE(controls::TooltipOf(tip)->shown);
    EXPECT_EQ(controls::TooltipOf(tip)->shownText, "A fixed text");
    RECT r;
    GetWindowRect(tip, &r);
    // The window may be up to 8 pixels wider than the limit set for the text.
    EXPECT_LE(r.right - r.left, 120 + 8);  // wrapped to the maximum width
    // Parents hear TTN_SHOW; TTM_POP hides and tells TTN_POP.
    parent.Clear();
    SendMessageA(tip, TTM_POP, 0, 0);
    EXPECT_FALSE(controls::TooltipOf(tip)->shown);
    EXPECT_EQ(parent.Codes(), std::vector<UINT>{TTN_POP});
    // The auto-pop delay hides it too.
    SendMessageA(target, WM_MOUSEMOVE, 0, At(6, 6));
    // The mouse leaves and comes back without the clock moving, so the next 300 ms count from the
    // return.
    SendMessageA(target, WM_MOUSELEAVE, 0, 0);
    SendMessageA(target, WM_MOUSEMOVE, 0, At(6, 6));
    clock->Advance(300);
    window::PumpUntilIdle();
    EXPECT_TRUE(controls::TooltipOf(tip)->shown);
    // No auto-pop time was set, so the default applies, and 5000 ms has to be enough to reach it.
    clock->Advance(5000);
    window::PumpUntilIdle();
    EXPECT_FALSE(controls::TooltipOf(tip)->shown);
    // The same record serves for the removal, because the window and the id in it identify the
    // tool.
    SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    DestroyWindow(tip);
  }
  // The manual clock is taken away only after the inner block has ended and its parent window is
  // destroyed, so the tip's timers never see the change.
  window::SetClock(nullptr);
}

TEST(StatusBar, PartsTextsAndDocking) {
  Recorder parent(300, 200);
  // The bar is created with no size at all. It takes the parent's width of 300 and its bottom edge
  // by itself.
  HWND sb = CreateWindowExA(0, STATUSCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent.hwnd(), Id(1), nullptr,
                            nullptr);
  RECT r;
  GetWindowRect(sb, &r);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom, 200);  // along the bottom of the parent
  // Each number is the right edge of a part, not its width, and -1 runs to the end of the bar. The
  // parts are thus 0 to 100, 100 to 180 and 180 to 300, less any borders.
  int parts[] = {100, 180, -1};
  ASSERT_TRUE(SendMessageA(sb, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts)));
  // The part index and the drawing style share WPARAM, so the style is simply combined with the 1.
  SendMessageA(sb, SB_SETTEXTA, 1 | SBT_POPOUT, reinterpret_cast<LPARAM>("Samples: 12"));
  char buf[32] = {};
  LRESULT got = SendMessageA(sb, SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "Samples: 12");
  // The answer carries two values: the text length in the low word, 11 for this text, and the
  // drawing style in the high word.
  EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(got)), 11);
  EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(got)), SBT_POPOUT);
  RECT part;
  ASSERT_TRUE(SendMessageA(sb, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&part)));
  EXPECT_EQ(part.right, 300);
  // With three parts the last index is 2, so setting part 5 fails.
  EXPECT_FALSE(SendMessageA(sb, SB_SETTEXTA, 5, reinterpret_cast<LPARAM>("x")));
  // The parent grows; passing its WM_SIZE on re-docks the bar.
  SetWindowPos(parent.hwnd(), nullptr, 0, 0, 400, 250, SWP_NOMOVE | SWP_NOZORDER);
  SendMessageA(sb, WM_SIZE, 0, MAKELPARAM(400, 250));
  GetWindowRect(sb, &r);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom, 250);
}

TEST(Tab, ClickChangesTheSelectionUnlessRefused) {
  Recorder parent;
  HWND tab = CreateWindowExA(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, parent.hwnd(), Id(7), nullptr,
                             nullptr);
  for (const char* t : {"General", "Events", "Advanced"}) {
    TCITEMA it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<char*>(t);
    // The current count is used as the index, so each tab is appended and the order stays General,
    // Events, Advanced.
    SendMessageA(tab, TCM_INSERTITEMA, static_cast<WPARAM>(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0)),
                 reinterpret_cast<LPARAM>(&it));
  }
  // The first tab is selected on its own; no message has set a selection yet.
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);
  RECT r;
  // The rectangle is asked for instead of assumed, since a tab's width depends on its caption.
  ASSERT_TRUE(SendMessageA(tab, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)));
  int selAtChanging = -2;
  parent.onEvent = [&](Event& e, LPARAM) {
    // Reads the selection while the question is being put. It must still be the old one, because
    // the parent can refuse.
    if (e.code == TCN_SELCHANGING) selAtChanging = static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0));
  };
  SendMessageA(tab, WM_LBUTTONDOWN, MK_LBUTTON, At(r.left + 3, r.top + 3));
  EXPECT_EQ(parent.Codes(), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
  EXPECT_EQ(selAtChanging, 0);
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 2);
  parent.answers[TCN_SELCHANGING] = 1;
  parent.Clear();
  // Now the parent refuses. The click on tab 1 asks once, no TCN_SELCHANGE follows, and tab 2
  // stays selected.
  ASSERT_TRUE(SendMessageA(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)));
  SendMessageA(tab, WM_LBUTTONDOWN, MK_LBUTTON, At(r.left + 3, r.top + 3));
  EXPECT_EQ(parent.Codes(), std::vector<UINT>{TCN_SELCHANGING});
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 2);
}

TEST(Splitter, PanesLaidOutAndTheBarDragged) {
  Recorder parent(400, 300);
  // One row and two columns, so the panes have the ids kSplitterFirstPane and the one after it.
  SPLITTERCREATE sc{1, 2};
  HWND sp =
      CreateWindowExA(0, WC_SPLITTER, "", WS_CHILD | WS_VISIBLE, 0, 0, 407, 300, parent.hwnd(), Id(10), nullptr, &sc);
  // Both panes are created 1 by 1, as the splitter sizes them when the layout is recalculated.
  HWND left =
      CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, sp, Id(kSplitterFirstPane), nullptr, nullptr);
  HWND right = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, sp, Id(kSplitterFirstPane + 1),
                               nullptr, nullptr);
  // Column 0 gets an ideal width of 150. The layout message after it is what applies the width to
  // the panes.
  SendMessageA(sp, SPM_SETCOLUMNINFO, 0, 150);
  SendMessageA(sp, SPM_RECALCLAYOUT, 0, 0);
  RECT l, r;
  GetClientRect(left, &l);
  GetWindowRect(right, &r);
  // The total of 407 splits into 150 for the left pane, 7 for the bar and 250 for the right pane.
  EXPECT_EQ(l.right, 150);
  EXPECT_EQ(l.bottom, 300);
  EXPECT_EQ(r.left, 157);  // after the 7-pixel bar
  EXPECT_EQ(r.right, 407);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(sp, SPM_GETPANE, 0, 1)), right);
  // Drag the bar from 153 to 203: the tracker follows, the panes move on release.
  SendMessageA(sp, WM_LBUTTONDOWN, MK_LBUTTON, At(153, 100));
  // The splitter holds the mouse capture during a drag, so moves still reach it when the pointer
  // is over a pane.
  EXPECT_EQ(GetCapture(), sp);
  EXPECT_EQ(controls::SplitterOf(sp)->tracking, 0);
  SendMessageA(sp, WM_MOUSEMOVE, MK_LBUTTON, At(203, 100));
  // The press at 153 was 3 pixels into the bar, which starts at 150. That offset is kept, so the
  // pointer at 203 puts the bar's edge at 200.
  EXPECT_EQ(controls::SplitterOf(sp)->trackAt, 200);
  SendMessageA(sp, WM_LBUTTONUP, 0, At(203, 100));
  EXPECT_EQ(GetCapture(), nullptr);
  GetClientRect(left, &l);
  EXPECT_EQ(l.right, 200);
  // The second column gets what is left: 407 less the 200 of the first column and the 7 of the
  // bar.
  EXPECT_EQ(SendMessageA(sp, SPM_GETCOLUMNINFO, 1, 0), 407 - 207);
  // Escape puts the bar back.
  SendMessageA(sp, WM_LBUTTONDOWN, MK_LBUTTON, At(203, 100));
  SendMessageA(sp, WM_MOUSEMOVE, MK_LBUTTON, At(300, 100));
  // No release is sent. Escape alone ends the drag, and the left pane keeps its 200 pixels
  // although the tracker had moved on.
  SendMessageA(sp, WM_KEYDOWN, VK_ESCAPE, 0);
  GetClientRect(left, &l);
  EXPECT_EQ(l.right, 200);
  // Pane commands go on to the splitter's parent.
  parent.Clear();
  // Sent by hand, as a control in the pane would do it. The parent has to receive the pane's own
  // id, not the splitter's id of 10.
  SendMessageA(sp, WM_COMMAND, MAKEWPARAM(kSplitterFirstPane, 0), reinterpret_cast<LPARAM>(left));
  ASSERT_EQ(parent.events.size(), 1u);
  EXPECT_EQ(parent.events[0].id, static_cast<UINT_PTR>(kSplitterFirstPane));
}

// A parent that answers the owner-draw protocol and records its calls.
struct OwnerDrawParent {
  Recorder base;
  std::vector<std::pair<UINT, UINT>> measured;  // (itemID, CtlType)
  std::vector<DRAWITEMSTRUCT> drawn;
  // A subclass procedure is a plain function, so the object comes in through the reference data.
  // The two owner-draw messages are answered here; the rest goes on to the recorder's window,
  // which still logs commands and notifications.
  static LRESULT Sub(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR ref) {
    auto* self = reinterpret_cast<OwnerDrawParent*>(ref);
    if (m == WM_MEASUREITEM) {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      self->measured.push_back({mi->itemID, mi->CtlType});
      // An item id of -1 asks for the height of the selection field and other ids for that of a
      // list row. The different answers, 18 and 16, let the sizes below show which one was used.
      mi->itemHeight = mi->itemID == static_cast<UINT>(-1) ? 18 : 16;
      return TRUE;
    }
    if (m == WM_DRAWITEM) {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      // The record is copied because the pointer is good only during the message. The device
      // context in the copy must not be used later.
      self->drawn.push_back(*di);
      HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
      FillRect(di->hDC, &di->rcItem, b);
      DeleteObject(b);
      return TRUE;
    }
    return DefSubclassProc(h, m, w, l);
  }
  // The object's address is stored with the window, so the object must stay where it is for as
  // long as the subclass is installed.
  OwnerDrawParent() { SetWindowSubclass(base.hwnd(), Sub, 1, reinterpret_cast<DWORD_PTR>(this)); }
  // Runs before the base member is destroyed, so the window is still there to take the subclass
  // off, and no later message can reach a dead object.
  ~OwnerDrawParent() { RemoveWindowSubclass(base.hwnd(), Sub, 1); }
};

TEST(ComboBox, OwnerDrawProtocolAndDropDown) {
  OwnerDrawParent parent;
  // The height of 396 given here is not the height of the field, which comes out at 24 below.
  HWND cb =
      CreateWindowExA(0, "ComboBox", "", 0x50A10013, 60, 4, 198, 396, parent.base.hwnd(), Id(59648), nullptr, nullptr);
  ASSERT_NE(cb, nullptr);
  // Both questions come during creation, the field first and then item 0, although the combo has
  // no items yet. One row height then serves for the whole list.
  EXPECT_EQ(parent.measured,
            (std::vector<std::pair<UINT, UINT>>{{static_cast<UINT>(-1), ODT_COMBOBOX}, {0u, ODT_COMBOBOX}}));
  RECT wr;
  GetWindowRect(cb, &wr);
  // The field's 18 pixels plus 6 give 24, and this stays so while the list is dropped.
  EXPECT_EQ(wr.bottom - wr.top, 18 + 6);  // only the selection field
  for (const char* t : {"Process", "Thread", "Module"})
    SendMessageA(cb, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t));
  // The data is attached to item 1, the one selected next, and has to turn up in its draw request.
  SendMessageA(cb, CB_SETITEMDATA, 1, 4242);
  SendMessageA(cb, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(SendMessageA(cb, CB_SETDROPPEDWIDTH, 300, 0), 300);
  EXPECT_EQ(SendMessageA(cb, CB_GETDROPPEDWIDTH, 0, 0), 300);
  SendMessageA(cb, CB_SETEXTENDEDUI, TRUE, 0);
  EXPECT_EQ(SendMessageA(cb, CB_GETEXTENDEDUI, 0, 0), TRUE);
  parent.drawn.clear();
  InvalidateRect(cb, nullptr, TRUE);
  // UpdateWindow paints at once, so the draw requests are complete when the next line counts them.
  // While closed, the combo asks only for the field, which shows the selected item.
  UpdateWindow(cb);
  ASSERT_EQ(parent.drawn.size(), 1u);
  EXPECT_EQ(parent.drawn[0].itemID, 1u);
  EXPECT_EQ(parent.drawn[0].itemData, 4242u);
  EXPECT_TRUE(parent.drawn[0].itemState & ODS_COMBOBOXEDIT);
  EXPECT_EQ(parent.drawn[0].itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(parent.drawn[0].hwndItem, cb);
  // A click drops the list (CBN_DROPDOWN first), a click on an item picks it.
  parent.base.Clear();
  SendMessageA(cb, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 5));
  EXPECT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
  ASSERT_FALSE(parent.base.events.empty());
  EXPECT_EQ(parent.base.events[0].code, CBN_DROPDOWN);
  // The list is a window of its own, the top-level's topmost child, right
  // below the field and as wide as asked; the combo stays the field.
  const controls::ComboModel* model = controls::ComboOf(cb);
  ASSERT_NE(model, nullptr);
  HWND list = model->list;
  ASSERT_TRUE(IsWindow(list));
  EXPECT_EQ(GetParent(list), parent.base.hwnd());
  // The first child in the order is the topmost one, so the list lies above its siblings.
  EXPECT_EQ(GetWindow(parent.base.hwnd(), GW_CHILD), list);
  RECT lr;
  GetWindowRect(list, &lr);
  GetWindowRect(cb, &wr);
  EXPECT_EQ(wr.bottom - wr.top, 18 + 6);
  EXPECT_EQ(lr.left, wr.left);
  EXPECT_EQ(lr.top, wr.bottom);
  EXPECT_EQ(lr.right - lr.left, 300);
  // Three rows of 16 and a frame line at the top and bottom make 50 pixels.
  EXPECT_EQ(lr.bottom - lr.top, 3 * 16 + 2);
  parent.drawn.clear();
  // The field is repainted before the list, which fixes the order of the records: the field is 0
  // and the items 0, 1 and 2 are 1, 2 and 3. Record 2 is therefore the selected item 1.
  for (HWND w : {cb, list}) {
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
  }
  ASSERT_EQ(parent.drawn.size(), 4u);  // the field and three items
  EXPECT_TRUE(parent.drawn[2].itemState & ODS_SELECTED);
  EXPECT_EQ(parent.drawn[3].hwndItem, cb) << "the items are the combo's";
  // The third row starts after the frame line and two rows, at 1 + 32 = 33 in the list's own
  // coordinates.
  EXPECT_EQ(parent.drawn[3].rcItem.top, 1 + 2 * 16);
  parent.base.Clear();
  // The click goes to the list window, not the combo. Its y of 37 falls in the third row, 33 to
  // 49.
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 1 + 2 * 16 + 4));  // the third item
  std::vector<UINT> codes;
  // Only commands are kept, so that other recorded events do not disturb the order being checked.
  for (const auto& e : parent.base.events)
    if (e.message == WM_COMMAND) codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<UINT>{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
  EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_FALSE(IsWindow(list)) << "closed, the list is gone";
  EXPECT_EQ(controls::ComboOf(cb)->list, nullptr);
  // Dropped again and the combo destroyed: the list goes with it.
  SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
  // The handle has to be fetched again, since closing destroyed the first list and dropping made a
  // new one.
  list = controls::ComboOf(cb)->list;
  ASSERT_TRUE(IsWindow(list));
  // The list is a child of the top-level window and not of the combo, so it does not go by the
  // usual destruction of children; the combo has to take it down.
  DestroyWindow(cb);
  EXPECT_FALSE(IsWindow(list));
}

// A combo box in a bar only as tall as its field: the dropped list is drawn
// whole over what lies below the bar, in the top-level window's picture.
TEST(ComboBox, TheDroppedListIsNotClippedByItsParent) {
  Recorder top(300, 200);
  // The bar is 29 pixels tall and the window under it covers the rest of the parent, so a list cut
  // off by the bar or hidden by its neighbour would show up in the picture.
  HWND bar =
      CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 29, top.hwnd(), Id(1), nullptr, nullptr);
  HWND below =
      CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 29, 300, 171, top.hwnd(), Id(2), nullptr, nullptr);
  HWND cb = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 60, 4, 150, 200, bar, Id(3),
                            nullptr, nullptr);
  ASSERT_TRUE(bar && below && cb);
  for (const char* t : {"Function", "Address", "Source File", "Class"})
    SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessageA(cb, CB_SETCURSEL, 1, 0);
  // The combo needs the focus first, because losing it is what closes the list at the end.
  SetFocus(cb);
  SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
  HWND list = controls::ComboOf(cb)->list;
  ASSERT_TRUE(IsWindow(list));
  RECT lr;
  GetWindowRect(list, &lr);
  POINT origin{0, 0};
  ClientToScreen(top.hwnd(), &origin);
  // The rectangle is in screen coordinates while the picture starts at the top-level window's
  // corner, so it is shifted by that window's origin.
  OffsetRect(&lr, -origin.x, -origin.y);
  ASSERT_GT(lr.bottom, 29 + 40) << "the list reaches well below the bar";
  const gdi::Image image = gdi::RenderWindow(top.hwnd());
  // Taking off the two frame lines and dividing by the four entries gives the row height, without
  // assuming anything about the font.
  const int item = (lr.bottom - lr.top - 2) / 4;
  // The selected (second) entry on the highlight colour, below the bar;
  // the last entry's white, and the list's frame at its bottom edge.
  EXPECT_EQ(image.At(lr.left + 4, lr.top + 1 + item + 1), GetSysColor(COLOR_HIGHLIGHT));
  // The sample is near the right edge, away from the entry's text, so it shows the row's
  // background.
  EXPECT_EQ(image.At(lr.right - 4, lr.top + 1 + 3 * item + 1), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(image.At(lr.left + 20, lr.bottom - 1), GetSysColor(COLOR_WINDOWFRAME));
  // Counts the dark pixels in the last row, those with all three channels under 80. The scan stays
  // 2 pixels off the sides, so the frame is not counted as text.
  int ink = 0;
  for (int y = lr.top + 1 + 3 * item; y < lr.top + 1 + 4 * item; ++y)
    for (int x = lr.left + 2; x < lr.right - 2; ++x) {
      const COLORREF p = image.At(x, y);
      ink += GetRValue(p) < 80 && GetGValue(p) < 80 && GetBValue(p) < 80;
    }
  EXPECT_GT(ink, 10) << "the last entry's text";
  // A click elsewhere takes the focus away and closes the list.
  SetFocus(below);
  // The field lost the focus to the window below, which is enough to close the list; no mouse
  // message is sent.
  EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_FALSE(IsWindow(list));
}

TEST(ScrollBar, ClicksTellTheParent) {
  Recorder parent;
  HWND sb = CreateWindowExA(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 16, 200, parent.hwnd(), Id(3),
                            nullptr, nullptr);
  // A range of 0 to 99 with a page of 10 and the position at 0 keeps the thumb at the top, so most
  // of the track lies below it.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  SetScrollInfo(sb, SB_CTL, &si, TRUE);
  std::vector<std::pair<UINT, WORD>> got;
  // The callback must be a plain function pointer and cannot capture, so the vector is handed over
  // as the reference data.
  SetWindowSubclass(
      parent.hwnd(),
      [](HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR ref) -> LRESULT {
        if (m == WM_VSCROLL) reinterpret_cast<std::vector<std::pair<UINT, WORD>>*>(ref)->push_back({m, LOWORD(w)});
        return DefSubclassProc(h, m, w, l);
      },
      1, reinterpret_cast<DWORD_PTR>(&got));
  // In a bar 200 pixels tall, y = 195 is on the bottom arrow, and y = 150 in the next press is on
  // the track between the thumb and that arrow.
  SendMessageA(sb, WM_LBUTTONDOWN, MK_LBUTTON, At(8, 195));
  SendMessageA(sb, WM_LBUTTONDOWN, MK_LBUTTON, At(8, 150));
  // Each press yields its scroll code followed by SB_ENDSCROLL, although no button release is
  // sent.
  EXPECT_EQ(got, (std::vector<std::pair<UINT, WORD>>{{WM_VSCROLL, SB_LINEDOWN},
                                                     {WM_VSCROLL, SB_ENDSCROLL},
                                                     {WM_VSCROLL, SB_PAGEDOWN},
                                                     {WM_VSCROLL, SB_ENDSCROLL}}));
}

TEST(Builtins, ListBoxClickSelectsTellsAndPaintsTheSelection) {
  Recorder parent(200, 200);
  HWND list = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 0, 150, 100, parent.hwnd(),
                              Id(4), nullptr, nullptr);
  for (const char* t : {"first", "second", "third"}) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  // A list row is as tall as the font, so the height is measured with the same font in a scratch
  // device context.
  HDC probe = CreateCompatibleDC(nullptr);
  SelectObject(probe, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRIC tm;
  GetTextMetrics(probe, &tm);
  DeleteDC(probe);
  // One and a half row heights is the middle of the second row. With a height of 13 that is 13 + 6
  // = 19, inside 13 to 26.
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, At(10, tm.tmHeight + tm.tmHeight / 2));
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
  // LBS_NOTIFY is what makes the list box report to its parent; one selection gives exactly one
  // command.
  ASSERT_EQ(parent.events.size(), 1u);
  EXPECT_EQ(parent.events[0].code, LBN_SELCHANGE);
  // Clicking the selected item again tells nothing.
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, At(10, tm.tmHeight + tm.tmHeight / 2));
  EXPECT_EQ(parent.events.size(), 1u);
  gdi::Image img = gdi::RenderWindow(parent.hwnd());
  // The column x = 140 is near the right edge of the 150-pixel list and clear of the short texts,
  // so the highlight has to run across the row. The first row keeps the window colour.
  EXPECT_EQ(img.At(140, tm.tmHeight + 1), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(img.At(140, 1), GetSysColor(COLOR_WINDOW));
}

TEST(Builtins, PasswordEditPaintsMasksAndCheckBoxPaintsItsTick) {
  Recorder parent(200, 100);
  HWND secret = CreateWindowExA(0, "Edit", "abcd", WS_CHILD | WS_VISIBLE | ES_PASSWORD, 0, 0, 100, 20, parent.hwnd(),
                                Id(1), nullptr, nullptr);
  // An ordinary edit of the same size, 30 pixels lower, holds the stars as real text. The password
  // edit has to look exactly like it.
  HWND stars =
      CreateWindowExA(0, "Edit", "****", WS_CHILD | WS_VISIBLE, 0, 30, 100, 20, parent.hwnd(), Id(2), nullptr, nullptr);
  HWND box = CreateWindowExA(0, "Button", "Show", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 60, 100, 20,
                             parent.hwnd(), Id(3), nullptr, nullptr);
  (void)secret;
  (void)stars;
  // The style alone sets the mask character; no message has chosen one.
  EXPECT_EQ(SendMessageA(secret, EM_GETPASSWORDCHAR, 0, 0), '*');
  char text[8] = {};
  GetWindowTextA(secret, text, sizeof text);
  EXPECT_STREQ(text, "abcd");  // the text itself is kept
  gdi::Image before = gdi::RenderWindow(parent.hwnd());
  // The ink is counted before the comparison, because two blank edits would match as well.
  int ink = 0;
  for (int y = 30; y < 50; ++y)
    for (int x = 0; x < 100; ++x) ink += GetRValue(before.At(x, y)) < 128;
  EXPECT_GT(ink, 10);  // the stars are drawn
  // Compares the two edits pixel by pixel. The assertion stops at the first difference and names
  // its place, instead of reporting up to 2000 of them.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(before.At(x, y), before.At(x, y + 30)) << x << "," << y;
  // The box: white inside, no ink until checked.
  int boxY = 60 + (20 - 13) / 2;
  // The box is 13 pixels tall and centred in the 20 of the control, so it starts at 60 + 3 = 63
  // and this sample is at y = 70, inside it.
  EXPECT_EQ(before.At(7, boxY + 7), RGB(255, 255, 255));
  window::input::ClickButton(box);
  window::PumpUntilIdle();
  // BS_AUTOCHECKBOX changes its own state on a click, so the parent does not have to set the mark.
  EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  gdi::Image after = gdi::RenderWindow(parent.hwnd());
  // The sample at (5, 71) lies on the tick, so the mark is drawn in the text colour.
  EXPECT_EQ(after.At(5, boxY + 7 + 1), GetSysColor(COLOR_WINDOWTEXT));
}

TEST(Builtins, GroupBoxDrawsOnlyItsFrameAndCaption) {
  Recorder parent(200, 120);
  // A white edit under the whole box, so every pixel the box leaves alone is
  // known and the caption's ink cannot be an unpainted background.
  HWND inner =
      CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 120, parent.hwnd(), Id(1), nullptr, nullptr);
  HWND group = CreateWindowExA(0, "Button", "Mode", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10, 10, 160, 90, parent.hwnd(),
                               Id(2), nullptr, nullptr);
  // Drawn last, so a filled inside would cover the edit it groups.
  SetWindowPos(group, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  (void)inner;
  gdi::Image img = gdi::RenderWindow(parent.hwnd());
  // The point (70, 50) is well inside the box, which covers 10 to 170 across and 10 to 100 down.
  // The white there belongs to the edit beneath.
  EXPECT_EQ(img.At(70, 50), GetSysColor(COLOR_WINDOW)) << "the control inside the box shows through";
  // A second sample close to the lower right corner, 5 pixels in from both edges, so the fill is
  // ruled out there too.
  EXPECT_EQ(img.At(165, 95), GetSysColor(COLOR_WINDOW));
  // The etched frame: its left edge runs down the box below the caption line.
  EXPECT_EQ(img.At(10, 80), GetSysColor(COLOR_BTNSHADOW));
  // The etched line is two pixels wide, a shadow column at x = 10 and a highlight column right
  // beside it.
  EXPECT_EQ(img.At(11, 80), GetSysColor(COLOR_BTNHIGHLIGHT));
  int ink = 0;
  // Scans the caption's area at the top of the box and counts dark pixels. The edit beneath is
  // white and empty, so the ink can come only from the caption.
  for (int y = 10; y < 24; ++y)
    for (int x = 18; x < 60; ++x) ink += GetRValue(img.At(x, y)) < 100;
  EXPECT_GT(ink, 10) << "the caption text is drawn";
  EXPECT_EQ(img.At(17, 12), GetSysColor(COLOR_BTNFACE)) << "on the face colour, cutting the frame";
}

TEST(Render, TopLevelWindowWithCaptionShowsItsTitleBar) {
  Recorder parent(10, 10);  // registers the class
  char cls[256] = {};
  // The class name is taken from the recorder's window, so the new window can use that class
  // without the name being repeated here.
  GetClassNameA(parent.hwnd(), cls, sizeof cls);
  HWND top = CreateWindowExA(0, cls, "Title bar", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 240, 100, nullptr,
                             nullptr, nullptr, nullptr);
  ASSERT_TRUE(IsWindow(top));
  HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 0, 0, 60, 20, top, Id(1), nullptr, nullptr);
  (void)edit;
  const int bar = GetSystemMetrics(SM_CYCAPTION);
  gdi::Image img = gdi::RenderWindow(top);
  ASSERT_EQ(img.width, 240);
  // The caption is added above the requested 100 pixels rather than taken out of them, while the
  // width stays at 240.
  ASSERT_EQ(img.height, 100 + bar);
  EXPECT_EQ(img.At(230, 1), GetSysColor(COLOR_ACTIVECAPTION));
  // The bar is sampled in its first and last row at x = 230, far to the right of the title, so the
  // fill has to cover its full height.
  EXPECT_EQ(img.At(230, bar - 1), GetSysColor(COLOR_ACTIVECAPTION));
  // Counts only pixels that have exactly the caption text colour, in the left half of the bar,
  // where the title is.
  int ink = 0;
  for (int y = 0; y < bar; ++y)
    for (int x = 0; x < 120; ++x) ink += img.At(x, y) == GetSysColor(COLOR_CAPTIONTEXT);
  EXPECT_GT(ink, 20) << "the title is written on the bar";
  // The client area follows the bar: the edit's top-left corner moved down.
  EXPECT_EQ(img.At(2, bar + 2), GetSysColor(COLOR_WINDOW));
  EXPECT_NE(img.At(2, 2), GetSysColor(COLOR_WINDOW));
  // A child with the caption bits gets no bar.
  HWND child =
      CreateWindowExA(0, cls, "child", WS_CHILD | WS_CAPTION | WS_VISIBLE, 0, 0, 50, 30, top, Id(2), nullptr, nullptr);
  // The height stays at the requested 30, with nothing added on top.
  EXPECT_EQ(gdi::RenderWindow(child).height, 30);
  // This window has no parent, so it does not go with the recorder and is destroyed by hand,
  // taking its children with it.
  DestroyWindow(top);
}

}  // namespace
