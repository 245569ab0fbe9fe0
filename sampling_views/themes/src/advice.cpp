// The tuning-advice request: the selection as scopes of the outside
// tuning-advice context, handed to the host in a new data object.
//
// Mended here: a level's scopes read only entries that exist (a thread
// level's data-source name, a database file), and a context that got no
// scope is not sent, since it would ask the tuning assistant about nothing.
#include <cstdlib>
#include <memory>

#include "com/runtime.h"
#include "host/standin.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/data/packing.h"
#include "maltrove/datasource.h"
#include "tuning_advice/tuning_advice.h"
#include "maltrove/themes/theme.h"

namespace {

constexpr LONG kNone = -1;

// A decimal identifier text as a number, -1 when it is empty or no number.
LONG Number(const CString& text) {
  CString t = text;
  t.Trim();
  if (t.IsEmpty()) return kNone;
  char* end = nullptr;
  const long value = std::strtol(t.GetString(), &end, 10);
  return end && *end == '\0' ? static_cast<LONG>(value) : kNone;
}

const PrSamItem& At(const PrSamItemList& list, std::size_t i) {
  static const PrSamItem kEmpty{};
  return i < list.size() ? list[i] : kEmpty;
}

// One scope's fourteen arguments before they are handed over.
struct Scope {
  CString file, processPath, processName, moduleText, moduleName, threadName, threadUser, modulePath;
  LONG start = kNone, end = kNone, processId = kNone, moduleId = kNone, threadId = kNone;

  void Process(const PrSamItem& p) {
    processPath = p.m_strFourth;
    processName = p.m_strFirst;
    processId = Number(p.m_strSecond);
  }
  void Module(const PrSamItem& m) {
    moduleText = m.m_strThird;
    moduleName = m.m_strFirst;
    modulePath = m.m_strFourth;
    moduleId = Number(m.m_strSecond);
  }
  void Thread(const PrSamItem& t) {
    threadName = t.m_strFirst;
    threadUser = t.m_strFourth;
    threadId = Number(t.m_strSecond);
  }
};

class ScopeWriter {
 public:
  ScopeWriter(ITuningAdviceContext* context, IUnknown* result) : context_(context), result_(result) {}
  void Add(const Scope& s) {
    auto text = [this](const CString& value) -> BSTR {
      if (value.IsEmpty()) return empty_;  // one shared empty text
      texts_.emplace_back(value.GetString());
      return texts_.back();
    };
    if (SUCCEEDED(context_->AddScope(result_, text(s.file), text(s.processPath), text(s.processName),
                                     text(s.moduleText), text(s.moduleName), text(s.threadName), text(s.threadUser),
                                     s.start, s.end, text(s.modulePath), s.processId, s.moduleId, s.threadId)))
      ++added_;
    texts_.clear();
  }
  int Added() const { return added_; }

