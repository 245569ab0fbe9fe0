// What the two controls of this library share with its server exports.
#pragma once

#include "base/guid.h"
#include "com/factory.h"

namespace hosted {

// Answered only by controls of this library: how the read functions know one.
inline constexpr IID kOwnGrid = MakeGuid("{0C5E2D6A-91B4-4F7A-8E21-6A3C5B7D9F10}");
inline constexpr IID kOwnBarList = MakeGuid("{0C5E2D6A-91B4-4F7A-8E21-6A3C5B7D9F11}");

const com::ServerClass& GridServerClass();
const com::ServerClass& BarListServerClass();

}  // namespace hosted
