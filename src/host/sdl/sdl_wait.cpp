#include "host/sdl/sdl_wait.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>

#include "host/clock.h"

namespace quilvan {

PreciseWait::~PreciseWait() {
    if (timer_ >= 0) close(timer_);
}

bool PreciseWait::Open(SDL_Window* window) {
    connection_ = -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.display)
        connection_ = ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
    if (connection_ >= 0 && timer_ < 0) timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    return Available();
}

bool PreciseWait::Until(HostTime due, int wakeFd) {
    // A timer on the absolute deadline: it fires on the deadline itself,
    // where a poll's own timeout is rounded by the kernel's slack.
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(due / kSecond);
    at.it_value.tv_nsec = static_cast<long>(due % kSecond);
    if (at.it_value.tv_sec == 0 && at.it_value.tv_nsec == 0) at.it_value.tv_nsec = 1;
    if (timerfd_settime(timer_, TFD_TIMER_ABSTIME, &at, nullptr) != 0) {
        SleepUntilMonotonic(due);
        return false;
    }
    pollfd fds[3] = {{connection_, POLLIN, 0}, {timer_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, wakeFd >= 0 ? 3 : 2, -1);
        if (n < 0 && errno == EINTR) {
            // A signal: its byte is in wakeFd, or it was one that only
            // restarts the figures.
            if (wakeFd >= 0) return true;
            continue;
        }
        if (n < 0) {
            SleepUntilMonotonic(due);
            return false;
        }
        const bool input = (fds[0].revents | fds[2].revents) != 0;
        if (fds[1].revents) {
            std::uint64_t expired;
            [[maybe_unused]] const ssize_t got = read(timer_, &expired, sizeof expired);
        }
        if (input) return true;
        if (fds[1].revents) return false;
    }
}

}  // namespace quilvan
