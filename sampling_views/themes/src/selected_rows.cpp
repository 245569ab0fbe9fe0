// Selected rows, cell texts, key positions and view states of the themes.
#include "selected_rows.h"

#include "maltrove/data/column_keys.h"
#include "classlib/services.h"
#include "maltrove/data/packing.h"

namespace maltrove::themes {

// Turns column keys and 1-based ordinals into cell contents, and runs the selection sync shared by
// the themes. KeyPosition yields the ordinals that the cell readers take, and an ordinal below 1
// reads as empty text or no value, so a missing column needs no special case. SyncSelection finds
// the theme's descriptor through OwnDescriptor and lets the caller's function change it before the
// views are told.
CString CellText(const pelorin::oledb::RowsetReader& reader, int ordinal) {
  return ordinal >= 1 ? GetColumnText(reader, static_cast<DBORDINAL>(ordinal)) : CString();
}

bool CellValue(const pelorin::oledb::RowsetReader& reader, int ordinal, VARIANT& out) {
  if (ordinal < 1 || static_cast<std::size_t>(ordinal) > reader.Columns().size()) return false;
  // Statuses count from 0, so ordinal 3 reads status 2. Anything but DBSTATUS_S_OK, including a
  // null or truncated cell, leaves out untouched.
  if (reader.Status(static_cast<std::size_t>(ordinal - 1)) != DBSTATUS_S_OK) return false;
  return GetColumnValue(reader, static_cast<DBORDINAL>(ordinal), out, 0);
}

int KeyPosition(PrSamTheme& theme, int key) {
  CString name;
  PrSamColumnKeys::Instance()->GetKey(key, name);
  return theme.FindColNamePosition(name);
}

PrSamInfo* OwnDescriptor(PrSamTheme& theme) {
  CComPtr<IPrDataObject> object = theme.GetThemeIPrDO();
  return object ? GetSamUIInfoFromIDO(object) : nullptr;
}

void SyncSelection(PrSamTheme& theme, NMHDR* header, LRESULT* result, UINT_PTR level,
                   const std::function<void(PrSamInfo& own, const PrSamInfo& edited)>& apply) {
  CWaitCursor wait;
  auto* block = reinterpret_cast<SAMNMHDR*>(header);
  // The applied byte is cleared first, so a missing descriptor on either side reports not applied.
  if (block) block->word6 &= ~static_cast<LONG_PTR>(0xFF);
  PrSamInfo* own = OwnDescriptor(theme);
  const auto* edited = block ? reinterpret_cast<const PrSamInfo*>(block->word4) : nullptr;
  // A non-null edited implies a non-null block, which is why block is used below without another
  // check.
  if (own && edited) {
    apply(*own, *edited);
    theme.UpdateAllViews(nullptr, kHintNewRowset, nullptr);
    block->word6 |= 1;
    block->word5 = static_cast<LONG_PTR>(level);
  }
  if (result) *result = 1;
}

void SetViewState(CCmdUI* ui, bool check, bool enable) {
  if (!ui) return;
  ui->SetCheck(check ? 1 : 0);
  ui->Enable(enable ? TRUE : FALSE);
}

}  // namespace maltrove::themes
