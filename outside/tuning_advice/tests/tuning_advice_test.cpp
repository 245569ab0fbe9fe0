// The tuning-advice context through its registration: scopes kept in order
// with every argument in its place, the activity result held while the
// context lives, refusals, and scopes added from several threads at once.
#include "tuning_advice/tuning_advice.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "com/object.h"
#include "com/runtime.h"
#include "oleaut/smart.h"
#include "testkit/testkit.h"

// Creates the context by class id after registering its server, then adds scopes through one
// interface and reads them back through the other. A bare COM object plays the activity result,
// and its reference count shows how long the context holds on to it. The last test adds scopes
// from several threads and checks that none is lost and that the order within a thread is kept.
extern "C" HRESULT DllRegisterServer();

namespace {

// Has nothing beyond IUnknown, which is all that AddScope asks of an activity result.
class Probe : public com::ObjectRoot, public IUnknown {
 public:
  using Interfaces = com::InterfaceTable<Probe, IUnknown>;
};

// AddRef returns the count with the new reference included, so one is taken off: an object held
// once returns 2 and gives 1.
ULONG Refs(IUnknown* u) {
  const ULONG n = u->AddRef() - 1;
  u->Release();
  return n;
}

class TuningAdvice : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration comes first, because CoCreateInstance finds the class through it.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_TuningAdviceContext, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                               IID_ITuningAdviceContext, reinterpret_cast<void**>(&context.p)),
              S_OK);
    com::Object<Probe>* p = nullptr;
    ASSERT_EQ(com::Object<Probe>::CreateInstance(&p), S_OK);
    result = static_cast<IUnknown*>(p);
  }
  // Declared first and so destroyed last, after the context and the result have been released.
  testkit::ScratchHome home{"tuning-advice"};
  CComPtr<ITuningAdviceContext> context;
  CComPtr<IUnknown> result;
};

// The first scope uses a different value for every argument, so two arguments swapped on the way
// into the scope would show up.
TEST_F(TuningAdvice, ScopesKeepEveryArgumentInOrder) {
  // A hotspot scope and a process scope, as the two ends of the levels give them.
  ASSERT_EQ(context->AddScope(result, CComBSTR(u"/r/a.sdb"), CComBSTR(u"/bin/"), CComBSTR(u"app"), CComBSTR(u"code"),
                              CComBSTR(u"libm.so"), CComBSTR(u"main"), CComBSTR(u"ui thread"), 0x1200, 0x1240,
                              CComBSTR(u"/lib/"), 42, 7, 1001),
            S_OK);
  // The null texts must read back as empty strings, and the numbers that are not known as -1.
  ASSERT_EQ(context->AddScope(result, CComBSTR(u"/r/b.sdb"), CComBSTR(u"/bin/"), CComBSTR(u"tool"), nullptr, nullptr,
                              nullptr, nullptr, -1, -1, nullptr, -1, -1, -1),
            S_OK);
  // The refused scope must not be stored either, which the count of 2 below confirms.
  EXPECT_EQ(context->AddScope(nullptr, CComBSTR(u"/r/c.sdb"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1,
                              -1, nullptr, -1, -1, -1),
            E_INVALIDARG);

  CComQIPtr<ITuningAdviceScopes> scopes(context.p);
  ASSERT_TRUE(scopes);
  LONG n = 0;
  ASSERT_EQ(scopes->ScopeCount(&n), S_OK);
  ASSERT_EQ(n, 2);
  TuningScope s;
  ASSERT_EQ(scopes->GetScope(0, &s), S_OK);
  EXPECT_EQ(s.activityResult.p, result.p);
  EXPECT_EQ(s.resultFile, u"/r/a.sdb");
  EXPECT_EQ(s.processPath, u"/bin/");
  EXPECT_EQ(s.processName, u"app");
  EXPECT_EQ(s.moduleText, u"code");
  EXPECT_EQ(s.moduleName, u"libm.so");
  EXPECT_EQ(s.threadName, u"main");
  EXPECT_EQ(s.threadUserDefined, u"ui thread");
  EXPECT_EQ(s.rangeStart, 0x1200);
  EXPECT_EQ(s.rangeEnd, 0x1240);
  EXPECT_EQ(s.modulePath, u"/lib/");
  EXPECT_EQ(s.processId, 42);
  EXPECT_EQ(s.moduleId, 7);
  EXPECT_EQ(s.threadId, 1001);
  // The same variable is filled again, so the empty texts checked below also show that nothing of
  // scope 0 is left in it.
  ASSERT_EQ(scopes->GetScope(1, &s), S_OK);
  EXPECT_EQ(s.resultFile, u"/r/b.sdb");
  EXPECT_EQ(s.processName, u"tool");
  EXPECT_TRUE(s.moduleText.empty() && s.moduleName.empty() && s.threadName.empty() && s.modulePath.empty());
  EXPECT_EQ(s.rangeStart, -1);
  EXPECT_EQ(s.threadId, -1);
  // The nearest indexes outside the valid range of 0 and 1, one on either side.
  for (LONG index : {LONG(-1), LONG(2)}) EXPECT_EQ(scopes->GetScope(index, &s), E_INVALIDARG) << index;
  EXPECT_EQ(scopes->ScopeCount(nullptr), E_POINTER);
}

TEST_F(TuningAdvice, TheActivityResultIsHeldUntilTheContextGoes) {
  // Taken as a baseline, so the test depends on the change in the count and not on its absolute
  // value.
  const ULONG alone = Refs(result);
  ASSERT_EQ(context->AddScope(result, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1, -1, nullptr,
                              -1, -1, -1),
            S_OK);
  EXPECT_EQ(Refs(result), alone + 1);
  // Gives up the last reference to the context, which must release the activity result along with
  // its scopes.
  context.Release();
  EXPECT_EQ(Refs(result), alone);
}

TEST_F(TuningAdvice, ScopesFromSeveralThreadsAreAllKept) {
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // The thread number goes in as the process id and the loop counter as the module id, so a
      // scope tells later who added it and when.
      for (int i = 0; i < kEach; ++i)
        context->AddScope(result, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1, -1, nullptr, t, i,
                          -1);
    });
  // All threads have to finish before the count is read, or fewer than 4 * 200 = 800 scopes might
  // be there.
  for (auto& t : threads) t.join();
  CComQIPtr<ITuningAdviceScopes> scopes(context.p);
  LONG n = 0;
  ASSERT_EQ(scopes->ScopeCount(&n), S_OK);
  ASSERT_EQ(n, kThreads * kEach);
  // Each thread's scopes keep its own order.
  std::vector<LONG> next(kThreads, 0);
  for (LONG i = 0; i < n; ++i) {
    TuningScope s;
    ASSERT_EQ(scopes->GetScope(i, &s), S_OK);
    // Scopes of different threads may interleave, but those of thread 2, for instance, must come
    // up as 0, 1, 2 and so on; a lost, doubled or reordered scope breaks the sequence.
    ASSERT_EQ(s.moduleId, next[static_cast<size_t>(s.processId)]++);
  }
}

}  // namespace
