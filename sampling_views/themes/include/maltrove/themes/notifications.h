// The window notifications and commands between themes, presentations,
// theme windows and the sampling viewer: the WM_NOTIFY codes, the header
// they carry and the command ids that cross between those windows.
//
// Header: the standard NMHDR (sender, sender id, code), then three payload
// words. On this 64-bit build the payload words are pointer-sized, since
// several carry pointers (a PrSamInfo*, an SFInfo*, an IPrDataObject*, a
// BSTR*). Unless a code says otherwise the sender is the framework's hidden
// notification window with its control id, and the message is sent, so the
// answer words are valid when the call returns. Receivers match a code and
// an idFrom equal to the hidden window's control id; anything else is
// ignored.
#pragma once

#include "com/unknown.h"
#include "window/winuser.h"

enum SamNotifyCode : UINT {
  SAMN_GETITEMCOUNT = 57253,         // word 4 in -1, out: displayed items
  SAMN_SHOWLEGENDROW = 57255,        // word 4: legend row
  SAMN_SYNCSELECTION = 57257,        // word 4: PrSamInfo*; out: word 5 level, word 6 low byte applied
  SAMN_GETCURRENTSELECTION = 57259,  // word 4: PrSamInfo* to fill; out: word 5 level
  SAMN_UPDATETOOLBAR = 57260,
  SAMN_NAVIGATORSTEP = 57262,
  SAMN_SHRINKSTEP = 57263,
  SAMN_EXPANDSTEP = 57264,
  SAMN_GETNAVIGATORWIDTH = 57265,
  SAMN_UPDATESTATUSBAR = 57266,
  SAMN_LEGENDCLICK = 57268,
  SAMN_LEGENDRELAYOUT = 57269,  // posted, from the legend's own window and id
  SAMN_GETCHILDFRAME = 57271,   // out: word 4 the host child frame (no reference added)
  SAMN_UPDATELEGENDCOLUMN = 57273,
  SAMN_SHOWAUXVIEW = 57277,  // word 5: SFInfo* of a live auxiliary presentation
  SAMN_OPENAUXVIEW = 57278,  // word 5: SFInfo* of one to open
  SAMN_SHOWLEGEND = 57279,
  SAMN_UPDATELEGEND = 57280,
  SAMN_GROUPBYCHANGED = 57282,
  SAMN_HELP = 57283,  // word 4: BSTR* help file, word 5: help id
  SAMN_UPDATEUIINFO = 57285,
  SAMN_ISLEGENDVISIBLE = 57288,  // out: word 4 low byte
  SAMN_TOGGLELEGEND = 57289,
  SAMN_VIEWACTIVATED = 57290,
  SAMN_SETFRAMETITLE = 57291,   // word 4: const char* caption
  SAMN_OPENDATAOBJECT = 57292,  // word 4: IPrDataObject* (the sender keeps its reference)
};

struct SAMNMHDR {
  NMHDR hdr;
  LONG_PTR word4 = 0;
  LONG_PTR word5 = 0;
  LONG_PTR word6 = 0;
};

// Command ids routed to a theme.
enum SamCommand : UINT {
  ID_SAM_COPY = 32772,
  ID_SAM_OPEN_NEXT_NEW_WINDOW = 32777,
  ID_SAM_COMPARE = 32778,
  ID_SAM_OPEN_THIS_NEW_WINDOW = 32785,
  ID_SAM_VIEW_AS_FIRST = 32786,  // presentation index = id - 32786
  ID_SAM_VIEW_AS_LAST = 32795,
  ID_SAM_LEGEND = 32796,
  ID_SAM_EXCEL_REPORT = 32801,
  ID_SAM_AUX_VIEW_FIRST = 32802,  // auxiliary index = id - 32802
  ID_SAM_AUX_VIEW_LAST = 32807,
  ID_SAM_TUNING_ADVICE = 32809,
  ID_SAM_SELECT_ALL = 32810,
  ID_SAM_CPU_INFO = 32837,
  ID_SAM_ZOOM_IN = 32838,
  ID_SAM_ZOOM_OUT = 32839,
  ID_SAM_REFRESH = 32860,
  ID_SAM_EDIT_MODULE_RESOLUTION = 57252,
  ID_SAM_VIEWER_SELECT_ALL = 57254,
  ID_SAM_HELP = 57261,
  ID_SAM_VIEWER_EXCEL_REPORT = 57281,
  ID_SAM_SUMMARY_PANE = 61503,
};

// The navigator's view codes (toolbar buttons 32845-32849 and the side bar).
enum tagNavigatorType : int {
  kNavigateProcess = 2,
  kNavigateThread = 3,
  kNavigateModule = 4,
  kNavigateHotspot = 5,
  kNavigateSource = 6,
};

namespace maltrove {

// A header with the hidden notification window as sender (its handle and
// control id) and the payload words 0.
SAMNMHDR NotifyHeader(UINT code);

// A descriptor's first window-reuse word is 32 bits wide and names the host
// child frame of the viewer a drill-down starts from: a small number that
// this table turns back into the frame (no reference is held; 0 is none,
// and the same frame always gets the same number).
DWORD ChildFrameHandle(IUnknown* frame);
IUnknown* ChildFrameFromHandle(DWORD handle);

}  // namespace maltrove
