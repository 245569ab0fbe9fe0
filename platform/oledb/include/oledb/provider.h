// The provider-side objects' interfaces (data source, session, command,
// rowset information, schema rowsets), their property structures and a
// property store that any provider object uses for its property sets.
//
// PropertyStore holds declared properties (set, id, type, flags, default,
// description) and the values set on them. Setting properties an object does
// not declare is a partial success (DB_S_ERRORSOCCURRED with the property's
// status DBPROPSTATUS_NOTSUPPORTED) unless nothing at all could be set
// (DB_E_ERRORSOCCURRED). Memory handed out comes from CoTaskMemAlloc.
#pragma once

#include <string>
#include <vector>

#include "oledb/rowset.h"
#include "oleaut/variant.h"

using DBPROPOPTIONS = DWORD;
using DBPROPSTATUS = DWORD;
using DBPROPFLAGS = DWORD;

// Statuses come back per property in DBPROP::dwStatus. The numbers skip from 2 to 6, so compare by
// name and don't treat them as a continuous range.
inline constexpr DBPROPSTATUS DBPROPSTATUS_OK = 0;
inline constexpr DBPROPSTATUS DBPROPSTATUS_NOTSUPPORTED = 1;
inline constexpr DBPROPSTATUS DBPROPSTATUS_BADVALUE = 2;
inline constexpr DBPROPSTATUS DBPROPSTATUS_NOTSETTABLE = 6;
// Required is 0, so a zero-filled DBPROP asks for a required property.
inline constexpr DBPROPOPTIONS DBPROPOPTIONS_REQUIRED = 0;
inline constexpr DBPROPOPTIONS DBPROPOPTIONS_OPTIONAL = 1;
// Flags are single bits to be ORed: an initialisation property that can be read and written
// carries 0x10 | 0x200 | 0x400 = 0x610.
inline constexpr DBPROPFLAGS DBPROPFLAGS_DATASOURCEINFO = 0x8;
inline constexpr DBPROPFLAGS DBPROPFLAGS_DBINIT = 0x10;
inline constexpr DBPROPFLAGS DBPROPFLAGS_ROWSET = 0x40;
inline constexpr DBPROPFLAGS DBPROPFLAGS_READ = 0x200;
inline constexpr DBPROPFLAGS DBPROPFLAGS_WRITE = 0x400;
inline constexpr DBPROPFLAGS DBPROPFLAGS_SESSION = 0x1000;

// Has the same bits as the platform's E_UNEXPECTED, so callers can't tell the two apart.
inline constexpr HRESULT E_UNINITIALIZED_ = static_cast<HRESULT>(0x8000FFFFu);

inline constexpr GUID DBPROPSET_DATASOURCEINFO = MakeGuid("{C8B522BB-5CF3-11CE-ADE5-00AA0044773D}");
inline constexpr GUID DBPROPSET_DBINIT = MakeGuid("{C8B522BC-5CF3-11CE-ADE5-00AA0044773D}");
inline constexpr GUID DBPROPSET_ROWSET = MakeGuid("{C8B522BE-5CF3-11CE-ADE5-00AA0044773D}");
inline constexpr GUID DBPROPSET_SESSION = MakeGuid("{C8B522C6-5CF3-11CE-ADE5-00AA0044773D}");
inline constexpr GUID DBGUID_DBSQL = MakeGuid("{C8B521FB-5CF3-11CE-ADE5-00AA0044773D}");
// Equal to DBGUID_DBSQL, so a comparison can't tell the default dialect from SQL.
inline constexpr GUID DBGUID_DEFAULT = MakeGuid("{C8B521FB-5CF3-11CE-ADE5-00AA0044773D}");
inline constexpr GUID DBSCHEMA_TABLES = MakeGuid("{C8B52229-5CF3-11CE-ADE5-00AA0044773D}");
inline constexpr GUID DBSCHEMA_COLUMNS = MakeGuid("{C8B52214-5CF3-11CE-ADE5-00AA0044773D}");
inline constexpr GUID DBSCHEMA_PROVIDER_TYPES = MakeGuid("{C8B5222C-5CF3-11CE-ADE5-00AA0044773D}");

