// What configuration changed, kept so that a full removal can put the
// machine back as it was.
//
// Before ferrowin first writes a machine setting it remembers the value as
// it stood (or that there was none) under HKEY_LOCAL_MACHINE
// kSavedSettingsKey\<value name>; after each write it notes the bytes it
// wrote. Restoring puts back every remembered value whose current contents
// are still what ferrowin last wrote (a value changed since by someone else
// is left alone), deleting a value that did not exist before, and forgets
// what it remembered. Costs: a few registry reads per setting.
#pragma once

#include "registry/registry.h"

namespace ferrowin {

void RememberSetting(HKEY root, const char* path, const char* value);
void NoteWritten(HKEY root, const char* path, const char* value);
void RestoreSettings();

}  // namespace ferrowin
