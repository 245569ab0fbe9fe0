// What the theme-view benchmarks set their views up with: a rowset of
// sampling results in memory and the view-init notification that hands a
// new presentation its theme.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/rowsets.h"
#include "brevik/theme.h"
#include "brevik/windows.h"
#include "classlib/wnd.h"
#include "com/runtime.h"
#include "maltrove/data/iterators.h"
#include "oleaut/smart.h"
#include "oledb/memory_rowset.h"
#include "rowset_columns/rowset_columns.h"

namespace bench {

// A "FunctionName" text column and n real event columns "Event A", "Event B",
// ..., with the column metadata the views read (each event column marked as
// an event with its ordinal). The caller gives the label and the count of
// each cell, so every benchmark fills the same shape with its own numbers.
inline CComPtr<IRowset> EventRowset(int rows, int events, const std::function<std::u16string(int row)>& label,
                                    const std::function<double(int row, int event)>& count) {
  using pelorin::oledb::MemoryCell;
  std::vector<MetaColumn> columns = {{{u"FunctionName", DBTYPE_WSTR, 40}, VT_BSTR}};
  for (int e = 0; e < events; ++e) {
    std::u16string name = u"Event ";
    name.push_back(static_cast<char16_t>(u'A' + e));
    columns.push_back({{name, DBTYPE_R8}, VT_R8, kColumnEvent});
  }
  std::vector<std::vector<MemoryCell>> cells(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    auto& line = cells[static_cast<std::size_t>(r)];
    line.emplace_back(label(r));
    for (int e = 0; e < events; ++e) line.emplace_back(count(r, e));
  }
  return MetadataRowset(columns, std::move(cells));
}

// Hands `view` its theme as the framework does, from its hidden notification
// window, then runs the view's initial update.
inline void InitView(CWnd* view, SFTheme* theme) {
  SFGenericCWnd* hidden = SFGenericCWnd::Instance();
  struct {
    NMHDR hdr;
    LPARAM theme;
  } init{{hidden->GetHandle(), hidden->GetCtrlID(), SFTheme::m_nPrViewInitNotify}, reinterpret_cast<LPARAM>(theme)};
  view->SendMessage(WM_NOTIFY, hidden->GetCtrlID(), reinterpret_cast<LPARAM>(&init));
  view->SendMessage(WM_INITIALUPDATE);
}

}  // namespace bench
