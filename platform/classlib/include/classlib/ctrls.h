// Window objects for the built-in controls: thin wrappers that send the
// controls' own messages (BM_*, EM_*, LB_*, CB_*). Join them to a dialog's
// controls with DDX_Control, SubclassDlgItem or Attach.
#pragma once

#include "classlib/wnd.h"

// Typed calls here pack their arguments into a message's WPARAM and LPARAM and cast the answer
// back. The classes add no fields to CWnd, so checks, selections and item texts live in the
// control behind m_hWnd. A window must therefore exist, through Create or by joining one, before
// the other calls mean anything. The list and combo boxes share one template that takes message
// numbers as parameters, while the scroll bar calls the system's scroll functions directly.
class CStatic : public CWnd {
 public:
  BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
    return CreateEx(0, "Static", text, style | WS_CHILD, rect, parent, id);
  }
};

class CButton : public CWnd {
 public:
  BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, "Button", text, style | WS_CHILD, rect, parent, id);
  }
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  // The values are 0 for unchecked, 1 for checked and 2 for indeterminate, the last only for
  // three-state buttons.
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  // Changes only the pressed look; the check mark is separate and goes through SetCheck.
  void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight)); }
  // The low 16 bits of a style belong to the control's class and the high ones to WS_ flags:
  // 0x50000003 (child, visible, kind 3) gives 3. Other BS_ flags stay in the result, so mask
  // further before comparing kinds.
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
};

class CEdit : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, "Edit", "", style | WS_CHILD, rect, parent, id);
  }
  void SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max); }
  // A max of 0 asks for the control's largest limit, not for an empty edit. The limit applies to
  // what the user enters, not to text set by the program.
  void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(max)); }
  BOOL SetReadOnly(BOOL readOnly = TRUE) {
    return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly)));
  }
};

class CScrollBar : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, "ScrollBar", "", style | WS_CHILD, rect, parent, id);
  }
  // SB_CTL says that the window is itself the scroll bar, not an owner of one. The leading :: is
  // needed because the member's name hides the system function.
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
  void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE) {
    ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw);
  }
  void GetScrollRange(int* minPos, int* maxPos) const { ::GetScrollRange(m_hWnd, SB_CTL, minPos, maxPos); }
  BOOL SetScrollInfo(LPCSCROLLINFO info, BOOL redraw = TRUE) {
    return ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw) >= 0;
  }
  // Overwrites the caller's cbSize and fMask, so info must not be null but needs no setup. Only
  // the fields that mask selects are filled.
  BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL) const {
    info->cbSize = sizeof(SCROLLINFO);
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, info);
  }
};

// The list operations shared by list and combo boxes, by their message numbers.
template <UINT kAdd, UINT kInsert, UINT kDelete, UINT kReset, UINT kSetCur, UINT kGetCur, UINT kGetText,
          UINT kGetTextLen, UINT kCount, UINT kFind, UINT kFindExact, UINT kSelect, UINT kGetData, UINT kSetData>
class CListLike : public CWnd {
 public:
  int AddString(LPCTSTR s) { return static_cast<int>(SendMessage(kAdd, 0, reinterpret_cast<LPARAM>(s))); }
  // An index of -1 appends at the end. Unlike AddString, this places the item by index even in a
  // sorted list.
  int InsertString(int i, LPCTSTR s) {
    return static_cast<int>(SendMessage(kInsert, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s)));
  }
  // Answers the number of items left. Later items move down by one, so delete from the highest
  // index when removing several.
  int DeleteString(UINT i) { return static_cast<int>(SendMessage(kDelete, i)); }
  void ResetContent() { SendMessage(kReset); }
  // Passing -1 clears the selection; the answer is then -1 too, which is no error in that case.
  int SetCurSel(int i) { return static_cast<int>(SendMessage(kSetCur, static_cast<WPARAM>(i))); }
  int GetCurSel() const { return static_cast<int>(SendMessage(kGetCur)); }
  int GetCount() const { return static_cast<int>(SendMessage(kCount)); }
  int GetTextLen(int i) const { return static_cast<int>(SendMessage(kGetTextLen, static_cast<WPARAM>(i))); }
  // The item's text; empty (and the text left as it was: false) for a bad index.
  bool GetItemText(int i, CString& out) const {
    int n = GetTextLen(i);
    // Must come before GetBuffer: a negative length means a bad index, and leaving here keeps out
    // unchanged.
    if (n < 0) return false;
    // The control writes the text and its terminator. For "abc", n is 3 and GetBuffer(3) provides
    // the 4 bytes needed.
    SendMessage(kGetText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out.GetBuffer(n)));
    out.ReleaseBuffer(n);
    return true;
  }
  // Matches a prefix, ignoring case. The search begins after start and wraps round: 2 looks at
  // item 3 first and at item 2 last, and -1 searches from the top.
  int FindString(int start, LPCTSTR s) const {
    return static_cast<int>(SendMessage(kFind, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s)));
  }
  int FindStringExact(int start, LPCTSTR s) const {
    return static_cast<int>(SendMessage(kFindExact, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s)));
  }
  int SelectString(int start, LPCTSTR s) {
    return static_cast<int>(SendMessage(kSelect, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s)));
  }
  // A bad index gives -1 cast to DWORD_PTR, which looks the same as a stored -1.
  DWORD_PTR GetItemData(int i) const { return static_cast<DWORD_PTR>(SendMessage(kGetData, static_cast<WPARAM>(i))); }
  int SetItemData(int i, DWORD_PTR data) {
    return static_cast<int>(SendMessage(kSetData, static_cast<WPARAM>(i), static_cast<LPARAM>(data)));
  }
};

// The arguments are plain UINTs matched by position, so two swapped messages would still compile
// and send the wrong request. Keep the template's order.
class CListBox : public CListLike<LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_SETCURSEL,
                                  LB_GETCURSEL, LB_GETTEXT, LB_GETTEXTLEN, LB_GETCOUNT, LB_FINDSTRING,
                                  LB_FINDSTRINGEXACT, LB_SELECTSTRING, LB_GETITEMDATA, LB_SETITEMDATA> {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, "ListBox", "", style | WS_CHILD, rect, parent, id);
  }
  // GetItemText leaves out alone on failure, so it is emptied here to keep a previous item's text
  // from passing for this one.
  void GetText(int i, CString& out) const {
    if (!GetItemText(i, out)) out.Empty();
  }
};

class CComboBox : public CListLike<CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_SETCURSEL,
                                   CB_GETCURSEL, CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_GETCOUNT, CB_FINDSTRING,
                                   CB_FINDSTRINGEXACT, CB_SELECTSTRING, CB_GETITEMDATA, CB_SETITEMDATA> {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, "ComboBox", "", style | WS_CHILD, rect, parent, id);
  }
  void GetLBText(int i, CString& out) const {
    if (!GetItemText(i, out)) out.Empty();
  }
  int GetLBTextLen(int i) const { return GetTextLen(i); }
};
