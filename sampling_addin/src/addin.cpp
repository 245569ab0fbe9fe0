// The sampling add-in: connection, file opening, raw-file removal and the
// creation of sampling instances.
#include "addin.h"

#include <unistd.h>

#include "MaltroveAI/rules.h"
#include "MaltroveAI/typelib.h"
#include "brevik/component.h"
#include "brevik/datasource.h"
#include "brevik/payload.h"
#include "brevik/presentation.h"
#include "brevik/theme.h"
#include "classlib/services.h"
#include "com/runtime.h"
#include "drilldown.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/datasource.h"
#include "maltrove/module.h"
#include "oleaut/safearray.h"
#include "oleaut/smart.h"
#include "oleaut/typeinfo_dispatch.h"
#include "velmora/interfaces.h"
#include "window/resources.h"
#include "window/winuser.h"

namespace maltroveai {
namespace {

WORD Format(int index) { return PrSamCFFormat::Instance()->GetFormat(index); }

// A failed HasFormat counts as the format being absent, so callers never have to tell an error
// from a missing entry.
bool Has(IPrDataObject* w, int index) {
  LONG n = 0;
  return SUCCEEDED(w->HasFormat(Format(index), &n)) && n > 0;
}

// The loose readers' type tests: a text when the BSTR bit is set, a text
// list when either bit of VT_ARRAY|VT_BSTR is.
bool HoldsText(const VARIANT& v) { return (v.vt & VT_BSTR) != 0; }
// This is a bit test, not a type comparison: VT_BSTR is 8, so VT_DISPATCH (9) passes as well,
// while VT_I4 (3) does not. Readers therefore narrow the type again before they touch the value.
bool HoldsTextList(const VARIANT& v) { return (v.vt & (VT_ARRAY | VT_BSTR)) != 0; }

// The elements of a text list (null elements as ""), or false.
bool ReadTextList(const VARIANT& v, std::vector<CString>* out) {
  // A single text passes HoldsTextList too, so the array bit and the pointer are checked before
  // the bounds are asked for.
  if (!HoldsTextList(v) || !(v.vt & VT_ARRAY) || !v.parray) return false;
  // An empty array has an upper bound one below its lower bound, so the loop does not run and the
  // answer is true with nothing added. Elements are appended to what *out already holds, and those
  // read before a failing element stay there.
  LONG low = 0, high = -1;
  if (FAILED(SafeArrayGetLBound(v.parray, 1, &low)) || FAILED(SafeArrayGetUBound(v.parray, 1, &high))) return false;
  for (LONG i = low; i <= high; ++i) {
    BSTR element = nullptr;
    if (FAILED(SafeArrayGetElement(v.parray, &i, &element))) return false;
    out->emplace_back(oleaut::BstrToUtf8(element).c_str());
    // SafeArrayGetElement hands out a copy of the string, which has to be freed here once it is
    // converted.
    SysFreeString(element);
  }
  return true;
}

// Only an exact VT_BSTR is accepted, because the bit test in HoldsText lets other types through
// whose bstrVal would not be a string. *out is written only on success.
bool ReadText(IPrDataObject* w, int index, std::string* out) {
  CComVariant v;
  if (w->GetData(Format(index), &v) != S_OK || !HoldsText(v) || v.vt != VT_BSTR) return false;
  *out = oleaut::BstrToUtf8(v.bstrVal);
  return true;
}

// True means the entry was a readable list, not that it has elements; an empty array also
// succeeds.
bool ReadFileList(IPrDataObject* w, int index, std::vector<CString>* out) {
  CComVariant v;
  if (w->GetData(Format(index), &v) != S_OK) return false;
  return ReadTextList(v, out);
}

// The raw file list: W's own entry, else the first attached object's.
bool ReadRawList(IPrDataObject* w, std::vector<CString>* out) {
  CComVariant own;
  // An own entry settles the matter: if it exists but is no text list, the answer is false and the
  // attached objects are not tried.
  if (w->GetData(Format(kFmtRawData), &own) == S_OK) return ReadTextList(own, out);
  CComVariant attached;
  LONG count = 0;
  if (FAILED(w->GetAttached(&attached, &count)) || !(attached.vt & VT_ARRAY) || !attached.parray) return false;
  for (LONG i = 0; i < count; ++i) {
    IUnknown* item = nullptr;
    // An element that cannot be fetched or is null is skipped, so one bad attachment does not hide
    // a later one that has the list.
    if (FAILED(SafeArrayGetElement(attached.parray, &i, &item)) || !item) continue;
    CComPtr<IUnknown> hold;
    // SafeArrayGetElement has already added a reference for us; Attach takes it over without
    // adding another, and it is dropped at the end of each round.
    hold.Attach(item);
    CComQIPtr<IPrDataObject> data(item);
    CComVariant entry;
    // The first attached object with a raw-data entry decides, even when that entry turns out not
    // to be a readable list.
    if (data && data->GetData(Format(kFmtRawData), &entry) == S_OK) return ReadTextList(entry, out);
  }
  return false;
}

// The pointer is written straight into out.p without releasing an earlier one, so pass an empty
// CComPtr.
HRESULT NewDataObject(CComPtr<IPrDataObject>& out) {
  return CoCreateInstance(CLSID_PrDataObject, nullptr, 0x17, IID_IPrDataObject, reinterpret_cast<void**>(&out.p));
}

// A window that offers no presentation interface is left alone. The query's reference is given
// back here.
void Activate(CWnd* window) {
  if (ISAMPresentation* presentation = brevik::QueryPresentationInterface(window)) {
    presentation->NotifyActivated();
    presentation->Release();
  }
}

// One row per kind of data the viewer can show: a function that makes the enumerator of its
// formats, and what RegisterCreators registers for it besides the creator (nothing, kind flags, or
// the viewer itself).
struct KindRegistration {
  bool (*formats)(IUnknown*&);
  enum { kNone, kFlags, kViewer } second;
};
const KindRegistration kKinds[] = {
    {GetSAMActivitySDBEnum, KindRegistration::kNone}, {GetSAMActivityResultEnum, KindRegistration::kNone},
    {GetSAMProcessEnum, KindRegistration::kFlags},    {GetSAMDrillDownEnum, KindRegistration::kViewer},
    {GetPrExcelReportEnum, KindRegistration::kFlags}, {GetSAMWorkLoadEnum, KindRegistration::kFlags},
    {GetSAMEventNodeEnum, KindRegistration::kFlags},  {GetSAMSubsetNodeEnum, KindRegistration::kFlags},
};

// A project node type: its name and the two icon numbers handed to the navigator together with
// this module's path.
struct NodeType {
  const char16_t* name;
  LONG icon1, icon2;
};
const NodeType kNodeTypes[] = {
    {u"PrSamplingWorkloadNode", 205, 206},
    {u"PrSamplingEventNode", 212, 211},
    {u"PrSamplingZoomInNode", 210, 209},
};

// Gives an empty pointer when there is no shell, the shell has no service, or the service lacks
// the interface; the caller has to test it.
CComPtr<PrObjectKindService> KindService(IPrShell* shell) {
  CComPtr<IUnknown> object;
  if (!shell || FAILED(shell->GetKindService(&object.p)) || !object) return {};
  return CComQIPtr<PrObjectKindService>(object.p);
}

}  // namespace

SamplingAddin::SamplingAddin() = default;

// Counterpart of InitInstance in OnConnect. OnDisconnect does not call it, so m_Sampling stays
// initialised until this object is destroyed.
SamplingAddin::~SamplingAddin() { m_Sampling.ExitInstance(); }

// IDispatch

HRESULT SamplingAddin::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}
HRESULT SamplingAddin::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  // There is one type description, at index 0. *info is already null here, so a caller that
  // ignores the error finds no stale pointer.
  if (index != 0) return DISP_E_BADINDEX;
  return oleaut::CachedTypeInfo(LIBID_RAVARADIVLib, 1, 0, IID_ISamplingAddin, info);
}
HRESULT SamplingAddin::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  // Names are looked up in the same member table that Invoke dispatches through, so the ids handed
  // out here are the ones Invoke understands.
  return oleaut::TableGetIDsOfNames(SamplingAddinMembers(), names, count, ids);
}
HRESULT SamplingAddin::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                              UINT* argErr) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  // The cast selects the interface that the member table describes; this object has several bases,
  // and the call has to go through that one.
  return oleaut::TableInvoke(SamplingAddinMembers(), static_cast<ISamplingAddin*>(this), id, flags, params, result,
                             argErr);
}

