// Storages: a tree of named streams and sub-storages in memory, optionally
// backed by a file of this layer's own format.
//
// File format (little-endian):
//   "PELSTG1\n"                              8-byte signature
//   node := kind:u8 (1 storage, 2 stream)
//           nameLength:u16, name: UTF-16 code units
//           storage: clsid:16 bytes, stateBits:u32, count:u32, count nodes
//           stream:  size:u64, size bytes
// The root is a storage node with an empty name. In direct mode a tree opened
// from a file is written back when its last storage or stream is released. Nesting is limited to 64
// levels, and every count and size is checked against the bytes left, so a
// damaged file gives STG_E_INVALIDHEADER instead of a huge allocation.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "com/enumerator.h"
#include "com/object.h"
#include "com/runtime.h"
#include "com/storage.h"
#include "os/file_store.h"
#include "stream_detail.h"

namespace com {
namespace {

// Keeps a tree of Node objects behind IStorage and IStream, and turns it into file bytes and back.
// The Stg functions and CreateMemoryStorage go through OpenRoot, which wraps a tree in a shared
// Root and hands out the top Storage. Storage methods that touch the tree lock the Root mutex,
// reach their node through Current and Find, and mark the Root dirty after a change. Open storages
// and streams hold the Root, so it outlives the top object. Where two locks are needed, the Root
// mutex comes first and a StreamBuffer mutex second.
constexpr char kSignature[8] = {'P', 'E', 'L', 'S', 'T', 'G', '1', '\n'};
// Depth starts at 0 for the root, so a node at depth 64 still parses and one at depth 65 is
// refused. This bounds the recursion of Parse.
constexpr int kMaxDepth = 64;

// One element of the tree. data is null for a storage and must be set for a stream, because
// DeepCopy, Serialize and StatOf use it without a check.
struct Node {
  bool storage = true;
  std::u16string name;
  CLSID clsid{};
  DWORD stateBits = 0;
  std::vector<std::shared_ptr<Node>> children;  // storages
  // Shared with the open stream objects, so they keep working on these bytes even after the
  // element has left the tree.
  std::shared_ptr<detail::StreamBuffer> data;   // streams
};
using NodePtr = std::shared_ptr<Node>;

// Gives each stream a new StreamBuffer, so later writes to the source do not show in the copy. The
// child lists are not locked here: once the tree is shared, the caller must hold the Root mutex.
NodePtr DeepCopy(const Node& from) {
  auto to = std::make_shared<Node>();
  to->storage = from.storage;
  to->name = from.name;
  to->clsid = from.clsid;
  to->stateBits = from.stateBits;
  if (from.storage) {
    for (const NodePtr& child : from.children) to->children.push_back(DeepCopy(*child));
  } else {
    to->data = std::make_shared<detail::StreamBuffer>();
    std::lock_guard guard(from.data->mutex);
    to->data->bytes = from.data->bytes;
  }
  return to;
}

// ---- file format ----

void PutU16(std::string& out, unsigned v) { out.append({static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}); }
// Low byte first on any host: 0x12345678 goes out as 78 56 34 12, which Reader::Uint reads back.
void PutU32(std::string& out, DWORD v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, ULONGLONG v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Writes the node first and its children right after the count. Order and widths must match Parse
// exactly, since nothing in the bytes marks where a field begins. An empty, unnamed storage takes
// 27 bytes: 1 + 2 + 16 + 4 + 4.
void Serialize(const Node& node, std::string& out) {
  out.push_back(node.storage ? 1 : 2);
  PutU16(out, static_cast<unsigned>(node.name.size()));
  for (char16_t c : node.name) PutU16(out, c);
  if (node.storage) {
    const auto bytes = GuidBytes(node.clsid);
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    PutU32(out, node.stateBits);
    PutU32(out, static_cast<DWORD>(node.children.size()));
    for (const NodePtr& child : node.children) Serialize(*child, out);
  } else {
    // An open stream may be written on another thread meanwhile; the lock keeps the size field and
    // the bytes after it in agreement.
    std::lock_guard guard(node.data->mutex);
    PutU64(out, node.data->bytes.size());
    out.append(reinterpret_cast<const char*>(node.data->bytes.data()), node.data->bytes.size());
  }
}

// A cursor over the input. at never passes in.size(), so the subtractions in Take and Left cannot
// wrap. Take hands out pointers into the input, which must stay alive while they are used.
struct Reader {
  std::string_view in;
  std::size_t at = 0;
  bool Take(std::size_t n, const char** p) {
    // Compares with what is left instead of computing at + n, which could overflow for a huge n. A
    // failed Take moves nothing.
    if (in.size() - at < n) return false;
    *p = in.data() + at;
    at += n;
    return true;
  }
  bool U8(unsigned* v) {
    const char* p;
    if (!Take(1, &p)) return false;
    *v = static_cast<unsigned char>(*p);
    return true;
  }
  bool Uint(int bytes, ULONGLONG* v) {
    const char* p;
    if (!Take(static_cast<std::size_t>(bytes), &p)) return false;
    *v = 0;
    // Starts at the last byte, the most significant one: for the bytes 34 12 the value becomes
    // 0x12, then 0x1234.
    for (int i = bytes - 1; i >= 0; --i) *v = (*v << 8) | static_cast<unsigned char>(p[i]);
    return true;
  }
  std::size_t Left() const { return in.size() - at; }
};

// Null stands for every kind of damage: an unknown kind, too much depth or too few bytes. A null
// child makes its parent null as well, so a half-read tree never gets out.
NodePtr Parse(Reader& r, int depth) {
  if (depth > kMaxDepth) return nullptr;
  unsigned kind;
  ULONGLONG nameLength;
  if (!r.U8(&kind) || (kind != 1 && kind != 2) || !r.Uint(2, &nameLength)) return nullptr;
  auto node = std::make_shared<Node>();
  node->storage = kind == 1;
  for (ULONGLONG i = 0; i < nameLength; ++i) {
    ULONGLONG c;
    if (!r.Uint(2, &c)) return nullptr;
    node->name.push_back(static_cast<char16_t>(c));
  }
  if (node->storage) {
    const char* g;
    ULONGLONG bits, count;
    if (!r.Take(16, &g) || !r.Uint(4, &bits) || !r.Uint(4, &count)) return nullptr;
    std::array<BYTE, 16> bytes;
    std::memcpy(bytes.data(), g, 16);
    node->clsid = GuidFromBytes(bytes);
    node->stateBits = static_cast<DWORD>(bits);
    // The 3 bytes are the kind and the name length. With 30 bytes left at most 10 children can
    // follow, so a count of 4000000000 is refused before the loop starts.
    if (count > r.Left() / 3) return nullptr;  // every child takes at least 3 bytes
    for (ULONGLONG i = 0; i < count; ++i) {
      NodePtr child = Parse(r, depth + 1);
      if (!child) return nullptr;
      node->children.push_back(std::move(child));
    }
  } else {
    ULONGLONG size;
    const char* p;
    // The size is compared as a 64-bit value before the cast, so a narrower size_t cannot cut a
    // huge size down to one that seems to fit.
    if (!r.Uint(8, &size) || size > r.Left() || !r.Take(static_cast<std::size_t>(size), &p)) return nullptr;
    node->data = std::make_shared<detail::StreamBuffer>();
    node->data->bytes.assign(reinterpret_cast<const BYTE*>(p), reinterpret_cast<const BYTE*>(p) + size);
  }
  return node;
}

// The node must use up the input to the last byte, and a stream as root is refused. The smallest
// accepted input is 35 bytes: the signature and an empty storage of 27.
NodePtr ParseFile(std::string_view bytes) {
  if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0) return nullptr;
  Reader r{bytes, sizeof kSignature};
  NodePtr root = Parse(r, 0);
  if (!root || !root->storage || r.Left() != 0) return nullptr;
  return root;
}

// ---- the storage objects ----

// What a tree of storage objects opened from one root shares: the committed
// tree, the working tree (the same one in direct mode), and the file.
struct Root {
  // A direct-mode file tree writes what it holds when the last object of it
  // (storage or stream) goes.
  ~Root();
  // Guards the shape of the trees, the node fields and dirty. Stream bytes have their own mutex in
  // StreamBuffer.
  std::mutex mutex;
  // The tree WriteFile saves. In direct mode it is the same pointer as working, so edits are in it
  // at once; in transacted mode only Commit replaces it.
  NodePtr committed;
  NodePtr working;
  bool transacted = false;
  bool writable = true;
  std::string path;  // empty: memory only
  // Set by tree edits and by opening a stream for writing, cleared by a successful WriteFile or a
  // Revert. ~Root looks at it in direct mode only.
  bool dirty = false;
};

// The low two bits hold the access mode: STGM_READ is 0, STGM_WRITE 1 and STGM_READWRITE 2. The
// value 3 counts as not writable.
bool Writable(DWORD mode) { return (mode & 3) == STGM_WRITE || (mode & 3) == STGM_READWRITE; }

// Accepts 1 to 31 UTF-16 code units without the four separators below. Control characters pass, so
// names that begin with U+0005, as property set streams do, are accepted.
bool ValidName(const OLECHAR* name) {
  if (!name || !*name) return false;
  const std::u16string_view n(name);
  if (n.size() > 31) return false;
  for (char16_t c : n)
    if (c == u'\\' || c == u'/' || c == u':' || c == u'!') return false;
  return true;
}

// Saves the whole committed tree each time, not just the changes. A memory tree or a read-only one
// succeeds with nothing written. The caller holds the Root mutex or is the last owner. On failure
// dirty stays as it was, so a direct-mode tree with edits is tried again in ~Root.
HRESULT WriteFile(Root& root) {
  if (root.path.empty() || !root.writable) return S_OK;
  std::string out(kSignature, sizeof kSignature);
  Serialize(*root.committed, out);
  if (!pelorin::os::ReplaceFile(root.path, out)) return STG_E_WRITEFAULT;
  root.dirty = false;
  return S_OK;
}

// Needs no lock, as no storage or stream is left to reach this Root. A write error cannot be
// reported from here; a caller who must know the result calls Commit first. Uncommitted edits of a
// transacted tree are dropped.
Root::~Root() {
  if (!transacted && dirty) WriteFile(*this);
}

// Tells Enumerator how to own a STATSTG. The name is a separate CoTaskMemAlloc block, so a plain
// assignment would leave two items freeing the same memory. When the copy fails, the target's name
// is null and not the source's pointer.
struct StatPolicy {
  static bool Copy(STATSTG* to, const STATSTG& from) {
    *to = from;
    if (from.pwcsName) {
      to->pwcsName = detail::StatName(from.pwcsName, STATFLAG_DEFAULT);
      if (!to->pwcsName) return false;
    }
    return true;
  }
  static void Destroy(STATSTG& item) {
    CoTaskMemFree(item.pwcsName);
    item.pwcsName = nullptr;
  }
};
using StatEnumerator = Enumerator<IEnumSTATSTG, STATSTG, StatPolicy>;

// The COM object for one node. Several objects may stand for the same node, each with its own
// mode_, and they meet in the Root's mutex. Opening a child for writing needs a writable parent
// object, so access does not widen on the way down.
class Storage : public ObjectRoot, public IStorage {
 public:
  using Interfaces = InterfaceTable<Storage, IStorage>;

