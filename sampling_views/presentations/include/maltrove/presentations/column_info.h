// The column descriptions a data view hands the host: ColumnInfo records,
// and the automation objects over them, ColumnInfoCollection (Count, Item)
// and ColumnInfoItem (ten read-only properties), dual interfaces of the
// host's data-view type library 1.0 (host/dataview_typelib.h).
//
// Both objects are immutable snapshots: the collection copies the list it is
// built with, and each Item call makes a new item over a copy of one record.
// Each live object holds a lock on the library's COM module, so the library
// is not unloaded while the host holds one. IDispatch is served from the
// interface's type information, loaded from the registered library on first
// use and kept for the life of the process. Apartment-bound: created and
// called on the user-interface thread.
#pragma once

#include <vector>

#include "classlib/cstring.h"
#include "com/ptr.h"
#include "host/interfaces.h"

// One column as the host sees it.
class ColumnInfo {
 public:
  // The three texts are copied; the numbers are fields 4 to 10 in order.
  ColumnInfo(const CString& name, const CString& caption, const CString& table, LONG firstNumber, LONG dataType,
             LONG position, bool flag, LONG activityId, LONG secondNumber, double scale);

  CString m_strName;     // the column's name; a computed column's title
  CString m_strCaption;  // the same text as the name
  CString m_strTable;    // "Table"
  LONG m_nFirstNumber;   // 0
  LONG m_nDataType;      // DBTYPE of the column (a computed column: of its source)
  LONG m_nPosition;      // 1-based rowset ordinal (a computed column: of its source)
  bool m_bFlag;          // false
  LONG m_nActivityID;    // 0 from the theme; the source column's activity id from a table view
  LONG m_nSecondNumber;  // 0 from the theme; -1 from a table view
  double m_dScale;       // 1.0; a sample rate, or 100 / total samples for a percentage
};

// A new collection over a copy of `columns` (one reference, as IUnknown),
// or null when out of memory.
IUnknown* CreateColumnInfoCollection(const std::vector<ColumnInfo>& columns);
