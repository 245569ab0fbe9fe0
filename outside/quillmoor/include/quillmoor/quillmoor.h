// quillmoor: run-time environment support. It knows whether the process runs
// under the run-time environment's monitor and where that monitor's record
// file lies. The monitor announces itself through the environment variable
// QUILLMOOR_RECORD_FILE (the record file's path), read at first use;
// quillmoor_monitor changes it for the rest of the process.
#pragma once

#define QUILLMOOR_API extern "C" __attribute__((visibility("default")))

// Nonzero when the process is monitored.
QUILLMOOR_API int RT_process_is_under_monitor();
// The record file's path; an empty text when not monitored. Valid until the
// next quillmoor_monitor.
QUILLMOOR_API const char* RT_record_file_name();
// Starts monitoring with that record file (null stops it).
QUILLMOOR_API void quillmoor_monitor(const char* recordFile);