  void Init(std::shared_ptr<Root> root, NodePtr node, DWORD mode, bool isRoot) {
    root_ = std::move(root);
    node_ = std::move(node);
    mode_ = mode;
    isRoot_ = isRoot;
  }
  HRESULT CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!ValidName(name)) return STG_E_INVALIDNAME;
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    auto child = std::make_shared<Node>();
    child->storage = false;
    child->name = name;
    child->data = std::make_shared<detail::StreamBuffer>();
    HRESULT hr = AddChild(child, mode);
    if (FAILED(hr)) return hr;
    // root_ goes along as the keepAlive: the stream may outlast every storage object, and its
    // release may then be the one that runs ~Root and saves the file.
    return detail::CreateBufferStream(child->data, mode, name, out, root_);
  }
  HRESULT OpenStream(const OLECHAR* name, void*, DWORD mode, DWORD, IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!ValidName(name)) return STG_E_INVALIDNAME;
    if (Writable(mode) && !Writable(mode_)) return STG_E_ACCESSDENIED;
    std::shared_ptr<detail::StreamBuffer> buffer;
    {
      std::lock_guard guard(root_->mutex);
      Node* node = Current();
      if (!node) return STG_E_INVALIDFUNCTION;
      auto it = Find(*node, name);
      if (it == node->children.end() || (*it)->storage) return STG_E_FILENOTFOUND;
      buffer = (*it)->data;
      // The stream writes straight into the buffer and knows nothing of the Root. Without the flag
      // set here, ~Root would skip the save and those bytes would be lost.
      if (Writable(mode)) root_->dirty = true;  // writes may follow
    }
    return detail::CreateBufferStream(buffer, mode, name, out, root_);
  }
  HRESULT CreateStorage(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStorage** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!ValidName(name)) return STG_E_INVALIDNAME;
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    auto child = std::make_shared<Node>();
    child->name = name;
    HRESULT hr = AddChild(child, mode);
    if (FAILED(hr)) return hr;
    return Make(root_, child, mode, false, out);
  }
  HRESULT OpenStorage(const OLECHAR* name, IStorage*, DWORD mode, SNB, DWORD, IStorage** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!ValidName(name)) return STG_E_INVALIDNAME;
    if (Writable(mode) && !Writable(mode_)) return STG_E_ACCESSDENIED;
    NodePtr child;
    {
      std::lock_guard guard(root_->mutex);
      Node* node = Current();
      if (!node) return STG_E_INVALIDFUNCTION;
      auto it = Find(*node, name);
      if (it == node->children.end() || !(*it)->storage) return STG_E_FILENOTFOUND;
      child = *it;
    }
    return Make(root_, child, mode, false, out);
  }
  // Takes a snapshot first and unlocks before calling dest, which may belong to the same Root,
  // whose mutex a thread cannot lock twice. The snapshot also lets a storage be copied into its
  // own sub-storage without the copy meeting itself. After a failure, the elements already copied
  // stay in dest.
  HRESULT CopyTo(DWORD, const IID*, SNB, IStorage* dest) override {
    if (!dest) return STG_E_INVALIDPOINTER;
    std::vector<NodePtr> children;
    {
      std::lock_guard guard(root_->mutex);
      Node* node = Current();
      if (!node) return STG_E_INVALIDFUNCTION;
      for (const NodePtr& c : node->children) children.push_back(DeepCopy(*c));
    }
    for (const NodePtr& c : children) {
      HRESULT hr = CopyNodeInto(*c, dest);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  HRESULT MoveElementTo(const OLECHAR* name, IStorage* dest, const OLECHAR* newName, DWORD flags) override {
    if (!dest || !ValidName(name) || !ValidName(newName)) return STG_E_INVALIDPARAMETER;
    NodePtr copy;
    {
      std::lock_guard guard(root_->mutex);
      Node* node = Current();
      if (!node) return STG_E_INVALIDFUNCTION;
      auto it = Find(*node, name);
      if (it == node->children.end()) return STG_E_FILENOTFOUND;
      copy = DeepCopy(**it);
    }
    // Renames only the private copy; the source keeps its name.
    copy->name = newName;
    HRESULT hr = CopyNodeInto(*copy, dest);
    if (FAILED(hr)) return hr;
    // The source goes only after the copy has succeeded, so a failed move loses nothing. Any flag
    // value other than STGMOVE_MOVE leaves it in place.
    return flags == STGMOVE_MOVE ? DestroyElement(name) : S_OK;
  }
  // On a sub-storage this succeeds without doing anything; the root object alone writes.
  HRESULT Commit(DWORD) override {
    if (!isRoot_) return S_OK;
    std::lock_guard guard(root_->mutex);
    // A copy, not the same pointer: later edits to working must not reach the committed tree
    // before the next Commit.
    if (root_->transacted) root_->committed = DeepCopy(*root_->working);
    return WriteFile(*root_);
  }
  HRESULT Revert() override {
    if (!isRoot_ || !root_->transacted) return S_OK;
    std::lock_guard guard(root_->mutex);
    // Copies again so that committed stays untouched by the next edits and can be reverted to once
    // more. In direct mode there is nothing to go back to, since edits are made in the committed
    // tree itself.
    root_->working = DeepCopy(*root_->committed);
    node_ = root_->working;
    root_->dirty = false;
    return S_OK;
  }
  HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    // The list is a snapshot made under the lock, so elements added or removed later do not change
    // a running enumeration.
    auto list = std::make_shared<StatEnumerator::List>();
    std::lock_guard guard(root_->mutex);
    Node* node = Current();
    if (!node) return STG_E_INVALIDFUNCTION;
    for (const NodePtr& c : node->children) {
      STATSTG s = StatOf(*c, STATFLAG_NONAME);
      s.pwcsName = const_cast<LPOLESTR>(c->name.c_str());  // copied by Add
      if (!list->Add(s)) return E_OUTOFMEMORY;
    }
    return StatEnumerator::Create(std::move(list), out);
  }
  HRESULT DestroyElement(const OLECHAR* name) override {
    if (!ValidName(name)) return STG_E_INVALIDNAME;
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    std::lock_guard guard(root_->mutex);
    Node* node = Current();
    if (!node) return STG_E_INVALIDFUNCTION;
    auto it = Find(*node, name);
    if (it == node->children.end()) return STG_E_FILENOTFOUND;
    // Takes the element out of the tree only. Objects already open on it keep its node or buffer
    // alive, but what they write is no longer part of what gets saved.
    node->children.erase(it);
    root_->dirty = true;
    return S_OK;
  }
  HRESULT RenameElement(const OLECHAR* oldName, const OLECHAR* newName) override {
    if (!ValidName(oldName) || !ValidName(newName)) return STG_E_INVALIDNAME;
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    std::lock_guard guard(root_->mutex);
    Node* node = Current();
    if (!node) return STG_E_INVALIDFUNCTION;
    auto it = Find(*node, oldName);
    if (it == node->children.end()) return STG_E_FILENOTFOUND;
    // Keeps names unique within a storage without regard to case. Find returns the first match, so
    // a second element of that name would be out of reach.
    if (Find(*node, newName) != node->children.end()) return STG_E_FILEALREADYEXISTS;
    (*it)->name = newName;
    root_->dirty = true;
    return S_OK;
  }
  HRESULT SetElementTimes(const OLECHAR*, const FILETIME*, const FILETIME*, const FILETIME*) override {
    return S_OK;  // times are not kept by this format
  }
  HRESULT SetClass(REFCLSID clsid) override {
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    std::lock_guard guard(root_->mutex);
    Node* node = Current();
    if (!node) return STG_E_INVALIDFUNCTION;
    node->clsid = clsid;
    root_->dirty = true;
    return S_OK;
  }
  HRESULT SetStateBits(DWORD bits, DWORD mask) override {
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    std::lock_guard guard(root_->mutex);
    Node* node = Current();
    if (!node) return STG_E_INVALIDFUNCTION;
    // Changes only the bits in mask: state 1100 with bits 0011 and mask 0110 gives 1000 | 0010 =
    // 1010.
    node->stateBits = (node->stateBits & ~mask) | (bits & mask);
    root_->dirty = true;
    return S_OK;
  }
  HRESULT Stat(STATSTG* out, DWORD flag) override {
    if (!out) return STG_E_INVALIDPOINTER;
    std::lock_guard guard(root_->mutex);
    Node* node = Current();
    if (!node) return STG_E_INVALIDFUNCTION;
    *out = StatOf(*node, flag);
    out->grfMode = mode_;
    if (!(flag & STATFLAG_NONAME)) {
      // A root opened on a file reports the path it was opened with; any other storage reports its
      // node's name. The caller frees the string with CoTaskMemFree.
      std::u16string name = isRoot_ && !root_->path.empty() ? Utf8ToUtf16(root_->path) : node->name;
      out->pwcsName = detail::StatName(name, flag);
    }
    return S_OK;
  }

  // The AddRef is the reference the caller receives. On failure out is not touched, so callers set
  // it to null beforehand.
  static HRESULT Make(std::shared_ptr<Root> root, NodePtr node, DWORD mode, bool isRoot, IStorage** out) {
    Object<Storage>* storage = nullptr;
    HRESULT hr = Object<Storage>::CreateInstance(&storage);
    if (FAILED(hr)) return hr;
    storage->Init(std::move(root), std::move(node), mode, isRoot);
    storage->AddRef();
    *out = storage;
    return S_OK;
  }

 private:
  // Adds a new element, replacing one of the same name only under STGM_CREATE.
  HRESULT AddChild(const NodePtr& child, DWORD mode) {
    // Lookup and insertion share one lock, so two threads creating the same name cannot both
    // succeed in adding it without STGM_CREATE.
    std::lock_guard guard(root_->mutex);
    Node* node = Current();
    if (!node) return STG_E_INVALIDFUNCTION;
    auto it = Find(*node, child->name.c_str());
    if (it != node->children.end()) {
      if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
      node->children.erase(it);
    }
    node->children.push_back(child);
    root_->dirty = true;
    return S_OK;
  }

  // The node this object stands for; a root follows the working tree, which
  // Revert replaces. A child of a reverted tree is gone (null).
  Node* Current() { return isRoot_ ? root_->working.get() : node_.get(); }

  // Call with the Root mutex held and use the iterator before letting go, because an insert or
  // erase makes it invalid. "Data" also finds "DATA".
  static std::vector<NodePtr>::iterator Find(Node& node, const OLECHAR* name) {
    const std::u16string_view n(name);
    for (auto it = node.children.begin(); it != node.children.end(); ++it)
      if (EqualsNoCase((*it)->name, n)) return it;
    return node.children.end();
  }

  // Leaves pwcsName null for the caller to fill in. It locks the stream's buffer while the caller
  // holds the Root mutex, which is the lock order used throughout.
  static STATSTG StatOf(const Node& node, DWORD) {
    STATSTG s;
    std::memset(&s, 0, sizeof s);
    s.type = node.storage ? STGTY_STORAGE : STGTY_STREAM;
    s.clsid = node.clsid;
    s.grfStateBits = node.stateBits;
    if (!node.storage) {
      std::lock_guard guard(node.data->mutex);
      s.cbSize.QuadPart = node.data->bytes.size();
    }
    return s;
  }

  // Uses only the IStorage and IStream interfaces, so dest need not be a Storage from here.
  // STGM_CREATE makes a copied element replace one of the same name in dest.
  static HRESULT CopyNodeInto(const Node& node, IStorage* dest) {
    if (node.storage) {
      IStorage* child = nullptr;
      HRESULT hr =
          dest->CreateStorage(node.name.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &child);
      if (FAILED(hr)) return hr;
      child->SetClass(node.clsid);
      child->SetStateBits(node.stateBits, 0xFFFFFFFFu);
      for (const NodePtr& c : node.children) {
        hr = CopyNodeInto(*c, child);
        // Leaves the loop instead of returning, so that child is still released.
        if (FAILED(hr)) break;
      }
      child->Release();
      return hr;
    }
    IStream* stream = nullptr;
    HRESULT hr =
        dest->CreateStream(node.name.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &stream);
    if (FAILED(hr)) return hr;
    std::vector<BYTE> bytes;
    {
      std::lock_guard guard(node.data->mutex);
      bytes = node.data->bytes;
    }
    ULONG written = 0;
    hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    stream->Release();
    return hr;
  }

  std::shared_ptr<Root> root_;
  NodePtr node_;
  DWORD mode_ = STGM_READWRITE;
  bool isRoot_ = false;
};

