// Connection points: the event-source interfaces (every slot in order) and
// the pieces an object uses to offer them.
//
// com::ConnectionPoint is embedded in its container object: it shares the
// container's lifetime (its AddRef and Release are the container's) and
// answers only IUnknown and IConnectionPoint itself. Sinks sit at positions;
// a cookie is position + 1; Unadvise empties a position and Advise reuses the
// first empty one. ForEachSink walks the positions in order: under the
// point's lock it takes the sink at one position (counted), leaves the lock
// and calls it when the position holds one, so a sink may advise or unadvise
// while an event is being delivered: a sink unadvised before its turn is
// skipped, one advised into a later position is reached. Sinks() copies all
// positions at once (null where empty).
//
// com::ConnectionPointContainer answers FindConnectionPoint (another IID:
// CONNECT_E_NOCONNECTION) and EnumConnectionPoints over the points added to
// it, in the order they were added.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "com/ptr.h"
#include "com/unknown.h"

struct IConnectionPoint;
struct IConnectionPointContainer;

struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};
using LPCONNECTDATA = CONNECTDATA*;

struct IEnumConnections : EnumInterface<IEnumConnections, CONNECTDATA> {};
PELORIN_INTERFACE_ID(IEnumConnections, "{B196B287-BAB4-101A-B69C-00AA00341D07}");

struct IConnectionPoint : IUnknown {
  virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
  virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
  virtual HRESULT Unadvise(DWORD dwCookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;
};
using LPCONNECTIONPOINT = IConnectionPoint*;
PELORIN_INTERFACE_ID(IConnectionPoint, "{B196B286-BAB4-101A-B69C-00AA00341D07}");

struct IEnumConnectionPoints : EnumInterface<IEnumConnectionPoints, IConnectionPoint*> {};
PELORIN_INTERFACE_ID(IEnumConnectionPoints, "{B196B285-BAB4-101A-B69C-00AA00341D07}");

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};
PELORIN_INTERFACE_ID(IConnectionPointContainer, "{B196B284-BAB4-101A-B69C-00AA00341D07}");

namespace com {

class ConnectionPoint final : public IConnectionPoint {
 public:
  // owner: the container's controlling IUnknown (not counted: the point lives
  // inside it); container: the owner's IConnectionPointContainer.
  ConnectionPoint(IUnknown* owner, IConnectionPointContainer* container, REFIID sinkInterface)
      : owner_(owner), container_(container), iid_(sinkInterface) {}
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }
  HRESULT GetConnectionInterface(IID* pIID) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
  // The sink is asked for the point's interface and held as that interface;
  // a sink that does not answer it gives CONNECT_E_CANNOTCONNECT.
  HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  HRESULT Unadvise(DWORD dwCookie) override;
  HRESULT EnumConnections(IEnumConnections** ppEnum) override;

  const IID& Interface() const { return iid_; }
  // Every position in order, counted; null where a sink was unadvised.
  std::vector<CComPtr<IUnknown>> Sinks() const;
  // Calls fn on the sink of each position in turn, outside the lock.
  void ForEachSink(const std::function<void(IUnknown*)>& fn) const;
  // Number of advised sinks.
  std::size_t SinkCount() const;
  // Drops every sink (for an owner that is shutting down).
  void UnadviseAll();

 private:
  IUnknown* owner_;
  IConnectionPointContainer* container_;
  IID iid_;
  mutable std::mutex mutex_;
  std::vector<CComPtr<IUnknown>> sinks_;  // position = cookie - 1
};

// Mixin for an object offering connection points.
class ConnectionPointContainer : public IConnectionPointContainer {
 public:
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

 protected:
  // Adds a point (usually a member of the same object) to what is offered.
  void AddConnectionPoint(ConnectionPoint* point) { points_.push_back(point); }

 private:
  std::vector<ConnectionPoint*> points_;
};

}  // namespace com
