// sabrelin: the time-based sampling agent of the managed run time, as the JIT
// dump writer meets it. It keeps, per process, the registration, the four
// callback words and the list of JIT-compiled methods it was told about (by
// dump file name, code range and section position), so that samples in
// compiled code can be attributed. The inspection calls below let the run
// time's tools (and tests) read that list and steer the answers.
#pragma once

#include <cstdint>

#define SABRELIN_API extern "C" __attribute__((visibility("default")))

// 0 on success.
SABRELIN_API int TbsRegister();
// Keeps the four words; 0 on success.
SABRELIN_API int TbsRegisterCallbacks(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uintptr_t d);
// Records the method; 0 when it is accepted.
SABRELIN_API int TbsMethodLoadEvent(const char* dumpFile, const void* code, std::uint32_t size, std::uint32_t position);
// The machine's name, cut to size - 1 bytes and terminated; 0 on success.
SABRELIN_API int TbsGetSystemName(char* buffer, int size);

struct SabrelinMethod {
  char dumpFile[260];
  std::uintptr_t code;
  std::uint32_t size;
  std::uint32_t position;
};

// Calls of TbsRegister and TbsRegisterCallbacks so far, and the last words.
SABRELIN_API int sabrelin_registrations();
SABRELIN_API int sabrelin_callback_registrations(std::uintptr_t words[4]);
// Methods accepted so far; false for an index beyond them.
SABRELIN_API int sabrelin_method_count();
SABRELIN_API bool sabrelin_method(int index, SabrelinMethod* out);
// Answers given from now on (0 accepts); the system name to report (null:
// the machine's own).
SABRELIN_API void sabrelin_set_answers(int registerAnswer, int callbacksAnswer, int methodAnswer);
SABRELIN_API void sabrelin_set_system_name(const char* name);
// Forgets every registration and method and restores the default answers.
SABRELIN_API void sabrelin_reset();
