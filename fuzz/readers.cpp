/*
 * Keeps one constant table of fuzzed readers and serves it whole or by name. Both results point
 * into that table, so they stay valid while the program runs and must not be freed.
 */
#include "readers.h"

#include <array>

#include "archive/items.h"

namespace quilvan::fuzz {

namespace {
const std::array<Reader, 6> kReaders = {{
    {"pcx", FuzzPcx, PcxSeeds, 128 * 1024},
    {"screen_image", FuzzScreenImage, ScreenImageSeeds, 70 * 1024},
    {"entry_text", FuzzEntryText, EntryTextSeeds, 16 * 1024},
    {"archive", FuzzArchive, ArchiveSeeds, kArchiveSize + 4096},
    {"driver", FuzzDriver, DriverSeeds, 4096},
    {"module", FuzzModule, ModuleSeeds, 256 * 1024},
}};
}  // namespace

std::span<const Reader> Readers() {
    return kReaders;
}

const Reader* FindReader(std::string_view name) {
    for (const Reader& r : kReaders)
        if (name == r.name) return &r;
    return nullptr;
}

}  // namespace quilvan::fuzz
