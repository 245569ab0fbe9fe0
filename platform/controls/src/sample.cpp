// The sample dialog for looking at the controls: a toolbar of check-group
// buttons with text over a drawn bitmap strip, a header with a sort arrow, a
// tree with check boxes, a push button, an edit, a report list and a
// two-part status bar.
// Exported so pelorin-snapshot can render it.
#include "common.h"
#include "gdi/render.h"

namespace {

// Passes the window's WM_SIZE on to the status bar, which places itself along the parent's bottom
// edge when it gets that message. The other children keep the fixed positions they were created
// with.
LRESULT SampleProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SIZE) {
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char name[64] = {};
      GetClassNameA(c, name, sizeof name);
      // Wrapping the name in std::string compares the characters; comparing the two char pointers
      // directly would never match.
      if (std::string(name) == STATUSCLASSNAME) SendMessageA(c, WM_SIZE, w, l);
    }
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// Three 20x19 pictures on the strip's light grey: a red square, a green
// disc-like block and a blue bar.
HBITMAP Strip() {
  // The three pictures lie side by side in one 60 pixel wide image, so a pixel of picture n is at
  // y * 60 + n * 20 + x.
  gdi::Image img{60, 19, std::vector<std::uint32_t>(60 * 19, 0xFFC0C0C0)};
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 20; ++x) {
      if (x >= 4 && x < 16 && y >= 4 && y < 15) img.pixels[y * 60 + x] = 0xFFCC2020;
      int dx = x - 10, dy = y - 9;
      // Keeps pixels within a radius of about 5.5 around (10, 9): an offset of (5, 2) gives 29 and
      // is painted, (5, 3) gives 34 and is not.
      if (dx * dx + dy * dy <= 30) img.pixels[y * 60 + 20 + x] = 0xFF20A040;
      if (x >= 8 && x < 12 && y >= 2 && y < 17) img.pixels[y * 60 + 40 + x] = 0xFF2040C0;
    }
  return gdi::CreateBitmapFromImage(img);
}

}  // namespace

