/*
 * Feeds small entry texts through a temporary archive into LoadEntryTable and checks the table
 * that results. Load writes the lines as archive item 19, runs the loader on a fresh rig, and
 * returns the songs, a copy of the state and the captured error output. ExpectSongs then compares
 * the songs one by one. The last test fills the item by hand instead, to control its line endings.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "archive/items.h"
#include "hires/hires.h"
#include "support/disk_fixture.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

struct Song {
    std::string module, caption, info;
};

// Holds everything by value, so it can still be examined after Load has destroyed its rig and
// temporary directory.
struct Loaded {
    std::vector<Song> songs;
    State state;
    std::string err;
};

Loaded Load(const std::vector<std::string>& lines) {
    TempDir dir;
    WriteArchive(dir.path(), {{19, EntryTextItem(lines)}});
    Rig rig(OptionsIn(dir.path()));
    testing::internal::CaptureStderr();
    // The loader runs inside ExitCodeOf so that an early exit shows up as a code; -1 is the result
    // expected when it simply returns.
    const int code = ExitCodeOf([&] { LoadEntryTable(rig.p()); });
    Loaded l;
    // Capturing ends before the check on the code, so the loader's messages can be shown if that
    // check fails.
    l.err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, -1) << l.err;
    l.state = rig.s();
    // The table counts from 1 and ends with seven entries that are not songs, so a count of 9
    // means songs 1 and 2. The songs vector counts from 0: table entry 1 becomes songs[0].
    for (int i = 1; i <= l.state.EntryCount - 7; ++i) {
        const Entry& e = l.state.EntryTable[i];
        l.songs.push_back({e.module, e.caption, e.info});
    }
    return l;
}

void ExpectSongs(const Loaded& l, const std::vector<Song>& expected, const char* what) {
    // A wrong count stops here, before the loop could index past the end of the shorter list. The
    // assertion leaves just this function, so the caller goes on with its remaining checks.
    ASSERT_EQ(l.songs.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(l.songs[i].module, expected[i].module) << what << " song " << i + 1;
        EXPECT_EQ(l.songs[i].caption, expected[i].caption) << what << " song " << i + 1;
        EXPECT_EQ(l.songs[i].info, expected[i].info) << what << " song " << i + 1;
    }
}

TEST(LoadEntryTable, TheTrickyTexts) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<Song> songs;
    };
    // Information lines are joined without a separator and keep their '#', which is what marks
    // where a line begins: "#a one" and "#a two" become "#a one#a two". The line after a module
    // name is taken as the caption before its first character is looked at, so "#a" can be a
    // caption and leave the information empty.
    const Case cases[] = {
        {"a '#' line as the last line belongs to its entry",
         {"!A.GDM", "Song A", "#a one", "#a two", "!B.GDM", "Song B", "#b one"},
         {{"A.GDM", "Song A", "#a one#a two"}, {"B.GDM", "Song B", "#b one"}}},
        {"a '!' line as the last line starts no entry",
         {"!A.GDM", "Song A", "#a", "!LAST.GDM"},
         {{"A.GDM", "Song A", "#a"}}},
        {"a '!' line right after the caption, as the last line",
         {"!A.GDM", "Song A", "!LAST.GDM"},
         {{"A.GDM", "Song A", ""}}},
        {"blank lines between entries are passed over",
         {"!A.GDM", "Song A", "#a", "", "", "!B.GDM", "Song B", "#b"},
         {{"A.GDM", "Song A", "#a"}, {"B.GDM", "Song B", "#b"}}},
        {"text between entries is passed over, even '#' lines after it",
         {"!A.GDM", "Song A", "#a", "some words", "#stray", "!B.GDM", "Song B", "#b"},
         {{"A.GDM", "Song A", "#a"}, {"B.GDM", "Song B", "#b"}}},
        {"a caption followed by the next entry has no information",
         {"!A.GDM", "Song A", "!B.GDM", "Song B", "#b"},
         {{"A.GDM", "Song A", ""}, {"B.GDM", "Song B", "#b"}}},
        {"the caption line is taken whatever it holds",
         {"!A.GDM", "!not a module", "#a", "!B.GDM", "#also a caption", "#b"},
         {{"A.GDM", "!not a module", "#a"}, {"B.GDM", "#also a caption", "#b"}}},
        {"a blank caption stays blank", {"!A.GDM", "", "#a"}, {{"A.GDM", "", "#a"}}},
        {"an entry whose caption is the last line",
         {"!A.GDM", "#a", "!B.GDM", "Song B"},
         {{"A.GDM", "#a", ""}, {"B.GDM", "Song B", ""}}},
    };
    for (const Case& c : cases) {
        const Loaded l = Load(c.lines);
        ExpectSongs(l, c.songs, c.what);
        EXPECT_EQ(l.err, "") << c.what;
    }
}

TEST(LoadEntryTable, CommandEntriesLabelsAndCards) {
    const Loaded l = Load({"!ONE.GDM", "One", "#1", "!TWO.GDM", "Two", "#2"});
    const State& s = l.state;
    ASSERT_EQ(s.EntryCount, 9);
    // The leading empty string fills place 0, so the positions match the table's count from 1.
    // Places 3, 6 and 8 are blank entries that separate the groups of commands.
    const char* const captions[] = {
        "", "One",         "Two", "",    "Scroll up info window", "Scroll down info window",
        "", "Pause music", "",    "Quit"};
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(s.EntryTable[i].caption, captions[i]) << i;
        EXPECT_EQ(s.MenuLabels[i], captions[i]) << i;
    }
    // Counting back from the end finds a command whatever the number of songs: with 9 entries, 9 -
    // 2 = 7 is the pause entry, and 5 and 4 are the scroll entries.
    EXPECT_EQ(s.EntryTable[s.EntryCount - 2].caption, "Pause music");
    EXPECT_EQ(s.EntryTable[s.EntryCount - 4].caption, "Scroll down info window");
    EXPECT_EQ(s.EntryTable[s.EntryCount - 5].caption, "Scroll up info window");
    EXPECT_EQ(s.EntryTable[0].caption, "");
    EXPECT_EQ(s.EntryTable[5].module, "");
    // Place 0 is again a filler and is not compared. Card 7 is a single space, not an empty
    // string.
    const char* const cards[] = {"",
                                 "Sound Blaster 1.xx",
                                 "Sound Blaster 2.xx",
                                 "Sound Blaster Pro",
                                 "Sound Blaster 16",
                                 "Gravis Ultrasound",
                                 "Pro Audio Spectrum 16",
                                 " ",
                                 "I don't have a sound card..."};
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(s.CardNames[i], cards[i]) << i;
}

TEST(LoadEntryTable, FourteenSongsKeepThirteenWithAWarning) {
    // Thirteen songs and the seven fixed entries make 20, so the fourteenth song is dropped and
    // "Quit" still ends the table at index 20.
    std::vector<std::string> lines;
    for (int i = 1; i <= 14; ++i) {
        lines.push_back("!SONG" + std::to_string(i) + ".GDM");
        lines.push_back("Song " + std::to_string(i));
        lines.push_back("#info " + std::to_string(i));
    }
    const Loaded l = Load(lines);
    ASSERT_EQ(l.songs.size(), 13u);
    EXPECT_EQ(l.state.EntryCount, 20);
    // songs[12] is the thirteenth song, which shows that the surplus is cut from the end of the
    // list.
    EXPECT_EQ(l.songs[12].module, "SONG13.GDM");
    EXPECT_EQ(l.state.EntryTable[20].caption, "Quit");
    EXPECT_NE(l.err.find("14 songs"), std::string::npos) << l.err;
    EXPECT_NE(l.err.find("last 1 is left out"), std::string::npos) << l.err;
    EXPECT_EQ(std::count(l.err.begin(), l.err.end(), '\n'), 1) << "one line";
}

TEST(LoadEntryTable, LineFeedsAloneAlsoEndLines) {
    TempDir dir;
    std::string text = "!A.GDM\nSong A\n#a\n!B.GDM\nSong B\n#b\n";
    // The item must have exactly its listed length, so a line of dashes takes up the rest; the 1
    // subtracted is for the line feed after it. The filler goes in front, where it comes before
    // the first '!' line and leaves "#b" as the last line.
    text = std::string(static_cast<std::size_t>(kArchiveItems[19].length) - text.size() - 1, '-') +
           "\n" + text;
    WriteArchive(dir.path(), {{19, Bytes(text.begin(), text.end())}});
    Rig rig(OptionsIn(dir.path()));
    LoadEntryTable(rig.p());
    EXPECT_EQ(rig.s().EntryCount, 9);
    EXPECT_EQ(rig.s().EntryTable[2].info, "#b");
}

}  // namespace
}  // namespace quilvan::test
