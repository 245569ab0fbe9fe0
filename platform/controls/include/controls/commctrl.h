// The common controls in the platform's own names: class names, messages,
// styles, records and notification codes of the tooltip, toolbar, status
// bar, tree view, header, tab, scroll bar and owner-draw protocols, and the
// static splitter window of this layer. The classes register, and the
// window system's built-in controls get their painting, when a program or
// library calls InitCommonControls or InitCommonControlsEx: the call links
// this library, so no class depends on the library having been loaded by
// chance. The class library's dialogs and windows make the call for their
// users.
//
// Notification records are WM_NOTIFY payloads: an NMHDR followed by
// pointer-sized words where the platform has pointers.
#pragma once

#include "gdi/wingdi.h"
#include "window/winuser.h"

// Defines the vocabulary that programs and controls exchange through window messages; apart from
// the two initialization calls and one small bit helper it holds just constants and plain records.
// A program registers the classes, creates a window by class name, and sends messages whose
// parameters carry values or point to these records. The control answers through the result, the
// same record, or a notification to its parent. Message numbers have meaning only together with
// the window class: TTM_ACTIVATE, TB_ENABLEBUTTON and SB_SETTEXTA are all WM_USER + 1. The
// incomplete struct here makes a tree item handle a pointer type of its own.
struct HTREEITEM__;
using HTREEITEM = HTREEITEM__*;

// Registers every class of this layer; later calls do nothing.
void InitCommonControls();

// The classes asked for by InitCommonControlsEx. This layer registers all of
// its classes together, whichever are asked for.
struct INITCOMMONCONTROLSEX {
  // Must be set before the call, since a wrong size is refused.
  DWORD dwSize;  // sizeof(INITCOMMONCONTROLSEX)
  DWORD dwICC;   // ICC_* flags
};
// The ICC values are bits and can be combined in dwICC.
inline constexpr DWORD ICC_LISTVIEW_CLASSES = 0x00000001;  // list view, header
inline constexpr DWORD ICC_TREEVIEW_CLASSES = 0x00000002;  // tree view, tooltip
inline constexpr DWORD ICC_BAR_CLASSES = 0x00000004;       // toolbar, status bar, tooltip
inline constexpr DWORD ICC_TAB_CLASSES = 0x00000008;       // tab, tooltip
// Covers the low eight bits, so it includes the four classes above but not ICC_STANDARD_CLASSES,
// which lies outside them.
inline constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
inline constexpr DWORD ICC_STANDARD_CLASSES = 0x00004000;  // button, edit, static, list and combo boxes
// FALSE (nothing registered) when the record is missing or its size is wrong.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// Common notification codes.
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2);
// The codes are negative numbers held in an unsigned type: this one is 0xFFFFFFFD. A test for a
// code below zero is therefore never true.
inline constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
inline constexpr UINT NM_RETURN = static_cast<UINT>(-4);
inline constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
inline constexpr UINT NM_SETFOCUS = static_cast<UINT>(-7);
inline constexpr UINT NM_KILLFOCUS = static_cast<UINT>(-8);

// Common control styles.
inline constexpr DWORD CCS_TOP = 0x0001;
inline constexpr DWORD CCS_NOMOVEY = 0x0002;
// Equals CCS_TOP and CCS_NOMOVEY together, so the two low bits must be compared as one value.
// Testing the CCS_TOP bit alone would also match a bar at the bottom.
inline constexpr DWORD CCS_BOTTOM = 0x0003;
inline constexpr DWORD CCS_NORESIZE = 0x0004;
inline constexpr DWORD CCS_NOPARENTALIGN = 0x0008;
inline constexpr DWORD CCS_NODIVIDER = 0x0040;

// Owner draw.
inline constexpr UINT ODT_LISTBOX = 2;
// The ODT values are plain numbers that tell the owner which kind of control is asking.
inline constexpr UINT ODT_COMBOBOX = 3;
inline constexpr UINT ODT_BUTTON = 4;
// The ODA values are bits that say why the item is drawn.
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODA_SELECT = 0x0002;
inline constexpr UINT ODA_FOCUS = 0x0004;
// The ODS values are bits as well, so a selected item with the focus arrives as 0x0011.
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_GRAYED = 0x0002;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_CHECKED = 0x0008;
inline constexpr UINT ODS_FOCUS = 0x0010;
// Set when the selection field of a combo box is drawn and not a row of its list.
inline constexpr UINT ODS_COMBOBOXEDIT = 0x1000;
// Travels with WM_DRAWITEM to the owner of the control, which does the painting.
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  // The row index for lists and combo boxes. An empty one can send -1, which here reads as the
  // largest UINT, so check it before using it as an index.
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  // Belongs to the control; objects selected into it must be put back before the owner returns.
  HDC hDC;
  // Gives the item's bounds in the coordinates of hDC, which need not start at zero.
  RECT rcItem;
  ULONG_PTR itemData;
};
// Travels with WM_MEASUREITEM before drawing. It has no window handle, so the owner tells controls
// apart by CtlID.
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  // An output field: the owner stores the height here before it returns.
  UINT itemHeight;
  ULONG_PTR itemData;
};
// Travels with WM_COMPAREITEM for sorted owner-draw lists. The owner answers -1, 0 or 1 for the
// first item sorting before, equal to or after the second.
struct COMPAREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  HWND hwndItem;
  UINT itemID1;
  ULONG_PTR itemData1;
  UINT itemID2;
  ULONG_PTR itemData2;
  DWORD dwLocaleId;
};

