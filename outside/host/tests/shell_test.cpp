// The host stand-in's shell: names and words of one data object, attached
// data objects, the transcript with scripted failures, kind matching and the
// creator invoked by name, the add-in manager and its locator, workspace
// events, activity results by both routes, project-tree nodes, child frames
// with a control on a site (the created event from the pump, the close
// order, the rendered window) and the subset builder over the engine's cut.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "com/connection.h"
#include "com/object.h"
#include "com/runtime.h"
#include "controls/commctrl.h"
#include "ctlhost/control.h"
#include "oleaut/safearray.h"
#include "gdi/render.h"
#include "host/addins.h"
#include "host/standin.h"
#include "oleaut/smart.h"
#include "os/clipboard.h"
#include "source_view_control/source_view_control.h"
#include "testkit/testkit.h"
#include "velmora/interfaces.h"
#include "velmora/tool/sample.h"
#include "window/winuser.h"

namespace {

// A VT_I4 variant owns nothing, so the result can be passed as a temporary and needs no
// VariantClear.
VARIANT Int(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

CComPtr<IPrDataObject> NewData() {
  CComPtr<IPrDataObject> d;
  EXPECT_EQ(host::CreateDataObject(&d.p), S_OK);
  return d;
}

// Registering the same name again yields the same number, so a test can ask for a word wherever it
// needs it. Registered formats lie between 0xC000 and 0xFFFF, so the cast to WORD loses nothing.
WORD Word(const char* name) { return static_cast<WORD>(RegisterClipboardFormat(name)); }

// The count starts at -1 so that a call which leaves it untouched is not mistaken for an honest
// count of zero.
LONG Count(IPrDataObject* d, WORD f) {
  LONG n = -1;
  EXPECT_EQ(d->HasFormat(f, &n), S_OK);
  return n;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host::RegisterHostClasses(), S_OK);
    ASSERT_EQ(host::CreateShell(record, &shell.p), S_OK);
  }
  // The test and the shell share this record: the test scripts behaviour through it and reads back
  // what happened. Members are destroyed in reverse order, so the fixture lets go of the shell
  // before the scratch home and the record.
  std::shared_ptr<host::ShellRecord> record = std::make_shared<host::ShellRecord>();
  testkit::ScratchHome home{"host-shell"};
  CComPtr<IPrShell> shell;
};

TEST_F(ShellTest, ValuesPutByNameAreFoundByTheirWordAndAttachedObjectsAnswerAfterOwnValues) {
  CComPtr<IPrDataObject> outer = NewData(), inner = NewData();
  const WORD db = Word("Corvane Pelorin Sampling DB Data");
  ASSERT_EQ(inner->PutDataByName(CComBSTR(u"Corvane Pelorin Sampling DB Data"), Int(7)), S_OK);
  EXPECT_EQ(Count(inner, db), 1);
  CComQIPtr<IDataObject> innerData(inner.p);
  ASSERT_EQ(outer->Attach(innerData), S_OK);
  // The outer object has no value of its own under this word yet, so the 1 comes from the attached
  // object alone.
  EXPECT_EQ(Count(outer, db), 1) << "an attached object's entry counts";
  CComVariant got;
  ASSERT_EQ(outer->GetDataByName(CComBSTR(u"Corvane Pelorin Sampling DB Data"), &got), S_OK);
  EXPECT_EQ(got.lVal, 7);
  // The object's own value comes first.
  ASSERT_EQ(outer->PutData(db, Int(9)), S_OK);
  // An out parameter is overwritten without being cleared first, so a variant that is used again
  // has to be emptied by its owner.
  got.Clear();
  ASSERT_EQ(outer->GetData(db, &got), S_OK);
  EXPECT_EQ(got.lVal, 9);

  CComVariant list;
  LONG n = -1;
  ASSERT_EQ(outer->GetAttached(&list, &n), S_OK);
  ASSERT_EQ(n, 1);
  ASSERT_EQ(list.vt, VT_ARRAY | VT_UNKNOWN);
  LONG i = 0;
  IUnknown* first = nullptr;
  // For an array of interfaces this hands out a counted pointer, which is why first is released
  // below once its identity has been read.
  ASSERT_EQ(SafeArrayGetElement(list.parray, &i, &first), S_OK);
  CComPtr<IUnknown> innerId, firstId;
  // COM promises a stable pointer for IUnknown alone, so both sides are queried for it before they
  // are compared. Comparing an IPrDataObject pointer with an array element could fail for one and
  // the same object.
  inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&innerId.p));
  first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&firstId.p));
  first->Release();
  EXPECT_EQ(innerId.p, firstId.p);

  // Filling from the outer object brings its values and its attachments.
  CComPtr<IPrDataObject> copy = NewData();
  ASSERT_EQ(copy->FillFrom(outer, 0), S_OK);
  // The copy holds its own 9 and an attachment with a 7 under the same word, yet the count is 1.
  // Own values hide those of attached objects and are not added to them.
  EXPECT_EQ(Count(copy, db), 1);
  list.Clear();
  ASSERT_EQ(copy->GetAttached(&list, &n), S_OK);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(copy->Attach(nullptr), E_POINTER);
  // An unknown format is no error: HasFormat succeeds and reports zero, and Count checks that
  // success.
  EXPECT_EQ(Count(copy, Word("nothing here")), 0);
}

