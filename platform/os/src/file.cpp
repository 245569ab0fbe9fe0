// File handles, attributes, the temporary folder and path splitting (see
// os/file.h).
#include "os/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "handles.h"
#include "os/error.h"
#include "os/file_store.h"

namespace pelorin::os {
namespace {

// Carries Win32-style file calls on POSIX descriptors. CreateFile wraps a descriptor in a
// FileObject and puts it in the handle table; the read, write, seek, size and flush calls look it
// up through FindFile. The descriptor is closed when the last shared_ptr to the object goes, so a
// call under way keeps it open. The calls that take a name need no handle. The path functions at
// the end work on text alone and answer errno values instead of setting the last error.
struct FileObject : KernelObject {
  int fd = -1;
  ~FileObject() override {
    if (fd >= 0) ::close(fd);
  }
};

std::shared_ptr<FileObject> FindFile(HANDLE h) {
  auto file = FindHandleAs<FileObject>(h);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

BOOL Fail(int err) {
  SetLastError(ErrorFromErrno(err));
  return FALSE;
}

}  // namespace
}  // namespace pelorin::os

using pelorin::os::Fail;
using pelorin::os::FileObject;
using pelorin::os::FindFile;

// The share mode, security attributes, flags and template handle are ignored. Failure is
// INVALID_HANDLE_VALUE, not null.
HANDLE CreateFile(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, const SECURITY_ATTRIBUTES*,
                  DWORD dwCreationDisposition, DWORD, HANDLE) {
  if (!lpFileName || !*lpFileName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC;
  bool read = dwDesiredAccess & GENERIC_READ, write = dwDesiredAccess & GENERIC_WRITE;
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  struct stat st {};
  // Asked before the open, because O_CREAT would make the file and hide whether it was there.
  bool existed = ::stat(lpFileName, &st) == 0;
  switch (dwCreationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      // Truncating needs a writable descriptor; POSIX leaves O_TRUNC with O_RDONLY undefined.
      if (!write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  // Opening a folder read-only would succeed on POSIX, so it is refused here by hand.
  if (existed && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  int fd = ::open(lpFileName, flags, 0644);
  if (fd < 0) {
    SetLastError(pelorin::os::ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  auto file = std::make_shared<FileObject>();
  file->fd = fd;
  HANDLE h = pelorin::os::AddHandle(std::move(file));
  bool reports_existing = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
  // The last error is set on success too: it tells callers of CREATE_ALWAYS and OPEN_ALWAYS
  // whether the file was already there.
  SetLastError(reports_existing && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void* lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  auto file = FindFile(hFile);
  if (!file) return FALSE;
  if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD done = 0;
  auto* p = static_cast<char*>(lpBuffer);
  // One read may answer fewer bytes than asked, from a pipe for example, so it is repeated until
  // the count is met or the input ends.
  while (done < nNumberOfBytesToRead) {
    ssize_t n = ::read(file->fd, p + done, nNumberOfBytesToRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (n == 0) break;  // end of file: success with fewer bytes
    done += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               void* lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  auto file = FindFile(hFile);
  if (!file) return FALSE;
  if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD done = 0;
  const auto* p = static_cast<const char*>(lpBuffer);
  while (done < nNumberOfBytesToWrite) {
    ssize_t n = ::write(file->fd, p + done, nNumberOfBytesToWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes that went out before the error are still reported: with 60 of 100 written, the
      // answer is FALSE and a count of 60.
      if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
      return Fail(errno);
    }
    done += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, LARGE_INTEGER* lpNewFilePointer,
                      DWORD dwMoveMethod) {
  auto file = FindFile(hFile);
  if (!file) return FALSE;
  int whence = dwMoveMethod == FILE_BEGIN     ? SEEK_SET
               : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
               : dwMoveMethod == FILE_END     ? SEEK_END
                                              : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A position past the end is accepted; the file does not grow until a write or SetEndOfFile
  // there.
  off_t pos = ::lseek(file->fd, static_cast<off_t>(liDistanceToMove.QuadPart), whence);
  if (pos < 0) {
    // A move before the start of the file.
    SetLastError(errno == EINVAL ? 131 /* ERROR_NEGATIVE_SEEK */ : pelorin::os::ErrorFromErrno(errno));
    return FALSE;
  }
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = pos;
  return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  // With a high word the two halves form one signed 64-bit distance: high -1 and low -16 join to
  // 0xFFFFFFFFFFFFFFF0, which is -16. The low half goes through DWORD first, so that its sign does
  // not spill into the high half.
  LARGE_INTEGER distance;
  // Without a high word the distance is a signed 32-bit number.
  distance.QuadPart =
      lpDistanceToMoveHigh
          ? static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                  static_cast<DWORD>(lDistanceToMove))
          : static_cast<LONGLONG>(lDistanceToMove);
  LARGE_INTEGER result{};
  if (!SetFilePointerEx(hFile, distance, &result, dwMoveMethod)) return INVALID_SET_FILE_POINTER;
  if (lpDistanceToMoveHigh) {
    *lpDistanceToMoveHigh = result.u.HighPart;
  } else if (result.QuadPart > 0xFFFFFFFFLL) {
    SetLastError(ERROR_INVALID_PARAMETER);  // the position does not fit the one word asked for
    return INVALID_SET_FILE_POINTER;
  }
  // A valid position can have the low word 0xFFFFFFFF, the same as the failure value; a caller
  // tells the two apart by this cleared error.
  SetLastError(ERROR_SUCCESS);
  return result.u.LowPart;
}

DWORD GetFileSize(HANDLE hFile, DWORD* lpFileSizeHigh) {
  auto file = FindFile(hFile);
  if (!file) return INVALID_FILE_SIZE;
  struct stat st {};
  if (::fstat(file->fd, &st) != 0) {
    Fail(errno);
    return INVALID_FILE_SIZE;
  }
  auto size = static_cast<ULONGLONG>(st.st_size);
  // A file of 5 GiB is 0x140000000 bytes: high word 1, low word 0x40000000.
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  // As in SetFilePointer, a low word of 0xFFFFFFFF may belong to a real size, so success clears
  // the error.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL SetEndOfFile(HANDLE hFile) {
  auto file = FindFile(hFile);
  if (!file) return FALSE;
  // A move of zero only asks for the position; ftruncate then cuts the file there or extends it
  // with zero bytes.
  off_t pos = ::lseek(file->fd, 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(file->fd, pos) != 0) return Fail(errno);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
  auto file = FindFile(hFile);
  if (!file) return FALSE;
  if (::fsync(file->fd) != 0) return Fail(errno);
  return TRUE;
}

BOOL DeleteFile(LPCSTR lpFileName) {
  if (!lpFileName || ::unlink(lpFileName) != 0) return Fail(lpFileName ? errno : ENOENT);
  return TRUE;
}

BOOL CopyFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
  if (!lpExistingFileName || !lpNewFileName) return Fail(EINVAL);
  std::string bytes;
  int err = 0;
  // The source is read whole into memory before the destination is touched, so a source that
  // cannot be read leaves the destination as it was.
  switch (pelorin::os::ReadWholeFile(lpExistingFileName, &bytes, &err)) {
    case pelorin::os::ReadStatus::kOk: break;
    case pelorin::os::ReadStatus::kMissing: return Fail(ENOENT);
    case pelorin::os::ReadStatus::kFailed: return Fail(err);
  }
  struct stat st {};
  if (bFailIfExists && ::stat(lpNewFileName, &st) == 0) return Fail(EEXIST);
  if (::stat(lpNewFileName, &st) == 0 && S_ISDIR(st.st_mode)) return Fail(EACCES);
  // The copy carries the source's permission bits.
  struct stat src {};
  ::stat(lpExistingFileName, &src);
  if (!pelorin::os::ReplaceFile(lpNewFileName, bytes, &err)) return Fail(err);
  ::chmod(lpNewFileName, src.st_mode & 07777);
  return TRUE;
}

BOOL MoveFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
  if (!lpExistingFileName || !lpNewFileName) return Fail(EINVAL);
  struct stat st {};
  if (::stat(lpNewFileName, &st) == 0) return Fail(EEXIST);  // the platform's move never replaces
  if (::rename(lpExistingFileName, lpNewFileName) != 0) return Fail(errno);
  return TRUE;
}

BOOL CreateDirectory(LPCSTR lpPathName, const SECURITY_ATTRIBUTES*) {
  if (!lpPathName || ::mkdir(lpPathName, 0777) != 0) {
    int err = lpPathName ? errno : ENOENT;
    // ENOENT from mkdir means that a parent folder is missing, so it is reported as a missing
    // path, not a missing file.
    SetLastError(err == EEXIST   ? ERROR_ALREADY_EXISTS
                 : err == ENOENT ? ERROR_PATH_NOT_FOUND
                                 : pelorin::os::ErrorFromErrno(err));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectory(LPCSTR lpPathName) {
  if (!lpPathName || ::rmdir(lpPathName) != 0) return Fail(lpPathName ? errno : ENOENT);
  return TRUE;
}

DWORD GetFileAttributes(LPCSTR lpFileName) {
  struct stat st {};
  if (!lpFileName || ::stat(lpFileName, &st) != 0) {
    int err = lpFileName ? errno : ENOENT;
    // A missing folder on the way is "path not found", a missing last part "file not found".
    if (err == ENOENT && lpFileName) {
      std::string folder = pelorin::os::FolderOf(lpFileName);
      struct stat parent {};
      if (::stat(folder.c_str(), &parent) != 0) err = ENOTDIR;
    }
    SetLastError(pelorin::os::ErrorFromErrno(err));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (!S_ISDIR(st.st_mode) && pelorin::os::IsReadOnly(lpFileName)) attributes |= FILE_ATTRIBUTE_READONLY;
  std::string_view name(lpFileName);
  auto slash = name.find_last_of('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  // A leading dot marks a hidden name, as is the custom on Unix: ".profile" is hidden, while "."
  // and ".." are left out because they name folders.
  if (last.size() > 1 && last[0] == '.' && last != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

DWORD GetTempPath(DWORD nBufferLength, LPSTR lpBuffer) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = tmp && *tmp ? tmp : "/tmp";
  if (path.back() != '/') path += '/';
  // A buffer that is null or too small gets the size with the terminator, success the length
  // without it: "/tmp/" needs 6 and answers 5. A short buffer therefore shows as a result above
  // nBufferLength.
  if (!lpBuffer || nBufferLength < path.size() + 1) return static_cast<DWORD>(path.size() + 1);
  std::memcpy(lpBuffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

// ---- path splitting --------------------------------------------------------

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool Put(char* out, std::size_t size, std::string_view part) {
  if (!out) return true;  // a part nobody asked for
  if (part.size() + 1 > size) return false;
  if (!part.empty()) std::memcpy(out, part.data(), part.size());
  out[part.size()] = '\0';
  return true;
}

void Clear(char* out, std::size_t size) {
  if (out && size) out[0] = '\0';
}

}  // namespace

// Cuts the path into views first and copies afterwards; when one part does not fit, the outputs
// are all cleared, so none is left with a partial answer. "C:\dir\a.tar.gz" gives "C:", "\dir\",
// "a.tar" and ".gz".
int _splitpath_s(const char* path, char* drive, std::size_t drive_size, char* dir, std::size_t dir_size, char* fname,
                 std::size_t fname_size, char* ext, std::size_t ext_size) {
  auto clear_all = [&] {
    Clear(drive, drive_size);
    Clear(dir, dir_size);
    Clear(fname, fname_size);
    Clear(ext, ext_size);
  };
  if (!path || (drive && !drive_size) || (dir && !dir_size) || (fname && !fname_size) || (ext && !ext_size)) {
    clear_all();
    return EINVAL;
  }
  std::string_view p(path);
  std::string_view d;
  if (p.size() >= 2 && p[1] == ':') {
    d = p.substr(0, 2);
    p.remove_prefix(2);
  }
  std::size_t last_sep = std::string_view::npos;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (IsSeparator(p[i])) last_sep = i;
  // The folder keeps its last separator, so a path ending in one has an empty name and extension.
  std::string_view folder = last_sep == std::string_view::npos ? std::string_view() : p.substr(0, last_sep + 1);
  std::string_view rest = p.substr(folder.size());
  // The dot is sought only after the last separator, so "a.b/c" has no extension; ".profile" is
  // all extension with an empty name.
  auto dot = rest.find_last_of('.');
  std::string_view name = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
  if (!Put(drive, drive_size, d) || !Put(dir, dir_size, folder) || !Put(fname, fname_size, name) ||
      !Put(ext, ext_size, extension)) {
    clear_all();
    return ERANGE;
  }
  return 0;
}

// No sizes are passed, so each buffer given must hold the _MAX_ size of its part. A part that is
// too long leaves the outputs empty, and the error code is dropped.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  _splitpath_s(path, drive, drive ? _MAX_DRIVE : 0, dir, dir ? _MAX_DIR : 0, fname, fname ? _MAX_FNAME : 0, ext,
               ext ? _MAX_EXT : 0);
}

// Joins the parts in a string of its own before writing to path, so path may be the same buffer as
// one of the parts.
int _makepath_s(char* path, std::size_t size, const char* drive, const char* dir, const char* fname, const char* ext) {
  if (!path || size == 0) return EINVAL;
  std::string out;
  // Only the first character of the drive is used, so "C" and "C:" both give "C:".
  if (drive && *drive) {
    out += drive[0];
    out += ':';
  }
  if (dir && *dir) {
    std::string_view d(dir);
    out += d;
    // The added separator follows the folder's style: "a\b" gets a backslash, "a/b" and plain "a"
    // get a slash.
    if (!IsSeparator(d.back()))
      out += d.find('\\') != std::string_view::npos && d.find('/') == std::string_view::npos ? '\\' : '/';
  }
  if (fname) out += fname;
  if (ext && *ext) {
    if (ext[0] != '.') out += '.';
    out += ext;
  }
  if (out.size() + 1 > size) {
    path[0] = '\0';
    return ERANGE;
  }
  std::memcpy(path, out.c_str(), out.size() + 1);
  return 0;
}

// The buffer must have room for _MAX_PATH characters; a longer result leaves it empty.
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext) {
  _makepath_s(path, _MAX_PATH, drive, dir, fname, ext);
}
