// Conversions between FILETIME ticks and Unix time.
#include "os/types.h"

namespace pelorin::os {
namespace {
// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr long long kEpochDelta = 116444736000000000LL;
}  // namespace

FILETIME FileTimeFromUnixNanoseconds(long long ns) {
  auto ticks = static_cast<unsigned long long>(ns / 100 + kEpochDelta);
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

long long UnixNanosecondsFromFileTime(const FILETIME& ft) {
  auto ticks = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (static_cast<long long>(ticks) - kEpochDelta) * 100;
}
}  // namespace pelorin::os
