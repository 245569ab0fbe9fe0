// The source view of one selected hotspot, the thread rename, the module
// re-association and the Excel report of the current rows.
#include <memory>

#include "brevik/payload.h"
#include "classlib/module.h"
#include "classlib/services.h"
#include "maltrove/data/column_keys.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/data/packing.h"
#include "maltrove/module.h"
#include "maltrove/themes/theme.h"
#include "module_symbols/module_symbols.h"
#include "com/runtime.h"
#include "oledb/reader.h"
#include "window/winuser.h"

namespace {

constexpr UINT kStrMultipleSourceRows = 61488;
constexpr UINT kStrNoModuleBinary = 61492;
constexpr GUID kExcelReportFactoryId = MakeGuid("{00000005-0000-1111-0000-00000000888C}");

enum Key {
  kKeyProcessName = 1,
  kKeyPelorinID0 = 3,
  kKeyThreadName = 4,
  kKeyThreadUserDefined = 5,
  kKeyModuleName = 7,
  kKeyModulePath = 8,
  kKeyThreadID = 13,
  kKeyRVA = 14,
  kKeyCodeMode = 24,
};

// Item-text selectors.
enum { kIds = 0, kNames = 1, kFourth = 3 };

// The module state set here stays current while the box is up, so the string id is looked up in
// the resources of the module that ModuleState() names, not in those of whichever module made the
// call.
void StopBox(UINT id) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  AfxMessageBox(id, MB_ICONSTOP, 0);
}

// The rowset position of a column key's column, -1 without one.
int KeyPosition(PrSamTheme& theme, int key) {
  CString name;
  PrSamColumnKeys::Instance()->GetKey(key, name);
  return theme.FindColNamePosition(name);
}

// The current row's text of a column, empty for a missing one.
CString Text(const pelorin::oledb::RowsetReader& reader, int position) {
  // The sign is tested before the cast because DBORDINAL is unsigned: a missing column's -1 would
  // turn into a huge ordinal.
  return position < 0 ? CString() : maltrove::GetColumnText(reader, static_cast<DBORDINAL>(position));
}

HRESULT PutText(IPrDataObject* dataObject, const char* name, const CString& value) {
  CComBSTR bstrName(name);
  return dataObject->PutDataByName(bstrName, CComVariant(value.GetString()));
}

}  // namespace

// Returns the number of selected rows, or -1 when the single row cannot be read. The texts are
// filled only for exactly one row, and only when both the path and the address column exist. A
// return of 1 can therefore come with an empty path, which the three-argument OpenSourceView
// reports in a box.
int PrSamTheme::GetSelectedFunctionInfo(CString* modulePath, CString* moduleId, CString* rva) {
  if (modulePath) modulePath->Empty();
  if (rva) rva->Empty();
  const int path = KeyPosition(*this, kKeyModulePath);
  const int address = KeyPosition(*this, kKeyRVA);
  // This column is optional: it takes no part in the check below, and Text turns a position of -1
  // into an empty string.
  const int id = FindColNamePosition("ModuleID");
  int count = 0;
  ULONG* rows = nullptr;
  GetSelectedRows(count, rows);
  // GetSelectedRows allocates the array with new[] and leaves it to the caller, so it is owned
  // from here on and freed on each of the returns below.
  std::unique_ptr<ULONG[]> owned(rows);
  if (count != 1 || path < 0 || address < 0) return count;
  pelorin::oledb::RowsetReader reader;
  if (FAILED(reader.Open(GetThemeRowset())) || !maltrove::MoveToRow(reader, rows[0])) return -1;
  if (modulePath) *modulePath = Text(reader, path);
  if (rva) *rva = Text(reader, address);
  if (moduleId) *moduleId = Text(reader, id);
  return count;
}

// True means that exactly one row was selected and read, not that the view opened, since the
// overload's own result is dropped. Several rows bring up a box, while no selection or an
// unreadable row ends silently with false.
bool PrSamTheme::OpenSourceView() {
  CString path, id, rva;
  const int n = GetSelectedFunctionInfo(&path, &id, &rva);
  if (n == 1) {
    OpenSourceView(&path, &id, &rva);
    return true;
  }
  if (n > 1) StopBox(kStrMultipleSourceRows);
  return false;
}

