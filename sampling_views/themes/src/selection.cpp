// What the process, thread and module themes hand down the drill-down: the
// selected rows packed into the selection descriptor, the navigator's view
// states, the selection pane's sync, and the module level rebuilt per
// selected thread.
#include <memory>

#include "maltrove/data/descriptor.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/datasource.h"
#include "maltrove/themes/module_theme.h"
#include "maltrove/themes/process_theme.h"
#include "maltrove/themes/thread_theme.h"
#include "brevik/windows.h"
#include "rowset_columns/rowset_columns.h"
#include "selected_rows.h"

using maltrove::MoveToRow;
using namespace maltrove::themes;  // the shared row, cell and key helpers

namespace {

// The selected rows of the active presentation, owned.
struct SelectedRows {
  int count = 0;
  std::unique_ptr<ULONG[]> rows;
  // Takes over the array that GetSelectedRows hands back and frees it with delete[]. If nothing is
  // handed back, count stays 0 and rows stays null.
  explicit SelectedRows(PrSamTheme& theme) {
    ULONG* r = nullptr;
    theme.GetSelectedRows(count, r);
    rows.reset(r);
  }
};

// The process item of a row: name, identifier and path (the last two only
// with one data source).
PrSamItem ProcessItem(const pelorin::oledb::RowsetReader& reader, bool several, int name, int id, int path) {
  PrSamItem item;
  item.m_strFirst = CellText(reader, name);
  if (!several && id >= 0) item.m_strSecond = CellText(reader, id);
  // The path needs no position check, since CellText gives empty text for -1.
  if (!several) item.m_strFourth = CellText(reader, path);
  return item;
}

// A navigator view-state row: check and enable for a known view, nothing
// enabled and false for any other.
bool ViewState(CCmdUI* ui, int type, int self, bool enable) {
  if (type < kNavigateProcess || type > kNavigateSource) {
    SetViewState(ui, false, false);
    return false;
  }
  SetViewState(ui, type == self, enable);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Processes.

int PrSamProcessTheme::GetNumOfDisplayItems() {
  // Asks the view's own window, not the viewer that NotifyAddin addresses, how many rows it shows.
  // Without a live window the answer is -1.
  CWnd* view = GetLastActiveView();
  if (!view || !::IsWindow(view->GetSafeHwnd())) return -1;
  SAMNMHDR header = maltrove::NotifyHeader(SAMN_GETITEMCOUNT);
  // Preset so that an unanswered notification also yields -1, which matches no real selection
  // count in PackSelectedItems.
  header.word4 = -1;
  view->SendMessage(WM_NOTIFY, header.hdr.idFrom, reinterpret_cast<LPARAM>(&header));
  return static_cast<int>(header.word4);
}

// Replaces the process level of the descriptor with the selected rows. False means the list is
// empty or incomplete, so callers should not use it as a selection.
bool PrSamProcessTheme::PackSelectedItems(PrSamInfo* info) {
  if (!info) return false;
  const bool several = GetNumOfDataSource() > 1;
  const int id = KeyPosition(*this, kKeyProcessIdentifier);
  const int name = KeyPosition(*this, kKeyProcessName);
  const int path = KeyPosition(*this, kKeyProcessPath);
  // The lower levels described a selection beneath the earlier processes, so they are emptied
  // before any of the returns below.
  info->m_Threads.Reset();
  info->m_Modules.Reset();
  info->m_Functions.Reset();
  SelectedRows selected(*this);
  // Every displayed process selected means every process, unless a filter
  // hides some of them.
  if (!m_pFilters && GetNumOfDisplayItems() == selected.count) return true;
  // Reached only when the selection is a real subset or filters are active; on the return above,
  // the process list stays as it came in.
  info->m_Processes.m_Processes.clear();
  info->m_Processes.m_bIdentifier = id >= 0;
  if (selected.count <= 0 || name < 0) return false;
  pelorin::oledb::RowsetReader reader;
  if (FAILED(reader.Open(GetThemeRowset()))) return false;
  for (int i = 0; i < selected.count; ++i) {
    // A row that can't be reached ends the packing, and earlier rows stay in the list: a failure
    // on the third of five leaves two items.
    if (!MoveToRow(reader, selected.rows[static_cast<std::size_t>(i)])) return false;
    info->m_Processes.m_Processes.push_back(ProcessItem(reader, several, name, id, path));
  }
  return true;
}

bool PrSamProcessTheme::QueryViewState(tagNavigatorType type, CCmdUI* ui) {
  // Threads need a selected row and multi-thread support, modules need a selected row, and the
  // theme's own view is always open. Views further down are disabled here.
  bool enable = true;
  if (type == kNavigateThread)
    enable = GetNumberOfSelectedRow() >= 1 && IsSupportMultiThread();
  else if (type == kNavigateModule)
    enable = GetNumberOfSelectedRow() > 0;
  else if (type != kNavigateProcess)
    enable = false;
  return ViewState(ui, type, kNavigateProcess, enable);
}

// ---------------------------------------------------------------------------
// Threads.

bool PrSamThreadTheme::GetDataSourceForSelectedThread(const pelorin::oledb::RowsetReader& reader, CString& name) {
  // Finds which data source the reader's current row belongs to by walking the event columns. The
  // first one with a positive value whose source can be named decides; false leaves the name
  // empty, unless there was no rowset, in which case it is untouched.
  CComPtr<IRowset> rowset = GetThemeRowset();
  if (!rowset) return false;
  name.Empty();
  CComPtr<IPrRowsetColumns> columns;
  rowset->QueryInterface(IID_IPrRowsetColumns, reinterpret_cast<void**>(&columns.p));
  EventColumnIterator events;
  events.SetFor(rowset);
  const int steps = events.GetNumOfElement();
  events.First();
  for (int step = 0; step < steps; ++step, events.Next()) {
    // Offsets count from 0 while CellValue counts from 1, so offset 4 reads ordinal 5;
    // columns->Item below takes the offset as it is.
    const int p = events.GetOffset();
    if (p < 0) continue;
    CComVariant cell;
    if (!CellValue(reader, p + 1, cell)) continue;
    // Only a positive double marks the row as sampled by that event. Writing the test as a negated
    // comparison also skips NaN.
    if (cell.vt != VT_R8 || !(cell.dblVal > 0.0) || !columns) continue;
    CComPtr<IUnknown> item;
    if (FAILED(columns->Item(static_cast<ULONG>(p), &item.p)) || !item) continue;
    CComQIPtr<IPrRowsetColumn> column(item.p);
    CComPtr<IPrDataSource1> source;
    CComBSTR text;
    // A column whose source can't be resolved does not end the search; the next event column is
    // tried.
    if (!column || !GetIDataSourceFromICol(column, &source.p) || FAILED(source->GetName(&text))) continue;
    name = CString(static_cast<const OLECHAR*>(text.m_str));
    return true;
  }
  return false;
}

bool PrSamThreadTheme::PackSelectedItems(PrSamInfo* info) {
  // Without a rowset there is nothing to pack, so the descriptor is left alone and the call
  // succeeds, even for a null descriptor.
  if (!GetThemeRowset()) return true;
  if (!info) return false;
  const bool several = GetNumOfDataSource() > 1;
  const int threadId = KeyPosition(*this, kKeyThreadIdentifier);
  const int threadName = KeyPosition(*this, kKeyThreadName);
  const int userName = KeyPosition(*this, kKeyThreadUserDefined);
  const int processId = KeyPosition(*this, kKeyThreadProcessIdentifier);
  const int processName = KeyPosition(*this, kKeyProcessName);
  const int processPath = KeyPosition(*this, kKeyProcessPath);
  // Only the levels below threads are emptied. The process level is kept, as it holds the
  // selection that led to these threads.
  info->m_Modules.Reset();
  info->m_Functions.Reset();
  SelectedRows selected(*this);
  PrSamThreadObjects& level = info->m_Threads;
  // The data-source names stay parallel to the other two lists.
  level.m_Processes.clear();
  level.m_Threads.clear();
  level.m_DataSourceNames.clear();
  level.m_bIdentifier = processId >= 0;
  if (selected.count <= 0 || processName < 0 || threadName < 0) return false;
  pelorin::oledb::RowsetReader reader;
  if (FAILED(reader.Open(GetThemeRowset()))) return false;
  for (int i = 0; i < selected.count; ++i) {
    if (!MoveToRow(reader, selected.rows[static_cast<std::size_t>(i)])) return false;
    CString source;
    // The result is ignored on purpose of length: an unresolved source still adds an empty name,
    // so entry i of all three lists describes the same row.
    GetDataSourceForSelectedThread(reader, source);
    level.m_DataSourceNames.push_back(source);
    level.m_Processes.push_back(ProcessItem(reader, several, processName, processId, processPath));
    PrSamItem thread;
    thread.m_strFirst = CellText(reader, threadName);
    // With several data sources the identifier is left out, while the name and user-defined text
    // are kept.
    if (!several && threadId >= 0) thread.m_strSecond = CellText(reader, threadId);
    thread.m_strFourth = CellText(reader, userName);
    level.m_Threads.push_back(thread);
  }
  return true;
}

void PrSamThreadTheme::OnSyncSelection(NMHDR* header, LRESULT* result) {
  // Only the process list is taken over, since it is what limits the thread rows. The old rows are
  // removed before the query, and the views are updated after this function returns.
  maltrove::themes::SyncSelection(*this, header, result, 0, [this](PrSamInfo& own, const PrSamInfo& edited) {
    own.m_Processes.m_Processes = edited.m_Processes.m_Processes;
    RemoveAll();
    QueryRowset();
  });
}

bool PrSamThreadTheme::QueryViewState(tagNavigatorType type, CCmdUI* ui) {
  // Views above and at this level are open without a selection; modules need at least one selected
  // thread row.
  bool enable = type == kNavigateProcess || type == kNavigateThread;
  if (type == kNavigateModule) enable = GetNumberOfSelectedRow() > 0;
  return ViewState(ui, type, kNavigateThread, enable);
}

// ---------------------------------------------------------------------------
// Modules.

bool PrSamModuleTheme::PackSelectedItems(PrSamInfo* info) {
  // As with threads, a missing rowset succeeds without touching the descriptor.
  if (!GetThemeRowset()) return true;
  if (!info) return false;
  const bool several = GetNumOfDataSource() > 1;
  const int moduleId = KeyPosition(*this, kKeyModuleIdentifier);
  const int moduleName = KeyPosition(*this, kKeyModuleName);
  const int modulePath = KeyPosition(*this, kKeyModulePath);
  const int resolved = KeyPosition(*this, kKeyResolvedModulePath);
  const int processId = KeyPosition(*this, kKeyModuleProcessIdentifier);
  const int processName = KeyPosition(*this, kKeyProcessName);
  const int processPath = KeyPosition(*this, kKeyProcessPath);
  const int section = FindColNamePosition("SectionName");
  // Must be set before the row loop, which asks IsDefaultModuleView() for each row. The view is
  // the default one when neither a process nor a thread was selected on the way here.
  m_bDefaultModuleView = info->m_Processes.GetSelectedItemCount() < 1 && info->m_Threads.GetSelectedItemCount() < 1;
  info->m_Functions.Reset();
  int count = 0;
  ViewInfo* pairs = nullptr;
  GetSelectedRowsFromModuleGridView(count, pairs);
  // Owns the array from here on, so every return below frees it; pairs remains a plain view of it.
  std::unique_ptr<ViewInfo[]> own(pairs);
  PrSamModuleObjects& level = info->m_Modules;
  level.m_Modules.clear();
  level.m_RowLevels.clear();
  level.m_Processes.clear();
  level.m_Threads.clear();
  level.m_bIdentifier = false;
  if (count < 1 || moduleName < 0) return false;
  bool anyTwo = false, anyZero = false;
  {
    pelorin::oledb::RowsetReader reader;
    if (FAILED(reader.Open(GetThemeRowset()))) return false;
    for (int i = 0; i < count; ++i) {
      const ViewInfo& pair = pairs[i];
      // The sign is tested before the cast, because -1 would become 4294967295 as a ULONG.
      if (pair.m_nRow < 0 || !MoveToRow(reader, static_cast<ULONG>(pair.m_nRow))) return false;
      PrSamItem module;
      module.m_strFirst = CellText(reader, moduleName);
      if (!several && moduleId >= 0) module.m_strSecond = CellText(reader, moduleId);
      if (!several) {
        module.m_strThird = CellText(reader, resolved);
        module.m_strFourth = CellText(reader, modulePath);
      }
      module.m_strFifth = CellText(reader, section);
      level.m_Modules.push_back(module);
      // Modules and processes grow together, one entry per row. Threads stay empty until
      // RebuildModuleInfoByThreadInfo fills them.
      level.m_Processes.push_back(ProcessItem(reader, several, processName, processId, processPath));
      if (IsDefaultModuleView()) level.m_RowLevels.push_back(static_cast<WORD>(pair.m_nKind));
      anyTwo = anyTwo || pair.m_nKind == 2;
      anyZero = anyZero || pair.m_nKind == 0;
    }
  }
  // With selected threads this repeats each module per matching thread and clears the row levels;
  // without them it changes nothing.
  RebuildModuleInfoByThreadInfo(info);
  // Row levels survive only if some row has kind 0 and none has kind 2. Kinds {0, 1, 0} are kept,
  // and SetModuleParams2Velmora then sends modules 0 and 2 without processes; {0, 2} and {1} are
  // cleared, so every packed row is sent.
  if (!(anyZero && !anyTwo)) info->m_Modules.m_RowLevels.clear();
  return true;
}

// Joins the selected threads to the packed modules through their processes: threads are first
// grouped per process, then each module is repeated for its process's group. Without a thread or a
// module the descriptor is left as it is.
bool PrSamModuleTheme::RebuildModuleInfoByThreadInfo(PrSamInfo* info) const {
  if (!info || info->m_Threads.GetSelectedItemCount() < 1 || info->m_Modules.GetSelectedItemCount() < 1) return false;
  ProcessThreadMap map;
  std::vector<PrSamItemList> groups;
  BuildProcAndThreadMap(info->m_Threads, map, groups);
  RebuildModuleInfo(info->m_Modules, map, groups);
  return true;
}

// Maps each process's text to an index into groups, in order of first appearance. Processes A, B,
// A with threads t1, t2, t3 give A to 0 and B to 1, with groups {t1, t3} and {t2}.
bool PrSamModuleTheme::BuildProcAndThreadMap(const PrSamThreadObjects& threads, ProcessThreadMap& map,
                                             std::vector<PrSamItemList>& groups) const {
  map.clear();
  groups.clear();
  if (threads.m_Threads.empty()) return false;
  // The process list runs parallel to the thread list; a longer one has no
  // threads past the end.
  const std::size_t n = std::min(threads.m_Processes.size(), threads.m_Threads.size());
  for (std::size_t i = 0; i < n; ++i) {
    CString key;
    // Serialized from a copy, since the descriptor is const here. The resulting text is the key
    // under which threads and modules meet.
    PrSamItem process = threads.m_Processes[i];
    process.SerializeText(key, false);
    auto found = map.find(key);
    if (found == map.end()) {
      groups.push_back(PrSamItemList{threads.m_Threads[i]});
      map.emplace(key, static_cast<int>(groups.size() - 1));
    } else {
      groups[static_cast<std::size_t>(found->second)].push_back(threads.m_Threads[i]);
    }
  }
  return true;
}

// Replaces the module level with one row per module and matching thread. With groups A {t1, t3}
// and B {t2}, module m1 in A becomes two rows, m2 in B one, and m3 in C is dropped. If nothing
// matches, the lists end up empty.
bool PrSamModuleTheme::RebuildModuleInfo(PrSamModuleObjects& modules, const ProcessThreadMap& map,
                                         const std::vector<PrSamItemList>& groups) const {
  if (modules.m_Modules.empty()) return false;
  PrSamModuleObjects rebuilt;
  const std::size_t n = std::min(modules.m_Processes.size(), modules.m_Modules.size());
  for (std::size_t i = 0; i < n; ++i) {
    CString key;
    PrSamItem process = modules.m_Processes[i];
    // The key must be built exactly as in BuildProcAndThreadMap, or no process would be found.
    process.SerializeText(key, false);
    auto found = map.find(key);
    if (found == map.end()) continue;  // a process without a selected thread
    CreateNewModuleEntries(rebuilt, groups[static_cast<std::size_t>(found->second)], modules.m_Processes[i],
                           modules.m_Modules[i]);
  }
  // The results are moved in only after the loop, which still reads the old lists.
  modules.m_Processes = std::move(rebuilt.m_Processes);
  modules.m_Threads = std::move(rebuilt.m_Threads);
  modules.m_Modules = std::move(rebuilt.m_Modules);
  // The old levels were numbered by packed row and would not fit the repeated rows.
  modules.m_RowLevels.clear();
  modules.m_bIdentifier = rebuilt.m_bIdentifier;
  return false;
}

// Appends one entry to all three lists per thread, keeping them parallel, as the process-thread
// pairs of the request need.
void PrSamModuleTheme::CreateNewModuleEntries(PrSamModuleObjects& out, const PrSamItemList& threads,
                                              const PrSamItem& process, const PrSamItem& module) const {
  for (const PrSamItem& thread : threads) {
    out.m_Processes.push_back(process);
    out.m_Threads.push_back(thread);
    out.m_Modules.push_back(module);
  }
}

bool PrSamModuleTheme::GetSystemModules(std::vector<CString>& modules) {
  modules.clear();
  GetKnownSystemModules(modules, false);
  return !modules.empty();
}

bool PrSamModuleTheme::GetSystemModules(ProcessThreadMap& modules) {
  modules.clear();
  std::vector<CString> names;
  GetKnownSystemModules(names, false);
  // The map serves as a set here: the value 0 carries no meaning, and emplace ignores a repeated
  // name.
  for (const CString& name : names) modules.emplace(name, 0);
  return !names.empty();
}

// Appends to out without clearing it, so a caller that wants only the current sources must pass an
// empty vector. True means the collection was available, even if it yielded no source.
bool PrSamModuleTheme::GetAllDataSources(std::vector<CComPtr<IPrDataSource1>>& out) {
  CComPtr<IPrDataSourceCollection1> sources;
  if (!GetVelmoraDataSrc(&sources.p)) return false;
  LONG count = 0;
  sources->Count(&count);
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IPrDataSource1> source;
    // An item that fails or comes back null is skipped, so fewer than count sources may be added.
    if (SUCCEEDED(sources->Item(i, &source.p)) && source) out.push_back(source);
  }
  return true;
}

void PrSamModuleTheme::OnSyncSelection(NMHDR* header, LRESULT* result) {
  maltrove::themes::SyncSelection(*this, header, result, kNavigateModule,
                                  [this](PrSamInfo& own, const PrSamInfo& edited) {
                                    // Edited threads take precedence over edited processes,
                                    // because they already name their processes. If threads are to
                                    // be ignored nothing is copied, but the query still runs and
                                    // the sync is reported as applied.
                                    if (!edited.m_Threads.m_Threads.empty()) {
                                      if (!IgnoreThreadParameter()) {
                                        own.m_Threads.m_Threads = edited.m_Threads.m_Threads;
                                        // Both lists are copied together, since entry i of one
                                        // belongs to entry i of the other.
                                        own.m_Threads.m_Processes = edited.m_Threads.m_Processes;
                                      }
                                    } else if (!edited.m_Processes.m_Processes.empty()) {
                                      own.m_Processes.m_Processes = edited.m_Processes.m_Processes;
                                    }
                                    // The old rows go before the query brings new ones, whichever
                                    // branch was taken.
                                    RemoveAll();
                                    QueryRowset();
                                  });
}

bool PrSamModuleTheme::QueryViewState(tagNavigatorType type, CCmdUI* ui) {
  // Processes and modules are always open. Threads depend only on multi-thread support, not on a
  // selection, whereas hotspots need a selected module row.
  bool enable = type == kNavigateProcess || type == kNavigateModule;
  if (type == kNavigateThread)
    enable = IsSupportMultiThread();
  else if (type == kNavigateHotspot)
    enable = GetNumberOfSelectedRow() > 0;
  return ViewState(ui, type, kNavigateModule, enable);
}
