#pragma once

// The POSIX side of platform/signals.h, shared by the code that starts
// generators and the code that writes the result file.

#include <csignal>
#include <sys/types.h>

namespace platform::posix {

// Holds SIGINT, SIGTERM and SIGHUP back for as long as it lives: one that
// arrives meanwhile stays pending and is acted on when they are let go.
class HeldSignals {
  public:
    HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    ~HeldSignals();

    // True when one of the signals arrived while held.
    [[nodiscard]] static bool pending();
    // The signal mask from before: the one a child should start with.
    [[nodiscard]] const sigset_t& previous() const { return previous_; }
    // Lets the signals go now, rather than at the end of the scope.
    void release();
    // Never lets them go: the process ends with them held, as one that has
    // finished its work and has nothing left to undo.
    void keep() { held_ = false; }

  private:
    sigset_t previous_{};
    bool held_ = true;
};

// The generator now running (its process group), ended by the signal
// handler; 0 when none runs. Set and cleared while the signals are held.
void setRunningGenerator(pid_t generator);

} // namespace platform::posix
