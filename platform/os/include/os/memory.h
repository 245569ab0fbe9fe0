// Global memory blocks, as OLE data transfers carry them.
//
// Operations: allocate, lock (answer the address), unlock, size, reallocate,
// free. A GMEM_MOVEABLE block is named by a handle, a small integer of this
// layer's table that is never an address; GlobalLock turns it into the block's
// address (blocks never move, the lock count is kept for GlobalFlags-style
// checks and for GlobalUnlock's answer). A GMEM_FIXED block's handle is its
// address, as on the platform. Costs: one table look-up per call. A freed
// handle is not issued again.
#pragma once

#include "base/types.h"
#include "os/types.h"

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_NOCOMPACT = 0x0010;
inline constexpr UINT GMEM_NODISCARD = 0x0020;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_MODIFY = 0x0080;
inline constexpr UINT GMEM_DISCARDABLE = 0x0100;
inline constexpr UINT GMEM_SHARE = 0x2000;
inline constexpr UINT GMEM_DDESHARE = 0x2000;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
inline constexpr UINT GMEM_LOCKCOUNT = 0x00FF;

// Null (ERROR_NOT_ENOUGH_MEMORY) when the block cannot be had.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// The block's address, or null (ERROR_INVALID_HANDLE) for an unknown handle.
LPVOID GlobalLock(HGLOBAL hMem);
// TRUE while the block stays locked; FALSE with ERROR_SUCCESS when the count
// reached zero, FALSE with ERROR_NOT_LOCKED when it was not locked.
BOOL GlobalUnlock(HGLOBAL hMem);
// The size asked for at allocation; 0 (ERROR_INVALID_HANDLE) when unknown.
SIZE_T GlobalSize(HGLOBAL hMem);
// Lock count in the low byte; GMEM_INVALID_HANDLE for an unknown handle.
inline constexpr UINT GMEM_INVALID_HANDLE = 0x8000;
UINT GlobalFlags(HGLOBAL hMem);
// A moveable block keeps its handle; new bytes are zeroed with GMEM_ZEROINIT.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// Null on success; the handle itself (ERROR_INVALID_HANDLE) on failure.
HGLOBAL GlobalFree(HGLOBAL hMem);
// The handle of a block from its address (locked or fixed), or null.
HGLOBAL GlobalHandle(LPCVOID pMem);
