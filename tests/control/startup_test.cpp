/*
 * Checks what a run prints from its start-up checks, the play and pause icons, and the message it
 * ends with. The transcripts come from running the executable headless on an empty directory, so a
 * run that passes the checks still stops soon, for want of a data file. Smaller parts such as
 * FormatNumber, VgaForced and EndMessage are called directly.
 */
#include <gtest/gtest.h>

#include "control/startup.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

TEST(Report, NumbersHaveASignBlankAndATrailingBlank) {
    // The first place holds a blank or a minus. The trailing blank is why the transcripts below
    // have two blanks before "detected": one from the number and one from the text after it.
    EXPECT_EQ(FormatNumber(386), " 386 ");
    EXPECT_EQ(FormatNumber(1024), " 1024 ");
    EXPECT_EQ(FormatNumber(0), " 0 ");
    EXPECT_EQ(FormatNumber(-5), "-5 ");
}

TEST(Report, VgaTail) {
    const std::pair<const char*, bool> cases[] = {
        {"VGA", true}, {"vga", true}, {"vGa", true}, {"   vga", true}, {"VGAX", true}, {"vga please", true},
        {"", false}, {"VG", false}, {" V GA", false}, {"xvga", false}, {"\tvga", false}, {"SVGA", false},
    };
    // Leading blanks are skipped, but not a tab, and case does not count. The first three letters
    // decide, so VGAX is accepted too.
    for (auto [tail, forced] : cases) EXPECT_EQ(VgaForced(tail), forced) << '"' << tail << '"';
}

TEST(Icons, RowsAreFortyTwoDigitsAndTheSymbolStaysOnScreen) {
    Rig rig;
    BuildIconPatterns(rig.p());
    for (const auto* icon : {&rig.s().PlayIcon, &rig.s().PauseIcon}) {
        EXPECT_TRUE((*icon)[0].empty());
        for (int r = 1; r <= 25; ++r) {
            const std::string& row = (*icon)[r];
            ASSERT_EQ(row.size(), 42u) << "row " << r;
            EXPECT_EQ(row.find_first_not_of("012"), std::string::npos) << "row " << r;
            // At x = 279 + column, column 41 would be x = 320: no symbol pixel may be there.
            EXPECT_LE(static_cast<int>(row.find_last_of('0') == std::string::npos ? 0 : row.find_last_of('0') + 1), 40);
        }
    }
    // The last 0 is in column 40, at x = 279 + 40 = 319, the rightmost pixel of a screen 320 wide.
    EXPECT_EQ(rig.s().PlayIcon[13], "211120000000000000000000000000000000000022");
    EXPECT_EQ(rig.s().PlayIcon[18], "211120000000000000000000000000000002111112");
    EXPECT_EQ(rig.s().PauseIcon[12], "211111111112000002111111200000211111111112");
}

const char* const kReport =
    "Quilvan musicdisk\n"
    "Code:  Corvane/Ostrel\n"
    "Libraries used:\n"
    "SVGAQB by Zephyr Software\n"
    "BWSB by Brennick/KVR\n";