TEST_F(ShellTest, EveryCallIsRecordedAndAScriptedSlotFailsWithoutActing) {
  // Set without a trailing slash; GetUserProfileDir adds one to what it returns.
  record->profileDir = u"/home/u/profile";
  CComBSTR dir;
  ASSERT_EQ(shell->GetUserProfileDir(&dir), S_OK);
  EXPECT_EQ(std::u16string(oleaut::BstrView(dir)), u"/home/u/profile/");
  CComPtr<IPrUIService> ui;
  ASSERT_EQ(shell->GetUIService(&ui.p), S_OK);
  EXPECT_EQ(ui->AddCommand(5, CComBSTR(u"EditModuleResolution"), 0, CComBSTR(u"&Module\n"), CComBSTR(u"MaltroveAI.dll"),
                           218, 219, CComBSTR(u"Event Ratios"), CComBSTR(u"&Edit")),
            S_OK);
  // The key is the interface name and the slot number, and the value is the result the call will
  // return. Slot 10 is CreateChildFrame, as the transcript below shows.
  record->failures["PrUIService.10"] = E_FAIL;
  CComPtr<IUnknown> frame;
  EXPECT_EQ(ui->CreateChildFrame(5, &frame.p), E_FAIL);
  EXPECT_EQ(frame.p, nullptr);
  EXPECT_TRUE(record->frames.empty());
  // Calls appear in order with their arguments as text. The scripted failure is listed too, so the
  // transcript tells what was asked for and not what succeeded.
  const std::vector<host::HostCall> expected = {
      {"PrShell", 13, {}},
      {"PrShell", 7, {}},
      {"PrUIService",
       7,
       {"5", "EditModuleResolution", "0", "&Module\n", "MaltroveAI.dll", "218", "219", "Event Ratios", "&Edit"}},
      {"PrUIService", 10, {"5"}},
  };
  EXPECT_EQ(record->transcript, expected);
  // With no profile directory in the record the call fails instead of returning a bare slash.
  record->profileDir.clear();
  CComBSTR none;
  EXPECT_EQ(shell->GetUserProfileDir(&none), E_FAIL);
}

// A creator reached by name: records the method's dispid and arguments.
class Creator : public com::ObjectRoot, public IDispatch {
 public:
  using Interfaces = com::InterfaceTable<Creator, IDispatch>;
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    // The text is copied because the name belongs to the caller. The id 42 is a marker that must
    // come back in Invoke, which proves that the lookup and the call belong together.
    asked = names[0];
    *ids = 42;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    invoked = id;
    method = flags;
    // Arguments arrive last to first, so with two of them index 1 is the data object and index 0
    // the bag. Any other count is refused before the array is read.
    if (p->cArgs != 2) return E_INVALIDARG;
    data = p->rgvarg[1].punkVal;
    bag = p->rgvarg[0].punkVal;
    return S_OK;
  }
  std::u16string asked;
  // Stays 0 until Invoke runs, which lets a test see that a creator was passed over.
  DISPID invoked = 0;
  WORD method = 0;
  // Both pointers are borrowed from the call, so they are good for identity checks while the test
  // still holds the objects.
  IUnknown* data = nullptr;
  IUnknown* bag = nullptr;
};

