// The entry table read from the information text, and the card names.
#include <string>

#include "archive/archive.h"
#include "archive/formats.h"
#include "hires/hires.h"

namespace quilvan {

// Numbers the table from 1, songs first and the seven commands after them, so a menu row, its
// label and its entry share one index.
void LoadEntryTable(Program& p) {
    State& s = p.state;
    ExtractItem(p, 19);
    DosFile file = p.machine.dos.Open(kTempFile, OpenMode::Read);
    EntryText text = ReadEntryText(file);
    file.Close();
    const int read = static_cast<int>(text.songs.size());
    const int n = read < kMaxSongs ? read : kMaxSongs;
    // The songs count from 0 and the table from 1. Their strings are moved out, so text.songs must
    // not be read for content afterwards.
    for (int i = 1; i <= n; ++i) {
        EntrySong& song = text.songs[i - 1];
        s.EntryTable[i] =
            Entry{std::move(song.module), std::move(song.caption), std::move(song.info)};
    }
    const int skipped = read - n;
    if (skipped > 0)
        p.machine.Report("the information text names " + std::to_string(read) +
                         " songs; the menu holds " + std::to_string(kMaxSongs) + ", so the last " +
                         std::to_string(skipped) + (skipped == 1 ? " is" : " are") + " left out");

    // The order matters: ActOnChoice finds the commands by counting back from EntryCount. With 10
    // songs the count is 17, giving scroll up 12, scroll down 13, pause 15 and quit 17. The blank
    // captions are gaps that cannot be chosen.
    const char* const commands[7] = {
        "", "Scroll up info window", "Scroll down info window", "", "Pause music", "", "Quit"};
    for (int i = 0; i < 7; ++i) s.EntryTable[n + 1 + i] = Entry{"", commands[i], ""};
    s.EntryCount = static_cast<std::int16_t>(n + 7);
    // The labels are a copy, so switching the pause label later leaves the table's caption alone.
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
