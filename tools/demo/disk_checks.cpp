/*
 * Judges the contents of a disk and returns what it finds as lines of text, split into problems
 * and warnings. ReviewItem is the entry point for an item's bytes: it checks the size, then hands
 * the bytes to the reviewer for the item's kind, and those reviewers append to the one Findings
 * object it passes along or merges. Palettes, entry texts and song counts can also be reviewed on
 * their own, from data that is already decoded. CheckModule stands apart from the items: it reads
 * a module from a directory, loads it with libxmp and compares the channels in use. The functions
 * keep no state between calls, and a reviewer stops early where a failed decode leaves nothing
 * further to judge.
 */
#include "demo/disk_checks.h"

#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>

#include "archive/items.h"
#include "demo/disk_program.h"
#include "demo/gdm.h"
#include "music/music.h"
#include "platform/dos.h"
#include "platform/driver_image.h"
#include "platform/module_header.h"
#include "platform/pcx.h"
#include "platform/safe_output.h"
#include "platform/sound.h"

namespace quilvan::disk {
namespace {

// The menus as the program lays them out: the songs, then seven command rows.
constexpr int kCommandEntries = 7;
// Row 16 is the last that starts on a 480-line screen: 243 + 16 * 14 = 467, while row 17 would
// start at 481. MenuWarnings builds its song limits on this.
constexpr int kHighMenuFirstRowBase = 243, kHighMenuRowHeight = 14;
constexpr int kLowMenuFirstHiddenEntry = 17;  // its label starts at y 128, the window's top

// Strips spaces at both ends but leaves tabs and other control characters, unlike Blank below,
// which counts a tab as blank too.
std::string Trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(' ');
    // A string of nothing but spaces has no first character to keep; without this return, substr
    // would be called with npos and throw.
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// True for an empty string as well. ReviewEntryText depends on that: once Blank has said no, the
// line has at least one character and its first can be read.
bool Blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// A line quoted for a message: control characters shown by code, long lines cut.
std::string Quoted(const std::string& s) {
    std::string q = "\"";
    // The limit counts characters of the source, not of the result: a control character grows to
    // four characters, so a tab comes out as \x09 and the quoted text can be longer than 40.
    for (std::size_t i = 0; i < s.size() && i < 40; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The unsigned value matters here: with a signed char, bytes from 128 up would be negative
        // and fall under the "less than 32" test. As it is, they pass through unchanged.
        if (c < 32 || c == 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            q += hex;
        } else {
            q += static_cast<char>(c);
        }
    }
    if (s.size() > 40) q += "...";
    return q + "\"";
}

// The screen an item is shown on, as a problem names it.
std::string ScreenOf(int item) {
    switch (item) {
        case 1: return "the opening animation";
        case 3: case 4: return "the 320x200 sound-card screen";
        case 5: return "the 320x200 Play Menu";
        case 6: return "the main screen";
        case 7: return "the sound-card choice";
        case 8: return "the first 640x480 title";
        case 9: return "the second 640x480 title";
        case 10: return "the 640x480 farewell";
        case 11: case 12: return "the 320x200 farewell";
        case 13: case 14: return "the first 320x200 title";
        case 15: case 16: return "the second 320x200 title";
        case 17: case 18: return "the 320x200 F2 picture";
        case 19: return "the menus and information windows";
        default: return "no screen";
    }
}

std::string Triple(int r, int g, int b) {
    return "(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ")";
}

std::string Colour0(const Palette& dac) { return Triple(dac[0], dac[1], dac[2]); }

// Works in stages, and each early return marks a point after which the later checks would have no
// data: first the decode, then the palette block, then size and colours. The findings are added to
// those already in f, which may hold a size problem from ReviewItem.
void ReviewPcx(int item, std::span<const std::uint8_t> bytes, Findings& f) {
    PcxImage image;
    std::string error;
    if (!DecodePcx(bytes, image, error)) {
        f.problems.push_back("PCX: " + error + "; " + ScreenOf(item) + " shows no picture");
        return;
    }
    // A different version is reported, but the review goes on, since the picture has been decoded
    // by now.
    if (bytes[1] != 5) f.problems.push_back("PCX version " + std::to_string(bytes[1]) + ", not 5");
    if (!image.hasPalette) {
        f.problems.push_back(
            "PCX: no 256-colour palette block (the marker 12 and 768 bytes at the end); " +
            ScreenOf(item) + " is shown in the colours of the screen before it");
        return;
    }
    // The subtraction is unsigned and relies on the hasPalette test above: a file in which the
    // block was found is at least as long as the block.
    if (image.dataEnd > bytes.size() - kPcxPaletteBlock)
        f.problems.push_back("PCX: the pixel data runs into the palette block");
    const Palette dac = PcxPaletteToDac(image.palette);
    const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
    if (item == 1 && (image.width < 320 || image.height < 100))
        f.warnings.push_back("the picture is " + size +
                             ", smaller than the 320x100 the opening tiles are cut from: the "
                             "player cuts them all the same, in colour 0 " +
                             Colour0(dac) + " where the picture does not reach");
    // These four items are shown on 640x480 screens. The two size tests are independent, so a
    // picture of 800x400 gets both warnings: too low for the screen and too wide for it.
    if (item == 6 || item == 8 || item == 9 || item == 10) {
        if (image.width < 640 || image.height < 480)
            f.warnings.push_back("the picture is " + size +
                                 ", smaller than the 640x480 screen: the player shows it at the "
                                 "top left, the rest of the screen in colour 0 " +
                                 Colour0(dac));
        if (image.width > 640 || image.height > 480)
            f.warnings.push_back("the picture is " + size +
                                 ", larger than the 640x480 screen: the player shows its top "
                                 "left 640x480");
    }
    // Adds something just for an item whose palette other screens draw with; for the rest
    // PaletteNeeds is empty and so is the result.
    const Findings needs = ReviewPaletteNeeds(item, dac);
    f.problems.insert(f.problems.end(), needs.problems.begin(), needs.problems.end());
    f.warnings.insert(f.warnings.end(), needs.warnings.begin(), needs.warnings.end());
}

void ReviewScreenImage(int item, std::span<const std::uint8_t> bytes, Findings& f) {
    ScreenImage image;
    std::string error;
    // The player copies the header's count of bytes: fewer than the slot
    // holds leave the rest of the screen as it was.
    const std::size_t count =
        bytes.size() >= kScreenImageHeader ? std::size_t(bytes[5] | bytes[6] << 8) : 0;
    std::vector<std::uint8_t> counted;
    std::span<const std::uint8_t> read = bytes;
    // The count is stored low byte first, so bytes 0x00 and 0xFA give 0xFA00, that is 64,000.
    // Anything after header and count is cut off before decoding, because the player would not
    // copy it either. An item shorter than its count is passed on whole, and ReadScreenImage
    // decides about it.
    if (bytes.size() >= kScreenImageHeader && kScreenImageHeader + count < bytes.size()) {
        counted.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kScreenImageHeader + count));
        read = counted;
    }
    if (!ReadScreenImage(read, image, error)) {
        f.problems.push_back("screen image: " + error + "; " + ScreenOf(item) +
                             " shows no picture");
        return;
    }
    if (image.pixels.size() < kScreenImageBytes)
        f.warnings.push_back("screen image of " +
                             Grouped(static_cast<long long>(image.pixels.size())) +
                             " pixel bytes, a 320x200 screen has 64,000: the player draws the "
                             "first " + Grouped(static_cast<long long>(image.pixels.size())) +
                             " pixels and leaves the rest of the screen as it was");
    else if (image.pixels.size() > kScreenImageBytes)
        f.warnings.push_back("screen image of " +
                             Grouped(static_cast<long long>(image.pixels.size())) +
                             " pixel bytes, a 320x200 screen has 64,000: the player leaves out "
                             "the bytes beyond the screen");
    // Only item 5 is loaded at the address in its header; any segment and
    // offset that name the start of the frame buffer will do.
    const long start = long(image.segment) * 16 + image.offset - 0xA0000L;
    // A real-mode address is segment * 16 + offset, so different pairs can name one place:
    // A000:0000 and 9FFF:0010 both give 0xA0000 and a start of 0. A001:0000 gives 16, and an
    // address below the frame buffer gives a negative start.
    if (item == 5 && start != 0) {
        char where[32];
        std::snprintf(where, sizeof where, "%04X:%04X", image.segment, image.offset);
        // A start inside the frame buffer shifts the picture, while a negative one, or one at or
        // past the end of the 320x200 pixels, is refused by the musicdisk. The two cases therefore
        // get different messages.
        if (start > 0 && start < kScreenImageBytes)
            f.problems.push_back(std::string("screen image loads at ") + where + ", " +
                                 std::to_string(start) +
                                 " bytes into the frame buffer, not at A000:0000");
        else
            f.problems.push_back(std::string("screen image loads at ") + where +
                                 ", outside the 320x200 frame buffer; the musicdisk refuses it");
    }
}

