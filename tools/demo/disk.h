#pragma once
// The demo musicdisk: every item of QUILVAN.DAT made by our own code, the
// entry text for the composed tunes, and the modules. The disk tool writes it
// with `quilvan-disk demo DIR`; the tests make their fixture disks with it,
// whole or with one thing broken on purpose.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/formats.h"
#include "archive/items.h"
#include "demo/art.h"

namespace quilvan::demo {

struct DemoModule {
    std::string fileName;
    std::vector<std::uint8_t> bytes;  // a GDM file
};

struct DemoDisk {
    // By item number (entry 0 unused); each exactly as long as its slot.
    std::array<std::vector<std::uint8_t>, kItemCount + 1> items;
    std::vector<EntrySong> songs;                // what the entry text (item 19) holds
    std::vector<DemoModule> modules;             // QUILVAN.GDM first, then one per song
    std::vector<std::uint8_t> DataFile() const;  // the items back to back
};

// The demo disk, made on first use and kept for the rest of the process.
const DemoDisk& TheDemoDisk();

// --- Item makers, also used by `quilvan-disk build` for PNG input.

// An item of exactly its slot's length, or an empty vector and the reason
// (the picture compresses to more than the slot holds).
std::vector<std::uint8_t> PcxItem(const Canvas& picture, int item, std::string& error);
// A screen image of a 320x200 canvas, loaded at the start of the frame buffer.
std::vector<std::uint8_t> ScreenImageItem(const Canvas& picture);
std::vector<std::uint8_t> PaletteItem(const Canvas& picture);
// The six driver images at their offsets, zeros between them.
std::vector<std::uint8_t> DriverCollectionItem();
// The entry text padded with blank lines to the slot, or empty and the reason.
std::vector<std::uint8_t> EntryTextItem(const std::vector<EntrySong>& songs, std::string& error);

// --- Fixture disks.

struct DiskOptions {
    std::optional<std::vector<EntrySong>> songs;  // in place of the demo's songs
    std::optional<std::string> entryText;     // raw text in place of item 19 (padded if shorter)
    std::vector<int> damagedItems;            // each broken so that its format check fails
    std::vector<std::string> missingModules;  // file names left out
    // Modules named by the entry text that are not demo tunes are written as
    // small fixture modules with this many channels.
    int fixtureChannels = 4;
};

// Writes QUILVAN.DAT, QUILVAN.GDM and every module the entry text names into
// dir (made if missing). Only plain file names are written; names with a
// directory part are left for the verifier to complain about. Each file is
// written under a temporary name and renamed into place. Throws
// std::runtime_error naming the file when something cannot be written.
void WriteDemoDisk(const std::filesystem::path& dir, const DiskOptions& options = {});

// The demo disk's source folder, as `quilvan-disk new` writes one, with the
// first song's information text edited into the welcome; `pack` makes the
// demo disk of it. dir must be new or empty.
void WriteDemoSource(const std::filesystem::path& dir);

// The data file of a disk made with these options (no files written).
std::vector<std::uint8_t> DemoDataFile(const DiskOptions& options = {});

// n songs that name the demo's modules in turn (n = 14 overfills the menu).
std::vector<EntrySong> SongsNamingDemoModules(int n);

// Breaks one item of a data file the way DiskOptions::damagedItems does:
// a PCX loses its palette marker, a screen image its byte count, a palette
// gets a value above 63, the driver collection a wrong card id, the entry
// text a first line that is not a "!" line. Item 2 has no format to break.
void DamageItem(std::vector<std::uint8_t>& dataFile, int item);

// --- Files.

// Writes bytes as every output is written (SafeOutput): to a new hidden file
// beside path, renamed into place once complete; never over a device, a pipe,
// a directory or one of inputs; "-" is standard output when allowStdout.
// Throws std::runtime_error with "path: reason".
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         const std::vector<std::filesystem::path>& inputs = {},
                         bool allowStdout = false);

}  // namespace quilvan::demo
