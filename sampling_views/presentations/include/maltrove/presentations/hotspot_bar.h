// The "Group by:" bar above the hotspot presentations: a label and a picture
// combo box of the four groupings (Function, RVA, Source File, Class).
// Choosing an enabled entry other than the current one sends
// SAMN_GROUPBYCHANGED (57282) to the notify window, from the framework's
// hidden window, with the grouping's mode as the word after the header;
// choosing a disabled entry or the current one puts the current one back and
// sends nothing. The presentation enables the entries that need symbols.
#pragma once

#include "classlib/wnd.h"
#include "classlib_gdi/afxgdi.h"
#include "maltrove/presentations/image_combo.h"

inline constexpr UINT kSamnGroupByChanged = 57282;
inline constexpr UINT kStrGroupBy = 1060;  // "Group by:"
inline constexpr UINT kGroupByListId = 59648;
// Group-by modes by entry: Function 4, RVA 3, Source File 6, Class 5.
inline constexpr int kEntryFunction = 0, kEntryAddress = 1, kEntrySource = 2, kEntryClass = 3;

class HotSpotToolBar : public CWnd {
  DECLARE_DYNCREATE(HotSpotToolBar)
 public:
  HotSpotToolBar() = default;

  static int GetHeight() { return 29; }
  void SetNotifyWnd(CWnd* wnd) { notify_ = wnd; }
  // Entries 0, 2 and 3 follow the flag when it changes; entry 1 stays enabled.
  void EnableSymbolModes(bool on);
  void EnableSourceFileMode(bool on) { list_.EnableItem(kEntrySource, on); }
  void EnableClassMode(bool on) { list_.EnableItem(kEntryClass, on); }
  // Shows the entry as chosen without notifying.
  void SelectEntry(int position);
  void ResetSelection() { SelectEntry(kEntryFunction); }
  int GetSelectedEntry() const { return last_; }
  SamImageComboBox& List() { return list_; }

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnPaint();
  void OnDestroy();
  void OnSelChange();
  DECLARE_MESSAGE_MAP()

 private:
  CFont font_;
  SamImageComboBox list_;
  CWnd* notify_ = nullptr;
  bool symbolModes_ = true;
  int last_ = -1;
};
