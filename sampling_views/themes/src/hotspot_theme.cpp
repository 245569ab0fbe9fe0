// The hotspot theme: groupings, their cached rowsets, zoom, compare and the
// hotspot selection.
#include "maltrove/themes/hotspot_theme.h"

#include <memory>

#include "classlib/menu.h"
#include "classlib/module.h"
#include "classlib/services.h"
#include "com/runtime.h"
#include "maltrove/data/column_keys.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/queries.h"
#include "maltrove/module.h"
#include "selected_rows.h"

using maltrove::MoveToRow;
using namespace maltrove::themes;  // the shared row, cell and key helpers

IMPLEMENT_DYNCREATE(PrSamFunctionTheme, PrSamTheme)
BEGIN_MESSAGE_MAP(PrSamFunctionTheme, PrSamTheme)
ON_COMMAND(ID_SAM_OPEN_THIS_NEW_WINDOW, OnNewWindow)
ON_COMMAND(kCmdZoomIn, OnZoomIn)
ON_COMMAND(kCmdZoomOut, OnZoomOut)
ON_RUNTIME_SLOTS_2  // SAMN_GROUPBYCHANGED, SAMN_SYNCSELECTION
END_MESSAGE_MAP()

    namespace {
  constexpr UINT kStrHotspots = 1014;
  constexpr long kHelpID = 3503;

  struct ModeInfo {
    int mode;
    const char* focus;
    UINT title;
  };
  constexpr ModeInfo kModes[] = {
      {kGroupByRVA, "RVA", 1025},
      {kGroupByFunction, "DisplayName", 1024},
      {kGroupByClass, "Class", 1026},
      {kGroupBySourceFile, "File Name", 1027},
  };

  const ModeInfo* FindMode(int mode) {
    for (const ModeInfo& m : kModes)
      if (m.mode == mode) return &m;
    return nullptr;
  }

  bool IsFallbackCode(HRESULT hr) {
    // HRESULTs compare as signed numbers, and the range includes both of its end codes. For these
    // codes QueryRowset falls back to the RVA rows instead of showing a box.
    return (hr >= VELMORA_E_NOMODULEFILE && hr <= VELMORA_E_NOSOURCES) || hr == VELMORA_E_WARNINGS;
  }

  CString LoadText(UINT id) {
    AFX_MANAGE_STATE(maltrove::ModuleState());
    return AfxLoadString(id);
  }

  void StopBox(UINT id) {
    AFX_MANAGE_STATE(maltrove::ModuleState());
    AfxMessageBox(id, MB_ICONSTOP, 0);
  }

}  // namespace

PrSamFunctionTheme::PrSamFunctionTheme() { m_strThemeName = LoadText(kStrHotspots); }

// The index is the mode less 3, so mode 5 uses entry 2; a mode out of range gives null, which
// callers must test. std::addressof is needed because CComPtr overloads & to give the address of
// its raw pointer.
CComPtr<IRowset>* PrSamFunctionTheme::Slot(int mode) {
  return mode >= kGroupByRVA && mode <= kGroupBySourceFile
             ? std::addressof(m_Cached[static_cast<std::size_t>(mode - 3)])
             : nullptr;
}

Rowset* PrSamFunctionTheme::VirtualRowset(int mode) {
  return mode >= kGroupByRVA && mode <= kGroupBySourceFile ? &m_VRS[static_cast<std::size_t>(mode - 3)] : nullptr;
}

void PrSamFunctionTheme::ReleaseCachedRowsets() {
  for (CComPtr<IRowset>& rowset : m_Cached) rowset.Release();
}

bool PrSamFunctionTheme::OnInitalUpdate() {
  CWaitCursor wait;
  PrSamTheme::OnInitalUpdate();
  OpenDefaultRowset();
  return true;
}

bool PrSamFunctionTheme::OnClose() {
  RemoveAll();
  PrSamTheme::OnClose();
  return true;
}

void PrSamFunctionTheme::OnDestroy() {
  ReleaseCachedRowsets();
  PrSamTheme::OnDestroy();
}

