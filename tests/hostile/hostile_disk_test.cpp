// Disks made by someone else, damaged or hostile: module names that lead out
// of the disk's directory, entry texts of every shape, impossible pictures
// and screen images, a data file that is no file, every truncation of it.
// Each gives its clear message and exit code, never a crash or a hang, and
// leaves every file as it was.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "archive/archive.h"
#include "archive/formats.h"
#include "archive/items.h"
#include "demo/disk.h"
#include "music/music.h"
#include "support/hostile.h"

namespace quilvan::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTooFarOut = "quilvan: the module name \"";
constexpr const char* kRefusalTail =
    "; a musicdisk may only name files in its own directory, so it is not opened\n";

std::string Trimmed(std::string_view row) {
    const std::size_t end = row.find_last_not_of(' ');
    return std::string(row.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::string LastLine(const std::string& out) {
    std::string text = out;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

// The data file's bytes with item 19 (exactly its length) put in.
void PutEntryText(const fs::path& disk, std::vector<std::uint8_t> text) {
    text.resize(kArchiveItems[19].length, '\n');
    std::vector<std::uint8_t> data = ReadFile(disk / kDataFile);
    std::copy(text.begin(), text.end(), data.begin() + kArchiveItems[19].offset);
    WriteFile(disk / kDataFile, data);
}

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Scripts that reach the menu and choose song 1, then end with F10.
const char* const kKeyboardChoosesSongOne = "idle\nkey 4\nidle\nkey Enter\nidle\nkey F10\n";
const char* const kMouseChoosesSongOne =
    "idle\nmouse 320 306\nclick left\nidle\nmouse 20 264\nclick left\nidle\nkey F10\n";

TEST(HostileDisk, ModuleNamesOutsideTheDiskAreNeverOpened) {
    TempDir root;
    const fs::path disk = root / "disk";
    WriteDemo(disk);
    // Behind every refused name lies a module that would play: a name that
    // was opened could not end with the load line.
    const fs::path module = disk / "QUILVAN.GDM";
    fs::copy_file(module, root / "OUTSIDE.GDM");
    fs::create_directory(disk / "sub");
    fs::copy_file(module, disk / "sub" / "SONG.GDM");
    for (const char* name :
         {"SUB\\SONG.GDM", "BELL\a.GDM", "QUILVAN.GDM\r", "UNIT\x1F.GDM", "DEL\x7F.GDM", "With Blank.GDM",
          "\xC9T\xC9.GDM"})
        fs::copy_file(module, disk / name);

    struct Case {
        std::string name, shown, problem;  // problem empty: the module plays
    };
    const std::string absolute = (root / "OUTSIDE.GDM").string();
    const Case cases[] = {
        {"../OUTSIDE.GDM", "../OUTSIDE.GDM", "has a directory part"},
        {absolute, absolute, "has a directory part"},
        {"sub/SONG.GDM", "sub/SONG.GDM", "has a directory part"},
        {"SUB\\SONG.GDM", "SUB\\SONG.GDM", "has a directory part"},
        {"BELL\a.GDM", "BELL\\x07.GDM", "holds a control character"},
        {"QUILVAN.GDM\r", "QUILVAN.GDM\\x0D", "holds a control character"},
        {"UNIT\x1F.GDM", "UNIT\\x1F.GDM", "holds a control character"},
        {"DEL\x7F.GDM", "DEL\\x7F.GDM", "holds a control character"},
        {std::string("QUIL\0VAN.GDM", 12), "QUIL\\x00VAN.GDM", "holds a control character"},
        {"..", "..", "names a directory"},
        {".", ".", "names a directory"},
        {"", "", "is empty"},
        {"With Blank.GDM", "", ""},
        {"\xC9T\xC9.GDM", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.empty() ? c.name : c.shown);
        MachineOptions o;
        o.directory = disk;
        Rig rig(o);
        rig.machine.SetVideoMode(VideoMode::Vga320x200);
        const Tree before = ReadTree(root.path());

        testing::internal::CaptureStderr();
        const int code = ExitCodeOf([&] { LoadSong(rig.p(), c.name, 1); });
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(TreeChanges(before, ReadTree(root.path()), true), "");
        if (c.problem.empty()) {
            EXPECT_EQ(code, -1) << err;
            EXPECT_GT(rig.s().ChannelsInUse, 0);
            continue;
        }
        EXPECT_EQ(code, kExitFatalMessage);
        EXPECT_EQ(err, kTooFarOut + c.shown + "\" " + c.problem + kRefusalTail);
        EXPECT_EQ(rig.machine.display.Mode(), VideoMode::Text80x25);
        EXPECT_EQ(Trimmed(rig.machine.display.TextRow(0)), "Could not autodetect module type");
    }
}

TEST(HostileDisk, AnEntryTextNamingAFileOutsideTheDiskStopsAtTheChoice) {
    for (const bool mouse : {false, true}) {
        SCOPED_TRACE(mouse ? "640x480" : "320x200");
        TempDir root;
        const fs::path disk = root / "disk";
        demo::DiskOptions options;
        options.songs = std::vector<EntrySong>{{"../OUTSIDE.GDM", "Outside", "#out there", 0},
                                               {"QUILVAN.GDM", "Inside", "#in here", 0}};
        demo::WriteDemoDisk(disk, options);
        fs::copy_file(disk / "QUILVAN.GDM", root / "OUTSIDE.GDM");
        const Tree before = ReadTree(root.path());
        std::vector<std::string> args = {"--headless", "--data", disk.string()};
        if (!mouse) args.push_back("vga");
        const RunResult r =
            RunQuilvan(args, mouse ? kMouseChoosesSongOne : kKeyboardChoosesSongOne);
        EXPECT_EQ(r.exitCode, kExitFatalMessage) << r.err;
        EXPECT_EQ(LastLine(r.out), "Could not autodetect module type");
        EXPECT_EQ(r.err,
                  std::string(kTooFarOut) + "../OUTSIDE.GDM\" has a directory part" + kRefusalTail);
        EXPECT_EQ(TreeChanges(before, ReadTree(root.path())), "");
    }
}

TEST(HostileDisk, EntryTextsOfEveryShape) {
    std::string fourteen;
    for (int i = 1; i <= 14; ++i)
        fourteen += "!QUILVAN.GDM\r\nSong " + std::to_string(i) + "\r\n#info\r\n";
    const std::string nul(1, '\0');
    struct Case {
        const char* name;
        std::string text;  // made the item's length with line ends
        int exitCode;
        std::string err;  // the whole of standard error
        bool mouseToo;    // also in the 640x480 interface, which draws the texts its own way
    };
    const Case cases[] = {
        {"one line without a line end", "!" + std::string(3684, 'x'), 0, "", false},
        {"only line ends", "", 0, "", false},
        {"very long caption and information lines",
         "!QUILVAN.GDM\r\n" + std::string(1500, 'C') + "\r\n#" + std::string(2000, 'i') + "\r\n", 0,
         "", true},
        {"NUL bytes in every field",
         "!QUIL" + nul + "VAN.GDM\r\nCap" + nul + "tion\r\n#in" + nul + "fo\r\n", kExitFatalMessage,
         std::string(kTooFarOut) + "QUIL\\x00VAN.GDM\" holds a control character" + kRefusalTail,
         true},
        {"control characters and bytes above 127 in the text",
         "!QUILVAN.GDM\r\n\x1B[2J\x07\xFF\xFE caption\r\n#\x01\x02\x7F\xC9\r\n", 0, "", true},
        {"fourteen songs", fourteen, 0,
         "quilvan: the information text names 14 songs; the menu holds 13, so the last 1 is left "
         "out\n",
         false},
    };
    for (const Case& c : cases) {
        for (const bool mouse : {false, true}) {
            if (mouse && !c.mouseToo) continue;
            SCOPED_TRACE(std::string(c.name) + (mouse ? ", 640x480" : ", 320x200"));
            TempDir disk;
            WriteDemo(disk.path());
            PutEntryText(disk.path(), Bytes(c.text));
            const Tree before = ReadTree(disk.path());
            std::vector<std::string> args = {"--headless", "--data", disk.path().string()};
            if (!mouse) args.push_back("vga");
            const RunResult r =
                RunQuilvan(args, mouse ? kMouseChoosesSongOne : kKeyboardChoosesSongOne);
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(TreeChanges(before, ReadTree(disk.path())), "");
        }
    }
}

// The item holds at most 3,685 bytes; the line reader itself takes texts of
// any size, and reads them as the disk tool reads them from memory.
TEST(HostileDisk, TheLineReaderTakesTenThousandLinesAndHugeOnes) {
    std::string text;
    for (int i = 0; i < 2500; ++i) text += "!S" + std::to_string(i) + ".GDM\r\ncaption\n#a\r\n#b\n";
    text += std::string(200000, 'L') + "\r\n" + std::string(5000, '\0') + "\n#tail";
    TempDir dir;
    WriteFile(dir / "TEXT.TXT", Bytes(text));
    MachineOptions o;
    o.directory = dir.path();
    Rig rig(o);
    DosFile file = rig.machine.dos.Open("TEXT.TXT", OpenMode::Read);
    const EntryText fromFile = ReadEntryText(file);
    const EntryText fromMemory = ParseEntryText(Bytes(text));
    ASSERT_EQ(fromFile.songs.size(), 2500u);
    ASSERT_EQ(fromMemory.songs.size(), 2500u);
    EXPECT_EQ(fromFile.songs[2499].module, "S2499.GDM");
    EXPECT_EQ(fromFile.songs[2499].info, "#a#b");
    EXPECT_EQ(fromFile.songs[2499].line, 9997);
    ASSERT_EQ(fromFile.passedOver.size(), 2u);
    EXPECT_EQ(fromFile.passedOver[0].text, std::string(200000, 'L'));
    EXPECT_EQ(fromFile.passedOver[1].text, std::string(5000, '\0'));
    ASSERT_TRUE(fromFile.lastLine);
    EXPECT_EQ(fromFile.lastLine->text, "#tail");
    EXPECT_EQ(fromFile.lastLine->line, 10003);
    for (std::size_t i = 0; i < fromFile.passedOver.size(); ++i)
        EXPECT_EQ(fromFile.passedOver[i].text, fromMemory.passedOver[i].text);
}

// Writes a 16-bit value into every item of a kind.
void PatchItems(std::vector<std::uint8_t>& data, ItemKind kind, int at, int value) {
    for (int item = 1; item <= kItemCount; ++item) {
        if (kArchiveItems[item].kind != kind) continue;
        const std::size_t p = static_cast<std::size_t>(kArchiveItems[item].offset + at);
        data[p] = static_cast<std::uint8_t>(value & 255);
        data[p + 1] = static_cast<std::uint8_t>(value >> 8);
    }
}

// The kit draws nothing for such a picture and shows no message; the
// musicdisk goes on without it, through every picture of the 640x480
// interface (opening animation, card menu, titles, main screen, farewell).
TEST(HostileDisk, PicturesOfImpossibleSizesDrawNothingAndTheRunGoesOn) {
    struct Case {
        const char* name;
        int at, value;  // a header field: x min 4, y min 6, x max 8, y max 10, bytes per line 66
    };
    const Case cases[] = {
        {"no width: x min beyond x max", 4, 0xFFFF},
        {"no height: y min beyond y max", 6, 0xFFFF},
        {"65536 pixels wide", 8, 0xFFFF},
        {"4097 lines high", 10, 4096},
        {"no bytes per line", 66, 0},
    };
    const int quit = 243 + 12 * 14 + 7;  // the demo's twelve entries
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir disk;
        WriteDemo(disk.path());
        std::vector<std::uint8_t> data = ReadFile(disk / kDataFile);
        PatchItems(data, ItemKind::Pcx, c.at, c.value);
        WriteFile(disk / kDataFile, data);
        const Tree before = ReadTree(disk.path());
        const RunResult r = RunQuilvan({"--headless", "--data", disk.path().string()},
                                       "idle\nmouse 320 306\nclick left\nidle\nmouse 20 " +
                                           std::to_string(quit) + "\nclick left\nidle\n");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(TreeChanges(before, ReadTree(disk.path()), true), "");
    }
}

TEST(HostileDisk, ScreenImagesOfAnyByteCount) {
    struct Case {
        const char* name;
        int at, value;  // load segment 1, load offset 3, byte count 5
        int exitCode;
        std::string err;
    };
    const Case cases[] = {
        {"no bytes", 5, 0, 0, ""},
        {"one byte", 5, 1, 0, ""},
        {"one more than the screen", 5, 64001, 0, ""},
        {"the most a count can say", 5, 0xFFFF, 0, ""},
        {"loaded into text memory", 1, 0xB800, kExitMachineStopped,
         "QUILVAN.DAT: item 5: the screen image is to be loaded at B800:0000, which is not in the 320x200 "
         "frame buffer (A000:0000 to A000:F9FF)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir disk;
        WriteDemo(disk.path());
        std::vector<std::uint8_t> data = ReadFile(disk / kDataFile);
        PatchItems(data, ItemKind::ScreenImage, c.at, c.value);
        WriteFile(disk / kDataFile, data);
        const Tree before = ReadTree(disk.path());
        // The card screen, the title pictures, the Play Menu, the F2 picture, the farewell.
        const RunResult r =
            RunQuilvan({"--headless", "--data", disk.path().string(), "vga"},
                       "idle\nkey 4\nidle\nkey F2\nidle\nkey Space\nidle\nkey F10\n");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.err.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_EQ(r.err, "quilvan: " + (disk / "").string() + c.err);
        EXPECT_EQ(TreeChanges(before, ReadTree(disk.path())), "");
    }
}

TEST(HostileDisk, FilesThatAreDirectoriesPipesOrLinks) {
    enum class Thing { Directory, Fifo, LinkToTheDataFile };
    struct Case {
        const char* name;
        const char* file;  // put in place of the file
        Thing thing;
        int exitCode;
        std::string err;  // after "quilvan: DIR/"
        std::string lastLine;
    };
    const std::string notAFile = "is not a regular file (a pipe, a socket or a device)\n";
    const Case cases[] = {
        {"data file a directory", kDataFile, Thing::Directory, kExitMachineStopped,
         "QUILVAN.DAT: cannot open (item 19): Is a directory\n", ""},
        {"data file a FIFO", kDataFile, Thing::Fifo, kExitMachineStopped,
         "QUILVAN.DAT: cannot open (item 19): " + notAFile, ""},
        {"temporary file a FIFO", kTempFile, Thing::Fifo, kExitMachineStopped,
         "!TEMP!.TMP: cannot create (item 19): " + notAFile, ""},
        // Writing the first item would have cut the data file down to it.
        {"temporary file a second name of the data file", kTempFile, Thing::LinkToTheDataFile,
         kExitMachineStopped,
         "!TEMP!.TMP: cannot create (item 19): the file has another name too (a hard link), so it "
         "is not overwritten\n",
         ""},
        {"start-up module a FIFO", "QUILVAN.GDM", Thing::Fifo, kExitFatalMessage,
         "QUILVAN.GDM: cannot open: " + notAFile, "Could not autodetect module type"},
        {"start-up module a directory", "QUILVAN.GDM", Thing::Directory, kExitFatalMessage,
         "QUILVAN.GDM: cannot open: Is a directory\n", "Could not autodetect module type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir disk;
        WriteDemo(disk.path());
        fs::remove(disk / c.file);
        switch (c.thing) {
            case Thing::Directory:
                fs::create_directory(disk / c.file);
                break;
            case Thing::Fifo:
                ASSERT_EQ(::mkfifo((disk / c.file).c_str(), 0644), 0);
                break;
            case Thing::LinkToTheDataFile:
                fs::create_hard_link(disk / kDataFile, disk / c.file);
                break;
        }
        const Tree before = ReadTree(disk.path());
        // Nothing ever writes to the FIFO: an open that waited for a writer
        // would be ended by the alarm, with 128 + SIGALRM.
        const RunResult r = RunQuilvanLimited({"--headless", "--data", disk.path().string(), "vga"},
                                              "idle\nkey 4\nidle\n", Limits{.seconds = 30});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.err, "quilvan: " + (disk / "").string() + c.err);
        if (!c.lastLine.empty()) {
            EXPECT_EQ(LastLine(r.out), c.lastLine);
        }
        // What stood under the temporary file's name is still there too.
        EXPECT_EQ(TreeChanges(before, ReadTree(disk.path()), c.file == std::string(kTempFile)), "");
    }
}

// A disk of symbolic links: a link that stays inside the disk's directory
// (even by way of its parent) is followed, one that leaves it is refused with
// the line that names the file, and a pipe reached through a link is turned
// away before it is opened (no open is seen on it at all).
TEST(HostileDisk, LinksInAndOutOfTheDisk) {
    const std::string leaves =
        "is a symbolic link that leads out of the disk's directory, which is not followed\n";
    struct Case {
        const char* name;
        const char* file;    // replaced by a link
        std::string target;  // the link's text; "FIFO" puts a pipe in the disk and links to it
        int exitCode;
        std::string err;  // after "quilvan: DIR/", empty: the run plays on until the script ends
    };
    const Case cases[] = {
        {"data file, to a copy beside the disk", kDataFile, "../outside/QUILVAN.DAT",
         kExitMachineStopped, "QUILVAN.DAT: cannot open (item 19): " + leaves},
        {"data file, by an absolute path outside", kDataFile, "@/outside/QUILVAN.DAT",
         kExitMachineStopped, "QUILVAN.DAT: cannot open (item 19): " + leaves},
        // What is read is where the links end: on the disk.
        {"data file, to a link outside that leads back in", kDataFile, "../outside/back.dat",
         kExitScriptEnded, ""},
        {"data file, to a link outside that leads on out", kDataFile, "../outside/on.dat",
         kExitMachineStopped, "QUILVAN.DAT: cannot open (item 19): " + leaves},
        {"data file, to a copy in a folder of the disk", kDataFile, "keep/QUILVAN.DAT", kExitScriptEnded,
         ""},
        {"data file, out and back in by the disk's own name", kDataFile, "../disk/keep/QUILVAN.DAT",
         kExitScriptEnded, ""},
        {"start-up module, to a copy beside the disk", "QUILVAN.GDM", "../outside/QUILVAN.GDM",
         kExitFatalMessage, "QUILVAN.GDM: cannot open: " + leaves},
        {"start-up module, to the directory above", "QUILVAN.GDM", "..", kExitFatalMessage,
         "QUILVAN.GDM: cannot open: " + leaves},
        {"start-up module, to a device", "QUILVAN.GDM", "/dev/zero", kExitFatalMessage,
         "QUILVAN.GDM: cannot open: " + leaves},
        {"start-up module, to a pipe on the disk", "QUILVAN.GDM", "FIFO", kExitFatalMessage,
         "QUILVAN.GDM: cannot open: is not a regular file (a pipe, a socket or a device)\n"},
        {"start-up module, to a copy in a folder of the disk", "QUILVAN.GDM", "keep/QUILVAN.GDM",
         kExitScriptEnded, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const fs::path disk = root / "disk", outside = root / "outside";
        WriteDemo(disk);
        fs::create_directories(outside);
        fs::create_directories(disk / "keep");
        for (const char* f : {kDataFile, "QUILVAN.GDM"}) {
            fs::copy_file(disk / f, outside / f);
            fs::copy_file(disk / f, disk / "keep" / f);
        }
        fs::create_symlink("../disk/keep/QUILVAN.DAT", outside / "back.dat");
        fs::create_symlink("QUILVAN.DAT", outside / "on.dat");
        fs::remove(disk / c.file);
        int watch = -1;
        std::string target = c.target;
        if (target == "FIFO") {
            ASSERT_EQ(::mkfifo((disk / "keep" / "pipe").c_str(), 0644), 0);
            target = "keep/pipe";
            watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(::inotify_add_watch(watch, (disk / "keep" / "pipe").c_str(), IN_OPEN), 0);
        }
        if (target[0] == '@') target = (root.path().string() + target.substr(1));
        fs::create_symlink(target, disk / c.file);
        const RunResult r = RunQuilvanLimited({"--headless", "--data", disk.string(), "vga"},
                                              "idle\nkey 4\nidle\n", Limits{.seconds = 30});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.err.empty())
            EXPECT_EQ(r.err, "script ended\n");
        else
            EXPECT_EQ(r.err, "quilvan: " + (disk / "").string() + c.err);
        if (watch >= 0) {
            char events[4096];
            EXPECT_LT(::read(watch, events, sizeof events), 0) << "the pipe was opened";
            ::close(watch);
        }
    }
}

// The entry text is the first item read and the last one in the file, so
// every cut ends the run there, before anything is written or shown: inside
// every item in-process, and a few of the cuts through the executable.
TEST(HostileDisk, EveryTruncationOfTheDataFileStopsWithItsLine) {
    std::vector<std::int64_t> cuts = {0, 1, kArchiveItems[19].offset, kArchiveSize - 1};
    for (int item = 1; item <= kItemCount; ++item)
        cuts.push_back(kArchiveItems[item].offset + kArchiveItems[item].length / 2);
    TempDir disk;
    WriteDemo(disk.path());
    const std::vector<std::uint8_t> whole = ReadFile(disk / kDataFile);
    const auto line = [&](std::int64_t cut) {
        return "quilvan: " + (disk / kDataFile).string() + ": too short for item 19: it has " +
               std::to_string(cut) + " bytes, the item ends at byte 718509\n";
    };
    for (const std::int64_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        WriteFile(disk / kDataFile, std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
        const Tree before = ReadTree(disk.path());
        const Outcome out = RunWhole(disk.path(), {.script = "idle\nkey 4\n"});
        EXPECT_EQ(out.code, kExitMachineStopped);
        EXPECT_EQ(out.err, line(cut));
        EXPECT_EQ(out.lastLine, "Musicdisk will run in 320x200x256.");
        EXPECT_EQ(TreeChanges(before, ReadTree(disk.path()), true), "");
    }
    for (const std::int64_t cut : {std::int64_t(0), std::int64_t(kArchiveItems[7].offset + 5000),
                                   std::int64_t(kArchiveSize - 1)}) {
        SCOPED_TRACE("the executable, cut at " + std::to_string(cut));
        WriteFile(disk / kDataFile, std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
        const Tree before = ReadTree(disk.path());
        const RunResult r = RunQuilvan({"--headless", "--data", disk.path().string(), "vga"});
        EXPECT_EQ(r.exitCode, kExitMachineStopped);
        EXPECT_EQ(r.err, line(cut));
        EXPECT_EQ(LastLine(r.out), "Musicdisk will run in 320x200x256.");
        EXPECT_EQ(TreeChanges(before, ReadTree(disk.path()), true), "");
    }
}

// A cut module is the kit's to judge: it loads what is there, or the
// program ends with one of the load lines.
TEST(HostileDisk, EveryTruncationOfTheStartUpModuleEndsWithALoadLineOrPlays) {
    TempDir disk;
    WriteDemo(disk.path());
    const std::vector<std::uint8_t> whole = ReadFile(disk / "QUILVAN.GDM");
    const std::vector<std::string> lines = {"Module is corrupt", "Could not autodetect module type",
                                            "Bad format ID", "Out of memory"};
    int played = 0;
    for (const std::size_t cut :
         {std::size_t(0), std::size_t(3), std::size_t(100), std::size_t(156), std::size_t(157),
          std::size_t(1000), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        WriteFile(disk / "QUILVAN.GDM",
                  std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
        const Tree before = ReadTree(disk.path());
        const RunResult r = RunQuilvan({"--headless", "--data", disk.path().string(), "vga"},
                                       "idle\nkey 4\nidle\nkey F10\n");
        if (r.exitCode == 0) {
            ++played;
        } else {
            EXPECT_EQ(r.exitCode, kExitFatalMessage) << r.err;
            EXPECT_NE(std::find(lines.begin(), lines.end(), LastLine(r.out)), lines.end()) << r.out;
            EXPECT_EQ(r.err,
                      "quilvan: " + (disk / "QUILVAN.GDM").string() + ": cannot load the module\n");
        }
        EXPECT_EQ(TreeChanges(before, ReadTree(disk.path())), "");
    }
    EXPECT_LT(played, 8) << "no cut was refused";
}

// A module in which libxmp finds no channel at all (made by the module fuzz
// target) used to hang the mixer; it plays as silence.
TEST(HostileDisk, AModuleWithoutChannelsPlaysAsSilence) {
    TempDir disk;
    WriteDemo(disk.path());
    fs::copy_file(fs::path(QUILVAN_SOURCE_DIR) / "tests/data/fuzz/module/no-channels-hang.gdm",
                  disk / "QUILVAN.GDM", fs::copy_options::overwrite_existing);
    for (const bool mouse : {false, true}) {
        SCOPED_TRACE(mouse ? "640x480, level meters" : "320x200, level meters");
        std::vector<std::string> args = {"--headless", "--data", disk.path().string()};
        if (!mouse) args.push_back("vga");
        const std::string script =
            mouse ? "idle\nmouse 320 306\nclick left\nidle\nclick right\nwait 100\n"
                    "click right\nidle\nkey F10\n"
                  : "idle\nkey 4\nidle\nkey F1\nwait 100\nkey Space\nidle\nkey F10\n";
        const RunResult r = RunQuilvanLimited(args, script, Limits{.seconds = 60});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
}  // namespace quilvan::test
