#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/native_terminal.h"

namespace quilvan::native {
namespace {

bool Leads(DWORD which) {
    HANDLE h = ::GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
}

bool gAttached = false;
UINT gCodePage = 0;

bool IsConsole(FILE* stream) {
    DWORD mode;
    return ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))), &mode) != 0;
}

// The console is the user's, shared with the shell that started the program.
void GiveBackCodePage() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::SetConsoleOutputCP(gCodePage);
}

}  // namespace

void AttachToTerminal() {
    const bool out = Leads(STD_OUTPUT_HANDLE), err = Leads(STD_ERROR_HANDLE);
    if ((!out || !err) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        gAttached = true;
        // Only what leads nowhere goes to the console; a redirection stays.
        if (!out) std::freopen("CONOUT$", "w", stdout);
        if (!err) std::freopen("CONOUT$", "w", stderr);
    }
    // The lines as the program writes them, as on every other system: a
    // console shows a bare line feed as a new line, and a file or pipe gets
    // the same bytes as on Linux (a screenshot to standard output among them).
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // The lines are UTF-8: a console reads them so while the program runs.
    if ((IsConsole(stdout) || IsConsole(stderr)) && ::GetConsoleOutputCP() != CP_UTF8) {
        gCodePage = ::GetConsoleOutputCP();
        if (gCodePage != 0 && ::SetConsoleOutputCP(CP_UTF8)) std::atexit(GiveBackCodePage);
    }
}

bool ErrorsAreSeen() {
    return gAttached || Leads(STD_ERROR_HANDLE);
}

}  // namespace quilvan::native
