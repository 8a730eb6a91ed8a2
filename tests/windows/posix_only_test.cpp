// The Windows build leaves out the tests that need what only a POSIX system
// has; each is reported here as skipped, with why, so that a run under Wine
// says what it did not try. Their Windows counterparts: the file layer's
// tests (tests/platform/native_file_test.cpp), and the lock, the outputs and
// the tours that tests/windows/run.sh runs through the programs themselves.
#include <gtest/gtest.h>

namespace quilvan::test {
namespace {

struct PosixOnly {
    const char* file;
    const char* why;
};

constexpr PosixOnly kPosixOnly[] = {
    {"hostile/endings_test.cpp", "signals sent to a child started with fork"},
    {"hostile/faults_test.cpp", "setrlimit, a full file system (mount) and signals"},
    {"hostile/hostile_disk_test.cpp", "FIFOs (mkfifo), symbolic links, devices and fork"},
    {"hostile/nothing_lost_test.cpp", "the hostile-disk support, which needs fork and rlimits"},
    {"hostile/outputs_test.cpp", "FIFOs, sockets, devices, fork and a POSIX shell"},
    {"hostile/players_test.cpp", "two players started with fork, and flock"},
    {"hostile/tool_inputs_test.cpp", "FIFOs (mkfifo) and alarm"},
    {"support/hostile_support_test.cpp", "fork, setrlimit and groups"},
    {"host/video/*_test.cpp", "FFmpeg's libraries, which Debian does not ship for MinGW"},
    {"tools/disk_maker_test.cpp: DiskMaker.WatchShowsEverySavedChangeAgain",
     "quilvan-disk watch (Linux's inotify), started with fork"},
};

class NeedsPosix : public testing::TestWithParam<PosixOnly> {};

TEST_P(NeedsPosix, SkippedOnWindows) { GTEST_SKIP() << GetParam().file << " needs " << GetParam().why; }

INSTANTIATE_TEST_SUITE_P(Windows, NeedsPosix, testing::ValuesIn(kPosixOnly));

}  // namespace
}  // namespace quilvan::test