// Property ids the system names.
inline constexpr DBPROPID DBPROP_AUTH_CACHE_AUTHINFO = 0x05;
inline constexpr DBPROPID DBPROP_AUTH_ENCRYPT_PASSWORD = 0x06;
inline constexpr DBPROPID DBPROP_AUTH_MASK_PASSWORD = 0x08;
inline constexpr DBPROPID DBPROP_AUTH_PASSWORD = 0x09;
inline constexpr DBPROPID DBPROP_AUTH_USERID = 0x0C;
inline constexpr DBPROPID DBPROP_INIT_DATASOURCE = 0x3B;
inline constexpr DBPROPID DBPROP_INIT_MODE = 0x3F;
inline constexpr DBPROPID DBPROP_INIT_PROMPT = 0x40;
inline constexpr DBPROPID DBPROP_INIT_PROVIDERSTRING = 0xA0;
inline constexpr DBPROPID DBPROP_INIT_LCID = 0xBA;

// The caller fills in id, options and value, and the provider writes dwStatus back into the same
// struct, which is why SetProperties takes a non-const array. vValue may own a text or an object,
// so clear it before freeing the array.
struct DBPROP {
  DBPROPID dwPropertyID;
  DBPROPOPTIONS dwOptions;
  DBPROPSTATUS dwStatus;
  DBID colid;
  VARIANT vValue;
};
// The cProperties entries share one GUID; a property id has meaning just within its set, so look
// it up by both.
struct DBPROPSET {
  DBPROP* rgProperties;
  ULONG cProperties;
  GUID guidPropertySet;
};
struct DBPROPIDSET {
  DBPROPID* rgPropertyIDs;
  ULONG cPropertyIDs;
  GUID guidPropertySet;
};
// pwszDescription points into the one buffer that GetPropertyInfo returns through ppDescBuffer, so
// it is not freed on its own.
struct DBPROPINFO {
  LPOLESTR pwszDescription;
  DBPROPID dwPropertyID;
  DBPROPFLAGS dwFlags;
  VARTYPE vtType;
  VARIANT vValues;
};
struct DBPROPINFOSET {
  DBPROPINFO* rgPropertyInfos;
  ULONG cPropertyInfos;
  GUID guidPropertySet;
};
struct DBPARAMS;

// Method order is the COM binary layout: Initialize is slot 3, counting from 0, after IUnknown's
// three. Reordering or inserting methods in these interfaces breaks callers built against them.
struct IDBInitialize : IUnknown {
  virtual HRESULT Initialize() = 0;
  virtual HRESULT Uninitialize() = 0;
};
PELORIN_INTERFACE_ID(IDBInitialize, "{0C733A8B-2A1C-11CE-ADE5-00AA0044773D}");

// The three methods take the same parameters as PropertyStore's Get, Info and Set, so an
// implementation can forward to a store. GetPropertyInfo sits in the middle, making SetProperties
// slot 5 here but slot 4 in ICommandProperties; the two interfaces are not interchangeable.
struct IDBProperties : IUnknown {
  virtual HRESULT GetProperties(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[], ULONG* pcPropertySets,
                                DBPROPSET** prgPropertySets) = 0;
  virtual HRESULT GetPropertyInfo(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[],
                                  ULONG* pcPropertyInfoSets, DBPROPINFOSET** prgPropertyInfoSets,
                                  OLECHAR** ppDescBuffer) = 0;
  virtual HRESULT SetProperties(ULONG cPropertySets, DBPROPSET rgPropertySets[]) = 0;
};
PELORIN_INTERFACE_ID(IDBProperties, "{0C733A8A-2A1C-11CE-ADE5-00AA0044773D}");

