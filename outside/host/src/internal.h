// Pieces the host stand-in's sources share.
#pragma once

#include <memory>
#include <string>

#include "host/addins.h"
#include "host/standin.h"

namespace host::detail {

// A VARIANT held by value: a deep copy (interfaces counted, texts
// duplicated), cleared when it goes.
struct OwnedVariant {
  VARIANT v;
  OwnedVariant() { VariantInit(&v); }
  explicit OwnedVariant(const VARIANT& from) {
    VariantInit(&v);
    VariantCopy(&v, &from);
  }
  OwnedVariant(const OwnedVariant& o) : OwnedVariant(o.v) {}
  OwnedVariant& operator=(const OwnedVariant& o) {
    if (this != &o) VariantCopy(&v, &o.v);
    return *this;
  }
  ~OwnedVariant() { VariantClear(&v); }
};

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