// The item holds several driver images one after another at fixed offsets, with no lengths stored
// in the table used here. The length of each image is worked out from where the next one starts.
void CheckDrivers(std::span<const std::uint8_t> bytes, std::vector<std::string>& problems) {
    for (int row = 1; row <= kDriverCardCount; ++row) {
        const std::size_t at = static_cast<std::size_t>(kDriverOffsets[row]);
        // The end is the smallest offset greater than this one, or the end of the item for the
        // image that lies last. The inner loop looks at the whole table, so the offsets need not
        // be in ascending order: with offsets 0, 900 and 400, the image at 0 ends at 400.
        std::size_t end = bytes.size();
        for (int other = 1; other <= kDriverCardCount; ++other) {
            const std::size_t o = static_cast<std::size_t>(kDriverOffsets[other]);
            if (o > at && o < end) end = o;
        }
        const std::string where =
            "driver image at offset " + std::to_string(at) + " (" + kDriverCards[row].name + ")";
        // Has to come before subspan, which is undefined for a start beyond the span. A shortened
        // item reaches this point, since ReviewItem goes on after finding too few bytes, and the
        // images before the cut are still checked.
        if (at >= bytes.size()) {
            problems.push_back(where + ": beyond the end of the item");
            continue;
        }
        DriverImageInfo info;
        std::string error;
        if (!ReadDriverImage(bytes.subspan(at, end - at), info, error))
            problems.push_back(where + ": " + error);
        else if (info.cardRow != row)
            problems.push_back(where + ": the image is for " + info.name);
    }
}

}  // namespace

