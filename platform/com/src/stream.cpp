// Memory streams (over a shared StreamBuffer) and file streams (over a file
// descriptor, read and written in place).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "base/text.h"
#include "com/object.h"
#include "com/runtime.h"
#include "com/storage.h"
#include "stream_detail.h"

namespace com {
namespace detail {

// Backs IStream with either a byte buffer that several streams can share or a file descriptor.
// Both kinds use CheckTransfer, NewPosition and CopyBetween for argument checks, seek arithmetic
// and copying, and each stream object has its own position. MemoryStream works under the buffer's
// mutex, since clones and storages reach the same bytes; FileStream passes its position to pread
// and pwrite. The Create functions make an object, call Init, then AddRef it for the caller.
// StatName returns a CoTaskMemAlloc copy, or null for STATFLAG_NONAME or a failed allocation.
LPOLESTR StatName(const std::u16string& name, DWORD grfStatFlag) {
  if (grfStatFlag & STATFLAG_NONAME) return nullptr;
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
  if (!out) return nullptr;
  std::memcpy(out, name.data(), name.size() * sizeof(OLECHAR));
  out[name.size()] = 0;
  return out;
}

}  // namespace detail

namespace {

bool Writable(DWORD mode) { return (mode & 3) == STGM_WRITE || (mode & 3) == STGM_READWRITE; }
// Everything except STGM_WRITE may read, even the value 3, which Writable refuses.
bool Readable(DWORD mode) { return (mode & 3) != STGM_WRITE; }

// The checks every Read and Write starts with; zeroes the caller's count.
HRESULT CheckTransfer(const void* pv, ULONG cb, ULONG* count, DWORD mode, bool write) {
  if (count) *count = 0;
  // A null buffer is fine when cb is 0; such a transfer succeeds with a count of 0.
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  if (write ? !Writable(mode) : !Readable(mode)) return STG_E_ACCESSDENIED;
  return S_OK;
}

// Seek arithmetic shared by both kinds: false when the result is negative
// or does not fit a signed 64-bit position.
bool NewPosition(LARGE_INTEGER move, DWORD origin, ULONGLONG current, ULONGLONG end, ULONGLONG* out) {
  long long base;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<long long>(current); break;
    case STREAM_SEEK_END: base = static_cast<long long>(end); break;
    default: return false;
  }
  long long target = 0;
  // From position 100, a move of -30 gives 70, while -130 gives -30 and is refused. A target past
  // the end is allowed. The built-in catches sums beyond 63 bits, which as plain signed arithmetic
  // would be undefined.
  if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) return false;
  *out = static_cast<ULONGLONG>(target);
  return true;
}

// CopyTo for both kinds: read and write in chunks.
HRESULT CopyBetween(IStream* from, IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                    ULARGE_INTEGER* pcbWritten) {
  // Starts at both streams' current positions and moves them along. Each Read and Write locks for
  // itself, so two clones over one buffer can be copied without a deadlock, but other threads may
  // get in between chunks.
  if (!to) return STG_E_INVALIDPOINTER;
  ULONGLONG left = cb.QuadPart, read = 0, written = 0;
  BYTE chunk[16384];
  HRESULT hr = S_OK;
  while (left > 0) {
    // For 40000 bytes the chunks are 16384, 16384 and 7232.
    const ULONG want = left < sizeof chunk ? static_cast<ULONG>(left) : static_cast<ULONG>(sizeof chunk);
    ULONG got = 0;
    hr = from->Read(chunk, want, &got);
    if (FAILED(hr) || got == 0) break;
    read += got;
    ULONG put = 0;
    hr = to->Write(chunk, got, &put);
    written += put;
    if (FAILED(hr)) break;
    left -= got;
    // A short read means the source has ended. A caller may therefore pass a huge cb to copy all
    // that is left.
    if (got < want) break;
  }
  // The counts are filled in after a failure too. If a write fails, read can be larger than
  // written, because the last chunk was already taken from the source.
  if (pcbRead) pcbRead->QuadPart = read;
  if (pcbWritten) pcbWritten->QuadPart = written;
  // Turns other success codes of a foreign stream into a plain S_OK.
  return FAILED(hr) ? hr : S_OK;
}

