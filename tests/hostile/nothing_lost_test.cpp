// Whole sessions on a copy of the demo disk, in both interfaces: afterwards
// every file of the directory is as it was, byte for byte. Only the
// temporary file comes and goes: deleted by the quit sequence, left holding
// the last item extracted (the main screen's backdrop) after Esc.
#include <gtest/gtest.h>

#include "archive/archive.h"
#include "archive/items.h"
#include "hires/hires.h"
#include "support/hostile.h"

namespace quilvan::test {
namespace {

namespace fs = std::filesystem;

int DemoEntryCount(const fs::path& disk) {
    TempDir dir;
    fs::copy_file(disk / kDataFile, dir / kDataFile);
    MachineOptions o;
    o.directory = dir.path();
    Rig rig(o);
    LoadEntryTable(rig.p());
    return rig.s().EntryCount;
}

TEST(NothingLost, WholeSessionsLeaveEveryFileAsItWas) {
    TempDir disk;
    WriteDemo(disk.path());
    const Tree before = ReadTree(disk.path());
    ASSERT_FALSE(before.count(kTempFile));
    const int count = DemoEntryCount(disk.path());
    ASSERT_GE(count - 7, 3) << "the sessions play songs 2 and 3";
    const std::vector<std::uint8_t> backdrop(
        before.at(kDataFile).begin() + kArchiveItems[6].offset,
        before.at(kDataFile).begin() + kArchiveItems[6].offset + kArchiveItems[6].length);

    struct Session {
        const char* name;
        std::vector<std::string> args;
        std::string script;
        bool tempLeft;
    };
    const std::string data = disk.path().string();
    const Session sessions[] = {
        {"keyboard, F10", {"--headless", "--data", data, "vga"}, KeyboardSessionScript(), false},
        {"mouse, Quit entry",
         {"--headless", "--data", data},
         MouseSessionScript(count, false),
         false},
        {"mouse, Esc", {"--headless", "--data", data}, MouseSessionScript(count, true), true},
    };
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.name);
        const RunResult r = RunQuilvan(s.args, s.script);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Tree after = ReadTree(disk.path());
        EXPECT_EQ(TreeChanges(before, after), "");
        ASSERT_EQ(after.count(kTempFile), s.tempLeft ? 1u : 0u);
        if (s.tempLeft) {
            EXPECT_EQ(after.at(kTempFile), backdrop) << "the last item extracted";
            fs::remove(disk / kTempFile);
        }
    }
}

}  // namespace
}  // namespace quilvan::test