// Buttons, edits, statics, list and combo boxes beyond the window system's.
inline constexpr DWORD BS_OWNERDRAW = 0x000B;
inline constexpr DWORD BS_LEFT = 0x0100;
inline constexpr DWORD BS_RIGHT = 0x0200;
// Has the bits of both BS_LEFT and BS_RIGHT, so mask with 0x0300 and compare the result; testing
// one bit confuses centered with left or right.
inline constexpr DWORD BS_CENTER = 0x0300;
inline constexpr DWORD BS_PUSHLIKE = 0x1000;
// Left alignment is the absence of both ES_CENTER and ES_RIGHT.
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
inline constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_BLACKFRAME = 0x0007;
inline constexpr DWORD SS_ETCHEDHORZ = 0x0010;
inline constexpr DWORD SS_ETCHEDFRAME = 0x0012;
// The low five bits of a static's style hold one number, not flags. Mask first, then compare:
// SS_ETCHEDFRAME is 0x12 and contains the bit of SS_RIGHT, 0x02.
inline constexpr DWORD SS_TYPEMASK = 0x001F;
// This and SS_CENTERIMAGE lie above the type mask, so they can be combined with a type.
inline constexpr DWORD SS_NOPREFIX = 0x0080;
inline constexpr DWORD SS_CENTERIMAGE = 0x0200;
inline constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
// Variable height makes the owner answer WM_MEASUREITEM for each item and not once for the whole
// control.
inline constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;
inline constexpr UINT CB_SETITEMHEIGHT = 0x0153;
inline constexpr UINT CB_GETITEMHEIGHT = 0x0154;
inline constexpr UINT CB_SETEXTENDEDUI = 0x0155;
inline constexpr UINT CB_GETEXTENDEDUI = 0x0156;
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
inline constexpr UINT CB_GETDROPPEDWIDTH = 0x015F;
inline constexpr UINT CB_SETDROPPEDWIDTH = 0x0160;
// Combo box codes are 16 bits wide because they arrive in the high word of WM_COMMAND's wParam,
// not in a WM_NOTIFY record.
inline constexpr WORD CBN_DROPDOWN = 7;
inline constexpr WORD CBN_CLOSEUP = 8;
inline constexpr WORD CBN_SELENDOK = 9;

// Scroll-bar controls (their state and the scroll functions are the window
// system's; this layer paints them and turns clicks into WM_HSCROLL or
// WM_VSCROLL to the parent).
inline constexpr DWORD SBS_HORZ = 0x0000;
// The horizontal style is zero, so direction is decided by testing this bit.
inline constexpr DWORD SBS_VERT = 0x0001;

// Class names.
inline constexpr const char* TOOLTIPS_CLASS = "tooltips_class32";
// The strings are the contract with CreateWindow and dialog templates, so changing one breaks the
// programs that name it.
inline constexpr const char* TOOLBARCLASSNAME = "ToolbarWindow32";
inline constexpr const char* STATUSCLASSNAME = "msctls_statusbar32";
inline constexpr const char* WC_TREEVIEW = "SysTreeView32";
inline constexpr const char* WC_HEADER = "SysHeader32";
inline constexpr const char* WC_TABCONTROL = "SysTabControl32";
inline constexpr const char* WC_SCROLLBAR = "ScrollBar";
// Carries a name of this layer, as the splitter is not one of the platform's common controls.
inline constexpr const char* WC_SPLITTER = "PelorinSplitter";
inline constexpr const char* WC_LISTVIEW = "SysListView32";

