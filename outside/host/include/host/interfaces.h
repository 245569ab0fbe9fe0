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
// the identifiers of the progress meter, the user-interface service and the
// add-in manager; IPrChildFrame slot 8 activates the frame; the add-in
// manager's slot 8 answers the add-in id, which is the ProgID text itself.
// Slots that joined an interface after its first callers answer E_NOTIMPL
// unless the implementation overrides them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/guid.h"
#include "com/data.h"
#include "com/unknown.h"
#include "oleaut/bstr.h"
#include "oleaut/dispatch.h"
#include "oleaut/variant.h"

#define PELORIN_HOST_PAD(n) virtual HRESULT Slot##n() = 0;
#define PELORIN_HOST_DEFAULT_PAD(n) \
  virtual HRESULT Slot##n() { return E_NOTIMPL; }

// Host data object: a bag of VARIANTs under clipboard formats. A value put
// by name is filed under the name's registered format word, so it is found by
// word and by name alike. OLE data objects attached to it (slot 22) answer
// has-format, get and get-by-name after the object's own values.
struct IPrDataObject : IDispatch {
  // clang-format off
  PELORIN_HOST_PAD(7) PELORIN_HOST_PAD(8) PELORIN_HOST_PAD(9) PELORIN_HOST_PAD(10) PELORIN_HOST_PAD(11)
  PELORIN_HOST_PAD(12)
      // clang-format on
      // slot 13: adds copies of every value another data object holds, and its
      // attachments (flags: 0).
      virtual HRESULT FillFrom(IPrDataObject* other, LONG flags) = 0;
  // clang-format off
  PELORIN_HOST_PAD(14) PELORIN_HOST_PAD(15)
      // clang-format on
      // slot 16: the attached objects, as a VT_ARRAY|VT_UNKNOWN array (each
      // counted) and their number.
      virtual HRESULT GetAttached(VARIANT* objects, LONG* count) = 0;
  // clang-format off
  PELORIN_HOST_PAD(17)
  // clang-format on
  // slot 18: how many values are held under the format.
  virtual HRESULT HasFormat(WORD format, LONG* count) = 0;
  // clang-format off
  PELORIN_HOST_PAD(19) PELORIN_HOST_PAD(20) PELORIN_HOST_PAD(21)
      // clang-format on
      // slot 22: attaches an OLE data object (counted).
      virtual HRESULT Attach(IDataObject* data) = 0;
  // slot 23: a copy of the (first) value under the format; the caller clears it.
  virtual HRESULT GetData(WORD format, VARIANT* value) = 0;
  // slot 24: a copy of the value under a format name (DV_E_FORMATETC when none).
  virtual HRESULT GetDataByName(BSTR name, VARIANT* value) = 0;
  // clang-format off
  PELORIN_HOST_PAD(25) PELORIN_HOST_PAD(26) PELORIN_HOST_PAD(27) PELORIN_HOST_PAD(28)
      // clang-format on
      // slot 29: adds a copy of the value under the format.
      virtual HRESULT PutData(WORD format, VARIANT value) = 0;
  // slot 30: stores a copy of the value under a format name, replacing what
  // the name's word held.
  virtual HRESULT PutDataByName(BSTR name, VARIANT value) = 0;
};
PELORIN_INTERFACE_ID(IPrDataObject, "{4A04F091-E066-11D3-9397-00A0C9BBBA48}");
inline constexpr CLSID CLSID_PrDataObject = MakeGuid("{4A04F082-E066-11D3-9397-00A0C9BBBA48}");

struct IPrProgressMeter : IDispatch {
  // slot 7: advances the meter to a position between its bounds.
  virtual HRESULT SetPosition(LONG position) = 0;
  // clang-format off
  PELORIN_HOST_PAD(8)
  // clang-format on
  // slot 9: ends the meter.
  virtual HRESULT End() = 0;
};
PELORIN_INTERFACE_ID(IPrProgressMeter, "{867467C3-9D88-11D1-9ED8-00AA00098B9C}");

