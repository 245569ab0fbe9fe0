// CDialog over the window system's dialog manager, and data exchange.
#include "classlib/dialog.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "classlib/app.h"
#include "classlib/module.h"
#include "controls/commctrl.h"

// Moves values between dialog controls and variables, and runs dialogs built from resource
// templates. Each DDX_ function looks up its control through the exchange object, then copies in
// the direction m_bSaveAndValidate gives: true reads the control into the variable, false shows
// the variable. A failed lookup or check ends in Fail, which throws. DDV_ checks work on the value
// or control of the DDX_ call before them, so they must follow it directly. CDialog finds its
// template, ties itself to the window about to be created, fills the controls on WM_INITDIALOG and
// reads them back on OK.
HWND CDataExchange::PrepareCtrl(int id) {
  HWND h = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
  if (!h) {
    std::fprintf(stderr, "data exchange: the dialog has no control %d\n", id);
    // m_hWndLastControl is not yet updated here, so when saving, the focus goes to the control
    // prepared before this one, if there was one.
    Fail();
  }
  m_hWndLastControl = h;
  return h;
}

// Leaves by exception in both directions, so code after a call to it never runs and callers need
// no return. The focus moves only when saving, to bring the user back to the field to correct.
void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_hWndLastControl) ::SetFocus(m_hWndLastControl);
  throw CUserException{};
}

namespace {

CString TextOf(HWND h) {
  CString s;
  // The length leaves out the terminating zero while GetWindowTextA counts it, hence n + 1 for the
  // copy.
  int n = ::GetWindowTextLengthA(h);
  ::GetWindowTextA(h, s.GetBuffer(n), n + 1);
  s.ReleaseBuffer();
  return s;
}

// Parses a whole text (blanks around allowed) as a number of the range.
bool ParseInteger(const CString& text, long long lo, long long hi, long long& out) {
  CString t = text;
  t.Trim();
  // Without this test a blank text would pass as 0, because strtoll stops at once on the
  // terminator.
  if (t.IsEmpty()) return false;
  // An overflow is told apart only by errno, which strtoll does not clear on success.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(t, &end, 10);
  // The whole text must be used up: "12a" stops at the "a" and fails. 3000000000 fails for an int
  // but passes for a UINT. On failure the output is left as it was.
  if (errno || !end || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Works in long long so that INT_MIN and UINT_MAX both fit. The variable is written only after the
// text has passed, so a refused entry keeps the old value.
template <class T>
void NumberText(CDataExchange* dx, int id, T& value, long long lo, long long hi, const char* format) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    long long v;
    if (!ParseInteger(TextOf(h), lo, hi, v)) {
      AfxMessageBox("Please enter an integer.", MB_ICONEXCLAMATION);
      dx->Fail();
    }
    value = static_cast<T>(v);
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, static_cast<long long>(value));
    ::SetWindowTextA(h, buf);
  }
}

bool IsRadio(HWND h) {
  char cls[16];
  if (!::GetClassNameA(h, cls, sizeof cls) || !EqualsNoCase(cls, "Button")) return false;
  // The button kind is a number in the low style bits, not a set of flags, so it is masked out and
  // compared whole.
  DWORD t = static_cast<DWORD>(::GetWindowLongPtrA(h, GWL_STYLE)) & BS_TYPEMASK;
  return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

}  // namespace

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessageA(h, BM_GETCHECK, 0, 0));
  } else {
    // Only the three check states exist; anything else shows unchecked.
    ::SendMessageA(h, BM_SETCHECK, (value >= 0 && value <= 2) ? static_cast<WPARAM>(value) : 0, 0);
  }
}

// The value is the zero-based position of the checked button in the group that starts at id, or -1
// when none is checked. Writing -1 clears them all, since no index equals it.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND c = h; c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    // The first control normally carries WS_GROUP itself, so only a later one with that style ends
    // the group.
    if (c != h && (::GetWindowLongPtrA(c, GWL_STYLE) & WS_GROUP)) break;
    // Other controls between the buttons take no index: with a radio, a label and a checked radio,
    // the value is 1.
    if (!IsRadio(c)) continue;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessageA(c, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ++index;
  }
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = TextOf(h);
  else
    ::SetWindowTextA(h, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) { NumberText(dx, id, value, INT_MIN, INT_MAX, "%lld"); }
// The lower limit of 0 refuses "-1", which would otherwise parse.
void DDX_Text(CDataExchange* dx, int id, UINT& value) { NumberText(dx, id, value, 0, UINT_MAX, "%lld"); }
// Held to the int range, so the accepted numbers do not depend on the size of long.
void DDX_Text(CDataExchange* dx, int id, long& value) { NumberText(dx, id, value, INT_MIN, INT_MAX, "%lld"); }

void DDX_Text(CDataExchange* dx, int id, double& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    CString t = TextOf(h);
    t.Trim();
    char* end = nullptr;
    // For blank text end stays null and strtod is not called; the test below then reports it.
    double v = t.IsEmpty() ? 0 : std::strtod(t, &end);
    if (t.IsEmpty() || !end || *end) {
      AfxMessageBox("Please enter a number.", MB_ICONEXCLAMATION);
      dx->Fail();
    }
    value = v;
  } else {
    char buf[64];
    // Fifteen significant digits keep 0.1 as "0.1"; seventeen would show 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.15g", value);
    ::SetWindowTextA(h, buf);
  }
}

