// Command-text tokenizer and parser.
#include "join_provider/command_text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>

#include "base/hresult.h"
#include "base/text.h"

namespace lattisk {
namespace {

// Turns a command text into a join number and, for the Select form, per-table column lists. The
// text is cut into tokens, and a first token other than Select must itself be the join number.
// After Select, column items gather in one working list until From Table n files it under table n,
// and In_Join_Number ends the parse. Keywords match without regard to case.
constexpr std::string_view kDelimiters = " ,\t\n";

// The tokens are views into the text, so the text must outlive them. Runs of delimiters give no
// empty tokens: "1, 2" yields "1" and "2".
std::vector<std::string_view> Tokenize(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    i = text.find_first_not_of(kDelimiters, i);
    if (i == std::string_view::npos) break;
    std::size_t end = text.find_first_of(kDelimiters, i);
    if (end == std::string_view::npos) end = text.size();
    tokens.push_back(text.substr(i, end - i));
    i = end;
  }
  return tokens;
}

bool ReadNumber(std::string_view token, std::int64_t& value) {
  const char* first = token.data();
  const char* last = token.data() + token.size();
  // from_chars does not accept a leading plus sign, so it is stepped over here.
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, value);
  // The whole token must be consumed, so "2-5" is not a number, and the value must fit the 32-bit
  // join number.
  return ec == std::errc{} && ptr == last && value >= INT32_MIN && value <= INT32_MAX;
}

bool Is(std::string_view token, std::string_view keyword) { return EqualsNoCase(token, keyword); }

// Column numbers are positions of the table's columns, never negative.
bool ReadColumn(std::string_view token, std::uint32_t& column) {
  std::int64_t v;
  if (!ReadNumber(token, v) || v < 0) return false;
  column = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

bool TableSelection::Selects(std::uint32_t column) const {
  if (all) return true;
  return std::any_of(ranges.begin(), ranges.end(),
                     [column](const auto& r) { return column >= r.first && column <= r.second; });
}

HRESULT ParseCommandText(std::string_view text, CommandText& out) {
  out = CommandText{};
  const auto tokens = Tokenize(text);
  if (tokens.empty()) return E_FAIL;
  std::int64_t number = 0;
  if (!Is(tokens[0], "Select")) {
    if (!ReadNumber(tokens[0], number)) return E_FAIL;
    out.join_number = static_cast<std::int32_t>(number);
    return S_OK;
  }
  out.selection.present = true;
  TableSelection list;
  std::int64_t last_single = -1;  // a "-" before any number starts at column 0
  bool pending_dash = false;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const std::string_view tok = tokens[i];
    if (Is(tok, "In_Join_Number")) {
      if (i + 1 >= tokens.size() || !ReadNumber(tokens[i + 1], number)) return E_FAIL;
      out.join_number = static_cast<std::int32_t>(number);
      return S_OK;
    }
    if (Is(tok, "From")) {
      std::uint32_t table;
      if (i + 2 >= tokens.size() || !Is(tokens[i + 1], "Table") || !ReadColumn(tokens[i + 2], table)) return E_FAIL;
      out.selection.tables[table] = std::move(list);
      // A moved-from list would still carry its all flag into the next table.
      list = TableSelection{};
      i += 2;
      continue;
    }
    if (tok == "-") {
      pending_dash = true;
      continue;
    }
    if (tok == "*") {
      if (pending_dash) {
        list.ranges.emplace_back(static_cast<std::uint32_t>(last_single + 1), UINT32_MAX);
        pending_dash = false;
      } else {
        list.all = true;
      }
      continue;
    }
    std::uint32_t column;
    if (!ReadColumn(tok, column)) return E_FAIL;
    if (pending_dash) {
      // The number before the dash is already listed, so the range starts one after it: "2 - 5"
      // gives 2..2 and 3..5, while "5 - 3" adds nothing.
      if (last_single + 1 <= column) list.ranges.emplace_back(static_cast<std::uint32_t>(last_single + 1), column);
      pending_dash = false;
    } else {
      list.ranges.emplace_back(column, column);
      last_single = column;
    }
  }
  return E_FAIL;  // no In_Join_Number
}

}  // namespace lattisk