std::string Grouped(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    // Commas go in from the right, so the positions still to come are not moved by those already
    // inserted. For 1234567 the first goes in at 4 and the next at 1, giving 1,234,567. The loop
    // stops at i = 0, so 123 gets no leading comma.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return value < 0 ? "-" + digits : digits;
}

std::string ItemName(int item) {
    // A number outside 1 to kItemCount gets a plain name, so this can be called with an unchecked
    // number. ReviewItem has no such test.
    if (item < 1 || item > kItemCount) return "item " + std::to_string(item);
    return "item " + std::to_string(item) + " (" + kArchiveItems[item].use + ")";
}

// Looks at each colour the way the program will come to it, by fixed entry or by search, and notes
// the entry it ends up at. The second loop then compares those entries for colours that are drawn
// on one another.
Findings ReviewPaletteNeeds(int item, const Palette& dac) {
    Findings f;
    const std::vector<demo::PaletteNeed> needs = demo::PaletteNeeds(item);
    // Runs parallel to needs, and PaletteContrasts gives its pairs as indices into the same list.
    // The order of the needs therefore has to stay in step with those pairs.
    std::vector<int> found(needs.size(), -1);
    for (std::size_t i = 0; i < needs.size(); ++i) {
        const demo::PaletteNeed& n = needs[i];
        const std::string wanted = std::string(n.what) + " " + Triple(n.r, n.g, n.b);
        // The program uses a fixed entry without searching, so the colour must match exactly
        // there; the same colour elsewhere in the palette does not help, and a near miss is a
        // problem rather than a warning.
        if (n.entry >= 0) {
            const int e = n.entry;
            found[i] = e;
            if (dac[3 * e] != n.r || dac[3 * e + 1] != n.g || dac[3 * e + 2] != n.b)
                f.problems.push_back("palette entry " + std::to_string(e) + " is " +
                                     Triple(dac[3 * e], dac[3 * e + 1], dac[3 * e + 2]) +
                                     ", not " + wanted + ": " + n.screens + " will look wrong");
            continue;
        }
        // The search may settle for a near colour. If (0,0,42) is wanted and the entry found holds
        // (0,2,40), the differences stay within 15, so the result is a warning that names the
        // substitute.
        const int e = demo::ProgramFindColour(dac, n.r, n.g, n.b);
        found[i] = e;
        const int r = dac[3 * e], g = dac[3 * e + 1], b = dac[3 * e + 2];
        // FindColour answers colour 0 when nothing lies within 15 in every component.
        if (std::abs(r - n.r) > 15 || std::abs(g - n.g) > 15 || std::abs(b - n.b) > 15)
            f.problems.push_back("the palette has no colour near " + wanted + ": " + n.screens +
                                 " will draw it in colour 0 " + Triple(r, g, b));
        else if (r != n.r || g != n.g || b != n.b)
            f.warnings.push_back("the palette has no entry of exactly " + wanted + ": " +
                                 n.screens + " will draw it as entry " + std::to_string(e) + " " +
                                 Triple(r, g, b));
    }
    // The entries are compared, not their colours. Two needs can each be met closely enough and
    // still land on one entry in a palette with few colours, and then text and background, for
    // example, are drawn in the same colour.
    for (const auto& [a, b] : demo::PaletteContrasts(item))
        if (found[a] == found[b] && found[a] >= 0)
            f.problems.push_back(std::string(needs[a].what) + " and " + needs[b].what +
                                 " are found as one entry (" + std::to_string(found[a]) + "): " +
                                 needs[b].screens + " will draw the one on the other unseen");
    return f;
}

