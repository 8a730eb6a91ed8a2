/*
 * Checks how the command line is taken apart: which words are options, which make up the command
 * tail, and what is said of a mistake. The tables call ParseCommandLine directly, with a fresh
 * CommandLine for each row; the last test runs the executable and looks at the exit code and at
 * the stream the text goes to.
 */
#include <gtest/gtest.h>

#include "control/options.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

TEST(CommandLine, OptionsAnywhereAndTheTailAfterDoubleDash) {
    struct Case {
        std::vector<std::string> args;
        std::string tail, directory, script;
        bool headless, help, version;
    };
    const Case cases[] = {
        {{"vga", "--data", "DIR"}, "vga", "DIR", "", false, false, false},
        {{"--data", "DIR", "vga"}, "vga", "DIR", "", false, false, false},
        {{"vga", "--headless", "now"}, "vga now", ".", "", true, false, false},
        {{"--data=DIR", "--script=s.txt", "a"}, "a", "DIR", "s.txt", false, false, false},
        // After "--" an option's spelling is a word of the tail.
        {{"vga", "--", "--headless", "-x", "--"}, "vga --headless -x --", ".", "", false, false, false},
        {{"-", "vga"}, "- vga", ".", "", false, false, false},
        {{"-h"}, "", ".", "", false, true, false},
        {{"x", "-V"}, "x", ".", "", false, false, true},
        // A value may itself look like an option.
        {{"--script", "--headless"}, "", ".", "--headless", false, false, false},
    };
    for (const Case& c : cases) {
        CommandLine cl;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.args, cl, error)) << c.args[0] << ": " << error;
        // The tail is made of the words that are neither options nor their values, joined by
        // single blanks. The first -- ends the options and is dropped; a second one is a plain
        // word, hence "vga --headless -x --".
        EXPECT_EQ(cl.machine.commandTail, c.tail) << c.args[0];
        EXPECT_EQ(cl.machine.directory, c.directory) << c.args[0];
        // This works because no row passes "." as its --data value: that is the directory a run
        // without the option gets.
        EXPECT_EQ(cl.dataGiven, c.directory != ".") << c.args[0];
        EXPECT_EQ(cl.scriptPath, c.script) << c.args[0];
        EXPECT_EQ(cl.headless, c.headless) << c.args[0];
        EXPECT_EQ(cl.help, c.help) << c.args[0];
        EXPECT_EQ(cl.version, c.version) << c.args[0];
    }
}

TEST(CommandLine, ScaleFromOneToSixteen) {
    // Scale 0 marks a value that must be refused. The value -1 also looks like an option.
    const std::pair<const char*, int> cases[] = {{"1", 1}, {"16", 16}, {"0", 0}, {"17", 0}, {"-1", 0}};
    for (const auto& [value, scale] : cases) {
        CommandLine cl;
        std::string error;
        EXPECT_EQ(ParseCommandLine({"--scale", value}, cl, error), scale != 0) << value << ": " << error;
        if (scale) {
            EXPECT_EQ(cl.scale, scale) << value;
        }
    }
}

TEST(CommandLine, MistakesSayWhatAndSuggestTheNearestOption) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--headles"}, "unknown option --headles (did you mean --headless?)"},
        {{"-data", "x"}, "unknown option -data (did you mean --data?)"},
        {{"--scal=2"}, "unknown option --scal=2 (did you mean --scale?)"},
        {{"--fulscreen"}, "unknown option --fulscreen (did you mean --fullscreen?)"},
        {{"--head"}, "unknown option --head (did you mean --headless?)"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"-x"}, "unknown option -x"},
        {{"vga", "--data"}, "--data needs a value"},
        {{"--data="}, "--data needs a value"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--scale", "0"}, "--scale needs a whole number from 1 to 16"},
        {{"--cpu", "fast"}, "--cpu needs a processor class such as 386"},
        {{"--demo", "--data", "x"}, "--demo and --data each choose a disk; give one of them"},
    };
    for (const auto& [args, message] : cases) {
        CommandLine cl;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(args, cl, error)) << args[0];
        // The whole message is compared, so a word with no near option, such as --frobnicate, must
        // come without a suggestion, while --head lacks four letters and still finds --headless.
        EXPECT_EQ(error, message);
    }
}

TEST(CommandLine, HelpAndMistakesThroughTheExecutable) {
    RunResult r = RunQuilvan({"-h"});
    EXPECT_EQ(r.exitCode, 0);
    // Help that was asked for goes to standard output with exit code 0; the mistake below leaves
    // that stream empty and goes to standard error with 2.
    EXPECT_EQ(r.out, kHelp);
    // The keys of both interfaces, and how to skip the opening.
    for (const char* needed : {"Esc skips the opening animation", "640x480", "320x200", "F12", "--demo"})
        EXPECT_NE(r.out.find(needed), std::string::npos) << needed;

    r = RunQuilvan({"vga", "--no-such-option"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("quilvan: unknown option --no-such-option\n") + kUsageLine);
}

}  // namespace
}  // namespace quilvan::test
