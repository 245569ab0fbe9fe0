// Type information: ITypeInfo and ITypeLib (every slot in order) served from
// hand-written tables, registered under HKEY_CLASSES_ROOT\TypeLib and loaded
// again by LIBID.
//
// A library describes its type library once as an oleaut::TypeLibrary (the
// LIBID, version, names, and its interfaces and classes with their member
// tables) and exports it as `PelorinTypeLibrary`, a function answering the
// table. RegisterTypeLib writes:
//   TypeLib\{libid}\<major>.<minor> = help string
//     <lcid, hex>\win32 = the module's path;  FLAGS = "0";  HELPDIR = its folder
//   Interface\{iid} = name; TypeLib = {libid} (Version = "<major>.<minor>");
//     ProxyStubClsid32 = {00020424-0000-0000-C000-000000000046}
// and UnRegisterTypeLib removes those keys again. LoadRegTypeLib looks first
// among the tables this process added with oleaut::AddTypeLibrary, then in
// the registry (same major version, the highest minor version at least the
// one asked for), loading the module and asking its PelorinTypeLibrary; a
// module found that way is asked again on every load, so unregistering
// takes effect at once.
// Errors: TYPE_E_LIBNOTREGISTERED (not found), TYPE_E_CANTLOADLIBRARY (module
// missing, or without the export, or answering another LIBID),
// TYPE_E_ELEMENTNOTFOUND (no such type in the library).
//
// ITypeInfo::Invoke calls the member's thunk on the instance given; the
// instance must be the interface the table describes. Type descriptions are
// built on request and freed by the matching Release call.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "com/unknown.h"
#include "oleaut/dispatch.h"
#include "oleaut/variant.h"

struct ITypeLib;
struct ITypeComp;  // binding is not served by this layer: GetTypeComp answers E_NOTIMPL
using HREFTYPE = DWORD;

enum TYPEKIND : INT {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
};
enum INVOKEKIND : INT {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};
enum FUNCKIND : INT { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL = 1, FUNC_NONVIRTUAL = 2, FUNC_STATIC = 3, FUNC_DISPATCH = 4 };
enum CALLCONV : INT { CC_CDECL = 1, CC_STDCALL = 4 };
enum SYSKIND : INT { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };
enum VARKIND : INT { VAR_PERINSTANCE = 0, VAR_STATIC = 1, VAR_CONST = 2, VAR_DISPATCH = 3 };

inline constexpr WORD TYPEFLAG_FAPPOBJECT = 0x1;
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
inline constexpr WORD TYPEFLAG_FLICENSED = 0x4;
inline constexpr WORD TYPEFLAG_FPREDECLID = 0x8;
inline constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
inline constexpr WORD TYPEFLAG_FCONTROL = 0x20;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr WORD TYPEFLAG_FRESTRICTED = 0x200;
inline constexpr WORD TYPEFLAG_FAGGREGATABLE = 0x400;
inline constexpr WORD TYPEFLAG_FREPLACEABLE = 0x800;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

inline constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
inline constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;
inline constexpr INT IMPLTYPEFLAG_FRESTRICTED = 0x4;

inline constexpr WORD LIBFLAG_FRESTRICTED = 0x1;
inline constexpr WORD LIBFLAG_FCONTROL = 0x2;
inline constexpr WORD LIBFLAG_FHIDDEN = 0x4;
inline constexpr WORD LIBFLAG_FHASDISKIMAGE = 0x8;

inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

struct ARRAYDESC;
struct TYPEDESC {
  union {
    TYPEDESC* lptdesc;
    ARRAYDESC* lpadesc;
    HREFTYPE hreftype;
  };
  VARTYPE vt;
};
struct IDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
};
struct PARAMDESCEX;
struct PARAMDESC {
  PARAMDESCEX* pparamdescex;
  USHORT wParamFlags;
};
struct ELEMDESC {
  TYPEDESC tdesc;
  union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
};
struct TYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
};
struct FUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  SHORT oVft;
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
};
struct VARDESC {
  MEMBERID memid;
  LPOLESTR lpstrSchema;
  union {
    ULONG oInst;
    VARIANT* lpvarValue;
  };
  ELEMDESC elemdescVar;
  WORD wVarFlags;
  VARKIND varkind;
};
struct TLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};

