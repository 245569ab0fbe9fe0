// Filters and sorts over a built table's rows (request slots 36 and 34).
//
// Filters: every item of the host's filter collection must hold (AND). An
// item names a column by its OLE DB name (the first column of that name); a
// column the table does not have, an operator the engine does not know, or a
// value that does not convert to the column's type is an error (E_INVALIDARG).
// Numbers compare as numbers; texts compare without case, and "contains"
// finds a text inside another without case (texts only). A null cell matches
// no item unless the item is negated.
//
// Sort: the sort object's keys in order (first key first), each ascending or
// descending; rows equal on every key keep their default order. A key naming
// no column is an error (E_INVALIDARG). O(rows log rows).
#pragma once

#include <vector>

#include "table.h"
#include "velmora/interfaces.h"

namespace velmora {

// Both narrow or reorder `order` (row ids of `table`).
HRESULT ApplyFilters(IPrFilters* filters, const Table& table, std::vector<std::uint32_t>* order);
HRESULT ApplySort(IPrSorter* sorter, const Table& table, std::vector<std::uint32_t>* order);

}  // namespace velmora
