// The host stand-in's shell and the services and add-ins reached through it:
// user-interface service, progress meters, add-in manager, object-kind
// service, project navigator, workspace manager, project tree and the
// utilities add-in. Every call is recorded in the shell's record.
#include <cstdio>
#include <mutex>
#include <string>

#include "com/connection.h"
#include "com/object.h"
#include "com/runtime.h"
#include "host/dispatch_stub.h"
#include "internal.h"
#include "oleaut/smart.h"
#include "os/clipboard.h"

namespace host {

// Plays the host's shell through COM objects that log into one shared ShellRecord and take their
// answers from it. CreateShell makes the Shell, which gives out the user-interface service, the
// add-in manager and the kind service; the manager finds add-ins through HostAddins, shared by
// everything one shell hands out. Most methods pass through Note first and stop when it returns
// anything but S_OK, which is how a test forces a failure. MatchKind and OpenByKind later use the
// creators that the kind service stored in the record.
HRESULT ShellRecord::Note(const char* object, int slot, std::vector<std::string> args) {
  // The call is logged before the failure lookup, so a call that is made to fail still appears in
  // the transcript.
  transcript.push_back(HostCall{object, slot, std::move(args)});
  // Keys join the object name and slot with a dot: an entry "PrShell.7" decides what GetUIService
  // returns. Callers compare with S_OK, so even a success code such as S_FALSE ends the call
  // early.
  auto it = failures.find(std::string(object) + "." + std::to_string(slot));
  return it == failures.end() ? S_OK : it->second;
}

std::vector<HostCall> ShellRecord::CallsOf(const std::string& object) const {
  std::vector<HostCall> out;
  for (const HostCall& c : transcript)
    if (c.object == object) out.push_back(c);
  return out;
}

namespace detail {

std::string Text(BSTR text) { return oleaut::BstrToUtf8(text); }
std::string Text(LPCOLESTR text) {
  if (!text) return std::string();
  std::u16string_view view(text);
  // BstrToUtf8 needs a real BSTR with its length prefix, which a plain string lacks, so a
  // temporary one is made and freed here.
  BSTR b = oleaut::AllocBstr(view);
  std::string out = oleaut::BstrToUtf8(b);
  SysFreeString(b);
  return out;
}
std::string Text(LONG_PTR number) { return std::to_string(number); }
// Only presence is recorded, as an address would differ from run to run and make transcripts
// impossible to compare.
std::string Object(const void* object) { return object ? "object" : "null"; }

std::vector<WORD> FormatsOf(IEnumFORMATETC* formats) {
  std::vector<WORD> out;
  if (!formats) return out;
  // The enumerator belongs to the caller and may be partly read, so it is rewound first; the
  // rewind after the loop lets the next reader start from the beginning.
  formats->Reset();
  FORMATETC f{};
  ULONG got = 0;
  while (formats->Next(1, &f, &got) == S_OK && got == 1) out.push_back(f.cfFormat);
  formats->Reset();
  return out;
}

}  // namespace detail

namespace {

using detail::Object;
using detail::Text;

#define PAD(n) \
  HRESULT Slot##n() override { return E_NOTIMPL; }

std::string FormatsText(const std::vector<WORD>& formats) {
  std::string out;
  for (WORD f : formats) {
    char name[256] = {};
    // A format for which no name is returned is written as its decimal number, so format 13
    // without a name followed by one named "X" gives "13,X".
    if (GetClipboardFormatName(f, name, sizeof name) <= 0) std::snprintf(name, sizeof name, "%u", f);
    if (!out.empty()) out += ",";
    out += name;
  }
  return out;
}

class ProgressMeter : public com::ObjectRoot, public NoDispatch<IPrProgressMeter> {
 public:
  using Interfaces = com::InterfaceTable<ProgressMeter, IPrProgressMeter, com::Via<IDispatch, IPrProgressMeter>>;
  // The meter keeps its index in the record's list and not a pointer, so it still finds its entry
  // after more meters are appended. Entries must therefore not be removed or reordered while
  // meters are in use.
  ProgressMeter(std::shared_ptr<ShellRecord> record, std::size_t index) : record_(std::move(record)), index_(index) {}
  // clang-format off
  PAD(8)
  // clang-format on
  HRESULT SetPosition(LONG position) override {
    record_->meters[index_].positions.push_back(position);
    return S_OK;
  }
  HRESULT End() override {
    record_->meters[index_].ended = true;
    return S_OK;
  }

