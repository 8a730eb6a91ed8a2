// Support code for the disk-tool tests (a *_test.cpp so the test binary picks it up).
#include "tools/disk_support.h"

namespace quilvan::test {

RunResult RunDisk(const std::vector<std::string>& args) { return RunProgram(QUILVAN_DISK_BINARY, args); }

}  // namespace quilvan::test
