// The provider server's class table and exports.
#include "com/factory.h"
#include "com/registration.h"
#include "provider.h"

namespace {

// The provider is known by its name alone; there is no version-independent
// name to fall back on.
const com::ServerClass kClasses[] = {
    com::MakeServerClass<jet_oledb::JetDataSource>({&jet_oledb::CLSID_JetOleDbProvider, "Jet OLE DB Provider",
                                                    JET_OLEDB_PROVIDER_NAME, nullptr, com::kThreadingApartment, nullptr,
                                                    false}),
};

}  // namespace

PELORIN_SERVER_EXPORTS(kClasses)