// The item number must be a valid index into kArchiveItems. Findings come in the order of the
// checks, size first, so that the first problem tells of a wrong length before any trouble that
// follows from it.
Findings ReviewItem(int item, std::span<const std::uint8_t> bytes) {
    Findings f;
    const ArchiveItem& it = kArchiveItems[item];
    if (bytes.size() != static_cast<std::size_t>(it.length)) {
        f.problems.push_back(Grouped(static_cast<long long>(bytes.size())) +
                             " bytes, the slot holds " + Grouped(it.length));
        // With too many bytes the review ends here. With too few it goes on, so that the maker
        // also learns which screen or driver suffers from the missing part.
        if (bytes.size() > static_cast<std::size_t>(it.length)) return f;
    }
    switch (it.kind) {
        case ItemKind::Pcx:
            ReviewPcx(item, bytes, f);
            break;
        case ItemKind::ScreenImage:
            ReviewScreenImage(item, bytes, f);
            break;
        case ItemKind::Palette: {
            Palette palette;
            std::string error;
            // Checks that the palette can be read and nothing else; its colours are not compared
            // with what the screens need.
            if (!ReadPalette(bytes, palette, error))
                f.problems.push_back("palette: " + error + "; " + ScreenOf(item) +
                                     " will show in wrong colours");
            break;
        }
        case ItemKind::DriverCollection:
            CheckDrivers(bytes, f.problems);
            break;
        case ItemKind::EntryText: {
            Findings t = ReviewEntryText(ParseEntryText(bytes));
            f.problems.insert(f.problems.end(), t.problems.begin(), t.problems.end());
            f.warnings.insert(f.warnings.end(), t.warnings.begin(), t.warnings.end());
            break;
        }
        case ItemKind::Spare:
            break;
    }
    return f;
}

// Drops the warnings, so an empty result means that no problem was found, not that the player will
// show the item as its maker expects.
std::vector<std::string> CheckItem(int item, std::span<const std::uint8_t> bytes) {
    return ReviewItem(item, bytes).problems;
}

std::vector<std::string> CheckEntryText(const EntryText& text) {
    return ReviewEntryText(text).problems;
}

