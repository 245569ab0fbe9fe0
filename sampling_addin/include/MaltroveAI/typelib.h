// The module's type library RAVARADIVLib {6AF50241-D071-11D3-B82D-0080C7DD9973}
// 1.0 as tables (ISamplingAddin with dispids 1-3, ISampCoordinator without
// members, _ISampCoordinatorEvents, and the two add-in classes), added to the
// process while the module is loaded and registered with the server.
#pragma once

#include <span>

#include "oleaut/typeinfo.h"

namespace maltroveai {

const oleaut::TypeLibrary& TypeLibrary();
const std::span<const oleaut::DispatchMember> SamplingAddinMembers();

}  // namespace maltroveai
