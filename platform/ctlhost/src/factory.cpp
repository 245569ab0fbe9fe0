// The view-control factory: creation, counting with module locks, events.
#include "ctlhost/factory.h"

#include "com/ptr.h"

namespace ctlhost {

// fetch_add returns the old value, so the first identity is 1. When the counter wraps, the sum is
// 0 and the loop draws again, giving 1. Relaxed order is enough, as only the number's uniqueness
// matters. Identities above 0x7FFFFFFF appear as negative LONGs.
LONG NextControlIdentity() {
  static std::atomic<ULONG> next{0};
  ULONG id;
  do {
    id = next.fetch_add(1, std::memory_order_relaxed) + 1;
  } while (id == 0);
  return static_cast<LONG>(id);
}

ControlFactory::ControlFactory(ControlClass cls, com::ModuleState* module)
    : class_(cls), module_(module), point_(static_cast<IClassFactory*>(this), this, IID_IPrControlFactoryEvents) {
  AddConnectionPoint(&point_);
}

HRESULT ControlFactory::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == IID_IUnknown || riid == IID_IClassFactory)
    *out = static_cast<IClassFactory*>(this);
  else if (riid == IID_IConnectionPointContainer)
    *out = static_cast<IConnectionPointContainer*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG ControlFactory::AddRef() {
  std::lock_guard guard(mutex_);
  // Only the step from 1 to 2 locks the module. Doing it under the mutex keeps Lock and Unlock in
  // the same order as the count's changes.
  if (++refs_ == 2 && module_) module_->Lock();
  return refs_;
}

ULONG ControlFactory::Release() {
  ULONG n;
  {
    std::lock_guard guard(mutex_);
    n = --refs_;
    if (n == 1 && module_) module_->Unlock();
  }
  // Runs after the guard's scope has ended, because the mutex is a member and must not be
  // destroyed while held.
  if (n == 0) {
    point_.UnadviseAll();
    delete this;
  }
  return n;
}

HRESULT ControlFactory::LockServer(BOOL lock) {
  if (!module_) return S_OK;
  if (lock)
    module_->Lock();
  else
    module_->Unlock();
  return S_OK;
}

HRESULT ControlFactory::CreateInstance(IUnknown* outer, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  HRESULT hr = class_.create(riid, out);
  if (FAILED(hr) || !*out) return hr;
  CComPtr<IUnknown> identity;
  // The requested interface may be any, but attach and the event are given the control's IUnknown.
  static_cast<IUnknown*>(*out)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  if (identity) {
    const LONG id = NextControlIdentity();
    // Attached before the event, so the control already has its identity when subscribers hear of
    // it. They hear before the caller of CreateInstance gets its pointer.
    if (class_.attach) class_.attach(identity, this, id);
    FireCreated(identity, id);
  }
  return hr;
}

void ControlFactory::FireCreated(IUnknown* control, LONG identity) {
  VARIANT args[2];
  // Last first: the identity, then the control.
  VariantInit(&args[0]);
  args[0].vt = VT_I4;
  args[0].lVal = identity;
  VariantInit(&args[1]);
  args[1].vt = VT_UNKNOWN;
  args[1].punkVal = control;  // borrowed for the calls
  Fire(kControlCreated, args, 2);
}

void ControlFactory::FireDestroyed(LONG identity) {
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = identity;
  Fire(kControlDestroyed, &arg, 1);
}

void ControlFactory::Fire(DISPID id, VARIANT* argsLastFirst, UINT count) {
  point_.ForEachSink([&](IUnknown* sink) {
    if (!sink) return;
    // The point holds each sink as the event interface, a dispatch interface.
    auto* dispatch = static_cast<IDispatch*>(sink);
    DISPPARAMS params{argsLastFirst, nullptr, count, 0};
    dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  });
}

}  // namespace ctlhost
