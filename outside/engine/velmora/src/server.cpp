// The server's class table and exports: the request is the one creatable class.
#include "com/factory.h"
#include "com/registration.h"
#include "request.h"

namespace {

const com::ServerClass kClasses[] = {
    com::MakeServerClass<velmora::Request>({&CLSID_PrVelmoraRequest, "PrVelmoraRequest Class",
                                            "Velmora.PrVelmoraRequest.2", "Velmora.PrVelmoraRequest", "Apartment",
                                            nullptr, false}),
};

}  // namespace

PELORIN_SERVER_EXPORTS(kClasses)