struct IPrUIService : IDispatch {
  // slot 7: adds a command of an add-in: its name, flags, menu text (entry,
  // status text and tooltip, each ended by a line feed), the resource module
  // holding its bitmaps, the small and large bitmap ids, its group and menu.
  virtual HRESULT AddCommand(LONG cookie, BSTR name, LONG flags, BSTR menuText, BSTR module, LONG smallBitmap,
                             LONG largeBitmap, BSTR group, BSTR menu) {
    (void)cookie, (void)name, (void)flags, (void)menuText, (void)module, (void)smallBitmap, (void)largeBitmap,
        (void)group, (void)menu;
    return E_NOTIMPL;
  }
  // clang-format off
  PELORIN_HOST_PAD(8) PELORIN_HOST_PAD(9)
      // clang-format on
      // slot 10: a new child frame for the add-in connected with `cookie`.
      virtual HRESULT CreateChildFrame(LONG cookie, IUnknown** frame) {
    (void)cookie;
    if (frame) *frame = nullptr;
    return E_NOTIMPL;
  }
  // slot 11: a new progress meter.
  virtual HRESULT CreateProgressMeter(LPCWSTR title, LONG low, LONG high, IPrProgressMeter** meter) = 0;
};
PELORIN_INTERFACE_ID(IPrUIService, "{867467C2-9D88-11D1-9ED8-00AA00098B9C}");

// The add-in manager. An add-in's id is its ProgID text.
struct IPrAddinManager : IDispatch {
  // slot 7: the add-in of an id.
  virtual HRESULT GetAddin(BSTR addinId, IUnknown** addin) = 0;
  // slot 8: S_OK when the add-in of the ProgID is loaded (its id, when asked
  // for, in *addinId), S_FALSE otherwise (*addinId null).
  virtual HRESULT IsAddinLoaded(BSTR progId, BSTR* addinId = nullptr) = 0;
};
PELORIN_INTERFACE_ID(IPrAddinManager, "{867467C4-9D88-11D1-9ED8-00AA00098B9C}");

// The add-in manager's by-class look-up.
struct IPrAddinLocator : IUnknown {
  // clang-format off
  PELORIN_HOST_PAD(3)
  // clang-format on
  // slot 4: the loaded add-in of a class id.
  virtual HRESULT FindAddin(REFCLSID clsid, IUnknown** addin) = 0;
};
PELORIN_INTERFACE_ID(IPrAddinLocator, "{44ABBAA4-D6BC-49E1-AC5B-E9CDA5B6A8E5}");

struct IPrShell : IDispatch {
  // slot 7: the user-interface service.
  virtual HRESULT GetUIService(IPrUIService** service) = 0;
  // slot 8: the add-in manager.
  virtual HRESULT GetAddinManager(IPrAddinManager** manager) = 0;
  // slot 9: the object-kind service (an object answering PrObjectKindService).
  virtual HRESULT GetKindService(IUnknown** service) {
    if (service) *service = nullptr;
    return E_NOTIMPL;
  }
  // clang-format off
  PELORIN_HOST_DEFAULT_PAD(10) PELORIN_HOST_DEFAULT_PAD(11) PELORIN_HOST_DEFAULT_PAD(12)
      // clang-format on
      // slot 13: the user-profile directory, ending in "/".
      virtual HRESULT GetUserProfileDir(BSTR* dir) {
    if (dir) *dir = nullptr;
    return E_NOTIMPL;
  }
};
PELORIN_INTERFACE_ID(IPrShell, "{867467C0-9D88-11D1-9ED8-00AA00098B9C}");

