// build: a data file from a folder of item files, each padded to its slot.
#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "archive/formats.h"
#include "archive/items.h"
#include "demo/disk.h"
#include "demo/disk_checks.h"
#include "demo/disk_source.h"
#include "disk/tool.h"
#include "platform/native_file.h"
#include "platform/pcx.h"
#include "platform/png.h"
#include "platform/safe_output.h"
#include "platform/text.h"

namespace quilvan::disk {
namespace {

// Turns a folder of numbered item files into one run of archive bytes, in item order, with zeros
// in the place of items that could not be made. BuildData groups the files by number, picks one
// source for each item and passes it to FromPng or FromRaw, which fill a Made with bytes or with
// problems. The result is reviewed, brought to the slot's length and appended. A screen image made
// from a PNG hands its palette to the next item, so items must be handled in ascending order.
// BuildCommand writes the output file when no problem was counted.
struct Source {
    std::filesystem::path path;
    std::string ext;  // lower case, without the dot
};

// What one item is made from, or why it cannot be made.
struct Made {
    // Left empty when the item could not be made; BuildData then fills the slot with zeros.
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> problems;
    std::optional<Palette> palette;  // a screen image's colours, when it came from a PNG
    std::vector<std::string> warnings;
};

std::string TooLarge(std::size_t size, int item) {
    return Grouped(static_cast<long long>(size)) + " bytes, the slot holds " +
           Grouped(kArchiveItems[item].length);
}

// The resize would cut a longer vector without a word, so the caller has to compare the size with
// the slot first, as FromRaw does.
std::vector<std::uint8_t> ZeroPadded(std::vector<std::uint8_t> b, int item) {
    b.resize(static_cast<std::size_t>(kArchiveItems[item].length), 0);
    return b;
}

// A PCX file's own bytes with zeros between its pixel data and its palette block.
void PcxFromFile(const std::vector<std::uint8_t>& file, int item, Made& m) {
    PcxImage image;
    std::string error;
    if (!DecodePcx(file, image, error)) {
        m.problems.push_back("PCX: " + error);
        return;
    }
    if (!image.hasPalette) {
        m.problems.push_back(
            "PCX: no 256-colour palette block (the marker 12 and 768 bytes at the end)");
        return;
    }
    const std::size_t slot = static_cast<std::size_t>(kArchiveItems[item].length);
    // Bytes between the pixel data and the palette block are not counted, so a file larger than
    // the slot can still fit.
    const std::size_t need = image.dataEnd + kPcxPaletteBlock;
    if (need > slot) {
        m.problems.push_back("the PCX needs " + TooLarge(need, item));
        return;
    }
    // With a slot of 10,000 bytes, pixel data ending at 6,000 and a block of 769, bytes 6,000 to
    // 9,230 become zeros and the palette starts at 9,231, ending exactly with the slot. The check
    // above ensures that the resize cannot cut pixel data.
    m.bytes.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(image.dataEnd));
    m.bytes.resize(slot - kPcxPaletteBlock, 0);
    m.bytes.insert(m.bytes.end(), file.end() - kPcxPaletteBlock, file.end());
}

void FromPng(const std::filesystem::path& path, int item, const demo::PictureOptions& options,
             Made& m) {
    PngImage png;
    const std::string error = ReadPng(native::Utf8Of(path), png);
    if (!error.empty()) {
        m.problems.push_back("PNG: " + error);
        return;
    }
    Palette palette{};
    const std::string why = demo::ItemFromPng(item, png, options, m.bytes, palette, m.warnings);
    if (!why.empty()) {
        // Whatever the conversion had already stored is dropped, so a failed item carries a
        // problem and no bytes.
        m.bytes.clear();
        m.problems.push_back(why);
        return;
    }
    // Handed on for a screen image alone, because BuildData writes it into the palette item that
    // follows.
    if (kArchiveItems[item].kind == ItemKind::ScreenImage) m.palette = palette;
}

// Cases that return have settled the item themselves; those that break go on to the shared size
// check and zero padding at the end.
void FromRaw(const std::vector<std::uint8_t>& file, int item, const std::string& ext, Made& m) {
    const std::size_t slot = static_cast<std::size_t>(kArchiveItems[item].length);
    switch (kArchiveItems[item].kind) {
        case ItemKind::Pcx:
            PcxFromFile(file, item, m);
            return;
        case ItemKind::Spare:
            // The extension decides here: a spare item given as .pcx gets its palette moved to the
            // slot's end, while a .bin is taken as plain bytes.
            if (ext == "pcx") {
                PcxFromFile(file, item, m);
                return;
            }
            break;
        case ItemKind::EntryText:
            // A text that is too long leaves the switch so that the shared check below reports it.
            if (file.size() > slot) break;
            m.bytes = file;
            PadEntryText(m.bytes, slot);
            return;
        case ItemKind::ScreenImage:
        case ItemKind::Palette:
            // Fixed sizes: nothing to pad; the format check names a wrong length.
            m.bytes = file;
            return;
        case ItemKind::DriverCollection:
            break;
    }
    if (file.size() > slot) {
        m.problems.push_back(TooLarge(file.size(), item));
        return;
    }
    m.bytes = ZeroPadded(file, item);
}

std::string Number(int item) { return demo::ItemNumber(item); }

// The newer of two files, by their modification times; the first on a tie.
bool Newer(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ea, eb;
    const auto ta = std::filesystem::last_write_time(a, ea);
    const auto tb = std::filesystem::last_write_time(b, eb);
    // A file whose time cannot be read loses to the other; when neither can be read, the second is
    // taken.
    if (ea || eb) return !ea;
    return ta >= tb;
}

}  // namespace

