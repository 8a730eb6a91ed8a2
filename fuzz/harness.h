#pragma once
// What every fuzz target shares: a fresh musicdisk on the headless host for
// each input, running in a private directory of its own, and the check that
// stops the run when a reader breaks one of its promises.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "control/state.h"
#include "host/headless/headless_host.h"

namespace quilvan::fuzz {

using Bytes = std::vector<std::uint8_t>;
using Input = std::span<const std::uint8_t>;

// A broken promise is a crash as far as the fuzzer is concerned; the replay
// test sees it as a failed test.
#define QUILVAN_FUZZ_CHECK(condition, what)                                                 \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            std::fprintf(stderr, "%s:%d: %s (%s)\n", __FILE__, __LINE__, what, #condition); \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

// The directory the targets write their files into: made once per process
// (in memory under /dev/shm where there is one) and removed at exit.
const std::filesystem::path& WorkDirectory();

// Removes every file of the work directory: each input starts from nothing.
void ClearWorkDirectory();
// Writes bytes to a file of the work directory, replacing it; with at, they
// start there and a hole of zeros comes before them.
void WriteWorkFile(const std::string& name, Input bytes, std::int64_t at = 0);
// A QUILVAN.DAT of full size that holds only these items (the rest zero, as a
// hole in a sparse file, so that writing it costs next to nothing).
void WriteSparseArchive(const std::vector<std::pair<int, Input>>& items);

// A musicdisk on the headless host in the work directory, created afresh for
// each input so that nothing one input did changes what the next one does.
struct FuzzMachine {
    FuzzMachine();
    HeadlessHost host;
    Machine machine;
    Program program;
    Program& p() { return program; }
    State& s() { return program.state; }
};

// Runs fn; gives the exit code the program stopped with, or -1 when it returned.
int ExitCodeOf(const std::function<void()>& fn);

}  // namespace quilvan::fuzz
