// The cells of one grid column.
#include "grid_cells.h"

#include <cstring>

#include "oleaut/bstr.h"
#include "oleaut/variant.h"

namespace hosted::grid {

namespace {

// Keeps one column's cells in the store that suits them and turns the column to variants when a
// cell no longer fits. Set copies a value in and Take moves one in; both choose the store at the
// first write, and then extend it through Grow or PutText. Get and Text hand out pointers into the
// column's own buffers, so no write may come between reading a cell and using it. Clear returns
// the column to having no store.
constexpr std::size_t kHeaderUnits = 4;  // 8 bytes before a BSTR's characters
// The characters a text's block takes, padded to 8 bytes.
std::size_t BlockUnits(std::size_t length) { return (kHeaderUnits + length + 1 + 3) & ~std::size_t{3}; }

}  // namespace

// A type not listed here, such as VT_DATE, sends its column to variants.
bool IsNumberType(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_CY: return true;
    default: return false;
  }
}

VARIANT CellColumn::Get(std::size_t i) const {
  VARIANT v;
  VariantInit(&v);
  if (i >= size_) return v;
  switch (store_) {
    case Store::kNumbers:
      v.vt = vt_;
      std::memcpy(&v.llVal, &numbers_[i], sizeof(std::uint64_t));
      break;
    case Store::kTexts: {
      v.vt = VT_BSTR;
      const std::uint32_t at = textAt_[i];
      // The pointer skips the header, so the byte count lies in the 4 bytes before it, where the
      // BSTR functions look for it.
      v.bstrVal = at == kNullText ? nullptr : const_cast<char16_t*>(texts_.data() + at + kHeaderUnits);
      break;
    }
    // A bitwise copy adds no reference and no string: clearing the result would free the column's
    // own cell.
    case Store::kVariants: std::memcpy(&v, &variants_[i], sizeof v); break;
    case Store::kNone: break;
  }
  return v;
}

std::u16string_view CellColumn::Text(std::size_t i, bool* null) const {
  const std::uint32_t at = textAt_[i];
  if (null) *null = at == kNullText;
  if (at == kNullText) return {};
  std::uint32_t bytes = 0;
  // The count is in bytes and sits in units 2 and 3 of the block: 10 bytes make 5 characters.
  std::memcpy(&bytes, texts_.data() + at + 2, sizeof bytes);
  return {texts_.data() + at + kHeaderUnits, bytes / sizeof(char16_t)};
}

bool CellColumn::Fits(std::size_t i, VARTYPE vt) const {
  if (store_ == Store::kVariants) return true;
  if (i > size_) return false;  // a cell left out before this one
  if (store_ == Store::kNumbers) return vt == vt_;
  if (store_ == Store::kTexts) return vt == VT_BSTR;
  return false;
}

void CellColumn::Set(std::size_t i, const VARIANT& v) {
  if (v.vt == VT_EMPTY && i >= size_) return;  // empty already
  if (store_ == Store::kNone) {
    if (i == 0 && IsNumberType(v.vt)) {
      store_ = Store::kNumbers;
      vt_ = v.vt;
    } else if (i == 0 && v.vt == VT_BSTR) {
      store_ = Store::kTexts;
    } else {
      store_ = Store::kVariants;
    }
  }
  // VT_EMPTY written over a number or a text does not fit either, and turns the column to
  // variants.
  if (!Fits(i, v.vt)) ToVariants();
  switch (store_) {
    case Store::kNumbers:
      Grow(i);
      // All 8 bytes go in whatever the type's width, and Get puts the same 8 back beside vt_.
      std::memcpy(&numbers_[i], &v.llVal, sizeof(std::uint64_t));
      return;
    case Store::kTexts: PutText(i, oleaut::BstrView(v.bstrVal), v.bstrVal == nullptr); return;
    default: break;
  }
  Grow(i);
  CComVariant& cell = variants_[i];
  // A number over a number (or an empty cell) is a plain copy.
  const bool plain = [](VARTYPE vt) { return vt == VT_EMPTY || vt == VT_NULL || IsNumberType(vt); }(v.vt);
  if (plain && (cell.vt == VT_EMPTY || cell.vt == VT_NULL || IsNumberType(cell.vt)))
    static_cast<VARIANT&>(cell) = v;
  else
    cell = v;
}

