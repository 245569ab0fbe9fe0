// The lock count of one shared library (a "module"): every live object of the
// module and every IClassFactory::LockServer(TRUE) holds one lock, and the
// library may be unloaded only when the count is zero (DllCanUnloadNow).
//
// ThisModule() is private to each shared library or program that includes
// this header: the state and its accessor have hidden visibility, so two
// servers loaded into one process keep separate counts even though they share
// the header. Lock and Unlock are one atomic operation each.
#pragma once

#include <atomic>

#include "base/types.h"

#define PELORIN_MODULE_LOCAL __attribute__((visibility("hidden")))

namespace com {

class ModuleState {
 public:
  LONG Lock() noexcept { return locks_.fetch_add(1, std::memory_order_acq_rel) + 1; }
  LONG Unlock() noexcept { return locks_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  LONG LockCount() const noexcept { return locks_.load(std::memory_order_acquire); }
  // S_OK (0) when nothing holds the module, S_FALSE (1) otherwise.
  HRESULT CanUnloadNow() const noexcept { return LockCount() == 0 ? 0 : 1; }

 private:
  std::atomic<LONG> locks_{0};
};

PELORIN_MODULE_LOCAL inline ModuleState g_moduleState;

// The lock count of the library this call is compiled into.
PELORIN_MODULE_LOCAL inline ModuleState& ThisModule() noexcept { return g_moduleState; }

}  // namespace com
