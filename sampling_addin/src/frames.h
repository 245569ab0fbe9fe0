// Child frames and the hand-over to the viewer: the open request with its
// frame sink, opening a child frame (the host makes the frame, the sink is
// subscribed to its events before the control is asked for), docking a frame
// as a tab of another, and what the sinks do for the frame's events.
//
// Sinks: an open-request sink holds the data object to show and hands it to
// the viewer when the frame reports the control it created; an inert sink
// holds nothing (copies of frames, opens without a request). Both copy a
// frame's caption and state to its copy and subscribe an inert sink there,
// and let go of the frame when it closes. The host's thread only: no locks.
//
// Parent frames travel in the selection descriptor as a 32-bit handle: the
// frame table gives each open frame one (never 0) and forgets it when the
// frame closes, so a stale handle finds no frame.
#pragma once

#include <cstdint>

#include "com/ptr.h"
#include "host/addins.h"

namespace maltroveai {

// What a frame sink needs of the add-in that opened its frame (not counted:
// the add-in lives as long as the module).
class FrameOwner {
 public:
  virtual ~FrameOwner() = default;
  virtual IPrUIService* FrameService() = 0;
  virtual LONG FrameCookie() = 0;
  // Called for every frame opened, before its control is asked for.
  virtual HRESULT OnFrameCreated(IUnknown* frame) = 0;
};

class FrameSink;

// One open: ready when its sink holds a data object.
class OpenRequest {
 public:
  OpenRequest(FrameOwner* owner, IPrDataObject* dataObject);
  ~OpenRequest();
  OpenRequest(const OpenRequest&) = delete;
  OpenRequest& operator=(const OpenRequest&) = delete;
  bool IsReady() const;
  FrameSink* Sink() const { return m_pSink; }

 private:
  FrameSink* m_pSink = nullptr;  // one reference
};

// Opens a child frame: ProgID, caption (empty: none), the two creation
// values, the sink (null: a new inert one), show flag. Answers the sink
// subscribed to the frame (one reference), or null when no frame opened.
FrameSink* OpenChildFrame(FrameOwner* owner, const char16_t* progId, const char16_t* caption, LONG value1, LONG value2,
                          FrameSink* sink, bool show);
// The frame a sink is subscribed to (its IPrChildFrame, counted), or null.
CComPtr<IPrChildFrame> FrameOf(FrameSink* sink);
void ReleaseSink(FrameSink* sink);
// Docks `child`'s frame as a tab of `parent`; false when parent answers no
// IPrChildFrame or has no frame.
bool DockAsTab(IUnknown* parent, FrameSink* child);

// The frame table.
std::uint32_t FrameHandleOf(IPrChildFrame* frame);
CComPtr<IPrChildFrame> FrameOfHandle(std::uint32_t handle);

}  // namespace maltroveai
