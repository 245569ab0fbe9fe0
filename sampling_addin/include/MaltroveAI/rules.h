// The sampling add-in's small rules, kept apart from the COM objects that
// apply them so each can be checked on its own: the file-type table (rows of
// fixed layout), which paths the add-in claims, the event text of an event
// node, the marks range of a time-range drill-down, the marks database of a
// marks file, the node name of a subset, and which files the removal of a
// result may delete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace maltroveai {

// One row of the file-type table; the table ends with a row of kind 1.
struct FileTypeRow {
  std::int32_t kind;           // 0: a file type; 1: the end row
  char module[64];             // resource module file name, zero-terminated
  std::int32_t extensionsId;   // string id of the extension list
  std::int32_t descriptionId;  // string id of the description
  char progId[64];             // handler ProgID, zero-terminated
};
static_assert(sizeof(FileTypeRow) == 140);
static_assert(offsetof(FileTypeRow, kind) == 0);
static_assert(offsetof(FileTypeRow, module) == 4);
static_assert(offsetof(FileTypeRow, extensionsId) == 68);
static_assert(offsetof(FileTypeRow, descriptionId) == 72);
static_assert(offsetof(FileTypeRow, progId) == 76);

extern const FileTypeRow kFileTypes[2];
// Rows before the end row.
int FileTypeCount();

// 3 for a path ending ".tb3", ".tb5" or ".sdb" (any case), else 0.
std::int32_t ClaimOf(const std::string& path);

// An event node's text "file;event": split at the first ';', both parts
// trimmed; false unless both are non-empty.
bool SplitEventText(const std::string& text, std::string* file, std::string* event);

// A marks range word: low 16 bits the first mark, high 16 bits the second.
void DecodeMarkRange(std::uint32_t value, std::int32_t* first, std::int32_t* second);

// The marks database of a marks file ("<drive><folder><name>.mdb"): false,
// and nothing written, unless the file's extension is ".mrk" in any case.
bool MarksDatabaseOf(const std::string& marksFile, std::string* database);

// "%d_to_%d" of the two sample counts.
std::string SubsetNodeName(std::int32_t first, std::int32_t second);

// The files the removal of a result deletes for one path of its raw-data
// entry, in order: the path itself when it is a regular file (not a folder,
// link or device) ending ".tb3" or ".tb5" in any case; and, when `withDatabase`,
// its database (the path with ".sdb" in place of its extension, its case
// kept) when that is a regular file too.
std::vector<std::string> RemovalTargets(const std::string& path, bool withDatabase);

}  // namespace maltroveai
