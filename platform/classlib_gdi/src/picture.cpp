// The picture object over an icon or a bitmap.
#include "classlib_gdi/picture.h"

#include "com/object.h"
#include "com/ptr.h"
#include "oleaut/no_typeinfo.h"

namespace {

// Wraps a GDI icon or bitmap handle in a COM picture object. OleCreatePictureIndirect checks the
// description, creates the object, gives it type, handle and ownership through Init and answers
// the interface asked for. Init measures the image once in pixels; the size getters and the bitmap
// drawing work from that stored size. The handle is destroyed with the object only when the
// creator passed ownership. PictureHandle goes the other way and reads handle and type back
// through IPicture.
constexpr LONG kHimetricPerInch = 2540;
constexpr LONG kPixelsPerInch = 96;
// MulDiv rounds to the nearest unit: 32 pixels give 32 * 2540 / 96 = 846.67, so 847.
LONG ToHimetric(int pixels) { return MulDiv(pixels, kHimetricPerInch, kPixelsPerInch); }

// Init sets all the state and no later method changes it, so the getters answer straight from the
// fields.
class Picture : public com::ObjectRoot, public IPicture, public oleaut::NoTypeInfo<IPictureDisp> {
 public:
  using Interfaces = com::InterfaceTable<Picture, IPicture, IPictureDisp, com::Via<IDispatch, IPictureDisp>>;

  void Init(SHORT type, HANDLE handle, BOOL own) {
    type_ = type;
    handle_ = handle;
    own_ = own;
    SIZE size{0, 0};
    if (type == PICTYPE_ICON) {
      ICONINFO info{};
      if (GetIconInfo(static_cast<HICON>(handle), &info)) {
        BITMAP bm{};
        if (info.hbmColor && GetObjectA(info.hbmColor, sizeof bm, &bm)) size = {bm.bmWidth, bm.bmHeight};
        // GetIconInfo hands out copies of the icon's bitmaps that the caller must delete; without
        // these two calls each icon picture would leak them.
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
      }
    } else if (type == PICTYPE_BITMAP) {
      BITMAP bm{};
      if (GetObjectA(handle, sizeof bm, &bm)) size = {bm.bmWidth, bm.bmHeight};
    }
    // Stays 0 x 0 for an empty picture or a handle that can't be measured; neither makes creation
    // fail.
    pixels_ = size;
  }
  // Without ownership the handle is left for the creator to free. With it, the stored type picks
  // the call, since an icon needs DestroyIcon and not DeleteObject.
  void FinalRelease() {
    if (!own_ || !handle_) return;
    if (type_ == PICTYPE_ICON)
      DestroyIcon(static_cast<HICON>(handle_));
    else if (type_ == PICTYPE_BITMAP)
      DeleteObject(handle_);
  }

