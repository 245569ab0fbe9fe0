// The memory property bag: named VARIANTs in insertion order.
#include "oleaut/propertybag.h"

#include <string>
#include <vector>

#include "base/text.h"
#include "com/object.h"
#include "oleaut/smart.h"

namespace {

// Keeps named values in memory behind IPropertyBag. Write stores a private copy under a name, and
// Read hands back a copy, converted if the caller asks for a type. Both reach entries_ through
// Find while holding Mutex().
class MemoryPropertyBag : public com::ObjectRoot, public IPropertyBag {
 public:
  using Interfaces = com::InterfaceTable<MemoryPropertyBag, IPropertyBag>;

  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    if (!name || !value) return E_POINTER;
    std::lock_guard guard(Mutex());
    const Entry* entry = Find(name);
    if (!entry) return E_INVALIDARG;
    // The type already in value is the request: VT_EMPTY takes the stored type as it is, while
    // VT_BSTR turns a stored VT_I4 of 5 into "5".
    if (value->vt == VT_EMPTY) return VariantCopy(value, &entry->value);
    return VariantChangeType(value, &entry->value, 0, value->vt);
  }
  HRESULT Write(LPCOLESTR name, VARIANT* value) override {
    if (!name || !value) return E_POINTER;
    CComVariant copy;
    // VariantCopyInd follows VT_BYREF, so the bag keeps no pointer into the caller's data. A
    // failed copy leaves the old entry alone.
    HRESULT hr = VariantCopyInd(&copy, value);
    if (FAILED(hr)) return hr;
    std::lock_guard guard(Mutex());
    if (Entry* entry = Find(name))
      entry->value = std::move(copy);
    else
      entries_.push_back(Entry{name, std::move(copy)});
    return S_OK;
  }

 private:
  struct Entry {
    std::u16string name;
    CComVariant value;
  };
  // The returned pointer lasts only until entries_ grows, so it must not be kept after the lock is
  // dropped.
  Entry* Find(LPCOLESTR name) {
    for (Entry& e : entries_)
      if (EqualsNoCase(e.name, std::u16string_view(name))) return &e;
    return nullptr;
  }
  std::vector<Entry> entries_;
};

}  // namespace

namespace oleaut {
HRESULT CreateMemoryPropertyBag(IPropertyBag** out) {
  return com::Object<MemoryPropertyBag>::CreateInstance(IID_IPropertyBag, reinterpret_cast<void**>(out));
}
}  // namespace oleaut
