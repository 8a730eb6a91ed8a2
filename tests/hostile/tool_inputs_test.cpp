// The disk tool reads what it is given only when it is a regular file, and
// no more of it than the format can hold: a FIFO never makes it wait, and a
// device or a huge file never makes it read gigabytes into memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "archive/archive.h"
#include "support/hostile.h"
#include "tools/disk_support.h"

namespace quilvan::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TEST(ToolInputs, OnlyRegularFilesOfABoundedSizeAreRead) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& dir)> make;  // the data file to give
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a FIFO",
         [](const fs::path& dir) {
             EXPECT_EQ(::mkfifo((dir / "fifo.dat").c_str(), 0644), 0);
             return dir / "fifo.dat";
         },
         "is a pipe (FIFO), not a file to read"},
        {"a device", [](const fs::path&) { return fs::path("/dev/zero"); },
         "is a device, not a file to read"},
        {"a sparse file of 8 GB",
         [](const fs::path& dir) {
             const fs::path p = dir / "huge.dat";
             WriteFile(p, {});
             fs::resize_file(p, 8ull << 30);
             return p;
         },
         "is too large (8589934592 bytes; at most"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path data = c.make(dir.path());
        for (const std::string command : {"list", "extract", "export"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + command);
            std::vector<std::string> args = {command, data.string()};
            if (command == "extract") args.insert(args.end(), {"19", (dir / "out").string()});
            if (command == "export") args.push_back((dir / "out").string());
            const Clock::time_point start = Clock::now();
            const RunResult r = RunQuilvanLimited(args, "", Limits{.seconds = 10, .binary = QUILVAN_DISK_BINARY});
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
            EXPECT_EQ(r.exitCode, 2) << r.err;
            EXPECT_EQ(r.err.rfind("quilvan-disk: " + data.string() + ": cannot read: " + c.reason, 0), 0u)
                << r.err;
            EXPECT_FALSE(fs::exists(dir / "out" / "19.txt"));
        }
    }
}

// verify: the data file in place, then the modules that its text names.
TEST(ToolInputs, VerifyNeitherWaitsOnAFifoNorLoadsAHugeModule) {
    TempDir disk;
    WriteDemo(disk.path());
    // A module grown to 2 GB (sparse): reported, not loaded.
    fs::resize_file(disk / "QUILVAN.GDM", 2ull << 30);
    RunResult r = RunQuilvanLimited({"verify", disk.path().string()}, "",
                                    Limits{.seconds = 10, .binary = QUILVAN_DISK_BINARY});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("QUILVAN.GDM (the start-up module): cannot be read (is too large (2147483648 "
                         "bytes; at most 67108864 are read))"),
              std::string::npos)
        << r.out;
    // The data file a FIFO.
    fs::remove(disk / kDataFile);
    ASSERT_EQ(::mkfifo((disk / kDataFile).c_str(), 0644), 0);
    r = RunQuilvanLimited({"verify", disk.path().string()}, "",
                          Limits{.seconds = 10, .binary = QUILVAN_DISK_BINARY});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("is a pipe (FIFO)"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quilvan::test
