#pragma once
// SIGINT and SIGTERM end the program on its usual path: the handlers only
// note the signal, and the host's event poll hands it to the machine.

#include <csignal>

namespace quilvan {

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
