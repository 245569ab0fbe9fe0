// The sampling theme base: its request pass, progress meter, rowsets,
// computed columns, column lists and engine data sources.
#include "maltrove/themes/theme.h"

#include <cstring>
#include <memory>

#include "base/text.h"
#include "com/runtime.h"
#include "classlib/module.h"
#include "brevik/presentation.h"
#include "brevik/windows.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/data/column_keys.h"
#include "maltrove/data/settings.h"
#include "maltrove/datasource.h"
#include "maltrove/module.h"
#include "oledb/reader.h"
#include "oleaut/smart.h"
#include "rowset_columns/rowset_columns.h"
#include "window/winuser.h"

IMPLEMENT_DYNCREATE(PrSamTheme, SFTheme)
// The legend command stands before the view-as range that also holds its
// id, so it wins. The two notification entries (57259 and 57257 from the
// hidden window) are written into the last two slots when the library loads
// (load_time_maps.def); they match WM_NOTIFY only, so their place among the
// commands changes nothing.
BEGIN_MESSAGE_MAP(PrSamTheme, SFTheme){WM_COMMAND,
                                       CN_COMMAND,
                                       ID_SAM_COMPARE,
                                       ID_SAM_COMPARE,
                                       AfxSig_vv,
                                       AfxPmsg(static_cast<void (CCmdTarget::*)()>(
                                           static_cast<void (PrSamTheme::*)()>(&PrSamTheme::OnCompareActivityResult)))},
    ON_COMMAND(ID_SAM_LEGEND, OnToggleLegendTableState) ON_COMMAND(ID_SAM_COPY, OnCopy)
        ON_COMMAND_RANGE(ID_SAM_VIEW_AS_FIRST, ID_SAM_LEGEND, OnViewAs)
            ON_COMMAND_RANGE(ID_SAM_AUX_VIEW_FIRST, ID_SAM_AUX_VIEW_LAST, OnAuxView)
                ON_COMMAND(ID_SAM_REFRESH, DoRefreshHandler) ON_COMMAND(ID_SAM_VIEWER_EXCEL_REPORT, OpenExcelReport)
                    ON_COMMAND(ID_SAM_EXCEL_REPORT, OpenExcelReport)
                        ON_COMMAND(ID_SAM_TUNING_ADVICE, OnRequestTARNAdvice)
                            ON_COMMAND(ID_SAM_EDIT_MODULE_RESOLUTION, OnEditModuleResolution)
                                ON_COMMAND(ID_SAM_SELECT_ALL, OnSelectAllItems) ON_COMMAND(ID_SAM_HELP, OnF1Help)
                                    ON_COMMAND(ID_SAM_CPU_INFO, OnToggleCPUInfoState)
                                        ON_COMMAND(ID_SAM_VIEWER_SELECT_ALL, OnSelectAllItems)
                                            ON_COMMAND(ID_SAM_SUMMARY_PANE, OnToggleSumPane) ON_RUNTIME_SLOTS_2
    END_MESSAGE_MAP()

        namespace {
  constexpr char16_t kMeterTitle[] = u"Creating Request";
  // Counted in characters, not bytes; PrepareMeterFor cuts longer meter texts to it.
  constexpr int kMaxStringLength = 512;

  void StopBox(UINT id) {
    AFX_MANAGE_STATE(maltrove::ModuleState());
    AfxMessageBox(id, MB_ICONSTOP, 0);
  }

  // The state switch has to be in force during the load, and the macro puts the former state back
  // when the function is left.
  CString LoadLibraryString(UINT id) {
    AFX_MANAGE_STATE(maltrove::ModuleState());
    return AfxLoadString(id);
  }

  // A null rowset and one without the interface both give a null pointer, so callers need to test
  // only the result.
  CComPtr<IPrRowsetColumns> ColumnsOf(IRowset * rowset) {
    CComPtr<IPrRowsetColumns> columns;
    if (rowset) rowset->QueryInterface(IID_IPrRowsetColumns, reinterpret_cast<void**>(&columns.p));
    return columns;
  }

  // One cell of the current row handed to a calculator as the number it is.
  void Feed(const pelorin::oledb::RowsetReader& reader, std::size_t column, int row, int ordinal,
            ColumnCalculator& calculator) {
    // A cell whose status is not OK, such as a null, is skipped rather than counted as zero, and
    // so is a column beyond those the reader has.
    if (column >= reader.Columns().size() || reader.Status(column) != DBSTATUS_S_OK) return;
    const void* v = reader.Value(column);
    switch (reader.Columns()[column].type) {
      case DBTYPE_R8: {
        // The value is copied out byte by byte because a pointer into the row buffer need not be
        // aligned for a double; the cases below do the same.
        double d;
        std::memcpy(&d, v, sizeof d);
        calculator.Accumulate(row, ordinal, d);
        break;
      }
      case DBTYPE_R4: {
        float f;
        std::memcpy(&f, v, sizeof f);
        calculator.Accumulate(row, ordinal, static_cast<double>(f));
        break;
      }
      case DBTYPE_I4:
      case DBTYPE_UI4: {
        LONG l;
        std::memcpy(&l, v, sizeof l);
        calculator.Accumulate(row, ordinal, l);
        break;
      }
      // Text and other column types reach no calculator.
      default: break;
    }
  }

}  // namespace

