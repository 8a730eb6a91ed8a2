// The demo disk: every item in its slot and format, pictures that leave the
// interface its room, an entry text that follows the menu's rules.
#include <gtest/gtest.h>

#include <set>

#include "archive/formats.h"
#include "archive/items.h"
#include "demo/disk.h"
#include "demo/disk_checks.h"
#include "demo/disk_program.h"
#include "hires/hires.h"
#include "platform/pcx.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

using demo::TheDemoDisk;

std::span<const std::uint8_t> Item(int i) {
    return TheDemoDisk().items[i];
}

TEST(DemoDisk, EveryItemFitsItsSlotAndFormat) {
    const std::vector<std::uint8_t> file = TheDemoDisk().DataFile();
    ASSERT_EQ(file.size(), static_cast<std::size_t>(kArchiveSize));
    for (int i = 1; i <= kItemCount; ++i) {
        EXPECT_EQ(Item(i).size(), static_cast<std::size_t>(kArchiveItems[i].length)) << i;
        EXPECT_TRUE(
            std::equal(Item(i).begin(), Item(i).end(), file.begin() + kArchiveItems[i].offset))
            << i;
        EXPECT_EQ(disk::CheckItem(i, Item(i)), std::vector<std::string>{}) << "item " << i;
    }
    EXPECT_EQ(std::set<std::uint8_t>(Item(2).begin(), Item(2).end()).size() > 2, true)
        << "item 2 holds a picture, not just zeros";
}

PcxImage Pcx(int item) {
    PcxImage image;
    std::string error;
    EXPECT_TRUE(DecodePcx(Item(item), image, error)) << error;
    return image;
}

// Every pixel of the rectangle has one colour.
bool Calm(const std::vector<std::uint8_t>& pixels, int width, int x0, int y0, int x1, int y1) {
    const std::uint8_t first = pixels[static_cast<std::size_t>(y0) * width + x0];
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (pixels[static_cast<std::size_t>(y) * width + x] != first) return false;
    return true;
}

TEST(DemoDisk, MainBackdropLeavesTheInterfaceCalmAndHoldsItsColours) {
    const PcxImage image = Pcx(6);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    // The play menu box from y 240 down to where 13 songs would end it, the
    // information window, the state icon.
    EXPECT_TRUE(Calm(image.pixels, 640, 8, 240, 243, 474));
    EXPECT_TRUE(Calm(image.pixels, 640, 400, 240, 635, 435));
    EXPECT_TRUE(Calm(image.pixels, 640, 342, 446, 383, 470));
    // The top half is a picture, not a flat fill.
    EXPECT_GT(std::set<std::uint8_t>(image.pixels.begin(), image.pixels.begin() + 640 * 230).size(),
              60u);

    const Palette dac = PcxPaletteToDac(image.palette);
    for (const demo::InterfaceColour& c : demo::kInterfaceColours) {
        const int found = demo::ProgramFindColour(dac, c.r, c.g, c.b);
        EXPECT_EQ(dac[3 * found], c.r) << c.name;
        EXPECT_EQ(dac[3 * found + 1], c.g) << c.name;
        EXPECT_EQ(dac[3 * found + 2], c.b) << c.name;
    }
}

TEST(DemoDisk, PictureSizes) {
    const PcxImage tiles = Pcx(1);
    EXPECT_GE(tiles.width, 320);
    EXPECT_GE(tiles.height, 100);
    // The two tiles differ: the wall alternates them.
    int differ = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x)
            differ += tiles.pixels[y * tiles.width + x] != tiles.pixels[y * tiles.width + x + 160];
    EXPECT_GT(differ, 4000);
    for (int item : {8, 9, 10}) {
        const PcxImage p = Pcx(item);
        EXPECT_EQ(p.width, 640) << item;
        EXPECT_EQ(p.height, 480) << item;
        // The musicdisk reads a palette block with no value above 63 as six-bit colours.
        EXPECT_TRUE(
            std::any_of(p.palette.begin(), p.palette.end(), [](std::uint8_t v) { return v > 63; }));
    }
}

TEST(DemoDisk, PlayMenuBackdropKeepsTheListAndTheIconClear) {
    ScreenImage image;
    std::string error;
    ASSERT_TRUE(ReadScreenImage(Item(5), image, error)) << error;
    EXPECT_EQ(image.segment, kFrameBufferSegment);
    EXPECT_EQ(image.offset, 0);
    // Labels from x 1 in 8-pixel rows: room for 16 rows of 29 characters.
    EXPECT_TRUE(Calm(image.pixels, 320, 0, 0, 240, 125));
    EXPECT_EQ(image.pixels[0], 0);
    // Inside the icon's frame, where its shape is plotted over the backdrop.
    EXPECT_TRUE(Calm(image.pixels, 320, 281, 176, 318, 198));
    // Drawn in the ramp palette: nothing above entry 191, which the program leaves black.
    for (std::uint8_t p : image.pixels) ASSERT_LT(p, 192);
}

