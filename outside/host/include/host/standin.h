// The host stand-in: the host data object, the shell with its user-interface
// service and progress meters, the add-in manager and the utilities add-in,
// in this process, recording what they are asked.
//
// Data object: values under a format keep their order (has-format counts
// them, get answers the first); values under a name are one per name (a put
// replaces). Every value is a deep copy (VariantCopy), so interfaces are
// counted and texts duplicated; the object clears them when it goes. Costs:
// a map look-up per call.
//
// The shell's records live in a ShellRecord that the test or program keeps;
// the shell objects only append to it. One thread at a time, as the host's
// user-interface thread.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "com/ptr.h"
#include "host/interfaces.h"

namespace host {

// A new empty data object with one reference for the caller.
HRESULT CreateDataObject(IPrDataObject** out);
// Makes CLSID_PrDataObject creatable by CoCreateInstance in this process
// (in-process contexts); a second call keeps the first registration.
HRESULT RegisterDataObjectClass();
void RevokeDataObjectClass();

struct ProgressRecord {
  std::u16string title;
  LONG low = 0;
  LONG high = 0;
  std::vector<LONG> positions;
  bool ended = false;
};

struct ShellRecord {
  std::vector<ProgressRecord> meters;
  bool refuseMeters = false;          // the UI service answers E_FAIL for a meter
  std::set<std::u16string> loaded;    // ProgIDs the add-in manager reports as loaded
  int copyRequests = 0;               // calls of the utilities add-in's copy
  LONG copyFlags = 1;                 // what its copy-state slot answers
  std::vector<std::u16string> asked;  // ProgIDs asked of the add-in manager, in order
};

// A shell over the record (kept alive by the shell objects too).
HRESULT CreateShell(std::shared_ptr<ShellRecord> record, IPrShell** out);

}  // namespace host
