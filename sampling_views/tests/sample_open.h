// Opening a result for tests as the add-in packs it: a new host data object
// with the descriptor of the result files, framework information naming the
// sampling factory with the default create context and the data-source key,
// the view signature and the result file names. Shared by the tests that
// open the bundled sample through the framework, with the copy of the sample
// they open and the sampling component the add-in starts.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "brevik/component.h"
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

// Copies the bundled result (run.tb5 with its run.sdb) from the folder
// `sample` into `runs`, made when missing, so that the result's settings
// file is made beside the copy. Empty on success, else what failed.
inline std::string CopySample(const std::string& sample, const std::string& runs) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(runs, ec);
  for (const char* file : {"run.tb5", "run.sdb"})
    if (!fs::copy_file(fs::path(sample) / file, fs::path(runs) / file, ec))
      return std::string("cannot copy ").append(file).append(" into ").append(runs).append(": ").append(ec.message());
  return {};
}

// The sampling component as the add-in starts it when it connects: one for
// the process, kept to its end. False when it does not start.
inline bool StartSampling() {
  static PrSampling component;
  return component.InitInstance();
}

// The data source the framework gives the viewer for the result in `runs`
// (its run.tb5), with the data object packed for it in `object` and its
// data-source key in `key`; null when any step fails.
inline PrSamDataSource* OpenSample(const std::string& runs, CComPtr<IPrDataObject>& object, CString* key = nullptr) {
  object = PackResultFiles({CString(runs + "/run.tb5")}, key);
  if (!object) return nullptr;
  return dynamic_cast<PrSamDataSource*>(SFComponentRepository::Instance()->GetSFDataSource(object));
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