  // IPicture
  HRESULT get_Handle(OLE_HANDLE* handle) override {
    if (!handle) return E_POINTER;
    *handle = static_cast<OLE_HANDLE>(reinterpret_cast<UINT_PTR>(handle_));
    return S_OK;
  }
  HRESULT get_hPal(OLE_HANDLE* palette) override {
    if (!palette) return E_POINTER;
    *palette = 0;
    return S_OK;
  }
  HRESULT get_Type(SHORT* type) override {
    if (!type) return E_POINTER;
    *type = type_;
    return S_OK;
  }
  HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override {
    if (!width) return E_POINTER;
    *width = ToHimetric(pixels_.cx);
    return S_OK;
  }
  HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override {
    if (!height) return E_POINTER;
    *height = ToHimetric(pixels_.cy);
    return S_OK;
  }
  // The source rectangle and the bounds are ignored: the whole image is drawn, scaled to the
  // destination.
  HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC, OLE_XSIZE_HIMETRIC,
                 OLE_YSIZE_HIMETRIC, LPCRECT) override {
    if (!dc) return E_INVALIDARG;
    if (type_ == PICTYPE_ICON) {
      return DrawIconEx(dc, x, y, static_cast<HICON>(handle_), cx, cy, 0, nullptr, DI_NORMAL) ? S_OK : E_FAIL;
    }
    if (type_ == PICTYPE_BITMAP) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, handle_);
      BOOL ok = StretchBlt(dc, x, y, cx, cy, mem, 0, 0, pixels_.cx, pixels_.cy, SRCCOPY);
      // The bitmap has to leave the memory context, because DeleteObject fails on a bitmap that is
      // still selected, and FinalRelease may call it later.
      SelectObject(mem, old);
      DeleteDC(mem);
      return ok ? S_OK : E_FAIL;
    }
    // An empty picture draws nothing and succeeds.
    return type_ == PICTYPE_NONE ? S_OK : E_UNEXPECTED;
  }
  HRESULT set_hPal(OLE_HANDLE) override { return E_NOTIMPL; }
  HRESULT get_CurDC(HDC* dc) override {
    if (dc) *dc = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SelectPicture(HDC, HDC*, OLE_HANDLE*) override { return E_NOTIMPL; }
  HRESULT get_KeepOriginalFormat(BOOL* keep) override {
    if (!keep) return E_POINTER;
    *keep = FALSE;
    return S_OK;
  }
  // Accepted but not stored: get_KeepOriginalFormat goes on answering FALSE.
  HRESULT put_KeepOriginalFormat(BOOL) override { return S_OK; }
  HRESULT PictureChanged() override { return S_OK; }
  HRESULT SaveAsFile(IStream*, BOOL, LONG*) override { return E_NOTIMPL; }
  HRESULT get_Attributes(DWORD* attributes) override {
    if (!attributes) return E_POINTER;
    *attributes = type_ == PICTYPE_ICON ? PICTURE_TRANSPARENT : 0;
    return S_OK;
  }

  // IDispatch: property 0 (Value) is the handle.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    // The flags are a bit mask and a caller may combine a property get with a method call, so the
    // bit is tested instead of comparing the whole value.
    if (id != 0 || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (!result) return E_POINTER;
    // Treats the result as uninitialised output: VariantInit frees nothing the variant held
    // before.
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = static_cast<LONG>(reinterpret_cast<UINT_PTR>(handle_));
    return S_OK;
  }

  SHORT Type() const { return type_; }
  HANDLE Handle() const { return handle_; }

 private:
  SHORT type_ = PICTYPE_NONE;
  HANDLE handle_ = nullptr;
  BOOL own_ = FALSE;
  SIZE pixels_{0, 0};
};

}  // namespace

HRESULT OleCreatePictureIndirect(LPPICTDESC desc, REFIID riid, BOOL own, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  SHORT type = PICTYPE_NONE;
  HANDLE handle = nullptr;
  // A null description makes an empty picture instead of an error.
  if (desc) {
    if (desc->cbSizeofstruct < sizeof(UINT) * 2) return E_INVALIDARG;
    if (desc->picType == static_cast<UINT>(PICTYPE_ICON)) {
      type = PICTYPE_ICON;
      handle = desc->icon.hicon;
    } else if (desc->picType == static_cast<UINT>(PICTYPE_BITMAP)) {
      type = PICTYPE_BITMAP;
      handle = desc->bmp.hbitmap;
    } else if (desc->picType != static_cast<UINT>(PICTYPE_NONE)) {
      return E_INVALIDARG;
    }
  }
  com::Object<Picture>* picture = nullptr;
  HRESULT hr = com::Object<Picture>::CreateInstance(&picture);
  if (FAILED(hr)) return hr;
  picture->Init(type, handle, own);
  // This reference keeps the object alive across QueryInterface. After Release a successful query
  // leaves just the caller's reference, and a failed one lets the object go.
  picture->AddRef();
  hr = picture->QueryInterface(riid, out);
  picture->Release();
  return hr;
}

// The type is reported only after both getters succeed, so a failure answers null together with
// PICTYPE_NONE. The handle is not duplicated: the caller must not delete it, and an owning picture
// must outlive its use.
HANDLE PictureHandle(IUnknown* picture, SHORT* type) {
  if (type) *type = PICTYPE_NONE;
  CComQIPtr<IPicture> p(picture);
  if (!p) return nullptr;
  OLE_HANDLE h = 0;
  SHORT t = PICTYPE_NONE;
  if (FAILED(p->get_Handle(&h)) || FAILED(p->get_Type(&t))) return nullptr;
  if (type) *type = t;
  return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(h));
}