HRESULT SamplingAddin::InterfaceSupportsErrorInfo(REFIID riid) { return riid == IID_ISamplingAddin ? S_OK : S_FALSE; }

HRESULT SamplingAddin::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  // The count stays 0 until the array is filled, so a failed allocation leaves an empty list. On
  // success the five ids, 80 bytes in kPages order, belong to the caller, who frees them with
  // CoTaskMemFree.
  pages->cElems = 0;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * std::size(kPages)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  for (std::size_t i = 0; i < std::size(kPages); ++i) pages->pElems[i] = kPages[i].clsid;
  pages->cElems = static_cast<ULONG>(std::size(kPages));
  return S_OK;
}

HRESULT SamplingAddin::Method8(LONG_PTR, LONG_PTR, LONG_PTR, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return S_OK;
}

HRESULT SamplingAddin::Method11(LONG_PTR, LONG* out) {
  if (!out) return E_POINTER;
  *out = 1120;
  return S_OK;
}

HRESULT SamplingAddin::Event11(LONG_PTR, LONG* out) {
  if (!out) return E_POINTER;
  *out = 0;
  return S_OK;
}

// Connection

HRESULT SamplingAddin::OnConnect() {
  // The registrations below are optional: each one returns quietly when its service or add-in is
  // not there, and connecting still answers S_OK.
  m_Sampling.InitInstance();
  m_ExcelReport.InitInstance();
  RegisterCreators();
  RegisterNodeTypes();
  AddModuleResolution();
  SetModuleShell(Shell());
  SetShell(CComPtr<IPrShell>(Shell()));
  CComBSTR dir;
  // If the shell cannot name the directory, the stored profile directory is left as it was.
  if (SUCCEEDED(Shell()->GetUserProfileDir(&dir))) {
    CString text(oleaut::BstrToUtf8(dir).c_str());
    SetShellUserProfileDir(text);
  }
  SubscribeWorkspace();
  return S_OK;
}

