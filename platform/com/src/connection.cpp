// Connection points and their container: positions of counted sinks,
// snapshots for firing outside the lock, and the enumerators over both.
#include "com/connection.h"

#include "com/enumerator.h"

namespace com {
namespace {

// Element policy for snapshots of connections. Each copied CONNECTDATA owns a reference to its
// sink, so an enumerator can still hand the sink out after Unadvise has dropped it from the
// connection point.
struct ConnectDataPolicy {
  static bool Copy(CONNECTDATA* to, const CONNECTDATA& from) {
    *to = from;
    if (from.pUnk) from.pUnk->AddRef();
    return true;
  }
  static void Destroy(CONNECTDATA& item) {
    // Clearing the pointer makes a second Destroy of the same item harmless.
    if (item.pUnk) item.pUnk->Release();
    item.pUnk = nullptr;
  }
};
using ConnectionEnumerator = Enumerator<IEnumConnections, CONNECTDATA, ConnectDataPolicy>;
using PointEnumerator = Enumerator<IEnumConnectionPoints, IConnectionPoint*, InterfaceItemPolicy<IConnectionPoint>>;

}  // namespace
}  // namespace com

namespace com {

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID) {
  if (!pIID) return E_POINTER;
  *pIID = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  *ppCPC = container_;
  container_->AddRef();
  return S_OK;
}

// The cookie is the sink's position plus one, which leaves 0 free to mean no connection. The first
// empty position is reused: with cookies 1, 2 and 3 in use, Unadvise(2) empties position 1 and the
// next Advise answers 2 again.
HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (!pdwCookie) return E_POINTER;
  *pdwCookie = 0;
  if (!pUnkSink) return E_POINTER;
  IUnknown* sink = nullptr;
  // The sink is asked for the point's own interface before the lock is taken, because
  // QueryInterface runs the sink's code. The pointer kept is the one for iid_, merely typed as
  // IUnknown.
  if (FAILED(pUnkSink->QueryInterface(iid_, reinterpret_cast<void**>(&sink))) || !sink) return CONNECT_E_CANNOTCONNECT;
  // Takes over the reference from QueryInterface. Declared before the guard, it is destroyed after
  // the unlock, so an early return releases the sink outside the lock.
  CComPtr<IUnknown> held;
  held.Attach(sink);
  std::lock_guard guard(mutex_);
  std::size_t position = 0;
  while (position < sinks_.size() && sinks_[position]) ++position;
  if (position == sinks_.size()) sinks_.emplace_back();
  if (position >= 0xFFFFFFFEu) return CONNECT_E_ADVISELIMIT;
  sinks_[position] = std::move(held);
  *pdwCookie = static_cast<DWORD>(position + 1);
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie) {
  CComPtr<IUnknown> dropped;  // released after the lock is left
  {
    std::lock_guard guard(mutex_);
    if (dwCookie == 0 || dwCookie > sinks_.size() || !sinks_[dwCookie - 1]) return CONNECT_E_NOCONNECTION;
    // The emptied position stays in the vector; erasing it would shift the later sinks and change
    // what their cookies mean.
    dropped = std::move(sinks_[dwCookie - 1]);
  }
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  auto list = std::make_shared<ConnectionEnumerator::List>();
  {
    std::lock_guard guard(mutex_);
    for (std::size_t i = 0; i < sinks_.size(); ++i)
      if (sinks_[i] && !list->Add(CONNECTDATA{sinks_[i].get(), static_cast<DWORD>(i + 1)})) return E_OUTOFMEMORY;
  }
  return ConnectionEnumerator::Create(std::move(list), ppEnum);
}

std::vector<CComPtr<IUnknown>> ConnectionPoint::Sinks() const {
  std::lock_guard guard(mutex_);
  return sinks_;
}

// The lock is held only to copy one sink, so fn may call Advise or Unadvise on this point. The
// list is read live: a sink removed before its turn is skipped, and one added at a later position
// is still reached.
void ConnectionPoint::ForEachSink(const std::function<void(IUnknown*)>& fn) const {
  for (std::size_t position = 0;; ++position) {
    CComPtr<IUnknown> sink;
    {
      std::lock_guard guard(mutex_);
      if (position >= sinks_.size()) return;
      sink = sinks_[position];
    }
    if (sink) fn(sink.get());
  }
}

std::size_t ConnectionPoint::SinkCount() const {
  std::lock_guard guard(mutex_);
  std::size_t n = 0;
  for (const auto& sink : sinks_) n += sink ? 1 : 0;
  return n;
}

// The swap empties the list under the lock, and the sinks are released when the local vector dies,
// after the unlock. Positions start over, so the next Advise answers cookie 1.
void ConnectionPoint::UnadviseAll() {
  std::vector<CComPtr<IUnknown>> dropped;
  {
    std::lock_guard guard(mutex_);
    dropped.swap(sinks_);
  }
}

HRESULT ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  auto list = std::make_shared<PointEnumerator::List>();
  for (ConnectionPoint* point : points_)
    if (!list->Add(point)) return E_OUTOFMEMORY;
  return PointEnumerator::Create(std::move(list), ppEnum);
}

HRESULT ConnectionPointContainer::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  for (ConnectionPoint* point : points_)
    if (point->Interface() == riid) {
      *ppCP = point;
      point->AddRef();
      return S_OK;
    }
  return CONNECT_E_NOCONNECTION;
}

}  // namespace com
