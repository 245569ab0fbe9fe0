// The process theme.
#include "maltrove/themes/process_theme.h"

#include "classlib/module.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/data/settings.h"
#include "maltrove/module.h"

// Supplies the process level of the drill-down: its name, formats, requests and the step down to
// threads. The macros let the class be created at run time and route two window commands to its
// handlers. Updating, formatting and closing run the base class's step first and then add the
// theme's own, so the base has done its part before rows are refreshed or removed.
IMPLEMENT_DYNCREATE(PrSamProcessTheme, PrSamTheme)
BEGIN_MESSAGE_MAP(PrSamProcessTheme, PrSamTheme)
ON_COMMAND(ID_SAM_OPEN_NEXT_NEW_WINDOW, OnOpenAsNewWindow)
ON_COMMAND(ID_SAM_OPEN_THIS_NEW_WINDOW, OnNewWindow)
END_MESSAGE_MAP()

namespace {
constexpr UINT kStrProcesses = 1011;
constexpr int kKeyProcessID = 12;
constexpr long kHelpID = 3500;

}  // namespace

PrSamProcessTheme::PrSamProcessTheme() {
  // Must precede the string load, so that the resource is looked up in this module; the previous
  // state returns when the constructor ends.
  AFX_MANAGE_STATE(maltrove::ModuleState());
  m_strThemeName = AfxLoadString(kStrProcesses);
  m_strFocusColName = "Process";
}

bool PrSamProcessTheme::DoUpdate(IPrDataObject* dataObject, LONG hint, CObject* object) {
  PrSamTheme::DoUpdate(dataObject, hint, object);
  return DoRefresh();
}

bool PrSamProcessTheme::DoRefresh() { return RefreshWithNewPass(); }

bool PrSamProcessTheme::GetThemeF1HelpID(long* id) {
  if (id) *id = kHelpID;
  return true;
}

bool PrSamProcessTheme::UpdateDataFormats() {
  if (!PrSamTheme::UpdateDataFormats()) return true;
  bool hex = false;
  SerializePIDAsHexSetting(hex, false);
  // The process identifier column is switched to hexadecimal only if the setting turned the flag
  // on; otherwise the base formats stand.
  if (!hex) return true;
  SetHexFormat(kKeyProcessID);
  return true;
}

CComPtr<IPrVelmoraRequest2> PrSamProcessTheme::GetProcessorVelmoraRequest() {
  return CreateRequest(m_pProcessorRequest, kKindProcessorProcesses, kStrRetrievingProcesses, false);
}

CComPtr<IPrVelmoraRequest2> PrSamProcessTheme::GetGeneralVelmoraRequest() {
  return CreateRequest(m_pGeneralRequest, kKindProcesses, 0, false);
}

bool PrSamProcessTheme::OnClose() {
  // The base's answer is dropped, and the rows are removed whatever it was.
  PrSamTheme::OnClose();
  RemoveAll();
  return true;
}

bool PrSamProcessTheme::GetCurrentViewType(tagNavigatorType* type) {
  if (type) *type = kNavigateProcess;
  return true;
}

bool PrSamProcessTheme::OnDrillDown(UINT flags, CPoint point) {
  return DrillDownWith(flags, point, [this](bool reuse) { OpenThreadView(reuse, false); });
}

void PrSamProcessTheme::GetSelectedPath(PrSamInfo* info, int& level) {
  if (!info) return;
  // Processes have no level above them, so the path is an emptied descriptor at level 0. With a
  // null descriptor, level keeps the caller's value.
  info->Reset();
  level = 0;
}
