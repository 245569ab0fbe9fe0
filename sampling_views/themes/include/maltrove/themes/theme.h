// PrSamTheme: the base of every sampling theme. It holds the host data
// object a theme shows, asks the data engine for the theme's rowset through
// one of two requests (general, or with per-processor columns while
// processor information is shown), keeps the rowset with its computed
// columns (a virtual Rowset per request), the per-column display formats
// and activity ids, and the request pass with its progress meter and boxes.
//
// Which of the two groups (request, rowset, virtual rowset) is current
// follows the display-processor-information flag. Every pass first releases
// both requests and rowsets (RemoveAll): a refresh or a toggle builds new
// requests through the derived theme's getters.
//
// Faults mended here: a pass without a request answers false with the
// general error box instead of calling an empty request; the computed-column
// pass stops at any move answer other than S_OK, so a failing rowset cannot
// hang it; the format and activity-id lists hold one entry per column of the
// rowset (hidden ones included), so the entries of late columns are never
// lost to a hidden one; a theme deleted inside one of its own synchronous
// sends (the viewer closing its last presentation) is not touched after
// the send; the source view lets its probing data object go; the Excel
// report frees its payloads when no data object can be made; tuning advice
// reads only entries that exist and sends nothing without a scope.
//
// All work runs on the user-interface thread. Boxes and strings come from
// this library's module state.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "brevik/theme.h"
#include "classlib/cmdtarget.h"
#include "classlib/cstring.h"
#include "classlib/geometry.h"
#include "com/ptr.h"
#include "host/interfaces.h"
#include "maltrove/data/iterators.h"
#include "maltrove/data/rowset.h"
#include "maltrove/themes/notifications.h"
#include "oledb/consumer.h"
#include "oledb/reader.h"
#include "oledb/rowset.h"
#include "velmora/interfaces.h"

class CMenu;
class PrSamDataSource;
class PrSamInfo;
class PrSamSDBInfo;
struct PrModuleID;

// String-table ids of the request pass.
inline constexpr UINT kStrTooManyItems = 61485;
inline constexpr UINT kStrCannotCreateSDB = 61493;
inline constexpr UINT kStrDrillDownError = 61473;
inline constexpr UINT kStrPercentColumn = 61484;
inline constexpr UINT kStrComparing = 61480;
inline constexpr UINT kStrApplyingFilters = 61479;
inline constexpr UINT kStrSorting = 61478;
inline constexpr UINT kStrFilterFailed = 1028;
inline constexpr UINT kStrEventsColumn = 61483;

// View hints the theme sends its presentations.
inline constexpr LONG kHintAuxViews = 0x40000000;
inline constexpr LONG kHintNewRowset = static_cast<LONG>(0xC0000000u);

// One selected row of a presentation: its 0-based row number and its kind
// (2 for a flat table's row).
struct ViewInfo {
  LONG m_nRow = 0;
  LONG m_nKind = 2;
};

// What a module grid offers the themes: its selected rows with their levels,
// in an array the caller frees with delete[]. The theme finds it on its last
// active view by run-time type, so whichever presentation class offers it is
// asked.
class PrModuleGridSelection {
 public:
  virtual bool GetSelectedRowsWithLevels(int& count, ViewInfo*& rows) = 0;

 protected:
  ~PrModuleGridSelection() = default;
};

namespace maltrove {
// Puts the reader on 0-based row `row` the way every row walk of the themes
// does: back to the first row, then for a later row past row - 1 more and
// onto the next. False when a move does not answer S_OK.
bool MoveToRow(pelorin::oledb::RowsetReader& reader, ULONG row);
}  // namespace maltrove

class PrSamTheme : public SFTheme, public PrSamColumnSources {
  DECLARE_DYNCREATE(PrSamTheme)
 public:
  PrSamTheme();
  ~PrSamTheme() override;

  // SFTheme.
  bool Create(IPrDataObject* dataObject) override;
  bool OnInitalUpdate() override { return true; }
  bool OnClose() override { return true; }
  void OnDestroy() override {}
  bool DoUpdate(IPrDataObject* dataObject, LONG hint, CObject* object) override;

