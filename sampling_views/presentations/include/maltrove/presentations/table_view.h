// PrList: the table presentation of a sampling theme. A class-library view
// hosting the grid control (child id 0xE900) that it fills from the theme's
// rowset and computed columns; it keeps the column order, the hidden columns
// and the last sort per presentation section of the result's settings file,
// and answers the four presentation interfaces (ISAMPresentation,
// ISAMHeaderSubject, ISAMLegendSubject, IPrDataView), which share the view's
// identity and reference count; the window, not the count, ends its life.
//
// Grid failures are raised as oleaut::ComError with the grid's HRESULT and
// interface id; the view catches none of them: the window procedure and the
// event dispatch stop them, and the interface parts answer their HRESULT.
//
// Mended here: a rowset failure in the middle of a fill keeps the rows
// written and sets the row count to them, so the item count and the status
// text tell what is shown (the failure goes to the debug output); the saved
// sort is restored on the last column too; the view-init and item-count
// notifications are taken only from the framework's hidden window.
#pragma once

#include <vector>

#include "brevik/presentation.h"
#include "classlib/view.h"
#include "classlib/olectl.h"
#include "classlib_gdi/afxgdi.h"
#include "com/ptr.h"
#include "hosted_controls/grid.h"
#include "maltrove/data/iterators.h"
#include "maltrove/presentations/data_view.h"
#include "maltrove/presentations/subjects.h"
#include "oledb/rowset.h"

class PrSamTheme;
class CCmdUI;

// String-table ids of the table views.
inline constexpr UINT kStrSamplesTitle = 61495;   // "%s Samples"
inline constexpr UINT kStrActivityTitle = 61481;  // "%s(%d)"
inline constexpr UINT kStrPercentMark = 61501;    // "%"
inline constexpr UINT kStrSamplesMark = 61502;    // "Samples"
inline constexpr UINT kStrStatusSelected = 1058;  // "%d items, %d events, %d item(s) selected."
inline constexpr UINT kStrStatus = 1059;          // "%d items, %d events."
inline constexpr UINT kStrColumnLayout = 32800;   // "&Column Layout..."
// The legend's column titles, in their order ("Path", 1114, only with the
// "Display TBx Name" setting).
inline constexpr UINT kStrLegendFirst = 1101;  // 1101 "Activity ID" .. 1115 "Comment"

// Commands and messages of the table views.
inline constexpr UINT kCmdColumnLayout = 32800;
inline constexpr UINT kMsgColumnLayoutApply = WM_USER + 1;
inline constexpr UINT kSamnGetItemCount = 57253;
inline constexpr UINT kSamnViewActivated = 57290;
inline constexpr UINT kGridControlId = 0xE900;
inline constexpr LONG kHintFullUpdate = static_cast<LONG>(0x80000000u);
inline constexpr LONG kHintSelection = 0x20000000;
inline constexpr COLORREF kSortShade = 0xDDDDDD;
inline constexpr COLORREF kRowShade = 0xEEEEEE;

class PrList : public CView, public PrDataViewImpl {
  DECLARE_DYNCREATE(PrList)
 public:
  PrList();
  ~PrList() override;

  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  // Own operations, in their slot order.
  virtual int BuildColumns(std::vector<LONG>& columns);        // 68
  virtual int AddComputedColumns(std::vector<LONG>& columns);  // 69
  virtual bool GetNumberOfSelectedRows(LONG* count);           // 70
  // *rows from the COM task allocator (the caller frees it).
  virtual bool GetSelectedRows(LONG* count, LONG** rows);                              // 71
  virtual CString GetPresentationSection();                                            // 72
  virtual void InitGrid();                                                             // 73
  virtual bool IsEditableColumn(const CString& title);                                 // 74
  virtual void Refill();                                                               // 75
  virtual bool FillRows(IRowset* rowset, const std::vector<LONG>& columns);            // 76
  virtual void RefillColumnValues(IRowset* rowset, const std::vector<LONG>& columns);  // 77
  virtual void UpdateView(CWnd* sender, LONG hint, CObject* object);                   // 78
  virtual void ApplyLastSort();                                                        // 79
  virtual void ApplyColumnFormats();                                                   // 80
  virtual void SerializeColumnOrder(bool save);                                        // 81
  virtual void SerializeHiddenColumns(bool save);                                      // 82
  virtual void SerializeLastSort(int& position, int& order, bool save);                // 83
  virtual void SetColumnFormats();                                                     // 84
  virtual void MarkValueColumns();                                                     // 85
  virtual void RememberSelection(LONG column, LONG order, SHORT flag);                 // 86
  virtual void RestoreAfterSort(LONG column, LONG order, SHORT flag);                  // 87

