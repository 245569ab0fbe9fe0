// Command line, computer name and version (see os/system.h).
#include "os/system.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/text.h"
#include "os/command_line.h"
#include "os/error.h"

namespace {
// Answers three queries the Win32 way from Linux sources: the command line from
// /proc/self/cmdline, the computer name from gethostname and the version from a constant. The
// arguments are split at their NUL bytes, so empty ones survive, and joined into one line. The two
// BOOL functions give the reason for a failure through SetLastError.
std::string ReadCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t pos = 0;
  while (pos < raw.size()) {
    auto nul = raw.find('\0', pos);
    args.push_back(raw.substr(pos, nul == std::string::npos ? std::string::npos : nul - pos));
    pos = nul == std::string::npos ? raw.size() : nul + 1;
  }
  return pelorin::os::JoinCommandLine(args);
}
}  // namespace

LPSTR GetCommandLine() {
  // Built on the first call and never deleted, so the pointer stays valid and all callers share
  // one buffer.
  static std::string* line = new std::string(ReadCommandLine());
  return line->data();
}

BOOL GetComputerName(LPSTR lpBuffer, DWORD* nSize) {
  if (!nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "localhost");
  std::string name(host);
  // "lab7.site" gives "LAB7"; without a dot, find returns npos and the whole name stays.
  name = AsciiUpper(name.substr(0, name.find('.')));
  if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
  // For "LAB7" a refusal asks for 5, terminator included, while success reports 4.
  if (!lpBuffer || *nSize < name.size() + 1) {
    *nSize = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(lpBuffer, name.c_str(), name.size() + 1);
  *nSize = static_cast<DWORD>(name.size());
  return TRUE;
}

BOOL GetVersionEx(OSVERSIONINFOA* info) {
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto& v = pelorin::os::kPresentedVersion;
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = v.platform;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}
