// Keyed map of the dump writer: 32-bit unsigned keys to values, with the
// insert and lookup rules the writer relies on:
// - insert of an absent key, or of key 0, adds a node after every node with a
//   key not above it and answers the value;
// - insert of a present non-zero key replaces the value when asked (answering
//   it), otherwise answers nothing and changes nothing;
// - lookup answers the first node with the key: for key 0 the oldest.
// An ordered multimap gives exactly these rules with memory in proportion to
// what the map holds. Costs: O(log n) per insert and lookup.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace jotwell {

template <class V>
class KeyedMap {
 public:
  std::optional<V> Insert(std::uint32_t key, V value, bool replace) {
    if (key != 0) {
      auto it = nodes_.find(key);
      if (it != nodes_.end()) {
        if (!replace) return std::nullopt;
        it->second = value;
        return value;
      }
    }
    nodes_.emplace_hint(nodes_.upper_bound(key), key, value);
    return value;
  }

  const V* Lookup(std::uint32_t key) const {
    auto it = nodes_.lower_bound(key);
    return (it != nodes_.end() && it->first == key) ? &it->second : nullptr;
  }

  // Every node that holds from holds to instead.
  void ReplaceValue(const V& from, const V& to) {
    for (auto& node : nodes_) {
      if (node.second == from) node.second = to;
    }
  }

  std::size_t Size() const { return nodes_.size(); }
  void Clear() { nodes_.clear(); }

 private:
  std::multimap<std::uint32_t, V> nodes_;
};

}  // namespace jotwell
