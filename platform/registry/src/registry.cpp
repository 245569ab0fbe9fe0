// The registry functions over hive files (see registry/registry.h).
//
// Open keys live in a process-wide table: a handle names the hive file, the
// key's path and the rights it was opened with. Every read checks the hive's
// file stamp and reparses when another writer replaced it; every write works
// under the folder lock on a fresh parse and replaces the hive in one rename,
// after removing what writers killed in the middle of a replace left.
#include "registry/registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "base/text.h"
#include "hive.h"
#include "os/debug.h"
#include "os/file_store.h"

namespace pelorin::registry {
namespace {

// The order matters: a root handle's distance from kFirstRoot is the index here, and NewHive picks
// the user and machine hives as entries 1 and 2.
constexpr const char* kHiveFiles[] = {"HKEY_CLASSES_ROOT.hive", "HKEY_CURRENT_USER.hive", "HKEY_LOCAL_MACHINE.hive",
                                      "HKEY_USERS.hive"};
constexpr ULONG_PTR kFirstRoot = 0x80000000u;
// Issued handles start well away from zero, so a null HKEY finds no table entry and answers
// ERROR_INVALID_HANDLE.
constexpr ULONG_PTR kFirstHandle = 0x1000;

// What a handle stands for. It holds names and no Key pointer, because the tree behind it is
// replaced by every reparse and every write; the path is walked again on each call, which is also
// how a handle learns that its key was deleted.
struct OpenKey {
  std::string hive;  // hive file path
  std::vector<std::string> path;
  REGSAM access = 0;
};

// One parse result with the stamp it belongs to. A valid entry with a null root remembers that the
// file is damaged, so it is not parsed and reported again until its stamp changes.
struct CachedHive {
  bool valid = false;
  os::FileStamp stamp;
  std::shared_ptr<Key> root;  // null: the file did not parse
};

// All process-wide data. The helpers that take a State& do not lock; their callers must hold the
// mutex. It is not recursive, so code that runs under it must not call the public Reg functions.
struct State {
  std::mutex mutex;
  std::string folder_override;
  std::map<ULONG_PTR, OpenKey> handles;
  ULONG_PTR next_handle = kFirstHandle;
  // Keyed by the full file path, so a change of folder cannot answer from another folder's tree.
  std::map<std::string, CachedHive> cache;
};

State& GetState() {
  static State* state = new State;  // outlives static destructors of callers
  return *state;
}

// An unset and an empty variable both give "", so FolderLocked passes over either in the same way.
std::string EnvOr(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

// The first source that is set wins: the override, then the environment from the most specific
// variable to the general ones. With only PELORIN_HOME=/x set the result is /x/registry. It is
// worked out anew on each call, while handles already issued keep the file path they were opened
// with.
std::string FolderLocked(State& s) {
  if (!s.folder_override.empty()) return s.folder_override;
  if (auto dir = EnvOr("PELORIN_REGISTRY_DIR"); !dir.empty()) return dir;
  if (auto home = EnvOr("PELORIN_HOME"); !home.empty()) return home + "/registry";
  auto config = EnvOr("XDG_CONFIG_HOME");
  if (config.empty()) config = EnvOr("HOME") + "/.config";
  return config + "/pelorin/registry";
}

// Only refusals and a full disk have a status of their own; for the rest the caller's fallback
// tells whether a read or a write failed.
LSTATUS ErrnoStatus(int err, LSTATUS otherwise) {
  if (err == EACCES || err == EPERM || err == EROFS) return ERROR_ACCESS_DENIED;
  if (err == ENOSPC) return ERROR_DISK_FULL;
  return otherwise;
}

// A hive that has no file yet holds the keys every system has and callers
// open without creating: "Software" under the user and machine roots.
std::shared_ptr<Key> NewHive(const std::string& hive) {
  auto root = std::make_shared<Key>();
  // The hive argument is a full path, so only its end is compared with the file name.
  auto ends_with = [&](const char* file) {
    std::string_view h(hive), f(file);
    return h.size() >= f.size() && h.substr(h.size() - f.size()) == f;
  };
  // This exists in memory only. The first write that changes something puts it in the file
  // together with that change.
  if (ends_with(kHiveFiles[1]) || ends_with(kHiveFiles[2])) root->AddChild("Software");
  return root;
}

// The hive's current tree: a cached parse while the file is unchanged.
LSTATUS LoadHive(State& s, const std::string& hive, bool fresh, std::shared_ptr<Key>* out) {
  auto stamp = os::StampOf(hive);
  auto& cached = s.cache[hive];
  // Writers pass fresh to parse whatever the stamp says; readers accept the cached tree when the
  // stamps are equal.
  if (!fresh && cached.valid && cached.stamp == stamp) {
    if (!cached.root) return ERROR_BADDB;
    *out = cached.root;
    return ERROR_SUCCESS;
  }
  // Cleared before the read, so that a failed read leaves no entry to be trusted and the next call
  // tries again.
  cached.valid = false;
  std::string text;
  int err = 0;
  switch (os::ReadWholeFile(hive, &text, &err)) {
    // A missing file is cached like a parsed one, and its stamp ends that once a file appears.
    case os::ReadStatus::kMissing: cached.root = NewHive(hive); break;
    case os::ReadStatus::kFailed: return ErrnoStatus(err, ERROR_CANTREAD);
    case os::ReadStatus::kOk:
      cached.root = std::shared_ptr<Key>(ParseHive(text));
      if (!cached.root) OutputDebugString(("registry: " + hive + " is damaged; it is left as it is\n").c_str());
      break;
  }
  // The stamp was taken before the read: a change in between only costs a
  // second parse later.
  cached.stamp = stamp;
  cached.valid = true;
  if (!cached.root) return ERROR_BADDB;
  *out = cached.root;
  return ERROR_SUCCESS;
}

// Splits a subkey text into checked components. A trailing separator is
// allowed; a leading one, an empty component, a control character or an
// over-long component is not.
LSTATUS SplitSubKey(LPCSTR sub, std::vector<std::string>* parts) {
  // For "clsid\{a}\" the loop takes "clsid", then "{a}", and the rest is empty, which ends it:
  // that is how a trailing separator passes. For "a\\b" the second round finds a separator at
  // position 0, so the part is empty and the path is refused. Null and "" give no parts and so
  // name the key itself.
  parts->clear();
  if (!sub || !*sub) return ERROR_SUCCESS;
  std::string_view s(sub);
  if (s.front() == '\\') return ERROR_BAD_PATHNAME;
  while (!s.empty()) {
    auto sep = s.find('\\');
    std::string_view part = s.substr(0, sep);
    if (part.empty()) return ERROR_BAD_PATHNAME;
    if (part.size() > MAX_KEY_LENGTH) return ERROR_INVALID_PARAMETER;
    // The loop variable is unsigned so that bytes from 0x80 up, as in UTF-8 names, do not turn
    // negative and fall under the control character test.
    for (unsigned char c : part)
      if (c < 0x20 || c == 0x7F) return ERROR_INVALID_PARAMETER;
    parts->emplace_back(part);
    if (sep == std::string_view::npos) break;
    s.remove_prefix(sep + 1);
  }
  return ERROR_SUCCESS;
}

// Turns a handle into an OpenKey copy. Roots are computed and not stored, so they follow the
// current folder and carry full access; other values must be in the table.
LSTATUS Resolve(State& s, HKEY hkey, OpenKey* out) {
  auto value = reinterpret_cast<ULONG_PTR>(hkey);
  if (value >= kFirstRoot && value < kFirstRoot + std::size(kHiveFiles)) {
    out->hive = FolderLocked(s) + "/" + kHiveFiles[value - kFirstRoot];
    out->path.clear();
    out->access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  auto it = s.handles.find(value);
  if (it == s.handles.end()) return ERROR_INVALID_HANDLE;
  *out = it->second;
  return ERROR_SUCCESS;
}

// Gives null as soon as a component is missing. A count of 0 returns the start, and a count one
// short of the path gives the parent.
Key* Walk(Key* from, const std::vector<std::string>& path, std::size_t count) {
  for (std::size_t i = 0; i < count && from; ++i) from = from->Child(path[i]);
  return from;
}

// Every needed bit must be present, and only the low 16 bits take part. With access 0x20019 and
// need 0x2, 0x19 & 0x2 is 0, so the call is refused; a need of 0 passes for any key.
bool Allowed(const OpenKey& key, REGSAM need) { return (key.access & need & 0xFFFF) == (need & 0xFFFF); }

// Resolves hkey under the state lock, checks its rights and splits sub.
LSTATUS Prepare(State& s, HKEY hkey, LPCSTR sub, REGSAM need, OpenKey* key, std::vector<std::string>* parts) {
  // The order decides which error wins: a bad handle, then missing rights, then a malformed path.
  if (LSTATUS st = Resolve(s, hkey, key)) return st;
  if (!Allowed(*key, need)) return ERROR_ACCESS_DENIED;
  return SplitSubKey(sub, parts);
}

// The key below root that an open key plus a subkey path name.
LSTATUS FindTarget(Key* root, const OpenKey& key, const std::vector<std::string>& parts, Key** target) {
  // Walking in two stages keeps the errors apart: the handle's own key having gone is
  // ERROR_KEY_DELETED, a subkey that is not there is ERROR_FILE_NOT_FOUND.
  Key* base = Walk(root, key.path, key.path.size());
  if (!base) return ERROR_KEY_DELETED;
  *target = Walk(base, parts, parts.size());
  return *target ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

using ReadFn = std::function<LSTATUS(Key& target, const OpenKey& key, const std::vector<std::string>& parts)>;

// Runs a read on the key that hkey names (plus an optional subkey).
LSTATUS ReadOp(HKEY hkey, LPCSTR sub, REGSAM need, const ReadFn& op) {
  // The state lock is held until op returns. op gets the cached tree itself, so it must not change
  // it: such a change would show in later reads without being in the file.
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  OpenKey key;
  std::vector<std::string> parts;
  if (LSTATUS st = Prepare(s, hkey, sub, need, &key, &parts)) return st;
  std::shared_ptr<Key> root;
  if (LSTATUS st = LoadHive(s, key.hive, false, &root)) return st;
  Key* target = nullptr;
  if (LSTATUS st = FindTarget(root.get(), key, parts, &target)) return st;
  return op(*target, key, parts);
}

// Runs a change under the hive's folder lock and writes the hive when the
// change reports that it changed something (*changed).
LSTATUS WriteOp(const OpenKey& key, const std::function<LSTATUS(Key& root, bool* changed)>& op) {
  // Expects the caller to hold the state lock. That lock orders the threads of this process, the
  // folder lock orders the processes.
  State& s = GetState();
  std::string folder = os::FolderOf(key.hive);
  // The folder has to exist before it can be locked, so the first write creates it.
  if (!os::MakeDirectories(folder)) return ErrnoStatus(errno, ERROR_CANTWRITE);
  os::FolderLock lock(folder);
  if (!lock.ok()) return ErrnoStatus(lock.error(), ERROR_CANTWRITE);
  os::RemoveTemporariesOfEndedWriters(key.hive);
  std::shared_ptr<Key> root;
  // The parse must come after the folder lock is taken. A tree read earlier could lack another
  // process's change, and replacing the file would then drop that change.
  if (LSTATUS st = LoadHive(s, key.hive, true, &root)) return st;
  // Change a copy so that a failed write leaves the cached tree as the file is.
  std::shared_ptr<Key> changed_root(root->Clone());
  bool changed = false;
  // An error drops the copy whole, so keys that op added before it failed reach neither the file
  // nor the cache.
  if (LSTATUS st = op(*changed_root, &changed)) return st;
  if (!changed) return ERROR_SUCCESS;
  int err = 0;
  if (!os::ReplaceFile(key.hive, WriteHive(*changed_root), &err)) return ErrnoStatus(err, ERROR_CANTWRITE);
  auto& cached = s.cache[key.hive];
  // Stamped while the folder lock is still held, so the stamp belongs to the file just written and
  // the next read can use this tree without parsing.
  cached.stamp = os::StampOf(key.hive);
  cached.root = std::move(changed_root);
  cached.valid = true;
  return ERROR_SUCCESS;
}

// The write counterpart of ReadOp. The subkey must exist already; creating keys is left to
// RegCreateKeyEx.
LSTATUS WriteOnKey(HKEY hkey, LPCSTR sub, REGSAM need, const std::function<LSTATUS(Key& target, bool* changed)>& op) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  OpenKey key;
  std::vector<std::string> parts;
  if (LSTATUS st = Prepare(s, hkey, sub, need, &key, &parts)) return st;
  return WriteOp(key, [&](Key& root, bool* changed) -> LSTATUS {
    Key* target = nullptr;
    if (LSTATUS st = FindTarget(&root, key, parts, &target)) return st;
    return op(*target, changed);
  });
}

HKEY IssueHandle(State& s, OpenKey key) {
  // Values run 0x1000, 0x1004, 0x1008 and so on. The counter does not go back on close, so a stale
  // handle is reported as invalid and does not name a key opened later.
  ULONG_PTR value = s.next_handle;
  s.next_handle += 4;
  s.handles[value] = std::move(key);
  return reinterpret_cast<HKEY>(value);
}

// On entry *cch is the buffer size with room for the NUL, on success the length without it: "aaa"
// needs 4 and reports 3. When the buffer is too small *cch stays as it was, unlike the size in
// CopyData.
LSTATUS CopyName(const std::string& name, LPSTR out, DWORD* cch) {
  if (!out || !cch) return ERROR_INVALID_PARAMETER;
  if (*cch < name.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(out, name.c_str(), name.size() + 1);
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// The data-out protocol shared by the query and enumeration functions.
LSTATUS CopyData(const Value& v, DWORD* type, BYTE* data, DWORD* cb) {
  // Set before the size checks, so the caller learns the type even with ERROR_MORE_DATA.
  if (type) *type = v.type;
  if (data && !cb) return ERROR_INVALID_PARAMETER;
  if (!cb) return ERROR_SUCCESS;
  auto size = static_cast<DWORD>(v.data.size());
  // A null data pointer with a size pointer is a size query. With a buffer of 4 for 6 bytes, *cb
  // becomes 6 and the buffer is left untouched.
  if (data) {
    if (*cb < size) {
      *cb = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(data, v.data.data(), size);
  }
  *cb = size;
  return ERROR_SUCCESS;
}

// A null name is valid because it stands for the default value.
bool ValidValueName(LPCSTR name) { return !name || std::strlen(name) <= MAX_VALUE_NAME; }

// Keys have no time of their own; each one reports the last change of its hive file.
FILETIME HiveTime(const std::string& hive) { return os::FileTimeFromUnixNanoseconds(os::StampOf(hive).mtime_ns); }

}  // namespace

// An empty folder removes the override and hands the choice back to the environment.
void SetDirectory(const std::string& folder) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.folder_override = folder;
}

std::string Directory() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return FolderLocked(s);
}

}  // namespace pelorin::registry

using namespace pelorin::registry;

LSTATUS RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired, const void*, PHKEY phkResult,
                       DWORD* lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  // Null is refused, but "" is accepted and gives a second handle to the key that hKey names.
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  OpenKey key;
  std::vector<std::string> parts;
  // No right is asked for yet, because opening an existing key needs none; the create step asks
  // when a component is really missing.
  if (LSTATUS st = Prepare(s, hKey, lpSubKey, 0, &key, &parts)) return st;
  DWORD disposition = REG_OPENED_EXISTING_KEY;
  // Looks up each component again, since this runs on a fresh parse. If another process made the
  // key after the cached look below, nothing is added, changed stays false, no file is written and
  // the disposition remains "opened existing".
  auto create = [&](Key& root, bool* changed) -> LSTATUS {
    Key* k = Walk(&root, key.path, key.path.size());
    if (!k) return ERROR_KEY_DELETED;
    for (const auto& part : parts) {
      Key* next = k->Child(part);
      if (!next) {
        if (!Allowed(key, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        next = k->AddChild(part);
        *changed = true;
        disposition = REG_CREATED_NEW_KEY;
      }
      k = next;
    }
    return ERROR_SUCCESS;
  };
  // An existing key is opened without taking the folder lock or writing.
  std::shared_ptr<Key> root;
  LSTATUS st = LoadHive(s, key.hive, false, &root);
  if (st) return st;
  Key* base = Walk(root.get(), key.path, key.path.size());
  if (!base) return ERROR_KEY_DELETED;
  if (!Walk(base, parts, parts.size())) {
    if (LSTATUS w = WriteOp(key, create)) return w;
  }
  OpenKey result{key.hive, key.path, samDesired};
  result.path.insert(result.path.end(), parts.begin(), parts.end());
  *phkResult = IssueHandle(s, std::move(result));
  if (lpdwDisposition) *lpdwDisposition = disposition;
  return ERROR_SUCCESS;
}

// Null becomes "" here because RegCreateKeyEx refuses null.
LSTATUS RegCreateKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return RegCreateKeyEx(hKey, lpSubKey ? lpSubKey : "", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        phkResult, nullptr);
}

LSTATUS RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  // The callback runs only when the key exists, and already under ReadOp's lock, so it issues the
  // handle directly. samDesired is stored as given, and later calls are checked against it.
  return ReadOp(hKey, lpSubKey, 0, [&](Key&, const OpenKey& key, const std::vector<std::string>& parts) -> LSTATUS {
    OpenKey result{key.hive, key.path, samDesired};
    result.path.insert(result.path.end(), parts.begin(), parts.end());
    *phkResult = IssueHandle(GetState(), std::move(result));
    return ERROR_SUCCESS;
  });
}

LSTATUS RegOpenKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return RegOpenKeyEx(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

LSTATUS RegCloseKey(HKEY hKey) {
  auto value = reinterpret_cast<ULONG_PTR>(hKey);
  // Roots are not in the table, so closing one succeeds and changes nothing.
  if (value >= kFirstRoot && value < kFirstRoot + std::size(kHiveFiles)) return ERROR_SUCCESS;
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return s.handles.erase(value) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  return ReadOp(hKey, nullptr, KEY_QUERY_VALUE, [&](Key& k, const OpenKey&, const auto&) -> LSTATUS {
    Value* v = k.FindValue(lpValueName ? lpValueName : "");
    if (!v) return ERROR_FILE_NOT_FOUND;
    return CopyData(*v, lpType, lpData, lpcbData);
  });
}

LSTATUS RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  // Null data with size 0 is allowed and stores an empty value.
  if (!lpData && cbData) return ERROR_NOACCESS;
  if (!ValidValueName(lpValueName)) return ERROR_INVALID_PARAMETER;
  std::string name = lpValueName ? lpValueName : "";
  std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
  return WriteOnKey(hKey, nullptr, KEY_SET_VALUE, [&](Key& k, bool* changed) -> LSTATUS {
    // Replacing in place keeps the position and the first spelling: after "Zeta" and "Alpha",
    // setting "ZETA" changes entry 0, which is still called "Zeta".
    Value* v = k.FindValue(name);
    if (!v) {
      k.values.push_back(Value{name, dwType, data});
    } else {
      v->type = dwType;
      v->data = data;
    }
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValue(HKEY hKey, LPCSTR lpValueName) {
  std::string name = lpValueName ? lpValueName : "";
  return WriteOnKey(hKey, nullptr, KEY_SET_VALUE, [&](Key& k, bool* changed) -> LSTATUS {
    for (auto it = k.values.begin(); it != k.values.end(); ++it) {
      if (EqualsNoCase(it->name, name)) {
        // Erasing invalidates the iterator, so the function must leave the loop at once.
        k.values.erase(it);
        *changed = true;
        return ERROR_SUCCESS;
      }
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

LSTATUS RegSetValue(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD) {
  if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
  HKEY target = hKey;
  // Remembers whether target is a handle made here, which must be closed again, or the caller's
  // own, which must stay open.
  bool opened = lpSubKey && *lpSubKey;
  if (opened) {
    if (LSTATUS st = RegCreateKeyEx(hKey, lpSubKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &target, nullptr)) return st;
  }
  // The size argument is ignored and the length is measured with its NUL, so "x" is stored as 2
  // bytes.
  LSTATUS st = RegSetValueEx(target, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpData),
                             static_cast<DWORD>(std::strlen(lpData) + 1));
  if (opened) RegCloseKey(target);
  return st;
}

LSTATUS RegQueryValue(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, LONG* lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  return ReadOp(hKey, lpSubKey, KEY_QUERY_VALUE, [&](Key& k, const OpenKey&, const auto&) -> LSTATUS {
    Value* v = k.FindValue("");
    // Stands in for a missing default value: one NUL byte, so the caller reads "" with size 1.
    Value empty{"", REG_SZ, std::string(1, '\0')};
    if (!v) v = &empty;
    if (v->type != REG_SZ) return ERROR_INVALID_DATA;
    if (!lpcbData) return ERROR_SUCCESS;
    // A negative size counts as an empty buffer; converted directly it would become a huge one.
    DWORD cb = *lpcbData < 0 ? 0 : static_cast<DWORD>(*lpcbData);
    LSTATUS st = CopyData(*v, nullptr, reinterpret_cast<BYTE*>(lpData), &cb);
    *lpcbData = static_cast<LONG>(cb);
    return st;
  });
}

namespace {

LSTATUS DeleteKeyImpl(HKEY hKey, LPCSTR lpSubKey, bool tree) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  OpenKey key;
  std::vector<std::string> parts;
  if (LSTATUS st = Prepare(s, hKey, lpSubKey, 0, &key, &parts)) return st;
  std::vector<std::string> full = key.path;
  full.insert(full.end(), parts.begin(), parts.end());
  // Null and "" differ for a tree delete: null empties the key and keeps it, "" removes the key
  // itself.
  bool empty_only = tree && (!lpSubKey);                        // RegDeleteTree(key, null) keeps the key
  // This also guarantees that full has a last component below, where back() and size() - 1 rely on
  // it.
  if (full.empty() && !empty_only) return ERROR_ACCESS_DENIED;  // a root stays
  if (empty_only && !Allowed(key, KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  return WriteOp(key, [&](Key& root, bool* changed) -> LSTATUS {
    if (!Walk(&root, key.path, key.path.size())) return ERROR_KEY_DELETED;
    Key* target = Walk(&root, full, full.size());
    if (!target) return ERROR_FILE_NOT_FOUND;
    // Emptying a key that is already empty reports no change, so the hive is not rewritten.
    if (empty_only) {
      *changed = !target->children.empty() || !target->values.empty();
      target->children.clear();
      target->values.clear();
      return ERROR_SUCCESS;
    }
    if (!tree && !target->children.empty()) return ERROR_ACCESS_DENIED;
    // target was found, so its parent exists too.
    Key* parent = Walk(&root, full, full.size() - 1);
    // The map is keyed by lowered names, so the component must be lowered to match. Erasing frees
    // the whole subtree, and target must not be used afterwards.
    parent->children.erase(AsciiLower(full.back()));
    *changed = true;
    return ERROR_SUCCESS;
  });
}

}  // namespace

LSTATUS RegDeleteKey(HKEY hKey, LPCSTR lpSubKey) {
  // Null would otherwise pass as an empty path and delete the key that hKey names.
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return DeleteKeyImpl(hKey, lpSubKey, false);
}

LSTATUS RegDeleteTree(HKEY hKey, LPCSTR lpSubKey) { return DeleteKeyImpl(hKey, lpSubKey, true); }

LSTATUS RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD* lpcchName, DWORD*, LPSTR lpClass, DWORD* lpcchClass,
                     FILETIME* lpftLastWriteTime) {
  return ReadOp(hKey, nullptr, KEY_ENUMERATE_SUB_KEYS, [&](Key& k, const OpenKey& key, const auto&) -> LSTATUS {
    // The index counts in the tree as it is at this call, so adding or deleting keys between calls
    // shifts what an index means.
    if (dwIndex >= k.children.size()) return ERROR_NO_MORE_ITEMS;
    auto it = k.children.begin();
    std::advance(it, dwIndex);
    if (LSTATUS st = CopyName(it->second->name, lpName, lpcchName)) return st;
    if (lpClass && lpcchClass && *lpcchClass) {
      lpClass[0] = '\0';
      *lpcchClass = 0;
    }
    if (lpftLastWriteTime) *lpftLastWriteTime = HiveTime(key.hive);
    return ERROR_SUCCESS;
  });
}

// cchName is a local copy, so the length that RegEnumKeyEx reports does not reach the caller.
LSTATUS RegEnumKey(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
  return RegEnumKeyEx(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                     BYTE* lpData, DWORD* lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  return ReadOp(hKey, nullptr, KEY_QUERY_VALUE, [&](Key& k, const OpenKey&, const auto&) -> LSTATUS {
    if (dwIndex >= k.values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = k.values[dwIndex];
    // The name goes first: when the data buffer is too small, the name has been copied already.
    if (LSTATUS st = CopyName(v.name, lpValueName, lpcchValueName)) return st;
    return CopyData(v, lpType, lpData, lpcbData);
  });
}

LSTATUS RegQueryInfoKey(HKEY hKey, LPSTR lpClass, DWORD* lpcchClass, DWORD*, DWORD* lpcSubKeys, DWORD* lpcbMaxSubKeyLen,
                        DWORD* lpcbMaxClassLen, DWORD* lpcValues, DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen,
                        DWORD* lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime) {
  return ReadOp(hKey, nullptr, KEY_QUERY_VALUE, [&](Key& k, const OpenKey& key, const auto&) -> LSTATUS {
    if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = '\0';
    if (lpcchClass) *lpcchClass = 0;
    // The longest lengths are in bytes and leave out the NUL for names, so a caller adds 1 to size
    // a name buffer. Data sizes count every stored byte.
    DWORD max_key = 0, max_name = 0, max_data = 0;
    for (const auto& [lowered, child] : k.children) max_key = std::max(max_key, static_cast<DWORD>(child->name.size()));
    for (const auto& v : k.values) {
      max_name = std::max(max_name, static_cast<DWORD>(v.name.size()));
      max_data = std::max(max_data, static_cast<DWORD>(v.data.size()));
    }
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(k.children.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = max_key;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(k.values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = max_name;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = max_data;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = HiveTime(key.hive);
    return ERROR_SUCCESS;
  });
}

// Each write has replaced the file before it returns, so nothing is pending. What remains is to
// check the handle, the hive and that the key still exists.
LSTATUS RegFlushKey(HKEY hKey) {
  return ReadOp(hKey, nullptr, 0, [](Key&, const OpenKey&, const auto&) -> LSTATUS { return ERROR_SUCCESS; });
}