// Works on a text that ParseEntryText has already split into songs, lines passed over and an
// optional last line. Problems are listed in that grouping rather than strictly by line number,
// and each message carries its own line number.
Findings ReviewEntryText(const EntryText& text) {
    Findings f;
    std::vector<std::string>& problems = f.problems;
    auto at = [](int line) { return "entry text line " + std::to_string(line) + ": "; };
    for (const EntryTextLine& l : text.passedOver)
        if (!Blank(l.text))
            problems.push_back(
                at(l.line) + Quoted(l.text) +
                " stands where a song should start with \"!\"; the musicdisk passes over it");
    // The last line is kept apart because a song takes at least two lines, name and caption. A "!"
    // there begins a song that cannot be completed, whereas other text is simply passed over,
    // hence two messages.
    if (text.lastLine && !Blank(text.lastLine->text)) {
        if (text.lastLine->text[0] == '!')
            problems.push_back(
                at(text.lastLine->line) +
                "the last line starts a song, but a song needs a caption line after it");
        else
            problems.push_back(
                at(text.lastLine->line) + Quoted(text.lastLine->text) +
                " stands where a song should start with \"!\"; the musicdisk passes over it");
    }
    if (text.songs.empty()) problems.push_back("the entry text names no songs");
    // The list counts from 0, so songs[kMaxSongs] is the first song that no longer fits, and its
    // line is where the menu stops. The size test makes sure that this element exists.
    if (text.songs.size() > static_cast<std::size_t>(kMaxSongs))
        problems.push_back("the entry text names " + std::to_string(text.songs.size()) +
                           " songs; the menu holds " + std::to_string(kMaxSongs) +
                           ", the songs from line " + std::to_string(text.songs[kMaxSongs].line) +
                           " on are left out");
    // Songs beyond the menu's limit are reviewed too, so their names and captions are reported
    // along with the rest.
    for (const EntrySong& s : text.songs) {
        const std::string where = at(s.line) + "song \"" + s.module + "\" ";
        const std::string name = quilvan::ModuleNameProblem(s.module);
        if (!name.empty()) problems.push_back(where + name);
        // A caption of nothing but spaces is a problem, since its song cannot be chosen. An
        // overlong one is just a warning, because the player still draws it. Its length is
        // measured untrimmed.
        if (Trimmed(s.caption).empty())
            problems.push_back(where + "has a blank caption, so it can never be chosen");
        else if (s.caption.size() > static_cast<std::size_t>(kMaxCaptionLength))
            f.warnings.push_back(where + "has a caption of " + std::to_string(s.caption.size()) +
                                 " characters; the menu box holds " +
                                 std::to_string(kMaxCaptionLength) +
                                 ": the player draws the rest over the backdrop beside the box");
        const std::vector<std::string> lines = InfoLines(s.info);
        // The messages count information lines from 1 within the song, not from the top of the
        // entry text. The extra words about continuing on the next row appear from a length of 40
        // on.
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].size() > static_cast<std::size_t>(kMaxInfoLineLength))
                f.warnings.push_back(
                    where + "has information line " + std::to_string(i + 1) + " of " +
                    std::to_string(lines[i].size()) + " characters; the window holds " +
                    std::to_string(kMaxInfoLineLength) +
                    ": the player draws the rest over the window's right frame in 640x480 and "
                    "over the backdrop in 320x200" +
                    (lines[i].size() > 39 ? ", where from the 40th character on it continues "
                                            "on the next row"
                                          : ""));
    }
    return f;
}

// Returns the bytes, which may be none at all for an empty file, or nullopt with problem set. The
// problem is worded to follow the file's name, as in "is missing". On success problem is left as
// it was.
std::optional<std::vector<std::uint8_t>> ReadModuleFile(const std::filesystem::path& dir,
                                                        const std::string& name,
                                                        std::string& problem) {
    const std::filesystem::path path = dir / native::PathFromUtf8(FindFileName(dir, name).name);
    std::error_code ec;
    // Tested apart from the read so that a missing file and one that cannot be read get different
    // messages.
    if (!std::filesystem::exists(path, ec)) {
        problem = "is missing";
        return std::nullopt;
    }
    // No more than the sound kit would take, and never from a pipe or a device.
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadRegularFile(path, static_cast<std::size_t>(kMaxModuleBytes), bytes, error)) {
        problem = "cannot be read (" + error + ")";
        return std::nullopt;
    }
    return bytes;
}

std::string ModuleFormat(std::span<const std::uint8_t> bytes) {
    // An empty span may have a null data pointer, so it is answered before libxmp is asked.
    if (bytes.empty()) return "";
    // Tests the format without loading the module, so a name here does not promise that the module
    // loads; CheckModule does the full load.
    xmp_test_info info{};
    if (xmp_test_module_from_memory(bytes.data(), static_cast<long>(bytes.size()), &info) != 0)
        return "";
    return info.type;
}