  // Own virtual operations, in their slot order.
  virtual void OnCopy();     // 1: the utilities add-in copies the view
  virtual bool DoRefresh();  // 2
  // The active presentation's selected rows: -1 without one; arrays the
  // caller frees with delete[] (none and false without a presentation).
  virtual long GetNumberOfSelectedRow();                   // 3
  virtual bool GetSelectedRows(int& count, ULONG*& rows);  // 4
  // A module grid answers its rows with their levels itself; any other
  // presentation's rows become (row, 2).
  virtual bool GetSelectedRowsFromModuleGridView(int& count, ViewInfo*& rows);  // 5
  // The selected row's module path, module id and RVA texts when exactly one
  // row is selected; answers the number of selected rows (-1 when the row
  // cannot be reached).
  virtual int GetSelectedFunctionInfo(CString* modulePath, CString* moduleId, CString* rva);  // 6
  virtual void SetFrameTitle();                                                               // 7
  virtual unsigned long GetRowIcon() { return 1000; }                                         // 8
  virtual bool OnCompareActivityResult(IUnknown* dataObject);                                 // 9
  virtual bool AddNavigationDataObject(IUnknown* dataObject);                                 // 10
  virtual bool AddFilterObject(IUnknown* filters);                                            // 11
  virtual bool AddSortObject(IUnknown* sort);                                                 // 12
  // Drill-down to another theme: a new data object with the descriptor of
  // the selection and the target theme's framework information, sent to the
  // viewer.
  virtual bool OpenProcessView(bool reuse);                                           // 13
  virtual bool OpenThreadView(bool reuse, bool toModuleTheme);                        // 14
  virtual bool OpenModuleView(bool reuse);                                            // 15
  virtual bool OpenFunctionView(bool reuse);                                          // 16
  virtual bool OpenSourceView(CString* modulePath, CString* moduleId, CString* rva);  // 17
  virtual bool OpenSourceView();                                                      // 18
  virtual bool GetThemeF1CHM(BSTR* file);                                             // 19
  virtual bool GetThemeF1HelpID(long*) { return true; }                               // 20
  virtual bool QueryViewState(tagNavigatorType type, CCmdUI* ui);                     // 21
  virtual bool GetCurrentViewType(tagNavigatorType* type);                            // 22
  virtual bool GetHeaderCaption(BSTR* caption);                                       // 23
  virtual long GetActivityID(int column);                                             // 24
  virtual CComPtr<IRowset> GetThemeRowset();                                          // 25
  virtual Rowset* GetThemeVRS();                                                      // 26
  virtual CComPtr<IPrVelmoraRequest2> GetVelmoraRequest();                            // 27
  virtual bool UpdateDataFormats();                                                   // 28
  virtual bool UpdateActivityIDMap();                                                 // 29
  virtual bool CanOpenItemAsNewWindow() { return true; }                              // 30
  // With a selected event: every visited event column (and, while
  // processor information is shown, processor column) of another name has
  // its flags written back without the hidden bit. The iterators visit only
  // visible columns, so no column changes; a hidden one stays hidden.
  virtual void DisplaySelectedEventOnly();                                            // 31
  virtual bool CanViewCPUInfo() { return false; }                                     // 32
  virtual bool CanZoomIn() { return false; }                                          // 33
  virtual bool CanZoomOut() { return false; }                                         // 34
  virtual bool IsDisplayProcessorInfo() { return m_bDisplayProcessorInfo; }           // 35
  virtual void EnableDisplayProcessorInfo(bool on) { m_bDisplayProcessorInfo = on; }  // 36
  virtual bool QueryRowset();                                                         // 37
  virtual bool IsDefaultModuleView() { return false; }                                // 38
  virtual bool OnDrillDown(UINT, CPoint) { return true; }                             // 39
  virtual void OnChangeSelection();                                                   // 40
  virtual CString GetCaption();                                                       // 41
  virtual bool GetStatusMessage(CString& text);                                       // 42
  virtual bool GetNumOfSelectedItems(long* a, long* b, long* c);                      // 43
  virtual bool GetAllColumnsInfo(long, IUnknown** out);                               // 44
  virtual bool GetIFilters(long, IUnknown** out);                                     // 45
  virtual bool SetIFilters(long, IUnknown* filters);                                  // 46
  virtual bool GetISorter(long, IPrSorter** out);                                     // 47
  virtual bool SetISorter(long, IPrSorter* sorter);                                   // 48
  virtual CString GetFocusColName() { return m_strFocusColName; }                     // 49
  virtual CString GetSubFocusColName() { return CString(); }                          // 50
  virtual int FindColNamePosition(CString name);                                      // 51
  // The shared context menu (resource 1400) completed for the asking
  // presentation; false, and no menu, without an active presentation.
  virtual bool GetContextMenu(CMenu* menu, CRuntimeClass* presentationClass);            // 52
  virtual void UpdateAllAuxViews() { UpdateAllViews(nullptr, kHintAuxViews, nullptr); }  // 53
  virtual void RemoveAll();                                                              // 54
  virtual bool PackSelectedItems(PrSamInfo*) { return false; }                           // 55
  virtual void GetSelectedPath(PrSamInfo* info, int& level);                             // 56
  virtual Rowset* GetProcessorVRS() { return &m_ProcessorVRS; }                          // 57
  virtual CComPtr<IPrVelmoraRequest2> GetProcessorVelmoraRequest() { return {}; }        // 58
  virtual CComPtr<IPrVelmoraRequest2> GetGeneralVelmoraRequest() { return {}; }          // 59
  virtual void SetParams() {}                                                            // 60
  virtual int GetThemeMessage() { return 0; }                                            // 61
  virtual void OnEditModuleResolution() {}                                               // 62
  virtual bool OnUpdateContextMenuState(CMenu*) { return true; }                         // 63
  virtual bool ExpandContextMenu(CMenu* menu);                                           // 64
  virtual void UpdateInternalState();                                                    // 65
  virtual bool ComputeVirtualColumns();                                                  // 66

