#pragma once
// The item table of QUILVAN.DAT: 19 items back to back at fixed offsets, no
// header. The program, the disk tool and the tests all use this one table.

#include <array>
#include <cstdint>

#include "platform/driver_image.h"

namespace quilvan {

enum class ItemKind {
    Pcx,               // ZSoft PCX 5, RLE, 8 bits, 256-colour palette block at the end
    Spare,             // read by nothing; present so that the later offsets hold
    ScreenImage,       // 7-byte header, then 64,000 pixels of a 320x200 screen
    Palette,           // 768 bytes: red, green, blue (0..63) of colours 0..255
    DriverCollection,  // the six sound-device driver images
    EntryText,         // the songs, their captions and information lines
};

struct ArchiveItem {
    std::int32_t offset;
    std::int32_t length;
    ItemKind kind;
    const char* use;
};

constexpr int kItemCount = 19;
constexpr std::int32_t kArchiveSize = 718509;

// Indexed by item number; entry 0 is unused.
constexpr std::array<ArchiveItem, kItemCount + 1> kArchiveItems = {{
    {0, 0, ItemKind::Spare, ""},
    {0, 7646, ItemKind::Pcx, "opening animation tiles, 640x480"},
    {7646, 6906, ItemKind::Spare, "not shown"},
    {14552, 64007, ItemKind::ScreenImage, "sound-card screen, 320x200"},
    {78559, 768, ItemKind::Palette, "palette of item 3"},
    {79327, 64007, ItemKind::ScreenImage, "Play Menu backdrop, 320x200"},
    {143334, 94846, ItemKind::Pcx, "main-screen backdrop, 640x480"},
    {238180, 67274, ItemKind::DriverCollection, "sound-driver collection"},
    {305454, 66626, ItemKind::Pcx, "first title picture, 640x480"},
    {372080, 38581, ItemKind::Pcx, "second title picture, 640x480"},
    {410661, 45063, ItemKind::Pcx, "farewell picture, 640x480"},
    {455724, 64007, ItemKind::ScreenImage, "farewell picture, 320x200"},
    {519731, 768, ItemKind::Palette, "palette of item 11"},
    {520499, 64007, ItemKind::ScreenImage, "first title picture, 320x200"},
    {584506, 768, ItemKind::Palette, "palette of item 13"},
    {585274, 64007, ItemKind::ScreenImage, "second title picture, 320x200"},
    {649281, 768, ItemKind::Palette, "palette of item 15"},
    {650049, 64007, ItemKind::ScreenImage, "F2 picture, 320x200"},
    {714056, 768, ItemKind::Palette, "palette of item 17"},
    {714824, 3685, ItemKind::EntryText, "information text"},
}};

// The screen image's header: tag, load segment, load offset, byte count.
constexpr int kScreenImageHeader = 7;
constexpr int kScreenImageBytes = 64000;
constexpr std::uint8_t kScreenImageTag = 0xFD;
constexpr std::uint16_t kFrameBufferSegment = 0xA000;

// The driver images inside the collection (item 7) lie at kDriverOffsets.

// How ExtractItem copies an item of this length: whole 768-byte blocks, then single bytes.
struct CopyPlan {
    int blocks = 0;
    int tail = 0;
};
CopyPlan PlanCopy(std::int32_t length);

}  // namespace quilvan
