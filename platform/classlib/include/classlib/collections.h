// The class library's collections: arrays, doubly linked lists and hash
// maps, as templates with the named instantiations the system's code uses
// (CStringArray, CPtrList, CMapStringToPtr...).
//
// Arrays: contiguous, GetAt/SetAt by index (an index out of range is a caller
// fault, checked by assert-style clamping: reads answer a default value and
// writes are ignored rather than corrupting memory). Lists: POSITION is a
// node pointer, stable until that node is removed. Maps: chained hash table;
// the block size argument of the constructors is accepted and ignored;
// iteration order is bucket order. All operations are O(1) amortised except
// searches (O(n)) and array inserts/removals (O(n)).
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "base/text.h"
#include "classlib/cstring.h"
#include "classlib/object.h"

// Implements growable arrays, doubly linked lists and hash maps as templates, with thin named
// classes that fix their element and argument types. The array wraps a std::vector; the list and
// the map allocate one node per entry, own the nodes and free them in RemoveAll, which their
// destructors call. Node types derive from this empty struct, so a POSITION casts straight back to
// its node. A walk passes its position to a Get call, which advances it before returning. Pointer
// elements are plain values: the objects they point to are not deleted.
struct __POSITION {};
using POSITION = __POSITION*;
// Marks a map walk that has not reached a node yet. It must not be dereferenced, and it differs
// from null, which means the walk is over.
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(-1))

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  INT_PTR GetSize() const { return static_cast<INT_PTR>(v_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return v_.empty(); }
  // A negative size counts as 0 and the second argument is ignored. Elements added by growing are
  // value-initialised, so numbers and pointers start at zero.
  void SetSize(INT_PTR n, INT_PTR = -1) { v_.resize(static_cast<std::size_t>(n > 0 ? n : 0)); }
  void RemoveAll() { v_.clear(); }
  void FreeExtra() { v_.shrink_to_fit(); }
  TYPE GetAt(INT_PTR i) const { return Valid(i) ? v_[static_cast<std::size_t>(i)] : TYPE(); }
  void SetAt(INT_PTR i, ARG_TYPE e) {
    if (Valid(i)) v_[static_cast<std::size_t>(i)] = e;
  }
  // Unlike GetAt, this hands out a reference and has no default to offer: an index out of range
  // throws std::out_of_range, a negative one too, because it converts to a huge size_t. operator[]
  // behaves the same.
  TYPE& ElementAt(INT_PTR i) { return v_.at(static_cast<std::size_t>(i)); }
  const TYPE& ElementAt(INT_PTR i) const { return v_.at(static_cast<std::size_t>(i)); }
  TYPE& operator[](INT_PTR i) { return ElementAt(i); }
  const TYPE& operator[](INT_PTR i) const { return ElementAt(i); }
  TYPE* GetData() { return v_.data(); }
  const TYPE* GetData() const { return v_.data(); }
  void SetAtGrow(INT_PTR i, ARG_TYPE e) {
    if (i < 0) return;
    // Fills the gap with default elements: with 2 elements, index 5 resizes to 6 before the write.
    if (i >= GetSize()) v_.resize(static_cast<std::size_t>(i) + 1);
    v_[static_cast<std::size_t>(i)] = e;
  }
  INT_PTR Add(ARG_TYPE e) {
    v_.push_back(e);
    return GetSize() - 1;
  }
  INT_PTR Append(const CArray& other) {
    INT_PTR at = GetSize();
    v_.insert(v_.end(), other.v_.begin(), other.v_.end());
    return at;
  }
  void Copy(const CArray& other) { v_ = other.v_; }
  void InsertAt(INT_PTR i, ARG_TYPE e, INT_PTR count = 1) {
    if (i < 0 || count <= 0) return;
    // An index past the end pads first: with 2 elements, inserting one at 5 resizes to 5 and ends
    // with 6.
    if (i > GetSize()) v_.resize(static_cast<std::size_t>(i));
    v_.insert(v_.begin() + i, static_cast<std::size_t>(count), e);
  }
  void RemoveAt(INT_PTR i, INT_PTR count = 1) {
    if (i < 0 || count <= 0 || i >= GetSize()) return;
    // Clips the range to the end: with 5 elements, i = 3 and count = 10 give end = 5, so elements
    // 3 and 4 go.
    INT_PTR end = std::min(GetSize(), i + count);
    v_.erase(v_.begin() + i, v_.begin() + end);
  }

 private:
  bool Valid(INT_PTR i) const { return i >= 0 && i < GetSize(); }
  std::vector<TYPE> v_;
};

