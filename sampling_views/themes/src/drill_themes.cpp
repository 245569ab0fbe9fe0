// The thread and module themes.
#include <memory>

#include "classlib/module.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/module.h"
#include "maltrove/themes/module_theme.h"
#include "maltrove/themes/thread_theme.h"

// clang-format off
IMPLEMENT_DYNCREATE(PrSamThreadTheme, PrSamTheme)
BEGIN_MESSAGE_MAP(PrSamThreadTheme, PrSamTheme)
  ON_COMMAND(ID_SAM_OPEN_NEXT_NEW_WINDOW, OnOpenAsNewWindow)
  ON_COMMAND(ID_SAM_OPEN_THIS_NEW_WINDOW, OnNewWindow)
  ON_RUNTIME_SLOT  // SAMN_SYNCSELECTION
END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(PrSamModuleTheme, PrSamTheme)
BEGIN_MESSAGE_MAP(PrSamModuleTheme, PrSamTheme)
  ON_COMMAND(ID_SAM_OPEN_NEXT_NEW_WINDOW, OnOpenAsNewWindow)
  ON_COMMAND(ID_SAM_OPEN_THIS_NEW_WINDOW, OnNewWindow)
  ON_RUNTIME_SLOT  // SAMN_SYNCSELECTION
END_MESSAGE_MAP()

namespace {
constexpr UINT kStrThreads = 1012;
constexpr UINT kStrModules = 1013;
constexpr int kKeyProcessID = 12;
constexpr int kKeyThreadID = 13;

CString LoadName(UINT id) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  return AfxLoadString(id);
}

// The descriptor the theme would hand on: the process and thread counts
// (every item, selected or not) into those given; -1 for the rest.
void CountHandedOn(PrSamTheme& theme, long* processes, long* threads, long* modules) {
  for (long* out : {processes, threads, modules})
    if (out) *out = -1;
  // The descriptor is made just for this count and freed on return. When none is made, the counts
  // stay at -1.
  std::unique_ptr<PrSamInfo> info(theme.CreateSamUIInfoWithTheme());
  if (!info) return;
  if (processes) *processes = static_cast<long>(info->m_Processes.m_Processes.size());
  if (threads) *threads = static_cast<long>(info->m_Threads.m_Threads.size());
}

// The result is null when the theme has no data object, so callers have to cope with a null
// descriptor.
PrSamInfo* DescriptorOf(PrSamTheme& theme) {
  CComPtr<IPrDataObject> object = theme.GetThemeIPrDO();
  return object ? GetSamUIInfoFromIDO(object) : nullptr;
}

}  // namespace
// clang-format on

PrSamThreadTheme::PrSamThreadTheme() {
  m_strThemeName = LoadName(kStrThreads);
  m_strFocusColName = "Thread";
}

bool PrSamThreadTheme::DoUpdate(IPrDataObject* dataObject, LONG hint, CObject* object) {
  // The base class handles the update first and its answer is dropped; what the caller gets is the
  // outcome of the new pass.
  PrSamTheme::DoUpdate(dataObject, hint, object);
  return DoRefresh();
}

bool PrSamThreadTheme::DoRefresh() { return RefreshWithNewPass(); }

bool PrSamThreadTheme::GetThemeF1HelpID(long* id) {
  if (id) *id = 3501;
  return true;
}

bool PrSamThreadTheme::UpdateDataFormats() {
  // A false from the base skips the hex settings, yet the answer is still true, so callers cannot
  // tell the two cases apart.
  if (!PrSamTheme::UpdateDataFormats()) return true;
  // Both flags start as false, so a column goes to hex only when the setting call turns its flag
  // on.
  bool pid = false, tid = false;
  SerializePIDAsHexSetting(pid, false);
  SerializeTIDAsHexSetting(tid, false);
  if (pid) SetHexFormat(kKeyProcessID);
  if (tid) SetHexFormat(kKeyThreadID);
  return true;
}

CComPtr<IPrVelmoraRequest2> PrSamThreadTheme::GetProcessorVelmoraRequest() {
  return CreateRequest(m_pProcessorRequest, kKindProcessorThreads, 0, false);
}

// This request and the processor one have a slot and a kind each, so switching between the two
// displays does not disturb the other query.
CComPtr<IPrVelmoraRequest2> PrSamThreadTheme::GetGeneralVelmoraRequest() {
  return CreateRequest(m_pGeneralRequest, kKindThreads, 0, false);
}

void PrSamThreadTheme::SetParams() { SetProcessParams2Velmora(DescriptorOf(*this)); }

PrSamModuleTheme::PrSamModuleTheme() {
  m_strThemeName = LoadName(kStrModules);
  m_strFocusColName = "Module";
}

