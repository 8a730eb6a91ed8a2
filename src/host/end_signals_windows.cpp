// On Windows the console sends the ends: Ctrl+C and Ctrl+Break (SIGINT), and
// the console closed, a log-off or a shutdown (SIGTERM), on a thread of the
// system's. The handler notes them as the POSIX one does; a closing console
// is given the few seconds the system allows to finish the way out.
#include <windows.h>

#include <atomic>
#include <csignal>

#include "host/end_signals.h"

namespace quilvan {
namespace {

std::atomic<int> gFirst{0};
std::atomic<int> gCount{0};
std::atomic<bool> gInstalled{false};

BOOL WINAPI OnConsoleEnd(DWORD type) {
    const bool closing = type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT ||
                         type == CTRL_SHUTDOWN_EVENT;
    int none = 0;
    gFirst.compare_exchange_strong(none, closing ? SIGTERM : SIGINT);
    ++gCount;
    // Returning ends a closing console's process: wait while the run
    // finishes (the handler goes with the EndSignals, and the process then).
    for (int i = 0; closing && gInstalled && i < 40; ++i) ::Sleep(100);
    return TRUE;
}

}  // namespace

EndSignals::EndSignals() {
    gFirst = 0;
    gCount = 0;
    ::SetConsoleCtrlHandler(OnConsoleEnd, TRUE);
    gInstalled = true;
}

EndSignals::~EndSignals() {
    ::SetConsoleCtrlHandler(OnConsoleEnd, FALSE);
    gInstalled = false;
}

int EndSignals::Caught() { return gInstalled ? gFirst.load() : 0; }

int EndSignals::Count() { return gInstalled ? gCount.load() : 0; }

}  // namespace quilvan