  // Non-virtual operations.
  bool SetThemeRowset(IRowset* rowset);
  CComPtr<IPrDataObject> GetThemeIPrDO() const { return m_pThemeIDO; }
  PrSamDataSource* GetDataSource() const;
  CComPtr<IPrShell> GetIPrShell();
  short GetDataFormatAt(int column) const;
  bool FindColNamePositions(CString* name, std::vector<long>& positions);
  bool IsCompareMode() const { return m_bCompareMode; }
  bool IsSkipThreadParameter() const { return m_bSkipThreadParameter; }
  void SetSkippingThreadParameter(bool skip) { m_bSkipThreadParameter = skip; }
  bool IsDataSortApplied() const { return m_bSortApplied; }
  bool IsSummaryPaneActive() const { return m_bSummaryPaneActive; }
  bool IsSupportMultipleSelection() const { return m_bSupportMultipleSelection; }
  bool IsSupportMultiThread() const;
  void OnToggleCPUInfoState();

  // Compare (command 32778 asks for the file), filters and sort. A compare,
  // filter or sort whose execute answers any failure (warnings included)
  // answers false; a failed compare takes its data object back out of both
  // requests, so later filters and sorts never run against it.
  void OnCompareActivityResult();
  bool CompareWithAR(CString* fileName);
  bool ApplyFilters(bool updateViews);
  bool ApplySort(bool updateViews);

  // The selection as named request parameters (the request of
  // GetVelmoraRequest). A module level with row kinds is replaced by its
  // filtered copy before its row kinds are emptied, so a later pass sends
  // the same parameters; pair arrays stop at the shorter list.
  bool SetProcessParams2Velmora(PrSamInfo* info);
  bool SetThreadParams2Velmora(PrSamInfo* info);
  bool SetModuleParams2Velmora(PrSamInfo* info);
  // Whether the thread parameters are left out: "Thread Display Option" 2
  // (read here, so the first pass and a refresh agree), or 3 in compare mode.
  bool IgnoreThreadParameter();

  // The progress meter of a request.
  bool GetProgressMeter(IPrProgressMeter** meter);
  void PREPARE_PROGRESS_METER(UINT textId, long low, long high);
  void CLEAN_PROGRESS_METER();

