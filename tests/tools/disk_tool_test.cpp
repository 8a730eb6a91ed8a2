// quilvan-disk as users run it: its commands, its findings, its exit codes.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <set>

#include "archive/formats.h"
#include "archive/items.h"
#include "demo/disk.h"
#include "demo/disk_checks.h"
#include "demo/disk_source.h"
#include "demo/gdm.h"
#include "demo/music.h"
#include "platform/pcx.h"
#include "platform/png.h"
#include "support/sound_fixtures.h"
#include "support/tracker_modules.h"
#include "tools/disk_support.h"

namespace quilvan::test {
namespace {

// A plain substring search, so the tests can pin the telling part of a message without its whole
// line. An empty part is found in any text, so a case with an empty finding needs its own branch.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Collects the names directly in dir, without descending; a subdirectory counts as a name too. The
// set gives them a fixed order, which directory_iterator does not promise, so the result compares
// with an expected set.
std::set<std::string> FilesIn(const std::filesystem::path& dir) {
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        files.insert(e.path().filename().string());
    return files;
}

// Makes a disk with the tool's own demo command, then has verify judge it. The demo step is an
// ASSERT because without a disk the later checks would only report its absence.
TEST(DiskTool, DemoDiskPassesVerify) {
    TempDir dir;
    const RunResult demo = RunDisk({"demo", (dir / "disk").string()});
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    // The size is where the last item ends: item 19 starts at 714,824 and has 3,685 bytes, and
    // 714,824 + 3,685 = 718,509.
    EXPECT_EQ(std::filesystem::file_size(dir / "disk" / "QUILVAN.DAT"), 718509u);
    const RunResult r = RunDisk({"verify", (dir / "disk").string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "an intact musicdisk")) << r.out;
    // Every module the entry text names is there, next to the data file.
    for (const demo::DemoModule& m : demo::TheDemoDisk().modules)
        EXPECT_TRUE(std::filesystem::exists(dir / "disk" / m.fileName)) << m.fileName;
}

// Runs list on a whole data file and then on a shortened one. Unlike verify, list takes the path
// of the data file, not of the directory.
TEST(DiskTool, ListShowsTheItemTable) {
    TempDir dir;
    demo::WriteDemoDisk(dir.path());
    RunResult r = RunDisk({"list", (dir / "QUILVAN.DAT").string()});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The columns are item number, offset and length, with the spaces that align them, so a change
    // of column width fails here too.
    EXPECT_TRUE(Has(r.out, "   6  143,334   94,846")) << r.out;
    EXPECT_TRUE(Has(r.out, "  19  714,824    3,685")) << r.out;
    // Counts the rows marked intact. The leading space in the search keeps words that merely end
    // in these letters out of the count, and at + 1 moves the search past the match just found.
    int intact = 0;
    for (std::size_t at = r.out.find(" intact"); at != std::string::npos;
         at = r.out.find(" intact", at + 1))
        ++intact;
    EXPECT_EQ(intact, 19);
    // Each item's role, not only its format.
    EXPECT_TRUE(Has(r.out, "PCX picture        main-screen backdrop, 640x480")) << r.out;
    EXPECT_TRUE(Has(r.out, "screen image       Play Menu backdrop, 320x200")) << r.out;
    EXPECT_TRUE(Has(r.out, "palette            palette of item 17")) << r.out;

    std::vector<std::uint8_t> file = demo::DemoDataFile();
    // At 400,000 bytes the start of the item table is still covered, but item 19 at 714,824 lies
    // wholly beyond the end. The file can be read, so this is exit code 1 with findings, not 2.
    file.resize(400000);
    WriteFile(dir / "short.dat", file);
    r = RunDisk({"list", (dir / "short.dat").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.out, "400,000 bytes, a data file has 718,509")) << r.out;
    EXPECT_TRUE(Has(r.out, "missing")) << r.out;
}

// Each kind of item broken the way the fixture factory breaks it.
TEST(DiskTool, VerifyNamesEveryDamagedItem) {
    // Item number and a part of the message expected for it. The 64,255 for item 3 is 255 more
    // than the 64,000 pixels of a 320x200 screen. For item 17 only the start of the same message
    // is pinned, not the count.
    const std::pair<int, std::string> cases[] = {
        {1, "no 256-colour palette block"},
        {3, "screen image: the header counts 64255 pixel bytes"},
        {4, "colour 0 has red 64"},
        {6, "no 256-colour palette block"},
        {7, "offset 23414 (Sound Blaster 16)"},
        {17, "screen image: the header counts"},
        {19, "where a song should start"},
    };
    // Each item gets its own directory and disk, so a finding can come only from the damage of
    // that round.
    for (const auto& [item, finding] : cases) {
        TempDir dir;
        demo::DiskOptions options;
        options.damagedItems = {item};
        demo::WriteDemoDisk(dir.path(), options);
        const RunResult r = RunDisk({"verify", dir.path().string()});
        // Everything the tool said, should it ever end otherwise.
        EXPECT_EQ(r.exitCode, 1) << item << ": " << r.out << r.err;
        // The " (" after the number closes it: looking for "item 1" alone would also be satisfied
        // by "item 17".
        EXPECT_TRUE(Has(r.out, "QUILVAN.DAT: item " + std::to_string(item) + " (")) << r.out << r.err;
        EXPECT_TRUE(Has(r.out, finding)) << item << ": " << r.out << r.err;
    }
}

// Builds one disk per case, each with something wrong in the entry text or the module files, and
// looks for the messages in what verify prints.
TEST(DiskTool, VerifyFindsEntryTextAndModuleProblems) {
    // options says how the demo disk differs from an intact one; findings are parts of messages
    // that must all appear in the output.
    struct Case {
        std::string name;
        demo::DiskOptions options;
        std::vector<std::string> findings;
    };
    std::vector<Case> cases;
    {
        Case c{"missing module", {}, {}};
        // The modules are counted from 0 and the songs from 1, so modules[1] is the file of song
        // 2. The finding is built from the same name, so the case holds whatever the demo disk
        // calls it.
        c.options.missingModules = {demo::TheDemoDisk().modules[1].fileName};
        c.findings = {c.options.missingModules[0] + " (song 2): is missing"};
        cases.push_back(c);
    }
    {
        Case c{"fourteen songs", {}, {"names 14 songs; the menu holds 13, the songs from line"}};
        // One song more than the 13 the menu holds. The expected text stops before the line
        // number, which depends on how many lines the songs before it take.
        c.options.songs = demo::SongsNamingDemoModules(14);
        cases.push_back(c);
    }
    {
        Case c{"blank caption", {}, {"song \"B.GDM\" has a blank caption"}};
        // The second caption is three spaces: it is there as a line, yet must count as blank. The
        // first song is sound, so the finding has to name B.GDM.
        c.options.songs =
            std::vector<EntrySong>{{"A.GDM", "A song", "", 0}, {"B.GDM", "   ", "#x", 0}};
        cases.push_back(c);
    }
    {
        Case c{"names that leave the directory", {}, {}};
        c.options.entryText =
            "!../UP.GDM\r\nUp\r\n!/abs/X.GDM\r\nAbs\r\n!sub/"
            "S.GDM\r\nSub\r\n!C\x01.GDM\r\nCtl\r\n!\r\nNone\r\n";
        // The musicdisk's own rule and words.
        c.findings = {"line 1: song \"../UP.GDM\" has a directory part",
                      "line 3: song \"/abs/X.GDM\" has a directory part",
                      "line 5: song \"sub/S.GDM\" has a directory part",
                      // The name is printed with its control character escaped.
                      "line 7: song \"C\\x01.GDM\" holds a control character",
                      "line 9: song \"\" is empty"};
        cases.push_back(c);
    }
    {
        Case c{"long lines and a stray line", {}, {}};
        c.options.entryText =
            "!A.GDM\r\nA caption that is far too long for the box\r\n"
            "#an information line that runs past the frame\r\n\r\n#stray\r\n!B.GDM\r\nB\r\n"
            "#x\r\n\r\n#a stray line of forty-two characters, cut\r\n!C.GDM";
        // The padding puts a blank line after the last "!" line: its caption.
        c.findings = {"caption of 42 characters; the menu box holds 29",
                      "information line 1 of 44 characters; the window holds 28",
                      "line 5: \"#stray\" stands where a song should start",
                      // Quoted to its 40th character.
                      "line 10: \"#a stray line of forty-two characters, c...\" stands where",
                      "line 11: song \"C.GDM\" has a blank caption"};
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        TempDir dir;
        demo::WriteDemoDisk(dir.path(), c.options);
        const RunResult r = RunDisk({"verify", dir.path().string()});
        // Each case must end with 1, since the disk could be read but has problems.
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.out;
        // Findings beyond the listed ones are let through, so a case may trip other checks as well
        // without failing.
        for (const std::string& f : c.findings)
            EXPECT_TRUE(Has(r.out, f)) << c.name << ": " << f << "\n" << r.out;
    }
}

// Calls the parser and the check directly, because a disk written through the fixtures has its
// entry text padded with blank lines, and one of those would be taken as the caption.
TEST(DiskTool, ALastLineThatStartsASongIsNamed) {
    const std::string text = "!A.GDM\r\nA\r\n!B.GDM";
    const auto problems =
        disk::CheckEntryText(ParseEntryText(std::vector<std::uint8_t>(text.begin(), text.end())));
    // An ASSERT, because problems[0] below may not be read from an empty vector. It also pins that
    // the unfinished song is reported once.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(
        problems[0],
        "entry text line 3: the last line starts a song, but a song needs a caption line after it");
}

// The stray line holds the codes 01, 09, 1F, 7F and 0B, so the tab and the delete character are
// escaped like the rest. The "5" is joined on as a second string: within one literal the compiler
// would read it as a further digit of \x0B.
TEST(DiskTool, ALinePassedOverIsQuotedWithItsControlCharactersByTwoDigitCode) {
    // Control characters below 0x10 too: "\x9" would read as another byte
    // once a hex digit follows it.
    const std::string text = std::string("!A.GDM\r\nA\r\nq\x01\tz\x1F\x7F\x0B") + "5\r\n!B.GDM\r\nB\r\n";
    const auto problems =
        disk::CheckEntryText(ParseEntryText(std::vector<std::uint8_t>(text.begin(), text.end())));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0],
              "entry text line 3: \"q\\x01\\x09z\\x1F\\x7F\\x0B5\" stands where a song should start with "
              "\"!\"; the musicdisk passes over it");
}