 private:
  std::shared_ptr<ShellRecord> record_;
  std::size_t index_;
};

class UIService : public com::ObjectRoot, public NoDispatch<IPrUIService> {
 public:
  using Interfaces = com::InterfaceTable<UIService, IPrUIService, com::Via<IDispatch, IPrUIService>>;
  explicit UIService(std::shared_ptr<ShellRecord> record) : record_(std::move(record)) {}
  // clang-format off
  PAD(8) PAD(9)
      // clang-format on
      HRESULT AddCommand(LONG cookie, BSTR name, LONG flags, BSTR menuText, BSTR module, LONG smallBitmap,
                         LONG largeBitmap, BSTR group, BSTR menu) override {
    return record_->Note("PrUIService", 7,
                         {Text(cookie), Text(name), Text(flags), Text(menuText), Text(module), Text(smallBitmap),
                          Text(largeBitmap), Text(group), Text(menu)});
  }
  HRESULT CreateChildFrame(LONG cookie, IUnknown** frame) override {
    if (frame) *frame = nullptr;
    // Logged before the output pointer is tested, so a call with a null `frame` still leaves its
    // trace; CreateProgressMeter tests its pointer first and logs nothing in that case.
    if (HRESULT hr = record_->Note("PrUIService", 10, {Text(cookie)}); hr != S_OK) return hr;
    if (!frame) return E_POINTER;
    return detail::NewFrame(record_, cookie, frame);
  }
  HRESULT CreateProgressMeter(LPCWSTR title, LONG low, LONG high, IPrProgressMeter** meter) override {
    if (!meter) return E_POINTER;
    *meter = nullptr;
    if (HRESULT hr = record_->Note("PrUIService", 11, {Text(title), Text(low), Text(high)}); hr != S_OK) return hr;
    // A refused meter stays in the transcript but gets no entry in `meters`, so that list holds
    // only requests that got past this test.
    if (record_->refuseMeters) return E_FAIL;
    // The entry must exist before the meter object is made, because the meter is given the index
    // of the last one: the first meter gets 0. A null title is stored as empty text.
    record_->meters.push_back(ProgressRecord{title ? std::u16string(title) : std::u16string(), low, high, {}, false});
    return com::Object<ProgressMeter>::CreateInstance(IID_IPrProgressMeter, reinterpret_cast<void**>(meter), record_,
                                                      record_->meters.size() - 1);
  }

 private:
  std::shared_ptr<ShellRecord> record_;
};

class AnalyzerUtils : public com::ObjectRoot, public NoDispatch<IPrAnalyzerUtils> {
 public:
  using Interfaces = com::InterfaceTable<AnalyzerUtils, IPrAnalyzerUtils, com::Via<IDispatch, IPrAnalyzerUtils>>;
  explicit AnalyzerUtils(std::shared_ptr<ShellRecord> record) : record_(std::move(record)) {}
  HRESULT Method1() override { return Note(1); }
  HRESULT Method2() override { return Note(2); }
  HRESULT Method3() override { return Note(3); }
  HRESULT Method4() override { return Note(4); }
  HRESULT Method5() override { return Note(5); }
  HRESULT Method6() override { return Note(6); }
  HRESULT CopyActiveView() override {
    // Counted before Note, so the request is included even when the record makes the call fail.
    ++record_->copyRequests;
    return Note(7);
  }
  HRESULT Method8(LONG_PTR a, LONG_PTR b) override { return Note(8, a, b); }
  HRESULT Method9(LONG_PTR a, LONG_PTR b) override { return Note(9, a, b); }
  HRESULT Method10(LONG_PTR a, LONG_PTR b) override { return Note(10, a, b); }
  HRESULT Method11(LONG_PTR a, LONG_PTR b) override { return Note(11, a, b); }
  HRESULT Method12(LONG_PTR a, LONG_PTR b) override { return Note(12, a, b); }
  HRESULT Method13(LONG_PTR a, LONG_PTR b) override { return Note(13, a, b); }
  HRESULT GetCopyState(LONG reserved, LONG* flags) override {
    // This method has its own slot, 20, and calls the record directly instead of going through the
    // helpers that add 6 to a method number.
    if (HRESULT hr = record_->Note("PrAnalyzerUtils", 20, {Text(reserved)}); hr != S_OK) return hr;
    if (!flags) return E_POINTER;
    *flags = record_->copyFlags;
    return S_OK;
  }

