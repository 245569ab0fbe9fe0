// The whole class library in one include.
#pragma once

#include "classlib/app.h"
#include "classlib/cmdtarget.h"
#include "classlib/collections.h"
#include "classlib/ctrls.h"
#include "classlib/cstring.h"
#include "classlib/dialog.h"
#include "classlib/droptarget.h"
#include "classlib/geometry.h"
#include "classlib/menu.h"
#include "classlib/module.h"
#include "classlib/object.h"
#include "classlib/oledata.h"
#include "classlib/olectl.h"
#include "classlib/services.h"
#include "classlib/view.h"
#include "classlib/wnd.h"