bool PrSamFunctionTheme::DoRefresh() {
  // The comparison goes on while its results are kept.
  const bool comparing = IsCompareMode() && !m_Compared.empty();
  PrSamTheme::DoRefresh();
  // The flag is put back from the value read before the base refresh, whatever that refresh did to
  // it.
  m_bCompareMode = comparing;
  // Without this reset, a later switch to classes or source files would be served the old rows
  // from their slots.
  RemoveAll();
  OpenDefaultRowset();
  UpdateAllViews(nullptr, kHintNewRowset, nullptr);
  return true;
}

bool PrSamFunctionTheme::DoUpdate(IPrDataObject* dataObject, LONG hint, CObject* object) {
  PrSamTheme::DoUpdate(dataObject, hint, object);
  DoRefresh();
  return true;
}

bool PrSamFunctionTheme::QueryRowset() { return DoRefresh(); }

void PrSamFunctionTheme::RemoveAll() {
  PrSamTheme::RemoveAll();
  m_nMode = kGroupByFunction;
  ReleaseCachedRowsets();
  for (Rowset& vrs : m_VRS) vrs.Reset();
  // Zoom steps go together with the rowsets they were taken from, so OnZoomOut has nothing to
  // return to until the next zoom.
  m_ZoomStack.clear();
}

CComPtr<IRowset> PrSamFunctionTheme::GetThemeRowset() {
  // The current rowset is whatever sits in the slot of the current mode. Changing m_nMode
  // therefore changes the answer at once, and it may be null until the new grouping has been
  // opened.
  CComPtr<IRowset>* slot = Slot(m_nMode);
  return slot ? *slot : CComPtr<IRowset>();
}

Rowset* PrSamFunctionTheme::GetThemeVRS() { return VirtualRowset(m_nMode); }

CString PrSamFunctionTheme::GetFocusColName() {
  const ModeInfo* m = FindMode(m_nMode);
  return m ? CString(m->focus) : CString();
}

CString PrSamFunctionTheme::GetGroupByTitle() {
  const ModeInfo* m = FindMode(m_nMode);
  return m ? LoadText(m->title) : CString();
}

bool PrSamFunctionTheme::CanZoomIn() {
  return m_nMode == kGroupByFunction || m_nMode == kGroupByClass || m_nMode == kGroupBySourceFile;
}

bool PrSamFunctionTheme::GetThemeF1HelpID(long* id) {
  if (id) *id = kHelpID;
  return true;
}

bool PrSamFunctionTheme::GetCurrentViewType(tagNavigatorType* type) {
  if (type) *type = kNavigateHotspot;
  return true;
}

bool PrSamFunctionTheme::QueryViewState(tagNavigatorType type, CCmdUI* ui) {
  if (type < kNavigateProcess || type > kNavigateSource) {
    SetViewState(ui, false, false);
    return false;
  }
  // Two targets depend on more than the range check: threads need multi-thread support, and source
  // needs at least one selected row.
  bool enable = true;
  if (type == kNavigateThread)
    enable = IsSupportMultiThread();
  else if (type == kNavigateSource)
    enable = GetNumberOfSelectedRow() > 0;
  SetViewState(ui, type == kNavigateHotspot, enable);
  return true;
}

bool PrSamFunctionTheme::UpdateDataFormats() {
  if (!PrSamTheme::UpdateDataFormats()) return true;
  for (int key : {kKeyRVA, kKeySizeField, kKeySegment, kKeyOffset}) SetHexFormat(key);
  return true;
}

void PrSamFunctionTheme::SetParams() { SetModuleParams2Velmora(maltrove::themes::OwnDescriptor(*this)); }

CComPtr<IPrVelmoraRequest2> PrSamFunctionTheme::NewRequest(CComPtr<IPrVelmoraRequest2>& slot) {
  // Each slot gets one request, shared by later callers. If creation fails the slot stays null, so
  // callers must test the result, and the next call tries again.
  if (slot) return slot;
  CoCreateInstance(CLSID_PrVelmoraRequest, nullptr, CLSCTX_ALL, IID_IPrVelmoraRequest2,
                   reinterpret_cast<void**>(&slot.p));
  return slot;
}

CComPtr<IPrVelmoraRequest2> PrSamFunctionTheme::GetGeneralVelmoraRequest() { return NewRequest(m_pGeneralRequest); }

