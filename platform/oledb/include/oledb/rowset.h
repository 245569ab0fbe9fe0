// The rowset interfaces every provider and consumer of the system uses:
// IAccessor, IRowset, IColumnsInfo, IConvertType and IRowsetIdentity, with
// their bindings and column descriptions, under the platform's identifiers.
//
// Interfaces are vtables in the platform's slot order. Memory a caller
// receives (column arrays, string buffers, row-handle arrays, binding arrays)
// comes from CoTaskMemAlloc and is freed by the caller with CoTaskMemFree.
#pragma once

#include "base/guid.h"
#include "com/unknown.h"
#include "oledb/dbtype.h"

using DBACCESSORFLAGS = DWORD;
using DBBINDSTATUS = DWORD;
using DBPART = DWORD;
using DBMEMOWNER = DWORD;
using DBPARAMIO = DWORD;
using DBREFCOUNT = ULONG;
using DBROWSTATUS = DWORD;
using DBROWOPTIONS = DWORD;
using DBCOLUMNFLAGS = DWORD;
using DBCONVERTFLAGS = DWORD;
using DBKIND = DWORD;
using DBBYTEOFFSET = ULONG_PTR;

// DBACCESSOR_INVALID is the absence of flags, while the four others are separate bits that can be
// joined: row data with the optimized hint is 0x2 | 0x8 = 0xA. Test for a flag with a mask, not
// with equality.
inline constexpr DBACCESSORFLAGS DBACCESSOR_INVALID = 0;
inline constexpr DBACCESSORFLAGS DBACCESSOR_PASSBYREF = 0x1;
inline constexpr DBACCESSORFLAGS DBACCESSOR_ROWDATA = 0x2;
inline constexpr DBACCESSORFLAGS DBACCESSOR_PARAMETERDATA = 0x4;
inline constexpr DBACCESSORFLAGS DBACCESSOR_OPTIMIZED = 0x8;
// Bits for DBBINDING::dwPart that say which of value, length and status a binding asks for. All
// three together are 0x7, and the offset of a part whose bit is clear has no meaning.
inline constexpr DBPART DBPART_VALUE = 0x1;
inline constexpr DBPART DBPART_LENGTH = 0x2;
inline constexpr DBPART DBPART_STATUS = 0x4;
inline constexpr DBMEMOWNER DBMEMOWNER_CLIENTOWNED = 0;
inline constexpr DBMEMOWNER DBMEMOWNER_PROVIDEROWNED = 1;
inline constexpr DBBINDSTATUS DBBINDSTATUS_OK = 0;
inline constexpr DBBINDSTATUS DBBINDSTATUS_BADORDINAL = 1;
inline constexpr DBBINDSTATUS DBBINDSTATUS_UNSUPPORTEDCONVERSION = 2;
inline constexpr DBBINDSTATUS DBBINDSTATUS_BADBINDINFO = 3;
inline constexpr DBROWSTATUS DBROWSTATUS_S_OK = 0;
inline constexpr DBROWSTATUS DBROWSTATUS_E_INVALID = 0x4;
inline constexpr DBCONVERTFLAGS DBCONVERTFLAGS_COLUMN = 0;
inline constexpr DBCONVERTFLAGS DBCONVERTFLAGS_PARAMETER = 1;
inline constexpr DBKIND DBKIND_GUID_NAME = 0;
inline constexpr DBKIND DBKIND_NAME = 2;
inline constexpr DBKIND DBKIND_GUID = 6;

// eKind says which member of the union is live, so read it before uName. A default DBID is of the
// name kind with a null pointer, which names no column.
struct DBID {
  GUID guid{};
  DBKIND eKind = DBKIND_NAME;
  union {
    LPOLESTR pwszName;
    ULONG ulPropid;
  } uName{nullptr};
};

// The three ob offsets are counted in bytes from the start of the buffer passed to GetData as
// pData. The field order and widths are a binary layout shared by consumer and provider, so a
// field cannot be moved or resized on one side.
struct DBBINDING {
  DBORDINAL iOrdinal;
  DBBYTEOFFSET obValue;
  DBBYTEOFFSET obLength;
  DBBYTEOFFSET obStatus;
  void* pTypeInfo;
  void* pObject;
  void* pBindExt;
  DBPART dwPart;
  DBMEMOWNER dwMemOwner;
  DBPARAMIO eParamIO;
  // Room for the value in bytes, not characters, with the terminator of an inline text included:
  // ten WSTR characters need (10 + 1) * 2 = 22.
  DBLENGTH cbMaxLen;
  DWORD dwFlags;
  DBTYPE wType;
  BYTE bPrecision;
  BYTE bScale;
};

