// Private-profile reads and writes (behaviour and choices in profile/profile.h).
//
// A file is read whole and split into lines that remember where their text
// and their line end are, so a write splices the one place it changes and
// leaves every other byte as it was.
#include "profile/profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "os/error.h"
#include "os/file_store.h"

namespace pelorin::profile {
namespace {

struct Line {
  std::size_t begin = 0;  // first byte of the line
  std::size_t end = 0;    // end of its text (before CR LF or LF)
  std::size_t next = 0;   // first byte after its line end
};

enum class Kind { kOther, kComment, kSection, kEntry };

struct Parsed {
  std::string text;
  std::vector<Line> lines;
};

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
  auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

std::string_view TrimRight(std::string_view s) {
  auto last = s.find_last_not_of(kBlanks);
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

Parsed Parse(std::string text) {
  Parsed p;
  p.text = std::move(text);
  std::size_t pos = 0;
  if (std::string_view(p.text).substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  while (pos < p.text.size()) {
    Line line;
    line.begin = pos;
    auto nl = p.text.find('\n', pos);
    if (nl == std::string::npos) {
      line.end = line.next = p.text.size();
    } else {
      line.end = (nl > pos && p.text[nl - 1] == '\r') ? nl - 1 : nl;
      line.next = nl + 1;
    }
    p.lines.push_back(line);
    pos = line.next;
  }
  return p;
}

std::string_view TextOf(const Parsed& p, const Line& line) {
  return std::string_view(p.text).substr(line.begin, line.end - line.begin);
}

// What a line is, with its section name or its key and value.
Kind Classify(std::string_view raw, std::string_view* name, std::string_view* value) {
  std::string_view s = Trim(raw);
  if (s.empty()) return Kind::kOther;
  if (s.front() == ';') return Kind::kComment;
  if (s.front() == '[') {
    auto close = s.find(']');
    *name = Trim(s.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return Kind::kSection;
  }
  auto eq = s.find('=');
  if (eq == std::string_view::npos) return Kind::kOther;
  *name = Trim(s.substr(0, eq));
  if (name->empty()) return Kind::kOther;
  *value = Trim(s.substr(eq + 1));
  return Kind::kEntry;
}

// Line index range [first, last) of the first section named `section`; first
// is the header line.
std::optional<std::pair<std::size_t, std::size_t>> FindSection(const Parsed& p, std::string_view section) {
  for (std::size_t i = 0; i < p.lines.size(); ++i) {
    std::string_view name, value;
    if (Classify(TextOf(p, p.lines[i]), &name, &value) != Kind::kSection || !EqualsNoCase(name, section)) continue;
    std::size_t j = i + 1;
    for (; j < p.lines.size(); ++j)
      if (Classify(TextOf(p, p.lines[j]), &name, &value) == Kind::kSection) break;
    return std::make_pair(i, j);
  }
  return std::nullopt;
}

std::optional<std::size_t> FindEntry(const Parsed& p, std::pair<std::size_t, std::size_t> range, std::string_view key,
                                     std::string_view* value) {
  for (std::size_t i = range.first + 1; i < range.second; ++i) {
    std::string_view name, v;
    if (Classify(TextOf(p, p.lines[i]), &name, &v) == Kind::kEntry && EqualsNoCase(name, key)) {
      if (value) *value = v;
      return i;
    }
  }
  return std::nullopt;
}

std::string_view StripQuotes(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

std::string ProfileFolder() {
  if (const char* home = std::getenv("PELORIN_HOME"); home && *home) return home;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base = config && *config ? std::string(config)
                                       : std::string(std::getenv("HOME") ? std::getenv("HOME") : ".") + "/.config";
  return base + "/pelorin";
}

std::string ResolvePath(LPCSTR file) {
  std::string_view name(file);
  if (name.find('/') != std::string_view::npos) return std::string(name);
  return ProfileFolder() + "/" + std::string(name);
}

// Reads the file; nothing (with the last error set) when it cannot be read.
// A missing file reads as empty.
std::optional<Parsed> Load(const std::string& path, bool* missing) {
  std::string text;
  int err = 0;
  *missing = false;
  if (os::StampOf(path).size > static_cast<std::int64_t>(kMaxProfileFileBytes)) {
    SetLastError(ERROR_FILE_TOO_LARGE);  // refused before reading it all in
    return std::nullopt;
  }
  switch (os::ReadWholeFile(path, &text, &err)) {
    case os::ReadStatus::kMissing: *missing = true; return Parse({});
    case os::ReadStatus::kFailed:
      SetLastError(err == EACCES ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
      return std::nullopt;
    case os::ReadStatus::kOk: break;
  }
  if (text.size() > kMaxProfileFileBytes) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return std::nullopt;
  }
  return Parse(std::move(text));
}

DWORD CopyCut(std::string_view s, LPSTR ret, DWORD size) {
  std::size_t n = std::min<std::size_t>(s.size(), size - 1);
  if (n) std::memcpy(ret, s.data(), n);
  ret[n] = '\0';
  return static_cast<DWORD>(n);
}

// A list of names, each terminated, then one more NUL.
DWORD CopyList(const std::vector<std::string_view>& names, LPSTR ret, DWORD size) {
  if (size < 2) {
    ret[0] = '\0';
    return 0;
  }
  std::size_t pos = 0;
  for (auto name : names) {
    if (pos + name.size() + 2 > size) {
      // Cut: as much as fits, then the two NULs. The names before may already
      // reach the last byte (pos == size - 1), leaving no room at all.
      std::size_t room = pos < size - 2 ? size - 2 - pos : 0;
      if (room) std::memcpy(ret + pos, name.data(), room);
      ret[size - 2] = '\0';
      ret[size - 1] = '\0';
      return size - 2;
    }
    if (!name.empty()) std::memcpy(ret + pos, name.data(), name.size());
    pos += name.size();
    ret[pos++] = '\0';
  }
  ret[pos] = '\0';
  return static_cast<DWORD>(pos);
}

void AddDistinct(std::vector<std::string_view>& names, std::string_view name) {
  for (auto n : names)
    if (EqualsNoCase(n, name)) return;
  names.push_back(name);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool ValidWrite(LPCSTR section, LPCSTR key, LPCSTR value) {
  std::string_view sec = Trim(section);
  if (sec.empty() || HasLineBreak(section) || sec.find(']') != std::string_view::npos) return false;
  if (key) {
    std::string_view k = Trim(key);
    if (k.empty() || HasLineBreak(key) || k.find('=') != std::string_view::npos || k.front() == '[' || k.front() == ';')
      return false;
  }
  return !value || !HasLineBreak(value);
}

std::string LineEndOf(const Parsed& p) {
  auto nl = p.text.find('\n');
  if (nl == std::string::npos) return "\r\n";
  return nl > 0 && p.text[nl - 1] == '\r' ? "\r\n" : "\n";
}

// The file's new text, or nothing when the write changes nothing.
std::optional<std::string> Apply(const Parsed& p, std::string_view section, LPCSTR key, LPCSTR value) {
  const std::string& t = p.text;
  auto range = FindSection(p, section);
  if (!key) {  // delete the section
    if (!range) return std::nullopt;
    std::size_t from = p.lines[range->first].begin;
    std::size_t to = range->second < p.lines.size() ? p.lines[range->second].begin : t.size();
    return t.substr(0, from) + t.substr(to);
  }
  std::string_view k = Trim(key);
  std::optional<std::size_t> entry;
  if (range) entry = FindEntry(p, *range, k, nullptr);
  if (!value) {  // delete the key
    if (!entry) return std::nullopt;
    const Line& line = p.lines[*entry];
    return t.substr(0, line.begin) + t.substr(line.next);
  }
  std::string_view v = Trim(value);
  std::string eol = LineEndOf(p);
  if (entry) {  // replace the value in place
    const Line& line = p.lines[*entry];
    std::size_t eq = t.find('=', line.begin);
    std::size_t keep = t.find_first_not_of(kBlanks, eq + 1);
    if (keep == std::string::npos || keep > line.end) keep = line.end;
    std::string result = t.substr(0, keep);
    result += v;
    result += t.substr(line.end);
    if (result == t) return std::nullopt;
    return result;
  }
  std::string new_line = std::string(k) + "=" + std::string(v);
  if (range) {  // a new key after the section's last entry
    std::size_t after = range->first;
    for (std::size_t i = range->first + 1; i < range->second; ++i) {
      std::string_view name, val;
      if (Classify(TextOf(p, p.lines[i]), &name, &val) == Kind::kEntry) after = i;
    }
    const Line& line = p.lines[after];
    std::string insert = (line.next == line.end ? eol : std::string()) + new_line + eol;
    return t.substr(0, line.next) + insert + t.substr(line.next);
  }
  std::string result = t;
  if (!result.empty() && result.back() != '\n') result += eol;
  result.append("[").append(section).append("]").append(eol).append(new_line).append(eol);
  return result;
}

}  // namespace

std::string UserFolder() { return ProfileFolder(); }

}  // namespace pelorin::profile

using namespace pelorin::profile;

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR deflt, LPSTR ret, DWORD size, LPCSTR file) {
  if (!ret || size == 0) return 0;
  ret[0] = '\0';
  std::string_view fallback = TrimRight(deflt ? deflt : "");
  if (!file || !*file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return CopyCut(fallback, ret, size);
  }
  bool missing = false;
  auto parsed = Load(ResolvePath(file), &missing);
  if (missing) SetLastError(ERROR_FILE_NOT_FOUND);
  if (!parsed) parsed = Parse({});
  const Parsed& p = *parsed;
  if (!section) {
    std::vector<std::string_view> names;
    for (const auto& line : p.lines) {
      std::string_view name, value;
      if (Classify(TextOf(p, line), &name, &value) == Kind::kSection) AddDistinct(names, name);
    }
    return CopyList(names, ret, size);
  }
  auto range = FindSection(p, Trim(section));
  if (!key) {
    std::vector<std::string_view> names;
    if (range) {
      for (std::size_t i = range->first + 1; i < range->second; ++i) {
        std::string_view name, value;
        if (Classify(TextOf(p, p.lines[i]), &name, &value) == Kind::kEntry) AddDistinct(names, name);
      }
    }
    return CopyList(names, ret, size);
  }
  std::string_view value;
  if (range && FindEntry(p, *range, Trim(key), &value)) return CopyCut(StripQuotes(value), ret, size);
  return CopyCut(fallback, ret, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT deflt, LPCSTR file) {
  if (!section || !key) return static_cast<UINT>(deflt);
  char buffer[256];
  if (GetPrivateProfileString(section, key, "", buffer, sizeof buffer, file) == 0) return static_cast<UINT>(deflt);
  std::string_view s = buffer;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  UINT n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<UINT>(c - '0');
  }
  return negative ? 0u - n : n;
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (!section || !file || !*file || !ValidWrite(section, key, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = ResolvePath(file);
  std::string folder = pelorin::os::FolderOf(path);
  pelorin::os::FolderLock lock(folder);
  if (!lock.ok()) {
    SetLastError(lock.error() == ENOENT || lock.error() == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  bool missing = false;
  auto parsed = Load(path, &missing);
  if (!parsed) return FALSE;
  auto text = Apply(*parsed, Trim(section), key, value);
  if (!text) return TRUE;  // the file already says so: left untouched
  pelorin::os::RemoveTemporariesOfEndedWriters(path);
  int err = 0;
  // The new text reaches the disk before the rename, so a crash leaves the
  // old text or the new one whole; the rename is not forced out (a crash
  // right after a write may bring the old text back, as a settings file may).
  if (!pelorin::os::ReplaceFile(path, *text, &err, pelorin::os::ReplaceSync::kOldOrNew)) {
    SetLastError(err == EACCES || err == EPERM || err == EROFS ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}
