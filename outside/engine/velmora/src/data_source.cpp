// Engine data sources, the engine's activity results, the collections,
// identity numbers and the reading of handed-over host data objects.
#include "data_source.h"

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "base/text.h"
#include "oleaut/safearray.h"
#include "os/clipboard.h"

namespace velmora {
namespace {

std::mutex g_identity_lock;
std::unordered_map<std::u16string, ULONG> g_identities;  // guarded by g_identity_lock
ULONG g_next_identity = 1;                               // guarded by g_identity_lock

// Hands the caller a newly allocated BSTR, which the caller must free. GetName of both classes and
// GetDatabaseText go through here, so each call allocates afresh.
HRESULT OutText(std::u16string_view text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = oleaut::AllocBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The engine's activity result of a database nobody handed one for: the
// file's title and the database's identity number.
class EngineActivityResult : public com::ObjectRoot, public host::NoDispatch<IPrActivityResult> {
 public:
  using Interfaces =
      com::InterfaceTable<EngineActivityResult, IPrActivityResult, com::Via<IDispatch, IPrActivityResult>>;
  void Init(std::u16string title, LONG number) {
    title_ = std::move(title);
    number_ = number;
  }
  HRESULT GetName(BSTR* name) override { return OutText(title_, name); }
  HRESULT GetNumber(LONG* number) override {
    if (!number) return E_POINTER;
    *number = number_;
    return S_OK;
  }
  // clang-format off
  VELMORA_PAD(7) VELMORA_PAD(9) VELMORA_PAD(10) VELMORA_PAD(11) VELMORA_PAD(13) VELMORA_PAD(14)
  VELMORA_PAD(15)
      // clang-format on

      private : std::u16string title_;
  LONG number_ = 0;
};

// Holds a reference on each source for as long as it lives. CreateCollection fills `sources`
// before any caller gets a pointer, and the methods only read it afterwards.
class Collection : public com::ObjectRoot,
                   public host::NoDispatch<IPrDataSourceCollection1>,
                   public host::NoDispatch<IPrDataSources> {
 public:
  using Interfaces = com::InterfaceTable<Collection, IPrDataSourceCollection1,
                                         com::Via<IDispatch, IPrDataSourceCollection1>, IPrDataSources>;
  std::vector<CComPtr<IPrDataSource1>> sources;

  // Counts from zero: with three sources, 0 to 2 answer and -1 or 3 gives E_INVALIDARG with
  // *source already null. The caller owns the reference that CopyTo adds.
  HRESULT Item(LONG index, IPrDataSource1** source) override {
    if (!source) return E_POINTER;
    *source = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= sources.size()) return E_INVALIDARG;
    return sources[static_cast<size_t>(index)].CopyTo(source);
  }
  HRESULT Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(sources.size());
    return S_OK;
  }
};

// The texts of one entry: a BSTR, or an array of BSTR of any bounds.
void AppendTexts(const VARIANT& v, std::vector<std::u16string>* out) {
  // Copies the text and leaves `b` to its owner. Empty texts and those of only spaces and tabs are
  // dropped; others keep their surrounding blanks.
  auto take = [out](BSTR b) {
    std::u16string text(oleaut::BstrView(b));
    const bool blank = text.find_first_not_of(u" \t") == std::u16string::npos;
    if (!blank) out->push_back(std::move(text));
  };
  if (v.vt == VT_BSTR) {
    take(v.bstrVal);
    return;
  }
  // The type must match exactly, so an array of VARIANT or a by-reference value adds nothing,
  // without an error.
  if (v.vt != (VT_ARRAY | VT_BSTR) || !v.parray || SafeArrayGetDim(v.parray) != 1) return;
  // Bounds 1 to 3 read elements 1, 2 and 3; an empty array has its upper bound one below the
  // lower, so the loop never runs.
  LONG lo = 0, hi = -1;
  if (FAILED(SafeArrayGetLBound(v.parray, 1, &lo)) || FAILED(SafeArrayGetUBound(v.parray, 1, &hi))) return;
  for (LONG i = lo; i <= hi; ++i) {
    BSTR b = nullptr;
    // SafeArrayGetElement returns a copy of the string, hence the free below. An element that
    // cannot be read is skipped and the rest are still taken.
    if (SUCCEEDED(SafeArrayGetElement(v.parray, &i, &b))) {
      take(b);
      SysFreeString(b);
    }
  }
}

// Appends to *out and reports no failure: a format that is absent, empty or unreadable leaves the
// list as it was.
void ReadFormat(IPrDataObject* object, WORD format, std::vector<std::u16string>* out) {
  LONG count = 0;
  if (FAILED(object->HasFormat(format, &count)) || count <= 0) return;
  VARIANT v;
  VariantInit(&v);
  if (SUCCEEDED(object->GetData(format, &v))) AppendTexts(v, out);
  VariantClear(&v);
}

}  // namespace

