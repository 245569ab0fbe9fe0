// The rowset of a built table: the OLE DB layer's rowset over the table's
// columns in the table's order (restart and skip in constant time), with
// the column metadata (IPrRowsetColumns) beside it.
#pragma once

#include <memory>
#include <vector>

#include "oledb/rowset_base.h"
#include "table.h"

namespace velmora {

// What the metadata links each column to.
struct ColumnLink {
  ULONG identity = 0;            // the data source's identity number (0: none)
  IUnknown* activity = nullptr;  // its activity result (borrowed for the call)
};

// A new rowset (one reference, as IUnknown) over the table's rows in
// `order`; links[s] is data source s.
HRESULT CreateRowset(std::shared_ptr<const Table> table, std::vector<std::uint32_t> order,
                     const std::vector<ColumnLink>& links, IUnknown** out);

}  // namespace velmora