CComPtr<IPrVelmoraRequest2> PrSamFunctionTheme::GetProcessorVelmoraRequest() {
  // Read before NewRequest fills the slot, so that SetProcessor runs once at creation and not on
  // later calls.
  const bool made = !m_pProcessorRequest;
  CComPtr<IPrVelmoraRequest2> request = NewRequest(m_pProcessorRequest);
  if (made && request) request->SetProcessor(-1);
  return request;
}

bool PrSamFunctionTheme::AddNavigationObject(IPrVelmoraRequest2* request, IUnknown* dataObject) {
  // The theme's own results go in first and the compared ones after them. The first refusal ends
  // the loop, and objects added before it stay in the request.
  if (!request || FAILED(request->AddDataObject(dataObject))) return false;
  for (const CComPtr<IUnknown>& other : m_Compared)
    if (FAILED(request->AddDataObject(other))) return false;
  return true;
}

HRESULT PrSamFunctionTheme::QueryRowset(GroupByMode mode, bool reset) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  CComPtr<IPrDataObject> dataObject = GetThemeIPrDO();
  if (!dataObject) return E_FAIL;
  // The members are read directly, because the getters would create a request and so hide whether
  // it still has to be set up.
  CComPtr<IPrVelmoraRequest2> request = IsDisplayProcessorInfo() ? m_pProcessorRequest : m_pGeneralRequest;
  if (!request) {
    request = GetVelmoraRequest();
    if (!request) {
      SetThemeRowset(nullptr, false);
      StopBox(kStrDrillDownError);
      m_bBoxShown = true;
      return E_FAIL;
    }
    // A new request needs its parameters, kind and data objects before it can run. An existing one
    // keeps its objects and takes only the new kind, plus fresh parameters when reset is set.
    SetParams();
    request->SetKind(mode);
    if (!AddNavigationObject(request, dataObject)) return E_FAIL;
  } else {
    request->SetKind(mode);
    if (reset) SetParams();
  }
  HRESULT hr = E_FAIL;
  CComPtr<IUnknown> result;
  try {
    PREPARE_PROGRESS_METER(static_cast<UINT>(GetThemeMessage()), 0, 100);
    hr = request->Execute(&result.p);
    CLEAN_PROGRESS_METER();
  } catch (...) {
    // An exception skips the cleanup inside the try, so the meter has to be taken down here as
    // well.
    CLEAN_PROGRESS_METER();
    PrSamTheme::SetThemeRowset(nullptr);
    return E_FAIL;
  }
  if (SUCCEEDED(hr)) {
    CComQIPtr<IRowset> rowset(result.p);
    // The rowset is stored under m_nMode, not under the mode argument: the location query runs
    // while m_nMode is RVA and so fills the RVA slot.
    SetThemeRowset(rowset, false);
    return hr;
  }
  if (IsFallbackCode(hr)) {
    if (mode != kGroupByRVA) {
      // The mode must be RVA before the rows are opened, since OpenCachedRowset queries m_nMode.
      // The nested query then runs with mode RVA, and if it meets a fallback code too it takes the
      // other branch, which ends the recursion after one step.
      m_nMode = kGroupByRVA;
      m_bFallbackRan = true;
      OpenLocationRowset(false);
    } else {
      SetThemeRowset(nullptr, false);
    }
    if (mode == kGroupByClass) m_bClassSymbols = false;
    if (mode == kGroupBySourceFile) m_bSourceSymbols = false;
    // Failed function symbols rule out the class and source groupings too, while a failure of
    // either of those clears only its own flag.
    if (mode == kGroupByFunction) m_bFunctionSymbols = m_bClassSymbols = m_bSourceSymbols = false;
    // The failure code is returned even though RVA rows may now be shown, so callers do not store
    // those rows in the slot of the grouping they asked for.
    return hr;
  }
  SetThemeRowset(nullptr, false);
  StopBox(hr == VELMORA_E_TOOMANYITEMS ? kStrTooManyItems
          : hr == VELMORA_E_DATABASE   ? kStrCannotCreateSDB
                                       : kStrDrillDownError);
  m_bBoxShown = true;
  return hr;
}

bool PrSamFunctionTheme::SetThemeRowset(IRowset* rowset, bool reset) {
  // Releasing has to come before storing, or the new rowset would be dropped with the old ones.
  // The caller must hold its own reference, because a slot may have been the last other holder.
  if (reset) ReleaseCachedRowsets();
  if (CComPtr<IRowset>* slot = Slot(m_nMode)) *slot = rowset;
  return PrSamTheme::SetThemeRowset(rowset);
}

