// Per-thread last error, system message texts and local memory blocks.
#include "os/error.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Keeps a separate last error per thread, turns system codes into message text and provides local
// blocks on the C heap. FormatMessage reports its failures through SetLastError and takes its
// allocated buffers from LocalAlloc, so callers release those with LocalFree.
thread_local DWORD t_last_error = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD code) { t_last_error = code; }

DWORD FormatMessage(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPSTR lpBuffer, DWORD nSize, va_list*) {
  if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) ||
      (dwFlags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string_view text = pelorin::os::ErrorText(dwMessageId);
  if (text.empty()) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  std::string message(text);
  // A non-zero width leaves the line break off; the width itself is not used for wrapping.
  if ((dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) == 0) message += "\r\n";
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // Here nSize is a minimum size, and lpBuffer is really the address of the caller's pointer,
    // which receives the block.
    std::size_t bytes = std::max<std::size_t>(message.size() + 1, nSize);
    auto* block = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, bytes));
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(block, message.c_str(), message.size() + 1);
    *reinterpret_cast<LPSTR*>(lpBuffer) = block;
    return static_cast<DWORD>(message.size());
  }
  if (nSize < message.size() + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpBuffer, message.c_str(), message.size() + 1);
  return static_cast<DWORD>(message.size());
}

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  // A request for zero bytes becomes one, because malloc(0) may answer null, which would read as a
  // failure here.
  void* p = (uFlags & LMEM_ZEROINIT) ? std::calloc(uBytes ? uBytes : 1, 1) : std::malloc(uBytes ? uBytes : 1);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

HLOCAL LocalFree(HLOCAL hMem) {
  std::free(hMem);
  return nullptr;
}