// The utilities add-in "Pelorin.Analyzer.Utils.1".
struct IPrAnalyzerUtils : IDispatch {
  // methods 1 to 6 (slots 7 to 12), no arguments.
  virtual HRESULT Method1() = 0;
  virtual HRESULT Method2() = 0;
  virtual HRESULT Method3() = 0;
  virtual HRESULT Method4() = 0;
  virtual HRESULT Method5() = 0;
  virtual HRESULT Method6() = 0;
  // method 7, slot 13: copies the active view to the clipboard.
  virtual HRESULT CopyActiveView() = 0;
  // methods 8 to 13 (slots 14 to 19), two arguments.
  virtual HRESULT Method8(LONG_PTR a, LONG_PTR b) = 0;
  virtual HRESULT Method9(LONG_PTR a, LONG_PTR b) = 0;
  virtual HRESULT Method10(LONG_PTR a, LONG_PTR b) = 0;
  virtual HRESULT Method11(LONG_PTR a, LONG_PTR b) = 0;
  virtual HRESULT Method12(LONG_PTR a, LONG_PTR b) = 0;
  virtual HRESULT Method13(LONG_PTR a, LONG_PTR b) = 0;
  // method 14, slot 20: bit 0 of flags tells whether copying is possible.
  virtual HRESULT GetCopyState(LONG reserved, LONG* flags) = 0;
};
PELORIN_INTERFACE_ID(IPrAnalyzerUtils, "{F51EBD38-DA2C-11D3-AFE6-0004AC968AC0}");
inline constexpr const char16_t* kAnalyzerUtilsProgId = u"Pelorin.Analyzer.Utils.1";

// The host's child frame: a window holding one view control.
struct IPrChildFrame : IDispatch {
  // slot 7: creates the control of a ProgID in the frame (two creation values).
  virtual HRESULT CreateControl(BSTR progId, LONG value1, LONG value2) {
    (void)progId, (void)value1, (void)value2;
    return E_NOTIMPL;
  }
  // slot 8: activates the frame.
  virtual HRESULT Activate() { return E_NOTIMPL; }
  // slot 9: the frame is about to be docked as a tab (argument 0).
  virtual HRESULT PrepareDock(LONG value) {
    (void)value;
    return E_NOTIMPL;
  }
  // slot 10: the caption.
  virtual HRESULT GetCaption(BSTR* caption) {
    if (caption) *caption = nullptr;
    return E_NOTIMPL;
  }
  // slot 11: sets the caption.
  virtual HRESULT SetCaption(BSTR caption) {
    (void)caption;
    return E_NOTIMPL;
  }
  // clang-format off
  PELORIN_HOST_DEFAULT_PAD(12) PELORIN_HOST_DEFAULT_PAD(13)
      // clang-format on
      // slot 14: adds a command target (counted).
      virtual HRESULT AddCommandTarget(IUnknown* target) {
    (void)target;
    return E_NOTIMPL;
  }
  // clang-format off
  PELORIN_HOST_DEFAULT_PAD(15) PELORIN_HOST_DEFAULT_PAD(16) PELORIN_HOST_DEFAULT_PAD(17)
      // clang-format on
      // slot 18: the state.
      virtual HRESULT GetState(LONG* state) {
    if (state) *state = 0;
    return E_NOTIMPL;
  }
  // slot 19: sets the state (also the show flag).
  virtual HRESULT SetState(LONG state) {
    (void)state;
    return E_NOTIMPL;
  }
  // clang-format off
  PELORIN_HOST_DEFAULT_PAD(20) PELORIN_HOST_DEFAULT_PAD(21)
      // clang-format on
      // slot 22: the view the frame holds failed; the argument is the address of
      // a variable holding the view.
      virtual HRESULT ViewFailed(void* view) = 0;
  // clang-format off
  PELORIN_HOST_DEFAULT_PAD(23) PELORIN_HOST_DEFAULT_PAD(24) PELORIN_HOST_DEFAULT_PAD(25)
      // clang-format on
      // slot 26: docks another frame as a tab of this one.
      virtual HRESULT DockAsTab(IPrChildFrame* other) {
    (void)other;
    return E_NOTIMPL;
  }
};
PELORIN_INTERFACE_ID(IPrChildFrame, "{4B5A187B-A347-11D1-B28D-00A0C906B0DC}");