// Tooltips.
inline constexpr UINT TTM_ACTIVATE = WM_USER + 1;
// Takes one of the TTDT values below as wParam to choose the delay being set.
inline constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
inline constexpr UINT TTM_ADDTOOLA = WM_USER + 4;
inline constexpr UINT TTM_DELTOOLA = WM_USER + 5;
inline constexpr UINT TTM_NEWTOOLRECTA = WM_USER + 6;
// Passes mouse messages on to the tooltip by hand, for tools added without TTF_SUBCLASS.
inline constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
inline constexpr UINT TTM_GETTOOLINFOA = WM_USER + 8;
inline constexpr UINT TTM_SETTOOLINFOA = WM_USER + 9;
inline constexpr UINT TTM_GETTEXTA = WM_USER + 11;
inline constexpr UINT TTM_UPDATETIPTEXTA = WM_USER + 12;
inline constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
inline constexpr UINT TTM_GETDELAYTIME = WM_USER + 21;
// Setting a width is what lets a long text break into several lines.
inline constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
inline constexpr UINT TTM_GETMAXTIPWIDTH = WM_USER + 25;
inline constexpr UINT TTM_POP = WM_USER + 28;
inline constexpr UINT TTM_UPDATE = WM_USER + 29;
// The names without a suffix stand for the ANSI forms, the ones defined here for these messages.
#define TTM_ADDTOOL TTM_ADDTOOLA
#define TTM_DELTOOL TTM_DELTOOLA
#define TTM_UPDATETIPTEXT TTM_UPDATETIPTEXTA
// Says that uId holds a window handle, which makes that whole window the tool and leaves rect
// unused.
inline constexpr UINT TTF_IDISHWND = 0x0001;
inline constexpr UINT TTF_CENTERTIP = 0x0002;
inline constexpr UINT TTF_SUBCLASS = 0x0010;
inline constexpr UINT TTF_TRACK = 0x0020;
inline constexpr UINT TTF_TRANSPARENT = 0x0100;
inline constexpr DWORD TTS_ALWAYSTIP = 0x01;
inline constexpr DWORD TTS_NOPREFIX = 0x02;
// The TTDT values are choices, not bits, and must not be combined.
inline constexpr WPARAM TTDT_AUTOMATIC = 0;
inline constexpr WPARAM TTDT_RESHOW = 1;
inline constexpr WPARAM TTDT_AUTOPOP = 2;
inline constexpr WPARAM TTDT_INITIAL = 3;
// A marker and not a text: compare a pointer with it before reading any characters. It is const
// and not constexpr because a constant expression cannot contain reinterpret_cast.
inline const LPSTR LPSTR_TEXTCALLBACKA = reinterpret_cast<LPSTR>(-1);
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKA
// A tool is identified by hwnd and uId together, so later messages about it must repeat the same
// pair.
struct TOOLINFOA {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  // In client coordinates of hwnd, so it has to be updated when the area it covers moves.
  RECT rect;
  HINSTANCE hinst;
  // Can hold a text, a string resource id to be read with hinst, or the callback marker, which
  // makes the tooltip ask by TTN_NEEDTEXT.
  LPSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
};
using TOOLINFO = TOOLINFOA;
inline constexpr UINT TTN_NEEDTEXTA = static_cast<UINT>(-520);
inline constexpr UINT TTN_SHOW = static_cast<UINT>(-521);
inline constexpr UINT TTN_POP = static_cast<UINT>(-522);
// Comes with the wide record NMTTDISPINFOW, so the code has to be checked before the payload is
// cast.
inline constexpr UINT TTN_NEEDTEXTW = static_cast<UINT>(-530);
#define TTN_NEEDTEXT TTN_NEEDTEXTA
// Expands to the same code as TTN_NEEDTEXT, so a switch can have a case for just one of the two
// names.
#define TTN_GETDISPINFO TTN_NEEDTEXTA
struct NMTTDISPINFOA {
  NMHDR hdr;
  LPSTR lpszText;  // the text, a string id with hinst, or null for szText
  // Room for 79 characters and the terminator. A longer text needs lpszText to point at storage
  // that outlives the notification.
  char szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};
using TOOLTIPTEXTA = NMTTDISPINFOA;
// The wide request: the same fields with UTF-16 texts.
struct NMTTDISPINFOW {
  NMHDR hdr;
  char16_t* lpszText;
  // Takes 160 bytes where the narrow array takes 80, so the fields after it lie at other offsets
  // and the two records cannot be read as each other.
  char16_t szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};
using NMTTDISPINFO = NMTTDISPINFOA;

// Toolbars.
inline constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
// Addresses the button by command id, as the other state messages do, while TB_GETBUTTON and
// TB_DELETEBUTTON take an index.
inline constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
inline constexpr UINT TB_PRESSBUTTON = WM_USER + 3;
inline constexpr UINT TB_HIDEBUTTON = WM_USER + 4;
inline constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
inline constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
// Replaces the whole state byte. To change one bit, read the state with TB_GETSTATE first, or
// TBSTATE_ENABLED may be lost.
inline constexpr UINT TB_SETSTATE = WM_USER + 17;
inline constexpr UINT TB_GETSTATE = WM_USER + 18;
inline constexpr UINT TB_ADDBITMAP = WM_USER + 19;
inline constexpr UINT TB_ADDBUTTONSA = WM_USER + 20;
inline constexpr UINT TB_INSERTBUTTONA = WM_USER + 21;
inline constexpr UINT TB_DELETEBUTTON = WM_USER + 22;
inline constexpr UINT TB_GETBUTTON = WM_USER + 23;
inline constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
// Bridges the two ways of addressing a button, from command id to index.
inline constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
inline constexpr UINT TB_ADDSTRINGA = WM_USER + 28;
inline constexpr UINT TB_GETITEMRECT = WM_USER + 29;
// Tells the toolbar the size of the caller's TBBUTTON, and is sent before buttons are added.
inline constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
inline constexpr UINT TB_SETBUTTONSIZE = WM_USER + 31;
inline constexpr UINT TB_SETBITMAPSIZE = WM_USER + 32;
inline constexpr UINT TB_AUTOSIZE = WM_USER + 33;
inline constexpr UINT TB_GETTOOLTIPS = WM_USER + 35;
inline constexpr UINT TB_SETTOOLTIPS = WM_USER + 36;
inline constexpr UINT TB_SETPARENT = WM_USER + 37;
inline constexpr UINT TB_GETBUTTONSIZE = WM_USER + 58;
inline constexpr UINT TB_SETEXTENDEDSTYLE = WM_USER + 84;
inline constexpr UINT TB_GETEXTENDEDSTYLE = WM_USER + 85;
#define TB_ADDBUTTONS TB_ADDBUTTONSA
#define TB_INSERTBUTTON TB_INSERTBUTTONA
#define TB_ADDSTRING TB_ADDSTRINGA
// The TBSTATE bits go into fsState and change while the toolbar runs; the BTNS values go into
// fsStyle and fix the kind of button.
inline constexpr BYTE TBSTATE_CHECKED = 0x01;
inline constexpr BYTE TBSTATE_PRESSED = 0x02;
// Has to be given explicitly: a button added with a state of 0 starts out disabled.
inline constexpr BYTE TBSTATE_ENABLED = 0x04;
inline constexpr BYTE TBSTATE_HIDDEN = 0x08;
inline constexpr BYTE TBSTATE_INDETERMINATE = 0x10;
inline constexpr BYTE TBSTATE_WRAP = 0x20;
// Zero, so a plain button is one with none of the other bits set and cannot be found by a bit
// test.
inline constexpr BYTE BTNS_BUTTON = 0x00;
inline constexpr BYTE BTNS_SEP = 0x01;
inline constexpr BYTE BTNS_CHECK = 0x02;
inline constexpr BYTE BTNS_GROUP = 0x04;
// BTNS_CHECK and BTNS_GROUP together, 0x02 | 0x04: checking one button of the group releases the
// others.
inline constexpr BYTE BTNS_CHECKGROUP = 0x06;
inline constexpr BYTE BTNS_DROPDOWN = 0x08;
inline constexpr BYTE BTNS_AUTOSIZE = 0x10;
inline constexpr BYTE BTNS_NOPREFIX = 0x20;
inline constexpr BYTE BTNS_SHOWTEXT = 0x40;
// The TBSTYLE names of byte type are second names for the BTNS values and belong to a single
// button.
inline constexpr BYTE TBSTYLE_BUTTON = BTNS_BUTTON;
inline constexpr BYTE TBSTYLE_SEP = BTNS_SEP;
inline constexpr BYTE TBSTYLE_CHECK = BTNS_CHECK;
inline constexpr BYTE TBSTYLE_GROUP = BTNS_GROUP;
inline constexpr BYTE TBSTYLE_CHECKGROUP = BTNS_CHECKGROUP;
inline constexpr BYTE TBSTYLE_AUTOSIZE = BTNS_AUTOSIZE;
// From here the styles are for the toolbar window. They start above the low byte, so they stay
// clear of the CCS values that share the same style word.
inline constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100;
inline constexpr DWORD TBSTYLE_WRAPABLE = 0x0200;
inline constexpr DWORD TBSTYLE_FLAT = 0x0800;
inline constexpr DWORD TBSTYLE_LIST = 0x1000;
inline constexpr DWORD TBSTYLE_TRANSPARENT = 0x8000;
// Extended styles are a separate set of bits, sent with TB_SETEXTENDEDSTYLE and not passed as
// window styles; 0x08 and 0x10 mean other things elsewhere.
inline constexpr DWORD TBSTYLE_EX_DRAWDDARROWS = 0x01;
inline constexpr DWORD TBSTYLE_EX_MIXEDBUTTONS = 0x08;
inline constexpr DWORD TBSTYLE_EX_HIDECLIPPEDBUTTONS = 0x10;
struct TBBUTTON {
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  // Fills the gap up to the pointer-sized field on 64-bit builds: 4 + 4 + 1 + 1 + 6 puts dwData at
  // offset 16.
  BYTE bReserved[6];
  DWORD_PTR dwData;
  INT_PTR iString;  // a string index, or a text pointer
};
struct TBADDBITMAP {
  HINSTANCE hInst;  // null: nID is a bitmap handle
  // With an instance in hInst this is the resource id of the bitmap.
  UINT_PTR nID;
};

