// The whole view framework in one include.
#pragma once

#include "brevik/bitvector.h"
#include "brevik/cmdtarget.h"
#include "brevik/color.h"
#include "brevik/component.h"
#include "brevik/datasource.h"
#include "brevik/iterator.h"
#include "brevik/payload.h"
#include "brevik/presentation.h"
#include "brevik/profile.h"
#include "brevik/samobject.h"
#include "brevik/theme.h"
#include "brevik/windows.h"