void PrSamFunctionTheme::OpenDefaultRowset() {
  m_nMode = kGroupByFunction;
  OpenFunctionRowset(true);
}

void PrSamFunctionTheme::OpenFunctionRowset(bool reset) {
  CWaitCursor wait;
  // Set before the query, because a fallback inside QueryRowset clears it again. The class and
  // source flags are then worked out from the rows that ended up as the theme's rowset.
  m_bFunctionSymbols = true;
  if (QueryRowset(m_nMode, reset) == S_OK) m_Cached[kGroupByFunction - 3] = BaseRowset();
  m_bClassSymbols = CheckIfColumnNotEmpty(kKeyClass);
  m_bSourceSymbols = CheckIfColumnNotEmpty(kKeyFileName);
}

void PrSamFunctionTheme::OpenCachedRowset(int mode, bool reset) {
  // The slot is chosen by mode but the query runs with m_nMode, so callers must have made this
  // mode current first.
  CComPtr<IRowset>& slot = m_Cached[static_cast<std::size_t>(mode - 3)];
  if (!slot) {
    const HRESULT hr = QueryRowset(m_nMode, reset);
    // Anything but S_OK leaves the slot empty, so the next visit asks again. After a fallback the
    // RVA rows are in their own slot, not in this one.
    slot = hr == S_OK ? BaseRowset() : CComPtr<IRowset>();
  } else if (mode == kGroupByRVA) {
    PrSamTheme::SetThemeRowset(slot);
  } else {
    // A separate reference keeps the rowset alive while SetThemeRowset writes to the same slot.
    CComPtr<IRowset> cached = slot;
    SetThemeRowset(cached, false);
  }
}

void PrSamFunctionTheme::OpenClassRowset(bool reset) {
  CWaitCursor wait;
  m_bClassSymbols = true;
  OpenCachedRowset(kGroupByClass, reset);
}

void PrSamFunctionTheme::OpenSourceFileRowset(bool reset) {
  CWaitCursor wait;
  m_bSourceSymbols = true;
  OpenCachedRowset(kGroupBySourceFile, reset);
}

void PrSamFunctionTheme::OpenLocationRowset(bool reset) {
  CWaitCursor wait;
  OpenCachedRowset(kGroupByRVA, reset);
}

void PrSamFunctionTheme::ChangeGroupBy(GroupByMode mode, LRESULT* result) {
  switch (mode) {
    case kGroupByRVA: {
      CComPtr<IRowset>& location = m_Cached[kGroupByRVA - 3];
      // QueryRowset only sets these flags, so they are cleared here to make the tests below speak
      // for this query alone.
      m_bFallbackRan = m_bBoxShown = false;
      if (!location) {
        const HRESULT hr = QueryRowset(kGroupByLocation, false);
        // A failed location query has either fallen back to the RVA rows
        // already (kept in the slot) or shown its box: nothing is asked again.
        if (hr == S_OK)
          location = BaseRowset();
        else if (!m_bFallbackRan)
          location.Release();
      }
      m_bFunctionSymbols = static_cast<bool>(location);
      // This is reached when the query gave no rows, no fallback and no box, for example when
      // Execute threw. The RVA rows are then asked for directly.
      if (!location && !m_bFallbackRan && !m_bBoxShown) {
        m_nMode = kGroupByRVA;
        OpenLocationRowset(false);
      }
      break;
    }
    case kGroupByFunction: OpenFunctionRowset(false); break;
    case kGroupByClass: OpenClassRowset(false); break;
    case kGroupBySourceFile: OpenSourceFileRowset(false); break;
    default: break;
  }
  UpdateAllViews(nullptr, kHintNewRowset, nullptr);
  if (result) *result = 1;
}

void PrSamFunctionTheme::OnGroupByChanged(NMHDR* header, LRESULT* result) {
  CWaitCursor wait;
  if (!header) return;
  // The sender must pass the header of a full SAMNMHDR, whose word4 carries the mode. It is made
  // current before ChangeGroupBy because the opening methods query m_nMode.
  m_nMode = static_cast<GroupByMode>(static_cast<int>(reinterpret_cast<SAMNMHDR*>(header)->word4));
  ChangeGroupBy(m_nMode, result);
}

