// The host type library {0CCE46E1-F2A0-11D2-8A2C-00400543C539} 1.0: the
// dual interfaces IPrHostView and IPrWizard with their members, so the views
// and the wizard that take their type information from it answer late-bound
// calls (GetIDsOfNames, then Invoke).
//
// The host registers it with its classes (RegisterHostClasses): the
// library's key names the host's own shared library, whose exported table
// LoadRegTypeLib then reads, as it reads a COM server's.
//
// DISPIDs: IPrHostView ShowDataObject 1, SetViewOption 2, GetViewOption 3
// (its out value is the call's result); IPrWizard Run 1, Configure 2.
// Pointer-sized arguments are 8-byte integers (VT_I8); interface pointers
// VT_UNKNOWN.
#pragma once

#include "oleaut/typeinfo.h"

namespace host {

const oleaut::TypeLibrary& HostTypeLibrary();

}  // namespace host
