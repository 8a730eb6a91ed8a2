#pragma once
// The 158-byte module header the sound kit hands the program, laid out as
// the GDM file header. A GDM module gives its own; any other format libxmp
// plays gets one made from the loaded module, so the program finds the
// channels in use in the panning map whatever the file was.

#include <array>
#include <cstdint>
#include <span>

#include "platform/sound.h"

struct xmp_module;

namespace quilvan {

constexpr int kGdmHeaderSize = 157;
constexpr int kPanningMapAt = 81;
constexpr int kPanningMapSize = 32;
constexpr std::uint8_t kChannelUnused = 255;

// The first signature, "GDM" 0xFE.
bool HasGdmSignature(std::span<const std::uint8_t> file);
// The format id "GMFS" after the title block.
bool HasGdmFormatId(std::span<const std::uint8_t> file);

// The file's own header, padded to the record's size.
ModuleHeaderBytes GdmHeaderOf(std::span<const std::uint8_t> file);

// Which libxmp channel each panning-map position stands for; -1 for none.
using ChannelMap = std::array<int, kPanningMapSize>;

// A GDM-layout header for a module of another format. The panning map marks
// the channels that carry any event, packed from position 1 on (a module may
// use channels beyond the map's 32); channels gets the libxmp channel of each.
ModuleHeaderBytes HeaderFromModule(const xmp_module& module, ChannelMap& channels);

// A GDM module's channels are numbered as in its panning map.
ChannelMap IdentityChannels();

}  // namespace quilvan
