// Every program of the face's tests registers the provider in a registry of
// its own, with COM started on the test thread.
#include <gtest/gtest.h>

#include <memory>

#include "base/hresult.h"
#include "testkit/testkit.h"

extern "C" HRESULT DllRegisterServer();

namespace {

class RegisteredProvider : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<testkit::ScratchHome>("jet-oledb-test");
    ASSERT_FALSE(home_->path().empty());
    ASSERT_EQ(DllRegisterServer(), S_OK);
  }
  void TearDown() override { home_.reset(); }

 private:
  std::unique_ptr<testkit::ScratchHome> home_;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RegisteredProvider);

}  // namespace
