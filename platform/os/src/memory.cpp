// Global memory blocks (see os/memory.h).
#include "os/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "os/error.h"

namespace {

// Hands out global memory blocks and tracks size, flags and lock count for each. A fixed block's
// handle is its address, while a moveable block gets a number that stays the same when its memory
// is reallocated. The calls on existing blocks look the handle up in one table and work under its
// mutex, most through WithBlock.
struct Block {
  void* data = nullptr;
  SIZE_T size = 0;
  UINT flags = 0;
  UINT locks = 0;
};

// Moveable handles are 4 more than a multiple of 8; the allocator's blocks
// are aligned to at least 8, so a fixed block's address is never one.
constexpr ULONG_PTR kFirstHandle = 0x10004;
constexpr ULONG_PTR kHandleStep = 8;

struct Table {
  std::mutex mutex;
  std::map<ULONG_PTR, Block> blocks;  // by handle value (address for fixed)
  ULONG_PTR next = kFirstHandle;
};

Table& GetTable() {
  static Table* table = new Table;
  return *table;
}

Block* Find(Table& t, HGLOBAL h) {
  auto it = t.blocks.find(reinterpret_cast<ULONG_PTR>(h));
  return it == t.blocks.end() ? nullptr : &it->second;
}

// Runs op on the block of h under the table lock; an unknown handle answers
// `fail` with ERROR_INVALID_HANDLE.
template <class R, class Op>
R WithBlock(HGLOBAL h, R fail, Op op) {
  // op runs with the table mutex held, so it must not call another function that takes it: the
  // mutex is not recursive.
  Table& t = GetTable();
  std::lock_guard lock(t.mutex);
  Block* b = Find(t, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return fail;
  }
  return op(t, *b);
}

void* Allocate(SIZE_T bytes, bool zero) {
  // A zero-byte block still gets an address of its own.
  return zero ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  Table& t = GetTable();
  void* data = Allocate(dwBytes, uFlags & GMEM_ZEROINIT);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard lock(t.mutex);
  ULONG_PTR handle;
  if (uFlags & GMEM_MOVEABLE) {
    // Moveable handles run 0x10004, 0x1000C, 0x10014 and so on; a freed number is not issued
    // again.
    handle = t.next;
    t.next += kHandleStep;
  } else {
    handle = reinterpret_cast<ULONG_PTR>(data);
  }
  t.blocks[handle] = Block{data, dwBytes, uFlags, 0};
  return reinterpret_cast<HGLOBAL>(handle);
}

LPVOID GlobalLock(HGLOBAL hMem) {
  return WithBlock<LPVOID>(hMem, nullptr, [](Table&, Block& b) -> LPVOID {
    // The count stops at GMEM_LOCKCOUNT, the largest value GlobalFlags can report.
    if ((b.flags & GMEM_MOVEABLE) && b.locks < GMEM_LOCKCOUNT) ++b.locks;
    return b.data;
  });
}

BOOL GlobalUnlock(HGLOBAL hMem) {
  return WithBlock<BOOL>(hMem, FALSE, [](Table&, Block& b) -> BOOL {
    if (!(b.flags & GMEM_MOVEABLE)) return TRUE;  // fixed blocks are never locked
    if (b.locks == 0) {
      SetLastError(ERROR_NOT_LOCKED);
      return FALSE;
    }
    if (--b.locks > 0) return TRUE;
    // Dropping the last lock also answers FALSE; ERROR_SUCCESS tells it apart from a failure. With
    // two locks, the first call gives TRUE and the second FALSE.
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  });
}

SIZE_T GlobalSize(HGLOBAL hMem) {
  // Gives the size asked for, so a zero-byte block answers 0 just as an unknown handle does; only
  // the latter sets an error.
  return WithBlock<SIZE_T>(hMem, 0, [](Table&, Block& b) { return b.size; });
}

UINT GlobalFlags(HGLOBAL hMem) {
  return WithBlock<UINT>(hMem, GMEM_INVALID_HANDLE, [](Table&, Block& b) { return b.locks & GMEM_LOCKCOUNT; });
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  return WithBlock<HGLOBAL>(hMem, nullptr, [&](Table& t, Block& b) -> HGLOBAL {
    if (uFlags & GMEM_MODIFY) return hMem;
    // The new memory is obtained before the old is touched, so a failed allocation leaves the
    // block as it was. On success, pointers into the old memory are dead, even for a locked block.
    void* data = Allocate(dwBytes, uFlags & GMEM_ZEROINIT);
    if (!data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    std::memcpy(data, b.data, std::min(dwBytes, b.size));
    std::free(b.data);
    Block moved{data, dwBytes, b.flags, b.locks};
    if (b.flags & GMEM_MOVEABLE) {
      b = moved;
      return hMem;
    }
    // The old entry goes under the same lock as the free: the allocator may already have given
    // that address to a GlobalAlloc waiting to register it. The erase ends the life of b, hence
    // the copy in moved.
    t.blocks.erase(reinterpret_cast<ULONG_PTR>(hMem));
    t.blocks[reinterpret_cast<ULONG_PTR>(data)] = moved;
    return data;
  });
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  if (!hMem) return nullptr;
  Table& t = GetTable();
  std::lock_guard lock(t.mutex);
  auto it = t.blocks.find(reinterpret_cast<ULONG_PTR>(hMem));
  if (it == t.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return hMem;
  }
  std::free(it->second.data);
  t.blocks.erase(it);
  return nullptr;
}

HGLOBAL GlobalHandle(LPCVOID pMem) {
  Table& t = GetTable();
  std::lock_guard lock(t.mutex);
  // Only the start address of a block matches; a pointer into its middle is not found.
  for (const auto& [handle, block] : t.blocks)
    if (block.data == pMem) return reinterpret_cast<HGLOBAL>(handle);
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}
