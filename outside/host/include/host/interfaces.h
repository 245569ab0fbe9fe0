// The host shell's interfaces as the system sees them: the host data object,
// the shell with its user-interface service, progress meters and add-in
// manager, the utilities add-in, the child frame, and the host-defined
// interfaces the system implements (data view, column information, filters,
// sorter).
//
// Every interface is an abstract struct whose virtual functions are its
// slots in order, IUnknown's three first, so "slot N" is the Nth entry of
// the table. Interfaces reached through IDispatch keep slots 3-6 for it.
// Slots the system never calls are padded with SlotN() so later slots stay
// in place; the stand-in answers E_NOTIMPL there. No interface has a virtual
// destructor (it would add slots).
//
// Slots chosen here where the host's own table is not known to the system:
// IPrDataObject slot 31 fills the object from another data object and slot 32
// reads a value put by name; the identifiers of the progress meter, the
// user-interface service and the add-in manager are chosen once, here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/guid.h"
#include "com/unknown.h"
#include "oleaut/bstr.h"
#include "oleaut/dispatch.h"
#include "oleaut/variant.h"

#define PELORIN_HOST_PAD(n) virtual HRESULT Slot##n() = 0;

// Host data object: a bag of VARIANTs under clipboard formats and names.
struct IPrDataObject : IDispatch {
  PELORIN_HOST_PAD(7) PELORIN_HOST_PAD(8) PELORIN_HOST_PAD(9) PELORIN_HOST_PAD(10) PELORIN_HOST_PAD(11)
  PELORIN_HOST_PAD(12) PELORIN_HOST_PAD(13) PELORIN_HOST_PAD(14) PELORIN_HOST_PAD(15) PELORIN_HOST_PAD(16)
  PELORIN_HOST_PAD(17)
  // slot 18: how many values are held under the format.
  virtual HRESULT HasFormat(WORD format, LONG* count) = 0;
  PELORIN_HOST_PAD(19) PELORIN_HOST_PAD(20) PELORIN_HOST_PAD(21) PELORIN_HOST_PAD(22)
  // slot 23: a copy of the (first) value under the format; the caller clears it.
  virtual HRESULT GetData(WORD format, VARIANT* value) = 0;
  PELORIN_HOST_PAD(24) PELORIN_HOST_PAD(25) PELORIN_HOST_PAD(26) PELORIN_HOST_PAD(27) PELORIN_HOST_PAD(28)
  // slot 29: adds a copy of the value under the format.
  virtual HRESULT PutData(WORD format, VARIANT value) = 0;
  // slot 30: stores a copy of the value under a format name.
  virtual HRESULT PutDataByName(BSTR name, VARIANT value) = 0;
  // slot 31: adds copies of every value the other object holds.
  virtual HRESULT FillFrom(IPrDataObject* other) = 0;
  // slot 32: a copy of the value stored under a name (DV_E_FORMATETC when none).
  virtual HRESULT GetDataByName(BSTR name, VARIANT* value) = 0;
};
PELORIN_INTERFACE_ID(IPrDataObject, "{4A04F091-E066-11D3-9397-00A0C9BBBA48}");
inline constexpr CLSID CLSID_PrDataObject = MakeGuid("{4A04F082-E066-11D3-9397-00A0C9BBBA48}");

struct IPrProgressMeter : IDispatch {
  // slot 7: advances the meter to a position between its bounds.
  virtual HRESULT SetPosition(LONG position) = 0;
  PELORIN_HOST_PAD(8)
  // slot 9: ends the meter.
  virtual HRESULT End() = 0;
};
PELORIN_INTERFACE_ID(IPrProgressMeter, "{867467C3-9D88-11D1-9ED8-00AA00098B9C}");

struct IPrUIService : IDispatch {
  PELORIN_HOST_PAD(7) PELORIN_HOST_PAD(8) PELORIN_HOST_PAD(9) PELORIN_HOST_PAD(10)
  // slot 11: a new progress meter.
  virtual HRESULT CreateProgressMeter(LPCWSTR title, LONG low, LONG high, IPrProgressMeter** meter) = 0;
};
PELORIN_INTERFACE_ID(IPrUIService, "{867467C2-9D88-11D1-9ED8-00AA00098B9C}");

struct IPrAddinManager : IDispatch {
  // slot 7: the add-in of a ProgID.
  virtual HRESULT GetAddin(BSTR progId, IUnknown** addin) = 0;
  // slot 8: S_OK when the add-in of the ProgID is loaded, S_FALSE otherwise.
  virtual HRESULT IsAddinLoaded(BSTR progId) = 0;
};
PELORIN_INTERFACE_ID(IPrAddinManager, "{867467C4-9D88-11D1-9ED8-00AA00098B9C}");

