// The server exports of the hosted controls: the grid and the bar list.
#include "com/registration.h"
#include "controls_internal.h"

namespace {
const com::ServerClass kClasses[] = {hosted::GridServerClass(), hosted::BarListServerClass()};
}  // namespace

PELORIN_SERVER_EXPORTS(kClasses)