HRESULT SamplingAddin::OnDisconnect(LONG) {
  // The cookie means something only to the connection point that issued it, which is why that
  // point is kept beside it. Both are cleared afterwards, so a second disconnect does not unadvise
  // again.
  if (m_nWorkspaceCookie && m_pWorkspaceSource) m_pWorkspaceSource->Unadvise(m_nWorkspaceCookie);
  m_pWorkspaceSource.Release();
  m_nWorkspaceCookie = 0;
  SetModuleShell(nullptr);
  m_pParentFrame.Release();
  SetShell(CComPtr<IPrShell>());
  return S_OK;
}

// For each row of kKinds, makes the format enumerator and registers this object as the creator for
// those formats, then adds the row's second registration. Without the kind service nothing is
// registered.
void SamplingAddin::RegisterCreators() {
  CComPtr<PrObjectKindService> kinds = KindService(Shell());
  if (!kinds) return;
  IDispatch* creator = static_cast<ISamplingAddin*>(this);
  for (const KindRegistration& kind : kKinds) {
    IUnknown* made = nullptr;
    kind.formats(made);
    CComPtr<IUnknown> hold;
    // The enumerator arrives with a reference of its own, which hold takes over. If none was made,
    // the query below gives null and the row is skipped.
    hold.Attach(made);
    CComQIPtr<IEnumFORMATETC> formats(made);
    if (!formats) continue;
    // The creator is passed as IDispatch with a method name, so the text has to match a name that
    // GetIDsOfNames resolves.
    kinds->RegisterCreator(kViewerProgIdText, formats, creator, u"OnCreateSamplingInstance");
    if (kind.second == KindRegistration::kNone) continue;
    // An enumerator keeps its position, and the first registration may have read it to the end;
    // without the reset the second could see no formats.
    formats->Reset();
    if (kind.second == KindRegistration::kFlags) {
      kinds->SetKindFlags(0x40, formats, kViewerProgIdText);
    } else {
      LPCOLESTR viewers[] = {kViewerProgIdText};
      LONG cookie = 0;
      kinds->RegisterViewers(formats, 1, viewers, &cookie);
    }
  }
}

