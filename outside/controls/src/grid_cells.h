// The cells of one grid column, by cell index: numbers of one type kept
// unboxed (8 bytes a cell), texts packed one after another in one buffer as
// BSTR blocks, anything else as variants. A column starts in the store its
// first cell asks for and turns to variants, for good, when a cell of
// another kind arrives or a cell is left out before the last one written.
//
// Cells read are borrowed: a text or an object is the column's own, valid
// until the column is next written; the caller copies what it keeps.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "oleaut/smart.h"

namespace hosted::grid {

// The number types a cell may hold, each whole in the variant's first 8
// bytes of data (the numbers store keeps just those bytes).
bool IsNumberType(VARTYPE vt);

class CellColumn {
 public:
  enum class Store { kNone, kNumbers, kTexts, kVariants };

  // Cells written so far: every index at or past it is empty.
  std::size_t Size() const { return size_; }
  Store Kind() const { return store_; }
  // The numbers store's type (VT_EMPTY in the other stores).
  VARTYPE NumberType() const { return store_ == Store::kNumbers ? vt_ : static_cast<VARTYPE>(VT_EMPTY); }

  // The cell at i, borrowed; VT_EMPTY past the cells written.
  VARIANT Get(std::size_t i) const;
  // A number of the numbers store, as its 8 bytes (i below Size()).
  const std::uint64_t* Numbers() const { return numbers_.data(); }
  // A text of the texts store; `null` for a null BSTR (i below Size()).
  std::u16string_view Text(std::size_t i, bool* null = nullptr) const;

  // Writes a copy of v.
  void Set(std::size_t i, const VARIANT& v);
  // Moves v in, leaving it VT_EMPTY.
  void Take(std::size_t i, VARIANT* v);
  // Writes a text (a BSTR cell).
  void SetText(std::size_t i, std::u16string_view text);
  // Empties the column; its storage stays for the cells written next.
  void Clear();

 private:
  static constexpr std::uint32_t kNullText = UINT32_MAX;
  // Whether the store takes a cell of type vt at i as it is.
  bool Fits(std::size_t i, VARTYPE vt) const;
  void ToVariants();
  void Grow(std::size_t i);
  void PutText(std::size_t i, std::u16string_view text, bool null);

  Store store_ = Store::kNone;
  std::size_t size_ = 0;
  VARTYPE vt_ = VT_EMPTY;
  std::vector<std::uint64_t> numbers_;
  // Texts: each cell's block (its start in texts_, in characters) as a BSTR
  // lays it out: 4 unused bytes, the byte count, the characters and a zero,
  // padded to 8 bytes. Blocks written over stay until the waste is large.
  std::vector<std::uint32_t> textAt_;
  std::vector<char16_t> texts_;
  std::size_t wasted_ = 0;
  std::vector<CComVariant> variants_;
};

}  // namespace hosted::grid
