// The data engine's interfaces as the system sees them: the request, the
// engine data source, the two data-source collections, the list interface
// and its list object, the activity result and the named-parameter object,
// with the engine's class identifier and its answers.
//
// Every interface is an abstract struct whose virtual functions are its slots
// in order, IUnknown's three first, then IDispatch's four (the interfaces are
// dual, never called late-bound), so the first own slot is 7. Slots the
// system never calls are padded with SlotN() so later slots stay in place;
// the engine answers E_NOTIMPL there. No interface has a virtual destructor.
//
// Slots chosen here, past the ones callers rely on: request slot 59 removes a
// data object handed over before (a failed compare takes its result back);
// data source slot 21 answers the identity number, one per database path for
// the life of the process and never reused, so a cache keyed by it never
// meets another result; parameter slot 7 reads a parameter back. The
// collection of request slot 24 (IPrDataSources) and the list object
// (IPrEngineList) have identifiers chosen once, here.
//
// Ownership: out-pointers carry one reference (or a BSTR / VARIANT) for the
// caller; in-pointers are borrowed for the call, and kept with a reference of
// the engine's own where the slot says so.
#pragma once

#include "base/guid.h"
#include "com/unknown.h"
#include "host/interfaces.h"
#include "oleaut/bstr.h"
#include "oleaut/dispatch.h"
#include "oleaut/variant.h"

#define PELORIN_VELMORA_PAD(n) virtual HRESULT Slot##n() = 0;

// Answers of the engine. 0x80320007 ("result with warnings") is known to the
// callers but the engine never answers it: one caller reads it as success,
// another as "nothing for this grouping".
inline constexpr HRESULT VELMORA_E_NOMODULEFILE = HRESULT(0x80320002);  // no module binary for symbols
inline constexpr HRESULT VELMORA_E_NOFUNCTIONS = HRESULT(0x80320003);   // the binaries give no functions
inline constexpr HRESULT VELMORA_E_NOCLASSES = HRESULT(0x80320004);     // no class among the functions
inline constexpr HRESULT VELMORA_E_NOSOURCES = HRESULT(0x80320005);     // no source-file entries
inline constexpr HRESULT VELMORA_E_WARNINGS = HRESULT(0x80320007);      // never answered, see above
inline constexpr HRESULT VELMORA_E_TOOMANYITEMS = HRESULT(0x80320008);  // a selection array is too long
inline constexpr HRESULT VELMORA_E_DATABASE = HRESULT(0x80320010);      // a database cannot be built or read

// Request kinds (slot 12).
enum VelmoraKind : LONG {
  kKindProcesses = 0,
  kKindThreads = 1,
  kKindModules = 2,
  kKindRvaHotspots = 3,
  kKindFunctions = 4,
  kKindClasses = 5,
  kKindSourceFiles = 6,
  kKindLocations = 7,
  kKindProcessorProcesses = 9,
  kKindProcessorThreads = 10,
  kKindProcessorModules = 11,
  kKindConsoleModules = 13,  // as kKindModules
};

// Engine list numbers (data source slot 7, list interface slot 7).
inline constexpr LONG kListEventColumns = 18;          // one row for an event column shown on its own
inline constexpr LONG kListSummary = 21;               // the activity summary, c1-c16
inline constexpr LONG kListPrivilegeLevels = 24;       // privilege level, total samples
inline constexpr LONG kListProcessor = 25;             // p1-p11
inline constexpr LONG kListEventPrivilegeLevels = 26;  // event name, two keys, samples

// Processor argument of request slot 58.
inline constexpr LONG kEveryProcessor = -1;  // a column per processor after each event column

struct IPrActivityResult : IDispatch {
  // clang-format off
  PELORIN_VELMORA_PAD(7)
  // clang-format on
  // slot 8: the result's named values, an object that answers IPrNamedValues
  // (host/addins.h); E_NOTIMPL from a result that keeps none.
  virtual HRESULT GetNamedValues(IUnknown** values) {
    if (values) *values = nullptr;
    return E_NOTIMPL;
  }
  // clang-format off
  PELORIN_VELMORA_PAD(9) PELORIN_VELMORA_PAD(10) PELORIN_VELMORA_PAD(11)
      // clang-format on
      // slot 12: the result's name.
      virtual HRESULT GetName(BSTR* name) = 0;
  // clang-format off
  PELORIN_VELMORA_PAD(13) PELORIN_VELMORA_PAD(14) PELORIN_VELMORA_PAD(15)
      // clang-format on
      // slot 16: the result's number, its activity id.
      virtual HRESULT GetNumber(LONG* number) = 0;
};
PELORIN_INTERFACE_ID(IPrActivityResult, "{6BE474C3-2F36-11D3-9BCD-00A0C96173C9}");

