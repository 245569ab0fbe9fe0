// The viewer's entries of the type library RAVARADIVLib: IPrRavAradiv (dual;
// the eight viewer methods and the fifteen forwarders with the dispatch ids
// of MaltroveAI/ids.h), IRAVAradiv (derived from IUnknown; its IDispatch
// methods are served from this description), the event interface
// _IPrRavAradivEvents without methods, and the class PrRavAradiv.
#pragma once

#include <span>

#include "oleaut/typeinfo.h"

namespace maltroveai {

std::span<const oleaut::TypeDescription> ViewerTypeDescriptions();

}  // namespace maltroveai