TEST(DemoDisk, EntryTextFollowsTheMenuRules) {
    const std::vector<EntrySong>& songs = TheDemoDisk().songs;
    ASSERT_GE(songs.size(), 4u);
    ASSERT_LE(songs.size(), 6u);
    EXPECT_EQ(songs[0].module, "QUILVAN.GDM");
    bool longText = false;
    for (const EntrySong& s : songs) {
        EXPECT_LE(s.caption.size(), 28u) << s.caption;
        EXPECT_FALSE(s.caption.empty());
        const auto lines = InfoLines(s.info);
        longText = longText || lines.size() > 12;
        // Every song has its text: what the sound library reads from its module.
        EXPECT_GE(lines.size(), 5u) << s.module;
        for (const std::string& l : lines) EXPECT_LE(l.size(), 28u) << l;
    }
    EXPECT_TRUE(longText);
    // The text as the item holds it reads back as these songs.
    const EntryText text = ParseEntryText(Item(19));
    ASSERT_EQ(text.songs.size(), songs.size());
    for (std::size_t i = 0; i < songs.size(); ++i) {
        EXPECT_EQ(text.songs[i].module, songs[i].module);
        EXPECT_EQ(text.songs[i].caption, songs[i].caption);
        EXPECT_EQ(text.songs[i].info, songs[i].info);
    }
    // Every module it names is one of the disk's, one per song.
    std::set<std::string> names;
    for (const demo::DemoModule& m : TheDemoDisk().modules) names.insert(m.fileName);
    for (const EntrySong& s : songs) EXPECT_EQ(names.count(s.module), 1u) << s.module;
}

TEST(DemoDisk, TheMusicdiskReadsTheEntryTextAsTheToolsDo) {
    TempDir dir;
    demo::WriteDemoDisk(dir.path());
    MachineOptions o;
    o.directory = dir.path();
    Rig rig(o);
    LoadEntryTable(rig.p());
    const std::vector<EntrySong>& songs = TheDemoDisk().songs;
    ASSERT_EQ(rig.s().EntryCount, static_cast<int>(songs.size()) + 7);
    for (std::size_t i = 0; i < songs.size(); ++i) {
        EXPECT_EQ(rig.s().EntryTable[i + 1].module, songs[i].module);
        EXPECT_EQ(rig.s().EntryTable[i + 1].caption, songs[i].caption);
        EXPECT_EQ(rig.s().EntryTable[i + 1].info, songs[i].info);
    }
}

TEST(DemoDisk, FourteenSongsLeaveTheLastOneOutOfTheMenu) {
    TempDir dir;
    demo::DiskOptions options;
    options.songs = demo::SongsNamingDemoModules(14);
    demo::WriteDemoDisk(dir.path(), options);
    MachineOptions o;
    o.directory = dir.path();
    Rig rig(o);
    testing::internal::CaptureStderr();
    LoadEntryTable(rig.p());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rig.s().EntryCount, 20);
    EXPECT_EQ(rig.s().EntryTable[13].caption, "Song 13");
    EXPECT_EQ(rig.s().EntryTable[14].caption, "");
    EXPECT_EQ(rig.s().EntryTable[20].caption, "Quit");
    EXPECT_NE(err.find("14 songs"), std::string::npos) << err;
}

TEST(DemoDisk, WriterLeavesNoTemporaryFilesAndReplacesWhatWasThere) {
    TempDir dir;
    WriteFile(dir / "QUILVAN.DAT", {1, 2, 3});
    demo::WriteDemoDisk(dir.path());
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files.insert(e.path().filename().string());
    std::set<std::string> expected{"QUILVAN.DAT"};
    for (const demo::DemoModule& m : TheDemoDisk().modules) expected.insert(m.fileName);
    EXPECT_EQ(files, expected);
    EXPECT_EQ(ReadFile(dir / "QUILVAN.DAT"), TheDemoDisk().DataFile());
    EXPECT_EQ(ReadFile(dir / "QUILVAN.GDM"), TheDemoDisk().modules[0].bytes);
}

TEST(DemoDisk, AtomicWriteThatCannotRenameLeavesNothingBehind) {
    TempDir dir;
    std::filesystem::create_directory(dir / "taken");
    WriteFile(dir / "taken" / "inside", {1});
    const std::vector<std::uint8_t> bytes(10, 7);
    EXPECT_THROW(demo::WriteFileAtomically(dir / "taken", bytes), std::runtime_error);
    EXPECT_THROW(demo::WriteFileAtomically(dir / "no" / "such" / "dir", bytes), std::runtime_error);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"taken"});
}

}  // namespace
}  // namespace quilvan::test