// A numbered list of one data source.
struct IPrEngineList : IDispatch {
  // clang-format off
  PELORIN_VELMORA_PAD(7) PELORIN_VELMORA_PAD(8)
      // clang-format on
      // slot 9: the list's rows, an object that answers IRowset.
      virtual HRESULT GetRows(IUnknown** rows) = 0;
};
PELORIN_INTERFACE_ID(IPrEngineList, "{FF2201A7-0A22-11D4-AFFF-0004AC968AC0}");

// The list interface a data source answers beside IPrDataSource1.
struct IPrEngineLists : IDispatch {
  // slot 7: list `number` (E_INVALIDARG for a number the engine has not).
  virtual HRESULT OpenList(LONG number, IPrEngineList** list) = 0;
};
PELORIN_INTERFACE_ID(IPrEngineLists, "{FF2201A1-0A22-11D4-AFFF-0004AC968AC0}");

// One engine data source: one sampling database (".sdb").
struct IPrDataSource1 : IDispatch {
  // slot 7: as IPrEngineLists slot 7.
  virtual HRESULT OpenList(LONG number, IPrEngineList** list) = 0;
  // slot 8: the text an activity summary keeps as its database file (the ".sdb" path).
  virtual HRESULT GetDatabaseText(BSTR* text) = 0;
  // slot 9: the name, the ".sdb" path.
  virtual HRESULT GetName(BSTR* name) = 0;
  // clang-format off
  PELORIN_VELMORA_PAD(10) PELORIN_VELMORA_PAD(11) PELORIN_VELMORA_PAD(12) PELORIN_VELMORA_PAD(13)
  PELORIN_VELMORA_PAD(14) PELORIN_VELMORA_PAD(15) PELORIN_VELMORA_PAD(16)
      // clang-format on
      // slot 17: the activity result, an object that answers IPrActivityResult.
      virtual HRESULT GetActivityResult(IUnknown** result) = 0;
  // clang-format off
  PELORIN_VELMORA_PAD(18) PELORIN_VELMORA_PAD(19)
      // clang-format on
      // slot 20: runs a statement in the Jet dialect against the database; with
      // `rowset` non-null, hands back its rows as an object that answers IRowset.
      virtual HRESULT ExecuteSql(BSTR statement, IUnknown** rowset) = 0;
  // slot 21: the identity number (never 0; one per database path, never reused).
  virtual HRESULT GetIdentity(ULONG* identity) = 0;
};
PELORIN_INTERFACE_ID(IPrDataSource1, "{FF2201A1-0A21-11D4-AFFF-0004AC968AC0}");

// The data sources of a request, in the order of their results.
struct IPrDataSourceCollection1 : IDispatch {
  // slot 7: the data source at a 0-based index.
  virtual HRESULT Item(LONG index, IPrDataSource1** source) = 0;
  // slot 8: how many.
  virtual HRESULT Count(LONG* count) = 0;
};
PELORIN_INTERFACE_ID(IPrDataSourceCollection1, "{FF2201A5-0A22-11D4-AFFF-0004AC968AC0}");

// The collection of request slot 24: the same two slots.
struct IPrDataSources : IDispatch {
  virtual HRESULT Item(LONG index, IPrDataSource1** source) = 0;  // 7
  virtual HRESULT Count(LONG* count) = 0;                         // 8
};
PELORIN_INTERFACE_ID(IPrDataSources, "{FF2201A6-0A22-11D4-AFFF-0004AC968AC0}");

// A named parameter: a name and a VARIANT value.
struct IPrVelmoraParameter : IDispatch {
  // slot 7: copies of the name and the value.
  virtual HRESULT Get(BSTR* name, VARIANT* value) = 0;
  // slot 8: sets the name and a copy of the value.
  virtual HRESULT Set(BSTR name, VARIANT value) = 0;
};
PELORIN_INTERFACE_ID(IPrVelmoraParameter, "{FF2200A4-0A22-11D4-AFFF-0004AC968AC1}");

