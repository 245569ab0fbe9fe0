// The provider's COM objects: data source, session and command over one
// connection of the store, shared by every object made from the data source
// (the last of them to go closes it).
//
// Data source: DBPROPSET_DBINIT names the file (Data Source, else Location);
// a user id or password is refused (the store has no accounts); Mode without
// write access opens the file read-only. Initialize opens an existing file
// only. Session: commands, a table opened by name, its data source. Command:
// text in the default dialect, Prepare (the text's errors show here), the
// read-only rowset properties, Execute into a rowset (jet_oledb.h).
// Failures carry the store's message as error information.
#pragma once

#include <memory>
#include <span>

#include "com/object.h"
#include "com/persist.h"
#include "com/ptr.h"
#include "jet/store.h"
#include "jet_oledb/jet_oledb.h"
#include "oleaut/errorinfo.h"
#include "oledb/provider.h"
#include "oledb/provider_shell.h"

namespace jet_oledb {

// Rowset properties, with the platform's numbers.
inline constexpr DBPROPID DBPROP_CANFETCHBACKWARDS = 0x12;
inline constexpr DBPROPID DBPROP_CANHOLDROWS = 0x13;
inline constexpr DBPROPID DBPROP_CANSCROLLBACKWARDS = 0x15;
inline constexpr DBPROPID DBPROP_QUICKRESTART = 0x2C;
inline constexpr DBPROPID DBPROP_IRowsetChange = 0x7F;
inline constexpr DBPROPID DBPROP_INIT_LOCATION = 0x3E;

inline constexpr HRESULT DB_E_OBJECTOPEN = static_cast<HRESULT>(0x80040E05u);
using pelorin::oledb::DB_E_CANTCANCEL;
using pelorin::oledb::DB_E_NOAGGREGATION;
inline constexpr HRESULT DB_SEC_E_AUTH_FAILED = static_cast<HRESULT>(0x80040E4Du);
inline constexpr ULONG DB_MODE_WRITE = 0x2;

using Connection = std::shared_ptr<jet::Database>;

class JetDataSource : public com::ObjectRoot,
                      public IDBInitialize,
                      public IDBProperties,
                      public IDBCreateSession,
                      public IPersist,
                      public oleaut::SupportErrorInfoFor<JetDataSource> {
 public:
  using Interfaces =
      com::InterfaceTable<JetDataSource, IDBInitialize, IDBProperties, IDBCreateSession, IPersist, ISupportErrorInfo>;
  static std::span<const IID* const> ErrorInfoInterfaces();
  JetDataSource();

  HRESULT Initialize() override;
  HRESULT Uninitialize() override;
  HRESULT GetProperties(ULONG c, const DBPROPIDSET s[], ULONG* n, DBPROPSET** out) override {
    return properties_.Get(c, s, n, out);
  }
  HRESULT GetPropertyInfo(ULONG c, const DBPROPIDSET s[], ULONG* n, DBPROPINFOSET** out, OLECHAR** text) override {
    return properties_.Info(c, s, n, out, text);
  }
  HRESULT SetProperties(ULONG c, DBPROPSET s[]) override;
  HRESULT CreateSession(IUnknown* pUnkOuter, REFIID riid, IUnknown** ppDBSession) override;
  HRESULT GetClassID(CLSID* pClassID) override;

 private:
  pelorin::oledb::PropertyStore properties_;
  Connection db_;  // set while initialized
};

class JetSession : public com::ObjectRoot,
                   public IOpenRowset,
                   public IDBCreateCommand,
                   public ISessionProperties,
                   public IGetDataSource,
                   public oleaut::SupportErrorInfoFor<JetSession> {
 public:
  using Interfaces = com::InterfaceTable<JetSession, IOpenRowset, IDBCreateCommand, ISessionProperties, IGetDataSource,
                                         ISupportErrorInfo>;
  static std::span<const IID* const> ErrorInfoInterfaces();

  void Attach(IUnknown* data_source, Connection db) {
    data_source_ = data_source;
    db_ = std::move(db);
  }
  HRESULT OpenRowset(IUnknown* pUnkOuter, DBID* pTableID, DBID* pIndexID, REFIID riid, ULONG cPropertySets,
                     DBPROPSET rgPropertySets[], IUnknown** ppRowset) override;
  HRESULT CreateCommand(IUnknown* pUnkOuter, REFIID riid, IUnknown** ppCommand) override;
  HRESULT GetProperties(ULONG c, const DBPROPIDSET s[], ULONG* n, DBPROPSET** out) override {
    return properties_.Get(c, s, n, out);
  }
  HRESULT SetProperties(ULONG c, DBPROPSET s[]) override { return properties_.Set(c, s); }
  HRESULT GetDataSource(REFIID riid, IUnknown** ppDataSource) override;

 private:
  pelorin::oledb::PropertyStore properties_;  // the face declares no session properties
  CComPtr<IUnknown> data_source_;
  Connection db_;
};

class JetCommand : public com::ObjectRoot,
                   public ICommandText,
                   public ICommandPrepare,
                   public ICommandProperties,
                   public oleaut::SupportErrorInfoFor<JetCommand> {
 public:
  using Interfaces = com::InterfaceTable<JetCommand, ICommandText, com::Via<ICommand, ICommandText>, ICommandPrepare,
                                         ICommandProperties, ISupportErrorInfo>;
  static std::span<const IID* const> ErrorInfoInterfaces();
  JetCommand();

  void Attach(IUnknown* session, Connection db) {
    session_ = session;
    db_ = std::move(db);
  }
  HRESULT Cancel() override { return DB_E_CANTCANCEL; }  // a statement runs to its end inside Execute
  HRESULT Execute(IUnknown* pUnkOuter, REFIID riid, DBPARAMS* pParams, DBROWCOUNT* pcRowsAffected,
                  IUnknown** ppRowset) override;
  HRESULT GetDBSession(REFIID riid, IUnknown** ppSession) override;
  HRESULT GetCommandText(GUID* pguidDialect, LPOLESTR* ppwszCommand) override;
  HRESULT SetCommandText(REFGUID rguidDialect, LPCOLESTR pwszCommand) override;
  HRESULT Prepare(ULONG cExpectedRuns) override;
  HRESULT Unprepare() override;
  HRESULT GetProperties(ULONG c, const DBPROPIDSET s[], ULONG* n, DBPROPSET** out) override {
    return properties_.Get(c, s, n, out);
  }
  HRESULT SetProperties(ULONG c, DBPROPSET s[]) override { return properties_.Set(c, s); }

 private:
  pelorin::oledb::PropertyStore properties_;
  CComPtr<IUnknown> session_;
  Connection db_;
  jet::Statement statement_;  // declared after db_: finalized before the connection can close
  pelorin::oledb::CommandText text_;
};

// The rowset properties commands and opened tables accept: what every rowset
// of the face is (read-only values).
pelorin::oledb::PropertyStore RowsetProperties();

// A failure with the store's message as the thread's error information.
HRESULT Report(REFIID source, const jet::Status& status);

}  // namespace jet_oledb
