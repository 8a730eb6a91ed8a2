// The entry table read from the information text, and the card names.
#include <cstdio>

#include "control/program.h"

namespace quilvan {

void LoadEntryTable(Program& p) {
    State& s = p.state;
    ExtractItem(p, 19);
    DosFile file = p.machine.dos.Open(kTempFile, OpenMode::Read);
    // The table has 20 entries and seven of them are the commands.
    constexpr int kMaxSongs = 13;
    int n = 0;
    int skipped = 0;
    std::optional<std::string> line = file.ReadLine();
    // The end-of-file test comes before a line is looked at: a "!" line that is
    // the last line starts no entry, and a "#" line that is the last one still
    // belongs to its entry.
    while (line && !file.AtEnd()) {
        if (line->empty() || (*line)[0] != '!') {
            // Text where an entry should start: passed over, so the entries after it count.
            line = file.ReadLine();
            continue;
        }
        Entry entry;
        entry.module = line->substr(1);
        entry.caption = file.ReadLine().value_or("");
        line.reset();
        while (!file.AtEnd()) {
            line = file.ReadLine();
            if (line->empty() || (*line)[0] != '#') break;
            entry.info += *line;
            line.reset();
        }
        if (n < kMaxSongs)
            s.EntryTable[++n] = std::move(entry);
        else
            ++skipped;
        if (!line) break;
    }
    file.Close();
    if (skipped > 0)
        std::fprintf(stderr,
                     "quilvan: the information text names %d songs; the menu holds %d, so the "
                     "last %d %s left out\n",
                     n + skipped, kMaxSongs, skipped, skipped == 1 ? "is" : "are");

    const char* const commands[7] = {
        "", "Scroll up info window", "Scroll down info window", "", "Pause music", "", "Quit"};
    for (int i = 0; i < 7; ++i) s.EntryTable[n + 1 + i] = Entry{"", commands[i], ""};
    s.EntryCount = static_cast<std::int16_t>(n + 7);
    for (int i = 1; i <= s.EntryCount; ++i) s.MenuLabels[i] = s.EntryTable[i].caption;
    const char* const cards[9] = {"",
                                  "Sound Blaster 1.xx",
                                  "Sound Blaster 2.xx",
                                  "Sound Blaster Pro",
                                  "Sound Blaster 16",
                                  "Gravis Ultrasound",
                                  "Pro Audio Spectrum 16",
                                  " ",
                                  "I don't have a sound card..."};
    for (int i = 1; i <= 8; ++i) s.CardNames[i] = cards[i];
}

}  // namespace quilvan
