// preview: one sheet of every screen of a disk, taken from the musicdisk
// itself, run headless on a copy of the disk in both interfaces.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "archive/archive.h"
#include "archive/formats.h"
#include "archive/items.h"
#include "control/startup.h"
#include "demo/art.h"
#include "demo/disk.h"
#include "demo/disk_checks.h"
#include "demo/disk_program.h"
#include "disk/scratch.h"
#include "disk/tool.h"
#include "host/headless/headless_host.h"
#include "host/script.h"
#include "platform/machine.h"
#include "platform/native_file.h"
#include "platform/pcx.h"
#include "platform/png.h"

namespace quilvan::disk {
namespace {

namespace fs = std::filesystem;

// Each picture gets a cell of 640x480 with 22 rows of caption above it and a gap of 8. Four
// columns make the sheet 4 * 648 + 8 = 2600 pixels wide, and each row of tiles adds 510 to its
// height.
constexpr int kTileWidth = 640, kTileHeight = 480, kCaption = 22, kGap = 8, kColumns = 4;

// One picture of the sheet, three bytes a pixel, row after row without padding. A width and height
// of 0 stand for a screen that could not be read: WriteSheet then draws the caption alone.
struct Tile {
    std::string caption;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// The screens of each interface and the moments the tours show them at.
struct Shot {
    // Joined to the same directory twice: by the script that saves the screen, and by
    // PreviewCommand when it reads the picture back.
    const char* file;
    const char* caption;
};
// HighScript picks these by index, so their order has to match the order of its shots. It is also
// the order of the tiles on the sheet.
constexpr Shot kHighShots[] = {
    {"hi-card.png", "640x480: sound-card menu (colours of item 6)"},
    {"hi-opening.png", "640x480: opening animation (tiles of item 1)"},
    {"hi-title1.png", "640x480: first title picture (item 8)"},
    {"hi-title2.png", "640x480: second title picture (item 9)"},
    {"hi-main.png", "640x480: main screen, first song (item 6)"},
    {"hi-farewell.png", "640x480: farewell picture (item 10)"},
};
// LowScript depends on this order in the same way, from shot(0) to shot(5).
constexpr Shot kLowShots[] = {
    {"lo-card.png", "320x200: sound-card screen (items 3, 4)"},
    {"lo-title1.png", "320x200: first title picture (items 13, 14)"},
    {"lo-title2.png", "320x200: second title picture (items 15, 16)"},
    {"lo-menu.png", "320x200: Play Menu, first song (item 5)"},
    {"lo-picture.png", "320x200: F2 picture (items 17, 18)"},
    {"lo-farewell.png", "320x200: farewell picture (items 11, 12)"},
};

// Walks the 640x480 interface from the card menu to the farewell picture. The waits add up: after
// the click the shots come at 270, 1100 and 1540, so a change to one wait shifts the timed shots
// after it.
std::string HighScript(const fs::path& dir) {
    auto shot = [&](int i) { return "shot " + native::Utf8Of(dir / kHighShots[i].file) + "\n"; };
    return "idle\n" + shot(0) + "mouse 330 305\nwait 2\nclick left\nwait 270\n" + shot(1) +
           "wait 830\n" + shot(2) + "wait 440\n" + shot(3) + "idle\n" + shot(4) +
           "key F10\nwait 150\n" + shot(5);
}

// The same walk for 320x200, with the title shots at 200 and 620 after key 4. The F2 picture is
// shot before Space is sent, and F10 follows only after another idle.
std::string LowScript(const fs::path& dir) {
    auto shot = [&](int i) { return "shot " + native::Utf8Of(dir / kLowShots[i].file) + "\n"; };
    return "idle\n" + shot(0) + "key 4\nwait 200\n" + shot(1) + "wait 420\n" + shot(2) + "idle\n" +
           shot(3) + "key F2\nwait 100\n" + shot(4) + "key Space\nidle\nkey F10\nwait 180\n" +
           shot(5);
}

}  // namespace

// Returns -1, with the parser's error, when the script does not parse; otherwise the exit code of
// the run. PreviewCommand relies on that to tell a bad script from a run that ended early.
int RunHeadless(const fs::path& disk, const std::string& scriptText, bool lowResolution,
                std::string& error) {
    std::vector<ScriptCommand> script;
    if (!ParseScript(scriptText, script, error)) return -1;
    int code = -1;
    {
        // Made first and therefore destroyed last, so it spans the whole life of host and machine.
        // The block closes before the return, so all of them are gone when the caller prints
        // again.
        const QuietStdout quiet;
        HeadlessHost host(std::move(script));
        MachineOptions o;
        o.directory = disk;
        o.commandTail = lowResolution ? "vga" : "";
        Machine machine(host, o);
        // The lambda keeps a reference to machine, which is destroyed before host: the host may
        // ask for the screen only while the run lasts.
        host.SetScreenSource([&machine] { return machine.display.View(Cursor{}); });
        Program program{machine, {}};
        code = RunMusicdiskAndRestore(program);
    }
    return code;
}

namespace {

// Returns no error: a picture that cannot be read, such as a screen the run did not reach, gives
// an empty tile whose caption says so.
Tile FromPng(const fs::path& path, const std::string& caption) {
    PngImage png;
    const std::string error = ReadPng(native::Utf8Of(path), png);
    Tile t;
    t.caption = caption;
    if (!error.empty()) {
        t.caption += " - not shown";
        return t;
    }
    // 320x200 doubled, so that both interfaces come out at the size of a monitor.
    const int scale = png.width <= 320 ? 2 : 1;
    t.width = png.width * scale;
    t.height = png.height * scale;
    t.rgb.resize(static_cast<std::size_t>(t.width) * t.height * 3);
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            // The integer divisions repeat each source pixel scale times in both directions. At
            // scale 2 and width 320, x = 5 and y = 3 read pixel 1 * 320 + 2 = 322.
            const std::size_t s = static_cast<std::size_t>(y / scale) * png.width + x / scale;
            // An indexed picture has one byte a pixel, looked up in its palette; otherwise there
            // are three, taken as they are.
            for (int c = 0; c < 3; ++c)
                t.rgb[(static_cast<std::size_t>(y) * t.width + x) * 3 + c] =
                    png.indexed ? png.palette.colours[png.pixels[s]][c] : png.pixels[3 * s + c];
        }
    return t;
}

// The counterpart of FromPng for pixels held in memory. It reads w * h entries without a check, so
// the caller has to make sure of the size.
Tile FromIndexed(const std::vector<std::uint8_t>& pixels, int w, int h, const Palette& dac,
                 const std::string& caption) {
    fs::path none;
    Tile t;
    t.caption = caption;
    const int scale = w <= 320 ? 2 : 1;
    t.width = w * scale;
    t.height = h * scale;
    t.rgb.resize(static_cast<std::size_t>(t.width) * t.height * 3);
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            const std::uint8_t p = pixels[static_cast<std::size_t>(y / scale) * w + x / scale];
            // The VGA's colour components run from 0 to 63, while the sheet takes bytes up to 255.
            for (int c = 0; c < 3; ++c)
                t.rgb[(static_cast<std::size_t>(y) * t.width + x) * 3 + c] = Widen6(dac[3 * p + c]);
        }
    return t;
}

// A rectangle (in the picture's own pixels) outlined and lightly tinted on a tile.
void Mark(Tile& t, int x0, int y0, int x1, int y1, int scale, std::array<std::uint8_t, 3> colour) {
    // x1 and y1 belong to the rectangle. At scale 2, y0 = 128 and y1 = 192 cover tile rows 256 to
    // 385, of which 256, 257, 384 and 385 are outline. The right and bottom are clipped to the
    // tile; x0 and y0 must not be negative.
    for (int y = y0 * scale; y <= (y1 + 1) * scale - 1 && y < t.height; ++y)
        for (int x = x0 * scale; x <= (x1 + 1) * scale - 1 && x < t.width; ++x) {
            std::uint8_t* p = &t.rgb[(static_cast<std::size_t>(y) * t.width + x) * 3];
            const bool edge = y < y0 * scale + 2 || y > (y1 + 1) * scale - 3 ||
                              x < x0 * scale + 2 || x > (x1 + 1) * scale - 3;
            // Inside the outline each component is averaged with the colour, so the picture stays
            // visible: 100 becomes 177 under 255 and 50 under 0.
            for (int c = 0; c < 3; ++c)
                p[c] = edge ? colour[c] : static_cast<std::uint8_t>((p[c] + colour[c]) / 2);
        }
}

// The backdrops bare, with what the screens draw over them marked.
void OverlayTiles(const std::vector<std::uint8_t>& data, int songs, std::vector<Tile>& tiles) {
    const std::array<std::uint8_t, 3> menu{255, 0, 255}, info{0, 255, 255}, icon{255, 255, 0};
    const int entries = songs + 7;
    auto item = [&](int i) {
        return std::span<const std::uint8_t>(data).subspan(kArchiveItems[i].offset,
                                                           kArchiveItems[i].length);
    };
    PcxImage pcx;
    std::string error;
    // An item that does not decode, or has another size, gets no tile and no message. The size
    // test also keeps FromIndexed within the pixels it is given.
    if (DecodePcx(item(6), pcx, error) && pcx.hasPalette && pcx.width == 640 && pcx.height == 480) {
        Tile t = FromIndexed(pcx.pixels, 640, 480, PcxPaletteToDac(pcx.palette),
                             "item 6 under the main screen: menu, info window, icon");
        // The box grows with the songs: 3 songs make 10 entries, and it ends at row 243 + 11 * 14
        // = 397.
        Mark(t, 8, 240, 243, 243 + (entries + 1) * 14, 1, menu);
        Mark(t, 400, 240, 635, 435, 1, info);
        Mark(t, 342, 446, 383, 470, 1, icon);
        tiles.push_back(std::move(t));
    }
    ScreenImage image;
    if (ReadScreenImage(item(5), image, error) && image.pixels.size() == kScreenImageBytes) {
        // Unlike item 6, this picture is not shown with a palette of its own: the colours come
        // from ProgramRampPalette.
        Tile t = FromIndexed(image.pixels, 320, 200, demo::ProgramRampPalette(),
                             "item 5 under the Play Menu: labels, info window, icon");
        // Rows of 8 pixels, capped so that the box ends above the info window at 128: 3 songs end
        // it at row 79, 9 or more at row 127.
        Mark(t, 0, 0, 239, std::min(8 * entries, 128) - 1, 2, menu);
        Mark(t, 0, 128, 240, 192, 2, info);
        Mark(t, 279, 174, 319, 199, 2, icon);
        tiles.push_back(std::move(t));
    }
}

// Lays the tiles out from left to right, then down, and returns an error text that is empty on
// success. Pictures must be no larger than 640x480, since nothing is clipped here.
std::string WriteSheet(const fs::path& out, const std::vector<Tile>& tiles,
                       const std::vector<fs::path>& inputs) {
    // Rounds up: 12 tiles fill 3 rows, while 14, with both overlays, need 4.
    const int rows = (static_cast<int>(tiles.size()) + kColumns - 1) / kColumns;
    const int cellW = kTileWidth + kGap, cellH = kTileHeight + kCaption + kGap;
    const int width = kColumns * cellW + kGap, height = rows * cellH + kGap;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 48);
    demo::Canvas label(kTileWidth, kCaption);
    label.SetEntry(0, {12, 12, 12});
    label.SetEntry(1, {63, 63, 63});
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const Tile& t = tiles[i];
        // Tile 5 sits in column 1 of row 1, so x0 = 8 + 648 = 656 and y0 = 8 + 510 = 518.
        const int x0 = kGap + static_cast<int>(i % kColumns) * cellW;
        const int y0 = kGap + static_cast<int>(i / kColumns) * cellH;
        // One label canvas serves all tiles, so the caption before has to be wiped first.
        std::fill(label.pixels.begin(), label.pixels.end(), 0);
        demo::DrawText(label, t.caption, 4, 4, demo::Plain(demo::FontSize::k8x14, 1));
        for (int y = 0; y < kCaption; ++y)
            for (int x = 0; x < kTileWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[(static_cast<std::size_t>(y0 + y) * width + x0 + x) * 3 + c] =
                        Widen6(label.palette[3 * label.Get(x, y) + c]);
        // Centres the picture by height: a doubled 320x200 screen is 400 high and gets 40 rows of
        // background above and below.
        const int top = y0 + kCaption + (kTileHeight - t.height) / 2;
        for (int y = 0; y < t.height; ++y)
            std::copy_n(&t.rgb[static_cast<std::size_t>(y) * t.width * 3], t.width * 3,
                        &rgb[(static_cast<std::size_t>(top + y) * width + x0) * 3]);
    }
    return WriteRgbPng(native::Utf8Of(out), width, height, rgb.data(), inputs);
}


}  // namespace