struct IDBCreateSession : IUnknown {
  // ppDBSession is typed IUnknown** whatever riid is, yet it receives the interface asked for; the
  // caller casts it to that type and owns one reference.
  virtual HRESULT CreateSession(IUnknown* pUnkOuter, REFIID riid, IUnknown** ppDBSession) = 0;
};
PELORIN_INTERFACE_ID(IDBCreateSession, "{0C733A5D-2A1C-11CE-ADE5-00AA0044773D}");

struct IOpenRowset : IUnknown {
  virtual HRESULT OpenRowset(IUnknown* pUnkOuter, DBID* pTableID, DBID* pIndexID, REFIID riid, ULONG cPropertySets,
                             DBPROPSET rgPropertySets[], IUnknown** ppRowset) = 0;
};
PELORIN_INTERFACE_ID(IOpenRowset, "{0C733A69-2A1C-11CE-ADE5-00AA0044773D}");

struct IDBCreateCommand : IUnknown {
  virtual HRESULT CreateCommand(IUnknown* pUnkOuter, REFIID riid, IUnknown** ppCommand) = 0;
};
PELORIN_INTERFACE_ID(IDBCreateCommand, "{0C733A1D-2A1C-11CE-ADE5-00AA0044773D}");

struct ICommand : IUnknown {
  virtual HRESULT Cancel() = 0;
  virtual HRESULT Execute(IUnknown* pUnkOuter, REFIID riid, DBPARAMS* pParams, DBROWCOUNT* pcRowsAffected,
                          IUnknown** ppRowset) = 0;
  virtual HRESULT GetDBSession(REFIID riid, IUnknown** ppSession) = 0;
};
PELORIN_INTERFACE_ID(ICommand, "{0C733A63-2A1C-11CE-ADE5-00AA0044773D}");

// Extends ICommand, so its methods come after Cancel, Execute and GetDBSession in slots 3 to 5:
// GetCommandText is slot 6 and SetCommandText 7. Adding to ICommand would shift both.
struct ICommandText : ICommand {
  virtual HRESULT GetCommandText(GUID* pguidDialect, LPOLESTR* ppwszCommand) = 0;
  virtual HRESULT SetCommandText(REFGUID rguidDialect, LPCOLESTR pwszCommand) = 0;
};
PELORIN_INTERFACE_ID(ICommandText, "{0C733A27-2A1C-11CE-ADE5-00AA0044773D}");

struct ICommandPrepare : IUnknown {
  virtual HRESULT Prepare(ULONG cExpectedRuns) = 0;
  virtual HRESULT Unprepare() = 0;
};
PELORIN_INTERFACE_ID(ICommandPrepare, "{0C733A26-2A1C-11CE-ADE5-00AA0044773D}");

struct ICommandProperties : IUnknown {
  virtual HRESULT GetProperties(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[], ULONG* pcPropertySets,
                                DBPROPSET** prgPropertySets) = 0;
  virtual HRESULT SetProperties(ULONG cPropertySets, DBPROPSET rgPropertySets[]) = 0;
};
PELORIN_INTERFACE_ID(ICommandProperties, "{0C733A79-2A1C-11CE-ADE5-00AA0044773D}");

struct ISessionProperties : IUnknown {
  virtual HRESULT GetProperties(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[], ULONG* pcPropertySets,
                                DBPROPSET** prgPropertySets) = 0;
  virtual HRESULT SetProperties(ULONG cPropertySets, DBPROPSET rgPropertySets[]) = 0;
};
PELORIN_INTERFACE_ID(ISessionProperties, "{0C733A85-2A1C-11CE-ADE5-00AA0044773D}");

struct IGetDataSource : IUnknown {
  virtual HRESULT GetDataSource(REFIID riid, IUnknown** ppDataSource) = 0;
};
PELORIN_INTERFACE_ID(IGetDataSource, "{0C733A75-2A1C-11CE-ADE5-00AA0044773D}");