// Goes from class id to ProgID, from there to the manager's id for the add-in, and then to the
// object. An add-in that is not loaded gives an empty pointer, as does a failure at any step;
// nothing is loaded or created for the caller.
CComPtr<IUnknown> SamplingAddin::FindAddinByClass(REFCLSID clsid) {
  IPrAddinManager* manager = AddinManager();
  if (!manager) return {};
  LPOLESTR progId = nullptr;
  if (FAILED(ProgIDFromCLSID(clsid, &progId)) || !progId) return {};
  CComBSTR id;
  const HRESULT loaded = manager->IsAddinLoaded(CComBSTR(static_cast<LPCOLESTR>(progId)), &id);
  // Freed before the result is tested, so that no return path below leaks it.
  CoTaskMemFree(progId);
  if (loaded != S_OK || !id) return {};
  CComPtr<IUnknown> addin;
  if (FAILED(manager->GetAddin(id, &addin.p))) return {};
  return addin;
}

void SamplingAddin::RegisterNodeTypes() {
  // The navigator gets the module's path to find the icons in; with no path, or one longer than
  // 2048 bytes, no node type is registered.
  const std::string path = ModuleFilePath();
  if (path.empty() || path.size() > 2048) return;
  CComPtr<IUnknown> addin = FindAddinByClass(CLSID_PrProjectNavigator);
  CComQIPtr<PrProjectNavigator> navigator(addin.p);
  if (!navigator) return;
  const CComBSTR module(std::string_view{path});
  for (const NodeType& type : kNodeTypes)
    navigator->RegisterNodeType(CComBSTR(type.name), module, type.icon1, type.icon2,
                                static_cast<IPrNodeHandler*>(this));
}

void SamplingAddin::AddModuleResolution() {
  IPrUIService* ui = UIService();
  if (!ui) return;
  // The command carries the name of the viewer's EditModuleResolution method. Its text is one
  // string of parts ended by newlines, and the two bitmap ids belong to the module named beside
  // them.
  ui->AddCommand(Cookie(), CComBSTR(u"EditModuleResolution"), 0,
                 CComBSTR(u"&Module Resolution\nReassociate Modules\nReassociate Modules\n"),
                 CComBSTR(u"MaltroveAI.dll"), static_cast<LONG>(kIdbModuleResolutionSmall),
                 static_cast<LONG>(kIdbModuleResolutionLarge), CComBSTR(u"Event Ratios"), CComBSTR(u"&Edit"));
}

void SamplingAddin::SubscribeWorkspace() {
  CComPtr<IUnknown> addin = FindAddinByClass(CLSID_WorkspaceMgr);
  CComQIPtr<WorkspaceMgr> workspace(addin.p);
  if (!workspace) return;
  CComPtr<IUnknown> source;
  if (FAILED(workspace->GetEventSource(&source.p)) || !source) return;
  CComQIPtr<IConnectionPointContainer> container(source.p);
  if (!container) return;
  CComPtr<IConnectionPoint> point;
  if (FAILED(container->FindConnectionPoint(IID_IPrWorkspaceEvents, &point.p)) || !point) return;
  DWORD cookie = 0;
  // The members are set only after Advise succeeds, so OnDisconnect finds either a point with a
  // valid cookie or neither. Any failure here just leaves the add-in without workspace events.
  if (FAILED(point->Advise(static_cast<ISamplingAddin*>(this), &cookie))) return;
  m_pWorkspaceSource = point;
  m_nWorkspaceCookie = cookie;
}

