// The add-in's COM server: its class table and the four library exports.
#include "MaltroveAI/ids.h"
#include "MaltroveAI/samobject.h"
#include "com/factory.h"
#include "com/registration.h"

namespace {

const com::ServerClass kClasses[] = {
    com::MakeServerClass<PrSamObject>({&maltroveai::kPrSamObjectClsid, maltroveai::kPrSamObjectDescription,
                                       maltroveai::kPrSamObjectProgId,
                                       maltroveai::kPrSamObjectVersionIndependentProgId, nullptr,
                                       &maltroveai::LIBID_RAVARADIVLib, false}),
};

}  // namespace

PELORIN_SERVER_EXPORTS(kClasses)
