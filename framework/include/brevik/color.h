// The colour broker: every name (an 8-bit text, compared byte by byte) gets a
// colour of a fixed 17-entry palette, the same in every window of the
// process while any SFColor handle holds it. Free slots are dealt round
// robin starting after the last one given (so slot 0 comes last); a full
// palette shares slots 1-16 in turn. When the last handle of a name goes the
// broker remembers (name, slot) in a ring of five, and the name gets its old
// slot back while nobody else uses it.
//
// Invariants: a live name has exactly one assignment; per slot, the use
// counts of its assignments add up to the slot's counter. Look-ups are a map
// find; the ring is scanned (five entries).
#pragma once

#include <functional>
#include <list>
#include <map>

#include "classlib/cstring.h"

namespace sfColor {

inline constexpr int kPaletteSize = 17;
inline constexpr COLORREF kPalette[kPaletteSize] = {0xFFFF80, 0xFF9999, 0x663399, 0x00FFFF, 0xBBBB44, 0x660066,
                                                    0x8080FF, 0xCC6600, 0xFFCCCC, 0x800000, 0xFF00FF, 0xFFFF00,
                                                    0x800080, 0x000080, 0x808000, 0xFF0000, 0x808080};
inline constexpr COLORREF kNoColor = 0xFFFFFFFF;
inline constexpr int kRingSize = 5;

struct structObjDesc {
  CString m_strName;
  int m_nUseCount;  // handles holding this assignment
  int m_nSlot;      // 0-16
};

class SFColorBroker;

class SFColor {
 public:
  SFColor() = default;
  explicit SFColor(CString name);
  SFColor(const SFColor& other);
  SFColor& operator=(const SFColor& other);
  ~SFColor();
  operator unsigned long() const { return m_Color; }  // NOLINT
  COLORREF GetRGB() const { return m_Color; }
  bool IsEmpty() const { return m_pBroker == nullptr; }

 protected:
  friend class SFColorBroker;
  SFColor(COLORREF color, SFColorBroker* broker, structObjDesc* assignment)
      : m_Color(color), m_pBroker(broker), m_pAssignment(assignment) {}
  COLORREF m_Color = kNoColor;
  SFColorBroker* m_pBroker = nullptr;
  structObjDesc* m_pAssignment = nullptr;  // an entry of the broker's list
};

class SFColorBroker {
 public:
  static SFColorBroker* Instance();
  static void Destroy();
  SFColorBroker(const SFColorBroker& other);
  SFColorBroker& operator=(const SFColorBroker& other);

  // A new handle owned by the caller.
  SFColor* GetColor(CString* name);
  SFColor* GetColor(const char* name);
  void GetColor(CString* name, SFColor& handle);
  void GetColor(const char* name, SFColor& handle);

  // State for checks and diagnostics.
  int GetSlotUseCount(int slot) const { return slot >= 0 && slot < kPaletteSize ? m_SlotUse[slot] : 0; }
  std::size_t GetAssignmentCount() const { return m_Assignments.size(); }
  const std::list<structObjDesc>& GetAssignments() const { return m_Assignments; }

  // Private in spirit: the handle's inline code calls these.
  bool IsColorAvailable(int slot) const { return m_SlotUse[slot] == 0; }
  bool GetNewColor(int* slot);
  void AssignNextColor(int* slot);
  bool FindObject(CString* name, SFColor& handle);
  void RegisterObject(CString* name, SFColor& handle, int slot);
  void Release(SFColor* handle);
  void MakeCopy(SFColor* to, const SFColor* from);
  void RememberLastRemovedAssignment(CString& name, int slot);
  bool ReuseLastRemovedColorAssignment(CString* name, SFColor& handle);

 private:
  SFColorBroker() = default;
  ~SFColorBroker();
  void CopyFrom(const SFColorBroker& other);
  static SFColorBroker* m_pInstance;

  std::map<CString, std::list<structObjDesc>::iterator, std::greater<CString>> m_Index;
  std::list<structObjDesc> m_Assignments;
  unsigned short m_SlotUse[kPaletteSize]{};
  int m_nFallback = 0;
  int m_nLastSlot = 0;
  CString m_RingNames[kRingSize];
  int m_RingSlots[kRingSize] = {-1, -1, -1, -1, -1};
  int m_nRingPosition = 0;
};

}  // namespace sfColor