HRESULT SamplingAddin::OnFrameCreated(IUnknown* frame) {
  // Both tests matter. m_bTabbed keeps its value after OpenView returns, but the parent frame is
  // released there, so frames created at other times are not prepared for docking.
  if (m_bTabbed && m_pParentFrame) {
    CComQIPtr<IPrChildFrame> child(frame);
    if (child) child->PrepareDock(0);
  }
  return S_OK;
}

// File types

HRESULT SamplingAddin::GetFileTypeCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = FileTypeCount();
  return S_OK;
}

HRESULT SamplingAddin::GetFileType(LONG index, BSTR* extensions, BSTR* description, BSTR* progId) {
  if (!extensions || !description || !progId) return E_POINTER;
  // Out arguments: whatever they held is not ours to free.
  *extensions = *description = *progId = nullptr;
  if (index < 0 || index >= FileTypeCount()) return E_INVALIDARG;
  const FileTypeRow& row = kFileTypes[index];
  HINSTANCE module = window::FindModule(row.module);
  // The strings come from the module the row names, not necessarily this one; if it cannot be
  // found there is nothing to load.
  if (!module) return E_HANDLE;
  char ext[513] = {}, desc[513] = {};
  // LoadStringA answers 0 for a missing string. Both are loaded before any BSTR is allocated, so a
  // failure returns with all three out arguments still null.
  if (LoadStringA(module, static_cast<UINT>(row.extensionsId), ext, 512) <= 0 ||
      LoadStringA(module, static_cast<UINT>(row.descriptionId), desc, 512) <= 0)
    return E_HANDLE;
  *extensions = oleaut::AllocBstrUtf8(ext);
  *description = oleaut::AllocBstrUtf8(desc);
  *progId = oleaut::AllocBstrUtf8(row.progId);
  return S_OK;
}

// Opening files

HRESULT SamplingAddin::OnOpenFile() {
  // OFN_NOCHANGEDIR keeps browsing from changing the process's current directory. Multiple
  // selection is not enabled, so one path comes back.
  CFileDialog dialog(TRUE, "*.sdb", "*.sdb", OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR,
                     "Sampling DataBase (*.sdb)|*.sdb|Sampling data (*.tb3)|*.tb3|All Files (*.*)|*.*||");
  // Cancelling and a failed open both end in S_OK; the result of OpenPaths is dropped here as it
  // is in OpenFile.
  if (dialog.DoModal() == IDOK) OpenPaths({dialog.GetPathName().GetString()});
  return S_OK;
}

HRESULT SamplingAddin::OpenFile(BSTR path) {
  OpenPaths({oleaut::BstrToUtf8(path)});
  return S_OK;
}

HRESULT SamplingAddin::ClaimFile(BSTR path, LONG* claim) {
  if (!claim) return E_POINTER;
  *claim = ClaimOf(oleaut::BstrToUtf8(path));
  return S_OK;
}

// Builds the kind of data object a host would supply, with the files, key and theme filled in, and
// passes it to OnCreateSamplingInstance, so files opened here follow the same route as a host's
// request.
bool SamplingAddin::OpenPaths(const std::vector<std::string>& paths) {
  CWaitCursor wait;
  CComPtr<IPrDataObject> data;
  if (FAILED(NewDataObject(data))) return false;
  auto* info = new PrSamInfo;
  for (const std::string& p : paths) info->m_DBFiles.emplace_back(p.c_str());
  auto* sfinfo = new SFInfo(&kSamplingFactoryId);
  // The result files win when there are any, otherwise the database files count. The reference
  // points into info, so info has to outlive its uses below.
  const std::vector<CString>& list = info->m_ResultFiles.empty() ? info->m_DBFiles : info->m_ResultFiles;
  GetARINIFile(&list);  // named once, the result's settings file exists from now on
  CString keyText = GetARKeyText(&list);
  CreateSamDataSourceCookie(&sfinfo->m_strKey, &keyText, nullptr);
  RestoreDefaultTheme(info, sfinfo);
  // A pack that answers false leaves its payload with us.
  if (!PackSamUIInfo2IDO(data, info)) {
    delete info;
    delete sfinfo;
    return false;
  }
  if (!PackBREVIKInfo2IDO(data, sfinfo)) {
    delete sfinfo;
    return false;
  }
  const std::vector<CString> files(info->m_DBFiles);  // info now belongs to the data object
  if (!PackAR2PrIDO(&files, data) || !AppendSamViewSignature(data, Format(kFmtConsumerNode))) return false;
  // SUCCEEDED also holds for S_FALSE, so true does not prove that a window was opened.
  return SUCCEEDED(OnCreateSamplingInstance(data, nullptr));
}

