// SFBitVector.
#include "brevik/bitvector.h"

#include <algorithm>

namespace {
// Keeps a growable set of bits in 32-bit words: setting a bit past the end enlarges the vector,
// while clearing one out of range does nothing and reading one gives 0.
DWORD Fill(int value) { return value ? 0xFFFFFFFFu : 0u; }
int WordsFor(int bits) { return (bits + 31) / 32; }
}  // namespace

SFBitVector::SFBitVector(int n, int value) { Init(n, value); }

void SFBitVector::Init(int n, int value) {
  if (n <= 0) return;
  // Storage is rounded up to whole words: 33 bits take 2 words, so the capacity is 64 while the
  // size stays 33.
  m_words.assign(static_cast<std::size_t>(WordsFor(n)), Fill(value));
  m_nCapacity = static_cast<int>(m_words.size()) * 32;
  m_nSize = n;
  m_nDefault = value;
}

void SFBitVector::Clear() {
  m_words.clear();
  m_nDefault = m_nCapacity = m_nSize = 0;
}

void SFBitVector::Reset(int value) { std::fill(m_words.begin(), m_words.end(), Fill(value)); }

void SFBitVector::GrowStorage(int i) {
  // Added words carry the default value: growing a 33-bit vector for bit 70 makes 3 words, the
  // third filled with the default.
  std::vector<DWORD> grown(static_cast<std::size_t>(WordsFor(i + 1)), Fill(m_nDefault));
  std::copy(m_words.begin(), m_words.end(), grown.begin());
  m_words.swap(grown);
  m_nCapacity = static_cast<int>(m_words.size()) * 32;
}

SFBitVector& SFBitVector::operator+=(int i) {
  if (i < 0) return *this;
  if (i >= m_nCapacity) GrowStorage(i);
  m_words[static_cast<std::size_t>(GetIndex(i))] |= 1u << GetOffset(i);
  // A bit set past the size extends the size, or it could not be read back.
  if (i >= m_nSize) m_nSize = i + 1;
  return *this;
}

SFBitVector& SFBitVector::operator-=(int i) {
  if (i >= 0 && i < m_nSize) m_words[static_cast<std::size_t>(GetIndex(i))] &= ~(1u << GetOffset(i));
  return *this;
}

int SFBitVector::operator==(int i) const {
  if (i < 0 || i >= m_nSize) return 0;
  return (m_words[static_cast<std::size_t>(GetIndex(i))] >> GetOffset(i)) & 1u ? 1 : 0;
}
