// The consumer side's connection objects, as the consumer templates shape
// them: a data source opened by a provider's name with a location and no
// user or password, a session on it, and a command made from text in the
// default dialect, prepared, executed with a rowset property set into a
// rowset that is walked first-then-next through one accessor over every
// column (RowsetReader).
//
// Each object holds its interfaces with one reference and releases them in
// Close() or when it goes; a command keeps its session's interfaces alive
// and a session its data source's, so they may go in any order. Every
// failing step answers the provider's HRESULT and keeps the description of
// the thread's error information in Error(); nothing throws.
//
// Typed reads of the current row convert the column's own type: integers
// (I1-I8, UI1-UI8, BOOL), reals and dates (R4, R8, DATE) and texts (WSTR,
// BSTR, STR). A null or unconvertible cell reads as 0 or an empty text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "com/ptr.h"
#include "oledb/provider.h"
#include "oledb/reader.h"

namespace pelorin::oledb {

// Rowset property ids the consumer sets (DBPROPSET_ROWSET), with the
// platform's numbers.
inline constexpr DBPROPID kPropCanFetchBackwards = 0x12;
inline constexpr DBPROPID kPropCanHoldRows = 0x13;
inline constexpr DBPROPID kPropCanScrollBackwards = 0x15;
inline constexpr DBPROPID kPropQuickRestart = 0x2C;
inline constexpr DBPROPID kPropIRowsetChange = 0x7F;

// One boolean rowset property to ask for.
struct RowsetProperty {
  DBPROPID id;
  bool value;
};

// Restart quickly, no changes, fetch and scroll backwards, hold rows: what a
// read-only walk that may start over asks of a provider.
const std::vector<RowsetProperty>& ReadOnlyRowsetProperties();

class DataSource {
 public:
  // Creates the provider by its name (ProgID), sets its data source to
  // `location` with no prompt, and initialises it.
  HRESULT Open(std::u16string_view provider, std::u16string_view location);
  void Close();
  bool IsOpen() const { return init_.p != nullptr; }
  IDBInitialize* Interface() const { return init_.p; }
  const std::string& Error() const { return error_; }

 private:
  CComPtr<IDBInitialize> init_;
  std::string error_;
};

class Session {
 public:
  HRESULT Open(const DataSource& source);
  void Close();
  IOpenRowset* Interface() const { return session_.p; }
  const std::string& Error() const { return error_; }

 private:
  CComPtr<IOpenRowset> session_;
  std::string error_;
};

// A walk over the rows of any rowset: first-then-next through one accessor
// over every column, with typed reads of the current row.
class Rows {
 public:
  // Takes the rowset (an object that answers IRowset) with a reference.
  HRESULT Open(IUnknown* rowset);
  void Close();

  // Back to the first row and fetch it; the next row. S_OK, DB_S_ENDOFROWSET
  // or the provider's failure; E_FAIL without a rowset.
  HRESULT MoveFirst();
  HRESULT MoveNext();

  bool HasRowset() const { return reader_.Rowset() != nullptr; }
  std::size_t ColumnCount() const { return reader_.Columns().size(); }
  // Cells of the current row by 0-based column.
  bool IsNull(std::size_t column) const;
  std::int64_t GetInteger(std::size_t column) const;
  std::int32_t GetInt32(std::size_t column) const { return static_cast<std::int32_t>(GetInteger(column)); }
  std::uint32_t GetUInt32(std::size_t column) const { return static_cast<std::uint32_t>(GetInteger(column)); }
  double GetDouble(std::size_t column) const;
  std::u16string GetText(std::size_t column) const;

 private:
  bool HasCell(std::size_t column) const;
  RowsetReader reader_;
  bool have_row_ = false;
};

class Command : public Rows {
 public:
  // Create (default dialect), SetCommandText, Prepare, set `properties`,
  // Execute. A statement without result columns gives no rowset: Open
  // answers the provider's success and every move then answers E_FAIL.
  HRESULT Open(const Session& session, std::u16string_view text,
               const std::vector<RowsetProperty>& properties = ReadOnlyRowsetProperties());
  void Close();
  const std::string& Error() const { return error_; }

 private:
  std::string error_;
};

// The description of the calling thread's error information, taken from it
// ("" when there is none).
std::string TakeErrorDescription();

}  // namespace pelorin::oledb
