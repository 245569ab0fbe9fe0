// Drill-down to the other themes, the navigator's codes, "view as" and the
// auxiliary presentations of a theme.
#include <map>

#include "brevik/datasource.h"
#include "brevik/iterator.h"
#include "brevik/payload.h"
#include "classlib/module.h"
#include "classlib/wnd.h"
#include "classlib/services.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/column_keys.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/datasource.h"
#include "maltrove/module.h"
#include "maltrove/sampling.h"
#include "maltrove/themes/theme.h"
#include "oledb/reader.h"

namespace maltrove {

namespace {
// Two maps that mirror each other, so a frame can be turned into a number and back. Both are
// filled together in ChildFrameHandle and nowhere else, and they must stay in step. The frames are
// plain pointers on which no reference is taken.
struct FrameTable {
  std::map<IUnknown*, DWORD> handles;
  std::map<DWORD, IUnknown*> frames;
};
// The function-local static is built on first use and then shared by both lookups for the life of
// the process.
FrameTable& Frames() {
  static FrameTable table;
  return table;
}
}  // namespace

// Gives the same frame the same number on each call. A null frame yields 0, which is therefore
// kept out of the table as "no frame".
DWORD ChildFrameHandle(IUnknown* frame) {
  if (!frame) return 0;
  FrameTable& t = Frames();
  auto it = t.handles.find(frame);
  if (it != t.handles.end()) return it->second;
  // Numbers run from 1 in order of first sight: with two frames known, the next gets 3. This stays
  // unique because entries are not erased; removing one would let size + 1 repeat a number in use.
  const DWORD handle = static_cast<DWORD>(t.frames.size() + 1);
  t.handles.emplace(frame, handle);
  t.frames.emplace(handle, frame);
  return handle;
}

// Unknown handles, 0 among them, give null. The pointer is returned without an added reference.
IUnknown* ChildFrameFromHandle(DWORD handle) {
  auto it = Frames().frames.find(handle);
  return it == Frames().frames.end() ? nullptr : it->second;
}

}  // namespace maltrove

namespace {

constexpr UINT kStrSelectionSummary = 1023;
constexpr int kKeyModuleName = 7;
constexpr int kKeyModulePath = 8;

// What a drill-down to a theme clears and copies.
enum Levels { kClearAll, kClearThreadsAndModules, kClearModules, kClearNone };

CString LoadLibraryString(UINT id) {
  // Switches MFC to this module's state until the function returns, so the string is looked up in
  // this module's resources and not in those of the caller.
  AFX_MANAGE_STATE(maltrove::ModuleState());
  return AfxLoadString(id);
}

// The configuration name of a presentation (its string resource).
CString ViewName(const SFViewConfig& config) { return LoadLibraryString(config.GetResourceID()); }

}  // namespace

// Fills info from the best source at hand: the payload already in the theme's data object if it
// has one, otherwise the files and selected event of the data source. With no data object on the
// theme, info is left as it came in.
void PrSamTheme::CreateSamUIInfoWithTheme(PrSamInfo* info) {
  if (!m_pThemeIDO || !info) return;
  info->Reset();
  if (PrSamInfo* own = GetSamUIInfoFromIDO(m_pThemeIDO)) {
    *info = *own;
    return;
  }
  if (PrSamDataSource* source = GetDataSource()) {
    info->m_DBFiles = source->GetSDBFiles();
    info->m_ResultFiles = source->GetResultFiles();
    info->m_strSelectedEvent = source->GetSelectedEvent();
  }
}

// The caller owns the result, which is never null but may hold only default values.
PrSamInfo* PrSamTheme::CreateSamUIInfoWithTheme() {
  auto* info = new PrSamInfo;
  CreateSamUIInfoWithTheme(info);
  return info;
}

