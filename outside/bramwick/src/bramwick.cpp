// The column-layout dialog, its template and its title handles.
#include "bramwick/bramwick.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "controls/commctrl.h"
#include "window/resources.h"

namespace bramwick {

namespace {

// Run copies the records, then hands the CBramwick to the dialog procedure, which keeps the
// pointer in the window's user data and edits the records in place. A list row number is also the
// index into columns_, so rows and records must stay in the same order: a move swaps two records
// and FillList rebuilds the rows. Sync carries the selected record to the controls, and command
// messages carry changes back. Position numbers are brought up to date when Apply runs, before the
// owner is told. Titles come from a table shared by the whole process and guarded by a mutex.
struct Titles {
  std::mutex mu;
  std::vector<std::string> texts;  // handle h is texts[h - 1]
  // The transparent comparison lets find take a string_view without building a string.
  std::map<std::string, std::uint32_t, std::less<>> handles;
};
// The table is created at first use and not destroyed, so titles can still be read while the
// process shuts down.
Titles& T() {
  static auto* t = new Titles;
  return *t;
}

}  // namespace

// Equal texts share a handle: registering A, B and A again gives 1, 2 and 1.
std::uint32_t RegisterTitle(std::string_view utf8) {
  std::lock_guard lock(T().mu);
  auto it = T().handles.find(utf8);
  if (it != T().handles.end()) return it->second;
  T().texts.emplace_back(utf8);
  // Taken after the append, so the first handle is 1 and 0 stays free as a handle that names no
  // title.
  auto h = static_cast<std::uint32_t>(T().texts.size());
  T().handles.emplace(std::string(utf8), h);
  return h;
}

// Returns a copy made under the lock, because a later registration may move the stored strings.
std::string TitleText(std::uint32_t handle) {
  std::lock_guard lock(T().mu);
  if (handle == 0 || handle > T().texts.size()) return "";
  return T().texts[handle - 1];
}

}  // namespace bramwick

using namespace bramwick;

// The dialog procedure's side of a running CBramwick.
struct BramwickDialog {
  // These numbers are row positions, so the order in which WM_INITDIALOG adds the format names and
  // the codes array in Proc must both match them.
  static constexpr int kGeneral = 0, kWhole = 1, kHex = 2, kReal = 3;  // entries of the format list

  // Codes without an entry of their own, such as 16 or 64, show as General.
  static int EntryOf(const tagBRAMWICK& c) {
    switch (c.formatCode) {
      case 1: return kWhole;
      case 2: return kHex;
      case 4: return kReal;
      default: return kGeneral;
    }
  }

