// The "Selection Summary" presentation: a two-column table ("Events",
// "Total") under a caption strip, one row per event and processor column of
// the theme's rowset and one per computed column, each with the sum of that
// column over the rows selected in the theme's main presentation. It
// refreshes on the theme's auxiliary-view updates (hint 0x40000000), keeps
// the user's sort across refreshes and saves the theme's "Summary Panel"
// setting when its window goes.
//
// The sums walk the selected positions in the order given, moving the
// rowset to each (a restart, then a skip); the engine's rowsets do both in
// constant time, so a pass is linear in the selection.
#pragma once

#include <vector>

#include "brevik/presentation.h"
#include "classlib/olectl.h"
#include "classlib/view.h"
#include "com/ptr.h"
#include "hosted_controls/grid.h"
#include "maltrove/presentations/caption_bar.h"

class PrSamTheme;

class SummaryPane : public CView {
  DECLARE_DYNCREATE(SummaryPane)
 public:
  static constexpr UINT kGridId = 59648;
  static constexpr UINT kCaptionId = 59649;
  static constexpr LONG kAuxiliaryHint = 0x40000000;

  SummaryPane();
  ~SummaryPane() override;

  void OnInitialUpdate() override;
  void OnDraw(CDC*) override {}
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  void Refresh();
  PrSamTheme* GetTheme() const { return theme_; }
  IGridControl* GetGrid() const { return grid_; }
  SamCaptionBar& Caption() { return caption_; }
  const std::vector<LONG>& ColumnIds() const { return columnIds_; }
  LONG SortColumn() const { return sortColumn_; }

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  void OnDestroy();
  BOOL OnGridMouseUp(short button, short shift, float x, float y);
  BOOL OnGridSorted(LONG column, LONG order, SHORT flag);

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

  DECLARE_INTERFACE_MAP()
  DECLARE_MESSAGE_MAP()
  DECLARE_EVENTSINK_MAP()

 private:
  void CreateColumns();
  void Fill(int count, const ULONG* rows);

  SamCaptionBar caption_;
  CWnd gridSite_;
  CComPtr<IGridControl> grid_;
  std::vector<LONG> columnIds_;
  PrSamTheme* theme_ = nullptr;
  LONG sortColumn_ = -1;
  LONG sortOrder_ = -1;
};
