// Name and width tables of the column data types, generated from dbtype.def.
#include "oledb/dbtype.h"

namespace pelorin::oledb {
namespace {

struct TypeRow {
  DBTYPE type;
  std::string_view name;
  std::uint32_t width;
};

constexpr TypeRow kTypes[] = {
#define DBTYPE_ENTRY(name, value, width) {value, #name, width},
#include "oledb/dbtype.def"
#undef DBTYPE_ENTRY
};

const TypeRow* Find(DBTYPE type) {
  for (const TypeRow& row : kTypes)
    if (row.type == type) return &row;
  return nullptr;
}

}  // namespace

// A switch rather than the table's search: conversions ask for a width per value.
std::uint32_t FixedWidth(DBTYPE type) {
  switch (type) {
#define DBTYPE_ENTRY(name, value, width) \
  case value:                            \
    return width;
#include "oledb/dbtype.def"
#undef DBTYPE_ENTRY
    default: return 0;
  }
}

std::string_view DbTypeName(DBTYPE type) {
  const TypeRow* row = Find(type);
  return row ? row->name : std::string_view{};
}

}  // namespace pelorin::oledb