  PrSamTheme* GetTheme() const { return theme_; }
  IGridControl* GetGrid() const { return grid_; }
  // The theme's row pictures, 16 pixels each (empty before the grid is
  // set up and after the window is destroyed).
  const CImageList& GetRowImages() const { return rowImages_; }
  // Data rows plus the header row after the last fill (0 before one).
  int GetGridRowCount() const { return rowCount_; }
  bool GetStatusText(CString& text);
  void SelectAll();
  // The legend's titles (14, or 15 with "Display TBx Name").
  static void LegendColumns(std::vector<CString>& titles);

  // PrDataViewImpl.
  HRESULT GetColumnsInfo(LONG_PTR kind, IUnknown** columns) override;
  HRESULT SetFilters(LONG_PTR kind, IUnknown* filters) override;
  HRESULT GetFilters(LONG_PTR kind, IUnknown** filters) override;
  HRESULT HasMultipleSelection(LONG_PTR kind, VARIANT_BOOL* multiple) override;
  HRESULT SetSorter(LONG_PTR kind, IPrSorter* sorter) override;
  HRESULT GetSorter(LONG_PTR kind, IPrSorter** sorter) override;
  HRESULT GetViewNames(VARIANT* names) override;
  HRESULT IsViewKind(LONG code, VARIANT_BOOL* answer) override;
  HRESULT Method8(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT GetViewKind(LONG code, VARIANT* answer) override;
  HRESULT GetGridHandle(LONG_PTR, SHORT, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG* grid) override;
  HRESULT CanCopy(LONG_PTR kind, VARIANT_BOOL* answer) override;
  HRESULT GetCellText(LONG_PTR, LONG row, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, BSTR* text) override;
  HRESULT Method13(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method14() override { return E_NOTIMPL; }
  HRESULT GetHeaderText(LONG_PTR out) override;
  HRESULT Method16(LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method17(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method18(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method19(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method20(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method21(LONG_PTR) override { return E_NOTIMPL; }
  HRESULT FindText(LONG_PTR, SHORT, SHORT c, SHORT d, const OLECHAR* text) override;
  HRESULT Method23() override { return E_NOTIMPL; }
  HRESULT BuildColumnRecords(std::vector<ColumnInfo>& records) override;
  HRESULT GetItemNames(std::vector<CString>& names) override;
  HRESULT GetItemNumbers(std::vector<LONG>& numbers) override;

  // The interface parts, in the interface map's order.
  BEGIN_INTERFACE_PART(Presentation, ISAMPresentation)
  HRESULT GetCaption(BSTR* caption) override;
  HRESULT Activate() override;
  HRESULT GetNumberOfSelectedRows(LONG* count) override;
  HRESULT GetSelectedRows(LONG* count, LONG** rows) override;
  HRESULT Slot7(void*) override;
  HRESULT UpdateView(CWnd* sender, LONG hint, CObject* object) override;
  HRESULT GetParentWindow(CWnd** parent) override;
  HRESULT NotifyActivated() override;
  HRESULT ExpandContextMenu(CMenu* menu) override;
  HRESULT GetGridWindow(HWND* grid) override;
  HRESULT GetINIInfo(BSTR* file, BSTR* themeSection, BSTR* presSection) override;
  HRESULT SelectAll() override;
  HRESULT GetAllColumnsInfo(LONG kind, IUnknown** info) override;
  HRESULT SetIFilters(LONG kind, IUnknown* filters) override;
  HRESULT GetIFilters(LONG kind, IUnknown** filters) override;
  HRESULT GetHwnd(HWND* hwnd) override;
  END_INTERFACE_PART(Presentation)
  BEGIN_INTERFACE_PART(HeaderSubject, ISAMHeaderSubject)
  HRESULT GetHelpInfo(BSTR* helpFile, LONG* helpId) override;
  HRESULT UpdateCommandUI(CCmdUI* state) override;
  HRESULT ExecuteCommand(UINT id) override;
  HRESULT GetStatusText(BSTR* text) override;
  HRESULT GetNumOfSelectedItems(LONG* first, LONG* second, LONG* third) override;
  END_INTERFACE_PART(HeaderSubject)
  BEGIN_INTERFACE_PART(LegendSubject, ISAMLegendSubject)
  HRESULT GetLegendColumns(std::vector<CString>* titles, std::vector<CString>* second) override;
  HRESULT GetLegendRows(std::vector<LegendRow>* rows, std::vector<LONG>* keys, std::vector<LONG>* third) override;
  HRESULT Slot5(LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Slot6(LONG_PTR) override { return E_NOTIMPL; }
  END_INTERFACE_PART(LegendSubject)
  PrDataViewPart m_xDataView{this, this};

  DECLARE_INTERFACE_MAP()
  DECLARE_MESSAGE_MAP()
  DECLARE_EVENTSINK_MAP()

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  void OnDestroy();
  void OnSetFocus(CWnd* old);
  void OnContextMenu(CWnd* wnd, CPoint point);
  void OnColumnLayout();
  LRESULT OnColumnLayoutApply(WPARAM wParam, LPARAM lParam);

  // Grid events.
  BOOL OnGridDoubleClick();
  BOOL OnGridNothing() { return TRUE; }
  BOOL OnGridSelectionChanged();
  BOOL OnGridDrop(IUnknown* object);
  BOOL OnGridMouse(SHORT, SHORT, float, float) { return TRUE; }
  BOOL OnGridSorted(LONG column, LONG order, SHORT flag);
  BOOL OnGridKey(SHORT* key, SHORT shift, SHORT);
  BOOL OnGridSorting(LONG column, LONG order, SHORT flag);
  BOOL OnGridDropTest(IUnknown* object, VARIANT_BOOL* accept);

  // The grid's appearance; the automatic widths first off when asked.
  void InitGridAppearance(bool autoFitOffFirst);
  void SetLastActiveView();
  void FocusGrid();
  // The theme's per-result settings file and its section (empty without a
  // theme).
  CString GetINIFile();
  CString GetThemeSection();
  // The rowset's columns object, or null.
  CComPtr<IUnknown> RowsetColumns(IRowset* rowset);
  // The grid column whose column data is `data` (0 when none).
  LONG FindColumn(LONG data);
  // The grid's title of a column, and the title without its suffix.
  CString ColumnTitle(LONG column);
  // Writes one row's cells: rowset columns by their listed grid columns,
  // then the computed ones.
  void WriteRow(class RowWriter& writer, LONG row, const std::vector<LONG>& columns, bool onlyListed);
  bool DisplayPercentages();

  PrSamTheme* theme_ = nullptr;
  LONG sortedColumn_ = 0;
  CImageList rowImages_;
  CComPtr<IGridControl> grid_;
  CWnd gridHost_;
  ColumnIterator visibleColumns_;
  DataColumnIterator valueColumns_;
  CString section_;
  int rowCount_ = 0;
  std::vector<LONG> savedSelection_;
};

// A failed grid call as a COM error of the grid interface.
void GridCheck(HRESULT hr);
