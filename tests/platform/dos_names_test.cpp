// Files the disk names are found as DOS found them: in any letter case.
#include <gtest/gtest.h>

#include <cctype>

#include "archive/items.h"
#include "support/rig.h"
#include "archive/archive.h"

namespace quilvan::test {
namespace {

namespace fs = std::filesystem;

// Whether the file system under dir ignores letter case (Windows; FAT): there
// names that differ only in case are one file, and cannot be set up apart.
bool FoldsCase(const fs::path& dir) {
    WriteFile(dir / "case-probe", {1});
    const bool folds = fs::exists(dir / "CASE-PROBE");
    fs::remove(dir / "case-probe");
    return folds;
}

TEST(FindFileName, ExactNameFirstThenTheOnlyOrFirstCaseVariant) {
    struct Case {
        std::vector<const char*> files;
        const char* asked;
        const char* found;
        std::vector<std::string> also;
    };
    const Case cases[] = {
        {{"QUILVAN.DAT"}, "QUILVAN.DAT", "QUILVAN.DAT", {}},
        {{"quilvan.dat"}, "QUILVAN.DAT", "quilvan.dat", {}},
        {{"Quilvan.Gdm"}, "QUILVAN.GDM", "Quilvan.Gdm", {}},
        {{"SONG2.GDM"}, "song2.gdm", "SONG2.GDM", {}},
        // Both spellings there: the exact one, and nothing to say.
        {{"QUILVAN.GDM", "quilvan.gdm"}, "QUILVAN.GDM", "QUILVAN.GDM", {}},
        {{"QUILVAN.GDM", "quilvan.gdm"}, "quilvan.gdm", "quilvan.gdm", {}},
        // Neither exact: the first in byte order, the others named.
        {{"quilvan.dat", "Quilvan.Dat", "QUILVAN.dat"}, "QUILVAN.DAT", "QUILVAN.dat",
         {"Quilvan.Dat", "quilvan.dat"}},
        // Only A..Z fold; other bytes, and the length, must match.
        {{"SONG\xC9.GDM"}, "SONG\xE9.GDM", "SONG\xE9.GDM", {}},
        {{"QUILVAN.GDM2", "QUILVAN.GD"}, "quilvan.gdm", "quilvan.gdm", {}},
        {{}, "QUILVAN.DAT", "QUILVAN.DAT", {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (FoldsCase(dir.path()) && c.files.size() > 1 &&
            std::string(c.files[0]).size() == std::string(c.files[1]).size())
            continue;
        for (const char* f : c.files) WriteFile(dir / f, {1});
        const FoundName got = FindFileName(dir.path(), c.asked);
        EXPECT_EQ(got.name, c.found) << c.asked;
        EXPECT_EQ(got.alsoMatching, c.also) << c.asked;
    }
    // A name with a directory part is never searched for.
    TempDir dir;
    fs::create_directory(dir / "sub");
    WriteFile(dir / "sub" / "song.gdm", {1});
    EXPECT_EQ(FindFileName(dir.path(), "sub/SONG.GDM").name, "sub/SONG.GDM");
}

// The demo disk with every file name in lower case, as an archive or a FAT
// stick often gives it.
void LowerCaseDemoDisk(const fs::path& dir) {
    CopyDemoDisk(dir);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    for (const fs::path& f : files) {
        std::string name = f.filename().string();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        fs::rename(f, dir / name);
    }
}

// Card 1, the second song, the third, then F10.
const char* const kTwoSongs = "idle\nkey 1\nidle\nkey Down\nkey Enter\nidle\nkey Down\nkey Enter\nidle\nkey F10\n";

TEST(DiskNames, ALowerCaseDiskPlaysAndTheTemporaryFileKeepsItsName) {
    TempDir disk;
    if (FoldsCase(disk.path())) GTEST_SKIP() << "the file system ignores letter case: !temp!.tmp is the temporary file";
    LowerCaseDemoDisk(disk.path());
    ASSERT_TRUE(fs::exists(disk / "quilvan.dat"));
    ASSERT_FALSE(fs::exists(disk / kDataFile));
    // Someone's own file that differs from the temporary name only in case.
    const std::vector<std::uint8_t> mine = {'m', 'i', 'n', 'e'};
    WriteFile(disk / "!temp!.tmp", mine);
    const RunResult r = RunQuilvan({"--headless", "--data", disk.path().string(), "vga"}, kTwoSongs);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(disk / "!temp!.tmp"), mine);
    EXPECT_FALSE(fs::exists(disk / kTempFile)) << "deleted by the quit sequence";
}

TEST(DiskNames, AnAmbiguousNameSaysOnceWhichFileWasTaken) {
    TempDir disk;
    if (FoldsCase(disk.path())) GTEST_SKIP() << "the file system ignores letter case: no two spellings of a name";
    LowerCaseDemoDisk(disk.path());
    // Two data files and two start-up modules in other spellings. The first in
    // byte order is the real one; the other is junk that would stop the run.
    fs::rename(disk / "quilvan.dat", disk / "Quilvan.dat");
    WriteFile(disk / "quilvan.dat", {0});
    fs::rename(disk / "quilvan.gdm", disk / "Quilvan.gdm");
    WriteFile(disk / "quilvan.gdm", {0});
    // The exact spelling of a song's module beside a lower-case junk file: the
    // exact one is taken without a word.
    const std::vector<std::uint8_t> song = ReadFile(disk / "voltage.gdm");
    fs::rename(disk / "voltage.gdm", disk / "VOLTAGE.GDM");
    WriteFile(disk / "voltage.gdm", {0});
    const RunResult r = RunQuilvan({"--headless", "--data", disk.path().string(), "vga"}, kTwoSongs);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string dat = "QUILVAN.DAT: no file of exactly this name; took Quilvan.dat (also there, "
                            "differing only in letter case: quilvan.dat)\n";
    const std::string gdm = "QUILVAN.GDM: no file of exactly this name; took Quilvan.gdm (also there, "
                            "differing only in letter case: quilvan.gdm)\n";
    for (const std::string& line : {dat, gdm}) {
        const std::size_t at = r.err.find(line);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "said more than once:\n" << r.err;
    }
    EXPECT_EQ(r.err.find("VOLTAGE"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quilvan::test
