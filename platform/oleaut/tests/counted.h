// A minimal counted object for tests that check reference counting.
#pragma once

#include <atomic>

#include "com/unknown.h"

class CountedUnknown : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  std::atomic<ULONG> refs{1};  // the test's own reference
};