// Builds a data object that carries the theme's current process, thread and module selection plus
// the target address, then sends it off. The object comes from the engine's request or, failing
// that, from CreateSamViewIDO.
bool PrSamTheme::OpenSourceView(CString* modulePath, CString* moduleId, CString* rva) {
  CWaitCursor wait;
  if (!modulePath || modulePath->IsEmpty()) {
    StopBox(kStrNoModuleBinary);
    return false;
  }
  CComPtr<IPrVelmoraRequest2> request = GetVelmoraRequest();
  if (!request) return false;
  {
    CComPtr<IUnknown> probe;  // the engine can make one at all: let this one go
    if (FAILED(request->CreateDrillDownDataObject(&probe.p))) return false;
  }
  // A copy is trimmed, so the caller's string stays as it was; a null rva simply gives an empty
  // address.
  CString address = rva ? *rva : CString();
  address.TrimLeft();
  CComPtr<IPrDataObject> dataObject;
  {
    CComPtr<IUnknown> made;
    if (FAILED(request->CreateDrillDownDataObject(&made.p)) || !made) {
      made.Release();
      IUnknown* fresh = nullptr;
      // Attach takes over the reference handed back in fresh without adding one, so the smart
      // pointer's release is the only one needed.
      if (CreateSamViewIDO(fresh, nullptr, nullptr)) made.Attach(fresh);
    }
    // The result is not tested here, because a failed query leaves dataObject null and the check
    // below catches that.
    if (made) made->QueryInterface(IID_IPrDataObject, reinterpret_cast<void**>(&dataObject.p));
  }
  if (!dataObject) return false;

  // Without a theme data object, or without info in it, the target still goes out, only with no
  // selection attached.
  if (PrSamInfo* info = m_pThemeIDO ? GetSamUIInfoFromIDO(m_pThemeIDO) : nullptr) {
    const PrSamItemList& mp = info->m_Modules.m_Processes;
    const PrSamItemList& mt = info->m_Modules.m_Threads;
    const PrSamItemList& mm = info->m_Modules.m_Modules;
    // Threads win over processes: with two processes and three threads selected, only the process
    // and thread pair is written, as the pair already includes the process list. The process item
    // is used only when no thread is selected.
    if (!mt.empty()) {
      // The flag does two jobs: it picks the index or the name variant of the entry, and it is
      // passed on with the lists so that the values match that name.
      const bool ids = info->m_Threads.m_bIdentifier;
      maltrove::SetDataObjectPairValue(
          dataObject, CComBSTR(ids ? "Pelorin5 Process Thread Indexes" : "Pelorin5 Process Thread Names"), ids, mp, mt);
    } else if (!mp.empty()) {
      const bool ids = info->m_Processes.m_bIdentifier;
      maltrove::SetDataObjectItemValue(dataObject,
                                       CComBSTR(ids ? "Pelorin5 Process Indexes" : "Pelorin5 Process Names"), ids, mp);
    }
    // These entries are written for empty lists too, unlike the pair and item above. The table
    // holds pointers into info's own lists, so it must not outlive info.
    const struct {
      const char16_t* name;
      const PrSamItemList* items;
      int selector;
    } arrays[] = {
        {u"Pr Process Indexes", &mp, kIds}, {u"Pr Process Names", &mp, kNames},
        {u"Pr Thread Names", &mt, kNames},  {u"Pr Thread User Defined", &mt, kFourth},
        {u"Pr Module Indexes", &mm, kIds},  {u"Pr Module Names", &mm, kNames},
        {u"Pr Module IDs", &mm, kIds},      {u"Pr Module Pathes", &mm, kFourth},
    };
    for (const auto& a : arrays) {
      CComBSTR name(a.name);
      maltrove::SetDataObjectValue(dataObject, name, *a.items, a.selector);
    }
  }
  PutText(dataObject, "Targeted To Source View", CString());
  PutText(dataObject, "Module Symbol Id", moduleId ? *moduleId : CString());
  PutText(dataObject, "Module Full Path", *modulePath);
  PutText(dataObject, "TargetAddressRVA", address);
  // The local request reference is given back first, so this function holds none while the data
  // object is being sent.
  request.Release();
  SendDataObject(dataObject);  // nothing of the theme is touched after it
  return true;
}

// The row counts from 0, as MoveToRow expects. A column missing from the rowset does not stop the
// rename: its text is passed on empty.
bool PrSamTheme::UpdateThreadName(unsigned long row, CString* newName) {
  const int id0 = KeyPosition(*this, kKeyPelorinID0);
  const int threadId = KeyPosition(*this, kKeyThreadID);
  const int userDefined = KeyPosition(*this, kKeyThreadUserDefined);
  const int threadName = KeyPosition(*this, kKeyThreadName);
  const int processName = KeyPosition(*this, kKeyProcessName);
  pelorin::oledb::RowsetReader reader;
  if (FAILED(reader.Open(GetThemeRowset())) || !maltrove::MoveToRow(reader, static_cast<ULONG>(row))) return false;
  CString process = Text(reader, processName), key3 = Text(reader, id0), tid = Text(reader, threadId),
          thread = Text(reader, threadName), user = Text(reader, userDefined);
  return DoUpdateThreadName(&process, newName, &key3, &tid, &thread, &user);
}

// The two unnamed parameters are ignored, so the thread is identified to the engine by process
// name, thread name and user-defined name alone. Those three and the new name must be non-null, or
// nothing is sent.
bool PrSamTheme::DoUpdateThreadName(CString* processName, CString* newName, CString*, CString*, CString* threadName,
                                    CString* threadUserDefined) {
  CComPtr<IPrVelmoraRequest2> request = GetVelmoraRequest();
  if (!request || !processName || !newName || !threadName || !threadUserDefined) return false;
  CComBSTR process(processName->GetString()), thread(threadName->GetString()), user(threadUserDefined->GetString()),
      name(newName->GetString());
  return SUCCEEDED(request->RenameThread(process, thread, user, name));
}