// What both kinds answer alike: copying out through Read and Write, and no
// region locks or transactions of their own.
class StreamBase : public ObjectRoot, public IStream {
 public:
  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
    return CopyBetween(this, pstm, cb, pcbRead, pcbWritten);
  }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
};

// A position and an access mode over a shared StreamBuffer. Storage opens it on a node's buffer,
// so what is written here is in the tree at once.
class MemoryStream : public StreamBase {
 public:
  using Interfaces = InterfaceTable<MemoryStream, IStream, Via<ISequentialStream, IStream>>;

  void Init(std::shared_ptr<detail::StreamBuffer> buffer, DWORD mode, std::u16string name, ULONGLONG position,
            std::shared_ptr<void> keepAlive) {
    keepAlive_ = std::move(keepAlive);
    buffer_ = std::move(buffer);
    mode_ = mode;
    name_ = std::move(name);
    position_ = position;
  }
  detail::StreamBuffer& Buffer() { return *buffer_; }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (HRESULT hr = CheckTransfer(pv, cb, pcbRead, mode_, false); FAILED(hr)) return hr;
    std::lock_guard guard(buffer_->mutex);
    const auto& bytes = buffer_->bytes;
    ULONG n = 0;
    // At or past the end nothing is copied and the count is 0, still with S_OK; callers notice the
    // end by the short count.
    if (position_ < bytes.size()) {
      const ULONGLONG left = bytes.size() - position_;
      n = left < cb ? static_cast<ULONG>(left) : cb;
      std::memcpy(pv, bytes.data() + position_, n);
      position_ += n;
    }
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (HRESULT hr = CheckTransfer(pv, cb, pcbWritten, mode_, true); FAILED(hr)) return hr;
    std::lock_guard guard(buffer_->mutex);
    auto& bytes = buffer_->bytes;
    // The limit is 2^40 bytes. The max_size test comes first because resize throws length_error
    // beyond it, which the handler below does not catch.
    if (position_ + cb > bytes.max_size() || position_ + cb > (1ull << 40)) return STG_E_MEDIUMFULL;
    try {
      // Writing past the end fills the gap with zeros: 3 bytes at position 10 of a 4-byte buffer
      // give size 13, with bytes 4 to 9 zero. If memory runs out, position_ has not moved yet.
      if (position_ + cb > bytes.size()) bytes.resize(position_ + cb);
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    if (cb) std::memcpy(bytes.data() + position_, pv, cb);
    position_ += cb;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    std::lock_guard guard(buffer_->mutex);
    ULONGLONG target;
    if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    if (!NewPosition(move, origin, position_, buffer_->bytes.size(), &target)) return STG_E_INVALIDFUNCTION;
    position_ = target;
    if (newPosition) newPosition->QuadPart = target;
    return S_OK;
  }
  // Growing adds zero bytes. No stream's position is changed, so after shrinking it may lie past
  // the end, where Read gives 0 bytes.
  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    if (size.QuadPart > (1ull << 40)) return STG_E_MEDIUMFULL;
    std::lock_guard guard(buffer_->mutex);
    try {
      buffer_->bytes.resize(size.QuadPart);
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Stat(STATSTG* out, DWORD flag) override {
    if (!out) return STG_E_INVALIDPOINTER;
    std::memset(out, 0, sizeof *out);
    out->type = STGTY_STREAM;
    out->grfMode = mode_;
    {
      std::lock_guard guard(buffer_->mutex);
      out->cbSize.QuadPart = buffer_->bytes.size();
    }
    out->pwcsName = detail::StatName(name_, flag);
    return S_OK;
  }
  // The clone shares the bytes but not the position: it starts where this stream stands now and
  // then moves alone. It also takes keepAlive_, so a clone holds the storage tree just as the
  // first stream does.
  HRESULT Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    Object<MemoryStream>* copy = nullptr;
    HRESULT hr = Object<MemoryStream>::CreateInstance(&copy);
    if (FAILED(hr)) return hr;
    ULONGLONG position;
    {
      std::lock_guard guard(buffer_->mutex);
      position = position_;
    }
    copy->Init(buffer_, mode_, name_, position, keepAlive_);
    copy->AddRef();
    *out = copy;
    return S_OK;
  }

 private:
  // Holds an owner whose type this code need not know, such as a storage's Root. Dropping the last
  // reference may run that owner's destructor and save the file.
  std::shared_ptr<void> keepAlive_;
  std::shared_ptr<detail::StreamBuffer> buffer_;
  DWORD mode_ = STGM_READWRITE;
  std::u16string name_;
  ULONGLONG position_ = 0;  // guarded by the buffer's mutex
};

