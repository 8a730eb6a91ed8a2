/*
 * Makes the demo disk's items in memory, joins them into one data file and writes that file to a
 * directory together with the modules its entry text names. The composed tunes and the finished
 * disk are each built on first use and then kept, so later calls share the same bytes. Fixture
 * disks start from a copy of that data file, have their entry text replaced, then have items
 * damaged, and only then reach the disk. An item's place in the file follows from the lengths of
 * the items before it, so an item of the wrong length stops the build.
 */
#include "demo/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

#include "archive/archive.h"
#include "demo/art_pictures.h"
#include "demo/disk_source.h"
#include "demo/gdm.h"
#include "demo/music.h"
#include "music/music.h"
#include "platform/driver_image.h"
#include "platform/native_file.h"
#include "platform/pcx.h"
#include "platform/safe_output.h"

namespace quilvan::demo {
namespace {

// Cuts at a count of bytes and leaves a shorter string as it is; nothing is padded.
std::string Fit(std::string s, std::size_t width) {
    if (s.size() > width) s.resize(width);
    return s;
}

// The first song is the start-up module; its text is the disk's welcome, long
// enough to need scrolling in both interfaces.
std::string WelcomeText(const DemoTune& t) {
    // Shown in both interfaces: the first eight lines (all the 320x200
    // window holds) say how to choose with the keys as well as the mouse.
    static const char* const kLines[] = {
        "Welcome to QUILVAN!",
        "",
        "Five tunes, composed, played",
        "and drawn entirely by code.",
        "",
        "Pick a song to hear it: Up,",
        "Down and Enter, or a click.",
        "The music plays on while you",
        "read.",
        "",
        "F1: the small level meters",
        "F2: a picture (320x200)",
        "F3, F4, F5: the plasma",
        "F10: the farewell picture",
        "",
        "With the mouse (640x480),",
        "the right button shows the",
        "large level meters and Esc",
        "leaves at once.",
        "",
    };
    // A "#" goes in front of each line, so an empty entry becomes a lone "#" and shows as a blank
    // line. The last empty entry thus separates the instructions from the tune's title and
    // composer.
    std::string info;
    for (const char* l : kLines) info += "#" + std::string(l);
    // The limit covers the whole line: "This tune: " already takes 11 characters of it, and only
    // the rest is left for the title.
    info += "#" + Fit("This tune: " + t.title, kMaxInfoLineLength);
    info += "#" + Fit("by " + t.composer, kMaxInfoLineLength);
    return info;
}

// Each song's text is what `quilvan-disk new` makes of its module; the
// first one's is then written over with the welcome, as a maker edits it.
std::vector<EntrySong> SongsFor(const std::vector<DemoTune>& tunes,
                                const std::vector<DemoModule>& modules) {
    // tunes and modules are read by the same index, so modules needs an entry for each tune, in
    // the same order.
    std::vector<EntrySong> songs;
    for (std::size_t i = 0; i < tunes.size(); ++i) {
        EntrySong s = SongFromModule(modules[i].fileName, ReadModuleFacts(modules[i].bytes));
        if (i == 0) s.info = WelcomeText(tunes[i]);
        songs.push_back(std::move(s));
    }
    return songs;
}

// The demo's own credits: its tunes and how the rest was made.
Credits DemoCredits(const std::vector<DemoTune>& tunes) {
    // Both the credits pictures and the demo's source folder take their credits from here, which
    // keeps the two in agreement.
    Credits c;
    for (const DemoTune& t : tunes) c.music.push_back({t.title, t.composer});
    c.rest = {{"Instruments", "synthesised"}, {"Pictures", "drawn by rule"}, {"Font", "code page 437"}};
    return c;
}

// Parallel lists: modules[i] is the GDM file written from tunes[i].
struct Composed {
    std::vector<DemoTune> tunes;
    std::vector<DemoModule> modules;
};

// Composes on the first call only. The disk, its credits and the fixture writer all go through
// this one result, so they see the same tunes and module bytes.
const Composed& TheTunes() {
    static const Composed composed = [] {
        Composed c;
        c.tunes = ComposeDemoTunes();
        for (const DemoTune& t : c.tunes) c.modules.push_back({t.fileName, WriteGdm(t.module)});
        return c;
    }();
    return composed;
}

// Turns the item makers' way of failing, an empty vector plus a reason, into an exception. It is a
// logic_error because the demo's content is built in, not supplied by a user.
std::vector<std::uint8_t> Require(std::vector<std::uint8_t> item, const std::string& error,
                                  int number) {
    if (item.empty()) throw std::logic_error("demo item " + std::to_string(number) + ": " + error);
    return item;
}

DemoDisk MakeDemoDisk() {
    const Composed& composed = TheTunes();
    DemoDisk d;
    const Credits credits = DemoCredits(composed.tunes);
    std::string error;
    auto pcx = [&](int item, const Canvas& c) {
        // Require takes error by reference and reads it only in its body, after PcxItem has filled
        // it in.
        d.items[item] = Require(PcxItem(c, item, error), error, item);
    };
    // Fills two neighbouring items from one canvas: low(3, ...) sets the image in item 3 and its
    // palette in item 4. The number after each image must therefore be a palette slot.
    auto low = [&](int item, const Canvas& c) {
        d.items[item] = ScreenImageItem(c);
        d.items[item + 1] = PaletteItem(c);
    };
    pcx(1, IntroTilesPicture());
    pcx(2, SparePicture());
    low(3, SoundCardPicture());
    // Stored without a palette item, unlike the pictures that go through low; item 6 is already
    // the next PCX.
    d.items[5] = ScreenImageItem(PlayMenuBackdrop());
    pcx(6, MainBackdropPicture());
    d.items[7] = DriverCollectionItem();
    pcx(8, TitlePictureHigh());
    pcx(9, CreditsPictureHigh(credits));
    pcx(10, FarewellPictureHigh());
    low(11, FarewellPictureLow());
    low(13, TitlePictureLow());
    low(15, CreditsPictureLow(credits));
    low(17, ExtraPictureLow());
    d.songs = SongsFor(composed.tunes, composed.modules);
    d.items[19] = Require(EntryTextItem(d.songs, error), error, 19);
    // Not every maker checks its own length, so all items are compared with their slots here. One
    // byte too many in item 3 would shift every later item away from its offset in kArchiveItems.
    for (int i = 1; i <= kItemCount; ++i)
        if (d.items[i].size() != static_cast<std::size_t>(kArchiveItems[i].length))
            throw std::logic_error("demo item " + std::to_string(i) + " has " +
                                   std::to_string(d.items[i].size()) + " bytes, its slot " +
                                   std::to_string(kArchiveItems[i].length));
    d.modules = composed.modules;
    return d;
}

// Cuts a text that is too long before padding, where EntryTextItem would refuse it.
std::vector<std::uint8_t> PaddedEntryText(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const std::size_t slot = static_cast<std::size_t>(kArchiveItems[19].length);
    if (bytes.size() > slot) bytes.resize(slot);
    PadEntryText(bytes, slot);
    return bytes;
}

// Overwrites in place and never resizes the file, so bytes must be no longer than the item's slot
// or it would run into what follows.
void PutItem(std::vector<std::uint8_t>& file, int item, const std::vector<std::uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), file.begin() + kArchiveItems[item].offset);
}

}  // namespace