 private:
  // Method m is slot m + 6.
  HRESULT Note(int method) { return record_->Note("PrAnalyzerUtils", method + 6); }
  HRESULT Note(int method, LONG_PTR a, LONG_PTR b) {
    return record_->Note("PrAnalyzerUtils", method + 6, {Text(a), Text(b)});
  }
  std::shared_ptr<ShellRecord> record_;
};

class KindService : public com::ObjectRoot, public PrObjectKindService {
 public:
  using Interfaces = com::InterfaceTable<KindService, PrObjectKindService>;
  explicit KindService(std::shared_ptr<ShellRecord> record) : record_(std::move(record)) {}
  HRESULT RegisterCreator(LPCOLESTR viewer, IEnumFORMATETC* formats, IDispatch* creator, LPCOLESTR method) override {
    // Read before Note because the transcript shows the format list; a null enumerator gives an
    // empty one.
    std::vector<WORD> list = detail::FormatsOf(formats);
    if (HRESULT hr =
            record_->Note("PrObjectKindService", 4, {Text(viewer), FormatsText(list), Object(creator), Text(method)});
        hr != S_OK)
      return hr;
    // Checked after logging, so an incomplete registration is visible in the transcript but never
    // reaches `creators`. The viewer is optional and is stored as empty text when null.
    if (!formats || !creator || !method) return E_POINTER;
    record_->creators.push_back(
        KindCreator{std::move(list), viewer ? viewer : u"", CComPtr<IDispatch>(creator), method});
    return S_OK;
  }
  HRESULT RegisterViewers(IEnumFORMATETC* formats, LONG count, LPCOLESTR* progIds, LONG* cookie) override {
    if (cookie) *cookie = 0;
    std::vector<WORD> list = detail::FormatsOf(formats);
    std::vector<std::string> args{FormatsText(list), Text(count)};
    std::vector<std::u16string> ids;
    // The transcript gets the count as passed, followed by the ProgIDs actually read. A null array
    // or a count of zero or less reads none, and a null entry is kept as empty text so positions
    // still match the caller's array.
    for (LONG i = 0; progIds && i < count; ++i) {
      args.push_back(Text(progIds[i]));
      ids.emplace_back(progIds[i] ? progIds[i] : u"");
    }
    if (HRESULT hr = record_->Note("PrObjectKindService", 6, std::move(args)); hr != S_OK) return hr;
    if (!formats || !cookie) return E_POINTER;
    // The cookie is the list's size after the addition, so the first registration gets 1 and 0 is
    // left to mean that none was made.
    record_->viewers.emplace_back(std::move(list), std::move(ids));
    *cookie = static_cast<LONG>(record_->viewers.size());
    return S_OK;
  }
  HRESULT SetKindFlags(LONG flags, IEnumFORMATETC* formats, LPCOLESTR viewer) override {
    return record_->Note("PrObjectKindService", 8,
                         {Text(static_cast<LONG_PTR>(flags)), FormatsText(detail::FormatsOf(formats)), Text(viewer)});
  }

 private:
  std::shared_ptr<ShellRecord> record_;
};

class Navigator : public com::ObjectRoot, public NoDispatch<PrProjectNavigator> {
 public:
  using Interfaces = com::InterfaceTable<Navigator, PrProjectNavigator, com::Via<IDispatch, PrProjectNavigator>>;
  explicit Navigator(std::shared_ptr<ShellRecord> record) : record_(std::move(record)) {}
  HRESULT RegisterNodeType(BSTR type, BSTR module, LONG icon1, LONG icon2, IUnknown* handler) override {
    return record_->Note("PrProjectNavigator", 8,
                         {Text(type), Text(module), Text(icon1), Text(icon2), Object(handler)});
  }