// A FORMATETC enumerator over words.
CComPtr<IEnumFORMATETC> Formats(std::vector<WORD> words) {
  std::vector<FORMATETC> list;
  // Only the word differs between entries; the aspect, index and medium are the same for all of
  // them.
  for (WORD w : words) list.push_back(FORMATETC{w, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
  CComPtr<IEnumFORMATETC> e;
  EXPECT_EQ(com::CreateFormatEnumerator(list.data(), static_cast<ULONG>(list.size()), &e.p), S_OK);
  return e;
}

TEST_F(ShellTest, KindMatchingTakesTheLongestFullyPresentListThenTheEarliest) {
  CComPtr<IUnknown> service;
  ASSERT_EQ(shell->GetKindService(&service.p), S_OK);
  CComQIPtr<PrObjectKindService> kinds(service.p);
  ASSERT_TRUE(kinds);
  const WORD a = Word("kind A"), b = Word("kind B"), c = Word("kind C");
  // CreateInstance returns an object without a reference, and storing it here takes the first one.
  // The raw pointer made is then good for the registration below, and the test can inspect each
  // creator afterwards.
  std::vector<CComPtr<com::Object<Creator>>> creators(4);
  // Lists 1 and 2 hold the same words in a different order, which sets up the tie that the earlier
  // registration has to win.
  const std::vector<std::vector<WORD>> lists = {{a}, {a, b}, {b, a}, {a, b, c}};
  for (std::size_t i = 0; i < lists.size(); ++i) {
    com::Object<Creator>* made = nullptr;
    ASSERT_EQ(com::Object<Creator>::CreateInstance(&made), S_OK);
    creators[i] = made;
    ASSERT_EQ(kinds->RegisterCreator(u"Viewer", Formats(lists[i]), made, u"OnCreateSamplingInstance"), S_OK);
  }
  const struct {
    std::vector<WORD> held;
    int chosen;
  } cases[] = {{{}, -1}, {{b}, -1}, {{a}, 0}, {{b, a}, 1}, {{c, a, b}, 3}, {{a, c}, 0}};
  // Holding b and a satisfies lists 0, 1 and 2; the two longest tie, so 1 is chosen. Holding all
  // three words also satisfies list 3, which is longer and wins. With a and c only list 0 is
  // complete, and with b alone none is, giving -1.
  for (const auto& k : cases) {
    CComPtr<IPrDataObject> d = NewData();
    // Matching looks at which words are present, so each one gets the same value.
    for (WORD w : k.held) d->PutData(w, Int(1));
    EXPECT_EQ(host::MatchKind(*record, d), k.chosen);
  }
  CComPtr<IPrDataObject> d = NewData();
  d->PutData(a, Int(1));
  d->PutData(b, Int(1));
  CComPtr<IPrDataObject> bag = NewData();
  ASSERT_EQ(host::OpenByKind(*record, d, bag), S_OK);
  EXPECT_EQ(creators[1]->asked, u"OnCreateSamplingInstance");
  EXPECT_EQ(creators[1]->invoked, 42);
  EXPECT_EQ(creators[1]->method, DISPATCH_METHOD);
  EXPECT_EQ(creators[1]->data, static_cast<IUnknown*>(d.p)) << "the data object is the first argument";
  EXPECT_EQ(creators[1]->bag, static_cast<IUnknown*>(bag.p));
  // List 0 also fits this object, but the shorter match must not be invoked as well.
  EXPECT_EQ(creators[0]->invoked, 0);
  CComPtr<IPrDataObject> none = NewData();
  // S_FALSE is a success code, so a caller that tests with FAILED alone will not notice that
  // nothing was opened.
  EXPECT_EQ(host::OpenByKind(*record, none), S_FALSE);
  record->creators.clear();
}

TEST_F(ShellTest, TheAddinManagerAnswersIdsAndFindsTheHostAddinsByProgIdAndClassId) {
  CComPtr<IPrAddinManager> manager;
  ASSERT_EQ(shell->GetAddinManager(&manager.p), S_OK);
  CComBSTR id;
  ASSERT_EQ(manager->IsAddinLoaded(CComBSTR(host::kNavigatorProgId), &id), S_OK);
  EXPECT_EQ(std::u16string(oleaut::BstrView(id)), host::kNavigatorProgId) << "the id is the ProgID";
  CComPtr<IUnknown> navigator;
  ASSERT_EQ(manager->GetAddin(id, &navigator.p), S_OK);
  EXPECT_TRUE(CComQIPtr<PrProjectNavigator>(navigator.p));
  CComQIPtr<IPrAddinLocator> locator(manager.p);
  ASSERT_TRUE(locator);
  CComPtr<IUnknown> tree, workspace, again;
  ASSERT_EQ(locator->FindAddin(CLSID_PrProjectTree, &tree.p), S_OK);
  EXPECT_TRUE(CComQIPtr<PrProjectTree>(tree.p));
  ASSERT_EQ(locator->FindAddin(CLSID_WorkspaceMgr, &workspace.p), S_OK);
  ASSERT_EQ(manager->GetAddin(CComBSTR(host::kWorkspaceProgId), &again.p), S_OK);
  // One pointer came from the lookup by class id and the other from the lookup by ProgID, so both
  // routes must end at the same instance.
  EXPECT_EQ(workspace.p, again.p) << "one workspace manager per shell";
  CComPtr<IUnknown> other;
  // A class id that belongs to no add-in fails and leaves the out pointer null.
  EXPECT_EQ(locator->FindAddin(CLSID_PrDataObject, &other.p), E_FAIL);
  EXPECT_EQ(other.p, nullptr);
  // ProgIDFromCLSID finds the host's add-ins.
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_WorkspaceMgr, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), host::kWorkspaceProgId);
  CoTaskMemFree(progId);

  // The record is consulted at the time of each call, so this takes effect on a manager that
  // already exists. The two interfaces then report absence differently: IsAddinLoaded gives
  // S_FALSE with no id, while FindAddin gives E_FAIL.
  record->absent.insert(host::kNavigatorProgId);
  CComBSTR none;
  EXPECT_EQ(manager->IsAddinLoaded(CComBSTR(host::kNavigatorProgId), &none), S_FALSE);
  EXPECT_EQ(none.m_str, nullptr);
  CComPtr<IUnknown> missing;
  EXPECT_EQ(locator->FindAddin(CLSID_PrProjectNavigator, &missing.p), E_FAIL);
}

