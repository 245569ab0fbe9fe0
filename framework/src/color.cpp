// The colour broker and its handles.
#include "brevik/color.h"

namespace sfColor {

// Hands out palette colours by name, so that handles asking for the same name share one counted
// assignment. A handle points straight at its assignment and broker; copying it adds a use, and
// destroying or reassigning it gives the use back through Release. When the last use goes, name
// and slot are noted in a ring, from which a returning name can get its old colour again if the
// slot is unused.
SFColorBroker* SFColorBroker::m_pInstance = nullptr;

SFColor::SFColor(CString name) { SFColorBroker::Instance()->GetColor(&name, *this); }

SFColor::SFColor(const SFColor& other) { *this = other; }

SFColor& SFColor::operator=(const SFColor& other) {
  if (this == &other) return *this;  // releasing first would lose the colour
  // When both handles share an assignment, other still holds a use, so the count is at least 2 and
  // this release cannot erase the entry about to be copied.
  if (m_pBroker) m_pBroker->Release(this);
  if (!other.m_pBroker) {
    m_Color = kNoColor;
    m_pBroker = nullptr;
    m_pAssignment = nullptr;
  } else {
    other.m_pBroker->MakeCopy(this, &other);
  }
  return *this;
}

SFColor::~SFColor() {
  if (m_pBroker) m_pBroker->Release(this);
}

SFColorBroker* SFColorBroker::Instance() {
  if (!m_pInstance) m_pInstance = new SFColorBroker;
  return m_pInstance;
}

void SFColorBroker::Destroy() {
  delete m_pInstance;
  m_pInstance = nullptr;
}

SFColorBroker::~SFColorBroker() {
  if (m_pInstance == this) m_pInstance = nullptr;
}

SFColorBroker::SFColorBroker(const SFColorBroker& other) { CopyFrom(other); }

SFColorBroker& SFColorBroker::operator=(const SFColorBroker& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

void SFColorBroker::CopyFrom(const SFColorBroker& other) {
  m_Assignments = other.m_Assignments;
  m_Index.clear();
  // The index holds iterators into the list, so it is rebuilt over the new list; copied ones would
  // point into other's.
  for (auto it = m_Assignments.begin(); it != m_Assignments.end(); ++it) m_Index.emplace(it->m_strName, it);
  std::copy(std::begin(other.m_SlotUse), std::end(other.m_SlotUse), m_SlotUse);
  m_nFallback = other.m_nFallback;
  m_nLastSlot = other.m_nLastSlot;
  for (int i = 0; i < kRingSize; ++i) {
    m_RingNames[i] = other.m_RingNames[i];
    m_RingSlots[i] = other.m_RingSlots[i];
  }
  m_nRingPosition = other.m_nRingPosition;
}

// The handle is allocated here and passes to the caller, whose delete gives the use back.
SFColor* SFColorBroker::GetColor(CString* name) {
  auto* handle = new SFColor;
  GetColor(name, *handle);
  return handle;
}

SFColor* SFColorBroker::GetColor(const char* name) {
  CString text(name);
  return GetColor(&text);
}

void SFColorBroker::GetColor(CString* name, SFColor& handle) {
  Release(&handle);
  if (!name) return;
  if (!FindObject(name, handle)) RegisterObject(name, handle, -1);
}

void SFColorBroker::GetColor(const char* name, SFColor& handle) {
  CString text(name);
  GetColor(&text, handle);
}

bool SFColorBroker::GetNewColor(int* slot) {
  int s = m_nLastSlot + 1;
  // If the last slot is 5, the search tries 6 upward, wraps to 0 and ends on reaching 5, which is
  // not itself tested.
  while (s != m_nLastSlot) {
    if (s >= kPaletteSize) {
      s = 0;
      continue;
    }
    if (IsColorAvailable(s)) {
      m_nLastSlot = s;
      *slot = s;
      return true;
    }
    ++s;
  }
  return false;
}

void SFColorBroker::AssignNextColor(int* slot) {
  if (!GetNewColor(slot)) {
    // With no slot found, names share colours in rotation; the reset comes at kPaletteSize - 1
    // because the increment would otherwise step past the palette.
    if (m_nFallback >= kPaletteSize - 1) m_nFallback = 0;
    *slot = ++m_nFallback;
  }
  ++m_SlotUse[*slot];
}

void SFColorBroker::RegisterObject(CString* name, SFColor& handle, int slot) {
  if (slot == -1)
    AssignNextColor(&slot);
  else
    ++m_SlotUse[slot];
  m_Assignments.push_front(structObjDesc{*name, 1, slot});
  m_Index[*name] = m_Assignments.begin();
  handle.m_Color = kPalette[slot];
  handle.m_pBroker = this;
  handle.m_pAssignment = &m_Assignments.front();
}

bool SFColorBroker::FindObject(CString* name, SFColor& handle) {
  // A live assignment wins over the ring, so a name never gets two colours.
  auto it = m_Index.find(*name);
  if (it != m_Index.end()) {
    structObjDesc& entry = *it->second;
    handle.m_Color = kPalette[entry.m_nSlot];
    handle.m_pBroker = this;
    handle.m_pAssignment = &entry;
    ++entry.m_nUseCount;
    // m_SlotUse counts handles per slot across names, m_nUseCount per name; both must change
    // together, since names can share a slot.
    ++m_SlotUse[entry.m_nSlot];
    return true;
  }
  return ReuseLastRemovedColorAssignment(name, handle);
}

bool SFColorBroker::ReuseLastRemovedColorAssignment(CString* name, SFColor& handle) {
  for (int i = 0; i < kRingSize; ++i) {
    if (m_RingSlots[i] == -1 || !(m_RingNames[i] == *name)) continue;
    const int slot = m_RingSlots[i];
    // The name has no live assignment here, so a use means another name holds the slot; the
    // remembered pair is dropped and GetColor assigns a new slot.
    if (m_SlotUse[slot] != 0) {
      m_RingNames[i].Empty();
      m_RingSlots[i] = -1;
      return false;
    }
    RegisterObject(name, handle, slot);
    return true;
  }
  return false;
}

void SFColorBroker::Release(SFColor* handle) {
  if (!handle) return;
  if (handle->m_pAssignment && handle->m_pBroker == this) {
    structObjDesc* entry = handle->m_pAssignment;
    const int slot = entry->m_nSlot;
    if (entry->m_nUseCount < 2) {
      CString name = entry->m_strName;
      RememberLastRemovedAssignment(name, slot);
      if (m_SlotUse[slot] > 0) --m_SlotUse[slot];
      auto it = m_Index.find(name);
      if (it != m_Index.end()) {
        // The list entry goes first because its iterator is stored in the index entry erased next.
        m_Assignments.erase(it->second);
        m_Index.erase(it);
      }
    } else {
      --entry->m_nUseCount;
      if (m_SlotUse[slot] > 0) --m_SlotUse[slot];
    }
  }
  handle->m_Color = kNoColor;
  handle->m_pBroker = nullptr;
  handle->m_pAssignment = nullptr;
}

void SFColorBroker::MakeCopy(SFColor* to, const SFColor* from) {
  to->m_Color = from->m_Color;
  to->m_pBroker = from->m_pBroker;
  to->m_pAssignment = from->m_pAssignment;
  if (to->m_pAssignment) {
    ++to->m_pAssignment->m_nUseCount;
    ++m_SlotUse[to->m_pAssignment->m_nSlot];
  }
}

void SFColorBroker::RememberLastRemovedAssignment(CString& name, int slot) {
  // The position rests at kRingSize once the last cell is filled and wraps here, so the oldest
  // entry is overwritten.
  int p = m_nRingPosition >= kRingSize ? 0 : m_nRingPosition;
  m_RingNames[p] = name;
  m_RingSlots[p] = slot;
  m_nRingPosition = p + 1;
}

}  // namespace sfColor