// Goes from cheap checks to costly ones: file, emptiness, GDM header, load in libxmp, channels. Up
// to the load, a failure ends the check with a single problem.
std::vector<std::string> CheckModule(const std::filesystem::path& dir, const std::string& name) {
    std::vector<std::string> problems;
    std::string unreadable;
    const auto file = ReadModuleFile(dir, name, unreadable);
    if (!file) {
        problems.push_back(unreadable);
        return problems;
    }
    const std::vector<std::uint8_t>& bytes = *file;
    if (bytes.empty()) {
        problems.push_back("is empty");
        return problems;
    }
    // The sound kit plays whatever libxmp plays; a GDM brings its own header,
    // any other format gets one made from the loaded module.
    const bool gdm = HasGdmSignature(bytes);
    demo::GdmHeaderInfo header;
    // Only a file with the GDM signature is held to this. It runs before the library is involved,
    // and header is used further down just in the GDM case, where it has been filled in.
    if (gdm && !demo::ReadGdmHeader(bytes, header)) {
        problems.push_back("has a damaged GDM header (parts of the module lie outside the file)");
        return problems;
    }
    xmp_context ctx = xmp_create_context();
    const int loaded =
        xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size()));
    if (loaded != 0) {
        // libxmp returns its error codes negated. The format error gets a message of its own, but
        // not for a GDM: its signature was recognised, so calling it an unknown format would
        // mislead.
        if (!gdm && loaded == -XMP_ERROR_FORMAT)
            problems.push_back("is not a module the player knows (GDM, MOD, S3M, XM, IT or another "
                               "format that libxmp reads)");
        else
            problems.push_back("does not load in the player (libxmp error " +
                               std::to_string(-loaded) + ")");
        // The load failed, so there is no module to release; the context still has to be freed on
        // this path.
        xmp_free_context(ctx);
        return problems;
    }
    xmp_module_info mi;
    xmp_get_module_info(ctx, &mi);
    const int playerChannels = mi.mod ? mi.mod->chn : 0;
    int used = 0;
    // Counts the channels the mixer would start with. A GDM states them in its own panning map;
    // for other formats the header is built from the loaded module and the entries not marked
    // unused are counted, each comparison adding 0 or 1.
    if (gdm) {
        used = header.UsedChannels();
    } else if (mi.mod) {
        ChannelMap map = IdentityChannels();
        const ModuleHeaderBytes made = HeaderFromModule(*mi.mod, map);
        for (int i = 0; i < kPanningMapSize; ++i) used += made[kPanningMapAt + i] != kChannelUnused;
    }
    // mi.mod points to data owned by the context, so the counts had to be taken before this. From
    // here on just the plain numbers are used.
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    // No channel at all is reported first and alone. The comparison with the player's count
    // applies to a GDM, whose map comes from the file: a map marking 4 channels for a module with
    // 8 is a problem.
    if (used == 0)
        problems.push_back(gdm ? "has a panning map that marks no channel, so the mixer would start "
                                 "with none"
                               : "has no channel with any note in it, so the mixer would start with none");
    else if (gdm && used != playerChannels)
        problems.push_back("has a panning map that marks " + std::to_string(used) +
                           " channels, but the player finds " + std::to_string(playerChannels));
    return problems;
}

std::vector<std::string> MenuWarnings(const EntryText& text) {
    std::vector<std::string> warnings;
    // Songs beyond kMaxSongs are left out of the menu, so they must not push the command rows
    // further down in this calculation.
    const int songs = static_cast<int>(std::min<std::size_t>(text.songs.size(), kMaxSongs));
    const int entries = songs + kCommandEntries;
    // The 640x480 play menu puts row i at y = 243 + 14 i (the 8x14 font); a
    // row that starts below line 479 is drawn off the screen, where the
    // pointer cannot go. Only F10 and Esc end the program then.
    auto offScreen = [](int row) { return kHighMenuFirstRowBase + row * kHighMenuRowHeight > 479; };
    // Rows as the 640x480 menu numbers them. With 10 songs there are 17 entries: Quit in row 17
    // starts at 481, off the screen, and pause in row 15 at 453, still on it. With 12 songs pause
    // moves to row 17 and is lost too.
    const int quit = entries, pause = entries - 2;
    // Pause stands above Quit, so when it is off the screen Quit is as well. Testing it first
    // gives one warning that covers both.
    if (offScreen(pause))
        warnings.push_back("with " + std::to_string(songs) +
                           " songs the pause and Quit rows of the 640x480 menu lie below the "
                           "screen, where the pointer cannot reach them (up to 11 songs keep the "
                           "pause row, up to 9 the Quit row)");
    else if (offScreen(quit))
        warnings.push_back("with " + std::to_string(songs) +
                           " songs the Quit row of the 640x480 menu lies below the screen, where "
                           "the pointer cannot reach it (up to 9 songs keep it); F10 still quits");
    // The 320x200 Play Menu has 8-line labels from the top; from entry 17 on
    // they stand in the information window and are drawn over by it.
    if (entries >= kLowMenuFirstHiddenEntry)
        warnings.push_back("with " + std::to_string(songs) + " songs the 320x200 Play Menu has " +
                           std::to_string(entries) + " entries: the labels of entries " +
                           std::to_string(kLowMenuFirstHiddenEntry) + " to " + std::to_string(entries) +
                           " lie over the information window, which draws over them (up to 9 "
                           "songs keep them clear)");
    return warnings;
}

}  // namespace quilvan::disk