class WorkspaceSink : public com::ObjectRoot, public IPrWorkspaceEvents {
 public:
  using Interfaces = com::InterfaceTable<WorkspaceSink, IPrWorkspaceEvents>;
  HRESULT Event3(LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT Event4(LONG_PTR) override { return S_OK; }
  HRESULT Event5(LONG_PTR) override { return S_OK; }
  HRESULT Event6(LONG_PTR) override { return S_OK; }
  HRESULT Event7(LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT Event8(LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT Event9(LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT ResultRemoved(IUnknown* result, LONG_PTR) override {
    // Stored without a reference; the test keeps the result alive until it has compared the list.
    removed.push_back(result);
    return S_OK;
  }
  HRESULT Event11(LONG_PTR, LONG* out) override {
    *out = 0;
    return S_OK;
  }
  std::vector<IUnknown*> removed;
};

TEST_F(ShellTest, WorkspaceEventsReachSubscribersUntilTheyUnadvise) {
  CComPtr<IPrAddinManager> manager;
  ASSERT_EQ(shell->GetAddinManager(&manager.p), S_OK);
  CComPtr<IUnknown> addin, source;
  ASSERT_EQ(manager->GetAddin(CComBSTR(host::kWorkspaceProgId), &addin.p), S_OK);
  CComQIPtr<WorkspaceMgr> workspace(addin.p);
  // Subscriptions go through a separate event source object, so the connection point container is
  // queried from that and not from the workspace manager.
  ASSERT_EQ(workspace->GetEventSource(&source.p), S_OK);
  CComQIPtr<IConnectionPointContainer> container(source.p);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IID_IPrWorkspaceEvents, &point.p), S_OK);
  com::Object<WorkspaceSink>* sink = nullptr;
  ASSERT_EQ(com::Object<WorkspaceSink>::CreateInstance(&sink), S_OK);
  // This takes the first reference on the sink. It also keeps the sink readable after Unadvise,
  // when the connection point no longer has to hold it.
  CComPtr<IUnknown> keep(static_cast<IPrWorkspaceEvents*>(sink));
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(keep, &cookie), S_OK);
  CComPtr<IUnknown> result;
  ASSERT_EQ(host::CreateActivityResult(u"run", 3, &result.p), S_OK);
  ASSERT_EQ(host::FireResultRemoved(shell, result), S_OK);
  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  ASSERT_EQ(host::FireResultRemoved(shell, result), S_OK);
  // The event was fired twice, once on each side of Unadvise, so exactly one entry proves both the
  // delivery and its end.
  EXPECT_EQ(sink->removed, std::vector<IUnknown*>{result.p});
}

TEST_F(ShellTest, ActivityResultsAnswerNamedValuesByNameAndAsEnumeratedPairs) {
  CComPtr<IUnknown> result;
  ASSERT_EQ(host::CreateActivityResult(u"run", 3, &result.p), S_OK);
  CComVariant text(u"/r/a.tb5");
  ASSERT_EQ(host::SetNamedValue(result, u"Corvane Pelorin Sampling Raw Data", text), S_OK);
  std::vector<CComPtr<IPrDataObject>> values;
  // Eleven pairs do not divide evenly by the batch size of eight used below, so the enumerator has
  // to give one full and one partial batch.
  for (LONG k = 0; k < 11; ++k) {
    values.push_back(NewData());
    values.back()->PutData(0xC100, Int(k));
    ASSERT_EQ(host::AddEnumeratedPair(result, Int(k), values.back()), S_OK);
  }
  // Route one: slot 8, then the value by name.
  CComQIPtr<IPrActivityResult> activity(result.p);
  CComPtr<IUnknown> named;
  ASSERT_EQ(activity->GetNamedValues(&named.p), S_OK);
  CComQIPtr<IPrNamedValues> byName(named.p);
  CComVariant got;
  ASSERT_EQ(byName->GetValue(CComVariant(u"Corvane Pelorin Sampling Raw Data"), &got), S_OK);
  EXPECT_EQ(std::u16string(oleaut::BstrView(got.bstrVal)), u"/r/a.tb5");
  CComVariant missing;
  // An unknown name is a failure here, unlike HasFormat on a data object, which succeeds with a
  // count of zero.
  EXPECT_TRUE(FAILED(byName->GetValue(CComVariant(u"other"), &missing)));
  // Route two: the data interface's slot 6, slot 20, pairs eight at a time.
  CComQIPtr<IPrActivityResultData> data(result.p);
  CComPtr<IUnknown> again, enumerator;
  ASSERT_EQ(data->GetNamedValues(&again.p), S_OK);
  ASSERT_EQ(CComQIPtr<IPrNamedValues>(again.p)->GetEnumerator(&enumerator.p), S_OK);
  CComQIPtr<IPrKeyValueEnum> pairs(enumerator.p);
  std::vector<LONG> keys;
  HRESULT hr = S_OK;
  std::vector<ULONG> batches;
  // Next answers S_OK only for a full batch. The second round fetches 3 and returns something
  // else, which ends the loop, but its pairs have been handled by then because the test comes
  // after the body.
  do {
    // The arrays start uninitialised, so only the first fetched elements may be read or cleared.
    VARIANT k[8], v[8];
    ULONG fetched = 0;
    hr = pairs->Next(8, k, v, &fetched);
    batches.push_back(fetched);
    for (ULONG i = 0; i < fetched; ++i) {
      keys.push_back(k[i].lVal);
      // The temporary takes and drops a reference of its own. The one in the variant belongs to
      // this loop and is released by VariantClear below.
      EXPECT_TRUE(CComQIPtr<IDataObject>(v[i].punkVal));
      VariantClear(&k[i]);
      VariantClear(&v[i]);
    }
  } while (hr == S_OK);
  EXPECT_EQ(batches, (std::vector<ULONG>{8, 3}));
  EXPECT_EQ(keys.size(), 11u);
  EXPECT_EQ(keys.back(), 10);
}

TEST_F(ShellTest, ProjectTreeNodesKeepValuesByNameAndTheirLinks) {
  CComPtr<IPrAddinManager> manager;
  ASSERT_EQ(shell->GetAddinManager(&manager.p), S_OK);
  CComPtr<IUnknown> addin, node;
  ASSERT_EQ(CComQIPtr<IPrAddinLocator>(manager.p)->FindAddin(CLSID_PrProjectTree, &addin.p), S_OK);
  CComQIPtr<PrProjectTree> tree(addin.p);
  ASSERT_EQ(tree->CreateNode(CComBSTR(u"PrSamplingZoomInNode"), CComBSTR(u"12_to_40"), &node.p), S_OK);
  ASSERT_EQ(tree->SetNodeValue(CComBSTR(u"Corvane Pelorin Sampling DB Data"), Int(5), node), S_OK);
  CComPtr<IUnknown> parent;
  ASSERT_EQ(host::CreateActivityResult(u"run", 1, &parent.p), S_OK);
  ASSERT_EQ(tree->LinkNode(node, parent), S_OK);
  ASSERT_EQ(record->links.size(), 1u);
  // The parent sits in the second half of the recorded pair.
  EXPECT_EQ(record->links[0].second.p, parent.p);
  // The node is an OLE data object whose entries a host data object shows.
  CComQIPtr<IDataObject> nodeData(node.p);
  ASSERT_TRUE(nodeData);
  CComPtr<IPrDataObject> holder = NewData();
  ASSERT_EQ(holder->Attach(nodeData), S_OK);
  CComVariant got;
  // The value was stored on the node by name and is read here by the word of that name, through
  // the attachment. The two forms of access meet in the registered clipboard format.
  ASSERT_EQ(holder->GetData(Word("Corvane Pelorin Sampling DB Data"), &got), S_OK);
  EXPECT_EQ(got.lVal, 5);
  // The key names slot 34, which is LinkNode. The scripted failure is returned and no link is
  // added, so the list keeps its single entry.
  record->failures["PrProjectTree.34"] = E_FAIL;
  EXPECT_EQ(tree->LinkNode(node, nullptr), E_FAIL);
  EXPECT_EQ(record->links.size(), 1u);
}

// A frame's events as a subscriber sees them, in order.
class FrameSink : public com::ObjectRoot, public PrChildFrameEvents {
 public:
  using Interfaces = com::InterfaceTable<FrameSink, PrChildFrameEvents>;
  HRESULT ControlCreated(IUnknown* control) override {
    events.push_back("created");
    created = control;
    return S_OK;
  }
  HRESULT Event4(LONG_PTR) override { return S_OK; }
  // The frame's state is read during the event itself, so the text records whether the control was
  // still attached at that moment.
  HRESULT FrameClosing() override {
    // The control is still there when the frame says it closes.
    events.push_back(host::FrameStateOf(frame).control ? "closing with control" : "closing");
    return S_OK;
  }
  HRESULT FrameCopied(IUnknown*) override {
    events.push_back("copied");
    return S_OK;
  }
  HRESULT Event7() override { return S_OK; }
  HRESULT Event8() override { return S_OK; }
  HRESULT Event9(LONG_PTR) override { return S_OK; }
  HRESULT Event10(LONG_PTR, LONG_PTR, LONG*) override { return S_OK; }
  HRESULT Event11(LONG*) override { return S_OK; }
  HRESULT Focus() override {
    events.push_back("focus");
    return S_OK;
  }
  HRESULT Event13() override { return S_OK; }
  HRESULT Event14(LONG_PTR) override { return S_OK; }
  std::vector<std::string> events;
  IUnknown* created = nullptr;
  // Must be set before the frame closes, because FrameClosing reads it. It is not counted: the
  // frame's connection point holds the sink, and a reference back would keep both alive in a
  // circle.
  IUnknown* frame = nullptr;
};

TEST_F(ShellTest, AFrameCreatesItsControlOnASiteAndReportsItFromThePump) {
  InitCommonControls();
  ASSERT_TRUE(SUCCEEDED(source_view_control::RegisterClasses()));
  CComPtr<IPrUIService> ui;
  ASSERT_EQ(shell->GetUIService(&ui.p), S_OK);
  CComPtr<IUnknown> frame;
  ASSERT_EQ(ui->CreateChildFrame(7, &frame.p), S_OK);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(CComQIPtr<IConnectionPointContainer>(frame.p)->FindConnectionPoint(IID_PrChildFrameEvents, &point.p), S_OK);
  com::Object<FrameSink>* sink = nullptr;
  ASSERT_EQ(com::Object<FrameSink>::CreateInstance(&sink), S_OK);
  CComPtr<IUnknown> keep(static_cast<PrChildFrameEvents*>(sink));
  sink->frame = frame;
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(keep, &cookie), S_OK);

