// SFCmdTarget: the class library's command target under the framework's
// name, the base of components, the repository, data sources and themes.
#pragma once

#include "classlib/cmdtarget.h"

class SFCmdTarget : public CCmdTarget {
  DECLARE_DYNAMIC(SFCmdTarget)
 public:
  SFCmdTarget() = default;
  ~SFCmdTarget() override = default;
  DECLARE_MESSAGE_MAP()
};