// Status bars.
inline constexpr UINT SB_SETTEXTA = WM_USER + 1;
inline constexpr UINT SB_GETTEXTA = WM_USER + 2;
inline constexpr UINT SB_GETTEXTLENGTHA = WM_USER + 3;
// Takes an array of right edges, not widths; -1 as an edge extends that part to the end of the
// bar.
inline constexpr UINT SB_SETPARTS = WM_USER + 4;
inline constexpr UINT SB_GETPARTS = WM_USER + 6;
inline constexpr UINT SB_SETMINHEIGHT = WM_USER + 8;
inline constexpr UINT SB_SIMPLE = WM_USER + 9;
inline constexpr UINT SB_GETRECT = WM_USER + 10;
inline constexpr UINT SB_ISSIMPLE = WM_USER + 14;
#define SB_SETTEXT SB_SETTEXTA
#define SB_GETTEXT SB_GETTEXTA
// Used in place of a part index to address the text of simple mode.
inline constexpr WPARAM SB_SIMPLEID = 0xFF;
inline constexpr WPARAM SBT_NOBORDERS = 0x0100;
// Drawing flags are combined with the part index in wParam of SB_SETTEXT: part 2 drawn raised is
// 0x0202. Mask with 0xFF to get the part back.
inline constexpr WPARAM SBT_POPOUT = 0x0200;
inline constexpr DWORD SBARS_SIZEGRIP = 0x0100;