// Raw-file removal

HRESULT SamplingAddin::ResultRemoved(IUnknown* result, LONG_PTR) {
  // Each missing interface or entry ends the call with S_OK: a result without sampling data simply
  // has no files to remove.
  CComQIPtr<IPrActivityResult> activity(result);
  if (!activity) return S_OK;
  CComPtr<IUnknown> object;
  if (FAILED(activity->GetNamedValues(&object.p)) || !object) return S_OK;
  CComQIPtr<IPrNamedValues> values(object.p);
  if (!values) return S_OK;
  CComVariant entry;
  if (FAILED(values->GetValue(CComVariant(u"Corvane Pelorin Sampling Raw Data"), &entry))) return S_OK;
  std::vector<std::string> targets;
  // The types are compared exactly here, and any other type deletes nothing. A single path never
  // takes its database along, whereas each path of a list does: a list holding "a.tb5" can remove
  // both "a.tb5" and "a.sdb".
  if (entry.vt == VT_BSTR) {
    targets = RemovalTargets(oleaut::BstrToUtf8(entry.bstrVal), false);
  } else if (entry.vt == (VT_ARRAY | VT_BSTR)) {
    std::vector<CString> paths;
    // Targets are collected in full before the first deletion, so a list that fails halfway
    // deletes nothing.
    if (!ReadTextList(entry, &paths)) return S_OK;
    for (const CString& p : paths) {
      std::vector<std::string> some = RemovalTargets(p.GetString(), true);
      targets.insert(targets.end(), some.begin(), some.end());
    }
  }
  for (const std::string& t : targets) unlink(t.c_str());  // a failed deletion is not reported
  return S_OK;
}

// Creating sampling instances

