// The real clock on Windows: the performance counter, and sleeps on a
// high-resolution waitable timer (a millisecond timer where the system has
// none finer), with the system's timer at its finest while quilvan runs.
#include <windows.h>
// winbase.h's old Yield() macro would stand in for the host's Yield.
#undef Yield
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

#include "host/clock.h"

namespace quilvan {
namespace {

LONGLONG CounterFrequency() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return frequency;
}

HANDLE SleepTimer() {
    thread_local HANDLE timer = [] {
        HANDLE t = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                            TIMER_ALL_ACCESS);
        return t ? t : ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }();
    return timer;
}

}  // namespace

void WakeOnTime() {
    // The system's timer ticks every 15.6 ms unless a program asks for finer.
    static const bool asked = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)asked;
}

HostTime MonotonicNow() {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    const LONGLONG f = CounterFrequency();
    return HostTime(now.QuadPart / f) * kSecond + HostTime(now.QuadPart % f) * kSecond / f;
}

void SleepUntilMonotonic(HostTime t) {
    HANDLE timer = SleepTimer();
    for (HostTime now = MonotonicNow(); now < t; now = MonotonicNow()) {
        // A relative due time, in 100 ns units, rounded up: never early.
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>((t - now + 99) / 100);
        if (!timer || !::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            ::Sleep(static_cast<DWORD>((t - now + kMillisecond - 1) / kMillisecond));
            continue;
        }
        ::WaitForSingleObject(timer, INFINITE);
    }
}

HostTime ProcessCpuTime() {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto ns = [](const FILETIME& f) {
        return HostTime((ULONGLONG(f.dwHighDateTime) << 32) | f.dwLowDateTime) * 100;
    };
    return ns(kernel) + ns(user);
}

}  // namespace quilvan
