// On Windows the ends that POSIX signals bring come from the console: Ctrl+C
// and Ctrl+Break (SIGINT), and the console window closed, the user logging
// off or the machine shutting down (SIGTERM). The system calls the handler
// on a thread of its own, so it posts an SDL event, which ends any wait for
// events, and sets the event the host's own precise waits watch.
#include <windows.h>

#include <SDL.h>

#include <atomic>

#include "host/sdl/sdl_signals.h"

namespace quilvan {
namespace {

std::atomic<int> gSignal{0};
// Set while a waker exists: what the precise waits watch, and what a
// closing console waits for before it lets the system end the process.
HANDLE gWaitEvent = nullptr;
HANDLE gDoneEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type) {
    const bool closing =
        type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
    gSignal = closing ? SIGTERM : SIGINT;
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
    if (gWaitEvent) ::SetEvent(gWaitEvent);
    // Returning from these ends the process: the program is given a few
    // seconds (the system allows five) to take its usual way out first.
    if (closing && gDoneEvent) ::WaitForSingleObject(gDoneEvent, 4000);
    return TRUE;
}

}  // namespace

SignalWaker::SignalWaker() {
    gWaitEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gDoneEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

SignalWaker::~SignalWaker() {
    if (gDoneEvent) ::SetEvent(gDoneEvent);
    ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    // The handles stay: a handler still running may use them, and the
    // process is ending.
}

int SignalWaitFd() {
    return gWaitEvent ? 0 : -1;
}

void EmptySignalWaitFd() {
    if (gWaitEvent) ::ResetEvent(gWaitEvent);
}

void* SignalWaitEvent() {
    return gWaitEvent;
}

void CatchSignals() {
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

// Windows sends no signal to ask for fresh figures.
void CatchRestartStats() {}

// A second Ctrl+C ends the process at once.
void DefaultSignals() {
    ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

int CaughtSignal() {
    return gSignal;
}

bool TakeRestartStats() {
    return false;
}

}  // namespace quilvan