PrSamTheme::PrSamTheme() = default;

// The meter is ended while the requests still exist; RemoveAll then drops them but does not touch
// the meter itself.
PrSamTheme::~PrSamTheme() {
  CLEAN_PROGRESS_METER();
  RemoveAll();
}

// Only stores the data object. Nothing is executed until QueryRowset runs, and that refuses to
// work without one.
bool PrSamTheme::Create(IPrDataObject* dataObject) {
  m_pThemeIDO = dataObject;
  return true;
}

bool PrSamTheme::DoUpdate(IPrDataObject* dataObject, LONG, CObject*) {
  m_pThemeIDO = dataObject;
  return true;
}

// Leaves compare mode and nothing more; RefreshWithNewPass adds the new query.
bool PrSamTheme::DoRefresh() {
  m_bCompareMode = false;
  return true;
}

bool PrSamTheme::GetThemeF1CHM(BSTR* file) {
  if (!file) return false;
  *file = SysAllocString(maltrove::GetHelpFileName());
  return true;
}

bool PrSamTheme::GetHeaderCaption(BSTR* caption) {
  if (!caption) return false;
  *caption = m_strThemeName.AllocSysString();
  return true;
}

// The column counts from 0. An index outside the map gives -1, the same answer as for a column
// that has no activity result.
long PrSamTheme::GetActivityID(int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= m_ActivityIDs.size()) return -1;
  return m_ActivityIDs[static_cast<std::size_t>(column)];
}

// Returns 255 for a column outside the table, which keeps it apart from 0, the value
// UpdateDataFormats gives to each column.
short PrSamTheme::GetDataFormatAt(int column) const {
  if (column < 0 || static_cast<std::size_t>(column) >= m_DataFormats.size()) return 255;
  return m_DataFormats[static_cast<std::size_t>(column)];
}

CComPtr<IRowset> PrSamTheme::GetThemeRowset() { return CurrentRowset(); }

// The same flag picks the computed rowset here and the request in GetVelmoraRequest, so changing
// it switches both at once. What was queried for the other setting does not carry over, which is
// why OnToggleCPUInfoState runs a new query.
Rowset* PrSamTheme::GetThemeVRS() { return m_bDisplayProcessorInfo ? GetProcessorVRS() : &m_GeneralVRS; }

CComPtr<IPrVelmoraRequest2> PrSamTheme::GetVelmoraRequest() {
  return m_bDisplayProcessorInfo ? GetProcessorVelmoraRequest() : GetGeneralVelmoraRequest();
}

// Gives null both when there is no data source and when it is of another type, so callers have to
// test the result.
PrSamDataSource* PrSamTheme::GetDataSource() const { return dynamic_cast<PrSamDataSource*>(m_pDataSource); }

CComPtr<IPrShell> PrSamTheme::GetIPrShell() {
  if (!m_pShell) m_pShell = GetShell();
  return m_pShell;
}

bool PrSamTheme::IsSupportMultiThread() const {
  PrSamDataSource* source = GetDataSource();
  return source && source->GetMultipleThreadState();
}

// Asks the current rowset first. The iterator's count serves only when the rowset is null, lacks
// the column interface or fails to answer.
int PrSamTheme::TotalColumns() {
  CComPtr<IPrRowsetColumns> columns = ColumnsOf(CurrentRowset());
  ULONG count = 0;
  if (columns && SUCCEEDED(columns->Count(&count))) return static_cast<int>(count);
  return m_ColumnIterator.GetTotalColumns();
}

// Sets each column's format back to 0, so SetHexFormat has an effect only when called after this.
bool PrSamTheme::UpdateDataFormats() {
  m_DataFormats.clear();
  const int n = TotalColumns();
  if (n <= 0) return false;
  m_DataFormats.assign(static_cast<std::size_t>(n), 0);
  return true;
}

