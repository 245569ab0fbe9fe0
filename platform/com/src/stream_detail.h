// The shared byte buffer behind memory streams and the streams of a
// storage, and the way storage.cpp makes a stream over one.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "com/storage.h"

namespace com::detail {

struct StreamBuffer {
  std::mutex mutex;
  std::vector<BYTE> bytes;
  CLSID clsid{};
};

// A stream over buffer at position 0; writable unless grfMode is STGM_READ.
// name is reported by Stat; keepAlive (the storage tree the buffer belongs
// to) lives at least as long as the stream and its clones.
HRESULT CreateBufferStream(std::shared_ptr<StreamBuffer> buffer, DWORD grfMode, std::u16string name, IStream** out,
                           std::shared_ptr<void> keepAlive = nullptr);

// STATSTG name in task memory (null when flags ask for none).
LPOLESTR StatName(const std::u16string& name, DWORD grfStatFlag);

}  // namespace com::detail
