// A generic enumerator over copies of items: IEnumFORMATETC, IEnumConnections,
// IEnumConnectionPoints, IEnumSTATSTG and the like share one implementation.
//
// Enumerator<Base, Item, Policy> holds its items in a vector shared with its
// clones (each clone keeps its own position). Policy says how an item is
// handed out: Copy(Item* to, const Item& from) makes the receiver's copy
// (counting references, duplicating owned memory) and Destroy(Item&) frees a
// held one. Next follows the platform: pceltFetched may be null only when one
// item is asked for; fewer items than asked answers S_FALSE; Skip past the
// end answers S_FALSE and stops at the end.
#pragma once

#include <memory>
#include <vector>

#include "com/object.h"

namespace com {

template <class Item, class Policy>
class ItemList {
 public:
  ItemList() = default;
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() {
    for (Item& item : items) Policy::Destroy(item);
  }
  // Adds a copy of from; false when the copy could not be made.
  bool Add(const Item& from) {
    Item copy{};
    if (!Policy::Copy(&copy, from)) return false;
    items.push_back(copy);
    return true;
  }
  std::vector<Item> items;
};

template <class Base, class Item, class Policy>
class Enumerator : public ObjectRoot, public Base {
 public:
  using Interfaces = InterfaceTable<Enumerator, Base>;
  using List = ItemList<Item, Policy>;

  void Init(std::shared_ptr<const List> list, std::size_t position = 0) {
    list_ = std::move(list);
    position_ = position;
  }

  // A new enumerator over the list, with one reference for the caller.
  static HRESULT Create(std::shared_ptr<const List> list, Base** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Object<Enumerator>* object = nullptr;
    HRESULT hr = Object<Enumerator>::CreateInstance(&object);
    if (FAILED(hr)) return hr;
    object->Init(std::move(list));
    object->AddRef();
    *out = object;
    return S_OK;
  }

  HRESULT Next(ULONG celt, Item* rgelt, ULONG* pceltFetched) override {
    if (pceltFetched) *pceltFetched = 0;
    if (!rgelt || (celt != 1 && !pceltFetched)) return E_POINTER;
    std::lock_guard guard(Mutex());
    ULONG fetched = 0;
    while (fetched < celt && position_ < list_->items.size()) {
      if (!Policy::Copy(&rgelt[fetched], list_->items[position_])) {
        for (ULONG k = 0; k < fetched; ++k) Policy::Destroy(rgelt[k]);
        return E_OUTOFMEMORY;
      }
      ++fetched;
      ++position_;
    }
    if (pceltFetched) *pceltFetched = fetched;
    return fetched == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG celt) override {
    std::lock_guard guard(Mutex());
    const std::size_t left = list_->items.size() - position_;
    if (celt > left) {
      position_ = list_->items.size();
      return S_FALSE;
    }
    position_ += celt;
    return S_OK;
  }
  HRESULT Reset() override {
    std::lock_guard guard(Mutex());
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(Base** ppenum) override {
    if (!ppenum) return E_POINTER;
    std::size_t position;
    {
      std::lock_guard guard(Mutex());
      position = position_;
    }
    HRESULT hr = Create(list_, ppenum);
    if (SUCCEEDED(hr)) static_cast<Object<Enumerator>*>(*ppenum)->Init(list_, position);
    return hr;
  }

 private:
  std::shared_ptr<const List> list_ = std::make_shared<List>();
  std::size_t position_ = 0;
};

// Items that are interface pointers: each copy is one more reference.
template <class I>
struct InterfaceItemPolicy {
  static bool Copy(I** to, I* const& from) {
    *to = from;
    if (from) from->AddRef();
    return true;
  }
  static void Destroy(I*& item) {
    if (item) item->Release();
    item = nullptr;
  }
};

}  // namespace com