  CComQIPtr<IPrChildFrame> child(frame.p);
  LPOLESTR clsid = nullptr;
  StringFromCLSID(CLSID_SourceViewControl, &clsid);
  // The class id travels as text. CComBSTR makes its own copy, so the string from StringFromCLSID
  // can be freed right after the call.
  ASSERT_EQ(child->CreateControl(CComBSTR(clsid), 0, 0x10), S_OK);
  CoTaskMemFree(clsid);
  EXPECT_TRUE(sink->events.empty()) << "the created event waits for the pump";
  // Caption and state are set while the created event is still waiting, so a frame must accept
  // both before its subscribers have heard of the control.
  ASSERT_EQ(child->SetCaption(CComBSTR(u"Pelorin Analyzer Sampling - [Opening...]")), S_OK);
  ASSERT_EQ(child->SetState(1), S_OK);
  host::PumpMessages();
  ASSERT_EQ(sink->events, std::vector<std::string>{"created"});
  // This is a snapshot that does not follow the frame, so it has to be taken again after the
  // close. It also holds a reference to the control until it is overwritten.
  host::FrameState state = host::FrameStateOf(frame);
  ASSERT_TRUE(state.control);
  EXPECT_EQ(sink->created, state.control.p);
  ASSERT_EQ(child->SetCaption(CComBSTR(u"Sampling - run.tb5")), S_OK);
  CComBSTR caption;
  ASSERT_EQ(child->GetCaption(&caption), S_OK);
  EXPECT_EQ(std::u16string(oleaut::BstrView(caption)), u"Sampling - run.tb5");

