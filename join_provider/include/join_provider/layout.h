// Output-row layout of a join: slot widths, the 16-byte VARIANT slot, and
// unaligned slot access.
//
// An output row is a packed byte record; slots are read and written with
// memcpy, never through typed pointers, because a narrow-text slot of odd width
// shifts everything after it. Text slots hold a pointer-sized BSTR pointer (text
// preceded by a 4-byte byte length, as the string pool writes it); converted
// and ratio columns hold a 16-byte VARIANT slot. All O(1).
#pragma once

#include <cstdint>
#include <cstring>

#include "oledb/dbtype.h"

namespace lattisk {

inline constexpr std::uint32_t kIntSlotWidth = 4;
inline constexpr std::uint32_t kRealSlotWidth = 8;
inline constexpr std::uint32_t kBstrSlotWidth = sizeof(const char16_t*);
inline constexpr std::uint32_t kVariantSlotWidth = 16;
// A per-processor slot of a CPU join holds a real after its event column.
inline constexpr std::uint32_t kProcessorSlotWidth = 8;

using VARTYPE_ = std::uint16_t;
inline constexpr VARTYPE_ kVtEmpty = 0;
inline constexpr VARTYPE_ kVtI4 = 3;
inline constexpr VARTYPE_ kVtR8 = 5;
inline constexpr VARTYPE_ kVtBstr = 8;
inline constexpr VARTYPE_ kVtUi4 = 19;

// The VARIANT record as it lies in a row: type, three reserved words, value.
struct VariantSlot {
  VARTYPE_ vt = kVtEmpty;
  std::uint16_t reserved1 = 0, reserved2 = 0, reserved3 = 0;
  union {
    std::int32_t lVal;
    std::uint32_t ulVal;
    double dblVal;
    const char16_t* bstrVal;
    std::uint64_t bits = 0;
  };
};
static_assert(sizeof(VariantSlot) == kVariantSlotWidth);
static_assert(offsetof(VariantSlot, dblVal) == 8);

template <class T>
inline T LoadSlot(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline void StoreSlot(unsigned char* p, const T& v) {
  std::memcpy(p, &v, sizeof v);
}

// Byte length stored before the text of a BSTR-layout string.
inline std::uint32_t BstrByteLength(const char16_t* text) {
  if (!text) return 0;
  std::uint32_t len;
  std::memcpy(&len, reinterpret_cast<const unsigned char*>(text) - 4, 4);
  return len;
}
inline std::u16string_view BstrView(const char16_t* text) {
  return text ? std::u16string_view(text, BstrByteLength(text) / 2) : std::u16string_view{};
}

}  // namespace lattisk
