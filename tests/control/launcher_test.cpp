/*
 * Checks how the launcher chooses the disk to play, and how it makes, keeps and repairs the user's
 * copy of the demo disk. Most tests lay out a temporary tree with Places, go through ChooseDisk or
 * MakeWholeCopy, and then compare both the files left on disk and the wording of the messages.
 * Others ask where the demo disk or the copy belongs, given an executable's path or the
 * environment. The last test runs the real executable, to see exit codes, output and a copy that
 * is interrupted.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "control/launcher.h"
#include "platform/native_places.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {
namespace fs = std::filesystem;

// A small disk of two files; the launcher copies and compares, it does not play.
void MakeDisk(const fs::path& dir, std::uint8_t fill = 1) {
    fs::create_directories(dir);
    WriteFile(dir / "QUILVAN.DAT", std::vector<std::uint8_t>(70000, fill));
    WriteFile(dir / "SONG.GDM", {fill, 2, 3});
}

bool SameBytes(const fs::path& a, const fs::path& b) { return ReadFile(a) == ReadFile(b); }

// Nothing but the copy itself (and the installed disk) beside it: no half
// copy left under another name.
std::vector<std::string> Beside(const fs::path& copy) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(copy.parent_path())) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

// Only the installed disk and an empty current directory exist at first. Neither the user's copy
// nor its parent directories are made, so a copy found later was made by the launcher or by the
// test itself.
struct Places {
    TempDir d;
    DiskPlaces places;
    Places() {
        fs::create_directories(d / "here");
        places.currentDirectory = d / "here";
        places.installedDemo = d / "share" / "quilvan" / "demo";
        places.userDemo = d / "xdg" / "quilvan" / "demo";
        places.demoSought = places.installedDemo.string();
        MakeDisk(places.installedDemo);
    }
};

CommandLine Args(std::vector<std::string> args) {
    CommandLine cl;
    std::string error;
    // ASSERT_TRUE returns without a value and so cannot be used in a function that returns one; a
    // failed parse is recorded and the test goes on.
    EXPECT_TRUE(ParseCommandLine(args, cl, error)) << error;
    return cl;
}

TEST(Launcher, TheDiskIsLookedUpInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool diskHere;
        std::string chosen;  // "here", "copy", "given", or "" for an error
        std::string said;    // part of the note or of the error
    };
    // A directory without a data file appears twice: a window run refuses it, a headless run
    // accepts it. The name with an escape character must come back with that byte spelled out as
    // \x1B, so that printing the error cannot send a control sequence to the terminal.
    const Case cases[] = {
        {"a disk in the current directory", {}, true, "here", "playing the disk in the current directory"},
        {"none here: the user's copy", {}, false, "copy", "playing the demo disk in "},
        {"--demo even with a disk here", {"--demo"}, true, "copy", "playing the demo disk in "},
        {"--data wins", {"--data", "given"}, true, "given", ""},
        {"--data without a data file, window", {"--data", "given-empty"}, true, "",
         "given-empty: no data file in this directory (looked for QUILVAN.DAT in any letter case)"},
        {"--data that is no directory, window", {"--data", "nowhere"}, true, "",
         "nowhere: no such directory (looked for QUILVAN.DAT in any letter case)"},
        {"a name that could talk to the terminal", {"--data", "bad\x1b[2Jname"}, true, "",
         "bad\\x1B[2Jname: no such directory"},
        {"--data without a data file, headless", {"--headless", "--data", "given-empty"}, true, "given-empty",
         ""},
    };
    for (const Case& c : cases) {
        Places p;
        if (c.diskHere) MakeDisk(p.places.currentDirectory);
        MakeDisk(p.d / "given");
        fs::create_directories(p.d / "given-empty");
        CommandLine cl = Args(c.args);
        // The relative names in the cases are moved under this case's temporary directory;
        // otherwise they would be looked up from wherever the test process runs.
        if (cl.dataGiven) cl.machine.directory = p.d.path() / cl.machine.directory;
        const DiskChoice choice = ChooseDisk(cl, p.places);
        const fs::path expected = c.chosen == "here"   ? p.places.currentDirectory
                                  : c.chosen == "copy" ? p.places.userDemo
                                                       : p.d / c.chosen;
        EXPECT_EQ(choice.ok, !c.chosen.empty()) << c.name << ": " << choice.error;
        if (choice.ok) {
            EXPECT_EQ(choice.directory, expected) << c.name;
            EXPECT_NE(choice.note.find(c.said), std::string::npos) << c.name << ": " << choice.note;
            if (!cl.dataGiven) {
                EXPECT_NE(choice.note.find("--data DIR plays another"), std::string::npos) << choice.note;
            }
        } else {
            EXPECT_NE(choice.error.find(c.said), std::string::npos) << c.name << ": " << choice.error;
        }
        // The copy may appear only when it is the disk chosen. Playing another disk, or failing,
        // must not create it.
        EXPECT_EQ(fs::exists(p.places.userDemo), c.chosen == "copy") << c.name;
        if (c.chosen == "copy") {
            EXPECT_TRUE(SameBytes(p.places.userDemo / "QUILVAN.DAT", p.places.installedDemo / "QUILVAN.DAT"));
            EXPECT_NE(choice.note.find("made your copy of the demo disk"), std::string::npos) << choice.note;
            EXPECT_EQ(Beside(p.places.userDemo), std::vector<std::string>{"demo"}) << c.name;
        }
    }
}

TEST(Launcher, AWholeCopyIsKeptAndADamagedOneMadeAfresh) {
    Places p;
    std::string made, error;
    ASSERT_TRUE(MakeWholeCopy(p.places.installedDemo, p.places.userDemo, made, error)) << error;
    // The musicdisk's temporary file is no damage.
    WriteFile(p.places.userDemo / "!TEMP!.TMP", {9, 9});
    ASSERT_TRUE(MakeWholeCopy(p.places.installedDemo, p.places.userDemo, made, error)) << error;
    // The same string is passed to both calls, so the second one has to leave it empty even if the
    // first put a message there.
    EXPECT_EQ(made, "") << "a whole copy is left as it is";

    struct Damage {
        const char* name;
        std::function<void(const fs::path&)> apply;
    };
    // Each kind of damage is done to the copy that the round before repaired, so they do not add
    // up. The changed byte turns 1, 2, 3 into 1, 2, 4 and keeps the file's length, so comparing
    // sizes alone would miss it.
    const Damage damages[] = {
        {"data file cut short", [](const fs::path& c) { fs::resize_file(c / "QUILVAN.DAT", 1000); }},
        {"a module missing", [](const fs::path& c) { fs::remove(c / "SONG.GDM"); }},
        {"a changed byte", [](const fs::path& c) { WriteFile(c / "SONG.GDM", {1, 2, 4}); }},
        {"a directory in a file's place",
         [](const fs::path& c) {
             // The file has to go first, since a directory cannot be created over an existing
             // file.
             fs::remove(c / "SONG.GDM");
             fs::create_directory(c / "SONG.GDM");
         }},
    };
    for (const Damage& damage : damages) {
        damage.apply(p.places.userDemo);
        ASSERT_TRUE(MakeWholeCopy(p.places.installedDemo, p.places.userDemo, made, error))
            << damage.name << ": " << error;
        EXPECT_NE(made.find("was damaged"), std::string::npos) << damage.name << ": " << made;
        for (const char* f : {"QUILVAN.DAT", "SONG.GDM"})
            EXPECT_TRUE(SameBytes(p.places.userDemo / f, p.places.installedDemo / f)) << damage.name;
        // These copies held nothing of the user's own, so the damaged one must not stay behind
        // under another name.
        EXPECT_EQ(Beside(p.places.userDemo), std::vector<std::string>{"demo"}) << damage.name;
    }

    // A file of the user's own in a damaged copy is not lost: it stays in the
    // old copy, kept aside and named.
    WriteFile(p.places.userDemo / "notes.txt", {'h', 'i'});
    // The cut data file is what makes this copy count as damaged, so that it is replaced while it
    // holds the user's file.
    fs::resize_file(p.places.userDemo / "QUILVAN.DAT", 10);
    ASSERT_TRUE(MakeWholeCopy(p.places.installedDemo, p.places.userDemo, made, error)) << error;
    const std::string kept = "are kept in ";
    const std::size_t at = made.find(kept);
    ASSERT_NE(at, std::string::npos) << made;
    // The path runs from the end of the marker to the next line break. With the 12-character
    // marker at 10 and the break at 40, it starts at 22 and is 18 long. Without a break, find
    // gives npos, the count exceeds what is left, and substr takes the rest of the message.
    const fs::path aside = made.substr(at + kept.size(), made.find('\n', at) - at - kept.size());
    EXPECT_EQ(ReadFile(aside / "notes.txt"), (std::vector<std::uint8_t>{'h', 'i'}));
    // Only the user's file is kept aside; the cut data file is not, and the new copy does not take
    // the user's file over.
    EXPECT_FALSE(fs::exists(aside / "QUILVAN.DAT"));
    EXPECT_FALSE(fs::exists(p.places.userDemo / "notes.txt"));
}

TEST(Launcher, WhatStandsInTheCopysWayIsLeftAlone) {
    Places p;
    fs::create_directories(p.places.userDemo.parent_path());
    // A plain file stands where the copy's directory would go. The launcher has to report it and
    // leave its bytes alone, not clear the way for the copy.
    WriteFile(p.places.userDemo, {'m', 'i', 'n', 'e'});
    const DiskChoice choice = ChooseDisk(Args({}), p.places);
    EXPECT_FALSE(choice.ok);
    EXPECT_NE(choice.error.find("is in the way of the demo disk's copy"), std::string::npos) << choice.error;
    EXPECT_EQ(ReadFile(p.places.userDemo), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(Beside(p.places.userDemo), std::vector<std::string>{"demo"});
}

TEST(Launcher, NoDemoDiskAnywhereSaysHowToMakeOne) {
    Places p;
    // An empty path stands for no installed disk. The place that was searched is held separately
    // in demoSought, so the error can still name it.
    p.places.installedDemo.clear();
    DiskChoice choice = ChooseDisk(Args({}), p.places);
    EXPECT_FALSE(choice.ok);
    EXPECT_NE(choice.error.find("no QUILVAN.DAT in the current directory, " + p.places.currentDirectory.string()),
              std::string::npos)
        << choice.error;
    EXPECT_NE(choice.error.find("no demo disk was installed with quilvan (looked in " + p.places.demoSought),
              std::string::npos)
        << choice.error;
    EXPECT_NE(choice.error.find("quilvan-disk demo ~/quilvan-demo && quilvan --data ~/quilvan-demo"),
              std::string::npos)
        << choice.error;
    // A copy made before is still played.
    MakeDisk(p.places.userDemo);
    // With no installed disk there is nothing to compare the copy with, so it is accepted as it
    // stands.
    choice = ChooseDisk(Args({}), p.places);
    EXPECT_TRUE(choice.ok) << choice.error;
    EXPECT_EQ(choice.directory, p.places.userDemo);
}

TEST(Launcher, TheInstalledDemoIsFoundFromTheExecutable) {
    TempDir d;
    MakeDisk(d / "prefix" / "share" / "quilvan" / "demo");
    // Two layouts are known: an executable in bin finds share/quilvan/demo under the same prefix,
    // and one in a build directory finds demo beside it. The executables themselves are never
    // created here; the path given and the demo directories decide.
    EXPECT_EQ(InstalledDemoFor(d / "prefix" / "bin" / "quilvan"), d / "prefix" / "share" / "quilvan" / "demo");
    MakeDisk(d / "build" / "demo");
    EXPECT_EQ(InstalledDemoFor(d / "build" / "quilvan"), d / "build" / "demo");
    // With no demo disk in either layout the answer is an empty path, the value that the test
    // above uses for no installed disk.
    EXPECT_EQ(InstalledDemoFor(d / "elsewhere" / "quilvan"), fs::path());
}

#ifdef _WIN32
// The user's local application data, which Wine (as Windows) also names in
// LOCALAPPDATA; never roamed, never the program's own folder.
TEST(Launcher, TheUsersCopyIsInTheLocalApplicationData) {
    const char* local = std::getenv("LOCALAPPDATA");
    // A null pointer must not reach the path built from it below, so the test stops here.
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(UserDemoCopy(), fs::path(local) / "quilvan" / "demo");
}
#else
TEST(Launcher, TheUsersCopyFollowsXdgStateHome) {
    const char* oldXdg = std::getenv("XDG_STATE_HOME");
    const char* oldHome = std::getenv("HOME");
    // The values are copied at once because a later setenv may invalidate what getenv returned.
    // After that the old pointers serve only to tell whether a variable was set at all.
    const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_STATE_HOME", "/data/here", 1);
    EXPECT_EQ(UserDemoCopy(), fs::path("/data/here/quilvan/demo"));
    // A relative or empty value is to be ignored.
    for (const char* ignored : {"", "relative/path"}) {
        ::setenv("XDG_STATE_HOME", ignored, 1);
        EXPECT_EQ(UserDemoCopy(), fs::path("/home/someone/.local/state/quilvan/demo")) << ignored;
    }
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(UserDemoCopy(), fs::path("/home/someone/.local/state/quilvan/demo"));
    // The data directory, where --prefix ~/.local installs the demo disk, is
    // not the copy's place whatever it says.
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::string savedData = oldData ? oldData : "";
    ::setenv("XDG_DATA_HOME", "/home/someone/.local/share", 1);
    EXPECT_EQ(UserDemoCopy(), fs::path("/home/someone/.local/state/quilvan/demo"));
    if (oldData) ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    // No else is needed here, unlike for the other two variables: XDG_STATE_HOME was already unset
    // above, so it is right if it was unset before the test.
    if (oldXdg) ::setenv("XDG_STATE_HOME", savedXdg.c_str(), 1);
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}
#endif

TEST(Launcher, TheInstalledDemoIsNeverPlayedAsTheCopy) {
    // XDG_STATE_HOME pointed into the installation: the copy's place is the
    // installed disk, and the temporary file would be written into it.
    Places p;
    // With one path for both, source and copy hold the same bytes, so comparing contents would
    // find the copy whole. The launcher has to notice that the places are the same.
    p.places.userDemo = p.places.installedDemo;
    const DiskChoice choice = ChooseDisk(Args({"--demo"}), p.places);
    EXPECT_FALSE(choice.ok) << choice.note;
    // The variables as this system names them (LOCALAPPDATA on Windows).
    EXPECT_NE(choice.error.find(std::string("is the installed demo disk itself; set ") +
                                native::UserStateDirectoryVariables()),
              std::string::npos)
        << choice.error;
}

// Through the executable: a window run with a wrong --data opens nothing and
// says why; a copy cut short by a file-size limit is never found in place,
// and the next start makes it whole.
TEST(Launcher, TheExecutableRefusesAWrongDiskAndCopiesWholeOrNotAtAll) {
    TempDir d;
    fs::create_directories(d / "empty");
    RunResult r = RunQuilvan({"vga", "--data", (d / "empty").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "") << "the musicdisk did not start";
    // The whole of the error output is compared, so any further line would fail the test too.
    EXPECT_EQ(r.err, "quilvan: " + (d / "empty").string() + ": no data file in this directory (looked for QUILVAN.DAT in any letter case)\n");

#ifdef _WIN32
    // The skip returns from the test at this point, so on Windows the checks above have still been
    // made.
    GTEST_SKIP() << "a copy cut short needs a POSIX shell's ulimit -f, and the copy's place $XDG_STATE_HOME";
#endif
    const fs::path copy = d / "xdg" / "quilvan" / "demo";
    // The shell script below receives this assignment as $0 and the command as $@, so env gets
    // both in order and no argument is quoted again. The limit set before exec stays in force for
    // the program: 200 blocks of 512 are 102400 bytes.
    const std::string env = "XDG_STATE_HOME=" + (d / "xdg").string();
    // 200 blocks of 512 bytes: the data file does not fit.
    r = RunProgram("sh", {"-c", "ulimit -f 200; exec env \"$0\" \"$@\"", env, QUILVAN_BINARY, "--demo", "--headless",
                          "--cpu", "386", "--no-svga"},
                   d.path());
    // No particular exit code is asked for, since a process that passes the file-size limit may be
    // killed by SIGXFSZ or only see its write fail.
    EXPECT_NE(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(copy)) << "a copy cut short stands in the copy's place";

    // The same place is used again, now without the limit and without --demo, so the search has to
    // arrive at the demo disk by itself. The -u option comes before the assignment because env
    // takes its options first.
    r = RunProgram("env", {"-u", "DISPLAY", env, QUILVAN_BINARY, "--headless", "--cpu", "386", "--no-svga"}, d.path());
    EXPECT_NE(r.out.find("made your copy of the demo disk in " + copy.string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("playing the demo disk in " + copy.string()), std::string::npos) << r.out;
    // The loop goes over the demo disk's files, so one missing from the copy is noticed but an
    // extra one in it is not. The temporary file is left out because it is not part of the disk.
    for (const auto& f : fs::directory_iterator(DemoDisk()))
        if (f.path().filename() != "!TEMP!.TMP") {
            EXPECT_TRUE(SameBytes(f.path(), copy / f.path().filename())) << f.path();
        }
}

}  // namespace
}  // namespace quilvan::test