// Numbers run from 1 in the order paths are first asked for: A gets 1, B gets 2, A again gets 1.
// Paths are compared exactly, so another spelling of the same file gets its own number. Look-up
// and numbering share one lock, so two threads asking for a new path get the same number.
ULONG IdentityFor(const std::u16string& path) {
  std::lock_guard lock(g_identity_lock);
  auto [it, added] = g_identities.try_emplace(path, 0);
  if (added) it->second = g_next_identity++;
  return it->second;
}

// The formats are registered once, on the first call; the static's initialisation is safe between
// threads.
const FormatWords& Formats() {
  static const FormatWords words = [] {
    FormatWords w;
    w.activity = static_cast<WORD>(RegisterClipboardFormat("PrActivityResult"));
    w.raw = static_cast<WORD>(RegisterClipboardFormat("Corvane Pelorin Sampling Raw Data"));
    w.databases = static_cast<WORD>(RegisterClipboardFormat("Corvane Pelorin Sampling DB Data"));
    return w;
  }();
  return words;
}

// S_OK means only that the object could be asked: *out may have gained nothing, so callers must
// look at its fields.
HRESULT ReadResultFiles(IUnknown* dataObject, ResultFiles* out) {
  if (!dataObject || !out) return E_POINTER;
  CComQIPtr<IPrDataObject> object(dataObject);
  if (!object) return E_INVALIDARG;
  const FormatWords& f = Formats();
  LONG count = 0;
  if (SUCCEEDED(object->HasFormat(f.activity, &count)) && count > 0) {
    VARIANT v;
    VariantInit(&v);
    if (SUCCEEDED(object->GetData(f.activity, &v)) && v.vt == VT_UNKNOWN && v.punkVal) {
      CComQIPtr<IPrActivityResult> result(v.punkVal);
      if (result) out->activity = v.punkVal;
    }
    // Drops the reference GetData handed over, so it must come after the pointer is copied out.
    VariantClear(&v);
  }
  ReadFormat(object.p, f.databases, &out->databases);
  ReadFormat(object.p, f.raw, &out->raws);
  return S_OK;
}

// Must run before the object is used: until then the identity is 0 and GetActivityResult fails.
void DataSource::Init(const std::u16string& database, IUnknown* activity) {
  database_ = database;
  identity_ = IdentityFor(database);
  activity_ = activity;
}

// On success *out carries one reference, which the caller must release. When the engine's result
// cannot be created, the data source is released and *out is null.
HRESULT CreateDataSource(const std::u16string& database, IUnknown* activity, com::Object<DataSource>** out) {
  HRESULT hr = com::Object<DataSource>::CreateInstance(out);
  if (FAILED(hr)) return hr;
  (*out)->AddRef();
  CComPtr<IUnknown> result(activity);
  if (!result) {
    com::Object<EngineActivityResult>* own = nullptr;
    hr = com::Object<EngineActivityResult>::CreateInstance(&own);
    if (FAILED(hr)) {
      (*out)->Release();
      *out = nullptr;
      return hr;
    }
    // "/data/run1.sdb" gives the title "run1". The number comes from the same IdentityFor entry
    // that Init reads below, so GetNumber and GetIdentity agree.
    const std::filesystem::path path(Utf16ToUtf8(database));
    own->Init(Utf8ToUtf16(path.stem().string()), static_cast<LONG>(IdentityFor(database)));
    // Takes the first reference on `own`; Init then takes another, which keeps the result alive
    // once this local pointer is gone.
    result = static_cast<IPrActivityResult*>(own);
  }
  (*out)->Init(database, result.p);
  return S_OK;
}

HRESULT CreateCollection(const std::vector<CComPtr<IPrDataSource1>>& sources, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  com::Object<Collection>* c = nullptr;
  HRESULT hr = com::Object<Collection>::CreateInstance(&c);
  if (FAILED(hr)) return hr;
  // Holds the object across QueryInterface. On success the count goes 1, 2, 1 and the caller keeps
  // the last reference; on failure the Release below destroys the collection.
  c->AddRef();
  c->sources = sources;
  hr = c->QueryInterface(riid, out);
  c->Release();
  return hr;
}

HRESULT DataSource::GetDatabaseText(BSTR* text) { return OutText(database_, text); }
HRESULT DataSource::GetName(BSTR* name) { return OutText(database_, name); }

HRESULT DataSource::GetActivityResult(IUnknown** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!activity_) return E_FAIL;
  return activity_.CopyTo(result);
}

HRESULT DataSource::GetIdentity(ULONG* identity) {
  if (!identity) return E_POINTER;
  *identity = identity_;
  return S_OK;
}

}  // namespace velmora
