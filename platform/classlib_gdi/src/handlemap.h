// Handle-to-object maps for the drawing objects: the permanent map (objects
// that own their handle) and the temporary map (objects FromHandle made for
// handles nobody owns). Temporaries never own their handle; they are freed
// at the next idle time, as the class library frees temporary windows.
// One lock per map; lookups are hash lookups.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "window/system.h"

namespace classlib_gdi {

template <typename Object>
class HandleMap {
 public:
  // `make` builds a temporary for a handle; `release` makes it let go of
  // the handle before it is deleted.
  HandleMap(std::function<Object*(void*)> make, std::function<void(Object*)> release)
      : make_(std::move(make)), release_(std::move(release)) {}

  void Add(void* h, Object* o) {
    std::lock_guard lock(mu_);
    permanent_[h] = o;
  }
  void Remove(void* h, Object* o) {
    std::lock_guard lock(mu_);
    auto it = permanent_.find(h);
    if (it != permanent_.end() && it->second == o) permanent_.erase(it);
  }
  Object* Find(void* h) {
    if (!h) return nullptr;
    std::lock_guard lock(mu_);
    if (auto it = permanent_.find(h); it != permanent_.end()) return it->second;
    if (auto it = temporary_.find(h); it != temporary_.end()) return it->second.get();
    Object* o = make_(h);
    if (!o) return nullptr;
    temporary_[h].reset(o);
    if (!hooked_) {
      hooked_ = true;
      window::AddIdleHandler([this] { DeleteTemporaries(); });
    }
    return o;
  }
  void DeleteTemporaries() {
    std::unordered_map<void*, std::unique_ptr<Object>> old;
    {
      std::lock_guard lock(mu_);
      old.swap(temporary_);
    }
    for (auto& [h, o] : old) release_(o.get());
  }

 private:
  std::mutex mu_;
  std::unordered_map<void*, Object*> permanent_;
  std::unordered_map<void*, std::unique_ptr<Object>> temporary_;
  std::function<Object*(void*)> make_;
  std::function<void(Object*)> release_;
  bool hooked_ = false;
};

}  // namespace classlib_gdi