struct ITypeInfo : IUnknown {
  virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
  virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
  virtual HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
  virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
  virtual HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
  virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
  virtual HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                         EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
  virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                   BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                              WORD* pwOrdinal) = 0;
  virtual HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND invKind, void** ppv) = 0;
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) = 0;
  virtual HRESULT GetMops(MEMBERID memid, BSTR* pBstrMops) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
  virtual void ReleaseVarDesc(VARDESC* pVarDesc) = 0;
};
using LPTYPEINFO = ITypeInfo*;
PELORIN_INTERFACE_ID(ITypeInfo, "{00020401-0000-0000-C000-000000000046}");

struct ITypeLib : IUnknown {
  virtual UINT GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) = 0;
  virtual HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
  virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;
  virtual HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                   BSTR* pBstrHelpFile) = 0;
  virtual HRESULT IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) = 0;
  virtual HRESULT FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                           USHORT* pcFound) = 0;
  virtual void ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;
};
using LPTYPELIB = ITypeLib*;
PELORIN_INTERFACE_ID(ITypeLib, "{00020402-0000-0000-C000-000000000046}");

// The marshaler registered for dispatch and dual interfaces.
inline constexpr CLSID CLSID_PSOAInterface = MakeGuid("{00020424-0000-0000-C000-000000000046}");

namespace oleaut {

// One interface, dispinterface or class of a type library.
struct TypeDescription {
  const GUID* guid;
  std::u16string_view name;
  TYPEKIND kind;
  WORD flags;  // TYPEFLAG_*
  std::u16string_view doc;
  std::span<const DispatchMember> members;  // interfaces: in vtable order after IDispatch
  // Classes: the interfaces they implement (IMPLTYPEFLAG_* beside each);
  // interfaces: their base (IDispatch or IUnknown).
  std::span<const GUID* const> implemented = {};
  std::span<const INT> implementedFlags = {};
};

struct TypeLibrary {
  const GUID* libid;
  std::u16string_view name;
  WORD major;
  WORD minor;
  LCID lcid;
  std::u16string_view doc;
  std::span<const TypeDescription> types;
};

// Makes a table loadable by LIBID in this process without the registry (a
// library adds its own at load, a host its host-defined interfaces). The
// table must outlive the process's use of it.
void AddTypeLibrary(const TypeLibrary* library);
// Forgets the table, and any other with its LIBID and version.
void RemoveTypeLibrary(const TypeLibrary* library);

// An ITypeLib over a table (for a library serving its own types).
HRESULT CreateTypeLib(const TypeLibrary* library, ITypeLib** out);
// RegisterTypeLib/UnRegisterTypeLib of a table for the library holding
// `anchor` (any function of it), as a server's DllRegisterServer does.
HRESULT RegisterTypeLibrary(const TypeLibrary* library, const void* anchor);
HRESULT UnregisterTypeLibrary(const TypeLibrary* library);
// The ITypeInfo of one type by GUID from a registered library (LoadRegTypeLib
// then GetTypeInfoOfGuid).
HRESULT LoadTypeInfo(REFGUID libid, WORD major, WORD minor, REFGUID type, ITypeInfo** out);

// The exported entry a library holding a type library provides.
using TypeLibraryEntry = const TypeLibrary* (*)();
inline constexpr const char* kTypeLibraryExport = "PelorinTypeLibrary";

}  // namespace oleaut

HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib);
// The type library exported by a module file (UTF-16 path).
HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
// Writes the registry entries above; helpDir may be null (the module's folder).
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);
