// The process's table of kernel handles (mutexes, files). Handles are small
// multiples of 4 from 0x100 up, issued once and never reused, so a stale
// handle is refused instead of reaching another object.
#pragma once

#include <memory>

#include "os/types.h"

namespace pelorin::os {

struct KernelObject {
  virtual ~KernelObject() = default;
  // Called when the handle is closed (the object may live on in other handles).
  virtual void OnClose() {}
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
std::shared_ptr<KernelObject> TakeHandle(HANDLE handle);  // removes it

template <class T>
std::shared_ptr<T> FindHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

// Maps errno to the platform's error code.
DWORD ErrorFromErrno(int err);

}  // namespace pelorin::os