// Owns fd_ from Init on and closes it on destruction. It keeps position_ itself and never uses the
// descriptor's own offset.
class FileStream : public StreamBase {
 public:
  using Interfaces = InterfaceTable<FileStream, IStream, Via<ISequentialStream, IStream>>;
  ~FileStream() {
    if (fd_ >= 0) close(fd_);
  }
  void Init(int fd, DWORD mode, std::u16string name, ULONGLONG position) {
    fd_ = fd;
    mode_ = mode;
    name_ = std::move(name);
    position_ = position;
  }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (HRESULT hr = CheckTransfer(pv, cb, pcbRead, mode_, false); FAILED(hr)) return hr;
    std::lock_guard guard(Mutex());
    ULONG total = 0;
    while (total < cb) {
      // pread may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
      // until cb bytes are in or 0 marks the end of the file.
      const ssize_t n = pread(fd_, static_cast<BYTE*>(pv) + total, cb - total, static_cast<off_t>(position_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return STG_E_READFAULT;
      if (n == 0) break;
      total += static_cast<ULONG>(n);
      position_ += static_cast<ULONGLONG>(n);
    }
    if (pcbRead) *pcbRead = total;
    return S_OK;
  }
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (HRESULT hr = CheckTransfer(pv, cb, pcbWritten, mode_, true); FAILED(hr)) return hr;
    std::lock_guard guard(Mutex());
    ULONG total = 0;
    while (total < cb) {
      const ssize_t n = pwrite(fd_, static_cast<const BYTE*>(pv) + total, cb - total, static_cast<off_t>(position_));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Reports what reached the file before the failure. position_ has moved by the same
        // amount, so the two agree.
        if (pcbWritten) *pcbWritten = total;
        return errno == ENOSPC ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
      }
      total += static_cast<ULONG>(n);
      position_ += static_cast<ULONGLONG>(n);
    }
    if (pcbWritten) *pcbWritten = total;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    std::lock_guard guard(Mutex());
    struct stat st {};
    // Asks for the size on each call, because another stream or process may have changed the file
    // since the last one; STREAM_SEEK_END counts from this value.
    if (fstat(fd_, &st) != 0) return STG_E_READFAULT;
    ULONGLONG target;
    if (!NewPosition(move, origin, position_, static_cast<ULONGLONG>(st.st_size), &target))
      return STG_E_INVALIDFUNCTION;
    position_ = target;
    if (newPosition) newPosition->QuadPart = target;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    // Without this test the cast to off_t could turn a huge size negative. ftruncate fills a grown
    // file with zeros and, like the memory version, leaves the position alone.
    if (size.QuadPart > static_cast<ULONGLONG>(std::numeric_limits<off_t>::max())) return STG_E_MEDIUMFULL;
    return ftruncate(fd_, static_cast<off_t>(size.QuadPart)) == 0 ? S_OK : STG_E_MEDIUMFULL;
  }
  // Waits until the data is on the device. A failing fsync counts only for a writable stream, as a
  // read-only one has nothing to save.
  HRESULT Commit(DWORD) override { return fsync(fd_) == 0 || !Writable(mode_) ? S_OK : STG_E_WRITEFAULT; }
  HRESULT Stat(STATSTG* out, DWORD flag) override {
    if (!out) return STG_E_INVALIDPOINTER;
    std::memset(out, 0, sizeof *out);
    struct stat st {};
    if (fstat(fd_, &st) != 0) return STG_E_READFAULT;
    out->type = STGTY_STREAM;
    out->grfMode = mode_;
    out->cbSize.QuadPart = static_cast<ULONGLONG>(st.st_size);
    out->pwcsName = detail::StatName(name_, flag);
    return S_OK;
  }
  HRESULT Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    // A duplicated descriptor shares its file offset with the original, but both streams pass
    // explicit positions, so neither moves the other. Each closes its own descriptor.
    const int fd = dup(fd_);
    if (fd < 0) return E_OUTOFMEMORY;
    Object<FileStream>* copy = nullptr;
    HRESULT hr = Object<FileStream>::CreateInstance(&copy);
    if (FAILED(hr)) {
      // Init has not handed the descriptor over yet, so no destructor would close it.
      close(fd);
      return hr;
    }
    std::lock_guard guard(Mutex());
    copy->Init(fd, mode_, name_, position_);
    copy->AddRef();
    *out = copy;
    return S_OK;
  }

 private:
  int fd_ = -1;
  DWORD mode_ = STGM_READ;
  std::u16string name_;
  ULONGLONG position_ = 0;
};

}  // namespace

