// Kernel handle table and errno mapping (see handles.h).
#include "handles.h"

#include <cerrno>
#include <map>
#include <mutex>

#include "os/error.h"
#include "os/sync.h"

namespace pelorin::os {
namespace {
// Keeps the process's kernel objects under numeric handles and translates errno values into
// platform error codes. AddHandle stores a shared pointer, FindHandle copies it out, and
// CloseHandle removes it through TakeHandle before telling the object. One mutex guards both the
// map and the next number.
struct HandleTable {
  std::mutex mutex;
  std::map<ULONG_PTR, std::shared_ptr<KernelObject>> objects;
  ULONG_PTR next = 0x100;
};
HandleTable& GetTable() {
  // Allocated once and not deleted, so handles still work while static objects are destroyed at
  // exit.
  static HandleTable* table = new HandleTable;
  return *table;
}
}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& t = GetTable();
  std::lock_guard lock(t.mutex);
  ULONG_PTR value = t.next;
  t.next += 4;
  t.objects[value] = std::move(object);
  return reinterpret_cast<HANDLE>(value);
}

// The caller gets its own shared reference, so the object outlives a CloseHandle on another thread
// for as long as the caller uses it.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
  HandleTable& t = GetTable();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

// Lookup and removal happen under one lock, so of two threads closing the same handle only one
// receives the object.
std::shared_ptr<KernelObject> TakeHandle(HANDLE handle) {
  HandleTable& t = GetTable();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
  if (it == t.objects.end()) return nullptr;
  auto object = std::move(it->second);
  t.objects.erase(it);
  return object;
}

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    default: return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace pelorin::os

BOOL CloseHandle(HANDLE hObject) {
  auto object = pelorin::os::TakeHandle(hObject);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Runs after TakeHandle has released the table lock, so OnClose may take its own locks or use
  // the table without deadlock.
  object->OnClose();
  return TRUE;
}
