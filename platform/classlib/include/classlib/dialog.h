// CDialog: dialogs from the template resources of the current module chain,
// run modal (DoModal, a nested loop until EndDialog) or modeless (Create), with
// data exchange between members and controls (DoDataExchange with the DDX_
// functions: check boxes, radio groups, edits, list and combo boxes).
//
// Data exchange: UpdateData(FALSE) fills the controls, UpdateData(TRUE) reads
// them; a text that does not parse as the member's number fails the exchange
// with a message box, leaves the member as it was, puts the focus on the
// control and makes UpdateData answer FALSE (so OnOK keeps the dialog open).
#pragma once

#include "classlib/wnd.h"

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  // The control's handle, or a failure when the dialog has no such control.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
  // Ends the exchange as failed (thrown to UpdateData).
  [[noreturn]] void Fail();
  HWND m_hWndLastControl = nullptr;
};

// Thrown by CDataExchange::Fail and caught by UpdateData.
struct CUserException {};

void DDX_Check(CDataExchange* dx, int id, int& value);
// The group starts at `id`; the value is the index of the checked button (-1
// when none).
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBString(CDataExchange* dx, int id, CString& value);
// Joins the control to the object (subclassing it) the first time.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog();
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  // Modal: IDOK, IDCANCEL or the EndDialog value; -1 when the template is
  // missing or the window cannot be made.
  virtual INT_PTR DoModal();
  // Modeless.
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  void EndDialog(int result);
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // Keyboard navigation (Tab, Escape, Enter) of a modeless dialog in any pump.
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT HandleInitDialog(WPARAM, LPARAM);
  void OnOKCommand() { OnOK(); }
  void OnCancelCommand() { OnCancel(); }
  UINT m_nIDTemplate = 0;
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;
  DECLARE_MESSAGE_MAP()

 protected:
  HINSTANCE FindTemplate(const window::DialogTemplate** out) const;
};