void PrSamFunctionTheme::OnZoomIn() {
  const int function = KeyPosition(*this, kKeyDisplayName);
  const int klass = KeyPosition(*this, kKeyClass);
  const int file = KeyPosition(*this, kKeyFileName);
  int count = 0;
  ULONG* rows = nullptr;
  GetSelectedRows(count, rows);
  // The row array handed back becomes this method's to free, and the owner does so on each return
  // below.
  std::unique_ptr<ULONG[]> own(rows);
  CComPtr<IRowset> rowset = GetThemeRowset();
  if (!rowset) return;
  ZoomEntry entry;
  // RVA rows have no list, so nothing is named and the zoom ends below without a change.
  PrSamItemList* list = m_nMode == kGroupByFunction     ? &entry.m_Functions
                        : m_nMode == kGroupByClass      ? &entry.m_Classes
                        : m_nMode == kGroupBySourceFile ? &entry.m_SourceFiles
                                                        : nullptr;
  const int column = m_nMode == kGroupByFunction ? function : m_nMode == kGroupByClass ? klass : file;
  bool named = false;
  if (list) {
    pelorin::oledb::RowsetReader reader;
    if (SUCCEEDED(reader.Open(rowset))) {
      for (int i = 0; i < count; ++i) {
        if (!MoveToRow(reader, rows[i])) break;
        PrSamItem item;
        item.m_strFirst = CellText(reader, column);
        // One non-empty name is enough to zoom, and blank ones stay in the list beside it. With
        // none, the method returns before the mode or the stack is touched.
        named = named || !item.m_strFirst.IsEmpty();
        list->push_back(item);
      }
    }
  }
  if (!named) return;
  entry.m_nMode = m_nMode;
  // The new grouping is current before it is opened.
  m_nMode = m_nMode == kGroupByFunction ? kGroupByRVA : kGroupByFunction;
  // The step must be on the stack before the parameters are set, since they are taken from the
  // newest step. Zooming from classes leads to functions and from there to RVA, which leaves two
  // steps on the stack.
  m_ZoomStack.push_back(std::move(entry));
  ReleaseCachedRowsets();
  SetZoomInParams2Velmora();
  ChangeGroupBy(m_nMode, nullptr);
}

void PrSamFunctionTheme::OnZoomOut() {
  if (m_ZoomStack.empty()) return;
  m_nMode = static_cast<GroupByMode>(m_ZoomStack.back().m_nMode);
  // The step is removed before the parameters are set, so the one below it applies. With a class
  // step and a function step stacked, the first zoom out returns to functions limited to the
  // chosen classes, the second to the classes without a zoom restriction.
  m_ZoomStack.pop_back();
  ReleaseCachedRowsets();
  SetZoomInParams2Velmora();
  ChangeGroupBy(m_nMode, nullptr);
}

void PrSamFunctionTheme::SetZoomInParams2Velmora() {
  // Only a request made before is restricted: one made later gets its
  // parameters and data objects by the pass that makes it.
  CComPtr<IPrVelmoraRequest2> request = IsDisplayProcessorInfo() ? m_pProcessorRequest : m_pGeneralRequest;
  if (!request) return;
  static const char16_t* const kNames[] = {u"DEFunctionSelected", u"DEClassSelected", u"DESourceSelected"};
  // All three names are removed first so that nothing from an earlier step lingers. With an empty
  // stack this alone lifts the restriction.
  for (const char16_t* name : kNames) request->RemoveNamedParameter(CComBSTR(name));
  if (m_ZoomStack.empty()) return;
  const ZoomEntry& newest = m_ZoomStack.back();
  // The order must match kNames, because both arrays are read with the same index.
  const PrSamItemList* lists[] = {&newest.m_Functions, &newest.m_Classes, &newest.m_SourceFiles};
  for (int i = 0; i < 3; ++i) {
    CComVariant names = maltrove::ItemTextArray(*lists[i], 1);
    if (names.vt != (VT_ARRAY | VT_BSTR) || !names.parray) continue;
    LONG upper = -1;
    SafeArrayGetUBound(names.parray, 1, &upper);
    // An upper bound below 0 means an empty array; its parameter is left unset rather than set to
    // an empty list.
    if (upper < 0) continue;
    request->SetNamedParameter(CComBSTR(kNames[i]), names);
  }
}

