// The host's data-view type library {DE37B5C7-E9EA-11D3-AFE2-0004AC968AC0}
// 1.0: the dual interfaces IPrColumnInfo and IPrColumnInfoCollection with
// their members. The host stand-in adds the table to the process when its
// library loads (oleaut::AddTypeLibrary), so LoadRegTypeLib and LoadTypeInfo
// find it by LIBID without the registry, as a host that has registered its
// own library would; a program that need not load the stand-in otherwise
// adds DataViewTypeLibrary() itself.
//
// DISPIDs: IPrColumnInfo Name 1, FirstNumber 2, Flag 3, DataType 4,
// Position 5, Caption 6, Table 7, ActivityID 8, SecondNumber 9, Scale 10;
// IPrColumnInfoCollection Item 0 (the value), Count 1, _NewEnum -4.
#pragma once

#include "oleaut/typeinfo.h"

namespace host {

const oleaut::TypeLibrary& DataViewTypeLibrary();

}  // namespace host
