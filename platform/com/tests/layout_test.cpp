// Vtable slots of the standard interfaces: "slot N" of an interface must be
// the N-th virtual function counting QueryInterface as 0, with no hidden
// slots (such as a virtual destructor) anywhere.
#include <gtest/gtest.h>

#include <cstring>

#include "com/connection.h"
#include "com/control.h"
#include "com/data.h"
#include "com/persist.h"
#include "com/storage.h"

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

struct SlotCase {
  const char* label;
  long slot;
  long expected;
};

TEST(InterfaceLayout, SlotsAreInDeclaredOrder) {
  const SlotCase cases[] = {
      {"IUnknown::Release", SlotOf(&IUnknown::Release), 2},
      {"IClassFactory::LockServer", SlotOf(&IClassFactory::LockServer), 4},
      {"IStream::Clone", SlotOf(&IStream::Clone), 13},
      {"IStorage::Stat", SlotOf(&IStorage::Stat), 17},
      {"IEnumFORMATETC::Clone", SlotOf(&IEnumFORMATETC::Clone), 6},
      {"IDataObject::EnumDAdvise", SlotOf(&IDataObject::EnumDAdvise), 11},
      {"IAdviseSink::OnClose", SlotOf(&IAdviseSink::OnClose), 7},
      {"IConnectionPoint::EnumConnections", SlotOf(&IConnectionPoint::EnumConnections), 7},
      {"IConnectionPointContainer::FindConnectionPoint",
       SlotOf(&IConnectionPointContainer::FindConnectionPoint), 4},
      {"IPersistStreamInit::InitNew", SlotOf(&IPersistStreamInit::InitNew), 8},
      {"IPersistStorage::HandsOffStorage", SlotOf(&IPersistStorage::HandsOffStorage), 9},
      {"ISpecifyPropertyPages::GetPages", SlotOf(&ISpecifyPropertyPages::GetPages), 3},
      {"IOleObject::DoVerb", SlotOf(&IOleObject::DoVerb), 11},
      {"IOleObject::SetColorScheme", SlotOf(&IOleObject::SetColorScheme), 23},
      {"IOleInPlaceObjectWindowless::GetDropTarget", SlotOf(&IOleInPlaceObjectWindowless::GetDropTarget), 10},
      {"IOleInPlaceActiveObject::EnableModeless", SlotOf(&IOleInPlaceActiveObject::EnableModeless), 9},
      {"IOleInPlaceFrame::TranslateAccelerator", SlotOf(&IOleInPlaceFrame::TranslateAccelerator), 14},
      {"IOleInPlaceSite::OnPosRectChange", SlotOf(&IOleInPlaceSite::OnPosRectChange), 14},
      {"IOleClientSite::RequestNewObjectLayout", SlotOf(&IOleClientSite::RequestNewObjectLayout), 8},
      {"IOleControl::FreezeEvents", SlotOf(&IOleControl::FreezeEvents), 6},
      {"IViewObject2::GetExtent", SlotOf(&IViewObject2::GetExtent), 9},
      {"IViewObjectEx::GetNaturalExtent", SlotOf(&IViewObjectEx::GetNaturalExtent), 14},
      {"IPropertyPage::TranslateAccelerator", SlotOf(&IPropertyPage::TranslateAccelerator), 13},
      {"IPropertyPageSite::TranslateAccelerator", SlotOf(&IPropertyPageSite::TranslateAccelerator), 6},
  };
  for (const SlotCase& c : cases) EXPECT_EQ(c.slot, c.expected) << c.label;
}

TEST(InterfaceLayout, InterfacesAreOneVtablePointer) {
  EXPECT_EQ(sizeof(IUnknown), sizeof(void*));
  EXPECT_EQ(sizeof(IStorage), sizeof(void*));
  EXPECT_EQ(sizeof(IViewObjectEx), sizeof(void*));
  EXPECT_FALSE(std::has_virtual_destructor_v<IUnknown>);
  EXPECT_FALSE(std::has_virtual_destructor_v<IOleObject>);
  EXPECT_FALSE(std::has_virtual_destructor_v<IEnumConnections>);
}

}  // namespace