// Collects three parallel lists from the selected rows and hands them to the engine in one call.
// With no selection or an unreadable rowset the call is still made, with empty lists.
long PrSamTheme::ReassociateSelectedModules() {
  const int name = KeyPosition(*this, kKeyModuleName);
  const int path = KeyPosition(*this, kKeyModulePath);
  const int mode = KeyPosition(*this, kKeyCodeMode);
  int count = 0;
  ULONG* rows = nullptr;
  GetSelectedRows(count, rows);
  std::unique_ptr<ULONG[]> owned(rows);
  PrSamItemList names, paths, modes;
  pelorin::oledb::RowsetReader reader;
  if (count > 0 && SUCCEEDED(reader.Open(GetThemeRowset()))) {
    for (int i = 0; i < count; ++i) {
      if (!maltrove::MoveToRow(reader, rows[i])) break;  // what was read so far still goes
      // Each row adds one item to each list, even when a column is missing and its text is empty.
      // That keeps the lists equally long, so entry i of each describes the same row.
      names.emplace_back(Text(reader, name), CString());
      paths.emplace_back(Text(reader, path), CString());
      modes.emplace_back(Text(reader, mode), CString());
    }
  }
  // The reader is closed before the engine is asked to change anything, so it does not keep the
  // rowset open during the call.
  reader.Close();
  CComPtr<IPrVelmoraRequest2> request = GetVelmoraRequest();
  if (!request) return E_FAIL;
  CComVariant vNames = maltrove::ItemTextArray(names, kNames);
  CComVariant vPaths = maltrove::ItemTextArray(paths, kNames);
  CComVariant vModes = maltrove::ItemTextArray(modes, kNames);
  return request->ReassociateModules(vNames, vPaths, vModes);
}

// Two payloads are passed on in turn, sfinfo and then the report. Each stays in a unique_ptr until
// the call that takes it has returned, so the early returns free whatever has not been handed
// over.
void PrSamTheme::OpenExcelReport() {
  CWaitCursor wait;
  auto sfinfo = std::make_unique<SFInfo>(&kExcelReportFactoryId);
  sfinfo->m_pTheme = this;
  sfinfo->SetCreateContext(new SFCreateContext(0, 0, true, false, true, nullptr));
  auto report = std::make_unique<PrExcelReportInfo>();
  report->SetRowset(GetThemeRowset());
  report->SetSamRowset(GetThemeVRS());
  int count = 0;
  ULONG* rows = nullptr;
  GetSelectedRows(count, rows);
  std::unique_ptr<ULONG[]> owned(rows);
  // With nothing selected rows is null and the range is empty, which gives an empty vector and a
  // size of 0.
  std::vector<DWORD> copy(rows, rows + (count > 0 ? count : 0));
  report->SetSamSelectedRows(copy.data(), static_cast<int>(copy.size()));

  IUnknown* made = nullptr;
  if (!CreateSamViewIDO(made, nullptr, sfinfo.get())) return;  // no data object: both payloads freed here
  sfinfo.release();                                            // the data object has it (or deleted it)
  CComPtr<IUnknown> holder;
  holder.Attach(made);
  CComQIPtr<IPrDataObject> dataObject(holder.p);
  // If packing fails, the report is still owned here and is freed together with the data object's
  // reference. Only after success is release() right, as it prevents a second delete.
  if (!dataObject || !PackExcelReportInfo2IDO(dataObject, report.get())) return;
  report.release();
  SendDataObject(dataObject);  // nothing of the theme is touched after it
}

// The object is created on first use and kept in the member. A failed creation leaves the member
// null, so the next call tries again.
bool PrSamTheme::InitPrMH() {
  if (!m_pModuleSymbols)
    CoCreateInstance(CLSID_PrMH, nullptr, CLSCTX_ALL, IID_IPrMH, reinterpret_cast<void**>(&m_pModuleSymbols.p));
  return m_pModuleSymbols != nullptr;
}

bool PrSamTheme::GetSymbolIDFromModuleName(CString* moduleName, PrModuleID& id) {
  if (!moduleName || !InitPrMH()) return false;
  CComQIPtr<IPrMH> symbols(m_pModuleSymbols.p);
  DWORD options = 0;
  if (!symbols || FAILED(symbols->GetOptions(&options))) return false;
  // The flag is added to the options just read, so the others survive. It is not taken back
  // afterwards and so stays set on the shared m_pModuleSymbols object.
  symbols->SetOptions(options | kPrMHReadModuleFiles);
  CComBSTR name(moduleName->GetString());
  CComBSTR path;
  DWORD state = 0;
  // The path and the state are outputs the call asks for but nobody here uses; only the id goes
  // back to the caller.
  return SUCCEEDED(symbols->LookupSymbolId(0, 0, name, &path, &id, 1, &state));
}
