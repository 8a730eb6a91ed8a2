#pragma once
// The windowed host: an SDL window that shows every mode as the 4:3 picture
// of a VGA monitor, the real monotonic clock, the keyboard and mouse of the
// desktop, and the sound device.

#include <memory>
#include <string>
#include <vector>

#include "control/options.h"
#include "host/script.h"
#include "platform/host.h"

namespace quilvan {

// Opens the window. On failure returns null with the reason in error.
std::unique_ptr<Host> MakeSdlHost(const CommandLine& commandLine, std::vector<ScriptCommand> script,
                                  std::string& error);

}  // namespace quilvan
