// The data-view type library's table, added to the process at load.
#include "host/dataview_typelib.h"

#include "host/interfaces.h"

namespace host {
namespace {

// Describes the two column interfaces to the type-library runtime as constant tables. Each member
// row ties a DISPID and a name to a function that casts the untyped object pointer, calls the
// typed getter and packs the answer into the result VARIANT. The member rows feed kTypes, which
// feeds kLibrary, and one static object adds that library to the process and later removes it.
IPrColumnInfo* Info(void* self) { return static_cast<IPrColumnInfo*>(self); }
IPrColumnInfoCollection* Collection(void* self) { return static_cast<IPrColumnInfoCollection*>(self); }

// A property get of one value type into the result VARIANT.
template <class T, VARTYPE VT, HRESULT (IPrColumnInfo::*Get)(T*)>
HRESULT InfoGet(void* self, DISPPARAMS*, VARIANT* result) {
  T value{};
  const HRESULT hr = (Info(self)->*Get)(&value);
  if (FAILED(hr) || !result) return hr;
  // Frees what the caller's VARIANT held before it is overwritten, so the caller has to pass an
  // initialised one.
  VariantClear(result);
  result->vt = VT;
  // Only the branch for VT is compiled, so T must fit that union field. The last branch takes
  // every remaining VT as a double; a new value type needs its own branch above it. A BSTR passes
  // to the VARIANT without a copy.
  if constexpr (VT == VT_BSTR) {
    result->bstrVal = value;
  } else if constexpr (VT == VT_I4) {
    result->lVal = value;
  } else if constexpr (VT == VT_BOOL) {
    result->boolVal = value;
  } else {
    result->dblVal = value;
  }
  return hr;
}

// The VARTYPE stands twice in each row, once to pack the value and once as the declared type, and
// the two must agree.
const oleaut::DispatchMember kInfoMembers[] = {
    {1, u"Name", DISPATCH_PROPERTYGET, 0, InfoGet<BSTR, VT_BSTR, &IPrColumnInfo::get_Name>, {}, VT_BSTR},
    {2, u"FirstNumber", DISPATCH_PROPERTYGET, 0, InfoGet<LONG, VT_I4, &IPrColumnInfo::get_FirstNumber>, {}, VT_I4},
    {3, u"Flag", DISPATCH_PROPERTYGET, 0, InfoGet<VARIANT_BOOL, VT_BOOL, &IPrColumnInfo::get_Flag>, {}, VT_BOOL},
    {4, u"DataType", DISPATCH_PROPERTYGET, 0, InfoGet<LONG, VT_I4, &IPrColumnInfo::get_DataType>, {}, VT_I4},
    {5, u"Position", DISPATCH_PROPERTYGET, 0, InfoGet<LONG, VT_I4, &IPrColumnInfo::get_Position>, {}, VT_I4},
    {6, u"Caption", DISPATCH_PROPERTYGET, 0, InfoGet<BSTR, VT_BSTR, &IPrColumnInfo::get_Caption>, {}, VT_BSTR},
    {7, u"Table", DISPATCH_PROPERTYGET, 0, InfoGet<BSTR, VT_BSTR, &IPrColumnInfo::get_Table>, {}, VT_BSTR},
    {8, u"ActivityID", DISPATCH_PROPERTYGET, 0, InfoGet<LONG, VT_I4, &IPrColumnInfo::get_ActivityID>, {}, VT_I4},
    {9, u"SecondNumber", DISPATCH_PROPERTYGET, 0, InfoGet<LONG, VT_I4, &IPrColumnInfo::get_SecondNumber>, {}, VT_I4},
    {10, u"Scale", DISPATCH_PROPERTYGET, 0, InfoGet<double, VT_R8, &IPrColumnInfo::get_Scale>, {}, VT_R8},
};

const oleaut::TypeParam kIndexParam[] = {{u"index", VT_I4}};

const oleaut::DispatchMember kCollectionMembers[] = {
    {DISPID_VALUE, u"Item", static_cast<WORD>(DISPATCH_METHOD | DISPATCH_PROPERTYGET), 1,
     [](void* self, DISPPARAMS* p, VARIANT* result) -> HRESULT {
       VARIANT index;
       VariantInit(&index);
       // index.lVal may be read only after this succeeds, as only then does the VARIANT hold a
       // VT_I4.
       HRESULT hr = oleaut::ArgAs(p, 0, VT_I4, &index);
       if (FAILED(hr)) return hr;
       IPrColumnInfo* item = nullptr;
       hr = Collection(self)->Item(index.lVal, &item);
       if (FAILED(hr)) return hr;
       // The item arrives with a reference; when the caller wants no result, it has to be given
       // back here.
       if (!result) {
         item->Release();
         return hr;
       }
       VariantClear(result);
       result->vt = VT_DISPATCH;
       // The reference from Item moves into the VARIANT, so there is no AddRef; clearing the
       // VARIANT releases the column.
       result->pdispVal = item;
       return hr;
     },
     kIndexParam, VT_DISPATCH},
    {1,
     u"Count",
     DISPATCH_PROPERTYGET,
     0,
     [](void* self, DISPPARAMS*, VARIANT* result) -> HRESULT {
       LONG count = 0;
       const HRESULT hr = Collection(self)->get_Count(&count);
       if (FAILED(hr) || !result) return hr;
       VariantClear(result);
       result->vt = VT_I4;
       result->lVal = count;
       return hr;
     },
     {},
     VT_I4},
    {DISPID_NEWENUM,
     u"_NewEnum",
     DISPATCH_PROPERTYGET,
     0,
     [](void* self, DISPPARAMS*, VARIANT* result) -> HRESULT {
       IUnknown* out = nullptr;
       const HRESULT hr = Collection(self)->get_NewEnum(&out);
       if (FAILED(hr) || !result) return hr;
       VariantClear(result);
       result->vt = VT_UNKNOWN;
       result->punkVal = out;
       return hr;
     },
     {},
     VT_UNKNOWN},
};

const GUID* const kDispatchBase[] = {&IID_IDispatch};
constexpr WORD kDual = static_cast<WORD>(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION);

const oleaut::TypeDescription kTypes[] = {
    {&IID_IPrColumnInfo, u"IPrColumnInfo", TKIND_DISPATCH, kDual, u"One column of a data view", kInfoMembers,
     kDispatchBase},
    {&IID_IPrColumnInfoCollection, u"IPrColumnInfoCollection", TKIND_DISPATCH, kDual, u"The columns of a data view",
     kCollectionMembers, kDispatchBase},
};

const oleaut::TypeLibrary kLibrary{
    &LIBID_PrDataViewLib, u"PrDataViewLib", 1, 0, 0, u"Data View 1.0 Type Library", kTypes};

// Added once when the host loads, forgotten when it unloads.
struct Added {
  // Statics of one file are built from top to bottom and destroyed in reverse, so this object has
  // to stay below kLibrary.
  Added() { oleaut::AddTypeLibrary(&kLibrary); }
  ~Added() { oleaut::RemoveTypeLibrary(&kLibrary); }
} const kAdded;

}  // namespace

const oleaut::TypeLibrary& DataViewTypeLibrary() { return kLibrary; }

}  // namespace host
