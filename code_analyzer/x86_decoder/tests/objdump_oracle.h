// Runs GNU objdump over a batch of encodings and reads back, for each one,
// the length and text objdump gives the instruction at its start. Each
// encoding sits at a 16-byte slot padded with nop bytes, so objdump
// resynchronises between them. Used only by the differential tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace x86test {

struct OracleLine {
  uint32_t length = 0;
  std::string text;  // mnemonic and operands as objdump prints them
};

// Reads objdump's listing from `p`: the line at each multiple of 16 gives
// that slot's length (the bytes column) and text.
inline std::vector<OracleLine> read_slots(FILE* p, size_t slots) {
  std::vector<OracleLine> out(slots);
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    size_t colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    unsigned long address = std::strtoul(line.c_str(), nullptr, 16);
    if (address % 16 != 0 || address / 16 >= out.size()) continue;
    size_t tab = line.find('\t', colon + 2);
    std::string bytes = line.substr(colon + 2, tab == std::string::npos ? std::string::npos : tab - colon - 2);
    OracleLine& o = out[address / 16];
    std::istringstream hexes(bytes);
    std::string h;
    while (hexes >> h) ++o.length;
    if (tab != std::string::npos) {
      o.text = line.substr(tab + 1);
      while (!o.text.empty() && (o.text.back() == '\n' || o.text.back() == ' ')) o.text.pop_back();
    }
  }
  return out;
}

inline bool objdump_available() { return std::system("objdump --version > /dev/null 2>&1") == 0; }

// machine: "i386" or "i8086"; syntax: "intel" or "att,suffix".
inline std::vector<OracleLine> objdump_slots(const std::vector<std::vector<uint8_t>>& cases, const std::string& machine,
                                             const std::string& syntax) {
  char dir[] = "/tmp/x86oracleXXXXXX";
  std::vector<OracleLine> out(cases.size());
  if (mkdtemp(dir) == nullptr) return out;
  std::string bin = std::string(dir) + "/cases.bin";
  {
    std::ofstream f(bin, std::ios::binary);
    for (const auto& c : cases) {
      std::vector<uint8_t> slot(16, 0x90);
      for (size_t i = 0; i < c.size() && i < 16; ++i) slot[i] = c[i];
      f.write(reinterpret_cast<const char*>(slot.data()), 16);
    }
  }
  std::string cmd = "objdump -D -z -b binary -m " + machine + " -M " + syntax + " --insn-width=15 " + bin;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  out = read_slots(p, cases.size());
  pclose(p);
  std::remove(bin.c_str());
  rmdir(dir);
  return out;
}

}  // namespace x86test
