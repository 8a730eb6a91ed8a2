#include "host/sdl/sdl_signals.h"

#include <cstring>

namespace quilvan {
namespace {

volatile std::sig_atomic_t gSignal = 0;
volatile std::sig_atomic_t gRestartStats = 0;

extern "C" void OnSignal(int number) {
    gSignal = number;
}

extern "C" void OnRestartStats(int) {
    gRestartStats = 1;
}

}  // namespace

void CatchSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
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
