// Vtable slots of the automation interfaces (QueryInterface is slot 0, and
// no hidden slots anywhere).
#include <gtest/gtest.h>

#include "com/slots.h"
#include "oleaut/dispatch.h"
#include "oleaut/errorinfo.h"
#include "oleaut/propertybag.h"
#include "oleaut/typeinfo.h"

namespace {

using com::VtableSlot;

// Pins the binary layout that callers compiled elsewhere depend on, by comparing the vtable index
// of selected methods with fixed numbers. IUnknown fills slots 0 to 2, so the first method of an
// interface derived straight from it sits at 3, and IDispatch::Invoke, its fourth, at 6.
// Reordering or inserting a virtual method shifts these numbers.
TEST(AutomationLayout, SlotsAreInDeclaredOrder) {
  struct Case {
    const char* label;
    long slot;
    long expected;
  };
  const Case cases[] = {
      {"IDispatch::GetTypeInfoCount", VtableSlot(&IDispatch::GetTypeInfoCount), 3},
      {"IDispatch::Invoke", VtableSlot(&IDispatch::Invoke), 6},
      {"ITypeInfo::Invoke", VtableSlot(&ITypeInfo::Invoke), 11},
      {"ITypeInfo::ReleaseVarDesc", VtableSlot(&ITypeInfo::ReleaseVarDesc), 21},
      {"ITypeLib::ReleaseTLibAttr", VtableSlot(&ITypeLib::ReleaseTLibAttr), 12},
      {"IErrorInfo::GetHelpContext", VtableSlot(&IErrorInfo::GetHelpContext), 7},
      {"ICreateErrorInfo::SetHelpContext", VtableSlot(&ICreateErrorInfo::SetHelpContext), 7},
      {"ISupportErrorInfo::InterfaceSupportsErrorInfo", VtableSlot(&ISupportErrorInfo::InterfaceSupportsErrorInfo), 3},
      {"IPropertyBag::Write", VtableSlot(&IPropertyBag::Write), 4},
  };
  for (const Case& c : cases) EXPECT_EQ(c.slot, c.expected) << c.label;
  // Just the vtable pointer: a data member or a second interface base would make the object
  // larger.
  EXPECT_EQ(sizeof(ITypeInfo), sizeof(void*));
}

}  // namespace
