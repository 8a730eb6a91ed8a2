/*
 * Installs one handler for three signals that only writes two file-level integers, which the
 * static queries read back. The constructor clears both before installing, so a signal caught by
 * an earlier instance is not reported again, and the queries answer 0 while no instance lives.
 */
#include "host/end_signals.h"

#include <signal.h>

#include <atomic>
#include <cstring>

namespace quilvan {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t gFirst = 0;
volatile sig_atomic_t gCount = 0;
struct sigaction gBefore[3];
std::atomic<bool> gInstalled{false};

extern "C" void OnEndSignal(int number) {
    // No signal has the number 0, so it can stand for none; SIGINT followed by SIGTERM leaves
    // SIGINT here.
    if (gFirst == 0) gFirst = number;
    gCount = gCount + 1;
}

}  // namespace

EndSignals::EndSignals() {
    gFirst = 0;
    gCount = 0;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    // Restarted, so that a write or a wait of FFmpeg's is not cut short by it.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &gBefore[i]);
    gInstalled = true;
}

EndSignals::~EndSignals() {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &gBefore[i], nullptr);
    gInstalled = false;
}

int EndSignals::Caught() {
    return gInstalled ? static_cast<int>(gFirst) : 0;
}

int EndSignals::Count() {
    return gInstalled ? static_cast<int>(gCount) : 0;
}

}  // namespace quilvan
