// The standard regular expressions, included through here.
//
// GCC 12 with the sanitizers reports a state of the standard regex automaton
// as maybe uninitialized: the state's move constructor reads its matcher only
// for match states, and GCC does not follow that opcode test. The warning is
// about the library's own code, so it is off for this one include only.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