HRESULT OpenRoot(NodePtr tree, std::string path, DWORD mode, IStorage** out) {
  auto root = std::make_shared<Root>();
  root->transacted = (mode & STGM_TRANSACTED) != 0;
  root->writable = Writable(mode);
  root->committed = std::move(tree);
  // A transacted root edits its own copy until Commit. In direct mode both pointers share one
  // tree, and an edit is committed as soon as it is made.
  root->working = root->transacted ? DeepCopy(*root->committed) : root->committed;
  root->path = std::move(path);
  return Storage::Make(root, root->working, mode, true, out);
}

}  // namespace

// With an empty path WriteFile has nothing to do, so the contents vanish with the last storage or
// stream.
HRESULT CreateMemoryStorage(IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  return OpenRoot(std::make_shared<Node>(), {}, STGM_READWRITE, out);
}

}  // namespace com

HRESULT StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD, IStorage** ppstgOpen) {
  if (!ppstgOpen) return STG_E_INVALIDPOINTER;
  *ppstgOpen = nullptr;
  if (!com::Writable(grfMode)) return STG_E_INVALIDPARAMETER;
  if (!pwcsName) return com::CreateMemoryStorage(ppstgOpen);  // a temporary storage
  const std::string path = Utf16ToUtf8(pwcsName);
  if (path.empty()) return STG_E_INVALIDNAME;
  const pelorin::os::FileStamp stamp = pelorin::os::StampOf(path);
  // A size of 0 or more is taken to mean that the file exists. With STGM_CREATE the old contents
  // are not read; the Commit below replaces them.
  if (stamp.size >= 0 && !(grfMode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
  IStorage* storage = nullptr;
  HRESULT hr = com::OpenRoot(std::make_shared<com::Node>(), path, grfMode, &storage);
  if (FAILED(hr)) return hr;
  // The file exists from the start, empty, as callers expect of a create.
  hr = storage->Commit(STGC_DEFAULT);
  if (FAILED(hr)) {
    storage->Release();
    return hr;
  }
  *ppstgOpen = storage;
  return S_OK;
}

// Reads and parses the whole file up front and works on the tree in memory from then on, so later
// changes to the file by others are not seen.
HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage*, DWORD grfMode, SNB, DWORD, IStorage** ppstgOpen) {
  if (!ppstgOpen) return STG_E_INVALIDPOINTER;
  *ppstgOpen = nullptr;
  if (!pwcsName || !*pwcsName) return STG_E_INVALIDNAME;
  const std::string path = Utf16ToUtf8(pwcsName);
  std::string bytes;
  switch (pelorin::os::ReadWholeFile(path, &bytes)) {
    case pelorin::os::ReadStatus::kMissing: return STG_E_FILENOTFOUND;
    case pelorin::os::ReadStatus::kFailed: return STG_E_ACCESSDENIED;
    case pelorin::os::ReadStatus::kOk: break;
  }
  com::NodePtr tree = com::ParseFile(bytes);
  if (!tree) return STG_E_INVALIDHEADER;
  return com::OpenRoot(std::move(tree), path, grfMode, ppstgOpen);
}

// Parses everything, so a file with the right signature but a damaged body gives S_FALSE. That is
// a success code, so callers must compare with S_OK and not use SUCCEEDED.
HRESULT StgIsStorageFile(const OLECHAR* pwcsName) {
  if (!pwcsName || !*pwcsName) return STG_E_INVALIDNAME;
  std::string bytes;
  switch (pelorin::os::ReadWholeFile(Utf16ToUtf8(pwcsName), &bytes)) {
    case pelorin::os::ReadStatus::kMissing: return STG_E_FILENOTFOUND;
    case pelorin::os::ReadStatus::kFailed: return STG_E_ACCESSDENIED;
    case pelorin::os::ReadStatus::kOk: break;
  }
  return com::ParseFile(bytes) ? S_OK : S_FALSE;
}