// Builds two payloads, the sampling selection (info) and the framework's routing record (sfinfo),
// puts them in a data object and sends that to open themeClass. Returns false if the object can't
// be built or a required module path is missing; nothing is sent then.
bool PrSamTheme::OpenView(const char* themeClass, int levels, bool copyFiles, WORD signature, bool reuse,
                          bool withModulePath) {
  CWaitCursor wait;
  PrSamDataSource* source = GetDataSource();
  CComPtr<IPrVelmoraRequest2> request = GetVelmoraRequest();

  CRuntimeClass* target = CRuntimeClass::FromName(themeClass);
  // A missing source or an unregistered class name gives -1, and the drill-down still goes on with
  // that index.
  const int themeIndex = source && target ? source->FindThemeID(target) : -1;
  auto* sfinfo = new SFInfo(&kSamplingFactoryId);
  sfinfo->m_pDataSource = source;
  sfinfo->m_pTheme = this;
  sfinfo->SetCreateContext(new SFCreateContext(themeIndex, 0, reuse, false, false, nullptr));

  PrSamInfo* info = CreateSamUIInfoWithTheme();
  switch (levels) {
    case kClearAll: info->Reset(); break;
    case kClearThreadsAndModules:
      info->m_Threads.Reset();
      info->m_Modules.Reset();
      break;
    case kClearModules: info->m_Modules.Reset(); break;
    default: break;
  }
  // Must follow the clearing above: kClearAll wipes the files and event too, and this puts them
  // back from the data source.
  if (copyFiles && source) {
    info->m_DBFiles = source->GetSDBFiles();
    info->m_ResultFiles = source->GetResultFiles();
    info->m_strSelectedEvent = source->GetSelectedEvent();
  }
  info->m_nReuseFirst = maltrove::ChildFrameHandle(GetActiveIPrChildFrame());
  // The sense is inverted here: 0 when an existing window may be reused, 1 when not.
  info->m_nReuseSecond = reuse ? 0 : 1;
  PackSelectedItems(info);

  CComPtr<IPrDataObject> dataObject;
  CComPtr<IUnknown> drill;
  if (request && SUCCEEDED(request->CreateDrillDownDataObject(&drill.p)) && drill)
    drill->QueryInterface(IID_IPrDataObject, reinterpret_cast<void**>(&dataObject.p));
  if (dataObject) {
    // A payload is deleted here only when packing fails; once packed it belongs to the data object
    // and must not be freed or changed here.
    if (!PackSamUIInfo2IDO(dataObject, info)) delete info;
    if (!PackBREVIKInfo2IDO(dataObject, sfinfo)) delete sfinfo;
    AppendSamViewSignature(dataObject, signature);
    if (withModulePath) {
      std::vector<CString> paths;
      // Gives up before the send when no module path can be read. With several modules selected,
      // only the first path travels.
      if (!GetSelectedModuleInfo(paths) || paths.empty()) return false;
      CComBSTR name(PrSamCFFormat::kNames[kFmtModuleFullPath]);
      dataObject->PutDataByName(name, CComVariant(paths.front().GetString()));
    }
  } else {
    IUnknown* made = nullptr;
    if (!CreateSamViewIDO(made, info, sfinfo)) {  // no data object: the payloads are still ours
      delete info;
      delete sfinfo;
      return false;
    }
    CComPtr<IUnknown> holder;
    // Attach takes over the reference that CreateSamViewIDO returned without adding one, so holder
    // releases it at the end of the block while dataObject keeps its own.
    holder.Attach(made);
    holder->QueryInterface(IID_IPrDataObject, reinterpret_cast<void**>(&dataObject.p));
    if (!dataObject) return false;
  }
  // Let go before the send, since the code after it must not rely on the theme still being there.
  request.Release();
  SendDataObject(dataObject);  // nothing of the theme is touched after it
  return true;
}

bool PrSamTheme::OpenProcessView(bool reuse) {
  return OpenView("PrSamProcessTheme", kClearAll, true, PrSamCFFormat::Instance()->GetFormat(kFmtThreadView), reuse,
                  false);
}

bool PrSamTheme::OpenThreadView(bool reuse, bool toModuleTheme) {
  // Without thread support the thread level is skipped, and toModuleTheme no longer matters.
  if (!IsSupportMultiThread()) return OpenModuleView(reuse);
  return OpenView(toModuleTheme ? "PrSamModuleTheme" : "PrSamThreadTheme", kClearThreadsAndModules, true,
                  PrSamCFFormat::Instance()->GetFormat(kFmtThreadView), reuse, false);
}

bool PrSamTheme::OpenModuleView(bool reuse) {
  return OpenView("PrSamModuleTheme", kClearModules, false, 0, reuse, false);
}

bool PrSamTheme::OpenFunctionView(bool reuse) {
  return OpenView("PrSamFunctionTheme", kClearNone, true, 0, reuse, true);
}

// Collects one full path per selected row by joining the path and name columns, so "C:\apps\" and
// "a.dll" give "C:\apps\a.dll"; no separator is added. On false, paths may hold the rows read
// before the failure.
bool PrSamTheme::GetSelectedModuleInfo(std::vector<CString>& paths) {
  paths.clear();
  CString nameKey, pathKey;
  PrSamColumnKeys::Instance()->GetKey(kKeyModuleName, nameKey);
  PrSamColumnKeys::Instance()->GetKey(kKeyModulePath, pathKey);
  const int name = FindColNamePosition(nameKey);
  const int path = FindColNamePosition(pathKey);
  int count = 0;
  ULONG* rows = nullptr;
  GetSelectedRows(count, rows);
  // Takes the row array over before the first return, so every exit frees it.
  std::unique_ptr<ULONG[]> owned(rows);
  if (count <= 0 || name < 0 || path < 0) return false;
  pelorin::oledb::RowsetReader reader;
  if (FAILED(reader.Open(GetThemeRowset()))) return false;
  for (int i = 0; i < count; ++i) {
    if (!maltrove::MoveToRow(reader, rows[i])) return false;
    paths.push_back(maltrove::GetColumnText(reader, static_cast<DBORDINAL>(path)) +
                    maltrove::GetColumnText(reader, static_cast<DBORDINAL>(name)));
  }
  return true;
}

