// Vtable slots of the automation interfaces (QueryInterface is slot 0, and
// no hidden slots anywhere).
#include <gtest/gtest.h>

#include <cstring>

#include "oleaut/dispatch.h"
#include "oleaut/errorinfo.h"
#include "oleaut/propertybag.h"
#include "oleaut/typeinfo.h"

namespace {

// Under this ABI a pointer to a virtual member holds 1 + the slot's byte
// offset in the vtable.
template <class C, class F>
long SlotOf(F C::*member) {
  struct {
    std::ptrdiff_t ptr;
    std::ptrdiff_t adjust;
  } rep;
  static_assert(sizeof rep == sizeof member);
  std::memcpy(&rep, &member, sizeof rep);
  return static_cast<long>((rep.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

TEST(AutomationLayout, SlotsAreInDeclaredOrder) {
  struct Case {
    const char* label;
    long slot;
    long expected;
  };
  const Case cases[] = {
      {"IDispatch::GetTypeInfoCount", SlotOf(&IDispatch::GetTypeInfoCount), 3},
      {"IDispatch::Invoke", SlotOf(&IDispatch::Invoke), 6},
      {"ITypeInfo::Invoke", SlotOf(&ITypeInfo::Invoke), 11},
      {"ITypeInfo::ReleaseVarDesc", SlotOf(&ITypeInfo::ReleaseVarDesc), 21},
      {"ITypeLib::ReleaseTLibAttr", SlotOf(&ITypeLib::ReleaseTLibAttr), 12},
      {"IErrorInfo::GetHelpContext", SlotOf(&IErrorInfo::GetHelpContext), 7},
      {"ICreateErrorInfo::SetHelpContext", SlotOf(&ICreateErrorInfo::SetHelpContext), 7},
      {"ISupportErrorInfo::InterfaceSupportsErrorInfo", SlotOf(&ISupportErrorInfo::InterfaceSupportsErrorInfo), 3},
      {"IPropertyBag::Write", SlotOf(&IPropertyBag::Write), 4},
  };
  for (const Case& c : cases) EXPECT_EQ(c.slot, c.expected) << c.label;
  EXPECT_EQ(sizeof(ITypeInfo), sizeof(void*));
}

}  // namespace
