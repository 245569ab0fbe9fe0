// The host's add-in protocol: what an add-in implements for the host
// (connection, file types, file opening, node handling, workspace events,
// frame events, captions) and the host services it calls (object kinds,
// project navigator, workspace manager, project tree, activity results with
// their named values, the subset builder, the command service and the
// data-view command object). Every struct lists its slots in order,
// IUnknown's first; slots nobody calls are padded.
//
// Chosen here where the host's own table is not known: the workspace
// manager's slots 8 and 9 register and unregister a node with its caption
// provider.
#pragma once

#include "host/interfaces.h"

// Implemented by add-ins.
struct IPrAddin : IDispatch {
  // slot 7: connects the add-in to the shell; *connected 1 once connected.
  virtual HRESULT Connect(IUnknown* shell, LONG cookie, LONG* connected) = 0;
  // slot 8.
  virtual HRESULT Disconnect(LONG cookie) = 0;
};
PELORIN_INTERFACE_ID(IPrAddin, "{B3A77841-4B32-11D1-B274-00A0C906B0DC}");

struct IPrFileTypeProvider : IDispatch {
  // slot 7: row `index`: extension list, description, handler ProgID.
  virtual HRESULT GetFileType(LONG index, BSTR* extensions, BSTR* description, BSTR* progId) = 0;
  // slot 8: the number of rows.
  virtual HRESULT GetFileTypeCount(LONG* count) = 0;
};
PELORIN_INTERFACE_ID(IPrFileTypeProvider, "{B8B73B21-DF54-11D3-94E4-0090277280AF}");

struct IPrFileOpener : IDispatch {
  // slot 7: opens a path.
  virtual HRESULT OpenFile(BSTR path) = 0;
  // slot 8: how strongly the add-in claims a path (0: not at all).
  virtual HRESULT ClaimFile(BSTR path, LONG* claim) = 0;
};
PELORIN_INTERFACE_ID(IPrFileOpener, "{14CE9941-DF58-11D3-94E6-0090277280AF}");

// The navigator's handler of a node type.
struct IPrNodeHandler : IDispatch {
  virtual HRESULT Method7(LONG_PTR, LONG_PTR) = 0;                                          // 7
  virtual HRESULT Method8(LONG_PTR, LONG_PTR, LONG_PTR, IUnknown** out) = 0;                // 8
  virtual HRESULT Method9(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) = 0;  // 9
  virtual HRESULT Method10(LONG_PTR, LONG_PTR, LONG_PTR) = 0;                               // 10
  virtual HRESULT Method11(LONG_PTR, LONG* out) = 0;                                        // 11
  virtual HRESULT Method12(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) = 0;                     // 12
  virtual HRESULT Method13(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR,
                           LONG_PTR) = 0;                                // 13
  virtual HRESULT Method14(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) = 0;  // 14
};
PELORIN_INTERFACE_ID(IPrNodeHandler, "{2E719C40-F744-11D2-8A2C-00400543C539}");

// The workspace manager's events, as an add-in receives them.
struct IPrWorkspaceEvents : IUnknown {
  virtual HRESULT Event3(LONG_PTR, LONG_PTR) = 0;  // 3
  virtual HRESULT Event4(LONG_PTR) = 0;            // 4
  virtual HRESULT Event5(LONG_PTR) = 0;            // 5
  virtual HRESULT Event6(LONG_PTR) = 0;            // 6
  virtual HRESULT Event7(LONG_PTR, LONG_PTR) = 0;  // 7
  virtual HRESULT Event8(LONG_PTR, LONG_PTR) = 0;  // 8
  virtual HRESULT Event9(LONG_PTR, LONG_PTR) = 0;  // 9
  // slot 10: an activity result was removed.
  virtual HRESULT ResultRemoved(IUnknown* result, LONG_PTR unused) = 0;
  virtual HRESULT Event11(LONG_PTR, LONG* out) = 0;  // 11
};
PELORIN_INTERFACE_ID(IPrWorkspaceEvents, "{FFBF272A-5FBB-11D2-9BB8-00A0C96173C9}");

// A child frame's events, as the frame's connection point sends them.
struct PrChildFrameEvents : IUnknown {
  virtual HRESULT ControlCreated(IUnknown* control) = 0;       // 3
  virtual HRESULT Event4(LONG_PTR) = 0;                        // 4
  virtual HRESULT FrameClosing() = 0;                          // 5
  virtual HRESULT FrameCopied(IUnknown* newFrame) = 0;         // 6
  virtual HRESULT Event7() = 0;                                // 7
  virtual HRESULT Event8() = 0;                                // 8
  virtual HRESULT Event9(LONG_PTR) = 0;                        // 9
  virtual HRESULT Event10(LONG_PTR, LONG_PTR, LONG* out) = 0;  // 10
  virtual HRESULT Event11(LONG* out) = 0;                      // 11
  virtual HRESULT Focus() = 0;                                 // 12
  virtual HRESULT Event13() = 0;                               // 13
  virtual HRESULT Event14(LONG_PTR) = 0;                       // 14
};
PELORIN_INTERFACE_ID(PrChildFrameEvents, "{A277626B-A4CE-11D1-B28D-00A0C906B0DC}");