bool PrSamTheme::UpdateActivityIDMap() {
  m_ActivityIDs.clear();
  CComPtr<IPrRowsetColumns> columns = ColumnsOf(CurrentRowset());
  if (!columns) return false;
  const int n = TotalColumns();
  // Filled with -1 beforehand, so each continue in the loop leaves a valid "no activity" entry
  // behind. The test on n keeps a negative count from becoming a huge size.
  m_ActivityIDs.assign(static_cast<std::size_t>(n > 0 ? n : 0), -1);
  for (int i = 0; i < n; ++i) {
    CComPtr<IUnknown> item;
    if (FAILED(columns->Item(static_cast<ULONG>(i), &item.p)) || !item) continue;
    CComQIPtr<IPrRowsetColumn> column(item.p);
    CComPtr<IUnknown> result;
    if (!column || FAILED(column->GetActivityResult(&result.p)) || !result) continue;
    CComQIPtr<IPrActivityResult> activity(result.p);
    LONG id = -1;
    if (activity && SUCCEEDED(activity->GetNumber(&id))) m_ActivityIDs[static_cast<std::size_t>(i)] = id;
  }
  return true;
}

// Collects the ordinals of the columns whose name matches exactly, and several columns may share
// one. Each call opens a new reader on the rowset, so a lookup is not free and is best kept out of
// row loops.
bool PrSamTheme::FindColNamePositions(CString* name, std::vector<long>& positions) {
  positions.clear();
  CComPtr<IRowset> rowset = CurrentRowset();
  if (!name || !rowset) return false;
  pelorin::oledb::RowsetReader reader;
  if (FAILED(reader.Open(rowset))) return false;
  for (const auto& column : reader.Columns())
    if (column.name == name->str()) positions.push_back(static_cast<long>(column.ordinal));
  return !positions.empty();
}

// With duplicate names the first match wins; -1 stands for no match, no rowset or a reader that
// would not open.
int PrSamTheme::FindColNamePosition(CString name) {
  std::vector<long> positions;
  return FindColNamePositions(&name, positions) ? static_cast<int>(positions.front()) : -1;
}

bool PrSamTheme::GetStatusMessage(CString& text) {
  text.Empty();
  return true;
}

// The base class has no counts to offer and writes -1 to each output; null pointers are passed
// over.
bool PrSamTheme::GetNumOfSelectedItems(long* a, long* b, long* c) {
  for (long* out : {a, b, c})
    if (out) *out = -1;
  return true;
}

// Tries the result title first, then the first result file, then the theme name alone. A theme
// named "Modules" with the title "Run 1" gives "Sampling Modules - [Run 1]".
CString PrSamTheme::GetCaption() {
  CString caption;
  PrSamDataSource* source = GetDataSource();
  const CString title = source ? source->GetResultTitle() : CString();
  if (!title.IsEmpty()) {
    caption.Format("Sampling %s - [%s]", m_strThemeName.GetString(), title.GetString());
    return caption;
  }
  caption.Format("Sampling %s", m_strThemeName.GetString());
  if (source && !source->GetResultFiles().empty())
    caption.Format("Sampling %s - [%s]", m_strThemeName.GetString(), source->GetResultFiles().front().GetString());
  return caption;
}

// Drops the requests, rowsets and derived tables of both groups, the general and the processor
// one, whichever is shown. m_pThemeIDO is left alone on purpose: QueryRowset calls this first and
// still needs the data object for the new request.
void PrSamTheme::RemoveAll() {
  m_pGeneralRequest.Release();
  m_pProcessorRequest.Release();
  m_pGeneralRowset.Release();
  m_pProcessorRowset.Release();
  m_pFilters.Release();
  m_pSorter.Release();
  m_GeneralVRS.Reset();
  m_ProcessorVRS.Reset();
  m_DataFormats.clear();
  m_ActivityIDs.clear();
  m_bSortApplied = false;
}

// True can come with a null meter, so a caller that wants to use the meter must test the pointer
// as well as the result.
bool PrSamTheme::GetProgressMeter(IPrProgressMeter** meter) {
  if (!meter) return false;
  *meter = nullptr;
  CComPtr<IPrShell> shell = GetIPrShell();
  if (!shell) return false;
  CComPtr<IPrUIService> service;
  if (SUCCEEDED(shell->GetUIService(&service.p)) && service) service->CreateProgressMeter(kMeterTitle, 0, 100, meter);
  return true;  // whatever the host answered
}

