// MergeOptionsDlg: the merge options dialog (template 229). Three presets
// set the identification and uniting controls: Relaxed and Conservative fix
// them and disable them, Custom enables them and restores what the user last
// chose there (remembered only from clicks, never from a preset). Help
// requests go to the host's help service when the run handed one over.
//
// Exchanged members, in data-exchange order: show log (324), unite module
// loads (331), result name (320), unite process images (332), show info
// (325), module identification (group 327), process identification (group
// 329), merge mode (group 321).
#pragma once

#include "classlib/dialog.h"
#include "com/ptr.h"
#include "host/views.h"

namespace pollard {

inline constexpr UINT kMergeOptionsDialog = 229;

class MergeOptionsDlg : public CDialog {
 public:
  MergeOptionsDlg() : CDialog(kMergeOptionsDialog) {}

  // Handed over by the run before the dialog is shown; released with it.
  CComPtr<IPrShell> m_shell;
  CComPtr<PrHelpService> m_help;

  int m_showLog = 0;
  int m_uniteModules = 0;
  CString m_resultName;
  int m_uniteProcesses = 0;
  int m_showInfo = 0;
  int m_moduleId = -1;
  int m_processId = -1;
  int m_mergeMode = -1;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  void OnRelaxed();
  void OnConservative();
  void OnCustom();
  void OnModuleByName() { rememberedModule_ = 0; }
  void OnModuleByPath() { rememberedModule_ = 1; }
  void OnProcessByName() { rememberedProcess_ = 0; }
  void OnProcessByPath() { rememberedProcess_ = 1; }
  void OnUniteModules();
  void OnUniteProcesses();
  void OnHelpButton();
  BOOL OnHelpInfo(HELPINFO* info);
  void OnContextMenu(CWnd* wnd, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  // Sets the four identification and uniting controls.
  void SetChoices(int module, int process, bool uniteModules, bool uniteProcesses);
  void EnableChoices(bool enable);
  HRESULT WhatsThis(int controlId, LONG contextMenu);

  int rememberedModule_ = 0;
  int rememberedProcess_ = 0;
  bool rememberedUniteModules_ = false;
  bool rememberedUniteProcesses_ = false;
};

// The help topic of a control (0 for any control without one).
LONG HelpTopicOf(int controlId);

}  // namespace pollard
