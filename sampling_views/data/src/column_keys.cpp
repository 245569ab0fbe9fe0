// The column-key table.
#include "maltrove/data/column_keys.h"

#include "brevik/windows.h"
#include "maltrove/module.h"
#include "os/module.h"

namespace {

// The position in this table is the index that GetKey takes, so entries must not be reordered.
// Texts repeat (0, 3 and 6 are equal, as are 15 and 18), so a text cannot be turned back into one
// index.
const char16_t* const kKeys[PrSamColumnKeys::kCount] = {
    u"*PelorinID0*",
    u"ProcessName",
    u"ProcessPath",
    u"*PelorinID0*",
    u"ThreadName",
    u"ThreadUserDefined",
    u"*PelorinID0*",
    u"ModuleName",
    u"ModulePath",
    u"ResolvedModulePath",
    u"CollectorModulePath",
    u"DisplayName",
    u"ProcessID",
    u"ThreadID",
    u"RVA",
    u"Size",
    u"*PelorinID1*",
    u"*PelorinID1*",
    u"Size",
    u"Segment",
    u"Offset",
    u"Class",
    u"File Name",
    u"CPU",
    u"CodeMode",
};

// Counts attempts, not successes: it is raised before the load, whose result is not looked at.
int gResourceLoads = 0;

void LoadResourceLibrary() {
  CString drive, folder;
  SplitFullPath(maltrove::GetLibraryFilePath(), &drive, &folder, nullptr, nullptr);
  // No separator is added between folder and file name, so the folder text has to bring its own.
  const CString path = drive + folder + "Ostrevane.dll";
  ++gResourceLoads;
  // Kept loaded for the life of the process; a failure changes nothing.
  LoadLibraryA(path);
}

}  // namespace

PrSamColumnKeys* PrSamColumnKeys::m_pInstance = nullptr;

PrSamColumnKeys::PrSamColumnKeys() : m_Keys(kCount) {
  LoadResourceLibrary();
  for (int i = 0; i < kCount; ++i) m_Keys[static_cast<std::size_t>(i)] = CComBSTR(kKeys[i]);
}

// The first call builds the object, and with it tries the resource library load; later calls
// return the same object.
PrSamColumnKeys* PrSamColumnKeys::Instance() {
  if (!m_pInstance) m_pInstance = new PrSamColumnKeys;
  return m_pInstance;
}

// The text is emptied before the range check, so a false answer leaves it empty and not with its
// old value.
bool PrSamColumnKeys::GetKey(int index, CString& out) const {
  out.Empty();
  if (index < 0 || index >= kCount) return false;
  out = CString(static_cast<const OLECHAR*>(m_Keys[static_cast<std::size_t>(index)].m_str));
  return true;
}

namespace maltrove {
int ResourceLibraryLoadCount() { return gResourceLoads; }
}  // namespace maltrove