 private:
  std::shared_ptr<ShellRecord> record_;
};

class Workspace : public com::ObjectRoot, public NoDispatch<WorkspaceMgr>, public com::ConnectionPointContainer {
 public:
  using Interfaces =
      com::InterfaceTable<Workspace, WorkspaceMgr, com::Via<IDispatch, WorkspaceMgr>, IConnectionPointContainer>;
  explicit Workspace(std::shared_ptr<ShellRecord> record)
      : record_(std::move(record)), point_(static_cast<WorkspaceMgr*>(this), this, IID_IPrWorkspaceEvents) {
    // The container must know the point before a client can find it, so this is done during
    // construction.
    AddConnectionPoint(&point_);
  }
  // Drops the sinks that are still connected when the object goes, so clients that never
  // disconnected do not stay referenced.
  void FinalRelease() { point_.UnadviseAll(); }
  HRESULT GetEventSource(IUnknown** source) override {
    if (source) *source = nullptr;
    if (HRESULT hr = record_->Note("WorkspaceMgr", 7); hr != S_OK) return hr;
    if (!source) return E_POINTER;
    // The caller's IUnknown pointer is in fact the IConnectionPointContainer interface of this
    // same object, with a reference added by QueryInterface.
    return static_cast<WorkspaceMgr*>(this)->QueryInterface(IID_IConnectionPointContainer,
                                                            reinterpret_cast<void**>(source));
  }
  HRESULT RegisterNode(IUnknown* node, IPrCaptionProvider* provider) override {
    if (HRESULT hr = record_->Note("WorkspaceMgr", 8, {Object(node), Object(provider)}); hr != S_OK) return hr;
    // The record takes a counted reference, and the same node may be listed more than once.
    record_->registeredNodes.emplace_back(node);
    return S_OK;
  }
  HRESULT UnregisterNode(IUnknown* node, IPrCaptionProvider* provider) override {
    if (HRESULT hr = record_->Note("WorkspaceMgr", 9, {Object(node), Object(provider)}); hr != S_OK) return hr;
    auto& nodes = record_->registeredNodes;
    for (auto it = nodes.begin(); it != nodes.end(); ++it)
      if (it->p == node) {
        nodes.erase(it);
        break;
      }
    return S_OK;
  }
  HRESULT FireResultRemoved(IUnknown* result) {
    point_.ForEachSink([&](IUnknown* sink) {
      // A sink that does not answer the events interface is skipped.
      CComQIPtr<IPrWorkspaceEvents> events(sink);
      if (events) events->ResultRemoved(result, 0);
    });
    return S_OK;
  }

 private:
  std::shared_ptr<ShellRecord> record_;
  com::ConnectionPoint point_;
};

class ProjectTree : public com::ObjectRoot, public NoDispatch<PrProjectTree> {
 public:
  using Interfaces = com::InterfaceTable<ProjectTree, PrProjectTree, com::Via<IDispatch, PrProjectTree>>;
  explicit ProjectTree(std::shared_ptr<ShellRecord> record) : record_(std::move(record)) {}
  HRESULT CreateNode(BSTR type, BSTR name, IUnknown** node) override {
    if (node) *node = nullptr;
    if (HRESULT hr = record_->Note("PrProjectTree", 31, {Text(type), Text(name)}); hr != S_OK) return hr;
    if (!node) return E_POINTER;
    CComPtr<IPrDataObject> data;
    HRESULT hr = CreateDataObject(&data.p);
    if (FAILED(hr)) return hr;
    // The node keeps its type and name where a reader of its data finds them.
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = type;
    data->PutDataByName(CComBSTR(u"PrNodeType"), v);
    v.bstrVal = name;
    data->PutDataByName(CComBSTR(u"PrNodeName"), v);
    // Gives the caller its own reference, which keeps the node alive when the local pointer is
    // released on return.
    return data->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(node));
  }
  HRESULT SetNodeValue(BSTR formatName, VARIANT value, IUnknown* node) override {
    if (HRESULT hr = record_->Note("PrProjectTree", 33, {Text(formatName), Object(node)}); hr != S_OK) return hr;
    // A null node and one that is not a data object both end here as E_INVALIDARG.
    CComQIPtr<IPrDataObject> data(node);
    if (!data) return E_INVALIDARG;
    return data->PutDataByName(formatName, value);
  }
  HRESULT LinkNode(IUnknown* node, IUnknown* parent) override {
    if (HRESULT hr = record_->Note("PrProjectTree", 34, {Object(node), Object(parent)}); hr != S_OK) return hr;
    if (!node) return E_POINTER;
    // Both ends are held by counted references. A null parent is accepted and stored as null,
    // while the node itself is required.
    record_->links.emplace_back(CComPtr<IUnknown>(node), CComPtr<IUnknown>(parent));
    return S_OK;
  }

