// The owner-drawn drop-down list of the "Group by:" bar: each entry has a
// picture (a bitmap resource of this library), a text, a data word and an
// enabled flag; disabled entries are drawn grey. The control is created
// with CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS by its owner,
// whose window reflects the owner-draw messages to it.
#pragma once

#include <cstdint>
#include <vector>

#include "classlib/cstring.h"
#include "classlib_gdi/afxcmn.h"
#include "classlib_gdi/afxgdi.h"

class SamImageComboBox : public COwnerDrawComboBox {
 public:
  struct Record {
    std::uint32_t data = 0;      // the data word
    std::uint32_t bitmapId = 0;  // the picture's bitmap resource id
    bool enabled = true;
    CString text;
  };

  // Appends a record and inserts an entry at `position` whose item data is
  // the record's index; answers true.
  bool AddItem(int position, const CString& text, UINT bitmapId, std::uint32_t data, bool enabled);
  // Sets the enabled flag of record `record` (a record index).
  void EnableItem(int record, bool enabled);
  // False when the entry has no record; else copies it.
  bool GetItemRecord(int entry, Record& out) const;

  void DrawItem(DRAWITEMSTRUCT* item) override;
  void MeasureItem(MEASUREITEMSTRUCT* item) override;
  int CompareItem(COMPAREITEMSTRUCT* item) override;
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  // The dropped list is as wide as the picture column and the widest text
  // plus 5, at least as wide as the control, so no entry is cut.
  void OnDropDown();
  // Selects the control's font into `dc`; answers the font it replaced.
  HGDIOBJ SelectControlFont(CDC& dc);

  std::vector<Record> records_;
};