struct IPrShell : IDispatch {
  // slot 7: the user-interface service.
  virtual HRESULT GetUIService(IPrUIService** service) = 0;
  // slot 8: the add-in manager.
  virtual HRESULT GetAddinManager(IPrAddinManager** manager) = 0;
};
PELORIN_INTERFACE_ID(IPrShell, "{867467C0-9D88-11D1-9ED8-00AA00098B9C}");

// The utilities add-in "Pelorin.Analyzer.Utils.1".
struct IPrAnalyzerUtils : IDispatch {
  PELORIN_HOST_PAD(7) PELORIN_HOST_PAD(8) PELORIN_HOST_PAD(9) PELORIN_HOST_PAD(10) PELORIN_HOST_PAD(11)
  PELORIN_HOST_PAD(12)
  // slot 13: copies the active view to the clipboard.
  virtual HRESULT CopyActiveView() = 0;
  PELORIN_HOST_PAD(14) PELORIN_HOST_PAD(15) PELORIN_HOST_PAD(16) PELORIN_HOST_PAD(17) PELORIN_HOST_PAD(18)
  PELORIN_HOST_PAD(19)
  // slot 20: bit 0 of flags tells whether copying is possible.
  virtual HRESULT GetCopyState(LONG reserved, LONG* flags) = 0;
};
PELORIN_INTERFACE_ID(IPrAnalyzerUtils, "{F51EBD38-DA2C-11D3-AFE6-0004AC968AC0}");
inline constexpr const char16_t* kAnalyzerUtilsProgId = u"Pelorin.Analyzer.Utils.1";

// The host's child frame, with the slots views call.
struct IPrChildFrame : IDispatch {
  PELORIN_HOST_PAD(7) PELORIN_HOST_PAD(8) PELORIN_HOST_PAD(9) PELORIN_HOST_PAD(10) PELORIN_HOST_PAD(11)
  PELORIN_HOST_PAD(12) PELORIN_HOST_PAD(13) PELORIN_HOST_PAD(14) PELORIN_HOST_PAD(15) PELORIN_HOST_PAD(16)
  PELORIN_HOST_PAD(17) PELORIN_HOST_PAD(18) PELORIN_HOST_PAD(19) PELORIN_HOST_PAD(20) PELORIN_HOST_PAD(21)
  // slot 22: the view the frame holds failed; the argument is the address of
  // a variable holding the view.
  virtual HRESULT ViewFailed(void* view) = 0;
};
PELORIN_INTERFACE_ID(IPrChildFrame, "{4B5A187B-A347-11D1-B28D-00A0C906B0DC}");

// Host-defined interfaces the system implements. The data view: the comment
// on each method is its position after IDispatch (slot = position + 6).
// Arguments the host gives no type are pointer-sized. Positions 26 and 27 are
// member calls between the system's own libraries, not COM methods.
struct IPrDataView : IDispatch {
  virtual HRESULT ViewNames(VARIANT* names) = 0;                                      // 1
  virtual HRESULT ViewKinds(LONG kind, VARIANT* kinds) = 0;                           // 2
  virtual HRESULT Method3(LONG_PTR a, LONG_PTR b) = 0;                                // 3
  virtual HRESULT Method4(LONG_PTR a, LONG_PTR b) = 0;                                // 4
  virtual HRESULT Columns(LONG_PTR which, IUnknown** columns) = 0;                    // 5
  virtual HRESULT Method6(LONG_PTR a, LONG_PTR b) = 0;                                // 6
  virtual HRESULT Method7(LONG_PTR a, LONG_PTR b) = 0;                                // 7
  virtual HRESULT Method8(LONG_PTR a, LONG_PTR b) = 0;                                // 8
  virtual HRESULT Method9(LONG_PTR a, LONG_PTR b) = 0;                                // 9
  virtual HRESULT Method10(LONG_PTR a, LONG_PTR b) = 0;                               // 10
  virtual HRESULT GetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f,
                           LONG* value) = 0;                                          // 11
  virtual HRESULT SetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f,
                           LONG_PTR g) = 0;                                           // 12
  virtual HRESULT Method13(LONG_PTR a) = 0;                                           // 13
  virtual HRESULT Method14(LONG_PTR a, LONG_PTR b) = 0;                               // 14
  virtual HRESULT Method15(LONG_PTR a, LONG_PTR b) = 0;                               // 15
  virtual HRESULT Method16(LONG_PTR a, LONG_PTR b) = 0;                               // 16
  virtual HRESULT Method17(LONG_PTR a, LONG_PTR b) = 0;                               // 17
  virtual HRESULT Method18(LONG_PTR a) = 0;                                           // 18
  virtual HRESULT Method19(LONG_PTR a, SHORT b, SHORT c, SHORT d, LONG_PTR e) = 0;    // 19
  virtual HRESULT Method20() = 0;                                                     // 20
  virtual HRESULT Method21(LONG_PTR a, LONG_PTR b) = 0;                               // 21
  virtual HRESULT Method22(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f,
                           LONG_PTR g) = 0;                                           // 22
  virtual HRESULT Method23() = 0;                                                     // 23
  virtual HRESULT Method24(LONG_PTR a) = 0;                                           // 24
  virtual HRESULT ColumnRecords(LONG_PTR a, LONG_PTR b) = 0;                          // 25
  virtual std::vector<std::string> ViewTexts() = 0;                                   // 26
  virtual std::vector<std::int32_t> ViewNumbers(std::int32_t value) = 0;              // 27
};
PELORIN_INTERFACE_ID(IPrDataView, "{F51EBD33-DA2C-11D3-AFE6-0004AC968AC0}");
inline constexpr GUID LIBID_PrDataViewLib = MakeGuid("{DE37B5C7-E9EA-11D3-AFE2-0004AC968AC0}");

