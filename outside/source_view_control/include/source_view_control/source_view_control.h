// The outside source-view control and its connector, as a view consumer
// hosts them: the control shows the lines of a text file named by the data
// object it is handed (value "SourceFile" of the host data object, a path
// text) in a list window, answers the source-view commands, the help-context
// and data-view calls, and fires its two events (1: open a data object in
// another view, 2: refresh) when asked through FireOpenView/FireRefresh. The
// connector tells a consumer its host shell and the child frame holding it,
// both set by the host through SetConnectorHost.
//
// Every call the control receives is recorded with its raw arguments in the
// control's ControlRecord, and answers what the record sets for its
// position (S_OK otherwise), so a caller can see what reached it.
//
// Identifiers chosen here: the control's event interface.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "com/unknown.h"
#include "host/views.h"
#include "oleaut/dispatch.h"
#include "window/winuser.h"

inline constexpr CLSID CLSID_SourceViewControl = MakeGuid("{55C2F7FD-DC7A-11D3-AFE5-006094EB2AC7}");
inline constexpr CLSID CLSID_SourceViewConnector = MakeGuid("{32DA0A93-BD31-11D3-AFD1-006094EB2AC7}");
inline constexpr IID DIID_SourceViewControlEvents = MakeGuid("{378732E1-EB65-4D64-B5A2-CC2E01B68452}");

// Methods by position (position n is slot n + 6).
struct ISourceViewControl : IDispatch {
  virtual HRESULT SetShellReference(IUnknown* shell) = 0;         // 1
  virtual HRESULT SetVisualProperties(VARIANT_BOOL redraw) = 0;   // 2
  virtual HRESULT ShowDataObject(IUnknown* dataObject) = 0;       // 3
  virtual HRESULT SetHighlightScheme(VARIANT_BOOL redraw) = 0;    // 4
  virtual HRESULT GetTuningAdvice() = 0;                          // 5
  virtual HRESULT Find() = 0;                                     // 6
  virtual HRESULT SelectAll() = 0;                                // 7
  virtual HRESULT Export() = 0;                                   // 8
  virtual HRESULT Print() = 0;                                    // 9
  virtual HRESULT Copy() = 0;                                     // 10
  virtual HRESULT OnUpdateCopy(BSTR* text, LONG* state) = 0;      // 11
  virtual HRESULT Position12() = 0;                               // 12
  virtual HRESULT FindNext() = 0;                                 // 13
  virtual HRESULT OnUpdateFindNext(BSTR* text, LONG* state) = 0;  // 14
  virtual HRESULT Position15() = 0;                               // 15
  virtual HRESULT Position16() = 0;                               // 16
  virtual HRESULT SetConsumer(IUnknown* consumer) = 0;            // 17
};
PELORIN_INTERFACE_ID(ISourceViewControl, "{55C2F7FC-DC7A-11D3-AFE5-006094EB2AC7}");

struct ISourceViewConnector : IDispatch {
  virtual HRESULT Slot7() = 0;
  virtual HRESULT Slot8() = 0;
  virtual HRESULT Slot9() = 0;
  virtual HRESULT Slot10() = 0;
  // slot 11: the host shell.
  virtual HRESULT GetShell(IPrShell** shell) = 0;
  // slot 12: the child frame that holds a consumer.
  virtual HRESULT GetChildFrame(IUnknown* consumer, IUnknown** frame) = 0;
};
PELORIN_INTERFACE_ID(ISourceViewConnector, "{32DA0A92-BD31-11D3-AFD1-006094EB2AC7}");

namespace source_view_control {

// Positions of the data-view and help-context calls in the record, apart
// from the control's own positions 1 to 17.
inline constexpr int kDataViewBase = 100;     // data-view position p is 100 + p
inline constexpr int kHelpContextBase = 200;  // help-context method m is 200 + m

struct ControlCall {
  int position;
  std::vector<LONG_PTR> args;  // raw argument words, in call order
};

struct ControlRecord {
  std::vector<ControlCall> calls;
  std::map<int, HRESULT> answers;  // by position; S_OK when absent
  std::vector<BYTE> initData;      // what the init stream held
  bool initialised = false;        // Load or InitNew was called
  std::vector<std::string> lines;  // of the file shown
  IUnknown* consumer = nullptr;    // the last consumer given (not counted)
  bool hasHelpService = false;
  HRESULT Answer(int position) const {
    auto it = answers.find(position);
    return it == answers.end() ? S_OK : it->second;
  }
  // Positions called, in order.
  std::vector<int> Positions() const;
};

// Makes both classes creatable in this process (CoRegisterClassObject);
// RevokeClasses undoes it.
HRESULT RegisterClasses();
void RevokeClasses();

// The record of a control made by this library; null for any other object.
std::shared_ptr<ControlRecord> RecordOf(IUnknown* control);
// The control's list window, or null before it is in place.
HWND ListWindowOf(IUnknown* control);

// Fires the control's events to its subscribers.
HRESULT FireOpenView(IUnknown* control, IUnknown* dataObject);
HRESULT FireRefresh(IUnknown* control);

// What connectors answer: the shell, and the frame holding every consumer
// (either may be null). The references are kept until replaced.
void SetConnectorHost(IPrShell* shell, IUnknown* childFrame);

}  // namespace source_view_control
