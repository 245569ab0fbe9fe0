// The module-file server as an in-process COM class: ModuleFileServer
// ({2746ACCC-C698-11D2-87D9-00A0C96176FC}) with the interface
// IModuleFileServer ({2746ACC9-C698-11D2-87D9-00A0C96176FC}). Each method
// forwards to one ModuleFileServer operation of module_file.h; segment bytes
// come back in a block of the COM task allocator that the caller frees with
// CoTaskMemFree; symbol names as BSTRs the caller frees. Slot 25 answers a
// module file's symbol id without opening it as a module: the CRC-32 of the
// file's bytes (zlib's), read in blocks; slots 15-24 answer E_NOTIMPL.
#pragma once

#include "base/guid.h"
#include "com/unknown.h"
#include "modulefileserver/module_file.h"
#include "oleaut/bstr.h"

inline constexpr CLSID CLSID_ModuleFileServer = MakeGuid("{2746ACCC-C698-11D2-87D9-00A0C96176FC}");

struct IModuleFileServer : IUnknown {
  virtual HRESULT OpenNarrow(const char* name) = 0;
  virtual HRESULT OpenWide(LPCOLESTR name, LPCOLESTR symbol_path) = 0;
  virtual HRESULT GetModuleInformation(modfile::ModuleInformation* info) = 0;
  virtual HRESULT QueryFormat(DWORD* value) = 0;
  virtual HRESULT ResetSegments() = 0;
  // S_OK with the next segment, S_FALSE past the last.
  virtual HRESULT NextSegment(modfile::SegmentRecord* segment) = 0;
  // *bytes: a task-allocator block of the *size bytes the file holds for the
  // segment (null when it holds none).
  virtual HRESULT ReadSegment(DWORD number, BYTE** bytes, DWORD* size) = 0;
  virtual HRESULT Convert(DWORD kind, ULONGLONG address, DWORD* segment, DWORD* offset) = 0;
  virtual HRESULT ToFlat(DWORD segment, DWORD offset, ULONGLONG* flat) = 0;
  // Reads the symbols (query value 0x64f) and answers their count.
  virtual HRESULT LoadSymbols(DWORD query, DWORD* count) = 0;
  virtual HRESULT GetSymbol(DWORD index, BSTR* name, DWORD* flags, DWORD* segment, DWORD* offset, DWORD* size) = 0;
  // The source file of symbol `index` (the file entry before it in the
  // symbol table; an empty text for none).
  virtual HRESULT GetSymbolSource(DWORD index, BSTR* source) = 0;
  virtual HRESULT Slot15() = 0;
  virtual HRESULT Slot16() = 0;
  virtual HRESULT Slot17() = 0;
  virtual HRESULT Slot18() = 0;
  virtual HRESULT Slot19() = 0;
  virtual HRESULT Slot20() = 0;
  virtual HRESULT Slot21() = 0;
  virtual HRESULT Slot22() = 0;
  virtual HRESULT Slot23() = 0;
  virtual HRESULT Slot24() = 0;
  // slot 25: the symbol id of `file`. The callers pass 0, 0, 0, 1, a 32-byte
  // block of zeros, then 1 and 1 after the out integer; the server reads
  // none of them. E_INVALIDARG for a file that cannot be read.
  virtual HRESULT GetModuleSymbolId(BSTR file, DWORD reserved1, DWORD reserved2, DWORD reserved3, DWORD one,
                                    const BYTE* block32, LONG* symbolId, DWORD one2, DWORD one3) = 0;
};
PELORIN_INTERFACE_ID(IModuleFileServer, "{2746ACC9-C698-11D2-87D9-00A0C96176FC}");
