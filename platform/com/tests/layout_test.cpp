// Vtable slots of the standard interfaces: "slot N" of an interface must be
// the N-th virtual function counting QueryInterface as 0, with no hidden
// slots (such as a virtual destructor) anywhere.
#include <gtest/gtest.h>

#include "com/connection.h"
#include "com/data.h"
#include "com/persist.h"
#include "com/slots.h"
#include "com/storage.h"

namespace {

using com::SlotCase;
using com::VtableSlot;

// Compares the slot found for a method with an index written by hand, and checks the size of
// interfaces, so that a change to their binary layout fails here. Inherited methods count too:
// IUnknown fills slots 0 to 2, so the first method an interface adds directly to it has slot 3.
TEST(InterfaceLayout, SlotsAreInDeclaredOrder) {
  // Each row takes the last method of its interface, so a slot added or lost before it shifts the
  // number. LockServer is 4 because the three IUnknown methods and CreateInstance fill 0 to 3.
  const SlotCase cases[] = {
      {"IUnknown::Release", VtableSlot(&IUnknown::Release), 2},
      {"IClassFactory::LockServer", VtableSlot(&IClassFactory::LockServer), 4},
      {"IStream::Clone", VtableSlot(&IStream::Clone), 13},
      {"IStorage::Stat", VtableSlot(&IStorage::Stat), 17},
      {"IEnumFORMATETC::Clone", VtableSlot(&IEnumFORMATETC::Clone), 6},
      {"IDataObject::EnumDAdvise", VtableSlot(&IDataObject::EnumDAdvise), 11},
      {"IAdviseSink::OnClose", VtableSlot(&IAdviseSink::OnClose), 7},
      {"IConnectionPoint::EnumConnections", VtableSlot(&IConnectionPoint::EnumConnections), 7},
      {"IConnectionPointContainer::FindConnectionPoint", VtableSlot(&IConnectionPointContainer::FindConnectionPoint),
       4},
      {"IPersistStreamInit::InitNew", VtableSlot(&IPersistStreamInit::InitNew), 8},
      {"IPersistStorage::HandsOffStorage", VtableSlot(&IPersistStorage::HandsOffStorage), 9},
      {"ISpecifyPropertyPages::GetPages", VtableSlot(&ISpecifyPropertyPages::GetPages), 3},
  };
  for (const SlotCase& c : cases) EXPECT_EQ(c.slot, c.expected) << c.label;
}

TEST(InterfaceLayout, InterfacesAreOneVtablePointer) {
  EXPECT_EQ(sizeof(IUnknown), sizeof(void*));
  EXPECT_EQ(sizeof(IStorage), sizeof(void*));
  EXPECT_FALSE(std::has_virtual_destructor_v<IUnknown>);
  EXPECT_FALSE(std::has_virtual_destructor_v<IEnumConnections>);
}

}  // namespace