 private:
  std::shared_ptr<ShellRecord> record_;
};

// The host's own add-ins of one shell, made on first request.
struct HostAddins {
  std::shared_ptr<ShellRecord> record;
  CComPtr<IUnknown> navigator, workspace, tree, kinds;

  template <class T>
  HRESULT Get(CComPtr<IUnknown>& slot, IUnknown** out) {
    // An object is made once and kept, so later requests return the same one and state such as the
    // workspace's event sinks is shared. A failed creation leaves the slot empty and the next
    // request tries again.
    if (!slot) {
      HRESULT hr = com::Object<T>::CreateInstance(IID_IUnknown, reinterpret_cast<void**>(&slot.p), record);
      if (FAILED(hr)) return hr;
    }
    return slot.CopyTo(out);
  }
  // The add-in of a ProgID: S_FALSE when it is not one of the host's.
  HRESULT Find(const std::u16string& progId, IUnknown** out) {
    // Tested before the slots, so an add-in marked absent fails even if it was created earlier,
    // and so does an ID that is not the host's own.
    if (record->absent.count(progId)) return E_FAIL;
    if (progId == kNavigatorProgId) return Get<Navigator>(navigator, out);
    if (progId == kWorkspaceProgId) return Get<Workspace>(workspace, out);
    if (progId == kProjectTreeProgId) return Get<ProjectTree>(tree, out);
    return S_FALSE;
  }
};

class AddinManager : public com::ObjectRoot, public NoDispatch<IPrAddinManager>, public IPrAddinLocator {
 public:
  using Interfaces =
      com::InterfaceTable<AddinManager, IPrAddinManager, com::Via<IDispatch, IPrAddinManager>, IPrAddinLocator>;
  explicit AddinManager(std::shared_ptr<HostAddins> addins) : addins_(std::move(addins)) {}
  HRESULT Slot3() override { return E_NOTIMPL; }
  HRESULT GetAddin(BSTR addinId, IUnknown** addin) override {
    if (!addin) return E_POINTER;
    *addin = nullptr;
    std::u16string id(oleaut::BstrView(addinId));
    ShellRecord& record = *addins_->record;
    if (HRESULT hr = record.Note("PrAddinManager", 7, {Text(addinId)}); hr != S_OK) return hr;
    // Reached only when Note returned S_OK, so `asked` leaves out lookups that were made to fail,
    // while the transcript has them.
    record.asked.push_back(id);
    HRESULT hr = addins_->Find(id, addin);
    if (hr != S_FALSE) return hr;
    // For IDs that are not the host's, being listed as loaded is not enough: only the utilities
    // add-in can be made here. It is a new object on each request, but its calls go to the same
    // record.
    if (!record.loaded.count(id) || id != kAnalyzerUtilsProgId) return E_FAIL;
    return com::Object<AnalyzerUtils>::CreateInstance(IID_IUnknown, reinterpret_cast<void**>(addin), addins_->record);
  }
  HRESULT IsAddinLoaded(BSTR progId, BSTR* addinId) override {
    if (addinId) *addinId = nullptr;
    std::u16string id(oleaut::BstrView(progId));
    ShellRecord& record = *addins_->record;
    if (HRESULT hr = record.Note("PrAddinManager", 8, {Text(progId)}); hr != S_OK) return hr;
    record.asked.push_back(id);
    const bool host = id == kNavigatorProgId || id == kWorkspaceProgId || id == kProjectTreeProgId;
    // The host's own add-ins count as loaded unless marked absent; others count only when listed
    // in `loaded`. Asking never creates an add-in, and unlike GetAddin this answers S_OK for
    // whatever ID is listed.
    const bool loaded = host ? !record.absent.count(id) : record.loaded.count(id) > 0;
    if (!loaded) return S_FALSE;
    if (addinId) *addinId = oleaut::AllocBstr(id);
    return S_OK;
  }
  HRESULT FindAddin(REFCLSID clsid, IUnknown** addin) override {
    if (addin) *addin = nullptr;
    LPOLESTR text = nullptr;
    StringFromCLSID(clsid, &text);
    // The cast selects the overload for plain strings: the text from StringFromCLSID is not a BSTR
    // and has no length prefix to read.
    HRESULT hr = addins_->record->Note("PrAddinLocator", 4, {Text(static_cast<LPCOLESTR>(text))});
    CoTaskMemFree(text);
    if (hr != S_OK) return hr;
    if (!addin) return E_POINTER;
    const char16_t* id = clsid == CLSID_PrProjectNavigator ? kNavigatorProgId
                         : clsid == CLSID_WorkspaceMgr     ? kWorkspaceProgId
                         : clsid == CLSID_PrProjectTree    ? kProjectTreeProgId
                                                           : nullptr;
    if (!id) return E_FAIL;
    hr = addins_->Find(id, addin);
    // S_FALSE is a success code, so passing it on would let a caller testing with SUCCEEDED use a
    // null pointer.
    return hr == S_FALSE ? E_FAIL : hr;
  }

