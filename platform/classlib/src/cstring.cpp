// CString operations. Case folding and white space are ASCII, as the
// class library's single-byte behaviour for the texts this system uses.
#include "classlib/cstring.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/text.h"

namespace {
// Compares characters directly, so the result does not depend on the locale and bytes above 127
// are not white space.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

// The text is held as UTF-8, so lengths and indexes count bytes: the single UTF-16 unit U+00E9
// becomes two. Null gives an empty string.
CString::CString(const OLECHAR* wide) : s_(wide ? Utf16ToUtf8(std::u16string_view(wide, Utf16Length(wide))) : "") {}

BSTR CString::AllocSysString() const { return oleaut::AllocBstrUtf8(s_); }

// Frees the string that *bstr held, so it must be null or a valid BSTR on entry. The returned
// pointer is the one stored in *bstr, not a second copy, and must be freed once only.
BSTR CString::SetSysString(BSTR* bstr) const {
  if (!bstr) return nullptr;
  BSTR fresh = AllocSysString();
  SysFreeString(*bstr);
  *bstr = fresh;
  return fresh;
}

// Null compares as empty text. std::string promises only the sign of its result, so it is reduced
// to -1, 0 or 1.
int CString::Compare(LPCTSTR other) const {
  int r = s_.compare(other ? other : "");
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(LPCTSTR other) const {
  int r = ::CompareNoCase(s_, other ? other : "");
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// A negative start is moved to 0 without shortening the count: Mid(-2, 3) of "abcde" is "abc". A
// start at or past the end answers empty before substr, which throws for a start past the end;
// substr itself cuts a count that is too long.
CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first >= GetLength()) return CString();
  return CString(s_.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  if (count <= 0) return CString();
  // Also keeps the subtraction below from wrapping around when count exceeds the size.
  if (count >= GetLength()) return *this;
  return CString(s_.substr(s_.size() - static_cast<std::size_t>(count)));
}

// Takes the leading run of characters found in the set: "123abc" with "0123456789" gives "123". A
// null set acts as an empty one, so this answers empty, whereas SpanExcluding then stops only at
// the first zero byte or the end.
CString CString::SpanIncluding(LPCTSTR set) const {
  return Left(static_cast<int>(std::strspn(s_.c_str(), set ? set : "")));
}

CString CString::SpanExcluding(LPCTSTR set) const {
  return Left(static_cast<int>(std::strcspn(s_.c_str(), set ? set : "")));
}

void CString::MakeUpper() { s_ = AsciiUpper(s_); }
void CString::MakeLower() { s_ = AsciiLower(s_); }
void CString::MakeReverse() { std::reverse(s_.begin(), s_.end()); }

int CString::Replace(char from, char to) {
  int n = 0;
  for (auto& c : s_)
    if (c == from) {
      c = to;
      ++n;
    }
  return n;
}

// Builds the result apart from s_ and continues after each hit in the old text, so inserted text
// is not searched again. Replacing "aa" by "b" in "aaa" makes one hit and gives "ba". As s_ stays
// unchanged until the end, either argument may point into this string.
int CString::Replace(LPCTSTR from, LPCTSTR to) {
  // An empty search text would match at every position without moving forward, and the loop would
  // not end.
  if (!from || !*from) return 0;
  std::string_view f(from), t(to ? to : "");
  std::string out;
  int n = 0;
  std::size_t pos = 0;
  for (;;) {
    auto hit = s_.find(f, pos);
    if (hit == std::string::npos) break;
    out.append(s_, pos, hit - pos);
    out += t;
    pos = hit + f.size();
    ++n;
  }
  if (n) {
    out.append(s_, pos, std::string::npos);
    s_ = std::move(out);
  }
  return n;
}

int CString::Remove(char c) {
  auto n = std::erase(s_, c);
  return static_cast<int>(n);
}

int CString::Insert(int index, char c) {
  // An index outside the text inserts at the nearer end instead of failing.
  index = std::clamp(index, 0, GetLength());
  s_.insert(s_.begin() + index, c);
  return GetLength();
}

int CString::Insert(int index, LPCTSTR text) {
  index = std::clamp(index, 0, GetLength());
  if (text) s_.insert(static_cast<std::size_t>(index), text);
  return GetLength();
}

int CString::Delete(int index, int count) {
  if (index < 0) index = 0;
  // The index is checked because erase throws past the end; a count reaching beyond the end
  // removes just what is left.
  if (count > 0 && index < GetLength()) s_.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
  return GetLength();
}

void CString::TrimLeft() {
  std::size_t i = 0;
  while (i < s_.size() && IsSpace(s_[i])) ++i;
  s_.erase(0, i);
}
void CString::TrimLeft(char c) {
  std::size_t i = 0;
  while (i < s_.size() && s_[i] == c) ++i;
  s_.erase(0, i);
}
void CString::TrimLeft(LPCTSTR set) {
  if (!set) return;
  s_.erase(0, std::min(s_.size(), std::strspn(s_.c_str(), set)));
}
void CString::TrimRight() {
  while (!s_.empty() && IsSpace(s_.back())) s_.pop_back();
}
void CString::TrimRight(char c) {
  while (!s_.empty() && s_.back() == c) s_.pop_back();
}
void CString::TrimRight(LPCTSTR set) {
  if (!set) return;
  while (!s_.empty() && std::strchr(set, s_.back()) && s_.back() != '\0') s_.pop_back();
}

int CString::Find(char c, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  auto p = s_.find(c, static_cast<std::size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(LPCTSTR text, int start) const {
  // A start equal to the length is allowed here, unlike in the search for a character, so empty
  // text is found at the end: Find("", 3) in "abc" is 3.
  if (!text || start < 0 || start > GetLength()) return -1;
  auto p = s_.find(text, static_cast<std::size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char c) const {
  auto p = s_.rfind(c);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(LPCTSTR set) const {
  if (!set || !*set) return -1;
  auto p = s_.find_first_of(set);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

// Formats twice, first to measure and then to write. The first pass uses up its argument list,
// hence the copy. The caller ends args and must not read from it again. A null format or a
// formatting error leaves the string empty.
void CString::FormatV(LPCTSTR format, va_list args) {
  if (!format) {
    s_.clear();
    return;
  }
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    s_.clear();
    return;
  }
  // The measured length leaves out the terminator: 42 with "%d" gives 2 and needs 3 bytes. Writing
  // to a separate buffer lets an argument point to this string's own text.
  std::vector<char> buf(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  s_.assign(buf.data(), static_cast<std::size_t>(n));
}

void CString::Format(LPCTSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::AppendFormat(LPCTSTR format, ...) {
  CString more;
  va_list args;
  va_start(args, format);
  more.FormatV(format, args);
  va_end(args);
  s_ += more.s_;
}

// Growing fills with zero bytes, and GetLength counts them until ReleaseBuffer. With "abc",
// GetBuffer(10) makes the length 10; after "hello" and its terminator are written,
// ReleaseBuffer(-1) brings it to 5. A later change to the string may invalidate the pointer.
LPTSTR CString::GetBuffer(int minLength) {
  if (minLength > GetLength()) s_.resize(static_cast<std::size_t>(minLength));
  return s_.data();
}

LPTSTR CString::GetBufferSetLength(int length) {
  s_.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return s_.data();
}

// A negative length means up to the first zero byte. The cap at the current length means this can
// shorten the text but not extend it.
void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) newLength = static_cast<int>(std::strlen(s_.c_str()));
  s_.resize(static_cast<std::size_t>(std::min(newLength, GetLength())));
}
