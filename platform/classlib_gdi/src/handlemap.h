// Handle-to-object maps for the drawing objects: the permanent map (objects
// that own their handle) and the temporary maps (objects FromHandle made for
// handles nobody owns), one per thread. Temporaries never own their handle;
// each thread's are freed at that thread's next idle time, so a temporary
// another thread is still using is never freed under it. One lock per map;
// lookups are hash lookups.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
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
    auto& mine = temporary_[std::this_thread::get_id()];
    if (auto it = mine.find(h); it != mine.end()) return it->second.get();
    Object* o = make_(h);
    if (!o) return nullptr;
    mine[h].reset(o);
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
      auto it = temporary_.find(std::this_thread::get_id());
      if (it == temporary_.end()) return;
      old.swap(it->second);
      temporary_.erase(it);
    }
    for (auto& [h, o] : old) release_(o.get());
  }

 private:
  std::mutex mu_;
  std::unordered_map<void*, Object*> permanent_;
  std::unordered_map<std::thread::id, std::unordered_map<void*, std::unique_ptr<Object>>> temporary_;
  std::function<Object*(void*)> make_;
  std::function<void(Object*)> release_;
  bool hooked_ = false;
};

}  // namespace classlib_gdi