  // The control shows a file, so the picture shows a working control.
  testkit::WriteFileBytes(home.path() + "/run.txt", "main()\n  draw_fractal(800, 600)\n  save(\"run.png\")\n");
  CComPtr<IPrDataObject> shown = NewData();
  shown->PutDataByName(CComBSTR(u"SourceFile"), CComVariant((home.path() + "/run.txt").c_str()));
  ASSERT_EQ(CComQIPtr<ISourceViewControl>(state.control.p)->ShowDataObject(shown), S_OK);
  // The control's window lives in the frame's client area.
  HWND controlWindow = nullptr;
  CComQIPtr<IOleWindow> window(state.control.p);
  ASSERT_TRUE(window);
  ASSERT_EQ(window->GetWindow(&controlWindow), S_OK);
  // Two steps up from the control's window is the frame's window, so there is one window between
  // them.
  EXPECT_EQ(GetParent(GetParent(controlWindow)), state.window);
  const std::string png = home.path() + "/frame.png";
  std::string error;
  ASSERT_TRUE(gdi::SnapshotWindow(state.window, png, &error)) << error;
  // The picture is first written to the scratch home and then copied to the program folder.
  // Overwriting lets a repeated run replace the earlier picture instead of failing.
  std::filesystem::copy_file(png, testkit::ProgramFolder() + "/host_frame.png",
                             std::filesystem::copy_options::overwrite_existing);
  gdi::Image picture = gdi::RenderWindow(state.window);
  EXPECT_EQ(picture.At(3, 3), GetSysColor(COLOR_ACTIVECAPTION)) << "the caption strip";

