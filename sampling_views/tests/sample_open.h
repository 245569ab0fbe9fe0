// Opening a result for tests as the add-in packs it: a new host data object
// with the descriptor of the result files, framework information naming the
// sampling factory with the default create context and the data-source key,
// the view signature and the result file names. Shared by the tests that
// open the bundled sample through the framework.
#pragma once

#include <string>
#include <vector>

#include "brevik/payload.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/datasource.h"
#include "maltrove/sampling.h"
#include "oledb/reader.h"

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

// Every row's text, blanks trimmed, of the rowset's column at `position`
// (1-based); nothing when the rowset cannot be read.
inline std::vector<std::string> ColumnTexts(IRowset* rowset, int position) {
  std::vector<std::string> texts;
  pelorin::oledb::RowsetReader reader;
  if (position < 1 || FAILED(reader.Open(rowset)) || FAILED(reader.Restart())) return texts;
  while (reader.Next() == S_OK) {
    CString text = maltrove::GetColumnText(reader, static_cast<DBORDINAL>(position));
    text.Trim();
    texts.push_back(text.str());
  }
  return texts;
}

}  // namespace sample_open