 private:
  std::shared_ptr<HostAddins> addins_;
};

// Answered by this stand-in's shells only.
inline constexpr IID kOwnShell = MakeGuid("{867467CF-9D88-11D1-9ED8-00AA00098B9C}");

class Shell : public com::ObjectRoot, public NoDispatch<IPrShell> {
 public:
  using Interfaces =
      com::InterfaceTable<Shell, IPrShell, com::Via<IDispatch, IPrShell>, com::AnswerAs<&kOwnShell, IPrShell>>;
  explicit Shell(std::shared_ptr<ShellRecord> record)
      : record_(record), addins_(std::make_shared<HostAddins>(HostAddins{std::move(record), {}, {}, {}, {}})) {}
  // clang-format off
  PAD(10) PAD(11) PAD(12)
      // clang-format on
      HRESULT GetUIService(IPrUIService** service) override {
    if (service) *service = nullptr;
    if (HRESULT hr = record_->Note("PrShell", 7); hr != S_OK) return hr;
    if (!service) return E_POINTER;
    return com::Object<UIService>::CreateInstance(IID_IPrUIService, reinterpret_cast<void**>(service), record_);
  }
  HRESULT GetAddinManager(IPrAddinManager** manager) override {
    if (manager) *manager = nullptr;
    if (HRESULT hr = record_->Note("PrShell", 8); hr != S_OK) return hr;
    if (!manager) return E_POINTER;
    // Each request makes a new manager, but all of them share this shell's HostAddins and so
    // return the same navigator, workspace and tree.
    return com::Object<AddinManager>::CreateInstance(IID_IPrAddinManager, reinterpret_cast<void**>(manager), addins_);
  }
  HRESULT GetKindService(IUnknown** service) override {
    if (service) *service = nullptr;
    if (HRESULT hr = record_->Note("PrShell", 9); hr != S_OK) return hr;
    if (!service) return E_POINTER;
    return addins_->Get<KindService>(addins_->kinds, service);
  }
  HRESULT GetUserProfileDir(BSTR* dir) override {
    if (dir) *dir = nullptr;
    if (HRESULT hr = record_->Note("PrShell", 13); hr != S_OK) return hr;
    if (!dir) return E_POINTER;
    // An empty directory means there is no profile. The test also has to come before `back()`,
    // which is undefined on an empty string.
    if (record_->profileDir.empty()) return E_FAIL;
    std::u16string text = record_->profileDir;
    // The result ends in a slash, so callers can append a file name directly: "/tmp/p" becomes
    // "/tmp/p/", and "/tmp/p/" is left alone.
    if (text.back() != u'/') text += u'/';
    *dir = oleaut::AllocBstr(text);
    return *dir ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT FireResultRemoved(IUnknown* result) {
    CComPtr<IUnknown> workspace;
    // Creates the workspace if nobody has asked for it yet, in which case there are no sinks to
    // tell. Nothing is logged, as this is the host acting and not an add-in calling.
    HRESULT hr = addins_->Find(kWorkspaceProgId, &workspace.p);
    if (FAILED(hr)) return hr;
    // The downcast holds because only a Workspace is ever put in that slot. The temporary smart
    // pointer is gone after this statement; `workspace` keeps the object alive for the call.
    auto* object = static_cast<Workspace*>(static_cast<WorkspaceMgr*>(CComQIPtr<WorkspaceMgr>(workspace).get()));
    return object->FireResultRemoved(result);
  }

 private:
  std::shared_ptr<ShellRecord> record_;
  std::shared_ptr<HostAddins> addins_;
};

}  // namespace

HRESULT CreateShell(std::shared_ptr<ShellRecord> record, IPrShell** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!record) return E_INVALIDARG;
  return com::Object<Shell>::CreateInstance(IID_IPrShell, reinterpret_cast<void**>(out), std::move(record));
}

