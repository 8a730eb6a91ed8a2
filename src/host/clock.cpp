#include "host/clock.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <time.h>

#include <cerrno>

namespace quilvan {

void WakeOnTime() {
#if defined(PR_SET_TIMERSLACK)
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
#endif
}

HostTime MonotonicNow() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return HostTime(ts.tv_sec) * kSecond + ts.tv_nsec;
}

void SleepUntilMonotonic(HostTime t) {
    // clock_nanosleep on an absolute deadline wakes within the timer slack
    // (50 us by default on Linux); a signal only restarts the same deadline.
    timespec ts;
    ts.tv_sec = static_cast<time_t>(t / kSecond);
    ts.tv_nsec = static_cast<long>(t % kSecond);
    while (MonotonicNow() < t) {
        const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        if (rc != 0 && rc != EINTR) break;
    }
}

HostTime ProcessCpuTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval& tv) {
        return HostTime(tv.tv_sec) * kSecond + HostTime(tv.tv_usec) * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

}  // namespace quilvan
