// The memory rowsets the view benchmarks show: rows of cells that answer
// IPrRowsetColumns with the column metadata a theme reads, one metadata
// column per column, in order, each numbered by its place. The metadata
// server is created by class id, so the program makes
// CLSID_PrRowsetColumns_ creatable first (servers.h, or the test kit's
// registration).
#pragma once

#include <utility>
#include <vector>

#include "com/runtime.h"
#include "oledb/memory_rowset.h"
#include "oleaut/smart.h"
#include "rowset_columns/rowset_columns.h"

namespace bench {

// A column as the rowset holds it and as its metadata describes it.
struct MetaColumn {
  pelorin::oledb::ColumnDesc desc;
  VARTYPE type;     // the metadata's type
  ULONG flags = 0;  // the metadata's flags (kColumnEvent on an event column)
};

// Null when the metadata server cannot be created.
inline CComPtr<IRowset> MetadataRowset(const std::vector<MetaColumn>& columns,
                                       std::vector<std::vector<pelorin::oledb::MemoryCell>> rows) {
  CComPtr<IPrRowsetColumns> metadata;
  CoCreateInstance(CLSID_PrRowsetColumns_, nullptr, CLSCTX_ALL, IID_IPrRowsetColumns,
                   reinterpret_cast<void**>(&metadata.p));
  if (!metadata) return {};
  std::vector<pelorin::oledb::ColumnDesc> descs;
  for (ULONG c = 0; c < columns.size(); ++c) {
    metadata->AddNewColumn(CComBSTR(columns[c].desc.name.c_str()), columns[c].type, c, columns[c].flags);
    descs.push_back(columns[c].desc);
  }
  CComPtr<IRowset> rowset;
  rowset.p = pelorin::oledb::CreateMemoryRowset(std::move(descs), std::move(rows), &IID_IPrRowsetColumns, metadata);
  return rowset;
}

}  // namespace bench
