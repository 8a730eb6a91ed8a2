#pragma once
// The musicdisk: one record of global state and the start-up tables, the
// machine it runs on, and every procedure of the program under its own name.
// Procedures take the program first; integers are 16-bit as on the original,
// truth values -1 (true) and 0 (false).

#include <array>
#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace quilvan {

constexpr std::int16_t kTrue = -1, kFalse = 0;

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
inline bool HighResolution(const Program& p) { return p.state.SvgaOk && p.state.MouseOk; }

// The whole musicdisk, from the environment checks to its end. Never returns:
// every end unwinds through Machine::Exit.
[[noreturn]] void RunMusicdisk(Program& p);
// RunMusicdisk, then on every end the display back in text mode and the sound
// driver released; gives the exit code.
int RunMusicdiskAndRestore(Program& p);

// Start-up.
void CheckEnvironment(Program& p);
void PrintReport(Program& p);
void DecideMode(Program& p);
bool VgaForced(const std::string& commandTail);
std::string FormatNumber(long value);  // leading blank for the sign, one trailing blank
void BuildWaveTable(Program& p);
void BuildIconPatterns(Program& p);

// Screen and palette routines.
void WaitFrame(Program& p);
void SavePalette(Program& p, std::int16_t mode);
void FadePalette(Program& p, std::int16_t mode);
std::int16_t FindColour(Program& p, std::int16_t r, std::int16_t g, std::int16_t b);
void SetRampPalette(Program& p);
void SetLowResMode(Program& p);

// The data archive.
void ExtractItem(Program& p, std::int16_t item);
extern const char* const kTempFile;
extern const char* const kDataFile;

// Sound-card choice and the driver.
void SelectSoundCardHigh(Program& p);
void SelectSoundCardLow(Program& p);
void LoadDriverForCard(Program& p);
void LeaveGraphics(Program& p);
std::string DriverErrorMessage(std::int16_t code);  // the line for a LoadSoundDriver code

// Songs and playback.
void LoadSong(Program& p, const std::string& fileName, std::int16_t amplification);
void FadeOutSong(Program& p);
void PauseMusic(Program& p);
void ResumeMusic(Program& p);
void StopAllMusic(Program& p);
std::string LoadErrorMessage(std::int16_t code);  // the line for a LoadModule result
std::int16_t CountChannelsInUse(const ModuleHeaderBytes& header);
// Why LoadSong refuses a module name (a directory part, "." or "..", a control
// character, nothing at all); empty for a plain file name of the disk's directory.
std::string ModuleNameProblem(const std::string& name);

// Menu boxes.
void DrawMenuBox(Program& p, const std::string& title, std::int16_t count, std::int16_t bottom,
                 const std::string* labels, std::int16_t x);
std::int16_t ChooseMenuItem(Program& p, int& mouseX, int& mouseY, std::string& key,
                            std::int16_t count, const std::string* labels, std::int16_t x);

// The 640x480 interface.
void StartHighResolution(Program& p);  // title pictures and the main loop; returns on Esc
void ShowMainScreen(Program& p);
void PlayMenuHigh(Program& p);

// Entry table, information window, state icon.
void LoadEntryTable(Program& p);
void DrawInfoWindow(Program& p, std::int16_t entry, std::int16_t withFrame);
void DrawFramedWindow(Program& p, const std::string& title, int x1, int y1, int x2, int y2);
void DrawStateIcon(Program& p);
void PlotLowRes(Program& p, int x, int y, int colour);

// 640x480 pictures.
void LoadPcxPalette(Program& p, const std::string& fileName);
void ShowPcxFile(Program& p, const std::string& fileName, int x, int y, int mode);
void ShowMainBackdrop(Program& p, const std::string& itemName, std::int16_t paletteMode);
void PlayIntroZoom(Program& p);

// The 320x200 interface and the ending.
void StartLowResolution(Program& p);  // title pictures and the Play Menu; never returns
[[noreturn]] void PlayMenuLow(Program& p);
void LoadScreenImage(Program& p, const std::string& file, int offset);  // offset < 0: the header's
void ShowPictureLow(Program& p, const std::string& imageName, const std::string& paletteName);
void BuildPlayMenuScreen(Program& p);
void RebuildPlayMenuScreen(Program& p);
void DrawInfoLow(Program& p);
void DrawTextLow(Program& p, const std::string& text, int& x, int& y, int base);
[[noreturn]] void QuitProgram(Program& p);
std::int16_t ItemOfName(const std::string& itemName);  // "QUILVAN.013" -> 13

// Effects.
enum class PlasmaDensity { PlasmaSparse, PlasmaMedium, PlasmaDense };
PlasmaDensity PlasmaForCpu(std::int16_t cpuType);
void LevelMetersHigh(Program& p);
void LevelMetersLow(Program& p);
void ShowPlasma(Program& p, PlasmaDensity density);

// Trimmed of blanks at both ends, as the menus compare captions.
std::string Trim(const std::string& s);

}  // namespace quilvan
