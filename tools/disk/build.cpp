// build: a data file from a folder of item files, each padded to its slot.
#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "archive/formats.h"
#include "archive/items.h"
#include "demo/disk.h"
#include "demo/disk_checks.h"
#include "disk/tool.h"
#include "platform/pcx.h"
#include "platform/png.h"

namespace quilvan::disk {
namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Source {
    std::filesystem::path path;
    std::string ext;  // lower case, without the dot
};

// What one item is made from, or why it cannot be made.
struct Made {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> problems;
    std::optional<Palette> palette;  // a screen image's colours, when it came from a PNG
};

std::string TooLarge(std::size_t size, int item) {
    return Grouped(static_cast<long long>(size)) + " bytes, the slot holds " +
           Grouped(kArchiveItems[item].length);
}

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
    const std::size_t need = image.dataEnd + kPcxPaletteBlock;
    if (need > slot) {
        m.problems.push_back("the PCX needs " + TooLarge(need, item));
        return;
    }
    m.bytes.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(image.dataEnd));
    m.bytes.resize(slot - kPcxPaletteBlock, 0);
    m.bytes.insert(m.bytes.end(), file.end() - kPcxPaletteBlock, file.end());
}

void FromPng(const std::filesystem::path& path, int item, Made& m) {
    PngImage png;
    const std::string error = ReadPng(path.string(), png);
    if (!error.empty()) {
        m.problems.push_back("PNG: " + error);
        return;
    }
    if (!png.indexed) {
        m.problems.push_back(
            "PNG: not an indexed (palette) picture; convert it to 256 colours first");
        return;
    }
    Palette six{};
    std::array<std::uint8_t, 768> eight{};
    for (int i = 0; i < png.palette.count && i < 256; ++i)
        for (int c = 0; c < 3; ++c) {
            eight[3 * i + c] = png.palette.colours[i][c];
            six[3 * i + c] = static_cast<std::uint8_t>(png.palette.colours[i][c] >> 2);
        }
    const std::string size = std::to_string(png.width) + "x" + std::to_string(png.height);
    if (kArchiveItems[item].kind == ItemKind::ScreenImage) {
        if (png.width != 320 || png.height != 200) {
            m.problems.push_back("PNG of " + size + ", a screen image is 320x200");
            return;
        }
        m.bytes = demo::ScreenImageItem([&] {
            demo::Canvas c(320, 200);
            c.pixels = png.pixels;
            return c;
        }());
        // The Play Menu backdrop is shown under the ramp palette, whatever the PNG's colours.
        if (item != 5) m.palette = six;
        return;
    }
    PcxImage image;
    image.width = png.width;
    image.height = png.height;
    image.pixels = png.pixels;
    image.hasPalette = true;
    // The musicdisk takes a palette block with no value above 63 for six-bit
    // colours: a dark picture keeps its looks only when written that way.
    const bool dark =
        std::all_of(eight.begin(), eight.end(), [](std::uint8_t v) { return v <= 63; });
    for (std::size_t i = 0; i < 768; ++i) image.palette[i] = dark ? six[i] : eight[i];
    const std::size_t slot = static_cast<std::size_t>(kArchiveItems[item].length);
    std::vector<std::uint8_t> bytes = EncodePcx(image, slot);
    if (bytes.size() > slot) {
        m.problems.push_back("as a PCX it needs " + TooLarge(bytes.size(), item));
        return;
    }
    m.bytes = std::move(bytes);
}

