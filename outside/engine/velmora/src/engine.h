// The engine's own pieces behind its COM objects: identity numbers, the
// format words of host data objects, what a handed-over data object names,
// and the makers of data sources, collections and parameter objects.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "com/object.h"
#include "com/ptr.h"
#include "host/dispatch_stub.h"
#include "velmora/interfaces.h"

namespace velmora {

#define VELMORA_PAD(n) \
  HRESULT Slot##n() override { return E_NOTIMPL; }

// The identity number of a database path: the same number for the same
// path for the life of the process, a new one (never 0, never reused) for a
// path not seen before. Thread-safe.
ULONG IdentityFor(const std::u16string& path);

// The format words of the host data object's entries the engine reads.
struct FormatWords {
  WORD activity = 0;   // "PrActivityResult": the activity result object
  WORD raw = 0;        // raw result files
  WORD databases = 0;  // sampling database files
};
const FormatWords& Formats();

// What one host data object names. A blank text (" ") names no file.
struct ResultFiles {
  CComPtr<IUnknown> activity;             // format 0's object, when it has one
  std::vector<std::u16string> databases;  // format 2, in order
  std::vector<std::u16string> raws;       // format 1, in order
};
// Reads formats 0, 1 and 2 (an array of BSTR, or one BSTR). E_INVALIDARG for
// an object that is no host data object.
HRESULT ReadResultFiles(IUnknown* dataObject, ResultFiles* out);

class DataSource;

// A new engine data source of a database (one reference for the caller);
// `activity` is the result's own activity result, or null for the engine's.
HRESULT CreateDataSource(const std::u16string& database, IUnknown* activity, com::Object<DataSource>** out);

// A collection answering both IPrDataSourceCollection1 and IPrDataSources.
HRESULT CreateCollection(const std::vector<CComPtr<IPrDataSource1>>& sources, REFIID riid, void** out);

// A new empty parameter object.
HRESULT CreateParameter(IPrVelmoraParameter** out);

// The named parameters of a request: a later value for a name replaces the
// earlier one.
class ParameterSet {
 public:
  ParameterSet() = default;
  ParameterSet(const ParameterSet&) = delete;
  ParameterSet& operator=(const ParameterSet&) = delete;
  ~ParameterSet();
  HRESULT Set(std::u16string_view name, const VARIANT& value);
  void Remove(std::u16string_view name);
  // Null when the name is not set.
  const VARIANT* Find(std::u16string_view name) const;

 private:
  std::map<std::u16string, VARIANT, std::less<>> values_;
};

}  // namespace velmora
