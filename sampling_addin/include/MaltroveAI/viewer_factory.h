// The sampling viewer's class factory: the control factory of the hosted
// controls (events 1 and 2 to its IPrControlFactoryEvents subscribers, the
// module locked while anyone else holds it), made once and kept for the
// module's life, so the plain back pointer each viewer keeps stays good.
// DllGetClassObject serves it for the viewer's class id.
//
// Identities: the creation event's second argument comes from the control
// factory's process-wide counter, not from the viewer's pointer cut to 32
// bits, so two live viewers never share one.
//
// The factory makes the sampling viewer (SamplingViewer); a test may
// install another class in its place, and an empty class puts the viewer
// back.
#pragma once

#include "ctlhost/factory.h"

namespace maltroveai {

ctlhost::ControlFactory& ViewerFactory();
void SetViewerClass(const ctlhost::ControlClass& cls);

}  // namespace maltroveai