void FromRaw(const std::vector<std::uint8_t>& file, int item, const std::string& ext, Made& m) {
    const std::size_t slot = static_cast<std::size_t>(kArchiveItems[item].length);
    switch (kArchiveItems[item].kind) {
        case ItemKind::Pcx:
            PcxFromFile(file, item, m);
            return;
        case ItemKind::Spare:
            if (ext == "pcx") {
                PcxFromFile(file, item, m);
                return;
            }
            break;
        case ItemKind::EntryText:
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

std::string Number(int item) {
    char name[8];
    std::snprintf(name, sizeof name, "%02d", item);
    return name;
}

}  // namespace

int BuildCommand(const std::filesystem::path& source, const std::filesystem::path& out) {
    std::error_code ec;
    if (!std::filesystem::is_directory(source, ec)) {
        Fail(source.string() + ": not a directory");
        return kFailed;
    }
    // Item files by number: "06.pcx", "06.png", ...
    std::map<int, std::vector<Source>> files;
    for (const auto& e : std::filesystem::directory_iterator(source, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() < 4 || name[2] != '.' ||
            !std::isdigit(static_cast<unsigned char>(name[0])) ||
            !std::isdigit(static_cast<unsigned char>(name[1])))
            continue;
        const int item = (name[0] - '0') * 10 + (name[1] - '0');
        if (item >= 1 && item <= kItemCount)
            files[item].push_back({e.path(), Lower(name.substr(3))});
    }
    if (ec) {
        Fail(source.string() + ": cannot read the directory: " + ec.message());
        return kFailed;
    }

    int problems = 0;
    auto report = [&](const std::filesystem::path& path, int item, const std::string& what) {
        std::printf("%s: %s: %s\n", path.string().c_str(), ItemName(item).c_str(), what.c_str());
        ++problems;
    };
    std::vector<std::uint8_t> data;
    data.reserve(kArchiveSize);
    std::optional<Palette> pngPalette;  // from the screen image just before a palette item
    for (int item = 1; item <= kItemCount; ++item) {
        const ItemKind kind = kArchiveItems[item].kind;
        const bool picture =
            kind == ItemKind::Pcx || kind == ItemKind::ScreenImage || kind == ItemKind::Spare;
        std::vector<Source> raw, png;
        for (const Source& s : files[item]) {
            if (picture && s.ext == "png")
                png.push_back(s);
            else if (s.ext == ItemExtension(item) || (kind == ItemKind::Spare && s.ext == "pcx"))
                raw.push_back(s);
        }
        const std::vector<Source>& chosen = raw.empty() ? png : raw;
        Made m;
        std::filesystem::path from = source / (Number(item) + "." + ItemExtension(item));
        if (chosen.size() > 1) {
            report(chosen[0].path, item,
                   "more than one file for this item (" + chosen[1].path.filename().string() +
                       " too); keep one");
        } else if (chosen.empty()) {
            if (kind == ItemKind::Spare) {
                m.bytes.assign(static_cast<std::size_t>(kArchiveItems[item].length), 0);
            } else if (kind == ItemKind::Palette && pngPalette) {
                m.bytes.assign(pngPalette->begin(), pngPalette->end());
            } else {
                report(from, item, "no file for this item");
            }
        } else {
            from = chosen[0].path;
            if (!raw.empty() && !png.empty())
                std::printf("%s: not used, %s is there too\n", png[0].path.string().c_str(),
                            raw[0].path.filename().string().c_str());
            if (chosen[0].ext == "png") {
                FromPng(from, item, m);
            } else {
                std::string error;
                const auto file = ReadWholeFile(from, error);
                if (!file) {
                    Fail(from.string() + ": cannot read: " + error);
                    return kFailed;
                }
                FromRaw(*file, item, chosen[0].ext, m);
            }
        }
        pngPalette = m.palette;
        for (const std::string& p : m.problems) report(from, item, p);
        if (!m.problems.empty() || m.bytes.empty()) {
            data.resize(data.size() + static_cast<std::size_t>(kArchiveItems[item].length), 0);
            continue;
        }
        for (const std::string& p : CheckItem(item, m.bytes)) report(from, item, p);
        // Written all the same: the musicdisk plays such a disk as it is.
        if (kind == ItemKind::EntryText)
            for (const std::string& w : MenuWarnings(ParseEntryText(m.bytes)))
                std::printf("%s: %s: warning: %s\n", from.string().c_str(), ItemName(item).c_str(),
                            w.c_str());
        m.bytes.resize(static_cast<std::size_t>(kArchiveItems[item].length), 0);
        data.insert(data.end(), m.bytes.begin(), m.bytes.end());
    }
    if (problems > 0) {
        std::printf("%s: not written, %d problem%s\n", out.string().c_str(), problems,
                    problems == 1 ? "" : "s");
        return kProblems;
    }
    try {
        demo::WriteFileAtomically(out, data);
    } catch (const std::runtime_error& e) {
        Fail(e.what());
        return kFailed;
    }
    std::printf("%s: %s bytes, 19 items\n", out.string().c_str(),
                Grouped(static_cast<long long>(data.size())).c_str());
    return kOk;
}

}  // namespace quilvan::disk