// Joins the items in number order with nothing between them, starting at 1 because entry 0 is
// unused. The offsets hold only while each item has its slot's length.
std::vector<std::uint8_t> DemoDisk::DataFile() const {
    std::vector<std::uint8_t> file;
    file.reserve(kArchiveSize);
    for (int i = 1; i <= kItemCount; ++i) file.insert(file.end(), items[i].begin(), items[i].end());
    return file;
}

// If making the disk throws, nothing is kept and the next call tries again.
const DemoDisk& TheDemoDisk() {
    static const DemoDisk disk = MakeDemoDisk();
    return disk;
}

std::vector<std::uint8_t> PcxItem(const Canvas& picture, int item, std::string& error) {
    PcxImage image;
    image.width = picture.width;
    image.height = picture.height;
    image.pixels = picture.pixels;
    image.hasPalette = true;
    // The canvas holds its colours as DAC values, which a PCX does not use. PaletteItem stores the
    // same values unconverted.
    image.palette = DacToPcxPalette(picture.palette);
    const std::size_t slot = static_cast<std::size_t>(kArchiveItems[item].length);
    std::vector<std::uint8_t> bytes = EncodePcx(image, slot);
    // Any length other than the slot's is refused, since a shorter item would move the following
    // ones just as a longer one would.
    if (bytes.size() != slot) {
        error = "the PCX needs " + std::to_string(bytes.size()) + " bytes, the slot holds " +
                std::to_string(slot);
        return {};
    }
    return bytes;
}