  // Engine data sources of the current request.
  bool GetVelmoraDataSrc(IPrDataSourceCollection1** sources);
  long GetNumOfDataSource();
  bool IsMoreThanOneDS() { return GetNumOfDataSource() > 1; }
  bool GetIDataSourceFromICol(IUnknown* column, IPrDataSource1** out) override;
  bool GetEventInfo(IPrDataSource1* source, CString* name, PrSamEventInfo* out);

  // Settings, the summary pane and the refresh command.
  // The per-result settings file, made from the general one when missing.
  CString GetARININame();
  // "<theme title>-General" once the theme has an active view (kept once
  // made); empty before.
  CString GetINISection();
  bool IsDisplayTotalSamples();
  bool IsDisplayEventsPercentageValue();
  // The rowset properties of a snapshot (DBPROPSET_ROWSET), in order.
  void GetSnapshotRowsetProp(GUID& propertySet, std::vector<pelorin::oledb::RowsetProperty>& properties);
  void DoRefreshHandler() { DoRefresh(); }
  void OnToggleSumPane();
  // Whether the result comes from the console platform: every engine data
  // source of the request is asked, also after a true answer.
  virtual bool IsResultFromXBox();
  bool FindARInfoByDataSource(IPrDataSource1* source, PrSamSDBInfo* out, IPrActivityResult* result);
  bool FindARInfoByFileName(CString* file, PrSamSDBInfo* out, IPrActivityResult* result);

  // Notifications to the viewer, through the parent window of the last
  // active presentation (nothing is sent, and 0 answered, without one). The
  // viewer may close the theme's last presentation inside a send, which
  // deletes the theme: every sender touches nothing of the theme after a
  // send that ended its life (IsAlive on a token taken before).
  LRESULT NotifyAddin(NMHDR* header);
  LRESULT NotifyAddinUpdateStatusBar();
  LRESULT NotifyAddinUpdateUIInfo();
  void UpdateToolBarState();
  void OnToggleLegendTableState();
  void MakeLegendTblVisible();
  void UpdateLegendTable();
  void UpdateLegendCol(int column);
  void MakeLegendItemVisible(long row);
  bool IsLegendTblVisible();
  void UpdateLegendTblState(CMenu* menu);
  IUnknown* GetActiveIPrChildFrame();
  void OnSamGetCurrentSelection(NMHDR* header, LRESULT* result);
  void OnSyncSelection(NMHDR* header, LRESULT* result);
  // A token that expires when this theme is deleted.
  std::weak_ptr<const bool> LifeToken() const { return m_pLife; }
  static bool IsAlive(const std::weak_ptr<const bool>& token) { return !token.expired(); }

  // Other views: the navigator's codes, another presentation of this theme
  // and the auxiliary presentations.
  void OnNavigate(unsigned long code);
  void OnSamNavigate(NMHDR* header, LRESULT* result);
  void OnViewAs(UINT id);
  void PreserveViewSetting();
  void OnAuxView(UINT id);
  void OpenAuxView(int index);
  int FindAuxViewID(CString name);
  bool OpenSummaryView();
  bool IsSummaryViewVisible();
  // A new descriptor (owned by the caller) holding the theme data object's
  // one, or the data source's files and event.
  PrSamInfo* CreateSamUIInfoWithTheme();
  void CreateSamUIInfoWithTheme(PrSamInfo* info);
  bool GetSelectedModuleInfo(std::vector<CString>& paths);

  // The context menu's parts and the commands of the base.
  void PopulateViewAsMenu(CMenu* menu, int current);
  void UpdateExcelReportState(CMenu* menu);
  void UpdateCopyAvailable(CMenu* menu);
  void OnSelectAllItems();
  void OnF1Help();

  // Source view, thread rename, module re-association and the Excel report.
  // The outside module symbol object, made once; a module file's symbol id
  // looked up by name (module files may be read).
  bool InitPrMH();
  bool GetSymbolIDFromModuleName(CString* moduleName, PrModuleID& id);
  bool UpdateThreadName(unsigned long row, CString* newName);
  bool DoUpdateThreadName(CString* processName, CString* newName, CString* processId, CString* threadId,
                          CString* threadName, CString* threadUserDefined);
  long ReassociateSelectedModules();
  void OpenExcelReport();

