// The precise wait on Windows: the window's messages and a high-resolution
// waitable timer on the deadline, in one MsgWaitForMultipleObjects, with the
// console's end (sdl_signals_windows.cpp) as a third thing to wake for.
#include <windows.h>
// winbase.h's old Yield() macro would stand in for the host's Yield.
#undef Yield
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

#include <SDL.h>
#include <SDL_syswm.h>

#include "host/clock.h"
#include "host/sdl/sdl_signals.h"
#include "host/sdl/sdl_wait.h"

namespace quilvan {

void* SignalWaitEvent();

namespace {

// One window, one wait: its timer.
HANDLE gTimer = nullptr;

}  // namespace

PreciseWait::~PreciseWait() {
    if (gTimer) ::CloseHandle(gTimer);
    gTimer = nullptr;
    timer_ = -1;
}

bool PreciseWait::Open(SDL_Window* window) {
    connection_ = -1;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // The messages come to the thread that made the window, which is this one.
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WINDOWS)
        connection_ = 0;
    // A millisecond timer only where the system has none finer (before Windows 10 1803).
    if (connection_ >= 0 && !gTimer)
        gTimer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
    if (connection_ >= 0 && !gTimer)
        gTimer = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    timer_ = gTimer ? 0 : -1;
    return Available();
}

bool PreciseWait::Until(HostTime due, int wakeFd) {
    HANDLE handles[2] = {gTimer, wakeFd >= 0 ? static_cast<HANDLE>(SignalWaitEvent()) : nullptr};
    const DWORD count = handles[1] ? 2 : 1;
    for (;;) {
        const HostTime now = MonotonicNow();
        if (now >= due) return false;
        LARGE_INTEGER at;
        at.QuadPart = -static_cast<LONGLONG>((due - now + 99) / 100);
        if (!::SetWaitableTimer(gTimer, &at, 0, nullptr, nullptr, FALSE)) {
            SleepUntilMonotonic(due);
            return false;
        }
        // QS_ALLINPUT with MWMO_INPUTAVAILABLE: also messages already queued
        // but not yet seen by a wait.
        const DWORD r = ::MsgWaitForMultipleObjectsEx(count, handles, INFINITE, QS_ALLINPUT,
                                                      MWMO_INPUTAVAILABLE);
        if (r == WAIT_OBJECT_0) continue;  // the timer: looked at again above
        if (r == WAIT_OBJECT_0 + count || (count == 2 && r == WAIT_OBJECT_0 + 1)) return true;
        SleepUntilMonotonic(due);
        return false;
    }
}

}  // namespace quilvan
