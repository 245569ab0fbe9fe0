// Column data types, value statuses and the rowset status codes shared by every
// provider and consumer of rowsets in the system.
//
// DBTYPE values and status codes are the platform's numbers, so stored files and
// peers agree; the names come from dbtype.def. FixedWidth answers the byte width
// of a type whose width does not depend on the column (0 otherwise). O(1).
#pragma once

#include <cstdint>
#include <string_view>

#include "base/hresult.h"

#include "base/types.h"

using DBTYPE = std::uint16_t;
using DBSTATUS = DWORD;
using DBLENGTH = ULONG_PTR;
using DBORDINAL = ULONG_PTR;
using DBCOUNTITEM = ULONG_PTR;
using DBROWOFFSET = LONG_PTR;
using DBROWCOUNT = LONG_PTR;
using HROW = ULONG_PTR;
using HACCESSOR = ULONG_PTR;
using HCHAPTER = ULONG_PTR;
using DBPROPID = DWORD;

#define DBTYPE_ENTRY(name, value, width) inline constexpr DBTYPE name = value;
#include "oledb/dbtype.def"
#undef DBTYPE_ENTRY
inline constexpr DBTYPE DBTYPE_BYREF = 0x4000;
inline constexpr DBTYPE DBTYPE_ARRAY = 0x2000;
inline constexpr DBTYPE DBTYPE_VECTOR = 0x1000;

inline constexpr DBSTATUS DBSTATUS_S_OK = 0;
inline constexpr DBSTATUS DBSTATUS_E_BADACCESSOR = 1;
inline constexpr DBSTATUS DBSTATUS_E_CANTCONVERTVALUE = 2;
inline constexpr DBSTATUS DBSTATUS_S_ISNULL = 3;
inline constexpr DBSTATUS DBSTATUS_S_TRUNCATED = 4;
inline constexpr DBSTATUS DBSTATUS_E_SIGNMISMATCH = 5;
inline constexpr DBSTATUS DBSTATUS_E_DATAOVERFLOW = 6;
inline constexpr DBSTATUS DBSTATUS_E_CANTCREATE = 7;
inline constexpr DBSTATUS DBSTATUS_E_UNAVAILABLE = 8;

inline constexpr HCHAPTER DB_NULL_HCHAPTER = 0;
inline constexpr HROW DB_NULL_HROW = 0;

// The rowset status codes (DB_S_*, DB_E_*) are in base/hresult.def.

namespace pelorin::oledb {

// Width in bytes of a value of a fixed-size type; 0 for types sized by the column.
std::uint32_t FixedWidth(DBTYPE type);
// "DBTYPE_I4" and its siblings; empty for a value without a name.
std::string_view DbTypeName(DBTYPE type);

}  // namespace pelorin::oledb
