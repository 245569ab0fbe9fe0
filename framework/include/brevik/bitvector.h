// SFBitVector: a growable set of bits in 32-bit words (bit i in word i / 32
// at bit i % 32). Setting a bit past the size grows the size to cover it
// (past the capacity the storage grows too); new bits take the default
// value. Counts are int, so vectors of any size keep every bit.
#pragma once

#include <vector>

#include "base/types.h"

class SFBitVector {
 public:
  SFBitVector() = default;
  SFBitVector(int n, int value);
  SFBitVector(const SFBitVector&) = default;
  SFBitVector& operator=(const SFBitVector&) = default;
  ~SFBitVector() = default;

  // n bits of the value (only for n > 0, replacing what was there).
  void Init(int n, int value);
  void Clear();
  void Reset(int value);
  SFBitVector& operator+=(int i);
  SFBitVector& operator-=(int i);
  int operator==(int i) const;
  int operator!=(int i) const { return (*this == i) == 0; }
  // Capacity in bits (word count x 32).
  int GetSize() const { return m_nCapacity; }
  // Size in bits.
  int GetNumOfElement() const { return m_nSize; }
  int GetWordCount() const { return static_cast<int>(m_words.size()); }

  static int GetIndex(int i) { return i / 32; }
  static int GetOffset(int i) { return i % 32; }

 private:
  void GrowStorage(int i);
  int m_nDefault = 0;
  int m_nCapacity = 0;
  int m_nSize = 0;
  std::vector<DWORD> m_words;
};
