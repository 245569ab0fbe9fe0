// A theme's context menu, copy through the host's utilities add-in, select
// all and help.
#include "brevik/iterator.h"
#include "brevik/presentation.h"
#include "classlib/menu.h"
#include "classlib/module.h"
#include "maltrove/module.h"
#include "oleaut/smart.h"
#include "maltrove/themes/theme.h"
#include "sheetmill/report_folder.h"

namespace {

constexpr UINT kContextMenuId = 1400;
constexpr char16_t kUtilitiesProgId[] = u"Pelorin.Analyzer.Utils.1";

// The module state is switched for the length of the call, because AfxLoadString searches the
// resources of whichever state is current.
CString LoadLibraryString(UINT id) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  return AfxLoadString(id);
}

// GetMenuState answers (UINT)-1 for an id the menu does not hold, so that value means absent. A
// null menu counts as lacking the item too.
bool HasItem(CMenu* menu, UINT id) { return menu && menu->GetMenuState(id, MF_BYCOMMAND) != static_cast<UINT>(-1); }

// The utilities add-in's interface through the shell's add-in manager, or
// null when any step fails.
CComPtr<IPrAnalyzerUtils> Utilities(CComPtr<IPrShell> shell) {
  CComPtr<IPrAddinManager> manager;
  if (!shell || FAILED(shell->GetAddinManager(&manager.p)) || !manager) return {};
  CComBSTR progId(kUtilitiesProgId);
  // Only S_OK counts as loaded; S_FALSE ends the search as a failure code does, so GetAddin is not
  // asked for an add-in the shell has not loaded.
  if (manager->IsAddinLoaded(progId) != S_OK) return {};
  CComPtr<IUnknown> addin;
  if (FAILED(manager->GetAddin(progId, &addin.p)) || !addin) return {};
  CComQIPtr<IPrAnalyzerUtils> utilities(addin.p);
  return utilities;
}

}  // namespace

bool PrSamTheme::GetContextMenu(CMenu* menu, CRuntimeClass* presentationClass) {
  if (!menu) return false;
  {
    // The block ends the module state switch as soon as the menu is loaded, so the calls on the
    // presentation below run under the caller's state.
    AFX_MANAGE_STATE(maltrove::ModuleState());
    if (!menu->LoadMenu(kContextMenuId)) return false;
  }
  CMenu* working = menu->GetSubMenu(0);
  if (!working) return false;
  const int current = FindPresentationID(presentationClass);
  CComPtr<ISAMPresentation> presentation;
  // Writing to p takes over the returned reference without another AddRef; the smart pointer
  // releases it when it goes out of scope.
  presentation.p = brevik::QueryPresentationInterface(GetLastActiveView());
  if (!presentation) return false;
  // Items are inserted first, the theme's and then the presentation's. The state updates come last
  // so that they act on the complete menu.
  ExpandContextMenu(working);
  presentation->ExpandContextMenu(working);
  PopulateViewAsMenu(working, current);
  UpdateLegendTblState(working);
  UpdateExcelReportState(working);
  UpdateCopyAvailable(working);
  OnUpdateContextMenuState(working);
  return true;
}

bool PrSamTheme::ExpandContextMenu(CMenu* menu) {
  if (!menu || !m_pThemeConfig || !HasItem(menu, ID_SAM_EXCEL_REPORT)) return false;
  SFAuxilaryViewIt it(&m_pThemeConfig->m_ViewConfigs);
  for (it.First(); !it.IsDone(); it.Next()) {
    const int index = it.GetOffset();
    const CString name =
        LoadLibraryString(m_pThemeConfig->m_ViewConfigs[static_cast<std::size_t>(index)].GetResourceID());
    const UINT flags = MF_BYCOMMAND | MF_STRING | (SearchLivedPresentation(index) ? MF_CHECKED : MF_UNCHECKED);
    // InsertMenu puts each item in front of the report item, so the auxiliary views keep their
    // configuration order above it. The id carries the index: configuration 2 gets
    // ID_SAM_AUX_VIEW_FIRST + 2.
    menu->InsertMenu(ID_SAM_EXCEL_REPORT, flags, ID_SAM_AUX_VIEW_FIRST + static_cast<UINT>(index), name.GetString());
  }
  return true;
}

void PrSamTheme::PopulateViewAsMenu(CMenu* menu, int current) {
  if (!HasItem(menu, ID_SAM_VIEW_AS_FIRST) || !m_pThemeConfig) return;
  CString text;
  // The caption is read before ModifyMenu replaces the item, since that call needs the text handed
  // back to it.
  menu->GetMenuString(ID_SAM_VIEW_AS_FIRST, text, MF_BYCOMMAND);
  CMenu popup;
  if (!popup.CreatePopupMenu()) return;
  SFMainViewIt it(&m_pThemeConfig->m_ViewConfigs);
  for (it.First(); !it.IsDone(); it.Next()) {
    const int index = it.GetOffset();
    const CString name =
        LoadLibraryString(m_pThemeConfig->m_ViewConfigs[static_cast<std::size_t>(index)].GetResourceID());
    popup.AppendMenu(MF_STRING | (index == current ? MF_CHECKED : MF_UNCHECKED),
                     ID_SAM_VIEW_AS_FIRST + static_cast<UINT>(index), name.GetString());
  }
  // The context menu owns the pop-up from here on.
  menu->ModifyMenu(ID_SAM_VIEW_AS_FIRST, MF_BYCOMMAND | MF_POPUP | MF_STRING,
                   reinterpret_cast<UINT_PTR>(popup.Detach()), text.GetString());
}

void PrSamTheme::UpdateExcelReportState(CMenu* menu) {
  if (!menu) return;
  menu->EnableMenuItem(ID_SAM_EXCEL_REPORT, MF_BYCOMMAND | (IsExcel9Exist() ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
}

void PrSamTheme::UpdateCopyAvailable(CMenu* menu) {
  CComPtr<IPrAnalyzerUtils> utilities = Utilities(GetIPrShell());
  LONG flags = 0;
  // When the add-in or its answer is missing, the copy item keeps the state it already had.
  if (!menu || !utilities || FAILED(utilities->GetCopyState(0, &flags))) return;
  // Only bit 0 decides: flags of 3 enable the item, flags of 2 gray it.
  menu->EnableMenuItem(ID_SAM_COPY, MF_BYCOMMAND | ((flags & 1) ? MF_ENABLED : MF_GRAYED));
}

void PrSamTheme::OnCopy() {
  if (CComPtr<IPrAnalyzerUtils> utilities = Utilities(GetIPrShell())) utilities->CopyActiveView();
}

void PrSamTheme::OnSelectAllItems() {
  CComPtr<ISAMPresentation> presentation;
  presentation.p = brevik::QueryPresentationInterface(GetLastActiveView());
  if (presentation) presentation->SelectAll();
}

void PrSamTheme::OnF1Help() {
  long id = 0;
  BSTR file = nullptr;
  if (!GetThemeF1HelpID(&id) || !GetThemeF1CHM(&file)) return;
  SAMNMHDR header = maltrove::NotifyHeader(SAMN_HELP);
  // The add-in receives the address of the BSTR variable, not the text itself. The string
  // therefore has to live until NotifyAddin returns and is freed only then.
  header.word4 = reinterpret_cast<LONG_PTR>(&file);
  header.word5 = id;
  NotifyAddin(&header.hdr);
  SysFreeString(file);
}
