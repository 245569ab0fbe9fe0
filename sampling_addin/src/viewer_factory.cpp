// The sampling viewer's class factory.
#include "MaltroveAI/viewer_factory.h"

#include <mutex>

#include "viewer.h"

namespace maltroveai {
namespace {

// The control class in use, starting as the viewer's own. The mutex guards it because
// SetViewerClass may replace it while Create or Attach reads it.
struct Installed {
  std::mutex mutex;
  ctlhost::ControlClass cls = SamplingViewerClass();
};
Installed& TheClass() {
  static Installed installed;
  return installed;
}

HRESULT Create(REFIID riid, void** out) {
  HRESULT (*create)(REFIID, void**) = nullptr;
  {
    // Only the pointer is copied under the lock. The call runs after its release, since the mutex
    // is not recursive and a creator that reached SetViewerClass would otherwise deadlock.
    std::lock_guard lock(TheClass().mutex);
    create = TheClass().cls.create;
  }
  if (!create) {
    if (out) *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return create(riid, out);
}

void Attach(IUnknown* control, ctlhost::ControlFactory* factory, LONG identity) {
  void (*attach)(IUnknown*, ctlhost::ControlFactory*, LONG) = nullptr;
  {
    std::lock_guard lock(TheClass().mutex);
    attach = TheClass().cls.attach;
  }
  if (attach) attach(control, factory, identity);
}

}  // namespace

ctlhost::ControlFactory& ViewerFactory() {
  // The module's own reference, kept for the life of the process.
  static auto* factory = new ctlhost::ControlFactory({&Create, &Attach}, &com::ThisModule());
  return *factory;
}

void SetViewerClass(const ctlhost::ControlClass& cls) {
  std::lock_guard lock(TheClass().mutex);
  // A class without a create function restores the viewer's own class.
  TheClass().cls = cls.create ? cls : SamplingViewerClass();
}

}  // namespace maltroveai
