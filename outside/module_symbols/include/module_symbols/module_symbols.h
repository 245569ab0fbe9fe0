// The module symbol object PrMH: answers the symbol id of a module file
// looked up by name. One in-process COM class ({7DD6DC9F-8E00-11D4-806A-
// 00D0B76B1DE5}) answering IPrMH ({64035BB1-9CDF-4C32-88A9-B376A75D75D2})
// and IDispatch (never late-bound: its dispatch methods answer E_NOTIMPL);
// the slots callers never reach answer E_NOTIMPL.
//
// A symbol id is what the module-file server answers for the file (its
// slot 25: the CRC-32 of the file's bytes); the object asks that server, by
// class id, so both must be registered. The option word starts at 0; with
// kPrMHReadModuleFiles set a lookup reads the module file and remembers its
// answer under the file's absolute path; without it a lookup answers only
// what was remembered. Only regular files are read, so a named pipe or a
// folder fails at once. Costs: one read of the whole file per reading
// lookup. Any thread; the option word and the remembered answers sit under
// the object's lock, the file is read outside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/guid.h"
#include "oleaut/bstr.h"
#include "oleaut/dispatch.h"

// The record a lookup fills: the symbol id and the size of the file it was
// read from.
struct PrModuleID {
  std::uint32_t symbolId;
  std::uint32_t reserved;  // 0
  std::uint64_t fileSize;
};
static_assert(sizeof(PrModuleID) == 16 && offsetof(PrModuleID, symbolId) == 0 && offsetof(PrModuleID, fileSize) == 8);

// Option bit: lookups may read module files.
inline constexpr DWORD kPrMHReadModuleFiles = 0x40;

// What a lookup's state word answers.
enum PrMHLookupState : DWORD {
  kPrMHNotFound = 0,  // S_FALSE: nothing remembered and no file read
  kPrMHReadFromFile = 1,
  kPrMHRemembered = 2,
};

#define PELORIN_PRMH_PAD(n) virtual HRESULT Slot##n() = 0;

struct IPrMH : IDispatch {
  // clang-format off
  PELORIN_PRMH_PAD(7) PELORIN_PRMH_PAD(8) PELORIN_PRMH_PAD(9) PELORIN_PRMH_PAD(10) PELORIN_PRMH_PAD(11)
  PELORIN_PRMH_PAD(12)
      // clang-format on
      // slot 13: writes the option word.
      virtual HRESULT SetOptions(DWORD options) = 0;
  // slot 14: reads the option word.
  virtual HRESULT GetOptions(DWORD* options) = 0;
  // clang-format off
  PELORIN_PRMH_PAD(15) PELORIN_PRMH_PAD(16) PELORIN_PRMH_PAD(17)
      // clang-format on
      // slot 18: the symbol id of the module file `name`. `process` and `base`
      // name a loaded module instead; this object looks up by name only, so both
      // must be 0 (else E_NOTIMPL). `records` is how many records `id` points to
      // (at least 1; one is filled). *path is the absolute path looked up (the
      // caller frees it). S_OK with a state of kPrMHReadFromFile or
      // kPrMHRemembered; S_FALSE with kPrMHNotFound and a zero record; failures:
      // E_INVALIDARG for an empty name, no records or a file that is not a
      // readable regular file, E_POINTER, or the module-file server's creation
      // error.
      virtual HRESULT
      LookupSymbolId(DWORD process, DWORD base, BSTR name, BSTR* path, PrModuleID* id, DWORD records, DWORD* state) = 0;
};
PELORIN_INTERFACE_ID(IPrMH, "{64035BB1-9CDF-4C32-88A9-B376A75D75D2}");
inline constexpr CLSID CLSID_PrMH = MakeGuid("{7DD6DC9F-8E00-11D4-806A-00D0B76B1DE5}");

#undef PELORIN_PRMH_PAD