// A view's caption for the workspace manager.
struct IPrCaptionProvider : IUnknown {
  // slot 3: three values the view does not read, the caption, and whether
  // the view answered.
  virtual HRESULT GetCaption(LONG_PTR a, LONG_PTR b, LONG_PTR c, BSTR* caption, LONG* handled) = 0;
};
PELORIN_INTERFACE_ID(IPrCaptionProvider, "{500178E0-C600-4842-A1EB-2771F21106AF}");

// Host services.
struct PrObjectKindService : IUnknown {
  // clang-format off
  PELORIN_HOST_DEFAULT_PAD(3)
  // clang-format on
  // slot 4: registers a creator (an IDispatch method by name) for the kind
  // made of the enumerator's formats.
  virtual HRESULT RegisterCreator(LPCOLESTR viewerProgId, IEnumFORMATETC* formats, IDispatch* creator,
                                  LPCOLESTR method) = 0;
  // clang-format off
  PELORIN_HOST_DEFAULT_PAD(5)
  // clang-format on
  // slot 6: registers viewer ProgIDs for a kind.
  virtual HRESULT RegisterViewers(IEnumFORMATETC* formats, LONG count, LPCOLESTR* progIds, LONG* cookie) = 0;
  // clang-format off
  PELORIN_HOST_DEFAULT_PAD(7)
  // clang-format on
  // slot 8: sets flags of a kind.
  virtual HRESULT SetKindFlags(LONG flags, IEnumFORMATETC* formats, LPCOLESTR viewerProgId) = 0;
};
PELORIN_INTERFACE_ID(PrObjectKindService, "{9E63116E-C07B-11D2-9BC8-00A0C96173C9}");

inline constexpr CLSID CLSID_PrProjectNavigator = MakeGuid("{C467D743-F736-11D2-8A2C-00400543C539}");
struct PrProjectNavigator : IDispatch {
  // clang-format off
  PELORIN_HOST_DEFAULT_PAD(7)
  // clang-format on
  // slot 8: registers a node type with its icons (module path, two ids) and handler.
  virtual HRESULT RegisterNodeType(BSTR type, BSTR iconModule, LONG icon1, LONG icon2, IUnknown* handler) = 0;
};
PELORIN_INTERFACE_ID(PrProjectNavigator, "{C467D742-F736-11D2-8A2C-00400543C539}");

inline constexpr CLSID CLSID_WorkspaceMgr = MakeGuid("{CBB13B42-F7EF-11D2-8A2C-00400543C539}");
struct WorkspaceMgr : IDispatch {
  // slot 7: the event source (IConnectionPointContainer with IPrWorkspaceEvents).
  virtual HRESULT GetEventSource(IUnknown** source) = 0;
  // slot 8: a view registers the node it shows, with its caption provider.
  virtual HRESULT RegisterNode(IUnknown* node, IPrCaptionProvider* provider) = 0;
  // slot 9: the same two, unregistered.
  virtual HRESULT UnregisterNode(IUnknown* node, IPrCaptionProvider* provider) = 0;
};
PELORIN_INTERFACE_ID(WorkspaceMgr, "{31EEA1E1-F7F0-11D2-8A2C-00400543C539}");

inline constexpr CLSID CLSID_PrProjectTree = MakeGuid("{F33403E2-AE52-11D3-A600-00500C00EF7B}");
struct PrProjectTree : IDispatch {
  // clang-format off
  PELORIN_HOST_DEFAULT_PAD(7) PELORIN_HOST_DEFAULT_PAD(8) PELORIN_HOST_DEFAULT_PAD(9) PELORIN_HOST_DEFAULT_PAD(10)
  PELORIN_HOST_DEFAULT_PAD(11) PELORIN_HOST_DEFAULT_PAD(12) PELORIN_HOST_DEFAULT_PAD(13) PELORIN_HOST_DEFAULT_PAD(14)
  PELORIN_HOST_DEFAULT_PAD(15) PELORIN_HOST_DEFAULT_PAD(16) PELORIN_HOST_DEFAULT_PAD(17) PELORIN_HOST_DEFAULT_PAD(18)
  PELORIN_HOST_DEFAULT_PAD(19) PELORIN_HOST_DEFAULT_PAD(20) PELORIN_HOST_DEFAULT_PAD(21) PELORIN_HOST_DEFAULT_PAD(22)
  PELORIN_HOST_DEFAULT_PAD(23) PELORIN_HOST_DEFAULT_PAD(24) PELORIN_HOST_DEFAULT_PAD(25) PELORIN_HOST_DEFAULT_PAD(26)
  PELORIN_HOST_DEFAULT_PAD(27) PELORIN_HOST_DEFAULT_PAD(28) PELORIN_HOST_DEFAULT_PAD(29) PELORIN_HOST_DEFAULT_PAD(30)
      // clang-format on
      // slot 31: a new node (an object answering IDataObject and IPrDataObject).
      virtual HRESULT CreateNode(BSTR type, BSTR name, IUnknown** node) = 0;
  // clang-format off
  PELORIN_HOST_DEFAULT_PAD(32)
  // clang-format on
  // slot 33: stores a value on a node under a format name.
  virtual HRESULT SetNodeValue(BSTR formatName, VARIANT value, IUnknown* node) = 0;
  // slot 34: links a node under a parent (none: the tree's root).
  virtual HRESULT LinkNode(IUnknown* node, IUnknown* parent) = 0;
};
PELORIN_INTERFACE_ID(PrProjectTree, "{F33403E1-AE52-11D3-A600-00500C00EF7B}");