// A real-mode address is segment * 16 + offset, and the check has to compare that sum, not the two
// halves. A000:0000 and 9FFF:0010 both give 0xA0000.
TEST(DiskTool, ThePlayMenuBackdropMustLoadAtTheFrameBuffer) {
    struct Case {
        std::uint16_t segment, offset;
        std::string finding;  // "" when sound
    };
    // A000:0140 is 0x140 = 320 bytes, one row of the 320x200 screen, past the start. B800:0000 is
    // 0xB8000, which is 98,304 bytes past it and so beyond the 64,000 bytes of the picture, hence
    // the other wording.
    const Case cases[] = {
        {0xA000, 0x0000, ""},
        {0x9FFF, 0x0010, ""},  // the same address, another way
        {0xA000, 0x0140, "loads at A000:0140, 320 bytes into the frame buffer"},
        {0xB800, 0x0000, "loads at B800:0000, outside the 320x200 frame buffer"},
    };
    for (const Case& c : cases) {
        ScreenImage image;
        image.segment = c.segment;
        image.offset = c.offset;
        // A full screen of one colour, so the image is sound apart from its address and any
        // problem found must be about that.
        image.pixels.assign(kScreenImageBytes, 3);
        // Item 5 is the Play Menu backdrop. The image is written out with its header and checked
        // as the bytes of that item, without a disk or the tool.
        const auto problems = disk::CheckItem(5, WriteScreenImage(image));
        if (c.finding.empty()) {
            // The text after << is only evaluated when the expectation fails, so front() is never
            // called on an empty vector.
            EXPECT_TRUE(problems.empty()) << problems.front();
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_TRUE(Has(problems[0], c.finding)) << problems[0];
        }
        // The other screen images are loaded at an offset the program gives.
        EXPECT_TRUE(disk::CheckItem(13, WriteScreenImage(image)).empty());
    }
}

// Puts bad bytes under the name of a module the entry text lists, so the file is found and the
// finding must come from its contents.
TEST(DiskTool, VerifyChecksWhatTheModulesHold) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string finding;
    };
    // A sound module with four channels, from which the broken ones are derived by changing or
    // cutting bytes.
    const std::vector<std::uint8_t> tiny = demo::WriteGdm(demo::MakeTinyModule(4));
    std::vector<std::uint8_t> extraChannel = tiny, noChannel = tiny, cut = tiny, junk = tiny;
    // The channel map starts at byte 81 with one byte for each of 32 channels, and 255 stands for
    // a channel not in use. Writing 8 at 81 + 4 turns on the fifth, so the map marks 5 channels
    // while the player finds 4.
    extraChannel[81 + 4] = 8;  // the map marks a fifth channel that no pattern uses
    // With 255 in all 32 places the map marks no channel at all.
    for (int i = 0; i < 32; ++i) noChannel[81 + i] = 255;
    // 200 bytes keep the start of the file, so it is still recognised as a GDM and reported as a
    // damaged one, not as an unknown format.
    cut.resize(200);
    for (std::size_t i = 157; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i * 89);
    const Case cases[] = {
        {"a map with a channel too many", extraChannel, "marks 5 channels, but the player finds 4"},
        {"a map with no channel", noChannel, "marks no channel"},
        {"a cut file", cut, "damaged GDM header"},
        {"not a module", std::vector<std::uint8_t>{'M', 'T', 'h', 'd', 1, 2, 3},
         "is not a module the player knows"},
        {"an empty file", {}, "is empty"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        demo::WriteDemoDisk(dir.path());
        // modules[2] is the file of song 3, as the expected "(song 3)" says.
        const std::string name = demo::TheDemoDisk().modules[2].fileName;
        // Written after the demo disk, over the sound module; the other order would put the sound
        // one back.
        WriteFile(dir / name, c.bytes);
        const RunResult r = RunDisk({"verify", dir.path().string()});
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_TRUE(Has(r.out, name + " (song 3): ")) << c.name << ": " << r.out;
        EXPECT_TRUE(Has(r.out, c.finding)) << c.name << ": " << r.out;
    }
}

