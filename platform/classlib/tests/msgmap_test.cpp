// Message maps (first match wins, run-time completed entries), routing
// through chained command targets, command-update objects, run-time classes
// and interface maps with one identity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/cmdtarget.h"

namespace {

// The handlers' shared log. Tests clear it before a dispatch and then compare it whole, so an
// extra call shows up as well as a missing one.
std::vector<std::string> gCalls;

// Id 100 fits both entries of this map, the single command and the range 100 to 200. The single
// one is listed first and takes it, while 150 falls through to the range.
class BaseTarget : public CCmdTarget {
  DECLARE_DYNCREATE(BaseTarget)
 public:
  void OnBase100() { gCalls.push_back("base100"); }
  void OnRange(UINT id) { gCalls.push_back("range" + std::to_string(id)); }
  DECLARE_MESSAGE_MAP()
};
// Registers the class name together with a way to create an object, which is what
// CreateObject("BaseTarget") relies on.
IMPLEMENT_DYNCREATE(BaseTarget, CCmdTarget)
BEGIN_MESSAGE_MAP(BaseTarget, CCmdTarget)
ON_COMMAND(100, OnBase100)
ON_COMMAND_RANGE(100, 200, OnRange)
END_MESSAGE_MAP()

class DerivedTarget : public BaseTarget {
  DECLARE_DYNAMIC(DerivedTarget)
 public:
  void OnDerived100() { gCalls.push_back("derived100"); }
  void OnFirst() { gCalls.push_back("first"); }
  void OnSecond() { gCalls.push_back("second"); }
  // The answer goes back through result, which points to the variable the sender put into
  // AFX_NOTIFY.
  void OnNote(NMHDR* hdr, LRESULT* result) {
    gCalls.push_back("note" + std::to_string(hdr->idFrom));
    *result = 5;
  }
  void OnUpdate101(CCmdUI* ui) {
    ui->SetCheck(1);
    ui->SetText("checked");
  }
  DECLARE_MESSAGE_MAP()
};
// Makes the class known by name but not creatable. In the map below, 100 hides the base's entry,
// and 101 is listed twice so that OnFirst takes it and OnSecond is not reached. The reserved slots
// at the end are spare entries for AfxCompleteMessageMap to fill at run time.
IMPLEMENT_DYNAMIC(DerivedTarget, BaseTarget)
BEGIN_MESSAGE_MAP(DerivedTarget, BaseTarget)
ON_COMMAND(100, OnDerived100)
ON_COMMAND(101, OnFirst)
ON_COMMAND(101, OnSecond)
ON_UPDATE_COMMAND_UI(101, OnUpdate101)
ON_RUNTIME_SLOTS_2
END_MESSAGE_MAP()

TEST(MessageMaps, FirstMatchWinsAlongTheClassChain) {
  DerivedTarget t;
  struct Case {
    UINT id;
    BOOL handled;
    const char* call;
  } cases[] = {{100, TRUE, "derived100"}, {101, TRUE, "first"}, {150, TRUE, "range150"}, {201, FALSE, nullptr}};
  for (auto c : cases) {
    gCalls.clear();
    EXPECT_EQ(t.OnCmdMsg(c.id, CN_COMMAND, nullptr, nullptr), c.handled) << c.id;
    if (c.call)
      EXPECT_EQ(gCalls, std::vector<std::string>{c.call});
    else
      EXPECT_TRUE(gCalls.empty());
  }
  BaseTarget b;
  gCalls.clear();
  b.OnCmdMsg(100, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(gCalls, std::vector<std::string>{"base100"}) << "the base keeps its own table";
  // With an info structure the call becomes a question: it fills in who would handle the command
  // and runs nothing.
  AFX_CMDHANDLERINFO info{};
  gCalls.clear();
  EXPECT_TRUE(t.OnCmdMsg(100, CN_COMMAND, nullptr, &info));
  EXPECT_TRUE(gCalls.empty()) << "asking for the handler does not call it";
  EXPECT_EQ(info.pTarget, &t);
}

TEST(MessageMaps, EntriesCompletedAtLoadTimeTakeEffectAndCapacityIsKept) {
  DerivedTarget t;
  const UINT hiddenId = 0xE900 + 3;  // known only at run time
  NMHDR hdr{nullptr, hiddenId, 57292};
  LRESULT result = 0;
  AFX_NOTIFY notify{&result, &hdr};
  // Packs both parts into one int, the notification code in the low word and WM_NOTIFY in the high
  // word. The cast to WORD keeps 57292 within its 16 bits.
  int code = static_cast<int>(MAKELONG(static_cast<WORD>(57292), WM_NOTIFY));
  // Shows that the id is unhandled before the map is completed, so the success below comes from
  // the new entry.
  EXPECT_FALSE(t.OnCmdMsg(hiddenId, code, &notify, nullptr));
  // The map belongs to the class and not to t, so the entry holds for other DerivedTarget objects
  // too and outlasts this test.
  ASSERT_TRUE(AfxCompleteMessageMap(DerivedTarget::GetThisMessageMap(),
                                    AfxNotifyEntry(57292, hiddenId, hiddenId, &DerivedTarget::OnNote)));
  gCalls.clear();
  EXPECT_TRUE(t.OnCmdMsg(hiddenId, code, &notify, nullptr));
  EXPECT_EQ(gCalls, std::vector<std::string>{"note" + std::to_string(hiddenId)});
  EXPECT_EQ(result, 5);
  EXPECT_FALSE(t.OnCmdMsg(hiddenId + 1, code, &notify, nullptr)) << "only the completed id range";
  // Takes the second and last reserved slot, which is why the next attempt is refused.
  EXPECT_TRUE(AfxCompleteMessageMap(DerivedTarget::GetThisMessageMap(),
                                    AfxNotifyEntry(57293, hiddenId, hiddenId, &DerivedTarget::OnNote)));
  EXPECT_FALSE(AfxCompleteMessageMap(DerivedTarget::GetThisMessageMap(),
                                     AfxNotifyEntry(57294, hiddenId, hiddenId, &DerivedTarget::OnNote)))
      << "two slots were reserved";
  EXPECT_FALSE(AfxCompleteMessageMap(BaseTarget::GetThisMessageMap(), AfxNotifyEntry(1, 1, 1, &DerivedTarget::OnNote)))
      << "a map without reserved slots is left alone";
  gCalls.clear();
  // Id 150 is answered by the base map, so the search has to get past the two filled slots and the
  // end of the derived map.
  EXPECT_TRUE(t.OnCmdMsg(150, CN_COMMAND, nullptr, nullptr)) << "the map still ends where it should";
}

// Three targets passing on what they do not take, as a view passes to its
// theme, the theme to its data source, the data source to the repository.
class Link : public CCmdTarget {
 public:
  // The next link is borrowed, not owned; it must outlive this one, so a chain is built from its
  // far end.
  Link(const char* name, UINT id, Link* next) : name_(name), id_(id), next_(next) {}
  BOOL OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* info) override {
    if (nID == id_ && nCode == static_cast<int>(CN_COMMAND)) {
      // A caller that passes info is just asking, so the command is claimed without being logged.
      if (!info) gCalls.push_back(name_);
      return TRUE;
    }
    return next_ ? next_->OnCmdMsg(nID, nCode, extra, info) : FALSE;
  }

 private:
  const char* name_;
  UINT id_;
  Link* next_;
};

TEST(MessageMaps, RoutingThroughThreeTargets) {
  Link repository("repository", 3, nullptr);
  Link source("source", 2, &repository);
  Link theme("theme", 1, &source);
  Link view("view", 1, &theme);  // the view takes 1 itself first
  struct Case {
    UINT id;
    const char* taker;
  } cases[] = {{1, "view"}, {2, "source"}, {3, "repository"}, {4, nullptr}};
  // Id 2 passes view and theme before source takes it; id 4 runs through the whole chain and comes
  // back FALSE from repository, which has no next link.
  for (auto c : cases) {
    gCalls.clear();
    EXPECT_EQ(view.OnCmdMsg(c.id, CN_COMMAND, nullptr, nullptr), c.taker != nullptr);
    EXPECT_EQ(gCalls, c.taker ? std::vector<std::string>{c.taker} : std::vector<std::string>{});
  }
}

// Stands in for a menu item or button and notes what it is told; -1 means that the method was not
// called.
struct RecordingUI : CCmdUI {
  int enabled = -1, checked = -1;
  std::string text;
  void Enable(BOOL on) override {
    // This override replaces the base's Enable, so it has to raise the flag that the enabled state
    // was set.
    m_bEnableChanged = TRUE;
    enabled = on;
  }
  void SetCheck(int c) override { checked = c; }
  void SetText(LPCTSTR t) override { text = t; }
};

TEST(CommandUpdate, HandlersSetStateAndMissingHandlersDisable) {
  DerivedTarget t;
  struct Case {
    UINT id;
    int enabled, checked;
    const char* text;
  } cases[] = {
      {101, -1, 1, "checked"},  // its update handler ran
      {100, 1, -1, ""},         // a command handler but no update handler: enabled
      {999, 0, -1, ""},         // nobody handles it: disabled
  };
  for (auto c : cases) {
    RecordingUI ui;
    ui.m_nID = c.id;
    // TRUE asks for items without a handler to be disabled. For 100 a command handler is found and
    // Enable gets 1, for 999 none is found and it gets 0; OnUpdate101 sets the check and the text
    // but leaves enabled at -1.
    ui.DoUpdate(&t, TRUE);
    EXPECT_EQ(ui.enabled, c.enabled) << c.id;
    EXPECT_EQ(ui.checked, c.checked) << c.id;
    EXPECT_EQ(ui.text, c.text) << c.id;
  }
}

TEST(RuntimeClasses, CreationByNameAndKindTests) {
  // The caller owns the new object and deletes it below.
  CObject* o = CRuntimeClass::CreateObject("BaseTarget");
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CCmdTarget)));
  // The kind test climbs from the object's own class to its bases, so a BaseTarget is a CCmdTarget
  // but no DerivedTarget.
  EXPECT_EQ(DYNAMIC_DOWNCAST(DerivedTarget, o), nullptr);
  EXPECT_EQ(DYNAMIC_DOWNCAST(BaseTarget, o), o);
  delete o;
  EXPECT_EQ(CRuntimeClass::CreateObject("DerivedTarget"), nullptr) << "declared dynamic, not creatable";
  EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
  EXPECT_STREQ(CRuntimeClass::FromName("DerivedTarget")->m_pBaseClass->m_lpszClassName, "BaseTarget");
  DerivedTarget d;
  EXPECT_TRUE(d.IsKindOf(RUNTIME_CLASS(BaseTarget)));
  EXPECT_FALSE(BaseTarget().IsKindOf(RUNTIME_CLASS(DerivedTarget)));
}

}  // namespace

