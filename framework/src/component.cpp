// Components, factories, the running data-source table and the repository.
#include "brevik/component.h"

#include <algorithm>

#include "base/text.h"
#include "brevik/datasource.h"
#include "brevik/windows.h"

// Keeps component factories and running data sources behind one lazily created repository, and
// turns a data object's SFInfo into a live data source. GetSFDataSource looks in the running table
// first when the context allows reuse; otherwise it finds the factory by GUID, has it build and
// theme a new object, and enters that in the table. From then on the table owns the data source
// and ends it through Close, while the repository owns the factories. CleanUp has to run the two
// teardowns in that order.
IMPLEMENT_DYNAMIC(SFComponent, SFCmdTarget)
BEGIN_MESSAGE_MAP(SFComponent, SFCmdTarget)
END_MESSAGE_MAP()

void SFComponent::AddFactory(SFComponentFactory* factory) {
  if (factory) SFComponentRepository::Instance()->AddComponentFab(factory);
}

// The component's own message map gets the first chance; only a command it leaves unhandled goes
// to the active presentation.
BOOL SFComponent::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (SFCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWnd* active = SFGetActivePresentation();
  return active ? active->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}

SFComponentFactory::SFComponentFactory(SFComponent* owner, CString extension, GUID* id)
    : m_strExtension(std::move(extension)), m_FactoryID(id ? *id : GUID_NULL), m_pOwner(owner) {}

// On true the caller owns the data source in out; on either failure out is null, so no half-made
// object can be picked up.
bool SFComponentFactory::CreateComponent(SFDataSource*& out) {
  if (!DoMakeDataSource(out)) {
    out = nullptr;
    return false;
  }
  if (!DoMakeThemes(out)) {
    // The data source was never registered anywhere: it goes here.
    delete out;
    out = nullptr;
    return false;
  }
  return true;
}

SFRunningDataSourceTable::~SFRunningDataSourceTable() { CloseAllDataSources(); }

// Callers take the pointer out of the table first. A clean-up started from OnClose or OnDestroy
// that calls RemoveDataSource again then finds nothing, and the object is deleted once.
void SFRunningDataSourceTable::Close(SFDataSource* dataSource) {
  dataSource->OnClose();
  dataSource->OnDestroy();
  delete dataSource;
}

bool SFRunningDataSourceTable::RemoveDataSource(SFDataSource** position) {
  // position must point into the vector's own storage, not at a copy of the pointer. It is turned
  // into an index: data() + 1 erases element 1.
  if (!position || m_DataSources.empty() || position < m_DataSources.data() ||
      position >= m_DataSources.data() + m_DataSources.size())
    return false;
  // Read before the erase, which moves the next entry into *position.
  SFDataSource* ds = *position;
  m_DataSources.erase(m_DataSources.begin() + (position - m_DataSources.data()));
  Close(ds);
  return true;
}

bool SFRunningDataSourceTable::RemoveDataSource(SFDataSource* dataSource) {
  auto it = std::find(m_DataSources.begin(), m_DataSources.end(), dataSource);
  if (it == m_DataSources.end()) return false;
  return RemoveDataSource(&*it);
}

void SFRunningDataSourceTable::CloseAllDataSources() {
  // Takes the front entry anew each round instead of iterating, because the callbacks in Close may
  // change the table and invalidate an iterator.
  while (!m_DataSources.empty()) {
    SFDataSource* ds = m_DataSources.front();
    m_DataSources.erase(m_DataSources.begin());
    Close(ds);
  }
}

bool SFRunningDataSourceTable::Contains(const SFDataSource* dataSource) const {
  return std::find(m_DataSources.begin(), m_DataSources.end(), dataSource) != m_DataSources.end();
}

SFDataSource* SFRunningDataSourceTable::FindSFDataSource(CString& key) {
  for (SFDataSource* ds : m_DataSources)
    if (EqualsNoCase(ds->GetDataSourceKey().view(), key.view())) return ds;
  return nullptr;
}

SFDataSource* SFRunningDataSourceTable::SearchDataSource(GUID* factoryId) {
  if (!factoryId) return nullptr;
  for (SFDataSource* ds : m_DataSources) {
    GUID id;
    ds->GetFactoryCLSID(id);
    if (id == *factoryId) return ds;
  }
  return nullptr;
}

