// The debugger output: OutputDebugString's text goes to a sink, stderr
// unless a test or host sets its own.
#pragma once

#include <functional>
#include <string_view>

#include "base/types.h"

void OutputDebugString(LPCSTR lpOutputString);
inline void OutputDebugStringA(LPCSTR s) { OutputDebugString(s); }

namespace pelorin::os {
using DebugSink = std::function<void(std::string_view)>;
// Installs sink (an empty one restores stderr) and answers the previous one.
DebugSink SetDebugSink(DebugSink sink);
}  // namespace pelorin::os
