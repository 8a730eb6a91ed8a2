// The lines a failure ends with say what happened and where: the data file's
// item rather than the temporary copy of it, the size limit rather than "out
// of memory", the output that could not be made rather than the intact input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "archive/archive.h"
#include "archive/items.h"
#include "platform/sound.h"
#include "support/hostile.h"
#include "tools/disk_support.h"

namespace quilvan::test {
namespace {

namespace fs = std::filesystem;

TEST(Lines, TheMusicdisksFailuresNameWhatFailed) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& disk)> damage;
        std::string script;
        int exitCode;
        std::string err;  // a line of standard error, after "quilvan: DIR/"
    };
    const Case cases[] = {
        {"a driver collection without drivers",
         [](const fs::path& disk) {
             std::vector<std::uint8_t> data = ReadFile(disk / kDataFile);
             const ArchiveItem& item = kArchiveItems[7];
             std::fill_n(data.begin() + item.offset, item.length, 0);
             WriteFile(disk / kDataFile, data);
         },
         "idle\nkey 1\nidle\n", kExitFatalMessage,
         "QUILVAN.DAT: item 7 (the sound driver collection): no driver image at byte "},
        {"a start-up module over the player's limit",
         [](const fs::path& disk) {
             fs::resize_file(disk / "QUILVAN.GDM", std::uintmax_t(kMaxModuleBytes) + 1);
         },
         "idle\nkey 4\nidle\n", kExitFatalMessage,
         "QUILVAN.GDM: cannot load the module: it has " + std::to_string(kMaxModuleBytes + 1) +
             " bytes, and the player loads modules of at most " + std::to_string(kMaxModuleBytes) +
             " bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir disk;
        WriteDemo(disk.path());
        c.damage(disk.path());
        const RunResult r =
            RunQuilvanLimited({"--headless", "--data", disk.path().string(), "vga"}, c.script, {});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find("quilvan: " + (disk / "").string() + c.err), std::string::npos) << r.err;
    }
}

// Under a file-size limit the copy a preview runs on cannot be written: the
// line names the sheet that was not made, not the disk's intact data file.
TEST(Lines, APreviewThatCannotCopyTheDiskNamesTheSheet) {
    TempDir work;
    WriteDemo(work / "disk");
    const fs::path sheet = work / "sheet.png";
    const RunResult r = RunQuilvanLimited({"preview", (work / "disk").string(), sheet.string()}, "",
                                          Limits{.fileSize = 100'000, .binary = QUILVAN_DISK_BINARY});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err.rfind("quilvan-disk: " + sheet.string() + ": not made: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(sheet));
}

// A preview of a source folder packs it on the side and removes the copy: it
// never tells the user to play that copy.
TEST(Lines, APreviewOfASourceFolderNamesNoCopyToPlay) {
    TempDir work;
    WriteDemo(work / "disk");
    ASSERT_EQ(RunDisk({"export", (work / "disk" / kDataFile).string(), (work / "src").string()}).exitCode, 0);
    for (const auto& e : fs::directory_iterator(work / "disk"))
        if (e.path().extension() == ".GDM") fs::copy_file(e.path(), work / "src" / e.path().filename());
    const RunResult r = RunDisk({"preview", (work / "src").string(), (work / "sheet.png").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("play it with"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sheet.png: "), std::string::npos) << r.out;
}

// A song's file name with a C1 control code (0x9B starts a terminal command)
// is shown as \xNN in pack's last line, as the player shows it.
TEST(Lines, PackShowsControlCodesInASongsName) {
    TempDir work;
    WriteDemo(work / "disk");
    const std::string name = "NIGHT\x9B" "FLT.GDM";
    fs::copy_file(work / "disk" / "NIGHTFLT.GDM", work / name);
    ASSERT_EQ(RunDisk({"new", (work / "src").string(), (work / name).string()}).exitCode, 0);
    const RunResult r = RunDisk({"pack", (work / "src").string(), (work / "out").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("NIGHT\\x9BFLT.GDM starts it"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x9B'), std::string::npos) << "a raw control code reached the terminal";
}

}  // namespace
}  // namespace quilvan::test
