#include "platform/native_terminal.h"

namespace quilvan::native {

void AttachToTerminal() {}

bool ErrorsAreSeen() {
    return false;
}

}  // namespace quilvan::native