std::vector<std::uint8_t> ScreenImageItem(const Canvas& picture) {
    ScreenImage image;
    image.pixels = picture.pixels;
    return WriteScreenImage(image);
}

std::vector<std::uint8_t> PaletteItem(const Canvas& picture) {
    return std::vector<std::uint8_t>(picture.palette.begin(), picture.palette.end());
}

std::vector<std::uint8_t> DriverCollectionItem() {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kArchiveItems[7].length), 0);
    // Rows count from 1 and index kDriverOffsets directly. An image must end before the next one's
    // offset, or the next copy would overwrite its tail.
    for (int row = 1; row <= kDriverCardCount; ++row) {
        const std::vector<std::uint8_t> image = MakeDriverImage(row);
        std::copy(image.begin(), image.end(), bytes.begin() + kDriverOffsets[row]);
    }
    return bytes;
}

std::vector<std::uint8_t> EntryTextItem(const std::vector<EntrySong>& songs, std::string& error) {
    const std::size_t slot = static_cast<std::size_t>(kArchiveItems[19].length);
    std::vector<std::uint8_t> bytes = WriteEntryText(songs, slot);
    if (bytes.size() != slot) {
        error = "the entry text has " + std::to_string(bytes.size()) + " bytes, the slot holds " +
                std::to_string(slot);
        return {};
    }
    return bytes;
}

// Captions count from 1 while the index counts from 0. With five demo songs, "Song 6" has i = 5,
// and 5 % 5 = 0 gives it the first song's module again. An n of zero gives an empty list.
std::vector<EntrySong> SongsNamingDemoModules(int n) {
    const std::vector<EntrySong>& demo = TheDemoDisk().songs;
    std::vector<EntrySong> songs;
    for (int i = 0; i < n; ++i) {
        EntrySong s = demo[static_cast<std::size_t>(i) % demo.size()];
        s.caption = "Song " + std::to_string(i + 1);
        s.info = "#Song number " + std::to_string(i + 1);
        songs.push_back(std::move(s));
    }
    return songs;
}

// Replaces a single byte, so the file's length and the other items stay as they were. An item
// number out of range or a file that is too short is left alone.
void DamageItem(std::vector<std::uint8_t>& file, int item) {
    if (item < 1 || item > kItemCount || file.size() < static_cast<std::size_t>(kArchiveSize))
        return;
    const std::size_t at = static_cast<std::size_t>(kArchiveItems[item].offset);
    const std::size_t length = static_cast<std::size_t>(kArchiveItems[item].length);
    switch (kArchiveItems[item].kind) {
        case ItemKind::Pcx:
            // The palette block closes a PCX file, so its marker is found by counting back from
            // the end of the slot.
            file[at + length - kPcxPaletteBlock] = 0;
            break;
        case ItemKind::ScreenImage:
            file[at + 5] = 0xFF;
            break;
        case ItemKind::Palette:
            // DAC colour values have six bits, so 63 is the highest and 64 the first one out of
            // range.
            file[at] = 64;
            break;
        case ItemKind::DriverCollection:
            file[at + kDriverOffsets[4] + 6] = 9;
            break;
        case ItemKind::EntryText:
            file[at] = '?';
            break;
        case ItemKind::Spare:
            break;
    }
}