SFDataSource* SFRunningDataSourceTable::FindSFDataSource(IPrDataObject* dataObject) {
  SFInfo* info = GetBREVIKInfoFromIDO(dataObject);
  if (!info) return nullptr;
  SFDataSource* candidate = nullptr;
  // A direct pointer wins, then any source of the same factory, and the key is consulted only when
  // neither applies.
  if (info->m_pDataSource) {
    candidate = info->m_pDataSource;
  } else if (info->m_pCreateContext && info->m_pCreateContext->m_bAnySourceOfFactory) {
    candidate = SearchDataSource(&info->m_FactoryID);
  } else {
    if (info->m_strKey.IsEmpty()) return nullptr;
    candidate = FindSFDataSource(info->m_strKey);
  }
  // The info may carry a pointer to a data source that has since closed. Contains compares
  // addresses without dereferencing, so a stale pointer gives null.
  return Contains(candidate) ? candidate : nullptr;
}

IMPLEMENT_DYNAMIC(SFComponentRepository, SFCmdTarget)
BEGIN_MESSAGE_MAP(SFComponentRepository, SFCmdTarget)
END_MESSAGE_MAP()

SFComponentRepository* SFComponentRepository::m_pInstance = nullptr;

SFComponentRepository* SFComponentRepository::Instance() {
  if (!m_pInstance) m_pInstance = new SFComponentRepository;
  return m_pInstance;
}

void SFComponentRepository::CleanUp() {
  SFComponentRepository* repository = m_pInstance;
  if (!repository) return;
  // Data sources first: closing one may still ask its factory.
  repository->m_RunningTable.CloseAllDataSources();
  repository->RemoveAll();
  // Cleared only after the closing calls, so code they run that asks for Instance() gets this
  // repository and does not create a second one.
  m_pInstance = nullptr;
  delete repository;
}

SFComponentRepository::~SFComponentRepository() {
  m_RunningTable.CloseAllDataSources();
  RemoveAll();
  if (m_pInstance == this) m_pInstance = nullptr;
}

void SFComponentRepository::RemoveAll() {
  std::vector<SFComponentFactory*> factories;
  // The member list is emptied before the first delete, so a lookup made from a factory's
  // destructor cannot return a deleted factory.
  factories.swap(m_Factories);
  for (SFComponentFactory* f : factories) delete f;
}

SFComponentFactory* SFComponentRepository::GetComponentFactory(CString* fileName) {
  if (!fileName) return nullptr;
  // The extension keeps its dot: for "C:\a\b.txt" the factory must be registered as ".txt", not
  // "txt".
  const CString extension = GetFileExtension(fileName);
  for (SFComponentFactory* f : m_Factories)
    if (f->GetExtension() == extension) return f;
  return nullptr;
}

SFComponentFactory* SFComponentRepository::GetComponentFactory(GUID* factoryId) {
  if (!factoryId) return nullptr;
  for (SFComponentFactory* f : m_Factories)
    if (f->GetFactoryID() == *factoryId) return f;
  return nullptr;
}

SFComponentFactory* SFComponentRepository::GetComponentFactory(IPrDataObject* dataObject) {
  SFInfo* info = GetBREVIKInfoFromIDO(dataObject);
  return info ? GetComponentFactory(&info->m_FactoryID) : nullptr;
}

SFDataSource* SFComponentRepository::GetSFDataSource(IPrDataObject* dataObject) {
  SFInfo* info = GetBREVIKInfoFromIDO(dataObject);
  if (!info) return nullptr;
  const SFCreateContext* context = info->m_pCreateContext;
  // Without a context, or with both flags off, a new data source is made even if a matching one is
  // running.
  if (context && (context->m_bSearchLive || context->m_bCreateOnTheme)) {
    if (SFDataSource* running = m_RunningTable.FindSFDataSource(dataObject)) return running;
  }
  SFComponentFactory* factory = GetComponentFactory(&info->m_FactoryID);
  if (!factory) return nullptr;
  const GUID factoryId = info->m_FactoryID;
  SFDataSource* made = nullptr;
  if (!factory->CreateComponent(made) || !made) return nullptr;
  made->m_pComponent = factory->GetOwner();
  made->SetFactoryCLSID(factoryId);
  // Registered before InitInstance and OnOpenDataSource, so code run by them can already find it
  // in the table. The returned pointer is borrowed from here on.
  m_RunningTable.AddDataSource(made);
  made->InitInstance();
  made->OnOpenDataSource(dataObject);
  return made;
}
