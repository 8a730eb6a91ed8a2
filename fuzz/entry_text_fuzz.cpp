// The entry-text reader: the information text (archive item 19) read by
// LoadEntryTable, the menus and information windows of both interfaces drawn
// from what it gave, and every module name put to the check LoadSong makes
// before it opens a file. The same bytes, as a file of any length, go through
// the file's line reader on their own.
#include <algorithm>

#include "archive/formats.h"
#include "archive/items.h"
#include "control/screen.h"
#include "demo/disk.h"
#include "hires/hires.h"
#include "lores/lores.h"
#include "music/music.h"
#include "readers.h"

namespace quilvan::fuzz {

namespace {

constexpr const char* kLines = "LINES.TXT";

// Lines as the reader promises them: LF ends a line, a CR right before it is
// dropped, and so is a CR at the very end of a last line without its LF.
std::vector<std::string> SplitLines(Input in) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Only one CR goes with its LF: "a\r\r\nb\r" gives "a\r" and then "b", and a CR inside a
        // line stays in the text.
        if (in[i] == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            // A moved-from string may hold anything, so it is emptied before the next line is
            // gathered.
            line.clear();
        } else {
            line.push_back(static_cast<char>(in[i]));
        }
    }
    // Text that ends in LF leaves nothing here and so yields no extra blank line; a lone CR after
    // the last LF still yields one empty line.
    if (!line.empty()) {
        if (line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

bool SameSongs(const EntrySong& a, const EntrySong& b) {
    return a.module == b.module && a.caption == b.caption && a.info == b.info && a.line == b.line;
}

bool SameLine(const EntryTextLine& a, const EntryTextLine& b) {
    return a.line == b.line && a.text == b.text;
}

// The file's line reader against the lines as promised, and the entry text
// read from the file against the same text read from memory (the disk tool's way).
void CheckLineReader(FuzzMachine& fm, Input in) {
    WriteWorkFile(kLines, in);
    const std::vector<std::string> want = SplitLines(in);
    {
        // The block ends this file object's life before the same name is opened again below.
        DosFile file = fm.machine.dos.Open(kLines, OpenMode::Read);
        for (std::size_t i = 0; i < want.size(); ++i) {
            QUILVAN_FUZZ_CHECK(!file.AtEnd(), "the line reader ended early");
            const std::optional<std::string> got = file.ReadLine();
            QUILVAN_FUZZ_CHECK(got && *got == want[i], "the line reader split another line");
        }
        // For empty input the loop above does not run, and this is the only check of the line
        // reader itself.
        QUILVAN_FUZZ_CHECK(file.AtEnd() && !file.ReadLine(), "the line reader read past the end");
    }
    DosFile file = fm.machine.dos.Open(kLines, OpenMode::Read);
    const EntryText fromFile = ReadEntryText(file);
    const EntryText fromMemory = ParseEntryText(in);
    // The four-iterator std::equal compares lengths too, so a song missing on one side fails
    // instead of being read past the end. The lastLine values are dereferenced only once both are
    // known to be there.
    QUILVAN_FUZZ_CHECK(
        std::equal(fromFile.songs.begin(), fromFile.songs.end(), fromMemory.songs.begin(),
                   fromMemory.songs.end(), SameSongs) &&
            std::equal(fromFile.passedOver.begin(), fromFile.passedOver.end(),
                       fromMemory.passedOver.begin(), fromMemory.passedOver.end(), SameLine) &&
            fromFile.lastLine.has_value() == fromMemory.lastLine.has_value() &&
            (!fromFile.lastLine || SameLine(*fromFile.lastLine, *fromMemory.lastLine)),
        "the file and memory readings of an entry text differ");
}

// Draws the menu and the songs' information texts in both modes without comparing pixels: what
// counts is that the drawing code gets through whatever the text held. LoadEntryTable must have
// filled EntryCount, the labels and the entries first.
void DrawBothInterfaces(FuzzMachine& fm) {
    Program& p = fm.p();
    State& s = fm.s();
    Machine& m = fm.machine;
    // The font is measured before the menu box because RowHeight enters its size: 20 entries with
    // rows of 16 would give 243 + 21 * 16 = 579.
    m.gfx.SetMode640();
    m.gfx.FontInit();
    m.gfx.GetFontSize(s.CharWidth, s.RowHeight);
    s.BoxColour = 7, s.TextColour = 0, s.TitleTextColour = 15, s.TitleBackColour = 1,
    s.HighlightColour = 9;
    DrawMenuBox(p, "          Play Menu          ", s.EntryCount,
                static_cast<std::int16_t>(243 + (s.EntryCount + 1) * s.RowHeight),
                s.MenuLabels.data(), 10);
    // The window's frame once; the songs' texts, scrolled on by a few lines for
    // every other one.
    DrawInfoWindow(p, 1, 1);
    // The last seven entries are commands, so the songs are 1 to EntryCount - 7. Without songs the
    // loop does nothing, and the call above has drawn entry 1, which is then a command.
    for (std::int16_t i = 1; i <= s.EntryCount - 7; ++i) {
        s.InfoScroll = static_cast<std::int16_t>(i % 2 ? 0 : 3);
        DrawInfoWindow(p, i, 0);
    }

    SetLowResMode(p);
    // Commands are drawn as well as songs, eight pixels apart, so 20 entries end at y = 152.
    for (int i = 1; i <= s.EntryCount; ++i) {
        int x = 1, y = 8 * (i - 1);
        DrawTextLow(p, s.MenuLabels[i], x, y, i == 1 ? 0 : 63);
    }
    for (std::int16_t i = 1; i <= s.EntryCount - 7; ++i) {
        // DrawInfoLow takes no entry number, unlike DrawInfoWindow, so the song is handed over in
        // CurrentEntry.
        s.CurrentEntry = i;
        s.InfoScroll = static_cast<std::int16_t>(i % 2 ? 0 : 3);
        DrawInfoLow(p);
    }
}

}  // namespace

void FuzzEntryText(Input in) {
    ClearWorkDirectory();
    const std::size_t length = kArchiveItems[19].length;
    // The item has a fixed length: longer input is cut, shorter input is followed by zeros. Bytes
    // cut off here still reach CheckLineReader, which gets the whole input.
    Bytes item(in.begin(), in.begin() + std::min(in.size(), length));
    item.resize(length, 0);
    WriteSparseArchive({{19, item}});

    FuzzMachine fm;
    State& s = fm.s();
    QUILVAN_FUZZ_CHECK(ExitCodeOf([&] { LoadEntryTable(fm.p()); }) == -1,
                       "any entry text must load");
    const int songs = s.EntryCount - 7;
    const EntryText parsed = ParseEntryText(item);
    // The parser may find more songs than the table takes: fifteen in the text leave 13 in the
    // table, and EntryCount is then 20.
    QUILVAN_FUZZ_CHECK(songs == std::min<int>(parsed.songs.size(), kMaxSongs),
                       "the table holds 0 to 13 songs");
    for (int i = 1; i <= songs; ++i) {
        const EntrySong& song = parsed.songs[i - 1];
        const Entry& e = s.EntryTable[i];
        QUILVAN_FUZZ_CHECK(
            e.module == song.module && e.caption == song.caption && e.info == song.info,
            "the table holds another song than the text");
    }
    const char* const commands[7] = {
        "", "Scroll up info window", "Scroll down info window", "", "Pause music", "", "Quit"};
    // The commands follow the last song directly: after two songs they are entries 3 to 9, with
    // Quit at 9.
    for (int i = 0; i < 7; ++i)
        QUILVAN_FUZZ_CHECK(s.EntryTable[songs + 1 + i].caption == commands[i],
                           "the command entries");
    for (int i = 1; i <= s.EntryCount; ++i)
        QUILVAN_FUZZ_CHECK(s.MenuLabels[i] == s.EntryTable[i].caption, "labels are the captions");

    const std::filesystem::path dir = fm.machine.dos.Directory().lexically_normal();
    const std::string text(item.begin(), item.end());
    for (int i = 1; i <= songs; ++i) {
        const Entry& e = s.EntryTable[i];
        // The '!' is part of the search, so a name that stands in the text only without its mark
        // does not pass.
        QUILVAN_FUZZ_CHECK(text.find("!" + e.module) != std::string::npos,
                           "a module the text does not name");
        QUILVAN_FUZZ_CHECK(e.info.empty() || e.info[0] == '#', "information text without its '#'");
        QUILVAN_FUZZ_CHECK(e.module.find('\n') == std::string::npos &&
                               e.caption.find('\n') == std::string::npos &&
                               e.info.find('\n') == std::string::npos,
                           "a line end inside a field");
        // A name that LoadSong would open must name a file right in the disk's directory.
        if (ModuleNameProblem(e.module).empty()) {
            // Normalising resolves ".." by text alone, without touching the disk. If accepted,
            // "../up.gdm" would fail on its parent directory; "sub/../x.gdm" would land in the
            // right directory and fail because its last part is not the whole name.
            const std::filesystem::path path = (dir / e.module).lexically_normal();
            QUILVAN_FUZZ_CHECK(path.parent_path() == dir && path.filename() == e.module,
                               "an accepted module name leads out of the disk's directory");
        }
    }

    DrawBothInterfaces(fm);
    CheckLineReader(fm, in);
}

std::vector<Seed> EntryTextSeeds() {
    auto text = [](const std::vector<std::string>& lines, const char* end = "\r\n") {
        std::string t;
        for (const std::string& l : lines) t += l + end;
        return Bytes(t.begin(), t.end());
    };
    std::vector<Seed> seeds = {
        {"demo.txt", demo::TheDemoDisk().items[19]},
        {"two-songs.txt", text({"!SONG1.GDM", "First song", "#Line one", "#Line two", "!SONG2.GDM",
                                "Second song", "#Only line"})},
        {"last-bang.txt", text({"!A.GDM", "A", "#a", "!LAST.GDM"})},
        {"between.txt", text({"intro", "!A.GDM", "A", "", "#not info", "!B.GDM", "B"})},
        {"lf-only.txt", text({"!A.GDM", "A", "#x", "!B.GDM", "B", "#y"}, "\n")},
        {"hostile-names.txt",
         text({"!../up.gdm", "Up", "!/etc/passwd", "Root", "!sub/x.gdm", "Sub", "!..", "Dots",
               "!a\\b.gdm", "Back", "!bell\a.gdm", "Bell", "!", "Empty", "!PLAIN.GDM", "Plain"})},
    };
    std::vector<std::string> many;
    for (int i = 0; i < 15; ++i) {
        many.push_back("!S" + std::to_string(i) + ".GDM");
        many.push_back("Song " + std::to_string(i));
        many.push_back("#info " + std::to_string(i));
    }
    seeds.push_back({"fifteen-songs.txt", text(many)});
    Bytes longLine = text({"!LONG.GDM", std::string(3000, 'x'), "#" + std::string(600, 'y')});
    seeds.push_back({"long-lines.txt", longLine});
    seeds.push_back({"no-line-ends.txt", Bytes(3685, '!')});
    // A zero byte in a literal would end the string on conversion, so '@' holds its place until
    // the lines are joined into bytes.
    Bytes nul = text({"!N@L.GDM", "Cap@tion", "#in@fo", "@!X.GDM"});
    std::replace(nul.begin(), nul.end(), std::uint8_t('@'), std::uint8_t(0));
    seeds.push_back({"nul-bytes.txt", nul});
    seeds.push_back({"blank-lines.txt", Bytes(8000, '\n')});
    return seeds;
}

}  // namespace quilvan::fuzz
