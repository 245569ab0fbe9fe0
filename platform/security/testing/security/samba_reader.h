// Tests only: reads self-relative security descriptors with the samba
// parser of Debian's own python3 (an independent implementation of the
// format), answering the SDDL text followed by " present R N" (DACL
// revision and entry count), " present null" or " absent null".
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace pelorin::security::testing {

inline std::string HexOf(const std::vector<unsigned char>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) s += {digits[c >> 4], digits[c & 15]};
  return s;
}

// Runs `body` after the samba imports; what it prints, without the last
// line end.
inline std::string RunSamba(const std::string& body, const std::string& folder) {
  static int serial = 0;
  std::string script = folder + "/samba_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + ".py";
  std::ofstream(script) << "import sys\nfrom samba.ndr import ndr_unpack, ndr_pack\n"
                           "from samba.dcerpc import security\n"
                        << body;
  FILE* p = popen(("/usr/bin/python3 " + script + " 2>&1").c_str(), "r");
  std::string out;
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  std::remove(script.c_str());
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

inline std::string SambaSddl(const std::vector<unsigned char>& blob, const std::string& folder) {
  return RunSamba("sd = ndr_unpack(security.descriptor, bytes.fromhex('" + HexOf(blob) +
                      "'))\nd = sd.dacl\n"
                      "tail = ('present' if sd.type & 4 else 'absent') + ' ' + "
                      "('null' if d is None else '%d %d' % (d.revision, d.num_aces))\n"
                      "print(sd.as_sddl() + ' ' + tail)\n",
                  folder);
}

}  // namespace pelorin::security::testing
