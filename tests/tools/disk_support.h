#pragma once
// Running the quilvan-disk executable from the tests.

#include <filesystem>
#include <string>
#include <vector>

#include "support/rig.h"

namespace quilvan::test {

// Runs build/quilvan-disk with args; exit code, standard output and error.
RunResult RunDisk(const std::vector<std::string>& args);

}  // namespace quilvan::test