 private:
  ITuningAdviceContext* context_;
  IUnknown* result_;
  CComBSTR empty_{u""};
  std::vector<CComBSTR> texts_;
  int added_ = 0;
};

void AddScopes(const PrSamInfo& info, const CString& file, ScopeWriter& writer) {
  const PrSamFunctionObjects& fourth = info.m_Functions;
  const PrSamModuleObjects& modules = info.m_Modules;
  const PrSamThreadObjects& threads = info.m_Threads;
  if (!fourth.m_Processes.empty() || !fourth.m_Threads.empty() || !fourth.m_Modules.empty()) {
    for (std::size_t i = 0; i < fourth.m_Hotspots.size(); ++i) {
      const PrSamItem& h = fourth.m_Hotspots[i];
      if (!h.m_bSelected) continue;
      Scope s;
      s.file = file;
      s.Process(At(fourth.m_Processes, i));
      s.Module(At(fourth.m_Modules, i));
      if (!fourth.m_Threads.empty()) s.Thread(At(fourth.m_Threads, i));
      s.start = h.m_nFirst;
      s.end = h.m_nFirst == kNone ? kNone : h.m_nFirst + h.m_nSecond;
      writer.Add(s);
    }
  } else if (!modules.m_Modules.empty()) {
    for (std::size_t i = 0; i < modules.m_Modules.size(); ++i) {
      if (!modules.m_Modules[i].m_bSelected || !At(modules.m_Processes, i).m_bSelected) continue;
      Scope s;
      s.file = file;
      s.Process(At(modules.m_Processes, i));
      s.Module(modules.m_Modules[i]);
      if (!modules.m_Threads.empty()) {
        const PrSamItem& t = At(modules.m_Threads, i);
        s.threadName = t.m_strFirst;
        s.threadUser = t.m_strFourth;
        s.threadId = Number(t.m_strSecond);
      }
      writer.Add(s);
    }
  } else if (!threads.m_Threads.empty()) {
    for (std::size_t i = 0; i < threads.m_Threads.size(); ++i) {
      if (!threads.m_Threads[i].m_bSelected || !At(threads.m_Processes, i).m_bSelected) continue;
      Scope s;
      // The level's own file entry; a thread without one names no file.
      s.file = i < threads.m_DataSourceNames.size() ? threads.m_DataSourceNames[i] : CString();
      s.processPath = At(threads.m_Processes, i).m_strFourth;
      s.processName = At(threads.m_Processes, i).m_strFirst;
      s.threadName = threads.m_Threads[i].m_strFirst;
      s.threadUser = threads.m_Threads[i].m_strFourth;
      writer.Add(s);
    }
  } else {
    for (const PrSamItem& p : info.m_Processes.m_Processes) {
      if (!p.m_bSelected) continue;
      Scope s;
      s.file = file;
      s.processPath = p.m_strFourth;
      s.processName = p.m_strFirst;
      writer.Add(s);
    }
  }
}

}  // namespace

bool PrSamTheme::InitalizeTARNContext(IUnknown* context) { return AddTuningScopes(context) > 0; }

int PrSamTheme::AddTuningScopes(IUnknown* context) {
  CComQIPtr<ITuningAdviceContext> advice(context);
  if (!advice) return 0;
  PrSamDataSource* source = GetDataSource();
  const std::vector<CString> files = source ? source->GetSDBFiles() : std::vector<CString>();
  CComPtr<IPrDataSourceCollection1> sources;
  if (!GetVelmoraDataSrc(&sources.p)) return 0;
  PrSamInfo info;
  if (PrSamInfo* own = m_pThemeIDO ? GetSamUIInfoFromIDO(m_pThemeIDO) : nullptr) info = *own;
  PackSelectedItems(&info);
  CComPtr<IPrDataSource1> first;
  if (FAILED(sources->Item(0, &first.p)) || !first) return 0;
  CComPtr<IUnknown> resultObject;
  first->GetActivityResult(&resultObject.p);
  CComQIPtr<IPrActivityResult> result(resultObject.p);
  ScopeWriter writer(advice, result);
  // One pass per database file; a hotspot level is passed once, with the
  // first file when there is one and an empty file text otherwise.
  const std::size_t n = info.m_Functions.GetItemCount() > 0 ? 1 : files.size();
  for (std::size_t i = 0; i < n; ++i) AddScopes(info, i < files.size() ? files[i] : CString(), writer);
  return writer.Added();
}

void PrSamTheme::OnRequestTARNAdvice() {
  CComPtr<IPrDataObject> dataObject;
  CComPtr<IUnknown> context;
  if (FAILED(host::CreateDataObject(&dataObject.p)) || !dataObject ||
      FAILED(CoCreateInstance(CLSID_TuningAdviceContext, nullptr, CLSCTX_ALL, IID_IUnknown,
                              reinterpret_cast<void**>(&context.p))) ||
      !context)
    return;
  if (!InitalizeTARNContext(context)) return;  // no scope: nothing to ask about
  CComBSTR assistant(u"Corvane Pelorin Tuning Assistant"), sample(u"Corvane Pelorin TA Tarn Sample");
  dataObject->PutDataByName(assistant, CComVariant("Dummy"));
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = context;
  dataObject->PutDataByName(sample, v);
  SendDataObject(dataObject);  // nothing of the theme is touched after it
}
