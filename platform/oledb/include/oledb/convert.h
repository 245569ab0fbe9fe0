// The data conversion service: one value of a column, in its own type, into
// the consumer's buffer in the type its binding asks for.
//
// Conversions: identity for every fixed-size type; numbers (I2, I4, UI4, I8,
// UI8, R4, R8, UI1, UI2, BOOL) to each other with range checks; numbers and
// texts to DBTYPE_STR, DBTYPE_WSTR (zero-terminated, truncated to the buffer
// with DBSTATUS_S_TRUNCATED) and DBTYPE_BSTR (always a fresh copy the consumer
// owns); anything to DBTYPE_VARIANT (a copy). Other pairs answer
// DBSTATUS_E_CANTCONVERTVALUE. A null text reads as an empty one. O(length).
#pragma once

#include <string_view>

#include "oledb/dbtype.h"
#include "oleaut/variant.h"

namespace pelorin::oledb {

// A value as a rowset holds it: fixed-size types point at their bytes, text
// types carry their characters, a VARIANT points at a VARIANT.
struct SourceValue {
  DBTYPE type = DBTYPE_EMPTY;
  DBSTATUS status = DBSTATUS_S_ISNULL;
  const void* data = nullptr;  // fixed-size values, VARIANT
  std::string_view narrow;     // DBTYPE_STR
  std::u16string_view wide;    // DBTYPE_WSTR, DBTYPE_BSTR
};

// True when Convert can turn a value of `from` into `to`.
bool CanConvert(DBTYPE from, DBTYPE to);

// Writes the value into dst (cbMaxLen bytes for variable-length types) and
// answers the status; *length receives the length in bytes of the full value.
DBSTATUS Convert(const SourceValue& src, DBTYPE to, void* dst, DBLENGTH cbMaxLen, DBLENGTH* length);

}  // namespace pelorin::oledb
