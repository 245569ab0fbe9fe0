// The tuning-advice context and its server exports.
#include "tuning_advice/tuning_advice.h"

#include <mutex>
#include <vector>

#include "com/factory.h"
#include "com/object.h"
#include "com/registration.h"

namespace {

// Keeps a growing list of tuning scopes that one side adds and another reads back by index.
// AddScope turns the incoming BSTRs into owned strings and appends the scope; ScopeCount and
// GetScope read the same list, and the object's mutex guards it in all of them. When the last
// reference goes, FinalRelease empties the list. The class table and the export macro at the end
// make the class available to COM.
std::u16string Text(BSTR b) { return std::u16string(oleaut::BstrView(b)); }

class TuningAdviceContext : public com::ObjectRoot, public ITuningAdviceContext, public ITuningAdviceScopes {
 public:
  using Interfaces = com::InterfaceTable<TuningAdviceContext, ITuningAdviceContext, ITuningAdviceScopes>;

  HRESULT AddScope(IUnknown* activityResult, BSTR resultFile, BSTR processPath, BSTR processName, BSTR moduleText,
                   BSTR moduleName, BSTR threadName, BSTR threadUserDefined, LONG rangeStart, LONG rangeEnd,
                   BSTR modulePath, LONG processId, LONG moduleId, LONG threadId) override {
    if (!activityResult) return E_INVALIDARG;
    TuningScope scope;
    scope.activityResult = activityResult;
    scope.resultFile = Text(resultFile);
    scope.processPath = Text(processPath);
    scope.processName = Text(processName);
    scope.moduleText = Text(moduleText);
    scope.moduleName = Text(moduleName);
    scope.threadName = Text(threadName);
    scope.threadUserDefined = Text(threadUserDefined);
    scope.rangeStart = rangeStart;
    scope.rangeEnd = rangeEnd;
    scope.modulePath = Text(modulePath);
    scope.processId = processId;
    scope.moduleId = moduleId;
    scope.threadId = threadId;
    // Taken once the scope is complete, so copying the texts does not hold up other threads.
    std::lock_guard lock(Mutex());
    scopes_.push_back(std::move(scope));
    return S_OK;
  }

  HRESULT ScopeCount(LONG* count) override {
    if (!count) return E_POINTER;
    std::lock_guard lock(Mutex());
    *count = static_cast<LONG>(scopes_.size());
    return S_OK;
  }
  // Hands out a copy that carries its own reference to the activity result, so it stays valid
  // after the context is gone. On a refusal the caller's scope is left as it was.
  HRESULT GetScope(LONG index, TuningScope* scope) override {
    if (!scope) return E_POINTER;
    std::lock_guard lock(Mutex());
    // The sign is tested first, because -1 cast to size_t becomes a huge number. With two scopes,
    // 1 is the last valid index and 2 is refused.
    if (index < 0 || static_cast<size_t>(index) >= scopes_.size()) return E_INVALIDARG;
    *scope = scopes_[static_cast<size_t>(index)];
    return S_OK;
  }

  // Activity results are released outside the lock: their teardown may call
  // back.
  void FinalRelease() {
    // Declared outside the inner block so that it is destroyed after the lock guard; the swap
    // leaves the member empty.
    std::vector<TuningScope> gone;
    {
      std::lock_guard lock(Mutex());
      gone.swap(scopes_);
    }
  }

 private:
  // The index given to GetScope is the place in this vector, so the order of adding must be kept.
  std::vector<TuningScope> scopes_;
};

const com::ServerClass kClasses[] = {
    com::MakeServerClass<TuningAdviceContext>({&CLSID_TuningAdviceContext, "TuningAdviceContext Class",
                                               "Pelorin.TuningAdviceContext.1", "Pelorin.TuningAdviceContext",
                                               com::kThreadingBoth, nullptr, false}),
};

}  // namespace

PELORIN_SERVER_EXPORTS(kClasses)
