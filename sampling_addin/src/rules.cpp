// The sampling add-in's small rules.
#include "MaltroveAI/rules.h"

#include <sys/stat.h>

#include <cstdio>

#include "MaltroveAI/ids.h"

namespace maltroveai {
namespace {

// Small functions over paths, texts and packed numbers, plus the table of file types. The
// extension rules go through ExtensionOf, which lowers ASCII letters only, so ".TB3" and ".tb3"
// are treated alike whatever the locale. RemovalTargets is the one that looks at the disk, through
// KindOf; it lists paths and deletes nothing.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The extension of the path's last component, with its dot ("" for none).
std::string ExtensionOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder name: "/run.1/a" has no extension, while
  // "/run.1/a.TB3" gives ".tb3".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = path.substr(dot);
  for (char& c : ext) c = Lower(c);
  return ext;
}

std::string WithoutExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

enum class Kind { kMissing, kRegular, kOther };
Kind KindOf(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link to a regular file is kOther; a failed call counts as
  // kMissing.
  if (lstat(path.c_str(), &st) != 0) return Kind::kMissing;
  return S_ISREG(st.st_mode) ? Kind::kRegular : Kind::kOther;
}

}  // namespace

const FileTypeRow kFileTypes[2] = {
    {0, "MaltroveAI.dll", static_cast<std::int32_t>(kIdsFileExtensions), static_cast<std::int32_t>(kIdsFileDescription),
     "RavAradiv.SamplingAddin.1"},
    {1, "", 0, 0, ""},
};

int FileTypeCount() {
  // The row of kind 1 ends the table and is not counted, so these two rows give 1.
  int n = 0;
  while (kFileTypes[n].kind != 1) ++n;
  return n;
}

std::int32_t ClaimOf(const std::string& path) {
  const std::string ext = ExtensionOf(path);
  return ext == ".tb3" || ext == ".tb5" || ext == ".sdb" ? 3 : 0;
}

bool SplitEventText(const std::string& text, std::string* file, std::string* event) {
  // Only the first semicolon splits: " a ; b;c " gives "a" and "b;c". On false the outputs are
  // left as they were.
  const std::size_t semicolon = text.find(';');
  if (semicolon == std::string::npos) return false;
  std::string f = Trim(text.substr(0, semicolon));
  std::string e = Trim(text.substr(semicolon + 1));
  if (f.empty() || e.empty()) return false;
  *file = std::move(f);
  *event = std::move(e);
  return true;
}

// The low half comes first: 0x00050002 gives 2, then 5.
void DecodeMarkRange(std::uint32_t value, std::int32_t* first, std::int32_t* second) {
  *first = static_cast<std::int32_t>(value & 0xFFFFu);
  *second = static_cast<std::int32_t>(value >> 16);
}

bool MarksDatabaseOf(const std::string& marksFile, std::string* database) {
  if (ExtensionOf(marksFile) != ".mrk") return false;
  *database = WithoutExtension(marksFile) + ".mdb";
  return true;
}

std::string SubsetNodeName(std::int32_t first, std::int32_t second) {
  char text[32];
  // Two 32-bit numbers take at most 11 characters each, so with "_to_" and the end mark at most 27
  // of the 32 are used.
  std::snprintf(text, sizeof text, "%d_to_%d", first, second);
  return text;
}

std::vector<std::string> RemovalTargets(const std::string& path, bool withDatabase) {
  std::vector<std::string> out;
  const std::string ext = ExtensionOf(path);
  if (ext != ".tb3" && ext != ".tb5") return out;
  const Kind raw = KindOf(path);
  // A folder, link or device under a raw file's name is left alone, and so
  // is what lies beside it.
  if (raw == Kind::kOther) return out;
  if (raw == Kind::kRegular) out.push_back(path);
  if (withDatabase) {
    // The database is looked for even when the raw file is missing: "/x/a.tb3" leads to
    // "/x/a.sdb".
    const std::string database = WithoutExtension(path) + ".sdb";
    if (KindOf(database) == Kind::kRegular) out.push_back(database);
  }
  return out;
}

}  // namespace maltroveai