  ASSERT_EQ(host::FocusFrame(frame), S_OK);
  CComPtr<IUnknown> copy;
  // The "copied" event goes to subscribers of the original frame, so it appears in this sink
  // between "focus" and the closing entry.
  ASSERT_EQ(host::CopyFrame(frame, &copy.p), S_OK);
  ASSERT_EQ(host::CloseFrame(frame), S_OK);
  EXPECT_EQ(sink->events, (std::vector<std::string>{"created", "focus", "copied", "closing with control"}));
  // Reading the state again replaces the old snapshot and with it the reference that the test
  // still had on the control.
  state = host::FrameStateOf(frame);
  EXPECT_TRUE(state.closed);
  EXPECT_FALSE(state.control);
  EXPECT_FALSE(IsWindow(controlWindow)) << "the control closed with its frame";
  // The record still lists the closed frame next to its copy, so two is the number of frames made
  // and not of frames open.
  EXPECT_EQ(record->frames.size(), 2u);
  host::CloseFrame(copy);
  // The copy is closed and the record's frames are dropped before the control classes are revoked.
  record->frames.clear();
  source_view_control::RevokeClasses();
}

TEST_F(ShellTest, TheSubsetBuilderCutsARawResultBetweenTwoCountsAndAdvancesItsMeter) {
  testkit::ScratchDir dir("host-subset");
  std::string error;
  ASSERT_TRUE(velmora::tool::WriteSampleSet(dir.path(), 5000, &error)) << error;
  CComPtr<ISubsetBuilder> builder;
  ASSERT_EQ(builder.CoCreateInstance(CLSID_SubsetBuilder, nullptr, 0x17), S_OK);
  CComPtr<IPrUIService> ui;
  ASSERT_EQ(shell->GetUIService(&ui.p), S_OK);
  CComPtr<IPrProgressMeter> meter;
  // The range runs from 0 to 1, so the positions 0 and 1 expected below are the meter's start and
  // its end.
  ASSERT_EQ(ui->CreateProgressMeter(u"", 0, 1, &meter.p), S_OK);
  const CComBSTR rawText(std::string_view(dir.path() + "/run.tb5"));
  const std::u16string raw(oleaut::BstrView(rawText.m_str));
  CComBSTR subset;
  ASSERT_EQ(builder->BuildSubset(raw.c_str(), CComBSTR(u""), &subset, 100, 900, 2400, meter), S_OK);
  const std::string made = oleaut::BstrToUtf8(subset);
  // The two counts passed in, 100 and 900, become part of the file name, and the subset lands in
  // the folder of the raw result.
  EXPECT_EQ(made, dir.path() + "/run_100_to_900.sdb");
  EXPECT_TRUE(std::filesystem::is_regular_file(made));
  EXPECT_EQ(record->meters[0].positions, (std::vector<LONG>{0, 1}));
  CComBSTR none;
  // A start count above the end count is rejected with E_INVALIDARG, and the out string stays
  // null.
  EXPECT_EQ(builder->BuildSubset(raw.c_str(), CComBSTR(u""), &none, 900, 100, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(none.m_str, nullptr);
}

}  // namespace