bool PrSamFunctionTheme::OnCompareActivityResult(IUnknown* other) {
  CComPtr<IUnknown> kept(other);
  CComPtr<IPrVelmoraRequest2> request = GetVelmoraRequest();
  if (!kept || !request) return false;
  request->AddDataObject(kept);
  PrepareMeterFor(request, kStrComparing, 0, 100);
  CComPtr<IUnknown> result;
  const HRESULT hr = request->Execute(&result.p);
  CLEAN_PROGRESS_METER();
  if (FAILED(hr)) {
    // Later groupings of this request never compare with it.
    request->RemoveDataObject(kept);
    return false;
  }
  // Keeping the object lets AddNavigationObject hand it to a request made later, such as the
  // processor one, so the comparison covers that display too.
  m_Compared.push_back(kept);
  m_bCompareMode = true;
  CComQIPtr<IRowset> rowset(result.p);
  // The reset empties every slot, because groupings cached before the comparison do not include
  // the added results.
  SetThemeRowset(rowset, true);
  UpdateAllViews(nullptr, kHintNewRowset, nullptr);
  return true;
}

bool PrSamFunctionTheme::PackSelectedItems(PrSamInfo* info) {
  CComPtr<IRowset> rowset = GetThemeRowset();
  if (!rowset) return true;
  if (!info) return false;
  const int name = KeyPosition(*this, kKeyDisplayName);
  const int rva = KeyPosition(*this, kKeyRVA);
  const int size = KeyPosition(*this, kKeySize);
  PrSamFunctionObjects& level = info->m_Functions;
  level.Reset();
  level.m_bIdentifier = false;
  int count = 0;
  ULONG* rows = nullptr;
  GetSelectedRows(count, rows);
  std::unique_ptr<ULONG[]> own(rows);
  const PrSamModuleObjects& modules = info->m_Modules;
  // Processes and modules are parallel lists, so the shorter one sets how many complete pairs
  // there are.
  const std::size_t entries = std::min(modules.m_Processes.size(), modules.m_Modules.size());
  pelorin::oledb::RowsetReader reader;
  if (count > 0 && FAILED(reader.Open(rowset))) return false;
  // Each selected row is repeated for each module entry: 2 rows and 3 entries give 6 items. The
  // three lists grow together, so one index describes a hotspot with its module and process.
  const std::size_t total = static_cast<std::size_t>(count > 0 ? count : 0) * entries;
  level.m_Hotspots.reserve(total);
  level.m_Modules.reserve(total);
  level.m_Processes.reserve(total);
  PrSamItem item;
  for (int i = 0; i < count; ++i) {
    if (!MoveToRow(reader, rows[i])) return false;
    item.m_strFirst = CellText(reader, name);
    item.m_nFirst = item.m_nSecond = -1;
    CComVariant cell;
    // The -1 set above stays when the cell cannot be read or does not hold a VT_UI4 value.
    if (CellValue(reader, rva, cell) && cell.vt == VT_UI4) item.m_nFirst = static_cast<LONG>(cell.ulVal);
    cell.Clear();
    if (CellValue(reader, size, cell) && cell.vt == VT_UI4) item.m_nSecond = static_cast<LONG>(cell.ulVal);
    for (std::size_t j = 0; j < entries; ++j) {
      level.m_Hotspots.push_back(item);
      level.m_Modules.push_back(modules.m_Modules[j]);
      level.m_Processes.push_back(modules.m_Processes[j]);
    }
  }
  return true;
}

// The answer comes at the first row with text, while a column of blanks costs a walk through the
// whole rowset.
bool PrSamFunctionTheme::CheckIfColumnNotEmpty(int key) {
  CString name;
  PrSamColumnKeys::Instance()->GetKey(key, name);
  std::vector<long> positions;
  if (!FindColNamePositions(&name, positions)) return false;
  CComPtr<IRowset> rowset = GetThemeRowset();
  pelorin::oledb::RowsetReader reader;
  if (!rowset || FAILED(reader.Open(rowset)) || FAILED(reader.Restart())) return false;
  // Every row until any answer but S_OK: the end, or a failing move.
  for (HRESULT hr = reader.Next(); hr == S_OK; hr = reader.Next())
    if (!CellText(reader, static_cast<int>(positions.front())).IsEmpty()) return true;
  return false;
}