// Keeps exit code 2, for a file or directory that cannot be read, apart from 1, for one that was
// read and has problems. The messages for 2 go to standard error, the findings for 1 to standard
// output.
TEST(DiskTool, VerifyReportsFilesItCannotRead) {
    TempDir dir;
    RunResult r = RunDisk({"verify", (dir / "nothing").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Has(r.err, "nothing: not a directory")) << r.err;
    // The directory exists now but is still empty, so the complaint moves from the directory to
    // the data file in it.
    r = RunDisk({"verify", dir.path().string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Has(r.err, "QUILVAN.DAT: cannot read")) << r.err;
    // A short data file can be read: the problems are its.
    std::vector<std::uint8_t> file = demo::DemoDataFile();
    // Item 19 ends with the file, so cutting 100 bytes leaves 3,585 of its 3,685. An item that is
    // only partly there is reported as missing.
    file.resize(file.size() - 100);
    // The whole disk is written first and its data file replaced after, so the short data file is
    // the only thing wrong.
    demo::WriteDemoDisk(dir.path());
    WriteFile(dir / "QUILVAN.DAT", file);
    r = RunDisk({"verify", dir.path().string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.out, "718,409 bytes, a data file has 718,509")) << r.out;
    EXPECT_TRUE(Has(r.out, "item 19 (information text): missing")) << r.out;
    // So is one that is too long; its items are still checked.
    file = demo::DemoDataFile();
    // Ten zero bytes after the last item: 718,509 + 10 = 718,519. No item moves, so they can all
    // still be checked.
    file.resize(file.size() + 10, 0);
    WriteFile(dir / "QUILVAN.DAT", file);
    r = RunDisk({"verify", dir.path().string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.out, "718,519 bytes, a data file has 718,509")) << r.out;
    // The count and the line end together pin that the length is the one problem, and that none of
    // the items adds another.
    EXPECT_TRUE(Has(r.out, ": 1 problem\n")) << r.out;
}

// Damages one picture and exports everything. The damaged item must still come out as raw bytes,
// and the items after it must not be held up.
TEST(DiskTool, ExportOfADamagedItemKeepsItsBytesAndSaysWhy) {
    TempDir dir;
    demo::DiskOptions options;
    options.damagedItems = {6};
    demo::WriteDemoDisk(dir / "disk", options);
    const RunResult r =
        RunDisk({"export", (dir / "disk" / "QUILVAN.DAT").string(), (dir / "out").string()});
    // Exit code 1 although files were written: the export is complete except for the one picture.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        Has(r.out, "item 6 (main-screen backdrop, 640x480): PCX: no 256-colour palette block"))
        << r.out;
    // 94,846 is the full length of item 6 in the item table, so its bytes are saved whole under
    // the item's own file type and no PNG stands in for them.
    EXPECT_EQ(std::filesystem::file_size(dir / "out" / "06.pcx"), 94846u);
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "06.png"));
    // Item 8 comes after the damaged item 6, so its PNG shows that the export went on.
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "08.png"));
}

