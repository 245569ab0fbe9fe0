// Every program of these tests runs in a scratch home with COM started, the
// outside servers the queries create registered there, and the host's
// data-view type library known to the process.
#include <gtest/gtest.h>

#include <memory>

#include "host/dataview_typelib.h"
#include "testkit/testkit.h"

namespace {

class RegisteredServers : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<testkit::ScratchHome>("maltrove-theme-test");
    ASSERT_FALSE(home_->path().empty());
    for (const char* server :
         {"libpelorin_jet_oledb.so", "liboutside_modulefileserver.so", "liboutside_processor_info.so",
          "libMaltroveAI.so", "liboutside_tuning_advice.so", "liboutside_module_symbols.so"})
      ASSERT_EQ(testkit::RegisterServerLibrary(server), "") << server;
    // The host's data-view type library, as a running host has it.
    oleaut::AddTypeLibrary(&host::DataViewTypeLibrary());
  }
  void TearDown() override { home_.reset(); }

 private:
  std::unique_ptr<testkit::ScratchHome> home_;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RegisteredServers);

}  // namespace