namespace detail {
// Takes a reference to the buffer, not a copy of its bytes, and starts at position 0. keepAlive is
// released together with the stream.
HRESULT CreateBufferStream(std::shared_ptr<StreamBuffer> buffer, DWORD grfMode, std::u16string name, IStream** out,
                           std::shared_ptr<void> keepAlive) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  Object<MemoryStream>* stream = nullptr;
  HRESULT hr = Object<MemoryStream>::CreateInstance(&stream);
  if (FAILED(hr)) return hr;
  stream->Init(std::move(buffer), grfMode, std::move(name), 0, std::move(keepAlive));
  stream->AddRef();
  *out = stream;
  return S_OK;
}
}  // namespace detail

HRESULT CreateMemoryStream(IStream** out) {
  return detail::CreateBufferStream(std::make_shared<detail::StreamBuffer>(), STGM_READWRITE, u"", out);
}

// Copies the bytes, so the caller may free data after the call. A null pointer is accepted only
// with size 0.
HRESULT CreateMemoryStream(const void* data, std::size_t size, IStream** out) {
  if (size && !data) return E_INVALIDARG;
  auto buffer = std::make_shared<detail::StreamBuffer>();
  const BYTE* bytes = static_cast<const BYTE*>(data);
  buffer->bytes.assign(bytes, bytes + size);
  return detail::CreateBufferStream(std::move(buffer), STGM_READWRITE, u"", out);
}

// Gives a view of the live buffer, not a copy. The reference and the lock are gone on return, so
// the caller must keep the stream alive and let nobody write to or resize it while using the
// pointer. An empty stream succeeds with size 0.
bool MemoryStreamBytes(IStream* stream, const BYTE** data, std::size_t* size) {
  if (!stream || !data || !size) return false;
  // Only streams made here answer the private probe below.
  IStream* probe = nullptr;
  if (FAILED(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&probe)))) return false;
  auto* memory = dynamic_cast<MemoryStream*>(probe);
  if (!memory) {
    probe->Release();
    return false;
  }
  {
    std::lock_guard guard(memory->Buffer().mutex);
    *data = memory->Buffer().bytes.data();
    *size = memory->Buffer().bytes.size();
  }
  probe->Release();
  return true;
}

HRESULT CreateFileStream(const char* path, DWORD grfMode, IStream** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  if (!path || !*path) return STG_E_INVALIDNAME;
  int flags = O_CLOEXEC;
  switch (grfMode & 3) {
    case STGM_WRITE: flags |= O_WRONLY; break;
    case STGM_READWRITE: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  // STGM_CREATE also empties an existing file. Without it, a missing file gives
  // STG_E_FILENOTFOUND.
  if (grfMode & STGM_CREATE) flags |= O_CREAT | O_TRUNC;
  // Refused before open, so nothing is created or emptied; O_TRUNC on a read-only descriptor has
  // no defined result.
  if ((grfMode & STGM_CREATE) && (grfMode & 3) == STGM_READ) return STG_E_INVALIDPARAMETER;
  const int fd = open(path, flags, 0644);
  if (fd < 0) return errno == ENOENT ? STG_E_FILENOTFOUND : STG_E_ACCESSDENIED;
  Object<FileStream>* stream = nullptr;
  HRESULT hr = Object<FileStream>::CreateInstance(&stream);
  if (FAILED(hr)) {
    close(fd);
    return hr;
  }
  const std::string_view full(path);
  const std::size_t slash = full.find_last_of('/');
  // Stat reports only the last part of the path: "/tmp/a.bin" becomes "a.bin", and a path without
  // a slash is kept whole. From here on the stream owns fd.
  stream->Init(fd, grfMode, Utf8ToUtf16(slash == std::string_view::npos ? full : full.substr(slash + 1)), 0);
  stream->AddRef();
  *out = stream;
  return S_OK;
}

}  // namespace com
