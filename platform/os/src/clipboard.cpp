// The process's clipboard format table (see os/clipboard.h).
#include "os/clipboard.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/text.h"
#include "os/error.h"

namespace {

// Hands out clipboard format numbers for names and answers the names back. Both calls share one
// mutex-guarded list in which a name's position gives its number, so entries are only appended;
// removing or reordering one would change numbers already given to callers.
constexpr UINT kFirstRegistered = 0xC000;
constexpr UINT kLastRegistered = 0xFFFF;

struct FormatTable {
  std::mutex mutex;
  std::vector<std::string> names;  // names[i] has format kFirstRegistered + i
};

// Allocated once and not deleted, so the table stays usable by code that runs during static
// destruction at exit.
FormatTable& GetTable() {
  static FormatTable* table = new FormatTable;
  return *table;
}

}  // namespace

UINT RegisterClipboardFormat(LPCSTR lpszFormat) {
  if (!lpszFormat || !*lpszFormat) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  FormatTable& t = GetTable();
  std::lock_guard lock(t.mutex);
  for (std::size_t i = 0; i < t.names.size(); ++i)
    if (EqualsNoCase(t.names[i], lpszFormat)) return kFirstRegistered + static_cast<UINT>(i);
  // The range holds 0x4000 numbers: registration stops at 16384 names, the last of which got
  // 0xFFFF.
  if (t.names.size() > kLastRegistered - kFirstRegistered) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  t.names.emplace_back(lpszFormat);
  return kFirstRegistered + static_cast<UINT>(t.names.size() - 1);
}

int GetClipboardFormatName(UINT format, LPSTR lpszFormatName, int cchMaxCount) {
  if (!lpszFormatName || cchMaxCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  lpszFormatName[0] = '\0';
  FormatTable& t = GetTable();
  std::lock_guard lock(t.mutex);
  if (format < kFirstRegistered || format - kFirstRegistered >= t.names.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string& name = t.names[format - kFirstRegistered];
  // One character is kept for the terminator: a five-letter name in a buffer of 4 is cut to 3
  // letters and answers 3.
  std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(cchMaxCount - 1));
  std::memcpy(lpszFormatName, name.data(), n);
  lpszFormatName[n] = '\0';
  return static_cast<int>(n);
}