void PrSamFunctionTheme::OnSyncSelection(NMHDR* header, LRESULT* result) {
  maltrove::themes::SyncSelection(*this, header, result, kNavigateHotspot,
                                  [this](PrSamInfo& own, const PrSamInfo& edited) {
                                    own.m_Modules.m_Modules = edited.m_Modules.m_Modules;
                                    if (!IgnoreThreadParameter()) own.m_Modules.m_Threads = edited.m_Modules.m_Threads;
                                    own.m_Modules.m_Processes = edited.m_Modules.m_Processes;
                                    // The new lists change what the queries cover, so cached
                                    // groupings and zoom steps are dropped. OpenDefaultRowset then
                                    // queries with reset set, which sends the parameters again.
                                    RemoveAll();
                                    OpenDefaultRowset();
                                  });
}

bool PrSamFunctionTheme::UpdateSymbolIDs(IPrDataSource1* source, PrSamInfo* info) {
  if (!info || info->m_Modules.m_Modules.empty()) return false;
  for (const PrSamItem& module : info->m_Modules.m_Modules)
    UpdateModuleSymbolID(source, &module.m_strFirst, &module.m_strFourth);
  return true;
}

bool PrSamFunctionTheme::UpdateSymbolID4AllDataSrc(PrSamInfo* info) {
  if (!info || info->m_Modules.m_Modules.empty()) return false;
  CComPtr<IPrDataSourceCollection1> sources;
  // Having no data source collection counts as success, as there is nothing to update; false is
  // kept for a missing descriptor or an empty module list.
  if (!GetVelmoraDataSrc(&sources.p)) return true;
  LONG count = 0;
  sources->Count(&count);
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IPrDataSource1> source;
    if (SUCCEEDED(sources->Item(i, &source.p)) && source) UpdateSymbolIDs(source, info);
  }
  return true;
}

bool PrSamFunctionTheme::OnDrillDown(UINT, CPoint) {
  CString module, id, rva;
  const int selected = GetSelectedFunctionInfo(&module, &id, &rva);
  // Source opens for exactly one hotspot. Several bring up the message, and none returns false
  // without one.
  if (selected == 1) {
    OpenSourceView(&module, &id, &rva);
    return true;
  }
  if (selected > 1) StopBox(kStrMultipleSourceItems);
  return false;
}

void PrSamFunctionTheme::OnEditModuleResolution() {
  if (ReassociateSelectedModules() == S_OK) DoRefresh();
}

bool PrSamFunctionTheme::OnUpdateContextMenuState(CMenu* menu) {
  PrSamTheme::OnUpdateContextMenuState(menu);
  // The item is looked up first, since GetMenuState answers -1 when the menu does not hold it.
  if (menu && menu->GetMenuState(ID_SAM_OPEN_NEXT_NEW_WINDOW, MF_BYCOMMAND) != static_cast<UINT>(-1))
    menu->EnableMenuItem(ID_SAM_OPEN_NEXT_NEW_WINDOW, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
  return true;
}

bool PrSamFunctionTheme::GetNumOfSelectedItems(long* processes, long* threads, long* modules) {
  // The counts are preset so that a missing descriptor leaves them at -1 while the method still
  // answers true.
  for (long* out : {processes, threads, modules})
    if (out) *out = -1;
  std::unique_ptr<PrSamInfo> info(CreateSamUIInfoWithTheme());
  if (!info) return true;
  if (modules) *modules = static_cast<long>(info->m_Modules.m_Modules.size());
  if (threads) *threads = static_cast<long>(info->m_Threads.m_Threads.size());
  if (processes) *processes = static_cast<long>(info->m_Processes.m_Processes.size());
  return true;
}

void PrSamFunctionTheme::GetSelectedPath(PrSamInfo* info, int& level) {
  if (!info) return;
  CreateSamUIInfoWithTheme(info);
  // Thread entries are held twice, at the thread level and beside the modules, so both lists have
  // to be emptied when threads are ignored.
  if (IgnoreThreadParameter()) {
    info->m_Threads.m_Threads.clear();
    info->m_Modules.m_Threads.clear();
  }
  info->m_Functions.Reset();
  level = kNavigateHotspot;
}
