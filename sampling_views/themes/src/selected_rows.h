// What the themes' selection packing, zoom and drill-down share: rows
// positioned as the presentations number them, cell texts by ordinal,
// column positions by key and the navigator's button states.
#pragma once

#include <functional>

#include "classlib/cmdtarget.h"
#include "classlib/cstring.h"
#include "maltrove/themes/theme.h"
#include "oledb/reader.h"

namespace maltrove::themes {

// The column keys the themes look their columns up by.
enum ColumnKey : int {
  kKeyProcessIdentifier = 0,
  kKeyProcessName = 1,
  kKeyProcessPath = 2,
  kKeyThreadIdentifier = 3,
  kKeyThreadName = 4,
  kKeyThreadUserDefined = 5,
  kKeyModuleIdentifier = 6,
  kKeyModuleName = 7,
  kKeyModulePath = 8,
  kKeyResolvedModulePath = 9,
  kKeyDisplayName = 11,
  kKeyRVA = 14,
  kKeySize = 15,
  kKeyThreadProcessIdentifier = 16,
  kKeyModuleProcessIdentifier = 17,
  kKeySizeField = 18,
  kKeySegment = 19,
  kKeyOffset = 20,
  kKeyClass = 21,
  kKeyFileName = 22,
};

// The cell text of the current row at a 1-based ordinal; empty for none.
CString CellText(const pelorin::oledb::RowsetReader& reader, int ordinal);
// The cell value of the current row at a 1-based ordinal; false for none
// and for an empty (null) cell.
bool CellValue(const pelorin::oledb::RowsetReader& reader, int ordinal, VARIANT& out);
// The first position (from 1) of the column named by a column key, or -1.
int KeyPosition(PrSamTheme& theme, int key);
// The descriptor held in the theme's own data object, or null.
PrSamInfo* OwnDescriptor(PrSamTheme& theme);
// The selection pane's sync: when the theme's data object holds a
// descriptor and the header brings an edited one, `apply` copies what the
// theme takes from it and asks again, the views get the new rows and the
// header says applied, with `level`; the result is 1 in every case.
void SyncSelection(PrSamTheme& theme, NMHDR* header, LRESULT* result, UINT_PTR level,
                   const std::function<void(PrSamInfo& own, const PrSamInfo& edited)>& apply);
// A navigator button: checked or not, enabled or not.
void SetViewState(CCmdUI* ui, bool check, bool enable);

}  // namespace maltrove::themes