struct IFirst : IUnknown {
  virtual int First() = 0;
};
PELORIN_INTERFACE_ID(IFirst, "{6A1B2C3D-0000-4000-8000-000000000001}");
struct ISecond : IUnknown {
  virtual int Second() = 0;
};
PELORIN_INTERFACE_ID(ISecond, "{6A1B2C3D-0000-4000-8000-000000000002}");

namespace {

// Kept outside the object, since it is read after the object is gone.
bool gDeleted = false;
class Dual : public CCmdTarget {
 public:
  ~Dual() override { gDeleted = true; }
  // Each part is a member object with its own interface pointer, while reference counting and
  // queries go to the Dual around it.
  BEGIN_INTERFACE_PART(FirstPart, IFirst)
  int First() override { return 1; }
  END_INTERFACE_PART(FirstPart)
  BEGIN_INTERFACE_PART(SecondPart, ISecond)
  int Second() override { return 2; }
  END_INTERFACE_PART(SecondPart)
  DECLARE_INTERFACE_MAP()
};
// Ties each interface id to its part. A query made on one part searches this same map, which is
// how first can hand out second.
BEGIN_INTERFACE_MAP(Dual, CCmdTarget)
INTERFACE_PART(Dual, IID_IFirst, FirstPart)
INTERFACE_PART(Dual, IID_ISecond, SecondPart)
END_INTERFACE_MAP()
IMPLEMENT_INTERFACE_PART_UNKNOWN(Dual, FirstPart)
IMPLEMENT_INTERFACE_PART_UNKNOWN(Dual, SecondPart)

TEST(InterfaceMaps, PartsShareOneIdentityAndOneCount) {
  gDeleted = false;
  auto* d = new Dual;  // count 1, held by this test
  IFirst* first = nullptr;
  ASSERT_EQ(d->ExternalQueryInterface(&IID_IFirst, reinterpret_cast<void**>(&first)), S_OK);
  ISecond* second = nullptr;
  ASSERT_EQ(first->QueryInterface(IID_ISecond, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_EQ(second->Second(), 2);
  IUnknown* u1 = nullptr;
  IUnknown* u2 = nullptr;
  // COM requires the same IUnknown pointer whichever interface is asked, as callers compare these
  // pointers to tell whether two interfaces belong to one object.
  first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u1));
  second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u2));
  EXPECT_EQ(u1, u2) << "one identity";
  EXPECT_EQ(u1, d->GetControllingUnknown());
  // Starts as a non-null value so that the clearing by a failed query can be seen.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(first->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // One from creation and four from the successful queries for first, second, u1 and u2; the
  // failed query and GetControllingUnknown add nothing.
  EXPECT_EQ(d->m_dwRef, 5);
  // Brings the count from 5 down to 1, the creator's own reference, so the object must still be
  // alive afterwards.
  for (IUnknown* p : {static_cast<IUnknown*>(first), static_cast<IUnknown*>(second), u1, u2}) p->Release();
  EXPECT_FALSE(gDeleted);
  // Drops the count to 0 and deletes the object, so d must not be used after this line.
  d->ExternalRelease();
  EXPECT_TRUE(gDeleted) << "the last release deletes the object";
}

}  // namespace