// Headers.
inline constexpr UINT HDM_GETITEMCOUNT = 0x1200;
// Header messages have a block of their own from 0x1200, apart from lists at 0x1000, trees at
// 0x1100 and tabs at 0x1300.
inline constexpr UINT HDM_INSERTITEMA = 0x1201;
inline constexpr UINT HDM_DELETEITEM = 0x1202;
inline constexpr UINT HDM_GETITEMA = 0x1203;
inline constexpr UINT HDM_SETITEMA = 0x1204;
inline constexpr UINT HDM_LAYOUT = 0x1205;
inline constexpr UINT HDM_HITTEST = 0x1206;
inline constexpr UINT HDM_GETITEMRECT = 0x1207;
inline constexpr UINT HDM_SETIMAGELIST = 0x1208;
inline constexpr UINT HDM_GETIMAGELIST = 0x1209;
// An item keeps its index when the user drags it to another place; order is the position from left
// to right. This message turns the second into the first.
inline constexpr UINT HDM_ORDERTOINDEX = 0x120F;
inline constexpr UINT HDM_GETORDERARRAY = 0x1211;
inline constexpr UINT HDM_SETORDERARRAY = 0x1212;
#define HDM_INSERTITEM HDM_INSERTITEMA
#define HDM_GETITEM HDM_GETITEMA
#define HDM_SETITEM HDM_SETITEMA
inline constexpr DWORD HDS_HORZ = 0x0000;
inline constexpr DWORD HDS_BUTTONS = 0x0002;
inline constexpr DWORD HDS_HOTTRACK = 0x0004;
inline constexpr DWORD HDS_HIDDEN = 0x0008;
inline constexpr DWORD HDS_DRAGDROP = 0x0040;
inline constexpr DWORD HDS_FULLDRAG = 0x0080;
inline constexpr DWORD HDS_FLAT = 0x0200;
// The HDI bits go into HDITEMA.mask and name the fields that are to be read or filled.
inline constexpr UINT HDI_WIDTH = 0x0001;
inline constexpr UINT HDI_TEXT = 0x0002;
inline constexpr UINT HDI_FORMAT = 0x0004;
inline constexpr UINT HDI_LPARAM = 0x0008;
inline constexpr UINT HDI_BITMAP = 0x0010;
inline constexpr UINT HDI_IMAGE = 0x0020;
inline constexpr UINT HDI_ORDER = 0x0080;
inline constexpr int HDF_LEFT = 0x0000;
inline constexpr int HDF_RIGHT = 0x0001;
inline constexpr int HDF_CENTER = 0x0002;
// Alignment is a number in the two low bits of fmt, so mask before comparing; the HDF values from
// 0x0200 up are separate flags.
inline constexpr int HDF_JUSTIFYMASK = 0x0003;
inline constexpr int HDF_SORTDOWN = 0x0200;
inline constexpr int HDF_SORTUP = 0x0400;
inline constexpr int HDF_IMAGE = 0x0800;
inline constexpr int HDF_BITMAP_ON_RIGHT = 0x1000;
inline constexpr int HDF_BITMAP = 0x2000;
inline constexpr int HDF_STRING = 0x4000;
inline constexpr int HDF_OWNERDRAW = 0x8000;
struct HDITEMA {
  // Fields whose bit is missing here are not taken from the record when an item is set.
  UINT mask;
  int cxy;
  LPSTR pszText;
  HBITMAP hbm;
  // Size of the caller's buffer at pszText when a text is fetched, terminator included.
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
  UINT type;
  void* pvFilter;
  UINT state;
};
using HDITEM = HDITEMA;
// Both pointers belong to the caller: prc gives the space available, and the header stores the
// position it wants in pwpos.
struct HDLAYOUT {
  RECT* prc;
  WINDOWPOS* pwpos;
};
inline constexpr UINT HHT_NOWHERE = 0x0001;
inline constexpr UINT HHT_ONHEADER = 0x0002;
inline constexpr UINT HHT_ONDIVIDER = 0x0004;
// The caller fills pt, and the control fills flags and iItem. Check iItem for -1 before using it
// as an index.
struct HDHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
};
inline constexpr UINT HDN_ITEMCHANGINGA = static_cast<UINT>(-300);
inline constexpr UINT HDN_ITEMCHANGEDA = static_cast<UINT>(-301);
inline constexpr UINT HDN_ITEMCLICKA = static_cast<UINT>(-302);
inline constexpr UINT HDN_ITEMDBLCLICKA = static_cast<UINT>(-303);
inline constexpr UINT HDN_BEGINTRACKA = static_cast<UINT>(-306);
inline constexpr UINT HDN_ENDTRACKA = static_cast<UINT>(-307);
inline constexpr UINT HDN_TRACKA = static_cast<UINT>(-308);
inline constexpr UINT HDN_BEGINDRAG = static_cast<UINT>(-310);
inline constexpr UINT HDN_ENDDRAG = static_cast<UINT>(-311);
#define HDN_ITEMCHANGING HDN_ITEMCHANGINGA
#define HDN_ITEMCHANGED HDN_ITEMCHANGEDA
#define HDN_ITEMCLICK HDN_ITEMCLICKA
#define HDN_BEGINTRACK HDN_BEGINTRACKA
#define HDN_ENDTRACK HDN_ENDTRACKA
#define HDN_TRACK HDN_TRACKA
struct NMHEADERA {
  NMHDR hdr;
  int iItem;
  int iButton;
  // Can be null for notifications that carry no item data, so test it before use.
  HDITEMA* pitem;
};
using NMHEADER = NMHEADERA;

