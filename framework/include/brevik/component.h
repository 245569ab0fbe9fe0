// Components, their factories and the component repository: the process-wide
// registry of factories and of the running data sources. Given a host data
// object the repository finds the running data source it names, or has the
// factory it names make a new one.
//
// The repository owns the factories and (through the running table) the
// data sources. Clean-up closes every data source first, while the
// factories they may call still exist, then deletes the factories.
#pragma once

#include <vector>

#include "brevik/cmdtarget.h"
#include "brevik/payload.h"
#include "brevik/theme.h"

class SFDataSource;
class SFComponentFactory;

class SFComponent : public SFCmdTarget {
  DECLARE_DYNAMIC(SFComponent)
 public:
  virtual bool InitInstance() { return true; }
  virtual bool ExitInstance() { return true; }
  void AddFactory(SFComponentFactory* factory);
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  DECLARE_MESSAGE_MAP()
};

class SFComponentFactory {
 public:
  SFComponentFactory(SFComponent* owner, CString extension, GUID* id);
  SFComponentFactory(const SFComponentFactory&) = default;
  SFComponentFactory& operator=(const SFComponentFactory&) = default;

  virtual bool CreateComponent(SFDataSource*& out);
  virtual bool DoMakeDataSource(SFDataSource*& out) = 0;
  virtual bool DoMakeThemes(SFDataSource* dataSource) = 0;
  virtual bool GetThemesConfig(std::vector<SFRuntimeClass>& themes) = 0;
  virtual int GetThemeIDFromName(CString& name) = 0;
  virtual CString GetThemeNameFromID(int theme) = 0;
  virtual unsigned long GetThemePropertyFromID(int theme) = 0;
  virtual bool GetPresConfig(int theme, std::vector<SFRuntimeClass>& presentations) = 0;
  virtual int GetPresIDFromName(int theme, CString& name) = 0;
  virtual CString GetPresNameFromID(int theme, int presentation) = 0;
  virtual ~SFComponentFactory() = default;

  const CString& GetExtension() const { return m_strExtension; }
  const GUID& GetFactoryID() const { return m_FactoryID; }
  SFComponent* GetOwner() const { return m_pOwner; }

 protected:
  CString m_strExtension;
  GUID m_FactoryID{};
  SFComponent* m_pOwner = nullptr;
};

class SFRunningDataSourceTable {
 public:
  SFRunningDataSourceTable() = default;
  // The table owns its data sources: a copy would close them a second time.
  SFRunningDataSourceTable(const SFRunningDataSourceTable&) = delete;
  SFRunningDataSourceTable& operator=(const SFRunningDataSourceTable&) = delete;
  ~SFRunningDataSourceTable();

  void AddDataSource(SFDataSource* dataSource) { m_DataSources.push_back(dataSource); }
  bool RemoveDataSource(SFDataSource** position);
  bool RemoveDataSource(SFDataSource* dataSource);
  void CloseAllDataSources();
  SFDataSource* FindSFDataSource(CString& key);
  SFDataSource* SearchDataSource(GUID* factoryId);
  SFDataSource* FindSFDataSource(IPrDataObject* dataObject);
  bool Contains(const SFDataSource* dataSource) const;
  std::size_t GetCount() const { return m_DataSources.size(); }
  SFDataSource** Begin() { return m_DataSources.data(); }

 private:
  // Takes the data source out of the table first, so its close cannot reach
  // it through the table again; then OnClose, OnDestroy, delete.
  static void Close(SFDataSource* dataSource);
  std::vector<SFDataSource*> m_DataSources;
};

class SFComponentRepository : public SFCmdTarget {
  DECLARE_DYNAMIC(SFComponentRepository)
 public:
  static SFComponentRepository* Instance();
  static SFComponentRepository* m_pInstance;
  // Closes the running data sources, deletes the factories, then the
  // repository; Instance() reaches the repository until it is gone.
  static void CleanUp();

  void AddComponentFab(SFComponentFactory* factory) { m_Factories.push_back(factory); }
  void RemoveAll();
  SFComponentFactory* GetComponentFactory(CString* fileName);
  SFComponentFactory* GetComponentFactory(GUID* factoryId);
  SFComponentFactory* GetComponentFactory(IPrDataObject* dataObject);
  SFDataSource* GetSFDataSource(IPrDataObject* dataObject);
  SFDataSource* GetSFDataSource(CString*) { return nullptr; }
  std::size_t GetFactoryCount() const { return m_Factories.size(); }

  SFRunningDataSourceTable m_RunningTable;
  DECLARE_MESSAGE_MAP()

 private:
  SFComponentRepository() = default;
  ~SFComponentRepository() override;
  std::vector<SFComponentFactory*> m_Factories;
};