// The column descriptions a data view hands the host: dual interfaces of the
// data-view type library (host/dataview_typelib.h), read-only properties.
struct IPrColumnInfo : IDispatch {
  virtual HRESULT get_Name(BSTR* name) = 0;                // 7
  virtual HRESULT get_FirstNumber(LONG* value) = 0;        // 8
  virtual HRESULT get_Flag(VARIANT_BOOL* value) = 0;       // 9
  virtual HRESULT get_DataType(LONG* value) = 0;           // 10
  virtual HRESULT get_Position(LONG* value) = 0;           // 11
  virtual HRESULT get_Caption(BSTR* caption) = 0;          // 12
  virtual HRESULT get_Table(BSTR* table) = 0;              // 13
  virtual HRESULT get_ActivityID(LONG* value) = 0;         // 14
  virtual HRESULT get_SecondNumber(LONG* value) = 0;       // 15
  virtual HRESULT get_Scale(double* value) = 0;            // 16
};
PELORIN_INTERFACE_ID(IPrColumnInfo, "{F51EBD34-DA2C-11D3-AFE6-0004AC968AC0}");
// The same vtable under the interface's second identifier.
inline constexpr IID IID_IPrColumnInfo1 = MakeGuid("{F51EBD34-DA2C-11D3-AFE6-0004AC968AC1}");
struct IPrColumnInfoCollection : IDispatch {
  virtual HRESULT Item(LONG index, IPrColumnInfo** item) = 0;  // 7
  virtual HRESULT get_Count(LONG* count) = 0;                  // 8
  virtual HRESULT get_NewEnum(IUnknown** out) = 0;             // 9: not offered (E_NOTIMPL)
};
PELORIN_INTERFACE_ID(IPrColumnInfoCollection, "{F51EBD35-DA2C-11D3-AFE6-0004AC968AC0}");

// Filters and sorter: passed unchanged between host, presentation and theme;
// the data engine reads them.
//
// The filter collection: items are ANDed. An item is (column name, operator,
// value, negation); the operator is one of the texts "=", "<>", "<", "<=",
// ">", ">=" and "contains" (texts, without case); negation true inverts the
// item. A column name is an OLE DB column name of the rowset filtered.
struct IPrFilters : IDispatch {
  // slot 7: how many items.
  virtual HRESULT Count(LONG* count) = 0;
  // slot 8: item `index` (from 0); the caller frees the texts and clears the value.
  virtual HRESULT Item(LONG index, BSTR* column, BSTR* op, VARIANT* value, VARIANT_BOOL* negated) = 0;
};
PELORIN_INTERFACE_ID(IPrFilters, "{F51EBD37-DA2C-11D3-AFE6-0004AC968AC0}");

// The sorter: slot 7 gives the sort object to hand to a data engine, which
// itself answers IPrSorter; its keys, in order (first key first), are
// (column name, descending).
struct IPrSorter : IDispatch {
  // slot 7: the sort object (one reference for the caller).
  virtual HRESULT GetSortObject(IUnknown** sort) = 0;
  // slot 8: how many keys.
  virtual HRESULT KeyCount(LONG* count) = 0;
  // slot 9: key `index` (from 0); the caller frees the name.
  virtual HRESULT Key(LONG index, BSTR* column, VARIANT_BOOL* descending) = 0;
};
PELORIN_INTERFACE_ID(IPrSorter, "{F51EBD40-DA2C-11D3-AFE6-0004AC968AC0}");
