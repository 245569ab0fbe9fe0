// The table presentations of the thread, module and hotspot themes, each a
// PrList with one addition:
//   PrThreadList     renames a thread by editing its "ThreadName" cell;
//   ModuleGridView   groups the rows by module ("Hierarchical Grid"), and
//                    answers selected rows with group rows expanded and with
//                    levels for the module theme's drill-down;
//   HotSpotGridView  shows the "Group by:" bar above the grid and keeps the
//                    column layout per grouping.
//
// Mended here: a refused rename puts the kept name back; the module table's
// saved sort is applied only to a display position the grid has.
#pragma once

#include "maltrove/presentations/hotspot_bar.h"
#include "maltrove/presentations/table_view.h"
#include "maltrove/themes/hotspot_theme.h"
#include "maltrove/themes/theme.h"

// The hotspot theme's grouping, as the hotspot views read it.
struct GroupByState {
  int mode = 4;
  CString title;
  bool symbols = true, sources = true, classes = true;
};

// The bar entry of a group-by mode: 3 -> 1, 4 -> 0, 5 -> 3, 6 -> 2, any
// other mode its own number.
int GroupByEntryOfMode(int mode);

class PrThreadList : public PrList {
  DECLARE_DYNCREATE(PrThreadList)
 public:
  PrThreadList();
  ~PrThreadList() override;
  // "ThreadName", in any letter case.
  bool IsEditableColumn(const CString& title) override;

  DECLARE_EVENTSINK_MAP()

 protected:
  BOOL OnThreadNameEditBegin(LONG row, LONG column);
  BOOL OnThreadNameEdited(LONG row, LONG column);

 private:
  BSTR kept_ = nullptr;  // the cell's text when the edit began
};

class ModuleGridView : public PrList {
  DECLARE_DYNCREATE(ModuleGridView)
 public:
  void InitGrid() override;
  void Refill() override;
  int BuildColumns(std::vector<LONG>& columns) override;
  void ApplyLastSort() override {}
  void RestoreAfterSort(LONG column, LONG order, SHORT flag) override;
  bool GetSelectedRows(LONG* count, LONG** rows) override;
  // The selected rows as (rowset position, level): 2 for a data row chosen
  // by itself, 0 for the first child of a chosen group row and 1 for its
  // other children; each position once. *rows is new[] (the caller frees it).
  bool GetSelectedRowsWithLevels(int& count, ViewInfo*& rows);
  bool IsGroupRow(LONG row);

 protected:
  void ArrangeHierarchy(const std::vector<LONG>& columns);
  void AttachCustomEvaluator();
  bool Hierarchical();

 private:
  ColumnIterator columns_;
};

class HotSpotGridView : public PrList {
  DECLARE_DYNCREATE(HotSpotGridView)
 public:
  void OnInitialUpdate() override;
  void UpdateView(CWnd* sender, LONG hint, CObject* object) override;
  // The table's section, "-" and the grouping's title.
  CString GetPresentationSection() override;
  HotSpotToolBar& GetBar() { return bar_; }

 protected:
  // The grouping of the view's hotspot theme; false for any other theme.
  virtual bool ReadGroupBy(GroupByState& state);
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  // The bar across the top, the grid below it.
  void Layout(int cx, int cy);
  void SetAvailability(const GroupByState& state);
  HotSpotToolBar bar_;
};