HRESULT SamplingAddin::OnCreateSamplingInstance(IUnknown* dataObject, IUnknown*) {
  CComQIPtr<IPrDataObject> w(dataObject);
  if (!w) return E_FAIL;
  // The flags are taken once from the object as it arrived. They still describe that object after
  // w is replaced by a subset.
  const bool ui = Has(w, kFmtUIInternalData), raw = Has(w, kFmtRawData), workload = Has(w, kFmtWorkload),
             db = Has(w, kFmtDBData), excel = Has(w, kFmtExcelReport), marks = Has(w, kFmtMarksDataFilename),
             range = Has(w, kFmtMarksIndexRange), event = Has(w, kFmtCPUEventData);
  bool view = ui;
  std::unique_ptr<PrSamInfo> info;
  // Points at one of the file lists inside info, so it is valid only while that PrSamInfo lives.
  const std::vector<CString>* chosen = nullptr;
  CString second;
  bool withSecond = false;

  // Reports through info rather than its return value: if the list cannot be read, info stays
  // empty and the callers stop. With the result files cleared, chosen ends up at the database
  // files.
  auto fromDatabase = [&](IPrDataObject* source) -> HRESULT {
    std::vector<CString> files;
    if (!ReadFileList(source, kFmtDBData, &files)) return S_OK;
    info = std::make_unique<PrSamInfo>();
    info->m_DBFiles = std::move(files);
    info->m_ResultFiles.clear();
    chosen = info->m_ResultFiles.empty() ? &info->m_DBFiles : &info->m_ResultFiles;
    return S_OK;
  };

  // Tested first and without looking at ui, because a marks range asks for a new subset even when
  // the object already carries UI data.
  if (raw && marks && range) {
    CComPtr<IPrDataObject> subset;
    if (TimeRangeDrillDown(w, *this, subset) != S_OK) return S_FALSE;
    if (!subset) return S_OK;
    // From here on the subset stands in for the original, so the completion below copies from it
    // and the view shows only the chosen range.
    w = subset.p;
    fromDatabase(w);
    if (!info) return S_OK;
  } else if (workload && !raw && !ui) {
    std::string file;
    if (!ReadText(w, kFmtWorkload, &file)) return S_FALSE;
    info = std::make_unique<PrSamInfo>();
    info->m_ResultFiles.emplace_back(file.c_str());
    chosen = &info->m_ResultFiles;
  } else if (raw && !ui) {
    std::vector<CString> files;
    if (!ReadRawList(w, &files)) return S_FALSE;
    info = std::make_unique<PrSamInfo>();
    info->m_DBFiles.clear();
    info->m_ResultFiles = std::move(files);
    chosen = info->m_ResultFiles.empty() ? &info->m_DBFiles : &info->m_ResultFiles;
  } else if (db && !ui) {
    fromDatabase(w);
    if (!info) return S_OK;
  } else if (event && !ui) {
    std::string text, file, name;
    if (!ReadText(w, kFmtCPUEventData, &text) || !SplitEventText(text, &file, &name)) return S_FALSE;
    info = std::make_unique<PrSamInfo>();
    info->m_DBFiles.emplace_back(file.c_str());
    info->m_ResultFiles.clear();
    info->m_strSelectedEvent = name.c_str();
    chosen = &info->m_DBFiles;
    // The event name goes into the data source key as well, along with the file:
    // "run.sdb;Clockticks" gives the file "run.sdb" and the second text "Clockticks".
    second = name.c_str();
    withSecond = true;
  }

  if (info) {
    // Completion: the key covers the whole list, so two results sharing a
    // settings file (same first file and count) never share a data source.
    auto sfinfo = std::make_unique<SFInfo>(&kSamplingFactoryId);
    GetARINIFile(chosen);
    CString keyText = GetARKeyText(chosen);
    CreateSamDataSourceCookie(&sfinfo->m_strKey, &keyText, withSecond ? &second : nullptr);
    RestoreDefaultTheme(info.get(), sfinfo.get());
    CComPtr<IPrDataObject> completed;
    if (FAILED(NewDataObject(completed))) return E_FAIL;
    // The new object is filled from w first and the payloads are packed on top, so they are added
    // to the copy and not to the caller's object.
    completed->FillFrom(w, 0);
    if (!PackSamUIInfo2IDO(completed, info.get())) return E_FAIL;
    // Release only after the pack has succeeded: earlier, a failure would leak the info; without
    // it, both the pointer and the data object would delete it.
    info.release();  // the data object's now
    if (!PackBREVIKInfo2IDO(completed, sfinfo.get())) return E_FAIL;
    sfinfo.release();
    w = completed.p;
    view = true;
  }
  // An Excel report opens a view even without sampling info. An object with none of the known
  // formats is accepted and ignored.
  if (view || excel) return OpenView(w);
  return S_OK;
}