struct IDBSchemaRowset : IUnknown {
  // Restrictions are matched by position, so a VT_EMPTY entry keeps the place of a column left
  // unrestricted.
  virtual HRESULT GetRowset(IUnknown* pUnkOuter, REFGUID rguidSchema, ULONG cRestrictions,
                            const VARIANT rgRestrictions[], REFIID riid, ULONG cPropertySets,
                            DBPROPSET rgPropertySets[], IUnknown** ppRowset) = 0;
  // The two arrays run in parallel: entry i of prgRestrictionSupport belongs to schema i, and
  // pcSchemas counts both.
  virtual HRESULT GetSchemas(ULONG* pcSchemas, GUID** prgSchemas, ULONG** prgRestrictionSupport) = 0;
};
PELORIN_INTERFACE_ID(IDBSchemaRowset, "{0C733A7B-2A1C-11CE-ADE5-00AA0044773D}");

// Has no setter: rowset properties are asked for before the rowset exists, through OpenRowset or
// on the command, and are read back here.
struct IRowsetInfo : IUnknown {
  virtual HRESULT GetProperties(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[], ULONG* pcPropertySets,
                                DBPROPSET** prgPropertySets) = 0;
  virtual HRESULT GetReferencedRowset(DBORDINAL iOrdinal, REFIID riid, IUnknown** ppReferencedRowset) = 0;
  virtual HRESULT GetSpecification(REFIID riid, IUnknown** ppSpecification) = 0;
};
PELORIN_INTERFACE_ID(IRowsetInfo, "{0C733A55-2A1C-11CE-ADE5-00AA0044773D}");

struct IObjectWithSite : IUnknown {
  virtual HRESULT SetSite(IUnknown* pUnkSite) = 0;
  virtual HRESULT GetSite(REFIID riid, void** ppvSite) = 0;
};
PELORIN_INTERFACE_ID(IObjectWithSite, "{FC4801A3-2BA9-11CF-A229-00AA003D7352}");

namespace pelorin::oledb {

// default_value is a raw VARIANT, so copying this struct copies its bits and not the text it may
// own; just one such copy may be cleared.
struct PropertyDecl {
  GUID set;
  DBPROPID id;
  VARTYPE vt;
  DBPROPFLAGS flags;
  std::u16string description;
  VARIANT default_value;  // owned by the store once declared
};

class PropertyStore {
 public:
  PropertyStore() = default;
  // A memberwise copy would leave two stores holding the same texts and objects without a second
  // claim on them, so each VARIANT has to be duplicated.
  PropertyStore(const PropertyStore& other);
  PropertyStore& operator=(const PropertyStore&) = delete;
  ~PropertyStore();

  // Declares a property with its default (copied).
  void Declare(const GUID& set, DBPROPID id, VARTYPE vt, DBPROPFLAGS flags, std::u16string description,
               const VARIANT& default_value);
  HRESULT Set(ULONG cPropertySets, DBPROPSET rgPropertySets[]);
  // The caller gives the result back through FreePropertySets with the same count, since values
  // may own memory beyond the arrays.
  HRESULT Get(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[], ULONG* pcPropertySets,
              DBPROPSET** prgPropertySets) const;
  HRESULT Info(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[], ULONG* pcPropertyInfoSets,
               DBPROPINFOSET** prgPropertyInfoSets, OLECHAR** ppDescBuffer) const;
  // The current value (null when not declared).
  const VARIANT* Find(const GUID& set, DBPROPID id) const;
  // The declared sets, in order of first declaration.
  std::vector<GUID> Sets() const;

 private:
  // The default and the current value are separate VARIANTs, each with its own contents to
  // release.
  struct Entry {
    PropertyDecl decl;
    VARIANT value;
  };
  // Growing the vector can move the entries, so a pointer to an entry's value must not be held
  // across a Declare.
  std::vector<Entry> entries_;
};

// Frees what Get handed out.
void FreePropertySets(ULONG count, DBPROPSET* sets);

}  // namespace pelorin::oledb
