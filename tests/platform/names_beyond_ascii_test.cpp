// Folders and files named in any script: the programs take their words as
// UTF-8, reach the files under those names, and print the names as given.
// On Windows this is the wide command line and wide system calls; a name
// passed through the ANSI code page would come out as question marks.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "archive/archive.h"
#include "demo/disk.h"
#include "platform/native_file.h"
#include "support/rig.h"
#include "tools/disk_support.h"

namespace quilvan::test {
namespace {

namespace fs = std::filesystem;

// Greek, Japanese and an emoji (outside the Basic Multilingual Plane: a
// surrogate pair in UTF-16): no single code page holds all three.
const std::string kFolder = "Δίσκος 音楽 🎵";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::set<std::string> NamesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(native::Utf8Of(e.path().filename()));
    return names;
}

// Wine keeps a Windows name in the Unix locale's character set: under an
// ASCII locale (LANG=C) no such file can be made at all.
bool HoldsTheNames(const fs::path& dir) {
    std::error_code ec;
    const fs::path probe = dir / fs::path(u8"Δίσκος 音楽 🎵 probe");
    if (!fs::create_directory(probe, ec)) return false;
    fs::remove(probe, ec);
    return true;
}

#define SKIP_WHERE_NAMES_CANNOT_BE(dir) \
    if (!HoldsTheNames(dir)) GTEST_SKIP() << "this file system holds no such names (Wine under an ASCII locale)"

TEST(NamesBeyondAscii, TextAndPathsConvertBothWays) {
    TempDir dir;
    SKIP_WHERE_NAMES_CANNOT_BE(dir.path());
    const std::vector<std::string> names = {kFolder, "ηχος.wav", "録音", "✓", "plain.txt"};
    for (const std::string& name : names) {
        const fs::path p = native::PathFromUtf8(name);
        EXPECT_EQ(native::Utf8Of(p), name);
        WriteFile(dir.path() / p, {1});
    }
    EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>(names.begin(), names.end()));
}

TEST(NamesBeyondAscii, APlayerPlaysADiskInAFolderOfAnyName) {
    TempDir root;
    SKIP_WHERE_NAMES_CANNOT_BE(root.path());
    const fs::path disk = root.path() / native::PathFromUtf8(kFolder);
    fs::create_directories(disk);
    CopyDemoDisk(disk);
    // Someone's own file beside the disk's: the search for the disk's names
    // reads past it.
    WriteFile(disk / native::PathFromUtf8("notes 日本語.txt"), {'x'});
    {
        std::ofstream(disk / native::PathFromUtf8("tour ✓.txt"), std::ios::binary)
            << "idle\nkey 1\nidle\nshot 写真✓.png\nkey Down\nkey Enter\nidle\nkey F10\n";
    }
    const std::string data = native::Utf8Of(disk);
    const RunResult r = RunQuilvan({"--headless", "--data", data, "--script", data + "/tour ✓.txt",
                                    "--record", data + "/ηχος 録音.wav", "vga"},
                                   "", disk);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const std::set<std::string> names = NamesIn(disk);
    EXPECT_TRUE(names.count("写真✓.png")) << "the screenshot, named in the script";
    ASSERT_TRUE(names.count("ηχος 録音.wav")) << "the recording, named on the command line";
    EXPECT_GT(fs::file_size(disk / native::PathFromUtf8("ηχος 録音.wav")), 44u);
    EXPECT_FALSE(names.count(kTempFile)) << "the quit sequence deletes the temporary file";
}

TEST(NamesBeyondAscii, LinesNameTheFilesAsGiven) {
    TempDir root;
    SKIP_WHERE_NAMES_CANNOT_BE(root.path());
    const fs::path disk = root.path() / native::PathFromUtf8(kFolder);
    fs::create_directories(disk);
    CopyDemoDisk(disk);
    const std::string data = native::Utf8Of(disk);
    // A script that is not there: the line says which, byte for byte.
    RunResult r = RunQuilvan({"--headless", "--data", data, "--script", data + "/ηχος.txt"});
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "quilvan: " + data + "/ηχος.txt: cannot open the script")) << r.err;
    // A recording over the disk's own data file is refused by that name.
    r = RunQuilvan({"--headless", "--data", data, "--record", data + "/QUILVAN.DAT"}, "key F10\n");
    EXPECT_NE(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, kFolder)) << r.err;
}

TEST(NamesBeyondAscii, TheDiskToolMakesAndChecksADiskInAFolderOfAnyName) {
    TempDir root;
    SKIP_WHERE_NAMES_CANNOT_BE(root.path());
    const std::string made = native::Utf8Of(root.path() / native::PathFromUtf8(kFolder));
    RunResult r = RunDisk({"demo", made});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const fs::path disk = native::PathFromUtf8(made);
    EXPECT_TRUE(fs::exists(disk / kDataFile));
    r = RunDisk({"verify", made});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // A damaged item: the report names the file in the folder as given.
    demo::DiskOptions options;
    options.damagedItems = {4};
    demo::WriteDemoDisk(disk, options);
    r = RunDisk({"verify", made});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, kFolder)) << r.out;
    EXPECT_TRUE(Has(r.out, "QUILVAN.DAT: item 4 (")) << r.out;
}

}  // namespace
}  // namespace quilvan::test
