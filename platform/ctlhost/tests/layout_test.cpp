// Vtable slots of the control and property-page interfaces: "slot N" of an
// interface must be the N-th virtual function counting QueryInterface as 0,
// with no hidden slots (such as a virtual destructor) anywhere.
#include <gtest/gtest.h>

#include "com/slots.h"
#include "ctlhost/control.h"

namespace {

using com::SlotCase;
using com::VtableSlot;

TEST(ControlInterfaceLayout, SlotsAreInDeclaredOrder) {
  const SlotCase cases[] = {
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

TEST(ControlInterfaceLayout, InterfacesAreOneVtablePointer) {
  EXPECT_EQ(sizeof(IViewObjectEx), sizeof(void*));
  EXPECT_FALSE(std::has_virtual_destructor_v<IOleObject>);
}

}  // namespace
