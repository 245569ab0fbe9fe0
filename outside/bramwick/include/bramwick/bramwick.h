// The outside column-layout dialog (CBramwick) and its column record.
//
// A caller gives one tagBRAMWICK per column (SetColumn, in any order),
// orders them by display position (SortByID) and runs the dialog (Run),
// which lists the columns in that order, each with a tick when it is shown.
// The user moves the selected column with Up and Down, shows or hides it
// ("Shown"), divides its values by 1000 ("Divide by 1000", word 7) and picks
// its number format (words 2 and 3: General, Whole number, Hexadecimal, or
// Real number with 0 to 9 decimals). Apply and OK send message 1025
// (WM_USER + 1) to the owner window with the dialog object as the first
// parameter, so the owner can apply the records as they are now (in dialog
// order, word 6 the new 1-based position); OK then closes and Run answers 1,
// Cancel (or the close box) answers 0 after the records are put back as
// they were when Run began.
//
// Word 1 is a 32-bit handle of the title text (the record has no room for a
// pointer): RegisterTitle gives it, TitleText reads it back. Titles are
// kept for the life of the process, one handle per distinct text.
//
// One thread: the caller's user-interface thread; Run pumps messages until
// the dialog ends (a modal loop).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "window/winuser.h"

struct tagBRAMWICK {
  std::uint32_t title;        // 1: handle of the column's full title (RegisterTitle)
  std::int32_t formatCode;    // 2: 1 whole number, 2 hexadecimal, 4 real number, 0/16/32/64 others
  std::int32_t decimals;      // 3: decimals of a real number
  std::int32_t hidden;        // 4: 1 when the column is hidden
  std::int32_t secondFormat;  // 5: kept as given
  std::int32_t position;      // 6: 1-based display position
  std::int32_t scaled;        // 7: 1 when the values are divided by 1000
  std::int32_t columnId;      // 8: the grid column
  std::int32_t valueColumn;   // 9: 1 for event or computed values
};
static_assert(sizeof(tagBRAMWICK) == 36, "nine 4-byte words");
static_assert(offsetof(tagBRAMWICK, title) == 0 && offsetof(tagBRAMWICK, position) == 20 &&
                  offsetof(tagBRAMWICK, valueColumn) == 32,
              "word n at byte 4 (n - 1)");

namespace bramwick {

std::uint32_t RegisterTitle(std::string_view utf8);
// "" for a handle never given.
std::string TitleText(std::uint32_t handle);

// The dialog's control ids, for scripts and tests.
inline constexpr int kList = 100, kShown = 101, kUp = 102, kDown = 103, kScale = 104, kFormat = 105, kDecimals = 106,
                     kApply = 107;
inline constexpr UINT kApplyMessage = WM_USER + 1;

}  // namespace bramwick

class CBramwick {
 public:
  // owner: the window that receives message 1025 and owns the dialog.
  explicit CBramwick(HWND owner = nullptr);
  ~CBramwick();
  CBramwick(const CBramwick&) = delete;
  CBramwick& operator=(const CBramwick&) = delete;

  void SetColumn(tagBRAMWICK column);
  // Orders the records by word 6 (display position), ties by column id.
  void SortByID();
  // Shows the dialog modally: 1 when confirmed with OK, 0 otherwise.
  int Run();
  int GetColumnsCount() const;
  // Copies record `index` (0-based, dialog order); false out of range.
  bool GetColumn(int index, tagBRAMWICK* column) const;

 private:
  friend struct BramwickDialog;
  HWND owner_;
  std::vector<tagBRAMWICK> columns_;
};