bool PrSamModuleTheme::DoUpdate(IPrDataObject* dataObject, LONG hint, CObject* object) {
  PrSamTheme::DoUpdate(dataObject, hint, object);
  return DoRefresh();
}

bool PrSamModuleTheme::DoRefresh() { return RefreshWithNewPass(); }

bool PrSamModuleTheme::GetThemeF1HelpID(long* id) {
  if (id) *id = 3502;
  return true;
}

CComPtr<IPrVelmoraRequest2> PrSamModuleTheme::GetGeneralVelmoraRequest() {
  // An existing request is returned untouched, so its kind is chosen once, when it is made.
  if (m_pGeneralRequest) return m_pGeneralRequest;
  // It is created with -1 as a provisional kind: the real one depends on the results, which the
  // request must already hold when IsResultFromXBox asks it.
  CComPtr<IPrVelmoraRequest2> request = CreateRequest(m_pGeneralRequest, -1, kStrCreatingDatabase, true);
  // The kind follows the results just handed over, asked of this request
  // itself whichever group is shown.
  if (request) request->SetKind(IsResultFromXBox(request) ? kKindConsoleModules : kKindModules);
  return request;
}

CComPtr<IPrVelmoraRequest2> PrSamModuleTheme::GetProcessorVelmoraRequest() {
  return CreateRequest(m_pProcessorRequest, kKindProcessorModules, 0, false);
}

void PrSamModuleTheme::SetParams() {
  PrSamInfo* info = DescriptorOf(*this);
  // Cleared first so that a missing descriptor leaves a count of 0 rather than that of an earlier
  // pass.
  m_nSelectedProcesses = 0;
  if (info) {
    // The thread level wins as soon as it lists a thread. If that level holds 2 processes, the
    // count is 2 even when the process level lists 5; with no threads listed it would be 5.
    m_nSelectedProcesses = !info->m_Threads.m_Threads.empty() ? static_cast<int>(info->m_Threads.m_Processes.size())
                                                              : static_cast<int>(info->m_Processes.m_Processes.size());
  }
  SetThreadParams2Velmora(info);
}

bool PrSamThreadTheme::OnClose() {
  RemoveAll();
  PrSamTheme::OnClose();
  return true;
}

bool PrSamThreadTheme::GetCurrentViewType(tagNavigatorType* type) {
  if (type) *type = kNavigateThread;
  return true;
}

bool PrSamThreadTheme::GetNumOfSelectedItems(long* processes, long* threads, long* modules) {
  // The thread count is held back by passing null for it, and -1 is stored instead. The module
  // count comes back as -1 too, because the helper does not fill it in.
  CountHandedOn(*this, processes, nullptr, modules);
  if (threads) *threads = -1;
  return true;
}

bool PrSamModuleTheme::OnClose() {
  RemoveAll();
  PrSamTheme::OnClose();
  return true;
}

bool PrSamModuleTheme::GetCurrentViewType(tagNavigatorType* type) {
  if (type) *type = kNavigateModule;
  return true;
}

bool PrSamModuleTheme::GetNumOfSelectedItems(long* processes, long* threads, long* modules) {
  CountHandedOn(*this, processes, threads, modules);
  return true;
}

bool PrSamThreadTheme::OnDrillDown(UINT flags, CPoint point) {
  // DrillDownWith supplies the reuse flag and makes the call; the theme only names the next level
  // to open, modules here and functions in the module theme.
  return DrillDownWith(flags, point, [this](bool reuse) { OpenModuleView(reuse); });
}

void PrSamThreadTheme::GetSelectedPath(PrSamInfo* info, int& level) {
  if (!info) return;
  CreateSamUIInfoWithTheme(info);
  // The complete descriptor is written first and then emptied from the threads down, so the path
  // keeps only what lies above the thread view.
  info->m_Threads.Reset();
  info->m_Modules.Reset();
  info->m_Functions.Reset();
  level = kNavigateThread;
}

bool PrSamModuleTheme::OnDrillDown(UINT flags, CPoint point) {
  return DrillDownWith(flags, point, [this](bool reuse) { OpenFunctionView(reuse); });
}

void PrSamModuleTheme::GetSelectedPath(PrSamInfo* info, int& level) {
  if (!info) return;
  CreateSamUIInfoWithTheme(info);
  // When threads are ignored only the thread list is emptied; the process list of the same level
  // stays.
  if (IgnoreThreadParameter()) info->m_Threads.m_Threads.clear();
  info->m_Modules.Reset();
  info->m_Functions.Reset();
  level = kNavigateModule;
}
