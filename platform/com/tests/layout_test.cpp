// Vtable slots of the standard interfaces: "slot N" of an interface must be
// the N-th virtual function counting QueryInterface as 0, with no hidden
// slots (such as a virtual destructor) anywhere.
#include <gtest/gtest.h>

#include "com/connection.h"
#include "com/control.h"
#include "com/data.h"
#include "com/persist.h"
#include "com/slots.h"
#include "com/storage.h"

namespace {

using com::VtableSlot;

struct SlotCase {
  const char* label;
  long slot;
  long expected;
};

TEST(InterfaceLayout, SlotsAreInDeclaredOrder) {
  const SlotCase cases[] = {
      {"IUnknown::Release", VtableSlot(&IUnknown::Release), 2},
      {"IClassFactory::LockServer", VtableSlot(&IClassFactory::LockServer), 4},
      {"IStream::Clone", VtableSlot(&IStream::Clone), 13},
      {"IStorage::Stat", VtableSlot(&IStorage::Stat), 17},
      {"IEnumFORMATETC::Clone", VtableSlot(&IEnumFORMATETC::Clone), 6},
      {"IDataObject::EnumDAdvise", VtableSlot(&IDataObject::EnumDAdvise), 11},
      {"IAdviseSink::OnClose", VtableSlot(&IAdviseSink::OnClose), 7},
      {"IConnectionPoint::EnumConnections", VtableSlot(&IConnectionPoint::EnumConnections), 7},
      {"IConnectionPointContainer::FindConnectionPoint",
       VtableSlot(&IConnectionPointContainer::FindConnectionPoint), 4},
      {"IPersistStreamInit::InitNew", VtableSlot(&IPersistStreamInit::InitNew), 8},
      {"IPersistStorage::HandsOffStorage", VtableSlot(&IPersistStorage::HandsOffStorage), 9},
      {"ISpecifyPropertyPages::GetPages", VtableSlot(&ISpecifyPropertyPages::GetPages), 3},
      {"IOleObject::DoVerb", VtableSlot(&IOleObject::DoVerb), 11},
      {"IOleObject::SetColorScheme", VtableSlot(&IOleObject::SetColorScheme), 23},
      {"IOleInPlaceObjectWindowless::GetDropTarget", VtableSlot(&IOleInPlaceObjectWindowless::GetDropTarget), 10},
      {"IOleInPlaceActiveObject::EnableModeless", VtableSlot(&IOleInPlaceActiveObject::EnableModeless), 9},
      {"IOleInPlaceFrame::TranslateAccelerator", VtableSlot(&IOleInPlaceFrame::TranslateAccelerator), 14},
      {"IOleInPlaceSite::OnPosRectChange", VtableSlot(&IOleInPlaceSite::OnPosRectChange), 14},
      {"IOleClientSite::RequestNewObjectLayout", VtableSlot(&IOleClientSite::RequestNewObjectLayout), 8},
      {"IOleControl::FreezeEvents", VtableSlot(&IOleControl::FreezeEvents), 6},
      {"IViewObject2::GetExtent", VtableSlot(&IViewObject2::GetExtent), 9},
      {"IViewObjectEx::GetNaturalExtent", VtableSlot(&IViewObjectEx::GetNaturalExtent), 14},
      {"IPropertyPage::TranslateAccelerator", VtableSlot(&IPropertyPage::TranslateAccelerator), 13},
      {"IPropertyPageSite::TranslateAccelerator", VtableSlot(&IPropertyPageSite::TranslateAccelerator), 6},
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
