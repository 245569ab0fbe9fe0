// The merge options dialog: presets, remembered Custom choices, help.
#include "dialog.h"

#include "merge_wizard/pollard.h"
#include "oleaut/bstr.h"

namespace pollard {
namespace {

// The controls the presets set and disable, besides the two group boxes.
constexpr int kChoiceControls[] = {314, 315, 327, 328, 329, 330, 331, 332};

struct Topic {
  int controlId;
  LONG topic;
};
// Each request looks its control up here: 324, for example, gives topic 2666. Ids left out, such
// as the group boxes 314 and 315, get topic 0.
constexpr Topic kTopics[] = {{1, 2674},   {2, 2654},   {312, 2653}, {320, 2663}, {321, 2704},
                             {322, 2667}, {323, 2657}, {324, 2666}, {325, 2656}, {327, 2668},
                             {328, 2669}, {329, 2670}, {330, 2658}, {331, 2655}, {332, 2650}};

constexpr std::string_view kHelpFile = "..\\Help\\QRN.chm";
// The folder is spelled differently here and in kHelpFile, and the dialog test expects each
// spelling as it stands.
constexpr std::string_view kWhatsThisFile = "..\\help\\QRN.chm";
constexpr std::string_view kWhatsThisTopics = "::/qrn.txt";
constexpr LONG kHelpButtonTopic = 2701;

BSTR Text(const std::string& s) { return oleaut::AllocBstrUtf8(s); }

// Template ids are 16 bits; the unnamed controls' -1 comes back as 0xFFFF.
int ControlIdOf(HWND control) {
  const int id = GetDlgCtrlID(control);
  return id == 0xFFFF ? -1 : id;
}

}  // namespace

LONG HelpTopicOf(int controlId) {
  for (const Topic& t : kTopics)
    if (t.controlId == controlId) return t.topic;
  return 0;
}

BEGIN_MESSAGE_MAP(MergeOptionsDlg, CDialog)
ON_BN_CLICKED(321, OnRelaxed)
ON_BN_CLICKED(322, OnConservative)
ON_BN_CLICKED(323, OnCustom)
ON_BN_CLICKED(327, OnModuleByName)
ON_BN_CLICKED(328, OnModuleByPath)
ON_BN_CLICKED(329, OnProcessByName)
ON_BN_CLICKED(330, OnProcessByPath)
ON_BN_CLICKED(331, OnUniteModules)
ON_BN_CLICKED(332, OnUniteProcesses)
ON_BN_CLICKED(312, OnHelpButton)
ON_WM_HELPINFO()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

void MergeOptionsDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, 324, m_showLog);
  DDX_Check(dx, 331, m_uniteModules);
  DDX_Text(dx, 320, m_resultName);
  DDX_Check(dx, 332, m_uniteProcesses);
  DDX_Check(dx, 325, m_showInfo);
  // The value is the position in the radio group that starts at the given id: 327 is 0, 328 is 1,
  // and -1 means no button is chosen. SetChoices numbers its module and process arguments the same
  // way.
  DDX_Radio(dx, 327, m_moduleId);
  DDX_Radio(dx, 329, m_processId);
  DDX_Radio(dx, 321, m_mergeMode);
}

BOOL MergeOptionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();  // the members into the controls
  // This has to follow the base call, which puts the members' -1 and 0 into the controls and would
  // wipe these choices out again.
  SetChoices(0, 0, true, true);
  ::CheckRadioButton(m_hWnd, 321, 323, 321);
  EnableChoices(false);
  // The remembered values start out equal to Relaxed, so Custom as the first click enables the
  // controls without changing what they show.
  rememberedModule_ = 0;
  rememberedProcess_ = 0;
  rememberedUniteModules_ = true;
  rememberedUniteProcesses_ = true;
  return TRUE;
}

// For module and process, 0 checks the first button of the pair and any other value the second.
// Checking by program sends no click notification, so the remembered values stay untouched.
void MergeOptionsDlg::SetChoices(int module, int process, bool uniteModules, bool uniteProcesses) {
  ::CheckRadioButton(m_hWnd, 327, 328, module == 0 ? 327 : 328);
  ::CheckRadioButton(m_hWnd, 329, 330, process == 0 ? 329 : 330);
  ::CheckDlgButton(m_hWnd, 331, uniteModules ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, 332, uniteProcesses ? BST_CHECKED : BST_UNCHECKED);
}

void MergeOptionsDlg::EnableChoices(bool enable) {
  for (int id : kChoiceControls)
    if (HWND c = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(c, enable ? TRUE : FALSE);
}

void MergeOptionsDlg::OnRelaxed() {
  SetChoices(0, 0, true, true);
  EnableChoices(false);
}

void MergeOptionsDlg::OnConservative() {
  SetChoices(1, 1, false, false);
  EnableChoices(false);
}

void MergeOptionsDlg::OnCustom() {
  EnableChoices(true);
  SetChoices(rememberedModule_, rememberedProcess_, rememberedUniteModules_, rememberedUniteProcesses_);
}

// The check box has already toggled when the click arrives, so its new state is read back. The
// radio handlers can store a fixed value instead.
void MergeOptionsDlg::OnUniteModules() { rememberedUniteModules_ = ::IsDlgButtonChecked(m_hWnd, 331) == BST_CHECKED; }
void MergeOptionsDlg::OnUniteProcesses() {
  rememberedUniteProcesses_ = ::IsDlgButtonChecked(m_hWnd, 332) == BST_CHECKED;
}

void MergeOptionsDlg::OnHelpButton() {
  if (!m_help) return;
  BSTR file = Text(InstallationPath(ProgramFile(), kHelpFile));
  m_help->ShowTopic(file, kHelpButtonTopic, 1);
  SysFreeString(file);
}

// Callers must have checked m_help, which is used here without a test.
HRESULT MergeOptionsDlg::WhatsThis(int controlId, LONG contextMenu) {
  BSTR path = Text(InstallationPath(ProgramFile(), kWhatsThisFile) + std::string(kWhatsThisTopics));
  VARIANT omitted;
  VariantInit(&omitted);
  // This pair is the Automation convention for an optional argument that was left out.
  omitted.vt = VT_ERROR;
  omitted.scode = DISP_E_PARAMNOTFOUND;
  HRESULT hr = m_help->WhatsThis(path, controlId, HelpTopicOf(controlId), contextMenu, omitted);
  SysFreeString(path);
  return hr;
}

BOOL MergeOptionsDlg::OnHelpInfo(HELPINFO* info) {
  if (!m_help || !info) return FALSE;
  // Same mapping as in ControlIdOf, for an id that arrives inside the help request.
  const int id = info->iCtrlId == 0xFFFF ? -1 : info->iCtrlId;
  return SUCCEEDED(WhatsThis(id, 0)) ? TRUE : FALSE;
}

void MergeOptionsDlg::OnContextMenu(CWnd* wnd, CPoint) {
  // A context menu on the dialog's own background names no control, so it asks for nothing.
  if (!m_help || !wnd || !wnd->m_hWnd || wnd->m_hWnd == m_hWnd) return;
  WhatsThis(ControlIdOf(wnd->m_hWnd), 1);
}

}  // namespace pollard