// Tree views.
inline constexpr UINT TVM_INSERTITEMA = 0x1100;
inline constexpr UINT TVM_DELETEITEM = 0x1101;
// Takes a TVE value as wParam and the item as lParam.
inline constexpr UINT TVM_EXPAND = 0x1102;
// The item handle goes in through the memory of the RECT that receives the answer, so it must be
// stored there before each call.
inline constexpr UINT TVM_GETITEMRECT = 0x1104;
inline constexpr UINT TVM_GETCOUNT = 0x1105;
inline constexpr UINT TVM_GETINDENT = 0x1106;
inline constexpr UINT TVM_SETINDENT = 0x1107;
inline constexpr UINT TVM_GETIMAGELIST = 0x1108;
inline constexpr UINT TVM_SETIMAGELIST = 0x1109;
// One message for every step through the tree: a TVGN value as wParam picks the relation to the
// given item.
inline constexpr UINT TVM_GETNEXTITEM = 0x110A;
inline constexpr UINT TVM_SELECTITEM = 0x110B;
inline constexpr UINT TVM_GETITEMA = 0x110C;
inline constexpr UINT TVM_SETITEMA = 0x110D;
inline constexpr UINT TVM_GETVISIBLECOUNT = 0x1110;
inline constexpr UINT TVM_HITTEST = 0x1111;
inline constexpr UINT TVM_SORTCHILDREN = 0x1113;
inline constexpr UINT TVM_ENSUREVISIBLE = 0x1114;
inline constexpr UINT TVM_SETITEMHEIGHT = 0x111B;
inline constexpr UINT TVM_GETITEMHEIGHT = 0x111C;
inline constexpr UINT TVM_GETITEMSTATE = 0x1127;
#define TVM_INSERTITEM TVM_INSERTITEMA
#define TVM_GETITEM TVM_GETITEMA
#define TVM_SETITEM TVM_SETITEMA
// These four are markers, not items, and must not be followed as pointers. They run in sequence
// from the root: on 64-bit builds it is 0xFFFFFFFFFFFF0000 and TVI_LAST ends in 0002. TVI_ROOT is
// meant for hParent, the others for hInsertAfter.
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFE));
inline const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFD));
inline constexpr UINT TVIF_TEXT = 0x0001;
inline constexpr UINT TVIF_IMAGE = 0x0002;
inline constexpr UINT TVIF_PARAM = 0x0004;
inline constexpr UINT TVIF_STATE = 0x0008;
inline constexpr UINT TVIF_HANDLE = 0x0010;
inline constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
inline constexpr UINT TVIF_CHILDREN = 0x0040;
inline constexpr UINT TVIS_SELECTED = 0x0002;
inline constexpr UINT TVIS_BOLD = 0x0010;
inline constexpr UINT TVIS_EXPANDED = 0x0020;
inline constexpr UINT TVIS_EXPANDEDONCE = 0x0040;
// Bits 8 to 11 of the state hold an overlay image index and bits 12 to 15 a state image index; the
// bits below are flags.
inline constexpr UINT TVIS_OVERLAYMASK = 0x0F00;
inline constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;
// Moves an index into the state image bits: 2 becomes 0x2000. The mask has room for 0 to 15, as 16
// would give 0x10000 and fall outside it. Index 0 stands for no state image.
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }
inline constexpr WPARAM TVGN_ROOT = 0x0000;
inline constexpr WPARAM TVGN_NEXT = 0x0001;
inline constexpr WPARAM TVGN_PREVIOUS = 0x0002;
inline constexpr WPARAM TVGN_PARENT = 0x0003;
inline constexpr WPARAM TVGN_CHILD = 0x0004;
inline constexpr WPARAM TVGN_FIRSTVISIBLE = 0x0005;
inline constexpr WPARAM TVGN_NEXTVISIBLE = 0x0006;
inline constexpr WPARAM TVGN_PREVIOUSVISIBLE = 0x0007;
// Names the selected item, both when asking for it and when setting it through TVM_SELECTITEM.
inline constexpr WPARAM TVGN_CARET = 0x0009;
inline constexpr WPARAM TVE_COLLAPSE = 0x0001;
inline constexpr WPARAM TVE_EXPAND = 0x0002;
// Equals TVE_COLLAPSE | TVE_EXPAND, so compare the two low bits as one value and not bit by bit.
inline constexpr WPARAM TVE_TOGGLE = 0x0003;
// An addition to TVE_COLLAPSE, giving 0x8001, which also removes the children.
inline constexpr WPARAM TVE_COLLAPSERESET = 0x8000;
inline constexpr WPARAM TVSIL_NORMAL = 0;
inline constexpr WPARAM TVSIL_STATE = 2;
inline constexpr UINT TVHT_NOWHERE = 0x0001;
inline constexpr UINT TVHT_ONITEMICON = 0x0002;
inline constexpr UINT TVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT TVHT_ONITEMINDENT = 0x0008;
inline constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
inline constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
inline constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
// The sum of icon, label and state icon, 0x02 | 0x04 | 0x40. Indent, button and the space to the
// right do not count as being on the item.
inline constexpr UINT TVHT_ONITEM = 0x0046;
inline constexpr DWORD TVS_HASBUTTONS = 0x0001;
inline constexpr DWORD TVS_HASLINES = 0x0002;
inline constexpr DWORD TVS_LINESATROOT = 0x0004;
inline constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
inline constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
inline constexpr DWORD TVS_CHECKBOXES = 0x0100;
inline constexpr DWORD TVS_TRACKSELECT = 0x0200;
inline constexpr DWORD TVS_INFOTIP = 0x0800;
inline constexpr DWORD TVS_FULLROWSELECT = 0x1000;
// The TVC values appear in NMTREEVIEWA.action for selection changes and tell what caused them.
inline constexpr UINT TVC_UNKNOWN = 0;
inline constexpr UINT TVC_BYMOUSE = 1;
inline constexpr UINT TVC_BYKEYBOARD = 2;
struct TVITEMA {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  // Selects the bits of state that count. Setting TVIS_BOLD with a mask of TVIS_BOLD leaves
  // expansion and selection as they are.
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  // Tells whether to show an expand button, so a parent can show one before its children are
  // inserted.
  int cChildren;
  LPARAM lParam;
};
using TVITEM = TVITEMA;
struct TVINSERTSTRUCTA {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMA item;
};
using TVINSERTSTRUCT = TVINSERTSTRUCTA;
struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};
inline constexpr UINT TVN_SELCHANGINGA = static_cast<UINT>(-401);
inline constexpr UINT TVN_SELCHANGEDA = static_cast<UINT>(-402);
// Comes with NMTVDISPINFOA, where item.mask names the fields that the parent has to supply.
inline constexpr UINT TVN_GETDISPINFOA = static_cast<UINT>(-403);
inline constexpr UINT TVN_ITEMEXPANDINGA = static_cast<UINT>(-405);
inline constexpr UINT TVN_ITEMEXPANDEDA = static_cast<UINT>(-406);
inline constexpr UINT TVN_DELETEITEMA = static_cast<UINT>(-409);
inline constexpr UINT TVN_KEYDOWN = static_cast<UINT>(-412);
#define TVN_SELCHANGING TVN_SELCHANGINGA
#define TVN_SELCHANGED TVN_SELCHANGEDA
#define TVN_GETDISPINFO TVN_GETDISPINFOA
#define TVN_ITEMEXPANDING TVN_ITEMEXPANDINGA
#define TVN_ITEMEXPANDED TVN_ITEMEXPANDEDA
#define TVN_DELETEITEM TVN_DELETEITEMA
struct NMTREEVIEWA {
  NMHDR hdr;
  // Its meaning depends on the code: a TVC cause for selection changes, a TVE value for expansion.
  UINT action;
  // For selection changes this is the item losing the selection and itemNew the one gaining it.
  // Expansion describes its item in itemNew.
  TVITEMA itemOld;
  TVITEMA itemNew;
  POINT ptDrag;
};
using NMTREEVIEW = NMTREEVIEWA;
struct NMTVDISPINFOA {
  NMHDR hdr;
  TVITEMA item;
};
using NMTVDISPINFO = NMTVDISPINFOA;
struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};

