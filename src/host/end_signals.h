#pragma once
// SIGINT, SIGTERM and SIGHUP end a run that writes something worth keeping
// (a video, a disk tool's output) on its usual path: the handler only notes
// the signal, and the run looks at it where it can stop cleanly. A second
// signal is noted the same way rather than ending the process at once: the
// way out is short, and a process killed on it would leave a file half
// written. Shared by every program that ends this way, so that the handlers
// are installed once and agree on what was caught.

namespace quilvan {

class EndSignals {
  public:
    // Catches the three signals while it lives (one at a time may live);
    // the handlers the process had before are put back when it goes.
    EndSignals();
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // The first of the signals caught since it was made, 0 if none.
    static int Caught();
    // How many came (a second Ctrl+C is still only a request to stop).
    static int Count();
};

}  // namespace quilvan
