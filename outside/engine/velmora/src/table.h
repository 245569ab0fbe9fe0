// A built table: typed columns held column by column, and the order in which
// its rows are handed out. Texts live once in a pool; a text cell holds the
// pool index. O(1) per cell read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/types.h"
#include "oledb/dbtype.h"

namespace velmora {

struct TableColumn {
  std::u16string name;
  DBTYPE type = DBTYPE_EMPTY;  // DBTYPE_I4, DBTYPE_UI4, DBTYPE_R8 or DBTYPE_WSTR
  ULONG flags = 0;
  int source = -1;                   // the data source position it counts from; -1 for a label
  std::vector<std::int32_t> ints;    // I4 values, WSTR pool indexes
  std::vector<std::uint32_t> uints;  // UI4 values
  std::vector<double> reals;         // R8 values
  std::vector<bool> null;            // per row: no value (a row another source lacks)
};

struct ModuleSymbols;

// A module binary whose symbols the rows were built from, as it was then.
struct SymbolUse {
  std::string path;
  int state = 0;  // SymbolState
  std::shared_ptr<const ModuleSymbols> symbols;
};

class Table {
 public:
  std::vector<TableColumn> columns;
  std::vector<SymbolUse> symbol_uses;
  std::vector<std::uint32_t> order;  // row ids in hand-out order
  size_t rows = 0;

  std::int32_t Intern(std::u16string_view text) {
    auto it = pool_at_.find(std::u16string(text));
    if (it != pool_at_.end()) return it->second;
    const auto index = static_cast<std::int32_t>(pool_.size());
    pool_.emplace_back(text);
    pool_at_.emplace(pool_.back(), index);
    return index;
  }
  const std::u16string& Text(std::int32_t index) const { return pool_[static_cast<size_t>(index)]; }
  // The column's value as a number (texts give 0) and as text.
  double Number(const TableColumn& c, size_t row) const {
    switch (c.type) {
      case DBTYPE_I4: return c.ints[row];
      case DBTYPE_UI4: return c.uints[row];
      case DBTYPE_R8: return c.reals[row];
      default: return 0;
    }
  }
  // The position of the first column of that name, -1 when none.
  int Find(std::u16string_view name) const {
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i].name == name) return static_cast<int>(i);
    return -1;
  }

 private:
  std::vector<std::u16string> pool_;
  std::unordered_map<std::u16string, std::int32_t> pool_at_;
};

}  // namespace velmora
