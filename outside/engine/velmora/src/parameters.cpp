// The named-parameter object and a request's set of named parameters.
#include "engine.h"

namespace velmora {
namespace {

// Holds named VARIANT values in two forms: a COM object carrying one name and value, and a set
// keyed by name. Both store copies made with VariantCopy, so the caller keeps ownership of what it
// passes in and must still clear it. Request::AddParameter joins them by reading the object with
// Get and storing the pair in its set.
class Parameter : public com::ObjectRoot, public host::NoDispatch<IPrVelmoraParameter> {
 public:
  using Interfaces = com::InterfaceTable<Parameter, IPrVelmoraParameter, com::Via<IDispatch, IPrVelmoraParameter>>;
  Parameter() { VariantInit(&value_); }
  ~Parameter() {
    VariantClear(&value_);
    SysFreeString(name_);
  }
  HRESULT Get(BSTR* name, VARIANT* value) override {
    if (!name || !value) return E_POINTER;
    // Both outputs are set before the first later failure, so the caller can free them whatever
    // the result.
    VariantInit(value);
    *name = nullptr;
    if (!name_) return E_UNEXPECTED;  // never set
    *name = SysAllocStringLen(name_, SysStringLen(name_));
    if (!*name) return E_OUTOFMEMORY;
    HRESULT hr = VariantCopy(value, &value_);
    if (FAILED(hr)) {
      SysFreeString(*name);
      *name = nullptr;
    }
    return hr;
  }
  HRESULT Set(BSTR name, VARIANT value) override {
    if (!name) return E_INVALIDARG;
    // Both copies are made before the old pair is freed; running out of memory leaves the previous
    // name and value in place.
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr = VariantCopy(&copy, &value);
    if (FAILED(hr)) return hr;
    BSTR n = SysAllocStringLen(name, SysStringLen(name));
    if (!n) {
      VariantClear(&copy);
      return E_OUTOFMEMORY;
    }
    SysFreeString(name_);
    name_ = n;
    VariantClear(&value_);
    // A plain struct assignment hands over what the copy owns, so `copy` must not be cleared
    // afterwards.
    value_ = copy;
    return S_OK;
  }

 private:
  BSTR name_ = nullptr;
  VARIANT value_;
};

}  // namespace

HRESULT CreateParameter(IPrVelmoraParameter** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return com::Object<Parameter>::CreateInstance(IID_IPrVelmoraParameter, reinterpret_cast<void**>(out));
}

ParameterSet::~ParameterSet() {
  // The map holds bare VARIANTs, which have no destructor, so their strings, arrays and references
  // are released by hand here and in Remove.
  for (auto& [name, v] : values_) VariantClear(&v);
}

HRESULT ParameterSet::Set(std::u16string_view name, const VARIANT& value) {
  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = VariantCopy(&copy, &value);
  if (FAILED(hr)) return hr;
  auto it = values_.find(name);
  if (it == values_.end()) {
    values_.emplace(std::u16string(name), copy);
  } else {
    VariantClear(&it->second);
    it->second = copy;
  }
  return S_OK;
}

void ParameterSet::Remove(std::u16string_view name) {
  auto it = values_.find(name);
  if (it == values_.end()) return;
  VariantClear(&it->second);
  values_.erase(it);
}

// The value stays owned by the set; the pointer ends when the name is removed. Names match
// exactly, including case.
const VARIANT* ParameterSet::Find(std::u16string_view name) const {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

}  // namespace velmora