// Takes a finished disk or a source folder, told apart by the data file. The output name is
// checked before any scratch work starts, so a refusal costs no run.
int PreviewCommand(const fs::path& disk, const fs::path& out, bool overlay) {
    std::error_code ec;
    if (!fs::is_directory(disk, ec)) {
        Fail(native::Utf8Of(disk) + ": not a directory");
        return kFailed;
    }
    if (out.extension() != ".png" && out.extension() != ".PNG") {
        Fail(native::Utf8Of(out) + ": the sheet is a PNG; give a name ending in .png");
        return kFailed;
    }
    if (fs::exists(out, ec) && !fs::is_regular_file(out, ec)) {
        Fail(native::Utf8Of(out) + ": not a regular file");
        return kFailed;
    }
    // Every file of the disk or source folder is an input, whether the runs
    // would read it or not: the sheet never lands on one, by any name.
    const std::vector<fs::path> inputs = FilesIn(disk);
    if (const std::string refusal = SafeOutput::Refusal(out, inputs); !refusal.empty()) {
        Fail(refusal);
        return kFailed;
    }
    ScratchDir scratch("quilvan-preview");
    const fs::path copy = scratch.path() / "disk", shots = scratch.path() / "shots";
    fs::create_directories(shots, ec);
    // The musicdisk writes its temporary file beside the data file: it runs on
    // a copy, so that nothing of the maker's is touched.
    if (fs::exists(disk / kDataFile, ec)) {
        // CopyDisk writes into a directory that must exist already, whereas PackCommand makes its
        // own target.
        fs::create_directories(copy, ec);
        const std::string failed = CopyDisk(disk, copy);
        if (!failed.empty()) {
            // The disk is intact; what could not be written is the copy the sheet needs.
            Fail(native::Utf8Of(out) + ": not made: " + failed);
            return kFailed;
        }
    } else {
        std::fflush(stdout);
        // The code becomes this command's own, so problems in a source folder end the preview
        // before the first run.
        const int packed = PackCommand(disk, copy, {}, false);
        if (packed != kOk) return packed;
    }
    std::string error;
    const auto data = ReadWholeFile(copy / kDataFile, error);
    // The overlay slices these bytes at the offsets of the archive items, so a file of another
    // size is turned away first.
    if (!data || data->size() != static_cast<std::size_t>(kArchiveSize)) {
        Fail(native::Utf8Of(disk / kDataFile) + ": not a data file of " + Grouped(kArchiveSize) +
             " bytes");
        return kFailed;
    }

    std::vector<Tile> tiles;
    // Both runs use the same copy, one after the other, the 640x480 interface first.
    for (const bool low : {false, true}) {
        const int code = RunHeadless(copy, low ? LowScript(shots) : HighScript(shots), low, error);
        if (code < 0) {
            Fail("preview script: " + error);
            return kFailed;
        }
        // An early end is reported but does not stop the preview: shots that were not taken become
        // "not shown" tiles, so the sheet keeps its 12 places.
        if (code != kExitNormal)
            std::printf("%s: the %s run ended with exit code %d before every screen was seen\n",
                        Shown(disk).c_str(), low ? "320x200" : "640x480", code);
        for (const Shot& s :
             low ? std::span<const Shot>(kLowShots) : std::span<const Shot>(kHighShots))
            tiles.push_back(FromPng(shots / s.file, s.caption));
    }
    if (overlay) {
        const ArchiveItem& t = kArchiveItems[19];
        // Capped because the text may list more songs than the menu holds, and the marked menu
        // boxes are sized from this number.
        const int songs = static_cast<int>(std::min<std::size_t>(
            ParseEntryText(std::span<const std::uint8_t>(*data).subspan(t.offset, t.length))
                .songs.size(),
            kMaxSongs));
        OverlayTiles(*data, songs, tiles);
    }
    error = WriteSheet(out, tiles, inputs);
    if (!error.empty()) {
        Fail(error);
        return kFailed;
    }
    std::printf("%s: %zu screens of %s\n", Shown(out).c_str(), tiles.size(),
                Shown(disk).c_str());
    return kOk;
}

}  // namespace quilvan::disk