  static window::DialogTemplate Template() {
    window::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.cx = 262;
    t.cy = 168;
    t.caption = "Column Layout";
    t.pointSize = 8;
    t.faceName = "MS Sans Serif";
    // Items are created in the order of these calls, which is also the order in which Tab visits
    // them.
    auto add = [&](WORD id, const char* cls, const char* text, short x, short y, short cx, short cy, DWORD style) {
      window::DialogItemTemplate i;
      i.id = id;
      i.className = cls;
      i.text = text;
      i.x = x;
      i.y = y;
      i.cx = cx;
      i.cy = cy;
      i.style = style | WS_VISIBLE;
      t.items.push_back(std::move(i));
    };
    // A label comes right before its control because its & letter moves the focus to the next
    // control that can take it.
    add(0xFFFF, "Static", "&Columns in display order:", 7, 7, 150, 9, 0);
    // There is no sort style, which would break the match between rows and records. LBS_NOTIFY is
    // needed for the selection messages that Proc handles.
    add(kList, "ListBox", "", 7, 18, 150, 122, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP);
    add(kUp, "Button", "&Up", 166, 18, 52, 14, WS_TABSTOP);
    add(kDown, "Button", "&Down", 166, 36, 52, 14, WS_TABSTOP);
    // An automatic check box flips itself before it reports the click, so Proc can read the new
    // state back.
    add(kShown, "Button", "&Shown", 166, 58, 90, 10, BS_AUTOCHECKBOX | WS_TABSTOP);
    add(kScale, "Button", "Divide by &1000", 166, 72, 90, 10, BS_AUTOCHECKBOX | WS_TABSTOP);
    add(0xFFFF, "Static", "&Format:", 166, 88, 60, 9, 0);
    // For a drop-down box the height of 80 includes the opened list.
    add(kFormat, "ComboBox", "", 166, 98, 90, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
    add(0xFFFF, "Static", "D&ecimals:", 166, 118, 40, 9, 0);
    add(kDecimals, "ComboBox", "", 210, 116, 46, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
    add(IDOK, "Button", "OK", 92, 147, 52, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
    add(IDCANCEL, "Button", "Cancel", 148, 147, 52, 14, WS_TABSTOP);
    add(kApply, "Button", "&Apply", 204, 147, 52, 14, WS_TABSTOP);
    return t;
  }

  static std::string Line(const tagBRAMWICK& c) {
    return std::string(c.hidden ? "      " : "\u2713  ") + TitleText(c.title);
  }

  // Pass -1 as select to leave no row selected; Sync then disables the editing controls.
  static void FillList(HWND dlg, CBramwick* self, int select) {
    HWND list = GetDlgItem(dlg, kList);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const tagBRAMWICK& c : self->columns_) {
      std::string line = Line(c);
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    if (select >= 0) SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
    // Setting the selection by message sends no LBN_SELCHANGE, so the controls have to be
    // refreshed here.
    Sync(dlg, self);
  }

  // Returns -1 when no row is selected, since LB_GETCURSEL then answers LB_ERR.
  static int Selected(HWND dlg, CBramwick* self) {
    int i = static_cast<int>(SendMessageA(GetDlgItem(dlg, kList), LB_GETCURSEL, 0, 0));
    return i >= 0 && i < static_cast<int>(self->columns_.size()) ? i : -1;
  }

  // The controls show the selected record.
  static void Sync(HWND dlg, CBramwick* self) {
    int i = Selected(dlg, self);
    const bool any = i >= 0;
    for (int id : {kUp, kDown, kShown, kScale, kFormat, kDecimals}) EnableWindow(GetDlgItem(dlg, id), any);
    if (!any) return;
    const tagBRAMWICK& c = self->columns_[static_cast<std::size_t>(i)];
    // Narrows the general enabling above at the ends of the list. Of three columns, row 0 loses Up
    // and row 2 loses Down; a single column loses both.
    EnableWindow(GetDlgItem(dlg, kUp), i > 0);
    EnableWindow(GetDlgItem(dlg, kDown), i + 1 < static_cast<int>(self->columns_.size()));
    SendMessageA(GetDlgItem(dlg, kShown), BM_SETCHECK, c.hidden ? BST_UNCHECKED : BST_CHECKED, 0);
    SendMessageA(GetDlgItem(dlg, kScale), BM_SETCHECK, c.scaled ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageA(GetDlgItem(dlg, kFormat), CB_SETCURSEL, static_cast<WPARAM>(EntryOf(c)), 0);
    // The clamp affects the display alone: a record with 12 decimals shows 9 and keeps 12 until
    // the user picks another number.
    SendMessageA(GetDlgItem(dlg, kDecimals), CB_SETCURSEL, static_cast<WPARAM>(std::clamp(c.decimals, 0, 9)), 0);
    EnableWindow(GetDlgItem(dlg, kDecimals), EntryOf(c) == kReal);
  }

  // Moves in the dialog change just the order of the vector, so word 6 is out of date until this
  // runs.
  static void Renumber(CBramwick* self) {
    for (std::size_t i = 0; i < self->columns_.size(); ++i) self->columns_[i].position = static_cast<int>(i) + 1;
  }
  static void Apply(CBramwick* self) {
    Renumber(self);
    // SendMessageA returns after the owner has handled the message, so on OK the owner has read
    // the records before the dialog closes. Without an owner the records are still renumbered.
    if (self->owner_) SendMessageA(self->owner_, kApplyMessage, reinterpret_cast<WPARAM>(self), 0);
  }

  static INT_PTR Proc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      SetWindowLongPtrA(dlg, GWLP_USERDATA, lParam);
      auto* self = reinterpret_cast<CBramwick*>(lParam);
      HWND format = GetDlgItem(dlg, kFormat);
      for (const char* e : {"General", "Whole number (1,234)", "Hexadecimal (0x4D2)", "Real number"})
        SendMessageA(format, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e));
      HWND decimals = GetDlgItem(dlg, kDecimals);
      for (char d = '0'; d <= '9'; ++d) {
        char text[2] = {d, 0};
        SendMessageA(decimals, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      }
      FillList(dlg, self, self->columns_.empty() ? -1 : 0);
      return TRUE;
    }
    auto* self = reinterpret_cast<CBramwick*>(GetWindowLongPtrA(dlg, GWLP_USERDATA));
    // Messages that arrive before WM_INITDIALOG find no stored pointer and go to the default
    // handling.
    if (!self || message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    const int i = Selected(dlg, self);
    // Points into columns_, which is fine while the handlers swap or edit records but do not add
    // or remove them.
    tagBRAMWICK* c = i >= 0 ? &self->columns_[static_cast<std::size_t>(i)] : nullptr;
    switch (id) {
      case kList:
        if (code == LBN_SELCHANGE) Sync(dlg, self);
        return TRUE;
      case kUp:
      case kDown: {
        if (code != BN_CLICKED || !c) return TRUE;
        // Up on row 2 swaps records 2 and 1 and then selects row 1, so the selection follows the
        // moved column.
        int to = id == kUp ? i - 1 : i + 1;
        if (to < 0 || to >= static_cast<int>(self->columns_.size())) return TRUE;
        std::swap(self->columns_[static_cast<std::size_t>(i)], self->columns_[static_cast<std::size_t>(to)]);
        FillList(dlg, self, to);
        return TRUE;
      }
      case kShown:
        if (code == BN_CLICKED && c) {
          c->hidden = SendMessageA(GetDlgItem(dlg, kShown), BM_GETCHECK, 0, 0) == BST_CHECKED ? 0 : 1;
          // The tick is part of the row's text, so the rows are built again with the same one
          // selected.
          FillList(dlg, self, i);
        }
        return TRUE;
      case kScale:
        if (code == BN_CLICKED && c)
          c->scaled = SendMessageA(GetDlgItem(dlg, kScale), BM_GETCHECK, 0, 0) == BST_CHECKED;
        return TRUE;
      case kFormat:
        if (code == CBN_SELCHANGE && c) {
          // With no entry chosen this is CB_ERR, which is -1; neither branch below takes it and
          // the code stays.
          int entry = static_cast<int>(SendMessageA(GetDlgItem(dlg, kFormat), CB_GETCURSEL, 0, 0));
          // Indexed by list entry: entry 3, Real number, gives code 4.
          const int codes[] = {0, 1, 2, 4};
          if (entry == kGeneral) {
            // A column that had one of the three formats loses it; any other code stays.
            if (EntryOf(*c) != kGeneral) c->formatCode = 32;
          } else if (entry > 0 && entry <= kReal) {
            c->formatCode = codes[entry];
          }
          // The decimals box is usable for Real number alone, so it has to follow the new format.
          Sync(dlg, self);
        }
        return TRUE;
      case kDecimals:
        if (code == CBN_SELCHANGE && c) {
          int d = static_cast<int>(SendMessageA(GetDlgItem(dlg, kDecimals), CB_GETCURSEL, 0, 0));
          if (d >= 0) c->decimals = d;
        }
        return TRUE;
      case kApply:
        if (code == BN_CLICKED) Apply(self);
        return TRUE;
      case IDOK:
        // The records are renumbered and the owner told while the dialog still exists.
        Apply(self);
        EndDialog(dlg, 1);
        return TRUE;
      // Just the result is set here; Run puts the records back.
      case IDCANCEL: EndDialog(dlg, 0); return TRUE;
      default: return FALSE;
    }
  }
};

CBramwick::CBramwick(HWND owner) : owner_(owner) {}
CBramwick::~CBramwick() = default;

// Appends without looking for an earlier record, so a second one with the same columnId stays
// beside the first.
void CBramwick::SetColumn(tagBRAMWICK column) { columns_.push_back(column); }

void CBramwick::SortByID() {
  // Position 2 with id 5, position 1 with id 9 and position 2 with id 3 come out as ids 9, 3, 5.
  // Records equal in both keep the order in which they were given.
  std::stable_sort(columns_.begin(), columns_.end(), [](const tagBRAMWICK& a, const tagBRAMWICK& b) {
    return a.position != b.position ? a.position < b.position : a.columnId < b.columnId;
  });
}

int CBramwick::Run() {
  // Copied before the dialog opens, because Proc edits columns_ directly and Cancel needs the old
  // state.
  const std::vector<tagBRAMWICK> before = columns_;
  InitCommonControls();  // the list, buttons and boxes paint through the controls layer
  const window::DialogTemplate t = BramwickDialog::Template();
  INT_PTR r = DialogBoxIndirectParamA(nullptr, &t, owner_, &BramwickDialog::Proc, reinterpret_cast<LPARAM>(this));
  // A dialog that could not be created returns -1 and is treated like Cancel.
  if (r != 1) {
    columns_ = before;
    return 0;
  }
  return 1;
}

int CBramwick::GetColumnsCount() const { return static_cast<int>(columns_.size()); }

bool CBramwick::GetColumn(int index, tagBRAMWICK* column) const {
  // On false the caller's record is left unchanged; a null column pointer is refused the same way.
  if (!column || index < 0 || index >= static_cast<int>(columns_.size())) return false;
  *column = columns_[static_cast<std::size_t>(index)];
  return true;
}
