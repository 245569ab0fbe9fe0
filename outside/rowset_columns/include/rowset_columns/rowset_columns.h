// Column metadata of rowsets: a collection of column objects, one per column
// of a rowset, each with a name, a type, a position and flag words. Joined
// rowsets hand theirs out; the sampling views read them by slot.
//
// Slots (counted from 0 with IUnknown's three) that readers rely on:
// collection 13 = Item, 15 = Count; column 16 = Flags, 17 = writes Flags, 20 = Name, 24 =
// SecondFlags, 26 = NumberFormat, 29 = ActivityResult. The other operations
// fill the slots in between; slots with nothing to do answer E_NOTIMPL.
// Adding a column object adds a copy of its state at that moment, so later
// changes to the original do not show in the collection. O(1) per call.
#pragma once

#include "base/guid.h"
#include "com/unknown.h"
#include "oleaut/variant.h"

inline constexpr CLSID CLSID_PrRowsetColumns_ = MakeGuid("{6B34FE6B-C9B1-11D3-AFC3-0004AC968DBB}");

struct IPrRowsetColumn : IUnknown {
  virtual HRESULT GetSourceId(ULONG* id) = 0;                                       // 3
  virtual HRESULT SetSourceId(ULONG id) = 0;                                        // 4
  virtual HRESULT GetType(USHORT* type) = 0;                                        // 5
  virtual HRESULT SetType(USHORT type) = 0;                                         // 6
  virtual HRESULT SetNameTypePosition(BSTR name, USHORT type, ULONG position) = 0;  // 7
  virtual HRESULT SetFlags(ULONG flags) = 0;                                        // 8
  virtual HRESULT IsKey(LONG which, LONG* key) = 0;                                 // 9
  virtual HRESULT SetKey(LONG key) = 0;                                             // 10
  virtual HRESULT Copy(IPrRowsetColumn** copy) = 0;                                 // 11
  virtual HRESULT GetPosition(ULONG* position) = 0;                                 // 12
  virtual HRESULT SetSecondFlags(ULONG flags) = 0;                                  // 13
  virtual HRESULT SetNumberFormat(VARIANT format) = 0;                              // 14
  virtual HRESULT SetActivityResult(IUnknown* result) = 0;                          // 15
  virtual HRESULT GetFlags(ULONG* flags) = 0;                                       // 16
  virtual HRESULT PutFlags(ULONG flags) = 0;                                        // 17: writes the flags word
  virtual HRESULT Reserved18() = 0;
  virtual HRESULT Reserved19() = 0;
  virtual HRESULT GetName(BSTR* name) = 0;  // 20
  virtual HRESULT Reserved21() = 0;
  virtual HRESULT Reserved22() = 0;
  virtual HRESULT Reserved23() = 0;
  virtual HRESULT GetSecondFlags(ULONG* flags) = 0;  // 24
  virtual HRESULT Reserved25() = 0;
  virtual HRESULT GetNumberFormat(VARIANT* format) = 0;  // 26
  virtual HRESULT Reserved27() = 0;
  virtual HRESULT Reserved28() = 0;
  virtual HRESULT GetActivityResult(IUnknown** result) = 0;  // 29
};
PELORIN_INTERFACE_ID(IPrRowsetColumn, "{B77593C1-CD80-11D3-AFC3-0004AC968DBB}");

struct IPrRowsetColumns : IUnknown {
  virtual HRESULT AddColumn(IUnknown* column) = 0;                                        // 3: adds a copy
  virtual HRESULT AddNewColumn(BSTR name, USHORT type, ULONG position, ULONG flags) = 0;  // 4
  virtual HRESULT SetLastPosition(ULONG position) = 0;                                    // 5
  virtual HRESULT Clear() = 0;                                                            // 6
  virtual HRESULT Reserved7() = 0;
  virtual HRESULT Reserved8() = 0;
  virtual HRESULT Reserved9() = 0;
  virtual HRESULT Reserved10() = 0;
  virtual HRESULT Reserved11() = 0;
  virtual HRESULT Reserved12() = 0;
  virtual HRESULT Item(ULONG position, IUnknown** column) = 0;  // 13
  virtual HRESULT Reserved14() = 0;
  virtual HRESULT Count(ULONG* count) = 0;  // 15
};
PELORIN_INTERFACE_ID(IPrRowsetColumns, "{B77593C0-CD80-11D3-AFC3-0004AC968DBB}");