// Works on the request of the group now shown. CreateRequest calls PrepareMeterFor directly
// instead, because the request it is making may belong to the other group.
void PrSamTheme::PREPARE_PROGRESS_METER(UINT textId, long low, long high) {
  PrepareMeterFor(GetVelmoraRequest(), textId, low, high);
}

void PrSamTheme::PrepareMeterFor(IPrVelmoraRequest2* request, UINT textId, long low, long high) {
  // Must come first: the member's raw pointer is handed out below and overwritten, so a meter
  // still held there would never be ended or released.
  CLEAN_PROGRESS_METER();
  if (!GetProgressMeter(&m_pProgressMeter.p)) return;
  CString text = LoadLibraryString(textId);
  // A text of 600 characters, for example, goes on as its first 512.
  if (text.GetLength() > kMaxStringLength) text = text.Left(kMaxStringLength);
  CComBSTR bstr(text.str());
  if (request) request->SetProgress(static_cast<LONG>(low), static_cast<LONG>(high), 0, bstr, -1, m_pProgressMeter);
}

// Ends the meter before letting it go. The member is null afterwards, so a second call does
// nothing and callers need not track whether a meter is open.
void PrSamTheme::CLEAN_PROGRESS_METER() {
  if (!m_pProgressMeter) return;
  m_pProgressMeter->End();
  m_pProgressMeter.Release();
}

// Runs one complete pass: drops the old results, gets a request, sets its parameters, executes it
// under a progress meter and installs the rowset. On failure after the data object check, a null
// rowset is installed and a box shown. Views are not notified here; the callers do that.
bool PrSamTheme::QueryRowset() {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  // This also empties the request slots, so the pass does not run on a request left from an
  // earlier one.
  RemoveAll();
  if (!m_pThemeIDO) return false;
  CComPtr<IPrVelmoraRequest2> request = GetVelmoraRequest();
  if (!request) {
    // No request could be made: nothing to execute, as after a failed one.
    SetThemeRowset(nullptr);
    StopBox(kStrDrillDownError);
    return false;
  }
  SetParams();
  PREPARE_PROGRESS_METER(static_cast<UINT>(GetThemeMessage()), 0, 100);
  CComPtr<IUnknown> result;
  const HRESULT hr = request->Execute(&result.p);
  // Ended before the result is examined, so that no meter is still open when an error box comes
  // up.
  CLEAN_PROGRESS_METER();
  // The warnings code counts as a failure for FAILED, yet its result is usable, so it is let
  // through to the rowset below.
  if (FAILED(hr) && hr != VELMORA_E_WARNINGS) {
    // The state is cleared before the box opens, since a message box dispatches messages while it
    // waits and handlers could otherwise find the state half updated.
    SetThemeRowset(nullptr);
    StopBox(hr == VELMORA_E_TOOMANYITEMS ? kStrTooManyItems
            : hr == VELMORA_E_DATABASE   ? kStrCannotCreateSDB
                                         : kStrDrillDownError);
    return false;
  }
  CComQIPtr<IRowset> rowset(result.p);
  SetThemeRowset(rowset);
  return true;
}

// CurrentRowset() yields a reference to the slot in use, so the assignment replaces the stored
// rowset. The derived state is rebuilt at once, for a null rowset too.
bool PrSamTheme::SetThemeRowset(IRowset* rowset) {
  CurrentRowset() = rowset;
  UpdateInternalState();
  return true;
}

// Brings what depends on the rowset into line with it. The order matters at the end:
// ComputeVirtualColumns reads the activity map through GetActivityID, so the map has to be rebuilt
// before it.
void PrSamTheme::UpdateInternalState() {
  DisplaySelectedEventOnly();
  if (CComPtr<IRowset> rowset = CurrentRowset()) m_ColumnIterator.SetFor(rowset);
  int option = 1;
  SerializeThreadOption(option, false);
  m_bSkipThreadParameter = false;
  if (PrSamDataSource* source = GetDataSource()) {
    CComPtr<IPrDataSourceCollection1> sources;
    // Option 2 is tested first, so in that case no collection is fetched and the multiple-thread
    // state goes off. The same happens when the collection cannot be had.
    if (option != 2 && GetVelmoraDataSrc(&sources.p))
      source->UpdateMultipleThreadState(sources);
    else
      source->SetMultipleThreadState(false);
  }
  if (option == 2) m_bSkipThreadParameter = true;
  UpdateDataFormats();
  UpdateActivityIDMap();
  ComputeVirtualColumns();
}

