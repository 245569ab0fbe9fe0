// The statements the sampling views library runs through the provider, taken
// from the library's own list (maltrove/data/statements.h) so the tests run
// exactly what it sends, and numbers formatted into them as it formats them.
#pragma once

#include <cstdio>
#include <string>

#include "maltrove/data/statements.h"

namespace jet_oledb_test {

using namespace maltrove::statements;  // NOLINT: the library's own texts, by their names

// A statement with its numbers formatted in, as the library formats them.
template <class... N>
std::string Format(const char* statement, N... numbers) {
  char buf[2048];
  std::snprintf(buf, sizeof buf, statement, static_cast<int>(numbers)...);
  return buf;
}

}  // namespace jet_oledb_test