// Returns the number of problems, or -1 when the folder or a chosen file cannot be read, in which
// case Fail has already told the reason and data is incomplete.
int BuildData(const std::filesystem::path& source, const demo::PictureOptions& options,
              std::vector<std::uint8_t>& data) {
    std::error_code ec;
    if (!std::filesystem::is_directory(source, ec)) {
        Fail(native::Utf8Of(source) + ": not a directory");
        return -1;
    }
    // Item files by number: "06.pcx", "06.png", ...
    std::map<int, std::vector<Source>> files;
    for (const auto& e : std::filesystem::directory_iterator(source, ec)) {
        const std::string name = native::Utf8Of(e.path().filename());
        // The length test comes first, so the three indexed characters exist. "06.png" passes;
        // "6.png" and "06." are skipped without a message.
        if (name.size() < 4 || name[2] != '.' ||
            !std::isdigit(static_cast<unsigned char>(name[0])) ||
            !std::isdigit(static_cast<unsigned char>(name[1])))
            continue;
        // "06" gives 6. "00" gives 0 and falls out of the range check below.
        const int item = (name[0] - '0') * 10 + (name[1] - '0');
        if (item >= 1 && item <= kItemCount)
            files[item].push_back({e.path(), AsciiLower(name.substr(3))});
    }
    if (ec) {
        Fail(native::Utf8Of(source) + ": cannot read the directory: " + ec.message());
        return -1;
    }
    // A directory is listed in no fixed order; sorting makes the messages about doubled files the
    // same on every run.
    for (auto& [item, list] : files)
        std::sort(list.begin(), list.end(),
                  [](const Source& a, const Source& b) { return a.path < b.path; });

    int problems = 0;
    // Besides printing, this keeps the line for TakeProblems and raises the count that becomes the
    // return value.
    auto report = [&](const std::filesystem::path& path, int item, const std::string& what) {
        const std::string line = Shown(path) + ": " + ItemName(item) + ": " + Shown(what);
        std::printf("%s\n", line.c_str());
        NoteProblem(line);
        ++problems;
    };
    data.clear();
    data.reserve(kArchiveSize);
    std::optional<Palette> pngPalette;  // from the screen image just before a palette item
    for (int item = 1; item <= kItemCount; ++item) {
        const ItemKind kind = kArchiveItems[item].kind;
        const bool picture =
            kind == ItemKind::Pcx || kind == ItemKind::ScreenImage || kind == ItemKind::Spare;
        // A file with a known number but an extension that fits neither list is ignored, so an
        // item may still be reported as having no file.
        std::vector<Source> raw, png;
        for (const Source& s : files[item]) {
            if (picture && s.ext == "png")
                png.push_back(s);
            else if (s.ext == ItemExtension(item) || (kind == ItemKind::Spare && s.ext == "pcx"))
                raw.push_back(s);
        }
        Made m;
        // Until a source is chosen, messages name the file that would have been expected here,
        // such as "06.pcx".
        std::filesystem::path from = source / native::PathFromUtf8(Number(item) + "." + ItemExtension(item));
        std::optional<Source> chosen;
        // One raw file beside one PNG is not a clash, since their times settle it. Two of the same
        // sort are, for example a spare item's .bin and .pcx.
        const bool twoOfAKind = raw.size() > 1 || png.size() > 1;
        if (twoOfAKind) {
            const std::vector<Source>& twice = raw.size() > 1 ? raw : png;
            report(twice[0].path, item,
                   "more than one file for this item (" + native::Utf8Of(twice[1].path.filename()) +
                       " too); keep one");
        } else if (!raw.empty() && !png.empty()) {
            // An exported item file beside an edited PNG: the one touched last is the
            // maker's latest work.
            const bool pngWins = Newer(png[0].path, raw[0].path);
            // The PNG is passed first, so it wins when both times are equal.
            chosen = pngWins ? png[0] : raw[0];
            const Source& other = pngWins ? raw[0] : png[0];
            std::printf("%s: not used, %s is newer\n", Shown(other.path).c_str(),
                        native::Utf8Of(chosen->path.filename()).c_str());
        } else if (!raw.empty()) {
            chosen = raw[0];
        } else if (!png.empty()) {
            chosen = png[0];
        }
        if (twoOfAKind) {
            // Reported above; the item stays empty.
        } else if (!chosen) {
            // A spare item may be left out: its slot of zeros is not empty, so it goes through the
            // review like the others.
            if (kind == ItemKind::Spare) {
                m.bytes.assign(static_cast<std::size_t>(kArchiveItems[item].length), 0);
            } else if (kind == ItemKind::Palette && pngPalette) {
                m.bytes.assign(pngPalette->begin(), pngPalette->end());
            } else {
                report(from, item, "no file for this item");
            }
        } else if (kind == ItemKind::Palette && pngPalette) {
            // The screen image came from a PNG, which brings its own colours.
            std::printf("%s: not used, the colours of %s come from its PNG\n",
                        Shown(chosen->path).c_str(), ItemName(item - 1).c_str());
            m.bytes.assign(pngPalette->begin(), pngPalette->end());
        } else {
            from = chosen->path;
            if (chosen->ext == "png") {
                FromPng(from, item, options, m);
            } else {
                std::string error;
                const auto file = ReadWholeFile(from, error);
                // An unreadable file ends the whole build, unlike a bad item, which is counted
                // while the loop goes on.
                if (!file) {
                    Fail(native::Utf8Of(from) + ": cannot read: " + error);
                    return -1;
                }
                FromRaw(*file, item, chosen->ext, m);
            }
        }
        // Overwritten on each round, so a palette lasts for exactly one further item. Were it kept
        // longer, a later palette item would get the wrong colours.
        pngPalette = m.palette;
        for (const std::string& w : m.warnings)
            std::printf("%s: %s: %s\n", Shown(from).c_str(), ItemName(item).c_str(), Shown(w).c_str());
        for (const std::string& p : m.problems) report(from, item, p);
        if (!m.problems.empty() || m.bytes.empty()) {
            // The slot is filled even so, which keeps the following items at their offsets and
            // lets the loop report their problems too.
            data.resize(data.size() + static_cast<std::size_t>(kArchiveItems[item].length), 0);
            continue;
        }
        // Warnings are written all the same: the musicdisk plays such an item as it is.
        const Findings found = ReviewItem(item, m.bytes);
        for (const std::string& p : found.problems) report(from, item, p);
        for (const std::string& w : found.warnings)
            std::printf("%s: %s: warning: %s\n", Shown(from).c_str(), ItemName(item).c_str(),
                        Shown(w).c_str());
        // Written all the same: the musicdisk plays such a disk as it is.
        if (kind == ItemKind::EntryText)
            for (const std::string& w : MenuWarnings(ParseEntryText(m.bytes)))
                std::printf("%s: %s: warning: %s\n", native::Utf8Of(from).c_str(), ItemName(item).c_str(),
                            w.c_str());
        m.bytes.resize(static_cast<std::size_t>(kArchiveItems[item].length), 0);
        data.insert(data.end(), m.bytes.begin(), m.bytes.end());
    }
    return problems;
}

int BuildCommand(const std::filesystem::path& source, const std::filesystem::path& out,
                 const demo::PictureOptions& options) {
    // A target that will be refused is refused before the work of building.
    if (const std::string refusal = SafeOutput::Refusal(out, FilesIn(source)); !refusal.empty()) {
        Fail(refusal);
        return kFailed;
    }
    std::vector<std::uint8_t> data;
    const int problems = BuildData(source, options, data);
    if (problems < 0) return kFailed;
    // Nothing is written for a faulty source, and an output file from an earlier build stays as it
    // was.
    if (problems > 0) {
        std::printf("%s: not written, %d problem%s\n", Shown(out).c_str(), problems,
                    problems == 1 ? "" : "s");
        return kProblems;
    }
    try {
        // The data file is never written over one of the files it is made from.
        demo::WriteFileAtomically(out, data, FilesIn(source));
    } catch (const std::runtime_error& e) {
        Fail(e.what());
        return kFailed;
    }
    std::printf("%s: %s bytes, 19 items\n", Shown(out).c_str(),
                Grouped(static_cast<long long>(data.size())).c_str());
    return kOk;
}

}  // namespace quilvan::disk