class CStringArray : public CArray<CString, LPCTSTR> {};
class CPtrArray : public CArray<void*, void*> {};
class CObArray : public CArray<CObject*, CObject*> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CWordArray : public CArray<WORD, WORD> {};
class CByteArray : public CArray<BYTE, BYTE> {};

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
  // The base has no virtual destructor, so a node must be deleted as a Node, not through a
  // POSITION.
  struct Node : __POSITION {
    Node* next = nullptr;
    Node* prev = nullptr;
    TYPE data{};
  };

 public:
  explicit CList(INT_PTR = 10) {}
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return count_; }
  INT_PTR GetSize() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  // The list must not be empty, as head_ is null then; the same holds for GetTail, RemoveHead and
  // RemoveTail.
  TYPE& GetHead() { return head_->data; }
  const TYPE& GetHead() const { return head_->data; }
  TYPE& GetTail() { return tail_->data; }
  const TYPE& GetTail() const { return tail_->data; }

  POSITION AddHead(ARG_TYPE e) { return Link(New(e), nullptr, head_); }
  POSITION AddTail(ARG_TYPE e) { return Link(New(e), tail_, nullptr); }
  void AddTail(CList* other) {
    for (POSITION p = other->GetHeadPosition(); p;) AddTail(other->GetNext(p));
  }
  TYPE RemoveHead() {
    // Taken out first because Unlink deletes the node.
    TYPE v = head_->data;
    Unlink(head_);
    return v;
  }
  TYPE RemoveTail() {
    TYPE v = tail_->data;
    Unlink(tail_);
    return v;
  }
  POSITION InsertBefore(POSITION pos, ARG_TYPE e) {
    if (!pos) return AddHead(e);
    Node* n = N(pos);
    return Link(New(e), n->prev, n);
  }
  POSITION InsertAfter(POSITION pos, ARG_TYPE e) {
    if (!pos) return AddTail(e);
    Node* n = N(pos);
    return Link(New(e), n, n->next);
  }
  void RemoveAll() {
    while (head_) Unlink(head_);
  }
  void RemoveAt(POSITION pos) {
    if (pos) Unlink(N(pos));
  }

  POSITION GetHeadPosition() const { return head_; }
  POSITION GetTailPosition() const { return tail_; }
  TYPE& GetNext(POSITION& pos) {
    Node* n = N(pos);
    // pos moves on before the element is returned, so the caller may remove that element and
    // continue the walk.
    pos = n->next;
    return n->data;
  }
  const TYPE& GetNext(POSITION& pos) const {
    Node* n = N(pos);
    pos = n->next;
    return n->data;
  }
  TYPE& GetPrev(POSITION& pos) {
    Node* n = N(pos);
    pos = n->prev;
    return n->data;
  }
  TYPE& GetAt(POSITION pos) { return N(pos)->data; }
  const TYPE& GetAt(POSITION pos) const { return N(pos)->data; }
  void SetAt(POSITION pos, ARG_TYPE e) { N(pos)->data = e; }
  POSITION Find(ARG_TYPE e, POSITION after = nullptr) const {
    // Passing the previous match as `after` resumes the search behind it, so repeated calls find
    // duplicates.
    for (Node* n = after ? N(after)->next : head_; n; n = n->next)
      if (n->data == e) return n;
    return nullptr;
  }
  POSITION FindIndex(INT_PTR index) const {
    if (index < 0) return nullptr;
    // Index 2 steps twice from the head to the third node; an index past the end runs off the list
    // and gives null.
    Node* n = head_;
    while (n && index--) n = n->next;
    return n;
  }

 private:
  static Node* N(POSITION p) { return static_cast<Node*>(p); }
  static Node* New(ARG_TYPE e) { return new Node{{}, nullptr, nullptr, TYPE(e)}; }
  // Joins the node between two neighbours. A null prev makes it the new head and a null next the
  // new tail, so in an empty list it becomes both.
  POSITION Link(Node* n, Node* prev, Node* next) {
    n->prev = prev;
    n->next = next;
    if (prev)
      prev->next = n;
    else
      head_ = n;
    if (next)
      next->prev = n;
    else
      tail_ = n;
    ++count_;
    return n;
  }
  void Unlink(Node* n) {
    if (n->prev)
      n->prev->next = n->next;
    else
      head_ = n->next;
    if (n->next)
      n->next->prev = n->prev;
    else
      tail_ = n->prev;
    --count_;
    delete n;
  }
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  INT_PTR count_ = 0;
};

class CPtrList : public CList<void*, void*> {
 public:
  explicit CPtrList(INT_PTR block = 10) : CList(block) {}
};
class CObList : public CList<CObject*, CObject*> {
 public:
  explicit CObList(INT_PTR block = 10) : CList(block) {}
};
class CStringList : public CList<CString, LPCTSTR> {
 public:
  explicit CStringList(INT_PTR block = 10) : CList(block) {}
};