// Decides how the window is to be docked, tries to reuse what is already open, and only then opens
// a new child frame.
HRESULT SamplingAddin::OpenView(IPrDataObject* w) {
  // The tabbed decision. The descriptor is lent by W, which stays alive.
  bool newWindow = false;
  bool hasInfo = false;
  // Clears what an earlier open left behind, so an object without sampling info is not docked to
  // an old parent.
  m_pParentFrame.Release();
  m_bTabbed = false;
  if (const PrSamInfo* info = GetSamUIInfoFromIDO(w)) {
    hasInfo = true;
    // With a nonzero m_nReuseFirst, m_bTabbed is set but no parent frame is looked up, so the
    // docking steps below do not run. Otherwise the saved setting decides, and the parent comes
    // from the handle in m_nReuseSecond.
    newWindow = info->m_nReuseFirst != 0;
    if (newWindow) {
      m_bTabbed = true;
    } else {
      bool tabbed = false;
      SerializeTabbedWindowState(tabbed, false);
      m_bTabbed = tabbed;
      if (tabbed) m_pParentFrame = CComPtr<IUnknown>(FrameOfHandle(info->m_nReuseSecond).p);
    }
  }

  const SFInfo* sfinfo = GetBREVIKInfoFromIDO(w);
  if (SFCreateContext* context = sfinfo ? sfinfo->GetCreateContext() : nullptr) {
    // The attempts run in this order and stop at the first that answers true, which means the
    // request is dealt with and no frame is opened. The last is barred when there is no sampling
    // info or a new window was asked for.
    if (ReuseRunningWindow(w, context) || CreateOnGivenTheme(w, context) ||
        ReuseLivePresentation(w, context, !hasInfo || newWindow)) {
      m_pParentFrame.Release();
      return S_OK;
    }
  }

  OpenRequest request(this, w);
  if (!request.IsReady()) {
    MessageBoxA(nullptr, "Unable to open window", "Info", MB_OK);
    return S_OK;
  }
  // m_pParentFrame has to stay set until docking is done, since both OnFrameCreated and DockAsTab
  // depend on it.
  FrameSink* sink = OpenChildFrame(this, kViewerProgIdText, u"Pelorin Analyzer Sampling - [Opening...]", 0, 0x10,
                                   request.Sink(), true);
  // No frame, no sink: nothing to dock.
  if (sink && m_bTabbed && m_pParentFrame) DockAsTab(m_pParentFrame, sink);
  m_pParentFrame.Release();
  ReleaseSink(sink);
  return S_OK;
}

// Needs the context's flag, a running data source for w, and a presentation from that source; if
// one is missing it answers false and OpenView goes on to the next attempt.
bool SamplingAddin::ReuseRunningWindow(IPrDataObject* w, SFCreateContext* context) {
  if (!context->m_bAnySourceOfFactory) return false;
  SFDataSource* source = SFComponentRepository::Instance()->m_RunningTable.FindSFDataSource(w);
  if (!source) return false;
  CWnd* window = source->QueryPresentation(context, false, w, nullptr);
  if (!window) return false;
  // A theme that is no longer live has nothing to update.
  if (SFTheme* theme = source->SearchLivedTheme(context->m_nThemeIndex)) theme->DoUpdate(w, 0, nullptr);
  Activate(window);
  return true;
}

bool SamplingAddin::CreateOnGivenTheme(IPrDataObject* w, SFCreateContext* context) {
  if (!context->m_bCreateOnTheme) return false;
  SFDataSource* source = SFComponentRepository::Instance()->m_RunningTable.FindSFDataSource(w);
  if (!source) return false;
  SFTheme* theme = source->GetFirstLivedTheme();
  if (!theme) return false;
  // A live theme is enough for true: if it has no last active view, nothing is activated and still
  // no new window opens.
  if (CWnd* view = theme->GetLastActiveView()) Activate(view);
  return true;
}

bool SamplingAddin::ReuseLivePresentation(IPrDataObject* w, SFCreateContext* context, bool noReuse) {
  // A theme index of -1 names no theme, so there is nothing to search for.
  if (!context->m_bSearchLive || context->m_nThemeIndex == -1 || noReuse) return false;
  SFDataSource* source = SFComponentRepository::Instance()->m_RunningTable.FindSFDataSource(w);
  if (!source) return false;
  SFTheme* theme = source->SearchLivedTheme(context->m_nThemeIndex);
  CWnd* view = theme ? theme->GetLastActiveView() : nullptr;
  if (!view) return false;
  // The view comes to the front only if the theme took the update. The answer is true either way,
  // so a refused update does not open a second window.
  if (theme->DoUpdate(w, 0, nullptr)) Activate(view);
  return true;
}

}  // namespace maltroveai