HRESULT FireResultRemoved(IPrShell* shell, IUnknown* result) {
  if (!shell) return E_POINTER;
  CComPtr<IPrShell> own;
  // Only shells made here answer this private ID, so success is what permits the cast to Shell
  // below; other implementations get E_INVALIDARG.
  if (FAILED(shell->QueryInterface(kOwnShell, reinterpret_cast<void**>(&own.p)))) return E_INVALIDARG;
  return static_cast<Shell*>(own.p)->FireResultRemoved(result);
}

int MatchKind(const ShellRecord& record, IPrDataObject* dataObject) {
  if (!dataObject) return -1;
  int best = -1;
  for (std::size_t i = 0; i < record.creators.size(); ++i) {
    const KindCreator& kind = record.creators[i];
    // A creator without formats would match every object, since there would be nothing to fail on,
    // so it is passed over.
    if (kind.formats.empty()) continue;
    bool all = true;
    for (WORD f : kind.formats) {
      LONG n = 0;
      if (FAILED(dataObject->HasFormat(f, &n)) || n <= 0) {
        all = false;
        break;
      }
    }
    // The creator with the most formats wins, and the strict comparison leaves ties with the
    // earlier one. For an object holding A, B and C and creators {A}, {A,B} and {A,C}, the result
    // is index 1.
    if (all && (best < 0 || kind.formats.size() > record.creators[static_cast<std::size_t>(best)].formats.size()))
      best = static_cast<int>(i);
  }
  return best;
}

HRESULT OpenByKind(ShellRecord& record, IUnknown* dataObject, IUnknown* bag) {
  CComQIPtr<IPrDataObject> data(dataObject);
  if (!data) return E_INVALIDARG;
  const int index = MatchKind(record, data);
  // No matching creator is reported as S_FALSE, a success code, so callers must tell it apart from
  // S_OK to know whether anything was opened.
  if (index < 0) return S_FALSE;
  // The creator may register or open more while it runs: keep what is needed.
  CComPtr<IDispatch> creator = record.creators[static_cast<std::size_t>(index)].creator;
  std::u16string method = record.creators[static_cast<std::size_t>(index)].method;
  LPOLESTR name = method.data();
  DISPID id = 0;
  HRESULT hr = creator->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // The arguments borrow the caller's pointers without adding references, so they are not cleared
  // after the call. The creator's method sees the data object first and the bag second.
  VARIANT args[2];
  args[0].vt = VT_UNKNOWN;  // last first: the property bag
  args[0].punkVal = bag;
  args[1].vt = VT_UNKNOWN;
  args[1].punkVal = dataObject;
  DISPPARAMS params{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  hr = creator->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  // The creator's return value is not used, but it may own a string or an interface and has to be
  // released.
  VariantClear(&result);
  return hr;
}

}  // namespace host
