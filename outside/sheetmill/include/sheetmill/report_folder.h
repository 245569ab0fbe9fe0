// The folder the report workbooks are written to, and whether reports can be
// made at all.
//
// ReportFolder: $PELORIN_REPORT_DIR when set and not empty, else
// $PELORIN_HOME/reports, else ${XDG_CONFIG_HOME:-$HOME/.config}/pelorin/reports
// (the per-user folder of the rest of the product).
// IsExcel9Exist: true when that folder exists or can be made (with its
// parents) and a file can be created in it; the probe file is removed at once.
// The probe's answer is kept for up to a second while the folder named and
// the folder itself (device, inode, mode, change time) stay the same, so the
// tool bars' command updates, which ask on every idle pass and repaint, cost
// one stat; any other call probes again.
#pragma once

#include <string>

namespace sheetmill {

std::string ReportFolder();

}  // namespace sheetmill

bool IsExcel9Exist();