// Tabs.
inline constexpr UINT TCM_SETIMAGELIST = 0x1303;
inline constexpr UINT TCM_GETITEMCOUNT = 0x1304;
inline constexpr UINT TCM_GETITEMA = 0x1305;
inline constexpr UINT TCM_SETITEMA = 0x1306;
inline constexpr UINT TCM_INSERTITEMA = 0x1307;
inline constexpr UINT TCM_DELETEITEM = 0x1308;
inline constexpr UINT TCM_DELETEALLITEMS = 0x1309;
inline constexpr UINT TCM_GETITEMRECT = 0x130A;
// Answers -1 when no tab is selected.
inline constexpr UINT TCM_GETCURSEL = 0x130B;
inline constexpr UINT TCM_SETCURSEL = 0x130C;
// Converts between the window rectangle and the page area inside it; wParam gives the direction.
inline constexpr UINT TCM_ADJUSTRECT = 0x1328;
#define TCM_INSERTITEM TCM_INSERTITEMA
#define TCM_GETITEM TCM_GETITEMA
#define TCM_SETITEM TCM_SETITEMA
inline constexpr UINT TCIF_TEXT = 0x0001;
inline constexpr UINT TCIF_IMAGE = 0x0002;
// Has the value 0x0008, while TVIF_PARAM and LVIF_PARAM are 0x0004, so the mask bits of one
// control cannot be used with another.
inline constexpr UINT TCIF_PARAM = 0x0008;
struct TCITEMA {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
using TCITEM = TCITEMA;
inline constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);
// Sent before the change, and a TRUE answer from the parent keeps the old tab; TCN_SELCHANGE
// follows once the new one is selected.
inline constexpr UINT TCN_SELCHANGING = static_cast<UINT>(-552);

