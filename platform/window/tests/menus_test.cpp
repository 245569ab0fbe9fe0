// Menus as a model and popup choices through the chooser hook.
#include <gtest/gtest.h>

#include <string>

#include "window/resources.h"
#include "window/system.h"
#include "window/winuser.h"
#include "test_class.h"

namespace {

// Checks the Win32 menu calls of the window layer: editing a menu in memory, choosing from a
// popup, and loading a menu from a resource script. A chooser function set by the test stands in
// for the user, and its pick leaves TrackPopupMenu either as the return value or as a posted
// WM_COMMAND. OwnerProc stores that command in this variable, so a test must zero it before a
// choice and pump messages before reading it.
UINT_PTR gCommand = 0;
LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND) gCommand = LOWORD(w);
  return DefWindowProcA(h, m, w, l);
}

HWND MakeOwner() {
  EXPECT_TRUE(EnsureTestClass("MenuOwner", OwnerProc));
  return CreateWindowExA(0, "MenuOwner", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

std::string Text(HMENU m, UINT item, UINT flags) {
  char buf[64];
  GetMenuStringA(m, item, buf, sizeof buf, flags);
  return buf;
}

TEST(Menus, ItemsInsertCheckAndRemoveByPositionOrCommand) {
  HMENU m = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(m, MF_STRING, 100, "First"));
  ASSERT_TRUE(AppendMenuA(m, MF_SEPARATOR, 0, nullptr));
  // Position 0 pushes the earlier items down and position -1 appends, so the order becomes Zero,
  // First, separator, Last at positions 0 to 3.
  ASSERT_TRUE(InsertMenuA(m, 0, MF_BYPOSITION | MF_STRING | MF_CHECKED, 101, "Zero"));
  ASSERT_TRUE(InsertMenuA(m, static_cast<UINT>(-1), MF_BYPOSITION | MF_STRING, 102, "Last"));
  EXPECT_EQ(GetMenuItemCount(m), 4);
  EXPECT_EQ(GetMenuItemID(m, 0), 101u);
  EXPECT_EQ(GetMenuItemID(m, 2), 0u) << "a separator";
  EXPECT_EQ(GetMenuItemID(m, 3), 102u);
  EXPECT_EQ(GetMenuState(m, 101, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  // CheckMenuItem answers the state before the change, so MF_CHECKED is expected from the very
  // call that clears it.
  EXPECT_EQ(CheckMenuItem(m, 101, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(GetMenuState(m, 0, MF_BYPOSITION) & MF_CHECKED, 0u);
  EXPECT_EQ(Text(m, 1, MF_BYPOSITION), "First");
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 200, "Deep");
  // With MF_POPUP the id argument carries the submenu's handle, and from here on m owns sub.
  AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Sub");
  EXPECT_EQ(GetSubMenu(m, 4), sub);
  EXPECT_EQ(Text(m, 200, MF_BYCOMMAND), "Deep") << "commands are found inside popups";
  EXPECT_TRUE(DeleteMenu(m, 4, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub)) << "deleting a popup item destroys the popup";
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(m));
  EXPECT_FALSE(AppendMenuA(m, MF_STRING, 1, "x")) << "a destroyed menu fails";
  EXPECT_EQ(GetMenuItemCount(m), -1);
}

TEST(Menus, PopupChoiceComesFromTheChooserAndIsPostedToTheOwner) {
  HWND owner = MakeOwner();
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING, 32835, "Zoom");
  AppendMenuA(m, MF_STRING | MF_GRAYED, 32836, "Off");
  // The field answer is what TrackPopupMenu returns, and posted is the command the owner receives
  // afterwards, 0 for none. Without TPM_RETURNCMD the return value only reports success, so a
  // cancelled popup also answers TRUE.
  struct Case {
    UINT pick;
    UINT flags;
    BOOL answer;
    UINT_PTR posted;
  } cases[] = {
      {32835, 0, TRUE, 32835},           // posted to the owner
      {32835, TPM_RETURNCMD, 32835, 0},  // answered, not posted
      {32836, TPM_RETURNCMD, 0, 0},      // a greyed command cannot be chosen
      {0, 0, TRUE, 0},                   // cancelled
      {99999, TPM_RETURNCMD, 0, 0},      // not in the menu
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.pick);
    POINT seen{};
    // The chooser captures this pass's locals by reference, so each pass installs a new one and
    // the hook is cleared after the loop.
    window::SetPopupChooser([&](HMENU, POINT p, HWND o) {
      seen = p;
      EXPECT_EQ(o, owner);
      return c.pick;
    });
    // Without this reset the 32835 posted in the first case would still be here in the second,
    // which expects 0.
    gCommand = 0;
    EXPECT_EQ(TrackPopupMenu(m, c.flags | TPM_RIGHTBUTTON, 12, 34, 0, owner, nullptr), c.answer);
    EXPECT_EQ(seen.x, 12);
    window::PumpUntilIdle();
    EXPECT_EQ(gCommand, c.posted);
  }
  window::SetPopupChooser(nullptr);
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0) << "no chooser cancels";
  DestroyMenu(m);
  DestroyWindow(owner);
}

TEST(Menus, LoadMenuBuildsTheModuleMenu) {
  HINSTANCE mod = window::RegisterModuleScript("menutest.dll",
                                               "MENU 1400\n"
                                               "  POPUP \"Context\"\n"
                                               "    ITEM 32771 \"&Copy\" CHECKED\n"
                                               "    SEPARATOR\n"
                                               "    ITEM 32772 \"&Help\" GRAYED\n"
                                               "  END\n"
                                               "END\n");
  HMENU bar = LoadMenuA(mod, MAKEINTRESOURCEA(1400));
  ASSERT_TRUE(bar);
  HMENU popup = GetSubMenu(bar, 0);
  ASSERT_TRUE(popup);
  // The separator counts as an item, which puts Help at position 2.
  EXPECT_EQ(GetMenuItemCount(popup), 3);
  EXPECT_EQ(GetMenuItemID(popup, 0), 32771u);
  EXPECT_EQ(GetMenuState(popup, 32771, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(GetMenuState(popup, 2, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(LoadMenuA(mod, MAKEINTRESOURCEA(1401)), nullptr);
  EXPECT_EQ(window::LastError(), window::kErrorResourceNameNotFound);
  DestroyMenu(bar);
  EXPECT_FALSE(IsMenu(popup));
}

}  // namespace
