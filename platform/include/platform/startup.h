#pragma once

namespace platform {

// Prepares the process for a run, before anything else happens:
// - a standard stream that arrived closed gets a placeholder descriptor, so
//   that no file opened later takes its number (and so that writes to a
//   closed standard output fail instead of landing in that file);
// - writes to a closed pipe or past the file-size limit fail with an error
//   (EPIPE, EFBIG) rather than end the process by a signal;
// - a failed allocation prints "\nAbnormal program termination\n" on standard
//   error and ends the process with status 3.
void prepareProcess();

// Flushes standard output; when any write to it has failed, prints
// "***Unable to write standard output" on standard error and gives false.
[[nodiscard]] bool finishStandardOutput();

} // namespace platform