// Builds the top window first, since each control needs it as parent, then fills the controls by
// messages alone. The handle is returned to the caller, and destroying that window takes the
// children with it.
extern "C" HWND PelorinControlsSample() {
  InitCommonControls();
  // The static initializer runs once per process, so a second call opens another window without
  // registering the class again, which would fail.
  static bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = SampleProc;
    wc.lpszClassName = "PelorinControlsSample";
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
  HWND top = CreateWindowExA(0, "PelorinControlsSample", "Sample", WS_POPUP | WS_VISIBLE | WS_BORDER, 100, 100, 480,
                             320, nullptr, nullptr, nullptr, nullptr);
  // For a child window the menu parameter of CreateWindowExA carries the control's id, hence the
  // cast.
  auto id = [](int n) { return reinterpret_cast<HMENU>(static_cast<UINT_PTR>(n)); };

  HWND bar = CreateWindowExA(0, TOOLBARCLASSNAME, "", 0x50801900, 0, 0, 480, 30, top, id(59392), nullptr, nullptr);
  // The toolbar has to know the structure size before buttons are added, and the picture size
  // before the bitmap is, so these two messages come first.
  SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(bar, TB_SETBITMAPSIZE, 0, MAKELPARAM(20, 19));
  HBITMAP strip = Strip();
  // A null instance tells the toolbar that the second field is a bitmap handle and not a resource
  // id.
  TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(strip)};
  SendMessageA(bar, TB_ADDBITMAP, 3, reinterpret_cast<LPARAM>(&add));
  DeleteObject(strip);
  // The strings are packed one after another and end with an empty one: the last \0 written here
  // plus the literal's own terminator. The result is the index of the first string, so the three
  // buttons use first, first + 1 and first + 2.
  INT_PTR first = SendMessageA(bar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("Hotspots\0Modules\0Threads\0"));
  SendMessageA(bar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS | TBSTYLE_EX_HIDECLIPPEDBUTTONS);
  // A string index of -1 means no text. The first button starts pressed, the fourth entry is a
  // separator, and the last one reuses picture 1.
  TBBUTTON buttons[] = {
      {0, 32835, TBSTATE_ENABLED | TBSTATE_CHECKED, 0x56, {}, 0, first},
      {1, 32836, TBSTATE_ENABLED, 0x56, {}, 0, first + 1},
      {2, 32837, TBSTATE_ENABLED, 0x56, {}, 0, first + 2},
      {0, 0, 0, BTNS_SEP, {}, 0, -1},
      {1, 32840, TBSTATE_ENABLED, BTNS_AUTOSIZE, {}, 0, -1},
  };
  SendMessageA(bar, TB_ADDBUTTONSA, 5, reinterpret_cast<LPARAM>(buttons));

  HWND header = CreateWindowExA(0, WC_HEADER, "", 0x500002C3, 0, 32, 480, 19, top, id(9008), nullptr, nullptr);
  const char* columns[] = {"Module", "Samples", "Percent"};
  int widths[] = {200, 140, 140};
  for (int i = 0; i < 3; ++i) {
    HDITEMA item{};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.pszText = const_cast<char*>(columns[i]);
    item.cxy = widths[i];
    // Only the middle column gets the sort arrow.
    item.fmt = HDF_STRING | (i == 1 ? HDF_SORTDOWN : 0);
    SendMessageA(header, HDM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }

  HWND tree =
      CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEW, "",
                      WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 0,
                      54, 300, 220, top, id(59648), nullptr, nullptr);
  // The check box style is added once the tree exists but before it has items, the order the tree
  // view control asks for.
  SetWindowLongA(tree, GWL_STYLE, GetWindowLongA(tree, GWL_STYLE) | TVS_CHECKBOXES);
  SetWindowPos(tree, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  auto insert = [&](HTREEITEM parent, const char* text) {
    TVINSERTSTRUCTA ins{};
    ins.hParent = parent;
    // Siblings are placed alphabetically, not in call order, so "Cache misses" lands above
    // "Clockticks" although it is inserted second.
    ins.hInsertAfter = TVI_SORT;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<char*>(text);
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  };
  HTREEITEM events = insert(TVI_ROOT, "Events");
  insert(events, "Clockticks");
  HTREEITEM misses = insert(events, "Cache misses");
  insert(TVI_ROOT, "Processes");
  // Expanding has to wait until the children are in, because an item without children has nothing
  // to open.
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(events));
  TVITEMA check{};
  check.mask = TVIF_STATE;
  check.hItem = misses;
  // The check box is a state image, 1 for unchecked and 2 for checked, kept in bits 12 to 15, so
  // this is 0x2000. The mask below limits the change to those bits.
  check.state = INDEXTOSTATEIMAGEMASK(2);
  check.stateMask = TVIS_STATEIMAGEMASK;
  SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&check));
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(misses));

  CreateWindowExA(0, "Button", "Refresh", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 320, 60, 100, 24, top, id(59649),
                  nullptr, nullptr);
  CreateWindowExA(0, "Button", "Show all", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 320, 92, 140, 20, top, id(59650),
                  nullptr, nullptr);
  CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "Description of the selected event", 0x50001844, 320, 120, 150, 80, top,
                  id(59651), nullptr, nullptr);

  HWND accounts =
      CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 320,
                      206, 150, 70, top, id(1029), nullptr, nullptr);
  const char* heads[] = {"Account", "Description"};
  for (int k = 0; k < 2; ++k) {
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<char*>(heads[k]);
    col.cx = 75;
    SendMessageA(accounts, LVM_INSERTCOLUMNA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&col));
  }
  const char* rows[][2] = {{"alice", "user"}, {"Users", "group"}};
  for (int i = 0; i < 2; ++i) {
    LVITEMA it{};
    // Only the first row carries LVIF_STATE, so it alone starts selected; the state fields set
    // below are ignored for the second row.
    it.mask = LVIF_TEXT | (i == 0 ? LVIF_STATE : 0);
    it.iItem = i;
    it.pszText = const_cast<char*>(rows[i][0]);
    it.state = it.stateMask = LVIS_SELECTED;
    SendMessageA(accounts, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    // The list view refuses an insert with a nonzero sub-item, so the second column's text needs
    // its own message once the row exists.
    LVITEMA sub{};
    sub.iSubItem = 1;
    sub.pszText = const_cast<char*>(rows[i][1]);
    SendMessageA(accounts, LVM_SETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&sub));
  }

  HWND status =
      CreateWindowExA(0, STATUSCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, top, id(59393), nullptr, nullptr);
  // These are right edges, not widths: the first part ends at 240, and -1 runs the second to the
  // end of the bar.
  int parts[] = {240, -1};
  SendMessageA(status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
  SendMessageA(status, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("Ready"));
  SendMessageA(status, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>("3 modules"));
  return top;
}
