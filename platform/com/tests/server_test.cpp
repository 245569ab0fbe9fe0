// The test server library end to end: registered by pelorin-regsvr, created
// by ProgID and by CLSID in another process and in this one, events
// delivered through its connection point, and unregistered again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "com/connection.h"
#include "com/object.h"
#include "com/runtime.h"
#include "scratch.h"
#include "test_interfaces.h"
#include "testkit/testkit.h"

namespace {

using Outcome = testkit::ProgramOutcome;
using testkit::RunProgram;

class ServerTest : public ScratchRegistry {
 protected:
  void SetUp() override {
    ScratchRegistry::SetUp();
    bin = BinFolder();
    ASSERT_FALSE(bin.empty());
    server = this->bin + "/libcom_test_server.so";
    regsvr = this->bin + "/pelorin-regsvr";
    client = this->bin + "/com_test_client";
  }
  std::string bin, server, regsvr, client;
};

class Sink : public com::ObjectRoot, public ITestCounterEvents {
 public:
  using Interfaces = com::InterfaceTable<Sink, ITestCounterEvents>;
  HRESULT OnChanged(LONG value) override {
    last = value;
    return S_OK;
  }
  LONG last = 0;
};

TEST_F(ServerTest, RegisteredServerIsCreatedInAnotherProcessAndDeliversEvents) {
  Outcome reg = RunProgram({regsvr, "-s", server});
  ASSERT_EQ(reg.status, 0) << reg.output;

  Outcome created = RunProgram({client, "create"});
  ASSERT_EQ(created.status, 0) << created.output;
  long serverPid = 0, clientPid = 0;
  std::size_t events = 0;
  ASSERT_EQ(std::sscanf(created.output.c_str(), "pid %ld self %ld\nevents %zu", &serverPid, &clientPid, &events), 3)
      << created.output;
  EXPECT_EQ(serverPid, clientPid);                    // in-process in the client...
  EXPECT_NE(serverPid, static_cast<long>(getpid()));  // ...which is another process
  EXPECT_EQ(events, 2u);

  Outcome unreg = RunProgram({regsvr, "-u", "-s", server});
  ASSERT_EQ(unreg.status, 0) << unreg.output;
  Outcome missing = RunProgram({client, "missing"});
  EXPECT_EQ(missing.status, 0) << missing.output;
}

TEST_F(ServerTest, RegistrationProgramReportsBadLibraries) {
  EXPECT_EQ(RunProgram({regsvr}).status, 1);
  EXPECT_EQ(RunProgram({regsvr, (dir / "absent.so").string()}).status, 2);
  EXPECT_EQ(RunProgram({regsvr, bin + "/libpelorin_base.so"}).status, 3);  // loads, but no entry point
}

// A registered server library cut short (the loader would fault on its
// segments past the end) is refused before it is loaded: the registration
// program reports it, creating its class answers the error in the library,
// and with the file gone that the library is not found.
TEST_F(ServerTest, DamagedServerLibraryIsRefusedNotLoaded) {
  const std::string copy = (dir / "libdamaged_server.so").string();
  std::filesystem::copy_file(server, copy);
  ASSERT_EQ(RunProgram({regsvr, "-s", copy}).status, 0);  // registers the copy's path
  // The cuts come from the COM library, whose loadable segments reach past
  // all of them in every build.
  std::ifstream in(bin + "/libpelorin_com.so", std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 20000u);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  for (std::size_t cut : {1000u, 8000u, 20000u}) {
    SCOPED_TRACE(cut);
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << whole.substr(0, cut);
    EXPECT_EQ(RunProgram({regsvr, "-s", copy}).status, 2);
    CComPtr<ITestCounter> counter;
    EXPECT_EQ(counter.CoCreateInstance(CLSID_TestCounter), CO_E_ERRORINDLL);
    EXPECT_FALSE(counter);
  }
  std::filesystem::remove(copy);
  CComPtr<ITestCounter> counter;
  EXPECT_EQ(counter.CoCreateInstance(CLSID_TestCounter), CO_E_DLLNOTFOUND);
  CoUninitialize();
}

TEST_F(ServerTest, InProcessServerLoadsOnceAndUnloadsWhenUnused) {
  ASSERT_EQ(RunProgram({regsvr, "-s", server}).status, 0);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  const std::size_t loadedBefore = com::LoadedServerCount();
  {
    CComPtr<ITestCounter> a, b;
    ASSERT_EQ(a.CoCreateInstance(kTestCounterProgId), S_OK);
    ASSERT_EQ(b.CoCreateInstance(CLSID_TestCounter), S_OK);
    EXPECT_EQ(com::LoadedServerCount(), loadedBefore + 1);  // one library for both
    LONG pid = 0;
    a->GetProcessId(&pid);
    EXPECT_EQ(pid, static_cast<LONG>(getpid()));

    CComQIPtr<IConnectionPointContainer> container(a.get());
    ASSERT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IID_ITestCounterEvents, &point), S_OK);
    com::Object<Sink>* sink = nullptr;
    com::Object<Sink>::CreateInstance(&sink);
    CComPtr<ITestCounterEvents> sinkRef(sink);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sinkRef, &cookie), S_OK);
    a->Increment(41);
    a->Increment(1);
    EXPECT_EQ(sink->last, 42);
    point->Unadvise(cookie);

    CComPtr<ITestCounter> s1, s2;
    ASSERT_EQ(s1.CoCreateInstance(CLSID_TestSingleton), S_OK);
    ASSERT_EQ(s2.CoCreateInstance(u"PelorinTest.Singleton.1"), S_OK);
    EXPECT_EQ(s1.get(), s2.get());  // one instance per process
    CoFreeUnusedLibraries();
    EXPECT_EQ(com::LoadedServerCount(), loadedBefore + 1);  // objects still alive
  }
  CoFreeUnusedLibraries();
  EXPECT_EQ(com::LoadedServerCount(), loadedBefore);
  CoUninitialize();
}

}  // namespace
