#pragma once
// A disk's source folder: one file per item ("06.png", "07.drv", "19.txt"),
// and the modules beside them. `quilvan-disk new` writes one from the demo's
// pictures and a maker's songs; `build` and `pack` read it back. This file
// holds what both sides share: what a module says about itself, the song
// entry made from that, and the reduction of any PNG to the picture an item
// needs.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "archive/formats.h"
#include "demo/art_pictures.h"
#include "demo/resample.h"
#include "platform/png.h"

namespace quilvan::demo {

// What the sound library reads from a module.
struct ModuleFacts {
    std::string error;   // empty when the module loaded
    std::string title;   // may be empty
    std::string format;  // "Fast Tracker II", "GDM 1.00", ... as libxmp names it
    int channels = 0, tempo = 0, speed = 0, orders = 0, patterns = 0;
    double seconds = 0;              // one pass through the order list
    std::vector<std::string> names;  // instrument names, or sample names when it has none
};
ModuleFacts ReadModuleFacts(std::span<const std::uint8_t> module);

// The menu line and the information text for a module: the caption is its
// title (or its file name without the extension), the text its title,
// format, channels, tempo and instrument names, every line cut to what the
// window shows.
EntrySong SongFromModule(const std::string& fileName, const ModuleFacts& facts);

// --- Pictures.

struct PictureOptions {
    // Error diffusion when colours are reduced: the strongest that still
    // lets the picture fit its slot.
    bool dither = false;
    // A picture of another size than its screen: fitted inside it unless told otherwise.
    Placement placement = Placement::Fit;
    Rgb8 background{};  // around a fitted or centred picture
};

// The size a PNG for the item must have, as the refusal names it ("640x480").
std::string RequiredSize(int item);

// The item's bytes from a PNG. A PNG of another size than the screen is
// first placed on it (options.placement). Indexed pictures of the screen's
// size keep their colours, unless their palette lacks what the screens
// drawn under it need; any other picture (true colour, grey, with alpha) is
// reduced with libimagequant to the palette the item needs: 256 colours,
// of which the main-screen backdrop (item 6) keeps entry 0 black and five
// entries for the interface colours, exact; the Play Menu backdrop (item 5)
// is mapped to the program's ramp palette. A dithered picture that does not
// fit its slot gets the strongest dithering that fits, then fewer colours.
// For a screen image, palette receives the colours its palette item must
// hold. Returns "" or the reason it cannot be made; warnings are things the
// maker should know (the placing, the ramp palette, the dithering, fewer
// colours).
std::string ItemFromPng(int item, const PngImage& png, const PictureOptions& options,
                        std::vector<std::uint8_t>& bytes, Palette& palette,
                        std::vector<std::string>& warnings);

// --- The source folder.

struct SourceModule {
    std::string fileName;  // a plain file name
    std::vector<std::uint8_t> bytes;
};

// Writes the source folder into dir (made if missing; it must hold nothing
// yet): the demo's pictures as PNGs (the credits pictures list the songs),
// the sound-driver collection, the modules, and the entry text 19.txt with
// the given songs. Throws std::runtime_error naming the file.
void WriteSourceFolder(const std::filesystem::path& dir, const std::vector<SourceModule>& modules,
                       const std::vector<EntrySong>& songs, const Credits& credits);

// The credits of a maker's disk: a line for each song (its caption, and its
// format where the line has room for it in both interfaces, else its file
// extension), and the pictures and instruments as they are when new writes
// the folder (the demo's pictures, the songs' own instruments).
Credits MakerCredits(const std::vector<EntrySong>& songs, const std::vector<std::string>& formats);

// "06"
std::string ItemNumber(int item);

}  // namespace quilvan::demo
