// The vtable slot of an interface method, for tests that pin an interface's
// layout ("slot N" counts QueryInterface as 0).
//
// Under this ABI (Itanium C++, as g++ builds) a pointer to a virtual member
// function holds 1 + the slot's byte offset in the vtable and an adjustment
// word; a non-virtual member gives a meaningless number, so pass only
// interface methods.
#pragma once

#include <cstddef>
#include <cstring>

namespace com {

template <class C, class F>
long VtableSlot(F C::*member) {
  struct {
    std::ptrdiff_t ptr;
    std::ptrdiff_t adjust;
  } rep;
  static_assert(sizeof rep == sizeof member, "pointers to member functions are two words here");
  std::memcpy(&rep, &member, sizeof rep);
  return static_cast<long>((rep.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

// One row of a layout test's table: the method's name, its slot as
// VtableSlot finds it, and the slot it must have.
struct SlotCase {
  const char* label;
  long slot;
  long expected;
};

}  // namespace com