// pwszName points into the strings buffer that GetColumnInfo hands out beside the array, so names
// are not freed one by one and stop being valid when that buffer is freed.
struct DBCOLUMNINFO {
  LPOLESTR pwszName;
  void* pTypeInfo;
  DBORDINAL iOrdinal;
  DBCOLUMNFLAGS dwFlags;
  DBLENGTH ulColumnSize;
  DBTYPE wType;
  BYTE bPrecision;
  BYTE bScale;
  DBID columnid;
};

struct IAccessor : IUnknown {
  virtual HRESULT AddRefAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) = 0;
  virtual HRESULT CreateAccessor(DBACCESSORFLAGS dwAccessorFlags, DBCOUNTITEM cBindings, const DBBINDING rgBindings[],
                                 DBLENGTH cbRowSize, HACCESSOR* phAccessor, DBBINDSTATUS rgStatus[]) = 0;
  virtual HRESULT GetBindings(HACCESSOR hAccessor, DBACCESSORFLAGS* pdwAccessorFlags, DBCOUNTITEM* pcBindings,
                              DBBINDING** prgBindings) = 0;
  virtual HRESULT ReleaseAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) = 0;
};
PELORIN_INTERFACE_ID(IAccessor, "{0C733A8C-2A1C-11CE-ADE5-00AA0044773D}");

// A row is used through its handle: GetNextRows hands out handles, GetData reads one through an
// accessor made by IAccessor, and ReleaseRows gives back the reference that each fetch or
// AddRefRows took.
struct IRowset : IUnknown {
  virtual HRESULT AddRefRows(DBCOUNTITEM cRows, const HROW rghRows[], DBREFCOUNT rgRefCounts[],
                             DBROWSTATUS rgRowStatus[]) = 0;
  virtual HRESULT GetData(HROW hRow, HACCESSOR hAccessor, void* pData) = 0;
  // Offset and count are signed, so a negative count asks for rows backwards. Read pcRowsObtained
  // for the number of handles returned, since the end of the rowset can come before cRows is
  // reached.
  virtual HRESULT GetNextRows(HCHAPTER hReserved, DBROWOFFSET lRowsOffset, DBROWCOUNT cRows,
                              DBCOUNTITEM* pcRowsObtained, HROW** prghRows) = 0;
  virtual HRESULT ReleaseRows(DBCOUNTITEM cRows, const HROW rghRows[], DBROWOPTIONS rgRowOptions[],
                              DBREFCOUNT rgRefCounts[], DBROWSTATUS rgRowStatus[]) = 0;
  virtual HRESULT RestartPosition(HCHAPTER hReserved) = 0;
};
PELORIN_INTERFACE_ID(IRowset, "{0C733A7C-2A1C-11CE-ADE5-00AA0044773D}");

struct IColumnsInfo : IUnknown {
  // Two separate allocations come back, the column array and the buffer of names, and the caller
  // has to free both.
  virtual HRESULT GetColumnInfo(DBORDINAL* pcColumns, DBCOLUMNINFO** prgInfo, OLECHAR** ppStringsBuffer) = 0;
  virtual HRESULT MapColumnIDs(DBORDINAL cColumnIDs, const DBID rgColumnIDs[], DBORDINAL rgColumns[]) = 0;
};
PELORIN_INTERFACE_ID(IColumnsInfo, "{0C733A11-2A1C-11CE-ADE5-00AA0044773D}");

struct IConvertType : IUnknown {
  virtual HRESULT CanConvert(DBTYPE wFromType, DBTYPE wToType, DBCONVERTFLAGS dwConvertFlags) = 0;
};
PELORIN_INTERFACE_ID(IConvertType, "{0C733A88-2A1C-11CE-ADE5-00AA0044773D}");

struct IRowsetIdentity : IUnknown {
  virtual HRESULT IsSameRow(HROW hThisRow, HROW hThatRow) = 0;
};
PELORIN_INTERFACE_ID(IRowsetIdentity, "{0C733A09-2A1C-11CE-ADE5-00AA0044773D}");

// All bits set, which is 0xFFFFFFFFFFFFFFFF for a 64-bit ordinal, so it cannot be mistaken for the
// position of a real column.
inline constexpr DBORDINAL DB_INVALIDCOLUMN = ~DBORDINAL(0);
