#pragma once
// The musicdisk's one record of global state and the machine it runs on.
// Procedures take the program first; integers are 16-bit as on the original,
// truth values -1 (true) and 0 (false).

#include <array>
#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace quilvan {

constexpr std::int16_t kTrue = -1, kFalse = 0;
constexpr std::int16_t kNoMenuWaiting = 0, kMainMenuWaiting = 1, kPlayMenuWaiting = 2;

struct Entry {
    std::string module;   // the song's module file
    std::string caption;  // its line in the play menu
    std::string info;     // its "#" lines joined, each keeping its "#"
};

struct State {
    std::int16_t CpuType = 0;
    std::int16_t VideoMemK = 0;
    std::int16_t SvgaOk = 0;
    std::int16_t MouseOk = 0;
    std::int16_t FadeScreenWithMusic = 0;
    std::int16_t TempFileExists = 0;
    std::int16_t MusicLoaded = 0;  // 1/0
    std::int16_t MusicPaused = 0;
    std::int16_t CurrentEntry = 0;
    std::int16_t EntryCount = 0;
    std::int16_t InfoScroll = 0;
    std::int16_t ChannelsInUse = 0;
    std::int16_t KeptOrderPosition = 0;
    std::int32_t DriverOffset = 0;
    std::int16_t RowHeight = 0;
    std::int16_t CharWidth = 0;
    std::int16_t BoxColour = 0;
    std::int16_t TextColour = 0;
    std::int16_t TitleTextColour = 0;
    std::int16_t TitleBackColour = 0;
    std::int16_t HighlightColour = 0;
    // What the desktop's media controls read: which menu waits for the user
    // (kNoMenuWaiting, kMainMenuWaiting, kPlayMenuWaiting), the 320x200 Play
    // Menu's highlighted entry, and the entry whose song plays (0 for the
    // start-up music). The menus keep them; nothing of the musicdisk reads them.
    std::int16_t MenuWaiting = 0;
    std::int16_t Selected = 0;
    std::int16_t PlayingEntry = 0;

    std::array<std::int16_t, 256> PalR{}, PalG{}, PalB{};
    std::array<std::int16_t, 257> WaveTable{};
    std::array<std::array<std::int16_t, 71>, 256> FontPixels{};
    std::array<std::string, 26> PlayIcon, PauseIcon;
    PixelBlock IconBackdrop;
    std::array<std::uint8_t, 768> PaletteBuffer{};  // the last palette read from a PCX file
    std::array<Entry, 21> EntryTable;
    std::array<std::string, 21> MenuLabels;
    std::array<std::string, 9> CardNames;
    std::array<std::int16_t, 33> MainPeaksLeft{}, MainPeaksRight{}, ChannelPeaks{};
    ModuleHeaderBytes ModuleHeader{};
};

struct Program {
    Machine& machine;
    State state;
};

// High resolution means a usable SuperVGA card and a mouse, for the whole run.
inline bool HighResolution(const Program& p) {
    return p.state.SvgaOk && p.state.MouseOk;
}

// Trimmed of blanks at both ends, as the menus compare captions.
std::string Trim(const std::string& s);

}  // namespace quilvan
