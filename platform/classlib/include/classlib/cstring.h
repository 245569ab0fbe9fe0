// CString: the class library's 8-bit string (UTF-8 bytes; case operations
// fold ASCII only), with the operations the system's code calls.
//
// Value semantics over std::string; every operation is linear in the text.
// Indexes are byte positions; Find answers -1 when nothing is found; Mid,
// Left and Right clamp out-of-range counts instead of failing. GetBuffer
// hands out the text's own storage (at least the asked length plus a
// terminator) until ReleaseBuffer fixes the length. Pass a CString to a
// printf-style argument list as (LPCTSTR)s.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "base/types.h"
#include "oleaut/bstr.h"
#include "window/winuser.h"  // LoadString is spelled as the platform spells it

using TCHAR = char;
using LPTSTR = char*;
using LPCTSTR = const char*;
#ifndef _T
#define _T(x) x
#endif

class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString(LPCTSTR text) : s_(text ? text : "") {}  // NOLINT: implicit, as callers expect
  CString(LPCTSTR text, int length)
      : s_(text ? std::string(text, static_cast<std::size_t>(length > 0 ? length : 0)) : "") {}
  CString(char c, int repeat = 1) : s_(static_cast<std::size_t>(repeat > 0 ? repeat : 0), c) {}
  CString(std::string_view text) : s_(text) {}    // NOLINT
  CString(const std::string& text) : s_(text) {}  // NOLINT
  // OLE text (UTF-16, a BSTR too) converted to UTF-8; null is "".
  CString(const OLECHAR* wide);  // NOLINT
  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(LPCTSTR text) {
    s_ = text ? text : "";
    return *this;
  }
  CString& operator=(char c) {
    s_.assign(1, c);
    return *this;
  }

  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  char GetAt(int i) const { return (i >= 0 && i < GetLength()) ? s_[static_cast<std::size_t>(i)] : '\0'; }
  void SetAt(int i, char c) {
    if (i >= 0 && i < GetLength()) s_[static_cast<std::size_t>(i)] = c;
  }
  char operator[](int i) const { return GetAt(i); }
  operator LPCTSTR() const { return s_.c_str(); }  // NOLINT
  LPCTSTR GetString() const { return s_.c_str(); }
  const std::string& str() const { return s_; }
  std::string_view view() const { return s_; }

  CString& operator+=(const CString& o) {
    s_ += o.s_;
    return *this;
  }
  CString& operator+=(LPCTSTR o) {
    if (o) s_ += o;
    return *this;
  }
  CString& operator+=(char c) {
    s_ += c;
    return *this;
  }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, LPCTSTR b) { return CString(a.s_ + (b ? b : "")); }
  friend CString operator+(LPCTSTR a, const CString& b) { return CString((a ? a : "") + b.s_); }
  friend CString operator+(const CString& a, char c) { return CString(a.s_ + c); }
  friend CString operator+(char c, const CString& b) { return CString(std::string(1, c) + b.s_); }

  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, LPCTSTR b) { return a.s_ == (b ? b : ""); }
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }
  friend bool operator>(const CString& a, const CString& b) { return a.s_ > b.s_; }
  friend bool operator<=(const CString& a, const CString& b) { return a.s_ <= b.s_; }
  friend bool operator>=(const CString& a, const CString& b) { return a.s_ >= b.s_; }

  // <0, 0, >0 by bytes, or by ASCII-folded bytes.
  int Compare(LPCTSTR other) const;
  int CompareNoCase(LPCTSTR other) const;
  int Collate(LPCTSTR other) const { return Compare(other); }
  int CollateNoCase(LPCTSTR other) const { return CompareNoCase(other); }

  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanIncluding(LPCTSTR set) const;
  CString SpanExcluding(LPCTSTR set) const;

  void MakeUpper();
  void MakeLower();
  void MakeReverse();
  // Number of replacements made.
  int Replace(char from, char to);
  int Replace(LPCTSTR from, LPCTSTR to);
  int Remove(char c);
  // New length.
  int Insert(int index, char c);
  int Insert(int index, LPCTSTR text);
  int Delete(int index, int count = 1);

  void TrimLeft();
  void TrimLeft(char c);
  void TrimLeft(LPCTSTR set);
  void TrimRight();
  void TrimRight(char c);
  void TrimRight(LPCTSTR set);
  void Trim() {
    TrimRight();
    TrimLeft();
  }

  int Find(char c, int start = 0) const;
  int Find(LPCTSTR text, int start = 0) const;
  int ReverseFind(char c) const;
  int FindOneOf(LPCTSTR set) const;

  void Format(LPCTSTR format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(LPCTSTR format, va_list args);
  void AppendFormat(LPCTSTR format, ...) __attribute__((format(printf, 2, 3)));

  // Storage for at least `minLength` characters plus a terminator.
  LPTSTR GetBuffer(int minLength = 0);
  LPTSTR GetBufferSetLength(int length);
  // Fixes the length: the given one, or up to the first terminator (-1).
  void ReleaseBuffer(int newLength = -1);
  void FreeExtra() { s_.shrink_to_fit(); }

  // A new BSTR of the text (UTF-16) that the caller frees.
  BSTR AllocSysString() const;
  // Replaces *bstr (freeing the old one) with the text; answers the new one.
  BSTR SetSysString(BSTR* bstr) const;

  // The string of that id from the current resource module, then from the
  // other modules of the resource chain (see classlib/module.h). False (and
  // the text left as it was) when no module has it.
  bool LoadString(UINT id);

 private:
  std::string s_;
};

template <>
struct std::hash<CString> {
  std::size_t operator()(const CString& s) const noexcept { return std::hash<std::string>{}(s.str()); }
};
