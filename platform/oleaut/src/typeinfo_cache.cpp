// Type information kept per library and interface for the process's life.
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "oleaut/typeinfo_dispatch.h"

namespace oleaut {

// Hands out type information by library id, version and interface id, loading it through
// LoadTypeInfo on the first request and serving later ones from a process-wide map guarded by one
// mutex.
HRESULT CachedTypeInfo(const GUID& libid, WORD major, WORD minor, const IID& iid, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  using Key = std::tuple<GUID, WORD, WORD, GUID>;
  struct Less {
    bool operator()(const Key& a, const Key& b) const {
      const int lib = std::memcmp(&std::get<0>(a), &std::get<0>(b), sizeof(GUID));
      if (lib != 0) return lib < 0;
      if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
      if (std::get<2>(a) != std::get<2>(b)) return std::get<2>(a) < std::get<2>(b);
      return std::memcmp(&std::get<3>(a), &std::get<3>(b), sizeof(GUID)) < 0;
    }
  };
  static std::mutex lock;
  static auto* kept = new std::map<Key, ITypeInfo*, Less>;  // never freed: kept for the process's life
  std::lock_guard guard(lock);
  // Indexing inserts a null slot for a new key. A failed load puts null back, so the next call for
  // that key tries again.
  ITypeInfo*& slot = (*kept)[Key{libid, major, minor, iid}];
  if (!slot) {
    const HRESULT hr = LoadTypeInfo(libid, major, minor, iid, &slot);
    if (FAILED(hr)) {
      slot = nullptr;
      return hr;
    }
  }
  // The caller's own reference, separate from the one the map holds.
  slot->AddRef();
  *out = slot;
  return S_OK;
}

}  // namespace oleaut
