// The provider's command-text grammar: a bare join number, or
//   Select <list> From Table <n> { <list> From Table <n> } In_Join_Number <j>
// where a list holds column numbers, "*", "- <b>" and "- *".
//
// Tokens are split at blank, comma, tab and newline; keywords ignore case.
// Every token read as a number must be a decimal number (a sign allowed), so a
// text such as "3-6" or "apples" is an error rather than a silent 0. "- *"
// selects up to the table's last column, resolved when the table is added.
// Parsing is O(length) and never reads past the text.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <string_view>
#include <vector>

#include "base/types.h"

namespace lattisk {

struct TableSelection {
  bool all = false;
  // Inclusive column ranges; a single number is a range of one, "- *" a range
  // that ends at UINT32_MAX (the table's last column).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;

  bool Selects(std::uint32_t column) const;
};

struct ColumnSelection {
  bool present = false;  // the text began with "Select"
  std::map<std::uint32_t, TableSelection> tables;
};

struct CommandText {
  std::int32_t join_number = -1;
  ColumnSelection selection;
};

// S_OK, or E_FAIL for a text outside the grammar (out is then unspecified).
HRESULT ParseCommandText(std::string_view text, CommandText& out);

}  // namespace lattisk
