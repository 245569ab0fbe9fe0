// The in-memory form of one hive and its text form (the format is described
// in registry/registry.h).
//
// Operations: parse a hive text (failing on anything it does not recognise),
// write a tree back as text, find and create keys by path.
// Invariants: subkeys are kept under their ASCII-lowered names, so iteration
// is the case-blind name order; values keep their first-set order. Writing a
// parsed tree gives back a text that parses to the same tree.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"

namespace pelorin::registry {

struct Value {
  std::string name;  // "" is the default value
  DWORD type = 0;
  std::string data;  // the exact bytes
};

struct Key {
  std::string name;                                      // with the case it was created with
  std::map<std::string, std::unique_ptr<Key>> children;  // by lowered name
  std::vector<Value> values;

  Key* Child(std::string_view name) const;
  Key* AddChild(std::string_view name);
  Value* FindValue(std::string_view name);
  std::unique_ptr<Key> Clone() const;
};

inline constexpr std::string_view kHiveHeader = "pelorin-registry-hive 1";

// Null when the text is not a well-formed hive.
std::unique_ptr<Key> ParseHive(std::string_view text);
std::string WriteHive(const Key& root);

}  // namespace pelorin::registry
