// The simulated machine behind security/security.h: where it lives, its
// fixture and the few facts callers read directly.
//
// machine.conf holds one setting a line, fields separated by tabs, "#"
// starts a comment line. Missing settings take the defaults in brackets:
//   computer            NAME                       [WORKSTATION]
//   machine-sid         S-1-5-21-a-b-c             [S-1-5-21-1000-2000-3000]
//   version             PLATFORM MAJOR MINOR BUILD [2 5 1 2600]; "none" fails
//   token-user          SID                        [machine SID + 500]
//   token-group         SID ATTRIBUTES             [S-1-5-32-544 7, S-1-5-32-545 7]
//   token-privilege     NAME                       [SeShutdownPrivilege]
//   product             {CODE} LOCATION            [none]
//   workgroup           NAME                       [WORKGROUP]
//   min-password-length N                          [0]
//   page-size           N   (entries per member enumeration call) [all]
//   clock               simulated | real   (waits are recorded, not slept) [real]
//   domain              NAME \\CONTROLLER          (a reachable domain)
//   domain-known        NAME                       (exists, no controller)
//   domain-user         DOMAIN NAME SID
//   domain-group        DOMAIN NAME SID COMMENT
//   trust               DOMAIN OTHER               (DOMAIN trusts OTHER)
// Machine-wide named objects (mutex names that begin with "Global\") live
// in the machine's folder "objects", as soon as this layer is loaded.
// A fresh machine has the accounts Administrator (RID 500) and the local
// groups Administrators (S-1-5-32-544, holding Administrator) and Users
// (S-1-5-32-545).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"

namespace pelorin::security {

// An empty text goes back to the environment variables.
void SetMachineDirectory(const std::string& folder);
std::string MachineDirectory();

// The machine's computer name (GetComputerNameA of the simulated machine).
std::string ComputerName();

// Waits `ms` milliseconds, or records "wait <ms>" when the clock is simulated.
void Wait(DWORD ms);

// Appends one line to events.log (the text must not hold a secret); lines
// of events.log, oldest first.
void RecordEvent(std::string_view line);
std::vector<std::string> ReadEvents();

// True when `password` matches the stored hash of the local user `name`.
bool CheckUserPassword(const std::string& name, const std::u16string& password);

// Text of a status code: this layer's codes (security/secerror.def), then the
// OS layer's system messages; one line, no line end.
std::string ErrorText(DWORD code);

// Overwrites memory that held a secret, in a way the compiler keeps.
void Wipe(void* data, std::size_t size);
template <typename S>
void WipeString(S& s) {
  Wipe(s.data(), s.size() * sizeof(typename S::value_type));
  s.clear();
}

}  // namespace pelorin::security