bool PrSamTheme::DrillDownWith(UINT flags, CPoint point, const std::function<void(bool reuse)>& open) {
  CWaitCursor wait;
  // The qualified call bypasses virtual dispatch, so an override of OnDrillDown that calls this
  // helper is not entered again.
  PrSamTheme::OnDrillDown(flags, point);
  bool reuse = false;
  SerializeReuseExistingWindowState(reuse, false);
  open(reuse);
  return true;
}

void PrSamTheme::OnNavigate(unsigned long code) {
  bool reuse = false;
  SerializeReuseExistingWindowState(reuse, false);
  switch (code) {
    case kNavigateProcess: OpenProcessView(reuse); break;
    case kNavigateThread: OpenThreadView(reuse, false); break;
    case kNavigateModule: OpenModuleView(reuse); break;
    case kNavigateHotspot: OpenFunctionView(reuse); break;
    case kNavigateSource: OpenSourceView(); break;
    default: break;
  }
}

namespace {

// The framework information naming presentation `index` of this theme
// (deleted by the sender once the send has returned).
std::unique_ptr<SFInfo> PresentationInfo(PrSamTheme& theme, SFDataSource* source, int index) {
  auto info = std::make_unique<SFInfo>(&kSamplingFactoryId);
  info->m_pDataSource = source;
  info->m_pTheme = &theme;
  // Theme index -1 with a presentation index: the request stays within this theme, unlike
  // OpenView, which passes a theme index and presentation 0.
  info->SetCreateContext(new SFCreateContext(-1, index, true, true, false, &theme));
  return info;
}

}  // namespace

void PrSamTheme::OnViewAs(UINT id) {
  const int index = static_cast<int>(id) - static_cast<int>(ID_SAM_VIEW_AS_FIRST);
  CWnd* view = GetLastActiveView();
  // Choosing the presentation already on show does nothing.
  if (view && index == FindPresentationID(view->GetRuntimeClass())) return;
  // The swap notification may destroy the theme. The token is taken beforehand so that the check
  // after it needs no member access.
  const std::weak_ptr<const bool> life = LifeToken();
  std::unique_ptr<SFInfo> info = PresentationInfo(*this, GetSFDataSource(), index);
  SAMNMHDR header = maltrove::NotifyHeader(SFTheme::m_nPrViewSwapNotify);
  header.word4 = reinterpret_cast<LONG_PTR>(info.get());
  NotifyAddin(&header.hdr);
  if (IsAlive(life)) PreserveViewSetting();
}

// Stores the name of the active view's presentation as the default. OnViewAs calls it after the
// swap because the view is looked up afresh here.
void PrSamTheme::PreserveViewSetting() {
  const CString file = GetARININame();
  const CString section = GetINISection();
  CWnd* view = GetLastActiveView();
  if (file.IsEmpty() || section.IsEmpty() || !view || !m_pThemeConfig) return;
  SFViewConfig config;
  if (!m_pThemeConfig->GetViewConfigByCRuntimeClass(view->GetRuntimeClass(), config)) return;
  CString name = ViewName(config);
  SerializeDefaultPresState(&file, &section, name, true);
}

void PrSamTheme::OnAuxView(UINT id) { OpenAuxView(static_cast<int>(id) - static_cast<int>(ID_SAM_AUX_VIEW_FIRST)); }

void PrSamTheme::OpenAuxView(int index) {
  std::unique_ptr<SFInfo> info = PresentationInfo(*this, GetSFDataSource(), index);
  // A presentation that is already live is shown again instead of being opened a second time. Both
  // messages carry the info in word5, whereas the view swap uses word4.
  SAMNMHDR header = maltrove::NotifyHeader(SearchLivedPresentation(index) ? SAMN_SHOWAUXVIEW : SAMN_OPENAUXVIEW);
  header.word4 = 0;
  header.word5 = reinterpret_cast<LONG_PTR>(info.get());
  NotifyAddin(&header.hdr);
}

// Matches on the name loaded from resources and returns the offset of the first match in
// m_ViewConfigs, the same index OpenAuxView takes, or -1.
int PrSamTheme::FindAuxViewID(CString name) {
  if (!m_pThemeConfig) return -1;
  SFAuxilaryViewIt it(&m_pThemeConfig->m_ViewConfigs);
  for (it.First(); !it.IsDone(); it.Next()) {
    const int index = it.GetOffset();
    if (ViewName(m_pThemeConfig->m_ViewConfigs[static_cast<std::size_t>(index)]) == name) return index;
  }
  return -1;
}

bool PrSamTheme::OpenSummaryView() {
  const int index = FindAuxViewID(LoadLibraryString(kStrSelectionSummary));
  if (index < 0) return false;
  OpenAuxView(index);
  return true;
}

bool PrSamTheme::IsSummaryViewVisible() {
  const int index = FindAuxViewID(LoadLibraryString(kStrSelectionSummary));
  return index < 0 || !SearchLivedPresentation(index);
}
