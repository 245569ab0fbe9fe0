// Connection points and enumerators: cookies, snapshots fired outside the
// lock, unadvising during an event, and Next/Skip/Reset/Clone.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "com/connection.h"
#include "com/data.h"
#include "com/object.h"
#include "com/runtime.h"
#include "test_interfaces.h"

namespace {

// Sinks record the values they receive, and most tests use them to show how advising, firing and
// unadvising on a source's one connection point affect each other. Increment on the source fires
// the point, which calls OnChanged on the connected sinks; a sink can change the list of
// connections from inside that call. The fixture builds a new source for each test and looks up
// its point, and its Advise helper gives a sink that point before connecting it. The last test
// leaves connection points aside and checks the position and the copies of a format enumerator.
class Source : public com::ObjectRoot, public ITestCounter, public com::ConnectionPointContainer {
 public:
  using Interfaces = com::InterfaceTable<Source, ITestCounter, IConnectionPointContainer>;
  // Bases are built before members, so this can already be cast to both interfaces here. The
  // container gets the address of a member, which stays put for the object's lifetime.
  Source() : point(static_cast<ITestCounter*>(this), this, IID_ITestCounterEvents) { AddConnectionPoint(&point); }
  HRESULT Increment(LONG by) override {
    // The cast is valid because the point was made for IID_ITestCounterEvents, and Advise refuses
    // an object that does not answer that interface.
    point.ForEachSink([by](IUnknown* sink) { static_cast<ITestCounterEvents*>(sink)->OnChanged(by); });
    return S_OK;
  }
  HRESULT GetValue(LONG*) override { return E_NOTIMPL; }
  HRESULT GetProcessId(LONG*) override { return E_NOTIMPL; }
  com::ConnectionPoint point;
};

// A sink that may unadvise cookies (its own or others') while it is called.
class Sink : public com::ObjectRoot, public ITestCounterEvents {
 public:
  using Interfaces = com::InterfaceTable<Sink, ITestCounterEvents>;
  HRESULT OnChanged(LONG value) override {
    calls.push_back(value);
    // The list is cleared after the loop, so each cookie is unadvised by one event only. A cookie
    // left in it would be tried again on the next event.
    for (DWORD cookie : unadviseOnCall) point->Unadvise(cookie);
    unadviseOnCall.clear();
    // The pointer is emptied before Advise is called, so later events advise nothing more.
    if (IUnknown* late = std::exchange(adviseOnCall, nullptr)) {
      DWORD cookie = 0;
      point->Advise(late, &cookie);  // would deadlock if the point held its lock during the call
    }
    return S_OK;
  }
  std::vector<LONG> calls;
  std::vector<DWORD> unadviseOnCall;
  IUnknown* adviseOnCall = nullptr;  // advised (once) from inside the event
  // Holds no reference. It must be set before an event if either list of work above is filled,
  // because OnChanged uses it without a null check.
  IConnectionPoint* point = nullptr;
};

// A working COM object that lacks ITestCounterEvents, so Advise has something to refuse other than
// null.
class NotASink : public com::ObjectRoot, public IClassFactory {
 public:
  using Interfaces = com::InterfaceTable<NotASink, IClassFactory>;
  HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// Returns the concrete object rather than an interface, so that tests can read calls and fill
// unadviseOnCall directly.
template <class T>
CComPtr<com::Object<T>> Make() {
  com::Object<T>* p = nullptr;
  com::Object<T>::CreateInstance(&p);
  return CComPtr<com::Object<T>>(p);
}

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = Make<Source>();
    ASSERT_EQ(source->FindConnectionPoint(IID_ITestCounterEvents, &point), S_OK);
  }
  // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value; the
  // caller still gets the cookie variable back.
  DWORD Advise(com::Object<Sink>* sink) {
    sink->point = point;
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(static_cast<ITestCounterEvents*>(sink), &cookie), S_OK);
    return cookie;
  }
  CComPtr<com::Object<Source>> source;
  CComPtr<IConnectionPoint> point;
};