// Adds a count and a percent column for each usable event column. It works in phases: set up the
// calculators, go back to the first row, feed them the rows, then finish them.
bool PrSamTheme::ComputeVirtualColumns() {
  const CString percent_format = LoadLibraryString(kStrPercentColumn);
  const CString events_format = LoadLibraryString(kStrEventsColumn);
  Rowset* vrs = GetThemeVRS();
  if (!vrs) return false;  // a theme with no computed columns for what it shows
  // Cleared before the other checks, so a return further down leaves no computed columns from the
  // previous rowset.
  vrs->Reset();
  CComPtr<IRowset> rowset = CurrentRowset();
  if (!rowset) return false;
  // A local iterator is used, so the position of m_ColumnIterator is not disturbed.
  EventColumnIterator events;
  events.SetFor(rowset);
  CComPtr<IPrRowsetColumns> columns = ColumnsOf(rowset);

  struct Source {
    int ordinal;
    std::unique_ptr<EventCountCalculator> count;
    std::unique_ptr<EventPercentCalculator> percent;
  };
  std::vector<Source> sources;
  for (events.First(); !events.IsDone(); events.Next()) {
    const int index = events.GetOffset();
    // Two countings are in play: the index from 0 serves Item and GetActivityID, the ordinal from
    // 1 serves the calculators. Offset 4 becomes ordinal 5.
    const int ordinal = index + 1;
    CString name, title;
    if (!events.GetCurrentColumn(name, title, nullptr)) continue;
    CString label = title.IsEmpty() ? name : FormatTwoPartLabel(name, title);
    CComPtr<IUnknown> column;
    CComPtr<IPrDataSource1> source;
    PrSamEventInfo info;
    // The tests depend on each other from left to right, each using what the one before it
    // fetched. An event that fails at one of them gets no computed columns, and the others go on.
    if (!columns || FAILED(columns->Item(static_cast<ULONG>(index), &column.p)) || !column ||
        !GetIDataSourceFromICol(column, &source.p) || !GetEventInfo(source, &label, &info))
      continue;
    CString count_title, percent_title;
    count_title.Format(events_format, label.GetString());
    percent_title.Format(percent_format, label.GetString());
    Source s;
    s.ordinal = ordinal;
    // The numbers 1001 + 2 * ordinal here and 1000 + 2 * ordinal for the percent never collide:
    // ordinal 3 gives 1007 and 1006, ordinal 4 gives 1009 and 1008.
    s.count =
        std::make_unique<EventCountCalculator>(vrs, count_title, GetActivityID(index), 0, 1001 + 2 * ordinal, ordinal,
                                               info.m_nSampleRate, static_cast<double>(info.m_nTotalSamples));
    // A sample rate of 0 becomes a factor of 1, so a missing rate does not turn the factor into
    // zero.
    s.count->SetFactor(info.m_nSampleRate ? static_cast<DWORD>(info.m_nSampleRate) : 1u);
    s.percent = std::make_unique<EventPercentCalculator>(vrs, percent_title, GetActivityID(index), 1,
                                                         1000 + 2 * ordinal, ordinal, info.m_nSampleRate,
                                                         static_cast<double>(info.m_nTotalSamples));
    sources.push_back(std::move(s));
  }
  pelorin::oledb::RowsetReader reader;
  // From the first row, whoever walked the rowset before.
  if (FAILED(reader.Open(rowset)) || reader.Columns().empty() || !maltrove::MoveToRow(reader, 0)) return false;
  for (Source& s : sources) {
    s.count->Begin();
    s.percent->Begin();
  }
  // Every row until the rowset answers anything but S_OK: the end, or a
  // failing move, which ends the pass as the end would.
  HRESULT hr = S_OK;
  // MoveToRow has already placed the reader on row 0, so feeding comes before moving. With three
  // rows the calculators see 0, 1 and 2, and the move after row 2 ends the loop.
  for (int row = 0; hr == S_OK; ++row) {
    for (Source& s : sources) {
      // Undoes the + 1 from above, as the reader's column list is indexed from 0.
      const std::size_t column = static_cast<std::size_t>(s.ordinal - 1);
      Feed(reader, column, row, s.ordinal, *s.count);
      Feed(reader, column, row, s.ordinal, *s.percent);
    }
    hr = reader.Next();
  }
  // Finishing waits until the last row has been fed, because only then have the calculators seen
  // all values.
  for (Source& s : sources) {
    s.count->Finish();
    s.percent->Finish();
  }
  return true;
}

