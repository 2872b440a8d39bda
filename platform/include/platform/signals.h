#pragma once

namespace platform {

// Makes SIGINT, SIGTERM and SIGHUP end a driver cleanly: the generator it is
// running (with anything that generator started) is ended and reaped, and
// the driver then dies by the same signal, as it would have without this.
// No temporary result file can be left behind: one exists only while these
// signals are held (see StagedOutput). A signal that was ignored when the
// program started stays ignored, as a shell's `nohup` expects.
//
// On Windows there are no such signals; every generator runs in a job object
// that ends it when the driver ends, however the driver ends.
void endGeneratorsWithTheDriver();

} // namespace platform
