#pragma once
// SIGINT and SIGTERM end the program on its usual path: the handlers only
// note the signal, and the host's event poll hands it to the machine.

#include <csignal>
#include <thread>

namespace quilvan {

// A host that sleeps until input arrives must also wake for a signal; SDL's
// event wait retries its poll when a signal interrupts it. The handlers write
// a byte to a pipe, and this thread turns each byte into an SDL event, which
// ends any wait for events. It costs nothing until a signal comes.
class SignalWaker {
  public:
    SignalWaker();
    SignalWaker(const SignalWaker&) = delete;
    SignalWaker& operator=(const SignalWaker&) = delete;
    ~SignalWaker();

  private:
    std::thread thread_;
};

// What the host's own precise waits watch for a signal (-1 without a waker):
// the handlers write a byte there too. Emptied once a wait has woken.
int SignalWaitFd();
void EmptySignalWaitFd();

// Wakes the host's waits from another thread (the media controls'), as a
// signal would, without a signal.
void WakeFromAnotherThread();

void CatchSignals();
// With --stats, SIGUSR1 starts the figures afresh, so that one screen can be
// measured on its own once the program has got there.
void CatchRestartStats();
// A second Ctrl+C ends the process at once, should the way out hang.
void DefaultSignals();

// The last signal caught, 0 if none.
int CaughtSignal();
// Whether SIGUSR1 came since the last call.
bool TakeRestartStats();

}  // namespace quilvan
