#pragma once
// The real clock of the windowed host: the system's monotonic clock, a sleep
// that ends on time, and the processor time the process has used.

#include "platform/host.h"

namespace quilvan {

// Asks the system to wake this process's sleeps on time rather than bundle
// them with other wake-ups (Linux lets a sleep run 50 us late by default).
void WakeOnTime();
// Nanoseconds on the monotonic clock; never jumps with the wall clock.
HostTime MonotonicNow();
// Returns at t or a few tens of microseconds after it, never before. Sleeps
// on an absolute deadline, so that an interrupted sleep still ends on time.
void SleepUntilMonotonic(HostTime t);
// User plus system time of this process, in nanoseconds.
HostTime ProcessCpuTime();

}  // namespace quilvan