template <class KEY>
inline UINT HashKey(const KEY& key) {
  // Drops the low four bits, so integer keys 0 to 15 all hash to 0 and share a chain.
  return static_cast<UINT>(static_cast<DWORD_PTR>(key) >> 4);
}
template <>
inline UINT HashKey<CString>(const CString& key) {
  UINT h = 0;
  // Multiplies by 33 and adds the byte: "ab" gives 97 * 33 + 98 = 3299, which is bucket 1 of 17.
  // Overflow wraps, as UINT is unsigned.
  for (char c : key.view()) h = (h << 5) + h + static_cast<BYTE>(c);
  return h;
}
template <>
inline UINT HashKey<void*>(void* const& key) {
  return static_cast<UINT>(reinterpret_cast<DWORD_PTR>(key) >> 4);
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
  struct Assoc : __POSITION {
    Assoc* next = nullptr;
    // Kept so that a walk can find the node's bucket without hashing the key again.
    UINT hash = 0;
    KEY key{};
    VALUE value{};
  };

 public:
  explicit CMap(INT_PTR = 10) {}
  CMap(const CMap&) = delete;
  CMap& operator=(const CMap&) = delete;
  ~CMap() override { RemoveAll(); }

  INT_PTR GetCount() const { return count_; }
  INT_PTR GetSize() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  void InitHashTable(UINT size, bool = true) {
    // Only an empty map may change its table, because assign overwrites the chain heads and the
    // bucket count decides where a key is looked up.
    if (count_ == 0 && size > 0) buckets_.assign(size, nullptr);
  }
  UINT GetHashTableSize() const { return static_cast<UINT>(buckets_.size()); }

  bool Lookup(ARG_KEY key, VALUE& out) const {
    Assoc* a = Get(key);
    if (!a) return false;
    out = a->value;
    return true;
  }
  VALUE& operator[](ARG_KEY key) {
    if (Assoc* a = Get(key)) return a->value;
    // The table is made on the first insertion and does not grow with the entries; a large map
    // needs InitHashTable beforehand to keep its chains short.
    if (buckets_.empty()) buckets_.assign(17, nullptr);
    UINT h = HashKey<KEY>(KEY(key));
    auto* a = new Assoc;
    a->hash = h;
    a->key = KEY(key);
    a->value = VALUE();
    a->next = buckets_[h % buckets_.size()];
    buckets_[h % buckets_.size()] = a;
    ++count_;
    return a->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
  bool RemoveKey(ARG_KEY key) {
    if (buckets_.empty()) return false;
    UINT h = HashKey<KEY>(KEY(key));
    // p points at the link that leads to the node, so removing the first node of a bucket needs no
    // special case.
    for (Assoc** p = &buckets_[h % buckets_.size()]; *p; p = &(*p)->next)
      if ((*p)->key == KEY(key)) {
        Assoc* dead = *p;
        *p = dead->next;
        delete dead;
        --count_;
        return true;
      }
    return false;
  }
  void RemoveAll() {
    for (auto& b : buckets_)
      while (b) {
        Assoc* n = b->next;
        delete b;
        b = n;
      }
    count_ = 0;
  }
  POSITION GetStartPosition() const { return count_ ? BEFORE_START_POSITION : nullptr; }
  void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const {
    Assoc* a;
    if (pos == BEFORE_START_POSITION) {
      a = FirstFrom(0);
    } else {
      a = static_cast<Assoc*>(pos);
    }
    if (!a) {
      pos = nullptr;
      return;
    }
    key = a->key;
    value = a->value;
    // The next node is found before returning, so the entry just delivered may be removed;
    // removing the one pos now refers to would leave it dangling. When a chain ends, the search
    // goes on from the following bucket.
    Assoc* next = a->next ? a->next : FirstFrom(a->hash % buckets_.size() + 1);
    pos = next;
  }

 private:
  Assoc* FirstFrom(std::size_t bucket) const {
    for (std::size_t i = bucket; i < buckets_.size(); ++i)
      if (buckets_[i]) return buckets_[i];
    return nullptr;
  }
  Assoc* Get(ARG_KEY key) const {
    if (buckets_.empty()) return nullptr;
    // KEY(key) converts the argument to the stored type, so a string map hashes and compares text,
    // not pointer addresses.
    UINT h = HashKey<KEY>(KEY(key));
    for (Assoc* a = buckets_[h % buckets_.size()]; a; a = a->next)
      if (a->key == KEY(key)) return a;
    return nullptr;
  }
  std::vector<Assoc*> buckets_;
  INT_PTR count_ = 0;
};

class CMapStringToPtr : public CMap<CString, LPCTSTR, void*, void*> {
 public:
  explicit CMapStringToPtr(INT_PTR block = 10) : CMap(block) {}
};
class CMapStringToOb : public CMap<CString, LPCTSTR, CObject*, CObject*> {
 public:
  explicit CMapStringToOb(INT_PTR block = 10) : CMap(block) {}
};
class CMapStringToString : public CMap<CString, LPCTSTR, CString, LPCTSTR> {
 public:
  explicit CMapStringToString(INT_PTR block = 10) : CMap(block) {}
};
class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
 public:
  explicit CMapPtrToPtr(INT_PTR block = 10) : CMap(block) {}
};
class CMapPtrToWord : public CMap<void*, void*, WORD, WORD> {
 public:
  explicit CMapPtrToWord(INT_PTR block = 10) : CMap(block) {}
};
// WORD keys take the general shifting hash: 0x100 to 0x10F all give 0x10, so sixteen neighbouring
// keys share one chain.
class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {
 public:
  explicit CMapWordToPtr(INT_PTR block = 10) : CMap(block) {}
};
class CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*> {
 public:
  explicit CMapWordToOb(INT_PTR block = 10) : CMap(block) {}
};