// An index of -1 stands for no selection in both directions.
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessageA(h, CB_GETCURSEL, 0, 0));
  else
    ::SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// CB_SELECTSTRING matches by prefix, so "Re" selects an item "Red". With no match the text goes to
// the edit part instead.
void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = TextOf(h);
  } else if (::SendMessageA(h, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(value))) == CB_ERR) {
    ::SetWindowTextA(h, value);
  }
}

void DDX_CBStringExact(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = TextOf(h);
    return;
  }
  // Unlike DDX_CBString, the whole item must match: "Re" does not select "Red".
  LRESULT i = ::SendMessageA(h, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(value)));
  if (i == CB_ERR)
    ::SetWindowTextA(h, value);
  else
    ::SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessageA(h, LB_GETCURSEL, 0, 0));
  else
    ::SendMessageA(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_LBString(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    LRESULT i = ::SendMessageA(h, LB_GETCURSEL, 0, 0);
    // Without a selection the index is LB_ERR, which is negative, and the variable becomes empty.
    if (i < 0) {
      value.Empty();
      return;
    }
    LRESULT n = ::SendMessageA(h, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    ::SendMessageA(h, LB_GETTEXT, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(value.GetBuffer(static_cast<int>(n))));
    value.ReleaseBuffer();
  } else {
    ::SendMessageA(h, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(value)));
  }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // Binds only once. Later exchanges return before PrepareCtrl, so they also leave
  // m_hWndLastControl unchanged.
  if (control.m_hWnd) return;
  control.SubclassWindow(dx->PrepareCtrl(id));
}

// When filling, it limits what can be typed into the control prepared last; when saving, it checks
// the length already read.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
  if (dx->m_bSaveAndValidate) {
    if (value.GetLength() > maxChars) {
      CString text;
      text.Format("Enter no more than %d characters.", maxChars);
      AfxMessageBox(text, MB_ICONEXCLAMATION);
      dx->Fail();
    }
  } else if (dx->m_hWndLastControl) {
    ::SendMessageA(dx->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
  }
}

// Both bounds are allowed values, and nothing is checked while filling.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
  if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
  CString text;
  text.Format("Please enter an integer between %d and %d.", minValue, maxValue);
  AfxMessageBox(text, MB_ICONEXCLAMATION);
  dx->Fail();
}

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOKCommand)
ON_COMMAND(IDCANCEL, OnCancelCommand)
END_MESSAGE_MAP()

CDialog::CDialog() = default;
CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_nIDTemplate(templateId), m_nIDHelp(templateId), m_pParentWnd(parent) {}

// Returns the module along with the template, since creating the dialog needs both. The template
// is null when no module has it.
HINSTANCE CDialog::FindTemplate(const window::DialogTemplate** out) const {
  HINSTANCE h = AfxFindResourceHandle(m_nIDTemplate, AfxResourceKind::Dialog);
  *out = h ? window::FindDialogTemplate(h, MAKEINTRESOURCEA(m_nIDTemplate)) : nullptr;
  return h;
}

// Returns the code given to EndDialog, or -1 when there is no template.
INT_PTR CDialog::DoModal() {
  const window::DialogTemplate* t = nullptr;
  HINSTANCE h = FindTemplate(&t);
  if (!t) {
    std::fprintf(stderr, "dialog %u: no template in the resource modules\n", m_nIDTemplate);
    return -1;
  }
  // The owner is the given parent, else the application's main window, else the active window.
  HWND owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
  if (!owner && AfxGetApp() && AfxGetApp()->m_pMainWnd) owner = AfxGetApp()->m_pMainWnd->GetSafeHwnd();
  if (!owner) owner = ::GetActiveWindow();
  InitCommonControls();  // the template may hold any control
  // Set right before creation, so that the next window made is tied to this object.
  AfxHookWindowCreate(this);
  INT_PTR r = ::DialogBoxIndirectParamA(h, t, owner, nullptr, 0);
  // A hook left unused by a failed creation would otherwise catch some unrelated later window.
  window::SetNextCreateHook(nullptr);
  return r;
}

// Returns without waiting for the dialog to close. It has no fallback owner, unlike DoModal.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_nIDTemplate = templateId;
  m_pParentWnd = parent;
  const window::DialogTemplate* t = nullptr;
  HINSTANCE h = FindTemplate(&t);
  if (!t) return FALSE;
  InitCommonControls();
  AfxHookWindowCreate(this);
  HWND dlg = ::CreateDialogIndirectParamA(h, t, parent ? parent->GetSafeHwnd() : nullptr, nullptr, 0);
  window::SetNextCreateHook(nullptr);
  return dlg ? TRUE : FALSE;
}

// The global scope is needed because the member hides the system function of the same name.
void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  // TRUE lets the dialog manager set the initial focus; an override that sets it itself returns
  // FALSE.
  return TRUE;
}

void CDialog::OnOK() {
  // A failed check keeps the dialog open with the user's entries in place.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  // The range takes in key down, key up and character messages; the system key messages lie above
  // it.
  if (!m_hWnd || msg->message < WM_KEYDOWN || msg->message > WM_CHAR) return FALSE;
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  // IsDialogMessageA also dispatches what it handles, so after TRUE the caller must not dispatch
  // the message again.
  return ::IsDialogMessageA(m_hWnd, msg);
}
