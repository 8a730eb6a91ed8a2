#include "platform/native_terminal.h"

#include <unistd.h>

namespace quilvan::native {

void AttachToTerminal() {}

bool ErrorsAreSeen() {
    // A run started from a terminal has its line there already; a box would
    // only keep the shell waiting for a click.
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace quilvan::native
