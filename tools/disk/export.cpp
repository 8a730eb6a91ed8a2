// export: every item as its own file, and every picture also as a PNG.
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "archive/formats.h"
#include "archive/items.h"
#include "demo/disk.h"
#include "demo/disk_checks.h"
#include "demo/disk_program.h"
#include "disk/scratch.h"
#include "disk/tool.h"
#include "platform/native_file.h"
#include "platform/pcx.h"
#include "platform/png.h"

namespace quilvan::disk {
namespace {

// Splits a data file into one file per item and writes decodable pictures as indexed PNGs, instead
// of the raw item or, when raw is set, beside it. ExportCommand works in a staged directory and
// commits it after the last item, so an error midway returns before the commit. Problems with
// single items are printed and raise the result without stopping the loop. The inPng table ties a
// screen image to the palette item after it, so items must be visited in ascending order.
std::string Number(int item) {
    char name[8];
    std::snprintf(name, sizeof name, "%02d", item);
    return name;
}

// The source holds three bytes per colour in a row, so the second component of colour 2 is byte 3
// * 2 + 1 = 7.
RgbPalette Widened(const Palette& dac) {
    RgbPalette p;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) p.colours[i][c] = Widen6(dac[3 * i + c]);
    return p;
}

}  // namespace

int ExportCommand(const std::filesystem::path& file, const std::filesystem::path& dir, bool raw) {
    std::string error;
    const auto bytes = ReadWholeFile(file, error);
    if (!bytes) {
        Fail(native::Utf8Of(file) + ": cannot read: " + error);
        return kFailed;
    }
    // Optional because the constructor may throw, while the object has to outlive this try block
    // up to the commit.
    std::optional<StagedDirectory> staged;
    try {
        staged.emplace(dir);
    } catch (const std::runtime_error& e) {
        Fail(e.what());
        return kFailed;
    }
    const std::filesystem::path out = staged->path();
    int result = kOk;
    auto problem = [&](int item, const std::string& what) {
        std::printf("%s: %s: %s\n", Shown(file).c_str(), ItemName(item).c_str(), Shown(what).c_str());
        // Taking the maximum keeps a worse result from being lowered by a later, milder one.
        result = std::max(result, kProblems);
    };
    // A view into bytes, not a copy. Call present first: a subspan beyond the end is undefined.
    auto item = [&](int i) {
        const ArchiveItem& it = kArchiveItems[i];
        return std::span<const std::uint8_t>(*bytes).subspan(it.offset, it.length);
    };
    auto present = [&](int i) {
        return bytes->size() >=
               static_cast<std::size_t>(kArchiveItems[i].offset + kArchiveItems[i].length);
    };
    // An item that became a PNG needs no file of its own: two files for one
    // item would leave the maker guessing which one build takes.
    std::array<bool, kItemCount + 2> inPng{};
    auto png = [&](int i, int w, int h, const std::vector<std::uint8_t>& pixels,
                   const Palette& dac) {
        const std::string e = WriteIndexedPng(native::Utf8Of(out / native::PathFromUtf8(Number(i) + ".png")), w, h,
                                              pixels.data(), Widened(dac), {file});
        // Thrown so that a failed PNG takes the same way out as a failed raw write: no commit, and
        // kFailed.
        if (!e.empty()) throw std::runtime_error(e);
        inPng[i] = true;
        // A PNG carries the colours too, so the palette item after it needs no file. Item 5 is
        // drawn under the program's ramp palette, so the item after it keeps its own file.
        if (kArchiveItems[i].kind == ItemKind::ScreenImage && i != 5) inPng[i + 1] = true;
    };
    try {
        for (int i = 1; i <= kItemCount; ++i) {
            if (!present(i)) {
                problem(i, "missing: the file ends before the item does");
                continue;
            }
            const std::span<const std::uint8_t> b = item(i);
            const ItemKind kind = kArchiveItems[i].kind;
            PcxImage pcx;
            std::string pcxError;
            const bool isPcx =
                (kind == ItemKind::Pcx || kind == ItemKind::Spare) && DecodePcx(b, pcx, pcxError);
            // A spare item that holds a PCX is named .pcx, which makes build lay it out as one
            // again.
            const std::string ext = kind == ItemKind::Spare && isPcx ? "pcx" : ItemExtension(i);
            for (const std::string& p : CheckItem(i, b)) problem(i, p);
            // Reads inPng at the time of the call, so png has to run before it; called earlier, it
            // would write a raw file beside the PNG.
            auto rawFile = [&, i, b, ext] {
                if (raw || !inPng[i])
                    demo::WriteFileAtomically(out / native::PathFromUtf8(Number(i) + "." + ext), b, {file});
            };
            if (kind == ItemKind::Palette) {
                rawFile();  // its screen image, just before it, has said whether it is in a PNG
                continue;
            }

            if (kind == ItemKind::Pcx || (kind == ItemKind::Spare && isPcx)) {
                if (isPcx && pcx.hasPalette)
                    png(i, pcx.width, pcx.height, pcx.pixels, PcxPaletteToDac(pcx.palette));
                rawFile();
            } else if (kind == ItemKind::ScreenImage) {
                ScreenImage image;
                if (!ReadScreenImage(b, image, error) || image.pixels.size() != kScreenImageBytes) {
                    rawFile();
                    continue;
                }
                Palette dac{};
                if (i == 5) {
                    // The Play Menu draws its backdrop under the ramp palette.
                    dac = demo::ProgramRampPalette();
                } else if (!present(i + 1) || !ReadPalette(item(i + 1), dac, error)) {
                    // Without colours no PNG can be made, so the pixels are kept as a raw item
                    // file.
                    problem(i, "no PNG: its palette, item " + std::to_string(i + 1) +
                                   ", is not usable");
                    rawFile();
                    continue;
                }
                png(i, 320, 200, image.pixels, dac);
                rawFile();
            } else {
                rawFile();
            }
        }
        staged->Commit({file});
    } catch (const std::runtime_error& e) {
        Fail(e.what());
        return kFailed;
    }
    // Checked after the commit: a file of the wrong size is still exported as far as its items go,
    // and the result tells of it.
    if (bytes->size() != static_cast<std::size_t>(kArchiveSize)) {
        std::printf("%s: %s bytes, a data file has %s\n", Shown(file).c_str(),
                    Grouped(static_cast<long long>(bytes->size())).c_str(),
                    Grouped(kArchiveSize).c_str());
        result = std::max(result, kProblems);
    }
    return result;
}

}  // namespace quilvan::disk