// List views (drawn as a report: rows of items with sub-item columns under a
// header).
inline constexpr UINT LVM_SETBKCOLOR = 0x1001;
inline constexpr UINT LVM_GETIMAGELIST = 0x1002;
inline constexpr UINT LVM_SETIMAGELIST = 0x1003;
inline constexpr UINT LVM_GETITEMCOUNT = 0x1004;
inline constexpr UINT LVM_GETITEMA = 0x1005;
inline constexpr UINT LVM_SETITEMA = 0x1006;
inline constexpr UINT LVM_INSERTITEMA = 0x1007;
inline constexpr UINT LVM_DELETEITEM = 0x1008;
inline constexpr UINT LVM_DELETEALLITEMS = 0x1009;
// Starts after the index in wParam, and -1 begins the search at the first item. The LVNI values
// narrow it, for example to selected items.
inline constexpr UINT LVM_GETNEXTITEM = 0x100C;
inline constexpr UINT LVM_GETITEMRECT = 0x100E;
inline constexpr UINT LVM_HITTEST = 0x1012;
inline constexpr UINT LVM_ENSUREVISIBLE = 0x1013;
inline constexpr UINT LVM_GETCOLUMNA = 0x1019;
inline constexpr UINT LVM_SETCOLUMNA = 0x101A;
inline constexpr UINT LVM_INSERTCOLUMNA = 0x101B;
inline constexpr UINT LVM_DELETECOLUMN = 0x101C;
inline constexpr UINT LVM_GETCOLUMNWIDTH = 0x101D;
inline constexpr UINT LVM_SETCOLUMNWIDTH = 0x101E;
inline constexpr UINT LVM_GETHEADER = 0x101F;
// Takes the item index as wParam and reads state and stateMask from the record.
inline constexpr UINT LVM_SETITEMSTATE = 0x102B;
inline constexpr UINT LVM_GETITEMSTATE = 0x102C;
inline constexpr UINT LVM_GETITEMTEXTA = 0x102D;
inline constexpr UINT LVM_SETITEMTEXTA = 0x102E;
inline constexpr UINT LVM_GETSELECTEDCOUNT = 0x1032;
inline constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036;
inline constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = 0x1037;
#define LVM_GETITEM LVM_GETITEMA
#define LVM_SETITEM LVM_SETITEMA
#define LVM_INSERTITEM LVM_INSERTITEMA
#define LVM_GETCOLUMN LVM_GETCOLUMNA
#define LVM_SETCOLUMN LVM_SETCOLUMNA
#define LVM_INSERTCOLUMN LVM_INSERTCOLUMNA
#define LVM_GETITEMTEXT LVM_GETITEMTEXTA
#define LVM_SETITEMTEXT LVM_SETITEMTEXTA
inline constexpr DWORD LVS_ICON = 0x0000;
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SMALLICON = 0x0002;
inline constexpr DWORD LVS_LIST = 0x0003;
// The view is a number in the two low bits: LVS_LIST is 3 and contains the bits of both LVS_REPORT
// and LVS_SMALLICON, so mask before comparing.
inline constexpr DWORD LVS_TYPEMASK = 0x0003;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr DWORD LVS_SHAREIMAGELISTS = 0x0040;
inline constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
inline constexpr WPARAM LVSIL_NORMAL = 0;
inline constexpr WPARAM LVSIL_SMALL = 1;
inline constexpr WPARAM LVSIL_STATE = 2;
inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_IMAGE = 0x0002;
inline constexpr UINT LVIF_PARAM = 0x0004;
inline constexpr UINT LVIF_STATE = 0x0008;
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
// Zero, so it adds no condition to the search.
inline constexpr LPARAM LVNI_ALL = 0x0000;
inline constexpr LPARAM LVNI_FOCUSED = 0x0001;
inline constexpr LPARAM LVNI_SELECTED = 0x0002;
inline constexpr UINT LVCF_FMT = 0x0001;
inline constexpr UINT LVCF_WIDTH = 0x0002;
inline constexpr UINT LVCF_TEXT = 0x0004;
inline constexpr UINT LVCF_SUBITEM = 0x0008;
inline constexpr int LVCFMT_LEFT = 0x0000;
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;
inline constexpr UINT LVHT_NOWHERE = 0x0001;
inline constexpr UINT LVHT_ONITEMICON = 0x0002;
inline constexpr UINT LVHT_ONITEMLABEL = 0x0004;
// Covers icon and label, 0x02 | 0x04, and the further bit 0x08 that has no name of its own here.
inline constexpr UINT LVHT_ONITEM = 0x000E;
// The LVIR choice is passed in the left field of the RECT that receives the answer, so it has to
// be set again before each call.
inline constexpr int LVIR_BOUNDS = 0;
inline constexpr int LVIR_ICON = 1;
inline constexpr int LVIR_LABEL = 2;
struct LVITEMA {
  UINT mask;
  int iItem;
  // 0 is the item itself, and columns to its right count from 1.
  int iSubItem;
  UINT state;
  // As with tree items, state bits outside this mask are left alone.
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
using LVITEM = LVITEMA;
struct LVCOLUMNA {
  UINT mask;
  // Holds LVCFMT values. They differ from those of the header: right is 1 and center is 2 in both,
  // but the names must not be mixed with the HDF flags above them.
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
};
using LVCOLUMN = LVCOLUMNA;
struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
};
inline constexpr UINT LVN_ITEMCHANGING = static_cast<UINT>(-100);
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
inline constexpr UINT LVN_INSERTITEM = static_cast<UINT>(-102);
inline constexpr UINT LVN_DELETEITEM = static_cast<UINT>(-103);
inline constexpr UINT LVN_DELETEALLITEMS = static_cast<UINT>(-104);
inline constexpr UINT LVN_COLUMNCLICK = static_cast<UINT>(-108);
// Has the same value as LVIF_STATE, so testing uChanged for either name gives the same answer.
inline constexpr UINT LVIF_ALLCHANGED = LVIF_STATE;
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  // To find a selection change, compare this with uOldState: (uNewState ^ uOldState) &
  // LVIS_SELECTED is nonzero when it flipped.
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
// Starts with the fields of NMLISTVIEW in the same order and adds the key flags at the end.
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};

// The static splitter: rows x columns of panes, the panes being the
// children whose ids are kSplitterFirstPane + 16 * row + column. Created with
// a SPLITTERCREATE as the creation parameter; WM_COMMAND and WM_NOTIFY of the
// panes go on to the splitter's parent.
inline constexpr int kSplitterFirstPane = 59648;
// The pane in row 1, column 2 has the id 59648 + 16 + 2 = 59666. The step of 16 leaves room for 16
// columns: a column numbered 16 in row 0 would get the id of row 1, column 0.
struct SPLITTERCREATE {
  int rows;
  int columns;
};
// The splitter messages start far above the WM_USER offsets of the other controls here, the
// highest of which is 85.
inline constexpr UINT SPM_SETROWINFO = WM_USER + 0x300;     // wParam row, lParam ideal height
inline constexpr UINT SPM_SETCOLUMNINFO = WM_USER + 0x301;  // wParam column, lParam ideal width
// Reports the current size and not the ideal one, so the answer can differ from what
// SPM_SETROWINFO was given.
inline constexpr UINT SPM_GETROWINFO = WM_USER + 0x302;     // answers the current height
inline constexpr UINT SPM_GETCOLUMNINFO = WM_USER + 0x303;  // answers the current width
inline constexpr UINT SPM_RECALCLAYOUT = WM_USER + 0x304;
// Takes the row and column separately, so callers need not work out the child id themselves.
inline constexpr UINT SPM_GETPANE = WM_USER + 0x305;  // wParam row, lParam column: answers the pane
