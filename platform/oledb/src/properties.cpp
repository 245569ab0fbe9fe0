// Property store: declared properties, partial-success setting, reading and
// property information.
#include <algorithm>
#include <cstring>

#include "com/runtime.h"
#include "oledb/provider.h"

namespace pelorin::oledb {

// Keeps declared properties in a flat list, each with a default and a current value, and serves
// them by set GUID and property id. Declare fills the list; Set changes current values and marks
// each request with its own status; Get and Info copy values and descriptions into task memory
// that passes to the caller. The store owns the contents of its VARIANTs and clears them in the
// destructor, so values enter and leave by VariantCopy. FreePropertySets releases what Get hands
// out.
PropertyStore::PropertyStore(const PropertyStore& other) {
  for (const Entry& e : other.entries_)
    Declare(e.decl.set, e.decl.id, e.decl.vt, e.decl.flags, e.decl.description, e.value);
}

PropertyStore::~PropertyStore() {
  for (Entry& e : entries_) {
    VariantClear(&e.value);
    VariantClear(&e.decl.default_value);
  }
}

void PropertyStore::Declare(const GUID& set, DBPROPID id, VARTYPE vt, DBPROPFLAGS flags, std::u16string description,
                            const VARIANT& default_value) {
  Entry e{{set, id, vt, flags, std::move(description), {}}, {}};
  VariantInit(&e.decl.default_value);
  VariantInit(&e.value);
  VariantCopy(&e.decl.default_value, &default_value);
  VariantCopy(&e.value, &default_value);
  // The struct copy passes the VARIANT contents to the list, so the local entry must not be
  // cleared: that would free strings the stored entry still points to.
  entries_.push_back(e);
}

// The pointer is borrowed from the list. A later Declare may move the entries and a later Set may
// replace the value, so callers should copy what they need to keep.
const VARIANT* PropertyStore::Find(const GUID& set, DBPROPID id) const {
  for (const Entry& e : entries_)
    if (e.decl.set == set && e.decl.id == id) return &e.value;
  return nullptr;
}

std::vector<GUID> PropertyStore::Sets() const {
  std::vector<GUID> sets;
  for (const Entry& e : entries_)
    if (std::find(sets.begin(), sets.end(), e.decl.set) == sets.end()) sets.push_back(e.decl.set);
  return sets;
}

// Judges each property alone: a refused one gets its reason in dwStatus while the others are still
// stored. Callers need to read the statuses whenever the result is not S_OK.
HRESULT PropertyStore::Set(ULONG cPropertySets, DBPROPSET rgPropertySets[]) {
  if (cPropertySets && !rgPropertySets) return E_INVALIDARG;
  ULONG total = 0, failed = 0;
  for (ULONG s = 0; s < cPropertySets; ++s) {
    DBPROPSET& set = rgPropertySets[s];
    if (set.cProperties && !set.rgProperties) return E_INVALIDARG;
    for (ULONG p = 0; p < set.cProperties; ++p) {
      DBPROP& prop = set.rgProperties[p];
      ++total;
      Entry* entry = nullptr;
      for (Entry& e : entries_)
        if (e.decl.set == set.guidPropertySet && e.decl.id == prop.dwPropertyID) entry = &e;
      if (!entry) {
        prop.dwStatus = DBPROPSTATUS_NOTSUPPORTED;
        ++failed;
      } else if (!(entry->decl.flags & DBPROPFLAGS_WRITE)) {
        // A read-only property accepts its own value only.
        const bool same = prop.vValue.vt == entry->value.vt && VarCmp(&prop.vValue, &entry->value, 0, 0) == VARCMP_EQ;
        prop.dwStatus = same ? DBPROPSTATUS_OK : DBPROPSTATUS_NOTSETTABLE;
        failed += same ? 0 : 1;
      } else if (prop.vValue.vt != entry->decl.vt && prop.vValue.vt != VT_EMPTY) {
        // The type must match exactly, with no coercion: VT_I2 for a property declared VT_I4 ends
        // here. VT_EMPTY gets past, since it asks for the default.
        prop.dwStatus = DBPROPSTATUS_BADVALUE;
        ++failed;
      } else {
        VariantClear(&entry->value);
        if (prop.vValue.vt == VT_EMPTY)
          VariantCopy(&entry->value, &entry->decl.default_value);
        else
          VariantCopy(&entry->value, &prop.vValue);
        prop.dwStatus = DBPROPSTATUS_OK;
      }
    }
  }
  if (!failed) return S_OK;
  // Two refused out of three give DB_S_ERRORSOCCURRED, three out of three DB_E_ERRORSOCCURRED. A
  // call with no properties has already returned S_OK.
  return failed == total ? DB_E_ERRORSOCCURRED : DB_S_ERRORSOCCURRED;
}

HRESULT PropertyStore::Get(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[], ULONG* pcPropertySets,
                           DBPROPSET** prgPropertySets) const {
  if (!pcPropertySets || !prgPropertySets) return E_INVALIDARG;
  *pcPropertySets = 0;
  *prgPropertySets = nullptr;
  if (cPropertyIDSets && !rgPropertyIDSets) return E_INVALIDARG;
  // No sets asked for: every declared set, whole.
  std::vector<std::pair<GUID, std::vector<DBPROPID>>> asked;
  if (!cPropertyIDSets) {
    for (const GUID& g : Sets()) asked.push_back({g, {}});
  } else {
    for (ULONG s = 0; s < cPropertyIDSets; ++s)
      asked.push_back({rgPropertyIDSets[s].guidPropertySet,
                       std::vector<DBPROPID>(rgPropertyIDSets[s].rgPropertyIDs,
                                             rgPropertyIDSets[s].rgPropertyIDs + rgPropertyIDSets[s].cPropertyIDs)});
  }
  // Asking for at least one element keeps the size above zero, so a null result can be read as
  // lack of memory even when no set is declared.
  auto* sets = static_cast<DBPROPSET*>(CoTaskMemAlloc(std::max<std::size_t>(1, asked.size()) * sizeof(DBPROPSET)));
  if (!sets) return E_OUTOFMEMORY;
  ULONG total = 0, failed = 0;
  for (std::size_t s = 0; s < asked.size(); ++s) {
    std::vector<DBPROPID> ids = asked[s].second;
    // An empty id list means the whole set. For a set with no declared properties it stays empty,
    // which yields a set of zero properties and counts as no failure.
    if (ids.empty())
      for (const Entry& e : entries_)
        if (e.decl.set == asked[s].first) ids.push_back(e.decl.id);
    auto* props = static_cast<DBPROP*>(CoTaskMemAlloc(std::max<std::size_t>(1, ids.size()) * sizeof(DBPROP)));
    sets[s] = DBPROPSET{props, props ? ULONG(ids.size()) : 0, asked[s].first};
    for (std::size_t p = 0; props && p < ids.size(); ++p) {
      ++total;
      DBPROP& out = props[p];
      // Task memory comes uninitialized; zeroing first gives the fields not assigned below a
      // defined value.
      std::memset(static_cast<void*>(&out), 0, sizeof out);
      out.dwPropertyID = ids[p];
      VariantInit(&out.vValue);
      const VARIANT* v = Find(asked[s].first, ids[p]);
      if (v) {
        VariantCopy(&out.vValue, v);
        out.dwStatus = DBPROPSTATUS_OK;
      } else {
        out.dwStatus = DBPROPSTATUS_NOTSUPPORTED;
        ++failed;
      }
    }
  }
  *pcPropertySets = ULONG(asked.size());
  *prgPropertySets = sets;
  if (!failed) return S_OK;
  // Even with this failure code the arrays have been handed out with their statuses, so the caller
  // still has to free them with FreePropertySets.
  return failed == total ? DB_E_ERRORSOCCURRED : DB_S_ERRORSOCCURRED;
}

HRESULT PropertyStore::Info(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[], ULONG* pcPropertyInfoSets,
                            DBPROPINFOSET** prgPropertyInfoSets, OLECHAR** ppDescBuffer) const {
  if (!pcPropertyInfoSets || !prgPropertyInfoSets) return E_INVALIDARG;
  *pcPropertyInfoSets = 0;
  *prgPropertyInfoSets = nullptr;
  if (ppDescBuffer) *ppDescBuffer = nullptr;
  std::vector<GUID> sets;
  // Only the set GUIDs of the request are used; each named set is described whole, whatever ids
  // were listed.
  if (cPropertyIDSets && rgPropertyIDSets)
    for (ULONG s = 0; s < cPropertyIDSets; ++s) sets.push_back(rgPropertyIDSets[s].guidPropertySet);
  else
    sets = Sets();
  std::size_t chars = 0;
  for (const Entry& e : entries_) chars += e.decl.description.size() + 1;
  auto* infos =
      static_cast<DBPROPINFOSET*>(CoTaskMemAlloc(std::max<std::size_t>(1, sets.size()) * sizeof(DBPROPINFOSET)));
  auto* text = static_cast<OLECHAR*>(CoTaskMemAlloc(std::max<std::size_t>(1, chars) * sizeof(OLECHAR)));
  if (!infos || !text) {
    CoTaskMemFree(infos);
    CoTaskMemFree(text);
    return E_OUTOFMEMORY;
  }
  OLECHAR* at = text;
  for (std::size_t s = 0; s < sets.size(); ++s) {
    std::vector<const Entry*> in;
    for (const Entry& e : entries_)
      if (e.decl.set == sets[s]) in.push_back(&e);
    auto* list = static_cast<DBPROPINFO*>(CoTaskMemAlloc(std::max<std::size_t>(1, in.size()) * sizeof(DBPROPINFO)));
    infos[s] = DBPROPINFOSET{list, list ? ULONG(in.size()) : 0, sets[s]};
    for (std::size_t i = 0; list && i < in.size(); ++i) {
      const PropertyDecl& d = in[i]->decl;
      std::memcpy(at, d.description.data(), d.description.size() * sizeof(OLECHAR));
      at[d.description.size()] = 0;
      // Descriptions share one text block, packed end to end with a zero after each, so these
      // pointers are not to be freed one by one.
      list[i].pwszDescription = at;
      at += d.description.size() + 1;
      list[i].dwPropertyID = d.id;
      list[i].dwFlags = d.flags;
      list[i].vtType = d.vt;
      VariantInit(&list[i].vValues);
    }
  }
  *pcPropertyInfoSets = ULONG(sets.size());
  *prgPropertyInfoSets = infos;
  if (ppDescBuffer)
    *ppDescBuffer = text;
  else
    CoTaskMemFree(text);
  return S_OK;
}

// Frees from the inside out: values, then each property array, then the set array, since each
// level is reached through the next. A null array is accepted.
void FreePropertySets(ULONG count, DBPROPSET* sets) {
  for (ULONG s = 0; sets && s < count; ++s) {
    for (ULONG p = 0; p < sets[s].cProperties; ++p) VariantClear(&sets[s].rgProperties[p].vValue);
    CoTaskMemFree(sets[s].rgProperties);
  }
  CoTaskMemFree(sets);
}

}  // namespace pelorin::oledb
