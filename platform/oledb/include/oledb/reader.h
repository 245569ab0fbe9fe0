// The consumer side: a forward reader of any rowset through one accessor that
// binds every column (value, length and status), as the dynamic accessor of
// the consumer templates does.
//
// Open() reads the column information and makes the accessor; Next() releases
// the previous row and fetches one row forward (S_OK, DB_S_ENDOFROWSET, or the
// provider's failure); Next(skip) first passes over `skip` rows, in the
// provider's own move; Restart() goes back to the first row. Texts are bound
// inline (STR as size + 1 bytes, WSTR as size + 1 characters); a BSTR column
// is bound as a pointer the reader owns and frees at the next row. O(columns)
// per row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "com/ptr.h"
#include "oledb/rowset.h"

namespace pelorin::oledb {

class RowsetReader {
 public:
  struct Column {
    std::string name;  // UTF-8
    DBTYPE type;
    DBLENGTH size;
    DBORDINAL ordinal;
  };

  RowsetReader() = default;
  RowsetReader(const RowsetReader&) = delete;
  RowsetReader& operator=(const RowsetReader&) = delete;
  ~RowsetReader() { Close(); }

  HRESULT Open(IUnknown* rowset);
  HRESULT Next() { return Next(0); }
  HRESULT Next(DBROWOFFSET skip);
  HRESULT Restart();
  void Close();

  const std::vector<Column>& Columns() const { return columns_; }
  IRowset* Rowset() const { return rowset_.p; }
  DBSTATUS Status(std::size_t c) const;
  const void* Value(std::size_t c) const { return buffer_.data() + offsets_[c]; }
  // A text cell's characters (empty for a null cell), valid until the next move.
  std::string_view Narrow(std::size_t c) const;
  std::u16string_view Wide(std::size_t c) const;  // WSTR and BSTR
  bool NullText(std::size_t c) const;             // a null BSTR

 private:
  void FreeRowStrings();
  CComPtr<IRowset> rowset_;
  CComPtr<IAccessor> accessor_;
  HACCESSOR handle_ = 0;
  HROW row_ = 0;
  bool have_row_ = false;
  std::vector<Column> columns_;
  std::vector<DBBYTEOFFSET> offsets_;
  std::vector<std::size_t> owned_;  // the columns whose values the reader frees (BSTR, VARIANT)
  std::vector<unsigned char> buffer_;
};

}  // namespace pelorin::oledb