// Changes one header byte of item 8 at a time and expects verify to name that very fault.
TEST(DiskTool, PcxWithBadHeadersOrDataAreNamed) {
    // kArchiveItems is indexed by the item number itself, so [8] is item 8. Adding a PCX header
    // offset to this start gives the byte to change in the data file.
    const std::size_t at = static_cast<std::size_t>(kArchiveItems[8].offset);
    struct Case {
        std::size_t offset;
        std::uint8_t value;
        std::string finding;
    };
    // Bytes 0 to 3 of a PCX header are the file mark, version, encoding and bits per pixel. Byte
    // 11 is the high byte of the last line's number: 480 lines counted from 0 end at 479 = 0x01DF,
    // and 0x0F on top makes that 0x0FDF = 4,063.
    const Case cases[] = {
        {0, 0, "PCX: not a PCX file"},
        {2, 0, "PCX: not run-length encoded"},
        {3, 4, "PCX: not 8 bits per pixel in one plane"},
        {1, 3, "PCX version 3, not 5"},
        // 4,000 lines do not fit in the slot: the data runs out.
        {11, 0x0F, "PCX: RLE data ends in line"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        demo::WriteDemoDisk(dir.path());
        // A fresh copy for each case, so the byte changed by the case before is sound again.
        std::vector<std::uint8_t> file = demo::DemoDataFile();
        file[at + c.offset] = c.value;
        WriteFile(dir / "QUILVAN.DAT", file);
        const RunResult r = RunDisk({"verify", dir.path().string()});
        EXPECT_EQ(r.exitCode, 1);
        // The finding must follow the item's role directly, so it is tied to this item and is the
        // first thing said about it.
        EXPECT_TRUE(Has(r.out, "item 8 (first title picture, 640x480): " + c.finding)) << r.out;
    }
}

// Extracts one item by number, then tries numbers that are not items and a file too short for the
// item asked for.
TEST(DiskTool, ExtractGivesTheItemsBytes) {
    TempDir dir;
    demo::WriteDemoDisk(dir.path());
    RunResult r =
        RunDisk({"extract", (dir / "QUILVAN.DAT").string(), "19", (dir / "19.txt").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "19.txt"), demo::TheDemoDisk().items[19]);
    // Items run from 1 to 19, so 0 and 20 are just outside. The others are no number, a negative
    // one and one with too many digits; each is a usage error with exit code 2, not a problem of
    // the disk.
    for (const char* bad : {"0", "20", "x", "-1", "123"}) {
        r = RunDisk({"extract", (dir / "QUILVAN.DAT").string(), bad, (dir / "out").string()});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_TRUE(Has(r.err, "usage: quilvan-disk")) << r.err;
    }
    // The file has 1,000 bytes and item 2 would end at byte 14,552. Here a short file gives 2,
    // since extract cannot deliver the item at all, whereas list and verify report a short file
    // with 1.
    WriteFile(dir / "short.dat", std::vector<std::uint8_t>(1000));
    r = RunDisk({"extract", (dir / "short.dat").string(), "2", (dir / "out").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(
        Has(r.err, "item 2 (not shown): the file has 1,000 bytes, the item ends at byte 14,552"))
        << r.err;
    // The refused item numbers above named the same output path, so this covers them too: no
    // refused extract leaves a file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// Usage goes to standard error with exit code 2 when the arguments are wrong, but to standard
// output with 0 when it was asked for.
TEST(DiskTool, BadArgumentsGiveTheUsage) {
    // In turn: no command, a command without its file, an unknown command, one argument too many
    // and one too few.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"list"}, {"frobnicate", "x"}, {"verify", "a", "b"}, {"build", "a"}}) {
        const RunResult r = RunDisk(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(Has(r.err, "usage: quilvan-disk list FILE | verify DIR")) << r.err;
    }
    const RunResult help = RunDisk({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(Has(help.out, "usage:"));
    // The version, short and long, as the other programs give it.
    for (const std::string flag : {"-V", "--version"}) {
        const RunResult v = RunDisk({flag});
        EXPECT_EQ(v.exitCode, 0) << flag << v.err;
        // Compares the whole output, so nothing may stand before or after the one version line.
        EXPECT_EQ(v.out, std::string("quilvan-disk ") + QUILVAN_VERSION + "\n") << flag;
    }
}

// Exports an intact disk and checks each PNG's size, one colour of a screen image, and exactly
// which files are written with and without the raw items.
TEST(DiskTool, ExportGivesPicturesOfTheirScreensSizes) {
    TempDir dir;
    demo::WriteDemoDisk(dir / "disk");
    const RunResult r =
        RunDisk({"export", (dir / "disk" / "QUILVAN.DAT").string(), (dir / "out").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The twelve items that are pictures, with width and height. Of the other seven, 4, 12, 14, 16
    // and 18 get no file of their own in a plain export, while 7 and 19 keep their item files.
    const std::pair<int, std::pair<int, int>> sizes[] = {
        {1, {320, 100}},  {2, {160, 100}},  {3, {320, 200}},  {5, {320, 200}},
        {6, {640, 480}},  {8, {640, 480}},  {9, {640, 480}},  {10, {640, 480}},
        {11, {320, 200}}, {13, {320, 200}}, {15, {320, 200}}, {17, {320, 200}},
    };
    for (const auto& [item, size] : sizes) {
        // Two digits, ".png" and the closing zero take 7 of the 8 bytes; an item number of three
        // digits would just fit.
        char name[8];
        std::snprintf(name, sizeof name, "%02d.png", item);
        PngImage png;
        // ReadPng returns its error text, and an empty one means it worked. An ASSERT, because
        // width and height below mean nothing after a failed read.
        ASSERT_EQ(ReadPng((dir / "out" / name).string(), png), "") << name;
        EXPECT_TRUE(png.indexed);
        EXPECT_EQ(png.width, size.first) << name;
        EXPECT_EQ(png.height, size.second) << name;
    }
    // A screen image comes out in its own palette item's colours.
    PngImage title;
    ASSERT_EQ(ReadPng((dir / "out" / "13.png").string(), title), "");
    // Item 14 is the palette of item 13, stored as three bytes per colour: red, green and blue.
    const std::vector<std::uint8_t>& palette = demo::TheDemoDisk().items[14];
    // The pixel at row 100, column 160, near the middle of the 320x200 screen: index 100 * 320 +
    // 160 = 32,160.
    const std::uint8_t p = title.pixels[100 * 320 + 160];
    // The item holds components from 0 to 63 and a PNG needs 0 to 255, so the stored red is
    // widened before it is compared. Colour p starts at byte 3 * p.
    EXPECT_EQ(title.palette.colours[p][0], Widen6(palette[3 * p]));
    // The pictures as PNGs and the two items that are no pictures: one file per item.
    std::set<std::string> expected{"07.drv", "19.txt"};
    for (const auto& [item, size] : sizes) expected.insert(demo::ItemNumber(item) + ".png");
    // The sets must be equal, so a file too many fails as well as one too few: 12 pictures and 2
    // other items make 14 files.
    EXPECT_EQ(FilesIn(dir / "out"), expected);
    // The raw items only when asked for.
    const RunResult raw = RunDisk(
        {"export", "--raw", (dir / "disk" / "QUILVAN.DAT").string(), (dir / "raw").string()});
    ASSERT_EQ(raw.exitCode, 0) << raw.out << raw.err;
    // With --raw all 19 items are saved as they are, and the 12 PNGs come on top: 31 files.
    EXPECT_EQ(FilesIn(dir / "raw").size(), 19u + 12u);
}

// The round trip must give back every byte, including what a PNG does not show, such as how a PCX
// was packed and the padding of the slots.
TEST(DiskTool, ExportThenBuildGivesTheSameDataFile) {
    TempDir dir;
    demo::WriteDemoDisk(dir / "disk");
    ASSERT_EQ(RunDisk({"export", (dir / "disk" / "QUILVAN.DAT").string(), (dir / "src").string()})
                  .exitCode,
              0);
    const RunResult r = RunDisk({"build", (dir / "src").string(), (dir / "NEW.DAT").string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dir / "NEW.DAT"), demo::TheDemoDisk().DataFile());
    // A plain export leaves one file for each item it writes, so build has nothing to choose
    // between and no file to pass over.
    EXPECT_FALSE(Has(r.out, "not used")) << r.out;
}

// Export with the raw items, edit a PNG, build: the edit is what the disk gets,
// and the item file that lost is named once. Touched again, the item file wins.
TEST(DiskTool, TheNewerOfAPngAndItsItemFileIsUsed) {
    TempDir dir;
    demo::WriteDemoDisk(dir / "disk");
    const std::string data = (dir / "disk" / "QUILVAN.DAT").string();
    // With --raw each picture is there twice, as a PNG and as its item file, which is the choice
    // build has to make here.
    ASSERT_EQ(RunDisk({"export", "--raw", data, (dir / "src").string()}).exitCode, 0);
    namespace fs = std::filesystem;
    struct Case {
        const char* png;
        const char* raw;
        int item;
    };
    // One picture stored as a PCX and one stored as a screen image. Both rounds share the src
    // directory, so in the second round item 6 still has its two files, but only the lines about
    // item 13 are looked at.
    for (const Case c : {Case{"06.png", "06.pcx", 6}, Case{"13.png", "13.img", 13}}) {
        PngImage png;
        ASSERT_EQ(ReadPng((dir / "src" / c.png).string(), png), "");
        ASSERT_TRUE(png.indexed);
        // Gives the first ten rows one colour. Flipping the lowest bit of the first pixel's index
        // always yields another index, 6 becoming 7 for example, so the picture is sure to differ
        // from the item file.
        std::fill(png.pixels.begin(), png.pixels.begin() + png.width * 10, png.pixels[0] ^ 1);
        ASSERT_EQ(WriteIndexedPng((dir / "src" / c.png).string(), png.width, png.height,
                                  png.pixels.data(), png.palette),
                  "");
        // Both times are set from the item file's own time, 5 seconds apart, so the result does
        // not depend on the clock or on how finely the file system stores times.
        const auto then = fs::last_write_time(dir / "src" / c.raw);
        fs::last_write_time(dir / "src" / c.png, then + std::chrono::seconds(5));
        RunResult r = RunDisk({"build", (dir / "src").string(), (dir / "NEW.DAT").string()});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        const std::string line = std::string(c.raw) + ": not used, " + c.png + " is newer";
        EXPECT_TRUE(Has(r.out, line)) << r.out;
        // The first and the last match are the same place only if there is one. Both searches also
        // agree when there is none, which the expectation before this one rules out.
        EXPECT_EQ(r.out.find(line), r.out.rfind(line)) << "named once";
        const std::vector<std::uint8_t> built = ReadFile(dir / "NEW.DAT");
        const auto& it = kArchiveItems[c.item];
        // Cuts the item's slot out of the built file; the decoders then see just that item.
        const std::vector<std::uint8_t> item(built.begin() + it.offset,
                                             built.begin() + it.offset + it.length);
        std::vector<std::uint8_t> pixels;
        if (c.item == 6) {
            PcxImage pcx;
            std::string error;
            ASSERT_TRUE(DecodePcx(item, pcx, error)) << error;
            pixels = pcx.pixels;
        } else {
            ScreenImage image;
            std::string error;
            ASSERT_TRUE(ReadScreenImage(item, image, error)) << error;
            pixels = image.pixels;
        }
        // Compares decoded pixels, not bytes, since the edited picture had to be packed anew.
        EXPECT_EQ(pixels, png.pixels) << c.png << " was not used";

        // Ten seconds after the old time is five after the PNG's, so now the item file is the
        // newer one, and the message must name the two files the other way round.
        fs::last_write_time(dir / "src" / c.raw, then + std::chrono::seconds(10));
        r = RunDisk({"build", (dir / "src").string(), (dir / "NEW.DAT").string()});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(Has(r.out, std::string(c.png) + ": not used, " + c.raw + " is newer")) << r.out;
        const std::vector<std::uint8_t> again = ReadFile(dir / "NEW.DAT");
        // The item file must go in byte for byte. The vector from ReadFile lives until the end of
        // the whole expression, so its iterator stays good during the comparison; the file must
        // hold at least it.length bytes, as a raw export does.
        EXPECT_TRUE(std::equal(again.begin() + it.offset, again.begin() + it.offset + it.length,
                               ReadFile(dir / "src" / c.raw).begin()));
    }
}

// A PCX whose pixel data and palette block fill its slot to the byte is
// taken; one byte more is refused, not cut.
TEST(DiskTool, APcxThatFillsItsSlotExactlyIsTakenAndOneByteMoreIsNot) {
    TempDir dir;
    demo::WriteDemoDisk(dir / "disk");
    const std::string data = (dir / "disk" / "QUILVAN.DAT").string();
    ASSERT_EQ(RunDisk({"export", "--raw", data, (dir / "src").string()}).exitCode, 0);
    // Without its PNG, the PCX is the only file for item 8, so build cannot pick the other one by
    // its time.
    std::filesystem::remove(dir / "src" / "08.png");
    // 51,200 pixels, so the data can take from 51,200 to 102,400 bytes. The slot of 66,626 bytes
    // lies in reach: less the 128-byte header and the 769-byte palette block it leaves 65,729 for
    // data.
    constexpr int kWidth = 256, kHeight = 200;
    PcxImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.assign(kWidth * kHeight, 1);
    image.hasPalette = true;
    image.palette.fill(0);
    // Only the header and the palette block of this encoding are used; the pixel data between them
    // is laid down by hand below.
    const std::vector<std::uint8_t> plain = EncodePcx(image);
    const std::size_t slot = static_cast<std::size_t>(kArchiveItems[8].length);
    for (const std::size_t size : {slot, slot + 1}) {
        SCOPED_TRACE(size);
        // Each pixel is a literal byte or a run of one (two bytes): the data
        // grows a byte at a time to the size wanted.
        const std::size_t dataBytes = size - 128 - kPcxPaletteBlock;
        // One byte per pixel is the least, and each byte beyond that makes one more pixel a run of
        // one. For the full slot that is 65,729 - 51,200 = 14,529 pixels, and 14,530 for the size
        // above it.
        const std::size_t twoByte = dataBytes - std::size_t(kWidth) * kHeight;
        // A pixel can take at most one extra byte, so a larger number could not be reached and the
        // file would come out too short.
        ASSERT_LE(twoByte, std::size_t(kWidth) * kHeight);
        std::vector<std::uint8_t> file(plain.begin(), plain.begin() + 128);
        for (std::size_t i = 0; i < std::size_t(kWidth) * kHeight; ++i) {
            // The top two bits mark a run and the low six give its length, so 0xC1 says that the
            // next byte is repeated once. The value 1 is below 0xC0 and can therefore also stand
            // alone as a literal.
            if (i < twoByte) file.push_back(0xC1);
            file.push_back(1);
        }
        file.insert(file.end(), plain.end() - kPcxPaletteBlock, plain.end());
        ASSERT_EQ(file.size(), size);
        PcxImage check;
        std::string error;
        ASSERT_TRUE(DecodePcx(file, check, error)) << error;
        // The pixel data must end just where the palette block starts. With a gap between them,
        // build could make the file shorter without losing anything, and the test would say
        // nothing about the limit.
        ASSERT_EQ(check.dataEnd, size - kPcxPaletteBlock);
        WriteFile(dir / "src" / "08.pcx", file);
        const RunResult r = RunDisk({"build", (dir / "src").string(), (dir / "NEW.DAT").string()});
        if (size == slot) {
            ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
            const std::vector<std::uint8_t> built = ReadFile(dir / "NEW.DAT");
            const auto& it = kArchiveItems[8];
            // The file fills the slot, so comparing all of it shows that build copied it as it
            // stands and did not pack it again.
            EXPECT_TRUE(std::equal(file.begin(), file.end(), built.begin() + it.offset));
        } else {
            EXPECT_NE(r.exitCode, 0) << r.out;
            // The limit is exact: 66,627 is one byte over. The message may come on either output,
            // so both are searched.
            EXPECT_TRUE(Has(r.out + r.err, "the PCX needs 66,627 bytes, the slot holds 66,626")) << r.out << r.err;
        }
    }
}

// Builds from the PNGs alone and compares each kind of item with the demo disk: byte for byte
// where the form is fixed, by picture and colours where a PCX was packed anew.
TEST(DiskTool, BuildTurnsIndexedPngsIntoItems) {
    TempDir dir;
    demo::WriteDemoDisk(dir / "disk");
    ASSERT_EQ(RunDisk({"export", (dir / "disk" / "QUILVAN.DAT").string(), (dir / "src").string()})
                  .exitCode,
              0);
    // A plain export has only 19.txt of these; removing a file that is not there does no harm. The
    // loop makes sure that no item file can be used in place of a PNG, whatever export wrote.
    for (const char* raw : {"06.pcx", "03.img", "04.pal", "05.img", "02.pcx", "19.txt"})
        std::filesystem::remove(dir / "src" / raw);
    // The entry text without its padding: the tool adds the blank lines.
    const std::vector<std::uint8_t> text = WriteEntryText(demo::TheDemoDisk().songs);
    WriteFile(dir / "src" / "19.txt", text);
    const RunResult r = RunDisk({"build", (dir / "src").string(), (dir / "NEW.DAT").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::vector<std::uint8_t> built = ReadFile(dir / "NEW.DAT");
    const std::vector<std::uint8_t> demoFile = demo::TheDemoDisk().DataFile();
    // An ASSERT, because the comparisons below use the same offsets in both files and would run
    // past the end of a shorter one.
    ASSERT_EQ(built.size(), demoFile.size());
    // Compares one item's slot in both files. Items 3 and 4 both come from 03.png here, the second
    // from its colours, since there is no 04.pal.
    auto same = [&](int item) {
        const auto& it = kArchiveItems[item];
        return std::equal(built.begin() + it.offset, built.begin() + it.offset + it.length,
                          demoFile.begin() + it.offset);
    };
    // Screen images and palettes come back byte for byte, the entry text too.
    for (int item : {3, 4, 5, 19}) EXPECT_TRUE(same(item)) << item;
    // The backdrop is encoded anew but shows the same picture in the same colours.
    PcxImage a, b;
    std::string error;
    const auto& six = kArchiveItems[6];
    ASSERT_TRUE(DecodePcx(std::span(built).subspan(six.offset, six.length), a, error)) << error;
    ASSERT_TRUE(DecodePcx(std::span(demoFile).subspan(six.offset, six.length), b, error)) << error;
    EXPECT_EQ(a.pixels, b.pixels);
    // Compared on the display's scale of 0 to 63, so a difference that is lost in that conversion
    // does not count.
    EXPECT_EQ(PcxPaletteToDac(a.palette), PcxPaletteToDac(b.palette));
    // The spare item from its PNG too; with no file at all, zeros.
    const auto& two = kArchiveItems[2];
    ASSERT_TRUE(DecodePcx(std::span(built).subspan(two.offset, two.length), a, error)) << error;
    ASSERT_TRUE(DecodePcx(std::span(demoFile).subspan(two.offset, two.length), b, error)) << error;
    EXPECT_EQ(a.pixels, b.pixels);
    // Item 2 is the one not shown, and it alone may go without a file here: the build must still
    // end with 0.
    std::filesystem::remove(dir / "src" / "02.png");
    ASSERT_EQ(RunDisk({"build", (dir / "src").string(), (dir / "NEW.DAT").string()}).exitCode, 0);
    const std::vector<std::uint8_t> again = ReadFile(dir / "NEW.DAT");
    EXPECT_TRUE(std::all_of(again.begin() + two.offset, again.begin() + two.offset + two.length,
                            [](std::uint8_t v) { return v == 0; }));
}

// Puts files that are too large for their slots into the source directory, and expects one build
// to name each of them and write nothing.
TEST(DiskTool, BuildRefusesWhatDoesNotFit) {
    TempDir dir;
    demo::WriteDemoDisk(dir / "disk");
    ASSERT_EQ(RunDisk({"export", (dir / "disk" / "QUILVAN.DAT").string(), (dir / "src").string()})
                  .exitCode,
              0);
    // A picture no RLE can pack into its slot: every pixel differs from its neighbours.
    std::vector<std::uint8_t> noise(640 * 480);
    // The | 0xC0 makes each value at least 192, which a PCX cannot store as a literal, so a pixel
    // without a like neighbour takes two bytes: 2 * 307,200 = 614,400, and with 128 for the header
    // and 769 for the palette 615,297. The message is checked to the thousands.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(((i * 2654435761u) >> 13) | 0xC0);
    RgbPalette palette;
    for (int i = 0; i < 256; ++i) palette.colours[i] = {static_cast<std::uint8_t>(i), 0, 0};
    // Replaces the exported 09.png, so that item still has a single file.
    ASSERT_EQ(WriteIndexedPng((dir / "src" / "09.png").string(), 640, 480, noise.data(), palette),
              "");
    std::vector<std::uint8_t> text(4000, '#');
    WriteFile(dir / "src" / "19.txt", text);
    // The palette item counts only beside a screen image from an item file.
    std::filesystem::remove(dir / "src" / "03.png");
    ASSERT_EQ(RunDisk({"extract", (dir / "disk" / "QUILVAN.DAT").string(), "3",
                       (dir / "src" / "03.img").string()})
                  .exitCode,
              0);
    // A palette is 256 colours of three bytes, 768 in all; 800 is too long. The values of 1 are in
    // range, so the length is its only fault.
    WriteFile(dir / "src" / "04.pal", std::vector<std::uint8_t>(800, 1));
    const RunResult r = RunDisk({"build", (dir / "src").string(), (dir / "NEW.DAT").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        Has(r.out, "09.png: item 9 (second title picture, 640x480): as a PCX it needs 615,"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "bytes, the slot holds 38,581")) << r.out;
    EXPECT_TRUE(Has(r.out, "19.txt: item 19 (information text): 4,000 bytes, the slot holds 3,685"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "04.pal: item 4 (palette of item 3): 800 bytes, the slot holds 768"))
        << r.out;
    // A build with problems must not leave a data file, not even one holding the items that did
    // fit.
    EXPECT_FALSE(std::filesystem::exists(dir / "NEW.DAT"));
    // Nothing else may be left beside it either, such as a partly written file under another name.
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"disk", "src"}));
}

// Item 7 has no file, item 8 has two, and item 12 has a file of the right length with bad values.
// All three must be named in one run.
TEST(DiskTool, BuildNamesMissingAndDoubleItems) {
    TempDir dir;
    demo::WriteDemoDisk(dir / "disk");
    ASSERT_EQ(RunDisk({"export", (dir / "disk" / "QUILVAN.DAT").string(), (dir / "src").string()})
                  .exitCode,
              0);
    std::filesystem::remove(dir / "src" / "07.drv");
    // Checked before the copy: if 08.PNG already seems to exist, it is 08.png under another
    // spelling and the two files cannot be had. The macro leaves the test here.
    if (std::filesystem::exists(dir / "src" / "08.PNG"))
        GTEST_SKIP() << "the file system ignores letter case: 08.png and 08.PNG are one file";
    std::filesystem::copy_file(dir / "src" / "08.png", dir / "src" / "08.PNG");
    // A palette item counts beside a screen image from an item file.
    std::filesystem::remove(dir / "src" / "11.png");
    ASSERT_EQ(RunDisk({"extract", (dir / "disk" / "QUILVAN.DAT").string(), "11",
                       (dir / "src" / "11.img").string()})
                  .exitCode,
              0);
    // The right length, 768 bytes, but components only go up to 63, so the first one, the red of
    // colour 0, is the one named.
    WriteFile(dir / "src" / "12.pal", std::vector<std::uint8_t>(768, 70));
    const RunResult r = RunDisk({"build", (dir / "src").string(), (dir / "NEW.DAT").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.out, "07.drv: item 7 (sound-driver collection): no file for this item"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "item 8 (first title picture, 640x480): more than one file")) << r.out;
    EXPECT_TRUE(Has(r.out, "12.pal: item 12 (palette of item 11): palette: colour 0 has red 70"))
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "NEW.DAT"));
}

// Exit code 2 also stands for an output that cannot be made, and the message names the path and
// the system's reason.
TEST(DiskTool, OutputsThatCannotBeWrittenFailWithTwo) {
    TempDir dir;
    demo::WriteDemoDisk(dir / "disk");
    const std::string data = (dir / "disk" / "QUILVAN.DAT").string();
    // The directories no/such do not exist, and extract does not make them.
    RunResult r = RunDisk({"extract", data, "6", (dir / "no" / "such" / "06.pcx").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Has(r.err, "06.pcx: cannot create: No such file or directory")) << r.err;
    // An ordinary file stands where the path needs a directory, so demo cannot make one below it,
    // although it does make a directory that is merely missing.
    WriteFile(dir / "file", {1});
    r = RunDisk({"demo", (dir / "file" / "disk").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Has(r.err, "cannot make the directory")) << r.err;
    r = RunDisk({"list", (dir / "none.dat").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Has(r.err, "none.dat: cannot read: No such file or directory")) << r.err;
}

// The module files keep the names that the entry text gives them while their contents change, so
// the format has to be told from the bytes.
TEST(DiskTool, ModulesInAnyFormatThePlayerPlaysPassAndListNamesTheFormat) {
    TempDir dir;
    demo::WriteDemoDisk(dir.path());
    // Songs 2 to 5 in the four tracker formats; song 2 also in lower case,
    // as the musicdisk finds it.
    const std::pair<Tracker, const char*> formats[] = {{Tracker::Mod, "Amiga Protracker"},
                                                       {Tracker::S3m, "Scream Tracker 3"},
                                                       {Tracker::Xm, "Fast Tracker II"},
                                                       {Tracker::It, "Impulse Tracker"}};
    // modules[i + 1] is the file of song i + 2, so i from 0 to 3 covers songs 2 to 5 and leaves
    // song 1 alone.
    for (int i = 0; i < 4; ++i) {
        std::string name = demo::TheDemoDisk().modules[i + 1].fileName;
        // The cast is needed because std::tolower is only defined for values that fit an unsigned
        // char, and a plain char may be negative.
        if (i == 0)
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Removed under its old name first: where letter case counts, the GDM would otherwise stay
        // beside the lower-case file and might be the one found.
        std::filesystem::remove(dir / demo::TheDemoDisk().modules[i + 1].fileName);
        WriteFile(dir / name, MakeTrackerModule(formats[i].first).bytes);
    }
    RunResult r = RunDisk({"verify", dir.path().string()});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "an intact musicdisk")) << r.out;

    r = RunDisk({"list", (dir / "QUILVAN.DAT").string()});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "QUILVAN.GDM    start-up  General Digital Music")) << r.out;
    for (int i = 0; i < 4; ++i) {
        // The name as the entry text spells it. That holds for song 2 as well, whose file is in
        // lower case on the disk.
        const std::string name = demo::TheDemoDisk().modules[i + 1].fileName;
        const std::size_t at = r.out.find(name + " ");
        // An ASSERT, since substr throws when its start lies past the end of the text.
        ASSERT_NE(at, std::string::npos) << name << "\n" << r.out;
        // Cuts out the rest of this one line, so that the song number and the format must stand
        // with this module and not with another.
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        EXPECT_TRUE(Has(line, "song " + std::to_string(i + 2))) << line;
        EXPECT_TRUE(Has(line, formats[i].second)) << line;
    }
    const std::string song3 = demo::TheDemoDisk().modules[2].fileName;

    // A module the player does not know is still one problem.
    WriteFile(dir / song3, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1});
    // Overwriting song 3 with a file that starts as a MIDI file does turns the passing disk into a
    // failing one; the four tracker modules beside it are unchanged.
    r = RunDisk({"verify", dir.path().string()});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(Has(r.out, song3 + " (song 3): is not a module the player knows")) << r.out;
    r = RunDisk({"list", (dir / "QUILVAN.DAT").string()});
    EXPECT_TRUE(Has(r.out, "not a module the player knows")) << r.out;
}

// Each case runs verify on a disk and build on what export makes of it, since both must give the
// same warnings and neither may fail because of them.
TEST(DiskTool, VerifyAndBuildWarnAboutMenuRowsOffTheScreen) {
    struct Case {
        int songs;
        // quitOff: the Quit row is off the screen. pauseOff: the pause row is too. lowLabels:
        // labels reach into the information window.
        bool quitOff, pauseOff, lowLabels;
    };
    // With 9 songs all fits. From 10 the Quit row is lost, from 12 the pause row as well. The last
    // entry is songs + 7, so 9 songs end at 16 and 10 songs at 17, the first entry that lies over
    // the window.
    const Case cases[] = {
        {9, false, false, false},
        {10, true, false, true},
        {11, true, false, true},
        {12, true, true, true},
        {13, true, true, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        demo::DiskOptions options;
        options.songs = demo::SongsNamingDemoModules(c.songs);
        demo::WriteDemoDisk(dir / "disk", options);
        const RunResult v = RunDisk({"verify", (dir / "disk").string()});
        ASSERT_EQ(RunDisk({"export", (dir / "disk" / "QUILVAN.DAT").string(), (dir / "src").string()})
                      .exitCode,
                  0);
        const RunResult b = RunDisk({"build", (dir / "src").string(), (dir / "NEW.DAT").string()});
        // Pointers, so that both results go through the same checks and r == &v can tell which one
        // failed.
        for (const RunResult* r : {&v, &b}) {
            const std::string what = (r == &v ? "verify, " : "build, ") + std::to_string(c.songs) + " songs";
            EXPECT_EQ(r->exitCode, 0) << what << ": warnings are not problems\n" << r->out;
            // Comparing with EXPECT_EQ tests both ways: the warning must be there when expected
            // and absent otherwise. Once the pause row is lost too, one joint warning takes the
            // place of this one.
            EXPECT_EQ(Has(r->out, "warning: with " + std::to_string(c.songs) +
                                      " songs the Quit row of the 640x480 menu lies below the screen"),
                      c.quitOff && !c.pauseOff)
                << what << "\n" << r->out;
            EXPECT_EQ(Has(r->out, "the pause and Quit rows of the 640x480 menu lie below the screen"),
                      c.pauseOff)
                << what << "\n" << r->out;
            EXPECT_EQ(Has(r->out, "the labels of entries 17 to " + std::to_string(c.songs + 7) +
                                      " lie over the information window"),
                      c.lowLabels)
                << what << "\n" << r->out;
        }
        EXPECT_TRUE(std::filesystem::exists(dir / "NEW.DAT")) << c.songs << ": written all the same";
    }
}

// What the player shows as it always does is a warning that says what it
// will do (exit 0); what makes a screen look wrong is a problem naming the
// screen (exit 1). Each case changes one thing of the demo disk.
TEST(DiskTool, VerifyTellsWhatPlaysFromWhatBreaks) {
    using Data = std::vector<std::uint8_t>;
    // Returns a view into the data, not a copy, so writing to it changes the file's bytes. It
    // stays good only while d is not resized.
    auto item = [](Data& d, int i) {
        return std::span<std::uint8_t>(d).subspan(kArchiveItems[i].offset, kArchiveItems[i].length);
    };
    // The main backdrop's colours, changed in place (the palette block ends the slot).
    auto backdropColours = [&](Data& d, const std::function<void(Palette&)>& change) {
        // The ASSERT below needs a function that returns void, and on failure it leaves only this
        // lambda, not the test.
        const std::span<std::uint8_t> six = item(d, 6);
        PcxImage pcx;
        std::string error;
        ASSERT_TRUE(DecodePcx(six, pcx, error)) << error;
        // The colours are changed on the scale of 0 to 63 and turned back into PCX form. The last
        // 768 bytes of the slot are the colours alone, so the mark byte in front of them is left
        // as it was.
        Palette dac = PcxPaletteToDac(pcx.palette);
        change(dac);
        const auto block = DacToPcxPalette(dac);
        std::copy(block.begin(), block.end(), six.end() - 768);
    };
    // Every entry within 15 of the colour in each component becomes far from it.
    auto without = [](Palette& dac, int r, int g, int b) {
        // Only red is moved, to the far end of its range: to 0 from above 31 and to 63 otherwise.
        // That is at least 32 away from r, so no changed entry can still be within 15.
        for (int i = 0; i < 256; ++i)
            if (std::abs(dac[3 * i] - r) <= 15 && std::abs(dac[3 * i + 1] - g) <= 15 &&
                std::abs(dac[3 * i + 2] - b) <= 15)
                dac[3 * i] = static_cast<std::uint8_t>(r > 31 ? 0 : 63);
    };
    // change edits the data file of an intact disk; problems and warnings are parts of the lines
    // verify must print for it.
    struct Case {
        std::string name;
        std::function<void(Data&)> change;
        std::vector<std::string> problems, warnings;
    };
    // The lambdas hold the helpers above by reference, so those must outlive the vector. In the
    // palette case, byte 30 of item 14 is the red of colour 10, as 30 / 3 = 10.
    const std::vector<Case> cases = {
        {"as made", [](Data&) {}, {}, {}},
        {"the card menu's black",
         [&](Data& d) { backdropColours(d, [](Palette& p) { p[0] = 63; }); },
         {"item 6 (main-screen backdrop, 640x480): palette entry 0 is (63,0,0), not the black "
          "the sound-card menu is drawn on (0,0,0): the 640x480 sound-card menu will look wrong"},
         {}},
        {"no highlight colour",
         [&](Data& d) { backdropColours(d, [&](Palette& p) { without(p, 0, 0, 63); }); },
         {"the palette has no colour near the highlight colour (0,0,63): the main screen and the "
          "640x480 sound-card menu will draw it in colour 0"},
         {}},
        {"one blue for the title bar and the highlight",
         [&](Data& d) {
             // Both blues are cleared away before entry 200 is set: (0,0,56) is 8 from the title
             // background's 48 and 7 from the highlight's 63, so clearing afterwards would remove
             // it too. As the only near entry it is then found for both colours, which is a
             // problem, while its not being exactly 48 is a warning.
             backdropColours(d, [&](Palette& p) {
                 without(p, 0, 0, 48);
                 without(p, 0, 0, 63);
                 p[3 * 200] = 0, p[3 * 200 + 1] = 0, p[3 * 200 + 2] = 56;
             });
         },
         {"the highlight colour and the title background colour are found as one entry (200)"},
         {"no entry of exactly the title background colour (0,0,48): the main screen and the "
          "640x480 sound-card menu will draw it as entry 200 (0,0,56)"}},
        {"a box colour near enough",
         [&](Data& d) {
             // Red goes from 40 to 42, so no entry matches exactly but one is still within 15 and
             // is used. The expected text leaves out the entry's number.
             backdropColours(d, [](Palette& p) {
                 for (int i = 0; i < 256; ++i)
                     if (p[3 * i] == 40 && p[3 * i + 1] == 40 && p[3 * i + 2] == 40) p[3 * i] = 42;
             });
         },
         {},
         {"no entry of exactly the box colour (40,40,40): the main screen and the 640x480 "
          "sound-card menu will draw it as entry"}},
        {"a smaller title picture",
         [&](Data& d) {
             // Starting from the picture already there keeps its palette, so only the size and the
             // pixels differ. 320x240 is valid as a PCX but covers a quarter of the screen.
             PcxImage small;
             std::string error;
             ASSERT_TRUE(DecodePcx(item(d, 8), small, error)) << error;
             small.width = 320;
             small.height = 240;
             small.pixels.assign(320 * 240, 7);
             // The encoder is given the slot's length, because the copy below writes into the slot
             // and must not run past its end.
             const Data bytes = EncodePcx(small, kArchiveItems[8].length);
             std::copy(bytes.begin(), bytes.end(), item(d, 8).begin());
         },
         {},
         {"item 8 (first title picture, 640x480): warning: the picture is 320x240, smaller than "
          "the 640x480 screen: the player shows it at the top left, the rest of the screen in "
          "colour 0 (0,0,0)"}},
        {"a screen image of half a screen",
         [&](Data& d) {
             // Bytes 5 and 6 hold the count of pixel bytes, low byte first: 32,000 = 0x7D00 gives
             // 0x00 and 0x7D. A count below a full screen is a warning, whereas the 64,255 of a
             // damaged item 3 is a problem.
             const std::span<std::uint8_t> img = item(d, 17);
             img[5] = 32000 & 0xFF, img[6] = 32000 >> 8;
         },
         {},
         {"item 17 (F2 picture, 320x200): warning: screen image of 32,000 pixel bytes, a 320x200 "
          "screen has 64,000: the player draws the first 32,000 pixels and leaves the rest of "
          "the screen as it was"}},
        {"a title that does not decode",
         [&](Data& d) { item(d, 9)[3] = 4; },
         {"item 9 (second title picture, 640x480): PCX: ", "; the second 640x480 title shows no picture"},
         {}},
        {"a palette that is not one",
         [&](Data& d) { item(d, 14)[30] = 64; },
         {"item 14 (palette of item 13): palette: colour 10 has red 64, above 63; the first "
          "320x200 title will show in wrong colours"},
         {}},
        {"a long information line and caption",
         [&](Data& d) {
             // One song with a 42-character caption, 13 over the 29 of the box, and a first
             // information line of 33 characters without its "#", 5 over the 28 of the window. The
             // second information line fits and must not be needed for the warning.
             const std::string text =
                 "!" + demo::TheDemoDisk().modules[1].fileName +
                 "\r\nA caption that is far too long for the box\r\n#A line of thirty-five "
                 "characters.\r\n#short\r\n";
             std::vector<std::uint8_t> bytes(text.begin(), text.end());
             // Fills the text up to the slot's 3,685 bytes; without that, the end of the old entry
             // text would still stand behind the new one and add songs.
             PadEntryText(bytes, static_cast<std::size_t>(kArchiveItems[19].length));
             std::copy(bytes.begin(), bytes.end(), item(d, 19).begin());
         },
         {},
         {"has a caption of 42 characters; the menu box holds 29: the player draws the rest over "
          "the backdrop beside the box",
          "has information line 1 of 33 characters; the window holds 28: the player draws the "
          "rest over the window's right frame in 640x480 and over the backdrop in 320x200"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        demo::WriteDemoDisk(dir.path());
        // Reads back the file just written, lets the case change it and writes it again; the
        // modules on the disk stay intact.
        Data data = ReadFile(dir / "QUILVAN.DAT");
        c.change(data);
        WriteFile(dir / "QUILVAN.DAT", data);
        const RunResult r = RunDisk({"verify", dir.path().string()});
        // Warnings alone leave the exit code at 0, so a case with both kinds must still give 1
        // because of its problem.
        EXPECT_EQ(r.exitCode, c.problems.empty() ? 0 : 1) << c.name << "\n" << r.out << r.err;
        // Each line of the output goes into one of two lists: warned for those marked as warnings,
        // found for all the rest, which includes lines that are not problems.
        std::vector<std::string> warned, found;
        std::size_t at = 0;
        while (at < r.out.size()) {
            const std::size_t end = r.out.find('\n', at);
            const std::string line = r.out.substr(at, end - at);
            (Has(line, ": warning: ") ? warned : found).push_back(line);
            // Steps past the line end. When the last line has none, at becomes the size and the
            // loop stops; adding 1 to npos would wrap to 0 and start again.
            at = end == std::string::npos ? r.out.size() : end + 1;
        }
        // The whole part must stand in a single line, so pieces of two messages cannot satisfy it
        // together.
        auto inOne = [](const std::vector<std::string>& lines, const std::string& part) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& l) { return Has(l, part); });
        };
        // Searching only the list of its own kind means that a message printed as a warning does
        // not count as a problem, and the other way round.
        for (const std::string& p : c.problems)
            EXPECT_TRUE(inOne(found, p)) << c.name << ": problem " << p << "\n" << r.out;
        for (const std::string& w : c.warnings)
            EXPECT_TRUE(inOne(warned, w)) << c.name << ": warning " << w << "\n" << r.out;
        // Only the unchanged disk has neither list filled. It must give no warning at all, which
        // shows that the warnings in the other cases come from their changes.
        if (c.warnings.empty() && c.problems.empty()) {
            EXPECT_TRUE(warned.empty()) << c.name << "\n" << r.out;
        }
    }
}

}  // namespace
}  // namespace quilvan::test
