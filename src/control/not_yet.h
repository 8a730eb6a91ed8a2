#pragma once
// Scaffolding while the musicdisk is being built: a procedure that does not
// exist yet stops the program with a line that says so.
#include "control/program.h"

namespace quilvan {
[[noreturn]] inline void NotYet(Program& p, const char* what) {
    p.machine.Fail(std::string(what) + " is not built yet");
}
}  // namespace quilvan
