// The sampling viewer's legend: a small table under a "Legend" caption strip
// that explains the active presentation (for a bar chart: one row per
// series with its colour, a tick box that shows or hides it, a sort picture
// and its texts). The legend knows nothing of what it shows: it asks the
// presentation's ISAMLegendSubject for titles and rows, and reports clicks
// on tick boxes and pictures with SAMN_LEGENDCLICK to its notify target (the
// viewer), which forwards them to the presentation.
//
// Column kinds come from the titles: "Pr Color Format" a colour cell, "Pr
// CheckBox Format" a tick box, "Pr SortInd Format" a picture; any other
// title a text column. The last ticked box cannot be unticked.
#pragma once

#include <list>
#include <vector>

#include "brevik/color.h"
#include "classlib/olectl.h"
#include "classlib_gdi/picture.h"
#include "com/ptr.h"
#include "hosted_controls/grid.h"
#include "maltrove/presentations/caption_bar.h"
#include "maltrove/themes/notifications.h"
#include "maltrove/presentations/subjects.h"

class PrViewLegend : public CWnd {
  DECLARE_DYNCREATE(PrViewLegend)
 public:
  static constexpr UINT kGridId = 59648;
  static constexpr UINT kCaptionId = 59649;
  static constexpr int kHeight = 107;
  static constexpr UINT kFirstIcon = 1085;  // a dot; a dot and an arrow down; an arrow up over a dot
  static constexpr UINT kCaptionText = 1061;

  PrViewLegend();
  ~PrViewLegend() override;

  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  bool IsEnable() const { return enabled_; }
  int GetHeight() const { return enabled_ ? kHeight : 0; }
  void Enable(bool enable);
  void SetNotifyTarget(HWND target) { target_ = target; }
  HWND GetNotifyTarget() const { return target_; }
  void SetSubject(ISAMLegendSubject* subject);
  void RefreshContent();
  void RefreshColumn(int position);
  void MakeRowVisible(LONG key);

  IGridControl* Grid() const { return grid_; }
  CWnd& GridWindow() { return gridSite_; }
  SamCaptionBar& Caption() { return caption_; }
  int TickCount() const { return ticks_; }
  const std::vector<LONG>& ColumnIds() const { return columnIds_; }

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  BOOL OnMouseUp(short button, short shift, float x, float y);
  DECLARE_MESSAGE_MAP()
  DECLARE_EVENTSINK_MAP()

 private:
  enum Kind { kText, kColour, kTick, kPicture };
  static Kind KindOf(const CString& title);
  void Reset();
  void RemoveContent();
  void CreateColumns(const std::vector<CString>& titles);
  void AddRow(const LegendRow& cells, LONG key, const std::vector<CString>& titles);
  void WriteCell(LONG row, std::size_t position, const LegendRow& cells, const std::vector<CString>& titles);
  IPictureDisp* PictureFor(const CString& text) const;
  void TickBoxClick(LONG row, LONG column);
  void PictureClick(LONG row, LONG column);
  void SendClick(LONG row, LONG column, LONG state);
  void RequestReLayout();

  CWnd gridSite_;
  CComPtr<IGridControl> grid_;
  CComPtr<ISAMLegendSubject> subject_;
  CComPtr<IPictureDisp> pictures_[3];
  SamCaptionBar caption_;
  HWND target_ = nullptr;
  std::list<sfColor::SFColor> colours_;
  int columns_ = 0;
  std::vector<LONG> columnIds_;
  int ticks_ = 0;
  bool enabled_ = false;
  NMHDR relayout_{};  // the posted request's header, valid until the viewer handled it
};