  // Tuning advice for the selection (command 32809).
  void OnRequestTARNAdvice();
  bool InitalizeTARNContext(IUnknown* context);

  DECLARE_MESSAGE_MAP()

 protected:
  CString m_strThemeName;
  CString m_strFocusColName;
  CComPtr<IPrVelmoraRequest2> m_pGeneralRequest;
  CComPtr<IPrVelmoraRequest2> m_pProcessorRequest;
  bool m_bDisplayProcessorInfo = false;
  bool m_bSupportMultipleSelection = true;
  std::vector<short> m_DataFormats;
  std::vector<long> m_ActivityIDs;
  CComPtr<IRowset> m_pGeneralRowset;
  Rowset m_GeneralVRS;
  CComPtr<IRowset> m_pProcessorRowset;
  Rowset m_ProcessorVRS;
  CComPtr<IPrDataObject> m_pThemeIDO;
  CString m_strINISection;
  CComPtr<IUnknown> m_pModuleSymbols;
  CComPtr<IPrShell> m_pShell;
  CComPtr<IUnknown> m_pFilters;
  CComPtr<IPrSorter> m_pSorter;
  CComPtr<IPrProgressMeter> m_pProgressMeter;
  ColumnIterator m_ColumnIterator;
  bool m_bCompareMode = false;
  bool m_bSkipThreadParameter = false;
  bool m_bSortApplied = false;
  bool m_bSummaryPaneActive = false;

 protected:
  // The request of `kind` made once into `slot` (the engine's class) and
  // kept there before anything else asks for it; it gets the theme's data
  // object, under the progress meter of `meterText` when that is not 0,
  // before its kind when `dataObjectFirst` (a kind below 0 is left for the
  // caller to set).
  CComPtr<IPrVelmoraRequest2> CreateRequest(CComPtr<IPrVelmoraRequest2>& slot, LONG kind, UINT meterText,
                                            bool dataObjectFirst);
  // What every sampling theme's refresh does: the base's, a new pass, and
  // on success the new rowset to every view.
  bool RefreshWithNewPass();
  // The hexadecimal display format on every column of a column key.
  void SetHexFormat(int keyIndex);
  // What the drill-down of the process, thread and module themes does:
  // under the wait cursor, the base's drill-down, then `open` with the
  // "Reuse Window" setting; true.
  bool DrillDownWith(UINT flags, CPoint point, const std::function<void(bool reuse)>& open);
  // A drill-down to the theme class of that name: levels (0 all, 1 thread
  // and module, 2 module, 3 none) cleared, the data source's files copied
  // when asked, `signature` on a data object the request made, and the
  // first selected module's path put under "Module Full Path" when asked.
  bool OpenView(const char* themeClass, int levels, bool copyFiles, WORD signature, bool reuse, bool withModulePath);
  // Adds the selection's scopes to a tuning-advice context; answers how
  // many were added.
  int AddTuningScopes(IUnknown* context);
  // Sends SAMN_OPENDATAOBJECT with the data object; answers whether this
  // theme still lives afterwards (touch nothing of it when not).
  bool SendDataObject(IPrDataObject* dataObject);
  // PREPARE_PROGRESS_METER for a given request.
  void PrepareMeterFor(IPrVelmoraRequest2* request, UINT textId, long low, long high);
  // Whether any data source of `request` is a console-platform result.
  bool IsResultFromXBox(IPrVelmoraRequest2* request);

 private:
  CComPtr<IRowset>& CurrentRowset() { return m_bDisplayProcessorInfo ? m_pProcessorRowset : m_pGeneralRowset; }
  // The number of columns of the current rowset (hidden ones included).
  int TotalColumns();
  // Executes the current request under a meter; the new rowset on success.
  HRESULT ExecuteUnderMeter(UINT textId, IRowset** rowset);
  // Expires with the theme (see LifeToken).
  std::shared_ptr<const bool> m_pLife = std::make_shared<const bool>(true);
};
