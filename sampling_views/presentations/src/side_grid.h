// The grid look the legend and the selection summary share.
#pragma once

#include "classlib/wnd.h"
#include "hosted_controls/grid.h"
#include "oleaut/com_error.h"

namespace maltrove::presentations {

// Empties the grid (twice, as both panes always have) and sets the side
// panes' look: one row selected at a time, no re-sort on edits, whole rows
// selected, white cells and lines, the button face beyond the cells, and
// the columns fitted once.
inline void PrepareSideGrid(IGridControl* grid) {
  auto check = [](HRESULT hr) { oleaut::ComCheck(hr, IID_IGridControl); };
  check(grid->Clear());
  check(grid->Clear());
  check(grid->SetMultiSelect(0));
  check(grid->SetResortMode(0));
  check(grid->SetSelectionStyle(3));
  check(grid->SetElementColor(1, 0xFFFFFF));
  check(grid->SetElementColor(2, 0xFFFFFF));
  check(grid->SetElementColor(4, static_cast<LONG>(GetSysColor(COLOR_BTNFACE))));
  check(grid->SetAutoFit(0));
  check(grid->SetAutoFit(1));
}

}  // namespace maltrove::presentations
