// The identifiers of the sampling add-in's COM server, kept in one place:
// its type library, and per class the class id, ProgIDs and description.
// The sampling object's class and interface ids are the framework's contract
// (brevik/samobject.h), repeated here by reference.
#pragma once

#include "base/guid.h"
#include "brevik/samobject.h"

namespace maltroveai {

inline constexpr GUID LIBID_RAVARADIVLib = MakeGuid("{6AF50241-D071-11D3-B82D-0080C7DD9973}");

inline constexpr const CLSID& kPrSamObjectClsid = CLSID_PrSamObject;
inline constexpr const char* kPrSamObjectProgId = "Pelorin50.SamplingObject.1";
inline constexpr const char* kPrSamObjectVersionIndependentProgId = "Pelorin50.SamplingObject";
inline constexpr const char* kPrSamObjectDescription = "Corvane Pelorin 5.0 Sampling Object Class";

}  // namespace maltroveai
