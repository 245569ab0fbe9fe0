// Tests only: reads self-relative security descriptors with the samba
// parser of Debian's own python3 (an independent implementation of the
// format), answering the SDDL text followed by " present R N" (DACL
// revision and entry count), " present null" or " absent null".
#pragma once

#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace pelorin::security::testing {

inline std::string HexOf(const std::vector<unsigned char>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) s += {digits[c >> 4], digits[c & 15]};
  return s;
}

// Runs `body` after the samba imports; what it prints, without the last
// line end.
inline std::string RunSamba(const std::string& body) {
  std::string out =
      testkit::RunPython(
          "import sys\nfrom samba.ndr import ndr_unpack, ndr_pack\nfrom samba.dcerpc import security\n" + body, {},
          testkit::StandardError::kKept, "/usr/bin/python3")
          .output;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

inline std::string SambaSddl(const std::vector<unsigned char>& blob) {
  return RunSamba("sd = ndr_unpack(security.descriptor, bytes.fromhex('" + HexOf(blob) +
                  "'))\nd = sd.dacl\n"
                  "tail = ('present' if sd.type & 4 else 'absent') + ' ' + "
                  "('null' if d is None else '%d %d' % (d.revision, d.num_aces))\n"
                  "print(sd.as_sddl() + ' ' + tail)\n");
}

}  // namespace pelorin::security::testing