struct IPrVelmoraRequest2 : IDispatch {
  // clang-format off
  PELORIN_VELMORA_PAD(7) PELORIN_VELMORA_PAD(8)
      // clang-format on
      // slot 9: a new host data object for a drill-down from this request's results.
      virtual HRESULT CreateDrillDownDataObject(IUnknown** dataObject) = 0;
  // slot 10: adds a result's host data object (kept with a reference); the
  // request reads its formats when it next needs them.
  virtual HRESULT AddDataObject(IUnknown* dataObject) = 0;
  // clang-format off
  PELORIN_VELMORA_PAD(11)
  // clang-format on
  // slot 12: the request kind (VelmoraKind; E_INVALIDARG for another).
  virtual HRESULT SetKind(LONG kind) = 0;
  // clang-format off
  PELORIN_VELMORA_PAD(13) PELORIN_VELMORA_PAD(14) PELORIN_VELMORA_PAD(15) PELORIN_VELMORA_PAD(16)
      // clang-format on
      // slot 17: builds the rows of the kind over every result added, under the
      // parameters, filters and sort given; the result object answers IRowset.
      // May be called again after more is added.
      virtual HRESULT Execute(IUnknown** result) = 0;
  // clang-format off
  PELORIN_VELMORA_PAD(18) PELORIN_VELMORA_PAD(19) PELORIN_VELMORA_PAD(20) PELORIN_VELMORA_PAD(21)
      // clang-format on
      // slot 22: the data source an (event) column of the last rowset counts from.
      virtual HRESULT GetColumnDataSource(IUnknown* column, IPrDataSource1** source) = 0;
  // clang-format off
  PELORIN_VELMORA_PAD(23)
  // clang-format on
  // slot 24: the request's data sources.
  virtual HRESULT GetDataSources(IPrDataSources** sources) = 0;
  // clang-format off
  PELORIN_VELMORA_PAD(25)
  // clang-format on
  // slot 26: the request's data sources.
  virtual HRESULT GetDataSourceCollection(IPrDataSourceCollection1** sources) = 0;
  // slot 27: a new, empty named-parameter object.
  virtual HRESULT CreateParameter(IPrVelmoraParameter** parameter) = 0;
  // slot 28: adds the parameter's name and value; a later value for a name
  // replaces the earlier one.
  virtual HRESULT AddParameter(IPrVelmoraParameter* parameter) = 0;
  // clang-format off
  PELORIN_VELMORA_PAD(29) PELORIN_VELMORA_PAD(30) PELORIN_VELMORA_PAD(31) PELORIN_VELMORA_PAD(32)
  PELORIN_VELMORA_PAD(33)
      // clang-format on
      // slot 34: the sort (an object answering IPrSorter); replaces the one before.
      virtual HRESULT AddSort(IUnknown* sorter) = 0;
  // clang-format off
  PELORIN_VELMORA_PAD(35)
  // clang-format on
  // slot 36: the filter collection (an object answering IPrFilters); replaces
  // the one before.
  virtual HRESULT AddFilters(IUnknown* filters) = 0;
  // clang-format off
  PELORIN_VELMORA_PAD(37) PELORIN_VELMORA_PAD(38) PELORIN_VELMORA_PAD(39) PELORIN_VELMORA_PAD(40)
  PELORIN_VELMORA_PAD(41) PELORIN_VELMORA_PAD(42) PELORIN_VELMORA_PAD(43) PELORIN_VELMORA_PAD(44)
  PELORIN_VELMORA_PAD(45)
      // clang-format on
      // slot 46: the progress meter of the next slot 10 or 17 (may be null); the
      // request releases it before that call returns.
      virtual HRESULT
      SetProgress(LONG low, LONG high, LONG reserved, BSTR text, LONG step, IPrProgressMeter* meter) = 0;
  // slot 47: the drop test: true when the data object names result files
  // that exist.
  virtual HRESULT AcceptsDataObject(IUnknown* dataObject, VARIANT_BOOL* accept) = 0;
  // clang-format off
  PELORIN_VELMORA_PAD(48) PELORIN_VELMORA_PAD(49) PELORIN_VELMORA_PAD(50) PELORIN_VELMORA_PAD(51)
      // clang-format on
      // slot 52: sets a named parameter by name.
      virtual HRESULT SetNamedParameter(BSTR name, VARIANT value) = 0;
  // slot 53: removes a named parameter (S_OK also when it was not set).
  virtual HRESULT RemoveNamedParameter(BSTR name) = 0;
  // slot 54: stores each module's binary path: names, paths and code modes,
  // each a one-dimensional SAFEARRAY of BSTR (or VT_EMPTY).
  virtual HRESULT ReassociateModules(VARIANT names, VARIANT paths, VARIANT codeModes) = 0;
  // clang-format off
  PELORIN_VELMORA_PAD(55)
  // clang-format on
  // slot 56: renames the threads of the request's own data sources that have
  // these names.
  virtual HRESULT RenameThread(BSTR processName, BSTR threadName, BSTR threadUserDefined, BSTR newName) = 0;
  // clang-format off
  PELORIN_VELMORA_PAD(57)
  // clang-format on
  // slot 58: kEveryProcessor adds a column per processor after each event
  // column; n >= 0 counts processor n only.
  virtual HRESULT SetProcessor(LONG processor) = 0;
  // slot 59: takes back a data object handed over with slot 10 (S_FALSE when
  // it was not there).
  virtual HRESULT RemoveDataObject(IUnknown* dataObject) = 0;
};
PELORIN_INTERFACE_ID(IPrVelmoraRequest2, "{FF2200A3-0A22-11D4-AFFF-0004AC968AC1}");
inline constexpr CLSID CLSID_PrVelmoraRequest = MakeGuid("{F3CE27C3-104E-11D4-B000-0004AC968AC0}");

#undef PELORIN_VELMORA_PAD