// The flag has to change before the query, which uses it to pick the request and the rowsets. The
// views are told even if the query failed, since the old rows are gone by then.
void PrSamTheme::OnToggleCPUInfoState() {
  EnableDisplayProcessorInfo(!IsDisplayProcessorInfo());
  QueryRowset();
  UpdateAllViews(nullptr, kHintNewRowset, nullptr);
  NotifyAddinUpdateUIInfo();
}

// True guarantees a non-null collection. The output is overwritten without a release, so it must
// not hold a reference on entry.
bool PrSamTheme::GetVelmoraDataSrc(IPrDataSourceCollection1** sources) {
  if (!sources) return false;
  *sources = nullptr;
  CComPtr<IPrVelmoraRequest2> request = GetVelmoraRequest();
  return request && SUCCEEDED(request->GetDataSourceCollection(sources)) && *sources;
}

// Returns -1 when the count cannot be had, which keeps that apart from a real count of 0.
long PrSamTheme::GetNumOfDataSource() {
  CComPtr<IPrVelmoraRequest2> request = GetVelmoraRequest();
  CComPtr<IPrDataSources> sources;
  LONG count = 0;
  if (!request || FAILED(request->GetDataSources(&sources.p)) || !sources || FAILED(sources->Count(&count))) return -1;
  return count;
}

// As in GetVelmoraDataSrc, the output is nulled first, and true is returned only with a pointer in
// it.
bool PrSamTheme::GetIDataSourceFromICol(IUnknown* column, IPrDataSource1** out) {
  if (!out) return false;
  *out = nullptr;
  CComPtr<IPrVelmoraRequest2> request = GetVelmoraRequest();
  return request && column && SUCCEEDED(request->GetColumnDataSource(column, out)) && *out;
}

bool PrSamTheme::GetEventInfo(IPrDataSource1* source, CString* name, PrSamEventInfo* out) {
  PrSamDataSource* data = GetDataSource();
  return data && data->GetEventInfo(source, name, out);
}

// Returns the request kept in the slot or makes one and stores it there. If creation fails the
// slot stays empty, so a later call tries again. The flag dataObjectFirst decides whether the data
// object or the kind is set first; a negative kind is not set at all, and a meterText of 0 means
// no meter.
CComPtr<IPrVelmoraRequest2> PrSamTheme::CreateRequest(CComPtr<IPrVelmoraRequest2>& slot, LONG kind, UINT meterText,
                                                      bool dataObjectFirst) {
  if (slot) return slot;
  CComPtr<IPrDataObject> dataObject = GetThemeIPrDO();
  CComPtr<IPrVelmoraRequest2> request;
  if (FAILED(CoCreateInstance(CLSID_PrVelmoraRequest, nullptr, CLSCTX_ALL, IID_IPrVelmoraRequest2,
                              reinterpret_cast<void**>(&request.p))) ||
      !request)
    return {};
  slot = request;  // kept first: the meter below asks for this very request
  if (!dataObjectFirst && kind >= 0) request->SetKind(kind);
  if (meterText) PrepareMeterFor(request, meterText, 0, 100);  // this request, whichever group is shown
  request->AddDataObject(dataObject);
  if (meterText) CLEAN_PROGRESS_METER();
  // The counterpart of the test above: the two conditions exclude each other, so the kind is set
  // at most once.
  if (dataObjectFirst && kind >= 0) request->SetKind(kind);
  return slot;
}

bool PrSamTheme::IsResultFromXBox(IPrVelmoraRequest2* request) {
  CComPtr<IPrDataSourceCollection1> sources;
  PrSamDataSource* data = GetDataSource();
  if (!request || !data || FAILED(request->GetDataSourceCollection(&sources.p)) || !sources) return false;
  // Starts at 0 because the result of Count is not tested; a failing call that writes nothing
  // leaves the loop without a turn.
  LONG count = 0;
  sources->Count(&count);
  bool console = false;
  for (LONG i = 0; i < count; ++i) {  // every data source is asked, also after a true answer
    CComPtr<IPrDataSource1> source;
    CComBSTR name;
    if (FAILED(sources->Item(i, &source.p)) || !source || FAILED(source->GetName(&name))) continue;
    CString file(static_cast<const OLECHAR*>(name.m_str));
    // The call stands on the left of the || so that it still runs once console is true; the other
    // way round, short-circuiting would skip it.
    console = data->IsResultFromXBox(&file) || console;
  }
  return console;
}

