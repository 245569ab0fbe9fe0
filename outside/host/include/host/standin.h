// The host stand-in: the host data object, the shell with its user-interface
// service and progress meters, the add-in manager and the utilities add-in,
// in this process, recording what they are asked.
//
// Data object: values under a format keep their order (has-format counts
// them, get answers the first); values under a name are one per name (a put
// replaces). Every value is a deep copy (VariantCopy), so interfaces are
// counted and texts duplicated; the object clears them when it goes. Costs:
// a map look-up per call.
//
// The shell's records live in a ShellRecord that the test or program keeps;
// the shell objects only append to it. One thread at a time, as the host's
// user-interface thread.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "com/ptr.h"
#include "host/interfaces.h"

namespace host {

// A new empty data object with one reference for the caller.
HRESULT CreateDataObject(IPrDataObject** out);
// Makes CLSID_PrDataObject creatable by CoCreateInstance in this process
// (in-process contexts); a second call keeps the first registration.
HRESULT RegisterDataObjectClass();
void RevokeDataObjectClass();

struct ProgressRecord {
  std::u16string title;
  LONG low = 0;
  LONG high = 0;
  std::vector<LONG> positions;
  bool ended = false;
};

// One call a host object received: the object, the slot and its arguments
// as texts (numbers in decimal, texts as they are, objects "object" or
// "null").
struct HostCall {
  std::string object;
  int slot = 0;
  std::vector<std::string> args;
  bool operator==(const HostCall&) const = default;
};

// A creator registered for an object kind (object-kind service slot 4).
struct KindCreator {
  std::vector<WORD> formats;
  std::u16string viewer;
  CComPtr<IDispatch> creator;
  std::u16string method;
};

struct ShellRecord {
  std::vector<ProgressRecord> meters;
  bool refuseMeters = false;          // the UI service answers E_FAIL for a meter
  std::set<std::u16string> loaded;    // ProgIDs the add-in manager reports as loaded
  int copyRequests = 0;               // calls of the utilities add-in's copy
  LONG copyFlags = 1;                 // what its copy-state slot answers
  std::vector<std::u16string> asked;  // ProgIDs asked of the add-in manager, in order

  // Recording mode: every call of the shell's objects (shell, UI service,
  // add-in manager, object-kind service, navigator, workspace manager,
  // project tree, frames), and answers scripted by "Object.slot" (for
  // example "PrUIService.10"): such a slot records the call and answers the
  // scripted failure without doing anything.
  std::vector<HostCall> transcript;
  std::map<std::string, HRESULT> failures;
  // The user-profile directory shell slot 13 answers ("/" is appended when
  // missing); empty: the slot fails.
  std::u16string profileDir;
  // Host add-ins (navigator, workspace manager, project tree: by ProgID) the
  // add-in manager does not find; the others are always loaded.
  std::set<std::u16string> absent;
  std::vector<KindCreator> creators;
  std::vector<std::pair<std::vector<WORD>, std::vector<std::u16string>>> viewers;
  // The size the UI service's frames open at, before anyone resizes them.
  int frameWidth = 640, frameHeight = 420;
  // The frames made by the UI service, in order (the frame objects).
  std::vector<CComPtr<IUnknown>> frames;
  // The project tree's links: (node, parent or null), and the workspace
  // manager's registered nodes.
  std::vector<std::pair<CComPtr<IUnknown>, CComPtr<IUnknown>>> links;
  std::vector<CComPtr<IUnknown>> registeredNodes;
  // What the view controls' factories told the host: (event, identity).
  std::vector<std::pair<DISPID, LONG>> factoryEvents;
  // Data objects views asked the host to open (IPrViewEvents method 1),
  // with the answer of the creator they were routed to.
  std::vector<HRESULT> viewOpens;
  std::vector<CComPtr<IUnknown>> subscribedFactories;

  // Records a call; answers its scripted failure, else S_OK.
  HRESULT Note(const char* object, int slot, std::vector<std::string> args = {});
  // The calls of one object, in order.
  std::vector<HostCall> CallsOf(const std::string& object) const;
};

// A shell over the record (kept alive by the shell objects too).
HRESULT CreateShell(std::shared_ptr<ShellRecord> record, IPrShell** out);

}  // namespace host

struct HWND__;

namespace host {

// ProgIDs of the host's own add-ins and classes.
inline constexpr const char16_t* kNavigatorProgId = u"Pelorin.ProjectNavigator.1";
inline constexpr const char16_t* kWorkspaceProgId = u"Pelorin.WorkspaceMgr.1";
inline constexpr const char16_t* kProjectTreeProgId = u"Pelorin.ProjectTree.1";

// Makes the host's classes creatable in this process (data object, command
// service, data-view command object, subset builder) and records the ProgIDs
// of its add-ins and classes in the registry, so ProgIDFromCLSID finds them,
// with the host type library (host/host_typelib.h).
// A second call keeps the first registration.
HRESULT RegisterHostClasses();

// Kind matching: the creator whose kind the data object holds all formats
// of; among several, the longest format list, then the earliest
// registration. The creator's method is found by name (GetIDsOfNames) and
// invoked with (data object, property bag), last first. S_FALSE when no kind
// matches; otherwise the creator's answer.
HRESULT OpenByKind(ShellRecord& record, IUnknown* dataObject, IUnknown* bag = nullptr);
// The same rule, answering the index of the creator chosen (-1: none).
int MatchKind(const ShellRecord& record, IPrDataObject* dataObject);

// Sends the workspace event "result removed" (slot 10) to every subscriber
// of the shell's workspace manager.
HRESULT FireResultRemoved(IPrShell* shell, IUnknown* result);

// An activity result (IPrActivityResult, with both routes to its named
// values) of a name and number. Named values are looked up by name
// (IPrNamedValues slot 7); enumerated pairs are (key, object) in order.
HRESULT CreateActivityResult(const std::u16string& name, LONG number, IUnknown** out);
HRESULT SetNamedValue(IUnknown* result, const std::u16string& name, const VARIANT& value);
HRESULT AddEnumeratedPair(IUnknown* result, const VARIANT& key, IUnknown* value);

// Frames subscribe the host to their control's IPrViewEvents (method 1 is
// routed by kind, as OpenByKind) and to the events of its class factory
// (recorded in factoryEvents).
//
// Frames: events the user causes. Closing fires slot 5, closes the control,
// takes its site back, releases it and destroys the frame's window; copying
// makes a new frame (same record) and fires slot 6 with it; focus fires 12.
HRESULT CloseFrame(IUnknown* frame);
HRESULT CopyFrame(IUnknown* frame, IUnknown** copy);
HRESULT FocusFrame(IUnknown* frame);
// What a frame holds: its window, caption, state, control, command targets
// and docked tabs.
struct FrameState {
  HWND__* window = nullptr;
  std::u16string caption;
  LONG state = 0;
  std::u16string progId;
  CComPtr<IUnknown> control;
  std::vector<CComPtr<IUnknown>> targets;
  std::vector<CComPtr<IUnknown>> tabs;
  bool closed = false;
};
FrameState FrameStateOf(IUnknown* frame);

// Delivers the posted messages of this thread (the frames' control-created
// events among them) until none is left.
void PumpMessages();

}  // namespace host
