// Remembered machine settings (see ferrowin/saved.h).
#include "ferrowin/saved.h"

#include <optional>
#include <string>
#include <vector>

#include "ferrowin/ids.h"

namespace ferrowin {
namespace {

// Equality compares type and bytes together. RestoreSettings uses it to tell whether a setting is
// still as this program wrote it.
struct Value {
  DWORD type = 0;
  std::vector<BYTE> data;
  bool operator==(const Value&) const = default;
};

// Asks for the size first and then for the data. A missing key, a missing value and a failed read
// all give nullopt, whereas an existing value without data gives a Value with no bytes.
std::optional<Value> Read(HKEY root, const char* path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  Value v;
  DWORD size = 0;
  std::optional<Value> out;
  if (RegQueryValueExA(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
    v.data.resize(size);
    if (RegQueryValueExA(key, name, nullptr, &v.type, v.data.data(), &size) == ERROR_SUCCESS) {
      // The second call reports the bytes really delivered, which can be fewer than were
      // announced.
      v.data.resize(size);
      out = v;
    }
  }
  RegCloseKey(key);
  return out;
}

// Accepts only a REG_DWORD of exactly four bytes; anything else counts as absent.
std::optional<DWORD> ReadDword(HKEY key, const char* name) {
  DWORD v = 0, size = 4, type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != 4)
    return std::nullopt;
  return v;
}

void Write(HKEY key, const char* name, DWORD type, const std::vector<BYTE>& data) {
  RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

void WriteDword(HKEY key, const char* name, DWORD v) {
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
}

// The record is named after the value alone, without its path, so two remembered settings must not
// share a value name.
std::string SavedPath(const char* value) { return std::string(kSavedSettingsKey) + "\\" + value; }

}  // namespace

// Must run before the setting is changed. Later calls for the same value find the record and
// return.
void RememberSetting(HKEY root, const char* path, const char* value) {
  HKEY saved = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SavedPath(value).c_str(), 0, KEY_QUERY_VALUE, &saved) == ERROR_SUCCESS) {
    RegCloseKey(saved);
    return;  // the value as it was before the first change is kept
  }
  std::optional<Value> before = Read(root, path, value);
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, SavedPath(value).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &saved, nullptr) != ERROR_SUCCESS)
    return;
  // The root is stored as a number, so it has to be one of the predefined root keys, whose values
  // are fixed; an opened key handle would mean nothing in a later run.
  WriteDword(saved, "Root", static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(root)));
  std::string p = path;
  // The size of a REG_SZ includes the terminating zero, hence the + 1.
  RegSetValueExA(saved, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(p.c_str()), static_cast<DWORD>(p.size() + 1));
  // With 0 here, restoring means deleting the value, and no "Type" or "Data" is stored.
  WriteDword(saved, "Existed", before ? 1 : 0);
  if (before) {
    WriteDword(saved, "Type", before->type);
    Write(saved, "Data", REG_BINARY, before->data);
  }
  RegCloseKey(saved);
}

// Belongs after the write. It reads the registry back, so the record holds what was really stored,
// and it adds only to a record that RememberSetting has made.
void NoteWritten(HKEY root, const char* path, const char* value) {
  std::optional<Value> now = Read(root, path, value);
  HKEY saved = nullptr;
  if (!now || RegOpenKeyExA(HKEY_LOCAL_MACHINE, SavedPath(value).c_str(), 0, KEY_ALL_ACCESS, &saved) != ERROR_SUCCESS)
    return;
  WriteDword(saved, "WrittenType", now->type);
  Write(saved, "Written", REG_BINARY, now->data);
  RegCloseKey(saved);
}

void RestoreSettings() {
  HKEY list = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSavedSettingsKey, 0, KEY_ALL_ACCESS, &list) != ERROR_SUCCESS) return;
  // All names are collected first, because deleting subkeys during the enumeration would shift the
  // indexes and skip some.
  std::vector<std::string> names;
  char name[MAX_KEY_LENGTH + 1];
  for (DWORD i = 0;; ++i) {
    // Each call overwrites cch with the length of the name, so it is set to the full buffer again
    // every round.
    DWORD cch = sizeof name;
    if (RegEnumKeyExA(list, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, cch);
  }
  for (const std::string& value : names) {
    HKEY saved = nullptr;
    if (RegOpenKeyExA(list, value.c_str(), 0, KEY_QUERY_VALUE, &saved) != ERROR_SUCCESS) continue;
    auto root = ReadDword(saved, "Root");
    auto existed = ReadDword(saved, "Existed");
    auto type = ReadDword(saved, "Type");
    auto writtenType = ReadDword(saved, "WrittenType");
    char path[1024] = {};
    // One byte is held back, so the path ends in a zero even if the stored text has none.
    DWORD pathSize = sizeof path - 1, pathType = 0;
    bool havePath =
        RegQueryValueExA(saved, "Path", nullptr, &pathType, reinterpret_cast<BYTE*>(path), &pathSize) == ERROR_SUCCESS;
    std::optional<Value> original = Read(list, value.c_str(), "Data");
    std::optional<Value> written = Read(list, value.c_str(), "Written");
    RegCloseKey(saved);
    if (root && existed && havePath && written && writtenType) {
      HKEY rootKey = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(*root));
      std::optional<Value> now = Read(rootKey, path, value.c_str());
      // A setting changed since by someone else is left alone: if 1 was written and 2 is found,
      // nothing is restored. "Written" itself is stored as REG_BINARY, so the real type comes from
      // "WrittenType".
      if (now && *now == Value{*writtenType, written->data}) {
        HKEY target = nullptr;
        if (RegOpenKeyExA(rootKey, path, 0, KEY_ALL_ACCESS, &target) == ERROR_SUCCESS) {
          if (*existed && type && original)
            Write(target, value.c_str(), *type, original->data);
          else if (!*existed)
            RegDeleteValueA(target, value.c_str());
          RegCloseKey(target);
        }
      }
    }
    // The record goes even when nothing was restored, so a later configuration remembers the
    // setting afresh.
    RegDeleteTreeA(list, value.c_str());
  }
  RegCloseKey(list);
  // The parents go too when nothing else lives in them.
  for (const char* parent : {kSavedSettingsKey, "Software\\Pelorin\\Remote Agent Configuration", "Software\\Pelorin"}) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, parent, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) continue;
    // Starting at 1 keeps a count that was never filled in from looking like an empty key.
    DWORD subkeys = 1, values = 1;
    LSTATUS s = RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                                nullptr, nullptr);
    RegCloseKey(key);
    // The list runs from the innermost key outwards, so once one key has to stay, its parents
    // cannot be empty either.
    if (s != ERROR_SUCCESS || subkeys != 0 || values != 0) break;
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, parent);
  }
}

}  // namespace ferrowin