bool PrSamTheme::RefreshWithNewPass() {
  // The qualified name calls this class's own version, so a derived class's override is not run
  // from here.
  PrSamTheme::DoRefresh();
  const bool ok = QueryRowset();
  if (ok) {
    // Views are notified only after success, unlike in OnToggleCPUInfoState.
    UpdateAllViews(nullptr, kHintNewRowset, nullptr);
    NotifyAddinUpdateUIInfo();
  }
  return ok;
}

// Marks each column with the key's name, duplicates included. Call it after UpdateDataFormats,
// which would set the formats back to 0.
void PrSamTheme::SetHexFormat(int keyIndex) {
  constexpr short kHexFormat = 1;
  CString key;
  PrSamColumnKeys::Instance()->GetKey(keyIndex, key);
  std::vector<long> positions;
  FindColNamePositions(&key, positions);
  for (long position : positions)
    if (position >= 1 && static_cast<std::size_t>(position) <= m_DataFormats.size())
      m_DataFormats[static_cast<std::size_t>(position - 1)] = kHexFormat;
}

long PrSamTheme::GetNumberOfSelectedRow() {
  CComPtr<ISAMPresentation> presentation;
  // Assigning to .p takes over the returned reference without adding another.
  presentation.p = brevik::QueryPresentationInterface(GetLastActiveView());
  if (!presentation) return -1;
  LONG count = -1;
  if (FAILED(presentation->GetNumberOfSelectedRows(&count))) return -1;
  return count;
}

// On return rows is either null or an array from new[] that the caller must free with delete[].
// True with a count of 0 means that nothing is selected; false means that there is no presentation
// or that it failed.
bool PrSamTheme::GetSelectedRows(int& count, ULONG*& rows) {
  count = 0;
  rows = nullptr;
  CComPtr<ISAMPresentation> presentation;
  presentation.p = brevik::QueryPresentationInterface(GetLastActiveView());
  if (!presentation) return false;
  LONG n = 0;
  LONG* selected = nullptr;  // the presentation's array, from the task allocator
  if (FAILED(presentation->GetSelectedRows(&n, &selected))) {
    // Freed on failure too, in case an array was handed out anyway; CoTaskMemFree accepts null.
    CoTaskMemFree(selected);
    return false;
  }
  if (n > 0 && selected) {
    rows = new ULONG[static_cast<std::size_t>(n)];
    for (LONG i = 0; i < n; ++i) rows[i] = static_cast<ULONG>(selected[i]);
    count = n;
  }
  CoTaskMemFree(selected);
  return true;
}

// A view that supports PrModuleGridSelection supplies its own levels. For another view the plain
// selection is converted and each row gets level 2. In that second case the caller frees the
// result with delete[].
bool PrSamTheme::GetSelectedRowsFromModuleGridView(int& count, ViewInfo*& rows) {
  rows = nullptr;
  count = 0;
  if (auto* grid = dynamic_cast<PrModuleGridSelection*>(GetLastActiveView()))
    return grid->GetSelectedRowsWithLevels(count, rows);
  ULONG* plain = nullptr;
  if (!GetSelectedRows(count, plain)) return false;
  if (count > 0) {
    rows = new ViewInfo[static_cast<std::size_t>(count)];
    for (int i = 0; i < count; ++i) rows[i] = ViewInfo{static_cast<LONG>(plain[i]), 2};
  }
  // Outside the if because deleting null is harmless, so an empty selection needs no case of its
  // own.
  delete[] plain;
  return true;
}

void PrSamTheme::OnChangeSelection() {
  UpdateAllAuxViews();
  NotifyAddinUpdateStatusBar();
  UpdateToolBarState();
}

// The base class knows no path, so it answers with an emptied info and level 0.
void PrSamTheme::GetSelectedPath(PrSamInfo* info, int& level) {
  if (info) info->Reset();
  level = 0;
}

// The base answer is the same for each view type: the command is disabled and unchecked.
bool PrSamTheme::QueryViewState(tagNavigatorType, CCmdUI* ui) {
  if (ui) {
    ui->Enable(FALSE);
    ui->SetCheck(0);
  }
  return true;
}

bool PrSamTheme::GetCurrentViewType(tagNavigatorType* type) {
  if (type) *type = static_cast<tagNavigatorType>(0);
  return true;
}

// Creates the file on first need. The path is returned whether or not that worked, and is empty
// when there is no data source or it names no file.
CString PrSamTheme::GetARININame() {
  PrSamDataSource* source = GetDataSource();
  if (!source) return CString();
  const CString path = source->GetResultINIFile();
  if (!path.IsEmpty() && !IsFileExists(path.GetString())) CreateARINIFile(path);
  return path;
}

