// ExtractItem over a damaged archive: a QUILVAN.DAT of any length and
// content; every item number is extracted, and each item that comes out is
// handed to the part of the program that reads it.
#include <filesystem>

#include "archive/archive.h"
#include "archive/items.h"
#include "demo/disk.h"
#include "hires/hires.h"
#include "lores/lores.h"
#include "music/music.h"
#include "platform/driver_image.h"
#include "readers.h"

namespace quilvan::fuzz {

namespace {

// A missing file and an empty one both give no bytes, so exists is what tells them apart.
Bytes ReadWorkFile(const char* name, bool& exists) {
    const std::filesystem::path path = WorkDirectory() / name;
    std::error_code ec;
    exists = std::filesystem::exists(path, ec);
    Bytes bytes;
    if (!exists) return bytes;
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    QUILVAN_FUZZ_CHECK(f, "cannot read the temporary file back");
    std::uint8_t buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(f);
    return bytes;
}

// The number is padded to three digits: item 7 gives QUILVAN.007.
std::string ItemName(int item) {
    char name[24];
    std::snprintf(name, sizeof name, "QUILVAN.%03d", item);
    return name;
}

// What the program does with an item once it is in the temporary file.
void ReadItem(FuzzMachine& fm, int item) {
    Program& p = fm.p();
    Machine& m = fm.machine;
    int code = -1;
    switch (kArchiveItems[item].kind) {
        case ItemKind::Pcx:
            // No ExitCodeOf here: a ProgramExit from either PCX call goes on out of FuzzArchive
            // instead of being compared with an expected code.
            m.gfx.SetMode640();
            LoadPcxPalette(p, kTempFile);
            ShowPcxFile(p, kTempFile, 0, 0, kDrawCopy);
            break;
        case ItemKind::ScreenImage:
            m.SetVideoMode(VideoMode::Vga320x200);
            code = ExitCodeOf([&] { LoadScreenImage(p, kTempFile, item == 5 ? -1 : 0); });
            // Only the backdrop is loaded at its header's address, which may be refused.
            QUILVAN_FUZZ_CHECK(code == -1 || (item == 5 && code == kExitMachineStopped),
                               "a screen image stopped the program");
            break;
        case ItemKind::Palette:
            m.SetVideoMode(VideoMode::Vga320x200);
            // The picture is the item just before its palette, and both are passed by item name
            // rather than as kTempFile.
            code = ExitCodeOf([&] { ShowPictureLow(p, ItemName(item - 1), ItemName(item)); });
            QUILVAN_FUZZ_CHECK(code == -1, "a picture with its palette stopped the program");
            break;
        case ItemKind::DriverCollection:
            m.SetVideoMode(VideoMode::Vga320x200);
            for (int row = 1; row <= kDriverCardCount; ++row) {
                fm.s().DriverOffset = kDriverOffsets[row];
                code = ExitCodeOf([&] { LoadDriverForCard(p); });
                // A driver that is not recognised is one of the driver lines.
                QUILVAN_FUZZ_CHECK(code == -1 || code == kExitFatalMessage,
                                   "a driver stopped the machine");
                // Holds both ways: a return without a driver fails, and so does a stop that leaves
                // one loaded.
                QUILVAN_FUZZ_CHECK((code == -1) == m.sound.DriverLoaded(),
                                   "driver loaded and answer differ");
                // Released even after a refusal, so that DriverLoaded in the next round speaks of
                // that row alone.
                m.sound.ReleaseSoundDriver();
            }
            break;
        case ItemKind::EntryText:
            QUILVAN_FUZZ_CHECK(ExitCodeOf([&] { LoadEntryTable(p); }) == -1,
                               "an entry text stopped the program");
            break;
        case ItemKind::Spare:
            break;
    }
}

}  // namespace

// One machine serves all the items of an input, so state left by one reader is still there for the
// next.
void FuzzArchive(Input in) {
    ClearWorkDirectory();
    WriteWorkFile(kDataFile, in);
    FuzzMachine fm;
    // Runs from one below the first item to one above the last, to try both numbers just out of
    // range.
    for (int item = 0; item <= kItemCount + 1; ++item) {
        const int code = ExitCodeOf([&] { ExtractItem(fm.p(), static_cast<std::int16_t>(item)); });
        bool exists = false;
        const Bytes temp = ReadWorkFile(kTempFile, exists);
        if (item < 1 || item > kItemCount) {
            // Nothing in this loop clears the directory, so for kItemCount + 1 this also requires
            // that the last item's temporary file is gone.
            QUILVAN_FUZZ_CHECK(code == -1 && !exists, "no item, no temporary file");
            continue;
        }
        const ArchiveItem& it = kArchiveItems[item];
        // An archive that ends exactly where the item ends is long enough: offset 100 and length
        // 50 need 150 bytes, and 149 are short.
        if (in.size() < std::size_t(it.offset) + std::size_t(it.length)) {
            // A short archive stops the machine before anything is written.
            QUILVAN_FUZZ_CHECK(code == kExitMachineStopped && !exists,
                               "a short item was passed on");
            continue;
        }
        QUILVAN_FUZZ_CHECK(code == -1 && exists, "a whole item was not extracted");
        // The sizes are compared first because std::equal takes its count from temp; once they
        // match, it stays inside the input, whose length was tested above.
        QUILVAN_FUZZ_CHECK(temp.size() == std::size_t(it.length) &&
                               std::equal(temp.begin(), temp.end(), in.begin() + it.offset),
                           "the temporary file is not the item");
        ReadItem(fm, item);
    }
}

std::vector<Seed> ArchiveSeeds() {
    const Bytes whole = demo::TheDemoDisk().DataFile();
    demo::DiskOptions everyItemBroken;
    for (int item = 1; item <= kItemCount; ++item)
        if (item != 2) everyItemBroken.damagedItems.push_back(item);
    // Items that end before this cut still come out whole, so one seed takes both the whole and
    // the short path.
    const Bytes cutInItem11(whole.begin(), whole.begin() + kArchiveItems[11].offset + 1000);
    // Tries the edge of the length test: only an item that reaches the file's last byte becomes
    // short.
    const Bytes oneByteShort(whole.begin(), whole.end() - 1);
    return {{"demo.dat", whole},
            {"every-item-broken.dat", demo::DemoDataFile(everyItemBroken)},
            {"cut-in-item-11.dat", cutInItem11},
            {"one-byte-short.dat", oneByteShort}};
}

}  // namespace quilvan::fuzz
