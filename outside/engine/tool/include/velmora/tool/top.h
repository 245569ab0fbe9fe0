// velmora-tool top RESULT [--count N]: the result's hottest functions (by
// its first event), through the data engine's server; a raw result is
// converted first. Registers the build's servers beside the tool for the
// user when they are not registered yet. Answers the exit status; *error
// says what failed.
#pragma once

#include <string>

namespace velmora::tool {

int Top(const std::string& result, unsigned count, std::string* error);

}  // namespace velmora::tool