// Built once and then kept: a title of "Hotspots" gives "Hotspots-General". While there is no
// active view the member stays empty, so a later call tries again.
CString PrSamTheme::GetINISection() {
  if (m_strINISection.IsEmpty() && GetLastActiveView()) {
    const CString title = m_pThemeConfig ? LoadLibraryString(m_pThemeConfig->m_nThemeResourceID) : CString();
    m_strINISection.Format("%s-General", title.GetString());
  }
  return m_strINISection;
}

bool PrSamTheme::IsDisplayTotalSamples() {
  bool on = false;
  SerializeDisplayTotalSamples(on, false);
  return on;
}

bool PrSamTheme::IsDisplayEventsPercentageValue() {
  bool on = false;
  SerializeDisplayEventsPercentage(on, false);
  return on;
}

// Replaces both outputs. The set asks for a rowset that can hold rows and move backwards, with
// IRowsetChange switched off.
void PrSamTheme::GetSnapshotRowsetProp(GUID& propertySet, std::vector<pelorin::oledb::RowsetProperty>& properties) {
  constexpr DBPROPID kPropUpdatability = 0x63;
  propertySet = DBPROPSET_ROWSET;
  properties = {{kPropUpdatability, true},
                {pelorin::oledb::kPropIRowsetChange, false},
                {pelorin::oledb::kPropCanFetchBackwards, true},
                {pelorin::oledb::kPropCanHoldRows, true},
                {pelorin::oledb::kPropCanScrollBackwards, true}};
}

void PrSamTheme::OnToggleSumPane() {
  m_bSummaryPaneActive = !m_bSummaryPaneActive;
  OpenSummaryView();
}

bool PrSamTheme::IsResultFromXBox() { return IsResultFromXBox(GetVelmoraRequest()); }

bool PrSamTheme::FindARInfoByDataSource(IPrDataSource1* source, PrSamSDBInfo* out, IPrActivityResult* result) {
  PrSamDataSource* data = GetDataSource();
  return data && source && out && data->FindARInfoByDataSource(source, out, result);
}

bool PrSamTheme::FindARInfoByFileName(CString* file, PrSamSDBInfo* out, IPrActivityResult* result) {
  PrSamDataSource* data = GetDataSource();
  return data && file && out && data->FindARInfoByFileName(file, out, result);
}

bool maltrove::MoveToRow(pelorin::oledb::RowsetReader& reader, ULONG row) {
  // The reader is always taken back to the start and its first row fetched, so the result does not
  // depend on where it stood before. An empty rowset fails here.
  if (FAILED(reader.Restart()) || reader.Next() != S_OK) return false;
  // For row 5, the fetch above lands on row 0, then four rows are skipped and the next one is row
  // 5. Row 0 is handled apart because 0 - 1 would wrap round in the unsigned type. A row past the
  // end does not give S_OK and so returns false.
  return row == 0 || reader.Next(static_cast<DBROWOFFSET>(row - 1)) == S_OK;
}

// Makes the selected event's columns visible by clearing their hidden bit. It hides nothing
// itself: columns of other events keep their flags, and without a selected event nothing changes.
void PrSamTheme::DisplaySelectedEventOnly() {
  constexpr ULONG kHidden = 0x80;
  constexpr ULONG kProcessorColumn = 0x20000;
  PrSamDataSource* source = GetDataSource();
  CComPtr<IRowset> rowset = CurrentRowset();
  if (!source || !rowset || source->GetSelectedEvent().IsEmpty()) return;
  CComPtr<IPrRowsetColumns> columns = ColumnsOf(rowset);
  if (!columns) return;
  const CString selected = source->GetSelectedEvent();
  EventColumnIterator events;
  events.SetFor(rowset);
  for (events.First(); !events.IsDone(); events.Next()) {
    CComPtr<IUnknown> item;
    if (FAILED(columns->Item(static_cast<ULONG>(events.GetOffset()), &item.p)) || !item) continue;
    CComQIPtr<IPrRowsetColumn> column(item.p);
    ULONG flags = 0;
    CComBSTR name;
    if (!column || FAILED(column->GetFlags(&flags)) || FAILED(column->GetName(&name))) continue;
    // A processor column keeps its flags, hidden or not, while processor information is switched
    // off, even if its name matches.
    if ((flags & kProcessorColumn) && !m_bDisplayProcessorInfo) continue;
    // Only the one bit is removed: flags of 0x20081 become 0x20001.
    if (CString(static_cast<const OLECHAR*>(name.m_str)) != selected) column->PutFlags(flags & ~kHidden);
  }
}
