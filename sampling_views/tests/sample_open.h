// Opening a result for tests as the add-in packs it: a new host data object
// with the descriptor of the result files, framework information naming the
// sampling factory with the default create context and the data-source key,
// the view signature and the result file names. Shared by the tests that
// open the bundled sample through the framework.
#pragma once

#include <vector>

#include "brevik/payload.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/datasource.h"
#include "maltrove/sampling.h"

namespace sample_open {

// The data object, or null when any step fails; `key` gets the data-source key.
inline CComPtr<IPrDataObject> PackResultFiles(const std::vector<CString>& files, CString* key = nullptr) {
  auto* info = new PrSamInfo;
  info->m_ResultFiles = files;
  GUID id = kSamplingFactoryId;
  auto* sfinfo = new SFInfo(&id);
  if (!RestoreDefaultTheme(info, sfinfo)) {
    delete info;
    delete sfinfo;
    return {};
  }
  CString keyText = GetARKeyText(&files);
  CString event;
  CreateSamDataSourceCookie(&sfinfo->m_strKey, &keyText, &event);
  if (key) *key = sfinfo->m_strKey;
  IUnknown* made = nullptr;
  if (!CreateSamViewIDO(made, info, sfinfo)) {
    delete info;
    delete sfinfo;
    return {};
  }
  CComQIPtr<IPrDataObject> object(made);
  made->Release();
  if (!object || !PackAR2PrIDO(&files, object)) return {};
  return CComPtr<IPrDataObject>(object.p);
}

}  // namespace sample_open