TEST(StartUp, TranscriptsForTheCheckCombinations) {
    const std::string instead = "Musicdisk will run in 320x200x256 instead.\n";
    struct Case {
        std::vector<std::string> args;
        std::string transcript;
        int exitCode;
    };
    // The processor is checked before the EMS, so the second row gives the processor's line alone.
    // Either failure ends the run with 1. A missing SVGA card or mouse only adds its Sorry lines
    // and leads to 320x200x256; the word vga picks that mode without a Sorry line.
    const Case cases[] = {
        {{"--cpu", "286"}, "Sorry, this musicdisk requires a 80386 or better processor.\n", 1},
        {{"--cpu", "286", "--no-ems"}, "Sorry, this musicdisk requires a 80386 or better processor.\n", 1},
        {{"--cpu", "386", "--no-ems"}, "Sorry, approximately 1 meg of EMS is required.  Install driver\n", 1},
        {{"--cpu", "386"},
         std::string(kReport) + " 386  detected.\n 1024 K of video memory detected.\n"
                                "Musicdisk will run in SuperVGA 640x480x256 with mouse support.\n",
         2},
        {{"--cpu", "686", "--no-svga", "--no-mouse"},
         "Sorry, unable to identify video card or it is not a SuperVGA video adapter.\n" + instead +
             "Sorry, this musicdisk requires a SVGA card with at least 512K of memory.\n" + instead +
             "Sorry, no compatible mouse found.\n" + instead + kReport +
             " 686  detected.\n 0 K of video memory detected.\nMusicdisk will run in 320x200x256.\n",
         2},
        {{"--cpu", "486", "--no-mouse"},
         "Sorry, no compatible mouse found.\n" + instead + kReport +
             " 486  detected.\n 1024 K of video memory detected.\nMusicdisk will run in 320x200x256.\n",
         2},
        {{"--cpu", "586", "  vGa"},
         std::string(kReport) + " 586  detected.\n 1024 K of video memory detected.\nMusicdisk will run in 320x200x256.\n", 2},
        {{"--cpu", "586", "VGA", "now"},
         std::string(kReport) + " 586  detected.\n 1024 K of video memory detected.\nMusicdisk will run in 320x200x256.\n", 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> args = {"--headless", "--data", dir.path().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = RunQuilvan(args);
        EXPECT_EQ(r.out, c.transcript) << c.args[1];
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1];
        // Exit code 2 means that the checks passed and the run then found no data file; the whole
        // report has been printed by then.
        if (c.exitCode == 2) {
            EXPECT_NE(r.err.find("QUILVAN.DAT"), std::string::npos) << r.err;
        }
        if (c.exitCode == 1) {
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a fatal check writes no file";
        }
    }
}

TEST(StartUp, FamilySixProcessorReportsAs686) {
    // The host's own processor: whatever family it has, the number ends in 86.
    TempDir dir;
    const RunResult r = RunQuilvan({"--headless", "--data", dir.path().string()});
    EXPECT_NE(r.out.find("86  detected."), std::string::npos) << r.out;
}

TEST(StartUp, MalformedScriptStopsBeforeTheProgram) {
    // The first two lines are not complained of, yet nothing is printed: the mistake in the third
    // is found before the musicdisk starts.
    const RunResult r = RunQuilvan({"--headless"}, "wait 3\nkey Esc\njump 4\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quilvan::test

namespace quilvan::test {
namespace {

TEST(StartUp, TheEndMessageIsTheLastMachineLineOrTheMusicdisksFatalOne) {
    Rig r;
    r.machine.dos.PrintLine("a line of the report");
    r.machine.Report("a line the run went on after");
    EXPECT_EQ(ExitCodeOf([&] { r.machine.Fail("DIR/QUILVAN.DAT: cannot open (item 19): No such file"); }),
              kExitMachineStopped);
    // The text screen's line and the earlier report are passed over: for a stopped machine the
    // newest report is the message, with the program's name in front.
    EXPECT_EQ(EndMessage(r.machine, kExitMachineStopped),
              "quilvan: DIR/QUILVAN.DAT: cannot open (item 19): No such file");
    r.machine.dos.PrintLine("a line on the text screen");
    r.machine.dos.PrintLine("Sorry, no compatible sound card found");
    EXPECT_EQ(EndMessage(r.machine, kExitFatalMessage), "Sorry, no compatible sound card found");
    // The file a module was looked for in follows the musicdisk's own line.
    r.machine.Report("DIR/SONG.GDM: cannot open: No such file or directory");
    r.machine.dos.PrintLine("Could not autodetect module type");
    // This time a report came between the last two screen lines, so it is added below the
    // musicdisk's own line. In the check before, the reports were older than both of those lines
    // and are left out.
    EXPECT_EQ(EndMessage(r.machine, kExitFatalMessage),
              "Could not autodetect module type\nquilvan: DIR/SONG.GDM: cannot open: No such file or directory");
    EXPECT_EQ(EndMessage(r.machine, kExitNormal), "");
}

}  // namespace
}  // namespace quilvan::test
