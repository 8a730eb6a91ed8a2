#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/native_terminal.h"

namespace quilvan::native {
namespace {

bool Leads(DWORD which) {
    HANDLE h = ::GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
}

bool gAttached = false;

}  // namespace

void AttachToTerminal() {
    const bool out = Leads(STD_OUTPUT_HANDLE), err = Leads(STD_ERROR_HANDLE);
    if (out && err) return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    gAttached = true;
    // Only what leads nowhere goes to the console; a redirection stays.
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
}

bool ErrorsAreSeen() {
    return gAttached || Leads(STD_ERROR_HANDLE);
}

}  // namespace quilvan::native