void CellColumn::Take(std::size_t i, VARIANT* v) {
  if (store_ == Store::kNumbers && i == size_ && v->vt == vt_) {
    // The next number of the column, as a fill writes them.
    std::uint64_t bits;
    std::memcpy(&bits, &v->llVal, sizeof bits);
    numbers_.push_back(bits);
    ++size_;
    v->vt = VT_EMPTY;  // a number owns nothing
    return;
  }
  if (store_ == Store::kVariants ||
      (store_ == Store::kNone && !(i == 0 && (IsNumberType(v->vt) || v->vt == VT_BSTR)))) {
    if (v->vt == VT_EMPTY && i >= size_) return;
    store_ = Store::kVariants;
    Grow(i);
    CComVariant& cell = variants_[i];
    // The old value is released before its bytes are overwritten; VariantInit then makes v forget
    // what the cell now owns.
    cell.Clear();
    std::memcpy(static_cast<VARIANT*>(&cell), v, sizeof *v);
    VariantInit(v);
    return;
  }
  // Set copies the value, so the source is freed afterwards.
  Set(i, *v);
  if (v->vt == VT_BSTR)
    SysFreeString(v->bstrVal);
  else if (v->vt != VT_EMPTY && !IsNumberType(v->vt))
    VariantClear(v);
  VariantInit(v);  // a number owns nothing
}

void CellColumn::SetText(std::size_t i, std::u16string_view text) {
  if (store_ == Store::kNone && i == 0) store_ = Store::kTexts;
  if (store_ == Store::kTexts && i <= size_) return PutText(i, text, false);
  CComVariant v(text);
  Take(i, &v);
}

void CellColumn::Grow(std::size_t i) {
  if (i < size_) return;
  const bool next = i == size_;  // the cell after the last: appended
  switch (store_) {
    case Store::kNumbers:
      if (next)
        numbers_.push_back(0);
      else
        numbers_.resize(i + 1);
      break;
    case Store::kTexts:
      if (next)
        textAt_.push_back(kNullText);
      else
        textAt_.resize(i + 1, kNullText);
      break;
    case Store::kVariants:
      if (next)
        variants_.emplace_back();
      else
        variants_.resize(i + 1);
      break;
    case Store::kNone: return;
  }
  size_ = i + 1;
}

void CellColumn::PutText(std::size_t i, std::u16string_view text, bool null) {
  // A text of 5 characters takes (4 + 5 + 1 + 3) & ~3 = 12 units, or 24 bytes; a null text takes
  // none.
  const std::size_t units = null ? 0 : BlockUnits(text.size());
  if (texts_.size() + units >= kNullText) {
    // Past what the store's offsets reach: the column keeps variants.
    ToVariants();
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = null ? nullptr : oleaut::AllocBstr(text);
    // The column holds variants by now, so Take cannot come back here.
    return Take(i, &v);
  }
  // The old block is only counted as waste: the new text goes to the end of texts_ even when it is
  // shorter.
  if (i < size_ && textAt_[i] != kNullText) wasted_ += BlockUnits(Text(i).size());
  Grow(i);
  if (null) {
    textAt_[i] = kNullText;
    return;
  }
  const std::size_t at = texts_.size();
  const std::uint32_t bytes = static_cast<std::uint32_t>(text.size() * sizeof(char16_t));
  texts_.resize(at + units);  // zeros: the header's unused bytes, the zero after the text, the padding
  char16_t* block = texts_.data() + at;
  std::memcpy(block + 2, &bytes, sizeof bytes);
  if (bytes) std::memcpy(block + kHeaderUnits, text.data(), bytes);
  textAt_[i] = static_cast<std::uint32_t>(at);
  // Blocks written over: the live ones packed again once they are the lesser part.
  if (wasted_ > 65536 && wasted_ * 2 > texts_.size()) {
    // With 130000 units of which 70000 are waste, 140000 passes 130000 and the 60000 live units
    // are packed.
    std::vector<char16_t> packed;
    packed.reserve(texts_.size() - wasted_);
    for (std::size_t k = 0; k < size_; ++k) {
      if (textAt_[k] == kNullText) continue;
      // Text(k) reads the old buffer through textAt_[k], so the length is taken before that offset
      // changes.
      const std::size_t n = BlockUnits(Text(k).size());
      const std::size_t from = textAt_[k];
      textAt_[k] = static_cast<std::uint32_t>(packed.size());
      packed.insert(packed.end(), texts_.begin() + static_cast<std::ptrdiff_t>(from),
                    texts_.begin() + static_cast<std::ptrdiff_t>(from + n));
    }
    texts_ = std::move(packed);
    wasted_ = 0;
  }
}

void CellColumn::ToVariants() {
  if (store_ == Store::kVariants) return;
  // Get reads by store_, so the store changes only after the cells are copied out.
  std::vector<CComVariant> cells(size_);
  for (std::size_t i = 0; i < size_; ++i) {
    const VARIANT v = Get(i);
    cells[i] = v;  // a copy: texts get their own BSTR
  }
  numbers_ = {};
  textAt_ = {};
  texts_ = {};
  wasted_ = 0;
  variants_ = std::move(cells);
  store_ = Store::kVariants;
}

// Destroying the variants releases their strings and objects. With store_ at kNone the next first
// cell chooses again, even after a turn to variants.
void CellColumn::Clear() {
  store_ = Store::kNone;
  size_ = 0;
  vt_ = VT_EMPTY;
  numbers_.clear();
  textAt_.clear();
  texts_.clear();
  wasted_ = 0;
  variants_.clear();
}

}  // namespace hosted::grid
