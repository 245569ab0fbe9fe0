// Consumer reader: one accessor over every column, forward reads.
#include "oledb/reader.h"

#include <cstring>

#include "base/text.h"
#include "com/runtime.h"
#include "oleaut/bstr.h"
#include "oleaut/variant.h"

namespace pelorin::oledb {

// Reads a rowset one row at a time into a single buffer laid out from the column information. Open
// builds one binding per column and one accessor over them all; Next then fetches a row and fills
// the buffer, and the getters decode it in place. Text views from the getters last only until the
// next Next or Close. BSTR and VARIANT columns leave memory owned by the reader in the buffer, so
// it is freed before each refill and on Close.
HRESULT RowsetReader::Open(IUnknown* rowset) {
  Close();
  if (!rowset) return E_POINTER;
  HRESULT hr = rowset->QueryInterface(IID_IRowset, reinterpret_cast<void**>(&rowset_.p));
  if (FAILED(hr)) return hr;
  CComPtr<IColumnsInfo> info;
  if (FAILED(hr = rowset_.QueryInterface(&info.p))) return hr;
  if (FAILED(hr = rowset_.QueryInterface(&accessor_.p))) return hr;
  DBORDINAL count = 0;
  DBCOLUMNINFO* cols = nullptr;
  OLECHAR* names = nullptr;
  if (FAILED(hr = info->GetColumnInfo(&count, &cols, &names))) return hr;
  std::vector<DBBINDING> bindings;
  DBBYTEOFFSET at = 0;
  auto align = [](DBBYTEOFFSET v) { return (v + 7) & ~DBBYTEOFFSET(7); };
  for (DBORDINAL i = 0; i < count; ++i) {
    const DBCOLUMNINFO& c = cols[i];
    Column col{c.pwszName ? Utf16ToUtf8(c.pwszName) : std::string(), c.wType, c.ulColumnSize, c.iOrdinal};
    DBLENGTH width;
    if (c.wType == DBTYPE_STR)
      width = c.ulColumnSize + 1;
    else if (c.wType == DBTYPE_WSTR)
      width = (c.ulColumnSize + 1) * 2;
    else if (c.wType == DBTYPE_BSTR)
      width = sizeof(BSTR);
    else if (c.wType == DBTYPE_VARIANT)
      width = sizeof(VARIANT);
    else
      width = FixedWidth(c.wType) ? FixedWidth(c.wType) : c.ulColumnSize;
    DBBINDING b{};
    b.iOrdinal = c.iOrdinal;
    // Each column takes a status slot, a length slot and then its value, at steps of 8 bytes. A
    // first column of width 4 has them at 0, 8 and 16 and ends at 20, so the next column starts at
    // 24. Status and Wide find their slots by stepping back 16 and 8 from the value offset.
    b.obStatus = at;
    b.obLength = at + 8;
    b.obValue = at + 16;
    b.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
    b.dwMemOwner = DBMEMOWNER_CLIENTOWNED;
    b.cbMaxLen = width;
    b.wType = c.wType;
    offsets_.push_back(b.obValue);
    at = align(b.obValue + width);
    bindings.push_back(b);
    // These columns receive allocated memory; FreeRowStrings visits just this list.
    if (c.wType == DBTYPE_BSTR || c.wType == DBTYPE_VARIANT) owned_.push_back(columns_.size());
    columns_.push_back(std::move(col));
  }
  CoTaskMemFree(cols);
  CoTaskMemFree(names);
  buffer_.assign(at, 0);
  std::vector<DBBINDSTATUS> status(bindings.size());
  hr = accessor_->CreateAccessor(DBACCESSOR_ROWDATA, bindings.size(), bindings.data(), at, &handle_, status.data());
  if (FAILED(hr)) {
    handle_ = 0;
    return hr;
  }
  return S_OK;
}

DBSTATUS RowsetReader::Status(std::size_t c) const {
  DBSTATUS s;
  std::memcpy(&s, buffer_.data() + offsets_[c] - 16, sizeof s);
  return s;
}

std::string_view RowsetReader::Narrow(std::size_t c) const {
  if (Status(c) == DBSTATUS_S_ISNULL) return {};  // the buffer holds an earlier row's text
  const auto* s = reinterpret_cast<const char*>(Value(c));
  // The bound is the bound width, so text lacking a zero cannot lead the scan out of its slot.
  return {s, strnlen(s, columns_[c].size + 1)};
}

std::u16string_view RowsetReader::Wide(std::size_t c) const {
  if (columns_[c].type == DBTYPE_BSTR) {
    BSTR b;
    std::memcpy(&b, Value(c), sizeof b);
    return oleaut::BstrView(b);
  }
  if (Status(c) == DBSTATUS_S_ISNULL) return {};
  const auto* w = reinterpret_cast<const char16_t*>(Value(c));
  // The length the provider gave, where the text's zero stands after it;
  // else up to the zero.
  DBLENGTH bytes;
  std::memcpy(&bytes, buffer_.data() + offsets_[c] - 8, sizeof bytes);
  // A given length keeps zeros inside the text. One larger than the column size fails the first
  // test, which also keeps w[given] within the slot.
  if (const std::size_t given = bytes / 2; given <= columns_[c].size && w[given] == 0) return {w, given};
  std::size_t n = 0;
  while (n <= columns_[c].size && w[n]) ++n;
  return {w, n};
}

bool RowsetReader::NullText(std::size_t c) const {
  if (columns_[c].type != DBTYPE_BSTR) return false;
  BSTR b;
  std::memcpy(&b, Value(c), sizeof b);
  // Tells a null BSTR from an allocated one of length zero, a difference a text view does not
  // show.
  return b == nullptr;
}

void RowsetReader::FreeRowStrings() {
  for (const std::size_t c : owned_) {
    if (columns_[c].type == DBTYPE_BSTR) {
      BSTR b;
      std::memcpy(&b, buffer_.data() + offsets_[c], sizeof b);
      SysFreeString(b);
      // Zeroing the pointer prevents a second free if Close or another Next comes before new data.
      std::memset(buffer_.data() + offsets_[c], 0, sizeof b);
    } else if (columns_[c].type == DBTYPE_VARIANT) {
      VariantClear(reinterpret_cast<VARIANT*>(buffer_.data() + offsets_[c]));
    }
  }
}

HRESULT RowsetReader::Next(DBROWOFFSET skip) {
  if (!rowset_ || !handle_) return E_UNEXPECTED;
  if (have_row_) {
    rowset_->ReleaseRows(1, &row_, nullptr, nullptr, nullptr);
    have_row_ = false;
  }
  // Has to come before GetData, which overwrites the pointers and would leak the last row's
  // strings.
  FreeRowStrings();
  DBCOUNTITEM got = 0;
  // Passing the address of row_ supplies the array for the handle, so the provider need not
  // allocate one.
  HROW* rows = &row_;
  HRESULT hr = rowset_->GetNextRows(DB_NULL_HCHAPTER, skip, 1, &got, &rows);
  if (FAILED(hr)) return hr;
  // This is a success code: a loop that tests only FAILED would never stop.
  if (got != 1) return DB_S_ENDOFROWSET;
  have_row_ = true;
  hr = rowset_->GetData(row_, handle_, buffer_.data());
  // Partial success is folded into S_OK, so a column that failed to convert shows only in Status.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT RowsetReader::Restart() {
  if (!rowset_) return E_UNEXPECTED;
  if (have_row_) {
    rowset_->ReleaseRows(1, &row_, nullptr, nullptr, nullptr);
    have_row_ = false;
  }
  // The buffer keeps the old row's strings until the next Next or Close frees them.
  return rowset_->RestartPosition(DB_NULL_HCHAPTER);
}

void RowsetReader::Close() {
  // The row and accessor go back while the interfaces are still held, and FreeRowStrings runs
  // before the column lists it reads are cleared.
  if (rowset_ && have_row_) rowset_->ReleaseRows(1, &row_, nullptr, nullptr, nullptr);
  have_row_ = false;
  if (!buffer_.empty()) FreeRowStrings();
  if (accessor_ && handle_) accessor_->ReleaseAccessor(handle_, nullptr);
  handle_ = 0;
  accessor_.Release();
  rowset_.Release();
  columns_.clear();
  offsets_.clear();
  owned_.clear();
  buffer_.clear();
}

}  // namespace pelorin::oledb
