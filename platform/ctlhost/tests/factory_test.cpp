// The view-control factory: creation with back reference and identity,
// events to subscribers (also one that leaves during an event), refusals,
// and the module lock its outside references hold.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "com/object.h"
#include "com/runtime.h"
#include "ctlhost/factory.h"

namespace {

// These tests play both sides of the factory: a client that creates widgets and sinks that are
// advised on its connection point. The factory gets two callbacks, one that makes a Widget and one
// that hands it the factory pointer and an identity. On its final release the Widget reports that
// identity back through FireDestroyed, so a sink can pair the two events of one control. The
// Widget's factory pointer is not counted, so a widget must be released before the fixture gives
// up the factory. Lock counts are read from the fixture's own ModuleState.
struct Widget : com::ObjectRoot, IUnknown {
  using Interfaces = com::InterfaceTable<Widget, IUnknown>;
  ctlhost::ControlFactory* factory = nullptr;
  LONG identity = 0;
  void FinalRelease() {
    // A widget that was never attached has no factory to tell, hence the null check.
    if (factory) factory->FireDestroyed(identity);
  }
};

HRESULT CreateWidget(REFIID riid, void** out) { return com::Object<Widget>::CreateInstance(riid, out); }
void AttachWidget(IUnknown* control, ctlhost::ControlFactory* factory, LONG identity) {
  // The downcast holds because the control comes from CreateWidget, which makes no other type.
  auto* w = static_cast<com::Object<Widget>*>(control);
  w->factory = factory;
  w->identity = identity;
}

struct Sink : com::ObjectRoot, IDispatch {
  using Interfaces = com::InterfaceTable<Sink, IDispatch, com::AnswerAs<&IID_IPrControlFactoryEvents, IDispatch>>;
  std::vector<std::pair<DISPID, LONG>> seen;  // id, identity
  // Runs inside Invoke after the event is recorded, so a test can change the subscriptions while
  // the factory is still going through them.
  std::function<void()> during;
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    seen.emplace_back(id, p->rgvarg[0].lVal);
    if (during) during();
    // With two sinks advised, both still see both events although each answers a failure here.
    return E_FAIL;  // not tested by the factory
  }
};

CComPtr<Sink> MakeSink() {
  com::Object<Sink>* s = nullptr;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns one.
  EXPECT_EQ(com::Object<Sink>::CreateInstance(&s), S_OK);
  return CComPtr<Sink>(s);
}

class Factory : public ::testing::Test {
 protected:
  void SetUp() override {
    factory_ = new ctlhost::ControlFactory({&CreateWidget, &AttachWidget}, &module_);
    CComQIPtr<IConnectionPointContainer> container(static_cast<IClassFactory*>(factory_));
    ASSERT_EQ(container->FindConnectionPoint(IID_IPrControlFactoryEvents, &point_), S_OK);
  }
  void TearDown() override {
    // The point is given up before the owner's reference, so that reference is the last one the
    // fixture holds.
    point_.Release();
    factory_->Release();
  }
  com::ModuleState module_;
  ctlhost::ControlFactory* factory_ = nullptr;
  CComPtr<IConnectionPoint> point_;
};

TEST_F(Factory, EverySubscriberSeesCreationThenDestructionWithTheSameIdentity) {
  auto a = MakeSink(), b = MakeSink();
  DWORD ca = 0, cb = 0;
  ASSERT_EQ(point_->Advise(static_cast<IDispatch*>(a.get()), &ca), S_OK);
  ASSERT_EQ(point_->Advise(static_cast<IDispatch*>(b.get()), &cb), S_OK);
  IUnknown* made = nullptr;
  ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&made)), S_OK);
  const LONG id = static_cast<com::Object<Widget>*>(made)->identity;
  EXPECT_NE(id, 0);
  // This is the only reference to the widget, so its FinalRelease runs here and sends the second
  // event before the lists are compared.
  made->Release();
  const std::vector<std::pair<DISPID, LONG>> expected{{1, id}, {2, id}};
  EXPECT_EQ(a->seen, expected);
  EXPECT_EQ(b->seen, expected);
  point_->Unadvise(ca);
  point_->Unadvise(cb);
}

TEST_F(Factory, ASinkLeavingDuringAnEventLeavesAnEmptyPositionThatIsSkipped) {
  auto a = MakeSink(), b = MakeSink(), c = MakeSink();
  DWORD ca = 0, cb = 0, cc = 0;
  point_->Advise(static_cast<IDispatch*>(a.get()), &ca);
  point_->Advise(static_cast<IDispatch*>(b.get()), &cb);
  point_->Advise(static_cast<IDispatch*>(c.get()), &cc);
  // The test relies on sinks being called in the order they were advised: the first removes the
  // second before its turn comes, and the third must still be reached.
  a->during = [&] { point_->Unadvise(cb); };
  IUnknown* made = nullptr;
  ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&made)), S_OK);
  EXPECT_EQ(a->seen.size(), 1u);
  EXPECT_TRUE(b->seen.empty());
  EXPECT_EQ(c->seen.size(), 1u);
  EXPECT_EQ(factory_->SubscriberCount(), 2u);
  // The destruction event runs the hook once more, with a cookie that is already gone; that result
  // is not checked.
  made->Release();
  a->during = nullptr;
  point_->Unadvise(ca);
  point_->Unadvise(cc);
}

TEST_F(Factory, RefusalsAndTheModuleLockOfOutsideReferences) {
  // A non-null start value, so the null expected after the refusal must have been written by
  // CreateInstance.
  void* out = reinterpret_cast<void*>(1);
  // Any non-null outer object will do to ask for aggregation, so a sink serves.
  auto outer = MakeSink();
  EXPECT_EQ(factory_->CreateInstance(outer.get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  CComPtr<IConnectionPoint> other;
  CComQIPtr<IConnectionPointContainer> container(static_cast<IClassFactory*>(factory_));
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &other), CONNECT_E_NOCONNECTION);
  // Released before the count is read, which leaves point_ as the single outside reference behind
  // the 1 below.
  container.Release();

  // The point and the container held by this test count as outside references.
  EXPECT_EQ(module_.LockCount(), 1);
  point_.Release();
  EXPECT_EQ(module_.LockCount(), 0) << "only the owner's reference is left";
  // A second plain reference takes the count from 0 to 1, and its release takes it back, so the
  // lock follows the step between one and two references.
  factory_->AddRef();
  EXPECT_EQ(module_.LockCount(), 1);
  factory_->Release();
  EXPECT_EQ(module_.LockCount(), 0);
  factory_->LockServer(TRUE);
  EXPECT_EQ(module_.LockCount(), 1);
  factory_->LockServer(FALSE);
  container = static_cast<IClassFactory*>(factory_);
  // point_ was emptied above, so its address can be passed again; TearDown then finds the fixture
  // as SetUp left it.
  ASSERT_EQ(container->FindConnectionPoint(IID_IPrControlFactoryEvents, &point_), S_OK);
}

TEST(ControlIdentity, IdentitiesAreDistinctAndNeverZero) {
  std::set<LONG> seen;
  for (int i = 0; i < 1000; ++i) {
    LONG id = ctlhost::NextControlIdentity();
    EXPECT_NE(id, 0);
    // insert answers false in second for a value already in the set, which is how a repeated
    // identity would show.
    EXPECT_TRUE(seen.insert(id).second);
  }
}

}  // namespace
