// The providers' shared shell: property tables, child objects, command text.
#include "oledb/provider_shell.h"

#include <cstring>

#include "com/runtime.h"
#include "oleaut/bstr.h"

namespace pelorin::oledb {

namespace {

// Gives the providers common helpers for declaring properties, guarding object creation and
// keeping command text. ValueOf turns a table default into a VARIANT, which DeclareProperties
// copies into a store and then clears. The creation helpers null the caller's output before
// anything can fail, so a failed call leaves no stale pointer. CommandText holds its own copy of
// the text and hands out task memory copies.
VARIANT ValueOf(VARTYPE vt, const PropertyDefault& value) {
  VARIANT v;
  VariantInit(&v);
  if (const bool* b = std::get_if<bool>(&value)) {
    v.vt = VT_BOOL;
    v.boolVal = *b ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (const int* n = std::get_if<int>(&value)) {
    v.vt = vt;
    // The declared type picks the union member to fill: 1 under VT_BOOL becomes VARIANT_TRUE,
    // which is -1, not 1.
    if (vt == VT_BOOL)
      v.boolVal = *n ? VARIANT_TRUE : VARIANT_FALSE;
    else if (vt == VT_I2)
      v.iVal = static_cast<SHORT>(*n);
    else
      v.lVal = static_cast<LONG>(*n);
  } else if (const auto* text = std::get_if<const char16_t*>(&value)) {
    v.vt = VT_BSTR;
    v.bstrVal = oleaut::AllocBstr(*text);
  } else {
    v.vt = VT_UNKNOWN;
    v.punkVal = nullptr;
  }
  return v;
}

}  // namespace

PropertyStore DeclareProperties(std::span<const PropertyRow> rows, std::initializer_list<GUID> wanted) {
  PropertyStore store;
  // Walking the wanted sets on the outside makes the store list them in the caller's order, which
  // Sets then reports.
  for (const GUID& set : wanted)
    for (const PropertyRow& row : rows) {
      if (row.set != set) continue;
      VARIANT d = ValueOf(row.vt, row.value);
      store.Declare(row.set, row.id, row.vt, row.flags, row.description, d);
      // Declare took its own copies, so a string allocated by ValueOf is released here.
      VariantClear(&d);
    }
  return store;
}

HRESULT SetDataSourceProperties(PropertyStore& properties, bool initialized, ULONG set_count, DBPROPSET sets[]) {
  // Checked ahead of Set, so one initialization set among several refuses the call before any
  // value changes.
  if (initialized)
    for (ULONG i = 0; i < set_count; ++i)
      if (sets[i].guidPropertySet == DBPROPSET_DBINIT) return DB_E_ALREADYINITIALIZED;
  return properties.Set(set_count, sets);
}

HRESULT BeginCreate(IUnknown* outer, IUnknown** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return outer ? DB_E_NOAGGREGATION : S_OK;
}

HRESULT AnswerParent(IUnknown* parent, REFIID riid, IUnknown** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return parent ? parent->QueryInterface(riid, reinterpret_cast<void**>(out)) : E_UNEXPECTED;
}

HRESULT CommandText::Set(REFGUID dialect, LPCOLESTR text) {
  if (dialect != DBGUID_DEFAULT && dialect != DBGUID_DBSQL) return DB_E_DIALECTNOTSUPPORTED;
  // Null and empty text both clear the command, after which Get answers DB_E_NOCOMMAND.
  have_text_ = text && *text;
  text_ = have_text_ ? std::u16string(text) : std::u16string();
  return S_OK;
}

HRESULT CommandText::Get(GUID* dialect, LPOLESTR* text) const {
  if (!text) return E_INVALIDARG;
  *text = nullptr;
  if (!have_text_) return DB_E_NOCOMMAND;
  auto* out = static_cast<OLECHAR*>(CoTaskMemAlloc((text_.size() + 1) * sizeof(OLECHAR)));
  if (!out) return E_OUTOFMEMORY;
  std::memcpy(out, text_.c_str(), (text_.size() + 1) * sizeof(OLECHAR));
  // Set stores no dialect, so the default is reported for either accepted one.
  if (dialect) *dialect = DBGUID_DEFAULT;
  *text = out;
  return S_OK;
}

}  // namespace pelorin::oledb
