// Data transfer: FORMATETC and STGMEDIUM, IDataObject, IEnumFORMATETC and the
// advise interfaces, every slot in order.
//
// cfFormat holds a 16-bit clipboard format word (a predefined one or one from
// RegisterClipboardFormat). ReleaseStgMedium frees what a medium holds:
// streams and storages are released, a global block is freed (GlobalFree),
// a file name is freed from task memory,
// and pUnkForRelease, when set, is released instead of freeing the content.
#pragma once

#include "os/clipboard.h"
#include "com/storage.h"
#include "com/unknown.h"
#include "os/types.h"

using CLIPFORMAT = WORD;

// A target device description; held in task memory when a FORMATETC has one.
struct DVTARGETDEVICE {
  DWORD tdSize;
  WORD tdDriverNameOffset;
  WORD tdDeviceNameOffset;
  WORD tdPortNameOffset;
  WORD tdExtDevmodeOffset;
  BYTE tdData[1];
};

struct FORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE* ptd;
  DWORD dwAspect;  // DVASPECT_*
  LONG lindex;
  DWORD tymed;  // TYMED_* bits
};
using LPFORMATETC = FORMATETC*;

struct STGMEDIUM {
  DWORD tymed;
  union {
    void* hBitmap;
    void* hMetaFilePict;
    void* hEnhMetaFile;
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  IUnknown* pUnkForRelease;
};
using LPSTGMEDIUM = STGMEDIUM*;

inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_FILE = 2;
inline constexpr DWORD TYMED_ISTREAM = 4;
inline constexpr DWORD TYMED_ISTORAGE = 8;
inline constexpr DWORD TYMED_GDI = 16;
inline constexpr DWORD TYMED_MFPICT = 32;
inline constexpr DWORD TYMED_ENHMF = 64;

inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD DVASPECT_THUMBNAIL = 2;
inline constexpr DWORD DVASPECT_ICON = 4;
inline constexpr DWORD DVASPECT_DOCPRINT = 8;

inline constexpr DWORD DATADIR_GET = 1;
inline constexpr DWORD DATADIR_SET = 2;

inline constexpr DWORD ADVF_NODATA = 1;
inline constexpr DWORD ADVF_PRIMEFIRST = 2;
inline constexpr DWORD ADVF_ONLYONCE = 4;

struct IMoniker;  // not served by this layer; only named by IAdviseSink::OnRename
struct IAdviseSink;

struct STATDATA {
  FORMATETC formatetc;
  DWORD advf;
  IAdviseSink* pAdvSink;
  DWORD dwConnection;
};

struct IEnumFORMATETC : EnumInterface<IEnumFORMATETC, FORMATETC> {};
using LPENUMFORMATETC = IEnumFORMATETC*;
PELORIN_INTERFACE_ID(IEnumFORMATETC, "{00000103-0000-0000-C000-000000000046}");

struct IEnumSTATDATA : EnumInterface<IEnumSTATDATA, STATDATA> {};
PELORIN_INTERFACE_ID(IEnumSTATDATA, "{00000105-0000-0000-C000-000000000046}");

struct IAdviseSink : IUnknown {
  virtual void OnDataChange(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) = 0;
  virtual void OnViewChange(DWORD dwAspect, LONG lindex) = 0;
  virtual void OnRename(IMoniker* pmk) = 0;
  virtual void OnSave() = 0;
  virtual void OnClose() = 0;
};
PELORIN_INTERFACE_ID(IAdviseSink, "{0000010F-0000-0000-C000-000000000046}");

struct IDataObject : IUnknown {
  virtual HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
  virtual HRESULT GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* pformatetc) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) = 0;
  virtual HRESULT SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
  virtual HRESULT EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
  virtual HRESULT DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
  virtual HRESULT DUnadvise(DWORD dwConnection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** ppenumAdvise) = 0;
};
using LPDATAOBJECT = IDataObject*;
PELORIN_INTERFACE_ID(IDataObject, "{0000010E-0000-0000-C000-000000000046}");

// Frees what the medium holds and empties it (tymed becomes TYMED_NULL).
void ReleaseStgMedium(STGMEDIUM* pmedium);

namespace com {
// How an enumerator holds and hands out FORMATETC records: each copy has its
// own target device in task memory.
struct FormatEtcPolicy {
  static bool Copy(FORMATETC* to, const FORMATETC& from);
  static void Destroy(FORMATETC& item);
};
// A FORMATETC enumerator over copies of the given formats (target devices
// copied too), positioned at the start. Its objects hold this layer's module
// lock; a server whose own lock must cover them makes them with
// Enumerator<IEnumFORMATETC, FORMATETC, FormatEtcPolicy> in its own code.
HRESULT CreateFormatEnumerator(const FORMATETC* formats, ULONG count, IEnumFORMATETC** out);
}  // namespace com
