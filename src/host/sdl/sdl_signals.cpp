#include "host/sdl/sdl_signals.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quilvan {
namespace {

volatile std::sig_atomic_t gSignal = 0;
volatile std::sig_atomic_t gRestartStats = 0;
// The write end of the waker's pipe, -1 while there is none; and of the
// pipe that the host's own precise waits watch.
volatile std::sig_atomic_t gWakeFd = -1;
volatile std::sig_atomic_t gWaitWriteFd = -1;
constexpr char kWake = 1, kStop = 0;

void Wake() {
    const int saved = errno;
    const char byte = kWake;
    if (const int fd = gWakeFd; fd >= 0) {
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    if (const int fd = gWaitWriteFd; fd >= 0) {
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = saved;
}

extern "C" void OnSignal(int number) {
    gSignal = number;
    Wake();
}

extern "C" void OnRestartStats(int) {
    gRestartStats = 1;
    Wake();
}

int gPipe[2] = {-1, -1};
int gWaitPipe[2] = {-1, -1};

}  // namespace

SignalWaker::SignalWaker() {
    if (pipe2(gPipe, O_CLOEXEC) != 0) return;
    // Never block a handler: a full pipe already holds a wake-up.
    fcntl(gPipe[1], F_SETFL, fcntl(gPipe[1], F_GETFL) | O_NONBLOCK);
    // Both ends never block: a full pipe already holds a wake-up, and the
    // host empties it without waiting.
    if (pipe2(gWaitPipe, O_CLOEXEC | O_NONBLOCK) == 0) gWaitWriteFd = gWaitPipe[1];
    const int readEnd = gPipe[0];
    thread_ = std::thread([readEnd] {
        for (;;) {
            char byte;
            const ssize_t got = read(readEnd, &byte, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 || byte == kStop) return;
            SDL_Event e{};
            e.type = SDL_USEREVENT;
            SDL_PushEvent(&e);
        }
    });
    gWakeFd = gPipe[1];
}

SignalWaker::~SignalWaker() {
    gWaitWriteFd = -1;
    for (int& fd : gWaitPipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    if (gPipe[1] < 0) return;
    gWakeFd = -1;
    if (thread_.joinable()) {
        // The stop byte goes in blocking: the thread is emptying the pipe.
        fcntl(gPipe[1], F_SETFL, fcntl(gPipe[1], F_GETFL) & ~O_NONBLOCK);
        const char byte = kStop;
        while (write(gPipe[1], &byte, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    close(gPipe[0]);
    close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void WakeFromAnotherThread() {
    Wake();
}

int SignalWaitFd() {
    return gWaitPipe[0];
}

void EmptySignalWaitFd() {
    if (gWaitPipe[0] < 0) return;
    char bytes[64];
    while (read(gWaitPipe[0], bytes, sizeof bytes) > 0) {
    }
}

void CatchSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The terminal that started the window closing is an end like any other.
    sigaction(SIGHUP, &action, nullptr);
}

void CatchRestartStats() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnRestartStats;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
}

void DefaultSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
}

int CaughtSignal() {
    return gSignal;
}

bool TakeRestartStats() {
    if (!gRestartStats) return false;
    gRestartStats = 0;
    return true;
}

}  // namespace quilvan