// Works on a fresh copy, so the kept demo disk is never changed. When both entryText and songs are
// set, entryText wins.
std::vector<std::uint8_t> DemoDataFile(const DiskOptions& options) {
    const DemoDisk& demo = TheDemoDisk();
    std::vector<std::uint8_t> file = demo.DataFile();
    if (options.entryText) {
        PutItem(file, 19, PaddedEntryText(*options.entryText));
    } else if (options.songs) {
        // Over-long texts are cut at the slot: a fixture may overfill it on purpose.
        const std::vector<std::uint8_t> text = WriteEntryText(*options.songs);
        PutItem(file, 19, PaddedEntryText(std::string(text.begin(), text.end())));
    }
    // Damage comes last: a replacement text put in afterwards would cover a damaged item 19.
    for (int item : options.damagedItems) DamageItem(file, item);
    return file;
}

void WriteDemoDisk(const std::filesystem::path& dir, const DiskOptions& options) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw std::runtime_error(native::Utf8Of(dir) + ": cannot make the directory: " + ec.message());
    const std::vector<std::uint8_t> file = DemoDataFile(options);
    WriteFileAtomically(dir / kDataFile, file);

    // Every module the entry text names, and the start-up module.
    const std::vector<std::uint8_t> text(file.begin() + kArchiveItems[19].offset, file.end());
    // The start-up module is listed first, so it is written even when no song names it. The other
    // names are read back from the finished data file, so they reflect any cut or damaged text.
    std::vector<std::string> names{"QUILVAN.GDM"};
    for (const EntrySong& s : ParseEntryText(text).songs) names.push_back(s.module);
    const std::set<std::string> missing(options.missingModules.begin(),
                                        options.missingModules.end());
    std::set<std::string> written;
    const Composed& composed = TheTunes();
    for (const std::string& name : names) {
        // Skips names that are not acceptable file names, those left out on request and those
        // already written. Three songs naming the same module lead to one write.
        if (!ModuleNameProblem(name).empty() || missing.count(name) || !written.insert(name).second)
            continue;
        // Stays null when the name belongs to no demo tune, which selects the small fixture module
        // below.
        const std::vector<std::uint8_t>* bytes = nullptr;
        for (const DemoModule& m : composed.modules)
            if (m.fileName == name) bytes = &m.bytes;
        if (bytes) {
            WriteFileAtomically(dir / native::PathFromUtf8(name), *bytes);
        } else {
            GdmModule tiny = MakeTinyModule(options.fixtureChannels);
            WriteFileAtomically(dir / native::PathFromUtf8(name), WriteGdm(tiny));
        }
    }
}

void WriteDemoSource(const std::filesystem::path& dir) {
    const DemoDisk& disk = TheDemoDisk();
    std::vector<SourceModule> modules;
    for (const DemoModule& m : disk.modules) modules.push_back({m.fileName, m.bytes});
    // The disk does not keep its credits, so they are worked out again from the same tunes.
    WriteSourceFolder(dir, modules, disk.songs, DemoCredits(TheTunes().tunes));
}

// The steps run in order and stop at the first failure, whose reason becomes the exception's text.
// Commit is reached only after all bytes are written, so a failed write is never put in place
// under path.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         const std::vector<std::filesystem::path>& inputs, bool allowStdout) {
    SafeOutput out;
    std::string error;
    if (!out.Open(path, inputs, error, allowStdout) || !out.Write(bytes.data(), bytes.size(), error) ||
        !out.Commit(error))
        throw std::runtime_error(error);
}

}  // namespace quilvan::demo
