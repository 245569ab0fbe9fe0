// The help add-in stand-in: one object answering PrHelpService that records
// every request and answers what its record says.
#include "com/object.h"
#include "host/dispatch_stub.h"
#include "host/views.h"
#include "oleaut/bstr.h"

namespace host {
namespace {

// Answers the two help requests by appending a HelpCall to the HelpRecord shared with the creator
// and returning that record's `answer`, so the result a caller sees is set through the record.
// CreateHelpAddin refuses a null record because both methods dereference it without testing it.
class HelpAddin : public com::ObjectRoot, public NoDispatch<PrHelpService> {
 public:
  using Interfaces = com::InterfaceTable<HelpAddin, PrHelpService, com::Via<IDispatch, PrHelpService>>;
  explicit HelpAddin(std::shared_ptr<HelpRecord> record) : record_(std::move(record)) {}

  HRESULT ShowTopic(BSTR helpFile, LONG topic, LONG command) override {
    HelpCall call;
    call.path = std::u16string(oleaut::BstrView(helpFile));
    call.topic = topic;
    call.flag = command;
    record_->calls.push_back(std::move(call));
    return record_->answer;
  }
  HRESULT WhatsThis(BSTR helpPath, LONG controlId, LONG topic, LONG contextMenu, VARIANT optional) override {
    HelpCall call;
    call.whatsThis = true;
    call.path = std::u16string(oleaut::BstrView(helpPath));
    call.controlId = controlId;
    call.topic = topic;
    call.flag = contextMenu;
    call.optionalType = optional.vt;
    // `scode` is the VARIANT's active member only under VT_ERROR, the form an omitted optional
    // argument takes in Automation; for other types the code is recorded as 0.
    call.optionalCode = optional.vt == VT_ERROR ? optional.scode : 0;
    record_->calls.push_back(std::move(call));
    return record_->answer;
  }

 private:
  std::shared_ptr<HelpRecord> record_;
};

}  // namespace

HRESULT CreateHelpAddin(std::shared_ptr<HelpRecord> record, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!record) return E_INVALIDARG;
  return com::Object<HelpAddin>::CreateInstance(IID_IUnknown, reinterpret_cast<void**>(out), std::move(record));
}

}  // namespace host
