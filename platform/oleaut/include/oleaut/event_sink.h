// EventSinkBase: the IDispatch a container hands to a control's connection
// point to receive the events of one outgoing interface. It answers IUnknown,
// IDispatch and that interface's identifier (which usually has no C++ type),
// has no type information, and leaves Invoke to the subclass. Reference
// counted (atomically); starts at one reference and deletes itself at zero.
#pragma once

#include <atomic>

#include "oleaut/dispatch.h"

namespace oleaut {

class EventSinkBase : public IDispatch {
 public:
  explicit EventSinkBase(const IID& events) : events_(events) {}

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == events_) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

 protected:
  // Virtual so Release deletes the whole sink; it follows the interface's
  // slots, so the table the control calls through is unchanged.
  virtual ~EventSinkBase() = default;

 private:
  std::atomic<ULONG> refs_{1};
  IID events_;
};

}  // namespace oleaut
