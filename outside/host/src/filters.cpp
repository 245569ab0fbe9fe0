// The host's filter collection, sorter and sort object, their class
// factories and their in-process registration.
#include "host/filters.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "com/factory.h"
#include "com/object.h"
#include "com/runtime.h"
#include "host/dispatch_stub.h"
#include "oleaut/smart.h"

namespace host {
namespace {

// Keeps filter conditions and sort keys as ordered lists behind COM objects, and registers the
// classes that make them. A condition is checked for a column name and a known operator (compared
// without case, so "Contains" passes) when it is added, so reading by index does not check again;
// nothing here applies a filter or sorts. The sorter stays editable and hands out a separate
// object with a copy of its keys. Registration keeps one cookie per class under a mutex.
bool KnownOperator(std::u16string_view op) {
  static constexpr std::u16string_view kOperators[] = {u"=", u"<>", u"<", u"<=", u">", u">=", u"contains"};
  for (std::u16string_view known : kOperators)
    if (EqualsNoCase(op, known)) return true;
  return false;
}

// The caller owns the new string; on failure the out-pointer is left null.
HRESULT CopyText(const std::u16string& text, BSTR* out) {
  *out = oleaut::AllocBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

struct FilterItem {
  std::u16string column, op;
  CComVariant value;
  bool negated = false;
};

class Filters : public com::ObjectRoot, public NoDispatch<IPrFilters>, public IPrFilterEdit {
 public:
  using Interfaces = com::InterfaceTable<Filters, IPrFilters, com::Via<IDispatch, IPrFilters>, IPrFilterEdit>;

  HRESULT Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(items_.size());
    return S_OK;
  }
  HRESULT Item(LONG index, BSTR* column, BSTR* op, VARIANT* value, VARIANT_BOOL* negated) override {
    if (!column || !op || !value || !negated) return E_POINTER;
    *column = *op = nullptr;
    // Initialised, not cleared: the argument counts as a pure out-value, and whatever it held
    // before is not freed.
    VariantInit(value);
    *negated = VARIANT_FALSE;
    // Indexes start at 0: with two items, 0 and 1 are valid, while -1 and 2 answer E_INVALIDARG
    // with the outputs already emptied.
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return E_INVALIDARG;
    const FilterItem& item = items_[static_cast<size_t>(index)];
    // The smart strings free their copies if a later step fails, so the caller gets either the
    // whole item or null strings.
    CComBSTR c, o;
    HRESULT hr = CopyText(item.column, &c.m_str);
    if (SUCCEEDED(hr)) hr = CopyText(item.op, &o.m_str);
    if (SUCCEEDED(hr)) hr = VariantCopy(value, &item.value);
    if (FAILED(hr)) return hr;
    *column = c.Detach();
    *op = o.Detach();
    *negated = item.negated ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  HRESULT Add(BSTR column, BSTR op, VARIANT value, VARIANT_BOOL negated) override {
    if (oleaut::BstrView(column).empty() || !KnownOperator(oleaut::BstrView(op))) return E_INVALIDARG;
    FilterItem item{
        std::u16string(oleaut::BstrView(column)), std::u16string(oleaut::BstrView(op)), {}, negated != VARIANT_FALSE};
    // Copied before the list is touched, so a failed copy leaves the filters as they were. The
    // caller's VARIANT stays the caller's to clear.
    if (HRESULT hr = VariantCopy(&item.value, &value); FAILED(hr)) return hr;
    items_.push_back(std::move(item));
    return S_OK;
  }
  HRESULT Clear() override {
    items_.clear();
    return S_OK;
  }

 private:
  std::vector<FilterItem> items_;
};

using SortKeys = std::vector<std::pair<std::u16string, bool>>;

// Shared by the sorter and its sort object, so both answer the same range check and the same
// emptied outputs.
HRESULT KeyAt(const SortKeys& keys, LONG index, BSTR* column, VARIANT_BOOL* descending) {
  if (!column || !descending) return E_POINTER;
  *column = nullptr;
  *descending = VARIANT_FALSE;
  if (index < 0 || static_cast<size_t>(index) >= keys.size()) return E_INVALIDARG;
  const auto& [name, down] = keys[static_cast<size_t>(index)];
  if (HRESULT hr = CopyText(name, column); FAILED(hr)) return hr;
  *descending = down ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// What the sorter hands to an engine: its keys at that moment, never changed.
class SortObject : public com::ObjectRoot, public NoDispatch<IPrSorter> {
 public:
  using Interfaces = com::InterfaceTable<SortObject, IPrSorter, com::Via<IDispatch, IPrSorter>>;
  explicit SortObject(SortKeys keys) : keys_(std::move(keys)) {}

  HRESULT GetSortObject(IUnknown** sort) override {
    // The keys here cannot change, so the object can serve as its own sort object; it only adds
    // the caller's reference.
    if (!sort) return E_POINTER;
    *sort = static_cast<IPrSorter*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT KeyCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(keys_.size());
    return S_OK;
  }
  HRESULT Key(LONG index, BSTR* column, VARIANT_BOOL* descending) override {
    return KeyAt(keys_, index, column, descending);
  }

 private:
  const SortKeys keys_;
};

class Sorter : public com::ObjectRoot, public NoDispatch<IPrSorter>, public IPrSorterEdit {
 public:
  using Interfaces = com::InterfaceTable<Sorter, IPrSorter, com::Via<IDispatch, IPrSorter>, IPrSorterEdit>;

  HRESULT GetSortObject(IUnknown** sort) override {
    if (!sort) return E_POINTER;
    *sort = nullptr;
    // The new object gets its own copy of the keys. Taken after one AddKey, it still counts 1 when
    // a second key is added to the sorter.
    return com::Object<SortObject>::CreateInstance(IID_IUnknown, reinterpret_cast<void**>(sort), keys_);
  }
  HRESULT KeyCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(keys_.size());
    return S_OK;
  }
  HRESULT Key(LONG index, BSTR* column, VARIANT_BOOL* descending) override {
    return KeyAt(keys_, index, column, descending);
  }

  HRESULT AddKey(BSTR column, VARIANT_BOOL descending) override {
    if (oleaut::BstrView(column).empty()) return E_INVALIDARG;
    // Keys keep the order in which they were added, and a column added twice is listed twice.
    keys_.emplace_back(std::u16string(oleaut::BstrView(column)), descending != VARIANT_FALSE);
    return S_OK;
  }
  HRESULT Clear() override {
    keys_.clear();
    return S_OK;
  }

 private:
  SortKeys keys_;
};

struct Registrations {
  std::mutex mu;
  DWORD filters = 0;
  DWORD sorter = 0;
};
Registrations& TheRegistrations() {
  // Not deleted at exit, so the mutex and cookies stay usable while other statics are being
  // destroyed.
  static auto* r = new Registrations;
  return *r;
}

template <class T>
HRESULT RegisterOne(REFCLSID clsid, DWORD* cookie) {
  IClassFactory* factory = com::ClassFactory<T>::Make();
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, cookie);
  // A successful registration holds its own reference to the factory, so the local one is dropped
  // whether or not it succeeded.
  factory->Release();
  return hr;
}

// The caller must hold r.mu. A cookie of 0 means not registered, so repeating the call does
// nothing.
void RevokeLocked(Registrations& r) {
  for (DWORD* cookie : {&r.filters, &r.sorter})
    if (*cookie) {
      CoRevokeClassObject(*cookie);
      *cookie = 0;
    }
}

}  // namespace

HRESULT CreateFilters(IPrFilters** out) {
  if (!out) return E_POINTER;
  return com::Object<Filters>::CreateInstance(IID_IPrFilters, reinterpret_cast<void**>(out));
}

HRESULT CreateSorter(IPrSorter** out) {
  if (!out) return E_POINTER;
  return com::Object<Sorter>::CreateInstance(IID_IPrSorter, reinterpret_cast<void**>(out));
}

HRESULT RegisterFilterClasses() {
  Registrations& r = TheRegistrations();
  std::lock_guard lock(r.mu);
  // This one cookie can stand for both classes because a failure below takes back whatever was
  // registered.
  if (r.filters) return S_OK;
  HRESULT hr = RegisterOne<Filters>(CLSID_PrFilters, &r.filters);
  if (SUCCEEDED(hr)) hr = RegisterOne<Sorter>(CLSID_PrSorter, &r.sorter);
  // If the sorter's registration fails, the filters' one is revoked too, and the next call starts
  // afresh.
  if (FAILED(hr)) RevokeLocked(r);
  return hr;
}

void RevokeFilterClasses() {
  Registrations& r = TheRegistrations();
  std::lock_guard lock(r.mu);
  RevokeLocked(r);
}

}  // namespace host