// Host-defined interfaces the system implements. The data view: the comment
// on each method is its position after IDispatch (slot = position + 6).
// Arguments the host gives no type are pointer-sized. Positions 26 and 27 are
// member calls between the system's own libraries, not COM methods.
struct IPrDataView : IDispatch {
  virtual HRESULT ViewNames(VARIANT* names) = 0;                    // 1
  virtual HRESULT ViewKinds(LONG kind, VARIANT* kinds) = 0;         // 2
  virtual HRESULT Method3(LONG_PTR a, LONG_PTR b) = 0;              // 3
  virtual HRESULT Method4(LONG_PTR a, LONG_PTR b) = 0;              // 4
  virtual HRESULT Columns(LONG_PTR which, IUnknown** columns) = 0;  // 5
  virtual HRESULT Method6(LONG_PTR a, LONG_PTR b) = 0;              // 6
  virtual HRESULT Method7(LONG_PTR a, LONG_PTR b) = 0;              // 7
  virtual HRESULT Method8(LONG_PTR a, LONG_PTR b) = 0;              // 8
  virtual HRESULT Method9(LONG_PTR a, LONG_PTR b) = 0;              // 9
  virtual HRESULT Method10(LONG_PTR a, LONG_PTR b) = 0;             // 10
  virtual HRESULT GetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f,
                           LONG* value) = 0;  // 11
  virtual HRESULT SetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f,
                           LONG_PTR g) = 0;                                         // 12
  virtual HRESULT Method13(LONG_PTR a) = 0;                                         // 13
  virtual HRESULT Method14(LONG_PTR a, LONG_PTR b) = 0;                             // 14
  virtual HRESULT Method15(LONG_PTR a, LONG_PTR b) = 0;                             // 15
  virtual HRESULT Method16(LONG_PTR a, LONG_PTR b) = 0;                             // 16
  virtual HRESULT Method17(LONG_PTR a, LONG_PTR b) = 0;                             // 17
  virtual HRESULT Method18(LONG_PTR a) = 0;                                         // 18
  virtual HRESULT Method19(LONG_PTR a, SHORT b, SHORT c, SHORT d, LONG_PTR e) = 0;  // 19
  virtual HRESULT Method20() = 0;                                                   // 20
  virtual HRESULT Method21(LONG_PTR a, LONG_PTR b) = 0;                             // 21
  virtual HRESULT Method22(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f,
                           LONG_PTR g) = 0;                               // 22
  virtual HRESULT Method23() = 0;                                         // 23
  virtual HRESULT Method24(LONG_PTR a) = 0;                               // 24
  virtual HRESULT ColumnRecords(LONG_PTR a, LONG_PTR b) = 0;              // 25
  virtual std::vector<std::string> ViewTexts() = 0;                       // 26
  virtual std::vector<std::int32_t> ViewNumbers(std::int32_t value) = 0;  // 27
};
PELORIN_INTERFACE_ID(IPrDataView, "{F51EBD33-DA2C-11D3-AFE6-0004AC968AC0}");
inline constexpr GUID LIBID_PrDataViewLib = MakeGuid("{DE37B5C7-E9EA-11D3-AFE2-0004AC968AC0}");

// The column descriptions a data view hands the host: dual interfaces of the
// data-view type library (host/dataview_typelib.h), read-only properties.
struct IPrColumnInfo : IDispatch {
  virtual HRESULT get_Name(BSTR* name) = 0;           // 7
  virtual HRESULT get_FirstNumber(LONG* value) = 0;   // 8
  virtual HRESULT get_Flag(VARIANT_BOOL* value) = 0;  // 9
  virtual HRESULT get_DataType(LONG* value) = 0;      // 10
  virtual HRESULT get_Position(LONG* value) = 0;      // 11
  virtual HRESULT get_Caption(BSTR* caption) = 0;     // 12
  virtual HRESULT get_Table(BSTR* table) = 0;         // 13
  virtual HRESULT get_ActivityID(LONG* value) = 0;    // 14
  virtual HRESULT get_SecondNumber(LONG* value) = 0;  // 15
  virtual HRESULT get_Scale(double* value) = 0;       // 16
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
