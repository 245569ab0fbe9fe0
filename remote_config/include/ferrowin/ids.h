// Identifiers ferrowin owns, chosen once: the installer product codes it
// looks for, the six DCOM application identifiers of the product's remote
// servers (in the fixed order every walk over them uses; the fourth is the
// client's), where it keeps what configuration changed so that a removal
// can put it back, and the machine-wide mutex that lets one configuration
// run at a time.
#pragma once

#include <array>

namespace ferrowin {

// Product 1: the analyzer; product 2: the remote agent.
inline constexpr const char* kAnalyzerProductCode = "{6AF50251-7C1E-4F0A-9D2B-3E5A10000001}";
inline constexpr const char* kRemoteAgentProductCode = "{6AF50251-7C1E-4F0A-9D2B-3E5A10000002}";

inline constexpr std::array<const char*, 6> kAppIds = {
    "{6AF50251-7C1E-4F0A-9D2B-3E5A20000001}",  // server AppID 1
    "{6AF50251-7C1E-4F0A-9D2B-3E5A20000002}",  // server AppID 2
    "{6AF50251-7C1E-4F0A-9D2B-3E5A20000003}",  // server AppID 3
    "{6AF50251-7C1E-4F0A-9D2B-3E5A20000004}",  // the client's AppID (also one of the server set)
    "{6AF50251-7C1E-4F0A-9D2B-3E5A20000005}",  // server AppID 5
    "{6AF50251-7C1E-4F0A-9D2B-3E5A20000006}",  // server AppID 6
};
inline constexpr std::size_t kClientAppIdIndex = 3;

// Under HKEY_LOCAL_MACHINE: one subkey per machine setting configuration
// changed, holding its value as it was before the first change and as
// configuration last wrote it.
inline constexpr const char* kSavedSettingsKey = "Software\\Pelorin\\Remote Agent Configuration\\Saved";

inline constexpr const char* kConfigurationMutex = "Global\\Pelorin Remote Agent Configuration";

}  // namespace ferrowin
