// A recording stand-in of the sampling viewer control for the add-in's
// tests: a windowed control (a list window naming what it was shown) with
// the viewer's hand-over interfaces (IPrHostView, IRAVAradiv) and its
// IPrViewEvents connection point. Every call is recorded with what it
// carried; ShowDataObject answers what the record says; FireOpen sends
// IPrViewEvents method 1 to the subscribers.
//
// It is made by its own control factory (events 1 and 2, identities from
// the process counter), registered in this process under the viewer's class
// id and its ProgIDs, so a host frame creates it as it would the viewer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "com/ptr.h"
#include "host/interfaces.h"

struct HWND__;

namespace recording_viewer {

struct Shown {
  std::vector<int> formats;  // the sampling format indexes present, in index order
  std::string key;           // the framework payload's data-source key ("" without one)
  bool framework = false;    // the framework format is present
};

struct ViewerRecord {
  std::vector<std::string> calls;  // "ShowDataObject", "SetChildFrame", "GetCaption", "GetHwnd", ...
  std::vector<Shown> shown;
  HRESULT showAnswer = S_OK;
  std::u16string caption = u"Sampling - run.tb5";
  CComPtr<IUnknown> frame;                             // what SetChildFrame was given
  std::vector<std::pair<DISPID, LONG>> factoryEvents;  // seen by the test's factory subscriber
};

// Registers the class (once) and makes `record` the record of every viewer
// made from now on.
HRESULT Register(std::shared_ptr<ViewerRecord> record);
void Revoke();

// Sends IPrViewEvents method 1 with the data object to the viewer's
// subscribers; answers the first failure or S_OK.
HRESULT FireOpen(IUnknown* viewer, IUnknown* dataObject);
// The viewer's window.
HWND__* WindowOf(IUnknown* viewer);

}  // namespace recording_viewer
