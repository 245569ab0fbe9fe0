// Vavize, the provider shell: data source, session and command objects. A
// command's text names a join; executing it (or opening a rowset through the
// session with that text as the table name) runs the join and answers the
// joined rowset. Property sets are declared once (provider_properties.cpp);
// setting properties a provider does not declare is a partial success.
#pragma once

#include "com/object.h"
#include "com/persist.h"
#include "com/ptr.h"
#include "join_provider/lattisk.h"
#include "oledb/provider.h"
#include "oledb/provider_shell.h"

namespace lattisk {

// The declared property sets of each object kind, with their defaults.
pelorin::oledb::PropertyStore DataSourceProperties();
pelorin::oledb::PropertyStore SessionProperties();
pelorin::oledb::PropertyStore RowsetProperties();

class VavizeDataSource : public com::ObjectRoot,
                         public IDBInitialize,
                         public IDBProperties,
                         public IDBCreateSession,
                         public IPersist {
 public:
  using Interfaces = com::InterfaceTable<VavizeDataSource, IDBInitialize, IDBProperties, IDBCreateSession, IPersist>;
  VavizeDataSource() : properties_(DataSourceProperties()) {}
  HRESULT Initialize() override;
  HRESULT Uninitialize() override;
  HRESULT GetProperties(ULONG c, const DBPROPIDSET s[], ULONG* n, DBPROPSET** out) override {
    return properties_.Get(c, s, n, out);
  }
  HRESULT GetPropertyInfo(ULONG c, const DBPROPIDSET s[], ULONG* n, DBPROPINFOSET** out, OLECHAR** text) override;
  HRESULT SetProperties(ULONG c, DBPROPSET s[]) override;
  HRESULT CreateSession(IUnknown* pUnkOuter, REFIID riid, IUnknown** ppDBSession) override;
  HRESULT GetClassID(CLSID* pClassID) override;

 private:
  pelorin::oledb::PropertyStore properties_;
  bool initialized_ = false;
};

class VavizeSession : public com::ObjectRoot,
                      public IOpenRowset,
                      public IDBCreateCommand,
                      public ISessionProperties,
                      public IGetDataSource,
                      public IDBSchemaRowset {
 public:
  using Interfaces = com::InterfaceTable<VavizeSession, IOpenRowset, IDBCreateCommand, ISessionProperties,
                                         IGetDataSource, IDBSchemaRowset>;
  VavizeSession() : properties_(SessionProperties()) {}
  void SetDataSource(IUnknown* ds) { data_source_ = ds; }
  HRESULT OpenRowset(IUnknown* pUnkOuter, DBID* pTableID, DBID* pIndexID, REFIID riid, ULONG cPropertySets,
                     DBPROPSET rgPropertySets[], IUnknown** ppRowset) override;
  HRESULT CreateCommand(IUnknown* pUnkOuter, REFIID riid, IUnknown** ppCommand) override;
  HRESULT GetProperties(ULONG c, const DBPROPIDSET s[], ULONG* n, DBPROPSET** out) override {
    return properties_.Get(c, s, n, out);
  }
  HRESULT SetProperties(ULONG c, DBPROPSET s[]) override { return properties_.Set(c, s); }
  HRESULT GetDataSource(REFIID riid, IUnknown** ppDataSource) override;
  HRESULT GetRowset(IUnknown* pUnkOuter, REFGUID rguidSchema, ULONG cRestrictions, const VARIANT rgRestrictions[],
                    REFIID riid, ULONG cPropertySets, DBPROPSET rgPropertySets[], IUnknown** ppRowset) override;
  HRESULT GetSchemas(ULONG* pcSchemas, GUID** prgSchemas, ULONG** prgRestrictionSupport) override;

 private:
  pelorin::oledb::PropertyStore properties_;
  CComPtr<IUnknown> data_source_;
};

class VavizeCommand : public com::ObjectRoot, public ICommandText, public ICommandProperties {
 public:
  using Interfaces =
      com::InterfaceTable<VavizeCommand, ICommandText, com::Via<ICommand, ICommandText>, ICommandProperties>;
  VavizeCommand() : properties_(RowsetProperties()) {}
  void SetSession(IUnknown* s) { session_ = s; }
  HRESULT Cancel() override { return pelorin::oledb::DB_E_CANTCANCEL; }  // the join runs inside Execute
  HRESULT Execute(IUnknown* pUnkOuter, REFIID riid, DBPARAMS* pParams, DBROWCOUNT* pcRowsAffected,
                  IUnknown** ppRowset) override;
  HRESULT GetDBSession(REFIID riid, IUnknown** ppSession) override;
  HRESULT GetCommandText(GUID* pguidDialect, LPOLESTR* ppwszCommand) override;
  HRESULT SetCommandText(REFGUID rguidDialect, LPCOLESTR pwszCommand) override;
  HRESULT GetProperties(ULONG c, const DBPROPIDSET s[], ULONG* n, DBPROPSET** out) override {
    return properties_.Get(c, s, n, out);
  }
  HRESULT SetProperties(ULONG c, DBPROPSET s[]) override { return properties_.Set(c, s); }

 private:
  pelorin::oledb::PropertyStore properties_;
  CComPtr<IUnknown> session_;
  pelorin::oledb::CommandText text_;
};

// Runs a join for a command or an open-rowset call with these rowset properties.
HRESULT ExecuteWithProperties(std::u16string_view text, const pelorin::oledb::PropertyStore& properties,
                              IUnknown* origin, REFIID riid, IUnknown** rowset);

}  // namespace lattisk