TEST_F(ConnectionTest, PointDescribesItselfAndItsContainer) {
  IID iid{};
  ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, IID_ITestCounterEvents);
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(point->GetConnectionPointContainer(&container), S_OK);
  EXPECT_EQ(container.get(), static_cast<IConnectionPointContainer*>(source.get()));
  CComPtr<IConnectionPoint> none;
  // The source implements ITestCounter but does not fire it, so there is no connection point for
  // it.
  EXPECT_EQ(source->FindConnectionPoint(IID_ITestCounter, &none), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(none.get(), nullptr);
  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(source->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* got[2] = {};
  ULONG fetched = 0;
  // Two are asked for and one exists, hence S_FALSE with fetched at 1. The array holds plain
  // pointers, so the reference received must be released by hand.
  EXPECT_EQ(points->Next(2, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(got[0], point.get());
  got[0]->Release();
  // The point answers IUnknown and IConnectionPoint only.
  void* out = nullptr;
  EXPECT_EQ(point->QueryInterface(IID_IConnectionPointContainer, &out), E_NOINTERFACE);
}

TEST_F(ConnectionTest, AdviseUnadviseAndCookies) {
  auto a = Make<Sink>(), b = Make<Sink>();
  const DWORD ca = Advise(a), cb = Advise(b);
  EXPECT_NE(ca, 0u);
  EXPECT_NE(ca, cb);
  source->Increment(1);
  EXPECT_EQ(a->calls, std::vector<LONG>{1});
  EXPECT_EQ(b->calls, std::vector<LONG>{1});
  ASSERT_EQ(point->Unadvise(ca), S_OK);
  EXPECT_EQ(point->Unadvise(ca), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(999), CONNECT_E_NOCONNECTION);
  source->Increment(2);
  EXPECT_EQ(a->calls, std::vector<LONG>{1});
  EXPECT_EQ(b->calls, (std::vector<LONG>{1, 2}));
  // The emptied position is reused.
  auto c = Make<Sink>();
  EXPECT_EQ(Advise(c), ca);

  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(point->EnumConnections(&connections), S_OK);
  CONNECTDATA data[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  // Enumeration follows positions, not the time of advising: c came last but took the position of
  // a, so its cookie is listed before that of b.
  EXPECT_EQ(data[0].dwCookie, ca);
  EXPECT_EQ(data[1].dwCookie, cb);
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();

  auto wrong = Make<NotASink>();
  // Starts at 7 so that the 0 found afterwards proves the failing Advise wrote to it.
  DWORD cookie = 7;
  EXPECT_EQ(point->Advise(static_cast<IClassFactory*>(wrong.get()), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
}

TEST_F(ConnectionTest, UnadviseDuringAnEventLeavesAnEmptyPositionThatIsSkipped) {
  auto first = Make<Sink>(), second = Make<Sink>(), third = Make<Sink>();
  Advise(first);
  const DWORD secondCookie = Advise(second);
  const DWORD thirdCookie = Advise(third);
  // The first sink unadvises the third before the event reaches it: the
  // third's position is empty by its turn and is skipped.
  first->unadviseOnCall = {thirdCookie};
  source->Increment(5);
  EXPECT_EQ(first->calls, std::vector<LONG>{5});
  EXPECT_EQ(second->calls, std::vector<LONG>{5});
  EXPECT_TRUE(third->calls.empty());
  // SinkCount counts filled positions only, while Sinks also returns the empty one: 2 against 3.
  EXPECT_EQ(source->point.SinkCount(), 2u);
  const auto positions = source->point.Sinks();
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_EQ(positions[2].get(), nullptr);  // the empty position stays
  second->unadviseOnCall = {secondCookie};
  source->Increment(6);  // the sink unadvising itself mid-call is still safe
  // By now second has left, so its record ends at 6, while first, which stays connected, also gets
  // 7.
  source->Increment(7);
  EXPECT_EQ(second->calls, (std::vector<LONG>{5, 6}));
  EXPECT_TRUE(third->calls.empty());
  EXPECT_EQ(first->calls, (std::vector<LONG>{5, 6, 7}));
  source->point.UnadviseAll();
  EXPECT_EQ(source->point.SinkCount(), 0u);
}

// The firing loop must see positions added while it runs. With a copy of the list taken before the
// first call, late would receive nothing from this Increment.
TEST_F(ConnectionTest, SinkAdvisedDuringAnEventIsReachedAtItsPosition) {
  auto first = Make<Sink>(), late = Make<Sink>();
  Advise(first);
  late->point = point;
  first->adviseOnCall = static_cast<ITestCounterEvents*>(late.get());
  source->Increment(3);
  EXPECT_EQ(first->calls, std::vector<LONG>{3});
  EXPECT_EQ(late->calls, std::vector<LONG>{3});  // its position comes after the first's
  EXPECT_EQ(source->point.SinkCount(), 2u);
  source->point.UnadviseAll();
}

TEST(FormatEnumerator, NextSkipResetCloneOverCopies) {
  DVTARGETDEVICE device{};
  device.tdSize = sizeof device;
  // A recognisable value that is read back from the copy below, to show that the content was
  // copied and not just the size.
  device.tdDriverNameOffset = 12;
  const FORMATETC formats[] = {
      {0xC001, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
      {0xC002, &device, DVASPECT_CONTENT, -1, TYMED_ISTREAM},
      {CF_TEXT, nullptr, DVASPECT_ICON, 0, TYMED_HGLOBAL},
  };
  CComPtr<IEnumFORMATETC> e;
  ASSERT_EQ(com::CreateFormatEnumerator(formats, 3, &e), S_OK);
  FORMATETC got[3] = {};
  ULONG fetched = 0;
  ASSERT_EQ(e->Next(1, got, nullptr), S_OK);  // one item: the count may be null
  EXPECT_EQ(got[0].cfFormat, 0xC001);
  // A null count is refused when more than one item is asked for. The position does not move, so
  // the next call still returns the second format.
  EXPECT_EQ(e->Next(2, got, nullptr), E_POINTER);
  ASSERT_EQ(e->Next(1, got, &fetched), S_OK);
  ASSERT_NE(got[0].ptd, nullptr);
  EXPECT_NE(got[0].ptd, &device);  // the device is the receiver's own copy
  EXPECT_EQ(got[0].ptd->tdDriverNameOffset, 12);
  CoTaskMemFree(got[0].ptd);
  CComPtr<IEnumFORMATETC> clone;
  // Both enumerators stand at position 2 here. Skipping 5 takes the original to its end, while the
  // clone still has the third format to give.
  ASSERT_EQ(e->Clone(&clone), S_OK);
  EXPECT_EQ(e->Skip(5), S_FALSE);
  EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  ASSERT_EQ(clone->Next(3, got, &fetched), S_FALSE);  // the clone kept its own position
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(got[0].cfFormat, CF_TEXT);
  ASSERT_EQ(e->Reset(), S_OK);
  // Skipping exactly two of three items is a full success, and leaves the third one next.
  ASSERT_EQ(e->Skip(2), S_OK);
  ASSERT_EQ(e->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(got[0].cfFormat, CF_TEXT);
  CComPtr<IEnumFORMATETC> none;
  EXPECT_EQ(com::CreateFormatEnumerator(nullptr, 2, &none), E_INVALIDARG);
}

}  // namespace
