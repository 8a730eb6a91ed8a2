#include <SDL.h>
#ifdef __linux__
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>

#include "host/sdl/sdl_host.h"

namespace quilvan {

namespace {

// SDL shows its X11 box from a process it forks for the purpose, and waits
// for it; a quilvan that is killed meanwhile would leave that process (and
// the box) behind. So the box is shown from a helper of ours that leads a
// process group of its own, is told when quilvan goes, and then takes the
// whole group with it.
#ifdef __linux__
pid_t helperGroup = 0;
void EndGroup(int) {
    if (helperGroup > 0) ::kill(-helperGroup, SIGKILL);
    ::_exit(0);
}
#endif

void ShowBox(const std::string& title, const std::string& text) {
    // Also before SDL_Init and after SDL_Quit; it fails (and is ignored)
    // where there is no display to show it on.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

}  // namespace

void ShowEndMessage(const std::string& lines) {
    std::string text = lines;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty()) return;
    std::string first = text.substr(0, text.find('\n'));
    const std::string prefix = "quilvan: ";
    if (first.compare(0, prefix.size(), prefix) == 0) first.erase(0, prefix.size());
    constexpr std::size_t kLongestTitle = 120;
    if (first.size() > kLongestTitle) first = first.substr(0, kLongestTitle - 3) + "...";
    const std::string title = "Quilvan: " + first;
#ifndef __linux__
    // Elsewhere the box belongs to the process that shows it.
    ShowBox(title, text);
#else
    const pid_t parent = ::getpid();
    std::fflush(nullptr);
    const pid_t helper = ::fork();
    if (helper < 0) {
        ShowBox(title, text);
        return;
    }
    if (helper == 0) {
        // Only a group of its own is ever ended, never quilvan's or the shell's.
        if (::setpgid(0, 0) == 0) helperGroup = ::getpid();
        struct sigaction sa {};
        sa.sa_handler = EndGroup;
        ::sigaction(SIGTERM, &sa, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(0);
        ShowBox(title, text);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {
    }
#endif
}

}  // namespace quilvan
