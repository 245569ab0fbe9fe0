// Picture objects: OleCreatePictureIndirect over an icon or a bitmap, and the
// picture's IPicture and IPictureDisp (one object answers both).
//
// What works: the handle, type and size (HIMETRIC, at 96 pixels per inch),
// Render (the icon drawn with DrawIconEx, the bitmap stretched from a memory
// context) and the attributes (an icon is transparent). Palettes, the
// current DC, saving and selecting into a DC are not served (E_NOTIMPL).
// Dispatch offers property 0, the handle, as Value. A picture made with
// `own` true destroys its handle when its last reference goes.
#pragma once

#include "gdi/wingdi.h"
#include "com/storage.h"
#include "oleaut/dispatch.h"

using OLE_HANDLE = UINT;
using OLE_XPOS_HIMETRIC = LONG;
using OLE_YPOS_HIMETRIC = LONG;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;

inline constexpr SHORT PICTYPE_UNINITIALIZED = -1;
inline constexpr SHORT PICTYPE_NONE = 0;
inline constexpr SHORT PICTYPE_BITMAP = 1;
inline constexpr SHORT PICTYPE_METAFILE = 2;
inline constexpr SHORT PICTYPE_ICON = 3;
inline constexpr SHORT PICTYPE_ENHMETAFILE = 4;

inline constexpr DWORD PICTURE_SCALABLE = 0x1;
inline constexpr DWORD PICTURE_TRANSPARENT = 0x2;

struct PICTDESC {
  UINT cbSizeofstruct;
  UINT picType;
  union {
    struct {
      HBITMAP hbitmap;
      HPALETTE hpal;
    } bmp;
    struct {
      HICON hicon;
    } icon;
  };
};
using LPPICTDESC = PICTDESC*;

struct IPicture : IUnknown {
  virtual HRESULT get_Handle(OLE_HANDLE* handle) = 0;
  virtual HRESULT get_hPal(OLE_HANDLE* palette) = 0;
  virtual HRESULT get_Type(SHORT* type) = 0;
  virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
  virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
  virtual HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                         OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT bounds) = 0;
  virtual HRESULT set_hPal(OLE_HANDLE palette) = 0;
  virtual HRESULT get_CurDC(HDC* dc) = 0;
  virtual HRESULT SelectPicture(HDC in, HDC* out, OLE_HANDLE* bitmap) = 0;
  virtual HRESULT get_KeepOriginalFormat(BOOL* keep) = 0;
  virtual HRESULT put_KeepOriginalFormat(BOOL keep) = 0;
  virtual HRESULT PictureChanged() = 0;
  virtual HRESULT SaveAsFile(IStream* stream, BOOL saveMemCopy, LONG* size) = 0;
  virtual HRESULT get_Attributes(DWORD* attributes) = 0;
};
PELORIN_INTERFACE_ID(IPicture, "{7BF80980-BF32-101A-8BBB-00AA00300CAB}");

struct IPictureDisp : IDispatch {};
PELORIN_INTERFACE_ID(IPictureDisp, "{7BF80981-BF32-101A-8BBB-00AA00300CAB}");

// A new picture of the described icon or bitmap (or an empty one for a null
// description), answering riid; E_INVALIDARG for a description of another
// type or size.
HRESULT OleCreatePictureIndirect(LPPICTDESC desc, REFIID riid, BOOL own, LPVOID* out);

// The icon or bitmap handle a picture (IPicture or IPictureDisp) holds, with
// its type; null (and PICTYPE_NONE) for anything else.
HANDLE PictureHandle(IUnknown* picture, SHORT* type = nullptr);
