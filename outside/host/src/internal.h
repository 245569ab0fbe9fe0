// Pieces the host stand-in's sources share.
#pragma once

#include <memory>
#include <string>

#include "host/addins.h"
#include "host/standin.h"

namespace host::detail {

// Argument texts of a transcript.
std::string Text(BSTR text);
std::string Text(LPCOLESTR text);
std::string Text(LONG_PTR number);
std::string Object(const void* object);

// A new child frame of the shell (a window holding one control) for the
// add-in of `cookie`.
HRESULT NewFrame(std::shared_ptr<ShellRecord> record, LONG cookie, IUnknown** out);

// The formats an enumerator lists, from its start.
std::vector<WORD> FormatsOf(IEnumFORMATETC* formats);

}  // namespace host::detail
