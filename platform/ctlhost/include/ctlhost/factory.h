// The class factory of a view control that tells subscribers about the
// controls it makes: one connection point of the host-defined dispatch
// interface IPrControlFactoryEvents, event 1 (control created: its IUnknown
// and its identity as VT_I4) and event 2 (control destroyed: the identity).
//
// A server keeps one factory for its lifetime (one reference of its own) and
// hands it out from DllGetClassObject; the factory locks the server's module
// while anyone else holds it (its count at 2 or above) and is destroyed when
// the server drops its own reference. A control created by it keeps a plain
// back pointer and fires event 2 through it when it is destroyed.
//
// Identities are drawn from one process-wide counter: unique among the
// controls of the process until 2^32 have been made, where a pointer cut to
// 32 bits could repeat among live controls.
//
// Events: IDispatch::Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT,
// DISPATCH_METHOD) with positional arguments only (last first in rgvarg),
// no result; each sink is taken under the point's lock and called outside
// it, and its answer is not tested. Costs: one pass over the sink positions
// per event.
#pragma once

#include <atomic>
#include <mutex>

#include "com/connection.h"
#include "com/module.h"
#include "oleaut/dispatch.h"

inline constexpr IID IID_IPrControlFactoryEvents = MakeGuid("{7B5BB478-C215-11D2-9BC8-00A0C96173C9}");

namespace ctlhost {

inline constexpr DISPID kControlCreated = 1;
inline constexpr DISPID kControlDestroyed = 2;

// A fresh identity for a new control (never 0).
LONG NextControlIdentity();

class ControlFactory;

// What a server tells its factory about the control class.
struct ControlClass {
  // Creates a control answering riid (no outer object).
  HRESULT (*create)(REFIID riid, void** out);
  // Gives the new control (its IUnknown) its back pointer and identity.
  void (*attach)(IUnknown* control, ControlFactory* factory, LONG identity);
};

class ControlFactory final : public IClassFactory, public com::ConnectionPointContainer {
 public:
  // module: the server's lock count, which the factory's outside references
  // hold. The new factory has one reference, the server's own.
  ControlFactory(ControlClass cls, com::ModuleState* module);
  ControlFactory(const ControlFactory&) = delete;
  ControlFactory& operator=(const ControlFactory&) = delete;

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override;
  HRESULT LockServer(BOOL lock) override;

  void FireCreated(IUnknown* control, LONG identity);
  void FireDestroyed(LONG identity);
  std::size_t SubscriberCount() const { return point_.SinkCount(); }

 private:
  ~ControlFactory() = default;
  void Fire(DISPID id, VARIANT* argsLastFirst, UINT count);

  ControlClass class_;
  com::ModuleState* module_;
  std::mutex mutex_;  // guards the count's lock transitions
  ULONG refs_ = 1;
  com::ConnectionPoint point_;
};

}  // namespace ctlhost
