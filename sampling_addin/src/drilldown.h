// The time-range drill-down: a data object naming raw sampling data, a marks
// file and a range of two marks becomes a data object for a subset result.
// The raw file is found among the activity result's named values, the sample
// counts of the marks come from the marks database, the subset builder cuts
// each raw file to that range, and the subset files are stored on a new
// zoom-in node of the project tree, linked under its parent; the answer
// carries that node's data.
//
// Answers: S_FALSE when the inputs, the raw file, the marks or a cut fail
// (subset files already made stay on disk); S_OK with *result null when the
// node cannot be made; S_OK with result the new data object otherwise.
#pragma once

#include "com/ptr.h"
#include "host_part.h"

namespace maltroveai {

HRESULT TimeRangeDrillDown(IPrDataObject* dataObject, HostAddinPart& host, CComPtr<IPrDataObject>& result);

}  // namespace maltroveai