// An activity result's named values.
struct IPrNamedValues : IDispatch {
  // slot 7: the value of a name (a VARIANT holding a BSTR).
  virtual HRESULT GetValue(VARIANT name, VARIANT* value) = 0;
  // clang-format off
  PELORIN_HOST_DEFAULT_PAD(8) PELORIN_HOST_DEFAULT_PAD(9) PELORIN_HOST_DEFAULT_PAD(10) PELORIN_HOST_DEFAULT_PAD(11)
  PELORIN_HOST_DEFAULT_PAD(12) PELORIN_HOST_DEFAULT_PAD(13) PELORIN_HOST_DEFAULT_PAD(14) PELORIN_HOST_DEFAULT_PAD(15)
  PELORIN_HOST_DEFAULT_PAD(16) PELORIN_HOST_DEFAULT_PAD(17) PELORIN_HOST_DEFAULT_PAD(18) PELORIN_HOST_DEFAULT_PAD(19)
      // clang-format on
      // slot 20: an enumerator of its key/value pairs (answering IPrKeyValueEnum).
      virtual HRESULT GetEnumerator(IUnknown** enumerator) = 0;
};
PELORIN_INTERFACE_ID(IPrNamedValues, "{56A5E6B7-32E3-11D2-9BB0-00A0C96173C9}");

struct IPrKeyValueEnum : IUnknown {
  // clang-format off
  PELORIN_HOST_DEFAULT_PAD(3) PELORIN_HOST_DEFAULT_PAD(4)
      // clang-format on
      // slot 5: up to `count` pairs (keys VT_I4, values objects answering
      // IDataObject); S_OK while more may follow, S_FALSE at the end.
      virtual HRESULT Next(ULONG count, VARIANT* keys, VARIANT* values, ULONG* fetched) = 0;
};
PELORIN_INTERFACE_ID(IPrKeyValueEnum, "{DCDFE305-2825-11D3-9BCD-00A0C96173C9}");

// The activity result's second route to its named values.
struct IPrActivityResultData : IUnknown {
  // clang-format off
  PELORIN_HOST_DEFAULT_PAD(3) PELORIN_HOST_DEFAULT_PAD(4) PELORIN_HOST_DEFAULT_PAD(5)
      // clang-format on
      // slot 6: the named values (answering IPrNamedValues).
      virtual HRESULT GetNamedValues(IUnknown** values) = 0;
};
PELORIN_INTERFACE_ID(IPrActivityResultData, "{086D4452-1A45-11D4-990F-00A0C96173C9}");

// The subset builder: cuts a raw result between two sample counts.
inline constexpr CLSID CLSID_SubsetBuilder = MakeGuid("{02AFEAA2-0EFE-11D4-A26C-00A0C9A54497}");
struct ISubsetBuilder : IDispatch {
  // slot 7: the raw file, the result directory (empty: the raw file's
  // folder), the subset database written, the first and second sample counts
  // and the elapsed milliseconds between the marks, a meter or null.
  virtual HRESULT BuildSubset(LPCOLESTR rawFile, BSTR resultDir, BSTR* subsetFile, LONG first, LONG second,
                              LONG elapsedMs, IPrProgressMeter* meter) = 0;
};
PELORIN_INTERFACE_ID(ISubsetBuilder, "{02AFEA9F-0EFE-11D4-A26C-00A0C9A54497}");

// Held by add-ins, never called through.
inline constexpr CLSID CLSID_PrCommandService = MakeGuid("{AB96D801-06DB-11D3-8563-00609419BA94}");
inline constexpr IID IID_PrCommandService = MakeGuid("{AB96D800-06DB-11D3-8563-00609419BA94}");
inline constexpr CLSID CLSID_PrDataViewCommand = MakeGuid("{F51EBD45-DA2C-11D3-AFE6-0004AC968AC0}");
